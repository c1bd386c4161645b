// The form viewer in a real window under X: typing into a field that a compute
// doubles shows the double in the other field after one pass of the event loop, and
// the saved form holds both values; a keystroke shows again the items it changed and
// no others; where the pointer is, asked on every pass, is asked of the display again
// only after input while the pointer is away.
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <set>

#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include <wx/utils.h>

#include "../tessform_viewer/viewer_fixture.h"
#include "pw_gui_wx.h"
#include "tessform/viewer/wx/tvw_views.h"
// Last: the X headers' names would clash with the toolkit's.
#include "../../support/pws_xtest_click.h"

using namespace tessform;

namespace {

// The test's program with real windows: viewers live in a frame of the test's own.
class WindowedProgram : public viewertest::FakeProgram {
public:
    explicit WindowedProgram(wxWindow *container) : container_(container) {}
    std::unique_ptr<TViewerWindow> MakeWindow(TFormViewer &viewer) override {
        return MakeViewerWindow(viewer, container_);
    }

private:
    wxWindow *container_;
};

// The real plain control of an item, with a note of every item the viewer asked to
// show anything again (its value, colours, fonts, texts, state or place).
std::set<std::string> g_touched;

class WatchedControl : public TItemControl {
public:
    WatchedControl(std::unique_ptr<TItemControl> real, TFormObject *item) : real_(std::move(real)), item_(item) {}
    wxWindow *Window() override { return real_->Window(); }
    wxWindow *LabelWindow() override { return real_->LabelWindow(); }
    wxWindow *EditWindow() override { return real_->EditWindow(); }
    int32_t Id() const override { return real_->Id(); }
    void Move(const ControlRect &r) override { touch(), real_->Move(r); }
    void MoveLabel(const ControlRect &r) override { touch(), real_->MoveLabel(r); }
    void MoveEdit(const ControlRect &r) override { touch(), real_->MoveEdit(r); }
    void Show(bool shown) override { touch(), real_->Show(shown); }
    void ShowLabel(bool shown) override { touch(), real_->ShowLabel(shown); }
    bool IsShown() const override { return real_->IsShown(); }
    void Enable(bool enabled) override { touch(), real_->Enable(enabled); }
    void SetColours(uint32_t f, uint32_t b) override { touch(), real_->SetColours(f, b); }
    void SetLabelColours(uint32_t f, uint32_t b) override { touch(), real_->SetLabelColours(f, b); }
    void SetFonts(TFontHandle f, TFontHandle l) override { touch(), real_->SetFonts(f, l); }
    void SetLabelText(const std::string &t) override { touch(), real_->SetLabelText(t); }
    void Repaint(bool withLabel) override { touch(), real_->Repaint(withLabel); }
    void Paint(wxDC &dc) override { real_->Paint(dc); }
    void ShowValue(const std::string &t) override { touch(), real_->ShowValue(t); }
    std::string GetText() override { return real_->GetText(); }
    bool IsModified() const override { return real_->IsModified(); }
    void SetModified(bool m) override { real_->SetModified(m); }
    void SetChecked(bool c) override { touch(), real_->SetChecked(c); }
    bool IsChecked() const override { return real_->IsChecked(); }
    void SetEditState(int s) override { touch(), real_->SetEditState(s); }
    void ClearChoices() override { touch(), real_->ClearChoices(); }
    void AddChoice(TFormObject *cell) override { touch(), real_->AddChoice(cell); }
    void UpdateChoice(TFormObject *cell) override { touch(), real_->UpdateChoice(cell); }
    void SetChoice(int i) override { touch(), real_->SetChoice(i); }
    int GetChoice() const override { return real_->GetChoice(); }
    void SetFocus() override { real_->SetFocus(); }
    bool HasFocus() const override { return real_->HasFocus(); }
    bool CaretPosition(int *x, int *y) const override { return real_->CaretPosition(x, y); }
    void GetSelection(long *from, long *to) const override { real_->GetSelection(from, to); }
    void SetSelection(long from, long to) override { real_->SetSelection(from, to); }
    void SelectAll() override { real_->SelectAll(); }
    int CommitEdit(bool beep) override { return real_->CommitEdit(beep); }

private:
    void touch() { g_touched.insert(item_->name); }
    std::unique_ptr<TItemControl> real_;
    TFormObject *item_;
};

std::unique_ptr<TItemControl> make_watched_control(const TControlCreateArgs &args) {
    std::unique_ptr<TItemControl> real = MakePlainWxControl(args);
    if (!real) return nullptr;
    return std::make_unique<WatchedControl>(std::move(real), args.item);
}

class ViewerWindow : public viewertest::ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        ASSERT_TRUE(pwgui::StartWx());
        frame_ = new wxFrame(nullptr, wxID_ANY, "viewer", wxDefaultPosition, wxSize(640, 480));
        frame_->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame_->Show();
        program_ = std::make_unique<WindowedProgram>(frame_);
        program_->tempFolder = folder_;
    }
    void TearDown() override {
        program_.reset();
        pwgui::PumpUntilIdle();
        frame_->Destroy();
        pwgui::PumpUntilIdle();
        ViewerTest::TearDown();
    }
    wxTextCtrl *text_of(TFormViewer *v, const char *name) {
        TItemControl *c = v->EnsureControl(v->FindItem(name));
        return c ? dynamic_cast<wxTextCtrl *>(c->Window()) : nullptr;
    }
    wxFrame *frame_ = nullptr;
};

