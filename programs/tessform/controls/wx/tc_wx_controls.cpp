/*
 * Builds and runs the windows behind a form's items. CreateItemControl chooses a window class for
 * an item, makes the window with its label and edge strips, and hands back the control;
 * RegisterItemControls hooks that function in. Buttons, checks, popups, lists, tablets and static
 * items draw themselves through a TWxCanvas, while a field is a native text control whose typing
 * is tested before it is shown. User input goes out to the host as Notify, Keypress and
 * press-state calls. Host, item, colours, label and strips sit in a TControlCommon inside the
 * control. A popup owns its drop-down, whose list reads the popup's cells, and a combobox's field.
 */
#include "tessform/controls/wx/tc_wx_controls.h"

#include <dlfcn.h>

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/popupwin.h>
#include <wx/settings.h>

#include "pw_gui_wx.h"
#include "pw_text_layout.h"
#include "pws_stubs.h"
#include "tessform/controls/wx/tc_wx_canvas.h"
#include "tessform/controls/tc_actions.h"
#include "tessform/controls/tc_control_table.h"
#include "tessform/controls/tc_field.h"
#include "tessform/controls/tc_message_note.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_form_object.h"
#include "tessform/render/tr_node_text.h"
#include "tessform/viewer/wx/tvw_dialogs.h"

namespace tessform {

// Declared here because RegisterItemControls, at the end of the file, hands its address to the
// message note registry.
std::unique_ptr<TMessageNote> MakeWxMessageNote(TControlHost *host, wxWindow *viewerWindow);

namespace {

// The position is kept, but a width or height below 1 becomes 1, so 0 by 20 gives a window of 1 by
// 20. wxWidgets reads a size of -1 as "use the default", which an empty or negative rectangle must
// not trigger.
wxRect to_wx(const pwgui::Rect &r) { return wxRect(r.x, r.y, std::max(1, r.width), std::max(1, r.height)); }

// An item without a font handle is drawn in 13-pixel Arial, so callers can pass on what GetFont
// gives them without a null test of their own.
pwgui::FontDesc font_of(TFontHandle font) {
    if (font) return font->desc;
    pwgui::FontDesc d;
    d.face = "Arial";
    d.pixelHeight = 13;
    return d;
}

// A companion window of a control that paints itself whole (labels, edge strips) and
// never takes the focus.
class TWxCompanion : public wxWindow {
public:
    TWxCompanion(wxWindow *parent, const wxRect &rect)
        : wxWindow(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxFULL_REPAINT_ON_RESIZE) {
        // With this style the window is not erased before its paint event. What Paint leaves
        // untouched is therefore not cleared by anyone else.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent &) {
            wxPaintDC dc(this);
            Paint(dc);
        });
    }
    // Takes whatever DC it is given, so the same drawing serves the paint event above and the
    // PaintLabelWindow and PaintEdgeStrip functions, which bring a DC of their caller.
    virtual void Paint(wxDC &dc) = 0;
    bool AcceptsFocus() const override { return false; }
};

// The label window of fields, comboboxes, lists, checks and radios.
class TWxLabel : public TWxCompanion {
public:
    // The text is copied once, here, and changes later through SetLabelText of the owning control.
    // Colours and font are not copied: Paint asks the item for them, so the item has to outlive
    // this window.
    TWxLabel(wxWindow *parent, TFormObject *item, const wxRect &rect) : TWxCompanion(parent, rect), item_(item) {
        text = item->GetLabelText();
    }
    void Paint(wxDC &dc) override {
        TWxCanvas canvas(dc);
        const wxSize s = GetClientSize();
        const uint32_t bg = item_->GetLabelBgColor();
        // The high byte has done its work once IsOpaque has answered. It is masked off because the
        // canvas takes a colour with a high byte of 16 or more as one not to be drawn.
        if (IsOpaque(bg)) canvas.FillRect(TRect{0, 0, s.x, s.y}, bg & 0xFFFFFFu);
        if (item_->label.borderWidth > 0) canvas.Rectangle(TRect{0, 0, s.x, s.y}, kBlack, TCanvas::kNoColour);
        // The text box is one pixel narrower at the left and right, which keeps the text off a
        // frame: a label 60 wide has its text between x = 1 and x = 59.
        canvas.Text(TRect{1, 0, s.x - 1, s.y}, text, font_of(item_->GetLabelFont()),
                    item_->GetLabelFontColor() & 0xFFFFFFu, pwgui::kTextNoPrefix | pwgui::kTextWordBreak);
    }
    std::string text;

private:
    TFormObject *item_;
};

}  // namespace

// Lets code that holds just a wxWindow pointer draw a label onto its own DC; TWxLabel is local to
// this file and cannot be named elsewhere. False means "not a label", which includes a null
// window, and nothing has been drawn then.
bool PaintLabelWindow(wxWindow *window, wxDC &dc) {
    auto *label = dynamic_cast<TWxLabel *>(window);
    if (!label) return false;
    label->Paint(dc);
    return true;
}

// Turns a wx key code into the virtual key number that Keypress takes: F5 becomes 112 + 4 = 116,
// and both Enter keys become 13, the keypad's one marked with kExtendedKey. Other codes pass
// unchanged. Callers test 112 to 123 for function keys, which holds in key-down handlers, where
// the letter P arrives as 80; in a character handler a small p is itself 112.
int VirtualKeyOf(int code, int *flags) {
    *flags = 0;
    if (code >= WXK_F1 && code <= WXK_F12) return 112 + (code - WXK_F1);
    if (code == WXK_NUMPAD_ENTER) {
        *flags = kExtendedKey;
        return 13;
    }
    if (code == WXK_RETURN) return 13;
    if (code == WXK_ESCAPE) return 27;
    return code;
}

// ---- what every control shares ----

uint32_t TControlCommon::Background() {
    // Colours given through SetColours win, then the host is asked, and the item's own colour is
    // the answer when there is no host. FontColour follows the same order.
    if (coloursSet) return background;
    return host ? host->BackgroundColour(item) : item->GetBgColor();
}

uint32_t TControlCommon::FontColour() {
    if (coloursSet) return font;
    return host ? host->FontColour(item) : item->GetFontColor();
}

// Gathers what the painting functions need to know of the item at this moment, so a repaint is
// enough to show a changed item. The background keeps its high byte, by which a painter can still
// tell an opaque colour from a transparent one; the font colour is cut down to its three colour
// bytes.
TFace TControlCommon::Face(const std::string &text) {
    TFace f;
    f.background = Background();
    f.fontColour = FontColour() & 0xFFFFFFu;
    f.text = text;
    f.font = font_of(item->GetFont());
    // A justification of 0 means none was set, and the face is centred.
    f.justify = item->justify ? item->justify : kJustifyCenter;
    f.borderWidth = item->borderWidth;
    f.active = item->IsActive();
    // The comparison is exact: "On" or "1" count as off. TWxCheck::Draw replaces this with its own
    // state while the item is active.
    f.on = item->GetValueText() == "on";
    return f;
}

void TControlCommon::ShowHelp() {
    if (host) host->SetMouseOverItem(item);
}

// Moves the focus on by asking the host. With formatTest set, an item whose last format result is
// not 0 holds the focus: its error goes to the message note, the host beeps, and no notification
// is sent. Without a host nothing happens.
void TControlCommon::Tab(bool shift, bool formatTest) {
    if (!host) return;
    if (formatTest && item->itemNode && UFLGetFormatResult(item->itemNode) != 0) {
        if (TMessageNote *note = host->MessageNote()) note->AddError(item);
        host->Beep();
        return;
    }
    host->Notify(item, shift ? kNotifyPrevious : kNotifyNext);
}

void TControlCommon::Keypress(int key, int flags, bool character, bool multiLineWritable, bool listRunsCell) {
    if (host) HandleKeypress(*host, item, key, flags, character, multiLineWritable, listRunsCell);
}

// A lock on the item's own node is enough. With valueToo set, a lock on its value option counts as
// well, which can be present while the item's own count is 0. An item without a node counts as
// unlocked.
bool TControlCommon::SignatureLocked(bool valueToo) const {
    if (!item || !item->itemNode) return false;
    if (UFLGetSigLockCount(item->itemNode) > 0) return true;
    PWSObject *value = FindOption(item->itemNode, FL_OPTION_VALUE);
    return valueToo && value && UFLGetSigLockCount(value) > 0;
}

// ---- custom-painted controls ----

