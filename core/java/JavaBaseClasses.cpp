/*
 * JavaBaseClasses.cpp - the abstract engine, engine factory and Java loader classes.
 *
 * They fix the procedure tables every VM host fills; each of their own procedures
 * refuses the call with 144 "The function is currently unimplemented." after clearing
 * its outputs (an answer output to -1, "no"), so a caller that ignores the status still
 * sees no engine, no name and no match.
 */
#include "java/java_bridge.h"
#include "pws_interfaces.h"
#include "pws_report.h"
#include "pws_standard_classes.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace {

// Supplies the default procedures of three abstract classes and registers those classes under the
// generic interface. A procedure first checks its object and any output pointer, then clears the
// output, then returns the unimplemented status. The registration functions pass the slot lists to
// PWSClass_RegisterStandard, each with its own once record from here. JavaExtensionInit runs them
// after registering JavaCore's class and before it creates the JavaCore object.
PWSClassOnce g_engineOnce, g_factoryOnce, g_loaderOnce;

}  // namespace

PWS_BEGIN_DECLS

PWSStatus PWS_JavaInvocationEngine_JIEGetName(PWSObject *engine, char **name) {
    // Checked before the output is cleared, since clearing writes through the pointer; a
    // bad-argument return therefore leaves the caller's variable as it was.
    if (!engine || !name) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngine_JIEGetName);
    *name = nullptr;
    return PWS_UNIMPLEMENTED(PWS_FN_PWS_JavaInvocationEngine_JIEGetName);
}

// The unnamed arguments are not examined: a null class name with a valid engine still gets the
// unimplemented status, not the bad-argument one.
PWSStatus PWS_JavaInvocationEngine_JIELoadFromClassName(PWSObject *engine, int16_t, const char *) {
    return engine ? PWS_UNIMPLEMENTED(PWS_FN_PWS_JavaInvocationEngine_JIELoadFromClassName)
                  : PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngine_JIELoadFromClassName);
}

PWSStatus PWS_JavaInvocationEngine_JIELoadFromFile(PWSObject *engine, int16_t, const char *) {
    return engine ? PWS_UNIMPLEMENTED(PWS_FN_PWS_JavaInvocationEngine_JIELoadFromFile)
                  : PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngine_JIELoadFromFile);
}

// JCStartVM calls this after announcing the new engine. A non-zero status makes it delete the
// engine, unless a listener has already put it on the running list.
PWSStatus PWS_JavaInvocationEngine_JIEStartVM(PWSObject *engine) {
    return engine ? PWS_UNIMPLEMENTED(PWS_FN_PWS_JavaInvocationEngine_JIEStartVM)
                  : PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngine_JIEStartVM);
}

PWSStatus PWS_JavaInvocationEngine_JIEDoesVMDataMatch(PWSObject *engine, uintptr_t, int16_t *answer) {
    if (!engine || !answer) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngine_JIEDoesVMDataMatch);
    *answer = -1;
    return PWS_UNIMPLEMENTED(PWS_FN_PWS_JavaInvocationEngine_JIEDoesVMDataMatch);
}

PWSStatus PWS_JavaInvocationEngine_JIEGetData(PWSObject *engine, uintptr_t *data) {
    if (!engine || !data) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngine_JIEGetData);
    *data = 0;
    return PWS_UNIMPLEMENTED(PWS_FN_PWS_JavaInvocationEngine_JIEGetData);
}

PWSStatus PWS_JavaInvocationEngine_JIEThrowException(PWSObject *engine, uintptr_t) {
    return engine ? PWS_UNIMPLEMENTED(PWS_FN_PWS_JavaInvocationEngine_JIEThrowException)
                  : PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngine_JIEThrowException);
}

