// Field formats and typed values over arbitrary bytes: the input is a format text,
// a zero byte and a value.  Loading either succeeds or fails with one of the known
// results; a loaded record checks the value while typing and at the end with a known
// result, leaves an output exactly when the final check passes (or the checks are
// ignored), an output checked again passes as itself, and the conversions the compute
// engine calls answer cleanly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cp_mem.h"
#include "driver/fuzz_core.h"
#include "ft_types.h"
#include "ftypes/ft_private.h"
#include "pws_stubs.h"
#include "pwx_registry.h"

namespace {

using fuzzcore::check;

bool known(int16_t r) { return r == 0 || r == -10 || r == -100 || r == -1000; }

time_t fixed_clock() { return 1768392000; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool started = [] {
        fuzzcore::start();
        ft_set_clock(fixed_clock);
        return PWXInitialize() == 0 && ft_register_record_class() == 0;
    }();
    check(started);
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t cut = input.find('\0');
    const std::string format = input.substr(0, cut);
    std::string value = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    value = value.c_str();

    PWSObject *record = ft_new_record();
    check(record != nullptr);
    int16_t loaded = ft_load_text(record, format.c_str());
    check(known(loaded));
    if (loaded == 0) {
        FTRec *rec = ft_rec(record);
        check(ft_set_text(&rec->inputString, value, 0));
        int16_t running = ft_check_value(record, FT_MODE_RUNNING);
        check(known(running));
        int16_t final = ft_check_value(record, FT_MODE_FINAL);
        check(known(final));
        if (final == 0) {
            check(rec->outputString != nullptr);
            // A value the check formatted is what the form keeps: checked again when the
            // form opens, it passes and stays as it is.
            const std::string kept = rec->outputString;
            check(FTSetInputString(record, cp_strdup(kept.c_str())) == 0);
            const int16_t again = ft_check_value(record, FT_MODE_FINAL);
            if ((again != 0 || kept != rec->outputString) && std::getenv("PWS_FUZZ_SHOW"))
                std::fprintf(stderr, "format [%s] value [%s] -> [%s] -> %d [%s]\n", format.c_str(), value.c_str(),
                             kept.c_str(), again, rec->outputString ? rec->outputString : "(none)");
            check(again == 0 && kept == rec->outputString);
        }
        if (final != 0 && final != -1000 && !(rec->format->checkFlags & FT_CHECK_IGNORE_CHECKS) &&
            rec->format->checkType != FT_TYPE_VOID)
            check(rec->outputString == nullptr || rec->format->checkType == FT_TYPE_MONTH ||
                  rec->format->checkType == FT_TYPE_DAY_OF_WEEK);
        // Hours, minutes and years are digits: a character outside ASCII in a time or a
        // year is refused, never dropped with the number read around it.  (A date's
        // compact reading ignores whatever follows its digits, any character alike.)
        const int32_t type = rec->format->checkType;
        bool outside = false;
        for (char c : value) outside = outside || static_cast<unsigned char>(c) >= 0x80;
        if (outside && (type == FT_TYPE_TIME || type == FT_TYPE_YEAR))
            check(final != 0 || (rec->format->checkFlags & FT_CHECK_IGNORE_CHECKS));
        check(known(ft_match(format, value, true)));
    }
    int32_t n = 0;
    double d = 0;
    check(known(ft_int_to_long(value, n)) && known(ft_float_to_double(value, d)));
    check(known(ft_date_to_long(value, nullptr, n)) && known(ft_time_to_double(value, d)));
    std::string laid;
    if (value.size() >= 8) check(known(ft_lay_out_date(value.substr(0, 8), format, true, 0, laid)));
    check(ft_destroy(record) == 0);
    return 0;
}
