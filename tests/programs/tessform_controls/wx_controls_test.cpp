// The controls on a real display: pixel probes of what they paint, keys sent as the
// wx events deliver them, the drop-down list, and the factory's table.
#include <gtest/gtest.h>

#include "tessform/controls/tc_actions.h"
#include "tessform/controls/tc_canvas.h"
#include "tessform/render/tr_codes.h"
#include "wx_fixture.h"

using namespace tessform;

namespace {

// Builds small forms from source text, turns their items into controls, and checks what those
// controls paint, store and report. Key and mouse events go straight to a control's event handler,
// so their effects can be checked as soon as the call returns. Results are read from four places:
// pixels of the painted window, the control's own state, the host's running records (beeps,
// commits, notifications) and the form's literals, looked up by path. The host's records
// accumulate within a test, so a later check of a count or of the last notification depends on the
// steps before it.
class WxItemControls : public wxtest::WxControls {
protected:
    // Gives "(none)" when the lookup fails or yields no value, so an option that is absent cannot
    // pass for one that is present but empty. The checks below that expect "" rely on this
    // difference.
    std::string literal(PWSObject *node, const char *reference) {
        char *value = nullptr;
        if (UFLGetLiteralByRef(node, reference, 0, &value) != 0 || !value) return "(none)";
        return value;
    }
    // Delivers only the key-down event, synchronously. No character event follows from it, so
    // tests that type text use char_event instead and keep this for keys such as Tab, the arrows,
    // Enter and F5.
    static void key_down(wxWindow *w, int code, bool shift = false) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.m_shiftDown = shift;
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    }
};

// Pixel colours hold red in the lowest byte, then green, then blue. This is the bgcolor "0",
// "255", "0" given to the buttons and the label below.
constexpr uint32_t kGreen = 0x00FF00u;

TEST_F(WxItemControls, EveryButtonBorderStateOnScreen) {
    PWSObject *form = page_form(
        "b = new button { value = \"Go\"; bgcolor = [\"0\", \"255\", \"0\"]; size = [\"10\", \"2\"]; }\n"
        "l = new label { value = \"Lbl\"; bgcolor = [\"0\", \"255\", \"0\"]; borderwidth = \"1\"; }",
        "4.0.1");
    TPageObjects &page = page_of(form);
    auto *b = dynamic_cast<TWxDrawnControl *>(make(page, "b"));
    ASSERT_NE(b, nullptr);
    const wxSize s = b->GetClientSize();
    // The probes sit at the middle of each side, away from the corners where two sides meet; r and
    // bt are the last column and row inside the window.
    const int mx = s.x / 2, my = s.y / 2, r = s.x - 1, bt = s.y - 1;
    // The digit in a name is the distance in pixels from the outer edge: left0 is the outermost
    // column, left1 the one inside it. Focus alone puts black outermost on the left and moves the
    // white edge in by one, while the right side keeps its colours. Pressing swaps light and dark,
    // so the right and bottom edges turn white.
    struct Case {
        bool pressed, focused;
        uint32_t left0, left1, right0, right1, bottom0;
    } cases[] = {
        {false, false, kWhite, kLightGrey, kBlack, kDarkGrey, kBlack},
        {false, true, kBlack, kWhite, kBlack, kDarkGrey, kBlack},
        {true, true, kBlack, kDarkGrey, kWhite, kLightGrey, kWhite},
    };
    for (const Case &c : cases) {
        // Sets the look directly, so the three states need neither a mouse press nor real keyboard
        // focus on the display.
        b->SetLook(c.pressed, c.focused);
        const wxImage image = painted(b);
        EXPECT_EQ(at(image, 0, my), c.left0) << c.pressed << c.focused;
        EXPECT_EQ(at(image, 1, my), c.left1) << c.pressed << c.focused;
        EXPECT_EQ(at(image, r, my), c.right0) << c.pressed << c.focused;
        EXPECT_EQ(at(image, r - 1, my), c.right1) << c.pressed << c.focused;
        EXPECT_EQ(at(image, mx, bt), c.bottom0) << c.pressed << c.focused;
        // Four pixels in from both edges is past the border, so the face colour has to show there
        // whatever the state.
        EXPECT_EQ(at(image, 4, 4), kGreen) << c.pressed << c.focused;
    }
    auto *l = dynamic_cast<TWxDrawnControl *>(make(page, "l"));
    ASSERT_NE(l, nullptr);
    const wxImage li = painted(l);
    const int ly = l->GetClientSize().y / 2;
    // The label's border is sunken: dark on the left and white on the right, the opposite of an
    // unpressed button.
    EXPECT_EQ(at(li, 0, ly), kDarkGrey);
    EXPECT_EQ(at(li, 1, ly), kBlack);
    EXPECT_EQ(at(li, l->GetClientSize().x - 1, ly), kWhite);
    // A label takes no focus.
    EXPECT_FALSE(l->AcceptsFocus());
}

