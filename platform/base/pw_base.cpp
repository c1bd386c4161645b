/*
 * pw_base.cpp - threads, time, the temporary folder, the user's state folder and
 * private log files on Linux.
 */
#include "pw_base.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>
#include <cstdlib>
#include <string>

namespace pw {

// The id is asked of the kernel once per thread and kept. 0 can mean "not asked yet" because no
// thread has that id, and RecursiveMutex uses 0 in the same way for a lock without an owner.
uint64_t thread_id() {
    // Constant-initialised, so reading it costs no initialisation guard: the locks ask often.
    static thread_local uint64_t id = 0;
    if (!id) id = static_cast<uint64_t>(::syscall(SYS_gettid));
    return id;
}

uint64_t tick_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened to 64 bits before the multiplication. 12 s and 345678901 ns give 12000 +
    // 345 = 12345, the rest of the millisecond being dropped.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

Result private_dir(const std::string &dir) {
    if (dir.empty()) return Result::from_errno(ENOENT, "(no folder)");
    // EEXIST is let through because it does not say what stands there; the checks below decide
    // that.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return Result::from_errno(errno, dir);
    struct stat st;
    // lstat looks at the name itself, where stat would follow a link and report its target's owner
    // and type.
    if (::lstat(dir.c_str(), &st) != 0) return Result::from_errno(errno, dir);
    if (S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) return Result::from_errno(EPERM, dir);
    if (!S_ISDIR(st.st_mode)) return Result::from_errno(ENOTDIR, dir);
    // The mask 07777 takes in the set-id and sticky bits too, so a folder with any of them is also
    // brought back to plain 0700.
    if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return Result::from_errno(errno, dir);
    return Result();
}

std::string deepest_existing_dir(const std::string &dir) {
    std::string at = dir;
    struct stat st;
    // Cuts one name off the end per round: with only /a present, /a/b/c becomes /a/b, then /a. A
    // relative name that runs out of slashes ends at "/".
    while (at.size() > 1 && (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
        const size_t slash = at.find_last_of('/');
        at = slash == 0 || slash == std::string::npos ? std::string("/") : at.substr(0, slash);
    }
    return at.empty() ? std::string("/") : at;
}

Result private_dirs_below(const std::string &existing, const std::string &dir) {
    // The character after the prefix must be a slash, or /ab/c would count as below /a. "/" is
    // excepted, since its own slash is already the separator.
    const bool below = dir.size() > existing.size() && dir.compare(0, existing.size(), existing) == 0 &&
                       (existing == "/" || dir[existing.size()] == '/');
    if (!below) return Result::from_errno(EINVAL, dir);
    int fd = ::open(existing.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Result::from_errno(errno, dir);
    // Each name is resolved against the open descriptor of its parent, so swapping a folder higher
    // up cannot redirect the walk. From /a, the path /a/b//c/ gives b, then c.
    for (size_t from = existing.size(); from < dir.size();) {
        while (from < dir.size() && dir[from] == '/') ++from;
        // For the last name find returns npos, which min turns into the end of the text.
        const size_t end = std::min(dir.find('/', from), dir.size());
        if (end == from) break;
        const std::string name = dir.substr(from, end - from);
        from = end;
        if (name == "." || name == "..") {  // a chain goes down only
            ::close(fd);
            return Result::from_errno(EINVAL, dir);
        }
        if (::mkdirat(fd, name.c_str(), 0700) != 0 && errno != EEXIST) {
            // Saved first, because close may change errno.
            const int code = errno;
            ::close(fd);
            return Result::from_errno(code, dir);
        }
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int code = errno;
        // With O_DIRECTORY the kernel calls a link "not a folder"; it is refused as a link.
        struct stat planted;
        if (next < 0 && code == ENOTDIR && ::fstatat(fd, name.c_str(), &planted, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(planted.st_mode))
            code = ELOOP;
        ::close(fd);
        if (next < 0) return Result::from_errno(code, dir);
        struct stat st;
        // Owner and mode are checked and set through the descriptor, so they concern the very
        // folder the next name is made in.
        if (::fstat(next, &st) != 0 || st.st_uid != ::geteuid() ||
            ((st.st_mode & 07777) != 0700 && ::fchmod(next, 0700) != 0)) {
            ::close(next);
            return Result::from_errno(EPERM, dir);
        }
        // The parent was closed above, so only one descriptor is carried from round to round.
        fd = next;
    }
    ::close(fd);
    return Result();
}

namespace {
std::string without_trailing_slashes(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}
}  // namespace

std::string temp_dir() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/') {
        const std::string base = without_trailing_slashes(runtime) + "/pagewise";
        // private_dir makes a single level, so the base has to come before its tmp.
        if (private_dir(base).ok() && private_dir(base + "/tmp").ok()) return base + "/tmp";
    }
    const char *env = std::getenv("TMPDIR");
    std::string shared = without_trailing_slashes((env && *env == '/') ? env : "/tmp");
    // Cleared so that the name below starts with one slash, not two.
    if (shared == "/") shared.clear();
    const std::string dir = shared + "/pagewise-" + std::to_string(::geteuid());
    return private_dir(dir).ok() ? dir : std::string();
}

Result open_private_log(const std::string &path, int *fd) {
    *fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (*fd < 0) return Result::from_errno(errno, path);
    struct stat st;
    // Checked on the open descriptor, so the file examined is the one that will be written.
    if (::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(*fd);
        *fd = -1;
        return Result::from_errno(EPERM, path);
    }
    const int flags = ::fcntl(*fd, F_GETFL);
    // Only O_NONBLOCK is removed; O_APPEND has to stay for writes to go to the end.
    if (flags >= 0) ::fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK);
    return Result();
}

std::string program_folder() {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::string();
    // readlink adds no NUL, so the length it returned bounds the text.
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

std::string state_dir() {
    const char *env = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (env && *env == '/') {
        base = env;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || *home != '/') return std::string();
        base = std::string(home) + "/.local/state";
    }
    std::string dir = base + "/pagewise";
    // Make each missing folder on the way, private to the user.
    for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        // On the last round at is npos and substr gives the whole path, so the final folder is
        // made before the loop ends.
        std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
        if (at == std::string::npos) break;
    }
    return dir;
}

