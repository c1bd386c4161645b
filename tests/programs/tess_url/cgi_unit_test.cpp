// The pieces of the CGI environments that need no web server: the translator of
// URL-encoded form data and the launch information, both real forms of the form
// library (started from the stage's modules), the profile reader of the CGI data file,
// and the error output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

#include "cp_mem.h"
#include "tess_url/tm_environments.h"
#include "tess_url/tm_profile.h"
#include "tm_forms.h"
#include "../../support/pws_temp_dir.h"
#include "pw_base.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace {

// The core with the stage's form library, for each test of this fixture.
class WithFormLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library_.start()); }
    void TearDown() override { library_.stop(); }

    // The form the translator makes of body, or NULL (the caller destroys it).
    PWSObject *translate(const std::string &body) {
        TMInitRecord init;
        void *buffer = cp_malloc(body.size() + 1);
        std::memcpy(buffer, body.data(), body.size());
        PWSObject *pool = DPOpenMem(&buffer, int32_t(body.size()), "rb");
        PWSObject *form = nullptr;
        int16_t status = TMCGITranslateHTMLEncodedToForm(&init, pool, "application/x-www-form-urlencoded", &form);
        DPClose(&pool);
        cp_free(buffer);
        return status == 0 ? form : nullptr;
    }
    tmtest::FormLibrary library_;
};

using tmtest::children;
using tmtest::kItem;
using tmtest::kOption;
using tmtest::kPage;
using tmtest::node;
using tmtest::round_trip;
using tmtest::value;

TEST_F(WithFormLibrary, FieldsBecomeOptionsArraysAndMapEntriesOfARealForm) {
    PWSObject *made = translate("a=1&a=two+words&b+c=%41%61&d=x%2By&e&a=3&html_data_map=m&ok_1$=%7e&=lost&_u=1&9n=2&"
                                 "page=p&new=n&version=v&itemnext=i");
    ASSERT_NE(made, nullptr);
    // The same values whether asked of the form made or of the form read back.
    PWSObject *back = round_trip(made);
    for (PWSObject *form : {made, back}) {
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(children(form), (std::vector<std::string>{"page global", "page page1"}));
        EXPECT_EQ(value(form, "global.global.version"), "3.0.0");
        EXPECT_EQ(children(node(form, "page1", kPage)),
                  (std::vector<std::string>{"global global", "html_data html_form"}));
        EXPECT_EQ(children(node(form, "page1.html_form", kItem)),
                  (std::vector<std::string>{"a", "html_data_map", "d", "e", "ok_1$", "page", "new"}));
        // A repeated name is an array of its values in input order, without a value of its own.
        EXPECT_EQ(value(form, "page1.html_form.a"), "<none>");
        EXPECT_EQ(children(node(form, "page1.html_form.a", kOption)).size(), 3u);
        EXPECT_EQ(value(form, "page1.html_form.a[0]"), "1");
        EXPECT_EQ(value(form, "page1.html_form.a[1]"), "two words");
        EXPECT_EQ(value(form, "page1.html_form.a[2]"), "3");
        // Names a form cannot hold as an option's go into the map, pair by pair.
        const char *const map[][2] = {{"html_data_map[0][0]", "b c"},           {"html_data_map[0][1]", "Aa"},
                                      {"html_data_map[1][0]", "html_data_map"}, {"html_data_map[1][1]", "m"},
                                      {"html_data_map[2][0]", ""},              {"html_data_map[2][1]", "lost"},
                                      {"html_data_map[3][0]", "_u"},            {"html_data_map[3][1]", "1"},
                                      {"html_data_map[4][0]", "9n"},            {"html_data_map[4][1]", "2"},
                                      {"html_data_map[5][0]", "version"},       {"html_data_map[5][1]", "v"},
                                      {"html_data_map[6][0]", "itemnext"},      {"html_data_map[6][1]", "i"}};
        for (const auto &row : map) EXPECT_EQ(value(form, std::string("page1.html_form.") + row[0]), row[1]) << row[0];
        EXPECT_EQ(value(form, "page1.html_form.d"), "x+y");
        EXPECT_EQ(value(form, "page1.html_form.e"), "");
        EXPECT_EQ(value(form, "page1.html_form.ok_1$"), "~");
        // The language's own words are names like any other.
        EXPECT_EQ(value(form, "page1.html_form.page"), "p");
        EXPECT_EQ(value(form, "page1.html_form.new"), "n");
    }
    UFLDestroy(back);
    UFLDestroy(made);
}

