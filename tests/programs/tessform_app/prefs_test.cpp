// The preferences form: the built-in copy, the first start, the upgrade that carries
// the user's values over, and what counts as on.
#include <gtest/gtest.h>

#include <utime.h>

#include "pw_base.h"
#include "ta_fixture.h"

using namespace tessform;
using tatest::AppTest;

namespace {

std::string builtin_text() {
    size_t length = 0;
    const unsigned char *bytes = BuiltinPrefsFormBytes(&length);
    return std::string(reinterpret_cast<const char *>(bytes), length);
}

// An older preferences form of two pages: the second page's values are the user's.
std::string older_form(const char *version, const char *check, const char *mailHost) {
    return std::string("version = \"4.0.1\";\nINTRO = new page\n{\n     prefs_version = \"") + version +
           "\";\n     HEADING = new label { value = \"Old\"; }\n     FIT_PAGE_RADIO = new radio { group = \"FIT\"; "
           "value = \"off\"; }\n}\nSETTINGS = new page\n{\n     BOUNDARY_CHECK = new check { value = \"" +
           check + "\"; }\n     MAIL_HOST_FIELD = new field { value = \"" + mailHost +
           "\"; }\n     TILE_ONE_RADIO = new radio { group = \"FIT\"; value = \"on\"; }\n     NOTE = new label { value = "
           "\"not carried\"; }\n}\n";
}

TEST_F(AppTest, TheFirstStartWritesTheBuiltInFormThroughTheUpgrade) {
    const std::string path = TAppConfig::PrefsFilePath();
    EXPECT_EQ(path, root_ + "/config/pagewise/prefs/prefs.frm");
    start();
    ASSERT_TRUE(tatest::exists(path));
    EXPECT_EQ(app_->Config().prefsVersion, "");  // the built-in copy gives no version of a file
    // What was written is the built-in form (as the form library writes it).
    PWSObject *written = UFLReadForm(path.c_str(), 2);
    ASSERT_NE(written, nullptr);
    char *version = nullptr;
    ASSERT_EQ(UFLGetLiteralByRef(written, "*.global.prefs_version", 0, &version), 0);
    EXPECT_STREQ(version, "4.1.5.1");
    UFLDestroy(written);
    EXPECT_TRUE(box_.shown().empty());
    // Read again, the file's version is kept and the upgrade leaves it alone.
    const std::string before = tatest::slurp(path);
    ASSERT_EQ(app_->Config().Read(path), 0);
    EXPECT_EQ(app_->Config().prefsVersion, "4.1.5.1");
    EXPECT_EQ(app_->Config().UpgradePrefsForm(path), 1);
    EXPECT_EQ(tatest::slurp(path), before);
}

TEST_F(AppTest, ThePreferencesCommandWithoutAFormWritesTheBuiltInBytesUnchanged) {
    start();
    const std::string path = root_ + "/config/other/prefs.frm";
    EXPECT_EQ(app_->Config().WriteDefaultPrefsForm(path), 0);
    EXPECT_EQ(tatest::slurp(path), builtin_text());
    EXPECT_EQ(app_->Config().WriteDefaultPrefsForm(path), 1);
    // The command itself opens the preferences form in a new viewer process.
    std::remove(app_->prefsFilePath.c_str());
    EXPECT_EQ(app_->OpenPreferencesForm(), 0);
    EXPECT_EQ(tatest::slurp(app_->prefsFilePath), builtin_text());
    ASSERT_EQ(host_.started.size(), 1u);
    EXPECT_EQ(host_.started[0].back(), app_->prefsFilePath);
    EXPECT_EQ(host_.started[0][1], "--");  // never deleted after loading
}

TEST_F(AppTest, AnOlderFormIsReplacedKeepingTheValuesOfItsLaterPagesAndABackup) {
    const std::string path = TAppConfig::PrefsFilePath();
    ASSERT_TRUE(pw::private_dir(root_ + "/config/pagewise").ok() && pw::private_dir(root_ + "/config/pagewise/prefs").ok());
    tatest::spill(path, older_form("4.1.2", "ON", "mail.example.org"));
    start();
    // The older form's settings were read first.
    EXPECT_TRUE(app_->Config().boundary);  // "ON" in capitals is on
    EXPECT_EQ(app_->Config().printFitMode, 1);
    PWSObject *form = UFLReadForm(path.c_str(), 2);
    ASSERT_NE(form, nullptr);
    char *value = nullptr;
    ASSERT_EQ(UFLGetLiteralByRef(form, "*.global.prefs_version", 0, &value), 0);
    EXPECT_STREQ(value, "4.1.5.1");
    ASSERT_EQ(UFLGetLiteralByRef(form, "*.MAIL_HOST_FIELD.value", 0, &value), 0);
    EXPECT_STREQ(value, "mail.example.org");
    ASSERT_EQ(UFLGetLiteralByRef(form, "*.BOUNDARY_CHECK.value", 0, &value), 0);
    EXPECT_STREQ(value, "ON");
    ASSERT_EQ(UFLGetLiteralByRef(form, "*.TILE_ONE_RADIO.value", 0, &value), 0);
    EXPECT_STREQ(value, "on");
    // The old first page is not carried: the built-in texts stay.
    ASSERT_EQ(UFLGetLiteralByRef(form, "*.HEADING.value", 0, &value), 0);
    EXPECT_STREQ(value, "Viewer preferences");
    UFLDestroy(form);
    EXPECT_NE(tatest::slurp(root_ + "/config/pagewise/prefs/prefs.bak").find("4.1.2"), std::string::npos);
}

TEST_F(AppTest, ANewerFormIsNeverOverwritten) {
    const std::string path = TAppConfig::PrefsFilePath();
    ASSERT_TRUE(pw::private_dir(root_ + "/config/pagewise").ok() && pw::private_dir(root_ + "/config/pagewise/prefs").ok());
    const std::string newer = older_form("4.1.10", "yes", "");
    tatest::spill(path, newer);
    start();
    EXPECT_EQ(tatest::slurp(path), newer);
    EXPECT_FALSE(app_->Config().boundary);  // "yes" is not on
    EXPECT_EQ(ComparePrefsVersions("4.1.10", "4.1.5"), 1);
    EXPECT_EQ(ComparePrefsVersions("4.1.5", "4.1.5"), 0);
    EXPECT_EQ(ComparePrefsVersions("4.0.9", "4.1.0"), -1);
}

TEST_F(AppTest, SettingsOfTheBuiltInFormAndTheFoldersOfTheCore) {
    start();
    const TAppConfig &c = app_->Config();
    EXPECT_EQ(c.printFitMode, 0);
    EXPECT_TRUE(c.printFormBorder);
    EXPECT_TRUE(c.oneJobForAllPages);
    EXPECT_FALSE(c.boundary);
    EXPECT_EQ(c.dateOrder, 1);
    EXPECT_TRUE(c.directNetworkDisabled);
    EXPECT_EQ(c.timeoutWithKey, 300);
    EXPECT_EQ(c.redGamma, 1.0);
    EXPECT_EQ(c.modeFlags, 0u);
    EXPECT_EQ(c.includeFolder, root_ + "/data/pagewise/include");
    // The temporary folder is the core's.
    uintptr_t value = 0;
    ASSERT_EQ(TGLookUpGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER, &value), 0);
    EXPECT_EQ(c.tempFolder, reinterpret_cast<const char *>(value));
    ASSERT_EQ(TGLookUpGlobal(theGlobalSystem, 301, &value), 0);
    EXPECT_EQ(c.includeFolder, reinterpret_cast<const char *>(value));
    TAppConfig copy = c;
    EXPECT_TRUE(copy == c);
    copy.certFilter = "other";  // not compared
    EXPECT_TRUE(copy == c);
    copy.boundary = true;
    EXPECT_FALSE(copy == c);
}

