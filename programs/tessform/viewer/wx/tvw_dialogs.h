/*
 * tvw_dialogs.h - the dialogs around a form as the surroundings of the running
 * program's viewers reach them: the form check with the form debugger, the signature
 * and enclosures dialogs, the tool belt with its status text, and the spell check of
 * a field.
 *
 * The dialogs are a part above the viewer: they register themselves here when the
 * program starts (RegisterViewerDialogs, from the dialogs' installation), so the
 * viewer never names them.  Until then a viewer's forms are shown unchecked, no
 * dialog is offered, there is no tool belt and no spell check.
 */
#ifndef TVW_DIALOGS_H
#define TVW_DIALOGS_H

#include <functional>
#include <string>

class wxTextCtrl;
class wxWindow;
struct PWSObject;

namespace tessform {

class TFormObject;
class TFormViewer;
class TViewerToolbar;

class TViewerDialogs {
public:
    virtual ~TViewerDialogs() = default;
    /* The form check of a new form: quiet reports only what keeps the form from being
     * shown; unattended (print mode, where nobody may answer) asks nothing, writes each
     * finding to standard error and goes on.  The checker's result. */
    virtual int CheckForm(TFormViewer &viewer, PWSObject *form, bool quiet, bool unattended) = 0;
    /* A signature button fired; a button that names no signature shows nothing. */
    virtual void SignatureDialog(TFormViewer &viewer, TFormObject *button) = 0;
    /* An enclose (1), extract (2), remove (4) or display (8) item fired. */
    virtual void EnclosureDialog(TFormViewer &viewer, TFormObject *item, int mode) = 0;
    /* The main frame's tool belt (none before the frame is shown). */
    virtual TViewerToolbar *Toolbar() = 0;
    /* The status text, on the frame's status bar at once where it has one. */
    virtual void SetStatusText(const std::string &text) = 0;
    /* Opens the word lists before a spell check (again only when the folder moved). */
    virtual void PrepareSpelling() = 0;
    /* Spell checks a text control (or its selection) in a dialog over parent. */
    virtual int SpellCheckText(wxWindow *parent, wxTextCtrl *text, bool selectionOnly,
                               const std::function<bool()> &mayChange) = 0;
};

/* Registers the dialogs (none: none again); answers the ones replaced. */
TViewerDialogs *RegisterViewerDialogs(TViewerDialogs *dialogs);
TViewerDialogs *InstalledViewerDialogs();

}  // namespace tessform

#endif