// Line ends, quotes and other bytes in a value or a name stay inside the value they
// belong to: written and read back, the form has no option, item or page of theirs.
// (The form language brings a line end back as CR LF.)
TEST_F(WithFormLibrary, WhatAFieldHoldsStaysInsideItsValue) {
    PWSObject *made = translate("a=x%0Aoption+evil+%3D+injected%22%3B+b+%3D+new+page+%7B&c%0D%22%5Bp=%5C%09%27");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(value(made, "page1.html_form.a"), "x\noption evil = injected\"; b = new page {");
    EXPECT_EQ(value(made, "page1.html_form.html_data_map[0][0]"), "c\r\"[p");
    PWSObject *back = round_trip(made);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(children(back), (std::vector<std::string>{"page global", "page page1"}));
    EXPECT_EQ(children(node(back, "page1", kPage)), (std::vector<std::string>{"global global", "html_data html_form"}));
    EXPECT_EQ(children(node(back, "page1.html_form", kItem)), (std::vector<std::string>{"a", "html_data_map"}));
    EXPECT_EQ(value(back, "page1.html_form.a"), "x\r\noption evil = injected\"; b = new page {");
    EXPECT_EQ(value(back, "page1.html_form.html_data_map[0][0]"), "c\r\n\"[p");
    EXPECT_EQ(value(back, "page1.html_form.html_data_map[0][1]"), "\\\t'");
    UFLDestroy(back);
    UFLDestroy(made);
}

