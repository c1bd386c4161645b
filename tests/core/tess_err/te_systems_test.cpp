// The table of error systems: slots and their reuse, the system list, management
// failures and their reports, shut-down and a fresh start.
#include "te_fixture.h"

namespace {

using SystemsTest = ErrorSystemTest;

// The list is allocated for the caller and freed here once copied. A count left at -1 by a failed
// call gives an empty vector, not a negative range.
std::vector<int32_t> systems() {
    int32_t *list = nullptr;
    int16_t count = -1;
    EXPECT_EQ(0, TEGetErrorSystemList(&list, &count));
    std::vector<int32_t> out(list, list + (count > 0 ? count : 0));
    cp_free(list);
    return out;
}

// The last report of system 0 as (type, code, location, message).
std::vector<int64_t> last_report() {
    // Type 0 selects the last report, whatever its type.
    int32_t type = 0, code = 0;
    uint32_t location = 0, message = 0;
    TERetrieveError(0, nullptr, &type, &code, &location, &message, nullptr);
    // The 64-bit elements hold the signed type and code as well as the unsigned location and
    // message without narrowing.
    return {type, code, location, message};
}

TEST_F(SystemsTest, SlotsAreReusedAndTheTableShrinks) {
    int32_t a, b, c;
    ASSERT_EQ(0, TECreateSystem(&a));
    ASSERT_EQ(0, TECreateSystem(&b));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), systems());
    ASSERT_EQ(0, TEDestroySystem(1));
    EXPECT_EQ((std::vector<int32_t>{0, 2}), systems());
    // Destroying 1 left a gap below 2, and the new system takes that number instead of 3.
    ASSERT_EQ(0, TECreateSystem(&c));
    EXPECT_EQ(1, c);

    ASSERT_EQ(0, TEDestroySystem(1));
    ASSERT_EQ(0, TEDestroySystem(2));
    EXPECT_EQ((std::vector<int32_t>{0}), systems());
    ASSERT_EQ(0, TECreateSystem(&c));
    EXPECT_EQ(1, c);
    // The slot array shrank: index 2 is beyond it now.
    EXPECT_EQ(-1, TEDestroySystem(2));
    EXPECT_EQ((std::vector<int64_t>{TE_ERROR, 0, 1031, 107}), last_report());
}

TEST_F(SystemsTest, DestroyingSystemZeroKeepsHigherSlots) {
    int32_t one;
    ASSERT_EQ(0, TECreateSystem(&one));
    ASSERT_EQ(0, TEDestroySystem(0));
    // System 1 keeps its number when 0 goes, so numbers held by callers stay valid. The next
    // system created fills slot 0 and starts with a seed of 0.
    EXPECT_EQ((std::vector<int32_t>{1}), systems());
    EXPECT_EQ(-1, TEGetErrorSeed()) << "no system 0";
    int32_t again;
    ASSERT_EQ(0, TECreateSystem(&again));
    EXPECT_EQ(0, again);
    EXPECT_EQ(0, TEGetErrorSeed());
}

TEST_F(SystemsTest, ManagementFailuresAreReported) {
    // Each failing call leaves an ERROR with message 107 in system 0. The location tells them
    // apart, from 1030 for creating to 1039 for the list.
    EXPECT_EQ(-1, TECreateSystem(nullptr));
    EXPECT_EQ((std::vector<int64_t>{TE_ERROR, 0, 1030, 107}), last_report());
    EXPECT_EQ(-1, TEDestroySystem(-1));
    EXPECT_EQ((std::vector<int64_t>{TE_ERROR, 0, 1031, 107}), last_report());
    EXPECT_EQ(-1, TEAttachThreadToSystem(5, 1));
    EXPECT_EQ((std::vector<int64_t>{TE_ERROR, 0, 1032, 107}), last_report());
    EXPECT_EQ(-1, TEDetachThreadFromSystem(5, 1));
    EXPECT_EQ((std::vector<int64_t>{TE_ERROR, 0, 1033, 107}), last_report());
    // For a missing system the result is 0, the same value as for a pending error.
    EXPECT_EQ(0, TEIsErrorBySystem(5));
    EXPECT_EQ((std::vector<int64_t>{TE_ERROR, 0, 1026, 107}), last_report());
    int16_t count;
    EXPECT_EQ(-1, TEGetErrorSystemList(nullptr, &count));
    EXPECT_EQ((std::vector<int64_t>{TE_ERROR, 0, 1039, 107}), last_report());
}

TEST_F(SystemsTest, WithoutTheTable) {
    ASSERT_EQ(0, TEShutdown(0));
    // Without a table these calls and the handler registration return 1021, while the getters
    // answer with -1 or null.
    EXPECT_EQ(1021, TEEnableSystem(0));
    EXPECT_EQ(1021, TEDisableSystem(0));
    EXPECT_EQ(-1, TEGetErrorSeed());
    EXPECT_EQ(nullptr, TEGetErrorStack(0));
    EXPECT_EQ(nullptr, TEConvertErrorToString(0, 0));
    EXPECT_EQ(1021, TERegisterErrorHandler(0, TE_HANDLER_NOREPORT, nullptr, nullptr, 0, 0, 0, 0, nullptr));
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);  // lost quietly
    // The globals registry is still up here, so the fixed text shown for an unstarted library does
    // not appear.
    EXPECT_EQ(0u, shown_.count());
    EXPECT_EQ(0, TEShutdown(0));  // nothing left to shut down
    ASSERT_EQ(0, TEInitialize(0));
    EXPECT_EQ(0, TEInitialize(0));  // a second start does nothing
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);
    EXPECT_EQ(1, TEGetErrorSeed());
}

TEST_F(SystemsTest, ShutdownClearsTheDebugCount) {
    ASSERT_EQ(0, TERegisterErrorHandler(0, TE_HANDLER_NOREPORT, nullptr, nullptr, TE_DEBUG, 0, 0, 0, nullptr));
    // Registering a handler for DEBUG raises the count to 1. Shutdown brings it back to 0 although
    // the handler was not deregistered first.
    EXPECT_EQ(1, TEDebugFlag);
    ASSERT_EQ(0, TEShutdown(0));
    EXPECT_EQ(0, TEDebugFlag);
    // The table is started again so that the fixture finds it running when the test ends.
    ASSERT_EQ(0, TEInitialize(0));
}

TEST_F(SystemsTest, LibraryVersionTexts) {
    char *text = TEGetLibVersion();
    EXPECT_STREQ("tesselError library v45", text);
    // Both version texts are allocated for the caller, so the first is freed before the pointer is
    // reused.
    cp_free(text);
    text = TGGetLibVersion();
    EXPECT_STREQ("tesselGlobal library v23", text);
    cp_free(text);
}

TEST_F(SystemsTest, StackIsACopy) {
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, "one");
    char *copy = TEGetErrorStack(0);
    ASSERT_NE(nullptr, copy);
    std::string before = copy;
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, "two");
    // The pointer is read again after a second report: a view into the live history would now
    // contain "two" as well.
    EXPECT_EQ(before, copy);
    cp_free(copy);
}

}  // namespace
