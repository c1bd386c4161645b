// Sibling lists under every linking function, against a plain model: after each of
// thousands of random steps (append, prepend, insert, cut, extract, destroy, swap within
// and across lists, replace what follows, replace the children) every node's first,
// last, previous and next answer what the model says, for lists under a parent, an
// argument list and a list hanging nowhere.  The first node of a list keeps its last
// node, so a step that changed the end without saying so shows here (and under the
// sanitizer, a first node still naming a freed last one).
#include <algorithm>
#include <random>
#include <vector>

#include "formcore_fixture.h"

namespace {

class SiblingLinks : public fltest::FormcoreTest {
protected:
    // Every list's nodes, in order, as the model has them.
    struct Model {
        std::vector<PWSObject *> lists[3];  // under parent a, under parent b, an argument list
    };

    static void expect_matches(const Model &m, PWSObject *parentA, PWSObject *parentB, ComputeNode *args,
                               int step) {
        PWSObject *firsts[3] = {FNGetChildren(parentA), FNGetChildren(parentB),
                                static_cast<PWSObject *>(CNGetValue(args, nullptr))};
        for (int l = 0; l < 3; ++l) {
            const std::vector<PWSObject *> &list = m.lists[l];
            std::vector<PWSObject *> walked;
            for (PWSObject *n = firsts[l]; n && walked.size() <= list.size(); n = FNGetNext(n)) walked.push_back(n);
            ASSERT_EQ(walked, list) << "list " << l << " after step " << step;
            for (size_t i = 0; i < list.size(); ++i) {
                PWSObject *n = list[i];
                EXPECT_EQ(FNGetPrevious(n), i ? list[i - 1] : nullptr) << "list " << l << " node " << i << " step " << step;
                EXPECT_EQ(FNGetFirst(n), list.front()) << "list " << l << " node " << i << " step " << step;
                EXPECT_EQ(FNGetLast(n), list.back()) << "list " << l << " node " << i << " step " << step;
                if (l < 2) {
                    EXPECT_EQ(FNGetParentForm(n), l == 0 ? parentA : parentB);
                }
            }
        }
    }
};

TEST_F(SiblingLinks, EveryLinkingStepKeepsFirstLastAndNeighbours) {
    PWSObject *parentA = node("a");
    PWSObject *parentB = node("b");
    PWSObject *holder = node("value");
    ComputeNode *args = CNNew();
    ASSERT_NE(args, nullptr);
    CNSetTypeCode(args, UFL_KIND_ARGLIST);
    FNSetComputeNode(holder, args);
    Model m;
    std::mt19937 random(20261215);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    auto fresh = [] { return FNNew(); };
    const int kSteps = 6000;
    for (int step = 0; step < kSteps; ++step) {
        const int l = static_cast<int>(pick(3));
        std::vector<PWSObject *> &list = m.lists[l];
        PWSObject *parent = l == 0 ? parentA : l == 1 ? parentB : nullptr;
        const size_t size = list.size();
        switch (pick(11)) {
        case 0:  // a new last child (or the first of an empty argument list)
        case 1: {
            PWSObject *n = fresh();
            if (parent) {
                FNAppendChild(parent, n);
            } else if (size) {
                FNAppend(list[pick(size)], n);
            } else {
                CNSetValue(args, n);
            }
            list.push_back(n);
            break;
        }
        case 2:  // appended to any member of the list
            if (size) {
                PWSObject *n = fresh();
                FNAppend(list[pick(size)], n);
                list.push_back(n);
            }
            break;
        case 3:  // a new first node
            if (parent) {
                PWSObject *n = fresh();
                FNPrependChild(parent, n);
                list.insert(list.begin(), n);
            } else if (size) {
                PWSObject *n = fresh();
                FNPrepend(list[pick(size)], n);
                list.insert(list.begin(), n);
            }
            break;
        case 4:  // inserted after any member, often the last
            if (size) {
                const size_t at = pick(2) ? size - 1 : pick(size);
                PWSObject *n = fresh();
                FNInsert(list[at], n);
                list.insert(list.begin() + static_cast<long>(at) + 1, n);
            }
            break;
        case 5:  // everything after a member cut off
            if (size > 2 && pick(4) == 0) {
                const size_t at = size - 1 - pick(std::min<size_t>(size, 3));
                FNInsert(list[at], nullptr);
                list.resize(at + 1);
            }
            break;
        case 6:  // one taken out and freed
            if (size) {
                const size_t at = pick(2) ? size - 1 : pick(size);
                FNDestroy(list[at]);
                list.erase(list.begin() + static_cast<long>(at));
            }
            break;
        case 7:  // one extracted, then appended at the end of another list under a parent
            if (size && parent) {
                const size_t at = pick(size);
                PWSObject *n = list[at];
                FNExtract(n);
                list.erase(list.begin() + static_cast<long>(at));
                EXPECT_EQ(FNGetPrevious(n), nullptr);
                EXPECT_EQ(FNGetLast(n), n);
                const int other = 1 - l;
                FNAppendChild(other == 0 ? parentA : parentB, n);
                m.lists[other].push_back(n);
            }
            break;
        case 8: {  // two swapped, in one list or across the two parents' lists
            const int other = parent && pick(2) ? 1 - l : l;
            std::vector<PWSObject *> &with = m.lists[other];
            if (size && !with.empty()) {
                const size_t i = pick(size), j = pick(with.size());
                if (list[i] == with[j]) break;
                FNSwap(list[i], with[j]);
                std::swap(list[i], with[j]);
            }
            break;
        }
        case 9:  // what follows a member replaced by a new run of nodes
            if (size && pick(3) == 0) {
                const size_t at = size - 1 - pick(std::min<size_t>(size, 2));
                PWSObject *run = fresh();
                FNAppend(run, fresh());
                FNAppend(run, fresh());
                std::vector<PWSObject *> added{run, FNGetNext(run), FNGetNext(FNGetNext(run))};
                FNSetNext(list[at], run);
                list.resize(at + 1);
                list.insert(list.end(), added.begin(), added.end());
            }
            break;
        case 10:  // the children replaced by a new run (rarely: it frees the old ones)
            if (parent && pick(8) == 0) {
                PWSObject *run = fresh();
                FNAppend(run, fresh());
                std::vector<PWSObject *> added{run, FNGetNext(run)};
                FNSetChildren(parent, run);
                list = added;
            }
            break;
        }
        expect_matches(m, parentA, parentB, args, step);
        if (HasFatalFailure() || HasFailure()) break;
    }
    FNDestroy(parentA);
    FNDestroy(parentB);
    FNDestroy(holder);
}

}  // namespace
