/*
 * LegacyRegistry.cpp - the registry of old-style extensions: one record per loaded
 * extension under an id the module hands out (never reused), in which the extension
 * describes itself, keeps a user-data word and adds shutdown functions that run when
 * its record is destroyed.  Records are destroyed only by deregistration and by the
 * loading of an extension that failed or did not register; nothing destroys the
 * registry at shutdown.
 *
 * An extension may deregister only an id its own module holds: deregistering runs the
 * record's shutdown functions, which are another extension's code and data.  The caller
 * is known by where the call returns to.
 */
#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "cp_mem.h"
#include "legacy/legacy_private.h"
#include "legacy_names.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_list.h"
#include "tu_thread.h"

namespace legacy {

namespace {

// One record of the registry, taken with its entry locked; let go on every path.
struct HeldRecord {
    TULEntry *entry = nullptr;
    ExtensionRecord *record = nullptr;
    HeldRecord() = default;
    HeldRecord(const HeldRecord &) = delete;
    HeldRecord &operator=(const HeldRecord &) = delete;
    int16_t release() {
        if (!entry) return 0;
        return TULReleaseEntryLock(state().extensions, 0, &entry);
    }
    ~HeldRecord() { release(); }
};

// How a failed look-up is answered: the registering entries answer 149 for a registry
// that is not there and 3 for anything else (an id never issued among them); the
// user-data entries pass the list's status up.
enum class Lookup { Registering, PassUp };

// Look id up for the entry function fn.  0 with the record held, or the entry's answer
// after a report at fn.
int16_t take(uint32_t id, uint32_t fn, Lookup how, HeldRecord &held) {
    TULList *list = state().extensions;
    void *value = nullptr;
    int16_t s = list ? TULGetByKey(list, 0, nullptr, id, &value, &held.entry) : PWS_MSG_NO_GLOBAL_LIST;
    if (s != 0) {
        held.entry = nullptr;
        if (how == Lookup::PassUp) return PWS_PASSED_UP(fn, s);
        if (s == PWS_MSG_NO_GLOBAL_LIST)
            return PWS_REPORT(TE_ERROR, s, fn, PWS_MSG_LEGACY_API_NOT_INITIALIZED), PWS_MSG_NO_GLOBAL_LIST;
        return PWS_REPORT(TE_ERROR, s, fn, PWS_MSG_LEGACY_UNKNOWN_EXTENSION), PWS_MSG_LEGACY_UNKNOWN_EXTENSION;
    }
    if (!value) {
        // A key without its record: nothing can use it, so it goes.
        held.release();
        TULDestroyByKey(list, 0, nullptr, id);
        return PWS_REPORT(TE_ERROR, 0, fn, PWS_MSG_LEGACY_UNKNOWN_EXTENSION);
    }
    held.record = static_cast<ExtensionRecord *>(value);
    return 0;
}

// The start of the loaded object that holds code, or none.
const void *object_of(const void *code) {
    Dl_info info;
    if (!code || dladdr(code, &info) == 0) return nullptr;
    return info.dli_fbase;
}

// Whether code at base belongs to an old-style extension of the registry.
bool is_extension_module(const void *base) {
    TULList *list = state().extensions;
    TULEntry *cursor = nullptr, *entry = nullptr;
    void *value = nullptr;
    bool found = false;
    while (!found && TULGetNext(list, 0, &cursor, nullptr, nullptr, &value, &entry) == 0) {
        found = value && static_cast<const ExtensionRecord *>(value)->owner == base;
        TULReleaseEntryLock(list, 0, &entry);
    }
    if (cursor) TULReleaseCursor(list, 0, &cursor);
    return found;
}

}  // namespace

int16_t Legacy_NewExtensionId(uint32_t *id) {
    if (!id) return PWS_BAD_ARGS(PWS_FN_Legacy_NewExtensionId);
    State &st = state();
    int16_t s = TUWaitForMutex(st.mutex, -1);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_Legacy_NewExtensionId, s), -1;
    *id = ++st.lastId;
    if ((s = TUReleaseMutex(st.mutex)) != 0) return PWS_PASSED_UP(PWS_FN_Legacy_NewExtensionId, s), -1;
    return 0;
}

void Legacy_FreeExtensionRecord(TULList *, const char *, uintptr_t, void *value) {
    auto *record = static_cast<ExtensionRecord *>(value);
    if (!record) return;
    if (record->shutdown) {
        TULEntry *cursor = nullptr, *entry = nullptr;
        void *function = nullptr;
        int16_t s;
        while ((s = TULGetNext(record->shutdown, 0, &cursor, nullptr, nullptr, &function, &entry)) == 0) {
            if (function) reinterpret_cast<LegacyShutdownFunction>(function)(record->id, &record->userData);
            if ((s = TULReleaseEntryLock(record->shutdown, 0, &entry)) != 0) break;
        }
        if (s != 0 && s != PWS_MSG_NO_ENTRY) {
            // The walk broke off: what is left of the record stays, as it is unsafe to free.
            TULReleaseCursor(record->shutdown, 0, &cursor);
            PWS_PASSED_UP(PWS_FN_Legacy_FreeExtensionRecord, s);
            return;
        }
        TULDestroyList(record->shutdown, 0);
        record->shutdown = nullptr;
    }
    record->module = nullptr;  // the module itself stays loaded
    cp_free(record->name);
    cp_free(record->description);
    cp_free(record);
}

