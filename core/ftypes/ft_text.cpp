/*
 * ft_text.cpp - the small text routines every value type of the field checks
 * shares: character classes (ASCII only, whatever the locale), UTF-8 character
 * counts, cleaning characters off the ends, case conversion, number reading in
 * the C locale, and the clock that "*" and the two-digit year window read.
 *
 * Bytes from 0x80 up belong to multi-byte UTF-8 characters: they are never
 * digits, letters or blanks.
 */
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "cp_mem.h"
#include "ftypes/ft_private.h"

bool ft_is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool ft_is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool ft_is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

size_t ft_char_length(const std::string &text, size_t at) {
    auto c = static_cast<unsigned char>(text[at]);
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A sequence cut short or a stray continuation byte counts byte by byte.
    for (size_t k = 1; k < n; ++k) {
        if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

int32_t ft_char_count(const std::string &text) {
    int32_t count = 0;
    for (size_t i = 0; i < text.size(); i += ft_char_length(text, i)) ++count;
    return count;
}

void ft_clean_tail(std::string &text, const char *set) {
    size_t end = text.size();
    while (end > 1 && std::strchr(set, text[end - 1]) && text[end - 1] != '\0') --end;
    text.resize(end);
}

void ft_clean_head(std::string &text, const char *set) {
    size_t start = 0;
    while (start < text.size() && text[start] != '\0' && std::strchr(set, text[start])) ++start;
    text.erase(0, start);
}

void ft_clean_ends(std::string &text, const char *set) {
    ft_clean_head(text, set);
    ft_clean_tail(text, set);
}

void ft_clean_all(std::string &text, const char *set) {
    std::string out;
    for (char c : text) {
        if (c == '\0' || !std::strchr(set, c)) out += c;
    }
    text.swap(out);
}

bool ft_numeric(const std::string &text) {
    // Characters outside ASCII are passed over: in UTF-8 every byte of one is 0x80 or
    // above, so skipping such bytes skips whole characters.
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && !ft_is_digit(u)) return false;
    }
    return true;
}

bool ft_digits(const std::string &text) {
    for (char c : text) {
        if (!ft_is_digit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool ft_escaped(const std::string &text, size_t position) {
    size_t backslashes = 0;
    while (position > backslashes && text[position - backslashes - 1] == '\\') ++backslashes;
    return backslashes % 2 == 1;
}

void ft_upper(std::string &text) {
    for (char &c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

void ft_lower(std::string &text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

void ft_title(std::string &text) {
    bool wordStart = true;
    for (char &c : text) {
        auto u = static_cast<unsigned char>(c);
        if (ft_is_space(u)) {
            wordStart = true;
        } else if (ft_is_letter(u)) {
            std::string one(1, c);
            if (wordStart)
                ft_upper(one);
            else
                ft_lower(one);
            c = one[0];
            wordStart = false;
        } else {
            wordStart = false;
        }
    }
}

void ft_apply_case(std::string &text, uint32_t formatFlags) {
    if (formatFlags & FT_FORMAT_UPPER_CASE)
        ft_upper(text);
    else if (formatFlags & FT_FORMAT_LOWER_CASE)
        ft_lower(text);
}

int64_t ft_to_int64(const std::string &text) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int64_t>(v);  // strtoll clamps to the long long range
}

namespace {

constexpr long long kFarPower = 1000000000000LL;

}  // namespace

double ft_beyond_double(const char *begin, const char *end) {
    // Where the first significant digit stands: it weighs 10 to the power - 1.  A number
    // past a double's reach whose first digit weighs less than 1 is too small, any other
    // too large.
    long long power = 0;
    bool significant = false, fraction = false;
    const char *p = begin;
    for (; p != end && (ft_is_digit(static_cast<unsigned char>(*p)) || (*p == '.' && !fraction)); ++p) {
        if (*p == '.') {
            fraction = true;
        } else if (!fraction) {
            significant = significant || *p != '0';
            if (significant) ++power;  // one more whole digit
        } else if (!significant) {
            significant = *p != '0';
            if (!significant) --power;  // one more zero after the point before the first digit
        }
    }
    if (!significant) return 0.0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        const char *digits = p + 1 != end && p[1] == '+' ? p + 2 : p + 1;
        long long exponent = 0;
        if (std::from_chars(digits, end, exponent).ec == std::errc::result_out_of_range)
            return *digits == '-' ? 0.0 : kBeyondDouble;  // an exponent past a long long
        // Clamped so that the sum cannot overflow: a text's digits move it far less.
        power += std::clamp(exponent, -kFarPower, kFarPower);
    }
    // power counts whole digits (1 for 1 to 9.99...), or minus the zeros after the point
    // before the first digit (0 for 0.1 to 0.99..., -1 for 0.01 to 0.099...).
    return power > 0 ? kBeyondDouble : 0.0;
}

double ft_to_double(const std::string &text) {
    const char *begin = text.c_str();
    const char *end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    const bool negative = begin != end && *begin == '-';
    double v = 0.0;
    auto r = std::from_chars(begin, end, v);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars answers so both for a number too large and one too small for a
        // double; the nearest double of one too small is a zero of its sign.
        const double magnitude = ft_beyond_double(negative ? begin + 1 : begin, end);
        return negative ? -magnitude : magnitude;
    }
    return r.ec == std::errc() ? v : 0.0;
}

namespace {

std::atomic<time_t (*)(void)> g_clock{nullptr};

}  // namespace

void ft_set_clock(time_t (*now)(void)) { g_clock.store(now); }

struct tm ft_now(void) {
    time_t (*clock)(void) = g_clock.load();
    time_t t = clock ? clock() : std::time(nullptr);
    struct tm local {};
    localtime_r(&t, &local);
    return local;
}

int32_t ft_now_part(int32_t type) {
    struct tm t = ft_now();
    switch (type) {
    case FT_TYPE_MONTH:
        return t.tm_mon + 1;
    case FT_TYPE_DAY_OF_WEEK:
        return t.tm_wday + 1;
    case FT_TYPE_YEAR:
        return t.tm_year + 1900;
    case FT_TYPE_TIME:
        return t.tm_hour * 100 + t.tm_min;
    case FT_TYPE_DAY_OF_MONTH:
        return t.tm_mday;
    default:
        (void)PWS_BAD_ARGS(PWS_FN_FTCheckValue);
        return kFailure;
    }
}

bool ft_set_text(char **slot, const std::string &text, uint32_t id) {
    char *copy = static_cast<char *>(cp_malloc(text.size() + 1));
    if (!copy) {
        (void)PWS_NO_MEMORY(id);
        return false;
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    cp_free(*slot);
    *slot = copy;
    return true;
}
