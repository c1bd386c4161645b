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
 * Each piece is found in time that grows with the text, not with the text times the
 * piece: a short piece by a bit mask per character, a longer one without '?' by its
 * table of borders, a longer one with '?' by a correlation of both texts taken as
 * points on the unit circle (fast Fourier transforms over blocks of twice the
 * piece).  Patterns of up to 256 bytes match without allocation, so the error
 * handlers can filter their reports through here; a longer pattern whose tables
 * cannot be had is walked back to its last star instead, which gives the same
 * answer in more time.
 */
#include <cmath>
#include <complex>
#include <cstring>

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

bool same(char a, char b, bool ignoreCase) { return fold(a, ignoreCase) == fold(b, ignoreCase); }

// The offset after the run of stars that starts at at (at itself when none does).
size_t skip_stars(const char *pattern, size_t at) {
    while (pattern[at] == '*') ++at;
    return at;
}

// The walk back to the last star: the same answers as the pieces below, in time that
// grows with the text times the piece.  Kept for the patterns whose tables cannot be
// had.  The pattern holds more than stars and the text is not empty.
int32_t walk(const char *pattern, const char *text, size_t length, bool ignoreCase) {
    size_t pi = 0, si = 0;
    bool haveStar = false;
    size_t starPi = 0, starSi = 0;
    while (si < length) {
        if (pattern[pi] == '*') {
            pi = skip_stars(pattern, pi);
            if (!pattern[pi]) return static_cast<int32_t>(si);  // the final run of stars takes the rest
            haveStar = true;
            starPi = pi;
            starSi = si;
            continue;
        }
        const Token t = pattern[pi] ? token_at(pattern, pi) : Token{kLiteral, '\0', pi};
        if (pattern[pi] && (t.kind == kAny || same(t.c, text[si], ignoreCase))) {
            pi = t.next;
            ++si;
        } else if (haveStar) {
            pi = starPi;
            si = ++starSi;
        } else {
            return 0;
        }
    }
    pi = skip_stars(pattern, pi);
    return !pattern[pi] ? static_cast<int32_t>(length) : 0;
}

constexpr size_t kNowhere = SIZE_MAX;
constexpr size_t kNoMemory = SIZE_MAX - 1;
constexpr size_t kLongestPatternOnStack = 256;  // pattern bytes matched without allocation
constexpr size_t kMaskWidth = 64;

// One piece of the pattern between stars: its characters (folded) and which of them
// are '?'; border is room for its table of borders.
struct Piece {
    const unsigned char *c;
    const unsigned char *any;
    size_t m;
    bool hasAny;
    uint32_t *border;
};

struct Text {
    const char *s;
    size_t length;
    bool ignoreCase;
    unsigned char at(size_t i) const { return fold(s[i], ignoreCase); }
};

bool fits_at(const Piece &p, const Text &t, size_t at) {
    if (at > t.length || t.length - at < p.m) return false;
    for (size_t j = 0; j < p.m; ++j)
        if (!p.any[j] && p.c[j] != t.at(at + j)) return false;
    return true;
}

// A piece of up to 64 characters: one bit a character, the text read once.
size_t find_by_masks(const Piece &p, const Text &t, size_t from) {
    uint64_t masks[256];
    uint64_t anyBits = 0;
    for (size_t j = 0; j < p.m; ++j)
        if (p.any[j]) anyBits |= uint64_t{1} << j;
    for (uint64_t &mask : masks) mask = anyBits;
    for (size_t j = 0; j < p.m; ++j)
        if (!p.any[j]) masks[p.c[j]] |= uint64_t{1} << j;
    const uint64_t last = uint64_t{1} << (p.m - 1);
    uint64_t state = 0;
    for (size_t i = from; i < t.length; ++i) {
        state = ((state << 1) | 1) & masks[t.at(i)];
        if (state & last) return i + 1 - p.m;
    }
    return kNowhere;
}

// A piece without '?': its borders (the longest proper prefix that also ends each
// prefix) let the text be read once.
size_t find_by_borders(const Piece &p, const Text &t, size_t from) {
    p.border[0] = 0;
    for (size_t j = 1, k = 0; j < p.m; ++j) {
        while (k > 0 && p.c[j] != p.c[k]) k = p.border[k - 1];
        if (p.c[j] == p.c[k]) ++k;
        p.border[j] = static_cast<uint32_t>(k);
    }
    size_t k = 0;
    for (size_t i = from; i < t.length; ++i) {
        const unsigned char c = t.at(i);
        while (k > 0 && p.c[k] != c) k = p.border[k - 1];
        if (p.c[k] == c) ++k;
        if (k == p.m) return i + 1 - p.m;
    }
    return kNowhere;
}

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

