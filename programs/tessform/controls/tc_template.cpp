// The template edit: a keystroke is carried out on the bare typed values and the shown
// text is made again from the template, so the template's literal characters are never
// typed over or deleted and the caret never rests on one.
#include "tessform/controls/tc_template.h"

#include <algorithm>

namespace tessform {

// Drops any earlier template first, so a failed call leaves the model uninstalled. Escapes are
// resolved into mask_, which has one byte for each shown position, while template_ keeps the
// original syntax for ExpandTemplate and SetFormattedText.
bool TTemplateModel::Install(const std::string &templateText, const std::string &windowText) {
    Remove();
    if (templateText.empty()) return false;
    template_ = templateText;
    for (size_t i = 0; i < templateText.size(); ++i) {
        const char c = templateText[i];
        if (c == '\\') {
            if (i + 1 >= templateText.size()) break;  // a backslash at the very end ends the template
            mask_ += templateText[++i];
        } else if (c == '?') {
            mask_ += kMarker;
            ++placeholderCount_;
        } else {
            mask_ += c;
        }
    }
    if (placeholderCount_ == 0) {
        Remove();
        return false;
    }
    installed_ = true;
    // Fit the window's text to the mask: its characters at placeholders become the
    // values, missing literals are put in, what lies beyond the mask is cut.
    std::string text = windowText.substr(0, mask_.size());
    for (size_t i = 0; i < mask_.size(); ++i) {
        if (mask_[i] == kMarker) {
            if (i < text.size())
                values_ += text[i];
            else
                text += ' ';
        } else if (i >= text.size() || text[i] != mask_[i]) {
            text.insert(i, 1, mask_[i]);
        }
    }
    if (static_cast<int>(values_.size()) > placeholderCount_) values_.resize(static_cast<size_t>(placeholderCount_));
    // Inserted literals push the window's text to the right, so it can be longer than the mask
    // again.
    text.resize(mask_.size());
    display_ = text;
    selStart_ = selEnd_ = 0;
    MoveOffLiterals(false);
    return true;
}

void TTemplateModel::Remove() {
    installed_ = false;
    template_.clear();
    mask_.clear();
    values_.clear();
    display_.clear();
    placeholderCount_ = 0;
    selStart_ = selEnd_ = 0;
}

// Positions outside the mask are not literals; the loops that step over literals rely on this to
// stop at the end.
bool TTemplateModel::IsLiteral(int position) const {
    return position >= 0 && position < static_cast<int>(mask_.size()) && mask_[static_cast<size_t>(position)] != kMarker;
}

// The furthest position a caret may take when moved right. Literals after the last placeholder lie
// beyond it.
int TTemplateModel::LastPlaceholderEnd() const {
    for (int i = static_cast<int>(mask_.size()) - 1; i >= 0; --i)
        if (mask_[static_cast<size_t>(i)] == kMarker) return i + 1;
    return 0;
}

void TTemplateModel::BuildDisplay() {
    display_.clear();
    size_t next = 0;
    for (char m : mask_) {
        if (m == kMarker)
            display_ += next < values_.size() ? values_[next++] : ' ';
        else
            display_ += m;
    }
}

// Moves both ends of the selection to a placeholder, in the direction of travel. In (12)-3 a
// position on the dash goes left to 2 for the left arrow and right to 5 otherwise.
void TTemplateModel::MoveOffLiterals(bool leftArrow) {
    auto move = [this, leftArrow](int pos) {
        if (leftArrow) {
            while (pos > 0 && IsLiteral(pos)) --pos;
            // Only literals lie to the left, so turn round and take the first placeholder.
            if (pos == 0 && IsLiteral(0))
                while (IsLiteral(pos)) ++pos;
            return pos;
        }
        while (IsLiteral(pos)) ++pos;
        // Trailing literals would carry the caret past the end; it is brought back to just after
        // the last placeholder.
        return std::min(pos, LastPlaceholderEnd());
    };
    selStart_ = move(selStart_);
    selEnd_ = move(selEnd_);
}

// First half of a keystroke: each literal before a selection end moves that end one place back. In
// (12)-3 the position 5 has three literals before it and becomes index 2 in 123.
void TTemplateModel::StripLiterals(std::string *bare, int *start, int *end) const {
    *start = selStart_;
    *end = selEnd_;
    bare->clear();
    for (int i = 0; i < static_cast<int>(display_.size()); ++i) {
        if (IsLiteral(i)) {
            if (i < selStart_) --*start;
            if (i < selEnd_) --*end;
        } else {
            *bare += display_[static_cast<size_t>(i)];
        }
    }
    // The keystroke works on the values typed so far: the blanks of the placeholders
    // past them are no text to put a caret in (a click past the last value types at
    // its end).
    bare->resize(values_.size());
    const int length = static_cast<int>(bare->size());
    *start = std::clamp(*start, 0, length);
    *end = std::clamp(*end, *start, length);
}

// Counts placeholders until the wanted index: in (12)-3 index 2 is at position 5, and index 3,
// past the last, gives 6.
int TTemplateModel::DisplayPosition(int valueIndex) const {
    int seen = 0;
    for (int i = 0; i < static_cast<int>(mask_.size()); ++i)
        if (mask_[static_cast<size_t>(i)] == kMarker && seen++ == valueIndex) return i;
    return LastPlaceholderEnd();
}

// Second half of a keystroke: rebuilds the shown text and turns start and end from value indices
// into display positions. The text may arrive longer than the placeholders can hold; the surplus
// is cut here, so callers need not check.
void TTemplateModel::PutBackLiterals(const std::string &bare, int start, int end, bool leftArrow) {
    values_ = bare.substr(0, static_cast<size_t>(placeholderCount_));
    std::string text = values_;
    // The blanks that stand for unfilled placeholders are not typed values: the
    // values end with the last character typed, so a check sees what was entered.
    while (!values_.empty() && values_.back() == ' ') values_.pop_back();
    for (int i = 0; i < static_cast<int>(mask_.size()); ++i) {
        if (mask_[static_cast<size_t>(i)] != kMarker) {
            text.insert(std::min(static_cast<size_t>(i), text.size()), 1, mask_[static_cast<size_t>(i)]);
            // Comparing with >= carries a caret that stands at a literal past it. For 123 and
            // start 2, the literals at 0, 3 and 4 move it to 3, 4 and 5, the place of the 3.
            if (start >= i) ++start;
            if (end >= i) ++end;
        } else if (i >= static_cast<int>(text.size())) {
            text += ' ';
        }
    }
    display_ = text;
    const int length = static_cast<int>(display_.size());
    selStart_ = std::clamp(start, 0, length);
    selEnd_ = std::clamp(end, 0, length);
    if (selEnd_ < selStart_) std::swap(selStart_, selEnd_);
    MoveOffLiterals(leftArrow);
}

// Compares what the user can see, the text and the selection, and not the values.
bool TTemplateModel::Differs(const TTemplateModel &before) const {
    return display_ != before.display_ || selStart_ != before.selStart_ || selEnd_ != before.selEnd_;
}

// Backspace arrives here as character 8, not through KeyDown. Deleting closes the gap, so later
// values move up across the literals.
bool TTemplateModel::Char(unsigned char ch) {
    if (!installed_) return false;
    if (ch != 8 && ch < 32) return false;
    const TTemplateModel before = *this;
    std::string bare;
    int s = 0, e = 0;
    StripLiterals(&bare, &s, &e);
    const int length = static_cast<int>(bare.size());
    if (ch == 8) {
        if (s == e) {
            if (s > 0) bare.erase(static_cast<size_t>(--s), 1);
        } else {
            bare.erase(static_cast<size_t>(s), static_cast<size_t>(e - s));
        }
        e = s;
    } else {
        // Selects the value at the caret so that it is replaced: 9 typed at index 1 of 123 gives
        // 193. At the end of the values nothing is selected and the character is added;
        // PutBackLiterals cuts it if the placeholders are full.
        if (s == e) e = std::min(s + 1, length);  // typing overwrites
        bare.replace(static_cast<size_t>(s), static_cast<size_t>(e - s), 1, static_cast<char>(ch));
        e = ++s;
    }
    PutBackLiterals(bare, s, e, false);
    return Differs(before);
}

// Keys other than these five, kKeyBackspace among them, are answered with false and change
// nothing.
bool TTemplateModel::KeyDown(int key, bool shift) {
    if (!installed_) return false;
    if (key != kKeyDelete && key != kKeyLeft && key != kKeyRight && key != kKeyHome && key != kKeyEnd) return false;
    const TTemplateModel before = *this;
    std::string bare;
    int s = 0, e = 0;
    StripLiterals(&bare, &s, &e);
    const int length = static_cast<int>(bare.size());
    switch (key) {
    case kKeyDelete:
        if (s == e) {
            if (s < length) bare.erase(static_cast<size_t>(s), 1);
        } else {
            bare.erase(static_cast<size_t>(s), static_cast<size_t>(e - s));
        }
        e = s;
        break;
    case kKeyLeft:
        // With shift just the end moves, and no further than the start. Without shift a selection
        // collapses to its start; the right arrow collapses it to its end.
        if (shift)
            e = std::max(s, e - 1);
        else
            e = s = (s == e ? std::max(0, s - 1) : s);
        break;
    case kKeyRight:
        if (shift)
            e = std::min(length, e + 1);
        else
            s = e = (s == e ? std::min(length, e + 1) : e);
        break;
    case kKeyHome:
        // The order counts: the old start becomes the end before the start goes to 0.
        if (shift)
            e = s, s = 0;
        else
            s = e = 0;
        break;
    case kKeyEnd:
        if (shift)
            e = length;
        else
            s = e = length;
        break;
    default:
        break;
    }
    PutBackLiterals(bare, s, e, key == kKeyLeft);
    // Delete is reported as true even when there was nothing to remove.
    return Differs(before) || key == kKeyDelete;
}

// Unlike Char, this answers by the shown text alone, so a paste that just moves the caret gives
// false.
bool TTemplateModel::Paste(const std::string &text) {
    if (!installed_) return false;
    const std::string before = display_;
    std::string bare;
    int s = 0, e = 0;
    StripLiterals(&bare, &s, &e);
    const int length = static_cast<int>(bare.size());
    // Only as much as the placeholders can hold is ever taken from the clipboard.
    std::string piece;
    for (char c : text) {
        if (static_cast<int>(piece.size()) >= placeholderCount_) break;
        // Control characters such as line breaks are dropped and do not count towards the limit.
        // The cast keeps bytes from 128 up, which could be negative as char.
        if (static_cast<unsigned char>(c) >= 32) piece += c;
    }
    // Pasting overwrites as typing does.
    if (s == e) e = std::min(s + static_cast<int>(piece.size()), length);
    // Pasting 4567 at index 1 of 123 takes 456, gives 1456 and is then cut to 145, with the caret
    // held at 3.
    bare.replace(static_cast<size_t>(s), static_cast<size_t>(e - s), piece);
    s = e = std::min(s + static_cast<int>(piece.size()), placeholderCount_);
    PutBackLiterals(bare, s, e, false);
    return display_ != before;
}

// The ends may come in either order. A real selection may cover literals and is left as given;
// just a caret is moved.
void TTemplateModel::Select(int start, int end) {
    const int length = static_cast<int>(display_.size());
    selStart_ = std::clamp(std::min(start, end), 0, length);
    selEnd_ = std::clamp(std::max(start, end), 0, length);
    if (selStart_ == selEnd_) {
        MoveOffLiterals(false);
        // The caret goes no further than the end of what is typed, where the next
        // character typed goes.
        selStart_ = std::min(selStart_, DisplayPosition(static_cast<int>(values_.size())));
        selEnd_ = selStart_;
    }
}

// size counts a terminator, as for a C buffer, so 1 gives an empty text. Testing for 0 first keeps
// size - 1 from wrapping round.
std::string TTemplateModel::GetTemplateValues(size_t size) const {
    if (!installed_ || size == 0) return std::string();
    return values_.substr(0, std::min(values_.size(), size - 1));
}

// Keeps the selection where it was, apart from moving its start off literals and holding both ends
// within the text. Trailing blanks stay in the values here, whereas PutBackLiterals strips them.
void TTemplateModel::SetTemplateValues(const std::string &values) {
    if (!installed_) return;
    values_ = values.substr(0, static_cast<size_t>(placeholderCount_));
    BuildDisplay();
    while (IsLiteral(selStart_)) ++selStart_;
    selStart_ = std::min(selStart_, static_cast<int>(display_.size()));
    if (selEnd_ < selStart_) selEnd_ = selStart_;
    selEnd_ = std::min(selEnd_, static_cast<int>(display_.size()));
}

std::string TTemplateModel::ExpandTemplate(const std::string &values) const {
    if (!installed_) return std::string();
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < template_.size(); ++i) {
        const char c = template_[i];
        if (c == '\\') {
            if (i + 1 >= template_.size()) break;
            out += template_[++i];
        } else if (c == '?') {
            if (next >= values.size()) break;
            out += values[next++];
        } else {
            out += c;
        }
    }
    return out;
}

