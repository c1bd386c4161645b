// The registry's event listeners (ascending priority, type 0 after the type, a failing
// listener stopping delivery, ownership) and properties (keys, replacement, and a read
// lock that keeps another thread's write waiting).
#include <atomic>
#include <chrono>
#include <thread>

#include "../../support/pws_thread_wait.h"
#include "registry_fixture.h"

using namespace regtest;

namespace {

using RegistryEvents = RegistryTest;
using RegistryProperties = RegistryTest;

// Sends one event of the given type and returns the notification's status. The status is kept in s
// before the event is deleted, so the event goes even after a failed delivery, and a listener must
// not hold on to its pointer.
PWSStatus send(PWSObject *registry, uint32_t type) {
    PWSObject *event = PWSCreateEvent(registry, nullptr, type);
    PWSStatus s = PWXNotifyListeners(registry, event);
    PWSObject_DeleteObject(event);
    return s;
}

TEST_F(RegistryEvents, ListenersRunInAscendingPriorityThenTypeZero) {
    std::vector<std::string> log;
    EXPECT_EQ(send(registry, 7), 0);  // nobody listens yet
    Heard h30{"30", &log}, h10{"10", &log}, h20{"20", &log}, all{"all", &log};
    // The registrations come in the order 30, 10, 20, so a log in registration order would not
    // pass for one in priority order.
    ASSERT_EQ(PWXRegisterListener(registry, event_listener(&h30), 7, 30), 0);
    ASSERT_EQ(PWXRegisterListener(registry, event_listener(&h10), 7, 10), 0);
    ASSERT_EQ(PWXRegisterListener(registry, event_listener(&h20), 7, 20), 0);
    ASSERT_EQ(PWXRegisterListener(registry, event_listener(&all), 0, 0), 0);
    ASSERT_EQ(send(registry, 7), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"10:7", "20:7", "30:7", "all:7"}));
    log.clear();
    ASSERT_EQ(send(registry, 0), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"all:0"}));
    log.clear();
    ASSERT_EQ(send(registry, 8), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"all:8"}));
}

