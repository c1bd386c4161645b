// Registration and lookup: start-up and shut-down, the best match by version, score
// and registration order, literal criteria with wildcards, criteria handlers,
// interface listeners, deregistration, the accessors and the name and instance lists,
// and a lookup that waits while another holds the name.
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "../../support/pws_thread_wait.h"
#include "registry_fixture.h"

using namespace regtest;

namespace {

// The range checks need V1 to lie below V11: t.Range spans from one to the other, and V11 + 1 has
// to fall outside it.
constexpr uint32_t V1 = PWS_VERSION_1_0;
constexpr uint32_t V11 = PWS_VERSION_1_1;

using Registry = RegistryTest;

// The fixture has already started the registry, so the first call here is a second start: it
// succeeds and keeps the same object. Starts are not counted, since after these two a single
// shut-down leaves no global registry.
TEST_F(Registry, StartsOnceFindsItselfAndStartsAgainAfterShutDown) {
    EXPECT_EQ(PWXInitialize(), 0);
    EXPECT_EQ(PWSGetGlobalPWX(), registry);
    EXPECT_EQ(find(PWS_IFACE_PWX, V1), registry);
    // The registry is listed in itself under its own interface name, yet it refuses to be taken
    // out.
    EXPECT_EQ(PWXDeregisterInterface(registry, registry), -1);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);

    PWSObject *object = plain_object();
    ASSERT_EQ(reg(object, "t.A", V1, V1, V1), 0);
    ASSERT_EQ(PWXShutdown(), 0);
    EXPECT_EQ(PWSGetGlobalPWX(), nullptr);
    EXPECT_EQ(g_deleted, 1);

    // The restart is also needed for TearDown, which expects its own shut-down to succeed. The
    // member registry is fetched again because the old pointer died with the first registry.
    ASSERT_EQ(PWXInitialize(), 0);
    registry = PWSGetGlobalPWX();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(find("t.A", V1), nullptr);
    EXPECT_EQ(find(PWS_IFACE_PWX, V1), registry);
}

// Asked for version 5, a and c match literally in full, while b reaches version 7 but its handler
// answers partial. The full match wins over the higher version. Between a and c the earlier a
// stays, although c has implementation 20 against 10; in t.Tie, where no partial match is
// registered between the two, the higher implementation wins. A change to the ranking has to keep
// both results.
TEST_F(Registry, CriteriaScenarioKeepsTheEarlierFullMatchOverAHigherPartialVersion) {
    HandlerAnswer partial{PWX_MATCH_PARTIAL, 1, 0, 0};
    PWSObject *handler = criteria_handler(&partial);
    PWSObject *a = plain_object(), *b = plain_object(), *c = plain_object();
    ASSERT_EQ(reg(a, "t.Parser", 5, 1, 10, {"text/plain"}), 0);
    ASSERT_EQ(reg(b, "t.Parser", 7, 1, 10, {}, handler), 0);
    ASSERT_EQ(reg(c, "t.Parser", 5, 1, 20, {"text/plain"}), 0);
    int16_t quality = 0;
    EXPECT_EQ(find("t.Parser", 5, {"text/plain"}, &quality), a);
    EXPECT_EQ(quality, PWX_MATCH_FULL);
    // The handler belongs to b alone, so one lookup asks it once; a and c are settled by their
    // literal criteria.
    EXPECT_EQ(partial.calls, 1);
    // Asked for version 7 only B serves: a partial match.
    EXPECT_EQ(find("t.Parser", 7, {"text/plain"}, &quality), b);
    // The ranges of a and c end at 5, which leaves b, whose range is 1 to 7.
    EXPECT_EQ(quality, PWX_MATCH_PARTIAL);
    PWSObject_DeleteObject(handler);
}

// With criteria, implementation 9 beats 1, so second displaces first; third also has 9 and does
// not displace second, so a later registration needs a strictly higher number. Without criteria
// the implementation version plays no part and first stays.
TEST_F(Registry, EqualVersionsWithoutCriteriaKeepTheEarliestWithCriteriaTheHigherImplementation) {
    PWSObject *first = plain_object(), *second = plain_object(), *third = plain_object();
    ASSERT_EQ(reg(first, "t.Tie", V1, V1, 1, {"text/plain"}), 0);
    ASSERT_EQ(reg(second, "t.Tie", V1, V1, 9, {"text/plain"}), 0);
    ASSERT_EQ(reg(third, "t.Tie", V1, V1, 9, {"text/plain"}), 0);
    EXPECT_EQ(find("t.Tie", V1), first);  // registrations with criteria serve lookups without
    EXPECT_EQ(find("t.Tie", V1, {"text/plain"}), second);
}