TEST_F(AppTest, StaleTempFilesFromBeforeTheStartGoAndNothingElse) {
    start();
    const std::string temp = pw::temp_dir();
    const std::string old = temp + "/TMPAB123.tmp", fresh = temp + "/TMPCD456.tmp", other = temp + "/keep.tmp";
    const std::string outsideOld = root_ + "/forms/TMPEF789.tmp";
    for (const std::string &f : {old, fresh, other, outsideOld}) tatest::spill(f, "x");
    const std::string link = temp + "/TMPLINK.tmp";
    ASSERT_EQ(symlink(outsideOld.c_str(), link.c_str()), 0);
    struct utimbuf past = {1000, 1000};
    for (const std::string &f : {old, other, outsideOld}) utime(f.c_str(), &past);
    EXPECT_EQ(TAppConfig::DeleteStaleFiles(temp, "TMP*.*", 5000), 1);
    EXPECT_FALSE(tatest::exists(old));
    EXPECT_TRUE(tatest::exists(fresh));
    EXPECT_TRUE(tatest::exists(other));
    EXPECT_TRUE(tatest::exists(link));
    EXPECT_TRUE(tatest::exists(outsideOld));
    // Another folder is never cleaned.
    EXPECT_EQ(TAppConfig::DeleteStaleFiles(root_ + "/forms", "TMP*.*", 5000), 0);
    EXPECT_TRUE(tatest::exists(outsideOld));
}

}  // namespace

