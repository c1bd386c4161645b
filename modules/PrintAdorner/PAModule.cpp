/*
 * PAModule.cpp - the entry point of PrintAdorner.pwx, run by the core's extension scan:
 * it keeps the registry for the client layer and starts the module.  Kept apart from
 * the start-up so the tests link the module's code beside the form library's, which
 * has an entry point of the same name.
 */
#include "PrintAdorner/pa_private.h"
#include "PrintAdorner_names.h"
#include "pws_client.h"
#include "pws_report.h"

extern "C" __attribute__((visibility("default"))) int16_t C_ExtensionInit(PWSObject *flag, PWSObject *registry) {
    if (!flag || !registry) return PWS_BAD_ARGS(PWS_FN_C_ExtensionInit);
    PWSClientSetGlobalPWX(registry);
    int16_t s = printadorner::ExtensionInit(registry);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_C_ExtensionInit, s);
}
