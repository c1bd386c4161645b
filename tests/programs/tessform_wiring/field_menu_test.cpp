// Field Options on a field: the frame's tool (and the right button) shows the field's
// own edit menu, offered as the field's state allows, and the entry chosen edits the
// field in place; what it did reaches the form when the field commits, as typing does.
// The menu itself is modal, so the user's choice is scripted through the menu's view;
// everything else is the program's own: frame, tool belt, viewers, controls, clipboard.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>

#include "../tessform_controls/field_menu_support.h"
#include "wiring_fixture.h"
// After the test framework: X's headers define names it uses.
#include <X11/keysym.h>

#include "../../support/pws_xtest_click.h"

namespace {

using namespace tessform;
using menutest::ScriptedFieldMenu;
using wiringtest::WiringTest;

// A real press and release of the right button over a point of the screen; the
// windows are this process's, so their events are handled between the steps.
bool right_click_at(int x, int y) {
    static Display *display = XOpenDisplay(nullptr);
    return pwstest::FakeClick(display, x, y, 3, [] { pwgui::PumpUntilIdle(200); });
}

// The pop-up windows GTK shows now (a menu is one), bound by name: the suite compiles
// without GTK's headers.
int gtk_popups_shown() {
    struct List {
        void *data;
        List *next, *prev;
    };
    using Toplevels = List *(*)();
    using Flag = int (*)(void *);
    using Free = void (*)(List *);
    static auto toplevels = reinterpret_cast<Toplevels>(dlsym(RTLD_DEFAULT, "gtk_window_list_toplevels"));
    static auto mapped = reinterpret_cast<Flag>(dlsym(RTLD_DEFAULT, "gtk_widget_get_mapped"));
    static auto type = reinterpret_cast<Flag>(dlsym(RTLD_DEFAULT, "gtk_window_get_window_type"));
    static auto free_list = reinterpret_cast<Free>(dlsym(RTLD_DEFAULT, "g_list_free"));
    if (!toplevels || !mapped || !type || !free_list) return -1;
    int shown = 0;
    List *all = toplevels();
    for (List *l = all; l; l = l->next)
        if (mapped(l->data) && type(l->data) == 1 /* GTK_WINDOW_POPUP */) ++shown;
    free_list(all);
    return shown;
}

// The user at the real menu: once it is on the screen, presses the keys given (the menu
// runs its own loop, so this runs from a timer inside it); Escape when it has not come
// within a deadline that only ends a failing test.
class KeysAtTheMenu : public wxTimer {
public:
    explicit KeysAtTheMenu(std::vector<unsigned long> keys) : keys_(std::move(keys)) { Start(50); }
    ~KeysAtTheMenu() override { Stop(); }
    void Notify() override {
        static Display *display = XOpenDisplay(nullptr);
        // The menu's loop runs this timer: the keys wait in the X server's queue for it.
        const auto pause = [] {};
        if (pressed) return;
        if (gtk_popups_shown() > 0) {
            seen = true;
            for (unsigned long key : keys_) pwstest::FakeKey(display, key, pause);
            pressed = true;
        } else if (std::chrono::steady_clock::now() > deadline_) {
            pwstest::FakeKey(display, XK_Escape, pause);
            pressed = true;
        }
    }
    bool seen = false, pressed = false;

private:
    std::vector<unsigned long> keys_;
    std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
};

class FieldMenu : public WiringTest {
protected:
    TWxField *field(TFormViewer *v, const char *name) {
        return dynamic_cast<TWxField *>(ControlOf(v->FindItem(name)));
    }
    // The form of one field (and, after it, a check box and a button).
    TFormViewer *open_field(const std::string &value, const std::string &settings = "",
                            const std::string &fieldOptions = "") {
        const std::string path = form_file(
            "menu.frm", settings + "p1 = new page\n{\n     f = new field { value = \"" + value + "\"; " + fieldOptions +
                            " }\n     c = new check { value = \"off\"; }\n     b = new button { value = \"Go\"; }\n}\n");
        TFormViewer *v = open(path);
        if (v) {
            v->FocusControl(v->FindItem("f"));
            v->SetCurrentItem(v->FindItem("f"));
            v->UpdateToolbar();
            pwgui::PumpUntilIdle();
        }
        return v;
    }
};

TEST_F(FieldMenu, TheToolShowsTheMenuAtTheFieldOfferedAsItsStateAllows) {
    TFormViewer *v = open_field("hello world");
    ASSERT_NE(v, nullptr);
    TWxField *f = field(v, "f");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(tool_enabled(kCmdFieldMenu));
    struct Case {
        const char *label;
        long from, to;       // the selection before the tool
        const char *clip;    // the clipboard's text, none when null
        const char *offers;  // the entries enabled
    };
    const Case cases[] = {
        {"caret, empty clipboard", 3, 3, nullptr, "SelectAll"},
        {"caret, text to paste", 3, 3, "x", "Paste SelectAll"},
        {"a word selected", 6, 11, "x", "Cut Copy Paste Delete SelectAll"},
        {"everything selected", 0, 11, nullptr, "Cut Copy Delete"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.clip)
            menutest::SetClipboard(c.clip);
        else
            menutest::ClearClipboard();
        f->SetSelection(c.from, c.to);
        ScriptedFieldMenu menu;
        tool(kCmdFieldMenu);
        ASSERT_EQ(menu.shown.size(), 1u);
        const ScriptedFieldMenu::Shown &shown = menu.shown[0];
        // The field's menu, on the field itself, below its caret.
        EXPECT_EQ(shown.owner, static_cast<wxWindow *>(f));
        const wxSize size = f->GetClientSize();
        EXPECT_GE(shown.x, 0);
        EXPECT_LT(shown.x, size.x);
        EXPECT_GT(shown.y, 0);
        EXPECT_LT(shown.y, size.y);
        ASSERT_EQ(shown.rows.size(), 6u);
        EXPECT_EQ(shown.rows[0].text, "&Undo");
        EXPECT_EQ(shown.rows[1].text, "Cu&t");
        EXPECT_EQ(shown.rows[2].text, "&Copy");
        EXPECT_EQ(shown.rows[3].text, "&Paste");
        EXPECT_EQ(shown.rows[4].text, "&Delete");
        EXPECT_EQ(shown.rows[5].text, "Select &All");
        EXPECT_EQ(menutest::EnabledEntries(shown.rows), c.offers);
        // Closed without a choice: nothing changed.
        EXPECT_EQ(pwgui::FromWx(f->GetValue()), "hello world");
        EXPECT_FALSE(v->IsModified());
    }
}

TEST_F(FieldMenu, TheChosenEntryEditsTheFieldAndTheCommitTakesItIntoTheForm) {
    struct Case {
        FieldMenuEntry entry;
        long from, to;
        const char *shows;      // the field's text after the entry
        const char *clipAfter;  // the clipboard after it
        long selFrom, selTo;    // the selection after it
    };
    const Case cases[] = {
        {FieldMenuEntry::Paste, 6, 11, "hello there", "there", 11, 11},
        {FieldMenuEntry::Cut, 0, 6, "world", "hello ", 0, 0},
        {FieldMenuEntry::Delete, 5, 11, "hello", "there", 5, 5},
        {FieldMenuEntry::Copy, 0, 5, "hello world", "hello", 0, 5},
        {FieldMenuEntry::SelectAll, 2, 2, "hello world", "there", 0, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(FieldMenuText(c.entry));
        TFormViewer *v = open_field("hello world");
        ASSERT_NE(v, nullptr);
        TWxField *f = field(v, "f");
        ASSERT_NE(f, nullptr);
        menutest::SetClipboard("there");
        f->SetSelection(c.from, c.to);
        ScriptedFieldMenu menu;
        menu.answers = {c.entry};
        tool(kCmdFieldMenu);
        ASSERT_EQ(menu.shown.size(), 1u);
        EXPECT_EQ(pwgui::FromWx(f->GetValue()), c.shows);
        EXPECT_EQ(menutest::ClipboardText(), c.clipAfter);
        long from = -1, to = -1;
        f->GetSelection(&from, &to);
        EXPECT_EQ(from, c.selFrom);
        EXPECT_EQ(to, c.selTo);
        const bool edits = std::string(c.shows) != "hello world";
        EXPECT_EQ(f->IsModified(), edits);
        // The form holds its value until the field commits (the user tabs on).
        EXPECT_EQ(literal(v->Form(), "p1.f.value"), "hello world");
        f->KeyDownCode(WXK_TAB);
        pwgui::PumpUntilIdle();
        EXPECT_EQ(literal(v->Form(), "p1.f.value"), c.shows);
        EXPECT_EQ(v->IsModified(), edits);
        v->CloseViewer(1);
        pwgui::PumpUntilIdle();
    }
}

TEST_F(FieldMenu, UndoGivesBackTheLastEditAndUndoAgainRedoesIt) {
    TFormViewer *v = open_field("hello world");
    ASSERT_NE(v, nullptr);
    TWxField *f = field(v, "f");
    ASSERT_NE(f, nullptr);
    menutest::SetClipboard("there");
    f->SetSelection(6, 11);
    ScriptedFieldMenu menu;
    menu.answers = {FieldMenuEntry::Paste, FieldMenuEntry::Undo, FieldMenuEntry::Undo};
    tool(kCmdFieldMenu);
    ASSERT_EQ(pwgui::FromWx(f->GetValue()), "hello there");
    tool(kCmdFieldMenu);
    ASSERT_EQ(menu.shown.size(), 2u);
    EXPECT_EQ(menutest::EnabledEntries(menu.shown[1].rows), "Undo Paste SelectAll");
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "hello world");
    long from = -1, to = -1;
    f->GetSelection(&from, &to);
    EXPECT_EQ(from, 6);
    EXPECT_EQ(to, 11);
    tool(kCmdFieldMenu);
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "hello there");
    // Typed characters are one step: Undo takes the whole run away.
    f->SetSelection(11, 11);
    for (char ch : std::string("!!")) f->TypeChar(ch);
    ASSERT_EQ(pwgui::FromWx(f->GetValue()), "hello there!!");
    menu.answers = {FieldMenuEntry::Undo};
    tool(kCmdFieldMenu);
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "hello there");
    f->KeyDownCode(WXK_TAB);
    pwgui::PumpUntilIdle();
    EXPECT_EQ(literal(v->Form(), "p1.f.value"), "hello there");
}

