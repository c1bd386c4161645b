/*
 * FCManager.cpp - the function-call manager: which package object serves which
 * functions, the checking of arguments against a function's parameters, the data a
 * function keeps globally and per call site, and the calling of the package.
 *
 * Every com.zyr.xfdl.FunctionCall object that registers functions carries its own
 * package list as interface property 13712 (a PWSUserData holding the keyed list,
 * destroyed with it).  A call finds its object through the registry: each package
 * object's criteria handler is the manager's listener, which answers from that
 * list, so the registry's choice of the highest version decides between two
 * objects serving one function.
 */
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore_slots.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/fl_slots.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pwx_registry.h"
#include "tess_err.h"
#include "tu_list.h"

namespace {

constexpr uint32_t kVersion = 0x01010300u;
constexpr const char *kFunctionCall = PWS_IFACE_FunctionCall;
constexpr const char *kManager = PWS_IFACE_FunctionCallManager;
constexpr const char *kHandlerClass = PWS_IFACE_PWXCriteriaMatchingHandler;
constexpr const char *kDefaultPackage = "system";
constexpr uintptr_t kPackageListProperty = 13712;

// Value type of an object's package list, keyed by the package name. The entry owns its name and
// both lists; functions maps a function name to its FunctionEntry and frees those entries when it
// is destroyed.
struct PackageEntry {
    char *name;
    TULList *functions;
    TULList *reserved;  // kept empty; peers that walk a package entry expect it
};

// One registered function. The strings, parameterFlags and callSites belong to the entry; object
// and package are borrowed and are not freed with it. parameterFlags holds parameterCount words
// and stays NULL for a function without parameters. globalData is handed to the package by
// address, so the package itself fills and clears it through the create and free commands.
struct FunctionEntry {
    PWSObject *object;
    PackageEntry *package;
    char *name;
    uint32_t id;
    uint32_t flags;
    char *pattern;
    size_t parameterCount;
    int16_t *parameterFlags;
    uint32_t version;
    char *description;
    void *globalData;
    TULList *callSites;
};

// What one function keeps for one call site. site is the call site's address as an integer: it is
// the key in the function's callSites list and in g_sites, and free_call_site turns it back into
// an object pointer for the free command.
struct CallSiteEntry {
    FunctionEntry *function;
    void *data;
    uintptr_t site;
};

PWSObject *registry_of(PWSObject *object) {
    PWSObject *registry = nullptr;
    if (GIGetPWX(object, &registry) != 0) return nullptr;
    return registry;
}

// A thread-safe keyed list: every entry is handed out locked.
TULList *new_list(TULValueFreeFunction release, TULHashFunction hash) {
    // Entries stored in the list are released through the given callback, so a successful
    // TULSetByKey hands ownership over. A list that cannot be made threadsafe is destroyed at
    // once: callers get a locking list or NULL, nothing in between.
    TULList *list = TULCreateHash(0, release, hash);
    if (list && TULSetOption(list, 0, "threadsafe", 1) != 0) {
        TULDestroyList(list, 0);
        list = nullptr;
    }
    return list;
}

// The call sites that hold data, with the functions that hold it: a call site (a compute
// node) that goes away takes its data along (fl_forget_call_site), so that a node made
// later at the same address, in this form or another, starts without any.
std::recursive_mutex g_sitesLock;
// Several functions can hold data for one call site, hence a multimap from the site's address to
// each function. It mirrors the callSites lists, because those are reached from a function and
// cannot be searched by site alone.
std::unordered_multimap<uintptr_t, FunctionEntry *> g_sites;
// Number of pairs in g_sites, changed only under the lock but read without it, so that
// fl_forget_call_site can return at once while no function holds call-site data.
std::atomic<size_t> g_siteCount{0};

// The whole body is a try block: a failed insertion becomes false, which lets the caller free the
// entry it was about to store. The count rises after the insertion, so an exception leaves map and
// count in agreement.
bool note_call_site(uintptr_t site, FunctionEntry *f) try {
    std::lock_guard<std::recursive_mutex> lock(g_sitesLock);
    g_sites.emplace(site, f);
    g_siteCount.fetch_add(1, std::memory_order_relaxed);
    return true;
} catch (const std::bad_alloc &) {
    return false;
}

// Removes the one pair of this site and function and leaves other functions at the same site
// alone. A pair that is not there changes nothing; free_call_site relies on that when an entry is
// given up before it was noted.
void drop_call_site(uintptr_t site, FunctionEntry *f) {
    std::lock_guard<std::recursive_mutex> lock(g_sitesLock);
    auto range = g_sites.equal_range(site);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == f) {
            g_sites.erase(it);
            g_siteCount.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
}

// Release callback of the callSites lists, also called directly with a NULL list for an entry that
// never got into one. The pair leaves g_sites first, then the package frees its data, then the
// entry goes. A failing package is reported but does not stop the release, since a callback has no
// way to refuse it.
void free_call_site(TULList *, const char *, uintptr_t, void *value) {
    auto *site = static_cast<CallSiteEntry *>(value);
    if (!site) return;
    FunctionEntry *f = site->function;
    drop_call_site(site->site, f);
    if (f && (f->flags & FCI_FLAG_FREE_CALL_SITE)) {
        int16_t s = FunctionCallEvaluate(f->object, f->package ? f->package->name : nullptr, f->name, f->id,
                                         reinterpret_cast<PWSObject *>(site->site), FCI_COMMAND_FREE_CALL_SITE,
                                         nullptr, nullptr, &f->globalData, &site->data, nullptr, 0, nullptr);
        if (s != 0) PWS_PASSED_UP(PWS_FN_FCIFreeFunctionInstanceEntry, s);
    }
    cp_free(site);
}

// Also takes a half-built entry: registration zeroes the memory and sets the flags last, so
// missing parts are NULL and no free command is sent for them.
void free_function(FunctionEntry *f) {
    if (!f) return;
    // Call sites go before everything else. Their release sends the package a command that uses
    // this entry's name, package, id and globalData, so all of these must still be alive.
    if (f->callSites) TULDestroyList(f->callSites, 0);
    f->callSites = nullptr;
    if (f->flags & FCI_FLAG_FREE_GLOBAL) {
        void *scratch = nullptr;
        int16_t s = FunctionCallEvaluate(f->object, f->package ? f->package->name : nullptr, f->name, f->id, nullptr,
                                         FCI_COMMAND_FREE_GLOBAL, nullptr, nullptr, &f->globalData, &scratch,
                                         nullptr, 0, nullptr);
        if (s != 0) PWS_PASSED_UP(PWS_FN_FCIFreeFunctionEntry, s);
    }
    cp_free(f->name);
    cp_free(f->pattern);
    cp_free(f->parameterFlags);
    cp_free(f->description);
    cp_free(f);
}

void free_function_entry(TULList *, const char *, uintptr_t, void *value) {
    free_function(static_cast<FunctionEntry *>(value));
}

void free_package(PackageEntry *p) {
    if (!p) return;
    // The functions are destroyed while the package name still exists, because free_function and
    // free_call_site pass f->package->name to the package object. Freeing the name first would
    // give them a dangling pointer.
    if (p->functions) TULDestroyList(p->functions, 0);
    if (p->reserved) TULDestroyList(p->reserved, 0);
    cp_free(p->name);
    cp_free(p);
}

void free_package_entry(TULList *, const char *, uintptr_t, void *value) {
    free_package(static_cast<PackageEntry *>(value));
}

// The object's package list, held through its property lock until release().
struct HeldPackages {
    TULList *list = nullptr;
    PWSObject *lock = nullptr;

