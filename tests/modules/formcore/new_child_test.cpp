// FNNewChildIn, the readers' one call for a new last child, against the general way of
// making the same node (FNNewIn, FNSetNameCopy, FNSetTypeCopy, FNSetTypeCode,
// FNSetStartLine, then FNInsert after the last child or FNAppendChild for a first): the
// same random plan of steps builds two trees, with nodes from the heap and from an
// arena, names looked up by the caller (FNSharedNameOf) or by the call, and every node
// answers the same name, type, code, line, depth, parent, first, last, previous and next.
// The tree is then edited through the general functions (so a list the fast path made
// keeps its last node for them) and freed; the arena's new blocks may hold a pattern,
// which no node made shows.  Without a parent, or without memory, the
// call reports and leaves the parent as it was.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cp_arena.h"
#include "formcore_fixture.h"
#include "formcore/nodes/fl_node.h"
#include "tessutil/cp_mem_hook.h"

namespace {

class NodeNewChild : public fltest::FormcoreTest {
protected:
    // Names of every kind a node keeps: none, shared (an option, an item type, "page"),
    // short enough for the record (up to seven bytes), and copied.
    static constexpr const char *kNames[] = {nullptr, "label", "value", "page", "field", "ae", "F1",
                                             "FIELD12", "FIELD123", "a_name_of_its_own", "Straße"};

    // Shared type names a reader gives with the node (an item's, a page's, an option's).
    static constexpr const char *kTypes[] = {nullptr, "field", "page", "label", "global"};

    struct Step {
        size_t parent;  // index of the parent among the nodes made so far (0: the root)
        const char *name;
        const char *type;
        bool nameKnown;  // the caller looks the name up (FNSharedNameOf), as a reader does once per name
        uint16_t code;
        int32_t line;
    };

    // vocabularyCodes: each node's code is the vocabulary's for its name, as a reader's
    // are (an option's shared name is then found by its code); else any code.
    static std::vector<Step> plan(size_t count, uint32_t seed, bool vocabularyCodes = false) {
        std::mt19937 random(seed);
        std::vector<Step> steps;
        for (size_t i = 0; i < count; ++i) {
            // Mostly the newest nodes, as a reader goes, sometimes any node made so far.
            const size_t made = i + 1;
            const size_t parent = random() % 4 ? made - 1 - random() % std::min<size_t>(made, 3) : random() % made;
            const char *name = kNames[random() % (sizeof kNames / sizeof kNames[0])];
            const char *type = kTypes[random() % (sizeof kTypes / sizeof kTypes[0])];
            const bool nameKnown = random() % 2 == 0;
            const auto code = static_cast<uint16_t>(random() % 0x8000);
            steps.push_back({parent, name, type, nameKnown, vocabularyCodes && name ? CDFindOptionTypeCode(name) : code,
                             static_cast<int32_t>(i + 2)});
        }
        return steps;
    }

    // The nodes of the plan, the root first, made the general way or the fast one.
    static std::vector<PWSObject *> build(const std::vector<Step> &steps, CPArena *arena, bool fast) {
        std::vector<PWSObject *> nodes{FNNewIn(arena)};
        std::map<PWSObject *, PWSObject *> last;  // the fast path's caller keeps each list's end
        for (const Step &s : steps) {
            PWSObject *parent = nodes[s.parent];
            PWSObject *n = nullptr;
            if (fast) {
                const int16_t shared = s.nameKnown ? FNSharedNameOf(s.name, s.code) : int16_t{FN_SHARED_NOT_KNOWN};
                const auto type = static_cast<uint8_t>(s.type ? FNSharedNameOf(s.type, 0) : 0);
                EXPECT_TRUE(!s.type || type != 0) << s.type;
                n = FNNewChildIn(arena, parent, last[parent], s.name, shared, type, s.code, s.line);
                last[parent] = n;
            } else {
                n = FNNewIn(arena);
                EXPECT_EQ(FNSetNameCopy(n, s.name), 0);
                if (s.type) {
                    EXPECT_EQ(FNSetTypeCopy(n, s.type), 0);
                }
                FNSetTypeCode(n, s.code);
                FNSetStartLine(n, s.line);
                if (PWSObject *end = FNGetLast(FNGetChildren(parent)))
                    FNInsert(end, n);
                else
                    FNAppendChild(parent, n);
            }
            EXPECT_NE(n, nullptr);
            nodes.push_back(n);
            // Now and then the list's end is asked for in between, which a list's first
            // node then remembers: the next child made must not leave it behind.
            if (s.line % 5 == 0) {
                EXPECT_EQ(FNGetLast(FNGetChildren(parent)), n);
            }
        }
        return nodes;
    }