// Each further listener of equal priority lands right behind the first one: A, then A B, then A C
// B, then A D C B. The failure and the removal below are checked against this order.
TEST_F(RegistryEvents, EqualPrioritiesGoBehindTheFirstAndAFailureStopsDelivery) {
    std::vector<std::string> log;
    Heard a{"A", &log}, b{"B", &log}, c{"C", &log}, d{"D", &log};
    PWSObject *la = event_listener(&a);
    PWSObject *lb = event_listener(&b);
    PWSObject_RegisterDeleteListener(lb, count_delete, 0, 0);
    for (PWSObject *l : {la, lb, event_listener(&c), event_listener(&d)})
        ASSERT_EQ(PWXRegisterListener(registry, l, 24003, 5), 0);
    ASSERT_EQ(send(registry, 24003), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A:24003", "D:24003", "C:24003", "B:24003"}));

    log.clear();
    d.status = 9;
    // D answers 9 but the sender sees -1, so a listener's own status does not get through. C and B
    // stand behind D and hear nothing.
    EXPECT_EQ(send(registry, 24003), -1);
    EXPECT_EQ(log, (std::vector<std::string>{"A:24003", "D:24003"}));
    d.status = 0;

    // Deregistering deletes the listener; a second time is no failure.
    ASSERT_EQ(PWXDeregisterListener(registry, lb, 24003), 0);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(PWXDeregisterListener(registry, lb, 24003), 0);
    // A listens for 24003 and not for 99, so nothing is removed and A still opens the log below.
    EXPECT_EQ(PWXDeregisterListener(registry, la, 99), 0);
    log.clear();
    ASSERT_EQ(send(registry, 24003), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A:24003", "D:24003", "C:24003"}));
}

TEST_F(RegistryProperties, KeysReplacementAndMissingValues) {
    PWSObject *object = plain_object();
    ASSERT_EQ(reg(object, "t.Props", PWS_VERSION_1_0, PWS_VERSION_1_0, 1), 0);
    PWSObject *value = nullptr, *lock = nullptr;
    int32_t seed = TEGetErrorSeed();
    // A value that was never set answers 150 and leaves the error seed as it was, so a caller can
    // probe for a property without causing a record.
    EXPECT_EQ(PWXGetInterfaceProperty(registry, object, "colour", 0, &value, &lock), 150);
    EXPECT_EQ(TEGetErrorSeed(), seed);
    PWSObject *refused = plain_object();
    // A key is a name with number 0 or a null name with a number; both together are refused. The
    // value then stays the caller's, which is why the test deletes it.
    EXPECT_EQ(PWS_PWX_PWXSetInterfaceProperty(registry, object, "colour", 4, refused, nullptr), -1);
    EXPECT_EQ(last_record().message, 107u);
    PWSObject_DeleteObject(refused);

    PWSObject *first = plain_object(), *second = plain_object();
    ASSERT_EQ(PWXSetInterfaceProperty(registry, object, "colour", 0, first, nullptr), 0);
    ASSERT_EQ(PWXSetInterfaceProperty(registry, object, nullptr, 12, second, nullptr), 0);
    ASSERT_EQ(PWXGetInterfaceProperty(registry, object, nullptr, 12, &value, &lock), 0);
    EXPECT_EQ(value, second);
    ASSERT_NE(lock, nullptr);
    // Releasing gives up the read lock and deleting frees the lock object; the caller owes both.
    EXPECT_EQ(PWXReleaseProperty(lock), 0);
    PWSObject_DeleteObject(lock);
    // Deleting the refused object above was counted too, so the counter starts again from 0.
    g_deleted = 0;
    ASSERT_EQ(PWXSetInterfaceProperty(registry, object, "colour", 0, plain_object(), nullptr), 0);
    EXPECT_EQ(g_deleted, 1);  // the first value went

    // A property of an unregistered object: 150 passed up with a record.
    PWSObject *stranger = plain_object();
    EXPECT_EQ(PWS_PWX_PWXSetInterfaceProperty(registry, stranger, "x", 0, nullptr, nullptr), 150);
    EXPECT_EQ(last_record().message, 118u);
    PWSObject_DeleteObject(stranger);
}

TEST_F(RegistryProperties, AReadLockKeepsAnotherThreadsWriteWaiting) {
    PWSObject *object = plain_object();
    ASSERT_EQ(reg(object, "t.Locked", PWS_VERSION_1_0, PWS_VERSION_1_0, 1), 0);
    PWSObject *first = plain_object();
    ASSERT_EQ(PWXSetInterfaceProperty(registry, object, "k", 0, first, nullptr), 0);
    PWSObject *value = nullptr, *lock = nullptr;
    ASSERT_EQ(PWXGetInterfaceProperty(registry, object, "k", 0, &value, &lock), 0);
    ASSERT_EQ(value, first);

    std::atomic<bool> written{false};
    std::atomic<pid_t> writing{0};
    PWSObject *replacement = plain_object();
    // Up to the join the test uses EXPECT, not ASSERT: a failing ASSERT returns at once, and
    // destroying a std::thread that is still joinable ends the process.
    std::thread writer([&] {
        // The id is published before the write, because the write blocks and the main thread needs
        // the id to watch for that.
        writing = pwstest::ThisThreadId();
        EXPECT_EQ(PWXSetInterfaceProperty(registry, object, "k", 0, replacement, nullptr), 0);
        written = true;
    });
    EXPECT_TRUE(pwstest::WaitUntilBlocked(writing));
    EXPECT_FALSE(written.load());  // still waiting for the reader
    EXPECT_EQ(PWSObject_GetProperty(value, "probe", &value), 150);  // the value is still alive
    // The release has to come before the join: the writer waits for this lock, so joining first
    // would hang.
    EXPECT_EQ(PWXReleaseProperty(lock), 0);
    PWSObject_DeleteObject(lock);
    writer.join();
    EXPECT_TRUE(written.load());
    ASSERT_EQ(PWXGetInterfaceProperty(registry, object, "k", 0, &value, &lock), 0);
    EXPECT_EQ(value, replacement);
    PWXReleaseProperty(lock);
    PWSObject_DeleteObject(lock);
}

}  // namespace
