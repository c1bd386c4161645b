/*
 * TUIdle.cpp - the process-wide list of callbacks that the host program runs
 * from its idle time, and of callbacks that run only when asked for by id.
 *
 * The list belongs to the thread of the host's message loop and has no lock.  A
 * callback may register, remove or call callbacks, itself included, and may even
 * run an idle pass of its own; the walk of every pass in progress is kept in a
 * small chain so that removing the node a walk would visit next moves that walk
 * on instead of leaving it on freed memory.  A node that is being run is never
 * freed under its call: its removal waits until the call returns.
 *
 * Timers use a clock that never goes back, at microsecond resolution, so that a
 * change of the wall clock neither stalls nor floods them.
 */
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_idle.h"

int16_t TUIdleNow = -1;

namespace {


enum State : int16_t { kIdle = 0, kRunning = 1, kRemoveWhenDone = 2 };

struct TUCallbackNode {
    int32_t kind;
    TUCallbackFunc function;
    int32_t id;
    void *userData;
    int32_t interval;
    int64_t lastCall;  // microseconds on the monotonic clock
    TUCallbackNode *previous;
    TUCallbackNode *next;
    int16_t state;
};

// One idle pass in progress: the node it goes on with after the current call.
struct Walk {
    TUCallbackNode *next;
    Walk *outer;
};

TUCallbackNode *g_head = nullptr;
int32_t g_nextId = 1;
Walk *g_walks = nullptr;

int64_t now_us() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Due strictly after the interval has passed since the last call; a negative
// interval is always due.
bool due(const TUCallbackNode *node, int64_t now) {
    return node->lastCall + static_cast<int64_t>(node->interval) * 1000 < now;
}

TUCallbackNode *newCallbackNode() {
    auto *node = static_cast<TUCallbackNode *>(cp_malloc(sizeof(TUCallbackNode)));
    if (!node) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN__newCallbackNode, TE_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    *node = TUCallbackNode{};
    return node;
}

void addCallbackNode(TUCallbackNode *node) {
    node->previous = nullptr;
    node->next = g_head;
    if (g_head) g_head->previous = node;
    g_head = node;
}

void deleteCallbackNode(TUCallbackNode *node) {
    for (Walk *w = g_walks; w; w = w->outer)
        if (w->next == node) w->next = node->next;
    if (node->previous)
        node->previous->next = node->next;
    else
        g_head = node->next;
    if (node->next) node->next->previous = node->previous;
    cp_free(node);
}

// A node whose removal is pending is no longer registered for its callers.
TUCallbackNode *find(int32_t id) {
    for (TUCallbackNode *n = g_head; n; n = n->next)
        if (n->id == id && n->state != kRemoveWhenDone) return n;
    return nullptr;
}

}  // namespace

int16_t TURegisterCallback(int32_t kind, TUCallbackFunc function, int32_t *id, void *userData,
                           int32_t interval) {
    if (!function) return PWS_BAD_ARGS(PWS_FN_TURegisterCallback);
    TUCallbackNode *node = newCallbackNode();
    if (!node) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TURegisterCallback, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    node->kind = kind;
    node->function = function;
    node->id = g_nextId++;
    if (id) *id = node->id;
    node->userData = userData;
    node->interval = interval;
    TUNeedIdle();
    node->lastCall = now_us();
    addCallbackNode(node);
    return 0;
}

int16_t TUDeRegisterCallback(int32_t id) {
    TUCallbackNode *node = find(id);
    if (!node) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUDeRegisterCallback, TU_MSG_NO_CALLBACK);
        return -1;
    }
    if (node->state == kRunning)
        node->state = kRemoveWhenDone;
    else
        deleteCallbackNode(node);
    return 0;
}

