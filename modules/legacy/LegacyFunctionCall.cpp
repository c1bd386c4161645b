/*
 * LegacyFunctionCall.cpp - the old function-call interface: an old-style extension
 * registers compute functions per context with an evaluate function (and optionally a
 * help function) of its own; the system reaches compute functions only through
 * com.zyr.xfdl.FunctionCall objects.  Each context becomes one such object, registered
 * with the registry under the function-call manager's criteria handler, whose two
 * methods call the context's old functions; each function is registered with the
 * manager.  Contexts, their objects and help tables live until the process ends.
 *
 * Only the first registration of a context sets its evaluate and help functions: the
 * object serves every function of the context through them.
 */
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "cp_mem.h"
#include "legacy/legacy_private.h"
#include "legacy_formcore_messages.h"
#include "legacy_names.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_err.h"
#include "tu_list.h"

namespace legacy {

namespace {

// Used both to allocate a context's object and to register it, so the two calls cannot name
// different interfaces.
constexpr const char *kFunctionCall = PWS_IFACE_FunctionCall;
constexpr uint32_t kImplementationVersion = PWS_VERSION_1_0;

// One entry of a list of this layer, taken locked; let go on every path.
struct Held {
    // A null entry means nothing is held. The context pointer is borrowed from the list and is
    // meant to be used only while the entry is held.
    TULList *list = nullptr;
    TULEntry *entry = nullptr;
    FunctionContext *context = nullptr;
    Held() = default;
    // A copy would carry the same entry and let the same lock go twice.
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    // Called explicitly where the status of letting go matters; the destructor covers early
    // returns and drops that status. The destructor also runs after an explicit call, so this
    // relies on TULReleaseEntryLock clearing entry through the pointer it is given.
    int16_t release() { return entry ? TULReleaseEntryLock(list, 0, &entry) : 0; }
    ~Held() { release(); }
};

// Look key up in list: 0 with the record held, 150 when it is not there (no report), or
// another failure after a report at fn.
int16_t take(TULList *list, uintptr_t key, uint32_t fn, Held &held) {
    // The comma expression reports first and then yields the status, so a list that was never
    // created gives a status different from a missing key.
    if (!list) return PWS_REPORT(TE_ERRORINFO, PWS_MSG_NO_GLOBAL_LIST, fn, PWS_MSG_CALL_FAILED), PWS_MSG_NO_GLOBAL_LIST;
    void *value = nullptr;
    held.list = list;
    int16_t s = TULGetByKey(list, 0, nullptr, key, &value, &held.entry);
    if (s != 0) {
        // Cleared so that the destructor does not try to let go of an entry that was never taken.
        held.entry = nullptr;
        // A missing key is not reported because callers answer it differently: registration
        // creates the context, deregistration counts it as done, and evaluation says the function
        // is not available.
        return s == PWS_MSG_NO_ENTRY ? s : PWS_PASSED_UP(fn, s);
    }
    held.context = static_cast<FunctionContext *>(value);
    // A key stored without a record is treated like a missing key. The entry is let go first, so
    // the caller gets nothing held.
    if (!held.context) return held.release(), PWS_MSG_NO_ENTRY;
    return 0;
}

// Frees the entry and its copied name but not the rows, which belong to whoever registered the
// table.
void free_help_entry(HelpEntry *entry) {
    if (!entry) return;
    cp_free(entry->name);
    cp_free(entry);
}

// Release the first help entry of context named name, leaving its slot empty.
void drop_help_entry(FunctionContext *context, const char *name) {
    // Dropped tables leave null slots behind, so each slot is tested before its name is compared.
    // A name that is not found changes nothing.
    for (int16_t i = 0; i < context->entryCount; ++i) {
        if (context->entries[i] && std::strcmp(context->entries[i]->name, name) == 0) {
            free_help_entry(context->entries[i]);
            context->entries[i] = nullptr;
            return;
        }
    }
}

// One row with a negative count, or a count above FCI_HELP_PARAMETERS, makes the whole table
// invalid. A count of zero rows passes.
bool counts_valid(const FCIHelpRecord *rows, int16_t count) {
    for (int16_t i = 0; i < count; ++i)
        if (rows[i].parameterCount < 0 || rows[i].parameterCount > FCI_HELP_PARAMETERS) return false;
    return true;
}

// A new context for context value key, its object registered with the registry and its
// record stored in both lists, the context list's entry held.  0, or a status after a
// report.
int16_t make_context(uintptr_t key, LegacyEvaluateFunction evaluate, LegacyHelpFunction help, Held &held) {
    State &st = state();
    auto *record = static_cast<FunctionContext *>(cp_malloc(sizeof(FunctionContext)));
    if (!record) return PWS_NO_MEMORY(PWS_FN_FCIRegisterFunction);
    // Zeroing gives the record an empty help table list: entries is null and entryCount is 0,
    // which is where FCIRegisterHelpTable starts growing it.
    std::memset(record, 0, sizeof *record);
    PWSObject *object = PWSObject_AllocateObject(kFunctionCall, PWS_VERSION_1_1, PWS_VEPV_PRIVATE, 0);
    if (!object) {
        cp_free(record);
        return PWS_PASSED_UP(PWS_FN_FCIRegisterFunction, -1);
    }
    // Both methods are set before the object is stored or registered, so it cannot be reached
    // through the registry without them. If the first call fails the second is skipped, and its
    // status is the one passed up.
    int16_t s = FunctionCall_SetObjectProc(object, reinterpret_cast<PWSProc>(&Legacy_FCIEvaluate),
                                           PWS_FN_FunctionCallEvaluate);
    if (s == 0)
        s = FunctionCall_SetObjectProc(object, reinterpret_cast<PWSProc>(&Legacy_FCIHelpFunction), PWS_FN_FunctionCallHelp);
    if (s != 0) {
        PWSObject_DeleteObject(object);
        cp_free(record);
        return PWS_PASSED_UP(PWS_FN_FCIRegisterFunction, s);
    }
    record->object = object;
    record->context = key;
    record->evaluate = evaluate;
    record->help = help;
    // The object's address is its key in the second list. Legacy_FCIEvaluate and
    // Legacy_FCIHelpFunction are handed the object alone and find the context's record through
    // this key.
    const auto objectKey = reinterpret_cast<uintptr_t>(object);
    // The new entry comes back in held, so the caller carries on with it just as if take had found
    // an existing context.
    if ((s = TULSetByKey(st.contexts, 0, nullptr, key, record, &held.entry)) != 0) {
        held.entry = nullptr;
        PWSObject_DeleteObject(object);
        cp_free(record);
        return PWS_PASSED_UP(PWS_FN_FCIRegisterFunction, s);
    }
    held.list = st.contexts;
    held.context = record;
    // Until the object is registered the context is not usable: a failure from here on
    // takes it out of both lists again.
    auto undo = [&]() {
        // The status is ignored because undo also runs when storing under this key is the step
        // that failed. The record is in both lists, so both keys are removed before the record is
        // freed at the end; freeing it earlier would leave a list pointing at released memory.
        TULDestroyByKey(st.objects, 0, nullptr, objectKey);
        held.release();
        TULDestroyByKey(st.contexts, 0, nullptr, key);
        // The caller still owns held after a failure, so the pointer to the record about to be
        // freed is cleared.
        held.context = nullptr;
        PWSObject_DeleteObject(object);
        cp_free(record);
    };
    if ((s = TULSetByKey(st.objects, 0, nullptr, objectKey, record, nullptr)) != 0) {
        undo();
        return PWS_PASSED_UP(PWS_FN_FCIRegisterFunction, s);
    }
    // Fetched only after both lists hold the record. Without a handler there is no status to pass
    // on, so the failure is reported with 0 and answered with -1.
    PWSObject *handler = FCMGetDefaultListener();
    if (!handler) {
        undo();
        return PWS_PASSED_UP(PWS_FN_FCIRegisterFunction, 0), -1;
    }
    // No literal criteria: a lookup by package and function asks the manager's handler,
    // which knows the functions registered for this object.
    s = PWXRegisterInterface(st.registry, object, kFunctionCall, PWS_VERSION_1_1, PWS_VERSION_1_1,
                             kImplementationVersion, 0, nullptr, 0, handler);
    if (s != 0) {
        undo();
        return PWS_PASSED_UP(PWS_FN_FCIRegisterFunction, s);
    }
    return 0;
}

}  // namespace

// Must succeed before contexts are registered or looked up, since take fails on a null list. It
// can be called again: a list that exists is kept, so a call after a partial failure creates just
// the missing one.
int16_t Legacy_FCIInitialize(void) {
    State &st = state();
    if (!st.contexts && !(st.contexts = TULCreateHash(0, nullptr, TULStringKeyHash)))
        return PWS_PASSED_UP(PWS_FN_Legacy_FCIInitialize, 0), -1;
    if (!st.objects && !(st.objects = TULCreateHash(0, nullptr, TULStringKeyHash)))
        return PWS_PASSED_UP(PWS_FN_Legacy_FCIInitialize, 0), -1;
    return 0;
}

// Finds or creates the context, then registers the function with the manager under the context's
// object. The context's entry stays held until the manager has answered.
int16_t FCIRegisterFunction(uintptr_t context, const char *package, const char *function, uint32_t functionId,
                            LegacyEvaluateFunction evaluate, uint32_t flags, const char *argumentSpec,
                            uint32_t version, const char *description, LegacyHelpFunction help) {
    if (!package || !function) return PWS_BAD_ARGS(PWS_FN_FCIRegisterFunction);
    Held held;
    int16_t s = take(state().contexts, context, PWS_FN_FCIRegisterFunction, held);
    if (s == PWS_MSG_NO_ENTRY) {
        // An evaluate function is required only when the context is new; a later registration may
        // pass null because its value is not used. This check is also why Legacy_FCIEvaluate can
        // call c->evaluate without testing it.
        if (!evaluate) return PWS_BAD_ARGS(PWS_FN_FCIRegisterFunction);
        if ((s = make_context(context, evaluate, help, held)) != 0) return s;
    } else if (s != 0) {
        return s;
    }
    s = FCMRegisterFunctionCall(held.context->object, package, function, functionId, flags, argumentSpec, version,
                                description);
    // The context stays even if it was created by this call and the manager refused the function.
    // A later registration then finds it, with the evaluate and help functions given here.
    if (s != 0) return PWS_PASSED_UP(PWS_FN_FCIRegisterFunction, s);
    return held.release();
}

int16_t FCIDeregisterFunction(uintptr_t context, const char *package, const char *function, void *fourth) {
    // The fourth argument must not be null, but its value is not used otherwise.
    if (!package || !function || !fourth) return PWS_BAD_ARGS(PWS_FN_FCIDeregisterFunction);
    Held held;
    int16_t s = take(state().contexts, context, PWS_FN_FCIDeregisterFunction, held);
    // An unknown context has no functions to remove, so this counts as success.
    if (s == PWS_MSG_NO_ENTRY) return 0;
    if (s != 0) return s;
    // The object, its registration and the context stay.
    if ((s = FCMDeregisterFunctionCall(held.context->object, package, function)) != 0)
        return PWS_PASSED_UP(PWS_FN_FCIDeregisterFunction, s);
    return held.release();
}

int16_t FCIBulkRegisterFunction(uintptr_t context, const char *package, LegacyEvaluateFunction evaluate,
                                LegacyHelpFunction help, const FCIFunctionDescriptor *rows, int32_t count) {
    // A context value of 0 is refused here, although FCIRegisterFunction itself accepts it.
    if (!context || !package || !rows || count < 1) return PWS_BAD_ARGS(PWS_FN_FCIBulkRegisterFunction);
    for (int32_t i = 0; i < count; ++i) {
        const FCIFunctionDescriptor &row = rows[i];
        // Each row takes and lets go of the context on its own. For a new context the first row
        // creates it, and the following rows find it. If row 2 of 5 fails, rows 0 and 1 remain
        // registered and rows 3 and 4 are not tried.
        int16_t s = FCIRegisterFunction(context, package, reinterpret_cast<const char *>(row.name),
                                        static_cast<uint32_t>(row.functionId), evaluate,
                                        static_cast<uint32_t>(row.flags), reinterpret_cast<const char *>(row.arguments),
                                        static_cast<uint32_t>(row.version),
                                        reinterpret_cast<const char *>(row.description), help);
        // The rows before it stay registered.
        if (s != 0) return PWS_PASSED_UP(PWS_FN_FCIBulkRegisterFunction, s);
    }
    return 0;
}

int16_t FCIGetPackageList(char ***packages, int16_t *count) {
    // The manager counts in 32 bits and the old interface in 16, so the count goes through a
    // local. When the caller gives no count pointer, the manager is given none either.
    int32_t n = 0;
    int16_t s = FCMGetFunctionCallPackageList(packages, count ? &n : nullptr);
    // Written whatever the status is; it is 0 if the manager left n alone. The status is returned
    // without a report of its own.
    if (count) *count = static_cast<int16_t>(n);
    return s;
}

int16_t FCIGetFunctionList(const char *package, char ***functions, int16_t *count) {
    // Same handling of the count as in FCIGetPackageList, here for the functions of one package.
    int32_t n = 0;
    int16_t s = FCMGetFunctionCallList(package, functions, count ? &n : nullptr);
    if (count) *count = static_cast<int16_t>(n);
    return s;
}

int16_t FCIGetFunctionHelp(const char *package, const char *function, uint32_t *version, char **text,
                           char **description, char **example, char ***parameterNames, char ***parameterTexts,
                           int16_t **parameterFlags, int16_t *count, char **returnText, int16_t *returnFlags) {
    // The manager gives a separate count for each list. A count is requested only together with
    // its list, so the others stay 0 and must be kept out of the comparison below.
    int32_t names = 0, texts = 0, flags = 0;
    int16_t s = FCMGetFunctionCallHelp(package, function, nullptr, version, text, description, example,
                                       parameterNames, parameterNames ? &names : nullptr, parameterTexts,
                                       parameterTexts ? &texts : nullptr, parameterFlags,
                                       parameterFlags ? &flags : nullptr, returnText, returnFlags);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_FCIGetFunctionHelp, s);
    // The old interface has one count for the three lists: those asked for must agree.
    int32_t common = -1;
    bool agree = true;
    // Compares each requested list with the one requested before it. With 3 names, 3 texts and no
    // flags requested, common ends as 3 and the lists agree; with 3 names and 2 flags, agree
    // becomes false and stays so.
    for (auto [asked, n] : {std::pair<bool, int32_t>{parameterNames != nullptr, names},
                            std::pair<bool, int32_t>{parameterTexts != nullptr, texts},
                            std::pair<bool, int32_t>{parameterFlags != nullptr, flags}}) {
        if (!asked) continue;
        if (common >= 0 && common != n) agree = false;
        common = n;
    }
    if (!agree) {
        // Lists the caller cannot size are not handed over.
        if (parameterNames) cp_freelist(parameterNames, names);
        if (parameterTexts) cp_freelist(parameterTexts, texts);
        if (parameterFlags) {
            cp_free(*parameterFlags);
            *parameterFlags = nullptr;
        }
        return PWS_FAIL(PWS_FN_FCIGetFunctionHelp, PWS_MSG_CALL_FAILED);
    }
    // common is still -1 when none of the three lists was requested, and the caller then gets 0.
    if (count) *count = static_cast<int16_t>(common < 0 ? 0 : common);
    return 0;
}

