/*
 * CNRecompute.cpp - recomputation: after a value changes, evaluate again every
 * compute that depends on it, and everything that depends on what those change,
 * each after the computes it reads (document order among the rest), at most 25 times
 * each per run so that circular expressions end.  The order matters for more than
 * speed: in document order a compute reading a later one would need a pass per link
 * of a chain, and the limit would cut a long chain short with wrong values.
 *
 * The form's compute list holds every node that carries a compute.  A run works
 * through passes: in each pass every compute that depends on the current set of
 * changed nodes is evaluated, and what it changes joins the set at once (for the
 * later computes of the same pass) and the next pass's set.  Changes made while a
 * run is in progress (by triggers or functions) only queue and are taken up by the
 * run itself.
 *
 * Finding the dependent computes: the plain way walks every compute's tree against
 * each changed node.  The index kept here maps each node to the computes whose
 * cached references name it, and keeps apart the few computes whose references are
 * dynamic or not resolved yet (those are still tested the plain way every pass), so
 * an edit costs what depends on it rather than what the form holds, with the same
 * results, order and evaluation counts.
 *
 * A structure change asked for during a run (fl_destroy_node) waits for the run's
 * end, so no evaluation ever reads a freed node.
 *
 * A quit asked of the running program (its flag registered as TG_KEY_QUIT_ASKED) ends a
 * run between two evaluations; the next run evaluates every compute again.
 */
#include <signal.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/fl_slots.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace {

constexpr size_t kMaxEvaluations = 25;

bool g_useIndex = true;
bool g_useListedPlaces = true;

// The engine's own state of one form, kept in its FormLibData.
struct Engine {
    bool indexValid = false;
    std::unordered_map<PWSObject *, std::vector<size_t>> dependents;  // node -> compute positions
    std::vector<size_t> alwaysChecked;                                 // positions tested the plain way
    // The order a pass takes the computes in: a compute after the computes it reads, so
    // a chain of any length settles in one pass; the computes of a circle (and those
    // reading nothing computed) in document order.  rank is the inverse of order.
    bool orderValid = false;
    std::vector<size_t> order;
    std::vector<size_t> rank;
    // Per-position state a run keeps for the computes it reaches, sized to the compute
    // list once and reset entry by entry, so an edit costs what it reaches and not what
    // the form holds: the evaluations of each position (the positions the run evaluated
    // listed in touched with their nodes, kept until the next run starts and clears
    // just those), and the pass that last reached each position (reached[p] == pass).
    std::vector<uint8_t> counts;
    std::vector<std::pair<size_t, PWSObject *>> touched;
    std::vector<uint32_t> reached;
    std::vector<uint32_t> queued;  // by rank: queued[r] == pass when rank r waits in this pass
    uint32_t pass = 0;
    // Where in the form's changed list each position's node was last appended: a compute
    // of a circle changes up to 25 times a run, and asking the list whether it holds the
    // node already would search it each time (a circle of n computes then costs n * n).
    // A place the list no longer holds the node at (the list taken, or built anew) only
    // sends the append the general way.
    std::vector<size_t> listedAt;
    std::vector<PWSObject *> doomed;                                   // destroyed when the run ends
    PWSObject *evaluating = nullptr;                                   // the node being computed
    std::vector<ComputeNode *> retired;                                // trees freed when the run ends
    // What the form holds (the bytes of its nodes' values and its nodes), counted anew
    // when its compute list is made and kept up to date by each computed value and copy
    // since, and the bounds its computes may take it to (see kFormGrowth), set when its
    // computes first run (0: not yet).
    size_t heldBytes = 0, heldNodes = 0;
    size_t mostBytes = 0, mostNodes = 0;
    // The bytes the arguments of the form's calls keep between calls (see
    // kMostKeptArgumentText).  A compute destroyed with kept arguments is not taken off:
    // the count may only run high, which lets more arguments go, never fewer.
    size_t keptArgumentBytes = 0;
    // Whether the computes of the run under way copied or destroyed nodes: the run
    // settles the form's new shape before it ends.
    bool reshaped = false;
    // Whether the pass under way evaluates every compute (a form just read or reshaped)
    // rather than those that read a change.
    bool everyCompute = false;

    Engine() = default;
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    ~Engine() {
        for (ComputeNode *tree : retired) CNDestroy(tree);
    }
};

Engine *engine_of(FormLibData *data) {
    if (!data->engine) data->engine = new Engine;
    return static_cast<Engine *>(data->engine);
}

ComputeNode *tree_of(PWSObject *node) { return FNGetComputeNode(node); }

const char *text_of(const ComputeNode *c) { return c->value ? static_cast<const char *>(c->value) : ""; }

// Append without the duplicate search: the tree walk meets each node once.
bool push(FNNodeList *list, PWSObject *node) {
    if (list->count == list->capacity) {
        const size_t capacity = list->capacity ? list->capacity * 2 : 16;
        auto *grown = static_cast<PWSObject **>(
            cp_realloc(list->items, capacity * sizeof(PWSObject *), list->capacity * sizeof(PWSObject *)));
        if (!grown) return false;
        list->items = grown;
        list->capacity = capacity;
    }
    list->items[list->count++] = node;
    return true;
}

