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

inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// What a character is to a decoder: its value (0 to 63), kPad for "=", kSpace for white
// space (space, tab, line feed, vertical tab, form feed, carriage return), kBad for
// anything else.  One table look-up per character instead of a chain of tests.
enum : uint8_t { kPad = 64, kSpace = 65, kBad = 255 };

struct DecodeTable {
    uint8_t of[256];
    constexpr DecodeTable() : of() {
        for (int c = 0; c < 256; ++c) of[c] = kBad;
        for (int v = 0; v < 64; ++v) of[static_cast<unsigned char>(kAlphabet[v])] = static_cast<uint8_t>(v);
        of[static_cast<unsigned char>('=')] = kPad;
        of[static_cast<unsigned char>(' ')] = kSpace;
        for (int c = '\t'; c <= '\r'; ++c) of[c] = kSpace;
    }
};
inline constexpr DecodeTable kDecode{};

inline bool is_space(int c) { return kDecode.of[static_cast<unsigned char>(c)] == kSpace; }

// The value of an alphabet character, 64 for "=", -1 for anything else.
inline int value_of(int c) {
    const uint8_t v = kDecode.of[static_cast<unsigned char>(c)];
    return v <= kPad ? v : -1;
}

// Decode four alphabet characters (no padding) into three bytes; false, writing nothing,
// when any of them is padding, white space or outside the alphabet.
inline bool decode_plain_group(const unsigned char *in, unsigned char out[3]) {
    const uint32_t a = kDecode.of[in[0]], b = kDecode.of[in[1]], c = kDecode.of[in[2]], d = kDecode.of[in[3]];
    if ((a | b | c | d) & 0xC0) return false;
    const uint32_t bits = (a << 18) | (b << 12) | (c << 6) | d;
    out[0] = static_cast<unsigned char>(bits >> 16);
    out[1] = static_cast<unsigned char>(bits >> 8);
    out[2] = static_cast<unsigned char>(bits);
    return true;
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

// The two characters of every 12-bit value, so a whole group takes two look-ups.
struct PairTable {
    char of[4096][2];
    constexpr PairTable() : of() {
        for (int v = 0; v < 4096; ++v) {
            of[v][0] = kAlphabet[v >> 6];
            of[v][1] = kAlphabet[v & 63];
        }
    }
};
inline constexpr PairTable kPairs{};

// Encode three bytes into four characters.
inline void encode_full_group(const unsigned char *in, char out[4]) {
    const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
    out[0] = kPairs.of[v >> 12][0];
    out[1] = kPairs.of[v >> 12][1];
    out[2] = kPairs.of[v & 0xFFF][0];
    out[3] = kPairs.of[v & 0xFFF][1];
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