TWxDrawnControl::TWxDrawnControl(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, bool focusable)
    : wxWindow(parent, wxID_ANY, rect.GetPosition(), rect.GetSize(), wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      focusable_(focusable) {
    common_.host = args.host;
    common_.item = args.item;
    common_.id = args.id;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    caption_ = args.item ? args.item->GetValueText() : std::string();
    Bind(wxEVT_PAINT, &TWxDrawnControl::OnPaint, this);
    Bind(wxEVT_SET_FOCUS, &TWxDrawnControl::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &TWxDrawnControl::OnKillFocus, this);
    Bind(wxEVT_MOTION, &TWxDrawnControl::OnMotion, this);
}

// The label and the edge strips are children of the control's parent, not of the control, so wx
// would not delete them along with this window.
TWxDrawnControl::~TWxDrawnControl() {
    // The label window goes with its control (the item's object deletes the control).
    if (common_.label) common_.label->Destroy();
    common_.DestroyEdges();
}

void TWxDrawnControl::Move(const ControlRect &r) {
    SetSize(r.x, r.y, std::max(1, r.width), std::max(1, r.height));
    // The position is read after SetSize, so the strips land at the new place plus the offset each
    // was created with.
    common_.FollowEdges(GetPosition());
}

void TWxDrawnControl::MoveLabel(const ControlRect &r) {
    if (common_.label) common_.label->SetSize(r.x, r.y, std::max(1, r.width), std::max(1, r.height));
}

// The strips show and hide with the control. The label does not: it has its own call, ShowLabel,
// so a caller that wants both must make both calls.
void TWxDrawnControl::ShowControl(bool shown) {
    wxWindow::Show(shown);
    common_.ShowEdges(shown);
}

void TWxDrawnControl::ShowLabel(bool shown) {
    if (common_.label) common_.label->Show(shown);
}

// From here on Background and FontColour answer with these two values and no longer ask the host;
// no code below clears the flag again.
void TWxDrawnControl::SetColours(uint32_t font, uint32_t background) {
    common_.font = font;
    common_.background = background;
    common_.coloursSet = true;
    Refresh(false);
}

// The two colours are not used, because TWxLabel::Paint reads the label's colours from the item. A
// repaint is enough to show the change.
void TWxDrawnControl::SetLabelColours(uint32_t, uint32_t) {
    if (common_.label) common_.label->Refresh(false);
}

// The handles are not kept. Painting takes the font from the item through Face, so the repaint
// shows whatever font the item holds by then.
void TWxDrawnControl::SetFonts(TFontHandle, TFontHandle) { Refresh(false); }

void TWxDrawnControl::SetLabelText(const std::string &text) {
    if (auto *l = dynamic_cast<TWxLabel *>(common_.label.get())) {
        l->text = text;
        l->Refresh(false);
    }
}

// Refresh alone would wait for the event loop; Update makes the pending paint happen before the
// call returns. The label is a separate window and has to be treated separately.
void TWxDrawnControl::Repaint(bool withLabel) {
    Refresh(false);
    Update();
    if (withLabel && common_.label) {
        common_.label->Refresh(false);
        common_.label->Update();
    }
}

void TWxDrawnControl::Paint(wxDC &dc) {
    TWxCanvas canvas(dc);
    const wxSize s = GetClientSize();
    Draw(canvas, s.x, s.y);
}

// Buttons and static labels draw caption_. A check draws its checked state, a list its cells and a
// tablet its model, so changing the caption does not change what those show.
void TWxDrawnControl::ShowValue(const std::string &text) {
    caption_ = text;
    Refresh(false);
}

void TWxDrawnControl::OnPaint(wxPaintEvent &) {
    wxPaintDC dc(this);
    PaintOnPane(dc);
}

// The order matters: the pane's colour goes down first and the face over it, since the window is
// not erased beforehand. Paint by itself draws the face alone, for a DC whose background is
// already in place. The pane's colour depends on whether the item stands in the toolbar.
void TWxDrawnControl::PaintOnPane(wxDC &dc) {
    // What the face leaves undrawn shows the pane (a transparent face).
    if (common_.host) {
        const wxSize s = GetClientSize();
        TWxCanvas canvas(dc);
        canvas.FillRect(TRect{0, 0, s.x, s.y}, common_.host->PaneBackground(common_.item->state.inToolbar) & 0xFFFFFFu);
    }
    Paint(dc);
}

void TWxDrawnControl::OnFocus(wxFocusEvent &event) {
    focused_ = true;
    if (common_.host) common_.host->Notify(common_.item, kNotifyFocus);
    Refresh(false);
    // wx does work of its own on focus events, so the handler passes them on.
    event.Skip();
}

void TWxDrawnControl::OnKillFocus(wxFocusEvent &event) {
    focused_ = false;
    Refresh(false);
    event.Skip();
}

void TWxDrawnControl::OnMotion(wxMouseEvent &event) {
    if (common_.item && common_.item->typeCode != FL_ITEM_LABEL) common_.ShowHelp();
    if (common_.host)
        if (auto *note = dynamic_cast<TMsgTool *>(common_.host->MessageNote())) {
            // The note is a window apart from the control, so the pointer's place is given in
            // screen coordinates. A host without a note, or with one that is not a TMsgTool, fails
            // the cast above and is left alone.
            const wxPoint p = ClientToScreen(event.GetPosition());
            note->Track(NoteEvent::MouseMove, common_.item, p.x, p.y);
        }
    event.Skip();
}

// ---- buttons, labels and image buttons ----

TWxButton::TWxButton(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, bool label, bool image)
    : TWxDrawnControl(parent, args, rect, !label), label_(label), image_(image) {
    // A label with an image does get the handlers bound below, but OnLeftDown turns back at
    // label_, so pressed_ stays false and OnLeftUp ends without a click.
    if (label_ && !image_) return;  // a label ignores keys and clicks
    Bind(wxEVT_LEFT_DOWN, &TWxButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &TWxButton::OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &TWxButton::OnKeyDown, this);
    Bind(wxEVT_CHAR, &TWxButton::OnChar, this);
}

void TWxButton::Draw(TCanvas &canvas, int width, int height) {
    TFace face = common_.Face(caption_);
    // Forms older than kVersion320 take the earlier drawing with its own border colour and no fit
    // mode; OnLeftDown makes the same distinction when it works out where the image stood. In both
    // kinds an absent image gives the painter a null bitmap.
    if (image_ && !common_.item->FormVersionAtLeast(kVersion320)) {
        TImageObject *image = common_.item->GetImage();
        PaintOldImageButton(canvas, width, height, face, image ? image->bitmap() : nullptr, common_.item->colours.border,
                            pressed_, focused_);
        return;
    }
    if (image_) {
        TImageObject *image = common_.item->GetImage();
        const std::string mode = NodeValue(FindOption(common_.item->itemNode, FL_OPTION_IMAGEMODE));
        // The mode passed here and the one OnLeftDown computes must stay the same expression.
        // Otherwise the recorded coordinates would refer to a different place from the one the
        // user saw.
        PaintImageButton(canvas, width, height, face, image ? image->bitmap() : nullptr,
                         FitModeOf(mode, common_.item->FormVersionAtLeast(kVersion410)), pressed_, focused_, label_);
        return;
    }
    PaintButton(canvas, width, height, face, pressed_, focused_, label_);
}

void TWxButton::Click() {
    if (!common_.host) return;
    // The press state changes here, in the input, never while painting.
    if (GetPressState(common_.item) == kPressMaybe) SetPressState(*common_.host, common_.item, kPressOff);
    // Sent after the press state has been settled, so whatever the click sets off finds kPressOff
    // and not the kPressMaybe of a button still held down. A click from the keyboard has no
    // kPressMaybe to clear.
    common_.host->Notify(common_.item, kNotifyClicked);
}

void TWxButton::OnLeftDown(wxMouseEvent &event) {
    if (label_) return;
    pressed_ = true;
    // The capture brings the release here even when the pointer has left the window, and OnLeftUp
    // depends on that to clear pressed_. Capturing a second time is an error in wx, hence the
    // test.
    if (!HasCapture()) CaptureMouse();
    if (common_.host) SetPressState(*common_.host, common_.item, kPressMaybe);
    // An image button records where its image was clicked.
    if (image_ && common_.item->actionKind != kActionCancel && common_.item->actionKind != kActionReplace) {
        TImageObject *image = common_.item->GetImage();
        PWSObject *node = common_.item->itemNode;
        PWSObject *coords = FindOption(node, FL_OPTION_COORDINATES);
        // A signature on the button or on its coordinates option forbids writing them. The press
        // itself goes on as usual; it is the recording that is skipped, as it is for an image that
        // is absent or has no size.
        const bool locked = UFLGetSigLockCount(node) > 0 || (coords && UFLGetSigLockCount(coords) > 0);
        if (image && !locked && image->width() > 0 && image->height() > 0) {
            // The click is written as the image sees it: from the corner of the image
            // where the user saw it, in the face of the button before it was pressed
            // (older forms fit the image into the whole window, where it is drawn).
            const wxSize s = GetClientSize();
            const FitMode mode = FitModeOf(NodeValue(FindOption(node, FL_OPTION_IMAGEMODE)),
                                           common_.item->FormVersionAtLeast(kVersion410));
            int x = 0, y = 0, w = s.x, h = s.y;
            if (common_.item->FormVersionAtLeast(kVersion320)) {
                const TRect place = ImageButtonPlace(s.x, s.y, mode, image->width(), image->height(), false);
                x = place.left;
                y = place.top;
            } else {
                TBMP::Fit(&x, &y, &w, &h, mode, image->width(), image->height());
            }
            // The click is in window coordinates, next to the image's corner and its natural size.
            // A corner left of or above the window, say at -20, is passed as 0. This is done on
            // the press, so the coordinates are already in the form when Click reports the button
            // to the host.
            UFLSetCoordinates(node, static_cast<int16_t>(event.GetX()), static_cast<int16_t>(event.GetY()),
                              static_cast<int16_t>(std::max(0, x)), static_cast<int16_t>(std::max(0, y)),
                              static_cast<int16_t>(image->width()), static_cast<int16_t>(image->height()));
            if (common_.host) {
                // Recorded coordinates are form data, so the form now counts as changed and the
                // items it affects are refreshed.
                common_.host->MarkModified();
                common_.host->RefreshChangedItems(nullptr, nullptr, 0, false);
            }
        }
    }
    SetFocus();
    Refresh(false);
}

// Finishes what OnLeftDown began. The capture is given back first, before any way out of the
// method. A release over the window is a click; one outside it is a change of mind, which takes a
// kPressMaybe back to kPressOff without notifying the host.
void TWxButton::OnLeftUp(wxMouseEvent &event) {
    if (HasCapture()) ReleaseMouse();
    if (!pressed_) return;
    pressed_ = false;
    Refresh(false);
    if (wxRect(GetClientSize()).Contains(event.GetPosition()))
        Click();
    else if (common_.host && GetPressState(common_.item) == kPressMaybe)
        SetPressState(*common_.host, common_.item, kPressOff);
}

void TWxButton::OnKeyDown(wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    int flags = 0;
    const int vk = VirtualKeyOf(code, &flags);
    if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) Click();  // Enter clicks the button
    // 13, 27 and 112 to 123 are Enter, Escape and F1 to F12 in VirtualKeyOf's numbering. Returning
    // without Skip means no character event follows for them; the other keys are skipped so that
    // OnChar receives them.
    if (vk == 13 || vk == 27 || (vk >= 112 && vk <= 123)) {
        common_.Keypress(vk, flags, false);
        return;
    }
    event.Skip();
}

void TWxButton::OnChar(wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    if (code == WXK_TAB) {
        // A plain button is held back by a failed format result; an image button moves on without
        // that test.
        common_.Tab(event.ShiftDown(), !image_);
        return;
    }
    if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER) return;
    if (common_.host) common_.host->Notify(common_.item, kNotifyShow);
    // Space is handled twice on purpose of the two tests: it clicks the button and then, being
    // code 32, also goes to Keypress as a character.
    if (code == WXK_SPACE) Click();
    if (code >= 32 && code <= 126) common_.Keypress(code, 0, true);
}

// ---- checks and radios ----

TWxCheck::TWxCheck(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, bool radio)
    : TWxDrawnControl(parent, args, rect), radio_(radio) {
    // checked_ is what an active check draws. It starts from the item's value and afterwards
    // changes through SetChecked.
    checked_ = args.item && args.item->GetValueText() == "on";
    Bind(wxEVT_LEFT_DOWN, &TWxCheck::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &TWxCheck::OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &TWxCheck::OnKeyDown, this);
    Bind(wxEVT_CHAR, &TWxCheck::OnChar, this);
}

void TWxCheck::Draw(TCanvas &canvas, int width, int height) {
    TFace face = common_.Face("");
    face.on = checked_;
    // The inactive faces ask the value itself.
    if (!face.active) face.on = common_.item->GetValueText() == "on";
    if (radio_)
        PaintRadio(canvas, TRect{0, 0, width, height}, face, pressed_, focused_);
    else
        PaintCheckBox(canvas, TRect{0, 0, width, height}, face, pressed_, focused_);
}

// Changes what is shown, not the item's value. A click does not call this: OnLeftUp and OnChar
// just report kNotifyClicked, and the new state has to come back from outside through this method.
void TWxCheck::SetChecked(bool checked) {
    checked_ = checked;
    Refresh(!radio_);
}

void TWxCheck::OnLeftDown(wxMouseEvent &) {
    pressed_ = true;
    if (!HasCapture()) CaptureMouse();
    SetFocus();
    Refresh(false);
}

void TWxCheck::OnLeftUp(wxMouseEvent &event) {
    if (HasCapture()) ReleaseMouse();
    if (!pressed_) return;
    pressed_ = false;
    Refresh(false);
    // pressed_ was cleared and the repaint asked for before this, so the box looks released
    // whatever the click leads to. A release outside the window reports nothing.
    if (wxRect(GetClientSize()).Contains(event.GetPosition()) && common_.host)
        common_.host->Notify(common_.item, kNotifyClicked);
}

void TWxCheck::OnKeyDown(wxKeyEvent &event) {
    int flags = 0;
    const int vk = VirtualKeyOf(event.GetKeyCode(), &flags);
    if (vk == 13 || vk == 27 || (vk >= 112 && vk <= 123)) {
        common_.Keypress(vk, flags, false);
        return;
    }
    event.Skip();
}

void TWxCheck::OnChar(wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    if (code == WXK_TAB) {
        // Unlike a popup or a list, a check or radio is left without the format test.
        common_.Tab(event.ShiftDown(), false);
        return;
    }
    if (common_.host) common_.host->Notify(common_.item, kNotifyShow);
    if (code == WXK_SPACE && common_.host) common_.host->Notify(common_.item, kNotifyClicked);
    if (code >= 32 && code <= 126) common_.Keypress(code, 0, true);
}

