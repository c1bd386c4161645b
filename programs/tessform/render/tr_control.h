/*
 * tr_control.h - the seam between the page pane and the controls of its items.
 *
 * The pane makes one TItemControl per shown item that has a window, places it,
 * pushes its colours, fonts and value into it, and asks it for what the user did.
 * A control calls back through TControlHost: to commit its value, to move the
 * focus, to beep, to reach the message note, to activate its item.  Controls are
 * made by the factory registered with RegisterItemControlFactory, so the real
 * controls replace the plain ones without the pane knowing them.
 *
 * The same seam carries the two other things the viewer asks of code that lives
 * beside the controls: what an item does when it is activated (TItemActions,
 * RegisterItemActions) and the note window that shows help, errors and signature
 * locks (TMessageNote, RegisterMessageNoteFactory).  Each has a plain default in
 * the viewer.
 *
 * The seam sits with the form objects, below both the viewer and the controls, so
 * that neither has to include the other: the viewer implements the hosts, the
 * controls implement the controls, the actions and the note, and each side meets
 * the other only here.
 *
 * No wx header is needed here: the window types are only named, so the viewer's
 * logic and its tests build without wx; the wx side hands real windows through.
 * Once published, names here stay: new operations are added, none renamed.
 */
#ifndef TR_CONTROL_H
#define TR_CONTROL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_fonts.h"

class wxDC;
class wxWindow;
struct PWSObject;

namespace pwgui {
struct Services;
}

namespace tessform {

class TFormObject;
class TControlHost;
class TMessageNote;

/* Notification codes a control sends to its pane (TControlHost::Notify). */
constexpr int kNotifyClicked = 0;      // pressed or otherwise activated (a button, check, radio)
constexpr int kNotifyChoice = 1;       // a popup, combobox or list chose a cell
constexpr int kNotifyDoubleClick = 2;  // a list cell was double-clicked (or Enter/Space on it)
constexpr int kNotifyNext = 102;       // move the focus to the next item
constexpr int kNotifyPrevious = 103;   // move the focus to the previous item
constexpr int kNotifyShow = 104;       // show the item (scroll it into view, activate a field)
constexpr int kNotifyFocus = 105;      // the item received the focus

/* A rectangle in the pane's window coordinates (already less the scroll offset). */
struct ControlRect {
    int x = 0, y = 0, width = 0, height = 0;
};

/* One item's windows: its control and, when the item has a label, its label window.
 * Every operation has a harmless default, so a control implements what its type
 * needs.  Texts are UTF-8; colours 0x00BBGGRR (a high byte of 16 or more: not drawn,
 * the pane shows through). */
class TItemControl {
public:
    virtual ~TItemControl() = default;

    /* The windows (wx side); none on the logic side. */
    virtual wxWindow *Window() { return nullptr; }
    virtual wxWindow *LabelWindow() { return nullptr; }
    /* A combobox's edit part; none for other types. */
    virtual wxWindow *EditWindow() { return nullptr; }
    /* The control identifier the pane gave (TControlCreateArgs::id). */
    virtual int32_t Id() const = 0;

    /* Geometry and state. */
    virtual void Move(const ControlRect & /*rect*/) {}
    // Places the control where it already is once more, so that the toolkit lays it out
    // again (a control made while the toolkit laid its windows out can be left unlaid).
    virtual void PlaceAgain(const ControlRect &rect) { Move(rect); }
    virtual void MoveLabel(const ControlRect & /*rect*/) {}
    virtual void MoveEdit(const ControlRect & /*rect*/) {}
    virtual void Show(bool /*shown*/) {}
    virtual void ShowLabel(bool /*shown*/) {}
    virtual bool IsShown() const { return true; }
    virtual void Enable(bool /*enabled*/) {}

    /* Appearance: pushed by the pane whenever they change. */
    virtual void SetColours(uint32_t /*font*/, uint32_t /*background*/) {}
    virtual void SetLabelColours(uint32_t /*font*/, uint32_t /*background*/) {}
    virtual void SetFonts(TFontHandle /*font*/, TFontHandle /*labelFont*/) {}
    virtual void SetLabelText(const std::string & /*text*/) {}
    /* Invalidate and update at once (and the label when asked). */
    virtual void Repaint(bool /*withLabel*/) {}
    /* Draws the control at (0, 0) of dc in its own size: on screen, into a memory
     * bitmap, on a printer. */
    virtual void Paint(wxDC & /*dc*/) {}

