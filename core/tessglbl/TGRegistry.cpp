/*
 * TGRegistry.cpp - the process's one globals registry and its string tables.
 *
 * Globals are pointer-sized values under numeric keys; the registry never owns
 * them.  Texts come from user tables (callbacks over id ranges), static tables
 * (caller-owned rows) and file tables (lines read from a text file), searched in
 * that order and each in registration order.  Every subsystem reaches its state
 * through here from any thread, so the arrays are kept behind a reader/writer
 * lock; callbacks run with no lock held, so they may use the registry too.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_glbl.h"

// Holds one heap-allocated registry that maps numeric keys to pointer-sized values and text ids to
// strings. TGInitialize must come first: before it, and after TGShutdown, registering and looking
// up fail with an error status. Changes take g_lock exclusively, while look-ups share it. File and
// user tables are parsed into local vectors without the lock, which is then taken just to append
// the result. TGLookUpString collects the matching callbacks under the lock, runs them without it
// and locks again for static and file texts, so the registry can change in between.
struct TGRegistry {
    // Both bounds are inclusive, and low is not above high because TGRegisterUserTable swaps a
    // reversed pair.
    struct UserTable {
        TGUserTableFunc callback;
        uint32_t low, high;
    };
    // The rows are not copied, so they must stay in place as long as the registry does.
    struct StaticTable {
        const TGStaticRow *rows;
        int32_t count;
    };
    std::vector<UserTable> userTables;
    std::vector<StaticTable> staticTables;
    std::vector<std::pair<uint32_t, std::string>> fileTexts;
    std::vector<std::pair<uint32_t, uintptr_t>> globals;
};

namespace {

std::shared_mutex g_lock;
TGRegistry *g_registry = nullptr;

constexpr uint32_t kLibVersion = 23;

// The caller must hold g_lock, and the iterator is good only while it does.
std::vector<std::pair<uint32_t, uintptr_t>>::iterator find_global(TGRegistry &r, uint32_t key) {
    auto it = r.globals.begin();
    while (it != r.globals.end() && it->first != key) ++it;
    return it;
}

bool all_digits(const std::string &s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

uint32_t to_id(const std::string &digits) {
    // On overflow strtoull returns its own maximum, and the clamp then brings any large value down
    // to 32 bits: 5000000000 gives 4294967295.
    unsigned long long v = std::strtoull(digits.c_str(), nullptr, 10);
    return v > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : static_cast<uint32_t>(v);
}

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// One line of a file table: NAME<tab>ID<tab>TEXT; false when the line carries no entry.
bool parse_file_line(const std::string &line, uint32_t &id, std::string &text) {
    // The first field is skipped. The text starts after the second tab and may hold more tabs: the
    // fields NAME, 120, a and b give id 120 and the text a, tab, b.
    size_t t1 = line.find('\t');
    if (t1 == std::string::npos) return false;
    size_t t2 = line.find('\t', t1 + 1);
    if (t2 == std::string::npos) return false;
    // atol stops at the first character that is no digit, so 12x gives 12, and a field without a
    // number gives 0, which drops the line.
    long v = std::atol(line.substr(t1 + 1, t2 - t1 - 1).c_str());
    if (v == 0) return false;
    id = static_cast<uint32_t>(v);
    text = line.substr(t2 + 1);
    return true;
}

}  // namespace

// Calls are not counted: a second one keeps the registry, and a single TGShutdown ends it.
int16_t TGInitialize(void) {
    std::unique_lock<std::shared_mutex> lock(g_lock);
    if (g_registry) return 0;
    g_registry = new (std::nothrow) TGRegistry();
    return g_registry ? 0 : TE_MSG_OUT_OF_MEMORY;
}

int16_t TGShutdown(void) {
    std::unique_lock<std::shared_mutex> lock(g_lock);
    delete g_registry;
    g_registry = nullptr;
    return 0;
}

// Gives 0 when the registry exists, so a plain truth test reads as not initialized. The answer can
// be out of date as soon as the lock is released, which is why the registering functions test
// g_registry again under their own lock.
int16_t _TGNotInitialized(void) {
    std::shared_lock<std::shared_mutex> lock(g_lock);
    return g_registry ? 0 : -1;
}

char *TGGetLibVersion(void) {
    char *text = static_cast<char *>(cp_malloc(40));
    if (!text) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TGGetLibVersion, TE_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    std::snprintf(text, 40, "tesselGlobal library v%lu", static_cast<unsigned long>(kLibVersion));
    return text;
}

int16_t TGRegisterGlobal(TEHandle, uint32_t key, uintptr_t value) {
    std::unique_lock<std::shared_mutex> lock(g_lock);
    if (!g_registry || key == 0) return TE_MSG_INVALID_PARAMETERS;
    auto it = find_global(*g_registry, key);
    if (it != g_registry->globals.end()) {
        // Registering a key again replaces its value, which keeps keys unique; the old value is
        // dropped without being released.
        it->second = value;
        return 0;
    }
    try {
        g_registry->globals.emplace_back(key, value);
    } catch (const std::bad_alloc &) {
        return TE_MSG_OUT_OF_MEMORY;
    }
    return 0;
}

int16_t TGLookUpGlobal(TEHandle, uint32_t key, uintptr_t *value) {
    if (value) *value = 0;
    std::shared_lock<std::shared_mutex> lock(g_lock);
    if (!g_registry || key == 0 || !value) return TE_MSG_INVALID_PARAMETERS;
    auto it = find_global(*g_registry, key);
    if (it == g_registry->globals.end()) return TG_MSG_NO_SUCH_GLOBAL;
    *value = it->second;
    return 0;
}

int16_t TGDeRegisterGlobal(TEHandle, uint32_t key) {
    std::unique_lock<std::shared_mutex> lock(g_lock);
    if (!g_registry || key == 0) return TE_MSG_INVALID_PARAMETERS;
    auto &globals = g_registry->globals;
    // Order is not kept: removing 5 from 5, 6, 7 leaves 7, 6. That does no harm because keys are
    // unique.
    auto it = find_global(*g_registry, key);
    if (it == globals.end()) return TG_MSG_NO_SUCH_GLOBAL;
    *it = globals.back();  // the last entry takes the removed one's place
    globals.pop_back();
    return 0;
}

// 0 means the key is registered and -1 that it is not; TE_MSG_INVALID_PARAMETERS means there is no
// registry or the key is 0.
int16_t TGIsValidGlobal(TEHandle, uint32_t key) {
    std::shared_lock<std::shared_mutex> lock(g_lock);
    if (!g_registry || key == 0) return TE_MSG_INVALID_PARAMETERS;
    return find_global(*g_registry, key) != g_registry->globals.end() ? 0 : -1;
}

int16_t TGRegisterFileTable(TEHandle, const char *path) {
    if (!path || _TGNotInitialized()) return TE_MSG_INVALID_PARAMETERS;
    FILE *f = std::fopen(path, "r");
    if (!f) return TG_MSG_INVALID_FILE_TABLE;
    // The file is read with no lock held, so slow input does not block other threads.
    std::vector<std::pair<uint32_t, std::string>> entries;
    int16_t status = 0;
    try {
        std::string line;
        // A # opens a comment only as the first character of a line; further on it is part of the
        // text.
        bool comment = false;
        auto finish_line = [&]() {
            uint32_t id;
            std::string text;
            if (!comment && parse_file_line(line, id, text)) entries.emplace_back(id, std::move(text));
            line.clear();
            comment = false;
        };
        for (int c; (c = std::fgetc(f)) != EOF;) {
            // A CR LF pair ends the line twice; the second time the line is empty and yields no
            // entry.
            if (c == '\r' || c == '\n') {
                finish_line();
            } else if (line.empty() && !comment && c == '#') {
                comment = true;
            } else if (!comment) {
                line.push_back(static_cast<char>(c));
            }
        }
        // A last line without a line end still counts.
        finish_line();
    } catch (const std::bad_alloc &) {
        // Entries read before memory ran out are still registered below, and the error status is
        // returned with them.
        status = TE_MSG_OUT_OF_MEMORY;
    }
    std::fclose(f);

    std::unique_lock<std::shared_mutex> lock(g_lock);
    if (!g_registry) return TE_MSG_INVALID_PARAMETERS;
    try {
        for (auto &entry : entries) g_registry->fileTexts.push_back(std::move(entry));
    } catch (const std::bad_alloc &) {
        status = TE_MSG_OUT_OF_MEMORY;  // the entries appended so far stay
    }
    return status;
}

int16_t TGRegisterUserTable(TEHandle, const char *ranges, TGUserTableFunc callback) {
    // A range list without an element is no list at all.
    if (!ranges || !*ranges || !callback || _TGNotInitialized()) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TGRegisterUserTable, TE_MSG_INVALID_PARAMETERS);
        return TE_MSG_INVALID_PARAMETERS;
    }
    std::vector<TGRegistry::UserTable> made;
    std::vector<std::string> refused;
    try {
        std::string all(ranges);
        size_t start = 0;
        for (;;) {
            size_t comma = all.find(',', start);
            std::string element = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            std::string e = trim(element);
            // The first dash splits a range, and both halves must be digits: 20-10 becomes 10 to
            // 20, while 5- and 1-2-3 are refused.
            size_t dash = e.find('-');
            if (all_digits(e)) {
                made.push_back({callback, to_id(e), to_id(e)});
            } else if (dash != std::string::npos && all_digits(trim(e.substr(0, dash))) &&
                       all_digits(trim(e.substr(dash + 1)))) {
                uint32_t a = to_id(trim(e.substr(0, dash))), b = to_id(trim(e.substr(dash + 1)));
                if (b < a) std::swap(a, b);
                made.push_back({callback, a, b});
            } else {
                refused.push_back(element);
                made.push_back({callback, 0, 0});  // never matches: id 0 is never looked up
            }
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        std::unique_lock<std::shared_mutex> lock(g_lock);
        if (!g_registry) return TE_MSG_INVALID_PARAMETERS;
        g_registry->userTables.insert(g_registry->userTables.end(), made.begin(), made.end());
    } catch (const std::bad_alloc &) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_TGRegisterUserTable, TE_MSG_OUT_OF_MEMORY);
        return TE_MSG_OUT_OF_MEMORY;
    }
    // Sent with g_lock released, since it is not re-entrant and a report that looked something up
    // in the registry would deadlock. A refused element does not fail the call.
    for (const auto &element : refused)
        PWS_REPORTF(TE_WARNING, 0, PWS_FN_TGRegisterUserTable, TG_MSG_BAD_CONFIG_ENTRY, "%s", element.c_str());
    return 0;
}

int16_t TGRegisterStaticTable(TEHandle, const TGStaticRow *table, int32_t count) {
    std::unique_lock<std::shared_mutex> lock(g_lock);
    if (!g_registry || !table || count < 1) return TE_MSG_INVALID_PARAMETERS;
    // A table registered again (a module started twice) stays one entry, with the
    // count it was last given.
    for (auto &t : g_registry->staticTables)
        if (t.rows == table) {
            t.count = count;
            return 0;
        }
    try {
        g_registry->staticTables.push_back({table, count});
    } catch (const std::bad_alloc &) {
        return TE_MSG_OUT_OF_MEMORY;
    }
    return 0;
}

int16_t TGLookUpString(TEHandle, uint32_t id, char **text) {
    if (text) *text = nullptr;
    std::vector<TGUserTableFunc> callbacks;
    TGRegistry *registry;
    {
        std::shared_lock<std::shared_mutex> lock(g_lock);
        if (!g_registry || id == 0 || !text) return TE_MSG_INVALID_PARAMETERS;
        registry = g_registry;
        try {
            for (const auto &t : g_registry->userTables)
                if (t.low <= id && id <= t.high) callbacks.push_back(t.callback);
        } catch (const std::bad_alloc &) {
            return TE_MSG_OUT_OF_MEMORY;
        }
    }
    for (TGUserTableFunc callback : callbacks) {
        char *answer = nullptr;
        // The first callback to return 0 with a text wins, and its text goes to the caller
        // uncopied. It has to come from cp_malloc, because an answer that is turned down is given
        // to cp_free.
        if (callback(registry, id, &answer) == 0 && answer) {
            *text = answer;
            return 0;
        }
        cp_free(answer);
    }
    std::shared_lock<std::shared_mutex> lock(g_lock);
    // The registry may have been shut down while the callbacks ran.
    if (!g_registry) return TG_MSG_NO_SUCH_STRING;
    const char *found = nullptr;
    for (const auto &t : g_registry->staticTables) {
        // Rows without a text are passed over, so a later row or table with the same id can still
        // answer.
        for (int32_t i = 0; i < t.count && !found; ++i)
            if (t.rows[i].id == id && t.rows[i].text) found = t.rows[i].text;
        if (found) break;
    }
    if (!found) {
        for (const auto &entry : g_registry->fileTexts)
            if (entry.first == id) {
                found = entry.second.c_str();
                break;
            }
    }
    // The text found belongs to a table or the registry, so the copy for the caller is made before
    // the lock is released.
    if (!found) return TG_MSG_NO_SUCH_STRING;
    *text = cp_strdup(found);
    return *text ? 0 : TE_MSG_OUT_OF_MEMORY;
}