TEST_F(WxItemControls, BorderZeroDrawsNoneAndATransparentFaceShowsThePane) {
    PWSObject *form = page_form(
        "flat = new button { value = \"\"; borderwidth = \"0\"; bgcolor = [\"0\", \"255\", \"0\"]; size = [\"10\", \"2\"]; }\n"
        "clear = new button { value = \"\"; bgcolor = [\"transparent\"]; size = [\"10\", \"2\"]; }",
        "4.0.1");
    TPageObjects &page = page_of(form);
    // The mask keeps the 24 colour bits, so the value can be compared with a pixel read from an
    // image.
    const uint32_t pane = host().PaneBackground(false) & 0xFFFFFFu;
    auto *flat = dynamic_cast<TWxDrawnControl *>(make(page, "flat"));
    ASSERT_NE(flat, nullptr);
    const wxImage fi = painted(flat);
    // With borderwidth "0" the outer two pixels are not filled with the face colour: columns 0 and
    // 1 still show the pane, and green is found at (3, 3).
    EXPECT_EQ(at(fi, 0, 5), pane);
    EXPECT_EQ(at(fi, 1, 1), pane);
    EXPECT_EQ(at(fi, 3, 3), kGreen);
    auto *clear = dynamic_cast<TWxDrawnControl *>(make(page, "clear"));
    ASSERT_NE(clear, nullptr);
    const wxImage ci = painted(clear);
    // The empty value matters here: text drawn over the middle could hide the pane colour this
    // probe looks for.
    EXPECT_EQ(at(ci, clear->GetClientSize().x / 2, clear->GetClientSize().y / 2), pane);
    EXPECT_EQ(at(ci, 0, 5), kWhite);  // the border still draws
}

TEST_F(WxItemControls, InactiveCheckAndRadioFaces) {
    PWSObject *form = page_form(
        "c1 = new check { value = \"on\"; active = \"off\"; }\n"
        "c2 = new check { value = \"off\"; active = \"off\"; }\n"
        "r1 = new radio { group = \"g\"; value = \"on\"; active = \"off\"; }\n"
        "r2 = new radio { group = \"g\"; value = \"off\"; active = \"off\"; }",
        "4.0.1");
    TPageObjects &page = page_of(form);
    auto *c1 = dynamic_cast<TWxDrawnControl *>(make(page, "c1"));
    auto *c2 = dynamic_cast<TWxDrawnControl *>(make(page, "c2"));
    auto *r1 = dynamic_cast<TWxDrawnControl *>(make(page, "r1"));
    auto *r2 = dynamic_cast<TWxDrawnControl *>(make(page, "r2"));
    ASSERT_TRUE(c1 && c2 && r1 && r2);
    const wxSize s = c1->GetClientSize();
    ASSERT_GE(s.x, 10);
    // On: a light grey square at the middle; off: concentric squares (black at inset 1 of the box).
    EXPECT_EQ(at(painted(c1), s.x / 2, s.y / 2), kLightGrey);
    const wxImage off = painted(c2);
    EXPECT_EQ(at(off, 3, s.y / 2), kBlack);
    EXPECT_EQ(at(off, 4, s.y / 2), kWhite);
    const wxSize rs = r1->GetClientSize();
    EXPECT_EQ(at(painted(r1), rs.x / 2, rs.y / 2), kLightGrey);
    const wxImage roff = painted(r2);
    // Ellipses are smoothed on screen: count the dark pixels the rings leave on the middle row.
    int dark = 0;
    // A pixel counts as dark when red, green and blue are all below 0x70, which leaves out light
    // grey and white but accepts a smoothed black edge. A ring crosses the middle row once on the
    // left and once on the right, hence at least two.
    for (int x = 0; x < rs.x; ++x) {
        const uint32_t p = at(roff, x, rs.y / 2);
        dark += (p & 0xFF) < 0x70 && ((p >> 8) & 0xFF) < 0x70 && ((p >> 16) & 0xFF) < 0x70;
    }
    EXPECT_GE(dark, 2) << rs.x;
}