TEST_F(Registry, CriteriaMatchAsCaseSensitiveWildcardsPositionByPosition) {
    struct Case {
        std::vector<const char *> registered, asked;
        bool match;
    } cases[] = {
        {{"text/plain"}, {"*"}, true},
        {{"text/html"}, {"text/*"}, true},
        {{"image/png"}, {"text/*"}, false},
        {{""}, {""}, false},
        {{"text/plain"}, {""}, false},
        {{"text/plain"}, {"Text/plain"}, false},
        {{"text/plain"}, {"text/plain"}, true},
        {{"MIME"}, {"MIME", "text"}, false},
        {{"MIME", "text", "plain"}, {"MIME", "text", "p*"}, true},
        {{"MIME", "text", "plain"}, {"MIME", "*", "html"}, false},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case gets a name of its own, t.Wild0 to t.Wild9, so that an object registered for
        // an earlier case cannot answer a later one.
        std::string name = "t.Wild" + std::to_string(n++);
        PWSObject *object = plain_object();
        ASSERT_EQ(reg(object, name.c_str(), V1, V1, V1, c.registered), 0);
        EXPECT_EQ(find(name.c_str(), V1, c.asked) == object, c.match) << name;
    }
    // A registration without criteria and without handler never serves a lookup with criteria.
    PWSObject *bare = plain_object();
    ASSERT_EQ(reg(bare, "t.Bare", V1, V1, V1), 0);
    EXPECT_EQ(find("t.Bare", V1, {"*"}), nullptr);
    EXPECT_EQ(find("t.Bare", V1), bare);
}

// The arguments of reg are the version first and the minimum second, and both ends belong to the
// range: t.Range serves V1 and V11 but not V11 + 1.
TEST_F(Registry, VersionRangesAreHonoured) {
    PWSObject *wide = plain_object(), *newer = plain_object(), *upside = plain_object();
    ASSERT_EQ(reg(wide, "t.Range", V11, V1, V1), 0);
    ASSERT_EQ(reg(newer, "t.Newer", V11, V11, V1), 0);
    // The minimum lies above the version, so the range is empty. Registering it succeeds all the
    // same, but neither version finds it.
    ASSERT_EQ(reg(upside, "t.Upside", V1, V11, V1), 0);
    EXPECT_EQ(find("t.Range", V1), wide);
    EXPECT_EQ(find("t.Range", V11), wide);
    EXPECT_EQ(find("t.Range", V11 + 1), nullptr);
    EXPECT_EQ(find("t.Newer", V1), nullptr);
    EXPECT_EQ(find("t.Newer", V11), newer);
    EXPECT_EQ(find("t.Upside", V1), nullptr);
    EXPECT_EQ(find("t.Upside", V11), nullptr);
    EXPECT_EQ(find("t.Nobody", V1), nullptr);
}