int16_t FCIRegisterHelpTable(uintptr_t context, const char *name, const FCIHelpRecord *rows, int16_t count) {
    if (!context || !name || count < 0) return PWS_BAD_ARGS(PWS_FN_FCIRegisterHelpTable);
    // An empty table is accepted without effect: a table already registered under this name stays
    // in place.
    if (!rows || count == 0) return 0;
    // A row describing more parameters than a row holds would be read past its end.
    if (!counts_valid(rows, count)) return PWS_BAD_ARGS(PWS_FN_FCIRegisterHelpTable);
    Held held;
    int16_t s = take(state().contexts, context, PWS_FN_FCIRegisterHelpTable, held);
    // Tables are kept in the context's record, so a function must have been registered for the
    // context first. For an unknown context the call succeeds but stores nothing.
    if (s == PWS_MSG_NO_ENTRY) return 0;
    if (s != 0) return s;
    FunctionContext *c = held.context;
    // A name registered again moves to a new last slot; slots are never compacted.
    drop_help_entry(c, name);
    // Grows by one slot per registration. With entryCount 2 there is room for 3 pointers
    // afterwards, and the new table goes into index 2. On failure c->entries keeps its old value
    // and entryCount is unchanged.
    auto **grown = static_cast<HelpEntry **>(cp_realloc(c->entries, (c->entryCount + 1) * sizeof(HelpEntry *), 0));
    if (!grown) return PWS_NO_MEMORY(PWS_FN_FCIRegisterHelpTable);
    c->entries = grown;
    // The slot is counted while still null, so if an allocation below fails the list remains
    // valid: the searches skip null slots.
    c->entries[c->entryCount++] = nullptr;
    auto *entry = static_cast<HelpEntry *>(cp_malloc(sizeof(HelpEntry)));
    char *copy = cp_strdup(name);
    if (!entry || !copy) {
        PWS_NO_MEMORY(PWS_FN_FCIRegisterHelpTable);
        cp_free(entry);
        cp_free(copy);
        return -1;
    }
    entry->name = copy;
    // The rows are not copied. The caller must keep them in place for as long as the table is
    // registered, because FCIDefaultHelpFunction reads them at each request.
    entry->rows = rows;
    entry->count = count;
    c->entries[c->entryCount - 1] = entry;
    return held.release();
}

