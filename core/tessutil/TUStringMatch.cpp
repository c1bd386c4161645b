/*
 * TUStringMatch.cpp - wildcard matching of texts: '*' matches any run of
 * characters, '?' exactly one, a backslash makes the next pattern character
 * count as itself, and the pattern must cover the whole text.
 *
 * Registry criteria, error-handler text filters and the erase-by-pattern of the
 * file utilities all match through here, so the result is a count rather than a
 * flag: the number of text characters the pattern covers before its final run of
 * stars, which the search facility uses as the length of a hit.
 *
 * The stars cut the pattern into pieces, and the first match takes each piece at
 * the first place it fits after the one before (the first piece at the start of the
 * text unless a star leads, the last at its end unless a star ends the pattern).
 * Each piece is found in time that grows with the stretch of text it passes, not with
 * that stretch times the piece, and read where it stands in the pattern: a piece of up
 * to 256 characters by bit masks per character (on the stack), a longer one without '?'
 * by a rolling fingerprint of the text, a longer one with '?' where its longest run of
 * literals stands, and where such places cost more tries than the text they pass, by
 * a correlation of both texts taken as points on the unit circle (fast Fourier
 * transforms over blocks of twice the piece).  Only that correlation takes memory, in
 * step with its piece; every other pattern, however long, matches without allocation,
 * so the error handlers can filter their reports through here and a pattern matches as
 * quickly with little memory left.  A piece whose blocks cannot be had is tried at each
 * place instead.
 */
#include <cassert>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "cp_mem.h"
#include "tessutil/TUStringChars.h"
#include "tessutil/TUStringMatch.h"
#include "tu_string.h"

