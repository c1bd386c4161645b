// The order a run takes its computes in: each after the computes it reads.  A run is
// compared with the plain run written out here (the compute list in the form's order,
// the set of changed nodes, the limit of 25 evaluations a compute) on generated forms:
// on forms laid out so that every compute follows what it reads, the two give the same
// values, the same evaluation counts and the same changed list, computes reading
// themselves included; on forms laid out in any order whose computes read neither
// themselves nor a circle, the same values.  On forms laid out in any order with
// circles among their computes, the plain run takes its list in reading order (each
// circle after what it reads, its computes in the form's order, worked out here on its
// own) and the two give the same values, evaluation counts and changed list: a run in
// the form's order evaluates a compute standing ahead of what it reads again in a
// later pass, and cuts circles at other values.  Both when the form is first computed
// and after values are set.
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "engine_fixture.h"

using namespace fltest;

namespace {

constexpr size_t kMostEvaluations = 25;

// The plain run over one form: its compute list is collected once, in document order,
// or in reading order when asked.
class PlainRun {
public:
    explicit PlainRun(PWSObject *form, bool readingOrder = false) : form_(form), readingOrder_(readingOrder) {}

    void run(PWSObject *changed) {
        FormLibData *data = FNGetGlobal(form_);
        ASSERT_NE(data, nullptr);
        if (changed) {
            ASSERT_EQ(FNAppendNodeToList(data->changed, changed), 0);
        }
        if (!built_) {
            collect(form_);
            if (readingOrder_) put_in_reading_order();
            built_ = true;
            changed = nullptr;  // the first run evaluates everything
        }
        counts_.assign(list_.size(), 0);
        data->idle = 0;
        std::vector<PWSObject *> current{changed}, next;
        while (!current.empty()) {
            next.clear();
            for (size_t i = 0; i < list_.size(); ++i) {
                PWSObject *n = list_[i];
                if (!n || FNGetSigLockCount(n) > 0 || !depends(n, current) || counts_[i] >= kMostEvaluations) continue;
                ++counts_[i];
                const int16_t s = CNEval(data, n, FNGetComputeNode(n));
                if (s == kComputeDrop) {
                    list_[i] = nullptr;
                } else if (s == kComputeChanged) {
                    next.push_back(n);
                    current.push_back(n);
                }
            }
            current.swap(next);
        }
        data->idle = -1;
    }

    size_t evaluations(PWSObject *node) const {
        for (size_t i = 0; i < all_.size(); ++i)
            if (all_[i] == node) return counts_[i];
        return 0;
    }

private:
    static bool depends(PWSObject *n, const std::vector<PWSObject *> &set) {
        for (size_t i = set.size(); i-- > 0;) {
            PWSObject *y = set[i];
            if (y == n) continue;
            if (!y || CNReferencesNode(FNGetComputeNode(n), n, y) == 0) return true;
        }
        return false;
    }
    // Each circle (the computes that read each other, through others or not) after the
    // circles and computes it reads; the computes of one circle in document order.  The
    // reading is the dependency test itself, a compute's reading of itself left out.
    void put_in_reading_order() {
        const size_t n = list_.size();
        std::vector<std::vector<bool>> reaches(n, std::vector<bool>(n, false));
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                reaches[i][j] = i == j || CNReferencesNode(FNGetComputeNode(list_[i]), list_[i], list_[j]) == 0;
        for (size_t k = 0; k < n; ++k)
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    if (reaches[i][k] && reaches[k][j]) reaches[i][j] = true;
        // A circle is named by its first compute; it may go once every circle it reaches
        // has gone.
        std::vector<size_t> circle(n);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j <= i; ++j)
                if (reaches[i][j] && reaches[j][i]) {
                    circle[i] = j;
                    break;
                }
        std::vector<bool> placed(n, false);
        std::vector<PWSObject *> ordered;
        while (ordered.size() < n) {
            for (size_t c = 0; c < n; ++c) {
                if (placed[c] || circle[c] != c) continue;
                bool ready = true;
                for (size_t j = 0; j < n && ready; ++j)
                    if (reaches[c][j] && circle[j] != c && !placed[circle[j]]) ready = false;
                if (!ready) continue;
                placed[c] = true;
                for (size_t i = 0; i < n; ++i)
                    if (circle[i] == c) ordered.push_back(list_[i]);
                break;
            }
        }
        list_ = ordered;
        all_ = ordered;
    }
    void collect(PWSObject *node) {
        if (FNGetComputeNode(node)) {
            list_.push_back(node);
            all_.push_back(node);
        }
        for (PWSObject *c = FNGetChildren(node); c; c = FNGetNext(c)) collect(c);
    }

    PWSObject *form_;
    bool readingOrder_;
    bool built_ = false;
    std::vector<PWSObject *> list_, all_;
    std::vector<size_t> counts_;
};

// A generated form: inputs i0.. holding numbers and computes c0.. each reading inputs
// and computes of lower number (and, when allowed, itself, and computes of any number,
// which closes circles), placed on the page either in their numbers' order or shuffled
// among the inputs.
struct LaidOutForm {
    PWSObject *form = nullptr, *page = nullptr;
    std::vector<PWSObject *> inputs, computes;  // value options, by number
};

