/*
 * pws_core_start.h - what the core's start-up starts that has no exported entry:
 * the data pools' registration and the print decorations' class.  Core-internal:
 * the components that define these and the start-up include it, nothing else.
 */
#ifndef PWS_CORE_START_H
#define PWS_CORE_START_H

#include "pwx_object.h"

/* Register the data pool manager and the pool classes with the global registry; 0 or
 * the failing step's status (reported). */
int16_t DPInitialize(void);

/* Register the print decorations' class; 0 or the failing step's status (reported). */
PWS_BEGIN_DECLS
PWSStatus PWS_PrintAdorner_RegisterClass(void);
PWS_END_DECLS

#endif