// ---- the drop-down of popups and comboboxes ----

class TWxDropDown : public wxPopupWindow {
public:
    // The window hangs from the popup's parent, not from the popup, which is why ~TWxPopup
    // destroys it. The 10 by 10 size is a start value: the size handler below stretches the list
    // over the whole window when Release gives it its real size. Passing the owner makes the list
    // use the popup's cells.
    TWxDropDown(TWxPopup *owner, const TControlCreateArgs &args) : wxPopupWindow(owner->GetParent()) {
        list = new TWxList(this, args, wxRect(0, 0, 10, 10), owner, nullptr);
        Bind(wxEVT_SIZE, [this](wxSizeEvent &e) {
            list->SetSize(GetClientSize());
            e.Skip();
        });
    }
    TWxList *list;
};

TWxPopup::TWxPopup(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, bool combo)
    : TWxDrawnControl(parent, args, rect), combo_(combo) {
    // With a system bar of 15 pixels, a popup wider than 21 gets an arrow of 15 and a narrower one
    // gets none. A combobox has an arrow at any width, as its window is the arrow. A bar below 12
    // still gives an arrow of 12.
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    arrowWidth_ = (combo_ || rect.width > bar + 6) ? std::max(bar, 12) : 0;
    // Created with the control and not at the first opening, so choices can be set on its list
    // beforehand. The list takes the address of cells_, which must therefore stay a member of this
    // popup.
    dropDown_ = new TWxDropDown(this, args);
    Bind(wxEVT_LEFT_DOWN, &TWxPopup::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &TWxPopup::OnLeftUp, this);
    Bind(wxEVT_KEY_DOWN, &TWxPopup::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &TWxPopup::OnKeyUp, this);
    Bind(wxEVT_CHAR, &TWxPopup::OnChar, this);
}

TWxList *TWxPopup::dropList() const { return dropDown_ ? dropDown_->list : nullptr; }

// Neither window is a child of this one: the drop-down and the edit part both belong to the
// popup's parent, so they have to be destroyed by hand.
TWxPopup::~TWxPopup() {
    if (dropDown_) dropDown_->Destroy();
    if (edit_) edit_->Destroy();
}

void TWxPopup::Move(const ControlRect &r) {
    if (!combo_) {
        TWxDrawnControl::Move(r);
        return;
    }
    // A combobox's rectangle holds the edit part and, at its right, the arrow.
    const int arrow = arrowWidth_ + 2;
    // For a rectangle at x = 10, 120 wide, with an arrow width of 15, arrow is 17: this window
    // goes to x = 113 with a width of 17, and the edit part takes the 103 pixels from 10 up to
    // there.
    SetSize(r.x + r.width - arrow, r.y, arrow, std::max(1, r.height));
    if (edit_) edit_->SetSize(r.x, r.y, std::max(1, r.width - arrow), std::max(1, r.height));
    common_.FollowEdges(GetPosition());
}

void TWxPopup::Draw(TCanvas &canvas, int width, int height) {
    TFace face = common_.Face(common_.item->GetDisplayText());
    TPopupLook look;
    look.arrowWidth = arrowWidth_;
    // The popup looks pressed from the moment it is armed until Release clears armed_, whether a
    // mouse button or a key armed it.
    look.pressedLook = armed_ || pressed_;
    look.highlighted = focused_ && face.active && IsEnabled() && !combo_;
    const wxColour hl = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour ht = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    // Packed with red in the low byte, as ToWxColour unpacks it: red 51, green 153 and blue 255
    // give 0xFF9933.
    look.highlight = hl.Red() | hl.Green() << 8 | hl.Blue() << 16;
    look.highlightText = ht.Red() | ht.Green() << 8 | ht.Blue() << 16;
    PaintPopup(canvas, width, height, face, look, !combo_);
}

// The cells belong to the popup and the drop-down's list merely reads them, so one call empties
// both and the list needs a repaint. The row the list has selected is brought into line later,
// when Release opens it with choice_.
void TWxPopup::ClearChoices() {
    cells_.ClearList();
    choice_ = -1;
    if (dropDown_) dropDown_->list->Refresh(false);
}

void TWxPopup::AddChoice(TFormObject *cell) { cells_.AddCell(cell); }

void TWxPopup::UpdateChoice(TFormObject *cell) {
    if (cells_.UpdateCell(cell, cell->GetDisplayText()) == 0 && dropDown_) dropDown_->list->Refresh(false);
}

// Shows a choice without telling the host; ChooseSelected is the way a user's choice is reported.
// An index outside the cells, such as -1, clears or changes the selection but leaves the text of a
// combobox's edit part as it is.
void TWxPopup::SetChoice(int index) {
    choice_ = index;
    if (dropDown_) dropDown_->list->SetChoice(index);
    if (combo_ && edit_ && index >= 0 && index < cells_.count()) {
        // ChangeValue, unlike SetValue, sends no text event, so OnText does not run for a text
        // that was not typed.
        edit_->ChangeValue(pwgui::ToWx(cells_.text(index)));
        if (auto *field = dynamic_cast<TWxField *>(edit_.get())) field->Shown();
    }
    Refresh(false);
}

wxWindow *TWxPopup::EditWindow() { return edit_; }

void TWxPopup::MoveEdit(const ControlRect &r) {
    if (edit_) edit_->SetSize(r.x, r.y, std::max(1, r.width), std::max(1, r.height));
}

// An ordinary popup has no edit part and answers with an empty string; its value is not kept in
// this window.
std::string TWxPopup::GetText() {
    if (auto *f = dynamic_cast<TWxField *>(edit_.get())) return f->GetText();
    return std::string();
}

void TWxPopup::ShowValue(const std::string &text) {
    if (auto *f = dynamic_cast<TWxField *>(edit_.get())) f->ShowValue(text);
    Refresh(false);
}

bool TWxPopup::IsModified() const { return edit_ && edit_->IsModified(); }

void TWxPopup::SetModified(bool modified) {
    if (edit_) edit_->SetModified(modified);
}

// A popup without an edit part has nothing to commit and answers 0, the same as a commit that went
// well.
int TWxPopup::CommitEdit(bool beep) {
    if (auto *f = dynamic_cast<TWxField *>(edit_.get())) return f->CommitEdit(beep);
    return 0;
}

// Opens or closes the drop-down, once per arming: OnLeftDown, a key press or the edit part's Down
// key arms it, and a call without that does nothing. A signed item beeps, a read-only one stays
// silent, and an open drop-down is closed. Otherwise it is sized, placed and shown with the focus
// on its list.
void TWxPopup::Release() {
    if (!armed_) return;
    armed_ = false;
    Refresh(false);
    if (common_.SignatureLocked()) {
        if (common_.host) common_.host->Beep();
        return;
    }
    if (common_.item->GetEditState() == kEditReadOnly) return;
    if (open_) {
        CloseDropDown();
        return;
    }
    if (common_.host) SetPressState(*common_.host, common_.item, kPressOn);
    if (common_.host)
        if (TMessageNote *note = common_.host->MessageNote()) note->Hide();
    const wxRect screen = GetScreenRect();
    // For a combobox this window is just the arrow, so the width of the edit part goes along
    // separately when the drop-down is placed.
    const int editWidth = combo_ && edit_ ? edit_->GetSize().x : 0;
    const uint32_t version = common_.item->GetFormVersion();
    const int width = NeededWidth(cells_, common_.item->font.size, common_.item->borderWidth, version);
    // At least 8 pixels, so that a list without cells still opens as a visible window.
    const int height = std::max(NeededHeight(cells_, common_.item->font.size, common_.item->borderWidth, version), 8);
    const wxRect area = wxGetClientDisplayRect();
    // wxRect counts its right and bottom edges as the last pixel inside, hence the + 1: a display
    // 1920 wide from 0 has GetRight() 1919 and ends at 1920.
    lastDrop_ = PlaceDropDown(pwgui::Rect{screen.x, screen.y, screen.width, screen.height}, editWidth, width, height,
                              area.GetRight() + 1, area.GetBottom() + 1);
    // The size is set before the window is shown and before SetChoice, because the list scrolls to
    // the chosen row by the number of rows that fit its height.
    dropDown_->SetSize(to_wx(lastDrop_));
    // Set before the focus moves: CloseDropDown returns at once while open_ is false, so a loss of
    // focus that follows would otherwise leave the window standing.
    open_ = true;
    dropDown_->Show();
    dropDown_->list->SetChoice(choice_);
    dropDown_->list->SetFocus();
    dropDown_->list->Refresh(false);
}

// Closes without choosing. open_ is cleared first because hiding the list can take its focus away,
// and its handler then calls this method again; the second call finds open_ false and returns. The
// press state set by Release is taken back and the focus returns to the popup.
void TWxPopup::CloseDropDown() {
    if (!open_) return;
    open_ = false;
    if (dropDown_->list->HasCapture()) dropDown_->list->ReleaseMouse();
    dropDown_->Hide();
    if (common_.host) SetPressState(*common_.host, common_.item, kPressOff);
    SetFocus();
}

// Takes the row selected in the drop-down as the popup's choice. When no row is selected, or the
// cell cannot be chosen, it returns false and leaves the drop-down open; TWxList::OnChar relies on
// that answer before moving on with Tab.
bool TWxPopup::ChooseSelected() {
    const int row = dropDown_->list->GetChoice();
    if (row < 0 || row >= cells_.count()) return false;
    if (!IsSelectable(cells_.at(row).cell, common_.item, IsEnabled())) return false;
    // Closed before the host is told, so that whatever the choice sets off finds the drop-down
    // gone and the press state back at kPressOff.
    CloseDropDown();
    choice_ = row;
    if (common_.host) common_.host->Notify(cells_.at(row).cell ? common_.item : common_.item, kNotifyChoice);
    Refresh(false);
    return true;
}

void TWxPopup::OnLeftDown(wxMouseEvent &) {
    armed_ = true;
    SetFocus();
    Refresh(false);
}

void TWxPopup::OnLeftUp(wxMouseEvent &) { Release(); }

void TWxPopup::OnKeyDown(wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    // The key press arms and the key release opens, as with the mouse. Repeated key-downs while
    // the key is held just arm it again.
    if (code == WXK_SPACE || code == WXK_DOWN) {
        armed_ = true;
        Refresh(false);
        return;
    }
    int flags = 0;
    const int vk = VirtualKeyOf(code, &flags);
    if (vk == 13 || vk == 27 || (vk >= 112 && vk <= 123)) {
        common_.Keypress(vk, flags, false);
        return;
    }
    event.Skip();
}

void TWxPopup::OnKeyUp(wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    if ((code == WXK_SPACE || code == WXK_DOWN) && armed_) {
        // Put off until the key event is over, because Release can move the focus to another
        // window while this one is still handling the key.
        CallAfter([this] { Release(); });
        return;
    }
    event.Skip();
}

void TWxPopup::OnChar(wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    if (code == WXK_TAB) {
        common_.Tab(event.ShiftDown(), true);
        return;
    }
    if (common_.host) common_.host->Notify(common_.item, kNotifyShow);
    if (code >= 32 && code <= 126) common_.Keypress(code, 0, true);
}

// ---- lists ----

