// Classes and procedure tables: lookup by exact version or range, the highest
// version, registration order of child and parent, the merge of inherited slots,
// a second registration of a name and version, the root binder, and a class
// registry made again after a shut-down.
#include "pwx_fixture.h"

using namespace pwxtest;

namespace {

// Registers small classes under made-up names, then reads the outcome back through a look-up, the
// class's vector or an object allocated from it. The procedures serve as distinct addresses:
// wrapped in PWSSlot and placed in a table, each shows which class filled a slot, and no test
// calls one through its slot. Each test uses class names of its own, because one registry accepts
// a name and version only once. Two tests shut the registry down and start it again, so whatever
// they registered before that point is gone afterwards.
int16_t proc_a(PWSObject *) { return 1; }
int16_t proc_b(PWSObject *) { return 2; }
int16_t proc_b2(PWSObject *) { return 22; }
int16_t proc_x(PWSObject *) { return 9; }
int16_t clone_proc(PWSObject *, PWSObject **) { return 0; }

// A miss is told by the null record alone, since PWSObject_FindClass is expected to answer 0 for
// unknown names too. On a hit the versions list and a locked entry come back with the record, and
// every path that found a class has to give that lock up.
bool found(const char *name, uint32_t version, uint32_t *which = nullptr) {
    PWSClassRecord *record = nullptr;
    TULList *versions = nullptr;
    TULEntry *entry = nullptr;
    EXPECT_EQ(PWSObject_FindClass(name, version, &record, &versions, &entry), 0);
    if (!record) return false;
    // The version is copied out before the entry lock goes, so the record is not touched after the
    // release. On a miss the caller's variable keeps its old value.
    if (which) *which = record->version;
    TULReleaseEntryLock(versions, 0, &entry);
    return true;
}

using ClassRegistry = ObjectTest;

TEST_F(ClassRegistry, LookupTakesTheExactVersionOrARangeThatHoldsIt) {
    // The higher version comes first and the minimum second, so this one record covers 1.0 up to
    // 1.1.
    ASSERT_EQ(register_class("t.Range", PWS_VERSION_1_1, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    // Both ends belong to the range, as does 0x01008000, which lies between them and was never
    // registered as a version itself.
    for (uint32_t v : {PWS_VERSION_1_0, 0x01008000u, PWS_VERSION_1_1}) EXPECT_TRUE(found("t.Range", v)) << std::hex << v;
    // One step outside either end already misses, and version 0 is no wildcard for any version.
    for (uint32_t v : {PWS_VERSION_1_1 + 1, PWS_VERSION_1_0 - 1, 0u}) EXPECT_FALSE(found("t.Range", v)) << std::hex << v;

    // An exact version wins over an earlier range that also holds it.
    ASSERT_EQ(register_class("t.Range", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    // Two records now hold 1.0: the range registered first and the exact one. Asking for 1.0 must
    // give the record whose version is 1.0, while 0x01008000 is held by the range alone and so
    // gives the record of version 1.1.
    uint32_t which = 0;
    EXPECT_TRUE(found("t.Range", PWS_VERSION_1_0, &which));
    EXPECT_EQ(which, PWS_VERSION_1_0);
    EXPECT_TRUE(found("t.Range", 0x01008000u, &which));
    EXPECT_EQ(which, PWS_VERSION_1_1);
}

TEST_F(ClassRegistry, UnknownNamesAreNotErrorsUntilAllocated) {
    // The seed is taken before the misses and compared after them: a look-up that finds nothing
    // answers by its result and leaves no error record. Allocation differs, as it returns null and
    // records the missing name.
    int32_t seed = TEGetErrorSeed();
    EXPECT_FALSE(found("t.Nowhere", PWS_VERSION_1_0));
    uint32_t version = 7;
    EXPECT_EQ(PWSObject_LookupHighestClassVersion("t.Nowhere", &version), 150);
    EXPECT_EQ(TEGetErrorSeed(), seed);

    EXPECT_EQ(PWSObject_AllocateObject("t.Nowhere", PWS_VERSION_1_0, 0, 0), nullptr);
    Record r = last_record();
    EXPECT_EQ(r.message, static_cast<uint32_t>(PWS_MSG_NO_CLASS));
    EXPECT_EQ(r.text, "t.Nowhere");
}

TEST_F(ClassRegistry, HighestVersionIgnoresMinimumVersions) {
    // The two records share a name but not a range, each covering just its own version. The answer
    // has to come from comparing them, as the first one registered is the lower.
    ASSERT_EQ(register_class("t.High", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    ASSERT_EQ(register_class("t.High", PWS_VERSION_1_1, PWS_VERSION_1_1, "com.zyr.PWSObject", 1, {}), 0);
    uint32_t version = 0;
    EXPECT_EQ(PWSObject_LookupHighestClassVersion("t.High", &version), 0);
    EXPECT_EQ(version, PWS_VERSION_1_1);
}

TEST_F(ClassRegistry, ChildBeforeParentFailsWith713NamingTheParentThenWorks) {
    // Registration answers 0 although the parent is unknown, because the parent is resolved only
    // when the class is used. A misspelt parent name therefore shows up at the first allocation,
    // not here.
    ASSERT_EQ(register_class("t.LateChild", PWS_VERSION_1_0, PWS_VERSION_1_0, "t.LateParent", 2,
                             {PWSSlot(proc_x)}),
              0);
    EXPECT_EQ(PWSObject_AllocateObject("t.LateChild", PWS_VERSION_1_0, 0, 0), nullptr);
    Record r = last_record(TE_ERROR);
    EXPECT_EQ(r.message, static_cast<uint32_t>(PWS_MSG_NO_CLASS));
    EXPECT_EQ(r.text, "t.LateParent");

    ASSERT_EQ(register_class("t.LateParent", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1,
                             {PWSSlot(proc_a)}),
              0);
    // The same call that failed now succeeds, so the failed attempt must not be remembered against
    // the class.
    PWSObject *object = PWSObject_AllocateObject("t.LateChild", PWS_VERSION_1_0, 0, 0);
    ASSERT_NE(object, nullptr);
    // The child supplied slots for level 2 only. Its level 1 comes from the parent, even though
    // that was registered after the child.
    EXPECT_EQ(object->vepv->tables[1]->procs[0], PWSSlot(proc_a));
    EXPECT_EQ(PWSObject_DeleteObject(object), 0);
}

TEST_F(ClassRegistry, MergeFillsOnlyEmptySlotsFromTheNearestAncestor) {
    ASSERT_EQ(register_class("t.Base", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1,
                             {PWSSlot(proc_a), PWSSlot(proc_b), nullptr}),
              0);
    // The child overrides slot 1 of level 1 and adds its own level.
    PWSTableSet set(3);
    // A null slot means "take it from an ancestor", so only slot 1 is overridden here.
    ASSERT_TRUE(set.table(1, PWS_VERSION_1_0, {nullptr, PWSSlot(proc_b2), nullptr}));
    ASSERT_TRUE(set.table(2, PWS_VERSION_1_0, {PWSSlot(proc_x)}));
    // register_class takes one list of slots for one level. A set with slots at two levels has to
    // go to PWSObject_RegisterClass directly.
    ASSERT_EQ(PWSObject_RegisterClass("t.Derived", PWS_VERSION_1_0, PWS_VERSION_1_0, "t.Base", PWS_VERSION_1_0, 0,
                                      set.get()),
              0);
    // A grandchild with an empty own table inherits everything.
    ASSERT_EQ(register_class("t.Leaf", PWS_VERSION_1_0, PWS_VERSION_1_0, "t.Derived", 3, {}), 0);

    VEPV *vepv = nullptr;
    // No object has been allocated yet: the look-up alone must deliver a vector with the inherited
    // slots filled in. The pointer is borrowed from the registry and is not freed here.
    ASSERT_EQ(PWSObject_LookupClassVEPV("t.Derived", PWS_VERSION_1_0, &vepv), 0);
    ASSERT_EQ(vepv->levelCount, 3);
    EXPECT_STREQ(vepv->className, "t.Derived");
    ASSERT_NE(vepv->tables[0], nullptr);
    EXPECT_EQ(vepv->tables[0]->slotCount, 1);
    // Level 1 merges slot by slot: the child's {null, b2, null} over the base's {a, b, null} gives
    // {a, b2, null}. Slot 2 stays null because no class in the chain fills it, so a caller cannot
    // assume that a merged slot is bound.
    EXPECT_EQ(vepv->tables[1]->procs[0], PWSSlot(proc_a));
    EXPECT_EQ(vepv->tables[1]->procs[1], PWSSlot(proc_b2));
    EXPECT_EQ(vepv->tables[1]->procs[2], nullptr);
    EXPECT_EQ(vepv->tables[2]->procs[0], PWSSlot(proc_x));

    ASSERT_EQ(PWSObject_LookupClassVEPV("t.Leaf", PWS_VERSION_1_0, &vepv), 0);
    ASSERT_EQ(vepv->levelCount, 4);
    // The leaf gets b2 from t.Derived and not b from t.Base, which shows that the nearest ancestor
    // wins. Its four levels are the root, t.Base, t.Derived and its own, which keeps its zero
    // slots.
    EXPECT_EQ(vepv->tables[1]->procs[1], PWSSlot(proc_b2));
    EXPECT_EQ(vepv->tables[2]->procs[0], PWSSlot(proc_x));
    EXPECT_EQ(vepv->tables[3]->slotCount, 0);

    // The base's own vector is untouched by its children's merges.
    ASSERT_EQ(PWSObject_LookupClassVEPV("t.Base", PWS_VERSION_1_0, &vepv), 0);
    EXPECT_EQ(vepv->tables[1]->procs[1], PWSSlot(proc_b));
}

TEST_F(ClassRegistry, RegisteringANameAndVersionAgainAnswers711AndKeepsTheFirst) {
    ASSERT_EQ(register_class("t.Twice", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {PWSSlot(proc_a)}),
              0);
    // The second attempt offers proc_b in place of proc_a, so slot 0 tells at the end which
    // registration stands. The refusal is answered with the message number itself, not with -1,
    // which lets a caller treat it as "already there".
    EXPECT_EQ(register_class("t.Twice", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {PWSSlot(proc_b)}),
              PWS_MSG_CLASS_REGISTERED);
    Record r = last_record();
    EXPECT_EQ(r.message, static_cast<uint32_t>(PWS_MSG_CLASS_REGISTERED));
    EXPECT_EQ(r.location, 710u);
    EXPECT_EQ(r.text, "t.Twice");
    VEPV *vepv = nullptr;
    ASSERT_EQ(PWSObject_LookupClassVEPV("t.Twice", PWS_VERSION_1_0, &vepv), 0);
    EXPECT_EQ(vepv->tables[1]->procs[0], PWSSlot(proc_a));
}

TEST_F(ClassRegistry, RegistrationRefusesMissingArguments) {
    PWSTableSet set(2);
    // Each row spoils exactly one argument and keeps the others usable, so a refusal can only come
    // from that argument.
    struct Case {
        const char *name;
        uint32_t version, minVersion;
        const char *parent;
        uint32_t parentVersion;
        const VEPV *set;
    } cases[] = {
        {nullptr, PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", PWS_VERSION_1_0, set.get()},
        {"t.Bad", 0, PWS_VERSION_1_0, "com.zyr.PWSObject", PWS_VERSION_1_0, set.get()},
        {"t.Bad", PWS_VERSION_1_0, 0, "com.zyr.PWSObject", PWS_VERSION_1_0, set.get()},
        {"t.Bad", PWS_VERSION_1_0, PWS_VERSION_1_0, nullptr, PWS_VERSION_1_0, set.get()},
        {"t.Bad", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 0, set.get()},
        {"t.Bad", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", PWS_VERSION_1_0, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PWSObject_RegisterClass(c.name, c.version, c.minVersion, c.parent, c.parentVersion, 0, c.set), -1);
        EXPECT_EQ(last_record().message, static_cast<uint32_t>(TE_MSG_INVALID_PARAMETERS));
    }
    // A refused call must not leave a half-registered class behind under the name.
    EXPECT_FALSE(found("t.Bad", PWS_VERSION_1_0));
}

TEST_F(ClassRegistry, RootBinderStoresTheCloneProcedureOfOneObjectOnly) {
    ASSERT_EQ(register_class("t.Cloneable", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    // A private vector is the object's own copy, so binding a procedure into it cannot reach the
    // class. The second object uses the class's shared vector and would show it if the write went
    // there.
    PWSObject *mine = PWSObject_AllocateObject("t.Cloneable", PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    PWSObject *other = PWSObject_AllocateObject("t.Cloneable", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_TRUE(mine && other);
    EXPECT_EQ(PWSObject_SetObjectProc(mine, PWSSlot(clone_proc), PWS_CLONE_PROC_ID), 0);
    EXPECT_EQ(mine->vepv->tables[0]->procs[0], PWSSlot(clone_proc));
    EXPECT_EQ(other->vepv->tables[0]->procs[0], nullptr);
    EXPECT_EQ(PWSObject_SetObjectProc(mine, PWSSlot(proc_a), 12345), 0);  // unknown ids change nothing
    EXPECT_EQ(mine->vepv->tables[0]->procs[0], PWSSlot(clone_proc));
    EXPECT_EQ(PWSObject_SetObjectProc(nullptr, PWSSlot(clone_proc), PWS_CLONE_PROC_ID), -1);
    // Id 0 counts as a missing argument and is refused with -1, unlike the unknown id above, which
    // is answered with 0 and ignored.
    EXPECT_EQ(PWSObject_SetObjectProc(mine, PWSSlot(clone_proc), 0), -1);
    EXPECT_EQ(last_record().location, 721u);
    EXPECT_EQ(PWSObject_DeleteObject(mine), 0);
    EXPECT_EQ(PWSObject_DeleteObject(other), 0);
}

// What a caller keeps about a class stands while the change count reads the same: the
// count moves with every registration, class listener, start and shut-down of the
// registry, and never comes back to a value it had; making, deleting and looking up
// objects and classes leave it as it is.
TEST_F(ClassRegistry, TheChangeCountMovesWithEveryChangeAndNeverComesBack) {
    uint64_t last = PWSObject_ClassChangeCount();
    EXPECT_NE(last, 0u);
    // Each step is measured against the one before it: the count must be strictly greater, and the
    // new value then becomes the mark for the next step.
    auto moved = [&last](const char *what) {
        const uint64_t now = PWSObject_ClassChangeCount();
        EXPECT_GT(now, last) << what;
        last = now;
    };
    ASSERT_EQ(register_class("t.Counted", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    moved("a registration");
    // A refused registration changes nothing, so it must not move the count either. That is
    // checked after the loop, where the count still has to equal the mark set by the first
    // registration.
    EXPECT_EQ(register_class("t.Counted", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}),
              PWS_MSG_CLASS_REGISTERED);
    for (int16_t mode : {PWS_VEPV_SHARED, PWS_VEPV_PRIVATE}) {
        PWSObject *object = PWSObject_AllocateObject("t.Counted", PWS_VERSION_1_0, mode, 0);
        ASSERT_NE(object, nullptr);
        uint32_t version = 0;
        EXPECT_EQ(PWSObject_LookupHighestClassVersion("t.Counted", &version), 0);
        EXPECT_EQ(PWSObject_DeleteObject(object), 0);
    }
    EXPECT_EQ(PWSObject_ClassChangeCount(), last);
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("t.Counted", PWS_VERSION_1_0, proc_a, 0), 0);
    moved("a start-up listener");
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener("t.Counted", PWS_VERSION_1_0, proc_a, 0), 0);
    moved("a delete listener");
    // The count has to outlive the registry. Were it to start afresh with the new one, something
    // kept from the old registry could match it again and pass for current.
    ASSERT_EQ(PWSObject_Shutdown(), 0);
    moved("a shut-down");
    ASSERT_EQ(PWSObject_Initialize(), 0);
    moved("a new registry");
}

TEST_F(ClassRegistry, StandardClassesRegisterAgainAfterAShutDown) {
    ASSERT_EQ(PWS_PWSUserData_RegisterClass(), 0);
    ASSERT_EQ(PWSObject_Shutdown(), 0);
    // With the registry shut down a look-up is still allowed, and it answers as for any unknown
    // name.
    EXPECT_FALSE(found("com.zyr.PWSUserData", PWS_VERSION_1_0));
    // A second start-up registers the root and the standard classes again.
    ASSERT_EQ(PWSObject_Initialize(), 0);
    ASSERT_EQ(PWS_PWSUserData_RegisterClass(), 0);
    // Making a value and storing text in it shows that the class works in the new registry, beyond
    // its registration having answered 0.
    PWSObject *value = PWSUserData_New(0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(PWUDSetString(value, "again"), 0);
    EXPECT_EQ(PWSObject_DeleteObject(value), 0);
}

}  // namespace
