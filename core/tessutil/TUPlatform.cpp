/*
 * TUPlatform.cpp - what the core says about the running process and the
 * machine: instance handles, executable paths (from /proc), the platform
 * description (from uname), byte order, the time of day and free disk space.
 */
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_platform.h"

namespace {

const unsigned long kUtilLibraryVersion = 96;

// Both handles are atomic, so one thread may set a handle while another reads it without a lock.
// Zero stands for a core handle that was not set.
std::atomic<uintptr_t> g_appInstance{0};
std::atomic<uintptr_t> g_coreInstance{0};

// The target of a /proc link, or "" when it cannot be read.
std::string read_link(const std::string &link) {
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = readlink(link.c_str(), &buffer[0], buffer.size());
        if (n < 0) return "";
        // readlink cuts a long target without an error and adds no terminator. A result that fills
        // the buffer may therefore be incomplete, and only a shorter one is accepted: 256 bytes in
        // the first buffer mean another try with 512.
        if (static_cast<size_t>(n) < buffer.size()) return buffer.substr(0, static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// The folder a file system is mounted on: the highest folder above path on the same device.
std::string mount_point(const char *path) {
    // The climb below cuts the text at its last slash, which gives the true parent folder only
    // once symbolic links and ".." are resolved. The C library allocates this text, hence
    // std::free and not cp_free.
    char *real = realpath(path, nullptr);
    if (!real) return "";
    std::string at(real);
    std::free(real);
    struct stat info;
    if (stat(at.c_str(), &info) != 0) return "";
    dev_t device = info.st_dev;
    // A file directly under the root, such as "/x", leaves an empty text here; the loop is then
    // skipped and the return gives "/".
    if (!S_ISDIR(info.st_mode)) at = at.substr(0, at.rfind('/'));
    // With a file system mounted on /mnt/data, "/mnt/data/a" climbs to "/mnt/data" and stops
    // there, because "/mnt" is on another device.
    while (!at.empty() && at != "/") {
        size_t slash = at.rfind('/');
        std::string parent = slash == 0 ? "/" : at.substr(0, slash);
        if (stat(parent.c_str(), &info) != 0 || info.st_dev != device) break;
        at = parent;
    }
    return at.empty() ? "/" : at;
}

}  // namespace

// The caller owns the returned text, which comes from cp_strdup; null means it could not be
// allocated.
char *TUGetLibVersion(void) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "tesselUtil library v%lu", kUtilLibraryVersion);
    char *text = cp_strdup(buffer);
    if (!text) PWS_REPORT(TE_ERROR, errno, PWS_FN_TUGetLibVersion, TE_MSG_OUT_OF_MEMORY);
    return text;
}

uintptr_t TUSetHInstance(uintptr_t handle) {
    g_appInstance = handle;
    return handle;
}

uintptr_t TUSetVEKHInstance(uintptr_t handle) {
    g_coreInstance = handle;
    return handle;
}

uintptr_t TUGetHInstance(uintptr_t) { return g_appInstance; }

uintptr_t TUGetVEKHInstance(uintptr_t) {
    // Read once, so the value tested is the value returned even if another thread sets the handle
    // in between.
    uintptr_t core = g_coreInstance;
    return core ? core : g_appInstance.load();
}

// Nothing is loaded: 0 only says that the /proc link used for executable paths is present.
int16_t _TULoadToolhelp(void) { return access("/proc/self/exe", F_OK) == 0 ? 0 : -1; }

// A pid of 0 means the calling process. On success the caller owns *path; when the link cannot be
// read, it stays null and the result is -1.
int16_t WindowsGetPathOfTask(uint32_t pid, char **path) PWS_ENTRY_TRY {
    if (!path) return -1;
    *path = nullptr;
    std::string link = pid == 0 ? std::string("/proc/self/exe") : "/proc/" + std::to_string(pid) + "/exe";
    std::string target = read_link(link);
    if (target.empty()) return -1;
    *path = cp_strdup(target.c_str());
    return *path ? 0 : -1;
}
PWS_ENTRY_CATCH(PWS_FN_TUGetPathOfSelf)