TEST_F(FieldMenu, APasteTheFieldsFormatCanNeverAcceptIsRefusedWithABeep) {
    // Predictive checking on: a paste is a keystroke's worth of typing.
    app_->Config().predictiveChecking = true;
    TFormViewer *v = open_field("12", "", "format = [\"integer\"];");
    ASSERT_NE(v, nullptr);
    TWxField *f = field(v, "f");
    ASSERT_NE(f, nullptr);
    const struct {
        const char *clip;
        const char *shows;
        int beeps;
    } cases[] = {{"abc", "12", 1}, {"34", "1234", 0}, {"5\r\n6", "12345", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clip);
        menutest::SetClipboard(c.clip);
        f->SetSelection(f->GetLastPosition(), f->GetLastPosition());
        const int beeps = beeper_.count();
        ScriptedFieldMenu menu;
        menu.answers = {FieldMenuEntry::Paste};
        tool(kCmdFieldMenu);
        EXPECT_EQ(pwgui::FromWx(f->GetValue()), c.shows);
        EXPECT_EQ(beeper_.count() - beeps, c.beeps);
    }
}

TEST_F(FieldMenu, ReadOnlyAndWriteOnlyFieldsOfferWhatTheirStateAllows) {
    const struct {
        const char *editstate;
        const char *offers;
    } cases[] = {
        {"readonly", "Copy SelectAll"},      // nothing that changes the text
        {"writeonly", "Paste Delete SelectAll"},  // its text never goes to the clipboard
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.editstate);
        TFormViewer *v = open_field("secret", "", std::string("editstate = \"") + c.editstate + "\";");
        ASSERT_NE(v, nullptr);
        TWxField *f = field(v, "f");
        ASSERT_NE(f, nullptr);
        menutest::SetClipboard("before");
        f->SetSelection(0, 3);
        ScriptedFieldMenu menu;
        menu.answers = {FieldMenuEntry::Cut};
        tool(kCmdFieldMenu);
        ASSERT_EQ(menu.shown.size(), 1u);
        EXPECT_EQ(menutest::EnabledEntries(menu.shown[0].rows), c.offers);
        // An entry not offered does nothing, even asked for (Ctrl+C, Ctrl+X).
        EXPECT_EQ(pwgui::FromWx(f->GetValue()), "secret");
        f->TypeChar(3, true);
        f->TypeChar(24, true);
        EXPECT_EQ(menutest::ClipboardText(), std::string(c.editstate) == "readonly" ? "sec" : "before");
        EXPECT_EQ(pwgui::FromWx(f->GetValue()), "secret");
        v->CloseViewer(1);
        pwgui::PumpUntilIdle();
    }
}

