// Repeated lookups: each answers what a fresh one would after every kind of change,
// listeners and criteria handlers are asked every time, an answer the registry vouches
// for (PWXRecallLookup, which the global stubs keep) is one that holds under the change
// count it gives, and a lookup that starts after a deregistration on another thread
// has returned never names the deregistered object.
#include <atomic>
#include <thread>
#include <vector>

#include "registry_fixture.h"

using namespace regtest;

namespace {

constexpr uint32_t kRemV1 = PWS_VERSION_1_0;
constexpr uint32_t kRemV11 = PWS_VERSION_1_1;

using RememberedLookup = RegistryTest;

TEST_F(RememberedLookup, RepeatedLookupsFollowEveryChangeOfTheRegistry) {
    PWSObject *a = plain_object();
    ASSERT_EQ(reg(a, "t.Rem", kRemV1, kRemV1, 1), 0);
    EXPECT_EQ(find("t.Rem", kRemV1), a);
    EXPECT_EQ(find("t.Rem", kRemV1), a);
    EXPECT_EQ(find("t.Rem", kRemV11), nullptr);

    // A later registration of a higher version takes over; its deregistration hands back.
    PWSObject *b = plain_object();
    ASSERT_EQ(reg(b, "t.Rem", kRemV11, kRemV1, 1), 0);
    EXPECT_EQ(find("t.Rem", kRemV1), b);
    EXPECT_EQ(find("t.Rem", kRemV11), b);
    ASSERT_EQ(PWXDeregisterInterface(registry, b), 0);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(find("t.Rem", kRemV1), a);
    EXPECT_EQ(find("t.Rem", kRemV11), nullptr);

    // The record's versions change between lookups.
    ASSERT_EQ(PWXSetInterfaceVersion(registry, a, kRemV11), 0);
    ASSERT_EQ(PWXSetMinInterfaceVersion(registry, a, kRemV11), 0);
    EXPECT_EQ(find("t.Rem", kRemV1), nullptr);
    EXPECT_EQ(find("t.Rem", kRemV11), a);

    // Registered again under its name with other versions: the new record serves.
    ASSERT_EQ(reg(a, "t.Rem", kRemV1, kRemV1, 2), 0);
    EXPECT_EQ(find("t.Rem", kRemV1), a);
    EXPECT_EQ(find("t.Rem", kRemV11), nullptr);

    ASSERT_EQ(PWXDeregisterInterface(registry, a), 0);
    EXPECT_EQ(find("t.Rem", kRemV1), nullptr);

    // A name never registered, found missing, then registered.
    EXPECT_EQ(find("t.Later", kRemV1), nullptr);
    PWSObject *c = plain_object();
    ASSERT_EQ(reg(c, "t.Later", kRemV1, kRemV1, 1), 0);
    EXPECT_EQ(find("t.Later", kRemV1), c);

    // A new registry after a shut-down knows nothing of the old one's answers.
    ASSERT_EQ(PWXShutdown(), 0);
    ASSERT_EQ(PWXInitialize(), 0);
    registry = PWSGetGlobalPWX();
    EXPECT_EQ(find("t.Later", kRemV1), nullptr);
}

TEST_F(RememberedLookup, ListenersAndCriteriaHandlersAreAskedEveryTime) {
    PWSObject *plain = plain_object();
    ASSERT_EQ(reg(plain, "t.Ask", kRemV1, kRemV1, 1), 0);
    PWSObject *offered1 = plain_object(), *offered2 = plain_object();
    Offer offer{offered1, kRemV11, 0, PWX_MATCH_FULL};
    PWSObject *listener = interface_listener(&offer);

    struct Case {
        const char *name;  // NULL: the global list
    };
    for (const Case &c : {Case{"t.Ask"}, Case{nullptr}}) {
        SCOPED_TRACE(c.name ? c.name : "global");
        offer = Offer{offered1, kRemV11, 0, PWX_MATCH_FULL};
        EXPECT_EQ(find("t.Ask", kRemV1), plain);
        ASSERT_EQ(PWXRegisterInterfaceListener(registry, c.name, 0, listener), 0);
        EXPECT_EQ(find("t.Ask", kRemV1), offered1);
        // The listener changes its mind without the registry changing.
        offer.object = offered2;
        EXPECT_EQ(find("t.Ask", kRemV1), offered2);
        EXPECT_EQ(offer.calls, 2);
        ASSERT_EQ(PWXDeregisterInterfaceListener(registry, c.name, listener), 0);
        EXPECT_EQ(find("t.Ask", kRemV1), plain);
        EXPECT_EQ(offer.calls, 2);
    }

    HandlerAnswer answer{PWX_MATCH_FULL, 5};
    PWSObject *handler = criteria_handler(&answer);
    PWSObject *handled = plain_object();
    ASSERT_EQ(reg(handled, "t.Handled", kRemV1, kRemV1, 1, {}, handler), 0);
    EXPECT_EQ(find("t.Handled", kRemV1, {"x"}), handled);
    answer.answer = PWX_MATCH_NONE;
    EXPECT_EQ(find("t.Handled", kRemV1, {"x"}), nullptr);
    EXPECT_EQ(answer.calls, 2);

    PWSObject_DeleteObject(handler);
    PWSObject_DeleteObject(listener);
    PWSObject_DeleteObject(offered1);
    PWSObject_DeleteObject(offered2);
}

// What the registry vouches for: only its own lookup's answer, only one found without
// asking anybody, under the count that stands; any change moves the count.
TEST_F(RememberedLookup, TheRegistryVouchesOnlyForAnswersThatHoldUnderItsCount) {
    const PWSProc own = reinterpret_cast<PWSProc>(&PWS_PWX_PWXLookupInterface);
    PWSObject *a = plain_object();
    ASSERT_EQ(reg(a, "t.Vouch", kRemV1, kRemV1, 1), 0);
    PWSObject *offered = plain_object();
    Offer offer{offered, kRemV11, 0, PWX_MATCH_FULL};
    PWSObject *listener = interface_listener(&offer);

    const uint64_t before = PWXGetRegistryChanges();
    PWSObject *object = nullptr;
    EXPECT_EQ(PWXRecallLookup(own, "t.Vouch", kRemV1, &object), before);
    EXPECT_EQ(object, a);

    struct Case {
        const char *label;
        PWSProc lookup;
        const char *name;
        uint32_t version;
    };
    for (const Case &c : {Case{"another lookup procedure", reinterpret_cast<PWSProc>(&plain_object), "t.Vouch", kRemV1},
                          Case{"a version nobody serves", own, "t.Vouch", kRemV11},
                          Case{"a name never registered", own, "t.Never", kRemV1},
                          Case{"no name", own, nullptr, kRemV1}}) {
        SCOPED_TRACE(c.label);
        object = a;
        EXPECT_EQ(PWXRecallLookup(c.lookup, c.name, c.version, &object), 0u);
        EXPECT_EQ(object, nullptr);
    }

    // A listener may answer differently every time: nothing is vouched for meanwhile.
    for (const char *listened : {"t.Vouch", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(listened ? listened : "global");
        ASSERT_EQ(PWXRegisterInterfaceListener(registry, listened, 0, listener), 0);
        object = a;
        EXPECT_EQ(PWXRecallLookup(own, "t.Vouch", kRemV1, &object), 0u);
        EXPECT_EQ(object, nullptr);
        ASSERT_EQ(PWXDeregisterInterfaceListener(registry, listened, listener), 0);
    }
    EXPECT_EQ(offer.calls, 0);

    const uint64_t after = PWXGetRegistryChanges();
    EXPECT_GT(after, before);
    EXPECT_EQ(PWXRecallLookup(own, "t.Vouch", kRemV1, &object), after);
    EXPECT_EQ(object, a);
    ASSERT_EQ(PWXDeregisterInterface(registry, a), 0);
    EXPECT_EQ(PWXRecallLookup(own, "t.Vouch", kRemV1, &object), 0u);
    EXPECT_NE(PWXGetRegistryChanges(), after);

    PWSObject_DeleteObject(listener);
    PWSObject_DeleteObject(offered);
}

// Readers look the name up without pause while a writer registers and deregisters
// objects under it.  After each deregistration the writer waits until every reader
// has made one lookup started after it returned; each of those must find nothing.
TEST_F(RememberedLookup, NoLookupStartedAfterADeregistrationFindsItsObject) {
    constexpr int kReaders = 3;
    constexpr int kRounds = 200;
    std::atomic<int> phase{0};  // odd: registered; even: deregistered
    std::atomic<bool> stop{false};
    std::atomic<int> acks[kReaders];
    std::atomic<int> stale{0};
    for (auto &a : acks) a.store(0);

    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
        readers.emplace_back([&, i] {
            while (!stop.load()) {
                const int seen = phase.load();
                int16_t quality = -1;
                PWSObject *found = nullptr;
                if (PWXLookupInterface(registry, "t.Churn", kRemV1, 0, nullptr, 0, &quality, &found) != 0) {
                    stale.fetch_add(1);
                    continue;
                }
                if (seen % 2 == 0 && acks[i].load() < seen) {
                    if (found) stale.fetch_add(1);
                    acks[i].store(seen);
                }
            }
        });
    }

    for (int round = 0; round < kRounds; ++round) {
        PWSObject *object = plain_object();
        if (reg(object, "t.Churn", kRemV1, kRemV1, 1) != 0) {
            ADD_FAILURE() << "registration failed in round " << round;
            break;
        }
        phase.store(2 * round + 1);
        // Let the readers meet the registration for a moment.
        std::this_thread::yield();
        if (PWXDeregisterInterface(registry, object) != 0) {
            ADD_FAILURE() << "deregistration failed in round " << round;
            break;
        }
        phase.store(2 * round + 2);
        for (auto &a : acks)
            while (a.load() < 2 * round + 2) std::this_thread::yield();
    }
    stop.store(true);
    for (auto &t : readers) t.join();
    EXPECT_EQ(stale.load(), 0);
    EXPECT_EQ(g_deleted, kRounds);
}

}  // namespace
