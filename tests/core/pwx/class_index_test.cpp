// The class registry's index against its keyed lists: for classes registered with
// versions and ranges that overlap, enough names to make the index grow, every lookup
// the index answers is the record the keyed lists find, and objects made and deleted
// through it get their class's vector and listeners.  A registration whose index finds
// no room still registers, and lookups go on answering by the keyed lists.
#include <cstdio>
#include <random>

#include "pwx/pws_class_index.h"
#include "pwx_fixture.h"
#include "tessutil/cp_mem_hook.h"

namespace pwxtest {
namespace {

using ClassIndex = ObjectTest;

constexpr uint32_t kVersions[] = {0x01000000u, 0x01000300u, 0x01010000u, 0x02000000u, 0x02000100u, 0x03000000u};

std::string class_name(int i) {
    char name[64];
    std::snprintf(name, sizeof name, "com.zyr.test.Indexed%d", i);
    return name;
}

PWSClassRecord *found_by_lists(const std::string &name, uint32_t version) {
    PWSClassRecord *record = nullptr;
    TULList *versions = nullptr;
    TULEntry *entry = nullptr;
    EXPECT_EQ(PWSObject_FindClass(name.c_str(), version, &record, &versions, &entry), 0);
    if (entry) TULReleaseEntryLock(versions, 0, &entry);
    return record;
}

TEST_F(ClassIndex, AnswersWhatTheKeyedListsFind) {
    PWSClassIndex *index = PWSClassIndex_Create();
    ASSERT_NE(index, nullptr);
    std::mt19937 random(67);
    const int kNames = 700;  // past the first table's room, twice
    for (int i = 0; i < kNames; ++i) {
        const std::string name = class_name(i);
        // One to three versions a name, each with a range that may hold the others'.
        const int count = 1 + int(random() % 3);
        for (int k = 0; k < count; ++k) {
            const uint32_t a = kVersions[random() % 6], b = kVersions[random() % 6];
            const uint32_t version = a > b ? a : b, minVersion = a > b ? b : a;
            if (register_class(name, version, minVersion, PWS_IFACE_PWSObject, 1, {nullptr}) != 0) {
                TEClearError(theGlobalSystem);  // that version is there already
                continue;
            }
            PWSClassRecord *record = found_by_lists(name, version);
            ASSERT_TRUE(PWSClassIndex_Add(index, record));
            EXPECT_EQ(PWSClassIndex_FindOwner(index, record->tables), record);
        }
    }
    int answered = 0;
    for (int i = 0; i < kNames + 5; ++i) {
        const std::string name = class_name(i);
        for (uint32_t version : {0u, 0x00FF0000u, 0x01000000u, 0x01000200u, 0x01000300u, 0x01010000u, 0x01800000u,
                                 0x02000000u, 0x02000100u, 0x02800000u, 0x03000000u, 0x04000000u}) {
            SCOPED_TRACE(name + " " + std::to_string(version));
            PWSClassRecord *indexed = PWSClassIndex_Find(index, name.c_str(), version);
            EXPECT_EQ(indexed, found_by_lists(name, version));
            answered += indexed != nullptr;
        }
        uint32_t highest = 0, general = 0;
        const bool known = PWSClassIndex_Highest(index, name.c_str(), &highest);
        EXPECT_EQ(known, i < kNames);
        if (known) {
            EXPECT_EQ(PWSObject_LookupHighestClassVersion(name.c_str(), &general), 0);
            EXPECT_EQ(highest, general);
        }
    }
    EXPECT_GT(answered, kNames);
    // A private vector is no record's.
    PWSObject *own = PWSObject_AllocateObject(class_name(1).c_str(), kVersions[5], PWS_VEPV_PRIVATE, 0);
    if (own) {
        EXPECT_EQ(PWSClassIndex_FindOwner(index, own->vepv), nullptr);
        PWSObject_DeleteObject(own);
    }
    PWSClassIndex_Destroy(index);
}

int g_deletes = 0;
PWSStatus counted_delete(PWSObject *) {
    ++g_deletes;
    return 0;
}

TEST_F(ClassIndex, ObjectsMadeThroughTheIndexGetTheirClassAndListeners) {
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(register_class(class_name(i), PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_PWSObject, 1, {nullptr}), 0);
    ASSERT_EQ(PWSObject_RegisterClassDeleteListener(class_name(7).c_str(), PWS_VERSION_1_0, counted_delete, 0), 0);
    g_deletes = 0;
    // Twice each, with the shared vector and a private one: the second finds the chain
    // its record keeps.
    for (int round = 0; round < 4; ++round) {
        const int16_t mode = round % 2 ? PWS_VEPV_PRIVATE : PWS_VEPV_SHARED;
        for (int i = 0; i < 300; ++i) {
            const std::string name = class_name(i);
            PWSObject *object = PWSObject_AllocateObject(name.c_str(), PWS_VERSION_1_0, mode, 0);
            ASSERT_NE(object, nullptr) << name;
            const VEPV *shared = found_by_lists(name, PWS_VERSION_1_0)->tables;
            EXPECT_EQ(object->vepv == shared, mode == PWS_VEPV_SHARED) << name;
            EXPECT_EQ(object->vepv->tables[1]->version, PWS_VERSION_1_0);
            ASSERT_EQ(PWSObject_DeleteObject(object), 0);
        }
    }
    EXPECT_EQ(g_deletes, 4);
}

TEST_F(ClassIndex, ARegistrationWithoutRoomInTheIndexStillServes) {
    // Walk every allocation of a registration: whether it fails or not, what is
    // registered is found and made, by whichever path.
    int servedAfterAFailure = 0;
    for (uint32_t n = 1; n < 64; ++n) {
        const std::string name = class_name(int(n));
        cp_mem_fail_nth(n);
        const PWSStatus s = register_class(name, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_PWSObject, 1, {nullptr});
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        TEClearError(theGlobalSystem);
        if (s != 0) {
            EXPECT_TRUE(failed);
            continue;
        }
        PWSObject *object = PWSObject_AllocateObject(name.c_str(), PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
        ASSERT_NE(object, nullptr) << n;
        EXPECT_EQ(object->vepv, found_by_lists(name, PWS_VERSION_1_0)->tables);
        uint32_t highest = 0;
        EXPECT_EQ(PWSObject_LookupHighestClassVersion(name.c_str(), &highest), 0);
        EXPECT_EQ(highest, PWS_VERSION_1_0);
        EXPECT_EQ(PWSObject_DeleteObject(object), 0);
        if (!failed) break;  // the registration met no failure: every step was walked
        ++servedAfterAFailure;  // the index's own room failed
    }
    EXPECT_GT(servedAfterAFailure, 0);
}

}  // namespace
}  // namespace pwxtest
