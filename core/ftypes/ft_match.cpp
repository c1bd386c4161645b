/*
 * ft_match.cpp - field templates, and the length and range tests that tell a
 * value still being typed from one that can never become valid.
 *
 * A template is matched by dynamic programming over (template segment, text
 * position): the results are those of the recursive definition (each run
 * wildcard tries every split of the text), but every pair is worked out once, so
 * "*a*a*a*a*b" against a long text costs a product of the lengths, never an
 * exponential.  A multi-byte UTF-8 character is one character for "?" and "*"
 * and never matches "#", "@", "%" or "!".
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "ftypes/ft_private.h"

namespace {

bool is_run(char c) { return c == '*' || c == '%' || c == '!'; }

char fold(char c, bool caseInsensitive) {
    if (caseInsensitive && c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

bool in_class(char wildcard, unsigned char c) {
    if (wildcard == '%') return ft_is_digit(c);
    if (wildcard == '!') return ft_is_letter(c);
    return true;
}

// One segment of a template: the stretch before a run wildcard (or the end).
struct Segment {
    size_t begin, end;  // end: index of the wildcard, or the template's length
    char wildcard;      // the run wildcard that ends it, 0 for the last segment
    size_t next;        // where the following segment begins (after repeats of the wildcard)
};

std::vector<Segment> segments(const std::string &t) {
    std::vector<Segment> out;
    size_t begin = 0;
    for (size_t i = 0; i < t.size();) {
        if (t[i] == '\\') {
            i += 2;
        } else if (is_run(t[i])) {
            size_t next = i + 1;
            while (next < t.size() && t[next] == t[i]) ++next;
            out.push_back({begin, i, t[i], next});
            begin = i = next;
        } else {
            ++i;
        }
    }
    out.push_back({begin, t.size(), 0, t.size()});
    return out;
}

constexpr int16_t kReached = 1;  // the walk arrived at the segment's run wildcard

// Walk one segment against the text from s: a result, or kReached with *at set.
int16_t walk(const std::string &t, const Segment &seg, const std::string &s, size_t pos, bool ci, size_t *at) {
    size_t i = seg.begin;
    for (;;) {
        if (i == seg.end && seg.wildcard) {
            *at = pos;
            return kReached;
        }
        bool literal = false;
        char tc = i < t.size() ? t[i] : '\0';
        if (tc == '\\') {
            literal = true;
            ++i;
            tc = i < t.size() ? t[i] : '\0';
        }
        const bool textEnded = pos >= s.size();
        if (!literal && tc == '?') {
            if (textEnded) return kIncomplete;
            pos += ft_char_length(s, pos);
            ++i;
            continue;
        }
        if (!literal && (tc == '#' || tc == '@')) {
            if (textEnded) return kIncomplete;
            auto c = static_cast<unsigned char>(s[pos]);
            if (tc == '#' ? !ft_is_digit(c) : !ft_is_letter(c)) return kInvalid;
            ++pos;
            ++i;
            continue;
        }
        char sc = textEnded ? '\0' : s[pos];
        if (fold(tc, ci) != fold(sc, ci)) return textEnded ? kIncomplete : kInvalid;
        if (tc == '\0') return kValid;  // both ended
        ++pos;
        ++i;
    }
}

}  // namespace

int16_t ft_match(const std::string &t, const std::string &s, bool ci) {
    const std::vector<Segment> segs = segments(t);
    const size_t n = s.size();
    // runFrom[p]: the result of the run wildcard before segment k+1 starting at text
    // position p (the step-2 loop), for the segment k+1 worked out last.
    std::vector<int16_t> runFrom;
    for (size_t k = segs.size(); k-- > 0;) {
        const Segment &seg = segs[k];
        if (k == 0) {
            // The first segment is anchored at the text's start: only that position counts.
            size_t at = 0;
            int16_t r = walk(t, seg, s, 0, ci, &at);
            return r == kReached ? runFrom[at] : r;
        }
        std::vector<int16_t> here(n + 1);
        for (size_t p = 0; p <= n; ++p) {
            size_t at = 0;
            int16_t r = walk(t, seg, s, p, ci, &at);
            here[p] = r == kReached ? runFrom[at] : r;
        }
        // The run wildcard that ends segment k-1, followed by segment k.
        const char w = segs[k - 1].wildcard;
        std::vector<int16_t> run(n + 1);
        for (size_t p = n + 1; p-- > 0;) {
            if (p == n && seg.begin == t.size()) {
                run[p] = kValid;  // text and template both ended
            } else if (here[p] == kValid || here[p] == kIncomplete) {
                run[p] = here[p];
            } else if (p == n) {
                run[p] = kInvalid;
            } else {
                auto c = static_cast<unsigned char>(s[p]);
                if (c >= 0x80 && w != '*') {
                    run[p] = kInvalid;
                } else if (!in_class(w, c)) {
                    run[p] = kInvalid;
                } else {
                    size_t len = w == '*' ? ft_char_length(s, p) : 1;
                    run[p] = run[std::min(n, p + len)];
                }
            }
        }
        runFrom.swap(run);
    }
    return kInvalid;  // not reached: there is always segment 0
}

int16_t ft_templates_check(const FTRec *rec, const std::string &text, bool ci) {
    int16_t best = kInvalid;
    for (char **t = rec->format->templates; t && *t; ++t) best = std::max(best, ft_match(*t, text, ci));
    return best;
}

int16_t ft_templates_check_with_full(const FTRec *rec, const std::string &copy, const std::string &full, bool ci) {
    int16_t best = kInvalid;
    for (char **t = rec->format->templates; t && *t; ++t) {
        int16_t r = ft_match(*t, copy, ci);
        if (r == kIncomplete) r = ft_match(*t, full, ci) == kValid ? kValid : kIncomplete;
        best = std::max(best, r);
    }
    return best;
}

int16_t ft_length_check(const std::string &text, int32_t minimum, int32_t maximum) {
    int32_t n = ft_char_count(text);
    if (n < minimum) return kIncomplete;
    if (n > maximum) return kInvalid;
    return kValid;
}

namespace {

// Grow two copies of a typed number one digit at a time, up to width characters:
// -10 as soon as the first copy is not above high and the second not below low.
template <class V, class Read>
int16_t grow(std::string first, std::string second, char toFirst, char toSecond, size_t width, V low, V high,
             Read value) {
    while (first.size() < width) {
        first += toFirst;
        second += toSecond;
        if (value(second) >= low && value(first) <= high) return kIncomplete;
    }
    return kInvalid;
}

}  // namespace

int16_t ft_whole_range(const std::string &text, int64_t low, int64_t high, int32_t lowWidth, int32_t highWidth) {
    std::string f;
    if (ft_format_integer(text, FT_FORMAT_NUMERIC, f) != kValid) return kFailure;
    const int64_t v = ft_to_int64(f);
    auto value = [](const std::string &x) { return ft_to_int64(x); };
    if (v >= 0 && v < low) return grow(f, f, '0', '9', static_cast<size_t>(std::max(highWidth, 0)), low, high, value);
    if (v > 0) return v > high ? kInvalid : kValid;
    if (v <= high) return v < 0 && v < low ? kInvalid : kValid;
    return grow(f, f, '9', '0', static_cast<size_t>(std::max(lowWidth, 0)), low, high, value);
}

int16_t ft_real_range(const std::string &text, double low, double high, int32_t lowWidth, int32_t highWidth,
                      double addend) {
    std::string f;
    if (ft_format_float(text, FT_FORMAT_NUMERIC, f) != kValid) return kFailure;
    double v = ft_to_double(f);
    // A number too small for a double reads as a zero, but its sign still counts here:
    // -0.000...1 lies below a low bound of 0 as -0.1 does, so it compares as the
    // nearest double of that sign that is not zero.
    if (v == 0 && f.find_first_of("123456789") != std::string::npos)
        v = std::copysign(std::numeric_limits<double>::denorm_min(), v);
    v += addend;
    const auto width = static_cast<size_t>(std::max({lowWidth, highWidth, 0}));
    auto value = [addend](const std::string &x) { return ft_to_double(x) + addend; };
    const bool point = f.find('.') != std::string::npos;
    if (v >= 0 && v < low) {
        if (!point && low - v < 1) f += '.';
        return grow(f, f, '0', '9', width, low, high, value);
    }
    if (v > 0) return v > high ? kInvalid : kValid;
    if (v <= high) return v < 0 && v < low ? kInvalid : kValid;
    if (!point && v - high < 1) f += '.';
    return grow(f, f, '9', '0', width, low, high, value);
}
