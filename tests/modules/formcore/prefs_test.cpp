// The "prefs" form handler: references of another form reach prefs.frm in the
// preferences folder through it; the file is looked at no more than every 3 seconds
// (on the test's own clock) and read again only when its modification time changed;
// no folder means no form and no report; other forms may read it but not change it.
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "formcore_fixture.h"
#include "formcore_names.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/fl_slots.h"
#include "pwx_events.h"
#include "tess_dp.h"

namespace {

int g_reads = 0;
time_t g_now = 1000;
int g_destroyed = 0;

time_t test_clock() { return g_now; }

// The test's XFDL parser: a form whose P1.F.value holds the document's text.
int16_t read_prefs(PWSObject *, PWSObject *pool, uint32_t, PWSObject **form) {
    ++g_reads;
    std::string text;
    char buffer[256];
    int32_t got;
    while ((got = DPRead(buffer, 1, sizeof buffer, pool)) > 0) text.append(buffer, static_cast<size_t>(got));
    PWSObject *top = fltest::add(nullptr, nullptr);
    fltest::add(fltest::add(fltest::add(top, "P1", "page"), "F", "field", 0x2007), "value", nullptr, 0x4036,
                text.c_str());
    *form = top;
    return 0;
}

int16_t count_destroyed(PWSObject *, PWSObject *) {
    ++g_destroyed;
    return 0;
}

class Prefs : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        ASSERT_EQ(C_ExtensionInit(nullptr, PWSGetGlobalPWX()), 0);
        fltest::register_implementation("test.PrefsParser", "com.zyr.xfdl.Parser", 0x01000300u, 3,
                                        {{0, PWSSlot(&read_prefs)}}, {"MIME", "application", "x-xfdl"});
        fl_prefs_set_clock(test_clock);
    }
    static void TearDownTestSuite() {
        fl_prefs_set_clock(nullptr);
        TGDeRegisterGlobal(theGlobalSystem, 304);
        unsetenv("XDG_CONFIG_HOME");
        FormcoreTest::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        FormcoreTest::SetUp();
        g_reads = 0;
        g_destroyed = 0;
        folder = std::make_unique<pwstest::TempDir>("pws_prefs_");
        std::filesystem::create_directories(std::filesystem::path(folder->path()) / "prefs");
        std::filesystem::create_directories(std::filesystem::path(folder->path()) / "config");
        setenv("XDG_CONFIG_HOME", (std::filesystem::path(folder->path()) / "config").c_str(), 1);
        prefsFolder = (std::filesystem::path(folder->path()) / "prefs").string();
        ASSERT_EQ(TGRegisterGlobal(theGlobalSystem, 304, reinterpret_cast<uintptr_t>(prefsFolder.c_str())), 0);
        other = node("other");
        otherValue = option(child(child(other, "p1", 0, "page"), "f", 0x2007, "field"), "value", 0x4036, "1");
        g_now += 100;  // every test starts long after the last look at any file
    }
    void TearDown() override {
        TGDeRegisterGlobal(theGlobalSystem, 304);
        FNDestroy(other);
    }
    void write_prefs(const std::string &text, time_t mtime) {
        const std::string path = prefsFolder + "/prefs.frm";
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << text;
        }
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    PWSObject *prefs_value() { return PWS_formNodeP_UFLDereference(otherValue, "prefs.P1.F.value", 0, 0x10000); }
    static std::string value_of(PWSObject *option) {
        const char *v = option ? FNGetValue(option, FN_ENCODING_PLAIN) : nullptr;
        return v ? v : "-";
    }

    std::unique_ptr<pwstest::TempDir> folder;
    std::string prefsFolder;
    PWSObject *other = nullptr, *otherValue = nullptr;
};

