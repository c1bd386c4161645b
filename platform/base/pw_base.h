/*
 * pw_base.h - the base platform layer: what the core needs of the operating
 * system for threads, locks, time and the temporary folder.
 *
 * The core was first written against Windows; this layer offers the same few
 * services on Linux under names of our own, so callers keep their shape.
 *
 * Stands for the Windows thread ids, tick count, critical sections and temporary
 * folder; on Linux it is gettid, CLOCK_MONOTONIC, std::mutex with a condition
 * variable and the XDG runtime and state folders.  It runs in every program and in
 * the core library, from start-up to the end.
 *
 * A call that can fail answers a pw::Result (pw_result.h) with the system's error
 * number and the path in its text; the questions for a folder answer the folder, or
 * an empty text when there is none, since their callers can only do without it.
 */
#ifndef PW_BASE_H
#define PW_BASE_H

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "pw_result.h"

namespace pw {

/* The calling thread's id as the kernel knows it (never 0). */
uint64_t thread_id();

/* Milliseconds on a clock that never goes back (the Windows tick count). */
uint64_t tick_ms();

/* The user's own temporary folder: $XDG_RUNTIME_DIR/pagewise/tmp, else $TMPDIR (or
 * /tmp) + /pagewise-<uid>; made when missing, and answered only when it is a folder
 * (not a link) of the user with mode 0700, so no other user can take or read the names
 * a process chooses in it.  No trailing '/'; empty when there is no such folder. */
std::string temp_dir();

/* Make dir (mode 0700) unless it exists, then require a folder, not a link, owned by
 * the user, and set its mode to 0700.  A failure's code is the errno: EPERM (kDenied)
 * for a folder of another user or a link, ENOTDIR for something else. */
Result private_dir(const std::string &dir);

/* The deepest of dir and its ancestors that exists (links followed: the folders above
 * ours are the user's to arrange); "/" at worst. */
std::string deepest_existing_dir(const std::string &dir);

/* Make the folders of dir below existing (an ancestor found earlier with
 * deepest_existing_dir), each mode 0700, one at a time from an open folder, never
 * through a link: a folder that stands there already, made by someone in between,
 * must be a folder of the user.  A failure's code is the errno: ELOOP for a link,
 * EPERM for another user's folder (both kDenied), ENOTDIR for something else, EINVAL
 * when dir is not below existing or climbs with "..". */
Result private_dirs_below(const std::string &existing, const std::string &dir);

/* Open path for appending as a log: never through a link, never blocking on what
 * stands there (a FIFO), and only when it is a regular file of the user (made 0600
 * when missing).  *fd is the descriptor, which blocks again once checked, or -1; a
 * failure's code is the errno (EPERM, kDenied, for a file that is not the user's
 * regular file). */
Result open_private_log(const std::string &path, int *fd);

/* The folder for files a user's session writes (logs): $XDG_STATE_HOME/pagewise, else
 * $HOME/.local/state/pagewise; made with mode 0700 when missing.  Empty when it cannot be. */
std::string state_dir();

/* The folder that holds the running program's executable (no trailing '/'); empty when
 * it cannot be found. */
std::string program_folder();

/* A lock the same thread may take again (a critical section); waits may be bounded.
 * Built on a mutex and a condition variable rather than a timed pthread mutex, so
 * bounded waits stay visible to ThreadSanitizer. */
class RecursiveMutex {
public:
    void lock();
    bool try_lock();
    /* Wait at most ms milliseconds; true when the lock was taken. */
    bool lock_for(uint32_t ms);
    void unlock();
    /* True when the calling thread holds the lock. */
    bool held_by_me();

private:
    std::mutex m_;
    std::condition_variable freed_;
    uint64_t owner_ = 0;
    uint32_t depth_ = 0;
};

/* Take both locks without ever holding one while waiting for the other, so two
 * threads may name the same pair in either order.  timeout_ms < 0 waits as long as
 * needed; true when both are held (the same lock named twice is held twice). */
bool lock_both(RecursiveMutex &a, RecursiveMutex &b, int64_t timeout_ms);

}  // namespace pw

#endif
