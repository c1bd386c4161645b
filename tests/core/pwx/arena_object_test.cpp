// Objects cut from an arena: after the first object of a class the arena remembers the
// class and cuts the next ones without finding it again (cleared, or uncleared for a
// maker that writes every byte itself).  Each object made so is
// compared with the same object made the general way (no arena), and whatever the
// registry learns in between (a start-up listener, another class asked, a newer
// version, a registry shut down and made again) counts from the next object on.  The
// inline cut (PWSObject_CutFast) cuts what the call would have cut, or nothing.
#include <cstring>
#include <string>
#include <vector>

#include "cp_arena.h"
#include "pws_sanitizers.h"
#include "pwx_fixture.h"
#include "tessutil/cp_mem_hook.h"

using namespace pwxtest;

namespace {

std::string g_arenaTrace;

int16_t note_start(PWSObject *) {
    g_arenaTrace += "S";
    return 0;
}

// What an object is, besides its address: its vector and class, where its memory comes
// from, and whether every byte past the header's words starts zero.
struct Shape {
    const VEPV *vepv = nullptr;
    std::string className;
    bool fromArena = false;
    bool zeroed = false;
};

Shape shape_of(PWSObject *object, size_t extraSize) {
    Shape s;
    s.vepv = object->vepv;
    s.className = object->vepv && object->vepv->className ? object->vepv->className : "";
    s.fromArena = (object->flags & 1u) != 0;
    s.zeroed = object->privateData == nullptr;
    const size_t words = object->vepv ? static_cast<size_t>(object->vepv->levelCount) : 0;
    for (size_t i = 0; i < words; ++i) s.zeroed = s.zeroed && object->instance[i] == 0;
    const auto *extra = reinterpret_cast<const unsigned char *>(&object->instance[words]);
    for (size_t i = 0; i < extraSize; ++i) s.zeroed = s.zeroed && extra[i] == 0;
    return s;
}

class ArenaObjects : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        g_arenaTrace.clear();
        arena_ = cp_arena_create();
        ASSERT_NE(arena_, nullptr);
    }
    void TearDown() override {
        cp_arena_release(arena_);
        ObjectTest::TearDown();
    }
    // An object made from the arena against the same made the general way: the same
    // vector and class, zero-filled, the arena's when it fits in a record.
    PWSObject *make_and_compare(const char *name, uint32_t version, int16_t mode, int32_t extraSize) {
        PWSObject *general = PWSObject_AllocateObject(name, version, mode, extraSize);
        PWSObject *cut = PWSObject_AllocateObjectIn(arena_, name, version, mode, extraSize);
        EXPECT_NE(general, nullptr) << name;
        EXPECT_NE(cut, nullptr) << name;
        if (!general || !cut) return cut;
        const Shape g = shape_of(general, static_cast<size_t>(extraSize));
        const Shape c = shape_of(cut, static_cast<size_t>(extraSize));
        EXPECT_EQ(c.vepv == g.vepv, mode == PWS_VEPV_SHARED) << name;
        EXPECT_EQ(c.className, g.className) << name;
        EXPECT_EQ(c.vepv->levelCount, g.vepv->levelCount) << name;
        EXPECT_TRUE(g.zeroed && c.zeroed) << name;
        EXPECT_FALSE(g.fromArena) << name;
        const size_t size = sizeof(PWSObject) + static_cast<size_t>(c.vepv->levelCount) * sizeof(uintptr_t) +
                            static_cast<size_t>(extraSize);
        EXPECT_EQ(c.fromArena, size <= CP_ARENA_LARGEST) << name;
        EXPECT_EQ(PWSObject_DeleteObject(general), 0);
        return cut;
    }
    CPArena *arena_ = nullptr;
};