// Queue node (NULL: a change of everything) on data's pending list for the run under
// way.  Without the search an append makes: a node changed twice is only taken up twice,
// and a run whose computes copy thousands of items would search the list for each of
// their nodes.  false when the list cannot grow.
bool pend(FormLibData *data, PWSObject *node) {
    if (!push(data->pending, node)) return false;
    FLNode *record = node ? fl_node(node) : nullptr;
    if (record && record->listings < kListingsKept) ++record->listings;
    return true;
}

// The cached targets of a tree; false when one of its references has none (dynamic,
// indirect, or not resolved yet).
bool cached_targets(ComputeNode *tree, std::vector<PWSObject *> &targets) {
    // Trees built through the node functions may nest without bound: the subtrees still
    // to look at wait on a stack of their own (the targets are sorted afterwards).
    bool all = true;
    std::vector<ComputeNode *> waiting;
    if (tree) waiting.push_back(tree);
    while (!waiting.empty()) {
        ComputeNode *c = waiting.back();
        waiting.pop_back();
        for (; c; c = c->right) {
            if (c->kind == UFL_TOKEN_IDENT) {
                if (c->cachedTarget)
                    targets.push_back(c->cachedTarget);
                else
                    all = false;
            } else if (c->kind == UFL_KIND_ARGLIST) {
                for (auto *arg = static_cast<PWSObject *>(c->value); arg; arg = FNGetNext(arg))
                    if (ComputeNode *argTree = tree_of(arg)) waiting.push_back(argTree);
            }
            if (c->left) waiting.push_back(c->left);
        }
    }
    return all;
}

void index_compute(Engine &e, size_t position, PWSObject *node) {
    std::vector<PWSObject *> targets;
    if (!cached_targets(tree_of(node), targets)) {
        e.alwaysChecked.push_back(position);
        return;
    }
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (PWSObject *t : targets) e.dependents[t].push_back(position);
}

void build_index(Engine &e, const FNNodeList *computes) {
    e.dependents.clear();
    e.alwaysChecked.clear();
    for (size_t p = 0; p < computes->count; ++p) {
        if (computes->items[p]) index_compute(e, p, computes->items[p]);
    }
    e.indexValid = true;
}

// The index before a run that evaluates every compute anyway: nothing is indexed yet
// and every compute is tested the plain way until the pass that resolved its references
// settles it, so each tree is walked for its targets once.
void start_index_unresolved(Engine &e, const FNNodeList *computes) {
    e.dependents.clear();
    e.alwaysChecked.clear();
    for (size_t p = 0; p < computes->count; ++p)
        if (computes->items[p]) e.alwaysChecked.push_back(p);
    e.indexValid = true;
}

// Move the plain-tested computes whose references have all been resolved since into
// the index.
void settle_always_checked(Engine &e, const FNNodeList *computes) {
    std::vector<size_t> still;
    std::vector<PWSObject *> targets;  // one buffer for every compute
    if (e.dependents.empty()) e.dependents.reserve(e.alwaysChecked.size());
    for (size_t i = 0; i < e.alwaysChecked.size(); ++i) {
        const size_t p = e.alwaysChecked[i];
        PWSObject *node = p < computes->count ? computes->items[p] : nullptr;
        if (!node) continue;
        targets.clear();
        if (!cached_targets(tree_of(node), targets)) {
            still.push_back(p);
            continue;
        }
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        for (PWSObject *t : targets) {
            std::vector<size_t> &list = e.dependents[t];
            list.insert(std::upper_bound(list.begin(), list.end(), p), p);
        }
    }
    e.alwaysChecked.swap(still);
}

// Count what top's subtree holds into bytes and nodes (the elements of a packed array
// option count as the nodes they stand for).  Records are read directly: nothing is
// unpacked or loaded.
void count_held(PWSObject *top, size_t &bytes, size_t &nodes) {
    std::vector<PWSObject *> waiting{top};
    while (!waiting.empty()) {
        const FLNode *r = fl_node(waiting.back());
        waiting.pop_back();
        ++nodes;
        bytes += static_cast<size_t>(std::max<int32_t>(0, fl_value_size(r)));
        if (const FLPackedElements *packed = fl_packed_of(r)) nodes += packed->count();
        for (PWSObject *child = r->children(); child; child = fl_node(child)->next()) waiting.push_back(child);
    }
}

// Count what form holds afresh; the first count sets the bounds of its computes.
void measure(Engine &e, PWSObject *form) {
    e.heldBytes = e.heldNodes = 0;
    count_held(form, e.heldBytes, e.heldNodes);
    if (e.mostBytes == 0) {
        e.mostBytes = std::max(kLeastTextBound, kFormGrowth * e.heldBytes);
        e.mostNodes = std::max(kLeastNodeBound, kFormGrowth * e.heldNodes);
    }
}

bool is_within(PWSObject *node, PWSObject *ancestor) {
    for (PWSObject *m = node; m; m = FNGetParentForm(m))
        if (m == ancestor) return true;
    return false;
}

void drop_from(FNNodeList *list, const std::vector<PWSObject *> &gone) {
    size_t kept = 0;
    for (size_t i = 0; i < list->count; ++i) {
        PWSObject *n = list->items[i];
        bool dead = false;
        for (PWSObject *g : gone) dead = dead || (n && is_within(n, g));
        if (!dead) list->items[kept++] = n;
    }
    list->count = kept;
}

