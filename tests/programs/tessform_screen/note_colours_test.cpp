// The help note can be read whatever the desktop's theme: in help mode the note beside
// a field with help shows its text dark on the note's own light yellow, not in the
// theme's tooltip colours (which may be dark behind the note's dark text).
#include <map>

#include "screen_fixture.h"

namespace screentest {
namespace {

const char *const kNoteColoursForm = "version = \"4.0.1\";\npage1 = new page\n{\n"
                              "     h1 = new help { value = \"Type your name here\"; }\n"
                              "     name = new field { size = [\"20\", \"1\"]; help = \"h1\"; "
                              "bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n";

// The note's background: light yellow.
constexpr uint32_t kNoteYellowRgb = 0xFFFF80;

int NoteLuma(uint32_t p) { return (299 * int((p >> 16) & 0xFF) + 587 * int((p >> 8) & 0xFF) + 114 * int(p & 0xFF)) / 1000; }

class NoteColoursOnScreen : public ScreenTest {};

TEST_F(NoteColoursOnScreen, TheHelpNoteShowsDarkTextOnItsLightYellow) {
    Start({WriteForm("help.frm", kNoteColoursForm)});
    const Box field = Find(kGreen, "note_colours_field");
    ASSERT_FALSE(field.empty());
    std::vector<Box> tools;
    ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() >= 8; })) << Picture("note_colours_tools");
    // Help Mode is the tool before About.  The viewer enables its tools once the form
    // is up: a click that brings no note is given again.
    const Box help = tools[tools.size() - 2];
    TopWindow note;
    auto noteShown = [&] {
        const std::vector<TopWindow> popups = Popups();
        if (popups.empty()) return false;
        note = popups.back();
        return true;
    };
    bool shown = false;
    for (int round = 0; round < 3 && !shown; ++round) {
        Click(help.cx(), help.cy());
        shown = WaitUntil([&] {
            MoveTo(field.cx() + 3, field.cy() + 1);
            MoveTo(field.cx() + 9, field.cy());
            return noteShown();
        });
    }
    ASSERT_TRUE(shown) << Picture("note_colours_mode") << Said();

    // Once painted: the inside of the note (its frame left out) is mostly its background,
    // and its text is dark against it.
    uint32_t background = 0;
    int text = 0;
    const bool readable = WaitUntil([&] {
        noteShown();
        const Box inside{note.box.x + 2, note.box.y + 2, note.box.width - 4, note.box.height - 4};
        const Shot s = Grab(inside);
        if (s.px.empty()) return false;
        std::map<uint32_t, int> counts;
        for (uint32_t p : s.px) ++counts[p];
        background = std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) {
                         return a.second < b.second;
                     })->first;
        text = s.count(s.box, [&](uint32_t p) { return NoteLuma(p) < 80; });
        return background == kNoteYellowRgb && text > 20;
    });
    EXPECT_TRUE(readable) << std::hex << "background " << background << std::dec << ", " << text
                          << " dark text pixels" << WholeScreen("note_colours");
}

}  // namespace
}  // namespace screentest
