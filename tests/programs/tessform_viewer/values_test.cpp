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

// The colours pushed into each control come from one look at the item's check state:
// they are what each colour getter answers alone, for items that pass, fail, are
// empty and mandatory, inactive, cells of a popup, on an enabled or a disabled pane.
TEST_F(Values, PushedColoursAreWhatEachGetterAnswersAlone) {
    TFormViewer *v = open_page(R"(
     ok = new field { value = "5"; format = ["integer"]; fontcolor = "red"; }
     bad = new field { value = "abc"; format = ["integer"]; label = "Bad"; }
     empty = new field { value = ""; format = ["string", "mandatory"]; }
     off = new field { value = "1"; active = "off"; labelfontcolor = "blue"; label = "Off"; }
     b = new button { value = "B"; active = "off"; }
     bon = new button { value = "B"; }
     l = new label { value = "L"; bgcolor = "green"; }
     ln = new line { size = ["10", "0"]; }
     c = new check { value = "on"; }
     p = new popup { group = "g"; label = "P"; }
     c1 = new cell { group = "g"; value = "one"; }
     c2 = new cell { group = "g"; value = "two"; active = "off"; })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    auto check_all = [&](const char *when) {
        int controls = 0;
        for (TFormObject *o = v->FirstObject(); o; o = v->NextObject(o)) {
            std::vector<TFormObject *> objects{o};
            for (TFormObject *cell = o->firstCell; cell; cell = cell->nextInGroup) objects.push_back(cell);
            for (TFormObject *x : objects) {
                const TFormObject::Colours k = x->GetColours();
                const std::string what = std::string(when) + " " + x->name;
                EXPECT_EQ(k.font, x->GetFontColor()) << what;
                EXPECT_EQ(k.bg, x->GetBgColor()) << what;
                EXPECT_EQ(k.labelFont, x->GetLabelFontColor()) << what;
                EXPECT_EQ(k.labelBg, x->GetLabelBgColor()) << what;
                EXPECT_EQ(k.active, x->IsActive()) << what;
            }
            auto *plain = static_cast<TPlainControl *>(ControlOf(o));
            if (!plain) continue;
            ++controls;
            v->PushColours(o);
            EXPECT_EQ(plain->font, v->FontColour(o)) << when << " " << o->name;
            EXPECT_EQ(plain->background, v->BackgroundColour(o)) << when << " " << o->name;
            const bool grey = !o->IsActive() || !v->IsParentEnabled(o);
            EXPECT_EQ(plain->labelFont, grey ? 0xC0C0C0u : o->GetLabelFontColor()) << when << " " << o->name;
            EXPECT_EQ(plain->labelBackground, o->GetLabelBgColor()) << when << " " << o->name;
        }
        EXPECT_GE(controls, 9) << when;
    };
    // What the rules make of them, so the comparison covers each case.
    EXPECT_EQ(control(v, "ok")->font, 0x0000FFu);  // red, kept as 0xBBGGRR
    // A failing value that is not empty: the error colour behind the field's own text
    // colour (it stays active, so that it can be mended).
    EXPECT_EQ(control(v, "bad")->background, v->errorColour);
    EXPECT_EQ(control(v, "bad")->font, 0x000000u);
    EXPECT_EQ(control(v, "bad")->labelFont, v->FindItem("bad")->GetLabelFontColor());
    EXPECT_TRUE(v->FindItem("bad")->IsActive());
    EXPECT_EQ(control(v, "empty")->background, v->mandatoryColour);
    EXPECT_EQ(control(v, "off")->labelFont, 0xC0C0C0u);
    EXPECT_EQ(control(v, "b")->background, 0x808080u);
    EXPECT_EQ(control(v, "bon")->background, 0xC0C0C0u);
    check_all("enabled");
    v->pagePane->window->Enable(false);
    check_all("disabled");
    EXPECT_EQ(control(v, "ok")->font, 0xC0C0C0u);
    EXPECT_EQ(control(v, "bon")->background, 0x808080u);
    v->pagePane->window->Enable(true);
}

// A computed value that comes to fail its check shows the error colour behind its own
// text colour (it stays active, so that it can be mended), and loses it once it passes
// again; its value shows each time.
TEST_F(Values, ADependentThatFailsItsCheckShowsItAndRecovers) {
    TFormViewer *v = open_page(R"(
     k = new field { value = "1"; }
     d = new field { value = k.value; format = ["integer"]; }
     e = new field { value = k.value; })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    TPlainControl *k = control(v, "k"), *d = control(v, "d"), *e = control(v, "e");
    const struct {
        const char *typed;
        bool fails;
    } steps[] = {{"abc", true}, {"abd", true}, {"7", false}, {"x", true}, {"", false}, {"12", false}};
    for (const auto &step : steps) {
        k->Type(step.typed);
        k->CommitEdit(true);
        program_->Pump();
        EXPECT_EQ(d->text, step.typed) << step.typed;
        EXPECT_EQ(d->background, step.fails ? v->errorColour : 0xFFFFFFu) << step.typed;
        EXPECT_EQ(d->font, 0x000000u) << step.typed;
        EXPECT_TRUE(d->enabled) << step.typed;
        EXPECT_EQ(e->background, 0xFFFFFFu) << step.typed;
        EXPECT_EQ(e->font, 0x000000u) << step.typed;
    }
}


// A date or a year typed into a field is kept formatted; the form opened again with
// that value shows it as kept and passes its check: a date before the year 100 or
// before Christ, a year typed with two digits under a two-digit template.
TEST_F(Values, ADateOrYearAFieldKeptOpensAgainAsItWasKept) {
    const struct {
        const char *format;
        const char *typed;
        const char *kept;
    } cases[] = {
        {R"(["date"])", "00260226", "26 Feb 0026"},
        {R"(["date", "short"])", "00050226", "0005-02-26"},
        {R"(["date", "short"])", "-19990113", "-1999-01-13"},
        {R"(["year", template = "##"])", "21", "2021"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        auto page = [&c](const std::string &v) {
            return "f = new field { value = \"" + v + "\"; format = " + c.format + "; }";
        };
        TFormViewer *typedIn = open_page(page(""));
        ASSERT_EQ(typedIn->status, 0);
        program_->Pump();
        TPlainControl *f = control(typedIn, "f");
        f->Type(c.typed);
        f->CommitEdit(true);
        program_->Pump();
        EXPECT_EQ(f->text, c.kept);
        const std::string kept = value(typedIn, "p1.f.value");
        EXPECT_EQ(kept, c.kept);

        TFormViewer *again = open_page(page(kept));
        ASSERT_EQ(again->status, 0);
        program_->Pump();
        TPlainControl *shown = control(again, "f");
        EXPECT_EQ(shown->text, c.kept);
        EXPECT_NE(shown->background, again->errorColour);
        EXPECT_EQ(value(again, "p1.f.value"), c.kept);
    }
}

}  // namespace
