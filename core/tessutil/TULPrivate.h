/*
 * TULPrivate.h - the records of the keyed lists and the steps their operations
 * share: naming a list, the list and entry locks, entry records and their
 * chains, finishing entries and the deferred destruction check.
 *
 * Locks.  The list lock and the entry locks are re-entrant locks of our own kept
 * under one small mutex per list (guard) with one condition variable: a thread
 * can thereby wait for the list lock and an entry lock together without holding
 * either while it waits, and an entry lock can outlive the call that took it.
 * The guard protects only the owner/depth words of the locks; everything else of
 * a list is protected by its list lock.
 *
 * Sole use.  A hashed list starts out used by the thread that made it alone: while no
 * other thread has touched it, that thread takes and gives back the list lock without
 * the guard, writing the same lock words the guarded steps do, and its gets by key keep
 * the entry holds they hand out aside in the list (soleHeld) until a step that reads entry
 * locks runs (TULSoleUse.cpp).  The first other thread to take a lock of the list ends
 * sole use for good: it waits until the sole user is outside such a step, writes the holds
 * kept aside into the entries, and from then on every thread takes the guard.
 */
#ifndef TUL_PRIVATE_H
#define TUL_PRIVATE_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "tu_list.h"

namespace tul {

enum : int16_t { kOn = 0, kOff = -1 };
enum : int16_t { kHashed = 0, kSequential = -1 };
enum : int16_t { kLive = 0, kRecycled = 1, kDestroyed = 2 };

}  // namespace tul

struct TULEntry {
    // What a get reads and writes comes first, so that it mostly lies in one cache line.
    char *keyText = nullptr;
    uintptr_t intKey = 0;
    void *value = nullptr;
    // The entry lock (under the list's guard): holding thread and depth.
    uint64_t owner = 0;
    int32_t depth = 0;
    int16_t lockCount = 0;  // locks held on the entry and lock requests waiting for it
    int16_t state = tul::kLive;
    TULEntry *prev = nullptr;
    TULEntry *next = nullptr;
    // Walk cursors resting on the entry: while any does, the record is not finished.
    int32_t pins = 0;
    // A destroyed entry's former successor in the chain, where a walk resting on it goes on.
    TULEntry *walkNext = nullptr;
    // Its key and value moved to another list: nothing is left to give up.
    bool emptied = false;
    // On the pending chain (a destroyed entry kept in its slot by an order lock is not).
    bool onPending = false;
};

/* A slot of a hashed list's key index: an integer key itself, or a text key's hash, the
 * live entry filed under it (0: free), its lowest bit set when the key is a text (entry
 * records are allocator blocks, so that bit of their address is free), and a copy of the
 * entry's value.  The sole user's get by integer key reads nothing but the slot: a lookup
 * waits for one cache line, where reading the entry would make it wait for two in turn. */
struct TULIndexSlot {
    uint64_t key;
    uintptr_t tagged;
    void *value;
};

struct TULList {
    int16_t kind = tul::kHashed;
    std::atomic<int32_t> size{0};
    int16_t autosort = tul::kOff;
    TULEntry *recycle = nullptr;
    int32_t recycleCount = 0;
    TULEntry *pending = nullptr;
    int32_t pendingCount = 0;
    int32_t lockedCount = 0;
    int16_t alive = -1;
    int16_t sorted = -1;
    int32_t changeSeed = 0;
    std::atomic<int16_t> threadsafe{tul::kOn};
    int32_t refs = 1;
    int32_t globalId = 0;
    TULValueFreeFunction valueFree = nullptr;
    TULCompareFunction compare = nullptr;
    TULHashFunction hash = nullptr;
    // hash is one of the standard key hashes: integer keys are mixed inline (mix_key).
    bool standardHash = false;
    TULEntry *first = nullptr;
    TULEntry *last = nullptr;
    // The key index of a hashed list: slotMask + 1 slots (a power of two), indexed in use.
    TULIndexSlot *slots = nullptr;
    uint32_t slotMask = 0;
    uint32_t indexed = 0;
    int16_t uniqueValue = tul::kOff;
    int16_t uniqueValueError = tul::kOn;
    TULEntry **items = nullptr;
    int32_t itemsCapacity = 0;
    int32_t orderLocks = 0;
    // Walk cursors resting on entries of the list: like locks, they hold its destruction back.
    int32_t pinCount = 0;
    // The list lock (under guard): holding thread, depth, threads waiting for a lock of this list.
    std::mutex guard;
    std::condition_variable cv;
    uint64_t owner = 0;
    int32_t depth = 0;
    int32_t waiters = 0;
    // Sole use (see above): the only thread that has used the list (0: shared; kHandingOver
    // while another thread ends sole use), and whether that thread is inside a guard-free step.
    std::atomic<uint64_t> soleUser{0};
    std::atomic<int32_t> soleBusy{0};
    // Entry locks the sole user took by a guard-free get and has not given back, one row per
    // hold, not yet written into the entries (settle in TULSoleUse.cpp writes them).
    static constexpr int32_t kSoleHolds = 8;
    int32_t soleHeldCount = 0;
    TULEntry *soleHeld[kSoleHolds] = {};
};