    /* Values. ShowValue shows a value without changing the modified flag: fields and
     * the edit part of comboboxes their text, buttons and labels their caption,
     * checks and radios "on" as checked. */
    virtual void ShowValue(const std::string & /*text*/) {}
    /* What the control holds: the field's (or combobox edit part's) text. */
    /* The first line (field) or row (list) the control shows; printing starts there. */
    virtual int FirstVisibleLine() const { return 0; }
    virtual std::string GetText() { return std::string(); }
    virtual bool IsModified() const { return false; }
    virtual void SetModified(bool /*modified*/) {}
    virtual void SetChecked(bool /*checked*/) {}
    virtual bool IsChecked() const { return false; }
    virtual void SetEditState(int /*state*/) {}

    /* Cells of lists, popups and comboboxes: the list is emptied, one entry per cell
     * object (it draws through the cell), then one is chosen (-1 none). */
    virtual void ClearChoices() {}
    virtual void AddChoice(TFormObject * /*cell*/) {}
    virtual void UpdateChoice(TFormObject * /*cell*/) {}
    virtual void SetChoice(int /*index*/) {}
    virtual int GetChoice() const { return -1; }

    /* Focus, caret and selection (fields). */
    virtual void SetFocus() {}
    /* The focus came by the Tab key: a one-line field keeps the toolkit's selection of
     * its whole text (any other focus the program gives leaves a field's caret and
     * selection as they were). */
    virtual void EnteredByKey() {}
    virtual bool HasFocus() const { return false; }
    /* The caret's position inside the control; false when it has none. */
    virtual bool CaretPosition(int * /*x*/, int * /*y*/) const { return false; }
    virtual void GetSelection(long *from, long *to) const {
        *from = 0;
        *to = 0;
    }
    virtual void SetSelection(long /*from*/, long /*to*/) {}
    virtual void SelectAll() {}

    /* A field commits its text into its item's value (TControlHost::CommitValue) when
     * it was modified; beep: a refused commit beeps.  The format check result (0 when
     * nothing was committed). */
    virtual int CommitEdit(bool /*beep*/) { return 0; }
    /* Fields and comboboxes without a border: the text sits one pixel lower. */
    virtual void NudgeTextDown() {}

    /* Tablets: drawn on since the flag was cleared, and the drawing as image bytes
     * (the image's MIME type decides the format); false without a drawing. */
    virtual bool WasDrawnOn() const { return false; }
    virtual void ClearDrawn() {}
    virtual bool GetImageBytes(std::vector<uint8_t> * /*bytes*/) { return false; }

    /* The spell check hook: runs the engine on the control's text (or selection);
     * the engine's result (0 done, -1000 ended without a message). */
    virtual int SpellCheck(bool /*selectionOnly*/) { return 0; }
    /* The field's context menu (the Field menu command). */
    virtual void ShowContextMenu() {}
};

/* What a factory gets to make an item's control. */
struct TControlCreateArgs {
    TControlHost *host = nullptr;
    TFormObject *item = nullptr;
    /* The pane window the control lives in (wx side); none on the logic side. */
    wxWindow *parent = nullptr;
    int32_t id = -1;
};

/* Makes the control of an item, or none for items without a window (actions,
 * spacers, boxes the pane paints); sets item->state.creationFailed when it cannot be made. */
using ItemControlFactory = std::unique_ptr<TItemControl> (*)(const TControlCreateArgs &args);
/* Registers the factory (none: the plain controls again); answers the one replaced. */
ItemControlFactory RegisterItemControlFactory(ItemControlFactory factory);
ItemControlFactory GetItemControlFactory();

/* The control object of an item (none without one). */
inline TItemControl *ControlOf(const TFormObject *item);

/* What a control (and an item action) asks of the viewer that shows its item. */
class TControlHost {
public:
    virtual ~TControlHost() = default;