// Inside, every text is UTF-8: what a browser sends in UTF-8 stays as it came, and a byte
// that is not part of UTF-8 (a page in Latin-1) is its Latin-1 character, in the form
// made and in the form written and read back.
TEST_F(WithFormLibrary, FieldBytesBecomeUTF8ThatReadsBack) {
    const char *const rows[][3] = {
        {"utf8", "%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"latin1", "%E9t%E9", "\xC3\xA9t\xC3\xA9"},
        {"mixed", "caf%E9%C3%A9%FF", "caf\xC3\xA9\xC3\xA9\xC3\xBF"},
        {"cut", "%E2%82", "\xC3\xA2\xC2\x82"},                      // a character cut short
        {"surrogate", "%ED%A0%80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // no character of its own
        {"overlong", "%C0%AF", "\xC3\x80\xC2\xAF"},
        {"four", "%F0%9F%98%80", "\xF0\x9F\x98\x80"},
    };
    std::string body = "n%E9=v%E9";
    for (const auto &row : rows) body += std::string("&") + row[0] + "=" + row[1];
    PWSObject *made = translate(body);
    ASSERT_NE(made, nullptr);
    PWSObject *back = round_trip(made);
    for (PWSObject *form : {made, back}) {
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(value(form, "page1.html_form.html_data_map[0][0]"), "n\xC3\xA9");
        EXPECT_EQ(value(form, "page1.html_form.html_data_map[0][1]"), "v\xC3\xA9");
        for (const auto &row : rows) EXPECT_EQ(value(form, std::string("page1.html_form.") + row[0]), row[2]) << row[0];
    }
    UFLDestroy(back);
    UFLDestroy(made);
}

// A zero byte, raw or as %00, is dropped: a form's text would end at it and lose what
// follows.
TEST_F(WithFormLibrary, AZeroByteIsDroppedNotTheRestOfTheValue) {
    PWSObject *made = translate(std::string("a=x%00y&b=p\0q&c%00d=1", 21));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(value(made, "page1.html_form.a"), "xy");
    EXPECT_EQ(value(made, "page1.html_form.b"), "pq");
    EXPECT_EQ(value(made, "page1.html_form.cd"), "1");
    UFLDestroy(made);
}

TEST_F(WithFormLibrary, APercentWithoutTwoCharactersFailsTheForm) {
    TEClearError(theGlobalSystem);
    for (const char *body : {"a=%4", "a=1&b=%", "%6=1"}) {
        EXPECT_EQ(translate(body), nullptr) << body;
        uint32_t message = 0;
        TERetrieveError(theGlobalSystem, nullptr, nullptr, nullptr, nullptr, &message, nullptr);
        EXPECT_EQ(message, 118u) << body;
        TEClearError(theGlobalSystem);
    }
    // Two characters that are not hexadecimal stay as they came.
    PWSObject *form = translate("a=%zz");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(value(form, "page1.html_form.a"), "%zz");
    UFLDestroy(form);
}

// Each piece goes into the item it is given, as the translator's pieces do; a map
// counter the caller keeps places the pair at its index.
TEST_F(WithFormLibrary, APieceDecodedIntoAnItemOfAnyForm) {
    PWSObject *form = translate("x=1");
    ASSERT_NE(form, nullptr);
    PWSObject *item = node(form, "page1.html_form", kItem);
    ASSERT_NE(item, nullptr);
    uint32_t counter = 2;
    EXPECT_EQ(TMCGIDecodeLineToForm("x=2", item, &counter), 0);
    EXPECT_EQ(TMCGIDecodeLineToForm("y+z=3", item, &counter), 0);
    EXPECT_EQ(counter, 3u);
    EXPECT_EQ(value(form, "page1.html_form.x[0]"), "1");
    EXPECT_EQ(value(form, "page1.html_form.x[1]"), "2");
    EXPECT_EQ(value(form, "page1.html_form.html_data_map[2][0]"), "y z");
    EXPECT_EQ(value(form, "page1.html_form.html_data_map[2][1]"), "3");
    EXPECT_EQ(TMCGIDecodeLineToForm("q=%4", item, &counter), -1);
    EXPECT_EQ(TMCGIDecodeLineToForm("q=1", nullptr, &counter), -1);
    TEClearError(theGlobalSystem);
    UFLDestroy(form);
}

TEST(CGIProfile, SectionsAndKeysReadAsAProfileDoes) {
    std::string path = pw::temp_dir() + "/tm_profile_test.ini";
    std::ofstream(path) << "; a comment\n[CGI]\nCGI Version = CGI/1.3a WIN\nQuery String=\n"
                           "[accept]\ntext/html=Yes\n*/*=Yes\n[cgi]\ncgi version=later\nLogical Path=\"/x y\"\n";
    TMProfile profile;
    ASSERT_TRUE(profile.load(path));
    std::string value;
    ASSERT_TRUE(profile.get("cgi", "CGI VERSION", &value));
    EXPECT_EQ(value, "CGI/1.3a WIN");  // the first occurrence wins
    ASSERT_TRUE(profile.get("CGI", "Logical Path", &value));
    EXPECT_EQ(value, "/x y");
    ASSERT_TRUE(profile.get("CGI", "Query String", &value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(profile.get("CGI", "Missing", &value));
    auto keys = profile.keys("Accept");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].first, "*/*");
    std::remove(path.c_str());
}

TEST_F(WithFormLibrary, TheCGIVariablesFillTheLaunchInformationInOrder) {
    TMInitRecord init;
    TMEnvironmentRecord env = TMCGIEnvironment;
    env.initCode = nullptr;
    init.environments.push_back(env);
    TMInstanceRecord instance;
    instance.init = &init;
    instance.environment = 0;
    instance.remoteAddress = "127.0.0.1";
    setenv("HTTP_ACCEPT", "text/html, */*,", 1);
    setenv("REQUEST_METHOD", "POST", 1);
    setenv("PATH_INFO", "/caf\xe9/\xc3\xa9", 1);  // a Latin-1 name and a UTF-8 one
    unsetenv("SERVER_PROTOCOL");
    ASSERT_EQ(TMCGIEnvironment.launchInfo(&instance), 0);
    ASSERT_NE(instance.launchInfo, nullptr);
    PWSObject *back = round_trip(instance.launchInfo);
    for (PWSObject *form : {instance.launchInfo, back}) {
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(children(form), (std::vector<std::string>{"page global", "page PAGE1"}));
        EXPECT_EQ(value(form, "global.global.version"), "3.3.0");
        EXPECT_EQ(children(node(form, "PAGE1", kPage)),
                  (std::vector<std::string>{"global global", "launch_info launch_info"}));
        EXPECT_EQ(children(node(form, "PAGE1.launch_info", kItem)),
                  (std::vector<std::string>{"remote_address", "content_type", "request_protocol", "request_method",
                                            "executable_path", "document_root", "logical_path", "physical_path",
                                            "query_string", "request_range", "referer", "from", "user_agent",
                                            "content_length", "server_software", "server_name", "server_port",
                                            "server_admin", "cgi_version", "remote_host", "authentication_method",
                                            "authentication_realm", "authenticated_username",
                                            "authenticated_password", "accept", "gmt_offset", "debug_mode"}));
        EXPECT_EQ(value(form, "PAGE1.launch_info.remote_address"), "127.0.0.1");
        EXPECT_EQ(value(form, "PAGE1.launch_info.request_method"), "POST");
        EXPECT_EQ(value(form, "PAGE1.launch_info.request_protocol"), "");  // not set: empty
        EXPECT_EQ(value(form, "PAGE1.launch_info.logical_path"), "/caf\xc3\xa9/\xc3\xa9");  // UTF-8 inside
        // accept is an array of pairs: each piece (untrimmed) and "yes"; no empty last one.
        EXPECT_EQ(children(node(form, "PAGE1.launch_info.accept", kOption)).size(), 2u);
        EXPECT_EQ(value(form, "PAGE1.launch_info.accept[0][0]"), "text/html");
        EXPECT_EQ(value(form, "PAGE1.launch_info.accept[0][1]"), "yes");
        EXPECT_EQ(value(form, "PAGE1.launch_info.accept[1][0]"), " */*");
        EXPECT_EQ(value(form, "PAGE1.launch_info.accept[1][1]"), "yes");
        EXPECT_EQ(value(form, "PAGE1.launch_info.debug_mode"), "");
    }
    UFLDestroy(back);
    unsetenv("HTTP_ACCEPT");
    unsetenv("REQUEST_METHOD");
    unsetenv("PATH_INFO");
    // Freeing the instance destroys its launch information (a leak under the sanitizer otherwise).
    UFLDestroy(instance.launchInfo);
    instance.launchInfo = nullptr;
}

TEST_F(WithFormLibrary, TheDataFileFillsTheLaunchInformationWithItsSections) {
    const std::string data = library_.folder() + "/request.ini";
    std::ofstream(data) << "[CGI]\nCGI Version=CGI/1.3a WIN\nRequest Method=POST\nServer Name=here\n"
                           "[System]\nGMT Offset=-18000\n[Accept]\ntext/html=Yes\n*/*=q=0.5\n"
                           "[Extra Headers]\nX-One=1\n";
    std::string program = "tess_url", file = data;
    char *argv[] = {&program[0], &file[0], nullptr};
    TMInitRecord init;
    init.argc = 2;
    init.argv = argv;
    init.environments.push_back(TMWinCGIEnvironment);
    init.environments[0].initCode = nullptr;
    TMInstanceRecord instance;
    instance.init = &init;
    instance.environment = 0;
    ASSERT_EQ(TMWinCGIEnvironment.launchInfo(&instance), 0);
    PWSObject *back = round_trip(instance.launchInfo);
    for (PWSObject *form : {instance.launchInfo, back}) {
        ASSERT_NE(form, nullptr);
        std::vector<std::string> names = children(node(form, "PAGE1.launch_info", kItem));
        ASSERT_EQ(names.size(), 28u);
        EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
                  (std::vector<std::string>{"accept", "gmt_offset", "debug_mode", "extra_headers"}));
        EXPECT_EQ(value(form, "PAGE1.launch_info.request_method"), "POST");
        EXPECT_EQ(value(form, "PAGE1.launch_info.cgi_version"), "CGI/1.3a WIN");
        EXPECT_EQ(value(form, "PAGE1.launch_info.referer"), "");
        EXPECT_EQ(value(form, "PAGE1.launch_info.accept[0][0]"), "text/html");
        EXPECT_EQ(value(form, "PAGE1.launch_info.accept[0][1]"), "Yes");
        EXPECT_EQ(value(form, "PAGE1.launch_info.accept[1][0]"), "*/*");
        EXPECT_EQ(value(form, "PAGE1.launch_info.accept[1][1]"), "q=0.5");
        EXPECT_EQ(value(form, "PAGE1.launch_info.gmt_offset"), "-18000");
        EXPECT_EQ(value(form, "PAGE1.launch_info.debug_mode"), "No");  // missing: "No"
        EXPECT_EQ(value(form, "PAGE1.launch_info.extra_headers[0][0]"), "X-One");
        EXPECT_EQ(value(form, "PAGE1.launch_info.extra_headers[0][1]"), "1");
    }
    UFLDestroy(back);
    UFLDestroy(instance.launchInfo);
    instance.launchInfo = nullptr;
}

}  // namespace

