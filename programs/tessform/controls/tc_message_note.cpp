// The note window's logic: its error, help and signed lists, what an event shows and
// where the window goes.  An item is in the error list at most once and leaves every
// list when it goes away (Forget), so the note never shows a text of a dead item.
#include "tessform/controls/tc_message_note.h"

#include <algorithm>

#include "pw_text_layout.h"
#include "pws_stubs.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_form_object.h"

namespace tessform {
namespace {

constexpr unsigned kMeasureFlags = pwgui::kTextWordBreak | pwgui::kTextNoPrefix;

}  // namespace

std::string StatusLine(const std::string &text) {
    std::string line = text;
    for (char &c : line)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') c = ' ';
    return line;
}

bool TMsgTool::HasError(TFormObject *item) const {
    return item && std::find(errorItems_.begin(), errorItems_.end(), item) != errorItems_.end();
}

void TMsgTool::AddItem(TFormObject *item) {
    if (!item) return;
    // A listed item is not listed twice, but its note still shows again (Tab on a
    // mandatory field left empty since the page opened).
    if (!HasError(item)) {
        // An emptied entry is used again: the last one.
        auto empty = std::find(errorItems_.rbegin(), errorItems_.rend(), nullptr);
        if (empty != errorItems_.rend())
            *empty = item;
        else
            errorItems_.push_back(item);
        ++errorLive_;
    }
    shownItem_ = nullptr;
    pwgui::Rect rect;
    if (surface_ && surface_->ItemScreenRect(item, &rect)) Update(NoteEvent::SetFocus, item);
}

void TMsgTool::RemoveItem(TFormObject *item) {
    if (!item) return;
    auto it = std::find(errorItems_.begin(), errorItems_.end(), item);
    if (it == errorItems_.end()) return;
    Hide();
    *it = nullptr;
    errorLive_ = std::max(0, errorLive_ - 1);
    // The corrected item's error leaves the status bar with its note.
    if (item == errorItem_) {
        errorFound_ = false;
        errorItem_ = nullptr;
        SetStatusLine(std::string());
    }
}

void TMsgTool::SetStatusLine(const std::string &line) {
    if (!surface_) return;
    if (!line.empty())
        surface_->StatusText(line);
    else if (!statusLine_.empty())
        surface_->ClearStatusText(statusLine_);
    statusLine_ = line;
}

void TMsgTool::Forget(TFormObject *item) {
    RemoveItem(item);
    signedItems_.erase(std::remove(signedItems_.begin(), signedItems_.end(), item), signedItems_.end());
    helpItems_.erase(std::remove(helpItems_.begin(), helpItems_.end(), item), helpItems_.end());
    if (shownItem_ == item) shownItem_ = nullptr;
    if (signedItem_ == item) signedItem_ = nullptr;
    if (helpItem_ == item) helpItem_ = nullptr;
    if (errorItem_ == item) errorItem_ = nullptr;
}

void TMsgTool::RebuildSignedList(const std::vector<TFormObject *> &toolbar, const std::vector<TFormObject *> &page) {
    signedItems_.clear();
    for (const std::vector<TFormObject *> *pane : {&toolbar, &page})
        for (TFormObject *item : *pane) {
            if (!item || !item->itemNode) continue;
            PWSObject *value = item->valueNode;
            if (UFLGetSigLockCount(item->itemNode) > 0 || (value && UFLGetSigLockCount(value) > 0))
                signedItems_.push_back(item);
        }
}

void TMsgTool::Hide() {
    if (shown_ && surface_) surface_->ShowWindow(false);
    shown_ = false;
}

void TMsgTool::FocusMoved(TFormObject *from, TFormObject *to) {
    (void)from;
    if (to) Track(NoteEvent::SetFocus, to);
}

void TMsgTool::ViewerLostFocus() { Track(NoteEvent::KillFocus, nullptr); }

void TMsgTool::Track(NoteEvent event, TFormObject *item, int screenX, int screenY) {
    if (!enabled_ || !surface_) return;
    if (event == NoteEvent::MouseMove) {
        // Pointer jitter of one pixel is no move.
        if (lastX_ < 0 && lastY_ < 0) {
            lastX_ = screenX;
            lastY_ = screenY;
            return;
        }
        if (std::abs(screenX - lastX_) < 2 && std::abs(screenY - lastY_) < 2) return;
        lastX_ = screenX;
        lastY_ = screenY;
    }
    Update(event, item);
}

bool TMsgTool::Usable(TFormObject *entry, TFormObject *item) {
    if (!entry || entry != item) return false;
    if (entry->typeCode == FL_ITEM_SPACER || entry->visible == kVisibleOff) return false;
    pwgui::Rect rect;
    return surface_->ItemScreenRect(entry, &rect);
}

bool TMsgTool::ShowsWhenSigned(TFormObject *item) const {
    switch (item->typeCode) {
    case FL_ITEM_CHECK: case FL_ITEM_COMBOBOX: case FL_ITEM_FIELD: case FL_ITEM_LIST: case FL_ITEM_POPUP:
    case FL_ITEM_RADIO:
        return true;
    case FL_ITEM_BUTTON:
        // select, enclose, remove and signature buttons
        return item->actionKind == kActionSelect || item->actionKind == kActionEnclose || item->actionKind == kActionRemove ||
               item->actionKind == kActionSignature;
    default:
        return false;
    }
}

void TMsgTool::Update(NoteEvent event, TFormObject *item) {
    signedItem_ = helpItem_ = errorItem_ = nullptr;
    errorFound_ = false;
    for (TFormObject *entry : signedItems_)
        if (Usable(entry, item)) {
            signedItem_ = entry;
            signedText_ = kSignedNote;
            break;
        }
    // Help: listed help items, or any item that read a help text of its own.
    bool helpListed = std::find(helpItems_.begin(), helpItems_.end(), item) != helpItems_.end();
    if (item && (helpListed || !item->helpText.empty()) && Usable(item, item) && !item->helpText.empty()) {
        helpItem_ = item;
        helpText_ = item->helpText;
    }
    for (TFormObject *entry : errorItems_)
        if (Usable(entry, item)) {
            errorItem_ = entry;
            errorFound_ = true;
            errorText_ = surface_->ErrorMessage(entry);
            if (errorText_.empty()) errorText_ = kInvalidEntry;
            break;
        }
    // The last of the three stays.  The status bar follows the item: an item with none
    // of the texts takes the note's line off the bar (a corrected value's error would
    // otherwise stay through Tab and Save).
    std::string line;
    if (signedItem_) line = StatusLine(signedText_);
    if (helpItem_ && helpMode_) line = StatusLine(helpText_);
    if (errorFound_ && errorLive_ > 0) line = StatusLine(errorText_);
    SetStatusLine(line);

    const bool errorShown = errorFound_ && !errorText_.empty() && errorLive_ > 0;
    const bool helpShown = helpItem_ && !helpText_.empty() && helpMode_;
    const bool signedShown = signedItem_ != nullptr;
    TFormObject *show = nullptr;
    if (errorShown || helpShown || signedShown) {
        show = errorFound_ ? errorItem_ : helpItem_ ? helpItem_ : signedItem_;
        if (event == NoteEvent::KillFocus) {
            Hide();
        } else {
            // The note is a window of the screen's own, not one that moves with the
            // viewer: a hidden note is placed again where its item is now (the viewer
            // may have moved, or been placed by a window manager, since it was placed).
            if (show != shownItem_ || !shown_) {
                Hide();
                pwgui::Rect rect;
                if (surface_->ItemScreenRect(show, &rect)) Place(rect);
            }
            const bool signedOnly = show == signedItem_ && !errorShown && !helpShown;
            if (signedOnly && !ShowsWhenSigned(show)) {
                Hide();
            } else if (enabled_) {
                surface_->ShowWindow(true);
                shown_ = true;
            }
        }
    } else {
        Hide();
    }
    shownItem_ = show;
}

bool TMsgTool::Layout(int L, int T, int R, int B, bool upper, bool leftSide, bool forced) {
    struct Piece {
        std::string text;
        uint32_t colour;
        int top, bottom, right;
        bool error;
    };
    std::vector<Piece> pieces;
    const bool errorShown = errorItem_ && !errorText_.empty() && errorLive_ > 0;
    const bool helpShown = helpItem_ && !helpText_.empty() && (helpMode_ || errorFound_);
    const bool signedShown = signedItem_ && !signedText_.empty();
    if (errorShown) pieces.push_back({errorText_, kNoteErrorText, 0, 0, 0, true});
    if (helpShown) pieces.push_back({helpText_, kNoteHelpText, 0, 0, 0, false});
    if (signedShown) pieces.push_back({signedText_, kNoteSignedText, 0, 0, 0, false});
    if (pieces.empty()) return true;
    pwgui::FontMetrics *metrics = surface_->Metrics();
    const pwgui::FontDesc font = surface_->Font();
    int y = T;
    int d = L;
    for (Piece &p : pieces) {
        pwgui::TextLayout layout;
        const pwgui::Rect box{L, y, std::max(0, R - L), std::max(0, B - y)};
        if (!metrics || !pwgui::LayoutText(*metrics, font, p.text, box, kMeasureFlags | pwgui::kTextCalcRect, &layout))
            return false;
        p.top = y;
        p.bottom = y + layout.bounds.height;
        p.right = L + layout.bounds.width;
        if (!forced && p.bottom > B) return false;
        y = p.bottom;
        d = std::max(d, p.right);
    }
    int shift = leftSide ? R - d : 0;
    int textLeft = L + shift;
    d += shift;
    int top = T;
    int bottom = pieces.back().bottom;
    if (upper) {
        // The texts end at the bottom limit, and the error sits nearest the item.
        top = B + T - bottom;
        if (pieces.size() > 1 && pieces.front().error) {
            Piece error = pieces.front();
            const int h = error.bottom - error.top;
            int yy = T;
            for (size_t i = 1; i < pieces.size(); ++i) {
                const int ph = pieces[i].bottom - pieces[i].top;
                pieces[i].top = yy;
                pieces[i].bottom = yy + ph;
                yy += ph;
            }
            error.top = yy;
            error.bottom = yy + h;
            pieces.erase(pieces.begin());
            pieces.push_back(error);
        }
    }
    const int offset = top - T;  // screen y of a piece = its y + offset
    int winLeft = textLeft - 5;
    if (winLeft < 0) winLeft = 0;
    int winRight = d + 5;
    const int SW = surface_->ScreenWidth();
    if (winRight > SW) {
        winLeft = std::max(0, SW - (d - textLeft) - 10);
        winRight = SW;
        textLeft = winLeft + 5;
    }
    window_ = pwgui::Rect{winLeft, top, winRight - winLeft + 1, (pieces.back().bottom - T) + 3};
    painted_.clear();
    for (const Piece &p : pieces) {
        TNoteText t;
        t.rect = pwgui::Rect{textLeft - winLeft, p.top + offset - top, std::max(0, d - textLeft) + 1,
                             p.bottom - p.top};
        t.text = p.text;
        t.colour = p.colour;
        painted_.push_back(t);
    }
    return true;
}

void TMsgTool::Place(const pwgui::Rect &item) {
    const int SW = surface_->ScreenWidth(), SH = surface_->ScreenHeight();
    auto cx = [SW](int v) { return std::clamp(v, 0, SW); };
    auto cy = [SH](int v) { return std::clamp(v, 0, SH); };
    const int il = cx(item.x - 10), it = cy(item.y - 10), ir = cx(item.x + item.width + 10),
              ib = cy(item.y + item.height + 10);
    const pwgui::Rect v = surface_->ViewerScreenRect();
    struct Limits {
        int L, T, R, B;
    } limits[3] = {
        {cx(v.x + 10), cy(v.y), cx(v.x + v.width - 16 - 10), cy(v.y + v.height)},
        {cx(il - 200), cy(it - 200), cx(ir + 200), cy(ib + 200)},
        {0, 0, SW, SH},
    };
    struct Candidate {
        int L, T, R, B;
        bool upper, leftSide;
    };
    std::vector<Candidate> candidates;
    for (const Limits &l : limits) {
        candidates.push_back({il, ib, l.R, l.B, false, false});  // below-right
        candidates.push_back({il, l.T, l.R, it, true, false});   // above-right
        candidates.push_back({l.L, ib, ir, l.B, false, true});   // below-left
        candidates.push_back({l.L, l.T, ir, it, true, true});    // above-left
    }
    const Candidate *largest = nullptr;
    long long largestArea = -1;
    for (const Candidate &c : candidates) {
        if (c.R - c.L <= 200) continue;
        if (Layout(c.L, c.T, c.R, c.B, c.upper, c.leftSide, false)) {
            surface_->Place(window_);
            return;
        }
        const long long area = static_cast<long long>(c.R - c.L) * static_cast<long long>(c.B - c.T);
        if (area > largestArea) {
            largestArea = area;
            largest = &c;
        }
    }
    const Candidate &use = largest ? *largest : candidates.back();
    Layout(use.L, use.T, use.R, use.B, use.upper, use.leftSide, true);
    surface_->Place(window_);
}

}  // namespace tessform
