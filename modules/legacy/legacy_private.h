/*
 * legacy_private.h - the compatibility module's own functions and process state.
 *
 * The module lets extensions written for the previous extension interface run: it
 * finds and loads them, hands each the old interface object (legacy_api.h), keeps a
 * registry of them, and turns their compute packages into com.zyr.xfdl.FunctionCall
 * objects.  Its functions live in namespace legacy: several are named like the core's
 * functions they stand in for (PWXInitialize, PWXScanForExtensions), which the client
 * layer also offers under those names.
 */
#ifndef LEGACY_PRIVATE_H
#define LEGACY_PRIVATE_H

#include <stdint.h>

#include "legacy/legacy_api.h"
#include "pwx_object.h"
#include "tu_list.h"
#include "tu_thread.h"

namespace legacy {

// Everything the module builds lives until the process ends.
struct State {
    PWSObject *registry = nullptr;  // handed in at the module's start
    LegacyApi *api = nullptr;  // built once by PWXInitialize
    LegacyApiExtTable *ext = nullptr;
    TUMutex mutex{};                // guards lastId
    TULList *extensions = nullptr;  // id -> ExtensionRecord
    uint32_t lastId = 0;
    TULList *contexts = nullptr;  // context value -> FunctionContext
    TULList *objects = nullptr;   // FunctionCall object address -> the same FunctionContext
};
State &state();

// ---- start-up and loading ----

// The module's start: the registry goes to the client layer, then the listener for 24003.
int16_t LegacyExtensionInit(PWSObject *extension, PWSObject *registry);
int16_t Legacy_OnStartup(PWSObject *listener, PWSObject *event);
int16_t PWXInitialize(void);
int16_t PWXInitializeAutoExtensions(void);
int16_t PWXScanForExtensions(const char *folder, int16_t mode);
int16_t Legacy_LoadExtension(PWXExtensionInitFunction entry, void *module, const char *fileName);

// ---- the old interface object ----

int16_t Legacy_FillApi(LegacyApi *api, LegacyApiExtTable *ext);

// ---- the old extension registry ----

struct ExtensionRecord {
    uint32_t id;
    TULList *shutdown;  // LegacyShutdownFunction addresses, or none
    uintptr_t first;
    uintptr_t second;
    char *name;
    char *description;
    uintptr_t userData;
    int16_t registered;  // -1 from loading until the extension registers, then 0
    void *module;
    const void *owner;  // where the extension's code is loaded: only it may deregister the id
};

int16_t Legacy_NewExtensionId(uint32_t *id);
void Legacy_FreeExtensionRecord(TULList *list, const char *keyText, uintptr_t intKey, void *value);
int16_t Legacy_AddShutdownFunction(uint32_t id, LegacyShutdownFunction function);
int16_t Legacy_RemoveShutdownFunction(uint32_t id, LegacyShutdownFunction function);
int16_t Legacy_RegisterExtension(uint32_t id, uintptr_t ignored, uintptr_t first, uintptr_t second, const char *name,
                                 const char *description, uintptr_t userData);
int16_t Legacy_DeregisterExtension(uint32_t id);
int16_t Legacy_GetExtensionList(char ***names, char ***descriptions, uintptr_t **firsts, uintptr_t **seconds,
                                uint32_t **ids, int32_t *count);
int16_t Legacy_GetExtensionUserData(uint32_t id, uintptr_t *userData);
int16_t Legacy_SetExtensionUserData(uint32_t id, uintptr_t userData);

// ---- the old function-call interface ----

struct HelpEntry {
    char *name;
    const FCIHelpRecord *rows;  // the extension's own rows, not copied
    int16_t count;
};

struct FunctionContext {
    PWSObject *object;
    uintptr_t context;
    LegacyEvaluateFunction evaluate;
    LegacyHelpFunction help;
    HelpEntry **entries;  // a slot may be empty
    int16_t entryCount;
};

int16_t Legacy_FCIInitialize(void);
int16_t Legacy_FCIEvaluate(PWSObject *object, const char *package, const char *function, uint32_t functionId,
                           PWSObject *callSite, int32_t command, PWSObject *form, PWSObject *node, void **functionData,
                           void **callSiteData, PWSObject **arguments, int32_t argumentCount, PWSObject *result);
int16_t Legacy_FCIHelpFunction(PWSObject *object, const char *package, const char *function, uint32_t functionId,
                               void **functionData, char **text, char **description, char **example,
                               char ***parameterNames, int32_t *parameterNameCount, char ***parameterTexts,
                               int32_t *parameterTextCount, int16_t **parameterFlags, int32_t *parameterFlagCount,
                               char **returnText, int16_t *returnFlags);

int16_t FCIRegisterFunction(uintptr_t context, const char *package, const char *function, uint32_t functionId,
                            LegacyEvaluateFunction evaluate, uint32_t flags, const char *argumentSpec,
                            uint32_t version, const char *description, LegacyHelpFunction help);
int16_t FCIDeregisterFunction(uintptr_t context, const char *package, const char *function, void *fourth);
int16_t FCIBulkRegisterFunction(uintptr_t context, const char *package, LegacyEvaluateFunction evaluate,
                                LegacyHelpFunction help, const FCIFunctionDescriptor *rows, int32_t count);
int16_t FCIGetPackageList(char ***packages, int16_t *count);
int16_t FCIGetFunctionList(const char *package, char ***functions, int16_t *count);
int16_t FCIGetFunctionHelp(const char *package, const char *function, uint32_t *version, char **text,
                           char **description, char **example, char ***parameterNames, char ***parameterTexts,
                           int16_t **parameterFlags, int16_t *count, char **returnText, int16_t *returnFlags);
int16_t FCIDefaultHelpFunction(uintptr_t context, const char *package, const char *function, uint32_t functionId,
                               uintptr_t *functionData, char **text, char **description, char **example,
                               char ***parameterNames, char ***parameterTexts, int16_t **parameterFlags,
                               int16_t *count, char **returnText, int16_t *returnFlags);
int16_t FCIRegisterHelpTable(uintptr_t context, const char *name, const FCIHelpRecord *rows, int16_t count);
int16_t FCIDeregisterHelpTable(uintptr_t context, const char *name, void *third, void *fourth);

}  // namespace legacy

#endif