TWxList::TWxList(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, TWxPopup *owner,
                 TCellList *cells)
    : TWxDrawnControl(parent, args, rect), owner_(owner),
      external_(owner ? const_cast<TCellList *>(&owner->cells()) : cells) {
    Bind(wxEVT_LEFT_DOWN, &TWxList::OnLeftDown, this);
    Bind(wxEVT_MOUSEWHEEL, &TWxList::OnWheel, this);
    // Rows past the window are reached with the bar at the right, shown only when
    // some rows do not fit.
    bar_ = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    // Hidden until UpdateBar finds that it is needed. The bar's handlers below go through
    // ScrollToRow, which limits the row, so a step up from row 0 may ask for -1 and stays at 0.
    bar_->Hide();
    bar_->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent &e) { ScrollToRow(e.GetPosition()); });
    bar_->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent &e) { ScrollToRow(e.GetPosition()); });
    bar_->Bind(wxEVT_SCROLL_LINEUP, [this](wxScrollEvent &) { ScrollToRow(top_ - 1); });
    bar_->Bind(wxEVT_SCROLL_LINEDOWN, [this](wxScrollEvent &) { ScrollToRow(top_ + 1); });
    bar_->Bind(wxEVT_SCROLL_PAGEUP, [this](wxScrollEvent &) { ScrollToRow(top_ - visibleRows()); });
    bar_->Bind(wxEVT_SCROLL_PAGEDOWN, [this](wxScrollEvent &) { ScrollToRow(top_ + visibleRows()); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent &e) {
        e.Skip();
        // The number of rows that fit changes with the height, so the bar's presence, size and
        // range are worked out again.
        UpdateBar();
    });
    Bind(wxEVT_LEFT_DCLICK, &TWxList::OnLeftDouble, this);
    Bind(wxEVT_KEY_DOWN, &TWxList::OnKeyDown, this);
    Bind(wxEVT_CHAR, &TWxList::OnChar, this);
    if (owner_)
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) {
            // Focus that goes to the popup itself is left alone. A click on the popup while its
            // list is open takes that path: its release must still find the drop-down open in
            // order to close it, and closing it here would make Release open it again.
            if (e.GetWindow() != owner_) owner_->CloseDropDown();
            e.Skip();
        });
}

// Without a height from the cells, a row is the item's character height plus 2, so 14 gives 16.
// The result is at least 1 because visibleRows and OnLeftDown divide by it.
int TWxList::rowHeight() const {
    const TCellList &c = owner_ ? *external_ : own_;
    int h = c.rowHeight();
    if (h <= 0 && common_.item) h = common_.item->size.charHeight + 2;
    return std::max(h, 1);
}

// Counts whole rows, leaving one pixel at the top and bottom: a height of 100 with rows of 16
// gives 98 / 16 = 6. Draw still paints the part of a seventh row that shows. The answer is at
// least 1, however small the window.
int TWxList::visibleRows() const { return std::max(1, (GetClientSize().y - 2) / rowHeight()); }

// Call this after a change in the number of cells, the top row or the window's size. The test for
// a null bar covers a call that comes before the constructor has made it.
void TWxList::UpdateBar() {
    if (!bar_) return;
    const int count = cells().count(), visible = visibleRows();
    const wxSize s = GetClientSize();
    int barWidth = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this), least = 0;
    if (barWidth <= 0) barWidth = 14;
    int minWidth = 0;
    if (pwgui::NativeMinimumSize(bar_->GetHandle(), &minWidth, &least)) barWidth = std::max(barWidth, minWidth);
    // A list too small for the toolkit's smallest bar shows none: its rows are still
    // reached with the wheel and the keys.
    const bool needed = count > visible && s.y - 2 >= least && s.x - 1 > barWidth;
    if (needed) {
        bar_->SetSize(s.x - barWidth - 1, 1, barWidth, s.y - 2);
        // With 20 rows of which 6 fit, the range is 20 and the thumb 6, so the bar's positions run
        // from 0 to 14, the same limits ScrollToRow keeps.
        bar_->SetScrollbar(top_, visible, count, visible);
    }
    if (bar_->IsShown() != needed) {
        bar_->Show(needed);
        // Draw makes its rows narrower by the bar's width, so the whole list is painted again when
        // the bar comes or goes.
        Refresh(false);
    }
}

// Limits the top row so that the last page stays full: 20 rows with 6 visible allow 0 to 14, and a
// list that fits stays at 0. The bar is updated even when the row did not change, which sets its
// thumb back to the row really shown.
void TWxList::ScrollToRow(int top) {
    top = std::clamp(top, 0, std::max(0, cells().count() - visibleRows()));
    if (top != top_) {
        top_ = top;
        Refresh(false);
    }
    UpdateBar();
}

void TWxList::OnWheel(wxMouseEvent &event) {
    // Three rows a notch, as the toolkit's own lists scroll.
    const int delta = event.GetWheelDelta() > 0 ? event.GetWheelDelta() : 120;
    // Fine wheels report parts of a notch, so the rotation is added up: three turns of 40 make one
    // notch of 120. What is left over keeps its sign for the next event, so -150 scrolls one notch
    // down and leaves -30.
    wheelRest_ += event.GetWheelRotation();
    const int notches = wheelRest_ / delta;
    wheelRest_ -= notches * delta;
    // A positive rotation turns the wheel away from the user and moves towards the first row,
    // hence the minus.
    if (notches) ScrollToRow(top_ - 3 * notches);
}

void TWxList::Draw(TCanvas &canvas, int width, int height) {
    TCellList &c = cells();
    // The bar, when shown, takes the right edge.
    if (bar_ && bar_->IsShown()) width -= bar_->GetSize().x + 1;
    // A drop-down is white in a black frame whatever the item's colours are; a list standing in
    // the form takes the item's background and draws no frame.
    const uint32_t bg = owner_ ? kWhite : common_.Background();
    canvas.Rectangle(TRect{0, 0, width, height}, owner_ ? kBlack : TCanvas::kNoColour,
                     IsOpaque(bg) ? bg & 0xFFFFFFu : TCanvas::kNoColour);
    const int rh = rowHeight();
    const wxColour hl = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    const wxColour ht = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    // Starts one pixel down, inside the frame, and goes on while a row's top edge is still in the
    // window, so the last row may be cut off. OnLeftDown reverses this arithmetic and must change
    // along with it.
    for (int row = top_, y = 1; row < c.count() && y < height; ++row, y += rh) {
        TFormObject *cell = c.at(row).cell;
        const bool selectable = IsSelectable(cell, owner_ ? common_.item : common_.item, IsEnabled());
        const TCellColours colours =
            CellColours(!owner_, cell ? cell->GetFontColor() : kBlack, cell ? cell->GetBgColor() : kWhite, selectable,
                        row == selected_, HasFocus(), hl.Red() | hl.Green() << 8 | hl.Blue() << 16,
                        ht.Red() | ht.Green() << 8 | ht.Blue() << 16);
        PaintCell(canvas, TRect{1, y, width - 1, y + rh}, c.text(row), font_of(common_.item->GetFont()), colours);
    }
}

void TWxList::ClearChoices() {
    cells().ClearList();
    selected_ = caret_ = -1;
    top_ = 0;
    UpdateBar();
    Refresh(false);
}

void TWxList::AddChoice(TFormObject *cell) {
    cells().AddCell(cell);
    UpdateBar();
    Refresh(false);
}

void TWxList::UpdateChoice(TFormObject *cell) {
    if (cells().UpdateCell(cell, cell->GetDisplayText()) == 0) Refresh(false);
}

// Selects a row and scrolls no further than needed to show it. With 6 rows visible from row 4, row
// 2 makes 2 the top row, and row 12 makes it 12 - 6 + 1 = 7. With -1 nothing is selected, but
// caret_ stays, so the arrow keys carry on from the old place. The host is not told.
void TWxList::SetChoice(int index) {
    selected_ = index;
    if (index >= 0) caret_ = index;
    const int visible = visibleRows();
    int top = top_;
    if (selected_ >= 0 && selected_ < top) top = selected_;
    if (selected_ >= top + visible) top = selected_ - visible + 1;
    ScrollToRow(top);
    Refresh(false);
}

// A row outside the list, such as one from a click below the last cell, is ignored and the
// selection stays as it was.
void TWxList::Select(int row) {
    if (row < 0 || row >= cells().count()) return;
    caret_ = row;
    SetChoice(row);
}

void TWxList::OnLeftDown(wxMouseEvent &event) {
    const wxSize s = GetClientSize();
    const wxPoint p = event.GetPosition();
    // A click outside the drop-down, delivered here when the list holds the mouse, closes it
    // without a choice.
    if (owner_ && (p.x < 0 || p.y < 0 || p.x > s.x || p.y > s.y)) {
        owner_->CloseDropDown();
        return;
    }
    if (bar_ && bar_->IsShown() && p.x >= bar_->GetPosition().x) return;
    SetFocus();
    // Takes off the one pixel above the first row: with row 4 at the top and rows of 16, y = 35
    // gives 34 / 16 = 2 and so row 6.
    Select(top_ + (p.y - 1) / rowHeight());
    if (owner_) {
        owner_->ChooseSelected();
        return;
    }
    if (common_.host) common_.host->Notify(common_.item, kNotifyChoice);
}

void TWxList::OnLeftDouble(wxMouseEvent &) {
    if (!owner_ && common_.host) common_.host->Notify(common_.item, kNotifyDoubleClick);
}

void TWxList::OnKeyDown(wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    if (code == WXK_DOWN || code == WXK_UP) {
        // The keys move over every row, inactive ones too, from where they last were.
        const int from = caret_ >= 0 ? caret_ : selected_;
        // With nothing selected, from is -1: Down goes to row 0, and Up, at -2, is limited to 0 as
        // well. In an empty list the result is also 0, which Select then turns away.
        Select(std::clamp(from + (code == WXK_DOWN ? 1 : -1), 0, std::max(0, cells().count() - 1)));
        // A list in the form reports each arrow step as a choice. In a drop-down the steps just
        // move the highlight, and the choice is reported when ChooseSelected takes it.
        if (!owner_ && common_.host) common_.host->Notify(common_.item, kNotifyChoice);
        return;
    }
    int flags = 0;
    const int vk = VirtualKeyOf(code, &flags);
    if (!owner_ && (vk == 13 || vk == 27 || (vk >= 112 && vk <= 123))) {
        // True when the selected cell has an action other than kActionSelect; Keypress needs to
        // know this because Enter, reported as a double click just below, may already run that
        // cell.
        const bool runs = selected_ >= 0 && selected_ < cells().count() && cells().at(selected_).cell &&
                          cells().at(selected_).cell->actionKind != kActionSelect;
        if (vk == 13 && common_.host) common_.host->Notify(common_.item, kNotifyDoubleClick);
        common_.Keypress(vk, flags, false, false, runs);
        return;
    }
    event.Skip();
}

void TWxList::OnChar(wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    if (owner_) {
        if (code == WXK_SPACE) {
            owner_->ChooseSelected();
        } else if (code == WXK_TAB) {
            // Tab chooses the highlighted cell and moves on.
            TWxPopup *owner = owner_;
            const bool shift = event.ShiftDown();
            // Tab moves on when the cell was accepted; one that cannot be chosen leaves the
            // drop-down open and the focus where it is.
            if (owner->ChooseSelected()) owner->common().Tab(shift, false);
        } else if (code == WXK_ESCAPE) {
            owner_->CloseDropDown();
        }
        return;
    }
    if (code == WXK_TAB) {
        common_.Tab(event.ShiftDown(), true);
        return;
    }
    if (code == WXK_SPACE) {
        // Space on a list in the form counts as a double click on the selected row.
        if (common_.host) {
            common_.host->Notify(common_.item, kNotifyShow);
            common_.host->Notify(common_.item, kNotifyDoubleClick);
        }
    } else if (common_.host) {
        common_.host->Notify(common_.item, kNotifyShow);
    }
    if (code >= 32 && code <= 126) common_.Keypress(code, 0, true);
}

