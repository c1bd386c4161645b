// A start that fails (the extensions folder is a plain file) shows its box, and the quit
// signal ends that box and the program, as it ends every other box: nobody has to be
// there to click it away.
#include <sys/stat.h>
#include <unistd.h>

#include "screen_fixture.h"

namespace screentest {
namespace {

class FailedStartOnScreen : public ScreenTest {};

TEST_F(FailedStartOnScreen, TheQuitSignalEndsTheBoxOfAFailedStart) {
    const std::string system = root_ + "/system";
    ASSERT_EQ(mkdir(system.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((system + "/pws").c_str(), 0700), 0);
    ASSERT_EQ(symlink(PWS_STAGE_LIB "/pws/system", (system + "/pws/system").c_str()), 0);
    std::ofstream(system + "/pws/extensions") << "not a folder";
    extraEnv_.push_back("PAGEWISE_SYSTEM_DIR=" + system);
    // The core that did not start is unloaded again, and with it the only pointers to
    // the texts its reports keep for the process's life: a leak checker would count them.
    const char *asan = std::getenv("ASAN_OPTIONS");
    extraEnv_.push_back(std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") +
                        "detect_leaks=0");
    Launch({PWS_TEST_DATA "/forms/order.frm"});
    ASSERT_FALSE(HasFatalFailure());
    // No frame comes before the box: the box is the program's only window.
    TopWindow box;
    ASSERT_TRUE(WaitUntil([&] {
        for (const TopWindow &w : Windows())
            if (pwstest::TextProperty(display_, w.id, "PAGEWISE_MESSAGE").find("Forms API Initialization Failed") !=
                std::string::npos)
                box = w;
        return box.id != 0;
    })) << WholeScreen("failed_start") << Said();
    ASSERT_TRUE(WaitDrawn(box.id));
    kill(pid_, SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return Ended(); })) << WholeScreen("failed_start_quit") << Said();
    EXPECT_TRUE(WIFEXITED(exitStatus_) && WEXITSTATUS(exitStatus_) == 128 + SIGTERM) << "status " << exitStatus_
                                                                                       << Said();
    EXPECT_NE(Said().find(system + "/pws/extensions: Not a directory"), std::string::npos) << Said();
}

}  // namespace
}  // namespace screentest
