// The page pane: the focus order (next and previous, wrapping, circles), radio
// groups, the conversion of places to absolute, item checks before an action.
#include "viewer_fixture.h"

using namespace tessform;

namespace {

class Pane : public viewertest::ViewerTest {
protected:
    std::string next_of(TFormViewer *v, const char *name, bool forward = true) {
        TFormObject *o = v->FindItem(name);
        if (!o) return "<no item>";
        TFormObject *n = forward ? v->pagePane->NextItem(o) : v->pagePane->PreviousItem(o);
        return n ? n->name : "<none>";
    }
    int circular_messages() {
        int n = 0;
        for (const auto &m : program_->messages.shown())
            if (m.text == ViewerText(PWS_MSG_TV_CIRCULAR_NEXT)) ++n;
        return n;
    }
};

TEST_F(Pane, FocusOrderTable) {
    const struct {
        const char *items, *from;
        bool forward;
        const char *to;
        int messages;
    } rows[] = {
        // Page order, wrapping round at both ends.
        {R"(a = new field {} b = new field {} c = new field {})", "a", true, "b", 0},
        {R"(a = new field {} b = new field {} c = new field {})", "c", true, "a", 0},
        {R"(a = new field {} b = new field {} c = new field {})", "a", false, "c", 0},
        {R"(a = new field {} b = new field {} c = new field {})", "b", false, "a", 0},
        // Labels are not in the focus order.
        {R"(a = new field {} l = new label { value = "L"; } b = new field {})", "a", true, "b", 0},
        // next naming an item that cannot take the focus: page order instead.
        {R"(a = new field { next = "l"; } l = new label { value = "L"; } c = new field {} b = new field {})", "a",
         true, "c", 0},
        // Two items naming each other alternate.
        {R"(a = new field { next = "c"; } b = new field {} c = new field { next = "a"; })", "a", true, "c", 0},
        {R"(a = new field { next = "c"; } b = new field {} c = new field { next = "a"; })", "c", true, "a", 0},
        {R"(a = new field { previous = "c"; } b = new field {} c = new field {})", "a", false, "c", 0},
        // Inactive items are passed over.
        {R"(a = new field {} b = new field { active = "off"; } c = new field {})", "a", true, "c", 0},
        // A circle through items that cannot take the focus: the message once, the focus stays.
        {R"(a = new field { next = "x"; } x = new field { active = "off"; next = "y"; }
            y = new field { active = "off"; next = "x"; } b = new field {})",
         "a", true, "a", 1},
        // A chain back to the start item ends there without a message.
        {R"(a = new field { next = "x"; } x = new field { active = "off"; next = "a"; } b = new field {})", "a",
         true, "a", 0},
    };
    for (const auto &row : rows) {
        TFormViewer *v = open_page(row.items);
        ASSERT_EQ(v->status, 0) << row.items;
        program_->Pump();
        const int before = circular_messages();
        EXPECT_EQ(next_of(v, row.from, row.forward), row.to) << row.items;
        EXPECT_EQ(circular_messages() - before, row.messages) << row.items;
    }
}

TEST_F(Pane, CircleMessageTextAndCaption) {
    TFormViewer *v = open_page(R"(a = new field { next = "x"; } x = new field { active = "off"; next = "y"; }
            y = new field { active = "off"; next = "x"; })");
    program_->Pump();
    next_of(v, "a");
    ASSERT_FALSE(program_->messages.shown().empty());
    EXPECT_EQ(program_->messages.shown().back().text,
              "Can't find next item because the form\r\ncontains a circular reference.");
    EXPECT_EQ(program_->messages.shown().back().caption, "IDGotoNextField()");
    next_of(v, "a", false);
}