TEST_F(Registry, InterfaceListenersOfferObjectsAndCompete) {
    PWSObject *registered = plain_object();
    ASSERT_EQ(reg(registered, "t.Offered", V1, V1, 5), 0);
    PWSObject *offered = plain_object();
    Offer same{offered, V1, 0, PWX_MATCH_FULL};
    PWSObject *listener = interface_listener(&same);
    ASSERT_EQ(PWXRegisterInterfaceListener(registry, "t.Offered", 0, listener), 0);
    // Equal version: a registration found without criteria scores 0, so the listener
    // needs a higher score.
    EXPECT_EQ(find("t.Offered", V1), registered);
    same.score = 1;
    EXPECT_EQ(find("t.Offered", V1), offered);
    same.score = 0;
    same.version = V11;  // a higher version wins whatever the range asked
    EXPECT_EQ(find("t.Offered", V1), offered);
    // Three lookups made three calls, so the listener was asked in the first one too, although the
    // registered object won it.
    EXPECT_EQ(same.calls, 3);

    // Registered twice, asked twice; one deregistration takes one occurrence.
    ASSERT_EQ(PWXRegisterInterfaceListener(registry, "t.Offered", 0, listener), 0);
    // The object found does not matter here; the lookup is made for its calls, which go from 3 to
    // 5 because the listener is on the list twice.
    find("t.Offered", V1);
    EXPECT_EQ(same.calls, 5);
    PWSObject **listeners = nullptr;
    int32_t count = 0;
    ASSERT_EQ(PWXGetInterfaceListeners(registry, "t.Offered", &listeners, &count), 0);
    EXPECT_EQ(count, 2);
    // The list is the caller's to free, the listeners in it are not.
    cp_free(listeners);
    ASSERT_EQ(PWXDeregisterInterfaceListener(registry, "t.Offered", listener), 0);
    find("t.Offered", V1);
    EXPECT_EQ(same.calls, 6);
    ASSERT_EQ(PWXDeregisterInterfaceListener(registry, "t.Offered", listener), 0);
    // No occurrence is left by now, and deregistering once more still answers 0.
    ASSERT_EQ(PWXDeregisterInterfaceListener(registry, "t.Offered", listener), 0);
    EXPECT_EQ(find("t.Offered", V1), registered);

    // An offer of version 0 and score 0 never beats the empty best: no match.
    Offer zero{offered, 0, 0, PWX_MATCH_FULL};
    PWSObject *nothing = interface_listener(&zero);
    ASSERT_EQ(PWXRegisterInterfaceListener(registry, "t.Zero", 0, nothing), 0);
    int16_t zeroQuality = 0;
    EXPECT_EQ(find("t.Zero", V1, {}, &zeroQuality), nullptr);
    EXPECT_EQ(zeroQuality, PWX_MATCH_NONE);
    // The listener was asked, so the missing result comes from its offer losing and not from its
    // being passed over.
    EXPECT_EQ(zero.calls, 1);
    ASSERT_EQ(PWXDeregisterInterfaceListener(registry, "t.Zero", nothing), 0);
    EXPECT_EQ(PWSObject_DeleteObject(nothing), 0);  // an interface listener stays its registrant's

    // A global listener is asked for every name; one listening for a name makes it known.
    Offer partial{offered, V1, 0, PWX_MATCH_PARTIAL};
    PWSObject *global = interface_listener(&partial);
    ASSERT_EQ(PWXRegisterInterfaceListener(registry, nullptr, 0, global), 0);
    int16_t quality = 0;
    // Nothing is registered under this name, so the partial offer has no rival and its quality is
    // handed on as it is.
    EXPECT_EQ(find("t.Anything", V1, {"x"}, &quality), offered);
    EXPECT_EQ(quality, PWX_MATCH_PARTIAL);
    ASSERT_EQ(PWXDeregisterInterfaceListener(registry, nullptr, global), 0);

    Offer none;
    PWSObject *quiet = interface_listener(&none);
    // This listener offers no object; it is there to bring the name into the list.
    ASSERT_EQ(PWXRegisterInterfaceListener(registry, "t.OnlyListened", 0, quiet), 0);
    char **names = nullptr;
    ASSERT_EQ(PWXGetInterfaceNameList(registry, &names, &count), 0);
    bool listed = false;
    for (int32_t i = 0; i < count; ++i) {
        listed = listed || std::strcmp(names[i], "t.OnlyListened") == 0;
        // Both the strings and the array that holds them are the caller's to free.
        cp_free(names[i]);
    }
    cp_free(names);
    EXPECT_TRUE(listed);

    // A failing listener ends the lookup with its status.
    none.status = 5;
    PWSObject *object = &*registered;
    int16_t q = 0;
    // The listener answers 5 and the lookup returns -1. The method is called directly here, and
    // the record's location is checked as 521.
    EXPECT_EQ(PWS_PWX_PWXLookupInterface(registry, "t.OnlyListened", V1, 0, nullptr, 0, &q, &object), -1);
    EXPECT_EQ(last_record(TE_ERRORINFO).location, 521u);
    ASSERT_EQ(PWXDeregisterInterfaceListener(registry, "t.OnlyListened", quiet), 0);
    // Each listener was deregistered before this point, so the registry no longer asks it. The
    // offered object was never registered, so it too is still the test's to delete.
    for (PWSObject *o : {listener, global, quiet, offered}) PWSObject_DeleteObject(o);
}

