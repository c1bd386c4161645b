/*
 * TUTempName.cpp - names for files: new temporary files in the system's
 * temporary folder, and making a text safe to use as a file name.
 *
 * A temporary name is "TMP", five characters and the caller's suffix.  Choosing a
 * name creates the file at once (exclusively, readable by its owner only): in a
 * folder that every user shares, a name that is merely free can be taken by
 * someone else before the caller opens it.  The caller goes on using the path
 * and deletes the file when done.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_misc.h"

namespace {


constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz_~{}()^@$-&";
constexpr uint32_t kBase = 47;

// Counts attempts for the whole process; every attempt first adds one.
std::atomic<uint16_t> g_counter{0};

// Five characters of the alphabet from the counter and 16 bits that tell this
// process from others choosing names in the same folder.
std::string name_chars(uint16_t counter) {
    uint32_t value = ((static_cast<uint32_t>(counter) % 3499u) << 16) +
                     (static_cast<uint32_t>(::getpid()) & 0xFFFFu);
    std::string out(5, '0');
    for (int i = 4; i >= 0; --i) {
        out[static_cast<size_t>(i)] = kAlphabet[value % kBase];
        value /= kBase;
    }
    return out;
}

char *copy_out(const std::string &text) {
    char *out = static_cast<char *>(cp_malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace

char *TUCreateTempFileWithSuffix(TEHandle, const char *suffix) try {
    // The suffix ends a name inside the temporary folder; it may not lead out of it.
    if (!suffix || std::strchr(suffix, '/')) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUCreateTempFile, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    uintptr_t folderValue = 0;
    int16_t status = TGLookUpGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER, &folderValue);
    if (status == TG_MSG_NO_SUCH_GLOBAL) return nullptr;
    const char *folder = reinterpret_cast<const char *>(folderValue);
    if (status != 0 || !folder || !*folder) {
        PWS_REPORT(TE_ERROR, status, PWS_FN_TUCreateTempFile, TE_MSG_CALL_FAILED);
        return nullptr;
    }
    const std::string prefix = std::string(folder) + "/TMP";
    for (uint32_t attempt = 0; attempt < 0xFFFFu; ++attempt) {
        const uint16_t counter = static_cast<uint16_t>(g_counter.fetch_add(1) + 1);
        std::string path = prefix + name_chars(counter) + "." + suffix;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            char *out = copy_out(path);
            if (!out) {
                ::unlink(path.c_str());
                PWS_REPORT(TE_ERROR, errno, PWS_FN_TUCreateTempFile, TE_MSG_OUT_OF_MEMORY);
            }
            return out;
        }
        // Only a name that is taken is worth another try; a folder that is missing or
        // closed to us fails the same way for every name.
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
} catch (const std::bad_alloc &) {
    PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_TUCreateTempFile, TE_MSG_OUT_OF_MEMORY);
    return nullptr;
}

char *TUCreateTempFile(TEHandle handle) { return TUCreateTempFileWithSuffix(handle, "tmp"); }

int16_t TUFixFileName(TEHandle, char **text) {
    if (!text || !*text) return PWS_BAD_ARGS(PWS_FN_TUFixFileName);
    for (char *p = *text; *p; ++p)
        if (*p == '\\' || *p == ' ') *p = '_';
    return 0;
}
