// Ink drawn on tablets in the running viewer is kept by the form: drawn with the real
// pointer on a new tablet (it gets a data item of its own) and on one whose data item
// names only its type, saved, reopened in a new viewer, drawn on again (the tablets now
// hold pictures) and saved and submitted again.  Each time the picture the form holds,
// decoded, and the picture the next viewer shows have the ink the user drew.
#include <sys/file.h>

#include <set>

#include "../tess_url/tm_forms.h"
#include "../tess_url_submit/su_loopback.h"
#include "imagelib.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

constexpr uint32_t kInk = kRed;

// Pixel places, translated so that the set's smallest x and y are 0: ink compared by
// its shape wherever it lies.
using Shape = std::set<std::pair<int, int>>;

Shape normalised(const std::vector<std::pair<int, int>> &points) {
    int x0 = INT32_MAX, y0 = INT32_MAX;
    for (const auto &p : points) {
        x0 = std::min(x0, p.first);
        y0 = std::min(y0, p.second);
    }
    Shape out;
    for (const auto &p : points) out.insert({p.first - x0, p.second - y0});
    return out;
}

// The ink on the screen inside box.
Shape ink_on_screen(const Shot &s, const Box &box) {
    std::vector<std::pair<int, int>> points;
    for (int y = box.y; y < box.bottom(); ++y)
        for (int x = box.x; x < box.right(); ++x)
            if (s.at(x, y) == kInk) points.push_back({x, y});
    return normalised(points);
}

// The ink in an encoded picture (as the core's image library decodes it).
Shape ink_in_picture(const void *bytes, int32_t size, std::string *type) {
    IMGImage *image = IMGNewImage();
    std::vector<std::pair<int, int>> points;
    if (image && IMGReadFromMem(image, bytes, size) == 0) {
        if (type && IMGGetFileType(image)) *type = IMGGetFileType(image);
        const int w = IMGGetWidth(image), h = IMGGetHeight(image), depth = IMGGetDepth(image);
        const uint8_t *px = IMGGetImageBuffer(image);
        IMGPaletteNode *palette = IMGGetPalette(image);
        const int paletteSize = IMGGetPaletteSize(image);
        for (int y = 0; px && y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint32_t rgb = 0;
                if (depth == 8) {
                    const int i = px[size_t(y) * size_t(w) + size_t(x)];
                    if (!palette || i >= paletteSize) continue;
                    rgb = uint32_t(palette[i].red) << 16 | uint32_t(palette[i].green) << 8 | palette[i].blue;
                } else if (depth == 24) {
                    const uint8_t *p = px + (size_t(y) * size_t(w) + size_t(x)) * 3;
                    rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                }
                if (rgb == kInk) points.push_back({x, y});
            }
    }
    if (image) IMGFreeImage(&image);
    return normalised(points);
}

