// A global stub answers from what it remembers of its last lookup only while the
// registry has not changed: after a registration, deregistration, change of versions
// or restart it reaches the object a fresh lookup finds, and a slot that reports
// during the call is still reported as failing, whether or not an error was pending.
#include <atomic>
#include <thread>
#include <vector>

#include "registry_fixture.h"
#include "stubs/pws_slots.h"

using namespace regtest;

namespace {

const char kMemoManager[] = "com.zyr.editchecking.FTManager";
constexpr uint32_t kMemoManagerVersion = 0x01010300u;

std::atomic<int> g_memoCalls{0};

// The integer conversion of the test's manager: 7 for any text but "bad", which it
// reports and refuses.
int16_t memo_int_to_long(PWSObject *, const char *text, int32_t *number) {
    g_memoCalls.fetch_add(1);
    if (text && text[0] == 'b') {
        TERegisterErrorEx(theGlobalSystem, __FILE__, nullptr, __LINE__, TE_ERROR, 0, 1u, 2u, nullptr);
        return -1000;
    }
    *number = 7;
    return 0;
}

class StubMemo : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        ASSERT_EQ(PWXInitializeHardWiredExtensions(), 0);
        TEClearError(theGlobalSystem);
        g_memoCalls = 0;
    }

    // A manager whose integer conversion is memo_int_to_long, registered above the
    // built-in one.
    PWSObject *register_own() {
        PWSObject *own = PWSObject_AllocateObject(kMemoManager, kMemoManagerVersion, PWS_VEPV_PRIVATE, 0);
        if (!own) return nullptr;
        own->vepv->tables[PWS_LEVEL_FTManager]->procs[PWS_SLOT_FTIntToLong] =
            reinterpret_cast<PWSProc>(&memo_int_to_long);
        EXPECT_EQ(reg(own, kMemoManager, 0x7F000000u, kMemoManagerVersion, 1), 0);
        return own;
    }
};

int32_t memo_convert(const char *text, int16_t *status = nullptr) {
    int32_t v = -1;
    const int16_t s = FTIntToLong(text, &v);
    if (status) *status = s;
    return v;
}

TEST_F(StubMemo, GlobalStubsFollowEveryChangeOfTheRegistry) {
    EXPECT_EQ(memo_convert("12"), 12);
    EXPECT_EQ(memo_convert("12"), 12);

    PWSObject *own = register_own();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(memo_convert("12"), 7);
    EXPECT_EQ(memo_convert("12"), 7);
    EXPECT_EQ(g_memoCalls, 2);

    ASSERT_EQ(PWXDeregisterInterface(registry, own), 0);
    EXPECT_EQ(memo_convert("12"), 12);

    own = register_own();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(memo_convert("12"), 7);

    // Its versions no longer serve the stub: the built-in manager does.
    ASSERT_EQ(PWXSetMinInterfaceVersion(registry, own, PWS_VERSION_1_0), 0);
    ASSERT_EQ(PWXSetInterfaceVersion(registry, own, PWS_VERSION_1_0), 0);
    EXPECT_EQ(memo_convert("12"), 12);
    ASSERT_EQ(PWXSetInterfaceVersion(registry, own, 0x7F000000u), 0);
    EXPECT_EQ(memo_convert("12"), 7);

    // A restarted registry without the extensions has no manager at all.
    const int before = g_memoCalls;
    ASSERT_EQ(PWXShutdown(), 0);
    ASSERT_EQ(PWXInitialize(), 0);
    registry = PWSGetGlobalPWX();
    TEClearError(theGlobalSystem);
    int16_t status = 0;
    memo_convert("12", &status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(last_record(TE_ERROR).location, 2415u);
    EXPECT_EQ(last_record(TE_ERROR).message, 550u);
    ASSERT_EQ(PWXInitializeHardWiredExtensions(), 0);
    EXPECT_EQ(memo_convert("12"), 12);
    EXPECT_EQ(g_memoCalls, before);
}

TEST_F(StubMemo, ASlotThatReportsFailsWhetherOrNotAnErrorWasPending) {
    ASSERT_NE(register_own(), nullptr);
    EXPECT_EQ(memo_convert("1"), 7);  // remembered from here on

    struct Case {
        const char *label;
        bool pendingBefore;
        const char *text;
        int16_t status;
    };
    for (const Case &c : {Case{"none pending, reports", false, "bad", -1}, Case{"none pending, quiet", false, "1", 0},
                          Case{"pending, reports", true, "bad", -1}, Case{"pending, quiet", true, "1", 0}}) {
        SCOPED_TRACE(c.label);
        TEClearError(theGlobalSystem);
        if (c.pendingBefore)
            TERegisterErrorEx(theGlobalSystem, __FILE__, nullptr, __LINE__, TE_ERROR, 0, 3u, 4u, nullptr);
        int16_t status = 99;
        memo_convert(c.text, &status);
        EXPECT_EQ(status, c.status);
        const Record last = last_record(TE_ERRORINFO);
        if (c.status != 0) {
            EXPECT_EQ(last.location, 2415u);
            EXPECT_EQ(last.message, 118u);
        } else {
            EXPECT_NE(last.location, 2415u);
        }
    }
}

TEST_F(StubMemo, ThreadsCallingWhileTheRegistryChangesReachALiveManager) {
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&] {
            while (!stop) {
                const int32_t v = memo_convert("12");
                if (v != 12 && v != 7) ++wrong;
            }
        });
    // The test's manager stays registered (a deregistration deletes it) and serves
    // the stub or not as its version changes.
    PWSObject *own = register_own();
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(PWXSetMinInterfaceVersion(registry, own, PWS_VERSION_1_0), 0);
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(PWXSetInterfaceVersion(registry, own, round % 2 ? 0x7F000000u : PWS_VERSION_1_0), 0);
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread &t : callers) t.join();
    EXPECT_EQ(wrong, 0);
    // The last change left the built-in manager serving, on every thread.
    EXPECT_EQ(memo_convert("12"), 7);
    ASSERT_EQ(PWXSetInterfaceVersion(registry, own, PWS_VERSION_1_0), 0);
    std::thread([] { EXPECT_EQ(memo_convert("12"), 12); }).join();
    EXPECT_EQ(memo_convert("12"), 12);
}

}  // namespace
