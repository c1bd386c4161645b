// The note beside an item, as a user meets it in the running viewer: the error note of
// a mandatory field left empty, shown when the focus stays there and when the pointer
// rests on it, with its text copied into the status bar; and the help note of help mode.
#include "screen_fixture.h"

namespace screentest {
namespace {

// A mandatory field with help above a plain field (blue); the mandatory field, empty,
// shows the mandatory colour, so it is found as the field above the blue one.
const char *const kNoteForm = "version = \"4.0.1\";\n"
                              "page1 = new page\n{\n"
                              "     h1 = new help { value = \"Type your name here\"; }\n"
                              "     name = new field { size = [\"20\", \"1\"]; format = [\"string\", \"mandatory\"];"
                              " help = \"h1\"; bgcolor = [\"0\", \"200\", \"0\"]; }\n"
                              "     other = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"0\", \"200\"]; "
                              "itemlocation = [[\"below\", \"name\"]]; }\n"
                              "}\n";

class NoteOnScreen : public ScreenTest {
protected:
    // The status bar: the lowest rows of the frame.
    int StatusInk() {
        const Box frame = Frame().box;
        const Box bar{frame.x, frame.bottom() - 22, frame.width, 22};
        const Shot s = Grab(bar);
        return s.count(s.box, dark);
    }
    // A note with red (error) or dark (help) text on the screen.
    bool NoteShown(const std::function<bool(uint32_t)> &ink) {
        for (const TopWindow &w : Popups()) {
            const Shot s = Grab(w.box);
            if (s.count(s.box, ink) > 3) return true;
        }
        return false;
    }
    // The mail form's one-line fields that show white (filled in or optional), from the
    // top, once the page shows them.
    std::vector<Box> WhiteLines() {
        std::vector<Box> fields;
        for (const Shot::Region &r : Grab(Frame().box).regions(0xFFFFFF))
            if (r.box.width > 200 && r.box.height > 12 && r.box.height < 40 && r.filled()) fields.push_back(r.box);
        return fields;
    }
    // The mail form's Subject, between a filled-in Mail To and the optional Cc and Bcc
    // (all at the same spacing), read off the screen; *cc the Cc field below it.
    Box MailSubject(const std::string &picture, Box *cc) {
        std::vector<Box> fields;
        EXPECT_TRUE(WaitUntil([&] { return (fields = WhiteLines()).size() == 3; }))
            << fields.size() << " fields" << Picture(picture) << Said();
        if (fields.size() != 3) return Box{};
        const int spacing = fields[2].y - fields[1].y;
        *cc = fields[1];
        return Box{fields[1].x, fields[1].y - spacing, fields[1].width, fields[1].height};
    }
    // The note with its red error text, once on the screen (none while there is none).
    TopWindow ErrorNote() {
        for (const TopWindow &w : Popups()) {
            const Shot s = Grab(w.box);
            if (s.count(s.box, reddish) > 3) return w;
        }
        return TopWindow{};
    }
    // The note's place as the X server has it lies at one of the corners beside the
    // field: it ends just above the field or starts just below it, and lines up with the
    // field's left edge or ends at its right one (a margin of 10 pixels around the field,
    // whose place is read off its white ground, inside its border).
    void ExpectBeside(const TopWindow &note, const Box &field, const std::string &picture) {
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(display_, note.id, &a));
        int x = 0, y = 0;
        ASSERT_TRUE(pwstest::WindowManager::RootOrigin(display_, note.id, &x, &y));
        const Box shown{x, y, a.width, a.height};
        const bool covers = shown.x < field.right() && field.x < shown.right() && shown.y < field.bottom() &&
                            field.y < shown.bottom();
        EXPECT_FALSE(covers) << "note " << shown << " over the field " << field << WholeScreen(picture + "_over");
        auto near = [](int a, int b) { return std::abs(a - b) <= 4; };
        const bool above = near(shown.bottom(), field.y - 7), below = near(shown.y, field.bottom() + 10);
        const bool fromLeft = near(shown.x, field.x - 15), toRight = near(shown.right(), field.right() + 16);
        EXPECT_TRUE((above || below) && (fromLeft || toRight))
            << "note " << shown << " at no corner of the field " << field << WholeScreen(picture + "_corner");
    }
    // The field just above the one painted in colour (the fields are of one size), once
    // the page shows the coloured one.
    Box FieldAbove(uint32_t colour, const char *picture) {
        Box below;
        EXPECT_TRUE(WaitUntil([&] { return !(below = Grab(Frame().box).find(colour)).empty(); }))
            << Picture(picture) << Said();
        return Box{below.x, below.y - below.height - 6, below.width, below.height};
    }
};

TEST_F(NoteOnScreen, ErrorNoteOfAnEmptyMandatoryFieldShowsOnTabAndOnHoverWithTheStatusLine) {
    Start({WriteForm("note.frm", kNoteForm)});
    Box name, other;
    ASSERT_TRUE(WaitUntil([&] {
        const Shot s = Grab(Frame().box);
        other = s.find(kBlue);
        return !other.empty();
    })) << Picture("note_fields") << Said();
    name = Box{other.x, other.y - other.height - 6, other.width, other.height};
    EXPECT_FALSE(NoteShown(reddish));

    // Tab on the empty mandatory field keeps the focus there and shows the error note.
    Click(name.cx(), name.cy());
    Key(XK_Tab);
    EXPECT_TRUE(WaitUntil([&] { return NoteShown(reddish); })) << WholeScreen("note_tab") << Said();
    EXPECT_TRUE(WaitUntil([&] { return StatusInk() > 20; })) << Picture("note_status");
    // The pointer over the page away from the field hides it; resting on the mandatory
    // field shows it again.
    const Box frame = Frame().box;
    MoveTo(frame.right() - 30, name.cy());
    MoveTo(frame.right() - 20, name.cy());
    EXPECT_TRUE(WaitUntil([&] { return !NoteShown(reddish); })) << WholeScreen("note_away");
    MoveTo(name.cx(), name.cy());
    MoveTo(name.cx() + 6, name.cy());
    EXPECT_TRUE(WaitUntil([&] { return NoteShown(reddish); })) << WholeScreen("note_hover");
    // The focus stayed: what is typed goes into the mandatory field, and once it is
    // filled in, Tab takes the note away.
    Type("ann");
    Key(XK_Tab);
    EXPECT_TRUE(WaitUntil([&] { return !NoteShown(reddish); })) << WholeScreen("note_filled");
}

// The status bar follows the item: once a mandatory field is filled in, or a bad value
// put right, leaving the field takes the error's line off the bar.
TEST_F(NoteOnScreen, TheStatusLineGoesOnceTheEntryIsPutRight) {
    // A plain field first, so that the page opens with the focus where nothing is wrong.
    const char *const form = "version = \"4.0.1\";\n"
                             "page1 = new page\n{\n"
                             "     other = new field { size = [\"20\", \"1\"]; bgcolor = [\"0\", \"0\", \"200\"]; }\n"
                             "     name = new field { size = [\"20\", \"1\"]; format = [\"string\", \"mandatory\"];"
                             " itemlocation = [[\"below\", \"other\"]]; }\n"
                             "     count = new field { size = [\"20\", \"1\"]; format = [\"integer\"];"
                             " bgcolor = [\"200\", \"0\", \"0\"]; itemlocation = [[\"below\", \"name\"]]; }\n"
                             "}\n";
    Start({WriteForm("note_status.frm", form)});
    const Box name = FieldAbove(kDarkRed, "note_status_fields");
    ASSERT_FALSE(HasFailure());
    const Box count{name.x, name.y + name.height + 6, name.width, name.height};

    // The mandatory field left empty puts its error on the bar; filled in, Tab takes it off.
    Click(name.cx(), name.cy());
    Key(XK_Tab);
    ASSERT_TRUE(WaitUntil([&] { return StatusInk() > 20; })) << Picture("note_status_mandatory") << Said();
    Type("ann");
    Key(XK_Tab);
    EXPECT_TRUE(WaitUntil([&] { return StatusInk() == 0; })) << Picture("note_status_filled");

    // Tab went on to the number field: a word there is a bad value, and the number put in
    // its place takes the error off the bar as the field is left.
    Type("abc");
    Key(XK_Tab);
    ASSERT_TRUE(WaitUntil([&] { return StatusInk() > 20; })) << Picture("note_status_bad") << Said();
    Click(count.cx(), count.cy());
    Key(XK_End);
    for (int i = 0; i < 3; ++i) Key(XK_BackSpace);
    Type("12");
    Key(XK_Tab);
    EXPECT_TRUE(WaitUntil([&] { return StatusInk() == 0; })) << Picture("note_status_right");
}

TEST_F(NoteOnScreen, TheNoteGoesWhileAnotherWindowHasTheFocusAndShowsAgainOnceTheViewerIsActive) {
    Start({WriteForm("note_focus.frm", kNoteForm)});
    const Box name = FieldAbove(kBlue, "note_focus_fields");
    ASSERT_FALSE(HasFailure());
    Click(name.cx(), name.cy());
    Key(XK_Tab);
    ASSERT_TRUE(WaitUntil([&] { return NoteShown(reddish); })) << WholeScreen("note_focus_tab") << Said();

    // A window of another program, away from the viewer, takes the keyboard focus: the
    // viewer is no longer the active window and its note goes.
    const int screen = DefaultScreen(display_);
    const Window elsewhere =
        XCreateSimpleWindow(display_, DefaultRootWindow(display_), DisplayWidth(display_, screen) - 80,
                            DisplayHeight(display_, screen) - 80, 60, 60, 0, BlackPixel(display_, screen),
                            WhitePixel(display_, screen));
    XMapRaised(display_, elsewhere);
    XSync(display_, False);
    ASSERT_TRUE(WaitUntil([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(display_, elsewhere, &a) && a.map_state == IsViewable;
    }));
    XSetInputFocus(display_, elsewhere, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    EXPECT_TRUE(WaitUntil([&] { return !NoteShown(reddish); })) << WholeScreen("note_focus_away");

    // The focus back on the viewer's frame: the note is free again, and the pointer
    // resting on the field shows it (the field's getting the focus back is no move of
    // the focus, so that alone brings no note).
    XSetInputFocus(display_, Frame().id, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
    int step = 0;
    EXPECT_TRUE(WaitUntil([&] {
        pwstest::FakeMotion(display_, name.cx() + (++step % 2) * 6, name.cy());
        return NoteShown(reddish);
    })) << WholeScreen("note_focus_back")
        << Said();
    XDestroyWindow(display_, elsewhere);
}

// The mail form's Subject left empty: its note (the error, and the help with it) lies
// beside the field, never over it, so what the user types to put it right shows.
TEST_F(NoteOnScreen, TheNoteOfTheMailFormsSubjectLeavesTheFieldInSight) {
    Start({WriteForm("mail.xfdl", read_file(MAIL_FORM_SOURCE))});
    // The optional one-line fields, white, from the top: Cc and Bcc; Mail To and Subject
    // (mandatory, tinted while empty) lie above them at the same spacing.
    std::vector<Box> fields;
    ASSERT_TRUE(WaitUntil([&] {
        fields.clear();
        for (const Shot::Region &r : Grab(Frame().box).regions(0xFFFFFF))
            if (r.box.width > 200 && r.box.height > 12 && r.box.height < 40 && r.filled()) fields.push_back(r.box);
        return fields.size() == 2;
    })) << fields.size() << " fields" << Picture("note_mail_fields") << Said();
    const int spacing = fields[1].y - fields[0].y;
    const Box subject{fields[0].x, fields[0].y - spacing, fields[0].width, fields[0].height};
    Click(subject.cx(), subject.cy());
    Key(XK_Tab);
    TopWindow note;
    ASSERT_TRUE(WaitUntil([&] {
        for (const TopWindow &w : Popups()) {
            const Shot s = Grab(w.box);
            if (s.count(s.box, reddish) > 3) {
                note = w;
                return true;
            }
        }
        return false;
    })) << WholeScreen("note_mail_shown") << Said();
    const bool covers = note.box.x < subject.right() && subject.x < note.box.right() &&
                        note.box.y < subject.bottom() && subject.y < note.box.bottom();
    EXPECT_FALSE(covers) << "note " << note.box << " over the subject " << subject << WholeScreen("note_mail_over");
}

// The mail form with its Mail To filled in and its Subject left empty, under a window
// manager that decorates the frame, places it and moves it: clicked into, the Subject's
// note lies at one of the corners beside the field where the frame is now (the same
// corners as without a manager), never over the field nor where the frame was before.
TEST_F(NoteOnScreen, UnderAWindowManagerTheSubjectsNoteSitsBesideTheFieldWhereverTheFrameIs) {
    UnderWindowManager();
    ASSERT_FALSE(HasFatalFailure());
    std::string form = read_file(MAIL_FORM_SOURCE);
    // Mail To is the first field that must be filled in.
    const size_t to = form.find("<value></value>", form.find("sid=\"TO_FIELD\""));
    ASSERT_NE(to, std::string::npos);
    form.replace(to, std::strlen("<value></value>"), "<value>ann@example.com</value>");
    Start({WriteForm("mail_wm.xfdl", form)});
    ASSERT_FALSE(HasFatalFailure());

    const struct {
        const char *name;
        int x, y;     // where the manager is asked to put the frame (-1: where it placed it)
        bool fromCc;  // the click into the Subject comes from the Cc field (else from where the focus is)
    } places[] = {{"as_placed", -1, -1, false}, {"moved", 100, 100, false}, {"moved_again", 260, 40, true}};
    for (const auto &place : places) {
        SCOPED_TRACE(place.name);
        const std::string name = place.name;
        if (place.x >= 0) {
            MoveFrameTo(place.x, place.y);
            ASSERT_FALSE(HasFatalFailure());
        }
        Box cc;
        const Box subject = MailSubject("note_wm_fields_" + name, &cc);
        ASSERT_FALSE(subject.empty());
        // A note still up from before the move is beside the field, or gone.
        if (const TopWindow left = ErrorNote(); left.id) ExpectBeside(left, subject, "note_wm_left_" + name);
        if (place.fromCc) {
            Click(cc.cx(), cc.cy());
            EXPECT_TRUE(WaitUntil([&] { return !ErrorNote().id; })) << WholeScreen("note_wm_cc_" + name);
        }
        Click(subject.cx(), subject.cy());
        TopWindow note;
        ASSERT_TRUE(WaitUntil([&] { return (note = ErrorNote()).id != 0; }))
            << WholeScreen("note_wm_shown_" + name) << Said();
        ExpectBeside(note, subject, "note_wm_" + name);
        if (place.fromCc) {
            // Below the Subject the note lies over the Cc field; it takes no input: a
            // click there goes through it into the field, and the note goes.
            const int x = std::max(note.box.x, cc.x) + 10, y = cc.cy();
            ASSERT_TRUE(x < std::min(note.box.right(), cc.right()) && note.box.y <= y && y < note.box.bottom())
                << "note " << note.box << " not over the Cc field " << cc;
            Click(x, y);
            EXPECT_TRUE(WaitUntil([&] { return !ErrorNote().id && CaretIn(cc); }))
                << WholeScreen("note_wm_through") << Said();
        }
    }
}

}  // namespace
}  // namespace screentest