std::string shown(PWSObject *n) {
    const char *v = FNGetValue(n, 0);
    return v ? v : "<none>";
}

// The names of the items whose options are on the form's changed list; the list is
// emptied.
std::set<std::string> take_changed(PWSObject *form) {
    FNNodeList *list = FNGetGlobal(form)->changed;
    std::set<std::string> names;
    for (size_t i = 0; i < list->count; ++i) names.insert(FNGetName(FNGetParentForm(list->items[i])));
    list->count = 0;
    return names;
}

class RunOrder : public EngineTest {
protected:
    static LaidOutForm lay_out(unsigned seed, bool inOrder, bool selfReads, bool circles) {
        std::mt19937 random(seed);
        const int inputs = 2 + static_cast<int>(random() % 4);
        const int computes = 4 + static_cast<int>(random() % 17);  // a chain of at most 20 links
        // The page's order: inputs as -1 - i, computes as their numbers.
        std::vector<int> layout;
        for (int i = 0; i < inputs; ++i) layout.push_back(-1 - i);
        for (int c = 0; c < computes; ++c) layout.push_back(c);
        if (!inOrder) std::shuffle(layout.begin(), layout.end(), random);
        // Each compute's tree, by number.
        std::vector<std::function<ComputeNode *()>> trees;
        for (int c = 0; c < computes; ++c) {
            auto pick = [&random, inputs, c]() {
                const int k = static_cast<int>(random() % static_cast<unsigned>(inputs + c));
                return k < inputs ? "i" + std::to_string(k) + ".value" : "c" + std::to_string(k - inputs) + ".value";
            };
            // Every other time a compute of any number: a later one closes a circle.  Only
            // single readings and conditions read them, so a circle's values grow by
            // little in its 25 evaluations.
            auto pick_any = [&random, &pick, computes, circles]() {
                if (!circles || random() % 2 != 0) return pick();
                return "c" + std::to_string(random() % static_cast<unsigned>(computes)) + ".value";
            };
            const std::string a = pick_any(), b = pick(), self = "c" + std::to_string(c) + ".value";
            const std::string sum = circles ? pick() : a;  // a sum reads lower numbers only
            const std::string constant = std::to_string(random() % 3);
            switch (random() % (selfReads ? 6 : 5)) {
            case 0:
                trees.push_back([=] { return op(UFL_TOKEN_PLUS, ref(a.c_str()), str(constant.c_str())); });
                break;
            case 1:
                trees.push_back([=] { return op(UFL_TOKEN_PLUS, ref(sum.c_str()), ref(b.c_str())); });
                break;
            case 2:  // a value that often stays the same (every value stays a number: a failing
                 // evaluation keeps the value it had, which would depend on the order)
                trees.push_back([=] {
                    return op(UFL_TOKEN_QUESTION, op(UFL_TOKEN_LT, ref(a.c_str()), str("4")),
                              op(UFL_TOKEN_COLON, str("100"), ref(b.c_str())));
                });
                break;
            case 3:
                trees.push_back([=] { return op(UFL_TOKEN_TIMES, ref(a.c_str()), str("0")); });
                break;
            case 4:
                trees.push_back([=] { return str(constant.c_str()); });
                break;
            default:  // reads itself
                trees.push_back([=] { return op(UFL_TOKEN_PLUS, ref(self.c_str()), ref(a.c_str())); });
                break;
            }
        }
        LaidOutForm g;
        g.form = node("form");
        g.page = child(g.form, "p", 0, "page");
        g.inputs.resize(static_cast<size_t>(inputs));
        g.computes.resize(static_cast<size_t>(computes));
        for (int k : layout) {
            if (k < 0) {
                const std::string name = "i" + std::to_string(-1 - k);
                PWSObject *item = child(g.page, name.c_str(), 0x2009, "field");
                g.inputs[static_cast<size_t>(-1 - k)] = option(item, "value", 0x4036, std::to_string(-k).c_str());
            } else {
                const std::string name = "c" + std::to_string(k);
                PWSObject *item = child(g.page, name.c_str(), 0x2009, "field");
                PWSObject *v = option(item, "value", 0x4036, "");
                FNSetComputeNode(v, trees[static_cast<size_t>(k)]());
                g.computes[static_cast<size_t>(k)] = v;
            }
        }
        return g;
    }

