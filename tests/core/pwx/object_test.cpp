// Objects: allocation modes, the order of start-up and delete listeners along a
// class chain, listener order keys, a failing start-up listener, properties that
// own their values, static properties, proxies, cloning, and deletion that stops
// at a failing property value.
#include <map>

#include "pwx_fixture.h"

using namespace pwxtest;

namespace {

std::vector<std::string> g_trace;

// Listeners that write their name into the trace.
template <char Name>
int16_t trace(PWSObject *) {
    g_trace.push_back(std::string(1, Name));
    return 0;
}

int16_t failing(PWSObject *) {
    g_trace.push_back("fail");
    return 42;
}

std::string joined() {
    std::string out;
    for (const auto &s : g_trace) out += s;
    return out;
}

class Objects : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_trace.clear();
    }
    // B below the root, C below B; names made unique per test.
    void chain(const std::string &b, const std::string &c) {
        ASSERT_EQ(register_class(b, PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
        ASSERT_EQ(register_class(c, PWS_VERSION_1_0, PWS_VERSION_1_0, b.c_str(), 2, {}), 0);
    }
};

TEST_F(Objects, AllocationModesAndLayout) {
    ASSERT_EQ(register_class("o.Plain", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    EXPECT_EQ(PWSObject_AllocateObject("o.Plain", PWS_VERSION_1_0, 1, 0), nullptr);
    EXPECT_EQ(last_record().message, static_cast<uint32_t>(TE_MSG_INVALID_PARAMETERS));
    for (int16_t mode : {PWS_VEPV_SHARED, PWS_VEPV_PRIVATE}) {
        PWSObject *object = PWSObject_AllocateObject("o.Plain", PWS_VERSION_1_0, mode, 16);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->privateData, nullptr);
        EXPECT_EQ(object->flags, 0u);
        EXPECT_EQ(object->instance[0], 0u);
        EXPECT_EQ(object->instance[1], 0u);
        auto *extra = reinterpret_cast<unsigned char *>(&object->instance[2]);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(extra[i], 0);
        VEPV *shared = nullptr;
        ASSERT_EQ(PWSObject_LookupClassVEPV("o.Plain", PWS_VERSION_1_0, &shared), 0);
        EXPECT_EQ(object->vepv == shared, mode == PWS_VEPV_SHARED);
        EXPECT_STREQ(object->vepv->className, "o.Plain");
        EXPECT_EQ(PWSObject_DeleteObject(object), 0);
    }
}

TEST_F(Objects, ListenersRunMostDerivedFirstAndDeletionRunsEarlyClassLate) {
    chain("o.B", "o.C");
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.C", PWS_VERSION_1_0, trace<'C'>, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.B", PWS_VERSION_1_0, trace<'B'>, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener("o.C", PWS_VERSION_1_0, trace<'c'>, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener("o.B", PWS_VERSION_1_0, trace<'b'>, 0), 0);
    PWSObject *object = PWSObject_AllocateObject("o.C", PWS_VERSION_1_0, 0, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(joined(), "CB");
    g_trace.clear();
    ASSERT_EQ(PWSObject_RegisterDeleteListener(object, trace<'L'>, 1, 0), 0);
    ASSERT_EQ(PWSObject_RegisterDeleteListener(object, trace<'E'>, 0, 0), 0);
    EXPECT_EQ(PWSObject_DeleteObject(object), 0);
    EXPECT_EQ(joined(), "EcbL");
}

// A class's record keeps its chain once found: what is registered later (a listener on
// an ancestor or on the class, a newer version) counts from the next object on, and a
// registry shut down forgets every class it held.
TEST_F(Objects, LaterRegistrationsCountFromTheNextObjectOn) {
    chain("o.LB", "o.LC");
    PWSObject *plain = PWSObject_AllocateObject("o.LC", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(PWSObject_DeleteObject(plain), 0);
    EXPECT_EQ(joined(), "");
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.LB", PWS_VERSION_1_0, trace<'B'>, 0), 0);
    PWSObject *object = PWSObject_AllocateObject("o.LC", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(joined(), "B");
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener("o.LC", PWS_VERSION_1_0, trace<'c'>, 0), 0);
    EXPECT_EQ(PWSObject_DeleteObject(object), 0);
    EXPECT_EQ(joined(), "Bc");

    uint32_t highest = 0;
    ASSERT_EQ(PWSObject_LookupHighestClassVersion("o.LC", &highest), 0);
    EXPECT_EQ(highest, PWS_VERSION_1_0);
    ASSERT_EQ(register_class("o.LC", PWS_VERSION_1_1, PWS_VERSION_1_1, "o.LB", 2, {}), 0);
    ASSERT_EQ(PWSObject_LookupHighestClassVersion("o.LC", &highest), 0);
    EXPECT_EQ(highest, PWS_VERSION_1_1);

    ASSERT_EQ(PWSObject_Shutdown(), 0);
    ASSERT_EQ(PWSObject_Initialize(), 0);
    EXPECT_EQ(PWSObject_AllocateObject("o.LC", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0), nullptr);
    EXPECT_EQ(last_record().message, static_cast<uint32_t>(PWS_MSG_NO_CLASS));
    EXPECT_EQ(PWSObject_LookupHighestClassVersion("o.LC", &highest), 150);
}

// A deleted object's class is found from its vector: objects of a class with delete
// listeners and of one without, with shared and private vectors, deleted in turns (a
// private vector may take the address a deleted one had), each run their own class's
// listeners; one added later to their common parent runs from the next deletion on.
TEST_F(Objects, EachDeletedObjectRunsItsOwnClassesDeleteListeners) {
    ASSERT_EQ(register_class("o.Quiet", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    ASSERT_EQ(register_class("o.Loud", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener("o.Loud", PWS_VERSION_1_0, trace<'d'>, 0), 0);
    struct Turn {
        const char *name;
        int16_t mode;
        const char *expected;
    };
    auto run = [](const std::vector<Turn> &turns) {
        for (const Turn &t : turns) {
            for (int again = 0; again < 2; ++again) {
                PWSObject *object = PWSObject_AllocateObject(t.name, PWS_VERSION_1_0, t.mode, 8);
                ASSERT_NE(object, nullptr);
                g_trace.clear();
                EXPECT_EQ(PWSObject_DeleteObject(object), 0);
                EXPECT_EQ(joined(), t.expected) << t.name << " with vector mode " << t.mode;
            }
        }
    };
    run({{"o.Quiet", PWS_VEPV_SHARED, ""},
         {"o.Loud", PWS_VEPV_PRIVATE, "d"},
         {"o.Quiet", PWS_VEPV_PRIVATE, ""},
         {"o.Loud", PWS_VEPV_SHARED, "d"},
         {"o.Quiet", PWS_VEPV_SHARED, ""},
         {"o.Loud", PWS_VEPV_SHARED, "d"},
         {"o.Loud", PWS_VEPV_PRIVATE, "d"},
         {"o.Quiet", PWS_VEPV_PRIVATE, ""}});
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener("com.zyr.PWSObject", PWS_VERSION_1_0, trace<'r'>, 0), 0);
    run({{"o.Quiet", PWS_VEPV_SHARED, "r"},
         {"o.Loud", PWS_VEPV_SHARED, "dr"},
         {"o.Quiet", PWS_VEPV_PRIVATE, "r"},
         {"o.Loud", PWS_VEPV_PRIVATE, "dr"}});
}

// Objects an outer object's listeners make and delete for themselves.
std::vector<PWSObject *> g_inner;
int16_t make_inner(PWSObject *) {
    g_trace.push_back("p");
    PWSObject *inner = PWSObject_AllocateObject("o.Inner", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    if (!inner) return 7;
    g_inner.push_back(inner);
    return 0;
}
int16_t delete_inner(PWSObject *) {
    g_trace.push_back("p");
    if (g_inner.empty()) return 7;
    PWSObject *inner = g_inner.back();
    g_inner.pop_back();
    return PWSObject_DeleteObject(inner);
}

// A listener that makes or deletes an object of another class finds (and keeps) other
// classes while the outer object's chain is being run.  The outer chain still runs
// whole, at its making and at its deletion.
TEST_F(Objects, ListenersThatMakeAndDeleteOtherObjectsLeaveTheChainWhole) {
    chain("o.Outer0", "o.Outer");
    const std::vector<std::string> others = {"o.Other1", "o.Other2", "o.Other3", "o.Other4",
                                             "o.Other5", "o.Other6", "o.Other7"};
    for (const std::string &name : others)
        ASSERT_EQ(register_class(name, PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    ASSERT_EQ(register_class("o.Inner", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.Outer", PWS_VERSION_1_0, make_inner, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.Outer0", PWS_VERSION_1_0, trace<'P'>, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.Inner", PWS_VERSION_1_0, trace<'q'>, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener("o.Outer", PWS_VERSION_1_0, delete_inner, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener("o.Outer0", PWS_VERSION_1_0, trace<'P'>, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener("o.Inner", PWS_VERSION_1_0, trace<'q'>, 0), 0);
    g_inner.clear();

    // The inner class found first, then the outer, then others in between.
    std::vector<PWSObject *> held;
    held.push_back(PWSObject_AllocateObject("o.Inner", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0));
    held.push_back(PWSObject_AllocateObject("o.Outer", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0));
    for (const std::string &name : others)
        held.push_back(PWSObject_AllocateObject(name.c_str(), PWS_VERSION_1_0, PWS_VEPV_SHARED, 0));
    for (PWSObject *object : held) ASSERT_NE(object, nullptr);
    g_trace.clear();
    PWSObject *outer = PWSObject_AllocateObject("o.Outer", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(joined(), "pqP");
    for (int again = 0; again < 2; ++again) {
        g_trace.clear();
        EXPECT_EQ(PWSObject_DeleteObject(outer), 0);
        EXPECT_EQ(joined(), "pqP");
        outer = PWSObject_AllocateObject("o.Outer", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
        ASSERT_NE(outer, nullptr);
    }
    held.push_back(outer);
    // The outer objects delete their inner ones; the first inner object is on its own.
    for (auto it = held.rbegin(); it != held.rend(); ++it) EXPECT_EQ(PWSObject_DeleteObject(*it), 0);
    EXPECT_TRUE(g_inner.empty());
}

// A class whose own table is of an older version than the class, registered beside a
// class of the same name at that version: deleting one of its objects keeps the
// class's vector, which its next objects and a look-up still use.
TEST_F(Objects, DeletingAnObjectKeepsItsClassesVectorWhenTheTableIsOlderThanTheClass) {
    ASSERT_EQ(register_class("o.Older", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    PWSTableSet set(2);
    ASSERT_TRUE(set.table(1, PWS_VERSION_1_0, {}));
    ASSERT_EQ(PWSObject_RegisterClass("o.Older", PWS_VERSION_1_1, PWS_VERSION_1_1, "com.zyr.PWSObject",
                                      PWS_VERSION_1_0, 0, set.get()),
              0);
    VEPV *shared = nullptr;
    ASSERT_EQ(PWSObject_LookupClassVEPV("o.Older", PWS_VERSION_1_1, &shared), 0);
    for (int16_t mode : {PWS_VEPV_SHARED, PWS_VEPV_PRIVATE, PWS_VEPV_SHARED}) {
        PWSObject *object = PWSObject_AllocateObject("o.Older", PWS_VERSION_1_1, mode, 0);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->vepv == shared, mode == PWS_VEPV_SHARED);
        EXPECT_EQ(PWSObject_DeleteObject(object), 0);
        VEPV *after = nullptr;
        ASSERT_EQ(PWSObject_LookupClassVEPV("o.Older", PWS_VERSION_1_1, &after), 0);
        EXPECT_EQ(after, shared);
        EXPECT_STREQ(after->className, "o.Older");
        EXPECT_EQ(after->levelCount, 2);
    }
}

// Every object of a class runs the whole chain's listeners in order, whether the chain
// is short enough to be kept or so deep it is walked each time; the classes between
// have none.  A listener added meanwhile to a class that had none runs from the next
// deletion on.
TEST_F(Objects, EveryObjectRunsTheWholeChainsListenersShallowOrDeep) {
    const PWSListenerProc traces[] = {trace<'a'>, trace<'b'>, trace<'c'>, trace<'d'>, trace<'e'>, trace<'f'>,
                                      trace<'g'>, trace<'h'>, trace<'i'>, trace<'j'>, trace<'k'>, trace<'l'>};
    for (int depth : {1, 3, PWS_CHAIN_KEPT, PWS_CHAIN_KEPT + 1, 12}) {
        SCOPED_TRACE(depth);
        const std::string prefix = "o.Deep" + std::to_string(depth) + ".";
        const int added = depth > 1 ? 1 : 0;  // the class that gets a listener later
        std::string expected, expectedLater;
        for (int i = 0; i < depth; ++i) {
            const std::string name = prefix + std::to_string(i);
            const std::string parent = i ? prefix + std::to_string(i - 1) : "com.zyr.PWSObject";
            ASSERT_EQ(register_class(name, PWS_VERSION_1_0, PWS_VERSION_1_0, parent.c_str(), i + 1, {}), 0);
            std::string mine;
            if (i % 2 == 0) {
                ASSERT_EQ(PWSObject_RegisterClassDeleteListener(name.c_str(), PWS_VERSION_1_0, traces[i], 0), 0);
                ASSERT_EQ(PWSObject_RegisterClassStartupListener(name.c_str(), PWS_VERSION_1_0, traces[i], 0), 0);
                mine = std::string(1, static_cast<char>('a' + i));
            }
            expected.insert(0, mine);
            expectedLater.insert(0, i == added ? mine + "Z" : mine);
        }
        const std::string leaf = prefix + std::to_string(depth - 1);
        for (int round = 0; round < 3; ++round) {
            g_trace.clear();
            PWSObject *object = PWSObject_AllocateObject(leaf.c_str(), PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
            ASSERT_NE(object, nullptr);
            EXPECT_EQ(PWSObject_DeleteObject(object), 0);
            EXPECT_EQ(joined(), expected + expected) << "round " << round;
        }
        const std::string later = prefix + std::to_string(added);
        ASSERT_EQ(PWSObject_RegisterClassDeleteListener(later.c_str(), PWS_VERSION_1_0, trace<'Z'>, 1), 0);
        PWSObject *object = PWSObject_AllocateObject(leaf.c_str(), PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
        ASSERT_NE(object, nullptr);
        g_trace.clear();
        EXPECT_EQ(PWSObject_DeleteObject(object), 0);
        EXPECT_EQ(joined(), expectedLater);
    }
}

TEST_F(Objects, OrderKeysSortAndEqualKeysRunFirstThenNewestBack) {
    ASSERT_EQ(register_class("o.Keys", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.Keys", PWS_VERSION_1_0, trace<'5'>, 5), 0);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.Keys", PWS_VERSION_1_0, trace<'1'>, 1), 0);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.Keys", PWS_VERSION_1_0, trace<'3'>, 3), 0);
    ASSERT_EQ(register_class("o.Zero", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.Zero", PWS_VERSION_1_0, trace<'A'>, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.Zero", PWS_VERSION_1_0, trace<'B'>, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.Zero", PWS_VERSION_1_0, trace<'C'>, 0), 0);

    PWSObject *keyed = PWSObject_AllocateObject("o.Keys", PWS_VERSION_1_0, 0, 0);
    EXPECT_EQ(joined(), "135");
    g_trace.clear();
    PWSObject *zero = PWSObject_AllocateObject("o.Zero", PWS_VERSION_1_0, 0, 0);
    EXPECT_EQ(joined(), "ACB");
    EXPECT_EQ(PWSObject_DeleteObject(keyed), 0);
    EXPECT_EQ(PWSObject_DeleteObject(zero), 0);
}

TEST_F(Objects, FailingStartupListenerDeletesTheObjectAfterTheWholeChainsDeleteListeners) {
    chain("o.FB", "o.FC");
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.FC", PWS_VERSION_1_0, failing, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("o.FB", PWS_VERSION_1_0, trace<'B'>, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener("o.FC", PWS_VERSION_1_0, trace<'c'>, 0), 0);
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener("o.FB", PWS_VERSION_1_0, trace<'b'>, 0), 0);
    EXPECT_EQ(PWSObject_AllocateObject("o.FC", PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0), nullptr);
    EXPECT_EQ(joined(), "failcb");
    Record r = last_record(TE_ERRORINFO);
    EXPECT_EQ(r.code, 42);
    EXPECT_EQ(r.location, 712u);
}

TEST_F(Objects, FailingDeleteListenerStopsTheDeletionAndLeavesTheObjectWhole) {
    ASSERT_EQ(register_class("o.Stubborn", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    PWSObject *object = PWSObject_AllocateObject("o.Stubborn", PWS_VERSION_1_0, 0, 0);
    ASSERT_EQ(PWSObject_RegisterDeleteListener(object, failing, 0, 0), 0);
    ASSERT_EQ(PWSObject_RegisterDeleteListener(object, trace<'L'>, 1, 0), 0);
    EXPECT_EQ(PWSObject_DeleteObject(object), 42);
    EXPECT_EQ(joined(), "fail");
    EXPECT_EQ(last_record().location, 552u);
    // The object is still there; set it free by hand so the test does not leak.
    PWSPrivateData *data = object->privateData;
    TULDestroyList(data->earlyListeners, 0);
    data->earlyListeners = nullptr;
    g_trace.clear();
    EXPECT_EQ(PWSObject_DeleteObject(object), 0);
    EXPECT_EQ(joined(), "L");
}

// Values whose deletion can be watched.
std::map<PWSObject *, int> g_deleted;
int16_t note_value_deleted(PWSObject *object) {
    ++g_deleted[object];
    return 0;
}

class Properties : public Objects {
protected:
    void SetUp() override {
        Objects::SetUp();
        g_deleted.clear();
        // Registered by the first test of the suite that runs in this process.
        for (const char *name : {"o.Holder", "o.Value"}) {
            PWSStatus s = register_class(name, PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {});
            ASSERT_TRUE(s == 0 || s == PWS_MSG_CLASS_REGISTERED);
        }
    }
    PWSObject *value() {
        PWSObject *v = PWSObject_AllocateObject("o.Value", PWS_VERSION_1_0, 0, 0);
        g_deleted[v] = 0;  // a new object may reuse a freed one's address
        EXPECT_EQ(PWSObject_RegisterDeleteListener(v, note_value_deleted, 0, 0), 0);
        return v;
    }
    PWSObject *holder(int16_t mode = PWS_VEPV_SHARED) {
        return PWSObject_AllocateObject("o.Holder", PWS_VERSION_1_0, mode, 0);
    }
};

TEST_F(Properties, AValueBelongsToItsObjectUntilReplaced) {
    PWSObject *object = holder();
    PWSObject *o1 = value();
    PWSObject *o2 = value();
    PWSObject *out = o1;
    EXPECT_EQ(PWSObject_GetProperty(object, "x", &out), 150);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(PWSObject_SetProperty(object, "x", o1), 0);
    ASSERT_EQ(PWSObject_SetProperty(object, "x", o2), 0);
    EXPECT_EQ(g_deleted[o1], 1);
    EXPECT_EQ(PWSObject_GetProperty(object, "x", &out), 0);
    EXPECT_EQ(out, o2);
    // Setting the value it already holds keeps it.
    ASSERT_EQ(PWSObject_SetProperty(object, "x", o2), 0);
    EXPECT_EQ(g_deleted[o2], 0);
    ASSERT_EQ(PWSObject_SetProperty(object, "x", nullptr), 0);
    EXPECT_EQ(g_deleted[o2], 1);
    EXPECT_EQ(PWSObject_GetProperty(object, "x", &out), 0);
    EXPECT_EQ(out, nullptr);
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(PWSObject_GetProperty(object, "y", &out), 150);
    EXPECT_EQ(TEGetErrorSeed(), seed);

    PWSObject *o3 = value();
    ASSERT_EQ(PWSObject_SetProperty(object, "z", o3), 0);
    EXPECT_EQ(PWSObject_DeleteObject(object), 0);
    EXPECT_EQ(g_deleted[o3], 1);
}

TEST_F(Properties, DeletionStopsAtAValueThatCannotBeDeleted) {
    PWSObject *object = holder();
    PWSObject *stubborn = PWSObject_AllocateObject("o.Value", PWS_VERSION_1_0, 0, 0);
    ASSERT_EQ(PWSObject_RegisterDeleteListener(stubborn, failing, 0, 0), 0);
    ASSERT_EQ(PWSObject_SetProperty(object, "v", stubborn), 0);
    EXPECT_EQ(PWSObject_DeleteObject(object), 42);
    // Free both by hand.
    TULDestroyList(stubborn->privateData->earlyListeners, 0);
    stubborn->privateData->earlyListeners = nullptr;
    EXPECT_EQ(PWSObject_DeleteObject(object), 0);
}

TEST_F(Properties, StaticPropertiesAreSharedByTheClassesObjects) {
    PWSObject *a = holder();
    PWSObject *b = holder();
    PWSObject *priv = holder(PWS_VEPV_PRIVATE);
    PWSObject *v = value();
    ASSERT_EQ(PWSObject_SetStaticProperty(a, "s", v), 0);
    PWSObject *out = nullptr;
    EXPECT_EQ(PWSObject_GetStaticProperty(b, "s", &out), 0);
    EXPECT_EQ(out, v);
    // A private vector copied the table before the record existed: it has its own.
    EXPECT_EQ(PWSObject_GetStaticProperty(priv, "s", &out), 150);
    PWSObject *w = value();
    ASSERT_EQ(PWSObject_SetStaticProperty(priv, "s", w), 0);
    EXPECT_EQ(PWSObject_GetStaticProperty(a, "s", &out), 0);
    EXPECT_EQ(out, v);
    EXPECT_EQ(PWSObject_DeleteObject(priv), 0);
    EXPECT_EQ(g_deleted[w], 1);
    // The shared record goes with the class; clear it here so values are not left behind.
    ASSERT_EQ(PWSObject_SetStaticProperty(a, "s", nullptr), 0);
    EXPECT_EQ(g_deleted[v], 1);
    EXPECT_EQ(PWSObject_DeleteObject(a), 0);
    EXPECT_EQ(PWSObject_DeleteObject(b), 0);
}

TEST_F(Properties, ProxiesGrowToTheNumberAskedFor) {
    PWSObject *object = holder();
    int peer = 0;
    void *out = &peer;
    EXPECT_EQ(PWSObject_GetProxy(object, 1, &out), 0);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(PWSObject_SetProxy(object, 3, &peer), 0);
    EXPECT_EQ(object->privateData->proxyCount, 3);
    for (int32_t n : {1, 2, 4}) {
        out = &peer;
        EXPECT_EQ(PWSObject_GetProxy(object, n, &out), 0);
        EXPECT_EQ(out, nullptr) << n;
    }
    EXPECT_EQ(PWSObject_GetProxy(object, 3, &out), 0);
    EXPECT_EQ(out, &peer);
    EXPECT_EQ(PWSObject_SetProxy(object, 0, &peer), -1);
    EXPECT_EQ(PWSObject_SetProxy(object, 1, nullptr), -1);
    EXPECT_EQ(PWSObject_GetProxy(object, 0, &out), -1);
    EXPECT_EQ(PWSObject_DeleteObject(object), 0);
}

int16_t clone_by_copy(PWSObject *object, PWSObject **clone) {
    *clone = PWSObject_AllocateObject(object->vepv->className, PWS_VERSION_1_0, 0, 0);
    return *clone ? 0 : -1;
}

int16_t clone_fails(PWSObject *, PWSObject **) { return 5; }

TEST_F(Properties, CloneCallsTheBoundProcedureOr694) {
    PWSObject *object = holder(PWS_VEPV_PRIVATE);
    PWSObject *clone = object;
    EXPECT_EQ(PWSObject_Clone(object, &clone), -1);
    EXPECT_EQ(clone, nullptr);
    EXPECT_EQ(last_record().message, static_cast<uint32_t>(PWS_MSG_UNABLE_TO_CLONE));
    ASSERT_EQ(PWSObject_SetObjectProc(object, PWSSlot(clone_by_copy), PWS_CLONE_PROC_ID), 0);
    ASSERT_EQ(PWSObject_Clone(object, &clone), 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->vepv->className, "o.Holder");
    ASSERT_EQ(PWSObject_SetObjectProc(object, PWSSlot(clone_fails), PWS_CLONE_PROC_ID), 0);
    PWSObject *none = nullptr;
    EXPECT_EQ(PWSObject_Clone(object, &none), 5);
    EXPECT_EQ(last_record().code, 5);
    EXPECT_EQ(PWSObject_DeleteObject(clone), 0);
    EXPECT_EQ(PWSObject_DeleteObject(object), 0);
}

}  // namespace