    // Every node of a against its place in b: the same texts and numbers, and links that
    // lead to the nodes of the same places.
    static void expect_same(const std::vector<PWSObject *> &a, const std::vector<PWSObject *> &b,
                            const std::string &what) {
        ASSERT_EQ(a.size(), b.size());
        std::map<PWSObject *, size_t> placeOfA{{nullptr, SIZE_MAX}}, placeOfB{{nullptr, SIZE_MAX}};
        for (size_t i = 0; i < a.size(); ++i) placeOfA[a[i]] = placeOfB[b[i]] = i;
        auto same = [&](PWSObject *x, PWSObject *y) { return placeOfA.at(x) == placeOfB.at(y); };
        for (size_t i = 0; i < a.size(); ++i) {
            PWSObject *x = a[i], *y = b[i];
            const char *nx = FNGetName(x), *ny = FNGetName(y);
            EXPECT_EQ(nx ? std::string(nx) : "(none)", ny ? std::string(ny) : "(none)") << what << " node " << i;
            const char *tx = FNGetType(x), *ty = FNGetType(y);
            EXPECT_EQ(tx ? std::string(tx) : "(none)", ty ? std::string(ty) : "(none)") << what << " node " << i;
            EXPECT_EQ(FNGetTypeCode(x), FNGetTypeCode(y)) << what << " node " << i;
            EXPECT_EQ(fl_node(x)->nameShared, fl_node(y)->nameShared) << what << " node " << i;
            EXPECT_EQ(FNGetStartLine(x), FNGetStartLine(y)) << what << " node " << i;
            EXPECT_EQ(FNGetDepth(x), FNGetDepth(y)) << what << " node " << i;
            EXPECT_TRUE(same(FNGetParentForm(x), FNGetParentForm(y))) << what << " node " << i;
            EXPECT_TRUE(same(FNGetChildren(x), FNGetChildren(y))) << what << " node " << i;
            EXPECT_TRUE(same(FNGetFirst(x), FNGetFirst(y))) << what << " node " << i;
            EXPECT_TRUE(same(FNGetLast(x), FNGetLast(y))) << what << " node " << i;
            EXPECT_TRUE(same(FNGetPrevious(x), FNGetPrevious(y))) << what << " node " << i;
            EXPECT_TRUE(same(FNGetNext(x), FNGetNext(y))) << what << " node " << i;
        }
    }
};

TEST_F(NodeNewChild, BuildsTheTreeTheGeneralFunctionsBuild) {
    // Nodes from the heap, from an arena, and from an arena whose new blocks hold a
    // pattern (the fast path writes every byte of a node it cuts uncleared).
    const struct {
        bool inArena;
        int fill;
    } sources[] = {{false, -1}, {true, -1}, {true, 0xA5}};
    for (const auto &source : sources) {
        const bool inArena = source.inArena;
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            const bool vocabularyCodes = seed == 4;
            const std::string what = std::string(inArena ? "arena" : "heap") + " fill " +
                                     std::to_string(source.fill) + " seed " + std::to_string(seed) +
                                     (vocabularyCodes ? " vocabulary codes" : "");
            const std::vector<Step> steps = plan(3000, seed, vocabularyCodes);
            cp_arena_fill_new_blocks(source.fill);
            CPArena *arenaA = inArena ? cp_arena_create() : nullptr;
            CPArena *arenaB = inArena ? cp_arena_create() : nullptr;
            const std::vector<PWSObject *> general = build(steps, arenaA, false);
            const std::vector<PWSObject *> fast = build(steps, arenaB, true);
            cp_arena_release(arenaA);
            cp_arena_release(arenaB);
            cp_arena_fill_new_blocks(-1);
            expect_same(general, fast, what);
            // The lists the fast path made are lists like any other to the general functions:
            // the same edits (an append, the last node of a longer list destroyed, a node
            // put before its first) give the same trees again.
            size_t longer = 1;
            while (longer < general.size() && !FNGetNext(FNGetChildren(general[longer]))) ++longer;
            ASSERT_LT(longer, general.size()) << what;
            for (const std::vector<PWSObject *> *nodes : {&general, &fast}) {
                const std::vector<PWSObject *> &n = *nodes;
                FNAppendChild(n[0], FNNewIn(nullptr));
                FNDestroy(FNGetLast(FNGetChildren(n[longer])));
                FNPrependChild(n[longer], FNNewIn(nullptr));
            }
            auto next_within = [](PWSObject *n, PWSObject *root) -> PWSObject * {
                if (PWSObject *first = FNGetChildren(n)) return first;
                while (n != root && !FNGetNext(n)) n = FNGetParentForm(n);
                return n == root ? nullptr : FNGetNext(n);
            };
            std::vector<PWSObject *> walkedGeneral, walkedFast;
            for (PWSObject *g = general[0], *f = fast[0]; g || f;
                 g = next_within(g, general[0]), f = next_within(f, fast[0])) {
                ASSERT_TRUE(g && f) << what;
                walkedGeneral.push_back(g);
                walkedFast.push_back(f);
            }
            expect_same(walkedGeneral, walkedFast, what + " edited");
            FNDestroy(general[0]);
            FNDestroy(fast[0]);
        }
    }
}