// Destroy nodes (none inside another of them) and forget every list entry they take.
void destroy_now(FormLibData *data, std::vector<PWSObject *> nodes) {
    if (nodes.empty()) return;
    std::vector<PWSObject *> roots;
    for (PWSObject *n : nodes) {
        bool inner = false;
        for (PWSObject *other : nodes) inner = inner || (other != n && is_within(n, other));
        if (!inner && std::find(roots.begin(), roots.end(), n) == roots.end()) roots.push_back(n);
    }
    for (FNNodeList *list : {data->changed, data->pending, data->formatChanged, data->computes}) drop_from(list, roots);
    data->computeListBuilt = 0;
    if (data->engine) {
        static_cast<Engine *>(data->engine)->indexValid = false;
        static_cast<Engine *>(data->engine)->orderValid = false;
    }
    for (PWSObject *n : roots) FNDestroy(n);
}

// The nodes a compute's tree names through references that always name the same node,
// with the node each is resolved from (an argument's references from the argument).
// A reference not resolved yet is looked up without creating anything, and a node found
// is cached on it as evaluation would cache it; a dynamic or indirect reference, or one
// that names nothing yet, adds nothing.
void fixed_targets(ComputeNode *tree, PWSObject *owner, std::vector<PWSObject *> &targets,
                   std::vector<std::pair<ComputeNode *, PWSObject *>> &work) {
    work.clear();
    if (tree) work.push_back({tree, owner});
    while (!work.empty()) {
        auto [c, from] = work.back();
        work.pop_back();
        if (c->left) work.push_back({c->left, from});
        if (c->right) work.push_back({c->right, from});
        if (c->kind == UFL_KIND_ARGLIST) {
            for (auto *arg = static_cast<PWSObject *>(c->value); arg; arg = FNGetNext(arg))
                if (ComputeNode *argTree = tree_of(arg)) work.push_back({argTree, arg});
            continue;
        }
        if (c->kind != UFL_TOKEN_IDENT) continue;
        if (!c->cachedTarget && !(c->flags & CN_FLAG_DYNAMIC_REF) && !std::strstr(text_of(c), "->")) {
            bool plainMiss = false;
            c->cachedTarget = fl_dereference(from, text_of(c), 0, kScopeOption, &plainMiss);
        }
        if (c->cachedTarget) targets.push_back(c->cachedTarget);
    }
}

