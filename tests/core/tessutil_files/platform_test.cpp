// The process and the machine: handles, executable paths, platform description,
// byte order, time of day and free disk space.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "test_support.h"
#include "tu_platform.h"

TEST(Platform, InstanceHandlesFallBackToTheApplication) {
    // Both handles are process-wide; this is the only test that sets them.  The core's
    // own handle is set when the core's start-up code is loaded: start from none.
    const uintptr_t loaded = TUGetVEKHInstance(0);
    TUSetVEKHInstance(0);
    EXPECT_EQ(TUGetHInstance(0), 0u);
    EXPECT_EQ(TUSetHInstance(0x1234), 0x1234u);
    EXPECT_EQ(TUGetVEKHInstance(0), 0x1234u);
    EXPECT_EQ(TUSetVEKHInstance(0x5678), 0x5678u);
    EXPECT_EQ(TUGetVEKHInstance(0), 0x5678u);
    EXPECT_EQ(TUGetHInstance(0), 0x1234u);
    TUSetVEKHInstance(loaded);
}

TEST(Platform, PathOfSelfAndOfOtherProcesses) {
    char *self = nullptr;
    ASSERT_EQ(TUGetPathOfSelf(&self), 0);
    char expected[PATH_MAX];
    ASSERT_TRUE(realpath("/proc/self/exe", expected));
    EXPECT_STREQ(self, expected);
    cp_free(self);

    // A child that has exited and been reaped is not running.
    pid_t child = fork();
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    waitpid(child, nullptr, 0);
    char *path = reinterpret_cast<char *>(1);
    EXPECT_EQ(WindowsGetPathOfTask(static_cast<uint32_t>(child), &path), -1);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(WindowsGetPathOfTask(0, nullptr), -1);

    ASSERT_EQ(WindowsGetPathOfTask(static_cast<uint32_t>(getpid()), &path), 0);
    EXPECT_STREQ(path, expected);
    cp_free(path);
    EXPECT_EQ(_TULoadToolhelp(), 0);
}

TEST(Platform, DescriptionComesFromUname) {
    struct utsname names;
    ASSERT_EQ(uname(&names), 0);
    TUPlatformInfo *info = nullptr;
    ASSERT_EQ(TUGetPlatformInfo(&info), 0);
    EXPECT_EQ(std::string(info->osShortName), names.sysname);
    EXPECT_EQ(std::string(info->osName), std::string(names.sysname) + " " + names.release);
    EXPECT_EQ(std::string(info->machine), names.machine);
    EXPECT_EQ(std::string(info->processor), std::string(names.machine) + " compatible");
    EXPECT_EQ(TUFreePlatformInfo(&info), 0);
    EXPECT_EQ(info, nullptr);
    clear_reports();
    EXPECT_EQ(TUGetPlatformInfo(nullptr), -1);
    EXPECT_EQ(last_report().message, 107u);
    EXPECT_EQ(last_report().location, 1871u);
}

TEST(Platform, ByteOrderAndVersion) {
    EXPECT_EQ(TUIntelByteOrder(), 0);
    EXPECT_EQ(TUSwapLongByteOrder(0x01020304u), 0x04030201u);
    EXPECT_EQ(TUSwapShortByteOrder(0x0102), 0x0201);
    Text version(TUGetLibVersion());
    EXPECT_EQ(version.str(), "tesselUtil library v96");
}

TEST(Platform, TimeOfDayHasMicroseconds) {
    EXPECT_EQ(TUGettimeofday(nullptr), 0);
    TUTimeval a{}, b{};
    time_t before = time(nullptr);
    ASSERT_EQ(TUGettimeofday(&a), 0);
    EXPECT_GE(a.seconds, before);
    EXPECT_LE(a.seconds, before + 5);
    EXPECT_GE(a.microseconds, 0);
    EXPECT_LT(a.microseconds, 1000000);
    // Microseconds are real: within a few hundred samples two readings differ below a second.
    bool subSecond = false;
    for (int i = 0; i < 1000 && !subSecond; ++i) {
        TUGettimeofday(&b);
        subSecond = b.seconds == a.seconds && b.microseconds != a.microseconds;
        usleep(10);
    }
    EXPECT_TRUE(subSecond);
}

TEST(Platform, DiskFreeOfAPath) {
    TempDir dir;
    uint64_t freeBytes = 0;
    uint32_t block = 0;
    char *mount = nullptr;
    ASSERT_EQ(TUDiskFree(dir.path().c_str(), &freeBytes, &block, &mount), 0);
    EXPECT_GT(block, 0u);
    ASSERT_NE(mount, nullptr);
    // The mount point is a folder above (or at) the path.
    char real[PATH_MAX];
    ASSERT_TRUE(realpath(dir.path().c_str(), real));
    std::string m(mount);
    EXPECT_EQ(std::string(real).compare(0, m.size(), m), 0) << m << " vs " << real;
    cp_free(mount);
    EXPECT_EQ(TUDiskFree(dir.file("missing").c_str(), &freeBytes, nullptr, nullptr), -1);
    EXPECT_EQ(TUDiskFree(dir.path().c_str(), nullptr, nullptr, nullptr), -1);
    char *none = reinterpret_cast<char *>(1);
    EXPECT_EQ(TUDiskFree(nullptr, &freeBytes, nullptr, &none), -1);
    EXPECT_EQ(none, nullptr);
    ASSERT_EQ(TUDiskFree("/", &freeBytes, nullptr, &mount), 0);
    EXPECT_STREQ(mount, "/");
    cp_free(mount);
}