std::string body_of(const std::string &raw) {
    const size_t end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

class TabletInkOnScreen : public ScreenTest {
protected:
    // The two tablets on the screen (by their backgrounds) and the ink each shows.
    struct Tablets {
        Box fresh, typed;
        Shape freshInk, typedInk;
    };
    Tablets Look(const char *picture) {
        Tablets t;
        t.fresh = Find(kGreen, picture);
        t.typed = Find(kBlue, picture);
        const Shot s = Grab(Frame().box);
        t.freshInk = ink_on_screen(s, t.fresh);
        t.typedInk = ink_on_screen(s, t.typed);
        return t;
    }
    // A stroke with the left button through points (screen places), each taken by the
    // viewer (its ink is on the screen) before the next.
    void Stroke(const std::vector<std::pair<int, int>> &points) {
        ASSERT_FALSE(points.empty());
        MoveTo(points.front().first, points.front().second);
        ASSERT_TRUE(pwstest::FakeButton(display_, 1, true));
        // The press was taken (and the tablet holds the pointer) once its dot is drawn.
        ASSERT_TRUE(WaitUntil([&] {
            const Shot s = Grab(Box{points.front().first - 3, points.front().second - 3, 7, 7});
            return s.count(s.box, [](uint32_t p) { return p == kInk; }) > 0;
        })) << Picture("press") << Said();
        // In steps, as a hand moves, each waiting for its ink.  The toolkit hears of a
        // move only after it asked where the pointer is since the last one it heard
        // of: a move that came in between is not heard of, and the pointer is moved
        // again (by a pixel) until the ink is there.
        for (size_t i = 1; i < points.size(); ++i) {
            const auto [x0, y0] = points[i - 1];
            const auto [x1, y1] = points[i];
            for (int step = 1; step <= 4; ++step) {
                const int x = x0 + (x1 - x0) * step / 4, y = y0 + (y1 - y0) * step / 4;
                int moves = 0;
                ASSERT_TRUE(WaitUntil([&] {
                    const Shot s = Grab(Box{x - 3, y - 3, 7, 7});
                    if (s.count(s.box, [](uint32_t p) { return p == kInk; }) > 0) return true;
                    MoveTo(x + moves++ % 2, y);
                    return false;
                })) << Picture("stroke") << Said();
            }
        }
        ASSERT_TRUE(pwstest::FakeButton(display_, 1, false));
        // The tablet holds the pointer while the button is down: the release was taken
        // once the pointer is free again.
        ASSERT_TRUE(WaitUntil([&] {
            if (XGrabPointer(display_, DefaultRootWindow(display_), False, 0, GrabModeAsync, GrabModeAsync, None, None,
                             CurrentTime) != GrabSuccess)
                return false;
            XUngrabPointer(display_, CurrentTime);
            XSync(display_, False);
            return true;
        })) << Said();
    }
    // Whether the keyboard's focus is on window or inside it (with the focus following
    // the pointer, where the pointer is).
    bool FocusWithin(Window window) {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        if (focus == PointerRoot) {
            Window root = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned mask = 0;
            XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask);
            focus = child;
        }
        while (focus && focus != window) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display_, focus, &root, &parent, &children, &count)) return false;
            if (children) XFree(children);
            if (parent == root) return false;
            focus = parent;
        }
        return focus == window;
    }
    // Clicks the save button and saves the form as name in the form's folder.
    void SaveAs(const std::string &name) {
        const Box button = Find(kYellow, "save_button");
        ASSERT_FALSE(button.empty());
        Click(button.cx(), button.cy());
        std::vector<TopWindow> dialogs;
        ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs()).empty(); })) << Picture("save_dialog") << Said();
        ASSERT_EQ(Title(dialogs.front().id).find("rror"), std::string::npos) << Title(dialogs.front().id) << Said();
        ASSERT_TRUE(WaitDrawn(dialogs.front().id));
        MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
        // The keys go where the focus is, and a window another program shows meanwhile
        // (the submission program's, after a send) may have taken it: as a user clicks
        // the dialog's frame, the test gives the dialog the focus, and types once it has it.
        ASSERT_TRUE(WaitUntil([&] {
            if (FocusWithin(dialogs.front().id)) return true;
            XSetInputFocus(display_, dialogs.front().id, RevertToParent, CurrentTime);
            XSync(display_, False);
            return false;
        })) << WholeScreen("save_focus") << Said();
        ExpectTaken("the focus given to the save dialog");
        Type(name);
        Key(XK_Return);
        const std::string saved = root_ + "/d/" + name + ".frm";
        ASSERT_TRUE(WaitUntil([&] { return read_file(saved).find("mimedata") != std::string::npos; }))
            << WholeScreen("save_written") << Said();
        ASSERT_TRUE(WaitUntil([&] { return Dialogs().empty(); })) << WholeScreen("after_save") << Said();
    }
    // Ends the viewer (its form is saved: it asks nothing) and opens path in a new one.
    void Reopen(const std::string &path) {
        kill(pid_, SIGTERM);
        ASSERT_TRUE(WaitUntil([&] { return Ended(); })) << Said();
        ASSERT_TRUE(WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) == 0) << exitStatus_ << Said();
        frameId_ = 0;
        Start({path});
    }
    // Each tablet's picture as the form holds it, decoded: the new tablet's data item
    // is the one the viewer made for it.
    void Stored(PWSObject *form, Shape *fresh, Shape *typed, std::string *typedType) {
        void *bytes = nullptr;
        int32_t size = 0;
        std::string freshType;
        ASSERT_EQ(UFLGetBinMemLiteralByRef(form, "page1.t1Data1.mimedata", 0, &bytes, &size), 0);
        ASSERT_GT(size, 0);
        *fresh = ink_in_picture(bytes, size, &freshType);
        EXPECT_EQ(tmtest::value(form, "page1.t1.image"), "t1Data1");
        EXPECT_EQ(tmtest::value(form, "page1.t1Data1.mimetype"), "image/bmp");
        EXPECT_EQ(freshType, "BMP");
        ASSERT_EQ(UFLGetBinMemLiteralByRef(form, "page1.t2png.mimedata", 0, &bytes, &size), 0);
        ASSERT_GT(size, 8);
        EXPECT_EQ(std::string(static_cast<const char *>(bytes), 4), "\x89PNG");
        *typed = ink_in_picture(bytes, size, typedType);
    }
    // The form text (a file, a posted body) holds the ink each tablet showed.
    void ExpectStored(const std::string &text, const Tablets &shown) {
        PWSObject *form = UFLReadFormFromString(text.c_str(), 0);
        ASSERT_NE(form, nullptr) << text;
        Shape fresh, typed;
        std::string typedType;
        Stored(form, &fresh, &typed, &typedType);
        UFLDestroy(form);
        EXPECT_EQ(fresh, shown.freshInk);
        EXPECT_EQ(typed, shown.typedInk);
        EXPECT_EQ(typedType, "PNG");
    }
};

