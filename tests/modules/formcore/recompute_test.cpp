// Recomputation and triggers: what a run evaluates after a change and how often,
// circular computes, values changed by triggers during a run, inactive forms,
// triggers on pages and type codes, structure changes asked for by a compute during
// a run, and the dependency index against the plain walk on generated forms.
#include <signal.h>

#include <functional>
#include <random>

#include "engine_fixture.h"
#include "tess_glbl.h"

using namespace fltest;

namespace {

PWSObject *item_named(PWSObject *page, const char *name) {
    for (PWSObject *c = FNGetChildren(page); c; c = FNGetNext(c))
        if (FNGetName(c) && std::string(FNGetName(c)) == name) return c;
    return nullptr;
}
PWSObject *value_of(PWSObject *item) { return item ? FNGetChildren(item) : nullptr; }

// Triggers live for the process and are keyed by node: a callback acts only on the
// nodes the running test names.
struct TriggerLog {
    PWSObject *watched = nullptr;
    std::vector<PWSObject *> fired;
    PWSObject *copyFrom = nullptr, *copyTo = nullptr;
};
TriggerLog g_triggerLog;

int16_t record_trigger(PWSObject *node) {
    if (node == g_triggerLog.watched) g_triggerLog.fired.push_back(node);
    return 0;
}

// Copies the watched option's text plus "!" into another option and tells the engine.
int16_t copy_trigger(PWSObject *node) {
    if (!g_triggerLog.copyFrom || FNGetParentForm(g_triggerLog.copyFrom) != node) return 0;
    std::string text = value_of(node) ? FNGetValue(value_of(node), 0) : "";
    text += "!";
    const char *now = FNGetValue(g_triggerLog.copyTo, 0);
    if (now && text == now) return 0;
    FNSetValue(g_triggerLog.copyTo, dup(text.c_str()), 0);
    return CNRunComputes(FNGetTopFormNode(node), g_triggerLog.copyTo);
}

class Recompute : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        g_triggerLog = TriggerLog{};
        f = form(&page);
    }
    void TearDown() override {
        g_triggerLog = TriggerLog{};
        FNDestroy(f);
        // The suites after this one run with the engine's default search.
        fl_use_dependency_index(true);
    }
    // An item whose value option computes tree.
    PWSObject *computed(const char *name, ComputeNode *tree) {
        PWSObject *v = field(page, name, "");
        FNSetComputeNode(v, tree);
        return v;
    }
    size_t evaluations(PWSObject *n) { return fl_last_run_evaluations(f, n); }

    PWSObject *f = nullptr, *page = nullptr;
};

TEST_F(Recompute, ChangesFlowThroughDependentsInOneRun) {
    PWSObject *a = field(page, "a", "1");
    PWSObject *b = computed("b", op(UFL_TOKEN_PLUS, ref("a.value"), str("1")));
    PWSObject *c = computed("c", op(UFL_TOKEN_TIMES, ref("b.value"), str("2")));
    PWSObject *other = computed("other", str("fixed"));
    ASSERT_EQ(CNRunComputes(f, nullptr), 0);
    EXPECT_EQ(value(b), "2");
    EXPECT_EQ(value(c), "4");
    EXPECT_EQ(value(other), "fixed");

    FNSetValue(a, dup("10"), 0);
    ASSERT_EQ(CNRunComputes(f, a), 0);
    EXPECT_EQ(value(b), "11");
    EXPECT_EQ(value(c), "22");
    // c follows b in the same pass, and is looked at once more in the next pass,
    // where b is still among the changes.
    EXPECT_EQ(evaluations(b), 1u);
    EXPECT_EQ(evaluations(c), 2u);
    EXPECT_EQ(evaluations(other), 0u);
    FormLibData *data = FNGetGlobal(f);
    EXPECT_NE(std::find(data->changed->items, data->changed->items + data->changed->count, c),
              data->changed->items + data->changed->count);

    // A signature lock keeps a node from being recomputed.
    FNChangeSigLock(b, 1);
    FNSetValue(a, dup("20"), 0);
    ASSERT_EQ(CNRunComputes(f, a), 0);
    EXPECT_EQ(value(b), "11");
    EXPECT_EQ(evaluations(b), 0u);
}

