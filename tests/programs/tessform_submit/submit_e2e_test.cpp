// A form submitted end to end by the real programs: the staged viewer shows a form
// whose submit action posts it; the request goes over the event channel to the staged
// tess_url, which the channel starts from the viewer's folder; tess_url posts the
// form to this test's server on 127.0.0.1, which checks the field the test set and
// answers with a form; that form comes back and opens in a viewer, whose own action
// then reports to the server that it is shown.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/pws_temp_dir.h"
#include "../../support/pws_xtest_click.h"
#include "../tess_url/tm_forms.h"
#include "../tess_url_submit/su_loopback.h"
#include "pw_base.h"
#include "pws_stubs.h"

#include "../../support/pws_x_windows.h"
#include <X11/Xutil.h>

extern char **environ;

namespace {

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Failure deadlines only: every wait ends as soon as what it waits for has happened,
// and a loaded machine may take long to start the programs.
constexpr int kDeadlineMs = 120000;

bool wait_for(const std::function<bool()> &done, int ms) {
    const uint64_t end = pw::tick_ms() + uint64_t(ms);
    while (pw::tick_ms() < end) {
        if (done()) return true;
        usleep(50000);
    }
    return done();
}

// The path of a request ("/submit"), from its request line.
std::string path_of(const std::string &raw) {
    const size_t start = raw.find(' ');
    const size_t end = start == std::string::npos ? start : raw.find(' ', start + 1);
    return end == std::string::npos ? std::string() : raw.substr(start + 1, end - start - 1);
}

std::string body_of(const std::string &raw) {
    const size_t end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

// Every process below this one (the programs the test started and what they
// started): this process is their reaper, so none escapes to init.
std::vector<pid_t> descendants() {
    std::map<pid_t, pid_t> parent;
    if (DIR *proc = opendir("/proc")) {
        while (struct dirent *e = readdir(proc)) {
            const pid_t pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            const std::string stat = read_all("/proc/" + std::string(e->d_name) + "/stat");
            const size_t close = stat.rfind(')');
            if (close == std::string::npos) continue;
            int ppid = 0;
            char state = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2) parent[pid] = ppid;
        }
        closedir(proc);
    }
    std::vector<pid_t> out;
    for (const auto &p : parent) {
        for (pid_t up = p.second; up > 1; up = parent.count(up) ? parent[up] : 0)
            if (up == getpid()) {
                out.push_back(p.first);
                break;
            }
    }
    return out;
}

// The tess_url running below this process (the viewer started it for a submission), or 0.
pid_t submission_program() {
    for (pid_t pid : descendants()) {
        std::string name = read_all("/proc/" + std::to_string(pid) + "/comm");
        if (!name.empty() && name.back() == '\n') name.pop_back();
        if (name == "tess_url") return pid;
    }
    return 0;
}

bool submission_started() { return submission_program() != 0; }

// Whether process pid has ended (gone, or ended and not yet collected).
bool ended(pid_t pid) {
    const std::string stat = read_all("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z');
}

// The names in a folder that begin with prefix.
std::vector<std::string> names_in(const std::string &folder, const std::string &prefix) {
    std::vector<std::string> out;
    if (DIR *dir = opendir(folder.c_str())) {
        while (struct dirent *e = readdir(dir))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
        closedir(dir);
    }
    return out;
}

// A real click of the left button at a point of the screen.  The X server hands the
// motion, the press and the release to the viewer in that order; what the click does is
// the event the caller waits for.
bool click_at(Display *display, int x, int y) {
    return pwstest::FakeClick(display, x, y, 1, [] {});
}

// The colour of a pixel of the screen (0xRRGGBB).
unsigned long pixel_at(Display *display, int x, int y) {
    XImage *image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return p;
}

// The largest mapped top-level window of process pid with its place on the screen, or false.
bool window_of(Display *display, pid_t pid, int *x, int *y, int *width, int *height) {
    long best = 0;
    for (const pwstest::ShownWindow &w : pwstest::WindowsOf(display, pid)) {
        if (long(w.width) * w.height <= best) continue;
        best = long(w.width) * w.height;
        *x = w.x;
        *y = w.y;
        *width = w.width;
        *height = w.height;
    }
    return best > 0;
}

class SubmitThroughViewer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        root_ = dir_.path();
        ASSERT_FALSE(root_.empty());
        for (const char *sub : {"/run", "/config", "/data", "/tmp", "/d"})
            ASSERT_EQ(mkdir((root_ + sub).c_str(), 0700), 0);
    }
    void TearDown() override {
        // The viewers and tess_url stop in order on SIGTERM; what is left is killed.
        for (pid_t pid : descendants()) kill(pid, SIGTERM);
        auto reaped = [] {
            while (waitpid(-1, nullptr, WNOHANG) > 0) {
            }
            return descendants().empty();
        };
        if (!wait_for(reaped, 8000))
            for (pid_t pid : descendants()) kill(pid, SIGKILL);
        wait_for(reaped, 2000);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    // Starts the staged viewer on form with the test's own folders.
    pid_t start_viewer(const std::string &form) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (root_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (root_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_", 4) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0 &&
                std::strncmp(*e, "PAGEWISE_", 9) != 0)
                env.push_back(*e);
        env.push_back("XDG_RUNTIME_DIR=" + root_ + "/run");
        env.push_back("XDG_CONFIG_HOME=" + root_ + "/config");
        env.push_back("XDG_DATA_HOME=" + root_ + "/data");
        env.push_back("TMPDIR=" + root_ + "/tmp");
        std::vector<char *> envp, argv{const_cast<char *>(TESSFORM_PROGRAM), const_cast<char *>(form.c_str()),
                                       nullptr};
        for (std::string &e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, TESSFORM_PROGRAM, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // What the programs said, for a failure's message.
    std::string said() { return "viewer: " + read_all(root_ + "/stderr") + read_all(root_ + "/stdout"); }

    pwstest::TempDir dir_{"tf_submit"};
    std::string root_;

    // The whole road: byClick, the user clicks the form's submit button; otherwise the
    // form's own action submits it a second after it is on screen.
    void submit_and_answer(bool byClick) {
        sutest::Loopback server;
        const std::string token = "set-by-the-test-" + std::to_string(getpid());
        const std::string submitUrl = server.url("/submit"), openedUrl = server.url("/opened");
        // The answer: a form whose own action tells the server it is on screen.
        const std::string answer = "version = \"4.0.1\";\n"
                                   "answer = new page\n{\n"
                                   "     said = new label { value = \"Received\"; }\n"
                                   "     shown = new action { type = \"submit\"; url = [\"" +
                                   openedUrl + "\"]; delay = [\"once\", \"1\"]; }\n}\n";
        server.respond = [&](const std::string &raw) {
            sutest::Answer a;
            if (path_of(raw) == "/submit") {
                // The server takes only the form it expects: the field holds the test's value.
                if (body_of(raw).find(token) == std::string::npos) {
                    a.status = 400;
                    a.reason = "Bad Request";
                    a.type = "text/plain";
                    a.body = "no token";
                } else {
                    a.type = "application/zyr_form";
                    a.body = answer;
                }
            } else {
                a.type = "application/zyr_nothing";
            }
            return a;
        };
        // The form: a field the test set, and the submit button (as large as the page,
        // so that a click in the window's middle lands on it) or a submit action.
        const std::string form = root_ + "/d/order.frm";
        std::ofstream out(form);
        out << "version = \"4.0.1\";\n"
               "order = new page\n{\n"
               "     name = new field { label = \"Name\"; size = [\"30\", \"1\"]; value = \""
            << token << "\"; }\n";
        if (byClick)
            out << "     send = new button { value = \"Send\"; type = \"submit\"; url = [\"" << submitUrl
                << "\"]; size = [\"200\", \"80\"]; bgcolor = [\"0\", \"200\", \"0\"]; }\n";
        else
            out << "     go = new action { type = \"submit\"; url = [\"" << submitUrl
                << "\"]; delay = [\"once\", \"1\"]; }\n";
        out << "}\n";
        out.close();
        const pid_t viewer = start_viewer(form);
        ASSERT_GT(viewer, 0);

        if (byClick) {
            Display *display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            int x = 0, y = 0, width = 0, height = 0;
            ASSERT_TRUE(wait_for([&] { return window_of(display, viewer, &x, &y, &width, &height); }, kDeadlineMs))
                << said();
            // Clicked in the lower middle of the window, where the button (green) lies
            // under the toolbar, once the button is drawn there and the viewer has taken
            // what came before (its window's mapping and first layout).  The click the
            // viewer took starts tess_url (or the post has come).
            int cx = 0, cy = 0;
            ASSERT_TRUE(wait_for(
                [&] {
                    if (!window_of(display, viewer, &x, &y, &width, &height)) return false;
                    cx = x + width / 2;
                    cy = y + height * 2 / 3;
                    return pixel_at(display, cx, cy) == 0x00C800;
                },
                kDeadlineMs))
                << said();
            Window shown = 0;
            for (const pwstest::ShownWindow &w : pwstest::WindowsOf(display, viewer))
                if (w.x == x && w.y == y && w.width == width && w.height == height) shown = w.id;
            const long before = pwstest::AskTaken(display, shown);
            ASSERT_TRUE(wait_for([&] { return pwstest::Answered(display, shown, before); }, kDeadlineMs)) << said();
            ASSERT_TRUE(click_at(display, cx, cy));
            const long clicked = pwstest::AskTaken(display, shown);
            ASSERT_TRUE(wait_for([&] { return pwstest::Answered(display, shown, clicked) || server.count() > 0; },
                                 kDeadlineMs))
                << said();
            XCloseDisplay(display);
            ASSERT_TRUE(wait_for([&] { return server.count() > 0 || submission_started(); }, kDeadlineMs)) << said();
        }

        // The form arrives, posted by tess_url.
        ASSERT_TRUE(wait_for([&] { return server.count() >= 1; }, kDeadlineMs)) << said();
        const std::string posted = server.requests()[0];
        EXPECT_EQ(posted.rfind("POST /submit HTTP/1.0\r\n", 0), 0u) << posted;
        EXPECT_NE(posted.find("\r\nUser-Agent: PWS_Viewer/4.1"), std::string::npos) << posted;
        EXPECT_NE(posted.find("\r\nContent-Length: " + std::to_string(body_of(posted).size()) + "\r\n"),
                  std::string::npos)
            << posted;
        {
            // What was posted is the viewer's form with the field's value, as the form library reads it.
            tmtest::FormLibrary library;
            ASSERT_TRUE(library.start());
            PWSObject *got = UFLReadFormFromString(body_of(posted).c_str(), 0);
            ASSERT_NE(got, nullptr) << posted;
            EXPECT_EQ(tmtest::value(got, "order.name.value"), token);
            UFLDestroy(got);
        }

        // The answer form came back and is on screen in a viewer: its action reported it.
        ASSERT_TRUE(wait_for(
            [&] {
                for (const std::string &r : server.requests())
                    if (path_of(r) == "/opened") return true;
                return false;
            },
            kDeadlineMs))
            << said();
        for (const std::string &r : server.requests()) {
            if (path_of(r) != "/opened") continue;
            EXPECT_NE(body_of(r).find("Received"), std::string::npos) << r;
        }
    }

    // A page answered for the browser, with the preference "Web browser" naming a program
    // of the test that runs the shell text opener with the page's address as $1.  When it
    // fails, the user is told in a box of tess_url that names where the answer was kept;
    // tess_url ends by itself once idle, and no copy it made for the browser stays behind.
    void answer_for_the_browser(const std::string &opener, bool fails) {
        sutest::Loopback server;
        const std::string page = "<html><p>thank you " + std::to_string(getpid()) + "</p></html>";
        server.respond = [&](const std::string &) {
            sutest::Answer a;
            a.type = "text/html";
            a.body = page;
            return a;
        };
        ASSERT_EQ(mkdir((root_ + "/config/pagewise").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/config/pagewise/prefs").c_str(), 0700), 0);
        const std::string browser = root_ + "/d/browser";
        std::ofstream(browser) << "#!/bin/sh\necho \"$1\" > '" << root_ << "/d/opened'\n" << opener << "\n";
        ASSERT_EQ(chmod(browser.c_str(), 0700), 0);
        std::ofstream(root_ + "/config/pagewise/prefs/prefs.frm")
            << "<XFDL version=\"4.1.0\"><page sid=\"PAGE1\"><field sid=\"BROWSER_PATH_FIELD\"><value>" << browser
            << "</value></field></page></XFDL>";
        const std::string form = root_ + "/d/order.frm";
        std::ofstream(form) << "version = \"4.0.1\";\norder = new page\n{\n     go = new action { type = \"submit\"; "
                               "url = [\""
                            << server.url("/submit") << "\"]; delay = [\"once\", \"1\"]; }\n}\n";
        ASSERT_GT(start_viewer(form), 0);
        // The form is posted and the page handed to the browser program.
        ASSERT_TRUE(wait_for([&] { return server.count() >= 1; }, kDeadlineMs)) << said();
        const pid_t program = submission_program();
        ASSERT_NE(program, 0) << said();
        const std::string opened = root_ + "/d/opened";
        ASSERT_TRUE(wait_for([&] { return !read_all(opened).empty(); }, kDeadlineMs)) << said();
        const std::string shown = read_all(opened);
        EXPECT_EQ(shown.rfind("file://" + root_ + "/run/pagewise/tmp/TMP", 0), 0u) << shown;
        const std::string kept = root_ + "/data/pagewise/received/answer-1.dat";
        if (fails) {
            // The answer is kept where the user finds it, and the user is told so.
            ASSERT_TRUE(wait_for([&] { return read_all(kept) == page; }, kDeadlineMs)) << said();
            Display *display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            pwstest::ShownWindow box;
            ASSERT_TRUE(wait_for(
                [&] {
                    for (const pwstest::ShownWindow &w : pwstest::WindowsOf(display, program))
                        if (!w.text.empty()) box = w;
                    return box.id != 0;
                },
                kDeadlineMs))
                << said();
            EXPECT_NE(box.text.find("The web browser could not show the page: " + browser + " ended with status 1."),
                      std::string::npos)
                << box.text;
            EXPECT_NE(box.text.find("The answer was kept as " + kept + "."), std::string::npos) << box.text;
            // Read, the box is closed.
            pwstest::CloseWindow(display, box.id);
            XCloseDisplay(display);
        }
        // Idle, the program ends; the browser's copy goes with it.
        ASSERT_TRUE(wait_for([&] { return ended(program); }, kDeadlineMs)) << said();
        EXPECT_EQ(names_in(root_ + "/run/pagewise/tmp", "TMP"), std::vector<std::string>()) << said();
        if (!fails) {
            EXPECT_EQ(access(kept.c_str(), F_OK), -1);
        }
    }
};

TEST_F(SubmitThroughViewer, APageABrowserFailsToShowAtOnceIsKeptAndTheUserTold) {
    answer_for_the_browser("exit 1", true);
}

// A browser that takes a while to fail (as xdg-open does trying one browser after the
// other) is waited for.
TEST_F(SubmitThroughViewer, APageABrowserFailsToShowLaterIsKeptAndTheUserTold) {
    answer_for_the_browser("sleep 3\nexit 1", true);
}

// One that fails only after the program's own idle time (15 seconds) is waited for too.
TEST_F(SubmitThroughViewer, APageABrowserFailsToShowAfterTheIdleTimeIsKeptAndTheUserTold) {
    answer_for_the_browser("sleep 20\nexit 1", true);
}

TEST_F(SubmitThroughViewer, APageTheBrowserShowsLeavesNoCopyOnceTheProgramEnds) {
    answer_for_the_browser("exit 0", false);
}

TEST_F(SubmitThroughViewer, AClickOnTheSubmitButtonPostsTheFormAndTheAnswerFormOpensInAViewer) {
    submit_and_answer(true);
}

TEST_F(SubmitThroughViewer, AnAutomaticSubmitActionPostsTheFormAndTheAnswerFormOpensInAViewer) {
    submit_and_answer(false);
}

}  // namespace
