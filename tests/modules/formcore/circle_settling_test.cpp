// Circles of computes settle as they always did while each change is listed once at a
// constant cost: on generated forms of circles, chains and mixed graphs, a run that
// remembers where it listed each changed node gives the same values, the same
// evaluation counts and the same changed list, in the same order, as a run that asks
// the list each time, with the dependency index and with the plain walk, across edits
// and with the list taken by the viewer in between.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../../../bench/support/change_lists.h"
#include "engine_fixture.h"

using namespace fltest;
using pwsforms::take_changes;

namespace {

// A form's shape: its number of fields and the field whose value field i's compute
// reads (-1: field i is plain).
struct Shape {
    const char *what;
    int fields;
    std::function<int(int i, std::mt19937 &random)> reads;
};

struct Built {
    PWSObject *form = nullptr;
    std::vector<PWSObject *> values;
};

// Every value, every evaluation count of the last run, and the changed list in order
// (as field numbers).
struct Snapshot {
    std::vector<std::string> values;
    std::vector<size_t> counts;
    std::vector<int> changed;
};

Snapshot snapshot(const Built &b) {
    Snapshot s;
    for (PWSObject *v : b.values) {
        s.values.push_back(FNGetValue(v, 0) ? FNGetValue(v, 0) : "<none>");
        s.counts.push_back(fl_last_run_evaluations(b.form, v));
    }
    const FNNodeList *changed = FNGetGlobal(b.form)->changed;
    for (size_t i = 0; i < changed->count; ++i) {
        int at = -1;
        for (size_t k = 0; k < b.values.size(); ++k)
            if (b.values[k] == changed->items[i]) at = int(k);
        s.changed.push_back(at);
    }
    return s;
}

class CircleSettling : public EngineTest {
protected:
    // The same shape and seed give the same form: a compute adds 1 to the value it reads
    // (numbers that grow each time round a circle), appends "a" to it, or copies it.
    static Built build(const Shape &shape, unsigned seed) {
        std::mt19937 random(seed);
        Built b;
        b.form = node("form");
        PWSObject *page = child(b.form, "p");
        for (int i = 0; i < shape.fields; ++i)
            b.values.push_back(option(child(page, ("f" + std::to_string(i)).c_str(), 0x2009), "value", 0x4036, nullptr));
        for (int i = 0; i < shape.fields; ++i) {
            const int source = shape.reads(i, random);
            PWSObject *v = b.values[size_t(i)];
            if (source < 0) {
                FNSetValue(v, dup(std::to_string(i).c_str()), 0);
                continue;
            }
            const std::string reference = "f" + std::to_string(source) + ".value";
            switch (random() % 3) {
            case 0: FNSetComputeNode(v, op(UFL_TOKEN_PLUS, ref(reference.c_str()), str("1"))); break;
            case 1: FNSetComputeNode(v, op(UFL_TOKEN_CONCAT, ref(reference.c_str()), str("a"))); break;
            default: FNSetComputeNode(v, op(UFL_TOKEN_CONCAT, ref(reference.c_str()), str(""))); break;
            }
        }
        return b;
    }
    void TearDown() override {
        fl_use_listed_places(true);
        fl_use_dependency_index(true);
        EngineTest::TearDown();
    }
};

TEST_F(CircleSettling, RememberedPlacesGiveTheValuesCountsAndChangedListOfTheGeneralWay) {
    const Shape shapes[] = {
        {"a compute reading itself", 1, [](int, std::mt19937 &) { return 0; }},
        {"a circle of two", 2, [](int i, std::mt19937 &) { return (i + 1) % 2; }},
        {"a circle of seven", 7, [](int i, std::mt19937 &) { return (i + 1) % 7; }},
        {"a circle read backwards", 9, [](int i, std::mt19937 &) { return (i + 8) % 9; }},
        {"a chain", 8, [](int i, std::mt19937 &) { return i + 1 < 8 ? i + 1 : -1; }},
        {"two circles joined by a chain", 12,
         [](int i, std::mt19937 &) {
             if (i < 4) return (i + 1) % 4;           // the first circle
             if (i < 8) return i == 7 ? 0 : i + 1;    // a chain into it
             return i == 11 ? 8 : i + 1;              // the second circle
         }},
        {"a mixed graph", 24,
         [](int, std::mt19937 &random) { return random() % 5 == 0 ? -1 : int(random() % 24); }},
    };
    for (const Shape &shape : shapes) {
        for (unsigned seed : {1u, 2u, 3u}) {
            for (bool indexed : {true, false}) {
                SCOPED_TRACE(std::string(shape.what) + ", seed " + std::to_string(seed) +
                             (indexed ? ", indexed" : ", plain walk"));
                fl_use_dependency_index(indexed);
                Built remembered = build(shape, seed), general = build(shape, seed);
                std::mt19937 edits(seed * 11);
                for (int step = 0; step < 8; ++step) {
                    const size_t which = edits() % size_t(shape.fields);
                    PWSObject *changed[2] = {nullptr, nullptr};
                    if (step > 0) {
                        changed[0] = remembered.values[which];
                        changed[1] = general.values[which];
                        const std::string text = std::to_string(edits() % 7);
                        FNSetValue(changed[0], dup(text.c_str()), 0);
                        FNSetValue(changed[1], dup(text.c_str()), 0);
                    }
                    // Every other step the viewer took the list before the run.
                    if (step % 2 == 1) {
                        take_changes(remembered.form);
                        take_changes(general.form);
                    }
                    fl_use_listed_places(true);
                    CNRunComputes(remembered.form, changed[0]);
                    fl_use_listed_places(false);
                    CNRunComputes(general.form, changed[1]);
                    const Snapshot a = snapshot(remembered), b = snapshot(general);
                    ASSERT_EQ(a.values, b.values) << "step " << step;
                    ASSERT_EQ(a.counts, b.counts) << "step " << step;
                    ASSERT_EQ(a.changed, b.changed) << "step " << step;
                }
                FNDestroy(remembered.form);
                FNDestroy(general.form);
            }
        }
    }
}

// A circle's computes are evaluated until one reached 25 evaluations in the run, and
// each changed node is listed once however often it changed.
TEST_F(CircleSettling, ACircleStopsAtTwentyFiveEvaluationsAndListsEachNodeOnce) {
    Built b;
    b.form = node("form");
    PWSObject *page = child(b.form, "p");
    for (int i = 0; i < 3; ++i) {
        PWSObject *v = option(child(page, ("f" + std::to_string(i)).c_str(), 0x2009), "value", 0x4036, "0");
        const std::string reference = "f" + std::to_string((i + 1) % 3) + ".value";
        FNSetComputeNode(v, op(UFL_TOKEN_PLUS, ref(reference.c_str()), str("1")));
        b.values.push_back(v);
    }
    CNRunComputes(b.form, nullptr);
    take_changes(b.form);
    const Snapshot before = snapshot(b);
    FNSetValue(b.values[0], dup("100"), 0);
    CNRunComputes(b.form, b.values[0]);
    const Snapshot after = snapshot(b);
    size_t most = 0;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_LE(after.counts[i], 25u) << i;
        most = std::max(most, after.counts[i]);
        EXPECT_NE(after.values[i], before.values[i]) << i;
    }
    EXPECT_EQ(most, 25u);
    // The edited field first, then the computes in the order they first changed.
    EXPECT_EQ(after.changed, (std::vector<int>{0, 2, 1})) << "each changed node is listed once";
    FNDestroy(b.form);
}

}  // namespace
