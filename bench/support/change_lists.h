// What the viewer does after each change to a form, for the benchmarks and the tests
// that measure or compare recomputation: take both lists of changed nodes (in pieces,
// as UFLGetChangeList and UFLGetFormatChangeList hand them out), which empties them.
#ifndef CHANGE_LISTS_H
#define CHANGE_LISTS_H

#include "cp_mem.h"
#include "formcore/fl_slots.h"

namespace pwsforms {

inline void take_changes(PWSObject *form) {
    for (bool format : {false, true}) {
        for (;;) {
            int16_t count = 0;
            void *list = reinterpret_cast<void *>(format ? PWS_formNodeP_UFLGetFormatChangeList(form, &count)
                                                         : PWS_formNodeP_UFLGetChangeList(form, &count));
            if (!list) break;
            cp_free(list);
        }
    }
}

}  // namespace pwsforms

#endif
