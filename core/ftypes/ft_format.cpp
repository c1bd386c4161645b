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
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "cp_mem.h"
#include "ftypes/ft_private.h"

namespace {

// The format of every record not loaded yet: all zero, never written (a load works
// on a format of its own).
FTFormat g_unloadedFormat = {};

struct SharedFormats {
    std::mutex lock;
    std::unordered_map<std::string, FTFormat *> byKey;
};

// Process-wide because records are made without knowing their form; entries live
// exactly as long as their records.
SharedFormats &shared_formats() {
    static SharedFormats *table = new SharedFormats;  // never destroyed: records may go after static destructors
    return *table;
}

void key_add_bytes(std::string &key, const void *bytes, size_t size) {
    key.append(static_cast<const char *>(bytes), size);
}

template <class T>
void key_add_value(std::string &key, const T &value) {
    key_add_bytes(key, &value, sizeof value);
}

void key_add_text(std::string &key, const char *text) {
    const uint32_t size = text ? static_cast<uint32_t>(std::strlen(text)) + 1 : 0;  // NULL differs from ""
    key_add_value(key, size);
    if (text) key_add_bytes(key, text, size);
}

// Everything a format holds, so that equal keys mean formats that check alike.
std::string format_key(const FTFormat &f) {
    std::string key;
    for (int32_t v : {f.checkType, f.rangeHighLong, f.rangeLowLong, f.rangeLowWidth, f.rangeHighWidth,
                      f.allowedCount, f.maxLength, f.minLength})
        key_add_value(key, v);
    key_add_value(key, f.checkFlags);
    key_add_value(key, f.formatFlags);
    key_add_value(key, f.rangeHighReal);
    key_add_value(key, f.rangeLowReal);
    for (const char *text : {f.rangeHighText, f.rangeLowText, f.fieldTemplate, f.message, f.presentation})
        key_add_text(key, text);
    int32_t templates = 0;
    while (f.templates && f.templates[templates]) ++templates;
    key_add_value(key, templates);
    for (int32_t i = 0; i < templates; ++i) key_add_text(key, f.templates[i]);
    if (f.allowedTable) key_add_bytes(key, f.allowedTable, sizeof(int32_t) * static_cast<size_t>(f.allowedCount));
    return key;
}

void free_loaded_format(FTFormat *f) {
    for (char *text : {f->message, f->presentation, f->rangeHighText, f->rangeLowText, f->fieldTemplate})
        cp_free(text);
    int32_t n = 0;
    while (f->templates && f->templates[n]) ++n;
    cp_freelist(&f->templates, n);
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
        std::string key = format_key(*own);
        SharedFormats &table = shared_formats();
        std::lock_guard<std::mutex> hold(table.lock);
        auto found = table.byKey.find(key);
        if (found != table.byKey.end()) {
            ++found->second->uses;
            rec->format = found->second;
            free_loaded_format(own);
            return true;
        }
        table.byKey.emplace(std::move(key), own);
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
        try {
            table.byKey.erase(format_key(*f));
        } catch (...) {
            // No room for the key: the entry is found by its format instead.
            for (auto it = table.byKey.begin(); it != table.byKey.end(); ++it)
                if (it->second == f) {
                    table.byKey.erase(it);
                    break;
                }
        }
    }
    free_loaded_format(f);
}

void ft_release_text(FTRec *rec, char **slot) {
    char *text = *slot;
    *slot = nullptr;
    if (text && text != rec->inputString && text != rec->outputString) cp_free(text);
}