int16_t FCIDeregisterHelpTable(uintptr_t context, const char *name, void *, void *) {
    if (!context || !name) return PWS_BAD_ARGS(PWS_FN_FCIDeregisterHelpTable);
    Held held;
    int16_t s = take(state().contexts, context, PWS_FN_FCIDeregisterHelpTable, held);
    if (s == PWS_MSG_NO_ENTRY) return 0;
    if (s != 0) return s;
    FunctionContext *c = held.context;
    // Removing a name that has no table is not an error; the call still answers 0 if letting go
    // succeeds.
    drop_help_entry(c, name);
    return held.release();
}

// Answers a help request from the context's tables. Its parameters match the call
// Legacy_FCIHelpFunction makes through c->help, so it can be given as a context's help function.
// The table is found by package name and the row by function id.
int16_t FCIDefaultHelpFunction(uintptr_t context, const char *package, const char *function, uint32_t functionId,
                               uintptr_t *, char **, char **description, char **example, char ***parameterNames,
                               char ***parameterTexts, int16_t **parameterFlags, int16_t *count, char **returnText,
                               int16_t *returnFlags) {
    if (!context || !package || !function) return PWS_BAD_ARGS(PWS_FN_FCIDefaultHelpFunction);
    Held held;
    int16_t s = take(state().contexts, context, PWS_FN_FCIDefaultHelpFunction, held);
    if (s == PWS_MSG_NO_ENTRY) return PWS_MSG_FL_FUNCTION_NOT_AVAILABLE;
    if (s != 0) return s;
    const FunctionContext *c = held.context;
    // A table is found when the name it was registered under equals the package. The search stops
    // at the first match.
    const HelpEntry *entry = nullptr;
    for (int16_t i = 0; i < c->entryCount && !entry; ++i)
        if (c->entries[i] && std::strcmp(c->entries[i]->name, package) == 0) entry = c->entries[i];
    // Without a table for the package the answer is success and the caller's outputs are left
    // untouched. The same holds when no row has the id.
    if (!entry) return held.release();
    for (int16_t r = 0; r < entry->count; ++r) {
        const FCIHelpRecord &row = entry->rows[r];
        if (row.id != functionId) continue;
        // The rows still belong to the caller and may have changed since counts_valid saw them, so
        // the count is limited again: -1 becomes 0, and FCI_HELP_PARAMETERS + 1 becomes
        // FCI_HELP_PARAMETERS. This keeps the loop below within row.parameters.
        const int16_t n = row.parameterCount < 0 ? 0 : row.parameterCount > FCI_HELP_PARAMETERS ? FCI_HELP_PARAMETERS
                                                                                                 : row.parameterCount;
        char *newDescription = nullptr, *newExample = nullptr, *newReturn = nullptr;
        char **names = nullptr, **texts = nullptr;
        int16_t *flags = nullptr;
        // New values are built in locals and handed over once every copy has succeeded. After a
        // failure ok stays false, later allocations are skipped and their pointers stay null.
        bool ok = true;
        if (description) ok = ok && (newDescription = cp_strdup(row.description));
        if (example) ok = ok && (newExample = cp_strdup(row.example));
        if (returnText) ok = ok && (newReturn = cp_strdup(row.returnText));
        if (n > 0) {
            if (parameterNames) ok = ok && (names = static_cast<char **>(cp_malloc(n * sizeof(char *))));
            if (parameterTexts) ok = ok && (texts = static_cast<char **>(cp_malloc(n * sizeof(char *))));
            if (parameterFlags) ok = ok && (flags = static_cast<int16_t *>(cp_malloc(n * sizeof(int16_t))));
            // Cleared before filling so that, if a copy fails halfway, cp_freelist meets null in
            // the unfilled places instead of stray pointers.
            if (names) std::memset(names, 0, n * sizeof(char *));
            if (texts) std::memset(texts, 0, n * sizeof(char *));
            for (int16_t k = 0; ok && k < n; ++k) {
                if (names) ok = (names[k] = cp_strdup(row.parameters[k].name)) != nullptr;
                if (ok && texts) ok = (texts[k] = cp_strdup(row.parameters[k].text)) != nullptr;
                if (flags) flags[k] = row.parameters[k].flags;
            }
        }
        // Releases just this row's copies. The caller's outputs are untouched by this row and keep
        // what they held before it.
        if (!ok) {
            PWS_NO_MEMORY(PWS_FN_FCIDefaultHelpFunction);
            cp_free(newDescription);
            cp_free(newExample);
            cp_free(newReturn);
            if (names) cp_freelist(&names, n);
            if (texts) cp_freelist(&texts, n);
            cp_free(flags);
            return -1;
        }
        // A later row of the same id replaces what an earlier one gave.
        if (description) cp_free(*description), *description = newDescription;
        // The old value is freed before it is replaced, so the caller must start with null or a
        // string that cp_free may release, not with an uninitialised pointer.
        if (example) cp_free(*example), *example = newExample;
        if (returnText) cp_free(*returnText), *returnText = newReturn;
        if (returnFlags) *returnFlags = row.returnFlags;
        // With n equal to 0 the count is set but the three list outputs are not written, so a
        // caller should go by the count before reading them.
        if (count) *count = n;
        if (n > 0) {
            if (parameterNames) *parameterNames = names;
            if (parameterTexts) *parameterTexts = texts;
            if (parameterFlags) *parameterFlags = flags;
        }
    }
    return held.release();
}

