// What the viewer loads to show a form, read off the running program's map of its
// libraries: the spell engine is not loaded while the form comes up; the certificate
// layer is, since the signature engine is offered only once its whole layer bound.
// The spelling tool on a field then loads the spell engine, and its check dialog asks
// about the misspelt word.
#include "screen_fixture.h"

namespace screentest {
namespace {

const char *const kMisspeltForm = "version = \"4.0.1\";\npage1 = new page\n{\n"
                               "     name = new field { value = \"teh cat\"; size = [\"20\", \"1\"]; "
                               "bgcolor = [\"0\", \"200\", \"0\"]; }\n}\n";

class StartLoads : public ScreenTest {
protected:
    // Whether a library whose file name holds name is mapped into the program now.
    bool Mapped(const std::string &name) {
        std::istringstream maps(read_file("/proc/" + std::to_string(pid_) + "/maps"));
        for (std::string line; std::getline(maps, line);)
            if (line.find('/') != std::string::npos && line.substr(line.rfind('/')).find(name) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(StartLoads, TheFormShowsWithoutTheSpellEngineAndTheFirstCheckLoadsTheEngine) {
    Start({WriteForm("spell.frm", kMisspeltForm)});
    const Box field = Find(0x00C800, "spell_form");
    ASSERT_FALSE(field.empty());
    ASSERT_TRUE(Mapped("libpws41.so")) << "the map is read where the program's libraries are";
    EXPECT_FALSE(Mapped("libhunspell")) << "the spell engine is loaded before anything needs it";
    EXPECT_TRUE(Mapped("libpwcrypto.so")) << "the signature engine is offered with its layer bound";

    // Open, Save, Print, Mail, Preferences, the two spelling tools, Field Options, Help
    // Mode and About: the spelling tools show although the engine is not loaded yet.
    std::vector<Box> tools;
    ASSERT_TRUE(WaitUntil([&] { return (tools = Tools()).size() >= 10; }))
        << tools.size() << " tools" << Picture("spell_toolbar");
    const Box spellField = tools[5];
    // The caret in the field, then the tool once the viewer has enabled it (the tools
    // are enabled once the form is up).
    ASSERT_TRUE(WaitUntil([&] { return ToolEnabled(spellField); })) << Picture("spell_tool_enabled");
    Click(field.cx(), field.cy());
    Click(spellField.cx(), spellField.cy());
    std::vector<TopWindow> dialogs;
    WaitUntil([&] { return !(dialogs = Dialogs()).empty(); });
    ASSERT_EQ(dialogs.size(), 1u) << Picture("spell_tool") << Said();
    EXPECT_EQ(Title(dialogs[0].id), "Check Spelling");
    EXPECT_TRUE(Mapped("libhunspell"));
    ASSERT_TRUE(WaitDrawn(dialogs[0].id));
    Key(XK_Escape);
    EXPECT_TRUE(WaitUntil([&] { return Dialogs().empty(); })) << Picture("spell_cancelled");
}

}  // namespace
}  // namespace screentest
