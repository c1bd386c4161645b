// The memory guard of print mode: the stretch of address space set aside at arming, given
// back at the first failed allocation (which the caller may then make again), the
// failure remembered for the next check, the end at a failure with nothing left to give,
// and large requests left to their callers.  The ender here counts instead of ending.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pw_memory_guard.h"

namespace {

int g_ended = 0;
void count_end() { ++g_ended; }

// The process's address space in kB (VmSize of /proc/self/status).
long address_space_kb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    return -1;
}

TEST(MemoryGuard, TheFirstFailureGivesTheStretchBackTheNextEndsAndLargeRequestsAreTheCallers) {
    namespace guard = pw::memory_guard;
    // Not armed (a program with a window): every failure is the caller's.
    EXPECT_FALSE(guard::Armed());
    EXPECT_FALSE(guard::OnFailure(100));
    EXPECT_FALSE(guard::Failed());
    guard::Check();
    EXPECT_EQ(g_ended, 0);

    const long before = address_space_kb();
    ASSERT_EQ(guard::Arm(size_t(4) << 20, &count_end), size_t(4) << 20);
    EXPECT_TRUE(guard::Armed());
    EXPECT_GE(address_space_kb() - before, 4096);
    // A large request that fails is its caller's to answer: nothing is set off.
    EXPECT_FALSE(guard::OnFailure(guard::kLargeRequest));
    EXPECT_FALSE(guard::Failed());
    guard::Check();
    EXPECT_EQ(g_ended, 0);
    // The first failure gives the stretch back for the request's second try; the end
    // waits for the next check.
    const long armed = address_space_kb();
    EXPECT_TRUE(guard::OnFailure(100));
    EXPECT_TRUE(guard::Failed());
    EXPECT_LE(address_space_kb(), armed - 4096);
    EXPECT_EQ(g_ended, 0);
    guard::Check();
    EXPECT_EQ(g_ended, 1);
    // With nothing left to give back, a failure ends at once.
    EXPECT_FALSE(guard::OnFailure(100));
    EXPECT_EQ(g_ended, 2);
}

}  // namespace