// The evaluation counts a run leaves are its own: a later edit reaching other computes
// shows nothing of the earlier runs, also after the compute list is made again.
TEST_F(Recompute, EachRunCountsOnlyItsOwnEvaluations) {
    PWSObject *a = field(page, "a", "1");
    PWSObject *e = field(page, "e", "1");
    PWSObject *b = computed("b", op(UFL_TOKEN_PLUS, ref("a.value"), str("1")));
    PWSObject *d = computed("d", op(UFL_TOKEN_PLUS, ref("e.value"), str("1")));
    ASSERT_EQ(CNRunComputes(f, nullptr), 0);
    EXPECT_EQ(evaluations(b), 1u);
    EXPECT_EQ(evaluations(d), 1u);
    struct Step {
        PWSObject *edited;
        const char *text;
        size_t b, d;
    };
    const Step steps[] = {{e, "5", 0, 1}, {a, "7", 1, 0}, {a, "8", 1, 0}, {e, "6", 0, 1}};
    for (const Step &step : steps) {
        FNSetValue(step.edited, dup(step.text), 0);
        ASSERT_EQ(CNRunComputes(f, step.edited), 0);
        EXPECT_EQ(evaluations(b), step.b) << step.text;
        EXPECT_EQ(evaluations(d), step.d) << step.text;
    }
    EXPECT_EQ(value(b), "9");
    EXPECT_EQ(value(d), "7");
    // A new compute: the list is made again and the run evaluates every compute once.
    PWSObject *g = computed("g", op(UFL_TOKEN_PLUS, ref("d.value"), str("1")));
    FNGetGlobal(f)->computeListBuilt = 0;
    FNSetValue(a, dup("1"), 0);
    ASSERT_EQ(CNRunComputes(f, a), 0);
    EXPECT_EQ(evaluations(b), 1u);
    EXPECT_EQ(evaluations(d), 1u);
    EXPECT_EQ(evaluations(g), 1u);
    EXPECT_EQ(value(g), "8");
    FNSetValue(e, dup("1"), 0);
    ASSERT_EQ(CNRunComputes(f, e), 0);
    EXPECT_EQ(evaluations(b), 0u);
    EXPECT_EQ(evaluations(d), 1u);
    EXPECT_GE(evaluations(g), 1u);
    EXPECT_EQ(value(g), "3");
}

// A quit asked of the program (its flag registered with the core) ends a run between
// two evaluations; once the flag is down again the next run evaluates every compute.
volatile sig_atomic_t g_quitAskedHere = 0;

TEST_F(Recompute, AQuitAskedEndsARunBetweenEvaluations) {
    package().functions["ask"] = [](PWSObject **args, int32_t count, PWSObject *result, void **, void **) {
        g_quitAskedHere = 1;  // as the quit signal's handler would, during this evaluation
        FNSetValue(result, dup(count > 0 ? value(args[0]).c_str() : ""), 0);
        return int16_t{0};
    };
    register_package("t", {row("ask")});
    ASSERT_EQ(TGRegisterGlobal(theGlobalSystem, TG_KEY_QUIT_ASKED, reinterpret_cast<uintptr_t>(&g_quitAskedHere)), 0);
    PWSObject *a = field(page, "a", "1");
    PWSObject *b = computed("b", call("t.ask", {{nullptr, ref("a.value")}}));
    PWSObject *c = computed("c", op(UFL_TOKEN_PLUS, ref("b.value"), str("1")));
    PWSObject *d = computed("d", op(UFL_TOKEN_PLUS, ref("c.value"), str("1")));
    EXPECT_EQ(CNRunComputes(f, nullptr), 0);
    EXPECT_EQ(evaluations(b), 1u);
    EXPECT_EQ(evaluations(c), 0u);
    EXPECT_EQ(evaluations(d), 0u);
    EXPECT_EQ(value(b), "1");
    EXPECT_EQ(value(c), "");
    // While the quit stands, nothing is evaluated.
    FNSetValue(a, dup("5"), 0);
    EXPECT_EQ(CNRunComputes(f, a), 0);
    EXPECT_EQ(value(b), "1");
    // A shutdown given up: every compute is evaluated again, what the cut runs left too.
    g_quitAskedHere = 0;
    package().functions["ask"] = [](PWSObject **args, int32_t count, PWSObject *result, void **, void **) {
        FNSetValue(result, dup(count > 0 ? value(args[0]).c_str() : ""), 0);
        return int16_t{0};
    };
    FNSetValue(a, dup("7"), 0);
    EXPECT_EQ(CNRunComputes(f, a), 0);
    EXPECT_EQ(value(b), "7");
    EXPECT_EQ(value(c), "8");
    EXPECT_EQ(value(d), "9");
    EXPECT_EQ(TGDeRegisterGlobal(theGlobalSystem, TG_KEY_QUIT_ASKED), 0);
}