    // Gives the property back before deleting the lock object, and clears lock so that a second
    // call, such as the one from the destructor, does nothing. The list pointer is not cleared and
    // must not be used afterwards.
    void release() {
        if (!lock) return;
        PWXReleaseProperty(lock);
        PWSObject_DeleteObject(lock);
        lock = nullptr;
    }
    ~HeldPackages() { release(); }
};

// Take the object's package list (none: list stays NULL); create it when create.
// 0, or a failure after a report at id.
int16_t take_packages(PWSObject *registry, PWSObject *object, bool create, HeldPackages &held, uint32_t id) {
    PWSObject *value = nullptr;
    // The lock handle is written straight into held, so on each return below, failures included,
    // the caller's HeldPackages gives the property back.
    int16_t s = PWXGetInterfaceProperty(registry, object, nullptr, kPackageListProperty, &value, &held.lock);
    if (s == 0 && value) {
        uintptr_t raw = 0;
        if (PWUDGetRaw(value, &raw) != 0) return PWS_PASSED_UP(id, -1);
        held.list = reinterpret_cast<TULList *>(raw);
        return 0;
    }
    // A missing property is the normal state of an object that has not registered anything yet, so
    // it is not reported. Whatever lock the query left is released before the same field is used
    // for the new property.
    if (s != 0 && s != TE_MSG_NO_ENTRY) return PWS_PASSED_UP(id, s);
    held.release();
    if (!create) return 0;
    TULList *list = new_list(free_package_entry, TULStringKeyHash);
    if (!list) return PWS_PASSED_UP(id, -1);
    PWSObject *holder = PWSObject_AllocateObject(kUserDataClass, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    if (!holder) {
        TULDestroyList(list, 0);
        return PWS_PASSED_UP(id, -1);
    }
    // Ownership moves in steps. Until the delete listener is registered the holder merely carries
    // the pointer, so a failure has to destroy the list by hand; after that, deleting the holder
    // is enough and destroying the list as well would free it twice.
    if ((s = PWUDSetRaw(holder, reinterpret_cast<uintptr_t>(list))) != 0) {
        TULDestroyList(list, 0);
        PWSObject_DeleteObject(holder);
        return PWS_PASSED_UP(id, s);
    }
    // From here on deleting the holder destroys the list.
    if ((s = PWSObject_RegisterDeleteListener(holder, PWUDDeleteList, 0, 0)) != 0) {
        // The list is gone at this point, so the holder's raw value is set to zero before the
        // holder is deleted and no stale pointer stays in it.
        TULDestroyList(list, 0);
        PWUDSetRaw(holder, 0);
        PWSObject_DeleteObject(holder);
        return PWS_PASSED_UP(id, s);
    }
    // Storing the property also fills held.lock, so a new list reaches the caller held in the same
    // way as one that was found.
    if ((s = PWXSetInterfaceProperty(registry, object, nullptr, kPackageListProperty, holder, &held.lock)) != 0) {
        PWSObject_DeleteObject(holder);
        return PWS_PASSED_UP(id, s);
    }
    held.list = list;
    return 0;
}

// A value held locked in a keyed list, released on every path.
struct HeldEntry {
    TULList *list = nullptr;
    TULEntry *entry = nullptr;
    void *value = nullptr;

    // 0 found, 150 absent (no report), another status reported at id.
    int16_t take(TULList *from, const char *key, uintptr_t intKey, uint32_t id) {
        // Releasing first lets one HeldEntry be used for several lookups without losing the
        // earlier lock.
        release();
        list = from;
        int16_t s = TULGetByKey(from, 0, key, intKey, &value, &entry);
        if (s == 0 || s == TE_MSG_NO_ENTRY) return s;
        return PWS_PASSED_UP(id, s);
    }
    // Only the lock handle is cleared. value keeps its old pointer, which may be freed by others
    // once the lock is gone, so it must not be read after a release.
    void release() {
        if (entry) TULReleaseEntryLock(list, 0, &entry);
        entry = nullptr;
    }
    ~HeldEntry() { release(); }
};

// The parameter flag words of an argument pattern (such as "S,SO"); 0, or 13707 reported at id.
int16_t parse_pattern(const char *pattern, std::vector<int16_t> &flags, uint32_t id) {
    // Each element between commas gives one word: its first letter, S or A, sets the kind, and an
    // O or R anywhere in it adds a modifier. "S,SO" gives two words, string and string with
    // optional. A NULL or empty pattern means no parameters, while an empty element, as after the
    // comma in "S,", is reported as bad.
    flags.clear();
    if (!pattern || !*pattern) return 0;
    const char *start = pattern;
    for (;;) {
        const char *end = std::strchr(start, ',');
        std::string element(start, end ? static_cast<size_t>(end - start) : std::strlen(start));
        int16_t word = 0;
        if (!element.empty() && element[0] == 'S') {
            word = FCI_PARAM_STRING;
        } else if (!element.empty() && element[0] == 'A') {
            word = FCI_PARAM_ARRAY;
        } else {
            PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_FL_BAD_PARAMETER, "%s", element.c_str());
            return -1;
        }
        if (element.find('O') != std::string::npos) word |= FCI_PARAM_OPTIONAL;
        if (element.find('R') != std::string::npos) word |= FCI_PARAM_REPEATABLE;
        flags.push_back(word);
        if (!end) break;
        start = end + 1;
    }
    return 0;
}

// NULL is a legal text and leaves ok untouched. ok is only ever set to false here, so a caller can
// make several copies in a row and test once at the end.
char *copy_or_null(const char *text, bool &ok) {
    if (!text) return nullptr;
    char *copy = cp_strdup(text);
    if (!copy) ok = false;
    return copy;
}

// Split a call's name: without a package, "a.b.c" is function c of package a.b and a
// name without a dot belongs to the default package.
void split_name(const char *package, const char *function, std::string &pkg, std::string &fn) {
    // With a package given, the function name is taken as it stands, dots included.
    if (package) {
        pkg = package;
        fn = function;
        return;
    }
    const char *dot = std::strrchr(function, '.');
    if (dot) {
        pkg.assign(function, static_cast<size_t>(dot - function));
        fn = dot + 1;
    } else {
        pkg = kDefaultPackage;
        fn = function;
    }
}

// The registered entry of a call: the object found by the registry, its package list
// held, the package and function entries held.  0; 13700 (no report) when nothing
// serves the function; another failure after a report at id.
struct Found {
    PWSObject *object = nullptr;
    // The order of these members matters. They are destroyed in reverse, so the function entry is
    // unlocked first, then the package entry that contains it, and last the property that keeps
    // the whole list alive.
    HeldPackages packages;
    HeldEntry package;
    HeldEntry function;
    FunctionEntry *entry() const { return static_cast<FunctionEntry *>(function.value); }
};

// Works in two stages. The registry picks the object by asking the criteria listener about the
// package and function names; then the entries are looked up again in that object's list and stay
// locked in found, so the FunctionEntry may be used as long as found lives.
int16_t find_function(PWSObject *registry, const std::string &pkg, const std::string &fn, Found &found, uint32_t id) {
    char *criteria[] = {const_cast<char *>(pkg.c_str()), const_cast<char *>(fn.c_str())};
    int16_t quality = PWX_MATCH_NONE;
    int16_t s = PWXLookupInterface(registry, kFunctionCall, kVersion, 0, criteria, 2, &quality, &found.object);
    if (s != 0) return PWS_PASSED_UP(id, s);
    if (quality == PWX_MATCH_NONE || !found.object) return PWS_MSG_FL_FUNCTION_NOT_AVAILABLE;
    // The listener gave up its own locks when it returned, so an entry that matched a moment ago
    // can be gone by now. That is why absence at each of the following steps counts as an
    // unavailable function and not as an internal failure.
    if ((s = take_packages(registry, found.object, false, found.packages, id)) != 0) return s;
    if (!found.packages.list) return PWS_MSG_FL_FUNCTION_NOT_AVAILABLE;
    s = found.package.take(found.packages.list, pkg.c_str(), 0, id);
    if (s == TE_MSG_NO_ENTRY) return PWS_MSG_FL_FUNCTION_NOT_AVAILABLE;
    if (s != 0) return s;
    s = found.function.take(static_cast<PackageEntry *>(found.package.value)->functions, fn.c_str(), 0, id);
    if (s == TE_MSG_NO_ENTRY) return PWS_MSG_FL_FUNCTION_NOT_AVAILABLE;
    return s;
}

// Check the arguments of a call against the function's parameters: 0, or the message
// reported with the function's name and returned.
int16_t check_arguments(const FunctionEntry *f, PWSObject **arguments, int32_t count) {
    const size_t given = count > 0 ? static_cast<size_t>(count) : 0;
    // Running to the larger of the two counts finds both missing and surplus arguments in one
    // loop. For "S,SO", one argument passes because the second parameter is optional, none fails
    // at index 0 as too few, and three fail at index 2 as too many.
    for (size_t i = 0; i < std::max(given, f->parameterCount); ++i) {
        if (i >= f->parameterCount) {
            // Only a repeatable last parameter takes further arguments.
            if (f->parameterCount > 0 && (f->parameterFlags[f->parameterCount - 1] & FCI_PARAM_REPEATABLE)) break;
            PWS_REPORTF(TE_ERROR, 0, PWS_FN_FCMEvaluateFunctionCall, PWS_MSG_FL_TOO_MANY_PARAMETERS, "%s", f->name);
            return PWS_MSG_FL_TOO_MANY_PARAMETERS;
        }
        const int16_t word = f->parameterFlags[i];
        if (i >= given) {
            if (word & FCI_PARAM_OPTIONAL) continue;
            PWS_REPORTF(TE_ERROR, 0, PWS_FN_FCMEvaluateFunctionCall, PWS_MSG_FL_TOO_FEW_PARAMETERS, "%s", f->name);
            return PWS_MSG_FL_TOO_FEW_PARAMETERS;
        }
        // An argument counts as an array when its node has children and as a string when it has
        // none. An array node without elements is therefore refused where an array is required.
        const bool hasChildren = FNGetChildren(arguments[i]) != nullptr;
        if ((word & FCI_PARAM_STRING) && hasChildren) {
            PWS_REPORTF(TE_ERROR, 0, PWS_FN_FCMEvaluateFunctionCall, PWS_MSG_FL_NEEDS_STRING_PARAMETER, "%s", f->name);
            return PWS_MSG_FL_NEEDS_STRING_PARAMETER;
        }
        if ((word & FCI_PARAM_ARRAY) && !hasChildren) {
            PWS_REPORTF(TE_ERROR, 0, PWS_FN_FCMEvaluateFunctionCall, PWS_MSG_FL_NEEDS_ARRAY_PARAMETER, "%s", f->name);
            return PWS_MSG_FL_NEEDS_ARRAY_PARAMETER;
        }
    }
    return 0;
}

// Collect the names of every package (package NULL) or of one package's functions over
// all registered FunctionCall objects, each once, into a new cp_malloc array.
int16_t collect_names(PWSObject *manager, const char *package, char ***out, int32_t *count, uint32_t id) {
    PWSObject *registry = registry_of(manager);
    if (!registry) return PWS_PASSED_UP(id, -1);
    PWSObject **objects = nullptr;
    int32_t objectCount = 0;
    int16_t s = PWXGetInterfaceInstances(registry, kFunctionCall, kVersion, &objects, &objectCount);
    if (s != 0) return PWS_PASSED_UP(id, s);
    // The set drops names that several objects share and also fixes the order of the result:
    // ascending by byte value, whatever order the objects and hash lists are walked in.
    std::set<std::string> names;
    for (int32_t i = 0; s == 0 && i < objectCount; ++i) {
        HeldPackages held;
        // One continue serves two cases. With no list, s is 0 and the next object is tried; after
        // a failure s is not 0 and the loop condition ends the walk.
        if ((s = take_packages(registry, objects[i], false, held, id)) != 0 || !held.list) continue;
        TULList *walk = held.list;
        HeldEntry pkg;
        if (package) {
            s = pkg.take(held.list, package, 0, id);
            // This object does not serve the package but another one may, so the status is reset;
            // left as it is, it would end the loop and be returned as a failure.
            if (s == TE_MSG_NO_ENTRY) {
                s = 0;
                continue;
            }
            if (s != 0) break;
            walk = static_cast<PackageEntry *>(pkg.value)->functions;
        }
        // TULGetNext hands out each entry locked, so the key is copied into the set before the
        // entry is released. The cursor is released on every way out of the loop, also after a
        // failed step.
        TULEntry *cursor = nullptr;
        for (;;) {
            const char *key = nullptr;
            TULEntry *entry = nullptr;
            int16_t w = TULGetNext(walk, 0, &cursor, &key, nullptr, nullptr, &entry);
            if (w == TE_MSG_NO_ENTRY) break;
            if (w != 0) {
                s = PWS_PASSED_UP(id, w);
                break;
            }
            if (key) names.insert(key);
            TULReleaseEntryLock(walk, 0, &entry);
        }
        TULReleaseCursor(walk, 0, &cursor);
    }
    cp_free(objects);
    if (s != 0) return s;
    // Finding nothing is a success: the outputs keep the NULL and 0 that the public callers stored
    // before calling.
    if (names.empty()) return 0;
    auto *array = static_cast<char **>(cp_malloc(names.size() * sizeof(char *)));
    if (!array) return PWS_NO_MEMORY(id);
    size_t n = 0;
    for (const std::string &name : names) {
        array[n] = cp_strdup(name.c_str());
        if (!array[n]) {
            // Frees the n strings copied so far and then the array, so a failure leaves nothing
            // behind and the outputs are still untouched.
            for (size_t k = 0; k < n; ++k) cp_free(array[k]);
            cp_free(array);
            return PWS_NO_MEMORY(id);
        }
        ++n;
    }
    *out = array;
    *count = static_cast<int32_t>(n);
    return 0;
}

}  // namespace

