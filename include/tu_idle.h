/*
 * tu_idle.h - the callbacks a host program runs from its idle time.
 *
 * One process-wide list, owned by the thread that runs the host's message loop:
 * that thread registers, removes and runs callbacks, so the list has no lock.
 * When TUIdleNow is 0 the host should call TUIdle, which runs every idle callback
 * that is due, the newest first.  Callbacks of other kinds run only through
 * TUCallCallback.
 */
#ifndef TU_IDLE_H
#define TU_IDLE_H

#include "pws_export.h"

/* The kind of callback TUIdle runs. */
#define TU_CALLBACK_IDLE 1
/* Intervals: 0 runs at every idle pass, TU_CALLBACK_ONCE at the next pass only, a
 * positive value when that many milliseconds have passed since the last call. */
#define TU_CALLBACK_EVERY_PASS 0
#define TU_CALLBACK_ONCE (-2)
/* The message for an id that is not registered. */
#define TU_MSG_NO_CALLBACK 1866

/* Called with its id, the two arguments (0 and 0 from TUIdle) and the user data. */
typedef void (*TUCallbackFunc)(int32_t id, uintptr_t arg1, uintptr_t arg2, void *userData);

PWS_BEGIN_DECLS

/* 0 when idle callbacks wait to be run, -1 otherwise (the value at load). */
PWS_DATA int16_t TUIdleNow;

/* Register function of kind with userData and interval; its new id goes to *id (may
 * be NULL).  0, or -1 after reporting 107 (no function) or 108. */
PWS_API int16_t TURegisterCallback(int32_t kind, TUCallbackFunc function, int32_t *id, void *userData,
                                   int32_t interval);
/* Remove callback id (a running callback goes when its call returns).
 * 0, or -1 after reporting 1866 for an id that is not registered. */
PWS_API int16_t TUDeRegisterCallback(int32_t id);
/* Fill the four outputs (all required, else 107 and -1) from callback id; an
 * unknown id answers 0 and leaves them alone. */
PWS_API int16_t TUGetCallbackInfo(int32_t id, int32_t *kind, TUCallbackFunc *function, void **userData,
                                  int32_t *interval);
/* Call callback id (any kind) with the two arguments now.  0, or -1 (no report)
 * for an id that is not registered. */
PWS_API int16_t TUCallCallback(int32_t id, uintptr_t arg1, uintptr_t arg2);
/* New array (cp_free) of the ids of kind, newest first, in *ids and their number in
 * *count (NULL and 0 for none).  0, or -1 after reporting 107 or 108. */
PWS_API int16_t TUGetCallbacks(int32_t kind, int32_t **ids, int32_t *count);
/* One idle pass: run every idle callback that is due.  0. */
PWS_API int16_t TUIdle(void);
/* Remove every callback (one being run goes when its call returns). */
PWS_API void TUDestroyCallbacks(void);
/* Tell the host that idle work waits (TUIdleNow := 0). */
PWS_API void TUNeedIdle(void);
/* The value of TUIdleNow. */
PWS_API int16_t TUIsIdleNeeded(void);
/* From now on TUNeedIdle also writes an 8-byte count to descriptor (the host loop's
 * eventfd), from whatever thread it is called; -1 stops it.  0. */
PWS_API int16_t TUSetIdleWakeDescriptor(int32_t descriptor);

PWS_END_DECLS

#endif