// A missing name, version 0, a count without a list and a list with count 0 are each refused. A
// count of -1 with a list is accepted and simply finds nothing, as t.X is not registered.
TEST_F(Registry, LookupRefusesInconsistentArguments) {
    int16_t q = 0;
    PWSObject *object = nullptr;
    char *criteria[] = {const_cast<char *>("x")};
    EXPECT_EQ(PWS_PWX_PWXLookupInterface(registry, nullptr, V1, 0, nullptr, 0, &q, &object), -1);
    EXPECT_EQ(PWS_PWX_PWXLookupInterface(registry, "t.X", 0, 0, nullptr, 0, &q, &object), -1);
    EXPECT_EQ(PWS_PWX_PWXLookupInterface(registry, "t.X", V1, 0, nullptr, 1, &q, &object), -1);
    EXPECT_EQ(PWS_PWX_PWXLookupInterface(registry, "t.X", V1, 0, criteria, 0, &q, &object), -1);
    EXPECT_EQ(last_record().message, 107u);
    EXPECT_EQ(PWS_PWX_PWXLookupInterface(registry, "t.X", V1, 0, criteria, -1, &q, &object), 0);
    EXPECT_EQ(q, PWX_MATCH_NONE);
}

TEST_F(Registry, RegistrationRulesAndDeregistration) {
    PWSObject *object = plain_object();
    ASSERT_EQ(reg(object, "t.One", V1, V1, 1), 0);
    // The same name again replaces the record and keeps the object.
    ASSERT_EQ(reg(object, "t.One", V11, V1, 2), 0);
    uint32_t version = 0;
    ASSERT_EQ(PWXGetInterfaceVersion(registry, object, &version), 0);
    EXPECT_EQ(version, V11);
    // The object is the same in both registrations, so replacing its record must not delete it.
    EXPECT_EQ(g_deleted, 0);
    // A second name is refused.
    EXPECT_EQ(reg(object, "t.Two", V1, V1, 1), -1);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
    EXPECT_EQ(find("t.Two", V1), nullptr);
    // A NULL criterion is refused with its position.
    PWSObject *other = plain_object();
    std::vector<const char *> withNull = {"a", nullptr};
    EXPECT_EQ(reg(other, "t.Null", V1, V1, 1, withNull), -1);
    Record r = last_record(TE_ERROR);
    EXPECT_EQ(r.message, 501u);
    // The position counts from 0: the null is the second entry, so the text is "1".
    EXPECT_EQ(r.text, "1");

    ASSERT_EQ(PWXDeregisterInterface(registry, object), 0);
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(find("t.One", V1), nullptr);
    EXPECT_EQ(PWXDeregisterInterface(registry, object), -1);  // the stub passes 500 up
    EXPECT_EQ(PWS_PWX_PWXDeregisterInterface(registry, other), -1);
    EXPECT_EQ(last_record().message, 500u);
    // The refused registration never took ownership, so this object is still the test's to delete.
    PWSObject_DeleteObject(other);
    // The name stays known after its last registration went.
    char **names = nullptr;
    int32_t count = 0;
    ASSERT_EQ(PWXGetInterfaceNameList(registry, &names, &count), 0);
    bool listed = false;
    for (int32_t i = 0; i < count; ++i) {
        listed = listed || std::strcmp(names[i], "t.One") == 0;
        cp_free(names[i]);
    }
    cp_free(names);
    EXPECT_TRUE(listed);
}