TEST_F(TabletInkOnScreen, InkIsSavedSubmittedAndShownAgainOnNewAndFilledTablets) {
    sutest::Loopback server;
    server.respond = [](const std::string &) {
        sutest::Answer a;
        a.type = "application/zyr_nothing";
        return a;
    };
    tmtest::FormLibrary library;
    ASSERT_TRUE(library.start());
    const std::string form =
        WriteForm("ink.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                             "     t1 = new tablet { size = [\"30\", \"6\"]; bgcolor = [\"0\", \"200\", \"0\"]; "
                             "fontcolor = [\"255\", \"0\", \"0\"]; }\n"
                             "     t2 = new tablet { size = [\"30\", \"6\"]; bgcolor = [\"0\", \"0\", \"200\"]; "
                             "fontcolor = [\"255\", \"0\", \"0\"]; image = \"t2png\"; }\n"
                             "     t2png = new data { mimetype = \"image/png\"; }\n"
                             "     s = new button { type = \"save\"; value = \"Save\"; size = [\"12\", \"2\"]; "
                             "bgcolor = [\"255\", \"255\", \"0\"]; }\n"
                             "     go = new button { type = \"submit\"; value = \"Send\"; url = [\"" +
                                 server.url("/submit") + "\"]; size = [\"12\", \"2\"]; "
                                 "bgcolor = [\"255\", \"0\", \"255\"]; }\n}\n");
    Start({form});
    if (HasFatalFailure()) return;
    Tablets before = Look("ink_start");
    EXPECT_TRUE(before.freshInk.empty());
    EXPECT_TRUE(before.typedInk.empty());
    // A bent stroke on each.
    for (const Box &b : {before.fresh, before.typed}) {
        Stroke({{b.x + 15, b.cy() - 8}, {b.cx(), b.cy() + 6}, {b.right() - 20, b.cy() - 4}});
        if (HasFatalFailure()) return;
    }
    const Tablets drawn = Look("ink_drawn");
    ASSERT_FALSE(drawn.freshInk.empty());
    ASSERT_FALSE(drawn.typedInk.empty());
    SaveAs("one");
    if (HasFatalFailure()) return;
    ExpectStored(read_file(root_ + "/d/one.frm"), drawn);

    // A new viewer shows what was drawn; the tablets now hold pictures, and more ink
    // goes on them.
    Reopen(root_ + "/d/one.frm");
    if (HasFatalFailure()) return;
    const Tablets reopened = Look("ink_reopened");
    EXPECT_EQ(reopened.freshInk, drawn.freshInk) << Picture("ink_reopened_fresh");
    EXPECT_EQ(reopened.typedInk, drawn.typedInk) << Picture("ink_reopened_typed");
    for (const Box &b : {reopened.fresh, reopened.typed}) {
        Stroke({{b.cx() + 10, b.y + 6}, {b.cx() + 14, b.bottom() - 6}});
        if (HasFatalFailure()) return;
    }
    const Tablets more = Look("ink_more");
    ASSERT_NE(more.freshInk, drawn.freshInk);
    ASSERT_NE(more.typedInk, drawn.typedInk);
    // Submitted: the server gets the form with both pictures.
    const Box send = Find(kPink, "send_button");
    Click(send.cx(), send.cy());
    ASSERT_TRUE(WaitUntil([&] { return server.count() >= 1; }, 120000)) << WholeScreen("submit") << Said();
    ExpectStored(body_of(server.requests()[0]), more);
    // Saved again, and shown again by a third viewer.
    SaveAs("two");
    if (HasFatalFailure()) return;
    Reopen(root_ + "/d/two.frm");
    if (HasFatalFailure()) return;
    const Tablets last = Look("ink_last");
    EXPECT_EQ(last.freshInk, more.freshInk) << Picture("ink_last_fresh");
    EXPECT_EQ(last.typedInk, more.typedInk) << Picture("ink_last_typed");
}

}  // namespace
}  // namespace screentest