TEST_F(Recompute, CircularComputesStopAfterTwentyFiveEvaluationsEach) {
    PWSObject *a = computed("a", op(UFL_TOKEN_PLUS, ref("b.value"), str("1")));
    PWSObject *b = computed("b", op(UFL_TOKEN_PLUS, ref("a.value"), str("1")));
    for (bool indexed : {true, false}) {
        fl_use_dependency_index(indexed);
        FNGetGlobal(f)->computeListBuilt = 0;
        TEClearError(theGlobalSystem);
        EXPECT_EQ(CNRunComputes(f, nullptr), 0);
        EXPECT_EQ(evaluations(a), 25u);
        EXPECT_EQ(evaluations(b), 25u);
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 0u);
        // A change of a starts the circle again, b first.
        FNSetValue(a, dup("100"), 0);
        EXPECT_EQ(CNRunComputes(f, a), 0);
        EXPECT_EQ(evaluations(b), 25u);
        EXPECT_EQ(evaluations(a), 25u);
    }
}

TEST_F(Recompute, AMissingFunctionIsEvaluatedOnceThenDropped) {
    PWSObject *a = field(page, "a", "1");
    PWSObject *b = computed("b", call("nosuch.fn", {{nullptr, ref("a.value")}}));
    ASSERT_EQ(CNRunComputes(f, nullptr), 0);
    EXPECT_EQ(evaluations(b), 1u);
    FNSetValue(a, dup("2"), 0);
    ASSERT_EQ(CNRunComputes(f, a), 0);
    EXPECT_EQ(evaluations(b), 0u);
    EXPECT_EQ(value(b), "");
}

TEST_F(Recompute, FailuresAreSummedUpAndTheRunGoesOn) {
    PWSObject *a = field(page, "a", "abc");
    PWSObject *bad = computed("bad", op(UFL_TOKEN_MINUS, ref("a.value"), str("1")));
    PWSObject *good = computed("good", op(UFL_TOKEN_CONCAT, ref("a.value"), str("1")));
    EXPECT_EQ(CNRunComputes(f, nullptr), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 13163u);
    EXPECT_EQ(value(bad), "");
    EXPECT_EQ(value(good), "abc1");
    (void)a;
}

TEST_F(Recompute, AValueSetByATriggerIsRecomputedInTheSameRun) {
    PWSObject *src = field(page, "src", "x");
    PWSObject *dst = field(page, "dst", "");
    PWSObject *use = computed("use", op(UFL_TOKEN_CONCAT, ref("dst.value"), str("?")));
    PWSObject *mid = computed("mid", op(UFL_TOKEN_CONCAT, ref("src.value"), str("")));
    (void)mid;
    g_triggerLog.copyTo = dst;
    ASSERT_EQ(FTRAddTrigger(FNGetParentForm(mid), 0, copy_trigger), 0);
    // mid's item has a trigger: when mid changes the trigger copies src into dst, and
    // the run takes dst up and computes use.
    g_triggerLog.copyFrom = mid;
    ASSERT_EQ(CNRunComputes(f, nullptr), 0);
    EXPECT_EQ(value(dst), "x!");
    EXPECT_EQ(value(use), "x!?");
    FNSetValue(src, dup("y"), 0);
    ASSERT_EQ(CNRunComputes(f, src), 0);
    EXPECT_EQ(value(mid), "y");
    EXPECT_EQ(value(dst), "y!");
    EXPECT_EQ(value(use), "y!?");
    EXPECT_EQ(FNGetGlobal(f)->idle, -1);
    EXPECT_EQ(FNGetGlobal(f)->pending->count, 0u);
}