TEST_F(Pane, RadioGroupWithNoneOnEndsWithTheLastOn) {
    TFormViewer *v = open_page(R"(
     r1 = new radio { group = "g"; value = "off"; }
     r2 = new radio { group = "g"; value = "off"; }
     r3 = new radio { group = "g"; value = "off"; }
     s1 = new radio { group = "h"; value = "off"; }
     s2 = new radio { group = "h"; value = "on"; }
     s3 = new radio { group = "h"; value = "off"; })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    EXPECT_EQ(value(v, "p1.r1.value"), "off");
    EXPECT_EQ(value(v, "p1.r2.value"), "off");
    EXPECT_EQ(value(v, "p1.r3.value"), "on");
    EXPECT_TRUE(control(v, "r3")->checked);
    EXPECT_EQ(value(v, "p1.s1.value"), "off");
    EXPECT_EQ(value(v, "p1.s2.value"), "on");
    EXPECT_EQ(value(v, "p1.s3.value"), "off");
    // Choosing another radio turns the rest of its group off.
    v->CommitValue(v->FindItem("r1"));
    EXPECT_EQ(value(v, "p1.r1.value"), "on");
    EXPECT_EQ(value(v, "p1.r3.value"), "off");
    EXPECT_FALSE(control(v, "r3")->checked);
    EXPECT_EQ(value(v, "p1.s2.value"), "on");
}

TEST_F(Pane, ConvertToAbsoluteKeepsWithinInFront) {
    TFormViewer *v = open_page(R"(
     tb = new toolbar { }
     x = new button { value = "X"; itemlocation = [["within", "tb"]]; }
     y = new button { value = "Y"; itemlocation = [["within", "tb"], ["below", "x"]]; size = ["5", "1"]; }
     z = new field { value = "Z"; })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    TFormObject *y = v->FindItem("y");
    ASSERT_NE(y, nullptr);
    ASSERT_TRUE(y->state.inToolbar);
    const LayoutRect r = y->layout;
    EXPECT_FALSE(v->IsModified());
    v->toolbarPane->ConvertToAbsolute();
    PWSObject *location = FindOption(y->itemNode, FL_OPTION_ITEMLOCATION);
    std::vector<std::vector<std::string>> entries;
    for (PWSObject *e = UFLGetChildren(location); e; e = UFLGetNext(e)) entries.push_back(OptionElements(e));
    // The place written is the one that lays the item out where it was (the layout
    // holds the page's gaps, which "absolute" adds).
    const std::vector<std::vector<std::string>> expected = {
        {"within", "tb"},
        {"absolute", std::to_string(r.x - kGapX), std::to_string(r.y - kGapY)},
        {"extent", std::to_string(r.width), std::to_string(r.height)}};
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(FindOption(y->itemNode, FL_OPTION_SIZE), nullptr);
    v->toolbarPane->LayoutItems();
    EXPECT_EQ(y->layout.x, r.x);
    EXPECT_EQ(y->layout.y, r.y);
    EXPECT_EQ(y->layout.width, r.width);
    EXPECT_EQ(y->layout.height, r.height);
    // The rewrite is a change of the form.
    EXPECT_TRUE(v->IsModified());
}

TEST_F(Pane, CheckItemsRefusesAndFocusesTheFirstInvalidField) {
    TFormViewer *v = open_page(R"(
     ok = new field { value = "1"; format = ["integer"]; }
     bad = new field { value = "abc"; format = ["integer"]; }
     bad2 = new field { value = "xyz"; format = ["integer"]; })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    EXPECT_FALSE(v->CheckItemsBeforeAction(2, nullptr));
    ASSERT_FALSE(program_->messages.shown().empty());
    EXPECT_EQ(program_->messages.shown().back().text,
              "One or more of the items in this form have not yet been completed correctly.\r\n"
              "Please correct the item(s) and try again.");
    EXPECT_EQ(program_->messages.shown().back().caption, "Error");
    EXPECT_EQ(v->pagePane->currentItem, v->FindItem("bad"));
    EXPECT_TRUE(control(v, "bad")->focused);
    EXPECT_EQ(control(v, "bad")->selTo, 3);
    auto *note = static_cast<TPlainNote *>(v->msgTool.get());
    EXPECT_TRUE(note->HasError(v->FindItem("bad")));
    EXPECT_TRUE(note->HasError(v->FindItem("bad2")));
    // Mode 1 asks: Yes goes on, No refuses.
    program_->messages.Script({pwgui::Answer::Yes, pwgui::Answer::No});
    EXPECT_TRUE(v->CheckItemsBeforeAction(1, nullptr));
    EXPECT_EQ(program_->messages.shown().back().caption, "WARNING");
    EXPECT_FALSE(v->CheckItemsBeforeAction(1, nullptr));
    // Mode 0 marks and goes on.
    EXPECT_TRUE(v->CheckItemsBeforeAction(0, nullptr));
}

}  // namespace

