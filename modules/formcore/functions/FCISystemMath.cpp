/*
 * FCISystemMath.cpp - the string and mathematical functions of the package
 * "system": measuring, searching, cutting, padding and converting texts, and the
 * arithmetic of computes (trigonometry, rounding, logarithms, interest factors,
 * random numbers).
 *
 * Positions and lengths count bytes.  An argument that is not a number, or a value
 * out of a function's range, gives the empty result with success.
 *
 * Every text is UTF-8, and what a function gives back stays so: a range that cuts a
 * character leaves it out (substr) or takes it whole into what is replaced (replace),
 * pad puts blanks in place of a character its window cuts (it keeps its exact byte
 * length), strpbrk compares whole characters, the case conversions change ASCII
 * letters only, and URLDecode reads decoded bytes that are not UTF-8 as Latin-1.  A
 * byte of the text that starts no valid sequence counts as a character of its own.
 * pad makes at most a mebibyte: a longer length gives the empty result.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

#include "cp_mem.h"
#include "fl_system_ids.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/functions/fl_system.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tu_string.h"
#include "tu_url.h"
#include "tu_utf8.h"

namespace fcisys {

namespace {

constexpr double kRadiansToDegrees = 57.29577951307855;
constexpr double kDegreesToRadians = 0.017453292519944444;
constexpr double kPi = 3.14159265359;
constexpr double kMostExp = 600.0;
constexpr int32_t kMostFactorial = 50;
// The longest text pad makes, the longest a compute makes: a length typed by mistake
// (a year, an amount in cents) would otherwise have the form build and keep gigabytes
// of blanks.
constexpr int32_t kMostPadded = int32_t{kLongestComputedText};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reading numbers: each answers whether to go on; `status` holds 0 (empty result) or
// the failure when not.
struct Numbers {
    Call &call;
    int16_t status = 0;

    bool real(int32_t i, double &out) { return go(to_double(call.arg(i), out)); }
    bool whole(int32_t i, int32_t &out) { return go(to_long(call.arg(i), out)); }
    bool go(Got got) {
        if (got == Got::kFailed) status = -1;
        return got == Got::kDone;
    }
};

// A text handed back by the core (cp_malloc), or a failure.
int16_t take_text(Call &call, char *text) {
    if (!text) return FCI_FAILED(PWS_MSG_CALL_FAILED);
    call.result = text;
    cp_free(text);
    return 0;
}

int16_t position(Call &call, int64_t at) {
    print_long(call, at);
    return 0;
}

// ---- characters ----

// Where the character holding byte `at` (< s.size()) starts, and its length.  Found
// from the start of the text: a text that is not valid UTF-8 cannot be read backwards.
struct Span {
    size_t start;
    size_t length;
    size_t end() const { return start + length; }
};

Span char_at(const std::string &s, size_t at) {
    size_t i = 0;
    for (;;) {
        const size_t length = TUUTF8CharLength(s.data() + i, s.size() - i);
        if (at < i + length) return {i, length};
        i += length;
    }
}

// The bytes [from, to) of s less a character the range cuts at either end.
std::string whole_characters(const std::string &s, size_t from, size_t to) {
    if (from > 0 && from < s.size()) {
        const Span first = char_at(s, from);
        if (first.start < from) from = first.end();
    }
    if (to < s.size()) {
        const Span last = char_at(s, to);
        if (last.start < to) to = last.start;
    }
    return to > from ? s.substr(from, to - from) : std::string();
}

// The n bytes of s from `at` (as many as there are), with blanks in place of the bytes
// of a character the window cuts at either end: the byte length stays what was asked.
std::string window(const std::string &s, size_t at, size_t n) {
    std::string out = s.substr(at, n);
    const size_t end = at + out.size();
    if (at > 0 && at < s.size()) {
        const Span first = char_at(s, at);
        if (first.start < at) out.replace(0, std::min(first.end(), end) - at, std::min(first.end(), end) - at, ' ');
    }
    if (end < s.size()) {
        const Span last = char_at(s, end);
        const size_t cut = std::max(last.start, at);
        if (last.start < end) out.replace(cut - at, end - cut, end - cut, ' ');
    }
    return out;
}

// Where needle (not empty) first occurs in s, or -1: the C library's two-way search,
// in time that grows with the lengths of both, not with their product.
int64_t first_place(const std::string &s, const std::string &needle) {
    const void *at = memmem(s.data(), s.size(), needle.data(), needle.size());
    return at ? static_cast<const char *>(at) - s.data() : -1;
}

// Where needle last occurs in s, overlapping occurrences counted, or -1: the first
// place of the reversed needle in the reversed text.
int64_t last_place(const std::string &s, const std::string &needle) {
    const std::string text(s.rbegin(), s.rend()), part(needle.rbegin(), needle.rend());
    const int64_t at = first_place(text, part);
    return at < 0 ? -1 : static_cast<int64_t>(s.size() - needle.size()) - at;
}

// The position of the first character of s that is also a character of set (both
// compared whole), or -1.
int64_t first_of(const std::string &s, const std::string &set) {
    bool single[256] = {};
    std::unordered_set<std::string> wide;
    for (size_t i = 0; i < set.size();) {
        const size_t length = TUUTF8CharLength(set.data() + i, set.size() - i);
        if (length == 1)
            single[static_cast<unsigned char>(set[i])] = true;
        else
            wide.insert(set.substr(i, length));
        i += length;
    }
    for (size_t i = 0; i < s.size();) {
        const size_t length = TUUTF8CharLength(s.data() + i, s.size() - i);
        if (length == 1 ? single[static_cast<unsigned char>(s[i])] : wide.count(s.substr(i, length)) > 0)
            return static_cast<int64_t>(i);
        i += length;
    }
    return -1;
}

// Bytes of text that start no valid UTF-8 sequence read as the Latin-1 characters of
// their values.
std::string latin1_to_utf8(const char *text) {
    const size_t size = std::strlen(text);
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size;) {
        const size_t length = TUUTF8SequenceLength(text + i, size - i);
        if (length) {
            out.append(text + i, length);
            i += length;
        } else {
            const auto byte = static_cast<unsigned char>(text[i++]);
            out += static_cast<char>(0xC0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

int16_t text_function(Call &call) {
    Numbers n{call};
    const std::string s = call.arg(0);
    const int64_t length = static_cast<int64_t>(s.size());
    switch (call.id) {
    case FCI_ID_STRLEN:
        return position(call, length);
    case FCI_ID_SUBSTR: {
        int32_t start = 0, end = 0;
        if (!n.whole(1, start) || !n.whole(2, end)) return n.status;
        int64_t from = start < 0 ? 0 : start, to = end;
        if (to >= length) to = length - 1;
        if (to < from) return 0;
        call.result = whole_characters(s, static_cast<size_t>(from), static_cast<size_t>(to + 1));
        return 0;
    }
    case FCI_ID_STRSTR:
    case FCI_ID_STRRSTR: {
        const std::string needle = call.arg(1);
        if (needle.empty()) return position(call, -1);
        return position(call, call.id == FCI_ID_STRSTR ? first_place(s, needle) : last_place(s, needle));
    }
    case FCI_ID_STRPBRK: {
        const std::string set = call.arg(1);
        return position(call, set.empty() ? -1 : first_of(s, set));
    }
    case FCI_ID_TOUPPER:
    case FCI_ID_TOLOWER:
        // The letters of the "C" locale alone, whatever locale the program set: a
        // single-byte locale would change bytes of UTF-8 sequences.
        call.result = s;
        for (char &c : call.result) {
            if (call.id == FCI_ID_TOUPPER && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (call.id == FCI_ID_TOLOWER && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return 0;
    case FCI_ID_STRMATCH:
        call.result = TUMatchWildcards(s.c_str(), call.arg(1)) != 0 ? "1" : "0";
        return 0;
    case FCI_ID_REPLACE: {
        int32_t start = 0, end = 0;
        if (!n.whole(1, start) || !n.whole(2, end)) return n.status;
        const int64_t from = start < 0 ? 0 : std::min<int64_t>(start, length);
        const int64_t to = end < 0 ? 0 : std::min<int64_t>(end, length);
        if (to < from) return 0;
        // A character the range touches is replaced whole.
        const size_t cut = from < length ? char_at(s, static_cast<size_t>(from)).start : static_cast<size_t>(from);
        call.result = s.substr(0, cut) + call.arg(3);
        if (to < length) call.result += s.substr(char_at(s, static_cast<size_t>(to)).end());
        return 0;
    }
    case FCI_ID_TRIM: {
        size_t first = 0, last = s.size();
        while (first < last && is_blank(s[first])) ++first;
        while (last > first && is_blank(s[last - 1])) --last;
        call.result = s.substr(first, last - first);
        return 0;
    }
    case FCI_ID_URLENCODE:
        return take_text(call, TUURLEncode(s.c_str()));
    case FCI_ID_URLDECODE: {
        char *decoded = TUURLDecode(s.c_str());
        if (!decoded) return FCI_FAILED(PWS_MSG_CALL_FAILED);
        call.result = latin1_to_utf8(decoded);
        cp_free(decoded);
        return 0;
    }
    case FCI_ID_COUNTWORDS: {
        size_t first = 0, last = s.size();
        while (first < last && is_space(static_cast<unsigned char>(s[first]))) ++first;
        while (last > first && is_space(static_cast<unsigned char>(s[last - 1]))) --last;
        uint64_t words = first < last ? 1 : 0;
        for (size_t i = first; i < last; ++i)
            if (is_space(static_cast<unsigned char>(s[i])) && !is_space(static_cast<unsigned char>(s[i - 1]))) ++words;
        print_unsigned(call, words);
        return 0;
    }
    case FCI_ID_PAD: {
        int32_t wanted = 0;
        if (!n.whole(1, wanted)) return n.status;
        if (wanted < 1 || wanted > kMostPadded) return 0;
        std::string how = call.passed(2) ? call.arg(2) : "";
        for (char &c : how) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const auto L = static_cast<size_t>(wanted);
        const size_t size = s.size();
        if (how.empty() || how == "left") {
            call.result = window(s, 0, L);
            call.result.resize(L, ' ');
        } else if (how == "right") {
            call.result = size >= L ? window(s, size - L, L) : std::string(L - size, ' ') + s;
        } else if (how == "center" || how == "centre") {
            if (size < L) {
                call.result = std::string((L - size) / 2, ' ') + s;
                call.result.resize(L, ' ');
            } else {
                call.result = window(s, (size - L) / 2, L);
            }
        }
        return 0;
    }
    default:
        return kNotMine;
    }
}

// round: place must be a power of ten.
bool power_of_ten(double place) {
    if (place <= 0) return false;
    const double k = std::log(place) / std::log(10.0);
    // A power of ten whose logarithm lands a hair off a whole number is still one.
    const double nearest = std::round(k);
    const double p = std::fabs(k - nearest) < 1e-9 ? nearest : (k >= 0 ? std::ceil(k) : std::floor(k));
    return std::fabs(std::pow(10.0, p) - place) <= 1e-9;
}

int16_t math_function(Call &call) {
    Numbers n{call};
    double x = 0.0, y = 0.0;
    int32_t i = 0, j = 0;
    switch (call.id) {
    case FCI_ID_SIN:
    case FCI_ID_COS:
    case FCI_ID_TAN:
    case FCI_ID_ASIN:
    case FCI_ID_ACOS:
    case FCI_ID_ATAN:
    case FCI_ID_RAD2DEG:
    case FCI_ID_DEG2RAD:
    case FCI_ID_ABS:
    case FCI_ID_SQRT:
    case FCI_ID_CEILING:
    case FCI_ID_FLOOR:
    case FCI_ID_LN:
    case FCI_ID_EXP:
        if (!n.real(0, x)) return n.status;
        break;
    case FCI_ID_ROUND:
    case FCI_ID_MOD:
    case FCI_ID_POWER:
        if (!n.real(0, x) || !n.real(1, y)) return n.status;
        break;
    case FCI_ID_LOG:
        if (!n.real(0, x)) return n.status;
        if (call.passed(1) && !n.real(1, y)) return n.status;
        break;
    case FCI_ID_RAND:
        if (!n.whole(0, i) || !n.whole(1, j)) return n.status;
        break;
    case FCI_ID_COMPOUND:
    case FCI_ID_ANNUITY:
        if (!n.real(0, x) || !n.whole(1, i)) return n.status;
        break;
    case FCI_ID_FACT:
        if (!n.whole(0, i)) return n.status;
        break;
    case FCI_ID_PI:
        break;
    default:
        return kNotMine;
    }

    switch (call.id) {
    case FCI_ID_SIN: print_double(call, std::sin(x)); break;
    case FCI_ID_COS: print_double(call, std::cos(x)); break;
    case FCI_ID_TAN: print_double(call, std::tan(x)); break;
    case FCI_ID_ASIN:
        if (x >= -1 && x <= 1) print_double(call, std::asin(x));
        break;
    case FCI_ID_ACOS:
        if (x >= -1 && x <= 1) print_double(call, std::acos(x));
        break;
    case FCI_ID_ATAN: print_double(call, std::atan2(x, 1.0)); break;
    case FCI_ID_RAD2DEG: print_double(call, x * kRadiansToDegrees); break;
    case FCI_ID_DEG2RAD: print_double(call, x * kDegreesToRadians); break;
    case FCI_ID_ROUND:
        // Halves round upwards: -2.5 to the unit gives -2.
        if (power_of_ten(y)) print_double(call, std::floor(x / y + 0.5) * y);
        break;
    case FCI_ID_LOG:
        if (x <= 0) break;
        if (!call.passed(1))
            print_double(call, std::log10(x));
        else if (y > 0 && y != 1)
            print_double(call, std::log(x) / std::log(y));
        break;
    case FCI_ID_EXP:
        if (x <= kMostExp) print_double(call, std::exp(x));
        break;
    case FCI_ID_RAND:
        // The range in 64 bits: the widest int32 range does not overflow it.
        if (j >= i) print_long(call, int64_t{i} + fl_system_next_random() % (int64_t{j} - int64_t{i} + 1));
        break;
    case FCI_ID_ABS: print_double(call, std::fabs(x)); break;
    case FCI_ID_COMPOUND:
        if (i >= 1) print_double(call, std::pow(1.0 + x, i));
        break;
    case FCI_ID_ANNUITY:
        if (x > 0) print_double(call, (1.0 - std::pow(1.0 + x, -static_cast<double>(i))) / x);
        break;
    case FCI_ID_FACT:
        if (i >= 0 && i <= kMostFactorial) {
            double product = 1.0;
            for (int32_t k = 2; k <= i; ++k) product *= k;
            print_double(call, product);
        }
        break;
    case FCI_ID_SQRT:
        if (x >= 0) print_double(call, std::sqrt(x));
        break;
    case FCI_ID_PI: print_double(call, kPi); break;
    case FCI_ID_MOD:
        if (y != 0) print_double(call, std::fmod(x, y));
        break;
    case FCI_ID_POWER:
        if (!(x == 0 && y < 0)) print_double(call, std::pow(x, y));
        break;
    case FCI_ID_CEILING: print_double(call, std::ceil(x)); break;
    case FCI_ID_FLOOR: print_double(call, std::floor(x)); break;
    case FCI_ID_LN:
        if (x > 0) print_double(call, std::log(x));
        break;
    default: break;
    }
    return 0;
}

}  // namespace

int16_t eval_text_math(Call &call) {
    const int16_t s = text_function(call);
    return s == kNotMine ? math_function(call) : s;
}

}  // namespace fcisys
