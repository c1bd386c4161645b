// The preferences as a user meets them: the Preferences tool opens the preferences form
// in a viewer process of its own; every page of it is reached by the buttons every page
// shows and is left again; a setting changed on each page of settings is written to the
// user's preferences form by Save and close, which closes that viewer; and the next time
// the preferences are opened, every page shows the changed setting again.
#include <algorithm>

#include "screen_fixture.h"

namespace screentest {
namespace {

// What the viewer paints the built-in form's controls in: buttons have its default
// light grey face, check boxes a frame of the same grey, fields a white ground.
constexpr uint32_t kButtonFace = 0xC0C0C0, kFieldGround = 0xFFFFFF;

// The buttons every page of the form shows, top to bottom, and the page each leads to
// (by the title the frame shows for it).
enum PageButton { kToPrinting, kToGeneral, kToNetwork, kSaveAndClose, kPageButtons };
const char *const kIntro = "Preferences";
const char *const kTitleOf[] = {"Printing", "General", "Mail and network"};

// The settings the test changes on each page of settings: the first check box of
// Printing, the first field of General, and the first two fields of Mail and network
// (what mail from the forms needs).  Of Mail and network the second field is read off the
// screen: the first field of a page takes the focus when the page comes, and is drawn
// focused and selected then.
const char *const kGamma = "2.2", *const kHost = "mail.example.test", *const kAddress = "user@example.test";
// The stored values before and after, with some the test leaves alone.
const struct {
    const char *item, *before, *after;
} kStored[] = {
    {"R2C_CHECK", "off", "on"},
    {"RED_GAMMA_FIELD", "1.0", kGamma},
    {"MAIL_HOST_FIELD", "", kHost},
    {"RETURN_ADDRESS_FIELD", "", kAddress},
    {"PRINT_FORM_BORDER_CHECK", "on", "on"},
    {"GREEN_GAMMA_FIELD", "1.0", "1.0"},
    {"CERT_FILTER_FIELD", "", ""},
};

// The value of an item as the stored form holds it (the first value option after the
// item's name), or "?" when there is none.
std::string StoredValue(const std::string &form, const std::string &item) {
    const size_t at = form.find(item + " = new ");
    const size_t value = at == std::string::npos ? at : form.find("value = \"", at);
    const size_t end = form.find('}', at == std::string::npos ? 0 : at);
    if (value == std::string::npos || value > end) return "?";
    const size_t start = value + 9;
    return form.substr(start, form.find('"', start) - start);
}

struct Controls {
    std::vector<Box> buttons, checks, fields;  // each from the top down
};

class PreferencesOnScreen : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A field that lost the focus is drawn as it stays at once (no fading border), so
        // that its picture is the same whenever it is taken.
        std::ofstream(root_ + "/config/gtk-3.0/settings.ini", std::ios::app) << "gtk-enable-animations = false\n";
    }
    // The controls the frame shows now, by what the viewer paints them in.
    Controls Shown() {
        Controls c;
        const Shot s = Grab(Frame().box);
        for (const Shot::Region &r : s.regions(kButtonFace)) {
            if (r.filled() && r.box.width >= 24 && r.box.height >= 10) c.buttons.push_back(r.box);
            // A check box: a square frame (the grey's only squares).
            if (!r.filled() && r.box.width == r.box.height && r.box.width >= 8 && r.box.width <= 24)
                c.checks.push_back(r.box);
        }
        for (const Shot::Region &r : s.regions(kFieldGround))
            if (r.filled() && r.box.width >= 24 && r.box.height >= 10) c.fields.push_back(r.box);
        auto down = [](const Box &a, const Box &b) { return a.y < b.y; };
        for (std::vector<Box> *list : {&c.buttons, &c.checks, &c.fields}) std::sort(list->begin(), list->end(), down);
        return c;
    }
    // Waits until the frame shows the page of this title with its page buttons, laid out:
    // the controls stay where they are while the program turns its loop once more (a page
    // being laid out shows its controls at passing places first).
    Controls ExpectPage(const std::string &title, const std::string &step) {
        Controls c, settled;
        std::string shown;
        auto same = [](const std::vector<Box> &a, const std::vector<Box> &b) {
            return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Box &p, const Box &q) {
                return p.x == q.x && p.y == q.y && p.width == q.width && p.height == q.height;
            });
        };
        EXPECT_TRUE(WaitUntil([&] {
            shown = Title(Frame().id);
            if (shown != title || (c = Shown()).buttons.size() != kPageButtons) return false;
            if (!Taken()) return false;
            settled = Shown();
            return same(c.buttons, settled.buttons) && same(c.checks, settled.checks) && same(c.fields, settled.fields);
        })) << step << ": the frame shows \"" << shown << "\" with " << c.buttons.size() << " buttons, not \""
            << title << "\"" << Picture("prefs_" + step) << Said();
        return settled;
    }
    // Clicks a page button of the page shown and waits for the page it leads to.
    Controls Go(PageButton button, const std::string &step) {
        const Controls here = Shown();
        EXPECT_EQ(here.buttons.size(), size_t(kPageButtons)) << step << Picture("prefs_buttons_" + step);
        if (here.buttons.size() != kPageButtons) return Controls{};
        Click(here.buttons[button].cx(), here.buttons[button].cy());
        return ExpectPage(kTitleOf[button], step);
    }
    // A check box shows its tick (anything but white inside its frame).
    bool Ticked(const Box &check) {
        const Box inside{check.x + 2, check.y + 2, check.width - 4, check.height - 4};
        const Shot s = Grab(inside);
        return s.count(inside, [](uint32_t p) { return p != kFieldGround; }) > 0;
    }
    // The picture of a field with the pointer out of its way.
    Shot FieldPicture(const Box &field) {
        const Box frame = Frame().box;
        MoveTo(frame.right() - 4, frame.y + frame.height / 2);
        return Grab(field);
    }
    // Clicks the Preferences tool of the started viewer and follows the viewer that shows
    // the preferences form, on its first page.
    void OpenPreferences(const std::string &step) {
        Unfollow();
        std::vector<Box> tools;
        // Open, Save, Print, Mail, then Preferences.
        ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() >= 8; })) << Picture("prefs_tools");
        const Box preferences = tools[4];
        ASSERT_TRUE(WaitUntil([&] { return ToolEnabled(preferences); })) << Picture("prefs_tool");
        Click(preferences.cx(), preferences.cy());
        ASSERT_TRUE(FollowNewProcess()) << step << WholeScreen("prefs_opened") << Said();
        ExpectPage(kIntro, step);
    }
    // Save and close: the form is written and its viewer goes.
    void SaveAndClose(const std::string &step) {
        const Controls here = Shown();
        ASSERT_EQ(here.buttons.size(), size_t(kPageButtons)) << step << Picture("prefs_save_" + step);
        Click(here.buttons[kSaveAndClose].cx(), here.buttons[kSaveAndClose].cy());
        EXPECT_TRUE(WaitUntil([&] { return ShownEnded(); })) << step << WholeScreen("prefs_closed") << Said();
        Unfollow();
    }
    std::string Stored() { return read_file(root_ + "/config/pagewise/prefs/prefs.frm"); }
};