TEST_F(AppTest, TheImagePixelLimitsAreReadAsWholeMillionsWithTheirDefaults) {
    start();
    EXPECT_EQ(app_->Config().imageMegapixels, 25);
    EXPECT_EQ(app_->Config().formImageMegapixels, 100);
    const struct {
        const char *perImage, *perForm;
        int32_t image, form;
    } cases[] = {
        {"3", "7", 3, 7},
        {"0", "-5", 25, 100},           // not a positive count: the defaults
        {"abc", "12x", 25, 100},        // not a number
        {"100001", "100000", 25, 100000},  // beyond the largest taken
    };
    const std::string path = root_ + "/config/limits.frm";
    for (const auto &c : cases) {
        tatest::spill(path, std::string("version = \"4.0.1\";\nGENERAL = new page {\n"
                                        "  IMAGE_PIXELS_FIELD = new field { value = \"") +
                                c.perImage + "\"; }\n  FORM_IMAGE_PIXELS_FIELD = new field { value = \"" + c.perForm +
                                "\"; }\n}\n");
        ASSERT_EQ(app_->Config().Read(path), 0) << c.perImage;
        EXPECT_EQ(app_->Config().imageMegapixels, c.image) << c.perImage;
        EXPECT_EQ(app_->Config().formImageMegapixels, c.form) << c.perForm;
    }
}

namespace {

// Every page of the built-in form leads to every page of settings and saves the form: no
// page is a dead end, and none can only be reached by a page the user cannot get to.
TEST_F(AppTest, EveryPageOfTheBuiltInFormLeadsToEverySettingsPageAndSaves) {
    start();
    PWSObject *form = UFLReadFormFromString(builtin_text().c_str(), 2);
    ASSERT_NE(form, nullptr);
    const std::pair<const char *, const char *> pages[] = {
        {"INTRO", "I"}, {"PRINTING", "P"}, {"GENERAL", "G"}, {"NETWORK", "N"}};
    auto literal = [form](const std::string &reference) {
        char *value = nullptr;
        std::string text;
        if (UFLGetLiteralByRef(form, reference.c_str(), 0, &value) == 0 && value) text = value;
        return text;
    };
    for (const auto &[page, prefix] : pages) {
        SCOPED_TRACE(page);
        for (const char *target : {"PRINTING", "GENERAL", "NETWORK"}) {
            const std::string button = std::string(page) + "." + prefix + "_TO_" + target;
            EXPECT_EQ(literal(button + ".type"), "pagedone");
            EXPECT_EQ(literal(button + ".url[0]"), std::string("#") + target + ".global");
        }
        EXPECT_EQ(literal(std::string(page) + "." + prefix + "_SAVE.type"), "save");
    }
    UFLDestroy(form);
}

}  // namespace
