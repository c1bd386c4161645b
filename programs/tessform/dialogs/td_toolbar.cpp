/*
 * td_toolbar.cpp - the tool belt's gadgets, strings, enabling and commands.
 */
#include "tessform/dialogs/td_toolbar.h"

#include <algorithm>

namespace tessform {

namespace {

// Decides which buttons the tool belt has, whether each is enabled and what a press does. The
// constructor fixes the gadget list, and HasCommand checks a command against it before IsEnabled
// or Execute goes further. Enable and SetPressed record what the current viewer says of its form;
// they and IsEnabled go through Viewer() first, which drops records left by another viewer.
// Execute offers the command to the viewer and, for a few commands, falls back on the host. Hints
// and tooltips are two halves of one table string.
TToolbelt *g_toolbelt = nullptr;

struct CommandRow {
    int command;
    const char *text;
    ViewerCommand viewerCommand;
};

const CommandRow kCommands[] = {
    {kCmdClose, "Closes the active form\nClose Form", ViewerCommand::Close},
    {kCmdOpen, "Opens an existing form\nOpen Form", ViewerCommand::OpenForm},
    {kCmdSave, "Saves the active form\nSave Form", ViewerCommand::Save},
    {kCmdPrint, "Prints all or part of the form\nPrint", ViewerCommand::Print},
    {kCmdMail, "Mails the active form\nMail Form", ViewerCommand::Mail},
    {kCmdPreferences,
     "Changes communications settings and print options, and customizes the user interface\nPreferences",
     ViewerCommand::Preferences},
    {kCmdSpellField, "Checks spelling in the active field\nCheck Spelling", ViewerCommand::SpellCheckField},
    {kCmdSpellAll, "Checks spelling in all fields in the active form\nCheck All Spelling",
     ViewerCommand::SpellCheckAll},
    {kCmdFieldMenu,
     "Displays the Field Options menu for the active field. Shortcut: click the right mouse button.\nField Options "
     "menu",
     ViewerCommand::FieldOptions},
    {kCmdHelpMode, "Shows or hides help messages associated with the active form.\nHelp Mode", ViewerCommand::HelpMode},
    {kCmdAbout, "Displays the program information and copyright information\nAbout", ViewerCommand::About},
    {kCmdPreviousForm, "Moves back one form in the active viewer\nBack", ViewerCommand::Back},
    {kCmdNextForm, "Moves forward one form in the active viewer\nForward", ViewerCommand::Forward},
};

// Linear search of the table; null when no row matches, which callers must test before using the
// row.
const CommandRow *row_of(int command) {
    for (const CommandRow &r : kCommands)
        if (r.command == command) return &r;
    return nullptr;
}

// The commands enabled whether or not there is a viewer.
bool always_enabled(int command) {
    return command == kCmdOpen || command == kCmdPreferences || command == kCmdAbout;
}

}  // namespace

TToolbelt *Toolbelt() { return g_toolbelt; }
void SetToolbelt(TToolbelt *toolbelt) { g_toolbelt = toolbelt; }

std::string ToolString(int command) {
    const CommandRow *r = row_of(command);
    return r ? r->text : "";
}

// The cut to 254 comes before the split, so a line break beyond it leaves the tooltip empty. For
// kCmdClose the break is at index 22 and the tooltip starts at 23: "Close Form".
std::string ToolTip(int command) {
    // The string is read into a buffer of 254 characters.
    const std::string text = ToolString(command).substr(0, 254);
    const size_t nl = text.find('\n');
    return nl == std::string::npos ? std::string() : text.substr(nl + 1);
}

std::string ToolHint(int command) {
    const std::string text = ToolString(command);
    // Without a line break find gives npos and the whole text becomes the hint.
    return text.substr(0, text.find('\n'));
}

TToolbelt::TToolbelt(ToolbeltHost &host, bool embedded, bool spellAvailable) : host_(host), embedded_(embedded) {
    // The order of these insertions is the order of the buttons. Not embedded and without spelling
    // there are 12 entries; embedded with spelling there are 22.
    gadgets_ = {kCmdOpen, kCmdSave};
    if (embedded) gadgets_.push_back(kCmdClose);
    gadgets_.insert(gadgets_.end(), {kSeparator, kCmdPrint, kCmdMail, kSeparator, kCmdPreferences, kSeparator});
    if (spellAvailable) gadgets_.insert(gadgets_.end(), {kCmdSpellField, kCmdSpellAll});
    gadgets_.insert(gadgets_.end(), {kCmdFieldMenu, kCmdHelpMode, kSeparator, kCmdAbout});
    if (embedded)
        gadgets_.insert(gadgets_.end(),
                        {kSeparator, kSeparator, kSeparator, kSeparator, kSeparator, kCmdPreviousForm, kCmdNextForm});
}

bool TToolbelt::HasCommand(int command) const {
    // Separators stand in the same list, so kSeparator has to be ruled out or it would be found as
    // a command.
    return command != kSeparator && std::find(gadgets_.begin(), gadgets_.end(), command) != gadgets_.end();
}

TTesselViewer *TToolbelt::Viewer() {
    // A change to no viewer counts as a change too, so the records are also cleared when the last
    // form goes away.
    TTesselViewer *viewer = host_.CurrentViewer();
    // What a viewer said of its form holds for that viewer only.
    if (viewer != stateOf_) {
        viewerEnabled_.clear();
        pressed_.clear();
        stateOf_ = viewer;
    }
    return viewer;
}

void TToolbelt::Enable(int command, bool enabled) {
    // Called for its side effect: if the viewer has changed, the old records must go before this
    // one is stored, or the next call would clear it as well.
    Viewer();
    viewerEnabled_[command] = enabled;
}

void TToolbelt::SetPressed(int command, bool pressed) {
    Viewer();
    pressed_[command] = pressed;
}

bool TToolbelt::IsPressed(int command) const {
    auto it = pressed_.find(command);
    return it != pressed_.end() && it->second;
}

bool TToolbelt::IsEnabled(int command) {
    if (!HasCommand(command)) return false;
    // Must come before the lookup, since it may clear the map and leave the iterator dangling.
    TTesselViewer *viewer = Viewer();
    auto said = viewerEnabled_.find(command);
    // A command the viewer has said nothing about counts as allowed.
    const bool viewerAllows = said == viewerEnabled_.end() || said->second;
    if (always_enabled(command)) return !viewer || viewerAllows;
    switch (command) {
    case kCmdHelpMode:
        // Embedded, Help Mode needs a form with help messages (the viewer says so).
        if (!embedded_) return !viewer || viewerAllows;
        // Here silence means disabled, the reverse of viewerAllows: the viewer must have enabled
        // it expressly.
        return viewer && said != viewerEnabled_.end() && said->second;
    case kCmdPreviousForm:
    case kCmdNextForm:
        return viewer && viewerAllows;
    default:
        // The remaining commands need a viewer only when embedded; in the program's own frame they
        // stay enabled without one.
        if (embedded_ && !viewer) return false;
        return !viewer || viewerAllows;
    }
}

void TToolbelt::Execute(int command) {
    if (!HasCommand(command)) return;
    TTesselViewer *viewer = Viewer();
    const CommandRow *row = row_of(command);
    switch (command) {
    case kCmdOpen:
        // A true result from DoCommand ends the matter. Embedded, the viewer is not asked and the
        // host's file dialog opens directly; an empty name means it was cancelled.
        if (!embedded_ && viewer && viewer->DoCommand(ViewerCommand::OpenForm)) return;
        {
            const std::string file = host_.ChooseFormFile();
            if (!file.empty()) host_.OpenForm(file, 0);
        }
        return;
    case kCmdPreferences:
        // The host opens the preferences form when there is no viewer or the viewer's DoCommand
        // answers false; About works the same way.
        if (viewer && viewer->DoCommand(ViewerCommand::Preferences)) return;
        host_.OpenPreferencesForm();
        return;
    case kCmdAbout:
        if (viewer && viewer->DoCommand(ViewerCommand::About)) return;
        host_.ShowAbout();
        return;
    default:
        // Without a viewer the other commands do nothing.
        if (viewer && row) viewer->DoCommand(row->viewerCommand);
        return;
    }
}

}  // namespace tessform
