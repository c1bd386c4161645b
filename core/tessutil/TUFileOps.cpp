/*
 * TUFileOps.cpp - whole-file operations: copy, backup, save, load, line-end
 * conversion and the file date.
 *
 * Saving, copying and backing up never write into the file they replace: the data
 * goes to a new file in the same folder, which is renamed over the old one once it
 * is complete, so a failure part-way leaves the old file as it was and a link
 * planted at the target's name is replaced rather than followed.  A save still
 * refuses what writing the file in place would refuse (a read-only file), and the
 * new file keeps the old one's permissions.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessutil/TUFileInternal.h"
#include "cp_mem.h"
#include "pw_base.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_file.h"
#include "tu_stream.h"

namespace {

const size_t kPiece = 65000;


// Close one stream of a copy, reporting a failure; true when it closed cleanly.
bool close_reported(FILE *stream, uint32_t location) {
    if (std::fclose(stream) == 0) return true;
    PWS_REPORT(TE_ERROR, errno, location, PWS_MSG_CLOSE_FAILED);
    return false;
}

// The file a save really replaces: the target of a symbolic link, else the path itself.
std::string save_target(const char *path) {
    struct stat info;
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode)) {
        char *real = realpath(path, nullptr);
        if (real) {
            std::string target(real);
            std::free(real);
            return target;
        }
    }
    return path;
}

const char kSiblingMark[] = ".sav";

// The process that made the sibling called name (target's name, ".sav", then
// "PID-N-T" in decimal), or 0 when name is not one of ours.
pid_t sibling_owner(const char *name, const std::string &base) {
    const size_t mark = sizeof kSiblingMark - 1;
    if (std::strncmp(name, base.c_str(), base.size()) != 0 ||
        std::strncmp(name + base.size(), kSiblingMark, mark) != 0)
        return 0;
    const char *p = name + base.size() + mark;
    long long pid = 0;
    for (int part = 0; part < 3; ++part) {
        if (*p < '0' || *p > '9') return 0;
        long long value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            if (value > INT32_MAX) return 0;
        }
        if (part == 0) pid = value;
        if (part < 2 && *p++ != '-') return 0;
    }
    return *p == 0 && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

// A save killed while it wrote leaves its sibling behind; the next save of the same
// target removes those whose process no longer runs.  Only regular files of this
// user named exactly as a sibling of target are touched.
void remove_stale_siblings(const std::string &target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash ? slash : 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR *dir = opendir(folder.c_str());
    if (!dir) return;
    const int dfd = dirfd(dir);
    while (struct dirent *entry = readdir(dir)) {
        const pid_t owner = sibling_owner(entry->d_name, base);
        if (owner == 0 || owner == getpid()) continue;
        if (kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat info;
        if (fstatat(dfd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != geteuid())
            continue;
        unlinkat(dfd, entry->d_name, 0);
    }
    closedir(dir);
}

// Create a new file beside target that no one else holds; -1 when none can be made.
int create_sibling(const std::string &target, std::string &name) {
    static std::atomic<uint32_t> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t n = ++counter;
        name = target + kSiblingMark + std::to_string(getpid()) + "-" + std::to_string(n) + "-" +
               std::to_string(pw::tick_ms() % 100000);
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// A copy's target: a new file beside path that takes path's place once complete.
// Whatever stands at path (a link planted there, a file another process holds) is
// replaced, never written through, and a failed copy leaves it as it was.
FILE *open_replacement(const char *path, std::string &temp) {
    struct stat old;
    const bool replacing = lstat(path, &old) == 0 && S_ISREG(old.st_mode);
    int fd = create_sibling(path, temp);
    if (fd < 0) return nullptr;
    if (replacing) fchmod(fd, old.st_mode & 0777);
    FILE *out = fdopen(fd, "wb");
    if (!out) {
        const int saved = errno;
        close(fd);
        unlink(temp.c_str());
        errno = saved;
    }
    return out;
}

// Copy in to a replacement of target (both streams closed): the copy's status, or -2
// after reporting a rename that failed.
int16_t copy_into_place(FILE *in, FILE *out, const std::string &temp, const char *target, uint32_t location) {
    int16_t copied = TUCopyFile(in, out, 1);
    if (copied == 0 && rename(temp.c_str(), target) != 0) {
        PWS_REPORTF(TE_ERROR, errno, location, PWS_MSG_WRITE_FAILED, "%s", target);
        copied = -2;
    }
    if (copied != 0) unlink(temp.c_str());
    return copied;
}

}  // namespace

int16_t TUCopyFile(FILE *in, FILE *out, int16_t closeBoth) {
    if (!in || !out) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUCopyFile, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    char buffer[8192];
    for (;;) {
        size_t got = std::fread(buffer, 1, sizeof buffer, in);
        if (got > 0 && std::fwrite(buffer, 1, got, out) != got) {
            PWS_REPORT(TE_ERROR, errno, PWS_FN_TUCopyFile, PWS_MSG_WRITE_FAILED);
            if (closeBoth) {
                close_reported(in, PWS_FN_TUCopyFile);
                close_reported(out, PWS_FN_TUCopyFile);
            }
            return -2;
        }
        if (got < sizeof buffer) break;
    }
    // A read error must not pass for the end of the input: the copy would be cut short.
    if (std::ferror(in)) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUCopyFile, PWS_MSG_READ_FAILED);
        if (closeBoth) {
            close_reported(in, PWS_FN_TUCopyFile);
            close_reported(out, PWS_FN_TUCopyFile);
        }
        return -2;
    }
    if (closeBoth) {
        bool ok = close_reported(in, PWS_FN_TUCopyFile);
        ok = close_reported(out, PWS_FN_TUCopyFile) && ok;
        return ok ? 0 : -3;
    }
    if (std::fflush(out) != 0) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUCopyFile, PWS_MSG_FLUSH_FAILED);
        return -3;
    }
    return 0;
}

int16_t TUCopyFileByName(const char *source, const char *target) PWS_ENTRY_TRY {
    if (!source || !target) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUCopyFileByName, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    FILE *in = TUFopen(source, "rb");
    if (!in) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUCopyFileByName, PWS_MSG_OPEN_FAILED, "%s", source);
        return -1;
    }
    std::string temp;
    FILE *out = open_replacement(target, temp);
    if (!out) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUCopyFileByName, PWS_MSG_OPEN_FAILED, "%s", target);
        std::fclose(in);
        return -1;
    }
    return copy_into_place(in, out, temp, target, PWS_FN_TUCopyFileByName);
}
PWS_ENTRY_CATCH(PWS_FN_TUCopyFileByName)

int16_t TUMakeBackupFile(const char *path) PWS_ENTRY_TRY {
    if (!path) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMakeBackupFile, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // The suffix is looked for in the last part only: "dir.d/file" backs up to "dir.d/file.bak".
    std::string backup(path);
    size_t slash = backup.rfind('/');
    size_t dot = backup.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) backup.erase(dot);
    backup += ".bak";
    // "x.bak" would back up onto itself and be emptied before it is read.
    if (backup == path) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_TUMakeBackupFile, TE_MSG_INVALID_PARAMETERS, "%s", path);
        return 0;
    }
    // A source that cannot be read means no backup was written: 0, like any other failure.
    FILE *in = TUFopen(path, "rb");
    if (!in) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUMakeBackupFile, PWS_MSG_OPEN_FAILED, "%s", path);
        return 0;
    }
    std::string temp;
    FILE *out = open_replacement(backup.c_str(), temp);
    if (!out) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUMakeBackupFile, PWS_MSG_OPEN_FAILED, "%s", backup.c_str());
        std::fclose(in);
        return 0;
    }
    int16_t copied = copy_into_place(in, out, temp, backup.c_str(), PWS_FN_TUMakeBackupFile);
    if (copied != 0) {
        PWS_REPORT(TE_ERRORINFO, copied, PWS_FN_TUMakeBackupFile, TE_MSG_CALL_FAILED);
        return 0;
    }
    return 1;
}
PWS_ENTRY_CATCH_VALUE(PWS_FN_TUMakeBackupFile, int16_t{0})

int16_t TUSaveFile(const char *path, const void *data, int32_t length, int32_t *written) PWS_ENTRY_TRY {
    if (written) *written = 0;
    if (!path || length < 0 || (!data && length > 0)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUSaveFile, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (tu::check_folder_for_write(path, PWS_FN_TUSaveFile) != 0) return -1;
    std::string target = save_target(path);
    struct stat old;
    bool replacing = stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_TUSaveFile, PWS_MSG_OPEN_FAILED, "%s", path);
        return -1;
    }
    // Renaming over the old file needs only the folder's permission; the file's own
    // (read-only, say) must hold as well, as it would for a write in place.  The
    // probe opens without truncating, so the old file is untouched.
    if (replacing) {
        int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (probe < 0) {
            PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUSaveFile, PWS_MSG_OPEN_FAILED, "%s", path);
            return -1;
        }
        close(probe);
    }
    remove_stale_siblings(target);
    std::string temp;
    int fd = create_sibling(target, temp);
    if (fd < 0) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUSaveFile, PWS_MSG_OPEN_FAILED, "%s", path);
        return -1;
    }
    if (replacing) fchmod(fd, old.st_mode & 07777);

    const char *from = static_cast<const char *>(data);
    size_t left = static_cast<size_t>(length);
    int32_t count = 0;
    int16_t result = 0;
    while (left > 0) {
        size_t n = left < kPiece ? left : kPiece;
        ssize_t put = write(fd, from, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUSaveFile, PWS_MSG_WRITE_FAILED, "%s", path);
            result = -2;
            break;
        }
        from += put;
        left -= static_cast<size_t>(put);
        count += static_cast<int32_t>(put);
    }
    if (result == 0 && fsync(fd) != 0) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUSaveFile, PWS_MSG_WRITE_FAILED, "%s", path);
        result = -2;
    }
    if (close(fd) != 0 && result == 0) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUSaveFile, PWS_MSG_CLOSE_FAILED, "%s", path);
        result = -3;
    }
    if (result == 0 && rename(temp.c_str(), target.c_str()) != 0) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUSaveFile, PWS_MSG_WRITE_FAILED, "%s", path);
        result = -2;
    }
    if (result != 0) unlink(temp.c_str());
    if (written) *written = count;
    return result;
}
PWS_ENTRY_CATCH(PWS_FN_TUSaveFile)

int16_t TULoadFile(const char *path, char **data, int32_t *length, int32_t start) {
    if (!path || !data || !length) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TULoadFile, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *data = nullptr;
    *length = 0;
    FILE *in = TUFopen(path, "rb");
    if (!in) return -1;
    struct stat info;
    if (fstat(fileno(in), &info) != 0 || info.st_size > INT32_MAX - 1) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TULoadFile, PWS_MSG_READ_FAILED, "%s", path);
        std::fclose(in);
        return -2;
    }
    long size = static_cast<long>(info.st_size);
    if (start > 0) {
        if (start >= size || std::fseek(in, start, SEEK_SET) != 0) {
            PWS_REPORTF(TE_ERROR, errno, PWS_FN_TULoadFile, PWS_MSG_SEEK_FAILED, "%s", path);
            std::fclose(in);
            return -1;
        }
        size -= start;
    }
    char *block = static_cast<char *>(cp_malloc(static_cast<size_t>(size) + 1));
    if (!block) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TULoadFile, TE_MSG_OUT_OF_MEMORY);
        std::fclose(in);
        return -4;
    }
    size_t done = 0;
    while (done < static_cast<size_t>(size)) {
        size_t want = static_cast<size_t>(size) - done;
        if (want > kPiece) want = kPiece;
        size_t got = std::fread(block + done, 1, want, in);
        done += got;
        if (got < want) break;
    }
    if (done < static_cast<size_t>(size)) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TULoadFile, PWS_MSG_READ_FAILED, "%s", path);
        cp_free(block);
        std::fclose(in);
        return -2;
    }
    block[done] = '\0';  // callers read text files as strings
    if (std::fclose(in) != 0) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TULoadFile, PWS_MSG_CLOSE_FAILED, "%s", path);
        cp_free(block);
        return -3;
    }
    *data = block;
    *length = static_cast<int32_t>(done);
    return 0;
}

char *TUUnixToDos(char *block, int32_t *length) {
    if (!block || !length || *length <= 0) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUUnixToDos, TE_MSG_INVALID_PARAMETERS);
        return block;
    }
    int32_t n = *length;
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i)
        if (block[i] == '\n' && (i == 0 || block[i - 1] != '\r')) ++count;
    if (count == 0) return block;
    char *grown = static_cast<char *>(cp_realloc(block, static_cast<size_t>(n) + count + 16, 0));
    if (!grown) return block;
    int32_t to = n + count;
    for (int32_t from = n - 1; from >= 0; --from) {
        grown[--to] = grown[from];
        if (grown[from] == '\n' && (from == 0 || grown[from - 1] != '\r')) grown[--to] = '\r';
    }
    *length = n + count;
    return grown;
}

int16_t TUSetFileDate(const char *path, int64_t seconds) {
    if (!path) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUSetFileDate, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    struct utimbuf times;
    times.actime = static_cast<time_t>(seconds);
    times.modtime = static_cast<time_t>(seconds);
    if (utime(path, &times) != 0) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUSetFileDate, TE_MSG_CALL_FAILED, "%s", path);
        return -1;
    }
    return 0;
}
