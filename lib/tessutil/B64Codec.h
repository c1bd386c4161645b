/*
 * B64Codec.h - the base64 alphabet and the group steps every base64 coder shares:
 * three bytes to four characters, four characters to up to three bytes.
 *
 * Characters outside the alphabet other than white space are refused: reading them
 * as some value would turn damaged text into wrong bytes without a word.
 */
#ifndef B64_CODEC_H
#define B64_CODEC_H

#include <cstddef>
#include <cstdint>

namespace b64 {

inline const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Space, tab, line feed, vertical tab, form feed, carriage return.
inline bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value of an alphabet character, 64 for "=", -1 for anything else.
inline int value_of(int c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    if (c == '=') return 64;
    return -1;
}

// Encode n (1 to 3) bytes into four characters, padded with "=".
inline void encode_group(const unsigned char *in, int n, char out[4]) {
    uint32_t v = uint32_t{in[0]} << 16;
    if (n > 1) v |= uint32_t{in[1]} << 8;
    if (n > 2) v |= in[2];
    out[0] = kAlphabet[(v >> 18) & 63];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = n > 2 ? kAlphabet[v & 63] : '=';
}

// Outcome of decoding one group.
enum class Group { Bytes, End, Bad };

// Decode four characters: Bytes with *n (1 to 3) bytes in out; End when the first or
// second is padding; Bad (after a report of 13021 at id) for a character outside the
// alphabet or padding followed by data.
Group decode_group(const char in[4], unsigned char out[3], int *n, uint32_t id);

// Characters the memory and file encoders put on one line.
constexpr int kMemoryLine = 61;
// Groups the pool encoders put on one line (76 characters).
constexpr int kPoolLineGroups = 19;

}  // namespace b64

#endif