// Registration refuses a null criterion, but PWXSetInterfaceCriteriaList accepts one, which is how
// the gap gets in. The first criterion "a" matches, so the comparison reaches the gap, where even
// "*" fails. The lookup itself still answers 0, as find checks, and leaves the record of the
// refused comparison behind.
TEST_F(Registry, ACriterionMadeMissingNeverMatchesAndEachComparisonIsRefused) {
    PWSObject *object = plain_object();
    ASSERT_EQ(reg(object, "t.Gap", V1, V1, 1, {"a", "b"}), 0);
    const char *gap[] = {"a", nullptr};
    ASSERT_EQ(PWXSetInterfaceCriteriaList(registry, object, const_cast<char **>(gap), 2), 0);
    for (const char *asked : {"*", "b"}) {
        // Cleared in each round, so that the record read below comes from this round's lookup.
        TEClearError(theGlobalSystem);
        int16_t quality = 0;
        EXPECT_EQ(find("t.Gap", V1, {"a", asked}, &quality), nullptr) << asked;
        EXPECT_EQ(quality, PWX_MATCH_NONE);
        const Record r = last_record(TE_ERROR);
        EXPECT_EQ(r.message, 107u) << asked;
        EXPECT_EQ(r.location, PWS_FN_TUCSMatchWildcards) << asked;
    }
    // A lookup without criteria does not compare, and finds it.
    TEClearError(theGlobalSystem);
    EXPECT_EQ(find("t.Gap", V1), object);
    EXPECT_EQ(TEIsError(), -1);
}

