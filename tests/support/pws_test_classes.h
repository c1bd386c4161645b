// Classes the tests register for themselves: an interface class whose table the
// test fills, for objects that stand in for a module not loaded in the test.
#ifndef PWS_TEST_CLASSES_H
#define PWS_TEST_CLASSES_H

#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "pwx_object.h"

namespace pwstest {

// Register className (version 1.0) under "com.zyr.GenericInterface" with a table of slots
// at level 2, empty but for the (slot, procedure) pairs given.  The registry's status.
inline PWSStatus register_interface_class(const char *className, int32_t slots,
                                          std::initializer_list<std::pair<int32_t, PWSProc>> procs = {}) {
    EPV *table = static_cast<EPV *>(std::calloc(1, PWS_EPV_SIZE(slots)));
    VEPV *set = static_cast<VEPV *>(std::calloc(1, PWS_VEPV_SIZE(3)));
    if (!table || !set) {
        std::free(table);
        std::free(set);
        return -1;
    }
    table->slotCount = slots;
    table->version = PWS_VERSION_1_0;
    for (const auto &p : procs) table->procs[p.first] = p.second;
    set->levelCount = 3;
    set->className = const_cast<char *>(className);
    set->tables[2] = table;
    PWSStatus s = PWSObject_RegisterClass(className, PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.GenericInterface",
                                          PWS_VERSION_1_0, 0, set);
    std::free(table);
    std::free(set);
    return s;
}

}  // namespace pwstest

#endif