int16_t Legacy_AddShutdownFunction(uint32_t id, LegacyShutdownFunction function) {
    if (!id || !function) return PWS_BAD_ARGS(PWS_FN_Legacy_AddShutdownFunction);
    HeldRecord held;
    int16_t s = take(id, PWS_FN_Legacy_AddShutdownFunction, Lookup::Registering, held);
    if (s != 0) return s;
    ExtensionRecord *r = held.record;
    if (!r->shutdown && !(r->shutdown = TULCreateHash(0, nullptr, TULPointerKeyHash)))
        return PWS_PASSED_UP(PWS_FN_Legacy_AddShutdownFunction, 0), -1;
    // Keyed by its own address: adding one twice keeps one entry.
    void *address = reinterpret_cast<void *>(function);
    if ((s = TULSetByKey(r->shutdown, 0, nullptr, reinterpret_cast<uintptr_t>(address), address, nullptr)) != 0)
        return PWS_PASSED_UP(PWS_FN_Legacy_AddShutdownFunction, s);
    return held.release();
}

int16_t Legacy_RemoveShutdownFunction(uint32_t id, LegacyShutdownFunction function) {
    if (!id) return PWS_BAD_ARGS(PWS_FN_Legacy_RemoveShutdownFunction);
    HeldRecord held;
    int16_t s = take(id, PWS_FN_Legacy_RemoveShutdownFunction, Lookup::Registering, held);
    if (s != 0) return s;
    ExtensionRecord *r = held.record;
    if (!r->shutdown) return held.release();
    if (!function) {
        s = TULDestroyList(r->shutdown, 0);
        r->shutdown = nullptr;
        if (s != 0) return PWS_PASSED_UP(PWS_FN_Legacy_RemoveShutdownFunction, s);
        return held.release();
    }
    s = TULDestroyByKey(r->shutdown, 0, nullptr, reinterpret_cast<uintptr_t>(reinterpret_cast<void *>(function)));
    if (s != 0 && s != PWS_MSG_NO_ENTRY) return PWS_PASSED_UP(PWS_FN_Legacy_RemoveShutdownFunction, s);
    return held.release();
}

int16_t Legacy_RegisterExtension(uint32_t id, uintptr_t, uintptr_t first, uintptr_t second, const char *name,
                                 const char *description, uintptr_t userData) {
    if (!id || !name) return PWS_BAD_ARGS(PWS_FN_Legacy_RegisterExtension);
    HeldRecord held;
    int16_t s = take(id, PWS_FN_Legacy_RegisterExtension, Lookup::Registering, held);
    if (s != 0) return s;
    char *newName = cp_strdup(name);
    char *newDescription = description ? cp_strdup(description) : nullptr;
    if (!newName || (description && !newDescription)) {
        PWS_NO_MEMORY(PWS_FN_Legacy_RegisterExtension);
        cp_free(newName);
        cp_free(newDescription);
        return -1;
    }
    ExtensionRecord *r = held.record;
    r->first = first;
    r->second = second;
    cp_free(r->name);
    cp_free(r->description);
    r->name = newName;
    r->description = newDescription;
    r->userData = userData;
    r->registered = 0;
    return held.release();
}

int16_t Legacy_DeregisterExtension(uint32_t id) {
    if (!id) return PWS_BAD_ARGS(PWS_FN_Legacy_DeregisterExtension);
    const void *caller = object_of(__builtin_return_address(0));
    HeldRecord held;
    int16_t s = take(id, PWS_FN_Legacy_DeregisterExtension, Lookup::Registering, held);
    if (s != 0) return s;
    // Another extension's id is not the caller's to end: answered as an id it does not
    // have.  (The system's own code, which is no extension, may.)
    if (caller != held.record->owner && is_extension_module(caller))
        return PWS_REPORT(TE_ERROR, 0, PWS_FN_Legacy_DeregisterExtension, PWS_MSG_LEGACY_UNKNOWN_EXTENSION),
               PWS_MSG_LEGACY_UNKNOWN_EXTENSION;
    // The record goes when its entry is let go; its shutdown functions run then.
    if ((s = TULDestroyByKey(state().extensions, 0, nullptr, id)) != 0)
        return PWS_PASSED_UP(PWS_FN_Legacy_DeregisterExtension, s);
    return held.release();
}