// A long piece with '?': each character c taken as the point e^(2 pi i c / 256), each
// literal of the piece as its conjugate and each '?' as 0.  At a place where every
// literal matches, the correlation's real part is the number of literals; each
// mismatch takes at least 1 - cos(2 pi / 256) (about 0.0003) from it, far above the
// transforms' rounding.  Blocks of a power of two at least twice the piece each give
// the places of their first half or more.
size_t find_by_correlation(const Piece &p, const Text &t, size_t from) {
    size_t literals = 0;
    for (size_t j = 0; j < p.m; ++j) literals += p.any[j] ? 0 : 1;
    if (literals == 0) return t.length - from >= p.m ? from : kNowhere;
    size_t n = 4096;
    while (n < 2 * p.m) n <<= 1;
    auto *piece = static_cast<Complex *>(cp_malloc((2 * n + n / 2) * sizeof(Complex)));
    if (!piece) return kNoMemory;
    Complex *block = piece + n, *roots = block + n;
    const double pi = std::acos(-1.0);
    // Each root computed on its own: a product of roots drifts over long rows.
    for (size_t k = 0; k < n / 2; ++k) roots[k] = std::polar(1.0, 2 * pi * static_cast<double>(k) / static_cast<double>(n));
    Complex points[256];
    for (int c = 0; c < 256; ++c) points[c] = std::polar(1.0, 2 * pi * c / 256);
    for (size_t j = 0; j < n; ++j) piece[j] = 0;
    for (size_t j = 0; j < p.m; ++j)  // reversed, so the product gives the correlation
        if (!p.any[j]) piece[p.m - 1 - j] = std::conj(points[p.c[j]]);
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

// The first place at or after from where the piece fits, kNowhere, or kNoMemory.
size_t find_piece(const Piece &p, const Text &t, size_t from) {
    if (from > t.length || t.length - from < p.m) return kNowhere;
    if (p.m <= kMaskWidth) return find_by_masks(p, t, from);
    if (!p.hasAny) return find_by_borders(p, t, from);
    return find_by_correlation(p, t, from);
}

// The pattern (more than stars, the text not empty) matched piece by piece; kNoMemory
// when a table cannot be had.
size_t match_pieces(const char *pattern, const Text &t, unsigned char *room) {
    const size_t size = std::strlen(pattern);
    unsigned char *chars = room, *any = room + size;
    auto *border = reinterpret_cast<uint32_t *>(room + 2 * size + (4 - (2 * size) % 4) % 4);
    size_t pi = 0, si = 0;
    for (;;) {
        const bool star = pattern[pi] == '*';
        pi = skip_stars(pattern, pi);
        if (!pattern[pi]) return star ? si : (si == t.length ? si : 0);
        Piece p{chars, any, 0, false, border};
        while (pattern[pi] && pattern[pi] != '*') {
            const Token k = token_at(pattern, pi);
            chars[p.m] = fold(k.c, t.ignoreCase);
            any[p.m] = k.kind == kAny;
            p.hasAny = p.hasAny || k.kind == kAny;
            ++p.m;
            pi = k.next;
        }
        const bool last = !pattern[pi];
        size_t at;
        if (!star)  // the first piece, no star before it: at the start
            at = fits_at(p, t, si) ? si : kNowhere;
        else if (last)  // the last piece, no star after it: at the end
            at = t.length - si >= p.m && fits_at(p, t, t.length - p.m) ? t.length - p.m : kNowhere;
        else
            at = find_piece(p, t, si);
        if (at == kNoMemory) return kNoMemory;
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
    // Characters, '?' marks and borders: two bytes and a 32-bit word a pattern byte.
    const size_t size = std::strlen(pattern);
    alignas(uint32_t) unsigned char stack[kLongestPatternOnStack * 6 + 4];
    unsigned char *room =
        size <= kLongestPatternOnStack ? stack : static_cast<unsigned char *>(cp_malloc(size * 6 + 4));
    const size_t matched = room ? match_pieces(pattern, Text{text, length, ignoreCase}, room) : kNoMemory;
    if (room != stack) cp_free(room);
    if (matched == kNoMemory) return walk(pattern, text, length, ignoreCase);
    return static_cast<int32_t>(matched);
}

}  // namespace tu

int32_t TUCSMatchWildcards(const char *pattern, const char *text) {
    return text ? tu::match_wildcards(pattern, text, std::strlen(text), false) : 0;
}

int32_t TUCIMatchWildcards(const char *pattern, const char *text) {
    return text ? tu::match_wildcards(pattern, text, std::strlen(text), true) : 0;
}

int32_t TUMatchWildcards(const char *pattern, const char *text) { return TUCSMatchWildcards(pattern, text) > 0; }
