/*
 * PWSClassIndex.cpp - the class registry's index of its records by name, for the
 * lookups made for every object made or deleted.  The registry's keyed lists take a
 * lock and an entry per step (the name, then the version), which costs more than
 * cutting an object's memory; this index is read with a few atomic loads.
 *
 * Classes are only ever added (the registry goes whole at shut-down), so nothing a
 * reader holds is freed under it: a name's versions are an array replaced whole when
 * a version is added, the table of names is replaced by a larger one when it fills,
 * and every block stays until the index is destroyed (a new array per version of a
 * name, tables doubling: the whole takes less than twice what the last ones hold).
 * Writers are the registrations, one at a time; a reader that meets a table before a
 * name was filed in it finds nothing and takes the general path, so the index only
 * ever answers what the keyed lists answer (tests/core/pwx/class_index_test.cpp
 * compares the two).
 */
#include <atomic>
#include <cassert>
#include <cstring>
#include <new>

#include "cp_mem.h"
#include "pwx/pws_class_index.h"

using namespace pwsindex;

namespace {

constexpr uint64_t kFirstSlots = 256;

size_t versions_bytes(int32_t count) { return sizeof(Versions) + sizeof(PWSClassRecord *) * size_t(count - 1); }

// Zero-filled room for a block the index keeps until its end; NULL when out of memory.
void *take(PWSClassIndex &index, size_t bytes) {
    auto *b = static_cast<Block *>(cp_malloc(sizeof(Block) + bytes));
    if (!b) return nullptr;
    std::memset(static_cast<void *>(b + 1), 0, bytes);
    b->next = index.blocks;
    index.blocks = b;
    return b + 1;
}

template <class Entry>
Table<Entry> *new_table(PWSClassIndex &index, uint64_t slots) {
    auto *t = static_cast<Table<Entry> *>(take(index, sizeof(Table<Entry>) + sizeof(std::atomic<Entry *>) * (slots - 1)));
    if (!t) return nullptr;
    new (t) Table<Entry>;
    t->mask = slots - 1;
    for (uint64_t i = 0; i < slots; ++i) new (&t->slots[i]) std::atomic<Entry *>(nullptr);
    return t;
}

// The empty slot (the table grown first when half full) where an entry of this hash
// goes; NULL when out of memory.
template <class Entry>
std::atomic<Entry *> *room_for(PWSClassIndex &index, std::atomic<Table<Entry> *> &table, uint64_t &count,
                               uint64_t hash) {
    const auto nothing = [](const Entry *) { return false; };
    Table<Entry> *t = table.load(std::memory_order_relaxed);
    if ((count + 1) * 2 > t->mask + 1) {
        Table<Entry> *grown = new_table<Entry>(index, (t->mask + 1) * 2);
        if (!grown) return nullptr;
        for (uint64_t i = 0; i <= t->mask; ++i) {
            Entry *old = t->slots[i].load(std::memory_order_relaxed);
            Entry *none = nullptr;
            if (old) slot_of(grown, hash_of(old), nothing, &none).store(old, std::memory_order_relaxed);
        }
        // Readers still in the old table find what was filed so far there.
        table.store(grown, std::memory_order_release);
        t = grown;
    }
    Entry *none = nullptr;
    ++count;
    return &slot_of(t, hash, nothing, &none);
}

bool stop_answering(PWSClassIndex *index) {
    index->answers.store(false, std::memory_order_release);
    return false;
}

}  // namespace

PWSClassIndex *PWSClassIndex_Create(void) {
    void *room = cp_malloc(sizeof(PWSClassIndex));
    if (!room) return nullptr;
    auto *index = new (room) PWSClassIndex;
    Table<Name> *names = new_table<Name>(*index, kFirstSlots);
    Table<Owner> *owners = new_table<Owner>(*index, kFirstSlots);
    if (!names || !owners) {
        PWSClassIndex_Destroy(index);
        return nullptr;
    }
    index->names.store(names, std::memory_order_release);
    index->owners.store(owners, std::memory_order_release);
    return index;
}

void PWSClassIndex_Destroy(PWSClassIndex *index) {
    if (!index) return;
    for (Block *b = index->blocks; b;) {
        Block *next = b->next;
        cp_free(b);
        b = next;
    }
    index->~PWSClassIndex();
    cp_free(index);
}

bool PWSClassIndex_Add(PWSClassIndex *index, PWSClassRecord *record) {
    assert(record && record->name && record->tables);
    if (!index || !index->answers.load(std::memory_order_relaxed)) return false;
    const size_t length = std::strlen(record->name);
    const uint64_t hash = hash_text(record->name, length);
    Name *n = nullptr;
    slot_of(index->names.load(std::memory_order_relaxed), hash,
            [&](const Name *e) { return is(e, hash, record->name, length); }, &n);
    std::atomic<Name *> *slot = nullptr;
    if (!n) {
        if (!(slot = room_for(*index, index->names, index->nameCount, hash))) return stop_answering(index);
        if (!(n = static_cast<Name *>(take(*index, sizeof(Name))))) return stop_answering(index);
        new (n) Name;
        n->hash = hash;
        n->length = length;
        n->text = record->name;
        n->versions.store(nullptr, std::memory_order_relaxed);
    }
    const Versions *before = n->versions.load(std::memory_order_relaxed);
    const int32_t count = before ? before->count + 1 : 1;
    auto *after = static_cast<Versions *>(take(*index, versions_bytes(count)));
    auto *owner = static_cast<Owner *>(take(*index, sizeof(Owner)));
    std::atomic<Owner *> *ownerSlot =
        after && owner ? room_for(*index, index->owners, index->ownerCount, hash_address(record->tables)) : nullptr;
    if (!ownerSlot) return stop_answering(index);
    if (before) std::memcpy(after->records, before->records, sizeof(PWSClassRecord *) * size_t(before->count));
    after->records[count - 1] = record;
    after->count = count;
    n->versions.store(after, std::memory_order_release);
    if (slot) slot->store(n, std::memory_order_release);
    const char *vectorName = record->tables->className;
    *owner = Owner{record->tables, record, !vectorName || std::strcmp(vectorName, record->name) == 0};
    ownerSlot->store(owner, std::memory_order_release);
    return true;
}

