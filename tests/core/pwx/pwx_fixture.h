// Shared by the object-model tests: the error system brought up once per binary
// with a quiet display, a reader of error records, and test classes registered
// from tables built here.
#ifndef PWX_FIXTURE_H
#define PWX_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/pws_quiet_display.h"
#include "../../support/pws_test_records.h"
#include "cp_mem.h"
#include "pws_class.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "tess_err.h"

namespace pwxtest {



using pwstest::last_record;
using pwstest::Record;

// Register a class whose own level holds procs; the other levels inherit.
inline PWSStatus register_class(const std::string &name, uint32_t version, uint32_t minVersion,
                                const char *parent, int32_t level, std::initializer_list<PWSProc> procs) {
    PWSTableSet set(level + 1);
    if (!set.table(level, version, procs)) return -1;
    return PWSObject_RegisterClass(name.c_str(), version, minVersion, parent, parent ? PWS_VERSION_1_0 : 0, 0,
                                   set.get());
}

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PWSObject_Initialize(), 0);
        TEClearError(theGlobalSystem);
    }
    // Every test starts from an empty class registry, whatever ran before it.
    void TearDown() override { EXPECT_EQ(PWSObject_Shutdown(), 0); }
};

}  // namespace pwxtest

#endif
