/*
 * TUFilePath.cpp - folders read entry by entry, the status of a path, and the
 * path texts: current folder, full path, file and folder part, delimiters.
 *
 * Paths are split and joined at '/'; a '\' is an ordinary character of a name.
 * The folder reader hands out full entry names (no short names exist here).
 * The path texts are worked in standard strings, so those entries report a
 * failed allocation among them as 108 rather than letting it cross the C interface.
 */
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_file.h"

namespace {

const uint8_t kValidMark = 0xDD;

// A new text handed to the caller; 108 under location when memory runs out.
char *copy_text(const std::string &text, uint32_t location) {
    char *out = cp_strdup(text.c_str());
    if (!out) PWS_REPORT(TE_ERROR, errno, location, TE_MSG_OUT_OF_MEMORY);
    return out;
}

// Trailing '/' go, never the first character.
void strip_trailing(std::string &path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
}

}  // namespace

struct TUDirHandle {
    DIR *search = nullptr;
    uint8_t mark = kValidMark;
    // The last entry's name, as readdir keeps it in its DIR: valid until the next read
    // of this folder or its close, whatever other folders or threads read meanwhile.
    char name[NAME_MAX + 1] = {};
};

TUDIR *TUOpendir(const char *folder) {
    if (!folder) {
        errno = EINVAL;
        return nullptr;
    }
    DIR *search = opendir(folder);
    if (!search) return nullptr;  // errno says why
    TUDIR *dir = new (std::nothrow) TUDirHandle;
    if (!dir) {
        closedir(search);
        errno = ENOMEM;
        return nullptr;
    }
    dir->search = search;
    return dir;
}

char *TUReaddir(TUDIR *dir) {
    if (!dir || !dir->search || dir->mark != kValidMark) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUReaddir, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    int saved = errno;
    errno = 0;
    struct dirent *entry = readdir(dir->search);
    if (!entry) {
        if (errno == 0) errno = saved;  // the end of the folder leaves errno alone
        return nullptr;
    }
    errno = saved;
    std::strncpy(dir->name, entry->d_name, NAME_MAX);
    dir->name[NAME_MAX] = '\0';
    return dir->name;
}

int16_t TUClosedir(TUDIR *dir) {
    if (!dir) return 0;
    if (dir->mark != kValidMark) {
        errno = EBADF;
        return 0;
    }
    if (dir->search) closedir(dir->search);
    dir->search = nullptr;
    dir->mark = 0;
    delete dir;
    return 0;
}

void TURewinddir(TUDIR *dir) {
    if (!dir || dir->mark != kValidMark || !dir->search) {
        errno = EBADF;
        return;
    }
    rewinddir(dir->search);
}

int16_t TUStat(const char *path, struct stat *info) {
    if (!path || !info) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUStat, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    return stat(path, info) == 0 ? 0 : -1;
}

int16_t TUPathExists(const char *path) {
    struct stat info;
    return TUStat(path, &info) == 0 ? 0 : -1;
}

int16_t TUIsDir(const char *path) {
    struct stat info;
    if (TUStat(path, &info) != 0) return -1;
    return S_ISDIR(info.st_mode) ? 0 : -1;
}

char *TUGetCWD(void) PWS_ENTRY_TRY {
    std::string buffer(255, '\0');
    for (;;) {
        if (getcwd(&buffer[0], buffer.size())) break;
        if (errno != ERANGE) {
            PWS_REPORT(TE_ERROR, errno, PWS_FN_TUGetCWD, PWS_MSG_GETCWD_FAILED);
            return nullptr;
        }
        buffer.resize(buffer.size() + 255);
    }
    return copy_text(buffer.c_str(), PWS_FN_TUGetCWD);
}
PWS_ENTRY_CATCH_NULL(PWS_FN_TUGetCWD)

char *TUGetFullPath(const char *path) PWS_ENTRY_TRY {
    if (!path) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUGetFullPath, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    if (path[0] == '/') return copy_text(path, PWS_FN_TUGetFullPath);
    char *cwd = TUGetCWD();
    if (!cwd) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_TUGetFullPath, TE_MSG_CALL_FAILED);
        return nullptr;
    }
    const std::unique_ptr<char, void (*)(void *)> held(cwd, cp_free);  // freed if the copy throws
    std::string folder(cwd);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return copy_text(folder + '/' + path, PWS_FN_TUGetFullPath);
}
PWS_ENTRY_CATCH_NULL(PWS_FN_TUGetFullPath)

char *TUExtrFileName(const char *path) PWS_ENTRY_TRY {
    if (!path) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUExtrFileName, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    std::string text(path);
    strip_trailing(text);
    size_t slash = text.rfind('/');
    std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (name.empty()) return nullptr;
    return copy_text(name, PWS_FN_TUExtrFileName);
}
PWS_ENTRY_CATCH_NULL(PWS_FN_TUExtrFileName)

char *TUExtrDirName(const char *path) PWS_ENTRY_TRY {
    if (!path) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUExtrDirName, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    std::string text(path);
    strip_trailing(text);
    size_t slash = text.rfind('/');
    if (text.empty() || slash == std::string::npos) return copy_text("/", PWS_FN_TUExtrDirName);
    return copy_text(text.substr(0, slash), PWS_FN_TUExtrDirName);
}
PWS_ENTRY_CATCH_NULL(PWS_FN_TUExtrDirName)

int16_t TURemoveTrailingDelimiters(char *text) {
    if (!text) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TURemoveTrailingDelimiters, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    size_t n = std::strlen(text);
    while (n > 1 && text[n - 1] == '/') text[--n] = '\0';
    return 0;
}

int16_t TUKillDoubleSlash(char *text) {
    if (!text) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUKillDoubleSlash, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    char *out = text;
    for (const char *in = text; *in; ++in)
        if (!(*in == '/' && out > text && out[-1] == '/')) *out++ = *in;
    *out = '\0';
    return 0;
}

int16_t TUConvertFileDelimiter(char **text, const char *delimiter) {
    if (!text || !*text || !delimiter || !delimiter[0]) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUConvertFileDelimiter, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    char found = 0;
    for (char kind : {'/', '\\', ':'})
        if (std::strchr(*text, kind)) {
            found = kind;
            break;
        }
    if (!found || found == delimiter[0]) return 0;
    for (char *p = *text; *p; ++p)
        if (*p == found) *p = delimiter[0];
    return 0;
}

int16_t TUConvertConfigPathToFullPath(char **path, int32_t, char **out, int16_t *flag) {
    if (!path || !out) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUConvertConfigPathToFullPath, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *out = copy_text(*path ? *path : "", PWS_FN_TUConvertConfigPathToFullPath);
    if (!*out) return -1;
    if (flag) *flag = -1;
    return 0;
}
