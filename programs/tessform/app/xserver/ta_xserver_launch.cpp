/*
 * ta_xserver_launch.cpp - starting the private X server (see ta_xserver_launch.h).
 *
 * The server is started with vfork and exec (an argument vector, no shell) because the
 * child must ask for a signal when this process dies and leave the terminal's process
 * group: a crashed program leaves no server behind, and Ctrl-C reaches the program
 * (which ends in order) rather than the server under it.  vfork, not fork: the child
 * makes only system calls before its exec, and copying the tables of a process with
 * the whole toolkit loaded delayed the server's start.  The signal is tied to this
 * process, not to its program: exec keeps it, so the launcher's server ends with the
 * viewer it becomes.
 */
#include "tessform/app/xserver/ta_xserver_launch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tessform {

const char kXServerHandoffVariable[] = "PAGEWISE_PRIVATE_X";

namespace {

constexpr char kFolderPrefix[] = "/tessform-x-";
constexpr char kAuthName[] = "/authority";
// The lock file is made under a name of its own and locked before it takes its name:
// a folder's lock is never seen unlocked while its launch lives.
constexpr char kLockName[] = "lock", kNewLockName[] = "lock.new";

bool write_all(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// One authority entry (big-endian lengths): any address and display, the cookie.
std::string auth_entry(const unsigned char cookie[16]) {
    std::string e;
    auto field = [&](const std::string &bytes) {
        e += char((bytes.size() >> 8) & 0xFF);
        e += char(bytes.size() & 0xFF);
        e += bytes;
    };
    e += char(0xFF);  // FamilyWild
    e += char(0xFF);
    field("");
    field("");
    field("MIT-MAGIC-COOKIE-1");
    field(std::string(reinterpret_cast<const char *>(cookie), 16));
    return e;
}

// The user's private folder for runtime files, else the temporary folder.
std::string runtime_base() {
    for (const char *name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char *value = std::getenv(name);
        struct stat st;
        if (value && value[0] == '/' && ::stat(value, &st) == 0 && S_ISDIR(st.st_mode)) return value;
    }
    return "/tmp";
}

// The user's own entry of kind (a folder of mode 0700, or a file), not a link.
bool own(const std::string &path, bool folder) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::getuid()) return false;
    return folder ? S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700 : S_ISREG(st.st_mode);
}

// The user's own entry name of folder fd at (a folder of mode 0700 or a regular file),
// not a link.
bool own_at(int fd, const char *name, bool folder) {
    struct stat st;
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::getuid()) return false;
    return folder ? S_ISDIR(st.st_mode) && (st.st_mode & 0777) == 0700 : S_ISREG(st.st_mode);
}

// Whether folder fd holds nothing but a launch's authority and lock files.
bool holds_only_launch_files(int fd) {
    DIR *listing = ::fdopendir(::dup(fd));
    if (!listing) return false;
    bool only = true;
    while (const dirent *e = ::readdir(listing))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 &&
            std::strcmp(e->d_name, kAuthName + 1) != 0 && std::strcmp(e->d_name, kLockName) != 0)
            only = false;
    ::closedir(listing);
    return only;
}

// Removes the folders of launches that ended without removing them: the user's own
// folders of the launch's name in base whose lock file (the user's own) is free, with
// their authority and lock files.  A folder without a lock, with anything else in it,
// or whose lock is held is left alone; nothing is followed through a link.
void remove_ended_launches(const std::string &base) {
    const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0) return;
    DIR *listing = ::fdopendir(::dup(baseFd));
    if (!listing) {
        ::close(baseFd);
        return;
    }
    const char *prefix = kFolderPrefix + 1;
    const size_t prefixLength = std::strlen(prefix);
    while (const dirent *e = ::readdir(listing)) {
        if (std::strncmp(e->d_name, prefix, prefixLength) != 0 || !own_at(baseFd, e->d_name, true)) continue;
        const int folderFd = ::openat(baseFd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0) continue;
        struct stat lockSt;
        const int lockFd = own_at(folderFd, kLockName, false)
                               ? ::openat(folderFd, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                               : -1;
        // Free and still the folder's (another start may have removed it meanwhile).
        if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0 && ::fstat(lockFd, &lockSt) == 0 &&
            lockSt.st_nlink > 0 && lockSt.st_uid == ::getuid() && holds_only_launch_files(folderFd)) {
            if (own_at(folderFd, kAuthName + 1, false)) ::unlinkat(folderFd, kAuthName + 1, 0);
            ::unlinkat(folderFd, kLockName, 0);
            ::unlinkat(baseFd, e->d_name, AT_REMOVEDIR);
        }
        if (lockFd >= 0) ::close(lockFd);
        ::close(folderFd);
    }
    ::closedir(listing);
    ::close(baseFd);
}

