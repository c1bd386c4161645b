// Opening forms from the running viewer: the Open dialog starts in the folder of the
// form on screen and lists the forms in any case of their name (an .XFDL form among
// them); the frame carries an icon.
#include "screen_fixture.h"

namespace screentest {
namespace {

class OpenOnScreen : public ScreenTest {
protected:
    // The first tool of the bar (Open): the first run of columns that differ from the
    // bar's background.
    Box FirstTool() {
        const Box frame = Frame().box;
        const Box strip{frame.x, frame.y + 8, frame.width, 20};
        const Shot s = Grab(strip);
        const uint32_t background = s.at(strip.right() - 1, strip.y);
        int start = -1;
        for (int x = strip.x; x < strip.right(); ++x) {
            bool ink = false;
            for (int y = strip.y; y < strip.bottom() && !ink; ++y) ink = s.at(x, y) != background;
            if (ink && start < 0) start = x;
            if (!ink && start >= 0 && x - start >= 12) return Box{start, strip.y, x - start, strip.height};
            if (!ink) start = -1;
        }
        return Box{};
    }
    // The selection's blue.
    static bool Blue(uint32_t p) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return b > 170 && b - r > 80 && b - g > 30;
    }
    // The dialog's file list: as wide as the longest white run across the dialog's middle
    // row; down from the tool row above it (the dialog's own background, at the shot's
    // bottom-left corner) to the end of the white below the middle.
    static Box ListArea(const Shot &s) {
        const int y = s.box.cy();
        int best = 0, bestX = 0;
        for (int x = s.box.x, run = 0; x < s.box.right(); ++x) {
            run = s.at(x, y) == 0xFFFFFF ? run + 1 : 0;
            if (run > best) best = run, bestX = x - run + 1;
        }
        if (best < s.box.width / 3) return Box{};
        const int cx = bestX + best / 2;
        const uint32_t ground = s.at(s.box.x, s.box.bottom() - 1);
        int top = y, bottom = y;
        while (top > s.box.y && s.at(cx, top - 1) != ground && !dark(s.at(cx, top - 1))) --top;
        while (bottom < s.box.bottom() - 1 && s.at(cx, bottom + 1) == 0xFFFFFF) ++bottom;
        return Box{bestX, top, best, bottom - top + 1};
    }
    // The list's rows: bands of dark text or of the selection's blue, but for the column
    // titles (a band that starts right at its top).
    static int Rows(const Shot &s, const Box &list) {
        int rows = 0;
        bool inRow = false;
        for (int y = list.y; y < list.bottom(); ++y) {
            const Box line{list.x, y, list.width, 1};
            const bool ink = s.count(line, dark) > 0 || s.count(line, Blue) > list.width / 2;
            if (ink && !inRow) ++rows;
            if (ink && !inRow && rows == 1 && y - list.y < 12) rows = 0;
            inRow = ink;
        }
        return rows;
    }
    // Whether a row of the list is selected: a run of the selection's blue across it.
    static bool Selected(const Shot &s, const Box &list) {
        for (int y = list.y; y < list.bottom(); ++y)
            if (s.count(Box{list.x, y, list.width, 1}, Blue) > list.width / 2) return true;
        return false;
    }
    // The dialog's pixels, or an empty shot when it is not on the screen.
    Shot DialogShot(Window dialog) {
        for (const TopWindow &w : Windows())
            if (w.id == dialog) return Grab(w.box);
        return Shot{};
    }
};

TEST_F(OpenOnScreen, OpenListsAnUpperCaseXfdlFormInTheFolderOfTheFormOnScreen) {
    // The XFDL form sorts first in the folder; the .txt file is no form.
    WriteForm("aother.XFDL", "<XFDL version=\"4.1.0\"><page sid=\"P\"><box sid=\"B\">"
                             "<bgcolor content=\"array\"><ae>255</ae><ae>0</ae><ae>0</ae></bgcolor>"
                             "<size content=\"array\"><ae>20</ae><ae>3</ae></size></box></page></XFDL>");
    WriteForm("anote.txt", "not a form\n");
    Start({WriteForm("zmain.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                                  "     f = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n")});
    ASSERT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(0x00C800).empty(); })) << Said();
    Box open;
    ASSERT_TRUE(WaitUntil([&] { return !(open = FirstTool()).empty() && InColour(open); })) << Picture("open_tool");
    Click(open.cx(), open.cy());
    std::vector<TopWindow> dialogs;
    ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs()).empty(); })) << Picture("open_dialog") << Said();
    // The first form listed is chosen with the keys: the XFDL form opens.  The list fills
    // after the box is drawn (the folder is read meanwhile), and the keys wait for it:
    // for its two forms, or for the first row chosen by the dialog.
    ASSERT_TRUE(WaitDrawn(dialogs.front().id));
    const Window dialog = dialogs.front().id;
    bool selected = false;
    ASSERT_TRUE(WaitUntil([&] {
        const Shot s = DialogShot(dialog);
        const Box list = s.px.empty() ? Box{} : ListArea(s);
        if (list.empty()) return false;
        selected = Selected(s, list);
        return selected || Rows(s, list) >= 2;
    })) << WholeScreen("open_list") << Said();
    MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
    if (!selected) {
        Key(XK_Down);
        ASSERT_TRUE(WaitUntil([&] {
            const Shot s = DialogShot(dialog);
            const Box list = s.px.empty() ? Box{} : ListArea(s);
            return !list.empty() && Selected(s, list);
        })) << WholeScreen("open_selected") << Said();
    }
    Key(XK_Return);
    EXPECT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(0xFF0000).empty(); }))
        << Picture("open_chosen") << Said();
}