// Put the compute list in evaluation order (see Engine::order): the strongly connected
// components of "reads the node of" (Tarjan's algorithm, without recursion), each after
// the components it reads, the searches started in document order.
void compute_order(Engine &e, const FNNodeList *computes) {
    const size_t n = computes->count;
    constexpr size_t kNone = SIZE_MAX;
    std::unordered_map<PWSObject *, size_t> where;
    where.reserve(n);
    for (size_t p = 0; p < n; ++p)
        if (computes->items[p]) where.emplace(computes->items[p], p);
    // The positions each compute reads, one block per compute.
    std::vector<size_t> first(n + 1, 0), reads;
    std::vector<PWSObject *> targets;
    std::vector<std::pair<ComputeNode *, PWSObject *>> work;
    for (size_t p = 0; p < n; ++p) {
        first[p] = reads.size();
        PWSObject *node = computes->items[p];
        if (!node) continue;
        targets.clear();
        fixed_targets(tree_of(node), node, targets, work);
        const size_t start = reads.size();
        for (PWSObject *t : targets) {
            auto found = where.find(t);
            if (found != where.end() && found->second != p) reads.push_back(found->second);
        }
        std::sort(reads.begin() + static_cast<std::ptrdiff_t>(start), reads.end());
        reads.erase(std::unique(reads.begin() + static_cast<std::ptrdiff_t>(start), reads.end()), reads.end());
    }
    first[n] = reads.size();
    std::vector<size_t> index(n, kNone), low(n, 0), next(n, 0), stack, component;
    std::vector<bool> onStack(n, false);
    std::vector<size_t> calls;  // the search path: positions whose reads are being walked
    e.order.clear();
    e.order.reserve(n);
    size_t counter = 0;
    for (size_t root = 0; root < n; ++root) {
        if (index[root] != kNone) continue;
        calls.push_back(root);
        index[root] = low[root] = counter++;
        next[root] = first[root];
        stack.push_back(root);
        onStack[root] = true;
        while (!calls.empty()) {
            const size_t v = calls.back();
            if (next[v] < first[v + 1]) {
                const size_t w = reads[next[v]++];
                if (index[w] == kNone) {
                    index[w] = low[w] = counter++;
                    next[w] = first[w];
                    stack.push_back(w);
                    onStack[w] = true;
                    calls.push_back(w);
                } else if (onStack[w]) {
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            calls.pop_back();
            if (!calls.empty()) low[calls.back()] = std::min(low[calls.back()], low[v]);
            if (low[v] != index[v]) continue;
            component.clear();
            size_t w;
            do {
                w = stack.back();
                stack.pop_back();
                onStack[w] = false;
                component.push_back(w);
            } while (w != v);
            std::sort(component.begin(), component.end());
            e.order.insert(e.order.end(), component.begin(), component.end());
        }
    }
    e.rank.assign(n, 0);
    for (size_t k = 0; k < n; ++k) e.rank[e.order[k]] = k;
    e.orderValid = true;
}

// Take up to limit nodes from the end of the pending list, newest first.
void take_pending(FormLibData *data, std::vector<PWSObject *> &set, size_t limit) {
    FNNodeList *pending = data->pending;
    while (limit > 0 && pending->count > 0) {
        set.push_back(pending->items[--pending->count]);
        fl_node_unlisted(set.back());
        --limit;
    }
}

// Does compute-list entry N depend on the set (newest entry first)?
bool depends_plain(PWSObject *n, const std::vector<PWSObject *> &set) {
    for (size_t i = set.size(); i-- > 0;) {
        PWSObject *y = set[i];
        if (y == n) continue;
        if (!y || CNReferencesNode(tree_of(n), n, y) == 0) return true;
    }
    return false;
}

// Starts a run's per-position state over a compute list of n entries: only the
// entries the last run touched are cleared.
void start_counts(Engine &e, size_t n) {
    static_assert(kMaxEvaluations < 255, "an evaluation count fits its byte");
    if (e.counts.size() != n) {
        e.counts.assign(n, 0);
        e.reached.assign(n, 0);
        e.queued.assign(n, 0);
        e.listedAt.assign(n, SIZE_MAX);
        e.pass = 0;
    } else {
        for (const auto &entry : e.touched) e.counts[entry.first] = 0;
    }
    e.touched.clear();
}

// A new pass: no position reached yet.
void start_pass(Engine &e) {
    if (++e.pass == 0) {  // the stamps wrapped: clear them once
        std::fill(e.reached.begin(), e.reached.end(), 0);
        std::fill(e.queued.begin(), e.queued.end(), 0);
        e.pass = 1;
    }
}

// The ranks a pass has still to take, smallest first, each once: those known when the
// pass starts, sorted, and those added during it (always beyond the rank being taken)
// on a heap.  A circle's pass queues every compute of the circle, so the queue costs a
// sort and no allocation per entry.
class RankQueue {
public:
    RankQueue(std::vector<uint32_t> &queued, uint32_t pass) : queued_(queued), pass_(pass) {}
    // Queue rank r unless it waits already (for the first ranks: before start()).
    void add(size_t r) {
        if (queued_[r] == pass_) return;
        queued_[r] = pass_;
        if (started_) {
            later_.push_back(r);
            std::push_heap(later_.begin(), later_.end(), std::greater<size_t>());
        } else {
            first_.push_back(r);
        }
    }
    void start() {
        std::sort(first_.begin(), first_.end());
        started_ = true;
    }
    // The smallest rank waiting, taken from the queue; false when none waits.
    bool take(size_t *r) {
        const bool fromFirst = next_ < first_.size(), fromLater = !later_.empty();
        if (!fromFirst && !fromLater) return false;
        if (fromFirst && (!fromLater || first_[next_] < later_.front())) {
            *r = first_[next_++];
            return true;
        }
        std::pop_heap(later_.begin(), later_.end(), std::greater<size_t>());
        *r = later_.back();
        later_.pop_back();
        return true;
    }

private:
    std::vector<uint32_t> &queued_;
    const uint32_t pass_;
    std::vector<size_t> first_, later_;
    size_t next_ = 0;
    bool started_ = false;
};

// The running program's quit flag, when it registered one.
const volatile sig_atomic_t *quit_flag() {
    uintptr_t flag = 0;
    return TGLookUpGlobal(theGlobalSystem, TG_KEY_QUIT_ASKED, &flag) == 0
               ? reinterpret_cast<const volatile sig_atomic_t *>(flag)
               : nullptr;
}

struct Run {
    FormLibData *data;
    Engine &engine;
    std::vector<uint8_t> &counts;
    size_t failures = 0;
    const volatile sig_atomic_t *quit = quit_flag();
    bool stopped = false;  // a quit was asked: nothing more is evaluated

    // Evaluate the entry at position p; its node joins both sets when it changed.
    void evaluate(size_t p, std::vector<PWSObject *> &current, std::vector<PWSObject *> &next,
                  RankQueue *candidates) {
        if (quit && *quit) stopped = true;
        if (stopped) return;
        PWSObject *n = data->computes->items[p];
        if (!n || counts[p] >= kMaxEvaluations || FNGetSigLockCount(n) > 0) return;
        if (counts[p] == 0) engine.touched.emplace_back(p, n);  // listed before it counts
        ++counts[p];
        engine.evaluating = n;
        int16_t s = g_useListedPlaces ? fl_eval_unlisted(data, n, tree_of(n)) : CNEval(data, n, tree_of(n));
        engine.evaluating = nullptr;
        if (s == kComputeChanged && g_useListedPlaces && !list_changed(p, n)) s = -1;
        if (s == kComputeDrop) {
            data->computes->items[p] = nullptr;
        } else if (s == kComputeChanged) {
            next.push_back(n);
            current.push_back(n);
            if (candidates) {
                auto found = engine.dependents.find(n);
                if (found != engine.dependents.end())
                    for (size_t q : found->second)
                        if (engine.rank[q] > engine.rank[p]) candidates->add(engine.rank[q]);
            }
            if (CNGetTriggerFlag(tree_of(n)) == 0) FTRFireTrigger(n);
        } else if (s != 0) {
            ++failures;
        }
    }

    // Put the changed node of position p on the form's changed list (once), as CNEval
    // does; false after a report.
    bool list_changed(size_t p, PWSObject *node) {
        assert(p < engine.listedAt.size() && data->computes->items[p] == node);
        FNNodeList *changed = data->changed;
        size_t &at = engine.listedAt[p];
        if (at < changed->count && changed->items[at] == node) return true;
        const size_t before = changed->count;
        if (FNAppendNodeToList(changed, node) != 0) return false;
        if (changed->count > before) at = before;
        return true;
    }

    void pass_plain(std::vector<PWSObject *> &current, std::vector<PWSObject *> &next) {
        for (size_t k = 0; k < data->computes->count && !stopped; ++k) {
            const size_t p = engine.order[k];
            PWSObject *n = data->computes->items[p];
            if (!n || FNGetSigLockCount(n) > 0 || !depends_plain(n, current)) continue;
            if (counts[p] < kMaxEvaluations) evaluate(p, current, next, nullptr);
        }
    }

    void pass_indexed(std::vector<PWSObject *> &current, std::vector<PWSObject *> &next) {
        const size_t n = data->computes->count;
        if (engine.everyCompute) {
            // A change of everything (a null among the changes): every compute depends.
            for (size_t k = 0; k < n && !stopped; ++k) evaluate(engine.order[k], current, next, nullptr);
            return;
        }
        // Candidates by rank: a compute comes up after those it reads.
        start_pass(engine);
        RankQueue candidates(engine.queued, engine.pass);
        for (PWSObject *y : current) {
            auto found = engine.dependents.find(y);
            if (found != engine.dependents.end())
                for (size_t q : found->second) candidates.add(engine.rank[q]);
        }
        const std::set<size_t> plain(engine.alwaysChecked.begin(), engine.alwaysChecked.end());
        for (size_t q : plain) candidates.add(engine.rank[q]);
        candidates.start();
        // Position p is reached when it names a node of the set other than its own.  The
        // set only grows during a pass, so each node's dependents are marked once.
        std::vector<uint32_t> &reached = engine.reached;
        const uint32_t pass = engine.pass;
        size_t marked = 0;
        for (size_t taken; !stopped && candidates.take(&taken);) {
            const size_t p = engine.order[taken];
            PWSObject *node = data->computes->items[p];
            if (!node || FNGetSigLockCount(node) > 0) continue;
            for (; marked < current.size(); ++marked) {
                PWSObject *y = current[marked];
                auto found = engine.dependents.find(y);
                if (found == engine.dependents.end()) continue;
                for (size_t q : found->second)
                    if (q < n && data->computes->items[q] != y) reached[q] = pass;
            }
            // An indexed candidate depends through a changed node it names, unless that
            // node is only itself; a plain one is walked against the set.
            const bool depends = plain.count(p) ? depends_plain(node, current) : reached[p] == pass;
            if (depends && counts[p] < kMaxEvaluations) evaluate(p, current, next, &candidates);
        }
    }
};

int16_t build_list(FormLibData *data, PWSObject *node, int16_t state) try {
    // Every node of the form passes here, in document order: its record is read
    // directly, once.  Trees built through the node functions may nest without bound,
    // so the walk keeps, for each level, the next sibling to visit and the trigger state
    // its nodes inherit.
    auto visit = [data](PWSObject *n, const FLNode *record, int16_t nodeState) -> bool {
        if (ComputeNode *tree = fl_compute(record)) {
            if (nodeState == 0) CNSetTriggerFlag(tree, 0);
            CNClearStaticRefs(tree);
            if (!push(data->computes, n)) return false;
        }
        return true;
    };
    struct Level {
        PWSObject *next;
        int16_t state;
    };
    const FLNode *top = fl_node(node);
    if (!visit(node, top, state)) return PWS_NO_MEMORY(PWS_FN_CNBuildComputeList);
    std::vector<Level> levels;
    if (top->children()) levels.push_back({top->children(), state});
    while (!levels.empty()) {
        PWSObject *child = levels.back().next;
        if (!child) {
            levels.pop_back();
            continue;
        }
        const FLNode *here = fl_node(child);
        levels.back().next = here->next();
        int16_t childState = levels.back().state;
        // A node's trigger state is read only by its compute and passed only to its
        // children: a leaf without a compute (most array elements and plain values) is
        // not asked about its triggers.
        if (childState == -1 && (here->children() || fl_compute(here)) && FTRHasTrigger(child, -1, &childState) != 0)
            return PWS_PASSED_UP(PWS_FN_CNBuildComputeList, -1);
        if (!visit(child, here, childState)) return PWS_NO_MEMORY(PWS_FN_CNBuildComputeList);
        if (here->children()) levels.push_back({here->children(), childState});
    }
    return 0;
} catch (const std::bad_alloc &) {
    return PWS_NO_MEMORY(PWS_FN_CNBuildComputeList);
}

#ifndef NDEBUG
// Whether list is every node of form that carries a compute, in document order, as the
// walk lists them.  The check takes nothing from the allocator, whose failure hook the
// tests count on.
bool walk_agrees(const FNNodeList *list, PWSObject *form) {
    size_t at = 0;
    std::vector<PWSObject *> next{form};  // the nodes still to visit, the next one last
    while (!next.empty()) {
        PWSObject *n = next.back();
        next.pop_back();
        const FLNode *record = fl_node(n);
        if (fl_compute(record) && (at == list->count || list->items[at++] != n)) return false;
        const size_t before = next.size();
        for (PWSObject *child = record->children(); child; child = fl_node(child)->next()) next.push_back(child);
        std::reverse(next.begin() + static_cast<std::ptrdiff_t>(before), next.end());
    }
    return at == list->count;
}
#endif

int16_t run(PWSObject *form, FormLibData *data, PWSObject *changed) {
    Engine &engine = *engine_of(data);
    if (data->computeListBuilt != -1) {
        engine.indexValid = false;
        engine.orderValid = false;
        // A form just read has its computes listed by its reader; otherwise (or when a
        // listed node has left the form) every node is walked.
        if (fl_settle_read_computes(data, form)) {
            assert(walk_agrees(data->computes, form));
        } else {
            data->computes->count = 0;
            int16_t s = build_list(data, form, -1);
            if (s != 0) return PWS_PASSED_UP(PWS_FN_CNRunComputes, s);
        }
        data->computeListBuilt = -1;
        changed = nullptr;  // the first run after a rebuild evaluates everything
        measure(engine, form);
    }
    const size_t n = data->computes->count;
    if (n == 0) return 0;
    if (!engine.orderValid || engine.order.size() != n) compute_order(engine, data->computes);
    if (g_useIndex) {
        if (!engine.indexValid && changed == nullptr && data->computes->count > 0)
            start_index_unresolved(engine, data->computes);
        else if (!engine.indexValid)
            build_index(engine, data->computes);
        else
            settle_always_checked(engine, data->computes);
    }
    start_counts(engine, n);
    engine.reshaped = false;
    Run r{data, engine, engine.counts};
    std::vector<PWSObject *> current{changed}, next;
    take_pending(data, current, n + 10);
    while (!current.empty() && !r.stopped) {
        next.clear();
        // Computes whose references the last pass resolved leave the plain walk now,
        // not at the next run: on a first run every compute starts unresolved.
        if (g_useIndex && !engine.alwaysChecked.empty()) settle_always_checked(engine, data->computes);
        engine.everyCompute = std::find(current.begin(), current.end(), nullptr) != current.end();
        if (g_useIndex)
            r.pass_indexed(current, next);
        else
            r.pass_plain(current, next);
        engine.everyCompute = false;
        current.swap(next);
        take_pending(data, current, n + 10 > current.size() ? n + 10 - current.size() : 0);
    }
    // A run cut short leaves computes behind: the next run evaluates every one.
    // A run that changed the form's shape (its computes copied, destroyed or made nodes)
    // settles it before it ends.
    if (r.stopped) {
        data->computeListBuilt = 0;
        engine.reshaped = false;
    } else if (data->computeListBuilt != -1) {
        engine.reshaped = true;
    }
    // The references the last pass resolved join the index now; the rest stay plain.
    if (g_useIndex && !engine.alwaysChecked.empty() && changed == nullptr)
        settle_always_checked(engine, data->computes);
    if (r.failures > 0) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_CNRunComputes, PWS_MSG_FL_COMPUTES_FAILED, "%zu", r.failures);
        return -1;
    }
    return 0;
}