namespace tul {

inline bool threadsafe(const TULList *l) { return l->threadsafe.load(std::memory_order_acquire) == kOn; }
inline bool is_hashed(const TULList *l) { return l->kind == kHashed; }

/* Name the list: a positive id wins (refused with 107 together with a pointer unless idWins);
 * neither: 107.  149 (not reported) for an id without a list. */
PWSStatus resolve(TULList *list, int32_t id, TULList **out, uint32_t where, bool idWins = false);

/* Sole use.  start: the calling thread becomes the list's sole user (nothing when the
 * process cannot make the other threads' memory orders meet, see TULSoleUse.cpp).
 * share: called by thread me before it takes the guard; ends the list's sole use when
 * another thread has it (waiting for that thread to leave a guard-free step), and for the
 * sole user itself writes the holds its guard-free gets kept aside into the entries, so
 * that every step under the guard or the list lock sees the entry locks as they are.
 * The sole user's get and release themselves are in TULSoleUse.h. */
enum class Quick { Taken, Missing, Busy };
constexpr uint64_t kHandingOver = ~uint64_t(0);
void sole_use_start(TULList *l);
void sole_use_end(TULList *l, uint64_t me);
void sole_settle_own(TULList *l, uint64_t me);
/* The list lock taken and given back by its sole user without the guard (the same words
 * the guarded steps write); false (nothing done) for any other thread or list. */
bool sole_lock(TULList *l, uint64_t me);
bool sole_unlock(TULList *l, uint64_t me);
inline void share(TULList *l, uint64_t me) {
    const uint64_t sole = l->soleUser.load(std::memory_order_acquire);
    if (sole == me) sole_settle_own(l, me);
    else if (sole != 0) sole_use_end(l, me);
}

/* The list lock of a thread-safe list (no-ops otherwise); re-entrant, waits without limit. */
void lock(TULList *l);
bool try_lock(TULList *l);
void unlock(TULList *l);

/* Lock an entry with the list lock held (_TULLockEntry): 0 holding both locks; 150 the entry
 * died while this call waited (list lock still held); 149 that also destroyed the list. */
PWSStatus lock_entry(TULList *l, TULEntry *e);
/* Lock an entry that a set or append is about to hand out or change (list lock held).
 * 0: locked and live.  150: it died meanwhile; nothing is held and the list lock is released,
 * so the caller starts again.  149: the list went with it. */
PWSStatus lock_live(TULList *l, TULEntry *e);
/* Undo one hold of the entry lock (lock count and locked count included). */
void unlock_entry(TULList *l, TULEntry *e);
/* Undo one hold and finish the entry when that was the last thing keeping a destroyed one;
 * true when the list went with it. */
bool drop_hold(TULList *l, TULEntry *e);
/* Take the locks of two thread-safe lists, never holding one while waiting for the other. */
void lock_two(TULList *first, TULList *second);

/* A record for a new entry: the head of the recycle chain, else a new one; NULL after a report. */
TULEntry *take_record(TULList *l, uint32_t where);
/* Put a record that is in no chain (never used, or its value moved away) on the recycle
 * chain; its key text is freed, its value is not given up. */
void recycle_moved(TULList *l, TULEntry *e);

/* Main chain of a hashed list. */
void chain_insert_after(TULList *l, TULEntry *after, TULEntry *e);  // after NULL: at the head
void chain_unlink(TULList *l, TULEntry *e);
/* Take a live entry of a hashed list out of the chain and the key index, lower the size and
 * put it on the pending chain (state destroyed), remembering where walks resting on it go on. */
void retire_hashed(TULList *l, TULEntry *e);
/* Put a destroyed entry on the pending chain. */
void push_pending(TULList *l, TULEntry *e);

/* True when a destroyed entry may be finished now: no lock, no cursor on it. */
inline bool finishable(const TULList *l, const TULEntry *e) {
    return e->onPending && (!threadsafe(l) || (e->lockCount == 0 && e->pins == 0));
}
/* Finish a destroyed entry on the pending chain: recycle its record and give its value up. */
void finish_entry(TULList *l, TULEntry *e);
/* Finish a destroyed entry (may be NULL) and run the deferred destruction check
 * (_TULDestroyEntry).  True when the list is gone. */
bool destroy_check(TULList *l, TULEntry *e);

/* Place a new live entry (record filled in) into the list: sorted when the list allows it,
 * else appended (_TULInsertEntry).  0, or -1 after a report. */
PWSStatus insert_entry(TULList *l, TULEntry *e);
/* Move an entry whose value changed to its sorted place (_TULResortEntry); index for
 * sequential lists. */
PWSStatus resort_entry(TULList *l, TULEntry *e, int32_t index);
/* Close up the items of a sequential list, finishing destroyed entries; true when the list
 * went with one of them. */
bool compact_items(TULList *l);
/* True when a sequential list holds a live entry whose value equals value. */
TULEntry *find_equal_value(TULList *l, void *value);
/* Grow the items array to hold one more entry; -1 after a report. */
PWSStatus reserve_item(TULList *l, uint32_t where);

/* The key index of a hashed list (list lock held).  create: false without memory (not
 * reported).  find: the live entry under the key or NULL.  add: file a live entry whose key
 * no live entry has; 0, or -1 after a report at where.  remove: take an entry out (nothing
 * when it is not there).  Every change of an indexed entry's value goes through
 * index_note_value. */
bool index_create(TULList *l);
void index_destroy(TULList *l);
/* The standard hashes' mix of an integer key: pointers keep their low bits zero and
 * integers their high ones, so every bit of the key is mixed into the low bits that
 * choose the slot. */
inline uint32_t mix_key(uintptr_t intKey) {
    uint64_t x = intKey;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    return static_cast<uint32_t>(x);
}
/* The index's own hash of a text key under a standard hash.  The exported hash keeps its
 * values for its callers, but a lookup pays for its byte-wise mixing every time: here the
 * text goes in eight bytes at a time (the last word overlapping the one before, shorter
 * texts in two overlapping halves, the length in the seed), each word multiplied in, and
 * the sum is mixed as an integer key is.  The index alone ever sees these values. */
inline uint64_t text_word(const char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
inline uint64_t text_half(const char *p) {
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
inline uint64_t text_step(uint64_t h, uint64_t w) {
    h = (h ^ w) * 0x9fb21c651e98df25ull;
    return h ^ (h >> 28);
}
inline uint32_t text_key_hash(const char *k, size_t n) {
    uint64_t h = 0x9e3779b97f4a7c15ull + n;
    if (n > 8) {
        const char *last = k + n - 8;
        for (; k < last; k += 8) h = text_step(h, text_word(k));
        h = text_step(h, text_word(last));
    } else if (n >= 4) {
        h = text_step(h, text_half(k) | text_half(k + n - 4) << 32);
    } else if (n > 0) {
        const auto byte = [k](size_t i) { return uint64_t(static_cast<unsigned char>(k[i])); };
        h = text_step(h, byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
    }
    return mix_key(h);
}
inline uint32_t hash_of(const TULList *l, const char *keyText, uintptr_t intKey) {
    // The standard hashes without the call through the list.
    if (l->standardHash) return keyText ? text_key_hash(keyText, std::strlen(keyText)) : mix_key(intKey);
    return l->hash(keyText, keyText ? 0 : intKey);
}
constexpr uintptr_t kTextSlot = 1;
inline TULEntry *slot_entry(const TULIndexSlot &s) { return reinterpret_cast<TULEntry *>(s.tagged & ~kTextSlot); }
/* The slot filing entry e (whose key is set) under the hash h of that key. */
inline TULIndexSlot slot_for(const TULEntry *e, uint32_t h) {
    if (e->keyText) return TULIndexSlot{h, reinterpret_cast<uintptr_t>(e) | kTextSlot, e->value};
    return TULIndexSlot{e->intKey, reinterpret_cast<uintptr_t>(e), e->value};
}
/* The hash of the key a used slot files. */
inline uint32_t slot_hash(const TULList *l, const TULIndexSlot &s) {
    return (s.tagged & kTextSlot) ? static_cast<uint32_t>(s.key) : hash_of(l, nullptr, s.key);
}
/* The slot of the live entry under an integer key, found from the hash h of that key. */
inline const TULIndexSlot *index_slot_hashed(const TULList *l, uintptr_t intKey, uint32_t h) {
    const uint32_t mask = l->slotMask;
    for (uint32_t i = h & mask;; i = (i + 1) & mask) {
        const TULIndexSlot &s = l->slots[i];
        if (!s.tagged) return nullptr;
        if (s.key == intKey && !(s.tagged & kTextSlot)) return &s;
    }
}
inline TULEntry *index_find_hashed(const TULList *l, uintptr_t intKey, uint32_t h) {
    const TULIndexSlot *s = index_slot_hashed(l, intKey, h);
    return s ? slot_entry(*s) : nullptr;
}
/* The slot for a list under a standard hash: no call. */
inline const TULIndexSlot *index_slot_int(const TULList *l, uintptr_t intKey) {
    return index_slot_hashed(l, intKey, mix_key(intKey));
}
// Inline: the guard-free get (TULSoleUse.cpp) is short enough that a call shows.
inline TULEntry *index_find(const TULList *l, const char *keyText, uintptr_t intKey) {
    const uint32_t h = hash_of(l, keyText, intKey);
    if (!keyText) return index_find_hashed(l, intKey, h);
    const uint32_t mask = l->slotMask;
    for (uint32_t i = h & mask;; i = (i + 1) & mask) {
        const TULIndexSlot &s = l->slots[i];
        if (!s.tagged) return nullptr;
        if ((s.tagged & kTextSlot) && static_cast<uint32_t>(s.key) == h &&
            std::strcmp(slot_entry(s)->keyText, keyText) == 0)
            return slot_entry(s);
    }
}
PWSStatus index_add(TULList *l, TULEntry *e, uint32_t where);
void index_remove(TULList *l, TULEntry *e);
/* Copy the new value of an indexed entry into its slot. */
void index_note_value(TULList *l, TULEntry *e);

/* Globals registry: the list under id (0, 149, or a reported status), register, deregister. */
PWSStatus global_find(int32_t id, TULList **out);
PWSStatus global_register(int32_t id, TULList *l);
void global_deregister(int32_t id);

/* Run f(l) on the named list under its list lock and answer its status. */
template <typename F>
PWSStatus with_list(TULList *list, int32_t id, uint32_t where, F f) {
    TULList *l;
    PWSStatus status = resolve(list, id, &l, where);
    if (status != 0) return status;
    lock(l);
    status = f(l);
    unlock(l);
    return status;
}

/* The entry output of the gets: required on a thread-safe list (107), refused on another
 * (1908); -1 after the report, else 0. */
PWSStatus check_get_output(TULList *l, TULEntry **entry, uint32_t where);
/* Hand a found entry out from a get (list lock held): lock it on a thread-safe list, store
 * its value and the entry, release the list lock.  0, or 150 / 149 as lock_entry answers. */
PWSStatus hand_out(TULList *l, TULEntry *e, void **value, TULEntry **entry);

}  // namespace tul

#endif