// Walks the template and the text side by side. Literal positions are skipped without comparing
// them, so the text must contain the literals: (12)-3 gives 123. A short text ends the walk early.
void TTemplateModel::SetFormattedText(const std::string &text) {
    if (!installed_) return;
    std::string values;
    size_t t = 0;
    for (size_t i = 0; i < template_.size() && t < text.size(); ++i) {
        const char c = template_[i];
        if (c == '?') {
            values += text[t++];
        } else if (c == '\\') {
            if (i + 1 >= template_.size()) break;
            ++i;
            ++t;
        } else {
            ++t;
        }
    }
    SetTemplateValues(values);
}

// Converts to luminance and two colour differences and measures the distance from black. Grey 127
// is below the limit and gets white; grey 128 is returned unchanged. Strong colours count as light
// too: pure blue has a luminance of about 29 but a colour difference of 127.5, which takes it over
// the limit.
uint32_t TTemplateModel::BlockCaretColour(uint32_t background) {
    const double r = background & 0xFF, g = (background >> 8) & 0xFF, b = (background >> 16) & 0xFF;
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    const double cb = -0.16874 * r - 0.33126 * g + 0.5 * b;
    const double cr = 0.5 * r - 0.41869 * g - 0.08131 * b;
    const double limit = 127.99999999999999;
    if (y * y + cb * cb + cr * cr < limit * limit) return 0x00FFFFFFu;
    return background & 0x00FFFFFFu;
}

}  // namespace tessform
