// The lookups that call nobody are made without holding the name's entry, over the
// name's own copy of its records; the held lookup walks the records' list.  The two
// ways must give the same answer whatever the registry went through: registrations
// in any order, registrations again in place, deregistrations, changed versions and
// criteria, handlers and listeners that send a lookup the held way, and registrations
// refused for want of memory.
#include <cstdint>
#include <string>
#include <vector>

#include "registry_fixture.h"
#include "tessutil/cp_mem_hook.h"

using namespace regtest;

namespace {

using RegistryQuick = RegistryTest;

const char *const kNames[] = {"t.Q.One", "t.Q.Two", "t.Q.Three"};
// What a lookup asks: every version from none served to past the highest, with and
// without criteria (one and two positions, matching and not).
const std::vector<std::vector<const char *>> kAsked = {{}, {"a"}, {"b"}, {"a", "x"}, {"bee", "y"}};

// A small deterministic generator, so a failure names the step that shows it.
struct Steps {
    uint32_t state;
    uint32_t next(uint32_t below) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    }
};

struct Held {
    PWSObject *object;
    int name;
};

class Differential {
public:
    // Every name, version and criteria asked both ways, with the same answer; answers how
    // many were made quickly.
    int compare(const std::string &step) {
        int quick = 0;
        for (const char *name : kNames) {
            for (uint32_t version = 1; version <= 6; ++version) {
                for (const auto &asked : kAsked) {
                    char **criteria = const_cast<char **>(asked.empty() ? nullptr : asked.data());
                    const auto count = static_cast<int32_t>(asked.size());
                    int16_t quickQuality = -1, heldQuality = -1;
                    PWSObject *quickObject = nullptr, *heldObject = nullptr;
                    EXPECT_EQ(PWXLookupTheWay(true, name, version, criteria, count, &quickQuality, &quickObject), 0);
                    EXPECT_EQ(PWXLookupTheWay(false, name, version, criteria, count, &heldQuality, &heldObject), 0);
                    EXPECT_EQ(quickQuality, heldQuality) << step << ": " << name << " v" << version << " "
                                                         << asked.size() << " criteria";
                    EXPECT_EQ(quickObject, heldObject) << step << ": " << name << " v" << version << " "
                                                       << asked.size() << " criteria";
                    PWXLookup q{name, version, criteria, count, {}, {}};
                    PWSStatus status = 0;
                    if (PWXLookUpQuickly(PWXInterfaceTable(), q, &status) == PWXQuickLookup::Answered) ++quick;
                }
            }
        }
        return quick;
    }

};

TEST_F(RegistryQuick, BothWaysAnswerAlikeThroughRegistrationsChangesAndDeregistrations) {
    HandlerAnswer full{PWX_MATCH_FULL, 4, 0, 0}, partial{PWX_MATCH_PARTIAL, 9, 0, 0};
    PWSObject *handlers[] = {criteria_handler(&full), criteria_handler(&partial)};
    Offer offer;
    offer.object = plain_object();
    offer.version = 3;
    offer.answer = PWX_MATCH_PARTIAL;
    PWSObject *listener = interface_listener(&offer);
    const std::vector<std::vector<const char *>> criteriaSets = {{}, {"a"}, {"b*"}, {"a", "*"}, {"?ee", "y"}, {}};

    Differential d;
    Steps steps{20261216};
    std::vector<Held> held;
    int quick = 0;
    for (int step = 0; step < 160; ++step) {
        const std::string label = "step " + std::to_string(step);
        const uint32_t what = steps.next(10);
        const auto at = held.empty() ? 0 : steps.next(uint32_t(held.size()));
        if (what < 4 || held.empty()) {
            // A new registration; now and then one that needs its handler.
            const int name = int(steps.next(3));
            const uint32_t version = 1 + steps.next(4), minVersion = 1 + steps.next(version);
            const auto &criteria = criteriaSets[steps.next(uint32_t(criteriaSets.size()))];
            PWSObject *handler = criteria.empty() && steps.next(6) == 0 ? handlers[steps.next(2)] : nullptr;
            PWSObject *object = plain_object();
            ASSERT_EQ(reg(object, kNames[name], version, minVersion, 1 + steps.next(3), criteria, handler), 0) << label;
            held.push_back({object, name});
        } else if (what < 6) {
            // Registered again under its name, with other versions: it keeps its place.
            const uint32_t version = 1 + steps.next(5);
            ASSERT_EQ(reg(held[at].object, kNames[held[at].name], version, 1, 1 + steps.next(3),
                          criteriaSets[steps.next(uint32_t(criteriaSets.size()))]),
                      0)
                << label;
        } else if (what < 8) {
            ASSERT_EQ(PWXDeregisterInterface(registry, held[at].object), 0) << label;
            held.erase(held.begin() + long(at));
        } else if (what < 9) {
            ASSERT_EQ(PWXSetInterfaceVersion(registry, held[at].object, 1 + steps.next(6)), 0) << label;
            ASSERT_EQ(PWXSetMinInterfaceVersion(registry, held[at].object, 1 + steps.next(2)), 0) << label;
        } else {
            const auto &criteria = criteriaSets[1 + steps.next(uint32_t(criteriaSets.size()) - 1)];
            ASSERT_EQ(PWXSetInterfaceCriteriaList(registry, held[at].object, const_cast<char **>(criteria.data()),
                                                  int32_t(criteria.size())),
                      0)
                << label;
        }
        // A listener on one name for a while sends its lookups the held way.
        if (step == 60) {
            ASSERT_EQ(PWXRegisterInterfaceListener(registry, kNames[1], 0, listener), 0);
        }
        if (step == 90) {
            ASSERT_EQ(PWXDeregisterInterfaceListener(registry, kNames[1], listener), 0);
        }
        quick += d.compare(label);
        if (HasFailure()) break;
    }
    // The quick way was taken, and so was the held one.
    EXPECT_GT(quick, 0);
    EXPECT_GT(full.calls + partial.calls + offer.calls, 0);
    PWSObject_DeleteObject(listener);
    PWSObject_DeleteObject(offer.object);
    for (PWSObject *h : handlers) PWSObject_DeleteObject(h);
}

