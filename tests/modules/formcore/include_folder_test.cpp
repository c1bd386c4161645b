// Include directives of UFDL forms read with includes opened (read flags 2, as the
// viewer reads): the file comes from the include folder the running program registered
// (else the folder include beside the program), and an include refused (a name not
// allowed, outside the folder, a file including itself, nested too deeply) fails the
// read with its cause as the error a user is shown, not a failure of the reader.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "parsed_forms_fixture.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace {

namespace fs = std::filesystem;

class IncludeFolder : public fltest::ParsedFormsTest {
protected:
    void SetUp() override {
        fltest::FormcoreTest::SetUp();
        folder_ = root() / "include";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        registered_ = folder_.string();
        ASSERT_EQ(TGRegisterGlobal(theGlobalSystem, TG_KEY_INCLUDE_FOLDER, reinterpret_cast<uintptr_t>(registered_.c_str())),
                  0);
    }
    void TearDown() override {
        TGDeRegisterGlobal(theGlobalSystem, TG_KEY_INCLUDE_FOLDER);
        fltest::ParsedFormsTest::TearDown();
    }
    void file(const fs::path &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
    PWSObject *read(const std::string &text) { return keep(UFLReadFormFromString(text.c_str(), 2)); }
    // The error a user is shown after a failed read: the last error record that says
    // more than that a called function failed.
    static std::string shown() {
        int32_t type = TE_ERROR, code = 0;
        uint32_t location = 0, message = 0;
        char *extra = nullptr;
        TERetrieveErrorBySystem(0, nullptr, &type, &code, &location, &message, &extra, nullptr, nullptr);
        std::string text = type == TE_ERROR && message != TE_MSG_CALL_FAILED && extra ? extra : "";
        cp_free(extra);
        return text;
    }

    fs::path folder_;
    std::string registered_;
};

TEST_F(IncludeFolder, AnIncludeIsReadFromTheRegisteredFolder) {
    fs::create_directories(folder_ / "parts");
    file(folder_ / "parts" / "heading.inc", "label = \"From the include folder\";\n");
    PWSObject *form = read("version = \"4.1.0\";\nP = new page {\n#include \"parts/heading.inc\"\n"
                           "     f = new field { value = \"1\"; }\n}\n");
    ASSERT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).text;
    EXPECT_STREQ(FNGetValue(UFLDereference(form, "P.global.label", 0, UFL_SCOPE_OPTION), FN_ENCODING_PLAIN),
                 "From the include folder");
}

TEST_F(IncludeFolder, ARefusedIncludeIsShownByItsCause) {
    const fs::path outside = root() / "outside.inc";
    file(outside, "label = \"outside\";\n");
    file(folder_ / "self.inc", "#include \"self.inc\"\n");
    for (int i = 0; i < 20; ++i)
        file(folder_ / ("d" + std::to_string(i) + ".inc"), "#include \"d" + std::to_string(i + 1) + ".inc\"\n");
    ASSERT_EQ(symlink(outside.c_str(), (folder_ / "link.inc").c_str()), 0);
    const struct {
        const char *name, *cause;
    } cases[] = {
        {"../outside.inc", "Include name not allowed: \"../outside.inc\""},
        {"/etc/hostname", "Include name not allowed: \"/etc/hostname\""},
        {"self.inc", "Include of a file being read: \"self.inc\""},
        {"d0.inc", "Includes nested too deeply"},
        {"link.inc", "Include outside the include folder: \"link.inc\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TEClearError(theGlobalSystem);
        EXPECT_EQ(read("version = \"4.1.0\";\nP = new page {\n#include \"" + std::string(c.name) +
                       "\"\n     f = new field { value = \"1\"; }\n}\n"),
                  nullptr);
        const std::string text = shown();
        EXPECT_NE(text.find(c.cause), std::string::npos) << text;
        EXPECT_EQ(text.find("internal error"), std::string::npos) << text;
    }
}

}  // namespace
