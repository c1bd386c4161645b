// Form nodes: linking into trees (depths, first-child links, what a missing
// argument destroys), values in memory and in files with their encodings,
// comments, properties, the form's library record and node lists.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "formcore_fixture.h"
#include "cp_arena.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "tessutil/cp_mem_hook.h"

using fltest::dup;

namespace {

class Nodes : public fltest::FormcoreTest {
protected:
    // The names of node's children, in order.
    static std::vector<std::string> names(PWSObject *parent) {
        std::vector<std::string> out;
        for (PWSObject *n = FNGetChildren(parent); n; n = FNGetNext(n)) {
            out.push_back(FNGetName(n) ? FNGetName(n) : "");
            // Every sibling list is doubly linked and shares the parent.
            EXPECT_EQ(FNGetParentForm(n), parent);
            if (FNGetNext(n)) {
                EXPECT_EQ(FNGetPrevious(FNGetNext(n)), n);
            }
        }
        return out;
    }
    static std::string file_text(const char *path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool exists(const std::string &path) {
        struct stat info;
        return stat(path.c_str(), &info) == 0;
    }
};

TEST_F(Nodes, LinkingKeepsDepthsParentsAndFirstChild) {
    PWSObject *form = node("form");
    PWSObject *page = child(form, "p1");
    PWSObject *b = child(page, "b");
    PWSObject *a = node("a");
    FNPrependChild(page, a);
    PWSObject *d = node("d");
    FNAppend(a, d);
    PWSObject *c = node("c");
    FNInsert(b, c);
    EXPECT_EQ(names(page), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(FNGetDepth(form), 0);
    EXPECT_EQ(FNGetDepth(page), 1);
    for (PWSObject *n : {a, b, c, d}) EXPECT_EQ(FNGetDepth(n), 2);
    EXPECT_EQ(FNGetFirst(d), a);
    EXPECT_EQ(FNGetLast(a), d);
    PWSObject *value = option(c, "value", 0x4036, "1");
    EXPECT_EQ(FNGetDepth(value), 3);
    EXPECT_EQ(FNGetTopFormNode(value), form);
    EXPECT_EQ(FNGetDepth(nullptr), -10);

    // Destroying the first child moves the parent's link to the next one.
    FNDestroy(a);
    EXPECT_EQ(FNGetChildren(page), b);
    EXPECT_EQ(FNGetPrevious(b), nullptr);
    // A node taken out lives on as a tree of its own, from depth 0.
    FNExtract(c);
    EXPECT_EQ(names(page), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(FNGetDepth(c), 0);
    EXPECT_EQ(FNGetDepth(value), 1);
    EXPECT_EQ(FNGetParentForm(c), nullptr);
    FNDestroy(c);
    FNDestroy(form);
}

TEST_F(Nodes, MissingNodesDestroyOrChangeNothingAsEachFunctionSays) {
    PWSObject *form = node("form");
    PWSObject *page = child(form, "p");
    for (const char *n : {"a", "b", "c", "d"}) child(page, n);
    PWSObject *b = FNGetNext(FNGetChildren(page));

    FNAppend(b, nullptr);
    FNAppendChild(page, nullptr);
    EXPECT_EQ(names(page), (std::vector<std::string>{"a", "b", "c", "d"}));
    // No new node to insert: every sibling after b goes.
    FNInsert(b, nullptr);
    EXPECT_EQ(names(page), (std::vector<std::string>{"a", "b"}));
    // No new node to prepend: the whole list goes.
    FNPrepend(b, nullptr);
    EXPECT_EQ(FNGetChildren(page), nullptr);
    // No list or node to link to: the new node is freed (the sanitizer build sees a leak otherwise).
    FNAppend(nullptr, node("x"));
    FNPrepend(nullptr, node("x"));
    FNInsert(nullptr, node("x"));
    FNAppendChild(nullptr, node("x"));
    FNSetName(nullptr, dup("lost"));
    FNSetValue(nullptr, dup("lost"), 0);
    FNDestroy(form);
}

TEST_F(Nodes, SwapExchangesAdjacentAndDistantNodes) {
    PWSObject *form = node("form");
    PWSObject *p1 = child(form, "p1");
    PWSObject *p2 = child(form, "p2");
    PWSObject *a = child(p1, "a");
    PWSObject *b = child(p1, "b");
    PWSObject *c = child(p1, "c");
    FNSwap(b, a);  // adjacent, given in reverse order
    EXPECT_EQ(names(p1), (std::vector<std::string>{"b", "a", "c"}));
    FNSwap(b, c);  // first and last of one list
    EXPECT_EQ(names(p1), (std::vector<std::string>{"c", "a", "b"}));
    // Across levels: a page and an item exchange parents and depths.
    PWSObject *opt = option(a, "value", 0x4036, "v");
    FNSwap(a, p2);
    EXPECT_EQ(names(form), (std::vector<std::string>{"p1", "a"}));
    EXPECT_EQ(names(p1), (std::vector<std::string>{"c", "p2", "b"}));
    EXPECT_EQ(FNGetDepth(a), 1);
    EXPECT_EQ(FNGetDepth(opt), 2);
    EXPECT_EQ(FNGetDepth(p2), 2);
    FNDestroy(form);
}

TEST_F(Nodes, SetNextAndSetChildrenReplaceWhatFollows) {
    PWSObject *form = node("form");
    PWSObject *page = child(form, "p");
    PWSObject *a = child(page, "a");
    child(page, "old");
    PWSObject *x = node("x");
    FNAppend(x, node("y"));
    FNSetNext(a, x);
    EXPECT_EQ(names(page), (std::vector<std::string>{"a", "x", "y"}));
    EXPECT_EQ(FNGetDepth(FNGetNext(x)), 2);
    PWSObject *list = node("n1");
    FNAppendND(list, node("n2"));
    FNSetChildren(page, list);
    EXPECT_EQ(names(page), (std::vector<std::string>{"n1", "n2"}));
    EXPECT_EQ(FNGetDepth(FNGetNext(list)), 2);
    FNDestroy(form);
}

TEST_F(Nodes, ValuesOfMoreThan65000BytesLiveInAFile) {
    PWSObject *n = node("v");
    std::string exact(65000, 'a');
    FNSetValue(n, dup(exact.c_str()), 0);
    EXPECT_EQ(fl_value_file(fl_node(n)), nullptr);
    EXPECT_EQ(FNGetValueSize(n, 0), 65000);

    std::string over(65001, 'b');
    over[0] = 'c';
    FNSetValue(n, dup(over.c_str()), 0);
    ASSERT_NE(fl_value_file(fl_node(n)), nullptr);
    EXPECT_EQ(fl_value(fl_node(n)), nullptr);
    std::string path = fl_value_file(fl_node(n));
    EXPECT_EQ(file_text(path.c_str()), over);
    // Asked for in memory it comes back NUL-terminated and is then held in both places.
    int32_t size = 0;
    const char *bytes = FNGetBinValue(n, 0, &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(size, 65001);
    EXPECT_EQ(std::string(bytes), over);
    EXPECT_STREQ(FNGetFileValue(n, 0), path.c_str());
    // A new value lets go of the file, and so does destroying the node.
    FNSetValue(n, dup("small"), 0);
    EXPECT_FALSE(exists(path));
    FNSetValue(n, dup(over.c_str()), 0);
    path = fl_value_file(fl_node(n));
    FNDestroy(n);
    EXPECT_FALSE(exists(path));
}

TEST_F(Nodes, Base64ValuesAreDecodedOnDemandAndKeptDecoded) {
    PWSObject *n = node("v");
    FNSetValue(n, dup("aGVsbG8gd29ybGQ="), FN_ENCODING_BASE64);
    EXPECT_EQ(FNGetValueEncoding(n), 1);
    EXPECT_STREQ(FNGetValue(n, 0), "hello world");
    EXPECT_EQ(FNGetValueEncoding(n), 0);
    EXPECT_EQ(FNGetValueSize(n, 0), 11);
    const char *again = FNGetValue(n, 0);
    EXPECT_EQ(again, FNGetValue(n, 0));  // no further work, the same storage
    // And back: the size follows the encoding asked for.
    EXPECT_EQ(FNGetValueSize(n, 1), 16);
    EXPECT_STREQ(FNGetValue(n, 1), "aGVsbG8gd29ybGQ=");

    // A value held in a file converts through a new file.
    std::string big(70000, 'z');
    FNSetValue(n, dup(big.c_str()), 0);
    const char *encodedPath = FNGetFileValue(n, 1);
    ASSERT_NE(encodedPath, nullptr);
    EXPECT_EQ(FNGetValueEncoding(n), 1);
    EXPECT_GT(FNGetValueSize(n, 1), 70000 * 4 / 3);
    EXPECT_EQ(std::string(FNGetValue(n, 0)), big);
    FNDestroy(n);
}

TEST_F(Nodes, FileValuesAreCopiedSoTheCallersFileStays) {
    std::string mine = (root() / "mine.bin").string();
    {
        std::ofstream out(mine, std::ios::binary);
        out << std::string(100, 'q');
    }
    PWSObject *n = node("v");
    FNSetFileValue(n, mine.c_str(), 0);
    EXPECT_EQ(FNGetValueSize(n, 0), 100);
    ASSERT_NE(fl_value_file(fl_node(n)), nullptr);
    EXPECT_STRNE(fl_value_file(fl_node(n)), mine.c_str());
    EXPECT_EQ(std::string(FNGetValue(n, 0)), std::string(100, 'q'));
    FNDestroy(n);
    EXPECT_TRUE(exists(mine));

    // A file that cannot be read is reported by name and changes nothing.
    n = node("v");
    FNSetValue(n, dup("kept"), 0);
    std::string missing = (root() / "missing.bin").string();
    FNSetFileValue(n, missing.c_str(), 0);
    pwstest::Record r = pwstest::last_record(TE_ERROR);
    EXPECT_EQ(r.message, PWS_MSG_FL_CANNOT_OPEN);
    EXPECT_EQ(r.location, PWS_FN_FNSetFileValue);
    EXPECT_NE(r.text.find("missing.bin"), std::string::npos);
    EXPECT_EQ(message_text(PWS_MSG_FL_CANNOT_OPEN), "unable to open file");
    EXPECT_STREQ(FNGetValue(n, 0), "kept");
    // No path clears the value.
    FNSetFileValue(n, nullptr, 1);
    EXPECT_EQ(FNGetValue(n, 0), nullptr);
    EXPECT_EQ(FNGetValueSize(n, 0), 0);
    FNDestroy(n);
}

TEST_F(Nodes, CommentsAreNumberedFromOnePerKind) {
    PWSObject *n = node("c");
    EXPECT_EQ(FNAddComment(n, dup("# one"), FN_COMMENT_BEFORE), 1u);
    EXPECT_EQ(FNAddComment(n, dup("# two"), FN_COMMENT_BEFORE), 2u);
    EXPECT_EQ(FNAddComment(n, dup("# after"), FN_COMMENT_AFTER), 1u);
    EXPECT_EQ(FNAddComment(n, dup("# lost"), 3), 0u);
    EXPECT_STREQ(FNGetComment(n, 2, FN_COMMENT_BEFORE), "# two");
    EXPECT_STREQ(FNGetComment(n, 1, FN_COMMENT_AFTER), "# after");
    EXPECT_EQ(FNGetComment(n, 0, FN_COMMENT_BEFORE), nullptr);
    EXPECT_EQ(FNGetComment(n, 3, FN_COMMENT_BEFORE), nullptr);
    FNDestroy(n);
}

TEST_F(Nodes, PropertiesAndTheFormsLibraryRecord) {
    PWSObject *form = node("form");
    PWSObject *item = child(child(form, "p"), "i");
    void *value = reinterpret_cast<void *>(1);
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(FNGetProperty(item, 0, 2, &value), 150);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(TEGetErrorSeed(), seed);  // a missing property is not an error
    EXPECT_EQ(FNGetProperty(item, 0, 0, &value), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, TE_MSG_INVALID_PARAMETERS);

    int data = 5;
    EXPECT_EQ(FNSetProperty(item, 7000, 12, &data), 0);
    EXPECT_EQ(FNGetProperty(item, 7000, 12, &value), 0);
    EXPECT_EQ(value, &data);
    EXPECT_EQ(FNGetProperty(item, 12, 7000, &value), 150);
    EXPECT_EQ(FNDestroyProperty(item, 7000, 12), 0);
    EXPECT_EQ(FNDestroyProperty(item, 7000, 12), 150);
    // The XFDL reader's texts are the node's and go with it.
    EXPECT_EQ(FNSetProperty(item, 0, 12392, dup("cval text")), 0);

    // One record per form, reached from any node, freed with the form node.
    FormLibData *global = FNGetGlobal(item);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->idle, -1);
    EXPECT_EQ(FNGetGlobal(form), global);
    EXPECT_EQ(FNGetProperty(form, 0, FN_PROP_LIBDATA, &value), 0);
    EXPECT_EQ(value, global);
    EXPECT_EQ(FNAppendNodeToList(global->changed, item), 0);
    FNDestroy(form);
}

// Owner and id pairs whose digits run together, the widest numbers and zero owners
// are all different properties of one node (owner 0's ids 1 and 3 are the library's
// own records, freed with the node, so they are left out).
TEST_F(Nodes, EachOwnerAndIdPairIsItsOwnProperty) {
    const struct {
        uint32_t owner, id;
    } pairs[] = {{1, 23},          {12, 3},          {123, 1},      {0, 2},         {0, 20},
                 {1, 1},           {10, 1},          {7000, 12},    {12, 7000},     {4294967295u, 4294967295u},
                 {4294967295u, 1}, {1, 4294967295u}, {429496729, 5}, {42949672, 95}, {0, 4294967295u}};
    PWSObject *form = node("form");
    PWSObject *item = child(child(form, "p"), "i");
    int values[std::size(pairs)];
    for (size_t i = 0; i < std::size(pairs); ++i)
        ASSERT_EQ(FNSetProperty(item, pairs[i].owner, pairs[i].id, &values[i]), 0) << i;
    for (size_t i = 0; i < std::size(pairs); ++i) {
        void *value = nullptr;
        ASSERT_EQ(FNGetProperty(item, pairs[i].owner, pairs[i].id, &value), 0) << i;
        EXPECT_EQ(value, &values[i]) << pairs[i].owner << "-" << pairs[i].id;
    }
    for (size_t i = 0; i < std::size(pairs); i += 2) EXPECT_EQ(FNDestroyProperty(item, pairs[i].owner, pairs[i].id), 0);
    for (size_t i = 0; i < std::size(pairs); ++i) {
        void *value = nullptr;
        EXPECT_EQ(FNGetProperty(item, pairs[i].owner, pairs[i].id, &value), i % 2 ? 0 : 150) << i;
        EXPECT_EQ(value, i % 2 ? &values[i] : nullptr) << i;
    }
    FNDestroy(form);
}

// A node's store grows as properties arrive; when the room for one more cannot be had,
// that one is refused with 108 and every property held stays as it was, at each size
// the store passes through.
TEST_F(Nodes, APropertyWithoutRoomIsRefusedAndTheOthersStay) {
    constexpr uint32_t kProperties = 12;
    PWSObject *form = node("form");
    PWSObject *item = child(child(form, "p"), "i");
    int values[kProperties];
    for (uint32_t id = 1; id <= kProperties; ++id) {
        for (uint32_t n = 1;; ++n) {
            TEClearError(theGlobalSystem);
            cp_mem_fail_nth(n);
            const int16_t status = FNSetProperty(item, 9000, id, &values[id - 1]);
            const bool failed = cp_mem_failed();
            cp_mem_fail_nth(0);
            void *value = nullptr;
            if (!failed) {
                ASSERT_EQ(status, 0) << id;
                break;
            }
            EXPECT_EQ(status, -1) << id << " allocation " << n;
            EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 108u) << id;
            EXPECT_EQ(FNGetProperty(item, 9000, id, &value), 150) << id;
        }
        for (uint32_t held = 1; held <= id; ++held) {
            void *value = nullptr;
            ASSERT_EQ(FNGetProperty(item, 9000, held, &value), 0) << id << " " << held;
            EXPECT_EQ(value, &values[held - 1]) << id << " " << held;
        }
    }
    FNDestroy(form);
}

// Threads that set, read and take away properties of the same nodes at once each find
// their own values (the sanitizer builds see any race).
TEST_F(Nodes, ThreadsReachTheSameNodesPropertiesApart) {
    PWSObject *form = node("form");
    PWSObject *page = child(form, "p");
    std::vector<PWSObject *> items;
    for (int i = 0; i < 8; ++i) items.push_back(child(page, ("i" + std::to_string(i)).c_str()));
    std::atomic<int> wrong{0};
    auto work = [&](uint32_t owner) {
        for (int round = 0; round < 2000; ++round) {
            for (PWSObject *item : items) {
                void *mine = reinterpret_cast<void *>(static_cast<uintptr_t>(owner * 100000 + round + 1));
                void *value = nullptr;
                if (FNSetProperty(item, owner, 1 + round % 5, mine) != 0 ||
                    FNGetProperty(item, owner, 1 + round % 5, &value) != 0 || value != mine)
                    ++wrong;
                if (round % 3 == 0 && FNDestroyProperty(item, owner, 1 + round % 5) != 0) ++wrong;
            }
        }
    };
    std::thread first(work, 1001), second(work, 1002);
    work(1003);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    FNDestroy(form);
}

// A node's links keep whole addresses wherever the nodes came from: the general heap,
// an arena, and the heap and arena of another thread (which the C library keeps far
// from the first).  Nodes of all four are made parents, siblings, children, argument
// nodes and value holders of one another, then walked, swapped, taken out and freed.
TEST_F(Nodes, LinksHoldNodesFromEveryHeapAndArena) {
    struct Made {
        std::vector<PWSObject *> nodes;
        std::vector<ComputeNode *> computes;
    };
    // Four nodes of each source; computes made in the same place.
    auto make = [](bool inArena) {
        Made made;
        CPArena *arena = inArena ? cp_arena_create() : nullptr;
        EXPECT_TRUE(!inArena || arena);
        for (int i = 0; i < 4; ++i) {
            PWSObject *n = FNNewIn(arena);
            EXPECT_NE(n, nullptr);
            made.nodes.push_back(n);
            made.computes.push_back(fltest::call("f", {{"1", nullptr}, {"2", nullptr}}));
        }
        cp_arena_release(arena);
        return made;
    };
    std::vector<Made> sources = {make(false), make(true)};
    std::thread([&] {
        sources.push_back(make(false));
        sources.push_back(make(true));
    }).join();
    bool high = false;  // some address needs more than 32 bits, or the test shows little
    std::vector<PWSObject *> all;
    for (const Made &made : sources)
        for (PWSObject *n : made.nodes) {
            ASSERT_NE(n, nullptr);
            high = high || (reinterpret_cast<uintptr_t>(n) >> 32) != 0;
            all.push_back(n);
        }
    EXPECT_TRUE(high);
    // Each source's first node the parent of three nodes, one of each other source.
    std::vector<PWSObject *> parents;
    for (size_t s = 0; s < sources.size(); ++s) {
        parents.push_back(sources[s].nodes[0]);
        FNSetNameCopy(parents.back(), ("parent" + std::to_string(s)).c_str());
    }
    for (size_t s = 0; s < sources.size(); ++s)
        for (size_t k = 1; k < sources[s].nodes.size(); ++k) {
            PWSObject *n = sources[s].nodes[k];
            FNSetNameCopy(n, ("n" + std::to_string(s) + "_" + std::to_string(k)).c_str());
            FNAppendChild(parents[(s + k) % parents.size()], n);
        }
    for (size_t s = 0; s + 1 < parents.size(); ++s) FNAppendChild(parents[s + 1], parents[s]);
    for (PWSObject *n : all) {
        // Every sibling list doubly linked under its parent, whatever the sources.
        std::vector<std::string> kids = names(n);
        if (PWSObject *first = FNGetChildren(n)) {
            EXPECT_EQ(FNGetPrevious(first), nullptr);
            EXPECT_EQ(FNGetFirst(FNGetLast(first)), first);
            EXPECT_EQ(kids.size(), size_t(std::count_if(all.begin(), all.end(),
                                                         [n](PWSObject *m) { return FNGetParentForm(m) == n; })));
        }
        EXPECT_EQ(FNGetTopFormNode(n), parents.back());
    }
    // Computes of one source held by nodes of another, and their argument nodes made
    // apart from the nodes that hold them.
    for (size_t s = 0; s < sources.size(); ++s) {
        PWSObject *holder = sources[s].nodes[3];
        ComputeNode *compute = sources[(s + 1) % sources.size()].computes[0];
        FNSetComputeNode(holder, compute);
        EXPECT_EQ(FNGetComputeNode(holder), compute);
        auto *argument = static_cast<PWSObject *>(CNGetValue(compute->right, nullptr));
        ASSERT_NE(argument, nullptr);
        EXPECT_EQ(FNGetParentCompute(argument), compute->right);
        EXPECT_EQ(FNGetTopFormNode(argument), parents.back());
        // A value of its own block, beside the compute.
        const std::string value = "a value too long for the record " + std::to_string(s);
        FNSetValue(holder, dup(value.c_str()), FN_ENCODING_PLAIN);
        EXPECT_EQ(std::string(FNGetValue(holder, FN_ENCODING_PLAIN)), value);
        EXPECT_STREQ(FNGetComputeString(holder), "f(\"1\", \"2\")");
    }
    // Swapped across parents and sources, then taken out: links follow.
    PWSObject *a = FNGetChildren(parents[0]), *b = FNGetChildren(parents[2]);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    FNSwap(a, b);
    EXPECT_EQ(FNGetParentForm(a), parents[2]);
    EXPECT_EQ(FNGetParentForm(b), parents[0]);
    FNExtract(a);
    EXPECT_EQ(FNGetParentForm(a), nullptr);
    for (PWSObject *p : parents) names(p);
    FNDestroy(a);
    // The rest goes with the top node; the unused computes on their own.
    FNDestroy(parents.back());
    for (Made &made : sources)
        for (size_t i = 1; i < made.computes.size(); ++i) CNDestroy(made.computes[i]);
}

int g_checkRecordsDestroyed = 0;

int16_t destroy_check_record(PWSObject *record) {
    ++g_checkRecordsDestroyed;
    return PWSObject_DeleteObject(record);
}

TEST_F(Nodes, AnItemsCheckRecordIsDestroyedWithItsPropertyOrItsNode) {
    fltest::register_class("test.CheckRecord", PWS_VERSION_1_0, 14,
                           {{0, reinterpret_cast<PWSProc>(&destroy_check_record)}});
    g_checkRecordsDestroyed = 0;
    auto record = [] { return PWSObject_AllocateObject("test.CheckRecord", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0); };
    PWSObject *form = node("form");
    PWSObject *item = child(child(form, "p"), "i");
    ASSERT_EQ(FNSetProperty(item, 0, FN_PROP_CHECKREC, record()), 0);
    EXPECT_EQ(FNDestroyProperty(item, 0, FN_PROP_CHECKREC), 0);
    EXPECT_EQ(g_checkRecordsDestroyed, 1);
    ASSERT_EQ(FNSetProperty(item, 0, FN_PROP_CHECKREC, record()), 0);
    FNDestroy(form);
    EXPECT_EQ(g_checkRecordsDestroyed, 2);
}

// An item's check state is a number of a few bits that every item with a format has:
// the store keeps it beside its rows, not in one, so an item's check record and check
// state take one row.  Any value it is given reads back the same, whether the store
// holds other rows or none, whether the value fits that place (up to 0xFFFF) or a row
// takes it (then the row keeps it), and it goes alone when taken away.
TEST_F(Nodes, AnItemsCheckStateReadsBackWhereverTheStoreKeepsIt) {
    int other = 0;
    const uintptr_t large = reinterpret_cast<uintptr_t>(&other);
    const struct {
        const char *what;
        bool withRow;                    // a property of another owner set first
        std::vector<uintptr_t> values;   // set one after another
        uint32_t rows;                   // rows the store holds after them
    } cases[] = {
        {"a small state alone", false, {3}, 0},
        {"states changing", false, {0, 1, 2, 3, 0}, 0},
        {"the widest that fits", false, {0xFFFF}, 0},
        {"one past it", false, {0x10000}, 1},
        {"an address", false, {large}, 1},
        {"small, then an address, then small again", false, {2, large, 1}, 1},
        {"a small state beside a row", true, {1}, 1},
        {"an address beside a row", true, {large, 3}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PWSObject *form = node("form");
        PWSObject *item = child(child(form, "p"), "i");
        if (c.withRow) {
            ASSERT_EQ(FNSetProperty(item, 12345, 1, &other), 0);
        }
        for (uintptr_t v : c.values) {
            ASSERT_EQ(FNSetProperty(item, 0, FN_PROP_CHECKSTATE, reinterpret_cast<void *>(v)), 0);
            void *value = nullptr;
            ASSERT_EQ(FNGetProperty(item, 0, FN_PROP_CHECKSTATE, &value), 0);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(value), v);
        }
        const FNProperties *store = fl_properties(fl_node(item));
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->count, c.rows);
        // Other owners' and ids' properties are not the check state, nor is it theirs.
        void *value = nullptr;
        EXPECT_EQ(FNGetProperty(item, 1, FN_PROP_CHECKSTATE, &value), 150);
        EXPECT_EQ(FNGetProperty(item, 0, FN_PROP_CHECKSTATE + 100, &value), 150);
        if (c.withRow) {
            ASSERT_EQ(FNGetProperty(item, 12345, 1, &value), 0);
            EXPECT_EQ(value, &other);
        }
        EXPECT_EQ(FNDestroyProperty(item, 0, FN_PROP_CHECKSTATE), 0);
        EXPECT_EQ(FNGetProperty(item, 0, FN_PROP_CHECKSTATE, &value), 150);
        EXPECT_EQ(FNDestroyProperty(item, 0, FN_PROP_CHECKSTATE), 150);
        if (c.withRow) {
            ASSERT_EQ(FNGetProperty(item, 12345, 1, &value), 0);
            EXPECT_EQ(value, &other);
        }
        FNDestroy(form);
    }
}

// The store an item's first property makes: when it cannot be had, the property is
// refused with 108 and the item holds none; the check state and a check record after
// it share the one store, with one row.
TEST_F(Nodes, AnItemsFirstStoreIsRefusedWholeWithoutRoom) {
    for (uint32_t first : {uint32_t{FN_PROP_CHECKSTATE}, uint32_t{77}}) {
        SCOPED_TRACE(first);
        PWSObject *form = node("form");
        PWSObject *item = child(child(form, "p"), "i");
        TEClearError(theGlobalSystem);
        cp_mem_fail_nth(1);
        const int16_t status = FNSetProperty(item, 0, first, reinterpret_cast<void *>(uintptr_t{2}));
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        ASSERT_TRUE(failed);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 108u);
        EXPECT_EQ(fl_properties(fl_node(item)), nullptr);
        void *value = nullptr;
        EXPECT_EQ(FNGetProperty(item, 0, first, &value), 150);
        ASSERT_EQ(FNSetProperty(item, 0, first, reinterpret_cast<void *>(uintptr_t{2})), 0);
        ASSERT_EQ(FNSetProperty(item, 0, first == 77 ? FN_PROP_CHECKSTATE : 77, reinterpret_cast<void *>(uintptr_t{1})), 0);
        EXPECT_EQ(fl_properties(fl_node(item))->count, 1u);
        FNDestroy(form);
    }
}

// An item's check record and check state take no row of its store, beside other
// owners' rows or none; the record reads back, is replaced without being given up (its
// caller gives it up, as with any row), and goes when its property or its node goes.
TEST_F(Nodes, AnItemsCheckRecordAndStateTakeNoRow) {
    fltest::register_class("test.CheckRecord", PWS_VERSION_1_0, 14,
                           {{0, reinterpret_cast<PWSProc>(&destroy_check_record)}});
    auto record = [] { return PWSObject_AllocateObject("test.CheckRecord", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0); };
    for (bool withRow : {false, true}) {
        SCOPED_TRACE(withRow ? "beside a row" : "alone");
        g_checkRecordsDestroyed = 0;
        PWSObject *form = node("form");
        PWSObject *item = child(child(form, "p"), "i");
        int viewer = 0;
        if (withRow) {
            ASSERT_EQ(FNSetProperty(item, 12345, 1, &viewer), 0);
        }
        PWSObject *first = record(), *second = record();
        ASSERT_EQ(FNSetProperty(item, 0, FN_PROP_CHECKREC, first), 0);
        ASSERT_EQ(FNSetProperty(item, 0, FN_PROP_CHECKSTATE, reinterpret_cast<void *>(uintptr_t{3})), 0);
        EXPECT_EQ(fl_properties(fl_node(item))->count, withRow ? 1u : 0u);
        void *value = nullptr;
        ASSERT_EQ(FNGetProperty(item, 0, FN_PROP_CHECKREC, &value), 0);
        EXPECT_EQ(value, first);
        ASSERT_EQ(FNSetProperty(item, 0, FN_PROP_CHECKREC, second), 0);
        ASSERT_EQ(FNGetProperty(item, 0, FN_PROP_CHECKREC, &value), 0);
        EXPECT_EQ(value, second);
        EXPECT_EQ(g_checkRecordsDestroyed, 0);
        PWSObject_DeleteObject(first);
        EXPECT_EQ(FNDestroyProperty(item, 0, FN_PROP_CHECKREC), 0);
        EXPECT_EQ(g_checkRecordsDestroyed, 1);
        EXPECT_EQ(FNGetProperty(item, 0, FN_PROP_CHECKREC, &value), 150);
        EXPECT_EQ(FNDestroyProperty(item, 0, FN_PROP_CHECKREC), 150);
        ASSERT_EQ(FNGetProperty(item, 0, FN_PROP_CHECKSTATE, &value), 0);
        EXPECT_EQ(value, reinterpret_cast<void *>(uintptr_t{3}));
        ASSERT_EQ(FNSetProperty(item, 0, FN_PROP_CHECKREC, record()), 0);
        FNDestroy(form);
        EXPECT_EQ(g_checkRecordsDestroyed, 2);
    }
}

TEST_F(Nodes, NodeListsHoldEachNodeOnce) {
    FNNodeList list{};
    PWSObject *a = node("a"), *b = node("b"), *c = node("c");
    for (PWSObject *n : {a, b, a, c, b}) EXPECT_EQ(FNAppendNodeToList(&list, n), 0);
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.capacity, 4u);
    EXPECT_EQ(FNRemoveNodeFromList(&list, b), 0);
    EXPECT_EQ(FNRemoveNodeFromList(&list, b), 0);
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.items[0], a);
    EXPECT_EQ(list.items[1], c);
    EXPECT_EQ(FNAppendNodeToList(nullptr, a), -1);
    cp_free(list.items);
    for (PWSObject *n : {a, b, c}) FNDestroy(n);
}

