/*
 * TUOptions.cpp - the command-line option parser.
 *
 * The parser keeps its state in TUoptind / TUoptarg / TUopterr (not the C
 * library's optind family, which it would otherwise take over).  Arguments that
 * are not options are passed over where they stand; nothing is reordered.
 */
#include <cstring>

#include "pws_report.h"
#include "tess_err.h"
#include "tu_stream.h"

int32_t TUoptind = 1;
char *TUoptarg = nullptr;
int32_t TUopterr = 0;

namespace {


// An option is exactly two characters beginning with '-'.
bool is_option(const char *argument) { return argument && argument[0] == '-' && argument[1] && !argument[2]; }

}  // namespace

int32_t TUGetopt(int32_t argc, char *const *argv, const char *letters) {
    if (!argv || !letters) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUGetopt, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (TUoptind <= 0 || TUoptind > argc) TUoptind = argc;
    while (TUoptind < argc && !is_option(argv[TUoptind])) ++TUoptind;
    if (TUoptind >= argc) return -1;
    const char *option = argv[TUoptind++];
    TUoptarg = TUoptind < argc ? argv[TUoptind] : nullptr;
    char letter = option[1];
    if (letter == '-') return -1;  // "--" ends the options
    const char *at = letter == ':' ? nullptr : std::strchr(letters, letter);
    if (!at) {
        if (TUopterr) PWS_REPORTF(TE_WARNING, TUopterr, PWS_FN_TUGetopt, PWS_MSG_UNKNOWN_OPTION, "%s", option);
        return '?';
    }
    if (at[1] == ':' && (!TUoptarg || (TUoptarg[0] == '-' && std::strlen(TUoptarg) <= 2))) {
        if (TUopterr) PWS_REPORTF(TE_WARNING, TUopterr, PWS_FN_TUGetopt, PWS_MSG_ARGUMENT_MISSING, "%s", option);
        return '?';
    }
    return static_cast<unsigned char>(letter);
}
