/*
 * tu_utf8.h - the UTF-8 rule every text of the system follows where it counts or
 * cuts characters (the compute functions' texts, word wrapping): a character is one
 * whole valid UTF-8 sequence, and a byte that starts none is a character of its own,
 * as the Latin-1 character of its value.  So a text is walked by characters whether
 * it is valid or not, and a cut made between characters never splits a sequence.
 */
#ifndef TU_UTF8_H
#define TU_UTF8_H

#include <stddef.h>

/* The length of the valid UTF-8 sequence at text, of which n bytes are left (n > 0):
 * 1 to 4 (1 for an ASCII byte); 0 when the bytes there are not a whole valid
 * sequence (a stray continuation byte, an overlong form, a surrogate, a code point
 * beyond U+10FFFF, a sequence cut short). */
static inline size_t TUUTF8SequenceLength(const char *text, size_t n) {
    const unsigned char *p = (const unsigned char *)text;
    const unsigned char lead = p[0];
    if (lead < 0x80) return 1;
    const size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0 || n < length) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    if ((lead == 0xE0 && p[1] < 0xA0) || (lead == 0xED && p[1] > 0x9F) || (lead == 0xF0 && p[1] < 0x90) ||
        (lead == 0xF4 && p[1] > 0x8F))
        return 0;
    return length;
}

/* The bytes of the character at text (n > 0 bytes left): its sequence's length, or 1
 * for a byte that starts no valid sequence. */
static inline size_t TUUTF8CharLength(const char *text, size_t n) {
    const size_t length = TUUTF8SequenceLength(text, n);
    return length ? length : 1;
}

/* Whether the n bytes at text are valid UTF-8 throughout. */
static inline int TUIsUTF8(const char *text, size_t n) {
    for (size_t i = 0; i < n;) {
        const size_t length = TUUTF8SequenceLength(text + i, n - i);
        if (length == 0) return 0;
        i += length;
    }
    return 1;
}

#endif
