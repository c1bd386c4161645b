/*
 * FLStartup.cpp - the module's entry point: C_ExtensionInit registers the form
 * library's classes with the core's registry and makes the XFDL object, through
 * which every other module creates forms and asks the vocabulary.
 *
 * Each class registers unless the registry already holds it, so a second start
 * (or a core started again in the same process) registers nothing twice.  The
 * abstract classes' bodies here answer 144 until an object binds its own.
 */
#include <cstring>
#include <vector>

#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore_slots.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/fl_slots.h"
#include "formcore/functions/fl_system.h"
#include "pws_stubs.h"
#include "pws_report.h"

// The client layer's store of the registry; absent where the library is linked
// with the core itself (the tests), which needs none.
extern "C" PWSObject *PWSClientSetGlobalPWX(PWSObject *registry) __attribute__((weak));

namespace {

constexpr uint32_t kVersion = PWS_VERSION_1_0;
constexpr const char *kXFDL = PWS_IFACE_XFDL;

PWSObject *g_xfdl = nullptr;

}  // namespace

int16_t fl_register_class(const char *className, uint32_t version, std::initializer_list<PWSProc> procs,
                          uint32_t functionId) {
    uint32_t known = 0;
    if (PWSObject_LookupHighestClassVersion(className, &known) == 0) return 0;
    const int32_t count = static_cast<int32_t>(procs.size());
    std::vector<unsigned char> setBytes(PWS_VEPV_SIZE(3), 0), tableBytes(PWS_EPV_SIZE(count), 0);
    auto *set = reinterpret_cast<VEPV *>(setBytes.data());
    auto *table = reinterpret_cast<EPV *>(tableBytes.data());
    set->levelCount = 3;  // the root's and GenericInterface's tables are inherited
    set->tables[2] = table;
    table->slotCount = count;
    table->version = version;
    int32_t slot = 0;
    for (PWSProc procedure : procs) table->procs[slot++] = procedure;
    PWSStatus s = PWSObject_RegisterClass(className, version, version, PWS_IFACE_GenericInterface, PWS_VERSION_1_0, 0,
                                          set);
    if (s != 0 && s != PWS_MSG_CLASS_REGISTERED) return PWS_PASSED_UP(functionId, s);
    return 0;
}

PWSObject *fl_xfdl_object(void) { return g_xfdl; }

int16_t PWS_FormHandler_UFLLocateForm(PWSObject *handler, PWSObject *, char **, int32_t, char **, int32_t, uint32_t,
                                      uint32_t, PWSObject **found, int16_t *) {
    if (found) *found = nullptr;
    if (!handler) return PWS_BAD_ARGS(PWS_FN_UFLLocateForm);
    return PWS_UNIMPLEMENTED(PWS_FN_UFLLocateForm);
}

int16_t PWS_FormTraverser_UFLTraverseFormNode(PWSObject *traverser, PWSObject *, uintptr_t *) {
    if (!traverser) return PWS_BAD_ARGS(PWS_FN_UFLTraverseFormNode);
    return PWS_UNIMPLEMENTED(PWS_FN_UFLTraverseFormNode);
}

int16_t PWS_Parser_ParserReadData(PWSObject *parser, PWSObject *, uint32_t, PWSObject **form) {
    if (form) *form = nullptr;
    if (!parser) return PWS_BAD_ARGS(PWS_FN_ParserReadData);
    return PWS_UNIMPLEMENTED(PWS_FN_ParserReadData);
}

int16_t PWS_Parser_ParserWriteData(PWSObject *parser, PWSObject *, PWSObject *, uint32_t, PWSObject *) {
    if (!parser) return PWS_BAD_ARGS(PWS_FN_ParserWriteData);
    return PWS_UNIMPLEMENTED(PWS_FN_ParserWriteData);
}

int16_t PWS_Parser_ParserWriteOption(PWSObject *parser, PWSObject *, PWSObject *, uintptr_t, uintptr_t, uintptr_t,
                                     uintptr_t *out1, uintptr_t *out2) {
    if (out1) *out1 = 0;
    if (out2) *out2 = 0;
    if (!parser) return PWS_BAD_ARGS(PWS_FN_ParserWriteOption);
    return PWS_UNIMPLEMENTED(PWS_FN_ParserWriteOption);
}

