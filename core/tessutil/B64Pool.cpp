/*
 * B64Pool.cpp - base64 coding into and out of data pools.
 *
 * The pool encoders write CR LF after every 19th group (76 characters), the line
 * width of encoded form data, unless asked not to.  The pool decoders read up to a
 * given number of characters, skipping white space, and refuse any other character
 * outside the alphabet.  Both go through the pools a block at a time: a pool call per
 * group cost more than the coding itself.
 */
#include <cerrno>
#include <cstring>

#include "pws_core_internal.h"
#include "tessutil/B64Codec.h"
#include "cp_mem.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tu_b64.h"

namespace {


constexpr size_t kBlock = 4096;

// Bytes gathered for a pool and written a block at a time; a failed write is reported at id.
struct PoolOutput {
    PWSObject *pool;
    uint32_t id;
    size_t used = 0;
    char block[kBlock];
    PoolOutput(PWSObject *destination, uint32_t reportId) : pool(destination), id(reportId) {}

    // Room for n more bytes, flushing first when they do not fit; false after a report.
    bool room(size_t n) { return used + n <= kBlock || flush(); }
    bool flush() {
        if (used == 0) return true;
        const auto n = static_cast<int32_t>(used);
        used = 0;
        if (DPWrite(block, n, 1, pool) != 1) return PWS_REPORT(TE_ERRORINFO, errno, id, TE_MSG_CALL_FAILED), false;
        return true;
    }
};

// Writes groups into a pool with the line rule of the pool encoders.
struct PoolWriter {
    PoolOutput out;
    bool breakLines;
    int groups = 0;
    PoolWriter(PWSObject *pool, bool breakLines, uint32_t id) : out(pool, id), breakLines(breakLines) {}

    bool put(const unsigned char *bytes, int n) {
        if (!out.room(6)) return false;
        if (n == 3) b64::encode_full_group(bytes, out.block + out.used);
        else b64::encode_group(bytes, n, out.block + out.used);
        out.used += 4;
        if (breakLines && ++groups == b64::kPoolLineGroups) {
            groups = 0;
            out.block[out.used++] = '\r';
            out.block[out.used++] = '\n';
        }
        return true;
    }
};

// The characters of a pool, up to a budget, for a decoder.  A pool that can tell its
// position is read a block at a time, and what was read past the last character the
// decoder took is given back at the end by seeking back, so the pool stands where a
// reader of single characters would have left it; another pool is read a character
// at a time.
struct PoolChars {
    PWSObject *pool;
    int32_t left;  // characters of the budget not yet taken from the pool
    bool blocks;
    int32_t at = 0, filled = 0;
    unsigned char block[kBlock];

    PoolChars(PWSObject *source, int32_t budget) : pool(source), left(budget), blocks(DPTell(source) >= 0) {}

    // The next character, -1 at the end of the pool.
    int16_t next() {
        if (at < filled) return block[at++];
        if (!blocks) return DPGetc(pool);
        const int32_t want = left < static_cast<int32_t>(kBlock) ? left : static_cast<int32_t>(kBlock);
        const int32_t got = want > 0 ? DPRead(block, 1, want, pool) : 0;
        at = filled = 0;
        if (got <= 0) return -1;
        left -= got;
        filled = got;
        return block[at++];
    }
    // Four characters at once when a whole group lies in the block.
    const unsigned char *group_ahead() const { return filled - at >= 4 ? block + at : nullptr; }
    // Give back what was read ahead; false after a report at id when the pool cannot seek.
    bool give_back(uint32_t id) {
        const int32_t unread = filled - at;
        at = filled = 0;
        if (unread == 0 || DPSeek(pool, -unread, 1) == 0) return true;
        PWS_REPORT(TE_ERRORINFO, 0, id, TE_MSG_CALL_FAILED);
        return false;
    }
};

// Decodes characters of chars (see decode_pool).
template <class Sink, class More>
int16_t decode_chars(PoolChars &chars, int32_t length, int32_t *consumed, uint32_t id, Sink sink, More more) {
    int32_t used = 0;
    while (used < length && more()) {
        // Fewer characters than a group are left over, not data.
        if (length - used < 4) {
            while (used < length && chars.next() != -1) ++used;
            break;
        }
        // Four alphabet characters in a row, nearly all of a text, decode at once.
        if (const unsigned char *ahead = chars.group_ahead()) {
            unsigned char bytes[3];
            if (b64::decode_plain_group(ahead, bytes)) {
                chars.at += 4;
                used += 4;
                if (!sink(bytes, 3)) {
                    *consumed = used;
                    return -1;
                }
                continue;
            }
        }
        char group[4];
        int filled = 0;
        while (filled < 4 && used < length) {
            int16_t c = chars.next();
            if (c == -1) {
                PWS_REPORT(TE_ERROR, 0, id, TE_MSG_CALL_FAILED);
                *consumed = used;
                return -1;
            }
            ++used;
            if (!b64::is_space(c)) group[filled++] = static_cast<char>(c);
        }
        // White space inside the last group: the characters it lacks count as padding.
        for (int i = filled; i < 4; ++i) group[i] = '=';
        unsigned char bytes[3];
        int n = 0;
        b64::Group g = b64::decode_group(group, bytes, &n, PWS_FN__B64Decode4);
        if (g == b64::Group::Bad) {
            *consumed = used;
            return -1;
        }
        if (g == b64::Group::End) break;
        if (!sink(bytes, n)) {
            *consumed = used;
            return -1;
        }
    }
    *consumed = used;
    return 0;
}

// Decodes up to length characters of source, handing each group's bytes to sink;
// stops early when more() turns false before a group.  *consumed := characters read.
template <class Sink, class More>
int16_t decode_pool(PWSObject *source, int32_t length, int32_t *consumed, uint32_t id, Sink sink, More more) {
    PoolChars chars(source, length);
    int16_t status = decode_chars(chars, length, consumed, id, sink, more);
    if (!chars.give_back(id)) status = -1;
    return status;
}

}  // namespace

