// The procedure binders: each id of a binder's map lands in its slot at the
// binder's level, ancestors' ids reach the generic interface's and the root's
// binders, unknown ids are accepted silently, and the failures (107 at the
// binder's own id, 749 instead of a write outside the table, 118 after a failing
// parent) leave the table as it was.  The core's binders run on real objects with
// private tables; the maps of every copy's binders run through the shared bind
// step on hand-built objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tess_dp/dp_internal.h"
#include "pws_class.h"
#include "pws_standard_classes.h"
#include "stubs/pws_stub_call.h"
#include "pws_stubs.h"
#include "stub_fixture.h"
#include "tess_glbl.h"

using namespace stubtest;

namespace {

struct PWSBinderRow {
    const char *name;
    const char *iface;     // also the class name of the core's binders' objects
    const char *carriers;  // comma list: core, client, adorner, formlib
    PWSBinderSite site;
    PWSBinderProc bind;    // the core's binders; NULL for the other copies'
};

#include "pws_binder_rows.inc"

void bound_a() {}
void bound_b() {}
const PWSProc kA = &bound_a;
const PWSProc kB = &bound_b;

constexpr uint32_t kGenericRegisterListener = 640;  // slot 1 of the generic interface
constexpr uint32_t kByObjectId = 12538;              // a "ByObject" id: no binder maps it

const PWSBinderRow &row_named(const std::string &name) {
    for (const PWSBinderRow &row : kBinderRows)
        if (name == row.name) return row;
    ADD_FAILURE() << "no binder " << name;
    return kBinderRows[0];
}

// Every slot of every level, to tell that nothing changed.
std::vector<PWSProc> snapshot(const PWSObject *object) {
    std::vector<PWSProc> all;
    for (int32_t level = 0; level < object->vepv->levelCount; ++level) {
        const EPV *t = object->vepv->tables[level];
        if (t) all.insert(all.end(), t->procs, t->procs + t->slotCount);
    }
    return all;
}

PWSProc slot_of(const PWSObject *object, int level, int slot) { return object->vepv->tables[level]->procs[slot]; }

void expect_record(uint32_t location, int32_t type, int32_t code, uint32_t message, const std::string &where) {
    Record r = last_record();
    EXPECT_EQ(r.location, location) << where;
    EXPECT_EQ(r.type, type) << where;
    EXPECT_EQ(r.code, code) << where;
    EXPECT_EQ(r.message, message) << where;
}

class Binders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PWSObject_Initialize(), 0);
        ASSERT_EQ(PWS_GenericInterface_RegisterClass(), 0);
        ASSERT_EQ(PWS_Extension_RegisterClass(), 0);
        ASSERT_EQ(PWS_PWXListener_RegisterClass(), 0);
        ASSERT_EQ(PWS_PWXCriteriaMatchingHandler_RegisterClass(), 0);
        ASSERT_EQ(PWS_DataPoolFilter_RegisterClass(), 0);
        TEClearError(theGlobalSystem);
    }
    void TearDown() override {
        for (PWSObject *o : objects_) EXPECT_EQ(PWSObject_DeleteObject(o), 0);
        EXPECT_EQ(PWSObject_Shutdown(), 0);
    }
    // An object of the class with its own copy of the class's tables.
    PWSObject *make(const char *className) {
        PWSObject *o = PWSObject_AllocateObject(className, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
        EXPECT_NE(o, nullptr) << className;
        if (o) objects_.push_back(o);
        return o;
    }
    static std::vector<const PWSBinderRow *> core_rows() {
        std::vector<const PWSBinderRow *> rows;
        for (const PWSBinderRow &row : kBinderRows)
            if (row.bind) rows.push_back(&row);
        return rows;
    }

private:
    std::vector<PWSObject *> objects_;
};