// Objects in turn of the shapes a reader and its neighbours make: the same class again
// and again (the remembered one), classes in turn, a private vector, one too large for
// a record, the same name at another version.
TEST_F(ArenaObjects, EveryObjectMatchesTheGeneralPath) {
    ASSERT_EQ(register_class("a.Node", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    ASSERT_EQ(register_class("a.Deep", PWS_VERSION_1_0, PWS_VERSION_1_0, "a.Node", 2, {}), 0);
    ASSERT_EQ(register_class("a.Deep", PWS_VERSION_1_1, PWS_VERSION_1_1, "a.Node", 2, {}), 0);
    struct Case {
        const char *name;
        uint32_t version;
        int16_t mode;
        int32_t extraSize;
    } cases[] = {
        {"a.Node", PWS_VERSION_1_0, PWS_VEPV_SHARED, 80},  {"a.Node", PWS_VERSION_1_0, PWS_VEPV_SHARED, 80},
        {"a.Node", PWS_VERSION_1_0, PWS_VEPV_SHARED, 80},  {"a.Node", PWS_VERSION_1_0, PWS_VEPV_SHARED, 16},
        {"a.Deep", PWS_VERSION_1_0, PWS_VEPV_SHARED, 80},  {"a.Node", PWS_VERSION_1_0, PWS_VEPV_SHARED, 80},
        {"a.Deep", PWS_VERSION_1_1, PWS_VEPV_SHARED, 80},  {"a.Deep", PWS_VERSION_1_0, PWS_VEPV_SHARED, 80},
        {"a.Node", PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 80}, {"a.Node", PWS_VERSION_1_0, PWS_VEPV_SHARED, 80},
        {"a.Node", PWS_VERSION_1_0, PWS_VEPV_SHARED, 2000}, {"a.Node", PWS_VERSION_1_0, PWS_VEPV_SHARED, 80},
    };
    std::vector<PWSObject *> made;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " extra " + std::to_string(c.extraSize));
        made.push_back(make_and_compare(c.name, c.version, c.mode, c.extraSize));
    }
    for (PWSObject *object : made) {
        if (!object) continue;
        EXPECT_EQ(PWSObject_DeleteObject(object), 0);
    }
}