TEST_F(Prefs, TheFileIsLookedAtEveryThreeSecondsAndReadWhenItChanged) {
    write_prefs("<XFDL>one</XFDL>", 5000);
    PWSObject *first = prefs_value();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(value_of(first), "<XFDL>one</XFDL>");
    EXPECT_EQ(g_reads, 1);
    PWSObject *form = FNGetTopFormNode(first);
    PWSObject *listener = PWSObject_AllocateObject("com.zyr.pwx.PWXListener", PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    listener->vepv->tables[2]->procs[0] = PWSSlot(count_destroyed);
    ASSERT_EQ(GIRegisterListener(form, listener, FL_EVENT_FORM_DESTROYING, 1), 0);

    // Within 3 seconds the file is not looked at, even when it changed.
    write_prefs("<XFDL>two</XFDL>", 6000);
    g_now += 2;
    EXPECT_EQ(prefs_value(), first);
    EXPECT_EQ(g_reads, 1);

    // Later, with the modification time as it was read, the same form.
    write_prefs("<XFDL>two</XFDL>", 5000);
    g_now += 2;
    EXPECT_EQ(prefs_value(), first);
    EXPECT_EQ(g_reads, 1);

    // With a new modification time, a new form; the old one is destroyed.
    write_prefs("<XFDL>two</XFDL>", 6000);
    g_now += 4;
    PWSObject *second = prefs_value();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(value_of(second), "<XFDL>two</XFDL>");
    EXPECT_EQ(g_reads, 2);
    EXPECT_EQ(g_destroyed, 1);

    // A reference from inside the preferences form itself never looks at the file.
    std::filesystem::remove(prefsFolder + "/prefs.frm");
    g_now += 100;
    EXPECT_EQ(PWS_formNodeP_UFLDereference(second, "prefs.P1.F.value", 0, 0x10000), second);
    // From another form, the file is gone: nothing found.
    EXPECT_EQ(prefs_value(), nullptr);
}

TEST_F(Prefs, WithoutAPrefsFolderReferencesFindNothingAndReportNothing) {
    TGDeRegisterGlobal(theGlobalSystem, 304);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(prefs_value(), nullptr);
    EXPECT_EQ(pwstest::last_record().message, 0u);
    EXPECT_EQ(g_reads, 0);

    // The user's own folder under the configuration folder serves when the program named none.
    const std::filesystem::path mine = std::filesystem::path(folder->path()) / "config" / "pagewise" / "prefs";
    std::filesystem::create_directories(mine);
    std::ofstream(mine / "prefs.frm") << "<XFDL>mine</XFDL>";
    EXPECT_EQ(value_of(prefs_value()), "<XFDL>mine</XFDL>");
}

TEST_F(Prefs, OnlyTheNamePrefsIsServed) {
    char *criteria[1] = {const_cast<char *>("prefs")};
    int16_t quality = 3;
    PWSObject *handler = nullptr;
    ASSERT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), "com.zyr.xfdl.FormHandler", 0x01000300u, 0, criteria, 1, &quality,
                                 &handler),
              0);
    ASSERT_NE(handler, nullptr);
    char *names[1] = {const_cast<char *>("Prefs")};
    PWSObject *found = nullptr;
    int16_t answer = 2;
    EXPECT_EQ(UFLLocateForm(handler, otherValue, names, 1, nullptr, 0, 0, 0, &found, &answer), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, TE_MSG_INVALID_PARAMETERS);
    EXPECT_EQ(found, nullptr);
}

TEST_F(Prefs, OtherFormsMayReadThePreferencesFormButNotChangeIt) {
    write_prefs("<XFDL>kept</XFDL>", 7000);
    PWSObject *value = prefs_value();
    ASSERT_NE(value, nullptr);
    PWSObject *page = UFLGetParent(UFLGetParent(value));

    EXPECT_EQ(UFLSetIdentifier(value, "changed"), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_PREFS_READ_ONLY);
    EXPECT_STREQ(FNGetName(value), "value");
    EXPECT_EQ(UFLCreate(page, 1, "field", nullptr, nullptr, "G"), nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_PREFS_READ_ONLY);
    EXPECT_EQ(UFLMergeOptions(UFLGetParent(value), UFLGetParent(otherValue), 0), -1);
    // Creating through a reference of another form is refused; nothing is made.
    EXPECT_EQ(PWS_formNodeP_UFLDereference(otherValue, "prefs.P1.F.newoption", 0, 0x10000 | 1), nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_PREFS_READ_ONLY);
    EXPECT_EQ(PWS_formNodeP_UFLDereference(value, "newoption", 0, 0x10000), nullptr);

    // The check others' change paths ask: the form itself may change its own nodes.
    EXPECT_EQ(fl_check_prefs_change(value, page, PWS_FN_UFLSetLiteral), 0);
    EXPECT_EQ(fl_check_prefs_change(value, otherValue, PWS_FN_UFLSetLiteral), -1);
    EXPECT_EQ(fl_check_prefs_change(otherValue, nullptr, PWS_FN_UFLSetLiteral), 0);
    EXPECT_EQ(value_of(value), "<XFDL>kept</XFDL>");
}

}  // namespace