// ---- com.zyr.xfdl.FunctionCall: the defaults ----

int16_t PWS_FunctionCall_FunctionCallEvaluate(PWSObject *functionCall, const char *, const char *, uint32_t,
                                              PWSObject *, int32_t, PWSObject *, PWSObject *, void **, void **,
                                              PWSObject **, int32_t, PWSObject *) {
    if (!functionCall) return PWS_BAD_ARGS(PWS_FN_FunctionCallEvaluate);
    return PWS_UNIMPLEMENTED(PWS_FN_FunctionCallEvaluate);
}

int16_t PWS_FunctionCall_FunctionCallHelp(PWSObject *, const char *, const char *, uint32_t, void **,
                                          char **summary, char **description, char **example, char ***names,
                                          int32_t *nameCount, char ***texts, int32_t *textCount,
                                          int16_t **parameterFlags, int32_t *parameterFlagCount, char **returnText,
                                          int16_t *returnFlags) {
    // Each output is optional and is set to empty when present. FCMGetFunctionCallHelp calls this
    // directly to clear its own outputs before it does anything else.
    for (char **t : {summary, description, example, returnText})
        if (t) *t = nullptr;
    for (char ***a : {names, texts})
        if (a) *a = nullptr;
    for (int32_t *c : {nameCount, textCount, parameterFlagCount})
        if (c) *c = 0;
    if (parameterFlags) *parameterFlags = nullptr;
    if (returnFlags) *returnFlags = 0;
    return 0;
}