// A reader's tree is seen by nobody while it is built: the nodes it makes leave the
// shape number alone, and the reader counts them once before handing the tree over.
TEST_F(NodeNewChild, TheCallerCountsTheChangesOfShapeOnce) {
    for (bool inArena : {false, true}) {
        CPArena *arena = inArena ? cp_arena_create() : nullptr;
        PWSObject *root = FNNewIn(arena);
        const uint64_t before = fl_shape();
        PWSObject *last = nullptr;
        for (const char *name : {"value", "FIELD12", "a_name_of_its_own", static_cast<const char *>(nullptr)}) {
            last = FNNewChildIn(arena, root, last, name, FN_SHARED_NOT_KNOWN, 0, 0x4000, 3);
            ASSERT_NE(last, nullptr) << (inArena ? "arena" : "heap");
        }
        if (inArena) {
            EXPECT_EQ(fl_shape(), before) << "nodes cut by their reader";
        }
        FNShapeChanged();
        EXPECT_GT(fl_shape(), before) << (inArena ? "arena" : "heap");
        cp_arena_release(arena);
        FNDestroy(root);
    }
}

TEST_F(NodeNewChild, WithoutAParentOrMemoryTheParentStaysAsItWas) {
    TEClearError(theGlobalSystem);
    EXPECT_EQ(FNNewChildIn(nullptr, nullptr, nullptr, "label", FN_SHARED_NOT_KNOWN, 0, 0, 1), nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 107u);
    for (const char *name : {"label", "a_name_of_its_own"}) {
        for (bool inArena : {false, true}) {
            CPArena *arena = inArena ? cp_arena_create() : nullptr;
            PWSObject *parent = FNNewIn(arena);
            PWSObject *first = FNNewChildIn(arena, parent, nullptr, "value", FN_SHARED_NOT_KNOWN, 0, 0, 1);
            ASSERT_NE(first, nullptr);
            for (uint32_t n = 1;; ++n) {
                TEClearError(theGlobalSystem);
                cp_mem_fail_nth(n);
                PWSObject *made = FNNewChildIn(arena, parent, first, name, FNSharedNameOf(name, 7), 0, 7, 2);
                const bool failed = cp_mem_failed();
                cp_mem_fail_nth(0);
                if (!failed) {
                    ASSERT_NE(made, nullptr) << name;
                    EXPECT_EQ(FNGetLast(first), made) << name;
                    EXPECT_STREQ(FNGetName(made), name);
                    break;
                }
                EXPECT_EQ(made, nullptr) << name << " allocation " << n;
                EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 108u) << name << " allocation " << n;
                EXPECT_EQ(FNGetChildren(parent), first) << name;
                EXPECT_EQ(FNGetNext(first), nullptr) << name;
                EXPECT_EQ(FNGetLast(first), first) << name;
            }
            cp_arena_release(arena);
            FNDestroy(parent);
        }
    }
}

}  // namespace