TEST_F(WxItemControls, AnIntegerFieldRefusesALetterWithABeepAndDeletingIsAllowed) {
    PWSObject *form = page_form("n = new field { value = \"12\"; format = [\"integer\"]; }", "4.0.1");
    TPageObjects &page = page_of(form);
    auto *f = dynamic_cast<TWxField *>(make(page, "n"));
    ASSERT_NE(f, nullptr);
    f->SetInsertionPointEnd();
    char_event(f, 'x');
    EXPECT_EQ(f->GetText(), "12");
    EXPECT_EQ(host().beeper.count(), 1);
    char_event(f, '3');
    EXPECT_EQ(f->GetText(), "123");
    // The beep count is cumulative, so a value still at 1 means the accepted digit caused no new
    // beep. The last check of this test works the same way.
    EXPECT_EQ(host().beeper.count(), 1);
    // With predictive checking off the letter stays; deleting from the invalid text is allowed.
    host().predictive = false;
    char_event(f, 'x');
    EXPECT_EQ(f->GetText(), "123x");
    host().predictive = true;
    // The caret goes between "2" and "3" of "123x", so backspace takes the "2" and leaves "13x".
    // That is still no integer, yet it is accepted with predictive checking on again and without a
    // beep.
    f->SetInsertionPoint(2);
    char_event(f, WXK_BACK);
    EXPECT_EQ(f->GetText(), "13x");
    EXPECT_EQ(host().beeper.count(), 1);
}

TEST_F(WxItemControls, ATemplateFieldFillsItsPlaceholdersInOrder) {
    PWSObject *form = page_form("ph = new field { value = \"\"; format = [\"string\", template = \"(###) ###-####\"]; }",
                                "4.0.1");
    TPageObjects &page = page_of(form);
    auto *f = dynamic_cast<TWxField *>(make(page, "ph"));
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->templ().installed());
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "(   )    -    ");
    for (char d : std::string("5551234567")) {
        char_event(f, d);
        long from = 0, to = 0;
        f->GetSelection(&from, &to);
        // After the tenth digit the caret stands at 14, past the last character, where there is no
        // position to test. Before that it must skip literals: the third digit goes in at 3 and
        // the caret moves on to 6, over the bracket and the space.
        if (from < 14) {
            EXPECT_FALSE(f->templ().IsLiteral(static_cast<int>(from))) << d;
        }
    }
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "(555) 123-4567");
    EXPECT_EQ(f->GetText(), "(555) 123-4567");
    // Left arrow from just after ") " lands on the previous placeholder.
    f->templ().Select(6, 6);
    // Positions 5 and 4 hold the space and the closing bracket, so one key press moves the caret
    // from 6 to 3.
    key_down(f, WXK_LEFT);
    long from = 0, to = 0;
    f->GetSelection(&from, &to);
    EXPECT_EQ(from, 3);
    // The block caret (a one-character selection) shows only while the field has the
    // focus, which this window does not get here.
    EXPECT_TRUE(f->templ().BlockCaret());
    EXPECT_EQ(to, f->HasFocus() ? 4 : 3);
}