int16_t Legacy_GetExtensionList(char ***names, char ***descriptions, uintptr_t **firsts, uintptr_t **seconds,
                                uint32_t **ids, int32_t *count) {
    if (names) *names = nullptr;
    if (descriptions) *descriptions = nullptr;
    if (firsts) *firsts = nullptr;
    if (seconds) *seconds = nullptr;
    if (ids) *ids = nullptr;
    if (!count) return PWS_BAD_ARGS(PWS_FN_Legacy_GetExtensionList);
    *count = 0;
    TULList *list = state().extensions;
    if (!list) return PWS_REPORT(TE_ERRORINFO, PWS_MSG_NO_GLOBAL_LIST, PWS_FN_Legacy_GetExtensionList, PWS_MSG_CALL_FAILED);
    int32_t size = 0;
    int16_t s = TULGetSize(list, 0, &size);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_Legacy_GetExtensionList, s), -1;

    char **nameArray = nullptr, **descriptionArray = nullptr;
    uintptr_t *firstArray = nullptr, *secondArray = nullptr;
    uint32_t *idArray = nullptr;
    int32_t filled = 0;  // rows whose texts have been copied
    auto clean = [&]() {
        for (char ***texts : {&nameArray, &descriptionArray}) cp_freelist(texts, filled);
        cp_free(firstArray);
        cp_free(secondArray);
        cp_free(idArray);
    };
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    bool ok = true;
    if (names && n) ok = ok && (nameArray = static_cast<char **>(cp_malloc(n * sizeof(char *))));
    if (descriptions && n) ok = ok && (descriptionArray = static_cast<char **>(cp_malloc(n * sizeof(char *))));
    if (firsts && n) ok = ok && (firstArray = static_cast<uintptr_t *>(cp_malloc(n * sizeof(uintptr_t))));
    if (seconds && n) ok = ok && (secondArray = static_cast<uintptr_t *>(cp_malloc(n * sizeof(uintptr_t))));
    if (ids && n) ok = ok && (idArray = static_cast<uint32_t *>(cp_malloc(n * sizeof(uint32_t))));
    if (!ok) {
        PWS_NO_MEMORY(PWS_FN_Legacy_GetExtensionList);
        clean();
        return -1;
    }
    if (nameArray) std::memset(nameArray, 0, n * sizeof(char *));
    if (descriptionArray) std::memset(descriptionArray, 0, n * sizeof(char *));

    TULEntry *cursor = nullptr, *entry = nullptr;
    void *value = nullptr;
    int32_t i = 0;
    while (i < size && (s = TULGetNext(list, 0, &cursor, nullptr, nullptr, &value, &entry)) == 0) {
        const auto *r = static_cast<const ExtensionRecord *>(value);
        if (r) {
            filled = i + 1;
            if (nameArray && !(nameArray[i] = cp_strdup(r->name))) ok = false;
            if (descriptionArray && r->description && !(descriptionArray[i] = cp_strdup(r->description))) ok = false;
            if (firstArray) firstArray[i] = r->first;
            if (secondArray) secondArray[i] = r->second;
            if (idArray) idArray[i] = r->id;
            ++i;
        }
        int16_t released = TULReleaseEntryLock(list, 0, &entry);
        if (!ok || released != 0) {
            TULReleaseCursor(list, 0, &cursor);
            clean();
            if (!ok) return PWS_NO_MEMORY(PWS_FN_Legacy_GetExtensionList);
            return PWS_PASSED_UP(PWS_FN_Legacy_GetExtensionList, released);
        }
    }
    if (cursor) TULReleaseCursor(list, 0, &cursor);
    if (s != 0 && s != PWS_MSG_NO_ENTRY) {
        clean();
        return PWS_PASSED_UP(PWS_FN_Legacy_GetExtensionList, s), -1;
    }
    if (names) *names = nameArray;
    if (descriptions) *descriptions = descriptionArray;
    if (firsts) *firsts = firstArray;
    if (seconds) *seconds = secondArray;
    if (ids) *ids = idArray;
    *count = i;
    return 0;
}

int16_t Legacy_GetExtensionUserData(uint32_t id, uintptr_t *userData) {
    if (!id || !userData) return PWS_BAD_ARGS(PWS_FN_Legacy_GetExtensionUserData);
    *userData = 0;
    HeldRecord held;
    int16_t s = take(id, PWS_FN_Legacy_GetExtensionUserData, Lookup::PassUp, held);
    if (s != 0) return s;
    *userData = held.record->userData;
    return held.release();
}

int16_t Legacy_SetExtensionUserData(uint32_t id, uintptr_t userData) {
    if (!id) return PWS_BAD_ARGS(PWS_FN_Legacy_SetExtensionUserData);
    HeldRecord held;
    int16_t s = take(id, PWS_FN_Legacy_SetExtensionUserData, Lookup::PassUp, held);
    if (s != 0) return s;
    held.record->userData = userData;
    return held.release();
}

}  // namespace legacy