// A name whose records need nobody is answered the quick way; a handler or a listener,
// or its entry held by another, sends it the held way; an unknown name is missing.
TEST_F(RegistryQuick, QuickWayTakesOnlyLookupsThatCallNobody) {
    HandlerAnswer answer{PWX_MATCH_FULL, 1, 0, 0};
    PWSObject *handler = criteria_handler(&answer);
    Offer offer;
    PWSObject *listener = interface_listener(&offer);
    ASSERT_EQ(reg(plain_object(), "t.Q.Plain", 2, 1, 1, {"a"}), 0);
    ASSERT_EQ(reg(plain_object(), "t.Q.Handled", 2, 1, 1, {}, handler), 0);
    ASSERT_EQ(reg(plain_object(), "t.Q.Heard", 2, 1, 1), 0);
    ASSERT_EQ(PWXRegisterInterfaceListener(registry, "t.Q.Heard", 0, listener), 0);

    const char *asked[] = {"a"};
    struct Case {
        const char *name;
        char **criteria;
        int32_t count;
        PWXQuickLookup way;
    } cases[] = {
        {"t.Q.Plain", nullptr, 0, PWXQuickLookup::Answered},
        {"t.Q.Plain", const_cast<char **>(asked), 1, PWXQuickLookup::Answered},
        {"t.Q.Handled", nullptr, 0, PWXQuickLookup::Answered},  // without criteria no handler is asked
        {"t.Q.Handled", const_cast<char **>(asked), 1, PWXQuickLookup::Held},
        {"t.Q.Heard", nullptr, 0, PWXQuickLookup::Held},
        {"t.Q.Nobody", nullptr, 0, PWXQuickLookup::Missing},
    };
    for (const Case &c : cases) {
        PWXLookup q{c.name, 2, c.criteria, c.count, {}, {}};
        PWSStatus status = -1;
        EXPECT_EQ(PWXLookUpQuickly(PWXInterfaceTable(), q, &status), c.way) << c.name << " " << c.count;
        if (c.way == PWXQuickLookup::Answered) {
            EXPECT_EQ(status, 0) << c.name;
            EXPECT_NE(q.full.object, nullptr) << c.name;
        }
    }
    EXPECT_EQ(answer.calls, 0);
    EXPECT_EQ(offer.calls, 0);

    // While another holds the name's entry nothing is read without it.
    PWXInterfaceEntry *e = nullptr;
    TULEntry *nameEntry = nullptr;
    ASSERT_EQ(PWXFindInterface("t.Q.Plain", false, &e, &nameEntry, 0), 0);
    PWXLookup q{"t.Q.Plain", 2, nullptr, 0, {}, {}};
    PWSStatus status = 0;
    EXPECT_EQ(PWXLookUpQuickly(PWXInterfaceTable(), q, &status), PWXQuickLookup::Held);
    TULReleaseEntryLock(PWXInterfaceTable(), 0, &nameEntry);

    ASSERT_EQ(PWXDeregisterInterfaceListener(registry, "t.Q.Heard", listener), 0);
    PWSObject_DeleteObject(listener);
    PWSObject_DeleteObject(handler);
}

// A registration refused for want of memory, at any of its allocations, leaves both ways
// answering as before it: a new name, a second record of a name, a record in place.
TEST_F(RegistryQuick, RefusedRegistrationLeavesBothWaysAlike) {
    PWSObject *first = plain_object(), *second = plain_object();
    ASSERT_EQ(reg(first, kNames[0], 2, 1, 1), 0);
    ASSERT_EQ(reg(second, kNames[0], 3, 1, 1, {"a"}), 0);
    Differential d;
    struct Case {
        const char *what;
        int name;
        bool again;  // the second record registered again in place
    } cases[] = {{"a new name", 1, false}, {"a further record", 0, false}, {"again in place", 0, true}};
    for (const Case &c : cases) {
        for (uint32_t n = 1;; ++n) {
            PWSObject *object = c.again ? second : plain_object();
            cp_mem_fail_nth(n);
            const PWSStatus s = reg(object, kNames[c.name], 4, 1, 2, {"a"});
            const bool failed = cp_mem_failed();
            cp_mem_fail_nth(0);
            d.compare(std::string(c.what) + ", allocation " + std::to_string(n));
            if (!failed) {
                EXPECT_EQ(s, 0) << c.what;
                break;
            }
            if (s == 0 && !c.again) {
                ASSERT_EQ(PWXDeregisterInterface(registry, object), 0);
            } else if (s != 0 && !c.again) {
                PWSObject_DeleteObject(object);
            }
            ASSERT_LT(n, 200u) << c.what;
        }
    }
}

}  // namespace