TEST_F(Binders, EachCopyCarriesItsBindersAndEveryMapNamesItsSlotsOnce) {
    std::map<std::string, int> perCarrier;
    for (const PWSBinderRow &row : kBinderRows) {
        for (const char *c = row.carriers; *c;) {
            const char *end = std::strchr(c, ',');
            perCarrier[std::string(c, end ? end : c + std::strlen(c))]++;
            c = end ? end + 1 : c + std::strlen(c);
        }
        EXPECT_EQ(row.bind != nullptr, std::strstr(row.carriers, "core") != nullptr) << row.name;
        EXPECT_EQ(row.site.parent, row.site.level == 1 ? &PWSObject_SetObjectProc : &GenericInterface_SetObjectProc)
            << row.name;
        std::vector<uint32_t> ids(row.site.ids, row.site.ids + row.site.count);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << row.name;
    }
    EXPECT_EQ(std::size(kBinderRows), 19u);
    EXPECT_EQ(perCarrier, (std::map<std::string, int>{{"core", 5}, {"client", 13}, {"adorner", 1}, {"formlib", 2}}));
}

// A binder reports under its own id in every copy, so the core's string table names
// each binder, the client copies' as well as the core's.
TEST_F(Binders, EveryBindersIdNamesItInTheCoresStringTable) {
    for (const PWSBinderRow &row : kBinderRows) {
        char *name = nullptr;
        ASSERT_EQ(_TULoadStringResource(nullptr, row.site.id, &name), 0) << row.name;
        EXPECT_STREQ(name, row.name);
        cp_free(name);
    }
}

// The maps of every copy, through the shared bind step: the plain-named stub's id
// names the slot, the "ByObject" twin and operations beyond the map name nothing.
TEST_F(Binders, DerivedMapsPutEachOperationInItsSlot) {
    struct Case {
        const char *binder;
        uint32_t id;
        int level, slot;  // level -1: nothing is stored
    };
    const Case cases[] = {
        {"XFDL_SetObjectProc", 12001, 2, 1},           // UFLReadForm
        {"XFDL_SetObjectProc", kByObjectId, -1, 0},    // UFLReadFormByObject
        {"XFDL_SetObjectProc", 13850, 2, 24},          // a global stub only the client copies hold
        {"FTManager_SetObjectProc", 2324, 2, 16},      // the last slot it maps
        {"FTManager_SetObjectProc", 2580, -1, 0},      // slot 17: only a registered class fills it
        {"FTManager_SetObjectProc", 2559, -1, 0},      // FTNewRecByObject
        {"DataPool_SetObjectProc", 1302, 2, 5},        // the close stub's id
        {"DataPool_SetObjectProc", kGenericRegisterListener, 1, 1},
        {"formNodeP_SetObjectProc", 12660, 2, 77},
        {"VotingMember_SetObjectProc", 2065, 1, 2},
        {"VotingMember_SetObjectProc", kGenericRegisterListener, -1, 0},  // not an ancestor's id at level 1
        {"PWX_SetObjectProc", 422, 1, 9},              // PWXScanForExtensions, not its ByObject twin
        {"PWX_SetObjectProc", 581, -1, 0},
        {"FormHandler_SetObjectProc", PWS_CLONE_PROC_ID, 0, 0},
    };
    for (const Case &c : cases) {
        const std::string where = std::string(c.binder) + " " + std::to_string(c.id);
        FakeObject object(3, 2, 80, PWS_VERSION_1_0, kA);
        std::vector<PWSProc> before = snapshot(object.get());
        int32_t seed = TEGetErrorSeed();
        EXPECT_EQ(PWSStub_Bind(&row_named(c.binder).site, object.get(), kB, c.id, __LINE__), 0) << where;
        EXPECT_EQ(TEGetErrorSeed(), seed) << where;
        if (c.level < 0) {
            EXPECT_EQ(snapshot(object.get()), before) << where;
            continue;
        }
        EXPECT_EQ(object.table(c.level)->procs[c.slot], kB) << where;
        object.table(c.level)->procs[c.slot] = c.level == 2 ? kA : nullptr;
        EXPECT_EQ(snapshot(object.get()), before) << where << ": one slot only";
    }
}

TEST_F(Binders, EveryMappedIdOfEveryCopyFillsItsSlotAtTheBindersLevel) {
    for (const PWSBinderRow &row : kBinderRows) {
        FakeObject object(row.site.level + 1, row.site.level, 80, PWS_VERSION_1_0, kA);
        for (int32_t k = 0; k < row.site.count; ++k) {
            ASSERT_EQ(PWSStub_Bind(&row.site, object.get(), k % 2 ? kB : nullptr, row.site.ids[k], __LINE__), 0)
                << row.name << " " << row.site.ids[k];
        }
        for (int32_t k = 0; k < 80; ++k)
            EXPECT_EQ(object.table(row.site.level)->procs[k], k >= row.site.count ? kA : k % 2 ? kB : nullptr)
                << row.name << " slot " << k;
    }
}