// A node may sit in several lists, leave one, be taken with a whole list and come
// back: each list still holds it once, in the order of first appends.
TEST_F(Nodes, NodeListsHoldEachNodeOnceAcrossListsAndRemovals) {
    FNNodeList first{}, second{};
    PWSObject *a = node("a"), *b = node("b"), *c = node("c");
    for (PWSObject *n : {a, b}) EXPECT_EQ(FNAppendNodeToList(&first, n), 0);
    for (PWSObject *n : {b, a, c}) EXPECT_EQ(FNAppendNodeToList(&second, n), 0);
    EXPECT_EQ(FNRemoveNodeFromList(&first, a), 0);
    EXPECT_EQ(FNRemoveNodeFromList(&first, c), 0);  // not there: nothing changes
    // a left the first list but is still in the second.
    for (PWSObject *n : {a, b, c, a}) EXPECT_EQ(FNAppendNodeToList(&second, n), 0);
    ASSERT_EQ(second.count, 3u);
    EXPECT_EQ(second.items[0], b);
    EXPECT_EQ(second.items[1], a);
    EXPECT_EQ(second.items[2], c);
    for (PWSObject *n : {b, a, b}) EXPECT_EQ(FNAppendNodeToList(&first, n), 0);
    ASSERT_EQ(first.count, 2u);
    EXPECT_EQ(first.items[0], b);
    EXPECT_EQ(first.items[1], a);
    EXPECT_EQ(FNAppendNodeToList(&first, nullptr), 0);
    EXPECT_EQ(FNAppendNodeToList(&first, nullptr), 0);
    EXPECT_EQ(first.count, 3u);
    cp_free(first.items);
    cp_free(second.items);
    for (PWSObject *n : {a, b, c}) FNDestroy(n);
}

