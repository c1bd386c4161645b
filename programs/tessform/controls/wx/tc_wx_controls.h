/*
 * tc_wx_controls.h - the item controls on wxWidgets: custom-painted windows for
 * buttons, labels, image buttons, checks, radios, popups (with their drop-down
 * list), combobox arrows, lists and tablets, each painting its face through
 * Paint(wxDC&); fields and combobox edit parts are wxTextCtrl.  Each turns wx input
 * into the item's actions, keys and notifications through the control host.
 *
 * RegisterItemControls() registers the factory, the item actions and the message
 * note with the page pane's seam (the program does it at start-up, tests at will).
 */
#ifndef TC_WX_CONTROLS_H
#define TC_WX_CONTROLS_H

#include <memory>
#include <string>
#include <vector>

#include <wx/menu.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "tessform/controls/tc_faces.h"
#include "tessform/controls/tc_field_menu.h"
#include "tessform/controls/tc_lists.h"
#include "tessform/controls/tc_tablet.h"
#include "tessform/controls/tc_template.h"
#include "tessform/render/tr_control.h"

namespace tessform {

/* Registers the control factory, the item actions and the message note factory. */
void RegisterItemControls();
/* The factory itself. */
std::unique_ptr<TItemControl> CreateItemControl(const TControlCreateArgs &args);

/* Paints a label window the factory made into dc; false for another window. */
bool PaintLabelWindow(wxWindow *window, wxDC &dc);
/* Paints an edge strip the factory made into dc; false for another window. */
bool PaintEdgeStrip(wxWindow *window, wxDC &dc);

/* The field menu's rows as a wx menu: one item per row (the stock edit ids), enabled
 * as the row says, separators where the rows ask. */
std::unique_ptr<wxMenu> BuildFieldMenu(const std::vector<FieldMenuRow> &rows);
/* The stock id of a row's entry. */
int FieldMenuId(FieldMenuEntry entry);

/* Key codes as the keypress options count them (Windows virtual keys). */
int VirtualKeyOf(int wxKeyCode, int *flags);

/* What every control shares: its item, host, identifier, colours and label window. */
struct TControlCommon {
    TControlHost *host = nullptr;
    TFormObject *item = nullptr;
    int32_t id = -1;
    uint32_t font = 0, background = kWhite;
    bool coloursSet = false;
    wxWeakRef<wxWindow> label;  // a child of the pane; goes with the control
    std::string labelText;
    /* The edge strips of an item with a boundingbox option (children of the pane, at
     * the bottom of its order), each with its place relative to the control window;
     * they move, show and go with the control. */
    struct EdgeStrip {
        wxWeakRef<wxWindow> window;
        wxPoint offset;
    };
    std::vector<EdgeStrip> edges;
    void FollowEdges(const wxPoint &controlAt);
    void ShowEdges(bool shown);
    void DestroyEdges();

    TFace Face(const std::string &text);
    uint32_t Background();
    uint32_t FontColour();
    void ShowHelp();
    /* Tab: post next or previous, or (check) beep and show the message when the
     * item's value fails its format.  true when handled. */
    void Tab(bool shift, bool formatTest);
    void Keypress(int key, int flags, bool character, bool multiLineWritable = false, bool listRunsCell = false);
    bool SignatureLocked(bool valueToo = true) const;
};

/* The operations whose names wx's windows also use with another result: the control
 * answers them through names of its own. */
class TItemControlBridge : public TItemControl {
public:
    void Show(bool shown) override { ShowControl(shown); }
    void Enable(bool enabled) override { EnableControl(enabled); }

protected:
    virtual void ShowControl(bool shown) = 0;
    virtual void EnableControl(bool enabled) = 0;
};

/* A custom-painted control. */
class TWxDrawnControl : public wxWindow, public TItemControlBridge {
public:
    TWxDrawnControl(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, bool focusable = true);
    ~TWxDrawnControl() override;

    wxWindow *Window() override { return this; }
    wxWindow *LabelWindow() override { return common_.label; }
    int32_t Id() const override { return common_.id; }
    void Move(const ControlRect &rect) override;
    void MoveLabel(const ControlRect &rect) override;
    void ShowControl(bool shown) override;
    void ShowLabel(bool shown) override;
    bool IsShown() const override { return wxWindow::IsShown(); }
    void EnableControl(bool enabled) override { wxWindow::Enable(enabled); }
    void SetColours(uint32_t font, uint32_t background) override;
    void SetLabelColours(uint32_t font, uint32_t background) override;
    void SetFonts(TFontHandle font, TFontHandle labelFont) override;
    void SetLabelText(const std::string &text) override;
    void Repaint(bool withLabel) override;
    void Paint(wxDC &dc) override;
    void ShowValue(const std::string &text) override;
    void SetFocus() override { wxWindow::SetFocus(); }
    bool HasFocus() const override { return wxWindow::HasFocus(); }
    bool AcceptsFocus() const override { return focusable_ && wxWindow::AcceptsFocus(); }