TEST_F(WxItemControls, TabIsBlockedWhileInvalidAndMovesOnOnceValid) {
    PWSObject *form = page_form("n = new field { value = \"\"; format = [\"integer\"]; }", "4.0.1");
    TPageObjects &page = page_of(form);
    auto *f = dynamic_cast<TWxField *>(make(page, "n"));
    ASSERT_NE(f, nullptr);
    // Predictive checking would refuse the letter as it is typed; with it off the invalid text
    // gets in, and the check made on Tab can be tested.
    host().predictive = false;
    char_event(f, 'q');
    key_down(f, WXK_TAB);
    EXPECT_EQ(host().beeper.count(), 1);
    // The whole list is searched, not just its end, since the refused Tab must not have asked for
    // the next item at any point.
    EXPECT_TRUE(std::find(host().notified.begin(), host().notified.end(), kNotifyNext) == host().notified.end());
    EXPECT_TRUE(host().MessageNote()->HasError(item(page, "n")));
    f->ChangeValue("42");
    // Once the text is valid, the same key stores it in the form, clears the item's error and only
    // then may the focus move on.
    key_down(f, WXK_TAB);
    EXPECT_EQ(host().notified.back(), kNotifyNext);
    EXPECT_EQ(literal(form, "p1.n.value"), "42");
    EXPECT_FALSE(host().MessageNote()->HasError(item(page, "n")));
}

TEST_F(WxItemControls, LineFeedsRoundTripWithoutCarriageReturns) {
    PWSObject *form = page_form("m = new field { value = \"\"; size = [\"20\", \"5\"]; }", "4.0.1");
    TPageObjects &page = page_of(form);
    auto *f = dynamic_cast<TWxField *>(make(page, "m"));
    ASSERT_NE(f, nullptr);
    // The size of five rows is what makes this field multi-line; nothing else in the form asks for
    // it.
    EXPECT_TRUE(f->multiLine());
    f->ShowValue("a\nb");
    EXPECT_EQ(f->GetText(), "a\nb");
    EXPECT_EQ(f->GetNumberOfLines(), 2);
    f->SetInsertionPointEnd();
    char_event(f, WXK_RETURN);
    char_event(f, 'c');
    EXPECT_EQ(f->GetText(), "a\nb\nc");
    ASSERT_EQ(f->CommitEdit(false), 0);
    EXPECT_EQ(literal(form, "p1.m.value"), "a\nb\nc");
}

TEST_F(WxItemControls, AReadOnlyFieldStoresNothingAndValuesOfAnyLengthStay) {
    const std::string longText(40000, 'z');
    PWSObject *form = page_form("r = new field { value = \"keep\"; editstate = \"readonly\"; }\n"
                                "w = new field { value = \"\"; }",
                                "4.0.1");
    TPageObjects &page = page_of(form);
    auto *r = dynamic_cast<TWxField *>(make(page, "r"));
    ASSERT_NE(r, nullptr);
    char_event(r, 'x');
    EXPECT_EQ(r->GetText(), "keep");
    // Committing a read-only field reports success, but the host counts no commit and the form
    // keeps "keep".
    EXPECT_EQ(r->CommitEdit(true), 0);
    EXPECT_EQ(host().commits, 0);
    EXPECT_EQ(literal(form, "p1.r.value"), "keep");
    auto *w = dynamic_cast<TWxField *>(make(page, "w"));
    w->ChangeValue(longText);
    // ChangeValue sends no text event, unlike typing, so the edit is marked by hand before it is
    // committed.
    w->MarkDirty();
    ASSERT_EQ(w->CommitEdit(false), 0);
    EXPECT_EQ(literal(form, "p1.w.value").size(), longText.size());
}

