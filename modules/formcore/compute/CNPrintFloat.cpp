/*
 * CNPrintFloat.cpp - a computed float printed with six decimals without going through
 * printf: the shortest exact conversion of the standard library gives the same digits
 * (both round the double's exact value to six decimals), for a tenth of the work that
 * a compute's sum costs in printf's general machinery.  Only finite values come here:
 * the texts of infinities and NaNs stay printf's.
 */
#include <cassert>
#include <charconv>
#include <cmath>

#include "formcore/compute/fl_compute.h"

namespace {

// Six decimals, as "%lf" prints them.
constexpr int kDecimals = 6;

}  // namespace

bool fl_print_float_fixed(double v, char *out, size_t room, size_t *length) {
    if (!std::isfinite(v)) return false;
    const std::to_chars_result r = std::to_chars(out, out + room, v, std::chars_format::fixed, kDecimals);
    if (r.ec != std::errc()) return false;
    assert(r.ptr > out && static_cast<size_t>(r.ptr - out) <= room);
    *length = static_cast<size_t>(r.ptr - out);
    return true;
}