// The evaluate method of each context's object. It translates the object back to its context value
// and the data objects to plain words, then calls the context's old evaluate function with the
// entry still held.
int16_t Legacy_FCIEvaluate(PWSObject *object, const char *package, const char *function, uint32_t functionId,
                           PWSObject *callSite, int32_t command, PWSObject *form, PWSObject *node, void **functionData,
                           void **callSiteData, PWSObject **arguments, int32_t argumentCount, PWSObject *result) {
    Held held;
    int16_t s = take(state().objects, reinterpret_cast<uintptr_t>(object), PWS_FN_Legacy_FCIEvaluate, held);
    if (s == PWS_MSG_NO_ENTRY) return PWS_MSG_FL_FUNCTION_NOT_AVAILABLE;
    if (s != 0) return s;
    // The data words an old function sees: the raw pointers of the data objects, or 0
    // where there is no object (what it stores there is then dropped).
    PWSObject *holders[2] = {functionData ? static_cast<PWSObject *>(*functionData) : nullptr,
                             callSiteData ? static_cast<PWSObject *>(*callSiteData) : nullptr};
    // The old function is given the address of a word in either case. If functionData is null and
    // it stores 7 in the first word, the 7 stays in this local and is lost on return.
    uintptr_t words[2] = {0, 0};
    // Both words are read before the call, so a failure here means that the old function has not
    // run. The destructor lets go of the entry.
    for (int i = 0; i < 2; ++i)
        if (holders[i] && (s = PWUDGetRaw(holders[i], &words[i])) != 0)
            return PWS_PASSED_UP(PWS_FN_Legacy_FCIEvaluate, s);
    const FunctionContext *c = held.context;
    int16_t answer = c->evaluate(c->context, package, function, functionId, callSite, command, form, node, &words[0],
                                 &words[1], arguments, argumentCount, result);
    // The words are written back whatever the old function answered, so data it stored or cleared
    // before failing is kept. A failure to write them takes the place of its answer.
    for (int i = 0; i < 2; ++i)
        if (holders[i] && (s = PWUDSetRaw(holders[i], words[i])) != 0)
            return PWS_PASSED_UP(PWS_FN_Legacy_FCIEvaluate, s);
    // Let go explicitly so that a failure can be reported; it too replaces the old function's
    // answer.
    if ((s = held.release()) != 0) return PWS_PASSED_UP(PWS_FN_Legacy_FCIEvaluate, s);
    return answer;
}