int16_t TUGetPathOfSelf(char **path) { return WindowsGetPathOfTask(0, path); }

int16_t TUFreePlatformInfo(TUPlatformInfo **info) {
    if (!info) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUFreePlatformInfo, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // An already null record counts as success, so a second call through the same pointer does
    // nothing.
    if (*info) {
        cp_free((*info)->processor);
        cp_free((*info)->machine);
        cp_free((*info)->osName);
        cp_free((*info)->osShortName);
        cp_free(*info);
        *info = nullptr;
    }
    return 0;
}

int16_t TUGetPlatformInfo(TUPlatformInfo **info) PWS_ENTRY_TRY {
    if (!info) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUGetPlatformInfo, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *info = nullptr;
    struct utsname names;
    std::string system = "Unknown", release, machine = "Unknown";
    if (uname(&names) == 0) {
        system = names.sysname;
        release = names.release;
        machine = names.machine;
    }
    // Every text is made before the record, so a failure among them leaves nothing behind.
    const std::string processor = machine + " compatible";
    // If uname fails, release stays empty and the name is just "Unknown", without a trailing
    // space.
    const std::string osName = release.empty() ? system : system + " " + release;
    TUPlatformInfo *made = static_cast<TUPlatformInfo *>(cp_malloc(sizeof(TUPlatformInfo)));
    if (made) {
        made->processor = cp_strdup(processor.c_str());
        made->machine = cp_strdup(machine.c_str());
        made->osName = cp_strdup(osName.c_str());
        made->osShortName = cp_strdup(system.c_str());
    }
    // The error is reported before the clean-up, while errno still belongs to the failed
    // allocation. The clean-up also takes a half-filled or null record, and *info stays null.
    if (!made || !made->processor || !made->machine || !made->osName || !made->osShortName) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUGetPlatformInfo, TE_MSG_OUT_OF_MEMORY);
        TUFreePlatformInfo(&made);
        return -1;
    }
    *info = made;
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_TUGetPlatformInfo)

int16_t TUIntelByteOrder(void) {
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    // The low byte comes first on a little-endian machine, so 0 means yes and -1 no.
    return first == 1 ? 0 : -1;
}

// The shifts work on a promoted int, and the cast drops the bits above 16: 0x1234 gives 0x123412,
// then 0x3412.
uint16_t TUSwapShortByteOrder(uint16_t value) { return static_cast<uint16_t>((value >> 8) | (value << 8)); }

uint32_t TUSwapLongByteOrder(uint32_t value) {
    // For 0x11223344 the four parts are 0x11, 0x2200, 0x330000 and 0x44000000, together
    // 0x44332211.
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) | (value << 24);
}

int16_t TUGettimeofday(TUTimeval *now) {
    if (!now) return 0;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    now->seconds = static_cast<int32_t>(tv.tv_sec);
    now->microseconds = static_cast<int32_t>(tv.tv_usec);
    return 0;
}

int16_t TUDiskFree(const char *path, uint64_t *freeBytes, uint32_t *blockSize, char **mountPoint) PWS_ENTRY_TRY {
    if (mountPoint) *mountPoint = nullptr;
    if (!path || !*path || !freeBytes) return -1;
    struct statvfs fs;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize, so 1000 blocks
    // of 4096 give 4096000 bytes.
    if (statvfs(path, &fs) != 0) return -1;
    *freeBytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
    if (blockSize) *blockSize = static_cast<uint32_t>(fs.f_frsize);
    // The sizes are already stored here, so a -1 from this part leaves them filled in.
    if (mountPoint) {
        std::string at = mount_point(path);
        if (at.empty()) return -1;
        *mountPoint = cp_strdup(at.c_str());
        if (!*mountPoint) return -1;
    }
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_TUDiskFree)