// ---- tablets ----

TWxTablet::TWxTablet(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect)
    : TWxDrawnControl(parent, args, rect) {
    TFormObject *item = args.item;
    std::string mime;
    char *value = nullptr;
    // The reference call answers 0 on success. An item without a node, a failed lookup or a null
    // value leaves the type empty, and TabletMimeType decides from that.
    if (item->itemNode && UFLGetLiteralByRef(item->itemNode, "image->mimetype", 0, &value) == 0 && value) mime = value;
    const uint32_t ink = TabletInk(FindOption(item->itemNode, FL_OPTION_FONTCOLOR));
    IMGImage *source = item->tabletImage;
    item->tabletImage = nullptr;  // the tablet owns it now
    // The model gets its size, border, background and ink here, once. If it cannot be set up it
    // says so in its status, which CreateItemControl tests before using the tablet.
    model_ = std::make_unique<TTabletModel>(rect.width, rect.height, item->borderWidth, common_.Background(), ink,
                                            TabletMimeType(mime), source);
    Bind(wxEVT_LEFT_DOWN, &TWxTablet::OnLeftDown, this);
    Bind(wxEVT_MOTION, &TWxTablet::OnMotionDraw, this);
    Bind(wxEVT_LEFT_UP, &TWxTablet::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &TWxTablet::OnRightDown, this);
}

// Tested at the start of a stroke and before the image is handed out. An item without a viewer
// cannot be written to, and a lock on the page blocks the tablet as much as one on the item
// itself.
bool TWxTablet::Writable() const {
    TFormObject *item = common_.item;
    if (!item || !item->viewer) return false;
    // A signed tablet or page, a form that cannot change, a print-only view: no ink.
    if (item->viewer->PrintOnly() || !item->viewer->Modifiable()) return false;
    if (item->itemNode && UFLGetSigLockCount(item->itemNode) > 0) return false;
    if (item->pageNode && UFLGetSigLockCount(item->pageNode) > 0) return false;
    return true;
}

void TWxTablet::Draw(TCanvas &canvas, int width, int height) {
    const int bw = model_->borderWidth();
    if (bw > 0) canvas.Rectangle(TRect{0, 0, width, height}, kBlack, TCanvas::kNoColour);
    const std::vector<uint32_t> pixels = model_->Composite();
    const int w = model_->areaWidth(), h = model_->areaHeight();
    // The destination has the model's own size, so the ink is not stretched when the window has
    // another one. The clip keeps the image off the border: with a border of 2 in a window 200
    // wide, pixels are drawn from x = 2 up to 198.
    canvas.Image(TRect{bw, bw, bw + w, bw + h}, pixels, w, h, TRect{bw, bw, width - bw, height - bw});
}

// False means there are no bytes to take over, either because the tablet may not be written to or
// because the model failed to write them.
bool TWxTablet::GetImageBytes(std::vector<uint8_t> *bytes) {
    if (!model_ || !Writable()) return false;
    return model_->WriteImage(bytes) == 0;
}

void TWxTablet::OnLeftDown(wxMouseEvent &event) {
    // The model answers whether a stroke has begun. Without one the mouse is not captured and the
    // form is not marked as changed.
    if (model_->LeftDown(event.GetX(), event.GetY(), Writable())) {
        if (!HasCapture()) CaptureMouse();
        if (common_.host) common_.host->MarkModified();
        Refresh(false);
    }
}

void TWxTablet::OnMotionDraw(wxMouseEvent &event) {
    if (model_->drawing()) {
        model_->MouseMove(event.GetX(), event.GetY());
        Refresh(false);
    }
    common_.ShowHelp();
    // Handlers bound later run first in wx, so this one comes before TWxDrawnControl::OnMotion,
    // and Skip lets that one run too and keep the message note following the mouse.
    event.Skip();
}

void TWxTablet::OnLeftUp(wxMouseEvent &) {
    if (HasCapture()) ReleaseMouse();
    model_->LeftUp();
}

void TWxTablet::OnRightDown(wxMouseEvent &event) {
    if (!event.ControlDown()) return;
    model_->Erase();
    if (common_.host) common_.host->MarkModified();
    Refresh(true);
}

// ---- static controls of older forms ----

TWxStatic::TWxStatic(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect)
    : TWxDrawnControl(parent, args, rect, false) {}

void TWxStatic::Draw(TCanvas &canvas, int width, int height) {
    TFormObject *item = common_.item;
    const uint32_t bg = common_.Background();
    if (IsOpaque(bg)) canvas.FillRect(TRect{0, 0, width, height}, bg & 0xFFFFFFu);
    // A line has no sunken edge, whatever its border width says.
    const bool sunken = item->typeCode == FL_ITEM_LINE ? false : item->borderWidth > 0;
    if (sunken) {
        canvas.Line(0, 0, width, 0, kDarkGrey);
        canvas.Line(0, 0, 0, height, kDarkGrey);
        // The right and bottom edges sit at width - 1 and height - 1, the last pixels inside the
        // window. Dark at the top and left with white opposite is what makes the box look sunken.
        canvas.Line(width - 1, 0, width - 1, height, kWhite);
        canvas.Line(0, height - 1, width, height - 1, kWhite);
    }
    if (item->typeCode == FL_ITEM_LABEL) {
        const unsigned just = item->justify == kJustifyCenter ? pwgui::kTextCenter
                              : item->justify == kJustifyRight ? pwgui::kTextRight : pwgui::kTextLeft;
        canvas.Text(TRect{0, 0, width, height}, caption_, font_of(item->GetFont()), common_.FontColour() & 0xFFFFFFu,
                    just | pwgui::kTextWordBreak | pwgui::kTextNoPrefix);
    }
}

// ---- fields ----

namespace {

long style_of(TFormObject *item, bool multiLine) {
    // Without the two PROCESS flags the toolkit would use Tab and Enter for moving between windows
    // and the field's own handlers would not see them. The styles are settled here, before the
    // window is created.
    long style = wxTE_PROCESS_TAB | wxTE_PROCESS_ENTER | wxTE_NOHIDESEL;
    if (multiLine) style |= wxTE_MULTILINE;
    // A multi-line field wraps its words only when asked to; otherwise its lines run on
    // and the field scrolls sideways with the caret.
    if (multiLine && !item->wordWrap) style |= wxTE_DONTWRAP;
    if (item->GetEditState() == kEditWriteOnly) style |= wxTE_PASSWORD;
    if (item->justify == kJustifyCenter) style |= wxTE_CENTRE;
    if (item->justify == kJustifyRight) style |= wxTE_RIGHT;
    style |= item->borderWidth > 0 ? wxBORDER_SUNKEN : wxBORDER_NONE;
    return style;
}

// The scroll bars of a multi-line field: a bar is shown for "always", and no bar
// otherwise, while the text still scrolls with the caret.  The toolkit offers no bar
// policy of its own; the field's scrolled window is GTK's, whose calls are bound by
// name from the GTK library the toolkit already loaded (its headers are not installed).
// A bar the field is too small to hold (the toolkit's smallest bar is longer than the
// field) is not shown: the text still scrolls with the caret.
#ifdef __WXGTK__
// Gives a bar of the toolkit a style of its own: sliders and steppers as short as they
// can be (the style applies to the bar alone, once).
void shorten_bar(void *bar) {
    using NewProvider = void *(*)();
    using Load = int (*)(void *, const char *, long, void **);
    using Context = void *(*)(void *);
    using Add = void (*)(void *, void *, unsigned);
    using Unref = void (*)(void *);
    using GetData = void *(*)(void *, const char *);
    using SetData = void (*)(void *, const char *, void *);
    static const auto make = reinterpret_cast<NewProvider>(dlsym(RTLD_DEFAULT, "gtk_css_provider_new"));
    static const auto load = reinterpret_cast<Load>(dlsym(RTLD_DEFAULT, "gtk_css_provider_load_from_data"));
    static const auto context = reinterpret_cast<Context>(dlsym(RTLD_DEFAULT, "gtk_widget_get_style_context"));
    static const auto add = reinterpret_cast<Add>(dlsym(RTLD_DEFAULT, "gtk_style_context_add_provider"));
    static const auto unref = reinterpret_cast<Unref>(dlsym(RTLD_DEFAULT, "g_object_unref"));
    static const auto getData = reinterpret_cast<GetData>(dlsym(RTLD_DEFAULT, "g_object_get_data"));
    static const auto setData = reinterpret_cast<SetData>(dlsym(RTLD_DEFAULT, "g_object_set_data"));
    if (!bar || !make || !load || !context || !add || !unref || !getData || !setData) return;
    // The bar itself carries this mark. apply_bar_policy runs again at each change of size, and
    // without the mark every run would add one more provider to the same bar.
    if (getData(bar, "pagewise-short-bar")) return;
    void *provider = make();
    if (!provider) return;
    // GTK_STYLE_PROVIDER_PRIORITY_APPLICATION, the library's own value: its header is
    // not at hand, as the calls above are bound by name.
    constexpr unsigned kGtkStyleProviderPriorityApplication = 600;
    if (load(provider, "slider { min-width: 4px; min-height: 4px; } button { min-width: 0; min-height: 0; }", -1,
             nullptr))
        add(context(bar), provider, kGtkStyleProviderPriorityApplication);
    // The style context holds its own reference to a provider it was given, so the one from
    // creation is dropped here. If the style did not load, this frees the provider.
    unref(provider);
    setData(bar, "pagewise-short-bar", bar);
}
#endif

// Two texts that show the same lines (whether a line feed has a carriage return before
// it or not).
bool same_lines(const wxString &a, const wxString &b) {
    wxString x = a, y = b;
    x.Replace("\r\n", "\n");
    y.Replace("\r\n", "\n");
    return x == y;
}

void apply_bar_policy(wxTextCtrl *field, TFormObject *item) {
#ifdef __WXGTK__
    using Policy = void (*)(void *, int, int);
    using Overlay = void (*)(void *, int);
    using Bar = void *(*)(void *);
    static const auto policy = reinterpret_cast<Policy>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_policy"));
    static const auto overlay =
        reinterpret_cast<Overlay>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_overlay_scrolling"));
    static const auto vertical = reinterpret_cast<Bar>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_vscrollbar"));
    static const auto horizontal = reinterpret_cast<Bar>(dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_hscrollbar"));
    void *window = field->GetHandle();
    // Without the policy call or a native window the field keeps the toolkit's own bars.
    if (!policy || !window) return;
    // GTK_POLICY_ALWAYS and GTK_POLICY_EXTERNAL (scrolls, shows no bar).
    constexpr int kAlways = 0, kNoBar = 3;
    const wxSize size = field->GetSize();
    // The theme's bar wants a long slider; a field's bar makes do with a short one, so
    // that it fits fields a line or two high.
    for (void *bar : {vertical ? vertical(window) : nullptr, horizontal ? horizontal(window) : nullptr})
        shorten_bar(bar);
    int vw = 0, vh = 0, hw = 0, hh = 0;
    if (vertical) pwgui::NativeMinimumSize(vertical(window), &vw, &vh);
    if (horizontal) pwgui::NativeMinimumSize(horizontal(window), &hw, &hh);
    // Both bars have to fit together or neither is shown. In a field of 60 by 30 with a vertical
    // bar at least 20 high and a horizontal one 14 high, 28 pixels are free and 34 needed, so both
    // go, though one alone might have fitted.
    bool showV = item->scrollVert == kScrollAlways, showH = item->scrollHoriz == kScrollAlways;
    // The border takes two pixels of each direction.
    if (showV && showH && (size.y - 2 < vh + hh || size.x - 2 < hw + vw)) showV = showH = false;
    // A single bar is tested in both directions: its length must fit along the field and its
    // thickness across it.
    if (showV && (size.y - 2 < vh || size.x - 2 < vw)) showV = false;
    if (showH && (size.x - 2 < hw || size.y - 2 < hh)) showH = false;
    // GTK takes the horizontal policy first and the vertical one second.
    policy(window, showH ? kAlways : kNoBar, showV ? kAlways : kNoBar);
    // A bar that is asked for is a real bar, not an indicator that shows on hover.
    if (overlay) overlay(window, 0);
#else
    (void)field;
    (void)item;
#endif
}

}  // namespace

// Makes a field that stands alone or, with combo given, the edit part of that combobox, which has
// one line whatever multiLine says. The value is shown before the text handler is bound. The
// handlers added at the end depend on whether a template is installed and whether the field
// belongs to a combobox.
TWxField::TWxField(wxWindow *parent, const TControlCreateArgs &args, const wxRect &rect, bool multiLine,
                   TWxPopup *combo)
    : wxTextCtrl(parent, wxID_ANY, wxEmptyString, rect.GetPosition(), rect.GetSize(),
                 style_of(args.item, multiLine && !combo)),
      multiLine_(multiLine && !combo), combo_(combo) {
    common_.host = args.host;
    common_.item = args.item;
    // The edit part shares its item with the popup, so it takes the next id to be told apart from
    // it.
    common_.id = combo ? args.id + 1 : args.id;
    // Fields hold values of any length: no limit is set on the control.
    const std::string templ = FieldTemplate(args.item);
    // A template that cannot be installed with the item's value is removed, and the field then
    // works as a plain one. The methods below ask template_.installed() to choose between the two
    // ways.
    if (!templ.empty() && !template_.Install(templ, args.item->GetValueText())) template_.Remove();
    editState_ = args.item->GetEditState();
    FitToSize();
    Bind(wxEVT_SIZE, [this](wxSizeEvent &e) {
        e.Skip();
        FitToSize();
    });
    ShowValue(args.item->GetValueText());
    SetEditable(editState_ != kEditReadOnly);
    Bind(wxEVT_CHAR, &TWxField::OnChar, this);
    Bind(wxEVT_KEY_DOWN, &TWxField::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &TWxField::OnFocus, this);
    Bind(wxEVT_MOTION, &TWxField::OnMotion, this);
    Bind(wxEVT_RIGHT_DOWN, &TWxField::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &TWxField::OnRightUp, this);
    Bind(wxEVT_CONTEXT_MENU, &TWxField::OnContextMenu, this);
    Bind(wxEVT_TEXT, &TWxField::OnText, this);
    KeepSelection();
    if (template_.installed()) {
        for (const auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP, wxEVT_MOTION})
            Bind(type, &TWxField::OnTemplateMouse, this);
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent &e) {
            e.Skip();
            ShowTemplateCaretLater();
        });
        Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) {
            e.Skip();
            ShowTemplateSelection(false);
        });
    }
    if (combo_) {
        Bind(wxEVT_KEY_UP, [this](wxKeyEvent &e) {
            if (e.GetKeyCode() == WXK_DOWN && combo_) {
                // Release does nothing on a popup that is not armed, so it is armed once more
                // here, right before the call. OnKeyDown has armed it at the key press to give it
                // the pressed look.
                combo_->Arm();
                combo_->Release();
                combo_->Refresh(false);
                return;
            }
            e.Skip();
        });
    }
}