// After a run whose computes copied or destroyed nodes: the compute list takes in the
// form's new shape now, each copied compute holding the value it was copied with, so the
// next change evaluates what reads it rather than every compute again (each copy of a
// compute that copies would copy again: a press that copied once would copy anew with
// every later edit).  Without room to list, the next run walks the form as after any
// change of shape.
void settle_shape(FormLibData *data, PWSObject *form, Engine &e) {
    e.reshaped = false;
    if (data->computeListBuilt == -1) return;
    data->computes->count = 0;
    if (build_list(data, form, -1) != 0) return;
    data->computeListBuilt = -1;
    e.indexValid = false;
    e.orderValid = false;
    measure(e, form);
}

}  // namespace

void fl_free_engine(void *engine) { delete static_cast<Engine *>(engine); }

int16_t fl_run_after_copy(PWSObject *copy) {
    PWSObject *form = FNGetTopFormNode(copy);
    FormLibData *data = form ? fl_existing_global(form) : nullptr;
    // A form whose computes never ran runs them all.
    Engine *e = data ? static_cast<Engine *>(data->engine) : nullptr;
    if (!e || e->mostBytes == 0) return CNRunComputes(form, nullptr);
    // The copy's nodes are new values: the computes that read them run, as after any
    // change.  The copy's own computes hold the values they were copied with and wait
    // for a change they read, as every other compute of the form does: a program that
    // adds a page evaluates no compute again that copies when it is evaluated.
    if (data->computesOff == -1 || data->computesInactive == -1) return 0;
    for (PWSObject *n = copy; n; n = fl_next_within(n, copy))
        if (!pend(data, n)) return PWS_NO_MEMORY(PWS_FN_CNRunComputes);
    if (data->idle == 0) {
        e->reshaped = true;  // settled when the run ends
        return 0;
    }
    try {
        settle_shape(data, form, *e);
    } catch (const std::bad_alloc &) {
        return PWS_NO_MEMORY(PWS_FN_CNRunComputes);
    }
    return CNRunComputes(form, copy);
}

