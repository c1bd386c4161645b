/*
 * PAStartup.cpp - start-up of the print decorations module and its nine compute
 * functions.  At start-up it adds the functions to the compute package "viewer",
 * registers a com.zyr.viewer.printing.PrintAdorner object and enters it, through a
 * voting member, into the elections on that topic.
 *
 * The functions compute nothing: each answers a placeholder tag, which a form puts
 * into its header and footer texts and which the print run replaces sheet by sheet.
 * What earlier steps registered stays registered when a later one fails.
 *
 * The registrations wait for the event that the system modules are loaded: they need
 * the form library's classes and function-call manager, and the scan takes the
 * system folder in byte order, where "PrintAdorner.pwx" comes before "formcore.pwx".
 */
#include <cerrno>
#include <cstring>

#include "PrintAdorner_names.h"
#include "core_slots.h"
#include "pa_formcore_messages.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "PrintAdorner/pa_private.h"
#include "tess_err.h"
#include "tess_glbl.h"

extern const TGStaticRow PrintAdorner_strings[];
extern const int32_t PrintAdorner_string_count;

namespace printadorner {

const char *const kTags[kTagCount] = {
    "#SpecialTimeIDTag#",          "#SpecialDateIDTag#",         "#SpecialFormPageIDTag#",
    "#SpecialTotalFormPageIDTag#", "#SpecialSheetIDTag#",        "#SpecialPageSheetIDTag#",
    "#SpecialTotalPageSheetID#",   "#SpecialActualTotalFormID#", "#SpecialActualFormID#",
};

namespace {

constexpr const char *kPackage = "viewer";
constexpr const char *kTopic = PWS_IFACE_PrintAdorner;
// What the function-call manager is told of each function: no arguments, served by
// this module's object.
constexpr uint32_t kFunctionFlags = 0xA0;
constexpr uint32_t kFunctionVersion = PWS_VERSION_1_0;
// The start-up listener: after every other module's (the highest of them is 10000).
constexpr const char *kListenerClass = PWS_IFACE_PWXListener;
constexpr int32_t kListenerLevel = 2;
constexpr int32_t kListenerPriority = 11000;

struct FunctionRow {
    const char *name;
    const char *description;
};

// In tag order: row i is function id i + 1.
const FunctionRow kFunctions[kTagCount] = {
    {"x_printtime", "Provides an identifier for the time within a header or footer"},
    {"x_printdate", "Provides an identifier for the date within a header or footer"},
    {"x_printformpage", "Provides an identifier for the form page number within a header or footer"},
    {"x_printtotalformpages", "Provides an identifier for the number of total form pages within a header or footer"},
    {"x_printsheet", "Provides an identifier for the page number within a header or footer"},
    {"x_printpagesheet", "Provides an identifier for the sheet number of the page within a header or footer"},
    {"x_printtotalpagesheets",
     "Provides an identifier for the total number of sheets for the page within a header or footer"},
    {"x_printactualtotalformpages",
     "Provides an identifier for the actual number of form pages being printed within a header or footer"},
    {"x_printactualformpage",
     "Provides an identifier for the actual form page number (in the form) within a header or footer"},
};

// The registrations of the module, once the system modules are loaded.
int16_t start_decorations(PWSObject *registry) {
    const uint32_t id = PWS_FN_C_ExtensionInit;
    if (!registry) return PWS_BAD_ARGS(id);

    // 1-3: the function object of the package's nine functions.
    PWSObject *functions = PWSObject_AllocateObject(PWS_IFACE_FunctionCall, PWS_VERSION_1_1, PWS_VEPV_PRIVATE, 0);
    if (!functions) return PWS_PASSED_UP(id, -1);
    int16_t s = FunctionCall_SetObjectProc(functions, reinterpret_cast<PWSProc>(&PrintAdorner_FunctionCallEvaluate),
                                           PWS_FN_FunctionCallEvaluate);
    if (s == 0) {
        PWSObject *handler = FCMGetDefaultListener();
        s = handler ? PWXRegisterInterface(registry, functions, PWS_IFACE_FunctionCall, PWS_VERSION_1_1,
                                           PWS_VERSION_1_1, PWS_VERSION_1_0, 0, nullptr, 0, handler)
                    : -1;
    }
    if (s != 0) {
        PWSObject_DeleteObject(functions);
        return PWS_PASSED_UP(id, s);
    }
    for (int i = 0; i < kTagCount; ++i) {
        s = FCMRegisterFunctionCall(functions, kPackage, kFunctions[i].name, static_cast<uint32_t>(i + 1),
                                    kFunctionFlags, "", kFunctionVersion, kFunctions[i].description);
        if (s != 0) return PWS_PASSED_UP(id, s);
    }

    // 4-5: the adorner, with its run table.
    PWSObject *adorner = PWSObject_AllocateObject(PWS_IFACE_PrintAdorner, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    if (!adorner) return PWS_PASSED_UP(id, -1);
    if ((s = AttachAdornerData(adorner)) != 0 ||
        (s = PWSObject_RegisterDeleteListener(adorner, &PrintAdorner_DeleteObject, 0, 0)) != 0 ||
        (s = PrintAdorner_SetObjectProc(adorner, reinterpret_cast<PWSProc>(&PrintAdorner_PDStartPrintRun),
                                        PWS_FN_PDStartPrintRun)) != 0 ||
        (s = PrintAdorner_SetObjectProc(adorner, reinterpret_cast<PWSProc>(&PrintAdorner_PDGetMetrics),
                                        PWS_FN_PDGetMetrics)) != 0 ||
        (s = PrintAdorner_SetObjectProc(adorner, reinterpret_cast<PWSProc>(&PrintAdorner_PDGetDecorations),
                                        PWS_FN_PDGetDecorations)) != 0 ||
        (s = PrintAdorner_SetObjectProc(adorner, reinterpret_cast<PWSProc>(&PrintAdorner_PDFinishPrintRun),
                                        PWS_FN_PDFinishPrintRun)) != 0 ||
        (s = PWXRegisterInterface(registry, adorner, PWS_IFACE_PrintAdorner, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                  PWS_VERSION_1_0, 0, nullptr, 0, nullptr)) != 0) {
        PWSObject_DeleteObject(adorner);
        return PWS_PASSED_UP(id, s);
    }

    // 6-8: the voting member that casts the adorner's votes.
    PWSObject *member = PWSObject_AllocateObject(PWS_IFACE_VotingMember, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    if (!member) return PWS_PASSED_UP(id, -1);
    if ((s = VotingMember_SetObjectProc(member, reinterpret_cast<PWSProc>(&PrintAdorner_VMCastVote),
                                        PWS_FN_VMCastVote)) != 0 ||
        (s = VMSetElectableObject(member, adorner)) != 0) {
        PWSObject_DeleteObject(member);
        return PWS_PASSED_UP(id, s);
    }
    PWSObject *manager = nullptr;
    int16_t quality = 0;
    s = PWXLookupInterface(registry, PWS_IFACE_VotingManager, PWS_VERSION_1_0, 0, nullptr, 0, &quality, &manager);
    if (s != 0 || !manager) {
        // Without a manager the functions and the interface stay; the module never wins.
        PWS_PASSED_UP(id, s != 0 ? s : -1);
        PWSObject_DeleteObject(member);
        return 0;
    }
    if ((s = VMRegisterVotingMember(manager, member, kTopic)) != 0) {
        PWSObject_DeleteObject(member);
        return PWS_PASSED_UP(id, s);
    }
    return 0;
}

int16_t PrintAdorner_ListenerOnStartup(PWSObject *listener, PWSObject *event) {
    const uint32_t id = PWS_FN_PrintAdorner_ListenerOnStartup;
    if (!listener || !event) return PWS_BAD_ARGS(id);
    uint32_t type = 0;
    int16_t s = PWXGetEventType(event, &type);
    if (s != 0) return PWS_PASSED_UP(id, s);
    if (type != PWX_EVENT_SYSTEM_EXTENSIONS_LOADED) return 0;
    PWSObject *registry = nullptr;
    if ((s = GIGetPWX(listener, &registry)) != 0 || (s = start_decorations(registry)) != 0)
        return PWS_PASSED_UP(id, s);
    return 0;
}

}  // namespace

int16_t ExtensionInit(PWSObject *registry) {
    const uint32_t id = PWS_FN_C_ExtensionInit;
    if (!registry) return PWS_BAD_ARGS(id);
    TGRegisterStaticTable(theGlobalSystem, PrintAdorner_strings, PrintAdorner_string_count);
    PWSObject *listener = PWSObject_AllocateObject(kListenerClass, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    if (!listener) return PWS_PASSED_UP(id, -1);
    listener->vepv->tables[kListenerLevel]->procs[PWS_SLOT_PWXHandleEvent] =
        reinterpret_cast<PWSProc>(&PrintAdorner_ListenerOnStartup);
    int16_t s = PWXRegisterListener(registry, listener, PWX_EVENT_SYSTEM_EXTENSIONS_LOADED, kListenerPriority);
    if (s != 0) {
        PWSObject_DeleteObject(listener);
        return PWS_PASSED_UP(id, s);
    }
    return 0;
}

int16_t PrintAdorner_FunctionCallEvaluate(PWSObject *, const char *package, const char *function,
                                          uint32_t functionId, PWSObject *, int32_t command, PWSObject *,
                                          PWSObject *, void **, void **, PWSObject **, int32_t,
                                          PWSObject *resultNode) {
    const uint32_t id = PWS_FN_PrintAdorner_FunctionCallEvaluate;
    if (!package || !function) return PWS_BAD_ARGS(id);
    if (std::strcmp(package, kPackage) != 0)
        return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_FL_WRONG_PACKAGE, " %s", package);
    if (command < 1 || command > 5) return PWS_FAIL(id, PWS_MSG_FL_UNKNOWN_COMMAND);
    if (command != 1) return 0;  // the per-call-site and global data commands: nothing kept
    if (functionId < 1 || functionId > static_cast<uint32_t>(kTagCount))
        return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_FL_WRONG_FUNCTION, " %s", function);
    if (!resultNode) return PWS_BAD_ARGS(id);
    int16_t s = UFLSetLiteral(resultNode, kTags[functionId - 1]);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

}  // namespace printadorner