// join_hosting_vm calls this in place of JIEStartVM, passing 0 as the data, when the process
// already runs inside a VM.
PWSStatus PWS_JavaInvocationEngine_JIELoadAlreadyRunningVM(PWSObject *engine, uintptr_t) {
    return engine ? PWS_UNIMPLEMENTED(PWS_FN_PWS_JavaInvocationEngine_JIELoadAlreadyRunningVM)
                  : PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngine_JIELoadAlreadyRunningVM);
}

// JCGetInvocationEngineList asks every registered factory for its name, and one failure discards
// the whole list. An implementation hands over a string the caller releases with the core
// allocator.
PWSStatus PWS_JavaInvocationEngineFactory_JIEFGetName(PWSObject *factory, char **name) {
    if (!factory || !name) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngineFactory_JIEFGetName);
    *name = nullptr;
    return PWS_UNIMPLEMENTED(PWS_FN_PWS_JavaInvocationEngineFactory_JIEFGetName);
}

PWSStatus PWS_JavaInvocationEngineFactroy_JIEFCreateEngine(PWSObject *factory, PWSObject **engine) {
    if (!factory || !engine) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngineFactroy_JIEFCreateEngine);
    *engine = nullptr;
    return PWS_UNIMPLEMENTED(PWS_FN_PWS_JavaInvocationEngineFactroy_JIEFCreateEngine);
}

PWSStatus PWS_JavaInvocationEngineFactroy_JIEFCanHaveMultipleEngines(PWSObject *factory, int16_t *answer) {
    if (!factory || !answer) return PWS_BAD_ARGS(PWS_FN_PWS_JavaInvocationEngineFactroy_JIEFCanHaveMultipleEngines);
    *answer = -1;
    return PWS_UNIMPLEMENTED(PWS_FN_PWS_JavaInvocationEngineFactroy_JIEFCanHaveMultipleEngines);
}

// Only the loader is checked; the other object, the string and the number are ignored.
PWSStatus PWS_PWXJavaLoader_PWXLoadJavaExtension(PWSObject *loader, PWSObject *, const char *, int32_t) {
    return loader ? PWS_UNIMPLEMENTED(PWS_FN_PWS_PWXJavaLoader_PWXLoadJavaExtension)
                  : PWS_BAD_ARGS(PWS_FN_PWS_PWXJavaLoader_PWXLoadJavaExtension);
}

PWSStatus PWS_PWXJavaLoader_PWXLoadJavaFile(PWSObject *loader, PWSObject *, const char *, int32_t) {
    return loader ? PWS_UNIMPLEMENTED(PWS_FN_PWS_PWXJavaLoader_PWXLoadJavaFile)
                  : PWS_BAD_ARGS(PWS_FN_PWS_PWXJavaLoader_PWXLoadJavaFile);
}

PWS_END_DECLS

PWSStatus PWS_JavaInvocationEngine_RegisterClass(void) {
    return PWSClass_RegisterStandard(g_engineOnce, PWS_IFACE_JavaInvocationEngine, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                     PWS_IFACE_GenericInterface, 2, {PWS_SLOTS_JavaInvocationEngine},
                                     PWS_FN_PWS_JavaInvocationEngine_RegisterClass, nullptr);
}

PWSStatus PWS_JavaInvocationEngineFactory_RegisterClass(void) {
    return PWSClass_RegisterStandard(g_factoryOnce, PWS_IFACE_JavaInvocationEngineFactory, PWS_VERSION_1_0,
                                     PWS_VERSION_1_0, PWS_IFACE_GenericInterface, 2,
                                     {PWS_SLOTS_JavaInvocationEngineFactory},
                                     PWS_FN_PWS_JavaInvocationEngineFactory_RegisterClass, nullptr);
}

PWSStatus PWS_PWXJavaLoader_RegisterClass(void) {
    return PWSClass_RegisterStandard(g_loaderOnce, PWS_IFACE_PWXJavaLoader, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                     PWS_IFACE_GenericInterface, 2, {PWS_SLOTS_PWXJavaLoader},
                                     PWS_FN_PWS_PWXJavaLoader_RegisterClass, nullptr);
}