    /* Draws the control at (0, 0) in the given size. */
    virtual void Draw(TCanvas &canvas, int width, int height) = 0;

    TControlCommon &common() { return common_; }
    const std::string &caption() const { return caption_; }
    /* Paints as the screen does: the pane's colour first, then the control. */
    void PaintOnPane(wxDC &dc);
    /* The look the next paint shows (the input sets it as the user presses). */
    void SetLook(bool pressed, bool focused) {
        pressed_ = pressed;
        focused_ = focused;
    }
    bool pressed() const { return pressed_; }
    bool focused() const { return focused_; }

protected:
    void OnPaint(wxPaintEvent &event);
    void OnFocus(wxFocusEvent &event);
    void OnKillFocus(wxFocusEvent &event);
    void OnMotion(wxMouseEvent &event);

    TControlCommon common_;
    std::string caption_;
    bool pressed_ = false, focused_ = false, focusable_ = true;
};

/* Buttons and labels (TFormButton / TFormLabel), and image buttons. */
class TWxButton : public TWxDrawnControl {
public:
    TWxButton(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, bool label, bool image);
    void Draw(TCanvas &canvas, int width, int height) override;
    /* A click as the mouse or Enter makes it: the press state and the pane's notice. */
    void Click();
    bool isLabel() const { return label_; }

private:
    void OnLeftDown(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnKeyDown(wxKeyEvent &event);
    void OnChar(wxKeyEvent &event);
    bool label_, image_;
};

class TWxCheck : public TWxDrawnControl {
public:
    TWxCheck(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, bool radio);
    void Draw(TCanvas &canvas, int width, int height) override;
    void SetChecked(bool checked) override;
    bool IsChecked() const override { return checked_; }
    void ShowValue(const std::string &text) override { SetChecked(text == "on"); }

private:
    void OnLeftDown(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnKeyDown(wxKeyEvent &event);
    void OnChar(wxKeyEvent &event);
    bool radio_, checked_ = false;
};

class TWxDropDown;
class TWxList;

/* Popups (TFormPopup) and the arrow of comboboxes (TFormComboBox). */
class TWxPopup : public TWxDrawnControl {
public:
    TWxPopup(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, bool combo);
    ~TWxPopup() override;
    void Draw(TCanvas &canvas, int width, int height) override;
    void ClearChoices() override;
    void AddChoice(TFormObject *cell) override;
    void UpdateChoice(TFormObject *cell) override;
    void SetChoice(int index) override;
    int GetChoice() const override { return choice_; }
    wxWindow *EditWindow() override;
    void Move(const ControlRect &rect) override;
    void MoveEdit(const ControlRect &rect) override;
    std::string GetText() override;
    void ShowValue(const std::string &text) override;
    bool IsModified() const override;
    void SetModified(bool modified) override;
    int CommitEdit(bool beep) override;
    /* A combobox checks the text of its edit part. */
    int SpellCheck(bool selectionOnly) override;

