// A global stub answers from what it remembers of its last lookup only while the
// registry has not changed: after a registration, deregistration, change of versions
// or restart it reaches the object a fresh lookup finds, and a slot that reports
// during the call is still reported as failing, whether or not an error was pending.
// The answer it serves from is the registry's, kept for every thread under the
// interface's number, and always the one a fresh lookup finds.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "pwx_stub_answers.h"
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

// Another manager's conversion: 8 for any text.
int16_t other_int_to_long(PWSObject *, const char *, int32_t *number) {
    g_memoCalls.fetch_add(1);
    *number = 8;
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
    PWSObject *register_own(uint32_t version = 0x7F000000u, PWSProc conversion = PWSSlot(memo_int_to_long)) {
        PWSObject *own = PWSObject_AllocateObject(kMemoManager, kMemoManagerVersion, PWS_VEPV_PRIVATE, 0);
        if (!own) return nullptr;
        own->vepv->tables[PWS_LEVEL_FTManager]->procs[PWS_SLOT_FTIntToLong] = conversion;
        EXPECT_EQ(reg(own, kMemoManager, version, kMemoManagerVersion, 1), 0);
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

PWSObject *fresh_lookup() {
    PWSObject *object = nullptr;
    int16_t quality = -1;
    if (PWXLookupInterface(PWSGetGlobalPWX(), kMemoManager, kMemoManagerVersion, 0, nullptr, 0, &quality, &object) != 0)
        return nullptr;
    return object;
}

constexpr int32_t kManagerNumber = PWS_IFACE_NUMBER_FTManager;

// After every kind of change the registry's kept answer is gone until a stub looks the
// interface up again, and then it is what a fresh lookup finds.
TEST_F(StubMemo, TheKeptAnswerIsAFreshLookupsAfterEveryChange) {
    EXPECT_EQ(memo_convert("12"), 12);
    ASSERT_NE(fresh_lookup(), nullptr);
    EXPECT_EQ(PWXKeptAnswer(kManagerNumber), fresh_lookup());
    PWSObject *own = nullptr;
    struct Step {
        const char *label;
        std::function<void()> change;
        int32_t value;  // what the stub answers after it
    };
    const Step steps[] = {
        {"a registration", [&] { own = register_own(); }, 7},
        {"versions that no longer serve",
         [&] {
             ASSERT_EQ(PWXSetMinInterfaceVersion(registry, own, PWS_VERSION_1_0), 0);
             ASSERT_EQ(PWXSetInterfaceVersion(registry, own, PWS_VERSION_1_0), 0);
         },
         12},
        {"a version that serves again", [&] { ASSERT_EQ(PWXSetInterfaceVersion(registry, own, 0x7F000000u), 0); }, 7},
        {"a removal", [&] { ASSERT_EQ(PWXDeregisterInterface(registry, own), 0); }, 12},
        {"a registration at another version", [&] { own = register_own(0x7E000000u, PWSSlot(other_int_to_long)); },
         8},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        EXPECT_EQ(PWXKeptAnswer(kManagerNumber), nullptr);
        EXPECT_EQ(memo_convert("12"), step.value);
        EXPECT_EQ(PWXKeptAnswer(kManagerNumber), fresh_lookup());
        EXPECT_EQ(memo_convert("12"), step.value);
    }

    // An answer a listener may change without the count is never kept.
    Offer offer{fresh_lookup(), kMemoManagerVersion, 0, PWX_MATCH_FULL};
    PWSObject *listener = interface_listener(&offer);
    ASSERT_EQ(PWXRegisterInterfaceListener(registry, nullptr, 0, listener), 0);
    EXPECT_EQ(memo_convert("12"), 8);
    EXPECT_EQ(PWXKeptAnswer(kManagerNumber), nullptr);
    ASSERT_EQ(PWXDeregisterInterfaceListener(registry, nullptr, listener), 0);
    PWSObject_DeleteObject(listener);
    EXPECT_EQ(memo_convert("12"), 8);
    EXPECT_EQ(PWXKeptAnswer(kManagerNumber), fresh_lookup());

    // The answers go with the registry: a new one keeps none of the old one's.
    ASSERT_EQ(PWXShutdown(), 0);
    ASSERT_EQ(PWXInitialize(), 0);
    registry = PWSGetGlobalPWX();
    EXPECT_EQ(PWXKeptAnswer(kManagerNumber), nullptr);
}

std::atomic<int> g_lookups{0};

PWSStatus counting_lookup(PWSObject *registry, const char *name, uint32_t version, int32_t reserved, char **criteria,
                          int32_t count, int16_t *quality, PWSObject **object) {
    g_lookups.fetch_add(1);
    return PWS_PWX_PWXLookupInterface(registry, name, version, reserved, criteria, count, quality, object);
}

// A lookup procedure bound in the registry's slot is called on every stub call: the
// answer kept from the registry's own lookup does not stand for it.
TEST_F(StubMemo, ALookupBoundInTheRegistrysPlaceIsCalledEveryTime) {
    EXPECT_EQ(memo_convert("12"), 12);
    ASSERT_NE(PWXKeptAnswer(kManagerNumber), nullptr);
    PWSProc &slot = registry->vepv->tables[PWS_LEVEL_PWX]->procs[PWS_SLOT_PWXLookupInterface];
    const PWSProc own = slot;
    slot = PWSSlot(counting_lookup);
    g_lookups = 0;
    EXPECT_EQ(PWXKeptAnswer(kManagerNumber), nullptr);
    EXPECT_EQ(memo_convert("12"), 12);
    EXPECT_EQ(memo_convert("12"), 12);
    EXPECT_EQ(g_lookups, 2);
    slot = own;
    EXPECT_EQ(memo_convert("12"), 12);
    EXPECT_EQ(PWXKeptAnswer(kManagerNumber), fresh_lookup());
}

// One thread changes the registry, another calls the stub after each change: it
// reaches the manager of that moment, and the answer it leaves kept serves both.
TEST_F(StubMemo, AStubOnAnotherThreadFollowsRegistrationRemovalAndReRegistration) {
    std::mutex lock;
    std::condition_variable turned;
    int step = 0, answered = 0;
    int32_t values[4] = {};
    bool kept[4] = {};
    std::thread caller([&] {
        for (int k = 1; k <= 4; ++k) {
            std::unique_lock<std::mutex> hold(lock);
            turned.wait(hold, [&] { return step == k; });
            hold.unlock();
            const int32_t v = memo_convert("12");
            const bool same = PWXKeptAnswer(kManagerNumber) == fresh_lookup();
            hold.lock();
            values[k - 1] = v;
            kept[k - 1] = same;
            answered = k;
            turned.notify_all();
        }
    });
    PWSObject *own = nullptr;
    const std::function<void()> changes[] = {
        [] {},
        [&] { own = register_own(); },
        [&] { ASSERT_EQ(PWXDeregisterInterface(registry, own), 0); },
        [&] { own = register_own(0x7E000000u, PWSSlot(other_int_to_long)); },
    };
    const int32_t expected[] = {12, 7, 12, 8};
    for (int k = 1; k <= 4; ++k) {
        changes[k - 1]();
        {
            std::unique_lock<std::mutex> hold(lock);
            step = k;
            turned.notify_all();
            turned.wait(hold, [&] { return answered == k; });
        }
        SCOPED_TRACE(k);
        EXPECT_EQ(values[k - 1], expected[k - 1]);
        EXPECT_TRUE(kept[k - 1]);
        // What the other thread left kept serves this one.
        EXPECT_NE(PWXKeptAnswer(kManagerNumber), nullptr);
        EXPECT_EQ(memo_convert("12"), expected[k - 1]);
    }
    caller.join();
}

}  // namespace
