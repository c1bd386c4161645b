/*
 * TUStream.cpp - memory wrappers and the checked fopen / fclose.
 *
 * TUFopen looks at the file (for reading) or its folder (for writing) before it
 * asks the C run time, so a caller gets a numbered reason instead of a bare NULL.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tessutil/TUFileInternal.h"
#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_file.h"
#include "tu_stream.h"

namespace {

// Wraps the cp_ allocator, block copying and the C run time's file open and close behind argument
// checks. TUFree and TUFclose take the address of the caller's pointer and clear it afterwards.
// TUFopen first wants a regular file for reading or an existing folder for writing, and reports a
// failed check before it returns NULL.
const size_t kPiece = 65000;


}  // namespace

// A size of 0 releases the block, so the NULL returned then is no failure.
void *TURealloc(void *block, size_t size) {
    if (size == 0) {
        cp_free(block);
        return nullptr;
    }
    return cp_realloc(block, size, 0);
}

char *TUStrdup(const char *text) {
    if (!text) return nullptr;
    char *copy = cp_strdup(text);
    if (!copy) PWS_REPORT(TE_ERROR, errno, PWS_FN_TUStrdup, TE_MSG_OUT_OF_MEMORY);
    return copy;
}

void TUFree(void **block) {
    if (!block) return;
    cp_free(*block);
    *block = nullptr;
}

void *TUFarRealloc(void *block, size_t newSize, size_t oldSize) { return cp_realloc(block, newSize, oldSize); }

void TUFarFree(void **block) { TUFree(block); }

void *TUMemcpy(void *dest, const void *source, int32_t length) {
    // The sign is tested before the cast below, where a negative length would become a huge
    // size_t.
    if (!dest || !source || length <= 0) return nullptr;
    char *to = static_cast<char *>(dest);
    const char *from = static_cast<const char *>(source);
    size_t left = static_cast<size_t>(length);
    void *last = nullptr;
    while (left > 0) {
        // A length of 150000 goes in pieces of 65000, 65000 and 20000.
        size_t n = left < kPiece ? left : kPiece;
        last = std::memcpy(to, from, n);
        to += n;
        from += n;
        left -= n;
    }
    return last;
}

void TUYieldCPU(void) {}

int16_t tu::check_folder_for_write(const char *path, uint32_t location) {
    const char *slash = std::strrchr(path, '/');
    // A bare file name has no folder part to look at.
    if (!slash) return 0;
    // "a/b.txt" gives "a"; "/x" needs its own case, since cutting at the slash would leave an
    // empty path.
    std::string folder = slash == path ? std::string("/") : std::string(path, static_cast<size_t>(slash - path));
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        PWS_REPORTF(TE_ERROR, errno, location, PWS_MSG_STAT_FAILED, "%s", folder.c_str());
        return -1;
    }
    if (!S_ISDIR(info.st_mode)) {
        PWS_REPORTF(TE_ERROR, 0, location, PWS_MSG_FILE_INVALID, "%s", path);
        return -1;
    }
    return 0;
}

FILE *TUFopen(const char *path, const char *mode) {
    if (!path || !mode || (mode[0] != 'a' && mode[0] != 'r' && mode[0] != 'w')) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUFopen, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    if (mode[0] == 'r') {
        struct stat info;
        if (TUStat(path, &info) != 0) {
            PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUFopen, PWS_MSG_STAT_FAILED, "%s", path);
            return nullptr;
        }
        if (!S_ISREG(info.st_mode)) {
            PWS_REPORTF(TE_ERROR, 0, PWS_FN_TUFopen, PWS_MSG_FILE_INVALID, "%s", path);
            return nullptr;
        }
        // Tests the owner's read bit only, whoever runs the program, so fopen still has the final
        // say.
        if (!(info.st_mode & S_IRUSR)) {
            PWS_REPORTF(TE_ERROR, 0, PWS_FN_TUFopen, PWS_MSG_READ_DENIED, "%s", path);
            return nullptr;
        }
    } else if (tu::check_folder_for_write(path, PWS_FN_TUFopen) != 0) {
        return nullptr;
    }
    return std::fopen(path, mode);
}

int32_t TUFclose(FILE **stream) {
    if (!stream || !*stream) return -1;
    // fclose ends the stream even when it fails, so the pointer is cleared either way.
    int32_t result = std::fclose(*stream);
    *stream = nullptr;
    return result;
}
