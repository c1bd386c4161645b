/*
 * TESystems.cpp - the table of error systems: creating and destroying systems,
 * attaching threads, enabling the table, and reading back records, flags and
 * seeds.
 *
 * The table is registered in the globals registry under key 1000 and guarded by
 * the one error-system lock (te_internal.h).  Functions that must report do so
 * after letting go of the lock, so their report reaches the caller's system like
 * any other.
 */
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tess_err/te_internal.h"
#include "tu_thread.h"

// Keeps numbered error systems in the slots of one heap table and hands out their state. A call
// that touches a system takes the lock, fetches the table from the globals registry and goes to
// the slot by index, so TGInitialize has to come before TEInitialize. A failure is noted in a
// Deferred declared ahead of the lock guard: C++ destroys locals in reverse order, so the guard
// lets go first and the report follows. System 0 is mirrored for readers without the lock, its
// seed in an atomic and its pending state in TEIsErrorFlag.
TEHandle theGlobalSystem = 0;
int16_t TEIsErrorFlag = -1;
int16_t TEDebugFlag = 0;

namespace te {

namespace {

constexpr uint32_t kLibVersion = 45;

// Stays -1 while there is no system 0; create_system moves it to 0, the seed a new system starts
// with.
std::atomic<int32_t> g_seed0{-1};

// Create a system in the first empty slot (or a new one); false when memory fails.
bool create_system(Table &t, int32_t &index) {
    try {
        auto s = std::make_unique<System>();
        s->history.reserve(kHistorySize);
        // Reusing a hole avoids moving a live system: with slots 0 and 2 in use the new one gets
        // 1, with 0 and 1 in use it gets 2.
        for (size_t i = 0; i < t.systems.size(); ++i)
            if (!t.systems[i]) {
                t.systems[i] = std::move(s);
                index = static_cast<int32_t>(i);
                if (index == 0) publish_seed0(0);
                return true;
            }
        t.systems.push_back(std::move(s));
        index = static_cast<int32_t>(t.systems.size() - 1);
        if (index == 0) publish_seed0(0);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void clear_record(Record &r) { r = Record(); }

}  // namespace

Handler::~Handler() {
    cp_free(data);
    cp_free(wildcard);
}

// The reserve comes from std::malloc, hence std::free and not cp_free. It is null when
// TEInitialize could not allocate it, which std::free accepts.
Table::~Table() { std::free(reserve); }

std::recursive_mutex &lock() {
    static std::recursive_mutex m;
    return m;
}

Table *table(int16_t *status) {
    uintptr_t value = 0;
    int16_t rc = TGLookUpGlobal(0, TG_KEY_ERROR_TABLE, &value);
    // A missing registry counts the same as a missing entry: both mean no table and give status 0.
    // Callers that return the status must swap that 0 for an error code.
    if (status) *status = (rc == TG_MSG_NO_SUCH_GLOBAL || rc == TE_MSG_INVALID_PARAMETERS) ? 0 : rc;
    return rc == 0 ? reinterpret_cast<Table *>(value) : nullptr;
}

System *system_at(Table &t, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= t.systems.size()) return nullptr;
    return t.systems[static_cast<size_t>(index)].get();
}

Handler *find_handler(Table &t, int32_t id, System **owner) {
    // 0 is the id a Handler holds before it is given one, so it must not match.
    if (id == 0) return nullptr;
    for (auto &s : t.systems) {
        if (!s) continue;
        for (auto &h : s->handlers)
            if (h->id == id) {
                if (owner) *owner = s.get();
                return h.get();
            }
    }
    return nullptr;
}

void set_is_error_flag(int16_t value) { __atomic_store_n(&TEIsErrorFlag, value, __ATOMIC_RELAXED); }

// The load and the store are separate steps, so two threads must not run this at once. The count
// stops at 0: a flag of 1 with delta -2 gives 0, not -1.
void add_debug_handlers(int delta) {
    int16_t now = __atomic_load_n(&TEDebugFlag, __ATOMIC_RELAXED);
    int next = now + delta;
    __atomic_store_n(&TEDebugFlag, static_cast<int16_t>(next < 0 ? 0 : next), __ATOMIC_RELAXED);
}

void clear_debug_handlers() { __atomic_store_n(&TEDebugFlag, static_cast<int16_t>(0), __ATOMIC_RELAXED); }

// Keeps one report: a second call replaces the first. Only the file pointer is stored, so the name
// must outlive the send, as a __FILE__ literal does.
void Deferred::set(const char *file, int line, int32_t type, int32_t code, uint32_t location, uint32_t message,
                   std::string text) {
    set_ = true;
    file_ = file;
    line_ = line;
    type_ = type;
    code_ = code;
    location_ = location;
    message_ = message;
    text_ = std::move(text);
}

void Deferred::send() {
    if (!set_) return;
    // Cleared before the call so that the destructor does not send the same report again after an
    // explicit send.
    set_ = false;
    TERegisterStrErrorEx(theGlobalSystem, file_, __DATE__, line_, type_, code_, location_, message_,
                         text_.empty() ? nullptr : text_.c_str());
}

void publish_seed0(int32_t seed) { g_seed0.store(seed, std::memory_order_release); }

int32_t seed0() { return g_seed0.load(std::memory_order_acquire); }

}  // namespace te

using te::Deferred;

int16_t TEInitialize(TEHandle handle) {
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    // A table already registered is kept with its systems, so a repeated call succeeds and changes
    // nothing.
    if (TGIsValidGlobal(handle, TG_KEY_ERROR_TABLE) == 0) return 0;
    auto *t = new (std::nothrow) te::Table();
    if (!t) return TE_MSG_OUT_OF_MEMORY;
    t->handle = handle;
    t->reserve = std::malloc(te::kReserveSize);
    if (!t->reserve) {
        delete t;
        return TE_MSG_OUT_OF_MEMORY;
    }
    int16_t rc = TGRegisterGlobal(handle, TG_KEY_ERROR_TABLE, reinterpret_cast<uintptr_t>(t));
    if (rc != 0) {
        delete t;
        return rc;
    }
    te::set_is_error_flag(-1);
    int32_t index;
    if (!te::create_system(*t, index)) {
        // The entry must go before the table is deleted, or a later look-up would hand out a
        // dangling pointer.
        TGDeRegisterGlobal(handle, TG_KEY_ERROR_TABLE);
        delete t;
        return TE_MSG_OUT_OF_MEMORY;
    }
    return 0;
}

int16_t TEShutdown(TEHandle handle) {
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::Table *t = te::table();
    if (!t) return 0;
    // The systems are destroyed below without drop_handlers, so the count of debug handlers has to
    // be zeroed here.
    te::clear_debug_handlers();
    while (!t->systems.empty()) t->systems.pop_back();  // highest slot first
    te::publish_seed0(-1);
    int16_t rc = TGDeRegisterGlobal(handle, TG_KEY_ERROR_TABLE);
    delete t;
    return rc;
}

char *TEGetLibVersion(void) {
    char *text = static_cast<char *>(cp_malloc(40));
    if (!text) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TEGetLibVersion, TE_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    std::snprintf(text, 40, "tesselError library v%lu", static_cast<unsigned long>(te::kLibVersion));
    return text;
}

// Past the null check *system is -2 until a slot is found, so a failed call leaves no usable index
// behind. A missing table returns the registry's status, a lack of memory -1.
int16_t TECreateSystem(int32_t *system) {
    Deferred fail;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    if (!system) {
        TE_DEFER(fail, TE_ERROR, 0, PWS_FN_TECreateSystem, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *system = -2;
    int16_t status;
    te::Table *t = te::table(&status);
    if (!t) {
        if (status == 0) status = TG_MSG_NO_SUCH_GLOBAL;
        TE_DEFER(fail, TE_ERROR, status, PWS_FN_TECreateSystem, TE_MSG_CALL_FAILED);
        return status;
    }
    int32_t index;
    if (!te::create_system(*t, index)) {
        TE_DEFER(fail, TE_ERROR, ENOMEM, PWS_FN_TECreateSystem, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    *system = index;
    return 0;
}

int16_t TEDestroySystem(int32_t system) {
    Deferred fail;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    int16_t status;
    te::Table *t = te::table(&status);
    if (!t) {
        if (status == 0) status = TG_MSG_NO_SUCH_GLOBAL;
        TE_DEFER(fail, TE_ERRORINFO, status, PWS_FN_TEDestroySystem, TE_MSG_CALL_FAILED);
        return status;
    }
    te::System *s = te::system_at(*t, system);
    if (!s) {
        TE_DEFER(fail, TE_ERROR, 0, PWS_FN_TEDestroySystem, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    te::drop_handlers(*s);
    auto &slots = t->systems;
    // The slot is emptied, not erased, because erasing would shift the later systems to other
    // indexes.
    slots[static_cast<size_t>(system)].reset();
    if (system == 0) te::publish_seed0(-1);
    // The table shrinks only when its last slot goes. With slot 2 already empty, destroying 3
    // removes both and leaves 0 and 1; destroying 1 while 2 lives just leaves a hole.
    if (static_cast<size_t>(system) == slots.size() - 1) {
        // Shrink past trailing empty slots, keeping one, unless system 0 was the only one.
        while (slots.size() > 1 && !slots.back()) slots.pop_back();
        if (slots.size() == 1 && !slots[0] && system == 0) slots.clear();
    }
    return 0;
}

static int16_t set_disabled(bool disabled) {
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::Table *t = te::table();
    if (!t) return te::kMsgNotInitialized;
    t->disabled = disabled;
    return 0;
}

int16_t TEEnableSystem(TEHandle) { return set_disabled(false); }

int16_t TEDisableSystem(TEHandle) { return set_disabled(true); }

// Find the system for a thread-list change, deferring the report of a failure.
static te::System *system_for_change(int32_t system, uint32_t location, Deferred &fail) {
    // The location comes from the caller so that the report names the exported function and not
    // this helper.
    te::Table *t = te::table();
    if (!t) {
        TE_DEFER(fail, TE_ERROR, 0, location, te::kMsgNotInitialized);
        return nullptr;
    }
    te::System *s = te::system_at(*t, system);
    if (!s) TE_DEFER(fail, TE_ERROR, 0, location, TE_MSG_INVALID_PARAMETERS);
    return s;
}

int16_t TEAttachThreadToSystem(int32_t system, uint32_t thread) {
    Deferred fail;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::System *s = system_for_change(system, PWS_FN_TEAttachThreadToSystem, fail);
    if (!s) return -1;
    try {
        // Duplicates are not checked: a thread attached twice is listed twice and takes two
        // detaches to remove.
        s->threads.push_back(thread);
    } catch (const std::bad_alloc &) {
        TE_DEFER(fail, TE_ERROR, ENOMEM, PWS_FN_TEAttachThreadToSystem, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    return 0;
}

int16_t TEDetachThreadFromSystem(int32_t system, uint32_t thread) {
    Deferred fail;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::System *s = system_for_change(system, PWS_FN_TEDetachThreadFromSystem, fail);
    if (!s) return -1;
    // Removes the first match alone and stops, since erase invalidates the iterator. A thread that
    // is not listed still gives 0.
    for (auto it = s->threads.begin(); it != s->threads.end(); ++it)
        if (TUCompareThreadIDs(*it, thread) == 0) {
            s->threads.erase(it);
            break;
        }
    return 0;
}

int16_t TEGetErrorSystemList(int32_t **indexes, int16_t *count) {
    Deferred fail;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    if (!indexes || !count) {
        TE_DEFER(fail, TE_ERROR, 0, PWS_FN_TEGetErrorSystemList, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *indexes = nullptr;
    *count = 0;
    te::Table *t = te::table();
    if (!t) {
        TE_DEFER(fail, TE_ERROR, 0, PWS_FN_TEGetErrorSystemList, te::kMsgNotInitialized);
        return -1;
    }
    // The first pass sizes the array and the second fills it; the lock held across both keeps the
    // two counts equal. Slots 0 and 2 in use give the list 0, 2 and a count of 2.
    int16_t n = 0;
    for (auto &s : t->systems)
        if (s) ++n;
    int32_t *list = static_cast<int32_t *>(cp_malloc(sizeof(int32_t) * static_cast<size_t>(n)));
    if (!list) {
        TE_DEFER(fail, TE_ERROR, errno, PWS_FN_TEGetErrorSystemList, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    int16_t k = 0;
    for (size_t i = 0; i < t->systems.size(); ++i)
        if (t->systems[i]) list[k++] = static_cast<int32_t>(i);
    *indexes = list;
    *count = n;
    return 0;
}

int16_t TEIsError(void) { return __atomic_load_n(&TEIsErrorFlag, __ATOMIC_RELAXED); }

// Returns -1 when nothing is pending. A missing table and a bad index both give 0, but only the
// bad index is reported.
int16_t TEIsErrorBySystem(int32_t system) {
    Deferred fail;
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::Table *t = te::table();
    if (!t) return 0;
    te::System *s = te::system_at(*t, system);
    if (!s) {
        TE_DEFER(fail, TE_ERROR, 0, PWS_FN_TEIsErrorBySystem, TE_MSG_INVALID_PARAMETERS);
        return 0;
    }
    return s->pending;
}

// Wipes the records and the history but leaves the seed, so callers comparing seeds see no change
// from a clear.
void TEClearErrorBySystem(int32_t system) {
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::Table *t = te::table();
    te::System *s = t ? te::system_at(*t, system) : nullptr;
    if (!s) return;
    te::clear_record(s->last);
    for (auto &r : s->byType) te::clear_record(r);
    te::clear_history(*s);
    s->pending = -1;
    if (system == 0) te::set_is_error_flag(-1);
}

void TEClearError(TEHandle) { TEClearErrorBySystem(0); }

// On entry *type picks the record kept for that type, and a value outside the list falls back to
// the last record; on return it holds the type found, 0 for an empty record. Without a system
// TE_FATAL comes back and no output is written.
int32_t TERetrieveErrorBySystem(int32_t system, int32_t *line, int32_t *type, int32_t *code, uint32_t *location,
                                uint32_t *message, char **text, int64_t *time, uint32_t *thread) {
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::Table *t = te::table();
    te::System *s = t ? te::system_at(*t, system) : nullptr;
    if (!s) return TE_FATAL;
    // The position is the index into byType, so this order must match the code that files the
    // records. TE_ERROR, third here, picks byType[2].
    static const int32_t kTypes[8] = {TE_STATUS, TE_WARNING, TE_ERROR,     TE_SECURITY,
                                      TE_FATAL,  TE_ERRORINFO, TE_OSERROR, TE_DEBUG};
    const te::Record *r = &s->last;
    if (type)
        for (int i = 0; i < 8; ++i)
            if (*type == kTypes[i]) r = &s->byType[i];
    if (line) *line = r->line;
    if (type) *type = r->type;
    if (code) *code = r->code;
    if (location) *location = r->location;
    if (message) *message = r->message;
    // Handed out as a copy, because the record can be overwritten once the lock is released; the
    // caller owns it.
    if (text) *text = r->text ? cp_strdup(r->text->c_str()) : nullptr;
    if (time) *time = r->time;
    if (thread) *thread = r->thread;
    return r->type;
}

int32_t TERetrieveError(TEHandle, int32_t *line, int32_t *type, int32_t *code, uint32_t *location,
                        uint32_t *message, char **text) {
    return TERetrieveErrorBySystem(0, line, type, code, location, message, text, nullptr, nullptr);
}

int32_t TEGetErrorSeedBySystem(int32_t system) {
    std::lock_guard<std::recursive_mutex> lock(te::lock());
    te::Table *t = te::table();
    te::System *s = t ? te::system_at(*t, system) : nullptr;
    return s ? s->seed : -1;
}

int32_t TEGetErrorSeed(void) { return te::seed0(); }