// The error history goes only into a regular file of the user: a file someone else
// owns, or a link planted at the name, is left as it was and the write fails.
TEST(ErrorOutput, TheHistoryGoesOnlyIntoARegularFileOfTheUser) {
    pwstest::TempDir dir("pws_error_output_");
    ASSERT_FALSE(dir.path().empty());
    const std::string mine = dir.path() + "/mine.frm", theirs = dir.path() + "/theirs.frm",
                      link = dir.path() + "/link.frm";
    std::ofstream(mine) << "old";
    std::ofstream(theirs) << "old";
    ASSERT_EQ(symlink(theirs.c_str(), link.c_str()), 0);
    auto read = [](const std::string &path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(tm_write_error_file(0, mine, 1), 0);
    EXPECT_NE(read(mine), "old");  // emptied, then the history
    EXPECT_EQ(tm_write_error_file(0, link, 1), -1);
    EXPECT_EQ(read(theirs), "old");
    if (geteuid() == 0 && chown(theirs.c_str(), 65534, 65534) == 0) {
        EXPECT_EQ(tm_write_error_file(0, theirs, 1), -1);
        EXPECT_EQ(read(theirs), "old");
    }
}

namespace {

TEST_F(WithFormLibrary, ABodyOfTwentyThousandNamesKeepsEveryField) {
    // Each name looked up once as it comes (an index, not a walk over the names so far);
    // a name met again still gathers its values, whichever it is.
    std::string body;
    for (int i = 0; i < 20000; ++i) body += "f" + std::to_string(i) + "=" + std::to_string(i) + "&";
    body += "f0=again&f19999=last&f10000=mid";
    PWSObject *form = translate(body);
    ASSERT_NE(form, nullptr);
    std::vector<std::string> names = children(node(form, "page1.html_form", kItem));
    ASSERT_EQ(names.size(), 20000u);
    EXPECT_EQ(names[12345], "f12345");
    EXPECT_EQ(value(form, "page1.html_form.f12345"), "12345");
    EXPECT_EQ(value(form, "page1.html_form.f0[1]"), "again");
    EXPECT_EQ(value(form, "page1.html_form.f19999[0]"), "19999");
    EXPECT_EQ(value(form, "page1.html_form.f19999[1]"), "last");
    EXPECT_EQ(value(form, "page1.html_form.f10000[1]"), "mid");
    UFLDestroy(form);
}

}  // namespace