int16_t Legacy_FCIHelpFunction(PWSObject *object, const char *package, const char *function, uint32_t functionId,
                               void **functionData, char **text, char **description, char **example,
                               char ***parameterNames, int32_t *parameterNameCount, char ***parameterTexts,
                               int32_t *parameterTextCount, int16_t **parameterFlags, int32_t *parameterFlagCount,
                               char **returnText, int16_t *returnFlags) {
    Held held;
    int16_t s = take(state().objects, reinterpret_cast<uintptr_t>(object), PWS_FN_Legacy_FCIHelpFunction, held);
    if (s == PWS_MSG_NO_ENTRY) return PWS_MSG_FL_FUNCTION_NOT_AVAILABLE;
    if (s != 0) return s;
    const FunctionContext *c = held.context;
    // A context without a help function answers success and leaves the outputs, including the
    // three counts, as they were.
    if (!c->help) return held.release();
    // Help has function data but no call-site data, so one word is carried to the old function and
    // back instead of two.
    PWSObject *holder = functionData ? static_cast<PWSObject *>(*functionData) : nullptr;
    uintptr_t word = 0;
    if (holder && (s = PWUDGetRaw(holder, &word)) != 0) return PWS_PASSED_UP(PWS_FN_Legacy_FCIHelpFunction, s);
    int16_t count = 0;
    int16_t answer = c->help(c->context, package, function, functionId, &word, text, description, example,
                             parameterNames, parameterTexts, parameterFlags, &count, returnText, returnFlags);
    // The old function gives one count for its three lists, so the same number goes to each count
    // requested: a count of 3 is written as 3 names, 3 texts and 3 flags. It is 0 if the old
    // function did not set it, and it is written even when the answer is a failure.
    for (int32_t *out : {parameterNameCount, parameterTextCount, parameterFlagCount})
        if (out) *out = count;
    if (holder && (s = PWUDSetRaw(holder, word)) != 0) return PWS_PASSED_UP(PWS_FN_Legacy_FCIHelpFunction, s);
    if ((s = held.release()) != 0) return PWS_PASSED_UP(PWS_FN_Legacy_FCIHelpFunction, s);
    return answer;
}

}  // namespace legacy
