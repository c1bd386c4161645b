// The program's one record of process-wide state: a fresh one is the program before
// start-up, the running program installs itself there and leaves it as it found it,
// and the request keys run through every 32-bit value but 0.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "tessform/app/ta_display.h"
#include "tessform/app/ta_registry.h"
#include "ta_fixture.h"

using namespace tessform;
using tatest::AppTest;

namespace {

TTesselViewer *record_test_factory(const ViewerOpenArgs &) { return nullptr; }
int16_t record_test_package(PWSObject *, PWSObject *) { return 0; }

TEST(TessformProgramRecord, AFreshRecordIsTheProgramBeforeStartUpAndTheOldOneComesBack) {
    const ViewerFactory before = GetFormViewerFactory();
    RegisterFormViewerFactory(&record_test_factory);
    {
        TFreshProgramRecord fresh;
        EXPECT_EQ(GetFormViewerFactory(), nullptr);
        EXPECT_EQ(GetViewerPackageInit(), nullptr);
        EXPECT_EQ(ViewerProgram(), nullptr);
        EXPECT_EQ(TheApp(), nullptr);
        EXPECT_EQ(ActionList(), nullptr);
        EXPECT_EQ(AppConfig(), nullptr);
        EXPECT_FALSE(HeadlessPrintMode());
        EXPECT_EQ(NewRequestKey(), 1);
        RegisterViewerPackageInit(&record_test_package);
        EXPECT_EQ(GetViewerPackageInit(), &record_test_package);
    }
    EXPECT_EQ(GetFormViewerFactory(), &record_test_factory);
    EXPECT_NE(GetViewerPackageInit(), &record_test_package);
    RegisterFormViewerFactory(before);
}

TEST(TessformProgramRecord, RequestKeysTable) {
    struct Case {
        int32_t first;
        std::vector<int32_t> keys;
    } cases[] = {
        {1, {1, 2, 3}},
        {0, {1, 2}},  // 0 is never a key
        {-2, {-2, -1, 1}},
        {INT32_MAX, {INT32_MAX, INT32_MIN, INT32_MIN + 1}},
    };
    TFreshProgramRecord fresh;
    for (const Case &c : cases) {
        SetNextRequestKey(c.first);
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.keys.size(); ++i) got.push_back(NewRequestKey());
        EXPECT_EQ(got, c.keys) << "from " << c.first;
    }
}

TEST_F(AppTest, TheRunningProgramInstallsItselfInTheRecordAndLeavesItAsItFoundIt) {
    TFreshProgramRecord fresh;
    TTesselFormApp &app = start();
    EXPECT_EQ(TheApp(), &app);
    EXPECT_EQ(ViewerProgram(), &app);
    EXPECT_EQ(ActionList(), &app.Actions());
    EXPECT_EQ(AppConfig(), &app.Config());
    app_.reset();
    container_.reset();
    EXPECT_EQ(TheApp(), nullptr);
    EXPECT_EQ(ViewerProgram(), nullptr);
    EXPECT_EQ(ActionList(), nullptr);
    EXPECT_EQ(AppConfig(), nullptr);
}

}  // namespace
