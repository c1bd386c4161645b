// tessform as a real program under an X server of its own: a temporary form shown and
// deleted, the identifier it serves on the event channel, pings, the quit signal,
// print mode writing the first page as a picture, text typed and not committed asked
// about at the end, and the boxes of failed opens read off their windows.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <wx/image.h>
#include <wx/init.h>

#include "../../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "pw_base.h"
#include "../../support/pws_test_run.h"
#include "pw_channel.h"
#include "pw_gui_wx.h"
#include "tec.h"
#include "tess_err.h"
#include "tess_glbl.h"

// Last: X's headers define names (None, Status) that the others use.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "../../support/pws_x_windows.h"
#include "../../support/pws_xtest_click.h"

extern char **environ;

namespace {

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool wait_for(const std::function<bool()> &done, int ms = 60000) {
    const uint64_t end = pw::tick_ms() + uint64_t(ms);
    while (pw::tick_ms() < end) {
        if (done()) return true;
        usleep(20000);
    }
    return done();
}

class TessformProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        root_ = dir_.path();
        for (const char *sub : {"/run", "/config", "/data", "/d"}) ASSERT_EQ(mkdir((root_ + sub).c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        form_ = root_ + "/d/a.frm";
        std::ofstream(form_, std::ios::binary) << read_all(PWS_TEST_DATA "/forms/order.frm");
    }
    void TearDown() override {
        if (channel_) TECShutdown(0);
        for (pid_t pid : children_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unsetenv("XDG_RUNTIME_DIR");
        dir_.remove();
    }
    pid_t start(const std::vector<std::string> &args) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (root_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, (root_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_", 4) != 0) env.push_back(*e);
        env.push_back("XDG_RUNTIME_DIR=" + root_ + "/run");
        env.push_back("XDG_CONFIG_HOME=" + root_ + "/config");
        env.push_back("XDG_DATA_HOME=" + root_ + "/data");
        std::vector<char *> envp, argv{const_cast<char *>(TESSFORM_PROGRAM)};
        for (std::string &e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::vector<std::string> copies = args;
        for (std::string &a : copies) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, TESSFORM_PROGRAM, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        children_.push_back(pid);
        return pid;
    }
    int finish(pid_t pid, int ms = 60000) {
        int status = 0;
        if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms)) return -1000;
        children_.erase(std::find(children_.begin(), children_.end(), pid));
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool serving(const std::string &identifier) {
        const std::string socket = root_ + "/run/pagewise/" + pw::chan::socket_name("ZYR_TESSEL", identifier);
        return wait_for([&] { return access(socket.c_str(), F_OK) == 0; });
    }
    // Sends identifier a ping for request number over the channel: the send's status.
    int send_ping(const std::string &identifier, int32_t number) {
        if (!channel_) {
            EXPECT_EQ(TECInitialize(0), 0);
            EXPECT_EQ(TECSetIdentifier(0, 0x51, "TFPROBE"), 0);
            channel_ = true;
        }
        TECEventRecord *r = nullptr;
        EXPECT_EQ(TECCreateEventRecord(0, &r), 0);
        r->type = TEC_EVENT_REQUEST;
        r->requestNumber = number;
        r->u.request.selector = cp_strdup("application/zyr_ping; item=\"\"");
        const int sent = TECSendEvent(0, identifier.c_str(), r);
        TECFreeEventRecord(0, &r);
        return sent;
    }
    // Pings identifier for request number over the channel; the answer's status, or
    // 100 when none came.
    int ping(const std::string &identifier, int32_t number) {
        EXPECT_EQ(send_ping(identifier, number), 0);
        int answer = 100;
        wait_for([&] {
            struct pollfd p = {TECGetChannelDescriptor(0), POLLIN, 0};
            poll(&p, 1, 20);
            uint32_t message = 0;
            uintptr_t wParam = 0, lParam = 0;
            while (TECNextChannelMessage(0, &message, &wParam, &lParam) == 0) {
                TECEventRecord *got = nullptr;
                if (TECReceiveEvent(0, message, wParam, lParam, &got) == 0 && got) {
                    if (got->type == TEC_EVENT_DISPLAY_ANSWER && got->requestNumber == number)
                        answer = got->u.answer.status;
                    TECFreeEventRecord(0, &got);
                }
            }
            return answer != 100;
        });
        return answer;
    }
    // Waits until the process shows a window on the X server.
    bool shows_a_window(pid_t pid) {
        Display *display = XOpenDisplay(nullptr);
        if (!display) return false;
        const bool shown = wait_for([&] { return !pwstest::WindowsOf(display, pid).empty(); });
        XCloseDisplay(display);
        return shown;
    }
    std::string out() { return read_all(root_ + "/stdout"); }
    std::string err() { return read_all(root_ + "/stderr"); }
    // Each form file of root_/d printed in print mode: its first page as a picture; the
    // printed text of each goes to *texts when given.
    std::vector<std::string> first_pages_printed(const std::vector<std::string> &files,
                                                 std::vector<std::string> *texts = nullptr) {
        std::vector<std::string> pictures;
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // as in print mode
        for (const std::string &file : files) {
            const pid_t pid = start({"-p", "--", root_ + "/d/" + file});
            EXPECT_EQ(finish(pid), 0) << err();
            const std::string pdf = root_ + "/data/pagewise/printed/" + file.substr(0, file.rfind('.')) + ".pdf";
            const std::string picture = root_ + "/page-" + file;
            int status = -1;
            if (texts) texts->push_back(pwstest::run_program({"pdftotext", "-layout", pdf, "-"}, &status));
            const std::string said = pwstest::run_program({"pdftoppm", "-r", "72", "-gray", pdf, picture}, &status);
            EXPECT_EQ(status, 0) << said;
            pictures.push_back(read_all(picture + "-1.pgm"));
            EXPECT_FALSE(pictures.back().empty()) << file;
        }
        unsetenv("ASAN_OPTIONS");
        return pictures;
    }

    pwstest::TempDir dir_{"tessform_prog_"};
    std::string root_, form_;
    std::vector<pid_t> children_;
    bool channel_ = false;
};

TEST_F(TessformProgram, ATemporaryFormIsShownThenDeletedAndTheQuitSignalEndsTheProgram) {
    const pid_t pid = start({"-t", form_});
    ASSERT_TRUE(serving("TF" + std::to_string(pid))) << err();
    EXPECT_TRUE(wait_for([&] { return access(form_.c_str(), F_OK) != 0; })) << err();
    // The program is reachable under TF and its process id; a ping for no request is -1.
    EXPECT_EQ(ping("TF" + std::to_string(pid), 7), -1);
    EXPECT_TRUE(shows_a_window(pid)) << err();
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);  // still showing the form
    kill(pid, SIGTERM);
    EXPECT_EQ(finish(pid), 0) << err();
}

TEST_F(TessformProgram, AFormWithoutTheTemporaryOptionIsKept) {
    const pid_t pid = start({"-T", form_});
    ASSERT_TRUE(serving("TF" + std::to_string(pid))) << err();
    // Shown, the form has been read: a file to delete would be gone by now.
    ASSERT_TRUE(shows_a_window(pid)) << err();
    EXPECT_EQ(access(form_.c_str(), F_OK), 0);
    kill(pid, SIGINT);
    EXPECT_EQ(finish(pid), 0) << err();
    EXPECT_EQ(access(form_.c_str(), F_OK), 0);
}

TEST_F(TessformProgram, TheResidentOptionInAnyCaseServesTessform) {
    const pid_t pid = start({"-r-", form_});
    ASSERT_TRUE(serving("TESSFORM")) << err();
    EXPECT_EQ(ping("TESSFORM", 12), -1);
    kill(pid, SIGTERM);
    EXPECT_EQ(finish(pid), 0) << err();
}

TEST_F(TessformProgram, PrintModePrintsTheFormToAPdfFileAndSaysWhere) {
    // No printer is set up here: the print goes to a PDF file, whose path is told.
    // Under the leak checker the printing libraries' own caches (which it cannot name:
    // their frames have no symbols) would fail the program at exit; the program's
    // leaks are the in-process suites' to find.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const pid_t pid = start({"-p", "--", form_});
    unsetenv("ASAN_OPTIONS");
    ASSERT_EQ(finish(pid), 0) << err();
    const std::string pdf = root_ + "/data/pagewise/printed/a.pdf";
    EXPECT_EQ(out(), pdf + "\n");
    std::ifstream in(pdf, std::ios::binary);
    char magic[5] = {};
    in.read(magic, 5);
    EXPECT_EQ(std::string(magic, 5), "%PDF-");
    // The page's own items are on it, the toolbar's are not.
    int status = -1;
    const std::string printed = pwstest::run_program({"pdftotext", "-layout", pdf, "-"}, &status);
    ASSERT_EQ(status, 0) << printed;
    EXPECT_NE(printed.find("Order"), std::string::npos) << printed;
    EXPECT_NE(printed.find("I agree"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Home"), std::string::npos) << printed;
}

// The viewer lays a form out alike whether the reader kept its plain arrays packed (a
// statement on one line) or made their elements at once (the same arrays written over
// two lines): the printed pages are the same pictures.
TEST_F(TessformProgram, AFormsArraysKeptPackedPrintAsTheirElementsMadeAtOnce) {
    std::string spread = read_all(form_);
    for (size_t at = 0; (at = spread.find("= [\"", at)) != std::string::npos; at += 4) spread.insert(at + 3, "\n");
    ASSERT_NE(spread, read_all(form_));
    std::ofstream(root_ + "/d/b.frm", std::ios::binary) << spread;
    const std::vector<std::string> pictures = first_pages_printed({"a.frm", "b.frm"});
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the first page prints differently";
}

// The same for an XFDL form: its arrays one element a line (kept packed) print as the
// same arrays with a blank line between elements (made at once).
TEST_F(TessformProgram, AnXfdlFormsArraysKeptPackedPrintAsTheirElementsMadeAtOnce) {
    auto form = [](const char *between) {
        std::string t = "<?xml version=\"1.0\"?>\n<XFDL version=\"4.0.0\">\n<page sid=\"p1\">\n";
        for (int i = 0; i < 6; ++i) {
            const std::string n = std::to_string(i);
            t += "<field sid=\"f" + n + "\">\n<label>Amount " + n + "</label>\n<value>" + n + "0.50</value>\n";
            t += "<size content=\"array\">\n<ae>" + std::to_string(10 + 4 * i) + "</ae>" + between + "\n<ae>1</ae>\n</size>\n";
            t += "<format content=\"array\">\n<ae>dollar</ae>" + std::string(between) + "\n<ae>optional</ae>\n</format>\n";
            t += "<fontinfo content=\"array\">\n<ae>Helvetica</ae>" + std::string(between) + "\n<ae>" +
                 std::to_string(8 + 2 * i) + "</ae>\n<ae>" + (i % 2 ? "bold" : "plain") + "</ae>\n</fontinfo>\n";
            t += "<bgcolor content=\"array\">\n<ae>" + std::to_string(200 + 9 * i) + "</ae>" + between +
                 "\n<ae>230</ae>\n<ae>250</ae>\n</bgcolor>\n</field>\n";
        }
        return t + "</page>\n</XFDL>\n";
    };
    std::ofstream(root_ + "/d/a.xfdl", std::ios::binary) << form("");
    std::ofstream(root_ + "/d/b.xfdl", std::ios::binary) << form("\n");
    std::vector<std::string> texts;
    const std::vector<std::string> pictures = first_pages_printed({"a.xfdl", "b.xfdl"}, &texts);
    ASSERT_EQ(pictures.size(), 2u);
    for (const std::string &printed : texts) EXPECT_NE(printed.find("Amount 5"), std::string::npos) << printed;
    EXPECT_TRUE(pictures[0] == pictures[1]) << "the first page prints differently";
}

// ---- boxes and typed text, through the X server ----

// The boxes (windows that carry a message) of a process.
std::vector<pwstest::ShownWindow> boxes_of(Display *display, pid_t pid) {
    std::vector<pwstest::ShownWindow> boxes;
    for (const pwstest::ShownWindow &w : pwstest::WindowsOf(display, pid))
        if (!w.text.empty()) boxes.push_back(w);
    return boxes;
}

class TessformBoxes : public TessformProgram {
protected:
    void SetUp() override {
        TessformProgram::SetUp();
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        // A caret that blinks changes the field's pixels by itself: the typing below reads
        // each key's effect off the screen.
        ASSERT_EQ(mkdir((root_ + "/config/gtk-3.0").c_str(), 0700), 0);
        std::ofstream(root_ + "/config/gtk-3.0/settings.ini") << "[Settings]\ngtk-cursor-blink = false\n";
    }
    void TearDown() override {
        if (display_) XCloseDisplay(display_);
        TessformProgram::TearDown();
    }
    // The single box the process shows (waited for), or an empty one.
    pwstest::ShownWindow wait_for_box(pid_t pid) {
        std::vector<pwstest::ShownWindow> boxes;
        wait_for([&] { return !(boxes = boxes_of(display_, pid)).empty(); });
        EXPECT_LE(boxes.size(), 1u);
        return boxes.empty() ? pwstest::ShownWindow() : boxes[0];
    }
    // Closes every box until the program ends; the texts of all boxes it showed.
    std::vector<std::string> close_boxes_until_exit(pid_t pid, int *exitCode) {
        std::vector<std::string> seen;
        std::vector<Window> closed;
        int status = 0;
        const bool ended = wait_for([&] {
            if (waitpid(pid, &status, WNOHANG) == pid) return true;
            for (const pwstest::ShownWindow &b : boxes_of(display_, pid))
                if (std::find(closed.begin(), closed.end(), b.id) == closed.end()) {
                    seen.push_back(b.text);
                    closed.push_back(b.id);
                    pwstest::CloseWindow(display_, b.id);
                }
            return false;
        });
        if (ended) children_.erase(std::find(children_.begin(), children_.end(), pid));
        *exitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
        return seen;
    }
    // The dark pixels (text, the caret, the tool bar's pictures) of a window's area on
    // the screen.  The caret does not blink here (SetUp), so between two keys only the
    // typed text changes their number.
    int dark_pixels(const pwstest::ShownWindow &w) {
        const int sw = DisplayWidth(display_, DefaultScreen(display_));
        const int sh = DisplayHeight(display_, DefaultScreen(display_));
        const int x0 = std::max(0, w.x), y0 = std::max(0, w.y);
        const int x1 = std::min(sw, w.x + int(w.width)), y1 = std::min(sh, w.y + int(w.height));
        if (x1 <= x0 || y1 <= y0) return 0;
        XImage *image = XGetImage(display_, DefaultRootWindow(display_), x0, y0, unsigned(x1 - x0),
                                  unsigned(y1 - y0), AllPlanes, ZPixmap);
        if (!image) return 0;
        int count = 0;
        for (int y = 0; y < y1 - y0; ++y)
            for (int x = 0; x < x1 - x0; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                count += ((p >> 16) & 0xFF) < 100 && ((p >> 8) & 0xFF) < 100 && (p & 0xFF) < 100 ? 1 : 0;
            }
        XDestroyImage(image);
        return count;
    }
    // Clicks into the middle of the viewer's window and types text into the field that
    // has the focus (no Tab).  The program is another process: each letter is waited for
    // on the screen, so that what the test does next finds every key taken.
    void type_into_form(pid_t pid, const std::string &letters) {
        pwstest::ShownWindow frame;
        click_into_form(pid, &frame);
        if (HasFatalFailure()) return;
        for (char c : letters) {
            const int before = dark_pixels(frame);
            ASSERT_TRUE(pwstest::FakeKey(display_, XStringToKeysym(std::string(1, c).c_str()), [] {}));
            ASSERT_TRUE(wait_for([&] { return dark_pixels(frame) > before; })) << "key " << c << err();
            ASSERT_TRUE(taken(frame.id)) << "key " << c << " was not taken" << err();
        }
    }
    // Clicks into the middle of the viewer's window once it is drawn; its window goes to
    // *clicked.
    void click_into_form(pid_t pid, pwstest::ShownWindow *clicked) {
        std::vector<pwstest::ShownWindow> shown;
        ASSERT_TRUE(wait_for([&] { return !(shown = pwstest::WindowsOf(display_, pid)).empty() && serving(pid); })) << err();
        const pwstest::ShownWindow *frame = &shown[0];
        for (const pwstest::ShownWindow &w : shown)
            if (long(w.width) * w.height > long(frame->width) * frame->height) frame = &w;
        // Drawn: the tool bar's pictures are on the screen, on a light page (a window not
        // yet painted is dark all over).
        const long area = long(frame->width) * frame->height;
        ASSERT_TRUE(wait_for([&] {
            const int dark = dark_pixels(*frame);
            return dark > 0 && dark < area / 2;
        })) << err();
        // What comes next waits until the click has given the field the focus (the program
        // has taken it).
        ASSERT_TRUE(pwstest::FakeClick(display_, frame->x + frame->width / 2, frame->y + frame->height / 2, 1, [] {}));
        ASSERT_TRUE(taken(frame->id)) << "the click was not taken" << err();
        *clicked = *frame;
    }
    // The program's largest window: its frame (0 when it shows none).
    Window frame_of(pid_t pid) {
        Window frame = 0;
        long area = 0;
        for (const pwstest::ShownWindow &w : pwstest::WindowsOf(display_, pid))
            if (long(w.width) * w.height > area) {
                area = long(w.width) * w.height;
                frame = w.id;
            }
        return frame;
    }
    // Waits for the program to end by itself: its wait status, or -1 when it did not.
    int ended_status(pid_t pid) {
        int status = 0;
        if (!wait_for([&] { return waitpid(pid, &status, WNOHANG) == pid; })) return -1;
        children_.erase(std::find(children_.begin(), children_.end(), pid));
        return status;
    }
    std::string form_file(const std::string &name, const std::string &text) {
        const std::string path = root_ + "/d/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Waits until the program that shows window has taken every input given so far.
    bool taken(Window window) {
        const long number = pwstest::AskTaken(display_, window);
        return wait_for([&] { return pwstest::Answered(display_, window, number); });
    }
    bool serving(pid_t pid) { return TessformProgram::serving("TF" + std::to_string(pid)); }
    std::string big_field_form() {
        const std::string form = root_ + "/d/big.frm";
        std::ofstream(form) << "version = \"4.0.1\";\n"
                               "p = new page\n{\n"
                               "     big = new field { size = [\"200\", \"60\"]; }\n"
                               "}\n";
        return form;
    }

    Display *display_ = nullptr;
};

// The form named on the command line is missing: one plain box names it, and the program
// then ends with a status that says it did not show the form.
TEST_F(TessformBoxes, AMissingFormFileShowsOneBoxNamingItAndEndsWithAFailureStatus) {
    const std::string missing = root_ + "/d/missing.frm";
    const pid_t pid = start({"--", missing});
    const pwstest::ShownWindow box = wait_for_box(pid);
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, missing + ": File doesn't exist or cannot be accessed.");
    int code = 0;
    const std::vector<std::string> seen = close_boxes_until_exit(pid, &code);
    EXPECT_EQ(code, 1) << err();
    EXPECT_EQ(seen, std::vector<std::string>{missing + ": File doesn't exist or cannot be accessed."});
    // Answered with its OK button (Return, the pointer over it) as well.
    const pid_t again = start({"--", missing});
    const pwstest::ShownWindow answered = wait_for_box(again);
    ASSERT_NE(answered.id, Window(0)) << err();
    ASSERT_TRUE(pwstest::FakeMotion(display_, answered.x + int(answered.width) / 2, answered.y + int(answered.height) / 2));
    ASSERT_TRUE(taken(answered.id)) << err();
    ASSERT_TRUE(pwstest::FakeKey(display_, XK_Return, [] {}));
    const int status = ended_status(again);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << err();
}

TEST_F(TessformBoxes, FailedComputesShowTheirMessageWithoutSourcePlaces) {
    const std::string form = root_ + "/d/fails.xfdl";
    std::ofstream(form) << "<?xml version=\"1.0\"?>\n<XFDL version=\"4.0.1\">\n<page sid=\"P\">\n"
                           "<field sid=\"A\"><value content=\"compute\"><compute>toupper()</compute></value></field>\n"
                           "<field sid=\"B\"><value content=\"compute\"><compute>nosuch.fn(\"x\")</compute></value>"
                           "</field>\n</page>\n</XFDL>\n";
    const pid_t pid = start({"--", form});
    const pwstest::ShownWindow box = wait_for_box(pid);
    EXPECT_FALSE(box.text.empty());
    for (const char *trace : {"\tat ", ".cpp", "_stub", "../", "Location=", "Message="})
        EXPECT_EQ(box.text.find(trace), std::string::npos) << trace << " in " << box.text;
    kill(pid, SIGKILL);
}

TEST_F(TessformBoxes, TextTypedWithoutTabIsAskedAboutAtTheQuitSignal) {
    const pid_t pid = start({"--", big_field_form()});
    type_into_form(pid, "abc");
    kill(pid, SIGTERM);
    const pwstest::ShownWindow box = wait_for_box(pid);
    EXPECT_EQ(box.title.rfind("EXIT ", 0), 0u) << box.title;
    EXPECT_EQ(box.text, "One or more forms have changed.\nAre you sure you want to exit this program?");
}

TEST_F(TessformBoxes, TextTypedWithoutTabIsAskedAboutAtTheCloseBox) {
    const pid_t pid = start({"--", big_field_form()});
    type_into_form(pid, "abc");
    const Window frame = frame_of(pid);
    ASSERT_NE(frame, Window(0));
    pwstest::CloseWindow(display_, frame);
    const pwstest::ShownWindow box = wait_for_box(pid);
    EXPECT_EQ(box.title, "FORM HAS CHANGED");
    EXPECT_EQ(box.text, "Do you want to save changes?");
}

// A form that cannot be read is told in one box with the form's file, the line (and for
// XML the column) where the reader stopped and the reader's reason, never a place in our
// sources; shown or printed, the program then ends with a failure status.
TEST_F(TessformBoxes, AFormThatCannotBeReadIsToldWithItsFileLineAndReason) {
    struct Case {
        const char *name, *text, *place, *reason;
    } cases[] = {
        {"tag.xfdl", "<XFDL version=\"4.1.0\"><page sid=\"P\"><field sid=\"F\"><value>x</valu></field></page></XFDL>\n",
         "line 1, column 62", "XML syntax error: mismatched tag"},
        {"page.xfdl", "<html><body><p>hello</body></html>\n", "line 1, column 1", "Invalid root element tag"},
        {"token.frm", "version = \"4.0.1\";\npage1 = new page\n{\n     f = new field { size = [\"20\", \"1\"]; ]\n}\n",
         "line 4", "Unexpected token starting with ']'"},
        {"comment.frm", "version = \"4.0.1\";\npage1 = new page\n{\n /* never closed\n     f = new field { }\n}\n",
         "line 7", "Comment never closed on line 4"},
    };
    for (const Case &c : cases)
        for (bool print : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (print ? " printed" : " shown"));
            const std::string form = form_file(c.name, c.text);
            std::vector<std::string> args{"--", form};
            if (print) args.insert(args.begin(), "-p");
            const pid_t pid = start(args);
            const pwstest::ShownWindow box = wait_for_box(pid);
            EXPECT_NE(box.text.find(form + ", " + c.place + ": " + c.reason), std::string::npos) << box.text;
            for (const char *trace : {"File=", "Function=", ".cpp", "Memory", "UNKNOWN", "internal error", __DATE__})
                EXPECT_EQ(box.text.find(trace), std::string::npos) << trace << " in " << box.text;
            int code = 0;
            close_boxes_until_exit(pid, &code);
            EXPECT_EQ(code, 1) << err();
            EXPECT_EQ(err().find(".cpp"), std::string::npos) << err();
        }
}

// The quit signal while a box waits for an answer ends the program at once, with a status
// that says it did not finish; where a changed form is open it asks about the change as
// the quit signal does without a box.
TEST_F(TessformBoxes, TheQuitSignalEndsAnOpenBox) {
    const std::string bad = form_file("bad.xfdl", "<html></html>\n");
    const std::vector<std::string> runs[] = {{"-p", "--", root_ + "/d/missing.frm"}, {"--", bad}};
    for (const std::vector<std::string> &args : runs) {
        SCOPED_TRACE(args.back());
        const pid_t pid = start(args);
        ASSERT_FALSE(wait_for_box(pid).text.empty()) << err();
        kill(pid, SIGTERM);
        const int status = ended_status(pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << "status " << status << err();
    }
    const pid_t pid = start({"--", big_field_form()});
    type_into_form(pid, "abc");
    ASSERT_FALSE(HasFatalFailure());
    const Window frame = frame_of(pid);
    pwstest::CloseWindow(display_, frame);
    const pwstest::ShownWindow asked = wait_for_box(pid);
    ASSERT_EQ(asked.title, "FORM HAS CHANGED");
    kill(pid, SIGTERM);
    pwstest::ShownWindow exit;
    ASSERT_TRUE(wait_for([&] {
        for (const pwstest::ShownWindow &b : boxes_of(display_, pid))
            if (b.id != asked.id) exit = b;
        return exit.id != 0;
    })) << err();
    EXPECT_EQ(exit.title.rfind("EXIT ", 0), 0u) << exit.title;
    EXPECT_EQ(exit.text, "One or more forms have changed.\nAre you sure you want to exit this program?");
}

// A form's name is every argument that is not an option, whole: a word inside it that
// begins with '-' is part of the name.
TEST_F(TessformProgram, AFormNameHoldingAWordThatBeginsWithADashIsTheFormsName) {
    const std::string form = root_ + "/d/Order form -draft.frm";
    std::ofstream(form, std::ios::binary) << read_all(form_);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // as in print mode
    const pid_t pid = start({"-p", form});
    unsetenv("ASAN_OPTIONS");
    ASSERT_EQ(finish(pid), 0) << err();
    EXPECT_EQ(out(), root_ + "/data/pagewise/printed/Order form -draft.pdf\n");
}

// Printing, what the form checker finds is written to standard error (nobody can answer
// its dialog) and the form still prints when nothing keeps it from being shown.
TEST_F(TessformProgram, PrintModeWritesTheFormCheckersFindingsToStandardError) {
    const std::string form = root_ + "/d/justify.frm";
    std::ofstream(form, std::ios::binary) << "version = \"4.0.1\";\npage1 = new page\n{\n"
                                             "     f = new field { size = [\"20\", \"1\"]; justify = \"middle\"; }\n}\n";
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const pid_t pid = start({"-p", "--", form});
    unsetenv("ASAN_OPTIONS");
    ASSERT_EQ(finish(pid), 0) << err();
    EXPECT_NE(err().find("ERROR-- The following problem with the form was detected: The supported justification"),
              std::string::npos)
        << err();
    EXPECT_NE(err().find("  for: page1.f.justify Line #4"), std::string::npos) << err();
    EXPECT_EQ(out(), root_ + "/data/pagewise/printed/justify.pdf\n");
}

// Serving a document, the program at its end waits for a last message from the program
// it serves (up to 7 seconds): once its windows are gone it is still there, and the
// message that comes ends the wait.
TEST_F(TessformProgram, ADocumentServerWaitsAtItsEndForALastMessage) {
    const pid_t pid = start({"-Embedding", root_ + "/d/document.pwd"});
    const std::string name = "TF" + std::to_string(pid);
    ASSERT_TRUE(serving(name)) << err();
    ASSERT_TRUE(shows_a_window(pid)) << err();
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    kill(pid, SIGTERM);
    const bool gone = wait_for([&] { return pwstest::WindowsOf(display, pid).empty(); });
    XCloseDisplay(display);
    ASSERT_TRUE(gone) << err();
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "ended without waiting" << err();
    // A ping is the last word (the program ending declines the conversation it opens):
    // what came is taken off the channel unanswered, and the program ends.
    send_ping(name, 3);
    EXPECT_EQ(finish(pid), 0) << err();
}

}  // namespace
