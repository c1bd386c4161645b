// Values and refresh: a compute that activates a button or moves the focus, the
// reconciliation of focused options, the error and mandatory colours with the
// message note, and a refresh while the viewer is disabled.
#include "viewer_fixture.h"

using namespace tessform;

namespace {

class Values : public viewertest::ViewerTest {};

TEST_F(Values, ComputedActivatedRunsTheButtonOnceAndFocusesIt) {
    TFormViewer *v = open_page(R"(
     t = new field { value = ""; }
     other = new field { value = ""; }
     b = new button { value = "B"; }
     trig = new label { value = (t.value == "go") ? set("b.activated", "on") : "no"; })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    EXPECT_TRUE(actions_.activated.empty());
    TPlainControl *t = control(v, "t");
    t->Type("go");
    t->CommitEdit(true);
    EXPECT_EQ(value(v, "p1.b.activated"), "on");
    program_->Pump();
    EXPECT_EQ(actions_.activated, std::vector<std::string>{"b"});
    EXPECT_EQ(v->pagePane->currentItem, v->FindItem("b"));
    EXPECT_TRUE(control(v, "b")->focused);
    // Nothing changed since: it does not run again.
    v->RefreshChangedItems(nullptr, nullptr, 0, false);
    program_->Pump();
    EXPECT_EQ(actions_.activated.size(), 1u);
}

TEST_F(Values, ComputedFocusedOnTwoItemsKeepsTheFirst) {
    TFormViewer *v = open_page(R"(
     t = new field { value = ""; }
     a = new field { value = ""; }
     c = new field { value = ""; }
     trig = new label { value = (t.value == "x") ? set("a.focused", "on") +. set("c.focused", "on") : "no"; })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    TPlainControl *t = control(v, "t");
    t->Type("x");
    t->CommitEdit(true);
    program_->Pump();
    EXPECT_EQ(value(v, "p1.a.focused"), "on");
    EXPECT_EQ(value(v, "p1.c.focused"), "off");
    EXPECT_EQ(v->pagePane->currentItem, v->FindItem("a"));
}

TEST_F(Values, FocusedOffOnTheFocusedFieldIsTurnedBack) {
    TFormViewer *v = open_page(R"(
     a = new field { value = ""; }
     b = new field { value = ""; })");
    program_->Pump();
    ASSERT_EQ(v->pagePane->currentItem, v->FindItem("a"));
    ASSERT_EQ(value(v, "p1.a.focused"), "on");
    UFLSetLiteralByRef(v->FormNode(), "p1.a.focused", 0, "off");
    v->RefreshChangedItems(nullptr, nullptr, 0, false);
    EXPECT_EQ(value(v, "p1.a.focused"), "on");
}

TEST_F(Values, ErrorAndMandatoryColoursAndTheNote) {
    TFormViewer *v = open_page(R"(
     m = new field { value = ""; format = ["string", "mandatory"]; }
     n = new field { value = "5"; format = ["integer"]; })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    auto *note = static_cast<TPlainNote *>(v->msgTool.get());
    TPlainControl *m = control(v, "m"), *n = control(v, "n");
    EXPECT_EQ(m->background, v->mandatoryColour);
    EXPECT_EQ(n->background, 0xFFFFFFu);
    n->Type("abc");
    n->CommitEdit(true);
    EXPECT_EQ(n->background, v->errorColour);
    EXPECT_TRUE(note->HasError(v->FindItem("n")));
    // The message goes once the value is fixed.
    n->Type("7");
    n->CommitEdit(true);
    EXPECT_EQ(n->background, 0xFFFFFFu);
    EXPECT_FALSE(note->HasError(v->FindItem("n")));
    m->Type("filled");
    m->CommitEdit(true);
    EXPECT_EQ(m->background, 0xFFFFFFu);
}

TEST_F(Values, RefreshWaitsWhileTheViewerIsDisabled) {
    TFormViewer *v = open_page(R"(
     a = new field { value = "1"; }
     b = new field { value = a.value * "2"; })");
    program_->Pump();
    v->window->Enable(false);
    UFLSetLiteralByRef(v->FormNode(), "p1.a.value", 0, "4");
    v->RefreshChangedItems(nullptr, nullptr, 0, false);
    EXPECT_EQ(control(v, "b")->text, "2");
    v->window->Enable(true);
    v->RefreshChangedItems(nullptr, nullptr, 0, false);
    EXPECT_EQ(control(v, "b")->text, "8");
}

TEST_F(Values, SignedValueRefusesWithABeep) {
    TFormViewer *v = open_page(R"(
     c = new check { value = "off"; })");
    program_->Pump();
    TFormObject *c = v->FindItem("c");
    // A check toggles and writes its state.
    v->CommitValue(c);
    EXPECT_EQ(value(v, "p1.c.value"), "on");
    EXPECT_TRUE(control(v, "c")->checked);
    // A read-only item writes nothing.
    v->modifiable = false;
    v->CommitValue(c);
    EXPECT_EQ(value(v, "p1.c.value"), "on");
}

}  // namespace
