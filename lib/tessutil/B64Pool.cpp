/*
 * B64Pool.cpp - base64 coding into and out of data pools.
 *
 * The pool encoders write four characters per pool call and, unless asked not to,
 * CR LF after every 19th group (76 characters), the line width of encoded form
 * data.  The pool decoders read up to a given number of characters, skipping white
 * space, and refuse any other character outside the alphabet.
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


// Writes groups into a pool with the line rule of the pool encoders.
struct PoolWriter {
    PWSObject *pool;
    bool breakLines;
    uint32_t id;
    int groups = 0;
    bool put(const unsigned char *bytes, int n) {
        char group[4];
        b64::encode_group(bytes, n, group);
        if (DPWrite(group, 4, 1, pool) != 1) return PWS_REPORT(TE_ERRORINFO, errno, id, TE_MSG_CALL_FAILED), false;
        if (breakLines && ++groups == b64::kPoolLineGroups) {
            groups = 0;
            if (DPWrite("\r\n", 2, 1, pool) != 1) return PWS_REPORT(TE_ERRORINFO, errno, id, TE_MSG_CALL_FAILED), false;
        }
        return true;
    }
};

// Decodes up to length characters of source, handing each group's bytes to sink;
// stops early when more() turns false before a group.  *consumed := characters read.
template <class Sink, class More>
int16_t decode_pool(PWSObject *source, int32_t length, int32_t *consumed, uint32_t id, Sink sink, More more) {
    int32_t used = 0;
    while (used < length && more()) {
        // Fewer characters than a group are left over, not data.
        if (length - used < 4) {
            while (used < length && DPGetc(source) != -1) ++used;
            break;
        }
        char group[4];
        int filled = 0;
        while (filled < 4 && used < length) {
            int16_t c = DPGetc(source);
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

}  // namespace

int16_t B64EncodeToPool(const void *input, int32_t length, PWSObject *pool, int16_t noBreak) {
    if (!input || !pool || length <= 0 || (noBreak != 0 && noBreak != -1)) return PWS_BAD_ARGS(PWS_FN_B64EncodeToPool);
    const auto *in = static_cast<const unsigned char *>(input);
    PoolWriter writer{pool, noBreak == 0, PWS_FN_B64EncodeToPool};
    for (int32_t i = 0; i < length; i += 3)
        if (!writer.put(in + i, length - i < 3 ? length - i : 3)) return -1;
    return 0;
}

int16_t B64EncodeFromPoolToPool(PWSObject *source, int32_t length, PWSObject *destination, int32_t,
                                int16_t noBreak) {
    if (!source || !destination || (noBreak != 0 && noBreak != -1) || length < -1)
        return PWS_BAD_ARGS(PWS_FN_B64EncodeFromPoolToPool);
    if (length == -1 && (length = pws_pool_rest_length(source, PWS_FN_B64EncodeFromPoolToPool)) < 0) return -1;
    PWSObject *dest = destination;
    PoolWriter writer{dest, noBreak == 0, PWS_FN_B64EncodeFromPoolToPool};
    unsigned char bytes[3];
    for (int32_t done = 0; done < length;) {
        int n = length - done < 3 ? length - done : 3;
        if (DPRead(bytes, n, 1, source) != 1) return PWS_REPORT(TE_ERRORINFO, errno, PWS_FN_B64EncodeFromPoolToPool, TE_MSG_CALL_FAILED);
        if (!writer.put(bytes, n)) return -1;
        done += n;
    }
    return 0;
}

int16_t B64DecodeFromPoolToPool(PWSObject *source, int32_t length, PWSObject *destination, int32_t *written) {
    if (!source || !destination || length < -1) return PWS_BAD_ARGS(PWS_FN_B64DecodeFromPoolToPool);
    if (written) *written = 0;
    if (length == -1 && (length = pws_pool_rest_length(source, PWS_FN_B64DecodeFromPoolToPool)) < 0) return -1;
    int32_t made = 0, consumed = 0;
    int16_t s = decode_pool(
        source, length, &consumed, PWS_FN_B64DecodeFromPoolToPool,
        [&](const unsigned char *bytes, int n) {
            if (DPWrite(bytes, n, 1, destination) != 1) return PWS_REPORT(TE_ERRORINFO, errno, PWS_FN_B64DecodeFromPoolToPool, TE_MSG_CALL_FAILED), false;
            made += n;
            return true;
        },
        [] { return true; });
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
