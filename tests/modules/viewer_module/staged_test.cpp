// The module as staged, in a real process that starts the core: the scan loads
// viewer.pwx, the package has its five functions, and a form's computes call them.
// Without a program's windows the message box is written out and answered by its
// first button, the chooser answers as cancelled, no field has the focus, and the
// address book is an unknown function.
#include <fstream>

#include "viewer_module_fixture.h"
#include "../../support/pws_test_run.h"

namespace {

using vwtest::ViewerPackage;

TEST_F(ViewerPackage, TheStagedModuleServesFormsInAProgram) {
    const std::filesystem::path stage =
        std::filesystem::path(VIEWER_MODULE).parent_path().parent_path().parent_path().parent_path();
    ASSERT_TRUE(std::filesystem::exists(stage / "pws" / "system" / "41" / "viewer.pwx"));
    const std::filesystem::path file = root() / "calls.xfd";
    auto computed = [](const char *sid, const char *compute) {
        return std::string("<field sid=\"") + sid + "\"><value content=\"compute\"><cval>kept</cval><compute>" +
               compute + "</compute></value></field>";
    };
    std::ofstream(file) << "<?xml version=\"1.0\"?><XFDL version=\"4.1.0\"><page sid=\"P\">"
                        << computed("box", "viewer.messageBox(\"staged\")")
                        << computed("other", "viewer.messageBox(\"m\", \"C\", \"foo\")")
                        << computed("open", "viewer.fileOpen(\"\", \"Forms *.frm\")")
                        << computed("caret", "viewer.setCursor(\"1\")")
                        << computed("book", "viewer.addressbook(\"to\")") << "</page></XFDL>";
    const std::string output = pwstest::run_program(
        {"env", "-u", "XDG_RUNTIME_DIR", "-u", "LD_LIBRARY_PATH", "-u", "DISPLAY", "PAGEWISE_SYSTEM_DIR=" + stage.string(),
         "TMPDIR=" + (root() / "tmp").string(), VIEWER_PROBE, file.string()});
    for (const char *line : {"core=up", "read=yes", "box=1", "other=0", "open=", "caret=kept", "book=kept", "done=1"})
        EXPECT_NE(output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << output;
    // The package "viewer" has other providers too (the print decorations' tags): this
    // module's five functions are among its names, the address book is not.
    const size_t at = output.find("names=");
    ASSERT_NE(at, std::string::npos) << output;
    const std::string names = "," + output.substr(at + 6, output.find('\n', at) - at - 6) + ",";
    for (const char *name : {"dirOpen", "fileOpen", "fileSave", "messageBox", "setCursor"})
        EXPECT_NE(names.find(std::string(",") + name + ","), std::string::npos) << name << " in " << names;
    EXPECT_EQ(names.find(",addressbook,"), std::string::npos) << names;
    EXPECT_NE(output.find("Pagewise System: staged"), std::string::npos) << output;
}

}  // namespace