TEST_F(ViewerWindow, TypedValueIsDoubledAfterOnePumpAndSaved) {
    TFormViewer *v = open_page(R"(
     a = new field { value = "3"; }
     b = new field { value = a.value * "2"; })");
    ASSERT_EQ(v->status, 0);
    ASSERT_NE(v->Window(), nullptr);
    program_->Pump();
    pwgui::PumpUntilIdle();
    wxTextCtrl *a = text_of(v, "a");
    wxTextCtrl *b = text_of(v, "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pwgui::FromWx(b->GetValue()), "6");
    // The user types "12" over the field's text and leaves it.
    a->SelectAll();
    for (char c : std::string("12")) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = c;
        key.m_uniChar = c;
        a->EmulateKeyPress(key);
    }
    EXPECT_EQ(pwgui::FromWx(a->GetValue()), "12");
    EXPECT_TRUE(ControlOf(v->FindItem("a"))->IsModified());
    wxFocusEvent leave(wxEVT_KILL_FOCUS, a->GetId());
    leave.SetEventObject(a);
    a->GetEventHandler()->ProcessEvent(leave);
    pwgui::PumpUntilIdle();
    EXPECT_EQ(pwgui::FromWx(b->GetValue()), "24");
    // Saved: both values are in the file.
    const std::string path = folder_ + "/typed.frm";
    program_->dialogs.Script({path});
    ASSERT_EQ(v->SaveForm(nullptr), kSaveWritten);
    PWSObject *saved = UFLReadForm(path.c_str(), 0);
    ASSERT_NE(saved, nullptr);
    char *value = nullptr;
    UFLGetLiteralByRef(saved, "p1.a.value", 0, &value);
    EXPECT_STREQ(value, "12");
    UFLGetLiteralByRef(saved, "p1.b.value", 0, &value);
    EXPECT_STREQ(value, "24");
    UFLDestroy(saved);
}

TEST_F(ViewerWindow, PanesScrollInSixteenPixelUnits) {
    std::string items;
    for (int i = 0; i < 60; ++i) items += " f" + std::to_string(i) + " = new field { value = \"" + std::to_string(i) + "\"; }\n";
    TFormViewer *v = open_page(items);
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    pwgui::PumpUntilIdle();
    v->EvSize(300, 200);
    int rx = 0, ry = 0;
    v->pagePane->window->ScrollRanges(&rx, &ry);
    int pw = 0, ph = 0;
    v->pagePane->window->Size(&pw, &ph);
    int ex = 0, ey = 0;
    PaneScrollRanges(v->pagePane->contentWidth, v->pagePane->contentHeight, pw, ph, &ex, &ey);
    EXPECT_EQ(ry, ey);
    EXPECT_GT(ry, 0);
    // Focusing the last field scrolls it into view.
    v->FocusControl(v->FindItem("f59"));
    EXPECT_GT(v->pagePane->scrollY, 0);
    EXPECT_EQ(v->pagePane->scrollY % 16, 0);
}