TEST_F(Recompute, AnInactiveFormRecordsAndFiresButEvaluatesNothing) {
    PWSObject *a = field(page, "a", "1");
    PWSObject *b = computed("b", op(UFL_TOKEN_PLUS, ref("a.value"), str("1")));
    ASSERT_EQ(CNRunComputes(f, nullptr), 0);
    FormLibData *data = FNGetGlobal(f);
    int16_t active = 9;
    ASSERT_EQ(UFLSetActiveForComputationalSystem(a, -1), 0);
    ASSERT_EQ(UFLGetActiveForComputationalSystem(f, &active), 0);
    EXPECT_EQ(active, -1);
    data->changed->count = 0;
    g_triggerLog.watched = FNGetParentForm(a);
    ASSERT_EQ(FTRAddTrigger(g_triggerLog.watched, 0, record_trigger), 0);
    FNSetValue(a, dup("5"), 0);
    ASSERT_EQ(CNRunComputes(f, a), 0);
    EXPECT_EQ(value(b), "2");
    ASSERT_EQ(data->changed->count, 1u);
    EXPECT_EQ(data->changed->items[0], a);
    EXPECT_EQ(g_triggerLog.fired.size(), 1u);
    // Active again: the whole form is computed at once.
    ASSERT_EQ(UFLSetActiveForComputationalSystem(f, 0), 0);
    EXPECT_EQ(value(b), "6");
    ASSERT_EQ(UFLGetActiveForComputationalSystem(f, &active), 0);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(UFLSetActiveForComputationalSystem(f, 1), -1);  // neither 0 nor -1
    // Computes off: nothing at all.
    data->computesOff = -1;
    g_triggerLog.fired.clear();
    ASSERT_EQ(CNRunComputes(f, a), 0);
    EXPECT_TRUE(g_triggerLog.fired.empty());
}

TEST_F(Recompute, APageTriggerFiresForAnyOptionOnThePage) {
    PWSObject *a = field(page, "a", "1");
    computed("b", op(UFL_TOKEN_PLUS, ref("a.value"), str("1")));
    g_triggerLog.watched = page;
    ASSERT_EQ(FTRAddTrigger(page, 0, record_trigger), 0);
    ASSERT_EQ(CNRunComputes(f, nullptr), 0);  // b changes through its compute
    EXPECT_EQ(g_triggerLog.fired.size(), 1u);
    g_triggerLog.fired.clear();
    FNSetValue(a, dup("2"), 0);
    ASSERT_EQ(CNRunComputes(f, a), 0);  // a through the caller, b through its compute
    EXPECT_EQ(g_triggerLog.fired.size(), 2u);
    int16_t has = -1;
    EXPECT_EQ(FTRHasTrigger(a, 0, &has), 0);
    EXPECT_EQ(has, 0);
    EXPECT_EQ(FTRHasTrigger(a, -1, &has), 0);
    EXPECT_EQ(has, -1);
}

TEST_F(Recompute, TriggersRegisterOncePerKeyAndNeedExactlyOneKey) {
    PWSObject *n = node("n", 0x2FFE);
    g_triggerLog.watched = n;
    EXPECT_EQ(FTRAddTrigger(n, 0, record_trigger), 0);
    EXPECT_EQ(FTRAddTrigger(n, 0, record_trigger), 0);
    EXPECT_EQ(FTRFireTrigger(n), 0);
    EXPECT_EQ(g_triggerLog.fired.size(), 1u);
    EXPECT_EQ(FTRAddTrigger(n, 0x2FFE, record_trigger), -1);
    EXPECT_EQ(FTRAddTrigger(nullptr, 0, record_trigger), -1);
    EXPECT_EQ(FTRAddTrigger(n, 0, nullptr), -1);
    // By type code: every node of the code.
    EXPECT_EQ(FTRAddTrigger(nullptr, 0x2FFE, record_trigger), 0);
    g_triggerLog.fired.clear();
    EXPECT_EQ(FTRFireTrigger(n), 0);
    EXPECT_EQ(g_triggerLog.fired.size(), 2u);
    int16_t has = 5;
    EXPECT_EQ(FTRHasTrigger(n, 3, &has), -1);
    FNDestroy(n);
}