namespace {

enum Kind : unsigned char { kLiteral, kAny, kStar };

// One pattern element read in place: its kind, the character of a literal, and the
// offset of the element after it.
struct Token {
    Kind kind;
    char c;
    size_t next;
};

Token token_at(const char *pattern, size_t at) {
    const char p = pattern[at];
    if (p == '\\') {
        if (!pattern[at + 1]) return {kLiteral, '\\', at + 1};  // a backslash that ends the pattern stands for itself
        const char e = pattern[at + 1];
        // An escaped '?' still matches any one character.
        return {e == '?' ? kAny : kLiteral, e, at + 2};
    }
    if (p == '*') return {kStar, '*', at + 1};
    if (p == '?') return {kAny, '?', at + 1};
    return {kLiteral, p, at + 1};
}

unsigned char fold(char c, bool ignoreCase) {
    return static_cast<unsigned char>(ignoreCase ? tu::lower(c) : static_cast<unsigned char>(c));
}

// The offset after the run of stars that starts at at (at itself when none does).
size_t skip_stars(const char *pattern, size_t at) {
    while (pattern[at] == '*') ++at;
    return at;
}

constexpr size_t kNowhere = SIZE_MAX;
constexpr size_t kMaskWords = 4;
constexpr size_t kMaskWidth = 64 * kMaskWords;  // piece characters found by bit masks

// One piece of the pattern between stars, read in place: the elements from begin up to
// end (a star or the pattern's end), m of them, hasAny when one is '?'.
struct Piece {
    const char *pattern;
    size_t begin, end, m;
    bool hasAny;
};

struct Text {
    const char *s;
    size_t length;
    bool ignoreCase;
    unsigned char at(size_t i) const { return fold(s[i], ignoreCase); }
};

// The piece's elements in order: each(index, token).
template <class Each>
void each_element(const Piece &p, Each each) {
    size_t j = 0;
    for (size_t k = p.begin; k < p.end; ++j) {
        const Token t = token_at(p.pattern, k);
        each(j, t);
        k = t.next;
    }
}

bool fits_at(const Piece &p, const Text &t, size_t at) {
    if (at > t.length || t.length - at < p.m) return false;
    for (size_t k = p.begin, i = at; k < p.end; ++i) {
        const Token e = token_at(p.pattern, k);
        if (e.kind != kAny && fold(e.c, t.ignoreCase) != t.at(i)) return false;
        k = e.next;
    }
    return true;
}

// The text read once against a piece's masks of Words words (see find_by_masks): the
// state's bit j is set where the piece's first j + 1 elements end.
template <size_t Words>
size_t shift_and(const uint64_t (*masks)[kMaskWords], const unsigned char *slot, size_t m, const Text &t,
                 size_t from) {
    const size_t lastWord = (m - 1) / 64;
    const uint64_t last = uint64_t{1} << ((m - 1) % 64);
    uint64_t state[Words] = {};
    for (size_t i = from; i < t.length; ++i) {
        const uint64_t *mask = masks[slot[t.at(i)]];
        uint64_t carry = 1;
        for (size_t w = 0; w < Words; ++w) {
            const uint64_t out = state[w] >> 63;
            state[w] = ((state[w] << 1) | carry) & mask[w];
            carry = out;
        }
        if (state[lastWord] & last) return i + 1 - m;
    }
    return kNowhere;
}

// A piece of up to 256 characters: one bit a character in up to four words, the text
// read once.  Only the characters the piece names get masks of their own (up to 256 of
// them, on the stack); every other character has the mask of the '?' marks alone, so
// setting up a short piece costs its length, not the alphabet.
size_t find_by_masks(const Piece &p, const Text &t, size_t from) {
    assert(p.m > 0 && p.m <= kMaskWidth);
    const size_t words = (p.m + 63) / 64;
    uint64_t masks[kMaskWidth + 1][kMaskWords];  // [0]: the '?' marks alone
    unsigned char slot[256];                     // each character's row of masks
    std::memset(slot, 0, sizeof slot);
    for (size_t w = 0; w < words; ++w) masks[0][w] = 0;
    each_element(p, [&](size_t j, const Token &e) {
        if (e.kind == kAny) masks[0][j / 64] |= uint64_t{1} << (j % 64);
    });
    size_t rows = 1;
    each_element(p, [&](size_t j, const Token &e) {
        if (e.kind == kAny) return;
        const unsigned char c = fold(e.c, t.ignoreCase);
        if (!slot[c]) {
            slot[c] = static_cast<unsigned char>(rows);  // rows stays below 256: no piece holds a NUL
            for (size_t w = 0; w < words; ++w) masks[rows][w] = masks[0][w];
            ++rows;
        }
        masks[slot[c]][j / 64] |= uint64_t{1} << (j % 64);
    });
    switch (words) {
    case 1: return shift_and<1>(masks, slot, p.m, t, from);
    case 2: return shift_and<2>(masks, slot, p.m, t, from);
    case 3: return shift_and<3>(masks, slot, p.m, t, from);
    default: return shift_and<4>(masks, slot, p.m, t, from);
    }
}

// Arithmetic modulo the prime 2^61 - 1 for the rolling fingerprints below.
constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;

uint64_t mod_prime(uint64_t v) {
    v = (v & kPrime) + (v >> 61);
    return v >= kPrime ? v - kPrime : v;
}

uint64_t mul_mod(uint64_t a, uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return mod_prime(mod_prime(static_cast<uint64_t>(r) & kPrime) + static_cast<uint64_t>(r >> 61));
}

// The fingerprints' base, drawn once a process from its clock and its place in memory,
// so no text can be made ahead to give many equal fingerprints.
uint64_t fingerprint_base() {
    static const uint64_t base = [] {
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        uint64_t x = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 32) ^
                     reinterpret_cast<uintptr_t>(&now);
        x += 0x9e3779b97f4a7c15ull;  // one round of splitmix64
        x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
        x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
        x ^= x >> 31;
        return (x % (kPrime - (uint64_t{1} << 20))) + (uint64_t{1} << 20);
    }();
    return base;
}

// The places of a piece without '?' in the text, one after another: a rolling
// fingerprint of each window of the text, the piece compared where the fingerprints
// agree; the text is read once, the pattern in place, and nothing is allocated.
class Fingerprints {
public:
    Fingerprints(const Piece &p, const Text &t, size_t from) : p_(p), t_(t), at_(from) {
        assert(!p.hasAny && t.length - from >= p.m);
        each_element(p, [&](size_t j, const Token &e) {
            want_ = mod_prime(mul_mod(want_, base_) + fold(e.c, t.ignoreCase));
            if (j > 0) top_ = mul_mod(top_, base_);
        });
        for (size_t i = from; i < from + p.m; ++i) have_ = mod_prime(mul_mod(have_, base_) + t.at(i));
    }
    // The next place of the piece, or kNowhere; each place is given once.
    size_t next() {
        while (at_ != kNowhere) {
            const size_t i = at_;
            const bool found = have_ == want_ && fits_at(p_, t_, i);
            if (t_.length - i == p_.m) {
                at_ = kNowhere;
            } else {
                const uint64_t out = mul_mod(t_.at(i), top_);
                have_ = mod_prime(mul_mod(mod_prime(have_ + kPrime - out), base_) + t_.at(i + p_.m));
                ++at_;
            }
            if (found) return i;
        }
        return kNowhere;
    }
    // The window the next call starts at (kNowhere once the text is passed).
    size_t at() const { return at_; }

private:
    const Piece &p_;
    const Text &t_;
    size_t at_;
    const uint64_t base_ = fingerprint_base();
    uint64_t want_ = 0, top_ = 1, have_ = 0;  // top: base^(m - 1)
};

