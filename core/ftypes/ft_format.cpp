/*
 * ft_format.cpp - the loaded formats check records share.  A form's fields repeat a
 * handful of formats, and a record used to carry its own copy of everything its
 * format says; now a record loads into a format of its own and, once loaded, trades it
 * for an identical one already in use when there is one.  A loaded format never
 * changes (a loaded record cannot be loaded again), so sharing it is safe across
 * records and threads.  The table holds only formats some record uses.
 *
 * Also here: the release of a record's texts, which may share one block.
 */
#include <cassert>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "cp_mem.h"
#include "ftypes/ft_private.h"

namespace {

// The format of every record not loaded yet: all zero, never written (a load works
// on a format of its own).
FTFormat g_unloadedFormat = {};

// The texts of a format that say how it checks, in one order for hashing and comparing.
struct FormatTexts {
    const char *texts[5];
};
FormatTexts texts_of(const FTFormat &f) {
    return {{f.rangeHighText, f.rangeLowText, f.fieldTemplate, f.message, f.presentation}};
}

int32_t template_count(const FTFormat &f) {
    int32_t n = 0;
    while (f.templates && f.templates[n]) ++n;
    return n;
}

// The bytes of the allowed table a format holds (none without a table).
size_t allowed_bytes(const FTFormat &f) {
    return f.allowedTable ? sizeof(int32_t) * static_cast<size_t>(f.allowedCount) : 0;
}

// FNV-1a over everything a format holds; a text hashes its length first, so a missing
// text differs from an empty one.
struct FormatHash {
    static constexpr uint64_t kBasis = 14695981039346656037ull;
    static constexpr uint64_t kPrime = 1099511628211ull;

    static void add(uint64_t &h, const void *bytes, size_t size) {
        const auto *b = static_cast<const unsigned char *>(bytes);
        for (size_t i = 0; i < size; ++i) h = (h ^ b[i]) * kPrime;
    }
    template <class T>
    static void add_value(uint64_t &h, const T &value) {
        add(h, &value, sizeof value);
    }
    static void add_text(uint64_t &h, const char *text) {
        const uint32_t size = text ? static_cast<uint32_t>(std::strlen(text)) + 1 : 0;
        add_value(h, size);
        if (text) add(h, text, size);
    }

    size_t operator()(const FTFormat *f) const {
        uint64_t h = kBasis;
        for (int32_t v : {f->checkType, f->rangeHighLong, f->rangeLowLong, f->rangeLowWidth, f->rangeHighWidth,
                          f->allowedCount, f->maxLength, f->minLength})
            add_value(h, v);
        add_value(h, f->checkFlags);
        add_value(h, f->formatFlags);
        add_value(h, f->rangeHighReal);
        add_value(h, f->rangeLowReal);
        for (const char *text : texts_of(*f).texts) add_text(h, text);
        const int32_t templates = template_count(*f);
        add_value(h, templates);
        for (int32_t i = 0; i < templates; ++i) add_text(h, f->templates[i]);
        if (f->allowedTable) add(h, f->allowedTable, allowed_bytes(*f));
        return static_cast<size_t>(h);
    }
};

bool same_text(const char *a, const char *b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

// Formats that check alike: every field the same, the reals bit for bit.
struct FormatSame {
    bool operator()(const FTFormat *a, const FTFormat *b) const {
        if (a == b) return true;
        if (a->checkType != b->checkType || a->rangeHighLong != b->rangeHighLong ||
            a->rangeLowLong != b->rangeLowLong || a->rangeLowWidth != b->rangeLowWidth ||
            a->rangeHighWidth != b->rangeHighWidth || a->allowedCount != b->allowedCount ||
            a->maxLength != b->maxLength || a->minLength != b->minLength || a->checkFlags != b->checkFlags ||
            a->formatFlags != b->formatFlags ||
            std::memcmp(&a->rangeHighReal, &b->rangeHighReal, sizeof a->rangeHighReal) != 0 ||
            std::memcmp(&a->rangeLowReal, &b->rangeLowReal, sizeof a->rangeLowReal) != 0)
            return false;
        const FormatTexts ta = texts_of(*a), tb = texts_of(*b);
        for (size_t i = 0; i < sizeof ta.texts / sizeof ta.texts[0]; ++i)
            if (!same_text(ta.texts[i], tb.texts[i])) return false;
        const int32_t templates = template_count(*a);
        if (templates != template_count(*b)) return false;
        for (int32_t i = 0; i < templates; ++i)
            if (std::strcmp(a->templates[i], b->templates[i]) != 0) return false;
        const size_t allowed = allowed_bytes(*a);
        return allowed == allowed_bytes(*b) && (allowed == 0 || std::memcmp(a->allowedTable, b->allowedTable, allowed) == 0);
    }
};

// The formats in use, each found by what it holds: a load asks with its own format,
// with no key made for it.
struct SharedFormats {
    std::mutex lock;
    std::unordered_set<FTFormat *, FormatHash, FormatSame> formats;
};

// Process-wide because records are made without knowing their form; entries live
// exactly as long as their records.
SharedFormats &shared_formats() {
    static SharedFormats *table = new SharedFormats;  // never destroyed: records may go after static destructors
    return *table;
}

void free_loaded_format(FTFormat *f) {
    for (char *text : {f->message, f->presentation, f->rangeHighText, f->rangeLowText, f->fieldTemplate})
        cp_free(text);
    cp_freelist(&f->templates, template_count(*f));
    cp_free(f->allowedTable);
    cp_free(f);
}

}  // namespace

FTFormat *ft_unloaded_format(void) { return &g_unloadedFormat; }

bool ft_own_format(FTRec *rec, uint32_t id) {
    if (rec->format != &g_unloadedFormat) return true;  // the one a failed load left
    auto *f = static_cast<FTFormat *>(cp_malloc(sizeof(FTFormat)));
    if (!f) return PWS_NO_MEMORY(id), false;
    std::memset(f, 0, sizeof *f);
    rec->format = f;
    return true;
}

bool ft_share_format(FTRec *rec, uint32_t id) {
    FTFormat *own = rec->format;
    if (own == &g_unloadedFormat || own->shared) return true;
    return ft_guard<bool>(id, false, [&] {
        SharedFormats &table = shared_formats();
        std::lock_guard<std::mutex> hold(table.lock);
        auto found = table.formats.find(own);
        if (found != table.formats.end()) {
            ++(*found)->uses;
            rec->format = *found;
            free_loaded_format(own);
            return true;
        }
        table.formats.insert(own);
        own->uses = 1;
        own->shared = true;
        return true;
    });
}

void ft_release_format(FTRec *rec) {
    FTFormat *f = rec->format;
    rec->format = &g_unloadedFormat;
    if (f == &g_unloadedFormat) return;
    if (f->shared) {
        SharedFormats &table = shared_formats();
        std::lock_guard<std::mutex> hold(table.lock);
        if (--f->uses > 0) return;
        // A format enters the table only when no equal one is there: what f holds finds f.
        auto found = table.formats.find(f);
        assert(found != table.formats.end() && *found == f);
        if (found != table.formats.end()) table.formats.erase(found);
    }
    free_loaded_format(f);
}

void ft_release_text(FTRec *rec, char **slot) {
    char *text = *slot;
    *slot = nullptr;
    if (text && text != rec->inputString && text != rec->outputString) cp_free(text);
}