// ---- structure changes during a run ----

PWSObject *g_doomed = nullptr;

TEST_F(Recompute, ADestroyAskedForDuringARunWaitsForItsEnd) {
    package().functions["destroy"] = [](PWSObject **, int32_t, PWSObject *result, void **, void **) {
        int16_t s = fl_destroy_node(g_doomed);
        FNSetValue(result, dup(s == 0 ? "gone" : "refused"), 0);
        return s;
    };
    register_package("t", {row("destroy")});
    field(page, "a", "1");
    PWSObject *victim = field(page, "victim", "5");
    PWSObject *killer = computed("killer", call("t.destroy", {{nullptr, ref("a.value")}}));
    PWSObject *reader = computed("reader", op(UFL_TOKEN_PLUS, ref("victim.value"), ref("a.value")));
    g_doomed = FNGetParentForm(victim);
    ASSERT_EQ(CNRunComputes(f, nullptr), 0);
    EXPECT_EQ(value(killer), "gone");
    EXPECT_EQ(value(reader), "6");  // read while still there
    EXPECT_EQ(item_named(page, "victim"), nullptr);
    FormLibData *data = FNGetGlobal(f);
    for (size_t i = 0; i < data->changed->count; ++i) EXPECT_NE(data->changed->items[i], victim);

    // The next run rebuilds the list: the reader now finds nothing there.
    PWSObject *a = value_of(item_named(page, "a"));
    FNSetValue(a, dup("2"), 0);
    g_doomed = nullptr;
    package().functions["destroy"] = [](PWSObject **, int32_t, PWSObject *result, void **, void **) {
        FNSetValue(result, dup("idle"), 0);
        return int16_t{0};
    };
    ASSERT_EQ(CNRunComputes(f, a), 0);
    EXPECT_EQ(value(reader), "2");
}

TEST_F(Recompute, AComputeMayNotDestroyItsOwnNode) {
    package().functions["destroy"] = [](PWSObject **, int32_t, PWSObject *, void **, void **) {
        return fl_destroy_node(g_doomed);
    };
    register_package("t", {row("destroy")});
    PWSObject *killer = computed("killer", call("t.destroy", {}));
    g_doomed = FNGetParentForm(killer);
    EXPECT_EQ(CNRunComputes(f, nullptr), -1);
    EXPECT_EQ(item_named(page, "killer"), g_doomed);
    g_doomed = page;
    FNGetGlobal(f)->computeListBuilt = 0;
    EXPECT_EQ(CNRunComputes(f, nullptr), -1);
    EXPECT_EQ(FNGetChildren(f), page);
    // Outside a run a destroy happens at once.
    EXPECT_EQ(fl_destroy_node(FNGetParentForm(killer)), 0);
    EXPECT_EQ(FNGetChildren(page), nullptr);
}

// ---- references that find nothing ----

PWSObject *g_laterPage = nullptr;