int16_t TUGetCallbackInfo(int32_t id, int32_t *kind, TUCallbackFunc *function, void **userData,
                          int32_t *interval) {
    if (!kind || !function || !userData || !interval) return PWS_BAD_ARGS(PWS_FN_TUGetCallbackInfo);
    if (const TUCallbackNode *node = find(id)) {
        *kind = node->kind;
        *function = node->function;
        *userData = node->userData;
        *interval = node->interval;
    }
    return 0;
}

int16_t TUCallCallback(int32_t id, uintptr_t arg1, uintptr_t arg2) {
    TUCallbackNode *node = find(id);
    if (!node) return -1;
    node->lastCall = now_us();
    // The callback may remove itself: nothing of the node is used after the call.
    TUCallbackFunc function = node->function;
    void *userData = node->userData;
    function(id, arg1, arg2, userData);
    return 0;
}

int16_t TUGetCallbacks(int32_t kind, int32_t **ids, int32_t *count) {
    if (!ids || !count) return PWS_BAD_ARGS(PWS_FN_TUGetCallbacks);
    *ids = nullptr;
    *count = 0;
    int32_t n = 0;
    for (const TUCallbackNode *node = g_head; node; node = node->next)
        if (node->kind == kind && node->state != kRemoveWhenDone) ++n;
    if (!n) return 0;
    auto *made = static_cast<int32_t *>(cp_malloc(static_cast<size_t>(n) * sizeof(int32_t)));
    if (!made) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUGetCallbacks, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    int32_t i = 0;
    for (const TUCallbackNode *node = g_head; node; node = node->next)
        if (node->kind == kind && node->state != kRemoveWhenDone) made[i++] = node->id;
    *ids = made;
    *count = n;
    return 0;
}

int16_t TUIdle(void) {
    // Other threads set the flag (TUNeedIdle): every access of ours is atomic, so a
    // request made while this pass starts is never lost or torn.
    __atomic_store_n(&TUIdleNow, int16_t(-1), __ATOMIC_SEQ_CST);
    Walk walk{nullptr, g_walks};
    g_walks = &walk;
    for (TUCallbackNode *node = g_head; node; node = walk.next) {
        walk.next = node->next;
        // Another kind, or a callback already running further up: not this pass.
        if (node->kind != TU_CALLBACK_IDLE || node->state != kIdle) continue;
        if (node->interval == TU_CALLBACK_ONCE) {
            const TUCallbackNode once = *node;
            deleteCallbackNode(node);
            once.function(once.id, 0, 0, once.userData);
            continue;
        }
        const int64_t now = now_us();
        if (node->interval != TU_CALLBACK_EVERY_PASS && !due(node, now)) continue;
        node->state = kRunning;
        node->lastCall = now;
        node->function(node->id, 0, 0, node->userData);
        const bool remove = node->state == kRemoveWhenDone;
        node->state = kIdle;
        if (remove) deleteCallbackNode(node);
    }
    g_walks = walk.outer;
    return 0;
}

void TUDestroyCallbacks(void) {
    for (TUCallbackNode *node = g_head, *next; node; node = next) {
        next = node->next;
        if (node->state == kIdle)
            deleteCallbackNode(node);
        else
            node->state = kRemoveWhenDone;  // freed when its call returns
    }
}

namespace {
std::atomic<int> g_wakeDescriptor{-1};
}  // namespace

void TUNeedIdle(void) {
    __atomic_store_n(&TUIdleNow, int16_t(0), __ATOMIC_SEQ_CST);
    // A host that waits in poll() hears of it at once, whichever thread asks.
    int fd = g_wakeDescriptor.load();
    if (fd >= 0) {
        uint64_t one = 1;
        ssize_t n = ::write(fd, &one, sizeof one);
        (void)n;  // a full counter wakes the host as well
    }
}

int16_t TUSetIdleWakeDescriptor(int32_t descriptor) {
    g_wakeDescriptor = descriptor < 0 ? -1 : descriptor;
    return 0;
}

int16_t TUIsIdleNeeded(void) { return __atomic_load_n(&TUIdleNow, __ATOMIC_SEQ_CST); }