TEST_F(FieldMenu, TheRightButtonShowsTheMenuUnlessTheFormTurnsTheFieldMenuOff) {
    const struct {
        const char *settings;
        size_t menus;
        bool tool;
    } cases[] = {
        {"", 1, true},
        {"pwv_settings = [menu = [fieldmenu = \"off\"]];\n", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings);
        TFormViewer *v = open_field("hello world", c.settings);
        ASSERT_NE(v, nullptr);
        TWxField *f = field(v, "f");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(tool_enabled(kCmdFieldMenu), c.tool);
        menutest::SetClipboard("there");
        f->SetSelection(0, 5);
        ScriptedFieldMenu menu;
        menu.answers = {FieldMenuEntry::Paste};
        frame()->Raise();
        pwgui::PumpUntilIdle();
        const wxPoint at = f->GetScreenPosition() + wxPoint(5, f->GetSize().y / 2);
        ASSERT_TRUE(right_click_at(at.x, at.y)) << "no X test extension";
        // Until the menu shows; the deadline only ends a failing test (a loaded machine may
        // take long to deliver the click).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (menu.shown.size() < c.menus && std::chrono::steady_clock::now() < end) pwgui::PumpUntilIdle(100);
        // Once: the native control's own handling adds no second menu.
        pwgui::PumpUntilIdle(300);
        ASSERT_EQ(menu.shown.size(), c.menus);
        if (c.menus) {
            // At the point clicked.
            EXPECT_NEAR(menu.shown[0].x, 5, 2);
            EXPECT_NEAR(menu.shown[0].y, f->GetSize().y / 2, 2);
            EXPECT_EQ(pwgui::FromWx(f->GetValue()), "there world");
        } else {
            EXPECT_EQ(pwgui::FromWx(f->GetValue()), "hello world");
        }
        // Sent straight to the viewer, the command is refused the same way.
        menu.answers.clear();
        tool(kCmdFieldMenu);
        v->Command(kCmdFieldMenu);
        EXPECT_EQ(menu.shown.size(), c.menus ? 3u : 0u);
        v->CloseViewer(1);
        pwgui::PumpUntilIdle();
    }
}

