// The tool belt: its gadgets with and without the spell engine and when embedded, the
// tooltips, the enabled sets, and where each command goes (the current viewer, or the
// program when there is none).
#include <gtest/gtest.h>

#include "tessform/dialogs/td_toolbar.h"

namespace {

using namespace tessform;

class RecordingViewer : public TTesselViewer {
public:
    bool DoCommand(ViewerCommand command) override {
        commands.push_back(command);
        return handles;
    }
    std::vector<ViewerCommand> commands;
    bool handles = true;
};

class ScriptedProgram : public ToolbeltHost {
public:
    bool Embedded() override { return embedded; }
    TTesselViewer *CurrentViewer() override { return viewer; }
    std::string ChooseFormFile() override {
        calls.push_back("choose");
        return chosen;
    }
    int OpenForm(const std::string &file, int32_t flags) override {
        calls.push_back("open " + file + " " + std::to_string(flags));
        return 0;
    }
    int OpenPreferencesForm() override {
        calls.push_back("preferences");
        return 0;
    }
    void ShowAbout() override { calls.push_back("about"); }
    bool embedded = false;
    TTesselViewer *viewer = nullptr;
    std::string chosen;
    std::vector<std::string> calls;
};

std::vector<int> enabled_set(TToolbelt &belt) {
    std::vector<int> out;
    for (int command = kCmdClose; command <= kCmdNextForm; ++command)
        if (belt.IsEnabled(command)) out.push_back(command);
    return out;
}

TEST(Toolbelt, GadgetsFollowTheEngineAndTheEmbedding) {
    ScriptedProgram program;
    const int S = kSeparator;
    EXPECT_EQ(TToolbelt(program, false, true).Gadgets(),
              (std::vector<int>{17, 18, S, 19, 20, S, 21, S, 22, 23, 24, 25, S, 26}));
    // Without the spell engine About follows Help Mode after one separator.
    EXPECT_EQ(TToolbelt(program, false, false).Gadgets(),
              (std::vector<int>{17, 18, S, 19, 20, S, 21, S, 24, 25, S, 26}));
    EXPECT_EQ(TToolbelt(program, true, true).Gadgets(),
              (std::vector<int>{17, 18, 16, S, 19, 20, S, 21, S, 22, 23, 24, 25, S, 26, S, S, S, S, S, 27, 28}));
    TToolbelt noSpell(program, false, false);
    EXPECT_FALSE(noSpell.HasCommand(kCmdSpellField));
    EXPECT_FALSE(noSpell.HasCommand(kCmdSpellAll));
    EXPECT_FALSE(noSpell.IsEnabled(kCmdSpellField));
    EXPECT_TRUE(TToolbelt(program, false, false).HasStatusBar());
    EXPECT_FALSE(TToolbelt(program, true, false).HasStatusBar());
}

TEST(Toolbelt, TooltipsAreTheTextAfterTheLineBreak) {
    EXPECT_EQ(ToolTip(kCmdPrint), "Print");
    EXPECT_EQ(ToolHint(kCmdPrint), "Prints all or part of the form");
    EXPECT_EQ(ToolTip(kCmdFieldMenu), "Field Options menu");
    EXPECT_EQ(ToolTip(kCmdNextForm), "Forward");
    EXPECT_EQ(ToolString(kCmdOpen), "Opens an existing form\nOpen Form");
    EXPECT_EQ(ToolTip(99), "");
}

TEST(Toolbelt, EmbeddedWithoutAFormOnlyOpenPreferencesAndAboutAreEnabled) {
    ScriptedProgram program;
    program.embedded = true;
    TToolbelt belt(program, true, true);
    EXPECT_EQ(enabled_set(belt), (std::vector<int>{kCmdOpen, kCmdPreferences, kCmdAbout}));
    // On its own the program keeps them enabled; they do nothing without a viewer.
    program.embedded = false;
    TToolbelt own(program, false, true);
    EXPECT_EQ(enabled_set(own), (std::vector<int>{17, 18, 19, 20, 21, 22, 23, 24, 25, 26}));
    own.Execute(kCmdSave);
    own.Execute(kCmdFieldMenu);
    EXPECT_TRUE(program.calls.empty());
}

TEST(Toolbelt, WithoutAViewerTheProgramActs) {
    ScriptedProgram program;
    TToolbelt belt(program, false, true);
    belt.Execute(kCmdOpen);  // cancelled
    program.chosen = "/forms/order.frm";
    belt.Execute(kCmdOpen);
    belt.Execute(kCmdPreferences);
    belt.Execute(kCmdAbout);
    EXPECT_EQ(program.calls, (std::vector<std::string>{"choose", "choose", "open /forms/order.frm 0", "preferences",
                                                       "about"}));
}

TEST(Toolbelt, WithAViewerCommandsGoToIt) {
    ScriptedProgram program;
    RecordingViewer viewer;
    program.viewer = &viewer;
    TToolbelt belt(program, false, true);
    for (int command : {17, 18, 19, 20, 21, 22, 23, 24, 25, 26}) belt.Execute(command);
    EXPECT_EQ(viewer.commands,
              (std::vector<ViewerCommand>{ViewerCommand::OpenForm, ViewerCommand::Save, ViewerCommand::Print,
                                          ViewerCommand::Mail, ViewerCommand::Preferences,
                                          ViewerCommand::SpellCheckField, ViewerCommand::SpellCheckAll,
                                          ViewerCommand::FieldOptions, ViewerCommand::HelpMode, ViewerCommand::About}));
    EXPECT_TRUE(program.calls.empty());
    // A viewer that has no About of its own leaves it to the program.
    viewer.handles = false;
    belt.Execute(kCmdAbout);
    EXPECT_EQ(program.calls, (std::vector<std::string>{"about"}));
    // Embedded, Open goes to the frame's dialog even with a viewer.
    program.embedded = true;
    TToolbelt embedded(program, true, true);
    viewer.commands.clear();
    program.calls.clear();
    program.chosen = "";
    embedded.Execute(kCmdOpen);
    EXPECT_TRUE(viewer.commands.empty());
    EXPECT_EQ(program.calls, (std::vector<std::string>{"choose"}));
    embedded.Execute(kCmdPreviousForm);
    embedded.Execute(kCmdNextForm);
    embedded.Execute(kCmdClose);
    EXPECT_EQ(viewer.commands,
              (std::vector<ViewerCommand>{ViewerCommand::Back, ViewerCommand::Forward, ViewerCommand::Close}));
}

TEST(Toolbelt, TheViewersStatesHoldForThatViewer) {
    ScriptedProgram program;
    program.embedded = true;
    RecordingViewer first, second;
    program.viewer = &first;
    TToolbelt belt(program, true, true);
    // Embedded Help Mode waits for a form with help; Back and Forward need a viewer.
    EXPECT_FALSE(belt.IsEnabled(kCmdHelpMode));
    EXPECT_TRUE(belt.IsEnabled(kCmdPreviousForm));
    belt.Enable(kCmdHelpMode, true);
    belt.Enable(kCmdFieldMenu, false);
    belt.SetPressed(kCmdHelpMode, true);
    EXPECT_TRUE(belt.IsEnabled(kCmdHelpMode));
    EXPECT_FALSE(belt.IsEnabled(kCmdFieldMenu));
    EXPECT_TRUE(belt.IsPressed(kCmdHelpMode));
    program.viewer = &second;
    EXPECT_FALSE(belt.IsEnabled(kCmdHelpMode));
    EXPECT_TRUE(belt.IsEnabled(kCmdFieldMenu));
    EXPECT_FALSE(belt.IsPressed(kCmdHelpMode));
    // Not embedded, Help Mode is enabled unless the viewer says otherwise.
    program.embedded = false;
    TToolbelt own(program, false, true);
    EXPECT_TRUE(own.IsEnabled(kCmdHelpMode));
    own.Enable(kCmdHelpMode, false);
    EXPECT_FALSE(own.IsEnabled(kCmdHelpMode));
    // GetRects: the status bar counts only where there is one.
    own.SetHeights(30, 20);
    belt.SetHeights(30, 20);
    EXPECT_EQ(own.StatusBarHeight(), 20);
    EXPECT_EQ(belt.StatusBarHeight(), 0);
    EXPECT_EQ(belt.ToolbarHeight(), 30);
}

}  // namespace
