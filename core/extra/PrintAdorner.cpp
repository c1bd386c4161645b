/*
 * PrintAdorner.cpp - "com.zyr.viewer.printing.PrintAdorner", the interface through
 * which printing asks for header and footer decorations.
 *
 * The core defines only the class and placeholder methods: each clears its
 * outputs and answers 144 "The function is currently unimplemented.", so a caller
 * that reaches one learns that its adorner lacks the method.  Real decorations
 * come from extension modules, by a derived class or by binding procedures into a
 * private table.
 */
#include "pws_class.h"
#include "pws_core_start.h"
#include "pws_interfaces.h"
#include "pws_standard_classes.h"
#include "pws_report.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace {

PWSClassOnce g_once;

}  // namespace

PWS_BEGIN_DECLS

PWSStatus PWS_PrintAdorner_PDStartPrintRun(PWSObject *adorner, PWSObject *, int32_t *run) {
    if (!adorner || !run) return PWS_BAD_ARGS(PWS_FN_PWS_PrintAdorner_PDStartPrintRun);
    *run = 0;
    return PWS_UNIMPLEMENTED(PWS_FN_PWS_PrintAdorner_PDStartPrintRun);
}

PWSStatus PWS_PrintAdorner_PDGetMetrics(PWSObject *adorner, int32_t, PWSObject *, int32_t, int32_t *first,
                                        int32_t *second) {
    if (!adorner) return PWS_BAD_ARGS(PWS_FN_PWS_PrintAdorner_PDGetMetrics);
    if (first) *first = 0;
    if (second) *second = 0;
    return PWS_UNIMPLEMENTED(PWS_FN_PWS_PrintAdorner_PDGetMetrics);
}

PWSStatus PWS_PrintAdorner_PDGetDecorations(PWSObject *adorner, int32_t, PWSObject *, int32_t, int32_t, char **t1,
                                            char **t2, char **t3, char **t4, char **t5, char **t6) {
    if (!adorner) return PWS_BAD_ARGS(PWS_FN_PWS_PrintAdorner_PDGetDecorations);
    for (char **t : {t1, t2, t3, t4, t5, t6})
        if (t) *t = nullptr;
    return PWS_UNIMPLEMENTED(PWS_FN_PWS_PrintAdorner_PDGetDecorations);
}

PWSStatus PWS_PrintAdorner_PDFinishPrintRun(PWSObject *adorner, int32_t, PWSObject *) {
    return adorner ? PWS_UNIMPLEMENTED(PWS_FN_PWS_PrintAdorner_PDFinishPrintRun) : PWS_BAD_ARGS(PWS_FN_PWS_PrintAdorner_PDFinishPrintRun);
}

PWS_END_DECLS

PWSStatus PWS_PrintAdorner_RegisterClass(void) {
    PWSStatus s = PWS_GenericInterface_RegisterClass();
    if (s != 0) {
        return PWS_PASSED_UP(PWS_FN_PWS_PrintAdorner_RegisterClass, s);
    }
    return PWSClass_RegisterStandard(g_once, PWS_IFACE_PrintAdorner, PWS_VERSION_1_0,
                                     PWS_VERSION_1_0, PWS_IFACE_GenericInterface, 2,
                                     {PWS_SLOTS_PrintAdorner},
                                     2063, nullptr);
}
