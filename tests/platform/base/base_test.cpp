// The base platform layer: thread ids, the tick count, the temporary folder, private
// log files and the re-entrant lock with bounded waits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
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

TEST(PlatformBase, TickCountMovesForward) {
    uint64_t a = pw::tick_ms();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    uint64_t b = pw::tick_ms();
    EXPECT_GE(b - a, 15u);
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
    int fd = pw::open_private_log(log);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    close(fd);
    const std::string fifo = root.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    errno = 0;
    EXPECT_EQ(pw::open_private_log(fifo), -1);  // without O_NONBLOCK this call would never return
    const std::string link = root.path() + "/link";
    ASSERT_EQ(symlink(log.c_str(), link.c_str()), 0);
    EXPECT_EQ(pw::open_private_log(link), -1);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(log.c_str(), 65534, 65534), 0);
        EXPECT_EQ(pw::open_private_log(log), -1);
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