size_t find_by_fingerprint(const Piece &p, const Text &t, size_t from) { return Fingerprints(p, t, from).next(); }

using Complex = std::complex<double>;

// The discrete Fourier transform of a (n a power of two) in place; roots holds
// e^(2 pi i k / n) for k < n / 2.
void transform(Complex *a, size_t n, const Complex *roots, bool inverse) {
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t step = n / len;
        for (size_t i = 0; i < n; i += len) {
            for (size_t j = 0; j < len / 2; ++j) {
                const Complex w = inverse ? std::conj(roots[j * step]) : roots[j * step];
                const Complex u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
            }
        }
    }
}

// What trying a piece with '?' where its longest run of literals stands found: the
// place (decided: the first place of the piece, or kNowhere), or where the search is
// still open (not decided: no place before at holds the piece).
struct RunSearch {
    bool decided;
    size_t at;
};

constexpr size_t kShortestRun = 8;  // shorter runs stand nearly everywhere

// A piece with '?' tried at each place its longest run of literals is found (by
// fingerprints), while the tries cost no more than four times the text passed and the
// piece twice: a run that stands in many places where the piece does not leaves the
// rest of the search open, for the correlation.
RunSearch find_by_longest_run(const Piece &p, const Text &t, size_t from) {
    size_t best = 0, bestOffset = 0, length = 0;
    each_element(p, [&](size_t j, const Token &e) {
        length = e.kind == kAny ? 0 : length + 1;
        if (length > best) {
            best = length;
            bestOffset = j + 1 - length;
        }
    });
    if (best < kShortestRun) return {false, from};
    // The run's place in the pattern: walk to its first element and over its length.
    size_t k = p.begin;
    for (size_t j = 0; j < bestOffset; ++j) k = token_at(p.pattern, k).next;
    Piece run{p.pattern, k, k, best, false};
    for (size_t j = 0; j < best; ++j) run.end = token_at(p.pattern, run.end).next;
    if (t.length - from < p.m) return {true, kNowhere};
    Fingerprints places(run, t, from + bestOffset);
    size_t spent = 0;
    for (;;) {
        const size_t found = places.next();
        if (found == kNowhere) return {true, kNowhere};
        const size_t start = found - bestOffset;
        if (t.length - start < p.m) return {true, kNowhere};
        if (fits_at(p, t, start)) return {true, start};
        spent += p.m;
        if (spent > 2 * p.m + 4 * (found - from)) return {false, start + 1};
    }
}

