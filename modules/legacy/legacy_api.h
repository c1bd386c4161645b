/*
 * legacy_api.h - the previous extension interface (version 3.4) as an old-style
 * extension built for this system sees it: the interface object LegacyApi that its
 * PWXExtensionInit receives, the extended table behind it, the records and function
 * types of the old function-call interface and extension registry, and the slot
 * numbers by name (legacy_api_slots.h, generated from the module's slot table).
 *
 * Every word that can hold an address is pointer-sized here: the 32-bit layout of the
 * old interface cannot carry 64-bit addresses.  Contexts, extension values and user
 * data are pointer-sized for the same reason.  Slots are reached by the name of their
 * function, never by a byte offset:
 *
 *     LegacyApi *api = ...;                       // handed to PWXExtensionInit
 *     size_t n = ((size_t (*)(const char *))LEGACY_A(api, cp_strlen))("text");
 *     LEGACY_CALL(api, A, Legacy_RegisterExtension)(id, 0, 0, 0, "name", NULL, 0);
 *
 * A NULL slot is a function this system no longer provides; it must not be called.
 */
#ifndef LEGACY_API_H
#define LEGACY_API_H

#include <stdint.h>

#include "legacy_api_slots.h"
#include "pwx_object.h"
#include "ufl_core.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The version word of the interface object: 3.4.0 in the system's version encoding. */
#define LEGACY_API_VERSION 0x03040000u

typedef void (*LegacyProc)(void);

typedef struct LegacyApiExtTable {
    LegacyProc slots[LEGACY_API_B_SLOTS];
} LegacyApiExtTable;

typedef struct LegacyApi {
    uintptr_t errorSystem; /* the error system to pass to the error functions: 0, the default */
    uintptr_t version;     /* LEGACY_API_VERSION */
    LegacyApiExtTable *ext;
    LegacyProc slots[LEGACY_API_A_SLOTS];
} LegacyApi;

/* A slot by the name of its function (NULL for a function no longer provided). */
#define LEGACY_A(api, name) ((api)->slots[LEGACY_A_##name])
#define LEGACY_B(api, name) ((api)->ext->slots[LEGACY_B_##name])
/* A slot of the module's own entries, typed: LEGACY_CALL(api, A, FCIRegisterFunction)(...). */
#define LEGACY_CALL(api, table, name) ((LegacyFn_##name)LEGACY_##table(api, name))

/* ---- the extension's entry point ---- */

/* Exported by an old-style extension as "PWXExtensionInit": its id and the interface
 * object; 0 on success.  It must register itself (Legacy_RegisterExtension) during the
 * call, or its record is dropped again. */
typedef int16_t (*PWXExtensionInitFunction)(uint32_t id, LegacyApi *api);

/* ---- the old function-call interface ---- */

/* One help row of a function package. */
typedef struct FCIHelpParameter {
    const char *name;
    const char *text;
    int16_t flags;
} FCIHelpParameter;

#define FCI_HELP_PARAMETERS 8

typedef struct FCIHelpRecord {
    uint32_t id;
    const char *description;
    const char *example;
    int16_t parameterCount; /* 0 to FCI_HELP_PARAMETERS */
    FCIHelpParameter parameters[FCI_HELP_PARAMETERS];
    const char *returnText;
    int16_t returnFlags;
} FCIHelpRecord;

/* A row of a bulk registration is the system's FCIFunctionDescriptor (ufl_core.h). */

/* An old package's evaluate function: its context value, the call as the function-call
 * manager makes it, and the addresses of the function's and the call site's data words
 * (what it stores there is kept for the next call when the manager holds data objects). */
typedef int16_t (*LegacyEvaluateFunction)(uintptr_t context, const char *package, const char *function,
                                          uint32_t functionId, PWSObject *callSite, int32_t command, PWSObject *form,
                                          PWSObject *node, uintptr_t *functionData, uintptr_t *callSiteData,
                                          PWSObject **arguments, int32_t argumentCount, PWSObject *result);
/* An old package's help function: one count for the three parameter lists. */
typedef int16_t (*LegacyHelpFunction)(uintptr_t context, const char *package, const char *function,
                                      uint32_t functionId, uintptr_t *functionData, char **text, char **description,
                                      char **example, char ***parameterNames, char ***parameterTexts,
                                      int16_t **parameterFlags, int16_t *count, char **returnText,
                                      int16_t *returnFlags);