TEST_F(Binders, CoreBindersStoreInTheObjectsOwnTableOnly) {
    for (const PWSBinderRow *row : core_rows()) {
        PWSObject *object = make(row->iface);
        PWSObject *other = make(row->iface);
        ASSERT_TRUE(object && other);
        const int level = row->site.level;
        VEPV *shared = nullptr;
        ASSERT_EQ(PWSObject_LookupClassVEPV(row->iface, PWS_VERSION_1_0, &shared), 0);
        auto classSlots = [&] {
            const EPV *t = shared->tables[level];
            return std::vector<PWSProc>(t->procs, t->procs + t->slotCount);
        };
        const std::vector<PWSProc> classBefore = classSlots();
        const std::vector<PWSProc> otherBefore = snapshot(other);
        int32_t seed = TEGetErrorSeed();
        for (int32_t k = 0; k < row->site.count; ++k) {
            EXPECT_EQ(row->bind(object, kB, row->site.ids[k]), 0) << row->name;
            EXPECT_EQ(slot_of(object, level, k), kB) << row->name << " slot " << k;
        }
        EXPECT_EQ(TEGetErrorSeed(), seed) << row->name;
        // The class's shared table and its other objects keep what they had.
        EXPECT_EQ(classSlots(), classBefore) << row->name;
        EXPECT_EQ(snapshot(other), otherBefore) << row->name;
        for (int32_t k = 0; k < row->site.count; ++k) {
            EXPECT_EQ(row->bind(object, nullptr, row->site.ids[k]), 0) << row->name << ": NULL is stored too";
            EXPECT_EQ(slot_of(object, level, k), nullptr) << row->name;
        }
    }
}

TEST_F(Binders, AncestorIdsReachTheGenericInterfaceAndTheRoot) {
    const PWSBinderRow &generic = row_named("GenericInterface_SetObjectProc");
    for (const PWSBinderRow *row : core_rows()) {
        PWSObject *object = make(row->iface);
        ASSERT_NE(object, nullptr);
        if (row->site.level == 2) {
            for (int32_t k = 0; k < generic.site.count; ++k) {
                EXPECT_EQ(row->bind(object, kB, generic.site.ids[k]), 0) << row->name;
                EXPECT_EQ(slot_of(object, 1, k), kB) << row->name << " generic slot " << k;
            }
        }
        EXPECT_EQ(row->bind(object, kA, PWS_CLONE_PROC_ID), 0) << row->name;
        EXPECT_EQ(slot_of(object, 0, 0), kA) << row->name << ": the clone procedure";
    }
    // The example of the filter: 640 lands in slot 1 of level 1, slot 0 of level 2 stays.
    PWSObject *filter = make("com.zyr.io.DataPoolFilter");
    ASSERT_NE(filter, nullptr);
    PWSProc open = slot_of(filter, 2, 0);
    EXPECT_EQ(DataPoolFilter_SetObjectProc(filter, kB, kGenericRegisterListener), 0);
    EXPECT_EQ(slot_of(filter, 1, 1), kB);
    EXPECT_EQ(slot_of(filter, 2, 0), open);
}

TEST_F(Binders, UnknownIdsAreAcceptedWithoutARecordAndChangeNothing) {
    for (const PWSBinderRow *row : core_rows()) {
        PWSObject *object = make(row->iface);
        ASSERT_NE(object, nullptr);
        std::vector<PWSProc> before = snapshot(object);
        int32_t seed = TEGetErrorSeed();
        for (uint32_t id : {kByObjectId, 1u, 0xFFFFFFFFu}) EXPECT_EQ(row->bind(object, kB, id), 0) << row->name << id;
        EXPECT_EQ(TEGetErrorSeed(), seed) << row->name;
        EXPECT_EQ(snapshot(object), before) << row->name;
    }
}