    // Runs both forms after the same change (nothing: the first run) and compares.
    void compare(const LaidOutForm &engine, PlainRun &plain, const LaidOutForm &reference, int changed, bool whole,
                 const std::string &where) {
        PWSObject *e = nullptr, *r = nullptr;
        if (changed >= 0) {
            const auto k = static_cast<size_t>(changed);
            const bool input = k < engine.inputs.size();
            e = input ? engine.inputs[k] : engine.computes[k - engine.inputs.size()];
            r = input ? reference.inputs[k] : reference.computes[k - reference.inputs.size()];
            const std::string typed = std::to_string(changed * 3 % 7);
            FNSetValue(e, dup(typed.c_str()), 0);
            FNSetValue(r, dup(typed.c_str()), 0);
        }
        CNRunComputes(engine.form, e);
        plain.run(r);
        for (size_t c = 0; c < engine.computes.size(); ++c) {
            ASSERT_EQ(shown(engine.computes[c]), shown(reference.computes[c])) << where << " c" << c;
            if (whole) {
                ASSERT_EQ(fl_last_run_evaluations(engine.form, engine.computes[c]), plain.evaluations(reference.computes[c]))
                    << where << " c" << c;
            }
        }
        const std::set<std::string> fromEngine = take_changed(engine.form), fromPlain = take_changed(reference.form);
        if (whole) {
            ASSERT_EQ(fromEngine, fromPlain) << where;
        }
    }

    // Generated forms run by the engine and by the plain run (in reading order with
    // circles), compared whole where the plain run's order is the engine's.
    void differ(bool inOrder, bool selfReads, bool circles = false) {
        const bool whole = inOrder || circles;
        for (unsigned seed = 1; seed <= 150; ++seed) {
            LaidOutForm engine = lay_out(seed, inOrder, selfReads, circles),
                        reference = lay_out(seed, inOrder, selfReads, circles);
            PlainRun plain(reference.form, circles);
            std::mt19937 edits(seed * 31 + 7);
            const std::string name = "seed " + std::to_string(seed);
            compare(engine, plain, reference, -1, whole, name + " first run");
            const size_t nodes = engine.inputs.size() + engine.computes.size();
            for (int step = 0; step < 10 && !HasFatalFailure(); ++step) {
                // Mostly inputs; now and then a computed value typed over.
                const int k = static_cast<int>(edits() % 4 == 0 ? edits() % nodes : edits() % engine.inputs.size());
                compare(engine, plain, reference, k, whole, name + " set " + std::to_string(step));
            }
            FNDestroy(engine.form);
            FNDestroy(reference.form);
            if (HasFatalFailure()) return;
        }
    }
};

TEST_F(RunOrder, FormsInReadingOrderGiveThePlainRunsValuesCountsAndChanges) { differ(true, true); }

TEST_F(RunOrder, FormsInAnyOrderWithoutCirclesGiveThePlainRunsValues) { differ(false, false); }

TEST_F(RunOrder, FormsInAnyOrderWithCirclesGiveTheReadingOrdersValuesCountsAndChanges) { differ(false, true, true); }

// The cases that tell the two orders apart: a compute reading itself ahead of what it
// reads, a compute ahead of a circle it reads, and a chain written backwards longer than
// the limit.  Each compute is computed after what it reads.
TEST_F(RunOrder, ComputesFollowWhatTheyReadWhereverTheyStand) {
    PWSObject *page = nullptr;
    PWSObject *f = form(&page);
    PWSObject *x = field(page, "x", "1");
    PWSObject *a = field(page, "a", "");
    FNSetComputeNode(a, op(UFL_TOKEN_PLUS, ref("a.value"), ref("b.value")));
    PWSObject *b = field(page, "b", "");
    FNSetComputeNode(b, op(UFL_TOKEN_PLUS, ref("x.value"), str("1")));
    PWSObject *d = field(page, "d", "");
    FNSetComputeNode(d, op(UFL_TOKEN_PLUS, ref("cb.value"), str("1000")));
    PWSObject *ca = field(page, "ca", "");
    FNSetComputeNode(ca, op(UFL_TOKEN_PLUS, ref("cb.value"), str("1")));
    PWSObject *cb = field(page, "cb", "");
    FNSetComputeNode(cb, op(UFL_TOKEN_PLUS, ref("ca.value"), str("1")));
    ASSERT_EQ(CNRunComputes(f, nullptr), 0);
    EXPECT_EQ(value(b), "2");
    EXPECT_EQ(value(a), "4");
    EXPECT_EQ(value(cb), "50");
    EXPECT_EQ(value(d), "1050");
    FNSetValue(x, dup("5"), 0);
    ASSERT_EQ(CNRunComputes(f, x), 0);
    EXPECT_EQ(value(b), "6");
    EXPECT_EQ(value(a), "16");
    FNDestroy(f);

    // A chain of 30 written last link first: c0 reads c1, ..., c29 reads the input.
    f = form(&page);
    std::vector<PWSObject *> chain;
    for (int i = 0; i < 30; ++i) {
        chain.push_back(field(page, ("c" + std::to_string(i)).c_str(), ""));
        const std::string next = i == 29 ? "in.value" : "c" + std::to_string(i + 1) + ".value";
        FNSetComputeNode(chain.back(), op(UFL_TOKEN_PLUS, ref(next.c_str()), str("1")));
    }
    field(page, "in", "1");
    ASSERT_EQ(CNRunComputes(f, nullptr), 0);
    EXPECT_EQ(value(chain[0]), "31");
    FNDestroy(f);
}

}  // namespace