TEST_F(WxItemControls, EnterClicksAButtonAndKeysReachTheKeypressOptions) {
    // The keypress options are empty again once a key has been handled, as the last three checks
    // show, so they cannot be read afterwards. Each saw field therefore copies its option while it
    // is non-empty and otherwise keeps its own value, holding on to the last key seen at the item,
    // the page or the form.
    PWSObject *form = read(
        "keypress = \"\";\n"
        "p1 = new page\n{\n"
        "     keypress = \"\";\n"
        "     b = new button { value = \"Go\"; type = \"select\"; }\n"
        "     f = new field { value = \"\"; }\n"
        "     sawItem = new field { value = f.keypress != \"\" ? f.keypress : sawItem.value; }\n"
        "     sawPage = new field { value = global.keypress != \"\" ? global.keypress : sawPage.value; }\n"
        "     sawForm = new field { value = global.global.keypress != \"\" ? global.global.keypress : sawForm.value; }\n"
        "}\n",
        "4.1.0");
    TPageObjects &page = page_of(form);
    auto *b = dynamic_cast<TWxButton *>(make(page, "b"));
    ASSERT_NE(b, nullptr);
    key_down(b, WXK_RETURN);
    ASSERT_FALSE(host().notified.empty());
    EXPECT_EQ(host().notified.front(), kNotifyClicked);
    auto *f = dynamic_cast<TWxField *>(make(page, "f"));
    ASSERT_NE(f, nullptr);
    char_event(f, 'a');
    EXPECT_EQ(literal(form, "p1.sawItem.value"), "a");
    // A character typed into the field stops at the item's keypress; F5, which the field does not
    // take as text, goes on to the page and the form.
    EXPECT_NE(literal(form, "p1.sawPage.value"), "a");
    key_down(f, WXK_F5);
    EXPECT_EQ(literal(form, "p1.sawPage.value"), "F5");
    EXPECT_EQ(literal(form, "p1.sawForm.value"), "F5");
    EXPECT_EQ(literal(form, "p1.f.keypress"), "");
    EXPECT_EQ(literal(form, "p1.global.keypress"), "");
    EXPECT_EQ(literal(form, "global.global.keypress"), "");
}

TEST_F(WxItemControls, TabInAnOpenListChoosesTheCellAndMovesOnAnInactiveCellIsNotChosen) {
    PWSObject *form = page_form(
        "pp = new popup { group = \"c\"; label = \"Pick\"; size = [\"12\", \"1\"]; }\n"
        "c1 = new cell { group = \"c\"; value = \"one\"; }\n"
        "c2 = new cell { group = \"c\"; value = \"two\"; active = \"off\"; }\n"
        "c3 = new cell { group = \"c\"; value = \"three\"; }",
        "4.0.1");
    TPageObjects &page = page_of(form);
    TFormObject *pp = item(page, "pp");
    auto *p = dynamic_cast<TWxPopup *>(make(page, "pp"));
    ASSERT_NE(p, nullptr);
    // Making the popup does not add its cells, so the group's chain is walked from firstCell and
    // each cell handed over in order. The indices used below follow that order: 0 is "one", 1 is
    // "two", 2 is "three".
    for (TFormObject *c = pp->firstCell; c; c = c->nextInGroup) p->AddChoice(c);
    ASSERT_EQ(p->cells().count(), 3);
    p->Arm();
    p->Release();
    ASSERT_TRUE(p->isOpen());
    EXPECT_EQ(literal(page.formLevel().formNode, "p1.pp.activated"), "on");
    // The inactive cell cannot be chosen.
    p->dropList()->SetChoice(1);
    char_event(p->dropList(), WXK_SPACE);
    EXPECT_TRUE(p->isOpen());
    // Tab chooses the highlighted cell and moves the focus on.
    p->dropList()->SetChoice(2);
    char_event(p->dropList(), WXK_TAB);
    EXPECT_FALSE(p->isOpen());
    EXPECT_EQ(p->GetChoice(), 2);
    // Guards the index below: with fewer than two entries, size() - 2 would wrap round. The order
    // matters too, as the choice is reported before the move to the next item.
    ASSERT_GE(host().notified.size(), 2u);
    EXPECT_EQ(host().notified[host().notified.size() - 2], kNotifyChoice);
    EXPECT_EQ(host().notified.back(), kNotifyNext);
    EXPECT_EQ(literal(page.formLevel().formNode, "p1.pp.activated"), "off");
    // Esc closes without choosing.
    p->Arm();
    p->Release();
    ASSERT_TRUE(p->isOpen());
    char_event(p->dropList(), WXK_ESCAPE);
    EXPECT_FALSE(p->isOpen());
}

