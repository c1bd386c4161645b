/*
 * VWModule.cpp - the entry point of viewer.pwx, run by the core's extension scan: it
 * keeps the registry for the client layer and registers the package.  Kept apart so
 * the tests link the package beside the form library, which has an entry point of
 * the same name.
 */
#include "pws_client.h"
#include "pws_report.h"
#include "tess_glbl.h"
#include "viewer/vw_private.h"
#include "viewer_names.h"

extern const TGStaticRow viewer_strings[];
extern const int32_t viewer_string_count;

extern "C" __attribute__((visibility("default"))) int16_t C_ExtensionInit(PWSObject *extension, PWSObject *registry) {
    if (!extension || !registry) return PWS_BAD_ARGS(PWS_FN_C_ExtensionInit);
    PWSClientSetGlobalPWX(registry);
    TGRegisterStaticTable(theGlobalSystem, viewer_strings, viewer_string_count);
    int16_t s = ViewerExtensionInit(registry);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_C_ExtensionInit, s);
}
