// The preferences tess_url reads for every request are the viewer's own form, where the
// viewer keeps it ($XDG_CONFIG_HOME/pagewise/prefs/prefs.frm): the viewer's built-in form
// with the values a user set, read through the form library with the staged modules.
// Only the user's regular file is read: a link or a FIFO at the name is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "pws_stubs.h"
#include "su_loopback.h"
#include "su_module_fixture.h"
#include "su_requests.h"
#include "submit/su_private.h"
#include "tess_err.h"

namespace {

class Preferences : public sutest::ModuleTest {
protected:
    Preferences() : ModuleTest("su_prefs") {}
    std::string system_dir() override { return PWS_STAGE_LIB; }
    void prepare() override { su_settings = SUSettings{}; }
    void clean_up() override { su_settings = SUSettings{}; }

    std::string folder() const { return root_ + "/config/pagewise/prefs"; }
    std::string path() const { return folder() + "/prefs.frm"; }
    void make_folder() {
        for (const char *sub : {"/config/pagewise", "/config/pagewise/prefs"}) mkdir((root_ + sub).c_str(), 0700);
    }
    // The viewer's built-in preferences form with the user's values, written by the form
    // library at target as the viewer writes it.
    void write_viewer_prefs(const std::string &target, const std::vector<std::pair<std::string, std::string>> &values) {
        make_folder();
        PWSObject *form = UFLReadForm(VIEWER_PREFS_FORM, 2);
        ASSERT_NE(form, nullptr) << VIEWER_PREFS_FORM;
        for (const auto &v : values) {
            // Every setting is an item the viewer's form already has.
            char *old = nullptr;
            ASSERT_EQ(UFLGetLiteralByRef(form, ("*." + v.first + ".value").c_str(), 0, &old), 0) << v.first;
            ASSERT_EQ(UFLSetLiteralByRef(form, ("*." + v.first + ".value").c_str(), 0, v.second.c_str()), 0);
        }
        ASSERT_EQ(UFLWriteForm(form, target.c_str(), nullptr, 0), 0);
        UFLDestroy(form);
    }
    // The reply's text with every run of white space one blank (the error form wraps).
    std::string flat_result(int32_t number) {
        std::string out;
        for (char c : result_of(number)) {
            const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
            if (!blank || (!out.empty() && out.back() != ' ')) out += blank ? ' ' : c;
        }
        return out;
    }
};

TEST_F(Preferences, TheFileIsWhereTheViewerKeepsIt) {
    char *where = nullptr;
    int16_t missing = 0;
    ASSERT_EQ(TesselURLGetPathToConfig(&where, &missing), 0);
    EXPECT_EQ(std::string(where), path());
    EXPECT_EQ(missing, -1);
    cp_free(where);
    // A relative XDG_CONFIG_HOME counts as unset: the home folder's .config.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", (root_ + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ASSERT_EQ(TesselURLGetPathToConfig(&where, &missing), 0);
    EXPECT_EQ(std::string(where), root_ + "/home/.config/pagewise/prefs/prefs.frm");
    cp_free(where);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    write_viewer_prefs(path(), {});
    ASSERT_EQ(TesselURLGetPathToConfig(&where, &missing), 0);
    EXPECT_EQ(missing, 0);
    cp_free(where);
}

// The four settings of the dispatcher, set by the user in the viewer's form, take
// effect on the next request; each row is read afresh.
TEST_F(Preferences, TheViewersSettingsAreReadForEveryRequest) {
    sutest::Loopback server;
    server.answer.body = "<XFDL>ok</XFDL>";
    struct Row {
        const char *offline, *display, *netscape, *explorer;
        uint32_t seconds;
        int16_t overrideNetscape, overrideExplorer;
        bool posted;
    };
    const Row rows[] = {
        {"off", "30", "on", "off", 30, 0, -1, true},
        {"off", "0", "off", "On", 30, -1, 0, true},  // 0 is no time: the last one stays
        {"off", "7", "ON", "on", 7, 0, 0, true},
        {"ON", "12", "off", "off", 12, -1, -1, false},  // off-line: queued, not posted
    };
    int32_t number = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(number);
        write_viewer_prefs(path(), {{"OFF_LINE_CHECK", row.offline},
                                    {"URL_WINDOW_DISPLAY_TIME", row.display},
                                    {"OVERRIDE_NETSCAPE_SOCKETS_CHECK", row.netscape},
                                    {"OVERRIDE_INTERNETEXPLORER_SOCKETS_CHECK", row.explorer}});
        const size_t before = server.count();
        request(++number, server.url("/prefs"), "<XFDL>form</XFDL>");
        ASSERT_TRUE(serve_until(number));
        EXPECT_EQ(reply(number).u.reply.errorFlag, 0) << result_of(number);
        EXPECT_EQ(su_settings.displaySeconds, row.seconds);
        EXPECT_EQ(su_module()->status.displaySeconds, row.seconds);
        EXPECT_EQ(su_settings.overrideNetscape, row.overrideNetscape);
        EXPECT_EQ(su_settings.overrideExplorer, row.overrideExplorer);
        EXPECT_EQ(server.count() - before, row.posted ? 1u : 0u);
        if (row.posted) {
            EXPECT_EQ(result_of(number), "<XFDL>ok</XFDL>");
        }
    }
    // The off-line request went into the queue.
    EXPECT_EQ(access((root_ + "/data/pagewise/archive/archive.frm").c_str(), F_OK), 0);
}

