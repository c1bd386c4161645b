// The generated ids headers: the core's pws_ids.h names the numbers of its tables,
// and a module's header made by pws_module_ids() names the module's own, in C and C++.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "pws_ids.h"
#include "sample_ids.h"

extern "C" const unsigned sample_c_ids[];

TEST(Ids, CoreNamesAreTheTableNumbers) {
    EXPECT_EQ(PWS_FN_TULCreate, 1905u);
    EXPECT_EQ(PWS_FN__TULFindListInGlobal, 1900u);  // an internal "_Name" row keeps its underscore
    EXPECT_EQ(PWS_MSG_INVALID_PARAMETERS, 107u);
    EXPECT_EQ(PWS_MSG_OUT_OF_MEMORY, 108u);
    static_assert(std::is_same_v<decltype(PWS_FN_TULCreate), const uint32_t>);
    static_assert(std::is_same_v<decltype(PWS_MSG_CALL_FAILED), const uint32_t>);
}

TEST(Ids, ModuleHeaderNamesItsOwnTablesInCAndCpp) {
    EXPECT_EQ(PWS_FN_SampleOpen, 42001u);
    EXPECT_EQ(PWS_FN__SampleHelper, 42002u);
    EXPECT_EQ(PWS_MSG_SAMPLE_BROKEN, 42010u);
    const unsigned expected[] = {42001u, 42002u, 42010u, 1905u, 107u};
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) EXPECT_EQ(sample_c_ids[i], expected[i]) << i;
}