TEST_F(FieldMenu, TheMenuItselfOpensOnTheScreenAndItsKeysReachOnlyOfferedEntries) {
    TFormViewer *v = open_field("hello world");
    ASSERT_NE(v, nullptr);
    TWxField *f = field(v, "f");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(InstalledFieldMenuView(), nullptr);
    menutest::SetClipboard("there");
    // At the caret only Paste and Select All are offered: the first key down skips the
    // entries shown disabled and lands on Paste.
    f->SetSelection(5, 5);
    {
        KeysAtTheMenu user({XK_Down, XK_Return});
        tool(kCmdFieldMenu);
        EXPECT_TRUE(user.seen) << "no menu on the screen";
    }
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "hellothere world");
    // Closed with Escape: nothing changes.
    {
        KeysAtTheMenu user({XK_Escape});
        tool(kCmdFieldMenu);
        EXPECT_TRUE(user.seen);
    }
    EXPECT_EQ(pwgui::FromWx(f->GetValue()), "hellothere world");
    EXPECT_EQ(gtk_popups_shown(), 0);
    f->KeyDownCode(WXK_TAB);
    pwgui::PumpUntilIdle();
    EXPECT_EQ(literal(v->Form(), "p1.f.value"), "hellothere world");
}

TEST_F(FieldMenu, OnACheckBoxOrAButtonTheCommandShowsNothing) {
    TFormViewer *v = open_field("hello world");
    ASSERT_NE(v, nullptr);
    for (const char *name : {"c", "b"}) {
        SCOPED_TRACE(name);
        v->FocusControl(v->FindItem(name));
        v->SetCurrentItem(v->FindItem(name));
        v->UpdateToolbar();
        EXPECT_FALSE(tool_enabled(kCmdFieldMenu));
        ScriptedFieldMenu menu;
        v->Command(kCmdFieldMenu);
        v->CmFieldMenu(v->FindItem(name));
        pwgui::PumpUntilIdle();
        EXPECT_TRUE(menu.shown.empty());
        EXPECT_EQ(literal(v->Form(), "p1.c.value"), "off");
        EXPECT_FALSE(v->IsModified());
    }
}

}  // namespace
