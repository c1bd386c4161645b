// Java archives enclosed in forms: outside code, loaded only when the configuration
// allows it and the form's signatures vouch for it; an archive for the Microsoft VM
// is passed over.  None of it ever fails the form's read.
#include "java_fixture.h"

namespace javatest {
namespace {

// Shared setup for tests that read a form from disk, then check two things: the reason left in the
// error history and that no VM is running. This suite's configuration has no enclosed-archives
// line, so its tests see the default.
class JavaForms : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_core(kCurrentConfig, JAVA_TEST_HOME, true); }
    static void start_allowing_signed() {
        start_core(std::string(kCurrentConfig) + "enclosed-archives = signed\n", JAVA_TEST_HOME, true);
    }
    // Clears what an earlier test left pending, so a message found in history() comes from this
    // test's own read.
    void SetUp() override { TEClearError(theGlobalSystem); }

    // A failed call is recorded as a test failure and leaves the count at 0. Only the returned
    // array is freed here.
    static int32_t running_engines() {
        PWSObject **engines = nullptr;
        int32_t count = 0;
        EXPECT_EQ(JCGetRunningInvocationEngineList(java_core(), &engines, &count), 0);
        cp_free(engines);
        return count;
    }

    // A form with one data item of the MIME type given.
    std::string form_with_archive(const std::string &name, const std::string &mime) {
        fs::path path = fs::path(layout().root->path()) / name;
        std::ofstream out(path);
        // The MIME type goes into the XML as it stands, so callers must escape quotes as &quot;.
        // The sids PAGE1 and Code form the name PAGE1.Code that the messages are checked for.
        out << "<?xml version=\"1.0\"?>\n"
               "<XFDL version=\"4.0.0\" xmlns=\"http://www.example.org/xfdl-test\">\n"
               "<page sid=\"PAGE1\">\n"
               "<field sid=\"Name\"><value>x</value></field>\n"
               "<data sid=\"Code\"><mimetype>" << mime << "</mimetype>"
               "<mimedata>UEsDBAoAAAAAAAAAIQAAAAAAAAAAAAAAAAAEAAAAYS50eHRQSwECFAMKAAAAAAAAACEAAAAAAAAAAAAAAAAABAAAAAAAAAAAAAAA"
               "pIEAAAAAYS50eHRQSwUGAAAAAAEAAQAyAAAAIgAAAAAA</mimedata></data>\n"
               "</page>\n</XFDL>\n";
        // The stream's destructor flushes and closes the file on return, before the caller reads
        // it.
        return path.string();
    }
};

TEST_F(JavaForms, AnArchiveForTheMicrosoftVMIsPassedOverWithAWarning) {
    PWSObject *form = UFLReadForm(form_with_archive("ms.xfdl", "application/zyr_jar; vm=&quot;Microsoft VM&quot;").c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    // The read succeeded, yet its warning is still in the history.
    std::string h = history();
    EXPECT_NE(h.find("is for the Microsoft VM, which this system does not have; not loaded"), std::string::npos) << h;
    EXPECT_EQ(running_engines(), 0);  // nothing was started for it
    UFLDestroy(form);
}

TEST_F(JavaForms, AnArchiveIsNotLoadedUnlessTheConfigurationAllowsIt) {
    PWSObject *form = UFLReadForm(form_with_archive("plain.xfdl", "application/zyr_jar").c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    std::string h = history();
    EXPECT_NE(h.find("The Java archive PAGE1.Code enclosed in the form was not loaded: the Java configuration does not "
                     "allow archives from forms"),
              std::string::npos)
        << h;
    EXPECT_EQ(running_engines(), 0);
    UFLDestroy(form);
}

// Its static SetUpTestSuite hides the base's, so GoogleTest starts the core with signed archives
// allowed; SetUp and the helpers are inherited.
class JavaSignedForms : public JavaForms {
protected:
    static void SetUpTestSuite() { start_allowing_signed(); }
};

// The form carries no signature. The configuration now lets the archive through, so the refusal
// must give the signature as its reason.
TEST_F(JavaSignedForms, AllowedArchivesStillNeedAValidSignature) {
    PWSObject *form = UFLReadForm(form_with_archive("unsigned.xfdl", "application/zyr_jar").c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    std::string h = history();
    EXPECT_NE(h.find("The Java archive PAGE1.Code enclosed in the form was not loaded: no valid signature covers it"),
              std::string::npos)
        << h;
    EXPECT_EQ(running_engines(), 0);
    UFLDestroy(form);
}

}  // namespace
}  // namespace javatest