TEST_F(Binders, NullObjectOrIdZeroIsOneRecordAtTheBindersOwnId) {
    for (const PWSBinderRow *row : core_rows()) {
        PWSObject *object = make(row->iface);
        ASSERT_NE(object, nullptr);
        std::vector<PWSProc> before = snapshot(object);
        // Whatever the id: one of its own, an ancestor's, the clone's, an unknown one.
        for (uint32_t id : {row->site.ids[0], kGenericRegisterListener, PWS_CLONE_PROC_ID, kByObjectId}) {
            int32_t seed = TEGetErrorSeed();
            EXPECT_EQ(row->bind(nullptr, kB, id), -1) << row->name << " " << id;
            EXPECT_EQ(TEGetErrorSeed(), seed + 1) << row->name << " " << id;
            expect_record(row->site.id, TE_ERROR, 0, TE_MSG_INVALID_PARAMETERS, row->name);
        }
        int32_t seed = TEGetErrorSeed();
        EXPECT_EQ(row->bind(object, kB, 0), -1) << row->name;
        EXPECT_EQ(TEGetErrorSeed(), seed + 1) << row->name;
        expect_record(row->site.id, TE_ERROR, 0, TE_MSG_INVALID_PARAMETERS, row->name);
        EXPECT_EQ(snapshot(object), before) << row->name;
    }
}

// A binder never writes outside the object's table: no table at its level, or one
// too short for the slot, is refused as too old.
TEST_F(Binders, ObjectWithoutTheSlotIsRefusedWith749) {
    for (const PWSBinderRow *row : core_rows()) {
        const int level = row->site.level;
        const int32_t last = row->site.count - 1;
        FakeObject shallow(level, level - 1, 8, PWS_VERSION_1_0, kA);  // no table at the level
        FakeObject shortTable(level + 1, level, last, PWS_VERSION_1_0, kA);
        for (FakeObject *object : {&shallow, &shortTable}) {
            std::vector<PWSProc> before = snapshot(object->get());
            int32_t seed = TEGetErrorSeed();
            EXPECT_EQ(row->bind(object->get(), kB, row->site.ids[last]), -1) << row->name;
            EXPECT_EQ(TEGetErrorSeed(), seed + 1) << row->name;
            expect_record(row->site.id, TE_ERROR, 0, PWS_MSG_OBJECT_TOO_OLD, row->name);
            EXPECT_EQ(snapshot(object->get()), before) << row->name;
        }
    }
    // An object of a class one level up: the generic interface has no filter table.
    PWSObject *generic = make("com.zyr.GenericInterface");
    ASSERT_NE(generic, nullptr);
    std::vector<PWSProc> before = snapshot(generic);
    EXPECT_EQ(DataPoolFilter_SetObjectProc(generic, kB, 1381), -1);
    expect_record(16458, TE_ERROR, 0, PWS_MSG_OBJECT_TOO_OLD, "filter binder on a generic interface");
    EXPECT_EQ(snapshot(generic), before);
}

int16_t g_parentAnswer = 0;
PWSStatus failing_parent(PWSObject *, PWSProc, uint32_t) { return g_parentAnswer; }

TEST_F(Binders, ParentFailureIsPassedUpUnchangedAfterA118) {
    // Through the real chain: the root refuses the clone id on an object whose
    // level-0 table has no slot; the generic interface's binder and the extension's
    // each add their 118 and pass the root's status on.
    FakeObject object(3, 2, 1, PWS_VERSION_1_0, kA);
    object.table(0)->slotCount = 0;
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(Extension_SetObjectProc(object.get(), kB, PWS_CLONE_PROC_ID), -1);
    EXPECT_EQ(TEGetErrorSeed(), seed + 3);
    expect_record(649, TE_ERRORINFO, -1, TE_MSG_CALL_FAILED, "extension binder");

    // Any other status of a parent comes back as it was.
    PWSBinderSite site = row_named("Extension_SetObjectProc").site;
    site.parent = &failing_parent;
    g_parentAnswer = 5;
    EXPECT_EQ(PWSStub_Bind(&site, object.get(), kB, kByObjectId, __LINE__), 5);
    expect_record(649, TE_ERRORINFO, 5, TE_MSG_CALL_FAILED, "status 5");
    g_parentAnswer = 0;
    seed = TEGetErrorSeed();
    EXPECT_EQ(PWSStub_Bind(&site, object.get(), kB, kByObjectId, __LINE__), 0);
    EXPECT_EQ(TEGetErrorSeed(), seed);
}

}  // namespace