// A link at the name is never followed and a FIFO never waited on: the request is
// refused with the reason, and what the link points at is not read.
TEST_F(Preferences, OnlyARegularFileOfTheUserIsRead) {
    sutest::Loopback server;
    server.answer.body = "<XFDL>ok</XFDL>";
    make_folder();
    const std::string elsewhere = root_ + "/elsewhere.frm";
    write_viewer_prefs(elsewhere, {{"URL_WINDOW_DISPLAY_TIME", "99"}});
    ASSERT_EQ(symlink(elsewhere.c_str(), path().c_str()), 0);
    request(1, server.url("/linked"), "<XFDL>form</XFDL>");
    ASSERT_TRUE(serve_until(1));
    EXPECT_EQ(reply(1).u.reply.errorFlag, -1);
    EXPECT_NE(flat_result(1).find("not a regular file of yours"), std::string::npos) << result_of(1);
    EXPECT_EQ(su_settings.displaySeconds, 12u);
    EXPECT_EQ(server.count(), 0u);

    ASSERT_EQ(unlink(path().c_str()), 0);
    ASSERT_EQ(mkfifo(path().c_str(), 0600), 0);
    request(2, server.url("/fifo"), "<XFDL>form</XFDL>");
    ASSERT_TRUE(serve_until(2));  // answered, not blocked on the FIFO
    EXPECT_EQ(reply(2).u.reply.errorFlag, -1);
    EXPECT_NE(flat_result(2).find("not a regular file of yours"), std::string::npos) << result_of(2);

    // The user's own file is read; without one the start values hold and the form goes.
    ASSERT_EQ(unlink(path().c_str()), 0);
    write_viewer_prefs(path(), {{"URL_WINDOW_DISPLAY_TIME", "99"}});
    request(3, server.url("/own"), "<XFDL>form</XFDL>");
    ASSERT_TRUE(serve_until(3));
    EXPECT_EQ(reply(3).u.reply.errorFlag, 0) << result_of(3);
    EXPECT_EQ(su_settings.displaySeconds, 99u);
    ASSERT_EQ(unlink(path().c_str()), 0);
    request(4, server.url("/none"), "<XFDL>form</XFDL>");
    ASSERT_TRUE(serve_until(4));
    EXPECT_EQ(reply(4).u.reply.errorFlag, 0) << result_of(4);
    EXPECT_EQ(server.count(), 2u);
}

}  // namespace
