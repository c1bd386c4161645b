// A program that opens a form file through the client layer, as any program of a
// user's does, then makes the edits its arguments ask for and prints what it sees as
// "key=value" lines for the test to read.  Arguments: the form's path, then commands:
//   get REF          "get REF=<length> <first 16 bytes>" of the option's value
//   set REF TEXT     "set REF=<status>" of UFLSetLiteralByRef (TEXT "@N:c": N bytes c)
//   check REF        "check REF=<UFLGetFormatResult>" of the option (-1: fails its check)
//   items            "items=<n>": the items of every page
//   reports          "reports=<13163> <13247> <13248> <13249>": the reports of those
//                    messages since the last "reports" (or the start)
//   save PATH        "save=<status> <bytes written>"
//   peak             "peak=<kB>": the most memory the program has held
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pws_client.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace {

constexpr uint32_t kWatched[] = {13163, 13247, 13248, 13249};
int g_reports[4] = {0, 0, 0, 0};

template <int I>
void count_report(TEHandle, int32_t, const char *) {
    ++g_reports[I];
}

long peak_kb() {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(f);
    return kb;
}

// TEXT, or N bytes of c for "@N:c".
std::string text_of(const char *arg) {
    if (arg[0] != '@') return arg;
    char *end = nullptr;
    const unsigned long n = std::strtoul(arg + 1, &end, 10);
    return std::string(n, end && *end == ':' && end[1] ? end[1] : 'x');
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    const TEErrorHandlerFunc counters[] = {count_report<0>, count_report<1>, count_report<2>, count_report<3>};
    for (int i = 0; i < 4; ++i)
        TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_FUNCTION, nullptr, counters[i], 0, 0, 0, kWatched[i],
                               nullptr);
    PWSObject *form = UFLReadForm(argv[1], 0);
    std::printf("read=%d\n", form ? 0 : -1);
    if (!form) return 1;
    for (int i = 2; i < argc; ++i) {
        const std::string command = argv[i];
        if (command == "get" && i + 1 < argc) {
            char *value = nullptr;  // the option's own text
            const int16_t s = UFLGetLiteralByRef(form, argv[++i], 0, &value);
            const std::string text = s == 0 && value ? value : "";
            std::printf("get %s=%zu %s\n", argv[i], text.size(), text.substr(0, 16).c_str());
        } else if (command == "set" && i + 2 < argc) {
            const char *reference = argv[++i];
            const std::string text = text_of(argv[++i]);
            std::printf("set %s=%d\n", reference, UFLSetLiteralByRef(form, reference, 0, text.c_str()));
        } else if (command == "check" && i + 1 < argc) {
            PWSObject *option = UFLDereference(form, argv[++i], 0, 0x10000);
            std::printf("check %s=%d\n", argv[i], option ? UFLGetFormatResult(option) : -99);
        } else if (command == "items") {
            size_t items = 0;
            for (PWSObject *page = UFLGetChildren(form); page; page = UFLGetNext(page))
                for (PWSObject *item = UFLGetChildren(page); item; item = UFLGetNext(item)) ++items;
            std::printf("items=%zu\n", items);
        } else if (command == "reports") {
            std::printf("reports=%d %d %d %d\n", g_reports[0], g_reports[1], g_reports[2], g_reports[3]);
            for (int &r : g_reports) r = 0;
        } else if (command == "save" && i + 1 < argc) {
            const char *path = argv[++i];
            const int16_t s = UFLWriteForm(form, path, nullptr, 0);
            struct stat st {};
            std::printf("save=%d %lld\n", s, stat(path, &st) == 0 ? static_cast<long long>(st.st_size) : -1LL);
        } else if (command == "peak") {
            std::printf("peak=%ld\n", peak_kb());
        } else {
            std::printf("unknown=%s\n", command.c_str());
        }
        std::fflush(stdout);
    }
    UFLDestroy(form);
    std::printf("done=1\n");
    return 0;
}
