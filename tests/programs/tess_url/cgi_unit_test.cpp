// The pieces of the CGI environments that need no web server: the translator of
// URL-encoded form data, the profile reader of the CGI data file, and the launch
// information taken from the CGI variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "cp_mem.h"
#include "tess_url/tm_environments.h"
#include "tess_url/tm_profile.h"
#include "../../support/pws_temp_dir.h"
#include "pw_base.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"

namespace {

// The translated form's item, or a failure.
bool translate(const std::string &body, TMFormItem *item) {
    TMInitRecord init;
    void *buffer = cp_malloc(body.size() + 1);
    std::memcpy(buffer, body.data(), body.size());
    PWSObject *pool = DPOpenMem(&buffer, int32_t(body.size()), "rb");
    TMForm *form = nullptr;
    int16_t status = TMCGITranslateHTMLEncodedToForm(&init, pool, "application/x-www-form-urlencoded", &form);
    DPClose(&pool);
    cp_free(buffer);
    if (status != 0) return false;
    EXPECT_EQ(form->pages.size(), 2u);
    EXPECT_EQ(form->pages[0].items[0].options[0].value, "3.0.0");
    EXPECT_EQ(form->pages[1].id, "page1");
    *item = form->pages[1].items[0];
    EXPECT_EQ(item->type, "html_data");
    EXPECT_EQ(item->id, "html_form");
    TMFreeForm(&form);
    return true;
}

TEST(CGITranslator, FieldsBecomeOptionsArraysAndMapEntries) {
    TMFormItem item;
    ASSERT_TRUE(translate("a=1&a=two+words&b+c=%41%61&d=x%2By&e&a=3&html_data_map=m&%24ok_1=%7e", &item));
    TMFormOption *a = item.find("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->value, "");
    EXPECT_EQ(a->elements, (std::vector<std::string>{"1", "two words", "3"}));
    // A name with a blank, and the map's own name, go into the map in input order.
    ASSERT_NE(item.find("html_data_map[0][0]"), nullptr);
    EXPECT_EQ(item.find("html_data_map[0][0]")->value, "b c");
    EXPECT_EQ(item.find("html_data_map[0][1]")->value, "Aa");
    EXPECT_EQ(item.find("html_data_map[1][0]")->value, "html_data_map");
    EXPECT_EQ(item.find("html_data_map[1][1]")->value, "m");
    EXPECT_EQ(item.find("d")->value, "x+y");
    EXPECT_EQ(item.find("e")->value, "");
    EXPECT_EQ(item.find("$ok_1")->value, "~");
}

// Line ends and other control bytes in a value or a name are kept in the value they
// belong to, and the written form keeps each on its own line: a field cannot add
// options, items or pages of its own.
TEST(CGITranslator, LineEndsInFieldsStayInsideTheirValues) {
    TMFormItem item;
    ASSERT_TRUE(translate("a=x%0Aoption+evil+%3D+injected&b%0Dpage+p=%5C%09%01", &item));
    ASSERT_EQ(item.options.size(), 3u);
    EXPECT_EQ(item.find("a")->value, "x\noption evil = injected");
    EXPECT_EQ(item.find("html_data_map[0][0]")->value, "b\rpage p");
    EXPECT_EQ(item.find("html_data_map[0][1]")->value, "\\\t\x01");

    TMForm form;
    form.pages.push_back(TMFormPage{"page1", {item}});
    void *buffer = nullptr;
    PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
    ASSERT_EQ(TMWriteForm(&form, pool, 1001), 0);
    std::string text(static_cast<char *>(buffer), size_t(DPTell(pool)));
    DPClose(&pool);
    cp_free(buffer);
    EXPECT_EQ(text,
              "page page1\nitem html_data html_form\n"
              "option a = x\\noption evil = injected\n"
              "option html_data_map[0][0] = b\\rpage p\n"
              "option html_data_map[0][1] = \\\\\\t\\x01\n");
}

TEST(CGITranslator, APercentWithoutTwoCharactersFailsTheForm) {
    TEClearError(theGlobalSystem);
    TMFormItem item;
    for (const char *body : {"a=%4", "a=1&b=%", "%6=1"}) {
        EXPECT_FALSE(translate(body, &item)) << body;
        uint32_t message = 0;
        TERetrieveError(theGlobalSystem, nullptr, nullptr, nullptr, nullptr, &message, nullptr);
        EXPECT_EQ(message, 118u) << body;
    }
    // Two characters that are not hexadecimal stay as they came.
    ASSERT_TRUE(translate("a=%zz", &item));
    EXPECT_EQ(item.find("a")->value, "%zz");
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

TEST(CGILaunchInfo, TheVariablesFillTheLaunchInformationInOrder) {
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
    ASSERT_EQ(TMCGIEnvironment.launchInfo(&instance), 0);
    ASSERT_NE(instance.launchInfo, nullptr);
    const TMFormItem &item = instance.launchInfo->pages[1].items[1];
    EXPECT_EQ(item.id, "launch_info");
    EXPECT_EQ(item.options[0].name, "remote_address");
    EXPECT_EQ(item.options[0].value, "127.0.0.1");
    EXPECT_EQ(item.options[3].name, "request_method");
    EXPECT_EQ(item.options[3].value, "POST");
    std::vector<std::string> accept;
    for (const TMFormOption &o : item.options)
        if (o.name.compare(0, 6, "accept") == 0) accept.push_back(o.name + "=" + o.value);
    EXPECT_EQ(accept, (std::vector<std::string>{"accept[0][0]=text/html", "accept[0][1]=yes", "accept[1][0]= */*",
                                                "accept[1][1]=yes"}));
    EXPECT_EQ(item.options.back().name, "debug_mode");
    TMFreeForm(&instance.launchInfo);
    unsetenv("HTTP_ACCEPT");
    unsetenv("REQUEST_METHOD");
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

TEST(CGITranslator, ABodyOfTwentyThousandNamesKeepsEveryField) {
    // Each name looked up once as it comes (an index, not a walk over the names so far);
    // a name met again still gathers its values, whichever it is.
    std::string body;
    for (int i = 0; i < 20000; ++i) body += "f" + std::to_string(i) + "=" + std::to_string(i) + "&";
    body += "f0=again&f19999=last&f10000=mid";
    TMFormItem item;
    ASSERT_TRUE(translate(body, &item));
    ASSERT_EQ(item.options.size(), 20000u);
    EXPECT_EQ(item.options[12345].name, "f12345");
    EXPECT_EQ(item.find("f12345")->value, "12345");
    EXPECT_EQ(item.find("f0")->elements, (std::vector<std::string>{"0", "again"}));
    EXPECT_EQ(item.find("f19999")->elements, (std::vector<std::string>{"19999", "last"}));
    EXPECT_EQ(item.find("f10000")->elements, (std::vector<std::string>{"10000", "mid"}));
    EXPECT_EQ(item.find("f20000"), nullptr);
    // Options added by hand after the translation are found too.
    item.options.push_back({"late", "1", {}});
    ASSERT_NE(item.find("late"), nullptr);
    EXPECT_EQ(item.find("late")->value, "1");
}

}  // namespace