bool fl_room_to_make(PWSObject *target, PWSObject *source) try {
    FormLibData *data = target ? fl_existing_global(target) : nullptr;
    if (!data || data->idle != 0) return true;
    size_t bytes = 0, nodes = 0;
    count_held(source, bytes, nodes);
    Engine &e = *engine_of(data);
    if (e.heldNodes + nodes > e.mostNodes) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_FCISimpleFunctions, PWS_MSG_FL_COMPUTE_MADE_TOO_MANY, "%zu", e.mostNodes);
        return false;
    }
    if (e.heldBytes + bytes > e.mostBytes) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_FCISimpleFunctions, PWS_MSG_FL_FORM_COMPUTED_TOO_LONG, "%zu", e.mostBytes);
        return false;
    }
    e.heldNodes += nodes;
    e.heldBytes += bytes;
    e.reshaped = true;
    return true;
} catch (const std::bad_alloc &) {
    PWS_NO_MEMORY(PWS_FN_FCISimpleFunctions);
    return false;
}

bool fl_evaluating_every_compute(PWSObject *node) {
    FormLibData *data = node ? fl_existing_global(node) : nullptr;
    return data && data->idle == 0 && engine_of(data)->everyCompute;
}

bool fl_room_for_computed(FormLibData *data, size_t before, size_t after) try {
    Engine &e = *engine_of(data);
    // Outside a run (a compute set by a program) the form was not measured yet.
    if (e.mostBytes == 0) return true;
    if (after > before && e.heldBytes + (after - before) > e.mostBytes) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_CNEval, PWS_MSG_FL_FORM_COMPUTED_TOO_LONG, "%zu", e.mostBytes);
        return false;
    }
    // A value changed by a program since the count may take it below what it counted.
    e.heldBytes = e.heldBytes + after >= before ? e.heldBytes + after - before : 0;
    return true;
} catch (const std::bad_alloc &) {
    PWS_NO_MEMORY(PWS_FN_CNEval);
    return false;
}