// The form's change list, taken by the viewer, fills again with the same nodes once each.
TEST_F(Nodes, ATakenChangeListFillsAgainOnceEach) {
    PWSObject *form = node("form");
    PWSObject *page = child(form, "p");
    PWSObject *x = child(page, "x"), *y = child(page, "y");
    FormLibData *data = FNGetGlobal(form);
    ASSERT_NE(data, nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (PWSObject *n : {y, x, y, x}) ASSERT_EQ(FNAppendNodeToList(data->changed, n), 0);
        int16_t count = -1;
        auto *taken = reinterpret_cast<PWSObject **>(UFLGetChangeList(form, &count));
        ASSERT_EQ(count, 2);
        EXPECT_EQ(taken[0], y);
        EXPECT_EQ(taken[1], x);
        cp_free(taken);
    }
    FNDestroy(form);
}

TEST_F(Nodes, SignatureLocksSaturate) {
    PWSObject *n = node("s");
    FNChangeSigLock(n, 2);
    EXPECT_EQ(FNGetSigLockCount(n), 2);
    FNChangeSigLock(n, -5);
    EXPECT_EQ(FNGetSigLockCount(n), 0);
    FNChangeSigLock(n, INT16_MAX);
    FNChangeSigLock(n, 1);
    EXPECT_EQ(FNGetSigLockCount(n), INT16_MAX);
    FNDestroy(n);
}

