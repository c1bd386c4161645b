/*
 * CNReadComputes.cpp - the compute list of a form just read, as its reader compiled the
 * computes, so that the form's first run need not walk every node to collect them.
 *
 * A reader compiles the form's computes itself, in document order, and hands the nodes
 * it gave a compute to CNTakeReadComputes once the tree is whole: they become the form's
 * compute list, marked as listed by the reader.  From then on the list is kept as a
 * collected one is kept: a structure change made through the library's functions, or a
 * compute set on a node, marks it to be collected again by walking the form, and a
 * compute taken away leaves the list.  The library's own steps after a read (the pages'
 * global items, the items' built options) add no computes and keep the mark
 * (fl_keep_read_computes).  What the list does not hold yet is settled by the first run,
 * as the walk would settle it then: each compute's trigger state, asked from its node up
 * to its page (triggers may have been registered since the read), and its cleared
 * targets.
 */
#include <cassert>
#include <new>
#include <vector>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "pws_report.h"

namespace {

bool g_useReadComputes = true;

// The trigger state the walk gives a node: 0 when a trigger is registered for it or for
// one of its ancestors below the form node (the walk does not ask the form node itself),
// -1 otherwise.  The ancestors' states are kept by level, so the computes of one item or
// page ask about it once.
class TriggerStates {
public:
    explicit TriggerStates(PWSObject *form) : form_(form) {}

    // False when node is not in the form or the trigger lists fail.
    bool state_of(PWSObject *node, int16_t *state) {
        path_.clear();
        PWSObject *n = node;
        for (; n && n != form_; n = FNGetParentForm(n)) path_.push_back(n);
        if (n != form_) return false;
        if (known_.size() < path_.size()) known_.resize(path_.size(), Known{nullptr, -1});
        int16_t inherited = -1;
        for (size_t level = 0; level < path_.size(); ++level) {
            PWSObject *at = path_[path_.size() - 1 - level];
            Known &k = known_[level];
            if (k.node != at) {
                int16_t own = -1;
                if (inherited == -1 && FTRHasTrigger(at, -1, &own) != 0) return false;
                k = Known{at, inherited == 0 ? int16_t{0} : own};
                // The deeper levels were met under another node.
                for (size_t deeper = level + 1; deeper < known_.size(); ++deeper) known_[deeper].node = nullptr;
            }
            inherited = k.state;
        }
        *state = inherited;
        return true;
    }

private:
    struct Known {
        PWSObject *node;
        int16_t state;
    };
    PWSObject *form_;
    std::vector<Known> known_;      // by level below the form: the last node met there
    std::vector<PWSObject *> path_;  // the node's ancestors below the form, the node first
};

}  // namespace

int16_t CNTakeReadComputes(PWSObject *form, PWSObject *const *nodes, size_t count) {
    if (!form || (count > 0 && !nodes)) return PWS_BAD_ARGS(PWS_FN_CNTakeReadComputes);
    FormLibData *data = FNGetGlobal(form);
    if (!data) return PWS_PASSED_UP(PWS_FN_CNTakeReadComputes, -1);
    // A list collected or marked already is the form's own: the reader's is not needed.
    if (data->computeListBuilt != 0 || data->computes->count != 0) return 0;
    FNNodeList *list = data->computes;
    if (count > list->capacity) {
        void *room = cp_realloc(list->items, count * sizeof(PWSObject *), list->capacity * sizeof(PWSObject *));
        if (!room) return PWS_NO_MEMORY(PWS_FN_CNTakeReadComputes);
        list->items = static_cast<PWSObject **>(room);
        list->capacity = count;
    }
    for (size_t i = 0; i < count; ++i) {
        // A node compiled twice is listed once, as the walk meets it once.
        if (list->count > 0 && list->items[list->count - 1] == nodes[i]) continue;
        if (FNGetComputeNode(nodes[i])) list->items[list->count++] = nodes[i];
    }
    data->computeListBuilt = FL_COMPUTES_LISTED_BY_READER;
    return 0;
}

void fl_use_read_computes(bool on) { g_useReadComputes = on; }

void fl_keep_read_computes(FormLibData *data, int16_t before) {
    if (before == FL_COMPUTES_LISTED_BY_READER && data->computeListBuilt == 0)
        data->computeListBuilt = FL_COMPUTES_LISTED_BY_READER;
}

bool fl_settle_read_computes(FormLibData *data, PWSObject *form) try {
    if (data->computeListBuilt != FL_COMPUTES_LISTED_BY_READER || !g_useReadComputes) return false;
    FNNodeList *list = data->computes;
    TriggerStates triggers(form);
    size_t kept = 0;
    for (size_t i = 0; i < list->count; ++i) {
        PWSObject *node = list->items[i];
        // A compute taken away since leaves its place empty or the node without a tree.
        ComputeNode *tree = node ? FNGetComputeNode(node) : nullptr;
        if (!tree) continue;
        int16_t state = -1;
        if (!triggers.state_of(node, &state)) return false;
        if (state == 0) CNSetTriggerFlag(tree, 0);
        CNClearStaticRefs(tree);
        list->items[kept++] = node;
    }
    list->count = kept;
    return true;
} catch (const std::bad_alloc &) {
    // Without room for the ancestors the walk collects the list: nothing is lost but time.
    return false;
}