void TWxField::FitToSize() {
    if (multiLine_) {
        // Runs from the constructor and after each change of size, because whether a bar fits
        // depends on the size.
        apply_bar_policy(this, common_.item);
        return;
    }
#ifdef __WXGTK3__
    // The toolkit's entry keeps a padding inside its frame; a field narrower than that
    // padding shows its text without it rather than in a room of negative width (at
    // once: the theme's animated change would pass through the negative widths).
    if (!slim_ && GetSize().x < GetSizeFromTextSize(0).x) {
        GTKApplyCssStyle("entry { padding-left: 0; padding-right: 0; transition: none; }");
        // The style stays once it is applied: a field that grows again keeps its text without the
        // padding.
        slim_ = true;
    }
#endif
}

TWxField::~TWxField() {
    if (common_.label) common_.label->Destroy();
    common_.DestroyEdges();
}

void TWxField::MoveLabel(const ControlRect &r) {
    if (common_.label) common_.label->SetSize(r.x, r.y, std::max(1, r.width), std::max(1, r.height));
}

void TWxField::ShowLabel(bool shown) {
    if (common_.label) common_.label->Show(shown);
}

void TWxField::SetColours(uint32_t font, uint32_t background) {
    common_.font = font;
    common_.background = background;
    common_.coloursSet = true;
    SetForegroundColour(ToWxColour(font));
    // A transparent background has no native counterpart here, so the text control keeps the
    // colour it had.
    if (IsOpaque(background)) SetBackgroundColour(ToWxColour(background));
    Refresh();
}

void TWxField::SetFonts(TFontHandle font, TFontHandle) {
    if (!font) return;
    const wxFont made = pwgui::MakeWxFont(font->desc);
    // The toolkit gives a multi-line text a new font by setting the whole text again,
    // which leaves the caret (and the view with it) at its end: the same font again
    // (a refresh) changes nothing, a new one keeps the caret where it was.
    if (made == GetFont()) return;
    long from = 0, to = 0;
    wxTextCtrl::GetSelection(&from, &to);
    SetFont(made);
    if (!multiLine_) return;
    if (from == to)
        SetInsertionPoint(from);
    else
        wxTextCtrl::SetSelection(from, to);
}

void TWxField::SetLabelText(const std::string &text) {
    if (auto *l = dynamic_cast<TWxLabel *>(common_.label.get())) {
        l->text = text;
        l->Refresh(false);
    }
}

void TWxField::Repaint(bool withLabel) {
    Refresh();
    Update();
    if (withLabel && common_.label) common_.label->Refresh();
}

void TWxField::Paint(wxDC &dc) {
    // The native text is not ours to paint: the face shows the background and the text.
    TWxCanvas canvas(dc);
    const wxSize s = GetClientSize();
    const uint32_t bg = common_.Background();
    if (IsOpaque(bg)) canvas.FillRect(TRect{0, 0, s.x, s.y}, bg & 0xFFFFFFu);
    if (common_.item->borderWidth > 0) canvas.Rectangle(TRect{0, 0, s.x, s.y}, kDarkGrey, TCanvas::kNoColour);
    // Taken from the native control and not from the item, so text that is typed but not yet
    // committed is drawn too. For a write-only field the mask has to be put on here, since this
    // drawing bypasses the password style.
    std::string text = pwgui::FromWx(GetValue());
    if (editState_ == kEditWriteOnly) text = MaskedText(text);
    canvas.Text(TRect{3, 2, s.x - 3, s.y - 2}, text, font_of(common_.item->GetFont()),
                common_.FontColour() & 0xFFFFFFu,
                pwgui::kTextNoPrefix | (multiLine_ ? pwgui::kTextWordBreak : pwgui::kTextSingleLine));
}

void TWxField::ShowTemplate() {
    // The template holds the text and the caret, and the native control just mirrors them. The
    // selection comes after the text, because setting the text moves the native caret.
    ChangeValue(pwgui::ToWx(template_.display()));
    Shown();
    ShowTemplateSelection(HasFocus());
}

void TWxField::ShowTemplateSelection(bool focused) {
    // With the caret at 1 in a display 8 long, the selection shown is 1 to 2, a block over that
    // character. At 8 there is no character to cover, so an ordinary caret is shown.
    const int start = template_.selStart(), end = template_.selEnd();
    // Without the focus the field shows no caret, block or other (the toolkit would
    // draw the block's one-character selection as a selection).
    if (!focused) {
        wxTextCtrl::SetSelection(start, start);
        return;
    }
    // A one-character selection stands for the block caret.
    if (start == end && start < static_cast<int>(template_.display().size()))
        wxTextCtrl::SetSelection(start, start + 1);
    else
        wxTextCtrl::SetSelection(start, end);
}

// Shows a value that comes from the form, as opposed to typing. What was visible before is
// compared with what is visible after, and the undo record, the caret and the view are reset when
// the two differ. That is what keeps a refresh from disturbing the user.
void TWxField::ShowValue(const std::string &text) {
    // A value from the form replaces what an Undo would have given back; the same
    // text shown again (the refresh after a commit) keeps it.
    const wxString before = GetValue();
    if (template_.installed()) {
        template_.SetFormattedText(text);
        ShowTemplate();
    } else if (const wxString shown = Showable(text); !same_lines(shown, before)) {
        // The same lines again (a refresh after a commit, whose value has bare line
        // feeds where the field was given carriage returns too) are left as shown, and
        // the view with them.
        ChangeValue(shown);
        Shown();
    }
    if (GetValue() != before) {
        undo_.Clear();
        // A new value shows from its start, as it prints (the toolkit leaves the caret,
        // and the view with it, at the end of the text it was given).
        if (!template_.installed()) {
            SetInsertionPoint(0);
            ShowPosition(0);
            // Besides the visible caret, the selection kept for the next focus goes back to the
            // start, and the raised serial cancels a restore that OnFocus may still have waiting
            // for the old text.
            keptFrom_ = keptTo_ = 0;
            ++keptSerial_;
        }
    }
    // A value set from the form is not an edit by the user, so IsModified must be false
    // afterwards; CheckFinal marks the form as changed by that flag.
    DiscardEdits();
}

int TWxField::FirstVisibleLine() const {
    // The line at the top left of what the field shows (a one-line field has one).
    if (!IsMultiLine()) return 0;
    long column = 0, row = 0;
    if (const_cast<TWxField *>(this)->HitTest(wxPoint(1, 1), &column, &row) == wxTE_HT_UNKNOWN) return 0;
    return row > 0 ? int(row) : 0;
}

std::string TWxField::GetText() {
    if (template_.installed()) return template_.GetFormattedValues();
    return StoredOf(GetValue());
}

wxString TWxField::Showable(const std::string &value) {
    // The toolkit's one-line entry would draw a break as a box and an arrow, and print
    // shows one line: the field shows the lines one after another, as its print does.
    if (multiLine_) return pwgui::ToWx(value);
    // The shown line no longer has the value's line breaks, so the value is remembered as it came.
    // StoredOf passes it on with the shown text when the value is read back. A new value must
    // therefore go through Showable before it is put into a one-line field.
    oneLineValue_ = value;
    return pwgui::ToWx(OneLineShown(value));
}

std::string TWxField::StoredOf(const wxString &shown) const {
    if (multiLine_) return StoredText(pwgui::FromWx(shown));
    return OneLineStored(oneLineValue_, pwgui::FromWx(shown));
}

void TWxField::SetModified(bool modified) {
    if (modified)
        MarkDirty();
    else
        DiscardEdits();
}

void TWxField::SetEditState(int state) {
    editState_ = state;
    SetEditable(state != kEditReadOnly);
}

// Commits the text to the form and returns 0 or kCheckInvalid. The form is marked as changed
// before the commit, and just for an edited field without a signature. A read-only field or one
// without a host has nothing to commit and counts as valid.
int TWxField::CheckFinal() {
    if (editState_ == kEditReadOnly || !common_.host) return 0;
    // A signed field's text is refused (and shown as stored again): the form has not
    // changed.
    if (IsModified() && !common_.SignatureLocked()) common_.host->MarkModified();
    const int result = common_.host->CommitValue(common_.item);
    return result != 0 ? kCheckInvalid : 0;
}

