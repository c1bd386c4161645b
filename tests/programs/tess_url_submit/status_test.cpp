// The status window's model on the tests' clock and fake view: progress clamping and
// what the bar shows, the display timer, minimising after the last request, the
// two-line text cut, and the window's size.
#include <gtest/gtest.h>

#include "su_doubles.h"
#include "tess_url/tm_framework.h"

namespace {

uint32_t g_statusNow = 1000;
uint32_t status_clock() { return g_statusNow; }

class StatusModel : public ::testing::Test {
protected:
    void SetUp() override {
        TMSetClock(status_clock);
        g_statusNow = 1000;
        model_.view = &view_;
        model_.measure = &measure_;
    }
    void TearDown() override { TMSetClock(nullptr); }
    SUStatusModel model_;
    sutest::FakeView view_;
    sutest::FixedMeasure measure_;
};

TEST_F(StatusModel, ProgressIsClampedAndMinusOneLeavesAValueAlone) {
    SUStatusEntry *e = model_.create(nullptr, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->sending, -2);  // nothing reported yet
    model_.change(e, "Uploading", 3000, 12000, -1);
    EXPECT_EQ(e->sending, 10000);
    EXPECT_EQ(e->receiving, 3000);
    EXPECT_EQ(e->third, -2);
    // The sending part is complete: the bar shows the receiving progress.
    EXPECT_EQ(SUStatusModel::bar_value(*e), 3000);
    EXPECT_EQ(SUStatusModel::bar_pixels(3000), 60);
    model_.change(e, nullptr, -1, -5, -1);
    EXPECT_EQ(e->sending, 0);
    EXPECT_EQ(e->receiving, 3000);
    EXPECT_EQ(e->text, "Uploading");
    // 0 or less is drawn as stripes (no bar width).
    EXPECT_EQ(SUStatusModel::bar_value(*e), 0);
    EXPECT_EQ(SUStatusModel::bar_pixels(SUStatusModel::bar_value(*e)), 0);
    model_.remove(e, false);
}

TEST_F(StatusModel, ARequestDoneWithinTheDisplayTimeNeverBringsTheWindowUp) {
    SUStatusEntry *e = model_.create(nullptr, nullptr);
    g_statusNow += 12;
    model_.tick(g_statusNow);
    model_.remove(e, false);
    model_.tick(g_statusNow + 100);
    EXPECT_EQ(view_.restores, 0);
    EXPECT_EQ(view_.minimises, 0);
    EXPECT_TRUE(view_.iconic);
}

TEST_F(StatusModel, ALongerRequestBringsTheWindowUpAndTheLastOneMinimisesItAgain) {
    SUStatusEntry *e = model_.create(nullptr, nullptr);
    SUStatusEntry *f = model_.create(nullptr, nullptr);
    g_statusNow += 13;
    model_.tick(g_statusNow);
    EXPECT_EQ(view_.restores, 1);
    EXPECT_FALSE(view_.iconic);
    model_.remove(e, false);
    EXPECT_EQ(view_.minimises, 0);  // one request still runs
    model_.remove(f, false);
    EXPECT_EQ(view_.minimises, 1);
    EXPECT_TRUE(view_.iconic);
}

TEST_F(StatusModel, TheDisplayTimeComesFromTheSetting) {
    model_.displaySeconds = 3;
    SUStatusEntry *e = model_.create(nullptr, nullptr);
    model_.tick(g_statusNow + 4);
    EXPECT_EQ(view_.restores, 1);
    model_.remove(e, false);
}

TEST_F(StatusModel, TextsLongerThanTwoLinesAreCutWithThreeDots) {
    const int32_t width = 500 - SUStatusModel::kTextLeft;  // 38 characters a line
    EXPECT_EQ(model_.fit_text("Connecting to host...", width), "Connecting to host...");
    std::string long_text(200, 'x');
    std::string cut = model_.fit_text(long_text, width);
    ASSERT_GE(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_EQ(measure_.lines(cut, width), 2);
    EXPECT_EQ(cut.size(), 76u);
    // Where not even five characters and the dots fit, nothing is drawn.
    EXPECT_EQ(model_.fit_text("abcdefghij", 14), "");
}

TEST_F(StatusModel, TheWindowIsSizedToItsRowsAndStaysOnTheDesktop) {
    view_.iconic = false;
    SUStatusEntry *a = model_.create(nullptr, nullptr);
    EXPECT_EQ(view_.rect.height, 100 + 45 + 45);
    EXPECT_EQ(view_.rect.width, 500);
    SUStatusEntry *b = model_.create(nullptr, nullptr);
    EXPECT_EQ(view_.rect.height, 100 + 2 * 45 + 45);
    model_.remove(b, false);
    EXPECT_EQ(view_.rect.height, 100 + 45 + 45);  // shrinks again when a row goes
    // Near the bottom of the desktop the window moves up.
    view_.rect.y = 1000;
    model_.adjust(false);
    EXPECT_EQ(view_.rect.y + view_.rect.height, 1024 - 20);
    // Minimised, only the flag says a sizing is due.
    view_.iconic = true;
    SURect before = view_.rect;
    model_.adjust(false);
    EXPECT_FALSE(model_.sizeFixed);
    EXPECT_EQ(view_.rect.y, before.y);
    model_.remove(a, false);
}

}  // namespace