    /* Opens or closes the drop-down as a release of an armed press does. */
    void Release();
    void Arm() { armed_ = true; }
    bool isOpen() const { return open_; }
    /* Chooses the drop-down's selected row (when it can be chosen): closes and tells the pane. */
    bool ChooseSelected();
    void CloseDropDown();
    TWxDropDown *dropDown() const { return dropDown_; }
    /* The list inside the drop-down. */
    TWxList *dropList() const;
    const TCellList &cells() const { return cells_; }
    /* The arrow area's width (0: none). */
    int arrowWidth() const { return arrowWidth_; }
    wxTextCtrl *edit() const { return edit_; }
    void SetEdit(wxTextCtrl *edit) { edit_ = edit; }
    /* Where the drop-down went the last time it opened (screen). */
    const pwgui::Rect &lastDrop() const { return lastDrop_; }

private:
    void OnLeftDown(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnKeyDown(wxKeyEvent &event);
    void OnKeyUp(wxKeyEvent &event);
    void OnChar(wxKeyEvent &event);
    bool combo_, armed_ = false, open_ = false;
    int arrowWidth_ = 0;
    int choice_ = -1;
    TCellList cells_;
    TWxDropDown *dropDown_ = nullptr;
    wxWeakRef<wxTextCtrl> edit_;
    pwgui::Rect lastDrop_;
};

/* List items (TFormListBox) and the list inside a drop-down (TPopupListBox). */
class TWxList : public TWxDrawnControl {
public:
    TWxList(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, TWxPopup *owner = nullptr,
            TCellList *cells = nullptr);
    void Draw(TCanvas &canvas, int width, int height) override;
    void ClearChoices() override;
    void AddChoice(TFormObject *cell) override;
    void UpdateChoice(TFormObject *cell) override;
    void SetChoice(int index) override;
    int GetChoice() const override { return selected_; }
    TCellList &cells() { return owner_ ? *external_ : own_; }
    int rowHeight() const;
    int top() const { return top_; }
    int FirstVisibleLine() const override { return top_; }
    /* Rows that fit in the list's window. */
    int visibleRows() const;

private:
    void OnLeftDown(wxMouseEvent &event);
    void OnWheel(wxMouseEvent &event);
    // Shows the rows from top on (kept inside the list) and sets the scroll bar.
    void ScrollToRow(int top);
    void UpdateBar();
    void OnLeftDouble(wxMouseEvent &event);
    void OnKeyDown(wxKeyEvent &event);
    void OnChar(wxKeyEvent &event);
    void Select(int row);
    TWxPopup *owner_;
    TCellList own_;
    TCellList *external_;
    int selected_ = -1, top_ = 0;
    // The row the keys move from: where the user last moved, also when that row's
    // cell could not be chosen (the selection then follows the value, not the keys).
    int caret_ = -1;
    wxScrollBar *bar_ = nullptr;
    int wheelRest_ = 0;
};

class TWxTablet : public TWxDrawnControl {
public:
    TWxTablet(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect);
    void Draw(TCanvas &canvas, int width, int height) override;
    bool WasDrawnOn() const override { return model_ && model_->inkChanged(); }
    void ClearDrawn() override {
        if (model_) model_->SetInkChanged(false);
    }
    bool GetImageBytes(std::vector<uint8_t> *bytes) override;
    TTabletModel *model() { return model_.get(); }
    bool Writable() const;

private:
    void OnLeftDown(wxMouseEvent &event);
    void OnMotionDraw(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnRightDown(wxMouseEvent &event);
    std::unique_ptr<TTabletModel> model_;
};

/* Older forms' boxes, lines and labels: static controls. */
class TWxStatic : public TWxDrawnControl {
public:
    TWxStatic(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect);
    void Draw(TCanvas &canvas, int width, int height) override;
};

/* Fields (TFormField) and combobox edit parts (TComboField). */
class TWxField : public wxTextCtrl, public TItemControlBridge {
public:
    TWxField(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, bool multiLine,
             TWxPopup *combo = nullptr);
    ~TWxField() override;

    wxWindow *Window() override { return this; }
    wxWindow *LabelWindow() override { return common_.label; }
    int32_t Id() const override { return common_.id; }
    void Move(const ControlRect &rect) override {
        SetSize(rect.x, rect.y, rect.width, rect.height);
        common_.FollowEdges(GetPosition());
    }
    // The toolkit skips a move to the place and size a window has, and a window made
    // during its layout may wait for a size it never gets: a real change of size, and
    // back, has it laid out.
    void PlaceAgain(const ControlRect &rect) override {
        SetSize(rect.x, rect.y, rect.width, rect.height + 1);
        Move(rect);
    }
    void MoveLabel(const ControlRect &rect) override;
    void ShowControl(bool shown) override {
        wxTextCtrl::Show(shown);
        common_.ShowEdges(shown);
    }
    void ShowLabel(bool shown) override;
    bool IsShown() const override { return wxTextCtrl::IsShown(); }
    void EnableControl(bool enabled) override { wxTextCtrl::Enable(enabled); }
    void SetColours(uint32_t font, uint32_t background) override;
    void SetFonts(TFontHandle font, TFontHandle labelFont) override;
    // The text control's own label setter stays reachable beside the item's.
    using wxTextCtrl::SetLabelText;
    void SetLabelText(const std::string &text) override;
    void Repaint(bool withLabel) override;
    void Paint(wxDC &dc) override;
    void ShowValue(const std::string &text) override;
    std::string GetText() override;
    int FirstVisibleLine() const override;
    bool IsModified() const override { return wxTextCtrl::IsModified(); }
    void SetModified(bool modified) override;
    void SetEditState(int state) override;
    void SetFocus() override { wxTextCtrl::SetFocus(); }
    void EnteredByKey() override {
        byKey_ = true;
        ++keptSerial_;
    }
    bool HasFocus() const override { return wxTextCtrl::HasFocus(); }
    void GetSelection(long *from, long *to) const override { wxTextCtrl::GetSelection(from, to); }
    void SetSelection(long from, long to) override {
        ++keptSerial_;
        wxTextCtrl::SetSelection(from, to);
        if (!HasFocus()) wxTextCtrl::GetSelection(&keptFrom_, &keptTo_);
    }
    void SelectAll() override {
        ++keptSerial_;
        wxTextCtrl::SelectAll();
    }
    /* The caret in the field's window (multi-line fields: the pane follows it). */
    bool CaretPosition(int *x, int *y) const override;
    void NudgeTextDown() override;
    int CommitEdit(bool beep) override;
    /* The spell check of the field's text (or selection) in the dialogs' check dialog. */
    int SpellCheck(bool selectionOnly) override;
    /* The field menu at the caret (the Field menu command). */
    void ShowContextMenu() override;

