// A form whose actions run before it is shown, as a user meets it: while its first
// action (a submission the test's server holds) is under way, the program has no
// window on the screen at all, not even one off the screen's edge; the submission
// carries the form as it was read, with no error box; once the server answers, the
// form comes up at its place on the screen.
#include <future>

#include "../tess_url_submit/su_loopback.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

class BeforeDisplayOnScreen : public ScreenTest {};

TEST_F(BeforeDisplayOnScreen, TheFrameStaysUnmappedWhileTheActionsBeforeDisplayRunThenShowsOnTheScreen) {
    sutest::Loopback server;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The server takes the submission and answers only when the test lets it.
    server.respond = [released](const std::string &) {
        released.wait();
        sutest::Answer a;
        a.type = "application/zyr_nothing";
        return a;
    };
    const std::string token = "sent-before-display-" + std::to_string(getpid());
    Launch({WriteForm("early.frm", "version = \"4.0.1\";\npage1 = new page\n{\n"
                                   "     name = new field { size = [\"20\", \"1\"]; value = \"" +
                                       token + "\"; bgcolor = [\"0\", \"200\", \"0\"]; }\n"
                                               "     go = new action { type = \"submit\"; url = [\"" +
                                       server.url("/early") + "\"]; delay = [\"once\", \"-1\"]; }\n}\n")});
    ASSERT_TRUE(WaitUntil([&] { return server.count() >= 1; })) << Said() << WholeScreen("early_none");
    // The action holds: the program has mapped no window so far, anywhere.
    EXPECT_TRUE(ProgramMapped().empty()) << WholeScreen("early_held");
    EXPECT_TRUE(ProgramMappedEver().empty()) << WholeScreen("early_held_ever");
    // What went out is the form with the field's value.
    const std::string posted = server.requests()[0];
    EXPECT_EQ(posted.rfind("POST /early HTTP/1.0\r\n", 0), 0u) << posted;
    EXPECT_NE(posted.find(token), std::string::npos) << posted;

    release.set_value();
    // The form comes up at its place, drawn, wholly on the screen, and no box came with it.
    Box field;
    ASSERT_TRUE(WaitUntil([&] { return !(field = Grab(Frame().box).find(kGreen)).empty(); }))
        << Said() << WholeScreen("early_shown");
    const Box frame = Frame().box;
    EXPECT_GE(frame.x, 0) << frame;
    EXPECT_GE(frame.y, 0) << frame;
    EXPECT_LE(frame.right(), DisplayWidth(display_, DefaultScreen(display_))) << frame;
    EXPECT_LE(frame.bottom(), DisplayHeight(display_, DefaultScreen(display_))) << frame;
    EXPECT_TRUE(Dialogs().empty()) << WholeScreen("early_box") << Said();
}

}  // namespace
}  // namespace screentest
