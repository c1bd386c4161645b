/*
 * tg_lookup_remembered.cpp - TGLookUpGlobal answered from what the thread was told
 * last, without the registry's lock.
 *
 * Every event a program sends or receives looks its channel state up a dozen times,
 * and the lock costs several times the search.  Each thread keeps its last answers for
 * a few keys with the registry's change count they belong to.  Every change of a
 * global, and the registry's start and end, move the count under the writer's lock,
 * so while the count is the one kept, no global changed since and the kept answer is
 * the one the lock would give; otherwise the general lookup answers and is kept.
 * The tests hold every answer to the general lookup's.
 */
#include <cassert>

#include "tess_err.h"
#include "tess_glbl.h"
#include "tessglbl/tg_globals.h"

namespace {

struct Remembered {
    uint64_t changes = 0;  // 0: empty (the count is never 0)
    uint32_t key = 0;
    int16_t status = 0;
    uintptr_t value = 0;
};

// Keys are small numbers, close together when they belong together: the key's low
// bits pick its row, so the few a caller asks for in turn do not push each other out.
constexpr uint32_t kRemembered = 8;
thread_local Remembered t_remembered[kRemembered];

// The general lookup, its answer kept in row.  Apart, so that an answer given again
// does not pay for the lock's registers.
[[gnu::noinline]] int16_t look_up_and_keep(Remembered &row, uint32_t key, uintptr_t *value) {
    uint64_t changes = 0;
    const int16_t status = tg_look_up_global_locked(key, value, &changes);
    assert(changes != 0);
    row = Remembered{changes, key, status, *value};
    return status;
}

}  // namespace

int16_t TGLookUpGlobal(TEHandle, uint32_t key, uintptr_t *value) {
    if (value) *value = 0;
    if (key == 0 || !value) return TE_MSG_INVALID_PARAMETERS;
    Remembered &row = t_remembered[key % kRemembered];
    if (row.key != key || row.changes != tg_global_changes()) return look_up_and_keep(row, key, value);
    *value = row.value;
    return row.status;
}