// Makes and locks folder's lock file; its descriptor, or -1 with errno set.
int make_lock(const std::string &folder) {
    const std::string fresh = folder + "/" + kNewLockName, named = folder + "/" + kLockName;
    const int fd = ::open(fresh.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(fresh.c_str(), named.c_str()) != 0) {
        const int error = errno;
        ::unlink(fresh.c_str());
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

std::string FindOnPath(const char *program) {
    const char *path = std::getenv("PATH");
    if (!path || !program || !*program) return std::string();
    std::string all = path;
    size_t at = 0;
    while (at <= all.size()) {
        size_t colon = all.find(':', at);
        if (colon == std::string::npos) colon = all.size();
        const std::string folder = all.substr(at, colon - at);
        at = colon + 1;
        // Nothing is run from the current folder or a folder named relative to it.
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/" + program;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

int LaunchXServer(TXServerLaunch *launch) {
    *launch = TXServerLaunch();
    const std::string program = FindOnPath("Xvfb");
    if (program.empty()) return kNoXServerProgram;
    const std::string base = runtime_base();
    remove_ended_launches(base);
    std::string folder = base + kFolderPrefix + "XXXXXX";
    if (!::mkdtemp(&folder[0])) return errno ? errno : EIO;
    launch->folder = folder;
    launch->authFile = folder + kAuthName;
    launch->lockFd = make_lock(folder);
    if (launch->lockFd < 0) {
        const int error = errno ? errno : EIO;
        AbandonXServer(launch);
        return error;
    }
    unsigned char cookie[16];
    size_t got = 0;
    while (got < sizeof cookie) {
        const ssize_t n = getrandom(cookie + got, sizeof cookie - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    errno = 0;
    const int authFd = ::open(launch->authFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = authFd >= 0 && got == sizeof cookie && write_all(authFd, auth_entry(cookie));
    int error = errno ? errno : EIO;
    if (authFd >= 0) ::close(authFd);
    int ready[2] = {-1, -1};
    if (written && ::pipe2(ready, O_CLOEXEC) != 0) error = errno;
    if (!written || ready[0] < 0) {
        AbandonXServer(launch);
        return error;
    }
    const std::string fdText = std::to_string(ready[1]);
    // Without the OpenGL extension: the program draws without it, and starting the
    // server's software renderer is most of the server's own start.
    std::vector<std::string> args = {program,  "-displayfd", fdText,  "-nolisten",    "tcp",  "-auth", launch->authFile,
                                     "-screen", "0",         "1280x1024x24", "-dpi", "96",   "-extension", "GLX"};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::vfork();
    if (pid == 0) {
        // The server ends with this process, and signals of the terminal are not its.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::setsid();
        // The server keeps no descriptor of the program's but its pipe: one a caller
        // watches for the program's end (the launcher has not yet set its own aside)
        // must close when the program does.
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
            for (int fd = 3; fd < 1024; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(ready[1], F_SETFD, 0);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    error = errno;
    ::close(ready[1]);
    launch->readyFd = ready[0];
    if (pid < 0) {
        AbandonXServer(launch);
        return error ? error : EAGAIN;
    }
    launch->pid = pid;
    return 0;
}

void AbandonXServer(TXServerLaunch *launch) {
    if (launch->pid > 0) {
        ::kill(launch->pid, SIGTERM);
        // Not waited for: the system reaps it where children are ignored (the viewer's
        // loop ignores them), and otherwise with this process, which is ending.
        (void)::waitpid(launch->pid, nullptr, WNOHANG);
    }
    if (launch->readyFd >= 0) ::close(launch->readyFd);
    if (!launch->authFile.empty()) ::unlink(launch->authFile.c_str());
    // The lock goes last, while it is still held.
    if (!launch->folder.empty() && launch->lockFd >= 0) ::unlink((launch->folder + "/" + kLockName).c_str());
    if (launch->lockFd >= 0) ::close(launch->lockFd);
    if (!launch->folder.empty()) ::rmdir(launch->folder.c_str());
    *launch = TXServerLaunch();
}

std::string XServerHandoffText(const TXServerLaunch &launch) {
    return std::to_string(launch.readyFd) + " " + std::to_string(launch.pid) + " " + std::to_string(launch.lockFd) +
           " " + launch.folder;
}

bool TakeXServerHandoff(TXServerLaunch *launch) {
    *launch = TXServerLaunch();
    const char *text = std::getenv(kXServerHandoffVariable);
    if (!text) return false;
    const std::string value = text;
    ::unsetenv(kXServerHandoffVariable);
    // "FD PID LOCKFD FOLDER" (the folder last: it may hold blanks).
    char *end = nullptr;
    const long fd = std::strtol(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != ' ') return false;
    const char *pidText = end + 1;
    const long pid = std::strtol(pidText, &end, 10);
    if (end == pidText || *end != ' ') return false;
    const char *lockText = end + 1;
    const long lockFd = std::strtol(lockText, &end, 10);
    if (end == lockText || *end != ' ') return false;
    const std::string folder = end + 1;
    const std::string base = runtime_base() + kFolderPrefix;
    struct stat st;
    // A pipe; a child of this process, running or just ended (a number naming anything
    // else answers an error); the user's own folder of a launch with its authority file.
    if (fd <= 2 || fd > 65535 || ::fstat(int(fd), &st) != 0 || !S_ISFIFO(st.st_mode)) return false;
    const pid_t ended = pid > 1 && pid < 1L << 30 ? ::waitpid(pid_t(pid), nullptr, WNOHANG) : -1;
    if (ended < 0) return false;
    if (folder.compare(0, base.size(), base) != 0 || folder.find('/', base.size()) != std::string::npos ||
        !own(folder, true) || !own(folder + kAuthName, false))
        return false;
    // The descriptor of the folder's own lock file.
    const std::string lockFile = folder + "/" + kLockName;
    struct stat lockSt, namedSt;
    if (lockFd <= 2 || lockFd > 65535 || lockFd == fd || ::fstat(int(lockFd), &lockSt) != 0 ||
        !own(lockFile, false) || ::lstat(lockFile.c_str(), &namedSt) != 0 || lockSt.st_dev != namedSt.st_dev ||
        lockSt.st_ino != namedSt.st_ino)
        return false;
    if (::fcntl(int(fd), F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(int(lockFd), F_SETFD, FD_CLOEXEC) != 0) return false;
    launch->readyFd = int(fd);
    launch->lockFd = int(lockFd);
    // A server that already ended says so by its pipe's end.
    launch->pid = ended == 0 ? pid_t(pid) : -1;
    launch->folder = folder;
    launch->authFile = folder + kAuthName;
    return true;
}

}  // namespace tessform