// A longer piece with '?': each character c taken as the point e^(2 pi i c / 256), each
// literal of the piece as its conjugate and each '?' as 0.  At a place where every
// literal matches, the correlation's real part is the number of literals; each
// mismatch takes at least 1 - cos(2 pi / 256) (about 0.0003) from it, far above the
// transforms' rounding.  Blocks of the least power of two at least twice the piece each
// give the places of their first half or more, so finding the piece costs the stretch
// of text it passes times the logarithm of the piece, never a whole text a piece.
// Without memory for the blocks the piece is tried at each place instead.
size_t find_by_correlation(const Piece &p, const Text &t, size_t from) {
    size_t literals = 0;
    each_element(p, [&](size_t, const Token &e) { literals += e.kind == kAny ? 0 : 1; });
    if (literals == 0) return from;
    const RunSearch run = find_by_longest_run(p, t, from);
    if (run.decided) return run.at;
    from = run.at;
    size_t n = 1;
    while (n < 2 * p.m) n <<= 1;
    auto *piece = static_cast<Complex *>(cp_malloc((2 * n + n / 2) * sizeof(Complex)));
    if (!piece) {
        for (size_t at = from; t.length - at >= p.m; ++at)
            if (fits_at(p, t, at)) return at;
        return kNowhere;
    }
    Complex *block = piece + n, *roots = block + n;
    const double pi = std::acos(-1.0);
    // Each root computed on its own: a product of roots drifts over long rows.
    for (size_t k = 0; k < n / 2; ++k) roots[k] = std::polar(1.0, 2 * pi * static_cast<double>(k) / static_cast<double>(n));
    Complex points[256];
    for (int c = 0; c < 256; ++c) points[c] = std::polar(1.0, 2 * pi * c / 256);
    for (size_t j = 0; j < n; ++j) piece[j] = 0;
    each_element(p, [&](size_t j, const Token &e) {  // reversed, so the product gives the correlation
        if (e.kind != kAny) piece[p.m - 1 - j] = std::conj(points[fold(e.c, t.ignoreCase)]);
    });
    transform(piece, n, roots, false);
    const double wanted = static_cast<double>(literals) - (1 - std::cos(2 * pi / 256)) / 2;
    size_t found = kNowhere;
    for (size_t start = from; found == kNowhere && start < t.length && t.length - start >= p.m;
         start += n - p.m + 1) {
        for (size_t k = 0; k < n; ++k) block[k] = start + k < t.length ? points[t.at(start + k)] : Complex(0);
        transform(block, n, roots, false);
        for (size_t k = 0; k < n; ++k) block[k] *= piece[k];
        transform(block, n, roots, true);
        for (size_t s = 0; s + p.m <= n && start + s + p.m <= t.length; ++s) {
            if (block[s + p.m - 1].real() / static_cast<double>(n) > wanted) {
                found = start + s;
                break;
            }
        }
    }
    cp_free(piece);
    return found;
}

// The first place at or after from where the piece fits, or kNowhere.
size_t find_piece(const Piece &p, const Text &t, size_t from) {
    if (from > t.length || t.length - from < p.m) return kNowhere;
    if (p.m <= kMaskWidth) return find_by_masks(p, t, from);
    if (!p.hasAny) return find_by_fingerprint(p, t, from);
    return find_by_correlation(p, t, from);
}

// The pattern (more than stars, the text not empty) matched piece by piece.
size_t match_pieces(const char *pattern, const Text &t) {
    size_t pi = 0, si = 0;
    for (;;) {
        const bool star = pattern[pi] == '*';
        pi = skip_stars(pattern, pi);
        if (!pattern[pi]) return star ? si : (si == t.length ? si : 0);
        Piece p{pattern, pi, pi, 0, false};
        while (pattern[pi] && pattern[pi] != '*') {
            const Token k = token_at(pattern, pi);
            p.hasAny = p.hasAny || k.kind == kAny;
            ++p.m;
            pi = k.next;
        }
        p.end = pi;
        const bool last = !pattern[pi];
        size_t at;
        if (!star)  // the first piece, no star before it: at the start
            at = fits_at(p, t, si) ? si : kNowhere;
        else if (last)  // the last piece, no star after it: at the end
            at = t.length - si >= p.m && fits_at(p, t, t.length - p.m) ? t.length - p.m : kNowhere;
        else
            at = find_piece(p, t, si);
        if (at == kNowhere) return 0;
        si = at + p.m;
        if (last) return si == t.length ? si : 0;
    }
}

}  // namespace

namespace tu {

int32_t match_wildcards(const char *pattern, const char *text, size_t length, bool ignoreCase) {
    if (!pattern || !text || !*pattern) return 0;
    const size_t end = skip_stars(pattern, 0);
    if (!pattern[end]) {
        // A lone star matches every text, the empty one too.  Any run of stars
        // matches every non-empty text, as one star does.
        if (end == 1) return 1;
        return length ? 1 : 0;
    }
    if (!length) return 0;
    return static_cast<int32_t>(match_pieces(pattern, Text{text, length, ignoreCase}));
}

}  // namespace tu

int32_t TUCSMatchWildcards(const char *pattern, const char *text) {
    return text ? tu::match_wildcards(pattern, text, std::strlen(text), false) : 0;
}

int32_t TUCIMatchWildcards(const char *pattern, const char *text) {
    return text ? tu::match_wildcards(pattern, text, std::strlen(text), true) : 0;
}

int32_t TUMatchWildcards(const char *pattern, const char *text) { return TUCSMatchWildcards(pattern, text) > 0; }