TEST_F(WxItemControls, AReadOnlyPopupDoesNotOpen) {
    PWSObject *form = page_form(
        "pp = new popup { group = \"c\"; editstate = \"readonly\"; }\n"
        "c1 = new cell { group = \"c\"; value = \"one\"; }",
        "4.0.1");
    TPageObjects &page = page_of(form);
    auto *p = dynamic_cast<TWxPopup *>(make(page, "pp"));
    ASSERT_NE(p, nullptr);
    // The same press and release opens the editable popup in the test above.
    p->Arm();
    p->Release();
    EXPECT_FALSE(p->isOpen());
}

TEST_F(WxItemControls, TheFactoryTableOnScreen) {
    PWSObject *form = page_form(
        "bx = new box { size = [\"5\", \"2\"]; }\n"
        "sp = new spacer { size = [\"1\", \"1\"]; label = \"never\"; }\n"
        "ac = new action { type = \"select\"; }\n"
        "fd = new field { value = \"x\"; label = \"Name\"; }",
        "4.0.1");
    TPageObjects &page = page_of(form);
    // The page may hold no object for this item, in which case there is nothing to make; if it
    // does, making it must give no control.
    if (item(page, "bx")) {
        EXPECT_EQ(make(page, "bx"), nullptr);  // the pane draws it
    }
    if (item(page, "sp")) {
        EXPECT_EQ(make(page, "sp"), nullptr);
    }
    TItemControl *fd = make(page, "fd");
    ASSERT_NE(fd, nullptr);
    ASSERT_NE(fd->LabelWindow(), nullptr);
    // The label stands above the field, which starts exactly one label height below the label's
    // top.
    EXPECT_EQ(fd->Window()->GetPosition().y, fd->LabelWindow()->GetPosition().y + item(page, "fd")->label.pixelHeight);
    // The form's version decides how a box is shown: under 3.1.0 it becomes a static window of its
    // own, while under 4.0.1 the factory returns null.
    PWSObject *old = page_form("bx = new box { size = [\"5\", \"2\"]; }", "3.1.0");
    TPageObjects &oldPage = page_of(old);
    TItemControl *box = make(oldPage, "bx");
    ASSERT_NE(box, nullptr);
    EXPECT_NE(dynamic_cast<TWxStatic *>(box), nullptr);
}

TEST_F(WxItemControls, ATabletInksRedAndErasingLeavesTheStoredImage) {
    PWSObject *form = page_form("t = new tablet { size = [\"20\", \"5\"]; fontcolor = [\"255\", \"0\", \"0\"]; }",
                                "4.0.1");
    TPageObjects &page = page_of(form);
    auto *t = dynamic_cast<TWxTablet *>(make(page, "t"));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->model()->status(), 0);
    // Taken before any ink is drawn, for comparison after the erase.
    const std::string before = literal(form, "p1.tData1.mimedata");
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.m_x = 10;
    down.m_y = 10;
    t->GetEventHandler()->ProcessEvent(down);
    wxMouseEvent move(wxEVT_MOTION);
    move.m_x = 40;
    move.m_y = 10;
    // A motion event carries the button state itself; setting it makes this move a drag with the
    // left button held.
    move.m_leftDown = true;
    t->GetEventHandler()->ProcessEvent(move);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.m_x = 40;
    up.m_y = 10;
    t->GetEventHandler()->ProcessEvent(up);
    EXPECT_TRUE(t->WasDrawnOn());
    const wxImage image = painted(t);
    // The stroke runs along row 10 from column 10 to 40, so column 25 lies well inside it. Red is
    // 0x0000FF because red is the lowest byte.
    EXPECT_EQ(at(image, 25, 10), 0x0000FFu);
    wxMouseEvent erase(wxEVT_RIGHT_DOWN);
    // Erasing is a right press with Ctrl held. It drops the ink and the drawn-on state together.
    erase.m_controlDown = true;
    t->GetEventHandler()->ProcessEvent(erase);
    EXPECT_FALSE(t->WasDrawnOn());
    EXPECT_NE(at(painted(t), 25, 10), 0x0000FFu);
    EXPECT_EQ(literal(form, "p1.tData1.mimedata"), before);
}

}  // namespace
