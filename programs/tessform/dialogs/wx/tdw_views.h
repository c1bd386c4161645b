/*
 * tdw_views.h - the dialogs around a form on wxWidgets: each a wxDialog built in code
 * with the controls' ids of its logic (td_*.h), thin over that logic; the tool belt on
 * the main frame; and the dialogs the function package "viewer" borrows.
 *
 * What the program calls:
 *   InstallDialogViews()        once at start: the dialogs' windows become the ones the
 *                               logic runs (signature, enclosures, debugger, spell),
 *                               and the viewers' surroundings reach them;
 *   InstallViewerPackageDialogs()  once the core runs: the package's dialogs;
 *   InstallToolbelt(frame, embedded)  when the main frame is made;
 *   SpellCheckTextControl(...)  a field's spell check, registered with the viewers'
 *                               surroundings, where the controls find it.
 */
#ifndef TDW_VIEWS_H
#define TDW_VIEWS_H

#include <cstdint>
#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "tessform/dialogs/td_debug.h"
#include "tessform/dialogs/td_enclosures.h"
#include "tessform/dialogs/td_host.h"
#include "tessform/dialogs/td_signature.h"
#include "tessform/dialogs/td_spell.h"
#include "tessform/dialogs/td_toolbar.h"

namespace tessform {

/* The windows of the dialogs. */
class WxDebugDialogView : public DebugDialogView {
public:
    int Run(wxWindow *parent, const std::string &caption, const DebugReport &report) override;
};

class WxSignatureViews : public SignatureViews {
public:
    void RunViewer(wxWindow *parent, TSignatureDialog &dialog) override;
    int ChooseSigner(wxWindow *parent, const std::vector<std::string> &identities) override;
    void RunAdvanced(wxWindow *parent, TSignatureDialog &dialog, const std::string &signatureText,
                     const std::string &signedText) override;
};

class WxEnclosureViews : public EnclosureViews {
public:
    void Run(wxWindow *parent, TEnclosuresDialog &dialog) override;
};

class WxSpellDialogView : public SpellDialogView {
public:
    int32_t Run(wxWindow *parent, SpellCheckSession &session) override;
};

/* A text control as the spell check sees it (UTF-8 byte offsets); mayChange, when
 * given, is asked before each change. */
class WxTextSpellControl : public SpellControl {
public:
    explicit WxTextSpellControl(wxTextCtrl *control, std::function<bool()> mayChange = {})
        : control_(control), mayChange_(std::move(mayChange)) {}
    std::string Text() override;
    void Selection(size_t *from, size_t *to) override;
    void Replace(size_t from, size_t to, const std::string &text) override;
    void Select(size_t from, size_t to) override;
    bool MayChange() override { return !mayChange_ || mayChange_(); }

private:
    long Position(size_t byteOffset);
    wxTextCtrl *control_;
    std::function<bool()> mayChange_;
};

/* A file chooser of the dialogs on wx (the filters' texts and patterns, the one chosen
 * first, the default extension appended to a name typed without one). */
ChoiceResult WxChooseFile(wxWindow *owner, const FileChoice &choice, std::string *path);
/* The chooser the dialogs' host asks (WxChooseFile until another is installed, as tests
 * script theirs); answers the one it replaces. */
using FileChooser = ChoiceResult (*)(wxWindow *owner, const FileChoice &choice, std::string *path);
FileChooser SetFileChooser(FileChooser chooser);
FileChooser InstalledFileChooser();

/* The views above become the installed ones, and the process's spell binding is made
 * (its lexicon folder the user's); the dialogs are registered with the surroundings of
 * the program's viewers (tvw_dialogs.h). */
void InstallDialogViews();
/* Lends the function package "viewer" its dialogs (message box, choosers, caret). */
void InstallViewerPackageDialogs();

/* The dialogs' host over a form viewer's surroundings: messages, preferences, files and
 * the busy cursor from the environment; the form's modifiable and modified states
 * from the viewer (as functions); data shown through ShowDataWithDesktop. */
class WxDialogHost : public DialogHost {
public:
    WxDialogHost(TViewerEnvironment &environment, wxWindow *parent, std::function<bool()> modifiable,
                 std::function<void()> markModified)
        : environment_(environment), parent_(parent), modifiable_(std::move(modifiable)),
          markModified_(std::move(markModified)) {}
    wxWindow *Parent() override { return parent_; }
    pwgui::Answer Message(const std::string &caption, const std::string &text, pwgui::Buttons buttons,
                          pwgui::Icon icon) override {
        return environment_.ShowMessage(text, caption, buttons, icon, false);
    }
    pwgui::Answer Box(const std::string &caption, const std::string &text, pwgui::Buttons buttons,
                      pwgui::Icon icon) override {
        return environment_.ShowMessage(text, caption, buttons, icon, true);
    }
    void RereadPreferences() override { environment_.ReloadPrefs(); }
    std::string CertFilter() override;
    bool FormModifiable() override { return !modifiable_ || modifiable_(); }
    void MarkFormModified() override {
        if (markModified_) markModified_();
    }
    void PushBusy() override { environment_.PushWait(); }
    void PopBusy() override { environment_.PopWait(); }
    ChoiceResult ChooseFile(wxWindow *owner, const FileChoice &choice, std::string *path) override {
        return InstalledFileChooser()(owner ? owner : parent_, choice, path);
    }
    int FileNameStatus(const std::string &path, int mode, const std::string &caption) override {
        return environment_.FileNameStatus(path, mode, caption);
    }
    int DisplayData(const std::string &suffix, const std::string &, const std::string &,
                    const std::string &bytes) override {
        return ShowDataWithDesktop(suffix, bytes);
    }
    void *FocusWindow() override { return wxWindow::FindFocus(); }
    void RestoreFocus(void *window) override {
        if (window) static_cast<wxWindow *>(window)->SetFocus();
    }

private:
    TViewerEnvironment &environment_;
    wxWindow *parent_;
    std::function<bool()> modifiable_;
    std::function<void()> markModified_;
};

/* The tool belt's window on a frame: a wxToolBar (and a status bar when not
 * embedded), its tools enabled at idle time from the logic. */
class TWxToolbelt : public wxEvtHandler {
public:
    TWxToolbelt(wxFrame *frame, TToolbelt &belt);
    wxToolBar *Bar() { return bar_; }
    /* Enables the tools and the Help Mode toggle as the logic says (idle time). */
    void Update();

private:
    wxFrame *frame_;
    TToolbelt &belt_;
    wxToolBar *bar_ = nullptr;
};

/* Makes the tool belt of the program's main frame (its host is the running program)
 * and installs it (Toolbelt()).  The frame owns the windows; the belt lives until the
 * process ends. */
TToolbelt *InstallToolbelt(wxFrame *frame, bool embedded);

/* Spell-checks a field's text control over parent with the process's binding: the
 * engine's result (0, -1000, or another failure); 0 without an engine. */
int32_t SpellCheckTextControl(wxWindow *parent, wxTextCtrl *control, bool selectionOnly,
                              const std::function<bool()> &mayChange);

}  // namespace tessform

#endif