// ---- com.zyr.xfdl.FunctionCallManager ----

int16_t fl_register_function_call_classes(uint32_t functionId) {
    int16_t s = fl_register_class(kFunctionCall, kVersion, {PWS_SLOTS_FunctionCall}, functionId);
    if (s == 0) s = fl_register_class(kManager, kVersion, {PWS_SLOTS_FunctionCallManager}, functionId);
    return s;
}

PWSObject *PWS_FunctionCallManager_CreateObject(void) {
    if (fl_register_function_call_classes(PWS_FN_C_ExtensionInit) != 0) return nullptr;
    PWSObject *manager = PWSObject_AllocateObject(kManager, kVersion, PWS_VEPV_SHARED, 0);
    if (!manager) PWS_PASSED_UP(PWS_FN_C_ExtensionInit, -1);
    return manager;
}

PWSObject *PWS_FunctionCallManager_FCMGetDefaultListener(PWSObject *manager) {
    if (!manager) {
        PWS_BAD_ARGS(PWS_FN_FCMGetDefaultListener);
        return nullptr;
    }
    // One handler serves all managers of the process and is made on first use. Later calls return
    // the stored pointer without allocating.
    static std::atomic<PWSObject *> made{nullptr};
    if (PWSObject *known = made.load()) return known;
    // The handler's own table carries the manager's matching method in its one slot.
    PWSObject *handler = PWSObject_AllocateObject(kHandlerClass, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    if (!handler) {
        PWS_PASSED_UP(PWS_FN_FCMGetDefaultListener, -1);
        return nullptr;
    }
    // The slot has to be filled before the handler is published through made, because another
    // thread may fetch and use it immediately afterwards.
    handler->vepv->tables[2]->procs[0] = PWSSlot(FCMInterfaceCriteriaListener);
    PWSObject *expected = nullptr;
    // When two threads both make a handler, the first exchange wins. The loser's expected then
    // holds the winner's pointer, so it deletes its own object and returns the shared one.
    if (!made.compare_exchange_strong(expected, handler)) {
        PWSObject_DeleteObject(handler);
        return expected;
    }
    return handler;
}

// Adds a function to the object's own package list, creating the list and the package entry when
// needed. The pattern is parsed before anything is created, so a bad one leaves no trace. Version
// 0 is refused. A NULL pattern or description is allowed. The package entry stays locked until the
// method returns.
int16_t PWS_FunctionCallManager_FCMRegisterFunctionCall(PWSObject *manager, PWSObject *functionCall,
                                                        const char *package, const char *function,
                                                        uint32_t functionId, uint32_t flags, const char *argumentPattern,
                                                        uint32_t version, const char *description) {
    if (!manager || !functionCall || !package || !function || !version)
        return PWS_BAD_ARGS(PWS_FN_FCMRegisterFunctionCall);
    PWS_ENTRY_TRY {
    std::vector<int16_t> parameters;
    int16_t s = parse_pattern(argumentPattern, parameters, PWS_FN_FCMRegisterFunctionCall);
    if (s != 0) return s;
    PWSObject *registry = registry_of(manager);
    if (!registry) return PWS_PASSED_UP(PWS_FN_FCMRegisterFunctionCall, -1);
    HeldPackages held;
    if ((s = take_packages(registry, functionCall, true, held, PWS_FN_FCMRegisterFunctionCall)) != 0) return s;

    HeldEntry pkg;
    s = pkg.take(held.list, package, 0, PWS_FN_FCMRegisterFunctionCall);
    if (s == TE_MSG_NO_ENTRY) {
        auto *p = static_cast<PackageEntry *>(cp_malloc(sizeof(PackageEntry)));
        if (!p) return PWS_NO_MEMORY(PWS_FN_FCMRegisterFunctionCall);
        // Zeroed memory lets free_package take the entry when just some of its parts could be
        // made.
        std::memset(p, 0, sizeof *p);
        p->name = cp_strdup(package);
        p->functions = new_list(free_function_entry, TULStringKeyHash);
        p->reserved = new_list(nullptr, TULStringKeyHash);
        if (!p->name || !p->functions || !p->reserved) {
            free_package(p);
            return PWS_NO_MEMORY(PWS_FN_FCMRegisterFunctionCall);
        }
        // On success the list owns p and the entry comes back locked; on failure p still belongs
        // to this method and is freed here.
        if ((s = TULSetByKey(held.list, 0, package, 0, p, &pkg.entry)) != 0) {
            free_package(p);
            return PWS_PASSED_UP(PWS_FN_FCMRegisterFunctionCall, s);
        }
        // Filling pkg by hand makes the new package look as if take had found it, and its
        // destructor releases the lock.
        pkg.list = held.list;
        pkg.value = p;
    } else if (s != 0) {
        return s;
    }
    auto *p = static_cast<PackageEntry *>(pkg.value);

    HeldEntry old;
    s = old.take(p->functions, function, 0, PWS_FN_FCMRegisterFunctionCall);
    if (s == 0) {
        // An equal or higher version already registered wins.
        if (static_cast<FunctionEntry *>(old.value)->version >= version) return 0;
        // Reached only when the new version is higher, such as 3 over a stored 2. The lock is
        // given up before the entry is destroyed, so that old does not release a handle to freed
        // memory later. Destroying it runs free_function, which also frees the old function's
        // global and call-site data.
        old.release();
        if ((s = TULDestroyByKey(p->functions, 0, function, 0)) != 0 && s != TE_MSG_NO_ENTRY)
            return PWS_PASSED_UP(PWS_FN_FCMRegisterFunctionCall, s);
    } else if (s != TE_MSG_NO_ENTRY) {
        return s;
    }

    auto *f = static_cast<FunctionEntry *>(cp_malloc(sizeof(FunctionEntry)));
    if (!f) return PWS_NO_MEMORY(PWS_FN_FCMRegisterFunctionCall);
    std::memset(f, 0, sizeof *f);
    f->object = functionCall;
    f->package = p;
    f->id = functionId;
    f->version = version;
    bool ok = true;
    f->name = copy_or_null(function, ok);
    f->pattern = copy_or_null(argumentPattern, ok);
    f->description = copy_or_null(description, ok);
    f->parameterCount = parameters.size();
    if (ok && !parameters.empty()) {
        f->parameterFlags = static_cast<int16_t *>(cp_malloc(parameters.size() * sizeof(int16_t)));
        ok = f->parameterFlags != nullptr;
        if (ok) std::memcpy(f->parameterFlags, parameters.data(), parameters.size() * sizeof(int16_t));
    }
    if (ok) ok = (f->callSites = new_list(free_call_site, TULPointerKeyHash)) != nullptr;
    if (!ok) {
        // The flags are still zero here, so this frees memory without sending the package any
        // command.
        free_function(f);
        return PWS_NO_MEMORY(PWS_FN_FCMRegisterFunctionCall);
    }
    if ((s = TULSetByKey(p->functions, 0, function, 0, f, nullptr)) != 0) {
        free_function(f);
        return PWS_PASSED_UP(PWS_FN_FCMRegisterFunctionCall, s);
    }
    // Flags are read only after the entry is stored, so a failed creation removes it
    // without freeing data that was never made.
    f->flags = flags;
    if (flags & FCI_FLAG_CREATE_GLOBAL) {
        // The create command works on global data and has no call site, so the call-site argument
        // gets a throwaway slot.
        void *scratch = nullptr;
        s = FunctionCallEvaluate(functionCall, package, function, functionId, nullptr, FCI_COMMAND_CREATE_GLOBAL,
                                 nullptr, nullptr, &f->globalData, &scratch, nullptr, 0, nullptr);
        if (s != 0) {
            f->flags = 0;
            // The list's release callback frees f here, so f must not be touched after this line.
            TULDestroyByKey(p->functions, 0, function, 0);
            return PWS_PASSED_UP(PWS_FN_FCMRegisterFunctionCall, s);
        }
    }
    return 0;
    }
    PWS_ENTRY_CATCH(PWS_FN_FCMRegisterFunctionCall)
}

// Removing something that is not registered counts as success, whether the list, the package or
// the function is absent. Only the function entry goes, along with its data; the package entry
// stays even when it is empty, so its name still shows up in the package list.
int16_t PWS_FunctionCallManager_FCMDeregisterFunctionCall(PWSObject *manager, PWSObject *functionCall,
                                                          const char *package, const char *function) {
    if (!manager || !functionCall || !package || !function) return PWS_BAD_ARGS(PWS_FN_FCMDeregisterFunctionCall);
    PWSObject *registry = registry_of(manager);
    if (!registry) return PWS_PASSED_UP(PWS_FN_FCMDeregisterFunctionCall, -1);
    HeldPackages held;
    int16_t s = take_packages(registry, functionCall, false, held, PWS_FN_FCMDeregisterFunctionCall);
    if (s != 0 || !held.list) return s;
    HeldEntry pkg;
    s = pkg.take(held.list, package, 0, PWS_FN_FCMDeregisterFunctionCall);
    if (s == TE_MSG_NO_ENTRY) return 0;
    if (s != 0) return s;
    s = TULDestroyByKey(static_cast<PackageEntry *>(pkg.value)->functions, 0, function, 0);
    if (s == 0 || s == TE_MSG_NO_ENTRY) return 0;
    return PWS_PASSED_UP(PWS_FN_FCMDeregisterFunctionCall, s);
}

// The outputs are cleared before the arguments are checked, so they are defined after a failure
// too. On success the caller owns the array and each string in it; no packages gives NULL and 0.
int16_t PWS_FunctionCallManager_FCMGetFunctionCallPackageList(PWSObject *manager, char ***packages, int32_t *count) {
    if (packages) *packages = nullptr;
    if (count) *count = 0;
    if (!manager || !packages || !count) return PWS_BAD_ARGS(PWS_FN_FCMGetFunctionCallPackageList);
    PWS_ENTRY_TRY {
    return collect_names(manager, nullptr, packages, count, PWS_FN_FCMGetFunctionCallPackageList);
    }
    PWS_ENTRY_CATCH(PWS_FN_FCMGetFunctionCallPackageList)
}

// The package is required, since collect_names reads a NULL package as a request for package
// names. A package that no object serves gives an empty list with success.
int16_t PWS_FunctionCallManager_FCMGetFunctionCallList(PWSObject *manager, const char *package, char ***functions,
                                                       int32_t *count) {
    if (functions) *functions = nullptr;
    if (count) *count = 0;
    if (!manager || !package || !functions || !count) return PWS_BAD_ARGS(PWS_FN_FCMGetFunctionCallList);
    PWS_ENTRY_TRY {
    return collect_names(manager, package, functions, count, PWS_FN_FCMGetFunctionCallList);
    }
    PWS_ENTRY_CATCH(PWS_FN_FCMGetFunctionCallList)
}

// Asks the package object for its help and then fills gaps from the registration: the stored
// description stands in for a missing summary, and the parsed pattern supplies parameter flags
// when the function has its arguments checked. A function that is not registered returns its
// status without a report.
int16_t PWS_FunctionCallManager_FCMGetFunctionCallHelp(PWSObject *manager, const char *package, const char *function,
                                                       uint32_t *flags, uint32_t *version, char **summary,
                                                       char **description, char **example, char ***names,
                                                       int32_t *nameCount,
                                                       char ***texts, int32_t *textCount, int16_t **parameterFlags,
                                                       int32_t *parameterFlagCount, char **returnText,
                                                       int16_t *returnFlags) {
    if (flags) *flags = 0;
    if (version) *version = 0;
    PWS_FunctionCall_FunctionCallHelp(nullptr, nullptr, nullptr, 0, nullptr, summary, description, example, names,
                                      nameCount, texts, textCount, parameterFlags, parameterFlagCount, returnText,
                                      returnFlags);
    if (!manager || !function) return PWS_BAD_ARGS(PWS_FN_FCMGetFunctionCallHelp);
    PWS_ENTRY_TRY {
    PWSObject *registry = registry_of(manager);
    if (!registry) return PWS_PASSED_UP(PWS_FN_FCMGetFunctionCallHelp, -1);
    std::string pkg, fn;
    split_name(package, function, pkg, fn);
    Found found;
    int16_t s = find_function(registry, pkg, fn, found, PWS_FN_FCMGetFunctionCallHelp);
    if (s != 0) return s;
    FunctionEntry *f = found.entry();
    s = FunctionCallHelp(found.object, pkg.c_str(), fn.c_str(), f->id, &f->globalData, summary, description, example,
                         names, nameCount, texts, textCount, parameterFlags, parameterFlagCount, returnText,
                         returnFlags);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_FCMGetFunctionCallHelp, s);
    if (flags) *flags = f->flags;
    if (version) *version = f->version;
    if (summary && !*summary && f->description) {
        *summary = cp_strdup(f->description);
        if (!*summary) return PWS_NO_MEMORY(PWS_FN_FCMGetFunctionCallHelp);
    }
    if ((f->flags & FCI_FLAG_CHECK_ARGUMENTS) && parameterFlags) {
        // The bit 0x10 marks a word to be taken from the registered pattern. Without an array from
        // the object, one is made with each word marked: "S,SO" gives two such words, and the loop
        // below replaces both. In an array the object supplied, words without the bit keep the
        // object's value.
        size_t words = f->parameterCount;
        if (!*parameterFlags && words > 0) {
            *parameterFlags = static_cast<int16_t *>(cp_malloc(words * sizeof(int16_t)));
            if (!*parameterFlags) return PWS_NO_MEMORY(PWS_FN_FCMGetFunctionCallHelp);
            for (size_t i = 0; i < words; ++i) (*parameterFlags)[i] = 0x10;
            if (parameterFlagCount) *parameterFlagCount = static_cast<int32_t>(words);
        } else if (parameterFlagCount) {
            // The object's own array: fill no more words than it has.
            words = std::min(words, static_cast<size_t>(std::max(*parameterFlagCount, int32_t{0})));
        }
        for (size_t i = 0; *parameterFlags && i < words; ++i)
            if ((*parameterFlags)[i] & 0x10) (*parameterFlags)[i] = f->parameterFlags[i];
    }
    return 0;
    }
    PWS_ENTRY_CATCH(PWS_FN_FCMGetFunctionCallHelp)
}

