/*
 * pws_class_index.h - the class registry's own index of its records by name, and of
 * its records by shared vector, which a lookup reads without taking a lock
 * (PWSClassIndex.cpp files records; the lookups are inline here, since every object
 * made or deleted makes one).  The registry's keyed lists stay the general path:
 * whatever the index cannot tell, they answer.
 */
#ifndef PWS_CLASS_INDEX_H
#define PWS_CLASS_INDEX_H

#include <atomic>
#include <cstdint>
#include <cstring>

#include "pws_class.h"

namespace pwsindex {

/* Every block an index takes, linked so that the index frees them all at its end. */
struct Block {
    Block *next;
};

// The versions of one name, in filing order.
struct Versions {
    int32_t count;
    PWSClassRecord *records[1];
};

struct Name {
    uint64_t hash;
    size_t length;
    const char *text;  // the first record's name: records live as long as the index
    std::atomic<const Versions *> versions;
};

// An open-addressed table of entries, replaced by one twice as large when half full.
template <class Entry>
struct Table {
    uint64_t mask;  // slots - 1, slots a power of two
    std::atomic<Entry *> slots[1];
};

// A record filed by its shared vector's address.
struct Owner {
    const VEPV *vector;
    PWSClassRecord *record;
    bool named;  // the vector names the record's class (a NULL name is set to it when built)
};

// A name's length and three of its words (first, middle, last; overlapping in short
// names): class names share long prefixes but rarely all three words and their length,
// and the name is compared whole after, so a few words hash it well enough for a few
// hundred names at a fraction of hashing every byte.
inline uint64_t hash_text(const char *text, size_t length) {
    uint64_t first = 0, middle = 0, last = 0;
    if (length >= sizeof first) {
        std::memcpy(&first, text, sizeof first);
        std::memcpy(&middle, text + (length - sizeof middle) / 2, sizeof middle);
        std::memcpy(&last, text + length - sizeof last, sizeof last);
    } else {
        std::memcpy(&first, text, length);
    }
    uint64_t h = (length + 1) * 0x9e3779b97f4a7c15ull;
    h ^= first * 0xbf58476d1ce4e5b9ull;
    h ^= (middle * 0x94d049bb133111ebull) >> 17;
    h += last * 0xd6e8feb86659fd93ull;
    return h ^ (h >> 31);
}

inline uint64_t hash_address(const void *p) {
    uint64_t h = reinterpret_cast<uintptr_t>(p) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 32);
}

// Two texts of length bytes alike: class names are a few words long, compared a word
// at a time (the last word overlapping the one before) without a call.
inline bool same_text(const char *a, const char *b, size_t length) {
    if (length < sizeof(uint64_t)) return std::memcmp(a, b, length) == 0;
    uint64_t x, y;
    for (size_t i = 0; i + sizeof x < length; i += sizeof x) {
        std::memcpy(&x, a + i, sizeof x);
        std::memcpy(&y, b + i, sizeof y);
        if (x != y) return false;
    }
    std::memcpy(&x, a + length - sizeof x, sizeof x);
    std::memcpy(&y, b + length - sizeof y, sizeof y);
    return x == y;
}

inline bool is(const Name *n, uint64_t hash, const char *text, size_t length) {
    return n->hash == hash && n->length == length && same_text(n->text, text, length);
}
inline bool is(const Owner *o, const VEPV *vector) { return o->vector == vector; }

inline uint64_t hash_of(const Name *n) { return n->hash; }
inline uint64_t hash_of(const Owner *o) { return hash_address(o->vector); }

// The slot of the entry that matches in t: that entry, or the empty slot where it would go.
template <class Entry, class Matches>
inline std::atomic<Entry *> &slot_of(Table<Entry> *t, uint64_t hash, Matches matches, Entry **found) {
    for (uint64_t i = hash & t->mask;; i = (i + 1) & t->mask) {
        Entry *e = t->slots[i].load(std::memory_order_acquire);
        if (!e || matches(e)) {
            *found = e;
            return t->slots[i];
        }
    }
}

}  // namespace pwsindex

struct PWSClassIndex;

/* A new empty index; NULL when out of memory (not reported: lookups then take the
 * general path). */
PWSClassIndex *PWSClassIndex_Create(void);
/* Free the index and every block it took.  Nobody may read it any more. */
void PWSClassIndex_Destroy(PWSClassIndex *index);
/* File a record just registered, after every record registered before it; called by
 * one registration at a time.  Out of memory, the index stops answering (every lookup
 * then takes the general path) and false is answered. */
bool PWSClassIndex_Add(PWSClassIndex *index, PWSClassRecord *record);

struct PWSClassIndex {
    std::atomic<pwsindex::Table<pwsindex::Name> *> names{nullptr};
    std::atomic<pwsindex::Table<pwsindex::Owner> *> owners{nullptr};
    std::atomic<bool> answers{true};
    uint64_t nameCount = 0, ownerCount = 0;  /* filed so far (the writers' own) */
    pwsindex::Block *blocks = nullptr;       /* every block taken, freed at the end */
};

/* The versions filed under name; NULL when the index cannot tell. */
inline const pwsindex::Versions *PWSClassIndex_Versions(const PWSClassIndex *index, const char *name) {
    using namespace pwsindex;
    if (!index || !name || !index->answers.load(std::memory_order_acquire)) return nullptr;
    const size_t length = std::strlen(name);
    const uint64_t hash = hash_text(name, length);
    Name *n = nullptr;
    slot_of(index->names.load(std::memory_order_acquire), hash,
            [&](const Name *e) { return is(e, hash, name, length); }, &n);
    return n ? n->versions.load(std::memory_order_acquire) : nullptr;
}

/* The record PWSObject_FindClass finds for name and version (that version, else the
 * first filed whose range holds it), read under no lock; NULL when the index cannot
 * tell (none matches, or the index stopped answering): ask the general path. */
inline PWSClassRecord *PWSClassIndex_Find(const PWSClassIndex *index, const char *name, uint32_t version) {
    const pwsindex::Versions *v = PWSClassIndex_Versions(index, name);
    if (!v || version == 0) return nullptr;
    // That version, else the first filed whose range holds it: as the keyed lists answer.
    for (int32_t i = 0; i < v->count; ++i)
        if (v->records[i]->version == version) return v->records[i];
    for (int32_t i = 0; i < v->count; ++i) {
        PWSClassRecord *r = v->records[i];
        if (r->minVersion <= version && version <= r->version) return r;
    }
    return nullptr;
}

/* The record whose shared vector is vector, when the vector names that record's class;
 * NULL when the index cannot tell (a private vector, a vector naming another class, or
 * the index stopped answering). */
inline PWSClassRecord *PWSClassIndex_FindOwner(const PWSClassIndex *index, const VEPV *vector) {
    using namespace pwsindex;
    if (!index || !index->answers.load(std::memory_order_acquire)) return nullptr;
    Owner *o = nullptr;
    slot_of(index->owners.load(std::memory_order_acquire), hash_address(vector),
            [vector](const Owner *e) { return is(e, vector); }, &o);
    return o && o->named ? o->record : nullptr;
}

/* *version := the highest version filed under name; false when the index cannot tell. */
inline bool PWSClassIndex_Highest(const PWSClassIndex *index, const char *name, uint32_t *version) {
    const pwsindex::Versions *v = PWSClassIndex_Versions(index, name);
    if (!v) return false;
    uint32_t highest = v->records[0]->version;
    for (int32_t i = 1; i < v->count; ++i)
        if (v->records[i]->version > highest) highest = v->records[i]->version;
    *version = highest;
    return true;
}

#endif