TEST_F(Registry, AccessorsReadAndWriteTheRecordTheNextLookupUses) {
    PWSObject *object = plain_object();
    ASSERT_EQ(reg(object, "t.Acc", V1, V1, 3, {"a", "b"}), 0);
    char *name = nullptr;
    ASSERT_EQ(PWXGetInterfaceName(registry, object, &name), 0);
    EXPECT_STREQ(name, "t.Acc");
    // The name is handed out as memory of the caller's own, to be freed with cp_free.
    cp_free(name);
    char **criteria = nullptr;
    int32_t count = 0;
    ASSERT_EQ(PWXGetInterfaceCriteriaList(registry, object, &criteria, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(criteria[1], "b");
    for (int32_t i = 0; i < count; ++i) cp_free(criteria[i]);
    cp_free(criteria);

    ASSERT_EQ(PWXSetInterfaceFlags(registry, object, 77), 0);
    ASSERT_EQ(PWXSetInterfaceImplementationVersion(registry, object, 9), 0);
    // The minimum is raised first, so for a moment it is above the version. The setter accepts
    // that, and the next line closes the gap at V11 to V11.
    ASSERT_EQ(PWXSetMinInterfaceVersion(registry, object, V11), 0);
    ASSERT_EQ(PWXSetInterfaceVersion(registry, object, V11), 0);
    uint32_t value = 0;
    ASSERT_EQ(PWXGetInterfaceFlags(registry, object, &value), 0);
    EXPECT_EQ(value, 77u);
    ASSERT_EQ(PWXGetInterfaceImplementationVersion(registry, object, &value), 0);
    EXPECT_EQ(value, 9u);
    // V1 now lies below the raised minimum, so the object that was registered for it is no longer
    // found.
    EXPECT_EQ(find("t.Acc", V1), nullptr);
    EXPECT_EQ(find("t.Acc", V11), object);

    const char *single[] = {"c"};
    // The new list replaces the old one whole: the count drops from 2 to 1, and the former pair no
    // longer matches.
    ASSERT_EQ(PWXSetInterfaceCriteriaList(registry, object, const_cast<char **>(single), 1), 0);
    EXPECT_EQ(find("t.Acc", V11, {"a", "b"}), nullptr);
    EXPECT_EQ(find("t.Acc", V11, {"c"}), object);

    PWSObject *stranger = plain_object();
    EXPECT_EQ(PWS_PWX_PWXGetInterfaceFlags(registry, stranger, &value), -1);
    EXPECT_EQ(last_record().message, 500u);
    PWSObject_DeleteObject(stranger);

    // Instances by version: 0 lists all.
    PWSObject *old = plain_object();
    // By now object serves V11 alone and old serves V1 alone, so the filter for V1 below leaves
    // one of the two; the unfiltered list keeps the order of registration.
    ASSERT_EQ(reg(old, "t.Acc", V1, V1, 1), 0);
    PWSObject **objects = nullptr;
    ASSERT_EQ(PWXGetInterfaceInstances(registry, "t.Acc", 0, &objects, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(objects[0], object);
    EXPECT_EQ(objects[1], old);
    cp_free(objects);
    ASSERT_EQ(PWXGetInterfaceInstances(registry, "t.Acc", V1, &objects, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(objects[0], old);
    cp_free(objects);
    ASSERT_EQ(PWXGetInterfaceInstances(registry, "t.None", 0, &objects, &count), 0);
    EXPECT_EQ(count, 0);
    // An unknown name is no failure, and as the list is null there is nothing to free.
    EXPECT_EQ(objects, nullptr);
}

// A criteria handler that runs while its lookup holds the name: another thread's lookup of
// the name waits for it, and a lookup the handler makes itself on the same thread does not.
struct BlockingHandler {
    PWSObject *registry = nullptr;
    PWSObject *seen = nullptr;  // what the handler's own lookup of the name found
    // A promise can be set once, so the handler may run for a single lookup; a second run would
    // throw at set_value.
    std::promise<void> entered;
    std::shared_future<void> release;
};

PWSStatus blocking_proc(PWSObject *self, PWSObject *, uint32_t, int32_t, char **, int32_t, uint32_t *score,
                        int16_t *answer) {
    auto *b = context_of<BlockingHandler>(self, 2);
    int16_t quality = 0;
    // This lookup passes no criteria, so it does not call the handler; with criteria it would come
    // back here without end. It also finishes before entered is set, so the main thread can read
    // seen once that wait is over.
    PWXLookupInterface(b->registry, "t.Held", V1, 0, nullptr, 0, &quality, &b->seen);
    b->entered.set_value();
    // The name stays held for as long as this wait lasts, which is until the test sets go.
    b->release.wait();
    *score = 1;
    *answer = PWX_MATCH_FULL;
    return 0;
}

// One lookup is parked inside its handler and keeps the name, a second is seen to block on it,
// then go lets the first finish and the second follow. The checks between starting the holder and
// setting go use EXPECT: a failing ASSERT would return early, and the destructor of holder would
// wait for a handler nobody releases.
TEST_F(Registry, LookupWaitsWhileAnotherHoldsTheName) {
    std::promise<void> go;
    BlockingHandler blocking;
    blocking.registry = registry;
    blocking.release = go.get_future().share();
    PWSObject *handler = callback_object("com.zyr.pwx.PWXCriteriaMatchingHandler", 2, PWSSlot(blocking_proc), &blocking);
    PWSObject *plain = plain_object(), *handled = plain_object();
    // Without criteria or a handler this object cannot serve the holder's lookup, and its lower
    // version loses the one without criteria, so both threads must find handled.
    ASSERT_EQ(reg(plain, "t.Held", V1, V1, 1), 0);
    ASSERT_EQ(reg(handled, "t.Held", V11, V1, 1, {}, handler), 0);

    // launch::async is needed for a real second thread; a deferred task would not start before
    // get, and the wait for entered would hang.
    std::future<PWSObject *> holder = std::async(std::launch::async, [&] {
        const char *criteria[] = {"text/plain"};
        int16_t quality = 0;
        PWSObject *found = nullptr;
        PWXLookupInterface(registry, "t.Held", V1, 0, const_cast<char **>(criteria), 1, &quality, &found);
        return found;
    });
    // The second lookup may start only after this wait, or it could take the name before the
    // holder does.
    blocking.entered.get_future().wait();
    EXPECT_EQ(blocking.seen, handled);  // the higher version serves the lookup without criteria

    std::atomic<bool> done{false};
    std::atomic<pid_t> waiting{0};
    // The waiter passes no criteria, so it never enters the handler and the name is what holds it
    // up.
    std::future<PWSObject *> waiter = std::async(std::launch::async, [&] {
        waiting = pwstest::ThisThreadId();
        int16_t quality = 0;
        PWSObject *found = nullptr;
        PWXLookupInterface(registry, "t.Held", V1, 0, nullptr, 0, &quality, &found);
        done = true;
        return found;
    });
    EXPECT_TRUE(pwstest::WaitUntilBlocked(waiting));
    EXPECT_FALSE(done.load());
    go.set_value();
    EXPECT_EQ(holder.get(), handled);
    EXPECT_EQ(waiter.get(), handled);
    // The handler is the test's to delete, and it goes after both lookups have returned.
    PWSObject_DeleteObject(handler);
}

}  // namespace