namespace {

// The items whose controls were made, in the order they were made.
std::vector<std::string> g_made;

std::unique_ptr<TItemControl> make_noted_control(const TControlCreateArgs &args) {
    std::unique_ptr<TItemControl> made = MakePlainControl(args);
    if (made) g_made.push_back(args.item->name);
    return made;
}

}  // namespace

TEST_F(Pane, ControlsOutOfSightWaitUntilTheViewOrTheFocusReachesThem) {
    g_made.clear();
    const ItemControlFactory before = RegisterItemControlFactory(&make_noted_control);
    TFormViewer *v = open_page(R"(
     top = new field { value = "T"; }
     far = new field { value = "F"; itemlocation = [["absolute", "10", "5000"]]; }
     under = new label { value = "U"; itemlocation = [["absolute", "10", "6000"]]; size = ["20", "3"]; }
     over = new field { value = "O"; itemlocation = [["absolute", "30", "6010"]]; }
     alone = new button { value = "A"; itemlocation = [["absolute", "10", "9000"]]; }
     r1 = new radio { group = "g"; value = "on"; itemlocation = [["absolute", "10", "7000"]]; }
     r2 = new radio { group = "g"; itemlocation = [["absolute", "10", "80"]]; })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    auto made = [&](const char *name) { return ControlOf(v->FindItem(name)) != nullptr; };
    // In sight, and radios wherever they are (their group is kept through them).
    EXPECT_TRUE(made("top"));
    EXPECT_TRUE(made("r1"));
    EXPECT_TRUE(made("r2"));
    for (const char *name : {"far", "under", "over", "alone"}) EXPECT_FALSE(made(name)) << name;
    // The focus order passes items still waiting; the focus makes the control, with the
    // item's value, and the view follows.
    EXPECT_EQ(next_of(v, "top"), "far");
    EXPECT_FALSE(made("far"));
    v->FocusControl(v->FindItem("far"));
    ASSERT_TRUE(made("far"));
    EXPECT_EQ(static_cast<TPlainControl *>(ControlOf(v->FindItem("far")))->text, "F");
    EXPECT_GT(v->pagePane->scrollY, 0);
    // Scrolling to the overlapping pair makes both, the one below first, as at a set-up.
    TPaneWindow *window = v->pagePane->window.get();
    window->ScrollTo(0, 6000 / TFormPane::kScrollUnit);
    v->pagePane->Scrolled();
    EXPECT_TRUE(made("under"));
    EXPECT_TRUE(made("over"));
    auto at = [&](const char *name) { return std::find(g_made.begin(), g_made.end(), name) - g_made.begin(); };
    EXPECT_LT(at("under"), at("over"));
    EXPECT_FALSE(made("alone"));
    // The window told its size again, unchanged (as the toolkit does once controls are
    // added), keeps the view; the focused field far above stays out of it.
    const int scrolled = v->pagePane->scrollY;
    auto *fake = static_cast<viewertest::FakePaneWindow *>(window);
    v->pagePane->Place(fake->rect.x, fake->rect.y, fake->rect.width, fake->rect.height);
    EXPECT_EQ(v->pagePane->scrollY, scrolled);
    // A radio chosen turns its group's other radio off through its control.
    v->CommitValue(v->FindItem("r2"));
    EXPECT_EQ(value(v, "p1.r1.value"), "off");
    EXPECT_EQ(value(v, "p1.r2.value"), "on");
    RegisterItemControlFactory(before);
}
