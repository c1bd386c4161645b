/*
 * img_dispatch.cpp - reading an image with its format recognised from the first
 * four bytes, and writing one in the format a MIME type names, both through data
 * pools (a file pool or a memory pool over the caller's block).  The readers and
 * writers keep rows in standard containers, so each entry reports a failed
 * allocation among them as 108 rather than letting it cross the C interface.
 */
#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "imagelib/img_internal.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"

namespace {

using namespace img;

int16_t readImageData(IMGImage *image, Stream &in, uint32_t where) {
    uint8_t m[4];
    if (!in.readAll(m, 4)) return -1;
    int16_t (*reader)(IMGImage *, Stream &, uint32_t) = nullptr;
    if (m[0] == 0x59 && m[1] == 0xA6 && m[2] == 0x6A && m[3] == 0x95) {
        reader = readSrf;
    } else if (m[0] == 'B' && m[1] == 'M') {
        reader = readBmp;
    } else if (std::memcmp(m, "GIF8", 4) == 0) {
        PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_GIF_UNSUPPORTED);
        return -1;
    } else if (m[0] == 0xFF && m[1] == 0xD8 && m[2] == 0xFF && m[3] == 0xE0) {
        reader = readJpeg;
    } else if ((m[0] == 'I' && m[1] == 'I' && m[2] == 0x2A && m[3] == 0) ||
               (m[0] == 'M' && m[1] == 'M' && m[2] == 0 && m[3] == 0x2A)) {
        PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_TIFF_UNSUPPORTED);
        return -1;
    } else if (m[0] == 0x89 && m[1] == 'P' && m[2] == 'N' && m[3] == 'G') {
        reader = readPng;
    } else {
        PWS_REPORT(TE_ERROR, 0, where, PWS_MSG_UNSUPPORTED_FORMAT);
        return -1;
    }
    if (!in.seek(0)) return -1;
    return reader(image, in, where);
}

// Closes a pool however the coding ends (a coder's containers may throw), and frees
// a written block that was not handed out.
struct OpenPool {
    PWSObject *pool = nullptr;
    void *written = nullptr;
    ~OpenPool() {
        if (pool) DPClose(&pool);
        cp_free(written);
    }
};

}  // namespace

int16_t IMGReadFromFile(IMGImage *image, const char *path) PWS_ENTRY_TRY {
    if (!image || !path) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGReadFromFile, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // The file pool reports why a path cannot be read (a folder, a missing file ...).
    OpenPool file;
    if (!(file.pool = DPOpenFile(path, "rb"))) {
        PWS_REPORTF(TE_ERRORINFO, -1, PWS_FN_IMGReadFromFile, PWS_MSG_CALL_FAILED, "%s", path);
        return -1;
    }
    PoolStream in(file.pool, true);
    return readImageData(image, in, PWS_FN_IMGReadFromFile);
}
PWS_ENTRY_CATCH(PWS_FN_IMGReadFromFile)

int16_t IMGReadFromMem(IMGImage *image, const void *buffer, int32_t size) PWS_ENTRY_TRY {
    if (!image || !buffer || size < 0) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGReadFromMem, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // A pool for reading never writes through its variable: the caller's block stays as it is.
    void *block = const_cast<void *>(buffer);
    OpenPool memory;
    if (!(memory.pool = DPOpenMem(&block, size, "rb"))) return PWS_PASSED_UP(PWS_FN_IMGReadFromMem, -1);
    PoolStream in(memory.pool, true);
    return readImageData(image, in, PWS_FN_IMGReadFromMem);
}
PWS_ENTRY_CATCH(PWS_FN_IMGReadFromMem)

int16_t IMGWriteToMem(IMGImage *image, const char *mimeType, uint8_t **buffer, int32_t *length) PWS_ENTRY_TRY {
    if (!image || !mimeType || !buffer || !length) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGWriteToMem, PWS_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (std::strncmp(mimeType, "image/", 6) != 0) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGWriteToMem, PWS_MSG_NOT_MIME);
        return -1;
    }
    int16_t (*writer)(IMGImage *, Stream &) = nullptr;
    if (std::strcmp(mimeType, "image/bmp") == 0)
        writer = writeBmp;
    else if (std::strcmp(mimeType, "image/png") == 0)
        writer = writePng;
    else if (std::strcmp(mimeType, "image/rast") == 0)
        writer = writeSrf;
    else if (std::strcmp(mimeType, "image/jpeg") == 0 || std::strcmp(mimeType, "image/jpg") == 0)
        writer = writeJpeg;
    if (!writer) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_IMGWriteToMem, PWS_MSG_UNSUPPORTED_FORMAT);
        return -1;
    }
    // The image is encoded into a memory pool, whose block then becomes the caller's.
    OpenPool memory;
    if (!(memory.pool = DPOpenMem(&memory.written, 0, "wb"))) return PWS_PASSED_UP(PWS_FN_IMGWriteToMem, -1);
    PoolStream out(memory.pool, false);
    int16_t status = writer(image, out);
    int32_t size = -1;
    if (status == 0 && (DPSeek(memory.pool, 0, 2) != 0 || (size = DPTell(memory.pool)) < 0))
        status = PWS_PASSED_UP(PWS_FN_IMGWriteToMem, -1);
    if (DPClose(&memory.pool) != 0 && status == 0) status = PWS_PASSED_UP(PWS_FN_IMGWriteToMem, -1);
    if (status != 0) return -1;
    // The variable's old block goes, as when a memory pool is opened for writing over it.
    cp_free(*buffer);
    *buffer = static_cast<uint8_t *>(memory.written);
    memory.written = nullptr;
    *length = size;
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_IMGWriteToMem)