// After a commit, shows what the form now holds. A field with a check record or a signature is
// given the stored text again, since it may differ from what was typed; another plain field keeps
// its text as it stands. The edit flag is cleared at the end, so a second commit does not mark the
// form again.
void TWxField::ShowStoredValue() {
    if (editState_ == kEditReadOnly) return;
    const std::string stored = common_.item->GetValueText();
    if (template_.installed()) {
        // A signed value refused or one the check formatted: the template shows what
        // the form holds.
        if (template_.GetFormattedValues() != stored) {
            template_.SetFormattedText(stored);
            ShowTemplate();
        }
    } else if (HasCheckRecord(common_.item) || common_.SignatureLocked()) {
        ChangeValue(Showable(stored));
        Shown();
    }
    if (!template_.installed()) {
        wxTextCtrl::SetSelection(0, 0);
        keptFrom_ = keptTo_ = 0;
    }
    DiscardEdits();
}

// Runs CheckFinal and ShowStoredValue in that order, and answers -1 when the value was refused and
// 0 otherwise. After a refusal the typed text stays for correction. While the host is closing, a
// refusal makes no sound.
int TWxField::CommitEdit(bool beep) {
    if (editState_ == kEditReadOnly || !common_.host) return 0;
    if (CheckFinal() != 0) {
        if (!common_.host->ClosePending()) {
            if (beep) common_.host->Beep();
            Refresh();
        }
        return -1;
    }
    ShowStoredValue();
    if (HasCheckRecord(common_.item))
        if (TMessageNote *note = common_.host->MessageNote()) note->RemoveError(common_.item);
    return 0;
}

// False leaves *x and *y as they were. It is the answer for a one-line field and for a caret the
// toolkit cannot place.
bool TWxField::CaretPosition(int *x, int *y) const {
    if (!multiLine_) return false;
    const wxPoint p = PositionToCoords(GetInsertionPoint());
    if (p == wxDefaultPosition) return false;
    // The toolkit gives the corner of the caret's character cell, which is 0 at the
    // start of a line; the caret itself is drawn one pixel inside it, and a caret at
    // the start of a line is inside the field as much as any other.
    *x = p.x + 1;
    *y = p.y + 1;
    return true;
}

void TWxField::NudgeTextDown() {
    // Without a frame the text would touch the field's top edge: it sits one pixel lower.
    if (multiLine_) {
        // -1 leaves the left margin as it is; the 1 is the distance from the top.
        SetMargins(wxPoint(-1, 1));
        return;
    }
#ifdef __WXGTK3__
    // The entry centres its line: two pixels more above move it down by one.
    GTKApplyCssStyle("entry { padding-top: 2px; transition: none; }");
#endif
}

// Applies a keystroke itself instead of leaving it to the toolkit. The new text is worked out
// aside and tested while the old one is still on hand, so a refused key can be undone or not shown
// at all. Shortcuts come first, then the read-only test, then the template's way or the plain one.
void TWxField::TypeChar(int code, bool ctrl) {
    if (!common_.host) return;
    if (code == WXK_RETURN && !multiLine_) return;  // Enter in a single-line field: nothing here
    if (code == WXK_TAB && !ctrl) return;           // Tab is handled on key down
    // Ctrl+Z, X, C and V do what the field menu's entries do.
    static const struct {
        int code;
        FieldMenuEntry entry;
    } kShortcuts[] = {{26, FieldMenuEntry::Undo}, {24, FieldMenuEntry::Cut}, {3, FieldMenuEntry::Copy},
                      {22, FieldMenuEntry::Paste}};
    // Ctrl with a letter arrives as the letter's place in the alphabet: C is 3, V is 22, X is 24
    // and Z is 26.
    for (const auto &s : kShortcuts)
        if (s.code == code) {
            RunMenuEntry(s.entry);
            return;
        }
    if (code == 1) {  // Ctrl+A selects the whole text, in a template field too
        if (template_.installed()) {
            template_.Select(0, static_cast<int>(template_.display().size()));
            ShowTemplate();
        } else {
            wxTextCtrl::SelectAll();
        }
        return;
    }
    // Placed after the shortcuts and Ctrl+A, so that a read-only field can still be copied from
    // and selected.
    if (editState_ == kEditReadOnly) return;
    if (template_.installed()) {
        const bool record = HasCheckRecord(common_.item);
        // State and values are taken before the template handles the key: the state becomes the
        // undo step if the key changes something, and the values are what a refusal goes back to.
        const TFieldUndo::State before = UndoState();
        const std::string savedValues = template_.values();
        const size_t savedLength = template_.values().size();
        if (code == WXK_BACK)
            template_.Char(8);
        else if (code >= 32 && code <= 255)
            template_.Char(static_cast<unsigned char>(code));
        else
            return;
        const int check = RunningCheck(*common_.host, common_.item, template_.GetFormattedValues());
        // Backspace is not refused, so a text that fails its check can still be shortened. For
        // another key that is refused, the old values return and no undo step is recorded.
        if (code != WXK_BACK && RefuseKeystroke(check, record, template_.values().size(), savedLength)) {
            common_.host->Beep();
            template_.SetTemplateValues(savedValues);
        } else if (template_.values() != savedValues) {
            undo_.Record(before, true, template_.selStart());
        }
        MarkDirty();
        ShowTemplate();
        ShowTemplateCaretLater();
        if (code >= 32) common_.Keypress(code, 0, true);
        return;
    }
    const wxString saved = GetValue();
    long from = 0, to = 0;
    wxTextCtrl::GetSelection(&from, &to);
    wxString now = saved;
    long caret = from;
    // With characters 1 to 3 of "abcd" selected, Backspace gives "ad" and leaves the caret at 1.
    // With just a caret at 3 it gives "abd" and the caret moves to 2. At the very start there is
    // nothing to remove.
    if (code == WXK_BACK) {
        if (from != to)
            now.erase(from, to - from);
        else if (from > 0)
            now.erase(--caret, 1);
    } else if (code == WXK_RETURN) {
        now.replace(from, to - from, "\n");
        caret = from + 1;
    } else if (code == WXK_TAB || code >= 32) {
        // The range between from and to is the selection, so a typed character takes its place;
        // without a selection the range is empty and the character is inserted at the caret.
        now.replace(from, to - from, wxString(static_cast<wxChar>(code)));
        caret = from + 1;
    } else {
        return;
    }
    // PutChecked gets the whole new text and the new caret. When it answers false, neither the
    // pane nor Keypress hears of the key.
    if (!PutChecked(now, caret, true)) return;
    // The pane follows the caret once the field has moved it (a field taller than the
    // pane's view scrolls with the typing).
    if (multiLine_)
        CallAfter([this] {
            if (common_.host) common_.host->Notify(common_.item, kNotifyShow);
        });
    if (code != WXK_RETURN && code >= 32) common_.Keypress(code, 0, true);
}

void TWxField::KeyDownCode(int code, bool shift, bool ctrl) {
    if (!common_.host) return;
    if (code == WXK_TAB) {
        if (ctrl) {
            if (multiLine_) TypeChar(WXK_TAB, true);
            return;
        }
        // Tab commits before it leaves. A refused value keeps the focus: the error goes to the
        // note, the host beeps, and the text is selected so that typing replaces it. After a good
        // commit the stored value is shown and an old error removed before the host moves the
        // focus.
        if (CheckFinal() != 0) {
            if (TMessageNote *note = common_.host->MessageNote()) note->AddError(common_.item);
            common_.host->Beep();
            wxTextCtrl::SelectAll();
            return;
        }
        ShowStoredValue();
        if (TMessageNote *note = common_.host->MessageNote()) note->RemoveError(common_.item);
        common_.host->Notify(common_.item, shift ? kNotifyPrevious : kNotifyNext);
        return;
    }
    if (code == WXK_RETURN || code == WXK_END || code == WXK_HOME || code == WXK_LEFT || code == WXK_RIGHT ||
        code == WXK_UP || code == WXK_DOWN)
        common_.host->Notify(common_.item, kNotifyShow);
    if (template_.installed()) {
        // The template keeps its own caret and selection, so keys that move or delete are
        // translated and given to it. OnKeyDown holds back the same five keys from the toolkit,
        // which would otherwise act on the native text as well; the two lists must stay alike.
        static const struct {
            int wx, key;
        } keys[] = {{WXK_LEFT, kKeyLeft}, {WXK_RIGHT, kKeyRight}, {WXK_HOME, kKeyHome}, {WXK_END, kKeyEnd},
                    {WXK_DELETE, kKeyDelete}};
        for (const auto &k : keys)
            if (k.wx == code) {
                template_.KeyDown(k.key, shift);
                ShowTemplate();
                break;
            }
    }
    int flags = 0;
    const int vk = VirtualKeyOf(code, &flags);
    if (vk == 13 || vk == 27 || (vk >= 112 && vk <= 123))
        common_.Keypress(vk, flags, false, multiLine_ && editState_ != kEditReadOnly);
}

void TWxField::OnChar(wxKeyEvent &event) {
    // Codes handled here end in TypeChar and are not skipped, since the toolkit would insert the
    // character a second time. Codes from WXK_START on are special keys such as the arrows and go
    // to the toolkit.
    const int code = event.GetKeyCode();
    if (code == WXK_TAB || code == WXK_RETURN || code == WXK_BACK || code == 1 || code == 3 || code == 22 ||
        code == 24 || code == 26 || (code >= 32 && code < WXK_START)) {
        TypeChar(code, event.ControlDown());
        return;
    }
    event.Skip();
}

void TWxField::OnKeyDown(wxKeyEvent &event) {
    const int code = event.GetKeyCode();
    // In a combobox the Down key belongs to the drop-down. It is armed here, and the key-up
    // handler bound in the constructor opens it.
    if (combo_ && code == WXK_DOWN) {
        combo_->Arm();
        combo_->Refresh(false);
        return;
    }
    KeyDownCode(code, event.ShiftDown(), event.ControlDown());
    const bool handled = code == WXK_TAB || (template_.installed() && (code == WXK_LEFT || code == WXK_RIGHT ||
                                                                       code == WXK_HOME || code == WXK_END ||
                                                                       code == WXK_DELETE));
    // A key that is skipped goes on to become a character event, which OnChar then sees. Keys
    // already dealt with, and Enter in a one-line field, stop here.
    if (!handled && !(code == WXK_RETURN && !multiLine_)) event.Skip();
}

void TWxField::OnFocus(wxFocusEvent &event) {
    if (common_.host) common_.host->Notify(common_.item, kNotifyFocus);
    event.Skip();
    // A template field shows its own caret on entry; a text view selects nothing.
    if (template_.installed() || multiLine_) return;
    // True when the focus came neither from a mouse button nor from a key that set byKey_. In
    // those other cases the selection that results is the one the user asked for, and nothing is
    // put back.
    const bool own = !clicking_ && !byKey_;
    byKey_ = false;
    if (!own) return;
    // The selection is put back later, after the toolkit has finished its own focus handling. The
    // serial tells whether the request still counts: if this makes it 7 and a click raises it to 8
    // before the call runs, 7 is stale and the click's caret stays.
    pendingSerial_ = ++keptSerial_;
    CallAfter([this, serial = keptSerial_] {
        if (serial == pendingSerial_) pendingSerial_ = -1;
        if (serial != keptSerial_ || !HasFocus()) return;
        const long from = keptFrom_, to = keptTo_;
        wxTextCtrl::SetSelection(from, to);
        // A caret is brought into sight (a selection keeps the end the entry shows).
        if (from == to) ShowPosition(from);
    });
}

