// Actions on a fake clock: the hidden viewer of actions that run before display,
// page order for actions due together, repeating and one-shot actions, the timers a
// second viewer takes over, and the options older forms never get.
#include "viewer_fixture.h"

using namespace tessform;

namespace {

class Actions : public viewertest::ViewerTest {
protected:
    // The clock counts milliseconds but Poll takes whole seconds, so the division drops any part
    // of a second: 1999 ms still reads as 1.
    int32_t now() { return static_cast<int32_t>(program_->clock.NowMs() / 1000); }
    // The fake clock stands still between rounds, so several rounds ask what is still due within
    // the same second. Pump follows each Poll so that work the poll left queued, such as closing a
    // viewer, is done before the next check.
    void poll(TFormViewer *v, int times = 1) {
        for (int i = 0; i < times; ++i) {
            v->Poll(now());
            program_->Pump();
        }
    }
};

TEST_F(Actions, ActionsBeforeDisplayRunInAHiddenViewerThenNotAgain) {
    TFormViewer *hidden = open_page(R"(
     f = new field { value = "x"; }
     a1 = new action { type = "link"; delay = ["once", "-1"]; url = ["#p1"]; }
     a2 = new action { type = "link"; delay = ["once", "-1"]; url = ["#p1"]; }
     a3 = new action { type = "link"; delay = ["once", "5"]; url = ["#p1"]; })");
    ASSERT_EQ(hidden->status, 0);
    EXPECT_EQ(hidden->actionState, 1);
    EXPECT_FALSE(hidden->HasVisibleContent());
    program_->Pump();
    poll(hidden);
    // Both "-1" actions are due at once, yet one poll activates only one of them; a2 has to wait
    // for the next round.
    EXPECT_EQ(actions_.activated, (std::vector<std::string>{"a1"}));
    poll(hidden);
    EXPECT_EQ(actions_.activated, (std::vector<std::string>{"a1", "a2"}));
    // None left: a shown viewer takes the form over and this one closes.
    poll(hidden);
    ASSERT_EQ(program_->closed.size(), 1u);
    EXPECT_EQ(program_->closed[0], hidden);
    TFormViewer *shown = program_->Last();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->HasVisibleContent());
    EXPECT_TRUE(shown->ownsForm);
    // These rounds start the five seconds of a3 in the shown viewer. After 4000 ms it is still
    // waiting, and the further 1000 ms makes it due.
    poll(shown, 3);
    program_->clock.Advance(4000);
    poll(shown, 2);
    EXPECT_EQ(actions_.activated, (std::vector<std::string>{"a1", "a2"}));
    program_->clock.Advance(1000);
    poll(shown, 2);
    EXPECT_EQ(actions_.activated, (std::vector<std::string>{"a1", "a2", "a3"}));
}

TEST_F(Actions, DueTogetherInPageOrderRepeatingReArmed) {
    TFormViewer *v = open_page(R"(
     f = new field { value = "x"; }
     y = new action { type = "link"; delay = ["once", "2"]; url = ["#p1"]; }
     x = new action { type = "link"; delay = ["repeat", "2"]; url = ["#p1"]; })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    poll(v);  // arms both
    EXPECT_TRUE(actions_.activated.empty());
    program_->clock.Advance(2000);
    // One activation per poll again, so two rounds are needed. y comes first because it stands
    // first on the page, although x sorts before it by name.
    poll(v);
    poll(v);
    EXPECT_EQ(actions_.activated, (std::vector<std::string>{"y", "x"}));
    // Still the same second: x has been armed anew and is not due until two seconds later, so a
    // third round must add nothing.
    poll(v);
    EXPECT_EQ(actions_.activated.size(), 2u);
    program_->clock.Advance(2000);
    poll(v, 3);
    // The one-shot never runs again; the repeating one does, every two seconds.
    EXPECT_EQ(actions_.activated, (std::vector<std::string>{"y", "x", "x"}));
}

TEST_F(Actions, ActionClosingTheViewer) {
    TFormViewer *v = open_page(R"(
     f = new field { value = "x"; }
     c = new action { type = "cancel"; delay = ["once", "1"]; })");
    program_->Pump();
    actions_.answer = 1;
    // The first poll only starts the one-second delay; without it the advance below would not
    // count towards the delay.
    poll(v);
    program_->clock.Advance(1000);
    poll(v);
    EXPECT_EQ(program_->closed.size(), 1u);
}

TEST_F(Actions, SecondViewerTakesTheTimersOverByName) {
    TFormViewer *v = open_page(R"(
     f = new field { value = "x"; }
     a = new action { type = "link"; delay = ["once", "10"]; url = ["#p1"]; }
     b = new action { type = "link"; delay = ["once", "10"]; url = ["#p1"]; })");
    program_->Pump();
    poll(v);
    const int32_t armed = v->actions[0]->delayStart;
    // Rules out 0, so the comparisons with the second viewer below cannot pass merely because
    // neither timer was started.
    ASSERT_GT(armed, 0);
    program_->clock.Advance(6000);
    TFormViewer *second = v->OpenSecondViewer(PageTarget(v->PageNode(), nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->actionState, 3);
    EXPECT_EQ(second->actions[0]->delayStart, armed);
    EXPECT_EQ(second->actions[1]->delayStart, armed);
    program_->Pump();
    // Six seconds passed in the first viewer and four pass here, which makes the full ten. Had the
    // delays started over in the second viewer, six seconds would remain and nothing would run.
    program_->clock.Advance(4000);
    poll(second, 3);
    EXPECT_EQ(actions_.activated, (std::vector<std::string>{"a", "b"}));
}

TEST_F(Actions, PendingServerActionsNeverBelowZero) {
    TFormViewer *v = open_page(R"(
     f = new field { value = "x"; }
     a = new action { type = "link"; delay = ["once", "1"]; url = ["#p1"]; })");
    program_->Pump();
    TFormObject *a = v->actions[0];
    // No poll has run, so no request is outstanding. Two completions that simply subtracted would
    // take the count from 0 to -2.
    v->RequestDone(a, false, 0, false, "");
    v->RequestDone(a, false, 0, false, "");
    EXPECT_EQ(v->pendingServerActions, 0);
}

TEST_F(Actions, OlderFormsGetNoFocusedActivatedOrMouseoverWrites) {
    for (const char *version : {"3.2.0", "4.0.0"}) {
        TFormViewer *v = open_page(R"(
     f = new field { value = "x"; }
     g = new field { value = "y"; })", version);
        ASSERT_EQ(v->status, 0) << version;
        program_->Pump();
        v->SetMouseOverItem(v->FindItem("g"), v->pagePane.get());
        // Each check compares "is on" with this flag, so 4.0.0 must have the option on, while
        // 3.2.0 passes with it missing or holding another value.
        const bool newer = std::string(version) == "4.0.0";
        EXPECT_EQ(value(v, "p1.f.focused") == "on", newer) << version;
        EXPECT_EQ(value(v, "global.global.activated") == "on", newer) << version;
        EXPECT_EQ(value(v, "p1.g.mouseover") == "on", newer) << version;
    }
}

}  // namespace
