// A global looked up again is answered from what the thread was told last: every
// answer must be the one the registry's general lookup gives, after every kind of
// change, in this thread and after another thread's change.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tess_err.h"
#include "tess_glbl.h"
#include "tessglbl/tg_globals.h"
#include "tg_fixture.h"

namespace {

class RememberedLookupTest : public tgtest::FreshRegistry {};

enum class Step { Register, DeRegister, Shutdown, Initialize };

// Keys 5 and 13 share a row of the remembered answers, 2700 and 2701 are the event
// channel's, 0 is never a key.
constexpr uint32_t kKeys[] = {5, 13, 6, TG_KEY_EXTERNAL_CODE, TG_KEY_APP_CONFIG_FILE, 0};

void expect_same_answers(const char *after) {
    for (uint32_t key : kKeys) {
        // Asked twice: the first may fill the row, the second is answered from it.
        for (int round = 0; round < 2; ++round) {
            uintptr_t general = 99, fast = 98;
            uint64_t changes = 0;
            const int16_t expected = key ? tg_look_up_global_locked(key, &general, &changes) : TE_MSG_INVALID_PARAMETERS;
            if (!key) general = 0;
            EXPECT_EQ(expected, TGLookUpGlobal(0, key, &fast)) << after << ", key " << key;
            EXPECT_EQ(general, fast) << after << ", key " << key;
        }
    }
}

TEST_F(RememberedLookupTest, EveryAnswerIsTheGeneralLookups) {
    struct Case {
        Step step;
        uint32_t key;
        uintptr_t value;
        const char *what;
    } const cases[] = {
        {Step::Register, 5, 1, "a new global"},
        {Step::Register, 5, 2, "a global given another value"},
        {Step::Register, 13, 3, "a global of the same row"},
        {Step::Register, 6, 4, "another global"},
        {Step::DeRegister, 5, 0, "a global removed (the last entry takes its place)"},
        {Step::Register, TG_KEY_EXTERNAL_CODE, 7, "the channel's state"},
        {Step::Register, TG_KEY_APP_CONFIG_FILE, 8, "the configuration file"},
        {Step::Register, TG_KEY_EXTERNAL_CODE, 9, "the channel's state replaced"},
        {Step::Shutdown, 0, 0, "the registry ended"},
        {Step::Initialize, 0, 0, "the registry started again, empty"},
        {Step::Register, 13, 10, "a global of the new registry"},
        {Step::DeRegister, 13, 0, "its removal"},
    };
    expect_same_answers("the start");
    for (const Case &c : cases) {
        switch (c.step) {
        case Step::Register: ASSERT_EQ(0, TGRegisterGlobal(0, c.key, c.value)) << c.what; break;
        case Step::DeRegister: ASSERT_EQ(0, TGDeRegisterGlobal(0, c.key)) << c.what; break;
        case Step::Shutdown:
            TEShutdown(0);
            TGShutdown();
            break;
        case Step::Initialize: ASSERT_EQ(0, TGInitialize()) << c.what; break;
        }
        expect_same_answers(c.what);
    }
    // A lookup without room for the answer is refused, as the general way refuses it.
    EXPECT_EQ(TE_MSG_INVALID_PARAMETERS, TGLookUpGlobal(0, 6, nullptr));
    ASSERT_EQ(0, TEInitialize(0));
}

// Another thread's changes: values only grow while they are changed, and once the
// change that removed the global is seen to have happened, no lookup finds it.
TEST_F(RememberedLookupTest, AnotherThreadsChangeIsSeen) {
    constexpr uint32_t kKey = 40;
    constexpr uintptr_t kLast = 2000;
    std::atomic<bool> removed{false};
    std::vector<std::thread> readers;
    std::atomic<int> failures{0};
    for (int i = 0; i < 2; ++i)
        readers.emplace_back([&] {
            uintptr_t last = 0;
            for (;;) {
                const bool gone = removed.load(std::memory_order_acquire);
                uintptr_t value = 0;
                const int16_t status = TGLookUpGlobal(0, kKey, &value);
                if (status == 0 && (value < last || gone)) ++failures;
                if (status == 0) last = value;
                if (status != 0 && status != TG_MSG_NO_SUCH_GLOBAL) ++failures;
                if (gone) break;
            }
        });
    for (uintptr_t v = 1; v <= kLast; ++v) ASSERT_EQ(0, TGRegisterGlobal(0, kKey, v));
    ASSERT_EQ(0, TGDeRegisterGlobal(0, kKey));
    removed.store(true, std::memory_order_release);
    for (auto &t : readers) t.join();
    EXPECT_EQ(0, failures.load());
}

}  // namespace