// Finds the function, gets or makes its data for this call site, checks the arguments if the
// function asks for it, and then passes the command on to the package object. package may be NULL,
// in which case split_name takes it from the function name. The entries stay locked during the
// package's call, which keeps globalData and the call-site data valid while it runs.
int16_t PWS_FunctionCallManager_FCMEvaluateFunctionCall(PWSObject *manager, const char *package, const char *function,
                                                        PWSObject *callSite, int32_t command, PWSObject *form,
                                                        PWSObject *node, PWSObject **arguments, int32_t argumentCount,
                                                        PWSObject *resultNode) {
    if (!manager || !function || !callSite || !form || !node || !resultNode)
        return PWS_BAD_ARGS(PWS_FN_FCMEvaluateFunctionCall);
    PWS_ENTRY_TRY {
    PWSObject *registry = registry_of(manager);
    if (!registry) return PWS_PASSED_UP(PWS_FN_FCMEvaluateFunctionCall, -1);
    std::string pkg, fn;
    split_name(package, function, pkg, fn);
    Found found;
    int16_t s = find_function(registry, pkg, fn, found, PWS_FN_FCMEvaluateFunctionCall);
    if (s != 0) return s;
    FunctionEntry *f = found.entry();

    void *scratch = nullptr;
    void **siteData = &scratch;
    HeldEntry site;
    if (f->flags & FCI_FLAG_PER_CALL_SITE) {
        // The address alone identifies the call site, so data found here is right only if
        // fl_forget_call_site ran for any earlier node at that address.
        const auto key = reinterpret_cast<uintptr_t>(callSite);
        s = site.take(f->callSites, nullptr, key, PWS_FN_FCMEvaluateFunctionCall);
        if (s == TE_MSG_NO_ENTRY) {
            auto *entry = static_cast<CallSiteEntry *>(cp_malloc(sizeof(CallSiteEntry)));
            if (!entry) return PWS_NO_MEMORY(PWS_FN_FCMEvaluateFunctionCall);
            *entry = CallSiteEntry{f, nullptr, key};
            if (f->flags & FCI_FLAG_CREATE_CALL_SITE) {
                s = FunctionCallEvaluate(found.object, pkg.c_str(), fn.c_str(), f->id, callSite,
                                         FCI_COMMAND_CREATE_CALL_SITE, form, node, &f->globalData, &entry->data,
                                         arguments, argumentCount, nullptr);
                if (s != 0) {
                    // Plain cp_free, not free_call_site: creation failed, so the package must not
                    // be told to free data it did not make.
                    cp_free(entry);
                    return PWS_PASSED_UP(PWS_FN_FCMEvaluateFunctionCall, s);
                }
            }
            // The pair is noted before the entry is stored, so a stored entry can always be found
            // by fl_forget_call_site. If noting fails, free_call_site has the package free the new
            // data, and its attempt to drop the pair finds nothing.
            if (!note_call_site(key, f)) {
                free_call_site(nullptr, nullptr, 0, entry);
                return PWS_NO_MEMORY(PWS_FN_FCMEvaluateFunctionCall);
            }
            if ((s = TULSetByKey(f->callSites, 0, nullptr, key, entry, &site.entry)) != 0) {
                // The entry is not in the list, so it is released by hand; this also takes back
                // the pair noted just above.
                free_call_site(nullptr, nullptr, 0, entry);
                return PWS_PASSED_UP(PWS_FN_FCMEvaluateFunctionCall, s);
            }
            // The new entry came back locked from TULSetByKey. Entering it in site gives it the
            // same lifetime as one that was found.
            site.list = f->callSites;
            site.value = entry;
        } else if (s != 0) {
            return s;
        }
        // From here the package works on the stored slot, so what it leaves there is seen by the
        // next call from this site. scratch stays NULL in this case and nothing is deleted after
        // the call.
        siteData = &static_cast<CallSiteEntry *>(site.value)->data;
    }
    if ((f->flags & FCI_FLAG_CHECK_ARGUMENTS) && (s = check_arguments(f, arguments, argumentCount)) != 0) return s;

    s = FunctionCallEvaluate(found.object, pkg.c_str(), fn.c_str(), f->id, callSite, command, form, node,
                             &f->globalData, siteData, arguments, argumentCount, resultNode);
    if (s != 0) return s == PWS_MSG_FL_FUNCTION_NOT_AVAILABLE ? s : PWS_PASSED_UP(PWS_FN_FCMEvaluateFunctionCall, s);
    // Without per-call-site data nothing outlives the call.
    if (scratch) PWSObject_DeleteObject(static_cast<PWSObject *>(scratch));
    return 0;
    }
    PWS_ENTRY_CATCH(PWS_FN_FCMEvaluateFunctionCall)
}

