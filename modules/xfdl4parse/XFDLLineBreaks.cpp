/*
 * XFDLLineBreaks.cpp - the line-break count of a document read whole, sixteen bytes at
 * a time with the processor's vector unit.  It gives what count_breaks_general gives
 * (a test compares the two over every range of generated texts); the reader counts the
 * start lines of a whole memory pool with it, which opens the open-form benchmark's
 * forms a tenth to a fifth faster than the byte loop does.
 */
#include <algorithm>
#include <cassert>
#include <cstdint>

#include "xfdl4parse/xfdl_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>

// Each lane counts its LFs and its CRs that no LF follows, for up to 255 rounds (a
// lane's count is a byte), then the lanes are summed; what is left goes the general way.
int32_t count_breaks_wide(const char *text, size_t total, size_t from, size_t to) {
    assert(from <= to && to <= total);
    assert(text || to == from);
    int32_t breaks = 0;
    size_t i = from;
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    // Each round reads one byte past its sixteen (the LF after a CR), so it stays a
    // byte short of the text's end.
    while (i + 16 <= to && i + 17 <= total) {
        const size_t rounds = std::min<size_t>(255, std::min(to - i, total - 1 - i) / 16);
        assert(rounds > 0 && i + rounds * 16 + 1 <= total);
        __m128i counts = zero;
        for (size_t k = 0; k < rounds; ++k, i += 16) {
            __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
            __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + 1));
            __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr));
            counts = _mm_sub_epi8(_mm_sub_epi8(counts, _mm_cmpeq_epi8(here, lf)), lone);
        }
        __m128i sums = _mm_sad_epu8(counts, zero);
        breaks += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    }
    // The last few bytes before to in one round too, when the text holds sixteen (and
    // the LF after them) from i on: the lanes at or past to are masked off.
    if (i < to && i + 17 <= total) {
        assert(to - i < 16);
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i + 1));
        unsigned lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, lf)));
        unsigned lone = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr))));
        unsigned within = (1u << (to - i)) - 1u;
        breaks += __builtin_popcount((lfs | lone) & within);
        i = to;
    }
    return breaks + count_breaks_general(text, total, i, to);
}

#endif