    /* The field menu at a point of the field (client coordinates), when the form
     * allows it: the chosen entry is carried out on the field. */
    void ShowFieldMenu(const wxPoint &at);
    /* What the menu's enabling sees now. */
    FieldEditState EditState();
    /* Carries out an entry as the menu does (and the keys Ctrl+Z, X, C, V); false
     * when the field does not offer it now or refused the result (a beep). */
    bool RunMenuEntry(FieldMenuEntry entry);
    /* The form lets the right button and the Field menu command show the menu. */
    bool FieldMenuAllowed() const;
    /* The text shown was set by the program, not typed into the native control. */
    void Shown() { lastText_ = GetValue(); }

    /* The keystroke handling the wx events run (tests call it as the events would). */
    void TypeChar(int wxKeyCode, bool ctrl = false);
    void KeyDownCode(int wxKeyCode, bool shift = false, bool ctrl = false);
    bool multiLine() const { return multiLine_; }
    TTemplateModel &templ() { return template_; }
    TControlCommon &common() { return common_; }

private:
    void OnChar(wxKeyEvent &event);
    void OnKeyDown(wxKeyEvent &event);
    void OnFocus(wxFocusEvent &event);
    void OnMotion(wxMouseEvent &event);
    void OnRightDown(wxMouseEvent &event);
    void OnRightUp(wxMouseEvent &event);
    void OnContextMenu(wxContextMenuEvent &event);
    void OnText(wxCommandEvent &event);
    /* Where the menu opens for the command: below the caret. */
    wxPoint CaretPoint();
    /* Replaces the selection by text as an edit control's paste does, under the
     * running check; false (and nothing changed) when refused. */
    bool ReplaceSelection(const wxString &text);
    /* Shows now with the caret at caret unless the running check refuses it (a beep,
     * the text and selection as they were); an accepted change is the step Undo takes
     * back (typing: a run of typed characters is one step). */
    bool PutChecked(const wxString &now, long caret, bool typing);
    TFieldUndo::State UndoState();
    void ShowTemplate();
    /* The template's selection on the toolkit's text: the block caret with the focus,
     * nothing without it. */
    void ShowTemplateSelection(bool focused);
    /* A template field takes the pointer itself: a click puts the caret (the block)
     * where it points, a drag selects; entering the field shows the caret the field
     * keeps instead of the toolkit's selection of the whole text. */
    void OnTemplateMouse(wxMouseEvent &event);
    /* The toolkit moves its caret once a key it passed on or a focus it gave is
     * handled: the template's caret (the block) is shown again after it. */
    void ShowTemplateCaretLater();
    /* The gap between characters nearest a point of the field. */
    int TemplatePositionAt(const wxPoint &point);
    int dragAnchor_ = -1;  // where a drag of the left button began (-1: none)
    // A one-line field's own caret and selection, as it had them when it last lost the
    // focus (or its start, for a value shown since): the toolkit selects the whole text
    // of an entry given the focus, and a focus the program gives puts them back.  A
    // click, the Tab key or a selection made since (the serial) keeps what they did.
    long keptFrom_ = 0, keptTo_ = 0;
    int keptSerial_ = 0, pendingSerial_ = -1;
    bool clicking_ = false, byKey_ = false;
    void KeepSelection();
    void ShowStoredValue();
    int CheckFinal();
    /* Keeps what the toolkit draws inside the field within the field's size. */
    void FitToSize();
    TControlCommon common_;
    bool multiLine_;
    bool slim_ = false;
    int editState_ = kEditReadWrite;
    TWxPopup *combo_;
    TTemplateModel template_;
    TFieldUndo undo_;
    wxString lastText_;
    // The value a one-line field shows on its one line (its breaks as spaces), kept so
    // that what the user leaves as it was keeps its breaks.
    std::string oneLineValue_;
    /* The text to give the toolkit for a value (a one-line field: its one line). */
    wxString Showable(const std::string &value);
    /* The value a text the field shows stands for. */
    std::string StoredOf(const wxString &shown) const;
};

}  // namespace tessform

#endif