// The remembered class is found again once the registry changes: a start-up listener
// added to an ancestor runs for the next object, and a registry shut down and made
// again is asked, not the vector of the one that is gone.
TEST_F(ArenaObjects, ARegistryChangeCountsFromTheNextObject) {
    ASSERT_EQ(register_class("a.Base", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    ASSERT_EQ(register_class("a.Leaf", PWS_VERSION_1_0, PWS_VERSION_1_0, "a.Base", 2, {}), 0);
    std::vector<PWSObject *> made;
    for (int i = 0; i < 3; ++i) made.push_back(make_and_compare("a.Leaf", PWS_VERSION_1_0, PWS_VEPV_SHARED, 80));
    EXPECT_EQ(g_arenaTrace, "");
    ASSERT_EQ(PWSObject_RegisterClassStartupListener("a.Base", PWS_VERSION_1_0, note_start, 0), 0);
    for (int i = 0; i < 2; ++i) made.push_back(make_and_compare("a.Leaf", PWS_VERSION_1_0, PWS_VEPV_SHARED, 80));
    EXPECT_EQ(g_arenaTrace, "SSSS") << "the general object and the arena's, twice";
    for (PWSObject *object : made) {
        if (!object) continue;
        EXPECT_EQ(PWSObject_DeleteObject(object), 0);
    }

    ASSERT_EQ(PWSObject_Shutdown(), 0);
    ASSERT_EQ(PWSObject_Initialize(), 0);
    ASSERT_EQ(register_class("a.Plain", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    PWSObject *first = make_and_compare("a.Plain", PWS_VERSION_1_0, PWS_VEPV_SHARED, 24);
    ASSERT_EQ(PWSObject_Shutdown(), 0);
    ASSERT_EQ(PWSObject_Initialize(), 0);
    EXPECT_EQ(PWSObject_AllocateObjectIn(arena_, "a.Plain", PWS_VERSION_1_0, PWS_VEPV_SHARED, 24), nullptr);
    EXPECT_EQ(last_record().message, static_cast<uint32_t>(PWS_MSG_NO_CLASS));
    ASSERT_EQ(register_class("a.Plain", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    PWSObject *second = make_and_compare("a.Plain", PWS_VERSION_1_0, PWS_VEPV_SHARED, 24);
    VEPV *shared = nullptr;
    ASSERT_EQ(PWSObject_LookupClassVEPV("a.Plain", PWS_VERSION_1_0, &shared), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->vepv, shared);
    // The first object's class went with its registry: it is only given back.
    if (first) cp_arena_free(arena_, first);
    if (second) {
        EXPECT_EQ(PWSObject_DeleteObject(second), 0);
    }
}

// An uncleared cut (PWSObject_CutKnownIn) is the class the arena remembers, with the
// header the general path gives it, or nothing: the maker then goes the general way.
// The arena's new blocks hold a pattern, as memory the heap hands back may.
TEST_F(ArenaObjects, AnUnclearedCutIsTheRememberedClassOrNothing) {
    static const char kName[] = "a.Cut";
    const std::string sameText = kName;  // the same name at another address
    ASSERT_EQ(register_class(kName, PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    cp_arena_fill_new_blocks(0xA5);
    int32_t known = -1;
    EXPECT_EQ(PWSObject_CutKnownIn(arena_, kName, PWS_VERSION_1_0, 40, &known), nullptr);
    EXPECT_EQ(known, 0) << "nothing made in the arena yet";
    PWSObject *first = make_and_compare(kName, PWS_VERSION_1_0, PWS_VEPV_SHARED, 40);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(shape_of(first, 40).zeroed) << "a cleared object from a block that held a pattern";
    struct Case {
        const char *what;
        const char *name;
        uint32_t version;
        int32_t extraSize;
        int32_t known;
    } cases[] = {
        {"the remembered class", kName, PWS_VERSION_1_0, 40, 1},
        {"another version", kName, PWS_VERSION_1_1, 40, 0},
        {"another extra size", kName, PWS_VERSION_1_0, 48, 0},
        {"the same name in another text", sameText.c_str(), PWS_VERSION_1_0, 40, 0},
    };
    std::vector<PWSObject *> cut;
    for (const Case &c : cases) {
        known = -1;
        PWSObject *object = PWSObject_CutKnownIn(arena_, c.name, c.version, c.extraSize, &known);
        EXPECT_EQ(known, c.known) << c.what;
        EXPECT_EQ(object != nullptr, c.known == 1) << c.what;
        if (!object) continue;
        EXPECT_EQ(object->vepv, first->vepv) << c.what;
        EXPECT_EQ(object->privateData, nullptr) << c.what;
        EXPECT_EQ(object->flags, first->flags) << c.what << ": the arena's record";
        cut.push_back(object);
    }
    // Out of memory: reported, and still known (the maker does not try the general way).
    cp_mem_fail_nth(1);
    known = -1;
    EXPECT_EQ(PWSObject_CutKnownIn(arena_, kName, PWS_VERSION_1_0, 40, &known), nullptr);
    EXPECT_TRUE(cp_mem_failed());
    cp_mem_fail_nth(0);
    EXPECT_EQ(known, 1);
    EXPECT_EQ(last_record().message, 108u);
    // A class registered since: asked again the general way.
    ASSERT_EQ(register_class("a.Other", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    known = -1;
    EXPECT_EQ(PWSObject_CutKnownIn(arena_, kName, PWS_VERSION_1_0, 40, &known), nullptr);
    EXPECT_EQ(known, 0);
    // Without an arena, a name or an answer's place.
    known = -1;
    EXPECT_EQ(PWSObject_CutKnownIn(nullptr, kName, PWS_VERSION_1_0, 40, &known), nullptr);
    EXPECT_EQ(known, 0);
    EXPECT_EQ(last_record().message, 107u);
    EXPECT_EQ(PWSObject_CutKnownIn(arena_, nullptr, PWS_VERSION_1_0, 40, &known), nullptr);
    EXPECT_EQ(PWSObject_CutKnownIn(arena_, kName, PWS_VERSION_1_0, 40, nullptr), nullptr);
    cp_arena_fill_new_blocks(-1);
    for (PWSObject *object : cut) {
        std::memset(static_cast<void *>(object->instance), 0,
                    static_cast<size_t>(object->vepv->levelCount) * sizeof(uintptr_t) + 40);
        EXPECT_EQ(PWSObject_DeleteObject(object), 0);
    }
    EXPECT_EQ(PWSObject_DeleteObject(first), 0);
}

// The inline cut against the call, case by case on one arena: it cuts the object the
// call would have cut next (the same header, the next record), or nothing, and then the
// call does: before any object was made, for another class, at a block's end, while the
// failure hook counts (which the call then counts), after a class was registered, and
// always in the sanitizer build, whose arena marks the bytes around each record.
TEST_F(ArenaObjects, TheInlineCutIsTheCallsCutOrNothing) {
    static const char kName[] = "a.Fast";
    constexpr int32_t kExtra = 56;  // an 88-byte object: its records are not a power of two apart
    ASSERT_EQ(register_class(kName, PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    EXPECT_EQ(PWSObject_CutFast(arena_, kName, PWS_VERSION_1_0, kExtra), nullptr) << "no class known yet";
    PWSObject *first = make_and_compare(kName, PWS_VERSION_1_0, PWS_VEPV_SHARED, kExtra);
    ASSERT_NE(first, nullptr);
    const size_t take = CP_ARENA_TAKES(sizeof(PWSObject) + static_cast<size_t>(first->vepv->levelCount) * sizeof(uintptr_t) + kExtra);
    const bool inline_cuts = !PWS_ADDRESS_SANITIZER;
    std::vector<PWSObject *> made{first};
    // One cut each way in turn: the inline one takes the record after the call's.
    PWSObject *last = first;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("cut " + std::to_string(i));
        int32_t known = 0;
        PWSObject *byCall = PWSObject_CutKnownIn(arena_, kName, PWS_VERSION_1_0, kExtra, &known);
        ASSERT_NE(byCall, nullptr);
        made.push_back(byCall);
        PWSObject *fast = PWSObject_CutFast(arena_, kName, PWS_VERSION_1_0, kExtra);
        EXPECT_EQ(fast != nullptr, inline_cuts);
        if (!fast) continue;
        made.push_back(fast);
        EXPECT_EQ(fast->vepv, byCall->vepv);
        EXPECT_EQ(fast->flags, byCall->flags) << "the arena's record";
        EXPECT_EQ(fast->privateData, nullptr);
        if (last != first) {
            EXPECT_EQ(reinterpret_cast<char *>(byCall), reinterpret_cast<char *>(last) + take);
        }
        EXPECT_EQ(reinterpret_cast<char *>(fast), reinterpret_cast<char *>(byCall) + take);
        last = fast;
    }
    const std::string sameText = kName;
    struct Case {
        const char *what;
        const char *name;
        uint32_t version;
        int32_t extraSize;
    } others[] = {
        {"another version", kName, PWS_VERSION_1_1, kExtra},
        {"another extra size", kName, PWS_VERSION_1_0, kExtra + 8},
        {"the same name in another text", sameText.c_str(), PWS_VERSION_1_0, kExtra},
    };
    for (const Case &c : others)
        EXPECT_EQ(PWSObject_CutFast(arena_, c.name, c.version, c.extraSize), nullptr) << c.what;
    // The failure hook counting: every cut is the call's, which counts it (the second fails).
    cp_mem_fail_nth(2);
    EXPECT_EQ(PWSObject_CutFast(arena_, kName, PWS_VERSION_1_0, kExtra), nullptr);
    int32_t known = 0;
    PWSObject *counted = PWSObject_CutKnownIn(arena_, kName, PWS_VERSION_1_0, kExtra, &known);
    EXPECT_NE(counted, nullptr);
    if (counted) made.push_back(counted);
    EXPECT_EQ(PWSObject_CutFast(arena_, kName, PWS_VERSION_1_0, kExtra), nullptr);
    EXPECT_EQ(PWSObject_CutKnownIn(arena_, kName, PWS_VERSION_1_0, kExtra, &known), nullptr);
    EXPECT_TRUE(cp_mem_failed());
    cp_mem_fail_nth(0);
    // Past a block's end: nothing inline where the block has no room, the call takes a new
    // block, and the inline cut goes on in it.
    size_t inBlock = 0;
    PWSObject *fast = nullptr;
    while ((fast = PWSObject_CutFast(arena_, kName, PWS_VERSION_1_0, kExtra)) != nullptr) {
        made.push_back(fast);
        ++inBlock;
        ASSERT_LE(inBlock * take, CP_ARENA_BLOCK_BYTES);
    }
    EXPECT_EQ(inBlock > 0, inline_cuts);
    PWSObject *newBlock = PWSObject_CutKnownIn(arena_, kName, PWS_VERSION_1_0, kExtra, &known);
    ASSERT_NE(newBlock, nullptr);
    made.push_back(newBlock);
    fast = PWSObject_CutFast(arena_, kName, PWS_VERSION_1_0, kExtra);
    EXPECT_EQ(fast != nullptr, inline_cuts);
    if (fast) {
        EXPECT_EQ(reinterpret_cast<char *>(fast), reinterpret_cast<char *>(newBlock) + take);
        made.push_back(fast);
    }
    // A class registered since: the call finds the class again, and the inline cut waits for it.
    ASSERT_EQ(register_class("a.Since", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1, {}), 0);
    EXPECT_EQ(PWSObject_CutFast(arena_, kName, PWS_VERSION_1_0, kExtra), nullptr);
    made.push_back(make_and_compare(kName, PWS_VERSION_1_0, PWS_VEPV_SHARED, kExtra));
    fast = PWSObject_CutFast(arena_, kName, PWS_VERSION_1_0, kExtra);
    EXPECT_EQ(fast != nullptr, inline_cuts);
    if (fast) made.push_back(fast);
    for (PWSObject *object : made) {
        if (!object) continue;
        std::memset(static_cast<void *>(object->instance), 0,
                    static_cast<size_t>(object->vepv->levelCount) * sizeof(uintptr_t) + kExtra);
        EXPECT_EQ(PWSObject_DeleteObject(object), 0);
    }
}

}  // namespace