void RecursiveMutex::lock() {
    uint64_t me = thread_id();
    std::unique_lock<std::mutex> guard(m_);
    if (depth_ && owner_ == me) {
        ++depth_;
        return;
    }
    // m_ guards only the two fields and is released during the wait, so the holder can get in to
    // unlock.
    freed_.wait(guard, [this] { return depth_ == 0; });
    owner_ = me;
    depth_ = 1;
}

bool RecursiveMutex::try_lock() { return lock_for(0); }

bool RecursiveMutex::lock_for(uint32_t ms) {
    uint64_t me = thread_id();
    std::unique_lock<std::mutex> guard(m_);
    if (depth_ && owner_ == me) {
        ++depth_;
        return true;
    }
    if (!freed_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return depth_ == 0; })) return false;
    owner_ = me;
    depth_ = 1;
    return true;
}

void RecursiveMutex::unlock() {
    std::lock_guard<std::mutex> guard(m_);
    if (depth_ == 0 || owner_ != thread_id()) return;  // not ours: a stray unlock must not free another's hold
    // Only the outermost unlock frees the lock. Waking one waiter is enough, as only one could
    // take it.
    if (--depth_ == 0) {
        owner_ = 0;
        freed_.notify_one();
    }
}

bool RecursiveMutex::held_by_me() {
    std::lock_guard<std::mutex> guard(m_);
    return depth_ && owner_ == thread_id();
}

bool lock_both(RecursiveMutex &a, RecursiveMutex &b, int64_t timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    RecursiveMutex *first = &a, *second = &b;
    for (;;) {
        // Wait for one lock only, then try the other without waiting; when that is
        // busy give the first back and wait for the busy one instead.
        if (timeout_ms < 0) {
            first->lock();
        } else {
            // Worked out anew each round, so the timeout bounds the whole call and not each wait.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left < 0) left = 0;
            if (left > INT32_MAX) left = INT32_MAX;
            if (!first->lock_for(static_cast<uint32_t>(left))) return false;
        }
        // If both names are the same lock, this succeeds at once by raising its depth to 2, and
        // two unlocks are then due.
        if (second->try_lock()) return true;
        first->unlock();
        if (timeout_ms >= 0 && Clock::now() >= deadline) return false;
        std::swap(first, second);
        std::this_thread::yield();
    }
}

}  // namespace pw
