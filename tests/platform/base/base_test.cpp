// The base platform layer: thread ids, the tick count, the temporary folder, private
// log files and the re-entrant lock with bounded waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "../../support/pws_temp_dir.h"
#include "pw_base.h"

TEST(PlatformBase, ThreadIdsDifferAcrossThreadsAndStayPut) {
    uint64_t mine = pw::thread_id();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(mine, pw::thread_id());
    uint64_t other = 0;
    std::thread([&] { other = pw::thread_id(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

// The count is the monotonic clock in milliseconds: across a stretch the clock measures
// (a busy loop that ends when 20 ms have passed on it) the count moves by as much, not
// by seconds or microseconds.  Each bound reads the clock outside the count's reads.
TEST(PlatformBase, TickCountMovesForward) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point outerStart = Clock::now();
    const uint64_t a = pw::tick_ms();
    const Clock::time_point innerStart = Clock::now();
    while (Clock::now() - innerStart < std::chrono::milliseconds(20)) {
    }
    const uint64_t b = pw::tick_ms();
    const auto outer = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - outerStart).count();
    EXPECT_GE(b - a, 20u);
    EXPECT_LE(b - a, uint64_t(outer) + 1);
}

// The temporary folder is the user's own: under the runtime folder when there is one,
// else a folder of the user's in $TMPDIR (or /tmp), mode 0700; a link or another
// user's folder planted at its name is never used.
TEST(PlatformBase, TempDirIsAPrivateFolderOfTheUser) {
    pwstest::TempDir root("pws_tempdir_");
    ASSERT_FALSE(root.path().empty());
    const std::string uid = std::to_string(geteuid());
    const char *oldTmp = std::getenv("TMPDIR");
    const char *oldRun = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedTmp = oldTmp ? oldTmp : "", savedRun = oldRun ? oldRun : "";
    unsetenv("XDG_RUNTIME_DIR");

    setenv("TMPDIR", (root.path() + "///").c_str(), 1);
    const std::string mine = root.path() + "/pagewise-" + uid;
    EXPECT_EQ(pw::temp_dir(), mine);
    struct stat info;
    ASSERT_EQ(lstat(mine.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(chmod(mine.c_str(), 0777), 0);
    EXPECT_EQ(pw::temp_dir(), mine);  // opened up by someone: closed again
    ASSERT_EQ(stat(mine.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // A link planted at the name, even to a folder of the user's, is refused.
    ASSERT_EQ(rmdir(mine.c_str()), 0);
    ASSERT_EQ(mkdir((root.path() + "/elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink((root.path() + "/elsewhere").c_str(), mine.c_str()), 0);
    EXPECT_EQ(pw::temp_dir(), "");
    ASSERT_EQ(unlink(mine.c_str()), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(mkdir(mine.c_str(), 0700), 0);
        ASSERT_EQ(chown(mine.c_str(), 65534, 65534), 0);
        EXPECT_EQ(pw::temp_dir(), "");
        ASSERT_EQ(rmdir(mine.c_str()), 0);
    }

    // The runtime folder comes first.
    ASSERT_EQ(mkdir((root.path() + "/run").c_str(), 0700), 0);
    setenv("XDG_RUNTIME_DIR", (root.path() + "/run").c_str(), 1);
    EXPECT_EQ(pw::temp_dir(), root.path() + "/run/pagewise/tmp");

    if (oldTmp) setenv("TMPDIR", savedTmp.c_str(), 1); else unsetenv("TMPDIR");
    if (oldRun) setenv("XDG_RUNTIME_DIR", savedRun.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
}

// A log is opened only when it is a regular file of the user; a FIFO never blocks it.
TEST(PlatformBase, PrivateLogsRefuseFifosLinksAndOthersFiles) {
    pwstest::TempDir root("pws_log_");
    ASSERT_FALSE(root.path().empty());
    const std::string log = root.path() + "/a.log";
    int fd = -1;
    ASSERT_TRUE(pw::open_private_log(log, &fd).ok());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    close(fd);
    const std::string fifo = root.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // without O_NONBLOCK this call would never return
    pw::Result opened = pw::open_private_log(fifo, &fd);
    EXPECT_EQ(fd, -1);
    EXPECT_FALSE(opened.ok());  // no reader: ENXIO; with one it would be refused as no regular file
    EXPECT_NE(opened.text().find(fifo), std::string::npos) << opened.text();
    const std::string link = root.path() + "/link";
    ASSERT_EQ(symlink(log.c_str(), link.c_str()), 0);
    opened = pw::open_private_log(link, &fd);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(opened.status(), pw::Status::kDenied);
    opened = pw::open_private_log(root.path() + "/no/such/folder/a.log", &fd);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(opened.status(), pw::Status::kNotFound);
    EXPECT_EQ(opened.code(), ENOENT);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
        EXPECT_EQ(pw::open_private_log(log, &fd).status(), pw::Status::kDenied);
        EXPECT_EQ(fd, -1);
    }
}

// What stands where a private folder (or a chain of them) is to be made decides the
// answer: the user's folders are taken (and closed to others), anything else is
// refused with the reason a caller reports.
TEST(PlatformBase, PrivateFoldersAnswerWhyTheyAreRefused) {
    pwstest::TempDir root("pws_private_");
    ASSERT_FALSE(root.path().empty());
    const std::string r = root.path();
    ASSERT_EQ(mkdir((r + "/open").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((r + "/real").c_str(), 0700), 0);
    ASSERT_EQ(symlink((r + "/real").c_str(), (r + "/link").c_str()), 0);
    const int file = open((r + "/file").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(file, 0);
    close(file);

    struct Case {
        const char *what;
        std::string dir;
        pw::Status status;
        int code;
    };
    const Case single[] = {
        {"made afresh", r + "/new", pw::Status::kOk, 0},
        {"the user's, opened up", r + "/open", pw::Status::kOk, 0},
        {"a link to the user's folder", r + "/link", pw::Status::kDenied, EPERM},
        {"a file", r + "/file", pw::Status::kFailed, ENOTDIR},
        {"below a missing folder", r + "/missing/below", pw::Status::kNotFound, ENOENT},
        {"no name", "", pw::Status::kNotFound, ENOENT},
    };
    for (const Case &c : single) {
        SCOPED_TRACE(c.what);
        const pw::Result made = pw::private_dir(c.dir);
        EXPECT_EQ(made.status(), c.status) << made.text();
        EXPECT_EQ(made.code(), c.code);
        EXPECT_EQ(made.ok(), made.text().empty());
        if (made.ok()) {
            struct stat info;
            ASSERT_EQ(lstat(c.dir.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, 0700u);
        } else if (!c.dir.empty()) {
            EXPECT_NE(made.text().find(c.dir), std::string::npos) << made.text();
        }
    }

    const Case chains[] = {
        {"made afresh", r + "/a/b/c", pw::Status::kOk, 0},
        {"through the user's folders", r + "/open/d", pw::Status::kOk, 0},
        {"through a link", r + "/link/e", pw::Status::kDenied, ELOOP},
        {"through a file", r + "/file/f", pw::Status::kFailed, ENOTDIR},
        {"climbing back up", r + "/a/../g", pw::Status::kFailed, EINVAL},
        {"not below", "/elsewhere", pw::Status::kFailed, EINVAL},
    };
    for (const Case &c : chains) {
        SCOPED_TRACE(c.what);
        const pw::Result made = pw::private_dirs_below(r, c.dir);
        EXPECT_EQ(made.status(), c.status) << made.text();
        EXPECT_EQ(made.code(), c.code);
        if (made.ok()) {
            struct stat info;
            ASSERT_EQ(lstat(c.dir.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 07777, 0700u);
        }
    }
}

TEST(PlatformBase, RecursiveMutexReentersAndBoundsForeignWaits) {
    pw::RecursiveMutex m;
    m.lock();
    EXPECT_TRUE(m.try_lock());  // same thread re-enters
    std::atomic<bool> got{true};
    std::thread([&] { got = m.lock_for(30); }).join();
    EXPECT_FALSE(got);  // another thread gives up after its timeout
    m.unlock();
    m.unlock();
    std::thread([&] {
        got = m.lock_for(30);
        if (got) m.unlock();
    }).join();
    EXPECT_TRUE(got);
}
