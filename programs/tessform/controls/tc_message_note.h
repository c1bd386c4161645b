/*
 * tc_message_note.h - the note window every viewer owns (TMsgTool): next to the item
 * under the pointer or the item with the focus it shows up to three texts, the error
 * of an item whose value failed its check (nearest the item), the item's help (in
 * help mode, or together with an error) and the note that a signature-locked item
 * cannot be changed.  It never takes input and copies its message into the main
 * frame's status bar.
 *
 * This is the note's logic: its three lists, which texts an event shows, where the
 * window goes (twelve candidate corners around the item) and what it paints.  The
 * window itself is reached through TNoteSurface (a wx popup in the program, a
 * recording double in tests).
 */
#ifndef TC_MESSAGE_NOTE_H
#define TC_MESSAGE_NOTE_H

#include <cstdint>
#include <string>
#include <vector>

#include "pw_gui.h"
#include "tessform/render/tr_control.h"

namespace tessform {

constexpr const char *kSignedNote = "This item is digitally signed and cannot be altered";
constexpr const char *kInvalidEntry = "This entry is invalid. Please try again.";

/* The note's colours (0x00BBGGRR). */
constexpr uint32_t kNoteBackground = 0x80FFFFu;  // light yellow, whatever the desktop's theme
constexpr uint32_t kNoteErrorText = 0x0000FFu;
constexpr uint32_t kNoteHelpText = 0x000000u;
constexpr uint32_t kNoteSignedText = 0xFF0000u;

/* What the note asks of its window, the screen and the viewer. */
class TNoteSurface {
public:
    virtual ~TNoteSurface() = default;
    /* The item's rectangle on the screen (its control window, or its layout through
     * its pane); false when the item has no control window or is not visible. */
    virtual bool ItemScreenRect(TFormObject *item, pwgui::Rect *rect) = 0;
    virtual pwgui::Rect ViewerScreenRect() = 0;
    /* The screen's width and usable height. */
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    /* Measures with the note window's font. */
    virtual pwgui::FontMetrics *Metrics() = 0;
    virtual pwgui::FontDesc Font() = 0;
    /* The window: moved, shown without activation, hidden, repainted. */
    virtual void Place(const pwgui::Rect &window) = 0;
    virtual void ShowWindow(bool shown) = 0;
    /* The main frame's status bar (nothing when there is none). */
    virtual void StatusText(const std::string &line) = 0;
    /* Empties the status bar when it still shows line (the note's own last line; a
     * text another part of the program put there since stays). */
    virtual void ClearStatusText(const std::string &line) {
        (void)line;
        StatusText(std::string());
    }
    /* The check record's message of an item ("" for none). */
    virtual std::string ErrorMessage(TFormObject *item) = 0;
};

/* One text as painted, in window coordinates. */
struct TNoteText {
    pwgui::Rect rect;
    std::string text;
    uint32_t colour = 0;
};

/* The events the note follows. */
enum class NoteEvent { SetFocus, KillFocus, MouseMove };

class TMsgTool : public TMessageNote {
public:
    explicit TMsgTool(TNoteSurface *surface) : surface_(surface) {}

    // TMessageNote
    void Enable(bool enabled) override { enabled_ = enabled; }
    void AddError(TFormObject *item) override { AddItem(item); }
    void RemoveError(TFormObject *item) override { RemoveItem(item); }
    bool HasError(TFormObject *item) const override;
    void FocusMoved(TFormObject *from, TFormObject *to) override;
    void ViewerLostFocus() override;
    void PointerMoved(TFormObject *item, int screenX, int screenY) override {
        Track(NoteEvent::MouseMove, item, screenX, screenY);
    }
    void Hide() override;
    void ShowHelp(bool on) override { helpMode_ = on; }
    void SetSignedItems(const std::vector<TFormObject *> &items) override { signedItems_ = items; }
    void Forget(TFormObject *item) override;

    void AddItem(TFormObject *item);
    void RemoveItem(TFormObject *item);
    /* Items with a help option (appended as they read their options; a help text
     * counts only when it is not empty). */
    void AddHelpItem(TFormObject *item) { helpItems_.push_back(item); }
    /* Every signature-locked item of both panes, toolbar first. */
    void RebuildSignedList(const std::vector<TFormObject *> &toolbar, const std::vector<TFormObject *> &page);

    /* The viewer's events: a focus change to (or from) item's control, or the pointer
     * at a screen point over item (none: over no item). */
    void Track(NoteEvent event, TFormObject *item, int screenX = 0, int screenY = 0);

    /* What the window shows now: its rectangle and texts (empty while hidden). */
    bool shown() const { return shown_; }
    const pwgui::Rect &windowRect() const { return window_; }
    const std::vector<TNoteText> &texts() const { return painted_; }
    TFormObject *shownItem() const { return shownItem_; }
    int errorLive() const { return errorLive_; }
    int errorSlots() const { return static_cast<int>(errorItems_.size()); }
    bool enabled() const { return enabled_; }
    bool helpMode() const { return helpMode_; }

    /* The window's place for the item rectangle and the texts wanted (the texts
     * measured into texts()); exposed for the placement table. */
    void Place(const pwgui::Rect &item);

private:
    void Update(NoteEvent event, TFormObject *item);
    bool Usable(TFormObject *entry, TFormObject *item);
    bool ShowsWhenSigned(TFormObject *item) const;
    // One candidate (limits L, T, R, B): false when the texts do not fit (unforced).
    bool Layout(int left, int top, int right, int bottom, bool upper, bool leftSide, bool forced);

    TNoteSurface *surface_;
    std::vector<TFormObject *> signedItems_, helpItems_, errorItems_;
    int errorLive_ = 0;
    std::string signedText_, helpText_, errorText_;
    TFormObject *signedItem_ = nullptr, *helpItem_ = nullptr, *errorItem_ = nullptr, *shownItem_ = nullptr;
    bool enabled_ = false, helpMode_ = false, errorFound_ = false;
    int lastX_ = -1, lastY_ = -1;
    bool shown_ = false;
    // The line the note last put on the status bar ("" when it has none there).
    std::string statusLine_;
    void SetStatusLine(const std::string &line);
    pwgui::Rect window_;
    std::vector<TNoteText> painted_;
};

/* A line for the status bar: every white-space character becomes a space. */
std::string StatusLine(const std::string &text);

}  // namespace tessform

#endif