TEST_F(Nodes, ArgumentNodesClimbToTheFormThroughTheirCompute) {
    PWSObject *form = node("form");
    PWSObject *opt = option(child(child(form, "p"), "i"), "value", 0x4036, nullptr);
    ComputeNode *call = CNNew();
    CNSetTypeCode(call, UFL_KIND_CALL);
    CNSetValue(call, dup("f"));
    ComputeNode *args = CNNew();
    CNSetTypeCode(args, UFL_KIND_ARGLIST);
    PWSObject *arg = node(nullptr);
    FNSetValue(arg, dup("1"), 0);
    CNSetValue(args, arg);
    CNSetRight(call, args);
    FNSetComputeNode(opt, call);
    EXPECT_EQ(FNGetParentForm(arg), nullptr);
    EXPECT_EQ(FNGetParentCompute(arg), args);
    EXPECT_EQ(FNGetTopFormNode(arg), form);
    EXPECT_EQ(FNGetDepth(arg), 4);
    EXPECT_EQ(FNHasComputation(opt), 0);
    EXPECT_STREQ(FNGetComputeString(opt), "f(\"1\")");
    // Destroying the argument unlinks it from its list.
    FNDestroy(arg);
    EXPECT_EQ(CNGetValue(args, nullptr), nullptr);
    FNSetComputeString(opt, dup("a + b"));
    EXPECT_EQ(FNGetComputeNode(opt), nullptr);
    EXPECT_STREQ(FNGetComputeString(opt), "a + b");
    FNDestroy(form);
}

}  // namespace