    /* A control notification (the codes above); the pane's handling of it: 1 or more
     * the viewer closes, 0 handled, -1 passed on. */
    virtual int Notify(TFormObject *item, int code) = 0;
    /* Copies the control's state into the item's value and refreshes the screen; the
     * value's format check result. */
    virtual int CommitValue(TFormObject *item) = 0;
    /* Writes a value text (creating the value option when missing); the format check
     * result, -1 without a value option. */
    virtual int SetValueText(TFormObject *item, const std::string &text) = 0;
    /* Brings the screen up to date after a change the caller made (all none: a change
     * of computations only). */
    virtual void RefreshChangedItems(TFormObject *item, PWSObject *changedNode, uint16_t optionCode,
                                     bool valueSet) = 0;
    /* The item's value text ("" without one). */
    virtual std::string GetValueText(TFormObject *item) = 0;
    /* The effective colours the item draws with. */
    virtual uint32_t FontColour(TFormObject *item) = 0;
    virtual uint32_t BackgroundColour(TFormObject *item) = 0;
    virtual uint32_t PaneBackground(bool toolbar) = 0;

    virtual void Beep() = 0;
    /* The help and error note of the viewer (never none while the viewer lives). */
    virtual TMessageNote *MessageNote() = 0;
    /* Runs the item's action (TItemActions::Activate): 1 or more the viewer closes
     * with that mode, 0 done, -1 nothing to do. */
    virtual int Activate(TFormObject *item) = 0;
    /* The pointer is over the item (none: over the pane). */
    virtual void SetMouseOverItem(TFormObject *item) = 0;

    /* The program's services (clock, message box, beep, dialogs, fonts). */
    virtual pwgui::Services &GuiServices() = 0;
    /* Predictive checking of field input is on (preferences). */
    virtual bool PredictiveChecking() const = 0;
    /* A close is pending: controls stop reacting. */
    virtual bool ClosePending() const = 0;
    /* Is the pane (and viewer) enabled: controls draw inactive otherwise. */
    virtual bool PaneEnabled(TFormObject *item) const = 0;
    virtual uint32_t FormVersion() const = 0;
    virtual PWSObject *FormNode() const = 0;
    virtual PWSObject *PageNode() const = 0;