typedef int16_t (*LegacyFn_FCIRegisterFunction)(uintptr_t context, const char *package, const char *function,
                                                uint32_t functionId, LegacyEvaluateFunction evaluate, uint32_t flags,
                                                const char *argumentSpec, uint32_t version, const char *description,
                                                LegacyHelpFunction help);
typedef int16_t (*LegacyFn_FCIDeregisterFunction)(uintptr_t context, const char *package, const char *function,
                                                  void *fourth);
typedef int16_t (*LegacyFn_FCIBulkRegisterFunction)(uintptr_t context, const char *package,
                                                    LegacyEvaluateFunction evaluate, LegacyHelpFunction help,
                                                    const FCIFunctionDescriptor *rows, int32_t count);
typedef int16_t (*LegacyFn_FCIGetPackageList)(char ***packages, int16_t *count);
typedef int16_t (*LegacyFn_FCIGetFunctionList)(const char *package, char ***functions, int16_t *count);
typedef int16_t (*LegacyFn_FCIGetFunctionHelp)(const char *package, const char *function, uint32_t *version,
                                               char **text, char **description, char **example,
                                               char ***parameterNames, char ***parameterTexts,
                                               int16_t **parameterFlags, int16_t *count, char **returnText,
                                               int16_t *returnFlags);
typedef LegacyHelpFunction LegacyFn_FCIDefaultHelpFunction;
typedef int16_t (*LegacyFn_FCIRegisterHelpTable)(uintptr_t context, const char *name, const FCIHelpRecord *rows,
                                                 int16_t count);
typedef int16_t (*LegacyFn_FCIDeregisterHelpTable)(uintptr_t context, const char *name, void *third, void *fourth);

/* ---- the old extension registry ---- */

/* Run when the extension's record is destroyed: its id and the address of its user data. */
typedef int16_t (*LegacyShutdownFunction)(uint32_t id, uintptr_t *userData);

typedef int16_t (*LegacyFn_Legacy_AddShutdownFunction)(uint32_t id, LegacyShutdownFunction function);
typedef int16_t (*LegacyFn_Legacy_RemoveShutdownFunction)(uint32_t id, LegacyShutdownFunction function);
typedef int16_t (*LegacyFn_Legacy_RegisterExtension)(uint32_t id, uintptr_t ignored, uintptr_t first,
                                                     uintptr_t second, const char *name, const char *description,
                                                     uintptr_t userData);
typedef int16_t (*LegacyFn_Legacy_DeregisterExtension)(uint32_t id);
/* Each of the first five outputs is optional; the arrays and texts are the caller's
 * (cp_freelist for the two text arrays, cp_free for the others). */
typedef int16_t (*LegacyFn_Legacy_GetExtensionList)(char ***names, char ***descriptions, uintptr_t **firsts,
                                                    uintptr_t **seconds, uint32_t **ids, int32_t *count);
typedef int16_t (*LegacyFn_Legacy_GetExtensionUserData)(uint32_t id, uintptr_t *userData);
typedef int16_t (*LegacyFn_Legacy_SetExtensionUserData)(uint32_t id, uintptr_t userData);

/* ---- loading ---- */

/* mode 0 or 1: the folder and its sub-folders; -1: the folder alone. */
typedef int16_t (*LegacyFn_PWXScanForExtensions)(const char *folder, int16_t mode);
typedef int16_t (*LegacyFn_Legacy_LoadExtension)(PWXExtensionInitFunction entry, void *module,
                                                 const char *fileName);

/* ---- the three entries whose call differs from today's function ---- */

/* The argument count is 16 bits. */
typedef int16_t (*LegacyFn_FCMEvaluateFunctionCall)(const char *package, const char *function, PWSObject *callSite,
                                                    int32_t command, PWSObject *form, PWSObject *node,
                                                    PWSObject **arguments, int16_t argumentCount,
                                                    PWSObject *result);
/* No verification-result output. */
typedef int16_t (*LegacyFn_UFLVerifySignatureAndLock)(PWSObject *node, PWSObject *signature, char **text,
                                                      int16_t quiet, int16_t noLock, int16_t *message);
/* Answers the verification status (16 bits), or -1 when the description cannot be made. */
typedef int16_t (*LegacyFn_UFLGetSignatureDemographics)(PWSObject *node, PWSObject *signature, int16_t quiet,
                                                        char **text);

#ifdef __cplusplus
}
#endif

#endif