void TWxField::KeepSelection() {
    if (template_.installed() || multiLine_) return;
    for (const auto type : {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_LEFT_DCLICK})
        Bind(type, [this](wxMouseEvent &e) {
            e.Skip();
            clicking_ = true;
            // A click sets a caret of its own, so a restore that is still waiting must not
            // overwrite it.
            ++keptSerial_;
        });
    for (const auto type : {wxEVT_LEFT_UP, wxEVT_RIGHT_UP, wxEVT_MIDDLE_UP})
        Bind(type, [this](wxMouseEvent &e) {
            e.Skip();
            clicking_ = false;
        });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &e) {
        e.Skip();
        clicking_ = byKey_ = false;
        // (While the field's own is still to be put back, what shows is the toolkit's.)
        if (pendingSerial_ != keptSerial_) wxTextCtrl::GetSelection(&keptFrom_, &keptTo_);
        // No restore counts as waiting any more; should the delayed call still run, it also finds
        // the field without the focus and does nothing.
        pendingSerial_ = -1;
    });
}

void TWxField::OnMotion(wxMouseEvent &event) {
    common_.ShowHelp();
    if (common_.host)
        if (auto *note = dynamic_cast<TMsgTool *>(common_.host->MessageNote())) {
            const wxPoint p = ClientToScreen(event.GetPosition());
            note->Track(NoteEvent::MouseMove, common_.item, p.x, p.y);
        }
    event.Skip();
}


// ---- edge strips ----

namespace {

// A strip without text along one edge of an item: framed in black over the pane's
// colour, below every other child of the pane.  The boundary outline is made of four
// such strips one pixel thick, above every other child.
class TWxEdgeStrip : public TWxCompanion {
public:
    TWxEdgeStrip(wxWindow *parent, const wxRect &rect, uint32_t fill, uint32_t frame = kBlack)
        : TWxCompanion(parent, rect), fill_(fill), frame_(frame) {}
    void Paint(wxDC &dc) override {
        TWxCanvas canvas(dc);
        const wxSize s = GetClientSize();
        // A strip one pixel thick is covered by its frame, so the frame colour is what shows; the
        // fill appears from three pixels on.
        canvas.Rectangle(TRect{0, 0, s.x, s.y}, frame_, fill_ & 0xFFFFFFu);
    }

private:
    uint32_t fill_, frame_;
};

}  // namespace

// Works as PaintLabelWindow does, for strips: false for another kind of window or a null one, with
// nothing drawn.
bool PaintEdgeStrip(wxWindow *window, wxDC &dc) {
    auto *strip = dynamic_cast<TWxEdgeStrip *>(window);
    if (!strip) return false;
    strip->Paint(dc);
    return true;
}

// The offset is the strip's distance from the control's corner at creation. A strip at offset (-4,
// 0) goes to (116, 50) when its control moves to (120, 50).
void TControlCommon::FollowEdges(const wxPoint &controlAt) {
    for (EdgeStrip &e : edges)
        if (e.window) e.window->Move(controlAt + e.offset);
}

void TControlCommon::ShowEdges(bool shown) {
    for (EdgeStrip &e : edges)
        if (e.window) e.window->Show(shown);
}

void TControlCommon::DestroyEdges() {
    for (EdgeStrip &e : edges)
        if (e.window) e.window->Destroy();
    // Emptied so that a later call finds nothing left to destroy, move or show.
    edges.clear();
}

// ---- the factory ----

namespace {

void set_cursor(wxWindow *window, ControlCursor cursor) {
    window->SetCursor(wxCursor(cursor == ControlCursor::Text    ? wxCURSOR_IBEAM
                               : cursor == ControlCursor::Cross ? wxCURSOR_CROSS
                                                                : wxCURSOR_ARROW));
}

wxWindow *make_label(wxWindow *parent, TFormObject *item, const pwgui::Rect &r) {
    // Has to be tested before to_wx, which would turn an empty rectangle into a window of one
    // pixel.
    if (r.width <= 0 || r.height <= 0) return nullptr;
    auto *label = new TWxLabel(parent, item, to_wx(r));
    const bool hidden = item->visible == kVisibleOff || item->typeCode == FL_ITEM_SPACER;
    if (hidden) label->Hide();
    if (!item->IsActive()) label->Disable();
    return label;
}

}  // namespace

// Makes the window, label and strips for one item. Null without a report means the item needs no
// window or there is no parent for one; Unknown classes and tablets whose model fails are
// reported. The window is created first, the label and strips are hung on its TControlCommon next,
// and the enabled state, visibility and cursor come last.
std::unique_ptr<TItemControl> CreateItemControl(const TControlCreateArgs &args) {
    TFormObject *item = args.item;
    if (!item) return nullptr;
    const ControlClass cls = ControlClassOf(item);
    if (cls == ControlClass::None || cls == ControlClass::PaneBox) return nullptr;
    if (cls == ControlClass::Unknown) {
        ReportCreationFailure(item);
        return nullptr;
    }
    if (!args.parent) return nullptr;  // no windows on the logic side
    // Written into the item itself, so that code asking for its action later sees a link too.
    if (item->typeCode == FL_ITEM_BUTTON && item->actionKind == kActionNone) item->actionKind = kActionLink;
    // The floor of 12 is the one TWxPopup puts under its arrow width, which keeps the geometry and
    // the arrow to the same figure.
    const TControlGeometry g = ControlGeometry(item, std::max(12, wxSystemSettings::GetMetric(wxSYS_VSCROLL_X)));
    const wxRect rect = to_wx(g.control);
    std::unique_ptr<TItemControl> control;
    TControlCommon *common = nullptr;
    wxWindow *window = nullptr;
    switch (cls) {
    case ControlClass::Button: case ControlClass::Label: case ControlClass::ImageButton: {
        // Whether it is a label is decided by the item's type and not by its class, because a
        // label with an image arrives here as an ImageButton.
        auto *b = new TWxButton(args.parent, args, rect, item->typeCode == FL_ITEM_LABEL,
                                cls == ControlClass::ImageButton);
        common = &b->common();
        window = b;
        control.reset(b);
        break;
    }
    case ControlClass::StaticBox: case ControlClass::StaticLabel: case ControlClass::Line: {
        auto *s = new TWxStatic(args.parent, args, rect);
        common = &s->common();
        window = s;
        control.reset(s);
        break;
    }
    case ControlClass::Check: case ControlClass::Radio: {
        auto *c = new TWxCheck(args.parent, args, rect, cls == ControlClass::Radio);
        common = &c->common();
        window = c;
        control.reset(c);
        break;
    }
    case ControlClass::Popup: case ControlClass::ComboBox: {
        auto *p = new TWxPopup(args.parent, args, rect, cls == ControlClass::ComboBox);
        if (cls == ControlClass::ComboBox) {
            // The edit part is a sibling of the popup on the same parent, placed at its own
            // rectangle. It is always created with a single line and knows its popup, which it
            // arms and opens with the Down key.
            p->SetEdit(new TWxField(args.parent, args, to_wx(g.edit), false, p));
        }
        common = &p->common();
        window = p;
        control.reset(p);
        break;
    }
    case ControlClass::Field: {
        auto *f = new TWxField(args.parent, args, rect, FieldIsMultiLine(item));
        common = &f->common();
        window = f;
        control.reset(f);
        break;
    }
    case ControlClass::List: {
        auto *l = new TWxList(args.parent, args, rect);
        common = &l->common();
        window = l;
        control.reset(l);
        break;
    }
    case ControlClass::Tablet: {
        auto *t = new TWxTablet(args.parent, args, rect);
        // Tested before control takes the tablet, so the window has one owner at the time it is
        // destroyed and no label or strips exist yet.
        if (t->model()->status() != 0) {
            t->Destroy();
            ReportCreationFailure(item);
            return nullptr;
        }
        common = &t->common();
        window = t;
        control.reset(t);
        break;
    }
    default:
        ReportCreationFailure(item);
        return nullptr;
    }
    if (common && g.label.width > 0 && item->label.node && item->typeCode != FL_ITEM_SPACER)
        common->label = make_label(args.parent, item, g.label);
    if (common) {
        const uint32_t pane = args.host ? args.host->PaneBackground(item->state.inToolbar) : kWhite;
        const auto add_strip = [&](const pwgui::Rect &r, uint32_t fill, uint32_t frame, bool top) {
            // Edges the item does not have come as empty rectangles and get no window; to_wx would
            // make them one pixel big.
            if (r.width <= 0 || r.height <= 0) return;
            auto *strip = new TWxEdgeStrip(args.parent, to_wx(r), fill, frame);
            if (top)
                strip->Raise();
            else
                strip->Lower();
            if (item->visible == kVisibleOff) strip->Hide();
            // The offset is taken from the control's own rectangle, since FollowEdges adds it to
            // the control's position.
            common->edges.push_back(TControlCommon::EdgeStrip{strip, wxPoint(r.x - rect.x, r.y - rect.y)});
        };
        for (const pwgui::Rect &edge : g.edges) add_strip(edge, pane, kBlack, false);
        // The boundary check: an outline from 10 pixels above the item, on top of it.
        if (item->viewer && item->viewer->Prefs().boundaryCheck) {
            const pwgui::Rect o = BoundaryOutline(item);
            // Four thin windows and not one framed one, so that the item inside stays visible and
            // can be clicked. For an outline at (10, 20) of 100 by 40, the right strip is at x =
            // 109 and the bottom one at y = 59, both just inside it.
            add_strip(pwgui::Rect{o.x, o.y, o.width, 1}, kDarkGrey, kDarkGrey, true);
            add_strip(pwgui::Rect{o.x, o.y, 1, o.height}, kDarkGrey, kDarkGrey, true);
            add_strip(pwgui::Rect{o.x + o.width - 1, o.y, 1, o.height}, kDarkGrey, kDarkGrey, true);
            add_strip(pwgui::Rect{o.x, o.y + o.height - 1, o.width, 1}, kDarkGrey, kDarkGrey, true);
        }
    }
    if (!item->IsActive()) window->Disable();
    if (item->visible == kVisibleOff) window->Hide();
    set_cursor(window, CursorOfControl(cls));
    if (auto *p = dynamic_cast<TWxPopup *>(window); p && p->edit()) set_cursor(p->edit(), ControlCursor::Text);
    return control;
}

// Has to run before items are given windows through the registered factory. It hooks in three
// things: the function above, the items' actions and the maker of the message note.
void RegisterItemControls() {
    RegisterItemControlFactory(&CreateItemControl);
    RegisterItemActions(&FormItemActions());
    RegisterMessageNoteFactory(&MakeWxMessageNote);
}

int TWxField::SpellCheck(bool selectionOnly) {
    // The check dialog is a part above the controls: it registered itself with the
    // viewers' surroundings at start-up, and without it there is no spell check.  The
    // dialog belongs to the viewer's window, not to the pane.
    TViewerDialogs *dialogs = InstalledViewerDialogs();
    return dialogs ? dialogs->SpellCheckText(wxGetTopLevelParent(this), this, selectionOnly, {}) : 0;
}

// A popup without an edit part has no text to check and answers 0, as the field does when no
// dialogs are installed.
int TWxPopup::SpellCheck(bool selectionOnly) {
    auto *field = dynamic_cast<TWxField *>(edit_.get());
    return field ? field->SpellCheck(selectionOnly) : 0;
}

}  // namespace tessform