// Must be called while the node's address is still its own, before the memory can be reused. It
// has each function that holds data for the node free it.
void fl_forget_call_site(const ComputeNode *call) {
    if (g_siteCount.load(std::memory_order_relaxed) == 0) return;
    const auto key = reinterpret_cast<uintptr_t>(call);
    // Held over the whole loop. Destroying an entry calls free_call_site and through it
    // drop_call_site, which takes this lock again on the same thread; that is why the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> lock(g_sitesLock);
    // The lookup starts afresh each round because the release erases the current pair from the map
    // and so invalidates the iterator.
    for (auto found = g_sites.find(key); found != g_sites.end(); found = g_sites.find(key)) {
        FunctionEntry *f = found->second;
        // Freeing the entry releases its data (command 2) and drops it from g_sites.
        const int16_t s = TULDestroyByKey(f->callSites, 0, nullptr, key);
        // Without a successful destroy the callback may not have removed the pair, and the loop
        // would find it again forever. Dropping it here guarantees progress. An entry that is
        // simply absent is not worth a report.
        if (s != 0) {
            if (s != TE_MSG_NO_ENTRY) PWS_PASSED_UP(PWS_FN_FCIFreeFunctionInstanceEntry, s);
            drop_call_site(key, f);
        }
    }
}

// The manager's own records are keyed by object, package, function and call site, not by form, so
// only the arguments are checked.
int16_t PWS_FunctionCallManager_FCMReloadForm(PWSObject *manager, PWSObject *form) {
    if (!manager || !form) return PWS_BAD_ARGS(PWS_FN_FCMReloadForm);
    return 0;
}

