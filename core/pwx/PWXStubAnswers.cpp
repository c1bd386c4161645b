/*
 * PWXStubAnswers.cpp - the answers the registry keeps for the global stubs, one per
 * interface number: a global stub's call reads its interface's answer instead of
 * looking the interface up (about 700 instructions a call against 1,100), and only
 * while the registry vouches for it.
 *
 * An answer is kept after a lookup the registry answers without calling anyone
 * (PWXRecallLookup), under the change count read before that lookup; every change
 * moves the count after it is made, so an answer serves only while nothing changed.
 * It is written under the interface table's lock and read without one: its count is
 * read before and after its object, and a reading that saw the count cleared or moved
 * is not used (a writer clears it first and sets it last).  The tests hold every
 * answer to what a fresh lookup finds.
 */
#include <atomic>
#include <cassert>
#include <new>

#include "cp_mem.h"
#include "pws_interfaces.h"
#include "pws_report.h"
#include "pwx/pwx_registry_private.h"
#include "pwx_stub_answers.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace {

// One interface's answer: changes is 0 while nothing is kept and while it is written.
struct StubAnswer {
    std::atomic<uint64_t> changes{0};
    std::atomic<PWSObject *> object{nullptr};
};

struct StubAnswers {
    const PWSObject *registry;                // the registry object whose tables the answers go with
    const std::atomic<uint64_t> *changeCount; // its change count, read here without a call
    StubAnswer byNumber[PWS_IFACE_NUMBERS];
};

std::atomic<StubAnswers *> g_stubAnswers{nullptr};

// The procedure in the registry object's lookup slot, or NULL where it has none.
PWSProc registry_lookup_proc(const PWSObject *registry) {
    const VEPV *vepv = registry->vepv;
    if (!vepv || vepv->levelCount <= PWS_LEVEL_PWX) return nullptr;
    const EPV *table = vepv->tables[PWS_LEVEL_PWX];
    return table && table->slotCount > PWS_SLOT_PWXLookupInterface ? table->procs[PWS_SLOT_PWXLookupInterface]
                                                                   : nullptr;
}

bool is_interface_number(int32_t number) { return number >= 0 && number < PWS_IFACE_NUMBERS; }

}  // namespace

PWSStatus PWXMakeStubAnswers(const PWSObject *registry, const std::atomic<uint64_t> *changeCount) {
    void *room = cp_malloc(sizeof(StubAnswers));
    if (!room) return PWS_NO_MEMORY(PWS_FN_PWXInitialize);
    auto *answers = new (room) StubAnswers;
    answers->registry = registry;
    answers->changeCount = changeCount;
    StubAnswers *before = g_stubAnswers.exchange(answers, std::memory_order_acq_rel);
    assert(!before);
    (void)before;
    return 0;
}

void PWXDropStubAnswers(void) {
    StubAnswers *answers = g_stubAnswers.exchange(nullptr, std::memory_order_acq_rel);
    if (!answers) return;
    answers->~StubAnswers();
    cp_free(answers);
}

PWSObject *PWXKeptAnswer(int32_t number) {
    assert(is_interface_number(number));
    const StubAnswers *answers = g_stubAnswers.load(std::memory_order_acquire);
    if (!answers || !is_interface_number(number)) return nullptr;
    const StubAnswer &a = answers->byNumber[number];
    const uint64_t changes = a.changes.load(std::memory_order_acquire);
    if (changes == 0 || changes != answers->changeCount->load(std::memory_order_acquire)) return nullptr;
    PWSObject *object = a.object.load(std::memory_order_acquire);
    // Cleared or moved since the first read: a writer was at it, and object may be its.
    if (a.changes.load(std::memory_order_relaxed) != changes) return nullptr;
    // Only the registry's own lookup is answered here: a procedure bound in its place is called.
    if (registry_lookup_proc(answers->registry) != reinterpret_cast<PWSProc>(&PWS_PWX_PWXLookupInterface)) return nullptr;
    return object;
}

void PWXKeepAnswer(int32_t number, const char *name, uint32_t version, PWSObject *object) {
    assert(is_interface_number(number));
    StubAnswers *answers = g_stubAnswers.load(std::memory_order_acquire);
    if (!answers || !is_interface_number(number) || !object) return;
    PWSObject *vouched = nullptr;
    const uint64_t changes = PWXRecallLookup(registry_lookup_proc(answers->registry), name, version, &vouched);
    if (changes == 0 || vouched != object) return;
    TULList *table = PWXInterfaceTable();
    if (!table || TULLockList(table, 0) != 0) return;
    // A change made since would leave the answer stale from the start: none is kept.
    if (changes == answers->changeCount->load(std::memory_order_acquire)) {
        StubAnswer &a = answers->byNumber[number];
        a.changes.store(0, std::memory_order_relaxed);
        a.object.store(object, std::memory_order_release);
        a.changes.store(changes, std::memory_order_release);
    }
    TULUnlockList(table, 0);
}
