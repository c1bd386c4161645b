/*
 * PWXRegistryQuick.cpp - lookups that call nobody, made without holding the name's entry.
 *
 * Every name's entry keeps its records twice: in its instances list, which the held
 * lookups walk holding the entry, and in a plain array in the same order (in the entry
 * itself while it has one or two), which a lookup reads here under the interface
 * table's list lock alone.  Beside each record the array keeps its versions and
 * object, so a lookup without criteria never fetches the record, and the entry keeps
 * the size of its listener list, so the list is not fetched either; the name's text
 * follows the entry, and the table confirms the name there, so a lookup waits for the
 * table's slot and then for the entry, and for nothing else.  Every change of
 * the array, of a record's fields and of the name's listeners is made holding the
 * name's entry, and an entry is taken only under the table's list lock: so while this
 * lookup holds that lock and has seen the entry free, nothing it reads can change, and
 * one lock pair is all a lookup pays.  A record that needs its criteria handler, or a
 * name with listeners, sends the lookup the held way, since those calls may take any
 * lock.
 *
 * The held way is the general path: PWXLookupTheWay makes either, and the tests hold
 * the two to the same answers.
 */
#include <cassert>
#include <cstring>

#include "cp_mem.h"
#include "pws_core_internal.h"
#include "pws_report.h"
#include "pwx/pwx_registry_private.h"
#include "tess_err.h"

namespace {

struct Quick {
    PWXLookup &q;
    PWSStatus status;
    bool held;
};

// Runs under the table's list lock with the name's entry free.
void look_up_filed(void *context, void *value) {
    auto *quick = static_cast<Quick *>(context);
    const auto *e = static_cast<const PWXInterfaceEntry *>(value);
    // The table finds the entry by the text after it.
    assert(e->name == reinterpret_cast<const char *>(e) + PWXInterfaceEntryName);
    // The entry's own count: the listener list itself would be one more line of memory
    // to fetch for every lookup.
    if (e->listenerCount != 0) {
        quick->held = true;
        return;
    }
    assert(e->filedCount >= 0 && e->filedCount <= e->filedRoom);
    for (int32_t i = 0; i < e->filedCount; ++i) {
        const PWXFiled &f = e->filed[i];
        assert(f.record && f.record->filedUnder == e && f.record->object == f.object &&
               f.record->version == f.version && f.record->minVersion == f.minVersion);
        if (PWXExamineVersions(f.minVersion, f.version, f.object, quick->q)) continue;
        // Only a lookup with criteria gets here (and may report): one without calls nobody.
        assert(quick->q.count > 0);
        const PWSStatus s = PWXExamineRecord(f.record, quick->q, false);
        if (s == PWX_NEEDS_HANDLER) {
            quick->held = true;
            return;
        }
        if (s != 0) {
            quick->status = s;
            return;
        }
    }
}

}  // namespace

PWXQuickLookup PWXLookUpQuickly(TULList *table, PWXLookup &q, PWSStatus *status) {
    *status = 0;
    Quick quick{q, 0, false};
    // The table's values are entries followed by their names: the table confirms the name
    // there, beside the records read next, and never reads its own copy of the key.
    // Without criteria a record is judged by its versions alone, and nothing is called.
    const TULVisit visit =
        tul_visit_unheld_own_key(table, q.name, PWXInterfaceEntryName, look_up_filed, &quick, q.count == 0);
    if (visit == TULVisit::Missing) return PWXQuickLookup::Missing;
    if (visit == TULVisit::Held || quick.held) return PWXQuickLookup::Held;
    *status = quick.status;
    return PWXQuickLookup::Answered;
}

namespace {

PWXFiled filed_as(PWXInterfaceInstance *r) { return PWXFiled{r, r->object, r->version, r->minVersion}; }

}  // namespace

PWSStatus PWXFileRecord(PWXInterfaceEntry *e, PWXInterfaceInstance *r, PWXInterfaceInstance *replaced, uint32_t id) {
    assert(r && r != replaced);
    if (replaced) {
        for (int32_t i = 0; i < e->filedCount; ++i) {
            if (e->filed[i].record == replaced) {
                e->filed[i] = filed_as(r);
                return 0;
            }
        }
    }
    // Most names have a record or two: they stay in the entry itself.
    constexpr int32_t kFew = int32_t(sizeof e->fewFiled / sizeof e->fewFiled[0]);
    if (!e->filed) {
        e->filed = e->fewFiled;
        e->filedRoom = kFew;
    }
    if (e->filedCount == e->filedRoom) {
        const int32_t room = e->filedRoom * 2;
        auto *grown = static_cast<PWXFiled *>(cp_malloc(sizeof(PWXFiled) * size_t(room)));
        if (!grown) return PWS_NO_MEMORY(id);
        std::memcpy(grown, e->filed, sizeof(PWXFiled) * size_t(e->filedCount));
        if (e->filed != e->fewFiled) cp_free(e->filed);
        e->filed = grown;
        e->filedRoom = room;
    }
    e->filed[e->filedCount++] = filed_as(r);
    return 0;
}

void PWXUnfileRecord(PWXInterfaceEntry *e, PWXInterfaceInstance *r) {
    for (int32_t i = 0; i < e->filedCount; ++i) {
        if (e->filed[i].record == r) {
            std::memmove(e->filed + i, e->filed + i + 1, sizeof(PWXFiled) * size_t(e->filedCount - i - 1));
            --e->filedCount;
            return;
        }
    }
}

void PWXRefileRecord(PWXInterfaceEntry *e, const PWXInterfaceInstance *r) {
    for (int32_t i = 0; i < e->filedCount; ++i) {
        if (e->filed[i].record == r) {
            e->filed[i].version = r->version;
            e->filed[i].minVersion = r->minVersion;
            return;
        }
    }
}

void PWXFreeFiled(PWXInterfaceEntry *e) {
    if (e->filed != e->fewFiled) cp_free(e->filed);
    e->filed = nullptr;
    e->filedCount = e->filedRoom = 0;
}
