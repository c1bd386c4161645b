// Back and Forward in the program started as a document server: the forms of the
// document are viewers in the program's container, each filling it; the tools bring the
// viewer before or after the current one to the front (the list wraps), make it current
// and give its form the focus.  What is in front is read off the screen.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>

#include "../tessform_wiring/wiring_fixture.h"
// After the test framework: X's headers define names it uses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace tessform;

// The colour the X server shows at a point of the screen: "red", "green", "blue" or
// "other" (each form below paints its page in one of the three).
std::string screen_colour(int x, int y) {
    static Display *display = XOpenDisplay(nullptr);
    if (!display) return "no display";
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return "unreadable";
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    if (r > 200 && g < 60 && b < 60) return "red";
    if (g > 200 && r < 60 && b < 60) return "green";
    if (b > 200 && r < 60 && g < 60) return "blue";
    return "other";
}

// The widget GTK gives the keys in the frame lies inside the window (bound by name: the
// suite compiles without GTK's headers).
bool keys_go_into(wxWindow *frame, wxWindow *window) {
    using Focus = void *(*)(void *);
    using Ancestor = int (*)(void *, void *);
    static auto focus = reinterpret_cast<Focus>(dlsym(RTLD_DEFAULT, "gtk_window_get_focus"));
    static auto ancestor = reinterpret_cast<Ancestor>(dlsym(RTLD_DEFAULT, "gtk_widget_is_ancestor"));
    if (!focus || !ancestor) return false;
    void *widget = focus(frame->GetHandle());
    return widget && (widget == window->GetHandle() || ancestor(widget, window->GetHandle()));
}

class BackForward : public wiringtest::WiringTest {
public:
    static void SetUpTestSuite() { SetUpProgram(true); }

protected:
    // A form whose page is painted in a colour, with one field.
    TFormViewer *open_coloured(const char *name, const char *rgb, const std::string &settings = "") {
        return open(form_file(std::string(name) + ".frm", settings + "p1 = new page\n{\n     bgcolor = [" + rgb +
                                                                "];\n     f = new field { value = \"" + name +
                                                                "\"; }\n}\n"));
    }
    // What the container shows near its lower right corner, once the screen has settled
    // on the colour expected (or the last colour seen).
    std::string in_front(const std::string &expected) {
        const wxPoint at = wired_.container->GetScreenPosition() + wired_.container->GetClientSize() - wxSize(20, 20);
        std::string seen;
        // A failure deadline only: a loaded machine may take long to paint.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            pwgui::PumpUntilIdle(50);
            seen = screen_colour(at.x, at.y);
            if (seen == expected) break;
            usleep(25000);
        } while (std::chrono::steady_clock::now() < end);
        return seen;
    }
    TTesselViewer *current() { return wired_.container->CurrentViewer(); }
};

TEST_F(BackForward, TheToolsBringThePreviousAndTheNextFormToTheFront) {
    TFormViewer *red = open_coloured("red", "\"255\", \"0\", \"0\"");
    TFormViewer *green = open_coloured("green", "\"0\", \"255\", \"0\"");
    TFormViewer *blue = open_coloured("blue", "\"0\", \"0\", \"255\"");
    ASSERT_TRUE(red && green && blue);
    frame()->Raise();
    // Each form fills the container; the one opened last is in front.
    for (TFormViewer *v : {red, green, blue}) EXPECT_EQ(v->Window()->GetSize(), wired_.container->GetClientSize());
    ASSERT_EQ(current(), blue);
    EXPECT_EQ(in_front("blue"), "blue");
    EXPECT_TRUE(tool_enabled(kCmdPreviousForm));
    EXPECT_TRUE(tool_enabled(kCmdNextForm));
    const struct {
        int tool;
        TFormViewer *becomes;
        const char *shows;
    } steps[] = {
        {kCmdPreviousForm, green, "green"}, {kCmdPreviousForm, red, "red"},   {kCmdPreviousForm, blue, "blue"},
        {kCmdNextForm, red, "red"},         {kCmdNextForm, green, "green"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.shows);
        tool(step.tool);
        EXPECT_EQ(current(), step.becomes);
        EXPECT_EQ(in_front(step.shows), step.shows);
        // Its form has the keys.
        EXPECT_TRUE(keys_go_into(frame(), step.becomes->Window()));
    }
}

TEST_F(BackForward, TheFormsMenuSettingsEnableEachToolWithOneFormTheyChangeNothing) {
    const struct {
        const char *settings;
        bool back, forward;
    } cases[] = {
        {"", true, true},
        {"pwv_settings = [menu = [previousform = \"off\"]];\n", false, true},
        {"pwv_settings = [menu = [nextform = \"off\"]];\n", true, false},
        {"pwv_settings = [menu = [previousform = \"off\", nextform = \"off\"]];\n", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings);
        TFormViewer *v = open_coloured("red", "\"255\", \"0\", \"0\"", c.settings);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(tool_enabled(kCmdPreviousForm), c.back);
        EXPECT_EQ(tool_enabled(kCmdNextForm), c.forward);
        // The only form: the one before and after it is itself, and it stays in front.
        tool(kCmdPreviousForm);
        tool(kCmdNextForm);
        EXPECT_EQ(current(), v);
        EXPECT_EQ(in_front("red"), "red");
        v->CloseViewer(1);
        pwgui::PumpUntilIdle();
    }
    // Without a form: neither tool, and nothing happens when they are sent.
    ASSERT_EQ(current(), nullptr);
    EXPECT_FALSE(tool_enabled(kCmdPreviousForm));
    EXPECT_FALSE(tool_enabled(kCmdNextForm));
    tool(kCmdPreviousForm);
    EXPECT_EQ(current(), nullptr);
}

TEST_F(BackForward, ClosingTheFormInFrontShowsTheOneBeforeIt) {
    TFormViewer *red = open_coloured("red", "\"255\", \"0\", \"0\"");
    TFormViewer *blue = open_coloured("blue", "\"0\", \"0\", \"255\"");
    ASSERT_TRUE(red && blue);
    frame()->Raise();
    EXPECT_EQ(in_front("blue"), "blue");
    tool(kCmdClose);
    EXPECT_EQ(current(), red);
    EXPECT_EQ(in_front("red"), "red");
}

}  // namespace
