// The viewer commands of the toolbar: close with the save question, open, save,
// mail, preferences, the field menu, help mode and spell checking.
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tessform/app/ta_app.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"
#include "tessform/viewer/tv_texts.h"
#include "tessform/viewer/tv_viewer.h"
#include "tv_ids.h"

namespace tessform {
namespace {

// The language a form was read in: XFDL when the reader says so, else by its file's
// extension.
bool read_as_xfdl(PWSObject *form, const std::string &path) {
    // The string handed back by the form library is freed here on both paths. When the reader
    // names a type, that alone decides; the extension is consulted only when there is no form, the
    // call fails or no type comes back.
    char *mime = nullptr;
    if (form && UFLGetReadMIMEType(form, &mime) == 0 && mime) {
        const bool xfdl = std::strcmp(mime, "application/x-xfdl") == 0;
        cp_free(mime);
        return xfdl;
    }
    cp_free(mime);
    // The last dot of the whole path is taken, folders included. "/a.b/form" therefore yields
    // "b/form", which matches neither extension, so the form counts as not XFDL.
    const size_t dot = path.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : path.substr(dot + 1);
    return strcasecmp(extension.c_str(), "xfdl") == 0 || strcasecmp(extension.c_str(), "xfd") == 0;
}

// A path without a slash is returned whole, and one ending in a slash gives an empty name.
std::string last_component(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Returns 0 when the viewer must stay open, 1 for a close by command or frame, and -1 for other
// kinds such as kCloseReplace. The focused field has to be committed before IsModified is asked,
// or the last typing would be lost without a question.
int TFormViewer::QueryClose(int kind) {
    // Text typed into the focused field and not yet committed counts as a change: it is
    // committed (and checked) as Tab would, so the question below sees it and a save
    // writes it.
    CommitFocusedField();
    // Closing the frame also looks at the controls of both panes, so typed text or a tablet
    // drawing there marks the form modified before the test below. After that the close counts as
    // a command close and returns 1.
    if (kind == kCloseFrame) {
        toolbarPane->CommitEdits();
        pagePane->CommitEdits();
        kind = kCloseCommand;
    }
    if (IsModified()) {
        const pwgui::Answer answer =
            program.ShowMessage(ViewerText(PWS_MSG_TV_SAVE_CHANGES), ViewerText(PWS_MSG_TV_FORM_CHANGED),
                                pwgui::Buttons::YesNoCancel, pwgui::Icon::Question, true);
        if (answer == pwgui::Answer::Cancel) return 0;
        // Yes closes only once the form was written: a cancelled or failed save keeps it.
        if (answer == pwgui::Answer::Yes && SaveForm(nullptr) < 0) return 0;
    }
    // The flag survives a replacing close; other kinds drop it once nothing can cancel the close
    // any more.
    if (kind != kCloseReplace) restoreAfterCancel = false;
    return kind == kCloseCommand ? 1 : -1;
}

// Runs in a fixed order: refuse when a close is pending, check the items, find a name, write, then
// clear the modified state. Returns kSaveRefused on any stop before that, kSaveClose for a written
// preferences form and kSaveWritten for other forms. QueryClose relies on a refusal being below
// zero.
int TFormViewer::SaveForm(TFormObject *actionItem) {
    if (pendingClose) {
        program.ShowMessage(ViewerText(PWS_MSG_TV_SAVE_CLOSED), "Error", pwgui::Buttons::Ok, pwgui::Icon::Error, false);
        return kSaveRefused;
    }
    // The preferences form is checked in mode 2 and other forms in mode 1. A false result ends the
    // save before any dialog opens or any file is touched.
    if (!CheckItemsBeforeAction(isPrefsForm ? 2 : 1, actionItem ? actionItem->itemNode : nullptr))
        return kSaveRefused;
    // The save format preference is the one the preferences form holds now.
    if (!isPrefsForm) program.ReloadPrefs();
    std::string name;
    // The preferences form goes back to its own place without a dialog; the path it was opened
    // from is used only when the program has none to give.
    if (isPrefsForm) {
        name = program.PrefsFormPath();
        if (name.empty()) name = filePath;
    } else {
        pwgui::FileDialogs *dialogs = program.Gui().fileDialogs;
        if (!dialogs) {
            PWS_FAIL(PWS_FN_TFormViewerSaveForm, PWS_MSG_TV_OUT_OF_MEMORY);
            program.ShowMessage(ViewerText(PWS_MSG_TV_DIALOG_FAILED), "Error", pwgui::Buttons::Ok,
                                pwgui::Icon::Error, false);
            return kSaveRefused;
        }
        // A name that is refused brings the dialog up again. Only a cancelled dialog or an empty
        // choice leaves the loop without a name, and then the focus goes back to the form.
        for (;;) {
            std::string chosen;
            // For "/home/a.xfd" the folder is "/home/". For a bare "a.xfd" find_last_of returns
            // npos, adding 1 wraps it to 0, and the folder is empty.
            const std::string folder = filePath.empty() ? std::string() : filePath.substr(0, filePath.find_last_of('/') + 1);
            // The form's own language is offered first; the others and all files follow.
            const bool xfdl = read_as_xfdl(formLevel.formNode, filePath);
            if (!dialogs->SaveFile("SAVE FORM: Specify Filename", folder, last_component(filePath),
                                   FormFileFilter(xfdl ? FormFilterUse::SaveXfdl : FormFilterUse::SaveUfdl),
                                   &chosen) ||
                chosen.empty()) {
                FocusControl(currentPane ? currentPane->currentItem : nullptr);
                return kSaveRefused;
            }
            const std::string base = last_component(chosen);
            // These names are refused in any folder, since only the last component is compared.
            // The test must precede the added extension: "_STDOUT_.xfdl" would no longer match.
            if (base == "_STDOUT_" || base == "_STDERR_" || base == "_STDIN_") {
                program.ShowMessage(ViewerText(PWS_MSG_TV_NAME_NOT_ALLOWED), base, pwgui::Buttons::Ok,
                                    pwgui::Icon::Error, true);
                continue;
            }
            // The dot is looked for in the file name alone, so "/a.b/form" still gets the
            // extension of the language the form was read in.
            if (base.find('.') == std::string::npos)
                chosen += std::string(".") + FormFileExtension(read_as_xfdl(formLevel.formNode, filePath));
            // Asked after the extension is added, so that the status concerns the very name that
            // will be written.
            if (program.FileNameStatus(chosen, 1, "SAVE FORM") != 0) continue;
            name = chosen;
            break;
        }
    }
    // A save from the toolbar has no action item; the first child of the page, its global item,
    // stands in for it.
    PWSObject *subject = actionItem && actionItem->itemNode ? actionItem->itemNode : UFLGetChildren(formLevel.pageNode);
    // The form library writes beside the target and renames over it: a failed write
    // leaves the old file whole.
    if (UFLWriteForm(formLevel.formNode, name.c_str(), subject, program.Prefs().ignoreSaveFormat ? 0u : 4u) != 0) {
        program.ShowMessage(ViewerText(PWS_MSG_TV_SAVE_FAILED), "Error", pwgui::Buttons::Ok, pwgui::Icon::Error,
                            false);
        return kSaveRefused;
    }
    // Reached only after a successful write. A failed save leaves the form modified, so a later
    // close asks again.
    ClearModified();
    // From here on the form belongs to its new name, which the next save dialog starts from. Error
    // and preferences forms keep their path and title.
    if (!isErrorForm && !isPrefsForm) {
        filePath = name;
        title = last_component(name);
        program.SetFrameTitle(title);
    }
    // The program reads back what was just written, and kSaveClose tells Command to close the
    // viewer.
    if (isPrefsForm) {
        program.ReloadPrefs();
        return kSaveClose;
    }
    FocusControl(currentPane ? currentPane->currentItem : nullptr);
    return kSaveWritten;
}

void TFormViewer::CmOpenForm() {
    pwgui::FileDialogs *dialogs = program.Gui().fileDialogs;
    if (!dialogs) {
        PWS_FAIL(PWS_FN_TFormViewerCmOpenForm, PWS_MSG_TV_OUT_OF_MEMORY);
        return;
    }
    for (;;) {
        std::string path;
        // The dialog starts in the folder of the form on screen.
        const std::string folder = filePath.empty() ? std::string() : filePath.substr(0, filePath.find_last_of('/') + 1);
        if (!dialogs->OpenFile("OPEN FORM", folder, FormFileFilter(FormFilterUse::Open), &path) || path.empty()) {
            FocusControl(currentPane ? currentPane->currentItem : nullptr);
            return;
        }
        // A form inside the preferences folder is turned away with a warning and the dialog
        // returns. With no preferences folder known, the test is skipped.
        const std::string prefs = program.PrefsFolder();
        if (!prefs.empty() && PathInFolder(path, prefs)) {
            program.ShowMessage(ViewerText(PWS_MSG_TV_PREFS_FOLDER_FORM), "WARNING", pwgui::Buttons::Ok,
                                pwgui::Icon::Warning, true);
            continue;
        }
        if (program.FileNameStatus(path, 0, "OPEN FORM") != 0) continue;
        program.OpenForm(path.c_str(), nullptr, 0);
        return;
    }
}

// Builds a button with a mail action on the stack and hands it to Activate, so the command follows
// the same path as an activated item. The object dies on return, so its address must not be kept
// beyond the call.
void TFormViewer::CmMailForm() {
    TFormObject mail(this, formLevel.formNode, nullptr, nullptr, FL_ITEM_BUTTON);
    mail.actionKind = kActionMail;
    mail.requests.push_back("mailto:");
    Activate(&mail);
}

void TFormViewer::CmPreferences() {
    program.WriteDefaultPrefsForm();
    program.OpenForm(nullptr, nullptr, kOpenPrefsForm);
}

// A null item means the current one. Only fields have this menu, and the control is made first if
// it was still waiting for the visible area.
void TFormViewer::CmFieldMenu(TFormObject *item) {
    if (!item && currentPane) item = currentPane->currentItem;
    if (item && item->typeCode == FL_ITEM_FIELD)
        if (TItemControl *c = EnsureControl(item)) c->ShowContextMenu();
}

void TFormViewer::CmHelpMode() {
    TViewerToolbar *t = program.Toolbar();
    if (!t) return;
    // A form without help, or one whose menu flags leave help out, gets the button disabled and
    // the mode stays as it is.
    if (!hasHelp || !(menuFlags & kMenuHelp)) {
        t->Enable(kCmdHelpMode, false);
        return;
    }
    // The pressed look of the button and the viewer's mode are changed together, so that they
    // cannot drift apart.
    if (GetHelpMode() > 0) {
        t->SetPressed(kCmdHelpMode, false);
        ClearHelpMode();
    } else {
        t->SetPressed(kCmdHelpMode, true);
        SetHelpMode(1);
    }
}

// A mode of 1 or more shows the help in the message tool and a lower one hides it. The base class
// is told first, whether or not there is a message tool.
void TFormViewer::SetHelpMode(int mode) {
    TTesselViewer::SetHelpMode(mode);
    if (mode >= 1) {
        ReleaseMessageTool();
        if (msgTool) msgTool->ShowHelp(true);
    } else if (msgTool) {
        msgTool->ShowHelp(false);
    }
}

void TFormViewer::ClearHelpMode() {
    TTesselViewer::ClearHelpMode();
    if (msgTool) msgTool->ShowHelp(false);
}

// Returns 0 when the check finished, -1001 for an unsuitable item, and otherwise the checker's own
// result, of which -1000 is passed on without a message.
int TFormViewer::SpellCheckField(TFormPane *pane, TFormObject *item, bool interactive) {
    if (!IsSpellCheckable(item) || !EnsureControl(item)) {
        if (interactive)
            program.ShowMessage(ViewerText(PWS_MSG_TV_SPELL_UNSUITABLE), "Error", pwgui::Buttons::Ok,
                                pwgui::Icon::Error, false);
        return -1001;
    }
    if (pane) pane->ScrollToItem(item);
    // Only the call that set spellRunning clears it. Under SpellCheckAll the flag is already set,
    // and clearing it here would end the run's protection after its first field.
    const bool markedHere = !spellRunning;
    if (markedHere) spellRunning = true;
    TItemControl *c = ControlOf(item);
    long from = 0, to = 0;
    c->GetSelection(&from, &to);
    // A selection limits an interactive check only; a run over the whole form takes each field
    // entirely.
    const bool selectionOnly = interactive && from != to;
    // The flag tells what the check changed; text typed before it and not yet
    // committed still waits for its commit afterwards (a quit then asks about it).
    const bool typed = c->IsModified();
    c->SetModified(false);
    // spellTyped remembers whose typed text had its modified flag taken away, so other code can
    // still find and commit it while the check runs.
    if (typed) spellTyped = item;
    // A signed field takes no change: each one the check would make is refused as any
    // write to it is, and the check goes on.
    const bool isSigned = IsSignatureLocked(item);
    const int result = program.SpellCheckControl(*this, *c, selectionOnly, [this, isSigned] {
        if (isSigned) Beep();
        return !isSigned;
    });
    // (A quit while the check ran may have committed the typed text already.)
    const bool stillTyped = typed && spellTyped == item;
    if (spellTyped == item) spellTyped = nullptr;
    // If the check changed anything, the commit takes in the earlier typing as well. If not, the
    // flag is put back so that the typing is still pending.
    if (c->IsModified())
        CommitValueOf(item);
    else if (stillTyped)
        c->SetModified(true);
    if (result != 0 && result != -1000) {
        program.ShowMessage(ViewerText(PWS_MSG_TV_SPELL_FAILED), "Error", pwgui::Buttons::Ok, pwgui::Icon::Error,
                            false);
    } else if (result == 0 && interactive) {
        const std::string what = selectionOnly ? ViewerText(PWS_MSG_TV_SPELL_SELECTION) : std::string("whole");
        char text[512];
        std::snprintf(text, sizeof text, ViewerText(PWS_MSG_TV_SPELL_FIELD_DONE).c_str(), what.c_str());
        program.ShowMessage(text, "NOTE", pwgui::Buttons::Ok, pwgui::Icon::Information, true);
    }
    if (markedHere) {
        spellRunning = false;
        FocusControl(item);
    }
    return result;
}

// Walks the focus order from the current item until it comes back there, nothing follows, or a
// field returns a nonzero result. Both panes' visited marks are cleared first, because the order
// can lead from one pane into the other.
int TFormViewer::SpellCheckAll() {
    spellRunning = true;
    TFormObject *start = currentPane ? currentPane->currentItem : nullptr;
    for (TFormPane *pane : {toolbarPane.get(), pagePane.get()}) pane->ClearVisited();
    int result = 0;
    for (TFormObject *item = start; item;) {
        // Next options may form a ring that misses the start: from A to B to C and back to B. The
        // mark on B ends the walk there.
        if (item->state.spellVisited) break;
        item->state.spellVisited = true;
        if (IsSpellCheckable(item)) {
            const int r = SpellCheckField(PaneOf(item), item, false);
            if (r != 0) {
                result = r;
                break;
            }
        }
        TFormObject *next = PaneOf(item)->NextItem(item);
        if (!next || next == start) break;
        item = next;
    }
    if (result == 0)
        program.ShowMessage(ViewerText(PWS_MSG_TV_SPELL_ALL_DONE), "NOTE", pwgui::Buttons::Ok,
                            pwgui::Icon::Information, true);
    // Cleared before the focus is set again, because TFormPane::EvSetFocus stops early while a
    // spelling run is on.
    spellRunning = false;
    if (start) {
        if (TFormPane *pane = PaneOf(start); pane && pane->window) pane->window->SetFocus();
        if (TItemControl *c = EnsureControl(start)) c->SetFocus();
    }
    return result;
}

void TFormViewer::Command(int command) {
    switch (command) {
    case kCmdClose:
        // QueryClose only asks and saves; the closing itself is done here, on any nonzero answer.
        if (QueryClose(kCloseCommand) != 0) CloseViewer(1);
        break;
    case kCmdOpen:
        CmOpenForm();
        break;
    case kCmdSave:
        // An ordinary form stays open after a save. Only the preferences form yields kSaveClose.
        if (SaveForm(nullptr) == kSaveClose) CloseViewer(1);
        break;
    case kCmdPrint:
        PrintForm(nullptr);
        break;
    case kCmdMail:
        CmMailForm();
        break;
    case kCmdPreferences:
        CmPreferences();
        break;
    case kCmdSpellField:
        SpellCheckField(currentPane, currentPane ? currentPane->currentItem : nullptr, true);
        break;
    case kCmdSpellAll:
        SpellCheckAll();
        break;
    case kCmdFieldMenu:
        CmFieldMenu(nullptr);
        break;
    case kCmdHelpMode:
        CmHelpMode();
        break;
    case kCmdPreviousForm:
    case kCmdNextForm: {
        // The container's list wraps: with one viewer the one before it is itself.
        TFormViewer *other =
            command == kCmdNextForm ? program.NextViewer(this) : program.PreviousViewer(this);
        if (other && other != this) {
            other->BringToFront();
            if (other->window) other->window->SetFocus();
        }
        break;
    }
    default:
        break;
    }
}

// Cells have no notifications of their own: one for a cell is handled as its parent's, in the pane
// that holds the parent.
int TFormViewer::Notify(TFormObject *item, int code) {
    if (!item) return -1;
    if (item->typeCode == FL_ITEM_CELL && item->parent) item = item->parent;
    return PaneOf(item)->EvCommand(item, code);
}

}  // namespace tessform
