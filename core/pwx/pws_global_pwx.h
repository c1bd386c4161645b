/*
 * pws_global_pwx.h - setting the process's registry object (PWSGetGlobalPWX in
 * pwx_registry.h reads it): the registry's start-up stores it, its shut-down clears it.
 */
#ifndef PWS_GLOBAL_PWX_H
#define PWS_GLOBAL_PWX_H

#include "pwx_registry.h"

/* Store the registry object (NULL clears it); internal to the core. */
void PWSSetGlobalPWX(PWSObject *registry);

#endif