// The Extension objects of the built-in package, one for each start of the library in
// this process (a restarted registry starts it again); they live as long as it does,
// so the list is never destroyed (a destroyed list would orphan them at exit).
std::vector<PWSObject *> *g_packages = nullptr;

int16_t C_ExtensionInit(PWSObject *, PWSObject *registry) {
    if (!registry) return PWS_BAD_ARGS(PWS_FN_C_ExtensionInit);
    if (PWSClientSetGlobalPWX) PWSClientSetGlobalPWX(registry);
    // The classes in their fixed order.
    int16_t s = fl_register_class(PWS_IFACE_FormHandler, kVersion, {PWS_SLOTS_FormHandler},
                                  PWS_FN_C_ExtensionInit);
    if (s == 0) s = fl_register_node_class();
    if (s == 0)
        s = fl_register_class(PWS_IFACE_FormTraverser, kVersion, {PWS_SLOTS_FormTraverser},
                              PWS_FN_C_ExtensionInit);
    if (s == 0) s = fl_register_function_call_classes(PWS_FN_C_ExtensionInit);
    if (s == 0)
        s = fl_register_class(PWS_IFACE_Parser, kVersion, {PWS_SLOTS_Parser}, PWS_FN_C_ExtensionInit);
    if (s == 0) s = fl_register_class(kXFDL, kVersion, {PWS_SLOTS_XFDL}, PWS_FN_C_ExtensionInit);
    if (s == 0) s = PWS_DigitalSignature_RegisterClass();
    if (s != 0) return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, s);

    PWSObject *xfdl = PWSObject_AllocateObject(kXFDL, kVersion, PWS_VEPV_SHARED, 0);
    if (!xfdl) return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, -1);
    s = PWXRegisterInterface(registry, xfdl, kXFDL, kVersion, kVersion, kVersion, 0, nullptr, 0, nullptr);
    if (s != 0) {
        PWSObject_DeleteObject(xfdl);
        return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, s);
    }
    g_xfdl = xfdl;

    // The function-call manager serves calls from computes at interface version 1.1.
    PWSObject *manager = PWS_FunctionCallManager_CreateObject();
    if (!manager) return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, -1);
    s = PWXRegisterInterface(registry, manager, PWS_IFACE_FunctionCallManager, PWS_VERSION_1_1, kVersion,
                             kVersion, 0, nullptr, 0, nullptr);
    if (s != 0) {
        PWSObject_DeleteObject(manager);
        return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, s);
    }
    // The built-in function package "system" serves calls without a package name.  It
    // starts as any extension does: an Extension object whose start-up slot is bound to
    // the package's and called through the stub; the object lives with the process.
    PWSObject *package = PWSObject_AllocateObject(PWS_IFACE_Extension, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    if (!package) return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, -1);
    if ((s = Extension_SetObjectProc(package, reinterpret_cast<PWSProc>(FCISystemExtensionInit),
                                     PWS_FN_ExtensionInit)) != 0 ||
        (s = ExtensionInit(package, registry)) != 0) {
        PWSObject_DeleteObject(package);
        return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, s);
    }
    try {
        if (!g_packages) g_packages = new std::vector<PWSObject *>;
        g_packages->push_back(package);
    } catch (...) {
        // Only the bookkeeping failed: the package has started and keeps serving.
    }
    // References of any form may name the preferences form.
    if ((s = UFLPrefsInit(registry)) != 0) return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, s);
    // A changed format rebuilds its item's check record; a changed enclosure redraws the
    // images that show it.  The triggers live for the process: registered once.
    static bool triggersAdded = false;
    if (!triggersAdded) {
        if ((s = FTRAddTrigger(nullptr, FL_OPTION_FORMAT, CLUpdateFormatValue)) != 0 ||
            (s = FTRAddTrigger(nullptr, FL_OPTION_MIMEDATA, CLUpdateDependentImages)) != 0)
            return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, s);
        triggersAdded = true;
    }
    return 0;
}