// A reference that found nothing is asked again and again in a run (dependency tests,
// evaluations); the answer must follow every way the named item can come to be there:
// made, renamed or moved in by the caller, or made by a compute of the same run.
TEST_F(Recompute, AReferenceThatFoundNothingFindsTheItemOnceItIsThere) {
    struct Case {
        const char *name;
        bool madeByACompute;
        std::function<PWSObject *(PWSObject *page, PWSObject *elsewhere)> arrive;  // the new value option
    };
    const std::vector<Case> cases = {
        {"made by the caller", false, [](PWSObject *p, PWSObject *) { return field(p, "later", "5"); }},
        {"renamed by the caller", false,
         [](PWSObject *p, PWSObject *) {
             PWSObject *v = value_of(item_named(p, "early"));
             FNSetName(FNGetParentForm(v), dup("later"));
             return v;
         }},
        {"moved in by the caller", false,
         [](PWSObject *p, PWSObject *elsewhere) {
             PWSObject *item = item_named(elsewhere, "later");
             FNExtract(item);
             FNAppendChild(p, item);
             return value_of(item);
         }},
        {"made by a compute of the run", true, nullptr},
    };
    package().functions["make"] = [](PWSObject **, int32_t, PWSObject *result, void **, void **) {
        if (!item_named(g_laterPage, "later")) {
            PWSObject *v = field(g_laterPage, "later", "5");
            CNRunComputes(FNGetTopFormNode(g_laterPage), v);
        }
        FNSetValue(result, dup("made"), 0);
        return int16_t{0};
    };
    register_package("t", {row("make")});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PWSObject *other = nullptr;
        PWSObject *g = form(&other);  // a second form whose page holds "later" to move
        field(other, "later", "5");
        PWSObject *p = child(f, c.name, 0, "page");
        g_laterPage = p;
        PWSObject *reader = field(p, "reader", "");
        FNSetComputeNode(reader, op(UFL_TOKEN_CONCAT, ref("later.value"), str("1")));
        field(p, "early", "5");
        if (c.madeByACompute) {
            PWSObject *maker = field(p, "maker", "");
            FNSetComputeNode(maker, call("t.make", {}));
        }
        FNGetGlobal(f)->computeListBuilt = 0;  // computes were attached directly
        ASSERT_EQ(CNRunComputes(f, nullptr), 0);
        if (!c.madeByACompute) {
            EXPECT_EQ(value(reader), "1");
            // The same run again finds nothing still.
            FNGetGlobal(f)->computeListBuilt = 0;
            ASSERT_EQ(CNRunComputes(f, nullptr), 0);
            EXPECT_EQ(value(reader), "1");
            PWSObject *arrived = c.arrive(p, other);
            ASSERT_EQ(CNRunComputes(f, arrived), 0);
        }
        EXPECT_EQ(value(reader), "51");
        FNDestroy(g);
    }
}

// ---- the dependency index against the plain walk ----

// A generated form: chains, diamonds, cycles, a trigger, dynamic and unresolvable
// references, function calls; the same seed gives the same form.
struct Generated {
    PWSObject *form = nullptr, *page = nullptr;
    std::vector<PWSObject *> inputs;
};

int16_t generated_trigger(PWSObject *node) {
    // The item "g_trig" copies its value into "g_in0" on every change.
    if (!FNGetName(node) || std::string(FNGetName(node)) != "g_trig") return 0;
    PWSObject *page = FNGetParentForm(node);
    PWSObject *to = value_of(item_named(page, "g_in0"));
    std::string text = std::string(FNGetValue(value_of(node), 0) ? FNGetValue(value_of(node), 0) : "") + "t";
    if (!to || (FNGetValue(to, 0) && text == FNGetValue(to, 0))) return 0;
    FNSetValue(to, dup(text.c_str()), 0);
    return CNRunComputes(FNGetTopFormNode(node), to);
}

PWSObject *named_child(PWSObject *parent, const std::string &name, uint16_t code) {
    PWSObject *n = FNNew();
    FNSetName(n, dup(name.c_str()));
    FNSetTypeCode(n, code);
    if (parent) FNAppendChild(parent, n);
    return n;
}

