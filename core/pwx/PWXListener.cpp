/*
 * PWXListener.cpp - the four callback classes of the registry: event listeners
 * ("com.zyr.pwx.PWXListener"), interface listeners that offer an interface during
 * a lookup, criteria matching handlers, and property free handlers.
 *
 * Their own procedures only answer 144 "The function is currently unimplemented."
 * (after clearing their outputs): a module that implements one allocates an object
 * with a private vector and binds its own procedure into slot 0, or derives a class.
 */
#include "pws_class.h"
#include "pws_interfaces.h"
#include "pws_standard_classes.h"
#include "pws_report.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace {

// Registers four callback classes that differ only in name, once-guard and default procedure. Each
// public register function hands those to register_callback, which makes sure the parent class
// exists and then registers the class with a single slot. The default procedures check their
// required arguments, clear the outputs they were given and report that they are unimplemented.
// The guards are the only state here, one for each class, and must not be shared between them.
PWSClassOnce g_listenerOnce, g_interfaceListenerOnce, g_criteriaOnce, g_freeHandlerOnce;

// The slot macro arrives as the one argument proc, so each of these classes must have exactly one
// procedure; a second slot would need a different signature here.
PWSStatus register_callback(PWSClassOnce &once, const char *name, PWSProc proc, uint32_t id) {
    // The parent is named in the registration below, so it is registered first. Failures are
    // reported under the id of the public function that called.
    PWSStatus s = PWS_GenericInterface_RegisterClass();
    if (s != 0) {
        return PWS_PASSED_UP(id, s);
    }
    return PWSClass_RegisterStandard(once, name, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_GenericInterface, 2,
                                     {proc}, id, nullptr);
}

}  // namespace

PWS_BEGIN_DECLS

PWSStatus PWS_PWXLister_PWXHandleEvent(PWSObject *listener, PWSObject *) {
    // The event is left unnamed because it is never looked at; only a null listener changes the
    // answer, from unimplemented to bad arguments.
    return listener ? PWS_UNIMPLEMENTED(PWS_FN_PWS_PWXLister_PWXHandleEvent) : PWS_BAD_ARGS(PWS_FN_PWS_PWXLister_PWXHandleEvent);
}

PWSStatus PWS_PWXInterfaceListener_PWXAskForInterface(PWSObject *listener, const char *, uint32_t, int32_t, char **,
                                                      int32_t, PWSObject **object, uint32_t *version,
                                                      uint32_t *score, int16_t *answer) {
    // Only the listener and answer are required; when either is missing, no output is touched.
    if (!listener || !answer) return PWS_BAD_ARGS(PWS_FN_PWS_PWXInterfaceListener_PWXAskForInterface);
    *answer = 0;
    // Object, version and score are optional. They are cleared before the failure is returned, so
    // a caller never reads leftovers from an earlier call.
    if (object) *object = nullptr;
    if (version) *version = 0;
    if (score) *score = 0;
    return PWS_UNIMPLEMENTED(PWS_FN_PWS_PWXInterfaceListener_PWXAskForInterface);
}

PWSStatus PWS_PWXCriteriaMatchingHandler_PWXInterfaceMatchCriteria(PWSObject *handler, PWSObject *, uint32_t,
                                                                   int32_t, char **, int32_t, uint32_t *score,
                                                                   int16_t *answer) {
    // Follows the interface listener's pattern: answer is required, while score may be null and is
    // then skipped.
    if (!handler || !answer) return PWS_BAD_ARGS(PWS_FN_PWS_PWXCriteriaMatchingHandler_PWXInterfaceMatchCriteria);
    *answer = 0;
    if (score) *score = 0;
    return PWS_UNIMPLEMENTED(PWS_FN_PWS_PWXCriteriaMatchingHandler_PWXInterfaceMatchCriteria);
}

PWSStatus PWS_PWXPropertyFreeHandler_PWXFreeProperty(PWSObject *handler, int16_t, PWSObject *) {
    // The object passed in is not freed, so it still exists after this default has answered.
    return handler ? PWS_UNIMPLEMENTED(PWS_FN_PWS_PWXPropertyFreeHandler_PWXFreeProperty) : PWS_BAD_ARGS(PWS_FN_PWS_PWXPropertyFreeHandler_PWXFreeProperty);
}

PWS_END_DECLS

PWSStatus PWS_PWXListener_RegisterClass(void) {
    // Safe to call before the parent class is registered, since register_callback sees to that;
    // the same holds for the three functions below.
    return register_callback(g_listenerOnce, PWS_IFACE_PWXListener, PWS_SLOTS_PWXListener,
                             PWS_FN_PWS_PWXListener_RegisterClass);
}

PWSStatus PWS_PWXInterfaceListener_RegisterClass(void) {
    return register_callback(g_interfaceListenerOnce, PWS_IFACE_PWXInterfaceListener, PWS_SLOTS_PWXInterfaceListener,
                             PWS_FN_PWS_PWXInterfaceListener_RegisterClass);
}

PWSStatus PWS_PWXCriteriaMatchingHandler_RegisterClass(void) {
    return register_callback(g_criteriaOnce, PWS_IFACE_PWXCriteriaMatchingHandler, PWS_SLOTS_PWXCriteriaMatchingHandler,
                             PWS_FN_PWS_PWXCriteriaMatchingHandler_RegisterClass);
}

PWSStatus PWS_PWXPropertyFreeHandler_RegisterClass(void) {
    return register_callback(g_freeHandlerOnce, PWS_IFACE_PWXPropertyFreeHandler, PWS_SLOTS_PWXPropertyFreeHandler,
                             PWS_FN_PWS_PWXPropertyFreeHandler_RegisterClass);
}