TEST_F(PreferencesOnScreen, EveryPageIsReachedAndLeftAndItsChangedSettingIsSavedAndShownAgain) {
    Start({WriteForm("any.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                                "     name = new field { size = [\"20\", \"1\"]; }\n}\n")});
    OpenPreferences("first_open");
    ASSERT_FALSE(HasFailure());
    // The preferences form the program wrote for the user holds the defaults.
    const std::string defaults = Stored();
    for (const auto &v : kStored) EXPECT_EQ(StoredValue(defaults, v.item), v.before) << v.item;

    // Printing: the first check box is ticked.
    Controls c = Go(kToPrinting, "to_printing");
    ASSERT_FALSE(c.checks.empty()) << Picture("prefs_checks");
    ASSERT_FALSE(Ticked(c.checks[0])) << Picture("prefs_ticked_before");
    Click(c.checks[0].cx(), c.checks[0].cy());
    EXPECT_TRUE(WaitUntil([&] { return Ticked(c.checks[0]); })) << Picture("prefs_tick");
    // General: the red gamma "1.0" becomes "2.2"; the focus goes on.
    c = Go(kToGeneral, "to_general");
    ASSERT_FALSE(c.fields.empty()) << Picture("prefs_general_fields");
    const Shot gammaBefore = FieldPicture(c.fields[0]);
    Click(c.fields[0].cx(), c.fields[0].cy());
    Key(XK_End);
    for (int i = 0; i < 3; ++i) Key(XK_BackSpace);
    Type(kGamma);
    Key(XK_Tab);
    // Mail and network: the mail server and the user's address are given.
    c = Go(kToNetwork, "to_network");
    ASSERT_GE(c.fields.size(), 2u) << Picture("prefs_network_fields");
    const Shot addressBefore = FieldPicture(c.fields[1]);
    Click(c.fields[0].cx(), c.fields[0].cy());
    Type(kHost);
    Click(c.fields[1].cx(), c.fields[1].cy());
    Type(kAddress);
    Key(XK_Tab);
    // Every page of settings keeps what was changed on it when it was left.
    c = Go(kToPrinting, "back_to_printing");
    ASSERT_FALSE(c.checks.empty());
    EXPECT_TRUE(Ticked(c.checks[0])) << Picture("prefs_kept_tick");
    c = Go(kToGeneral, "back_to_general");
    ASSERT_FALSE(c.fields.empty());
    const Shot gamma = FieldPicture(c.fields[0]);
    EXPECT_NE(gamma.px, gammaBefore.px) << Picture("prefs_kept_gamma");
    c = Go(kToNetwork, "back_to_network");
    ASSERT_GE(c.fields.size(), 2u);
    const Shot address = FieldPicture(c.fields[1]);
    EXPECT_NE(address.px, addressBefore.px) << Picture("prefs_kept_address");
    SaveAndClose("first_save");
    ASSERT_FALSE(HasFatalFailure());

    // What was saved is in the user's preferences form.
    const std::string saved = Stored();
    for (const auto &v : kStored) EXPECT_EQ(StoredValue(saved, v.item), v.after) << v.item;

    // Opened again, by ways through the pages the first visit did not take (together every
    // page's every button), each page of settings shows what was saved.
    const struct {
        const char *name;
        std::vector<PageButton> walk;
    } visits[] = {
        {"again_by_network", {kToNetwork, kToGeneral, kToPrinting, kToNetwork}},
        {"again_by_general", {kToGeneral, kToGeneral, kToNetwork, kToNetwork, kToPrinting, kToPrinting}},
    };
    for (const auto &visit : visits) {
        SCOPED_TRACE(visit.name);
        OpenPreferences(visit.name);
        ASSERT_FALSE(HasFatalFailure());
        int number = 0;
        for (PageButton button : visit.walk) {
            const std::string step = std::string(visit.name) + "_" + std::to_string(++number);
            c = Go(button, step);
            if (button == kToPrinting) {
                ASSERT_FALSE(c.checks.empty()) << step;
                EXPECT_TRUE(Ticked(c.checks[0])) << step << Picture("prefs_" + step);
            } else if (button == kToGeneral) {
                ASSERT_FALSE(c.fields.empty()) << step;
                EXPECT_EQ(FieldPicture(c.fields[0]).px, gamma.px) << step << Picture("prefs_" + step);
            } else {
                ASSERT_GE(c.fields.size(), 2u) << step;
                EXPECT_EQ(FieldPicture(c.fields[1]).px, address.px) << step << Picture("prefs_" + step);
            }
        }
        SaveAndClose(visit.name);
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_EQ(Stored(), saved);
    // The started viewer goes on.
    EXPECT_FALSE(Ended()) << Said();
    EXPECT_FALSE(Frame().box.empty());
}

}  // namespace
}  // namespace screentest
