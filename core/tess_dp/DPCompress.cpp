/*
 * DPCompress.cpp - the block compression format behind the manager's compress and
 * decompress operations.
 *
 * The input is cut into blocks of 60000 plain bytes (the last may be shorter); each
 * block is a big-endian 16-bit count C of compressed bytes, a big-endian 16-bit
 * count U of plain bytes, then the block as one zlib stream written at level 6.
 * Other producers' files must read and ours must be readable by them, so the
 * layout is fixed byte for byte.  A block that does not decode to exactly U bytes
 * makes the whole decompression fail: a damaged form must not read as a shorter one.
 */
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <vector>

#include "tess_dp/dp_internal.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"

namespace {


void put16(unsigned char *out, uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 8);
    out[1] = static_cast<unsigned char>(value);
}

uint32_t get16(const unsigned char *in) { return (uint32_t{in[0]} << 8) | in[1]; }

}  // namespace

int16_t PWS_DataPoolManager_DPCompress(PWSObject *, PWSObject *source, int32_t length, PWSObject *destination,
                                       int32_t *written) PWS_ENTRY_TRY {
    if (!source || !destination || length < 0) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_DataPoolManager_DPCompress, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (written) *written = 0;
    // Room zlib gets for one block: 12 + 1.05 x its plain size, 63012 for a full block.
    const uLong capacity = 12 + (DP_BLOCK_PLAIN * 105) / 100;
    std::vector<unsigned char> in, out(capacity);
    int32_t block = DP_BLOCK_PLAIN;
    for (int32_t done = 0; done < length; done += block) {
        if (length - done < block) block = length - done;
        in.resize(static_cast<size_t>(block));
        if (DPRead(in.data(), block, 1, source) != 1) {
            PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_DataPoolManager_DPCompress, TE_MSG_CALL_FAILED);
            return -1;
        }
        uLongf size = 12 + (static_cast<uLong>(block) * 105) / 100;
        int z = compress2(out.data(), &size, in.data(), static_cast<uLong>(block), 6);
        if (z != Z_OK || size > 0xFFFF) {
            PWS_REPORT(TE_ERROR, z, PWS_FN_PWS_DataPoolManager_DPCompress, PWS_MSG_ZLIB);
            return -1;
        }
        unsigned char header[4];
        put16(header, static_cast<uint32_t>(size));
        put16(header + 2, static_cast<uint32_t>(block));
        if (DPWrite(header, 2, 1, destination) != 1 || DPWrite(header + 2, 2, 1, destination) != 1 ||
            DPWrite(out.data(), static_cast<int32_t>(size), 1, destination) != 1) {
            PWS_REPORT(TE_ERROR, errno, PWS_FN_PWS_DataPoolManager_DPCompress, TE_MSG_CALL_FAILED);
            return -1;
        }
        // The count is answered in 32 bits: output that outgrows it is refused.
        if (written) {
            if (static_cast<int64_t>(*written) + static_cast<int64_t>(size) + 4 > INT32_MAX)
                return PWS_REPORT(TE_ERROR, EOVERFLOW, PWS_FN_PWS_DataPoolManager_DPCompress, TE_MSG_CALL_FAILED);
            *written += static_cast<int32_t>(size) + 4;
        }
        int16_t s = DPFlush(destination);
        if (s != 0) {
            PWS_REPORT(TE_ERROR, s, PWS_FN_PWS_DataPoolManager_DPCompress, TE_MSG_CALL_FAILED);
            return s;
        }
    }
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_PWS_DataPoolManager_DPCompress)

int16_t PWS_DataPoolManager_DPDecompress(PWSObject *, PWSObject *source, int32_t length, PWSObject *destination,
                                         int32_t *produced) {
    return DPDecompressLimited(source, length, destination, produced, INT64_MAX);
}

int16_t DPDecompressLimited(PWSObject *source, int32_t length, PWSObject *destination, int32_t *produced,
                            int64_t limit) PWS_ENTRY_TRY {
    if (produced) *produced = 0;
    int64_t total = 0;
    if (!source || !destination) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_DataPoolManager_DPDecompress, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    std::vector<unsigned char> in, out;
    for (int64_t consumed = 0; consumed < length;) {
        unsigned char header[4];
        if (DPRead(header, 2, 1, source) != 1 || DPRead(header + 2, 2, 1, source) != 1) {
            PWS_REPORT(TE_ERRORINFO, errno, PWS_FN_PWS_DataPoolManager_DPDecompress, TE_MSG_CALL_FAILED);
            return -1;
        }
        uint32_t c = get16(header), u = get16(header + 2);
        // The writer never makes an empty block nor one above 60000 plain bytes.
        if (c == 0 || u == 0 || u > DP_BLOCK_PLAIN) {
            PWS_REPORT(TE_ERROR, Z_DATA_ERROR, PWS_FN_PWS_DataPoolManager_DPDecompress, PWS_MSG_ZLIB);
            return -1;
        }
        total += u;
        if (total > limit)
            return PWS_REPORTF(TE_ERROR, EFBIG, PWS_FN_PWS_DataPoolManager_DPDecompress, PWS_MSG_DECODED_TOO_LARGE,
                               "%lld bytes", static_cast<long long>(limit));
        // A small compressed input can stand for more than 2 GiB, which the 32-bit count
        // cannot answer: refused rather than wrapped.
        if (produced) {
            if (static_cast<int64_t>(*produced) + u > INT32_MAX)
                return PWS_REPORT(TE_ERROR, EOVERFLOW, PWS_FN_PWS_DataPoolManager_DPDecompress, TE_MSG_CALL_FAILED);
            *produced += static_cast<int32_t>(u);
        }
        consumed += 4 + c;
        in.resize(c);
        out.resize(u);
        if (DPRead(in.data(), static_cast<int32_t>(c), 1, source) != 1) {
            PWS_REPORT(TE_ERRORINFO, errno, PWS_FN_PWS_DataPoolManager_DPDecompress, TE_MSG_CALL_FAILED);
            return -1;
        }
        uLongf made = u;
        int z = uncompress(out.data(), &made, in.data(), c);
        if (z != Z_OK || made != u) {
            PWS_REPORT(TE_ERROR, z == Z_OK ? Z_DATA_ERROR : z, PWS_FN_PWS_DataPoolManager_DPDecompress, PWS_MSG_ZLIB);
            return -1;
        }
        if (DPWrite(out.data(), static_cast<int32_t>(u), 1, destination) != 1) {
            PWS_REPORT(TE_ERROR, errno, PWS_FN_PWS_DataPoolManager_DPDecompress, TE_MSG_CALL_FAILED);
            return -1;
        }
        if (DPFlush(destination) != 0) {
            PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_DataPoolManager_DPDecompress, TE_MSG_CALL_FAILED);
            return -1;
        }
    }
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_PWS_DataPoolManager_DPDecompress)