// One keystroke committed in a field that five fields depend on, on a page where
// twenty labels depend on another field: the field and its five dependents are shown
// again, the labels and the untouched field are not; then the other way round.
TEST_F(ViewerWindow, AKeystrokeShowsAgainOnlyTheItemsItChanged) {
    std::string items = " k = new field { value = \"1\"; }\n base = new field { value = \"5\"; }\n"
                        " u = new field { value = \"still\"; }\n";
    for (int i = 0; i < 5; ++i)
        items += " d" + std::to_string(i) + " = new field { value = k.value * \"" + std::to_string(i + 2) + "\"; }\n";
    for (int i = 0; i < 20; ++i)
        items += " c" + std::to_string(i) + " = new label { value = base.value + \"" + std::to_string(i) + "\"; }\n";
    struct Watching {
        ItemControlFactory previous = RegisterItemControlFactory(&make_watched_control);
        ~Watching() { RegisterItemControlFactory(previous); }
    } watching;
    TFormViewer *v = open_page(items);
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    pwgui::PumpUntilIdle();
    auto type_and_leave = [&](const char *name, const std::string &text) {
        wxTextCtrl *field = text_of(v, name);
        ASSERT_NE(field, nullptr) << name;
        field->SelectAll();
        for (char c : text) {
            wxKeyEvent key(wxEVT_CHAR);
            key.m_keyCode = c;
            key.m_uniChar = c;
            field->EmulateKeyPress(key);
        }
        g_touched.clear();
        wxFocusEvent leave(wxEVT_KILL_FOCUS, field->GetId());
        leave.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(leave);
        program_->Pump();
        pwgui::PumpUntilIdle();
    };
    type_and_leave("k", "12");
    EXPECT_EQ(g_touched, (std::set<std::string>{"k", "d0", "d1", "d2", "d3", "d4"}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pwgui::FromWx(text_of(v, ("d" + std::to_string(i)).c_str())->GetValue()), std::to_string(12 * (i + 2)));
    type_and_leave("base", "7");
    std::set<std::string> labels{"base"};
    for (int i = 0; i < 20; ++i) labels.insert("c" + std::to_string(i));
    EXPECT_EQ(g_touched, labels);
    auto *c19 = ControlOf(v->FindItem("c19"));
    ASSERT_NE(c19, nullptr);
    EXPECT_EQ(pwgui::FromWx(c19->Window()->GetLabel()), "26");
    EXPECT_EQ(pwgui::FromWx(text_of(v, "u")->GetValue()), "still");
}

// The loop asks on every pass whether the pointer is in the viewer's window, three
// questions to the display each time.  Outside at the last look, with no input since,
// it is not asked again; the pointer coming in is input, and the next look sees it.
TEST_F(ViewerWindow, ThePointerAwayIsAskedForAgainOnlyAfterInput) {
    TFormViewer *v = open_page(R"( a = new field { value = "3"; })");
    ASSERT_EQ(v->status, 0);
    ASSERT_NE(v->window, nullptr);
    program_->Pump();
    pwgui::PumpUntilIdle();
    Display *display = wxGetX11Display();
    ASSERT_NE(display, nullptr);
    // A connection of the test's own moves the pointer, as a user's hand does.
    Display *hand = XOpenDisplay(nullptr);
    ASSERT_NE(hand, nullptr);
    const wxRect area = v->Window()->GetScreenRect();
    const wxPoint away(DisplayWidth(hand, DefaultScreen(hand)) - 2, DisplayHeight(hand, DefaultScreen(hand)) - 2);
    ASSERT_FALSE(area.Contains(away)) << "the screen is larger than the test's frame";
    ASSERT_TRUE(pwstest::FakeMotion(hand, away.x, away.y));
    // What the move brings (the pointer leaving) is handled: a round trip on the
    // program's own connection has every event the move made in its queue, and the loop
    // handles them.  Then a look that asks nothing answers "outside".
    XSync(display, False);
    pwgui::PumpUntilIdle();
    bool askedNothing = false;
    for (int pass = 0; pass < 40 && !askedNothing; ++pass) {
        pwgui::PumpUntilIdle();
        const unsigned long before = NextRequest(display);
        const bool inside = v->window->PointerInside();
        askedNothing = !inside && NextRequest(display) == before;
    }
    EXPECT_TRUE(askedNothing) << "every look at a pointer away asks the display";
    ASSERT_TRUE(pwstest::FakeMotion(hand, area.x + area.width / 2, area.y + area.height / 2));
    // Passes until the window sees it (the deadline only bounds a failure), waking
    // when the display has news for the program.
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!seen && std::chrono::steady_clock::now() < deadline) {
        pwgui::PumpUntilIdle();
        seen = v->window->PointerInside();
        struct pollfd news{ConnectionNumber(display), POLLIN, 0};
        if (!seen) poll(&news, 1, 20);
    }
    EXPECT_TRUE(seen) << "the pointer came into the window";
    XCloseDisplay(hand);
}

}  // namespace
