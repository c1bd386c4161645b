/*
 * TUThread.cpp - thread identifiers and the re-entrant mutexes every threaded
 * part of the core uses (keyed lists, the registry, error systems).
 *
 * A mutex is a re-entrant lock of the base platform layer placed in a block from
 * cp_malloc, so any module can hold the pointer.  The keyed lists rely on the two
 * waits: a try with time-out 0 that answers TU_MUTEX_TIMED_OUT while another
 * thread holds the lock, and the wait for a list lock and an entry lock together.
 */
#include <cerrno>
#include <new>

#include "cp_mem.h"
#include "pw_base.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_thread.h"

struct TUMutexRecord {
    pw::RecursiveMutex lock;
};

namespace {


}  // namespace

int16_t TUGetCurrentThreadID(uint32_t *id) {
    if (!id) return PWS_BAD_ARGS(PWS_FN_TUGetCurrentThreadID);
    *id = static_cast<uint32_t>(pw::thread_id());
    return 0;
}

int16_t TUCompareThreadIDs(uint32_t a, uint32_t b) { return a == b ? 0 : -1; }

int16_t TUCreateMutex(TUMutex *mutex) {
    if (!mutex) return PWS_BAD_ARGS(PWS_FN_TUCreateMutex);
    void *block = cp_malloc(sizeof(TUMutexRecord));
    if (!block) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUCreateMutex, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    *mutex = new (block) TUMutexRecord;
    return 0;
}

int16_t TURemoveMutex(TUMutex *mutex) {
    if (!mutex || !*mutex) return 0;
    (*mutex)->~TUMutexRecord();
    cp_free(*mutex);
    *mutex = nullptr;
    return 0;
}

int16_t TUWaitForMutex(TUMutex mutex, int32_t timeout) {
    if (!mutex) return PWS_BAD_ARGS(PWS_FN_TUWaitForMutex);
    if (timeout < 0) {
        mutex->lock.lock();
        return 0;
    }
    return mutex->lock.lock_for(static_cast<uint32_t>(timeout)) ? 0 : TU_MUTEX_TIMED_OUT;
}

int16_t TUWaitFor2Mutexes(TUMutex a, TUMutex b, int32_t timeout) {
    if (!a || !b) return PWS_BAD_ARGS(PWS_FN_TUWaitFor2Mutexes);
    return pw::lock_both(a->lock, b->lock, timeout) ? 0 : TU_MUTEX_TIMED_OUT;
}

int16_t TUReleaseMutex(TUMutex mutex) {
    // Releasing a lock the caller does not hold would free it under its owner.
    if (!mutex || !mutex->lock.held_by_me()) return PWS_BAD_ARGS(PWS_FN_TUReleaseMutex);
    mutex->lock.unlock();
    return 0;
}