bool fl_keep_argument(FormLibData *data, size_t before, size_t after) noexcept {
    Engine *e = data ? static_cast<Engine *>(data->engine) : nullptr;
    if (!e) return false;
    e->keptArgumentBytes -= std::min(e->keptArgumentBytes, before);
    if (after > kMostKeptArgumentText - std::min(kMostKeptArgumentText, e->keptArgumentBytes)) return false;
    e->keptArgumentBytes += after;
    return true;
}

void fl_use_dependency_index(bool on) { g_useIndex = on; }

void fl_use_listed_places(bool on) { g_useListedPlaces = on; }

size_t fl_last_run_evaluations(PWSObject *form, PWSObject *node) {
    FormLibData *data = fl_existing_global(form);
    if (!data || !data->engine) return 0;
    const Engine &e = *static_cast<Engine *>(data->engine);
    for (const auto &[p, evaluated] : e.touched)
        if (evaluated == node && p < e.counts.size()) return e.counts[p];
    return 0;
}

int16_t CNReferencesNode(ComputeNode *tree, PWSObject *owner, PWSObject *changed) try {
    // Operands first, then the node itself, and the arguments of a call (each under its
    // own argument node) after its list: the order a recursive walk would take, kept on
    // a stack of its own, as trees built through the node functions may nest without bound.
    struct Work {
        ComputeNode *c;
        PWSObject *owner;
        bool operandsDone;
    };
    std::vector<Work> work;
    if (tree) work.push_back({tree, owner, false});
    while (!work.empty()) {
        const Work w = work.back();
        work.pop_back();
        ComputeNode *c = w.c;
        if (!w.operandsDone) {
            work.push_back({c, w.owner, true});
            if (c->right) work.push_back({c->right, w.owner, false});
            if (c->left) work.push_back({c->left, w.owner, false});
            continue;
        }
        if (c->kind == UFL_TOKEN_IDENT) {
            const bool cached = c->cachedTarget != nullptr;
            PWSObject *target = fl_resolve_reference(c, w.owner);
            if (!target || target == changed) return 0;
            const char *text = text_of(c);
            if (!cached && std::strstr(text, "->")) {
                // An indirect reference also depends on every node it goes through.
                for (const char *arrow = std::strstr(text, "->"); arrow; arrow = std::strstr(arrow + 2, "->")) {
                    std::string front(text, static_cast<size_t>(arrow - text));
                    if (PWS_formNodeP_UFLDereference(w.owner, front.c_str(), 0, kScopeOption | kModeCreate) == changed)
                        return 0;
                }
            }
        } else if (c->kind == UFL_KIND_ARGLIST) {
            const size_t before = work.size();
            for (auto *arg = static_cast<PWSObject *>(c->value); arg; arg = FNGetNext(arg))
                if (ComputeNode *argTree = tree_of(arg)) work.push_back({argTree, arg, false});
            std::reverse(work.begin() + static_cast<std::ptrdiff_t>(before), work.end());
        }
    }
    return -1;
} catch (const std::bad_alloc &) {
    // Without room to look, the compute is taken to depend on the change: it runs again.
    PWS_NO_MEMORY(PWS_FN_CNRunComputes);
    return 0;
}

