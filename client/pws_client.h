/*
 * pws_client.h - the client layer: how a program or an extension module reaches
 * the core library without linking against it.
 *
 * Every deliverable compiles the layer in.  Its code includes the core's own
 * headers and calls core functions by their names; what it reaches are the client
 * functions of the same names in its own copy, which find the core on first use
 * and then forward straight to it.  A program finds and starts the core through
 * the locator below; an extension module is handed the registry by the core and
 * stores it with PWSClientSetGlobalPWX before anything else.
 */
#ifndef PWS_CLIENT_H
#define PWS_CLIENT_H

#include "pwx_object.h"

/* How the locator behaves after a search that found no core library. */
#define PWS_LOCATOR_RETRYING 1 /* the next call searches (and shows its message) again */
#define PWS_LOCATOR_ONCE 0     /* the search is closed: later calls answer NULL at once */

/* What a deliverable asks of the core: its client interface version and its locator's
 * behaviour.  Each deliverable defines pws_client_config (the build writes it). */
typedef struct PWSClientConfig {
    uint32_t apiVersion;
    int32_t locator;
} PWSClientConfig;

PWS_BEGIN_DECLS

extern const PWSClientConfig pws_client_config;

/* The registry object of the core; on the first call (while none is cached) the core
 * library is found, checked, started and kept for the life of the process.  NULL when
 * none could be found, after a message box saying so. */
PWS_API PWSObject *PWSClientGetGlobalPWX(void);
/* Cache registry (NULL included) as the registry object; answers it.  Storing NULL
 * reopens no search that has been closed. */
PWS_API PWSObject *PWSClientSetGlobalPWX(PWSObject *registry);

PWS_END_DECLS

#endif