int16_t B64EncodeToPool(const void *input, int32_t length, PWSObject *pool, int16_t noBreak) {
    if (!input || !pool || length <= 0 || (noBreak != 0 && noBreak != -1)) return PWS_BAD_ARGS(PWS_FN_B64EncodeToPool);
    const auto *in = static_cast<const unsigned char *>(input);
    PoolWriter writer(pool, noBreak == 0, PWS_FN_B64EncodeToPool);
    for (int32_t i = 0; i < length; i += 3)
        if (!writer.put(in + i, length - i < 3 ? length - i : 3)) return -1;
    return writer.out.flush() ? 0 : -1;
}

int16_t B64EncodeFromPoolToPool(PWSObject *source, int32_t length, PWSObject *destination, int32_t,
                                int16_t noBreak) {
    if (!source || !destination || (noBreak != 0 && noBreak != -1) || length < -1)
        return PWS_BAD_ARGS(PWS_FN_B64EncodeFromPoolToPool);
    if (length == -1 && (length = pws_pool_rest_length(source, PWS_FN_B64EncodeFromPoolToPool)) < 0) return -1;
    PoolWriter writer(destination, noBreak == 0, PWS_FN_B64EncodeFromPoolToPool);
    // Whole groups a block at a time; a pool that ends early yields the groups it holds whole.
    unsigned char bytes[kBlock / 3 * 3];
    for (int32_t done = 0; done < length;) {
        const int32_t want = length - done < int32_t(sizeof bytes) ? length - done : int32_t(sizeof bytes);
        const int32_t got = DPRead(bytes, 1, want, source);
        const int32_t whole = got < want ? (got > 0 ? got / 3 * 3 : 0) : got;
        for (int32_t i = 0; i < whole; i += 3)
            if (!writer.put(bytes + i, whole - i < 3 ? whole - i : 3)) return -1;
        if (got < want) {
            writer.out.flush();
            return PWS_REPORT(TE_ERRORINFO, errno, PWS_FN_B64EncodeFromPoolToPool, TE_MSG_CALL_FAILED);
        }
        done += got;
    }
    return writer.out.flush() ? 0 : -1;
}

int16_t B64DecodeFromPoolToPool(PWSObject *source, int32_t length, PWSObject *destination, int32_t *written) {
    if (!source || !destination || length < -1) return PWS_BAD_ARGS(PWS_FN_B64DecodeFromPoolToPool);
    if (written) *written = 0;
    if (length == -1 && (length = pws_pool_rest_length(source, PWS_FN_B64DecodeFromPoolToPool)) < 0) return -1;
    int32_t made = 0, consumed = 0;
    PoolOutput out(destination, PWS_FN_B64DecodeFromPoolToPool);
    auto flush = [&] {
        const auto n = static_cast<int32_t>(out.used);
        if (!out.flush()) return false;
        made += n;
        return true;
    };
    int16_t s = decode_pool(
        source, length, &consumed, PWS_FN_B64DecodeFromPoolToPool,
        [&](const unsigned char *bytes, int n) {
            if (out.used + 3 > kBlock && !flush()) return false;
            std::memcpy(out.block + out.used, bytes, static_cast<size_t>(n));
            out.used += static_cast<size_t>(n);
            return true;
        },
        [] { return true; });
    if (!flush()) s = -1;
    if (written) *written = made;
    return s;
}

int16_t B64DecodeFromPool(PWSObject *pool, int32_t *length, void **output, int32_t *outputLength,
                          int32_t maxOutput) {
    if (!pool || !output || !outputLength || (length && *length < -1)) return PWS_BAD_ARGS(PWS_FN_B64DecodeFromPool);
    *output = nullptr;
    *outputLength = 0;
    int32_t budget = length && *length != -1 ? *length : pws_pool_rest_length(pool, PWS_FN_B64DecodeFromPool);
    if (budget < 0) return -1;
    size_t room = static_cast<size_t>(budget) / 4 * 3 + 3;
    auto *out = static_cast<unsigned char *>(cp_malloc(room));
    if (!out) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_B64DecodeFromPool, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    int32_t made = 0, consumed = 0;
    int16_t s = decode_pool(
        pool, budget, &consumed, PWS_FN_B64DecodeFromPool,
        [&](const unsigned char *bytes, int n) {
            std::memcpy(out + made, bytes, static_cast<size_t>(n));
            made += n;
            return true;
        },
        [&] { return maxOutput < 0 || made < maxOutput; });
    if (s != 0) {
        cp_free(out);
        return -1;
    }
    if (made == 0) {
        cp_free(out);
        out = nullptr;
    } else if (void *shrunk = cp_realloc(out, static_cast<size_t>(made), room)) {
        out = static_cast<unsigned char *>(shrunk);
    }
    *output = out;
    *outputLength = made;
    if (length) *length = consumed;
    return 0;
}