// Answers whether one registered object serves the package in criteria[0] and, if given, the
// function in criteria[1]. The answer starts as no match, so a missing list, package or function
// simply returns 0. The list is taken without creating it, so asking leaves an object as it was.
int16_t FCMInterfaceCriteriaListener(PWSObject *handler, PWSObject *registered, uint32_t, int32_t, char **criteria,
                                     int32_t criteriaCount, uint32_t *score, int16_t *answer) {
    if (answer) *answer = PWX_MATCH_NONE;
    if (score) *score = 0;
    if (!handler || !registered || !answer) return PWS_BAD_ARGS(PWS_FN_FCMInterfaceCriteriaListener);
    if (!criteria || criteriaCount < 1 || !criteria[0]) return 0;
    PWSObject *registry = registry_of(handler);
    if (!registry) return PWS_PASSED_UP(PWS_FN_FCMInterfaceCriteriaListener, -1);
    HeldPackages held;
    int16_t s = take_packages(registry, registered, false, held, PWS_FN_FCMInterfaceCriteriaListener);
    if (s != 0 || !held.list) return s;
    HeldEntry pkg;
    s = pkg.take(held.list, criteria[0], 0, PWS_FN_FCMInterfaceCriteriaListener);
    if (s == TE_MSG_NO_ENTRY) return 0;
    if (s != 0) return s;
    // The score is the function's version: two objects with versions 2 and 3 of one function score
    // 2 and 3. A question about a package alone matches with score 0, since versions belong to
    // functions.
    uint32_t found = 0;
    if (criteriaCount > 1 && criteria[1]) {
        HeldEntry fn;
        s = fn.take(static_cast<PackageEntry *>(pkg.value)->functions, criteria[1], 0,
                    PWS_FN_FCMInterfaceCriteriaListener);
        if (s == TE_MSG_NO_ENTRY) return 0;
        if (s != 0) return s;
        found = static_cast<FunctionEntry *>(fn.value)->version;
    }
    *answer = PWX_MATCH_FULL;
    if (score) *score = found;
    return 0;
}