    /* The viewer's operations that item actions and controls use (defaults: nothing
     * happens, so a host for tests implements only what it needs). */
    /* The object of the item of that name on the shown page, or none. */
    virtual TFormObject *FindItem(const char * /*name*/) { return nullptr; }
    /* Gives the item's control the focus (unless the viewer is closing). */
    virtual void FocusControl(TFormObject * /*item*/) {}
    /* The first activation has run and no pane waits for its page activation. */
    virtual bool IsReady() const { return true; }
    /* The focused control commits its text with its check, as Tab does. */
    virtual void CommitFocusedField() {}
    virtual void MarkModified() {}
    virtual void ClearModified() {}
    virtual bool IsModified() { return false; }
    /* An action is under way: the panes are disabled (and enabled again). */
    virtual void Lock() {}
    virtual void Unlock() {}
    /* mode 0 marks invalid items, 1 asks, 2 refuses; true when the action may go on. */
    virtual bool CheckItemsBeforeAction(int /*mode*/, PWSObject * /*actionItemNode*/) { return true; }
    /* Writes the form for the item's requests; false after a message. */
    virtual bool WriteTransmitFile(TFormObject * /*item*/) { return false; }
    virtual void ReleaseTransmitFiles(TFormObject * /*item*/) {}
    /* The viewer commands: -1 refused or cancelled, 0 done (or failed with a message),
     * 1 the viewer is to close. */
    virtual int SaveForm(TFormObject * /*actionItem*/) { return -1; }
    virtual int PrintForm(TFormObject * /*actionItem*/) { return -1; }
    /* kind 0 the program closes, 1 Close or a cancel action, 3 a replace action. */
    virtual int QueryClose(int /*kind*/) { return 1; }
    /* Shows another page ("#page" or "#page.item") in a new viewer; false after a
     * report (the form stays here). */
    virtual bool OpenSecondView(const std::string & /*target*/) { return false; }
    virtual void PostClose(int /*mode*/) {}
    virtual void PostReopenPage(PWSObject * /*itemNode*/) {}
    /* The program runs without a network (preferences). */
    virtual bool Networkless() const { return false; }
    /* The viewer window's handle for dialogs (wx side); none on the logic side. */
    virtual wxWindow *DialogOwner() { return nullptr; }
};

/* The viewer operations the actions use beyond those of TControlHost.  A host that
 * implements this too gets them; without it a form is shown in one viewer only, no
 * request is submitted and the dialogs are not offered (a beep). */
class TActionViewer {
public:
    virtual ~TActionViewer() = default;
    /* How many viewers show this viewer's form. */
    virtual int ViewersOfForm() = 0;
    /* Submits the item's requests (withForm: the transmission file goes along);
     * *requests grows by those started.  0 success. */
    virtual int SubmitAll(TFormObject *item, bool withForm, int32_t *requests) = 0;
    /* The form level has a request to a server (mail). */
    virtual bool FormHasServerRequest() = 0;
    /* The focus and help targets are cleared after a page switch. */
    virtual void ClearFocusAndHelp() = 0;
    /* The dialogs: false when the dialog could not be made. */
    virtual bool EnclosureDialog(TFormObject *item, int mode) = 0;
    virtual bool SignatureDialog(TFormObject *item) = 0;
    virtual bool HasSigner(TFormObject *item) = 0;
    /* Brings the whole screen up to date after a dialog. */
    virtual void RefreshScreen() = 0;
};

/* What an item does when it is activated, its press state and its keys: the
 * default does nothing but answer -1; the item-action code registers the real one. */
class TItemActions {
public:
    virtual ~TItemActions() = default;
    /* Activates item (a button, cell, action, or a temporary object of the Mail
     * command); *requests (when given) grows by the server requests started.
     * 2 or more / 1: the viewer closes with that mode; 0 done; -1 nothing done. */
    virtual int Activate(TControlHost &host, TFormObject *item, int32_t *requests) = 0;
    /* The item has a request to a server (not an "application:" client). */
    virtual bool HasServerRequest(TFormObject * /*item*/) { return false; }
    /* The press state (-1 off) an ended request leaves. */
    virtual void SetPressState(TControlHost & /*host*/, TFormObject * /*item*/, int /*state*/) {}
};
/* Registers the item actions (none: the default); answers the one replaced. */
TItemActions *RegisterItemActions(TItemActions *actions);
TItemActions *GetItemActions();

/* The note window that shows an item's help, its error, or that it is signed. The
 * viewer holds it while it refreshes (Enable(false)) and feeds its lists. */
class TMessageNote {
public:
    virtual ~TMessageNote() = default;
    virtual void Enable(bool /*enabled*/) {}
    /* Items whose value fails its check. */
    virtual void AddError(TFormObject * /*item*/) {}
    virtual void RemoveError(TFormObject * /*item*/) {}
    virtual bool HasError(TFormObject * /*item*/) const { return false; }
    /* The focus moved from one item's control to another's (either none). */
    virtual void FocusMoved(TFormObject * /*from*/, TFormObject * /*to*/) {}
    /* The viewer lost the focus, moved or was deactivated. */
    virtual void ViewerLostFocus() {}
    /* The pointer moved to a screen point over item (none: over no item). */
    virtual void PointerMoved(TFormObject * /*item*/, int /*screenX*/, int /*screenY*/) {}
    virtual void Hide() {}
    /* Help mode: show the items' help texts. */
    virtual void ShowHelp(bool /*on*/) {}
    /* The signature-locked items of the shown page, rebuilt after the first activation. */
    virtual void SetSignedItems(const std::vector<TFormObject *> & /*items*/) {}
    /* An item goes away: forget it. */
    virtual void Forget(TFormObject * /*item*/) {}
};

/* Makes the note of a viewer (viewerWindow: the viewer's window on the wx side). */
using MessageNoteFactory = std::unique_ptr<TMessageNote> (*)(TControlHost *host, wxWindow *viewerWindow);
MessageNoteFactory RegisterMessageNoteFactory(MessageNoteFactory factory);
MessageNoteFactory GetMessageNoteFactory();

}  // namespace tessform

#include "tessform/render/tr_form_object.h"

namespace tessform {
inline TItemControl *ControlOf(const TFormObject *item) {
    return item ? static_cast<TItemControl *>(item->control) : nullptr;
}
}  // namespace tessform

#endif
