/*
 * TUFileErase.cpp - erasing the files of a folder that match a wildcard pattern.
 *
 * Only regular files the owner may write are erased; read-only files and
 * folders are passed over.  The permission bits are looked at here rather than
 * left to the system, so a privileged process keeps its hands off read-only
 * files too.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "pws_report.h"
#include "tess_err.h"
#include "tu_file.h"
#include "tu_string.h"

namespace {


// Erase the first entry that should go; false when a whole pass erased nothing.
bool erase_one(TUDIR *dir, const std::string &folder, const char *pattern, bool caseSensitive) {
    while (char *name = TUReaddir(dir)) {
        int32_t match = caseSensitive ? TUCSMatchWildcards(pattern, name) : TUCIMatchWildcards(pattern, name);
        if (match < 0) throw std::bad_alloc();  // never erase on a match that failed
        if (!match) continue;
        std::string path = folder + '/' + name;
        TUKillDoubleSlash(&path[0]);
        path.resize(std::char_traits<char>::length(path.c_str()));
        struct stat info;
        if (TUStat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IWUSR)) continue;
        if (unlink(path.c_str()) == 0) return true;
    }
    return false;
}

}  // namespace

int16_t TUEraseFiles(const char *folder, const char *pattern, int16_t caseSensitive) {
    if (!folder || !pattern) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUEraseFiles, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    TUDIR *dir = TUOpendir(folder);
    if (!dir) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUEraseFiles, PWS_MSG_OPEN_DIR_FAILED, "%s", folder);
        return -1;
    }
    // After each deletion the folder is read again from its beginning.
    int16_t s = 0;
    try {
        while (erase_one(dir, folder, pattern, caseSensitive != 0)) TURewinddir(dir);
    } catch (...) {
        s = PWS_NO_MEMORY(PWS_FN_TUEraseFiles);
    }
    TUClosedir(dir);
    return s;
}