Generated generate(unsigned seed) {
    std::mt19937 random(seed);
    Generated g;
    g.form = named_child(nullptr, "form", 0);
    g.page = named_child(g.form, "p", 0);
    auto add = [&](const std::string &name, const char *value, ComputeNode *tree) {
        PWSObject *item = named_child(g.page, name, 0x2009);
        PWSObject *v = named_child(item, "value", 0x4036);
        FNSetValue(v, dup(value), 0);
        if (tree) FNSetComputeNode(v, tree);
        return v;
    };
    const int inputs = 6;
    for (int i = 0; i < inputs; ++i) g.inputs.push_back(add("g_in" + std::to_string(i), std::to_string(i).c_str(), nullptr));
    add("g_ptr", "g_in2", nullptr);
    std::vector<std::string> names;
    for (int i = 0; i < inputs; ++i) names.push_back("g_in" + std::to_string(i));
    for (int i = 0; i < 60; ++i) {
        const std::string name = "g_c" + std::to_string(i);
        auto pick = [&]() { return names[random() % names.size()] + ".value"; };
        ComputeNode *tree = nullptr;
        switch (random() % 7) {
        case 0:  // chain
            tree = op(UFL_TOKEN_PLUS, ref(pick().c_str()), str("1"));
            break;
        case 1:  // diamond
            tree = op(UFL_TOKEN_CONCAT, ref(pick().c_str()), ref(pick().c_str()));
            break;
        case 2: {  // forward reference, making cycles
            const std::string ahead = "g_c" + std::to_string(i + 1 + random() % 5) + ".value";
            tree = op(UFL_TOKEN_CONCAT, ref(ahead.c_str()), str("c"));
            break;
        }
        case 3: {  // dynamic reference
            ComputeNode *r = ref(pick().c_str());
            CNSetDynamicRefFlag(r);
            tree = op(UFL_TOKEN_CONCAT, r, str("d"));
            break;
        }
        case 4:  // indirect through an option holding an item name
            tree = op(UFL_TOKEN_CONCAT, ref("g_ptr->value"), str("i"));
            break;
        case 5:  // a missing item, and a condition that reads only one branch
            tree = op(UFL_TOKEN_QUESTION, op(UFL_TOKEN_LT, ref(pick().c_str()), str("3")),
                      op(UFL_TOKEN_COLON, ref("nosuch.value"), ref(pick().c_str())));
            break;
        default:  // a function of evaluated arguments
            tree = call("t.join", {{nullptr, ref(pick().c_str())}, {"lit", nullptr}});
            break;
        }
        add(name, "", tree);
        names.push_back(name);
    }
    PWSObject *trig = add("g_trig", "", op(UFL_TOKEN_CONCAT, ref(names[6 + random() % 10].c_str()), str("")));
    FTRAddTrigger(FNGetParentForm(trig), 0, generated_trigger);
    return g;
}

void snapshot(const Generated &g, std::vector<std::string> &values, std::vector<size_t> &counts) {
    values.clear();
    counts.clear();
    for (PWSObject *item = FNGetChildren(g.page); item; item = FNGetNext(item)) {
        PWSObject *v = value_of(item);
        values.push_back(FNGetValue(v, 0) ? FNGetValue(v, 0) : "<none>");
        counts.push_back(fl_last_run_evaluations(g.form, v));
    }
}

TEST_F(Recompute, TheIndexGivesTheResultsAndCountsOfThePlainWalk) {
    package().functions["join"] = [](PWSObject **args, int32_t count, PWSObject *result, void **, void **) {
        std::string out;
        for (int32_t i = 0; i < count; ++i) out += value(args[i]);
        FNSetValue(result, dup(out.substr(0, 40).c_str()), 0);
        return int16_t{0};
    };
    register_package("t", {row("join")});
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        Generated indexed = generate(seed), plain = generate(seed);
        std::mt19937 edits(seed * 7);
        std::vector<std::string> vi, vp;
        std::vector<size_t> ci, cp;
        for (int step = 0; step < 12; ++step) {
            const size_t which = edits() % indexed.inputs.size();
            const std::string text = step == 0 ? "" : std::to_string(edits() % 5);
            PWSObject *changed[2] = {nullptr, nullptr};
            if (step > 0) {
                changed[0] = indexed.inputs[which];
                changed[1] = plain.inputs[which];
                if (step == 6) {  // point the indirect reference elsewhere
                    changed[0] = value_of(item_named(indexed.page, "g_ptr"));
                    changed[1] = value_of(item_named(plain.page, "g_ptr"));
                }
                FNSetValue(changed[0], dup(step == 6 ? "g_in4" : text.c_str()), 0);
                FNSetValue(changed[1], dup(step == 6 ? "g_in4" : text.c_str()), 0);
            }
            fl_use_dependency_index(true);
            CNRunComputes(indexed.form, changed[0]);
            fl_use_dependency_index(false);
            CNRunComputes(plain.form, changed[1]);
            snapshot(indexed, vi, ci);
            snapshot(plain, vp, cp);
            ASSERT_EQ(vi, vp) << "seed " << seed << " step " << step;
            ASSERT_EQ(ci, cp) << "seed " << seed << " step " << step;
        }
        FNDestroy(indexed.form);
        FNDestroy(plain.form);
    }
}

}  // namespace
