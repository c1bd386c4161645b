/*
 * pws_core_internal.h - the few steps one core component lends another beyond the
 * exported interface: the hash tables' exact delete and built-in hash, which the keyed
 * lists build on,
 * the rest length of a pool, which the pool filters and the base64 pool coders
 * share, the keyed lists' uncontended visits, which the registry's lookups use, and
 * the rule by which the scans for code decide whether a file or folder may be used, and
 * the class an arena remembers for the objects its maker cuts, and the error
 * system's view of what the calling thread itself reported.
 * Core-internal: never included outside lib/.
 */
#ifndef PWS_CORE_INTERNAL_H
#define PWS_CORE_INTERNAL_H

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "cp_arena.h"
#include "hashtbl.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tu_list.h"

/* The built-in hash: the integer key when keyText is NULL, else the 1996 lookup2 hash of
 * the text's bytes with initial value 0. */
extern "C" uint32_t HTStringHash(const char *keyText, uintptr_t intKey);

/* How a visit under a keyed list's lock went: run, no entry under the key, or nothing run
 * because an entry is held or waited for (or the list is not a live thread-safe hashed one). */
enum class TULVisit : int8_t { Done, Missing, Held };

/* A reader's uncontended path where it would otherwise hold an entry for a short look:
 * when the entry under keyText / intKey is neither held nor waited for, run visit(context,
 * value) with the list lock held, which keeps every other thread from taking it meanwhile. */
TULVisit tul_visit_unheld(TULList *list, const char *keyText, uintptr_t intKey,
                          void (*visit)(void *context, void *value), void *context);
/* tul_visit_unheld by a text key, for a list whose every value holds its own key's text
 * keyOffset bytes from its start (the entry's key copy then says nothing new): the key is
 * confirmed against the value's text, which the slot names, so the entry's record is read
 * only for its lock count, at the same time, and the key copy not at all.  The list's
 * hash must be one of the standard ones.  callsNobody: visit calls no function that could
 * use a keyed list or report (then the list's sole user looks without writing its lock). */
TULVisit tul_visit_unheld_own_key(TULList *list, const char *keyText, size_t keyOffset,
                                  void (*visit)(void *context, void *value), void *context, bool callsNobody);
/* Run visit(context, value) on every live entry in the list's order, the list lock held
 * throughout, when no entry is held or waited for; visit ends the walk by answering false. */
TULVisit tul_visit_each_unheld(TULList *list, bool (*visit)(void *context, void *value), void *context);

/* Bytes from pool's position to its end, the position kept; -1 (118 reported under
 * functionId) when the pool cannot tell or seek. */
inline int32_t pws_pool_rest_length(PWSObject *pool, uint32_t functionId) {
    int32_t here = DPTell(pool);
    int16_t s = here < 0 ? -1 : DPSeek(pool, 0, 2);
    int32_t end = s == 0 ? DPTell(pool) : -1;
    if (s == 0 && end >= 0) s = DPSeek(pool, here, 0);
    if (s != 0 || end < 0) {
        PWS_REPORT(TE_ERRORINFO, s, functionId, TE_MSG_CALL_FAILED);
        return -1;
    }
    return end - here;
}

/* Whether code may be loaded from a file, or looked for in a folder, with this status
 * (as lstat or stat gave it): only its owner can change it, and its owner is root or
 * the running user. */
inline bool pws_trusted_entry(const struct stat &info) {
    return (info.st_uid == 0 || info.st_uid == geteuid()) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}
/* Why pws_trusted_entry refused it, for the warning a user reads. */
inline const char *pws_untrusted_reason(const struct stat &info) {
    return info.st_uid != 0 && info.st_uid != geteuid() ? "owned by another user" : "others can write to it";
}

/* What an arena's maker remembers of the class it makes objects of
 * (PWSObject_AllocateObjectIn), in the part of the arena PWSObject_CutFast reads: a
 * reader cuts hundreds of thousands of nodes of one class from its arena, and finding
 * that class by name for each would cost more than cutting it.  Kept in the arena, so
 * only the maker's thread touches it; zero-filled (nothing known) when the arena is made. */
struct CPArena;
CPArenaFast *cp_arena_class(CPArena *arena);
/* The word PWSObject_ClassChangeCount reads, for an arena's inline cut to read in place. */
const uint64_t *PWSObject_ClassChangeWord(void);
/* A record of size bytes (1 to CP_ARENA_LARGEST) cut by the arena's maker as
 * cp_arena_alloc cuts one, but with its bytes as they were: the caller writes every one.
 * NULL when out of memory (nothing reported). */
void *cp_arena_cut(CPArena *arena, size_t size);

/* What the calling thread itself reported in an error system, for a caller that raises
 * its failures on the thread that made them (the Java natives): other threads' reports
 * neither count as its failure nor reach its caller, and its raise leaves theirs alone.
 * Whether the calling thread made an error report (not a status) in system after the
 * seed seed (TEGetErrorSeedBySystem; INT64_MIN: at any time) that is still pending: */
bool te_own_failure_since(int32_t system, int64_t seed);
/* A new copy (cp_free) of the history lines the calling thread reported in system after
 * the seed since (INT64_MIN: all of them), oldest first ("" for none), with in *last the
 * system's seed when it was taken; NULL when there is no such system or no memory. */
char *te_own_history(int32_t system, int32_t *last, int64_t since = INT64_MIN);
/* Takes the calling thread's lines counted up to the seed last out of system's history,
 * but those counted after keepAfter and up to keepUpTo (none when the two are equal);
 * with no line left the system is cleared as TEClearErrorBySystem clears it, else its
 * records stay and its error stays pending while an error line does. */
void te_drop_own_history(int32_t system, int32_t last, int32_t keepAfter = 0, int32_t keepUpTo = 0);

#endif