int16_t CNBuildComputeList(FormLibData *data, PWSObject *, PWSObject *node, int16_t state) {
    if (!data || !node) return PWS_BAD_ARGS(PWS_FN_CNBuildComputeList);
    return build_list(data, node, state);
}

int16_t CNRunComputes(PWSObject *form, PWSObject *changed) {
    if (!form) return 0;
    FormLibData *data = FNGetGlobal(form);
    if (!data) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_CNRunComputes, PWS_MSG_CALL_FAILED);
        return -1;
    }
    if (data->computesOff == -1) return 0;
    if (changed) {
        if (FNAppendNodeToList(data->changed, changed) != 0) return PWS_PASSED_UP(PWS_FN_CNRunComputes, -1);
        int16_t has = -1;
        if (FTRHasTrigger(changed, 0, &has) == 0 && has == 0) FTRFireTrigger(changed);
    }
    if (data->computesInactive == -1) return 0;
    if (data->idle == 0) {
        // A trigger or a function changed a value during the run: the run takes it up.
        return pend(data, changed) ? 0 : PWS_NO_MEMORY(PWS_FN_CNRunComputes);
    }
    data->idle = 0;
    int16_t s = 0;
    try {
        s = run(form, data, changed);
    } catch (const std::bad_alloc &) {
        s = PWS_NO_MEMORY(PWS_FN_CNRunComputes);
    }
    data->idle = -1;
    if (data->engine) {
        Engine &e = *static_cast<Engine *>(data->engine);
        std::vector<PWSObject *> doomed;
        doomed.swap(e.doomed);
        if (!doomed.empty() && data->computeListBuilt == -1) e.reshaped = true;
        destroy_now(data, doomed);
        for (ComputeNode *tree : e.retired) CNDestroy(tree);
        e.retired.clear();
        try {
            if (e.reshaped) settle_shape(data, form, e);
        } catch (const std::bad_alloc &) {
            PWS_NO_MEMORY(PWS_FN_CNRunComputes);
            data->computeListBuilt = 0;
            if (s == 0) s = -1;
        }
    }
    return s;
}

int16_t fl_check_destroy_allowed(PWSObject *node, uint32_t id) {
    FormLibData *data = FNGetParentForm(node) || FNGetParentCompute(node) ? fl_existing_global(node) : nullptr;
    if (!data || data->idle != 0 || !data->engine) return 0;
    const Engine &e = *static_cast<Engine *>(data->engine);
    return e.evaluating && is_within(e.evaluating, node) ? PWS_FAIL(id, PWS_MSG_FL_STRUCTURE_CHANGE_REFUSED) : 0;
}

int16_t fl_destroy_node(PWSObject *node) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_UFLDestroy);
    FormLibData *data = FNGetParentForm(node) || FNGetParentCompute(node) ? fl_existing_global(node) : nullptr;
    if (!data) return FNDestroy(node);
    try {
        if (data->idle == 0) {
            Engine &e = *engine_of(data);
            if (e.evaluating && is_within(e.evaluating, node))
                return PWS_FAIL(PWS_FN_UFLDestroy, PWS_MSG_FL_STRUCTURE_CHANGE_REFUSED);
            e.doomed.push_back(node);
            return 0;
        }
        destroy_now(data, {node});
    } catch (const std::bad_alloc &) {
        return PWS_NO_MEMORY(PWS_FN_UFLDestroy);
    }
    return 0;
}

int16_t fl_replace_compute(PWSObject *node, ComputeNode *tree, char *text, uint32_t id) {
    FormLibData *data = FNGetParentForm(node) ? fl_existing_global(node) : nullptr;
    ComputeNode *old = FNGetComputeNode(node);
    if (data && data->idle == 0 && old) {
        // The run may be evaluating the old tree right now: it is freed when the run ends.
        try {
            engine_of(data)->retired.push_back(old);
        } catch (const std::bad_alloc &) {
            CNDestroy(tree);
            cp_free(text);
            return PWS_NO_MEMORY(id);
        }
        FNIgnoreComputeNode(node);
    }
    if (data)
        for (size_t p = 0; p < data->computes->count; ++p)
            if (data->computes->items[p] == node) data->computes->items[p] = nullptr;
    FNSetComputeString(node, nullptr);
    if (tree) {
        FNSetComputeNode(node, tree);
        if (FLNodeExtra *x = fl_extra(fl_node(node)))  // else the tree prints it again when asked
            x->computeText = text;
        else
            cp_free(text);
        if (data) data->computeListBuilt = 0;
    } else {
        cp_free(text);
    }
    return 0;
}

int16_t fl_structure_changed(PWSObject *node) {
    // A form whose record is not made yet has no compute list to build again.
    FormLibData *data = node ? fl_existing_global(node) : nullptr;
    if (data) data->computeListBuilt = 0;
    return 0;
}