TEST_F(OpenOnScreen, OpenAndSaveListTheFormsOfEitherLanguageInAnyCaseTheFormsOwnFirstForSaving) {
    // The form on screen is an XFDL form; beside it forms of both languages, their
    // extensions in mixed case, and a file that is no form.
    for (const char *name : {"b.Frm", "c.fRM", "d.XfDl", "e.xfd"})
        WriteForm(name, "version = \"4.0.1\";\npage1 = new page\n{\n}\n");
    WriteForm("note.txt", "not a form\n");
    Start({WriteForm("a.xfdl", "<XFDL version=\"4.1.0\"><page sid=\"P\"><field sid=\"F\">"
                               "<bgcolor content=\"array\"><ae>0</ae><ae>200</ae><ae>0</ae></bgcolor>"
                               "<size content=\"array\"><ae>20</ae><ae>1</ae></size></field></page></XFDL>")});
    ASSERT_TRUE(WaitUntil([&] { return !Grab(Frame().box).find(kGreen).empty(); })) << Said();
    struct Case {
        size_t tool;  // Open, Save
        int rows;     // the files the chooser lists at first
    } cases[] = {{0, 5}, {1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool == 0 ? "open" : "save");
        std::vector<Box> tools;
        // The bar's tools are enabled together once the form is up (Open is drawn in colour).
        ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() > c.tool && InColour(tools[0]); }))
            << Picture("tools");
        Click(tools[c.tool].cx(), tools[c.tool].cy());
        std::vector<TopWindow> dialogs;
        ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs()).empty(); })) << Said();
        const Window dialog = dialogs.front().id;
        ASSERT_TRUE(WaitDrawn(dialog));
        // Open: every form (a.xfdl, b.Frm, c.fRM, d.XfDl, e.xfd); save: the XFDL forms of
        // the form's own extension (a.xfdl, d.XfDl).
        int rows = 0;
        EXPECT_TRUE(WaitUntil([&] {
            const Shot s = DialogShot(dialog);
            const Box list = s.px.empty() ? Box{} : ListArea(s);
            return !list.empty() && (rows = Rows(s, list)) == c.rows;
        })) << rows << " rows" << WholeScreen(c.tool == 0 ? "open_any_case" : "save_own_first") << Said();
        MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
        Key(XK_Escape);
        ASSERT_TRUE(WaitUntil([&] { return Dialogs().empty(); })) << Said();
    }
}

TEST_F(OpenOnScreen, TheFrameCarriesAnIcon) {
    Start({WriteForm("icon.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                                 "     f = new field { size = [\"20\", \"1\"]; }\n}\n")});
    const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    ASSERT_EQ(XGetWindowProperty(display_, Frame().id, icon, 0, 4, False, AnyPropertyType, &type, &format, &items,
                                 &after, &data),
              Success);
    EXPECT_GE(items, 2u);  // width, height, then the pixels
    if (data) XFree(data);
}

}  // namespace
}  // namespace screentest
