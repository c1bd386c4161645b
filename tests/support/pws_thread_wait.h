// Waiting for another thread of the test to block: it sleeps in the kernel on a futex
// (a lock, a condition or a timed lock it waits for).  The event a test waits for
// before it asserts that a call is still held, or before it frees what the call waits
// for, instead of letting time pass.
#ifndef PWS_THREAD_WAIT_H
#define PWS_THREAD_WAIT_H

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace pwstest {

// The calling thread's kernel id, for WaitUntilBlocked.
inline pid_t ThisThreadId() { return pid_t(::syscall(SYS_gettid)); }

// Waits until the thread whose kernel id *tid holds (0 while it has not said) sleeps in
// the futex call; false at the deadline or once the thread is gone.
inline bool WaitUntilBlocked(const std::atomic<pid_t> &tid, int deadlineMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
    while (std::chrono::steady_clock::now() < end) {
        if (const pid_t id = tid.load()) {
            std::ifstream in("/proc/self/task/" + std::to_string(id) + "/syscall");
            if (!in) return false;
            std::string call;
            in >> call;
            if (call == std::to_string(SYS_futex)) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace pwstest

#endif
