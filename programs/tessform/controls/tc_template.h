/*
 * tc_template.h - the template edit of fields whose format has an input template
 * (a telephone number with fixed brackets and a dash): the template's literal
 * characters are always shown and can never be typed over or deleted, the user types
 * only into the placeholder positions, typing overwrites, and the caret skips the
 * literals.
 *
 * Template syntax: '?' is a placeholder for one typed character; a backslash makes
 * the next template character a literal (a backslash at the very end ends the
 * template); every other character is a literal.
 *
 * The model holds the typed characters ("values"), the text shown and the selection;
 * a keystroke is carried out in two halves around an edit of the bare values, as an
 * edit control would edit them (overwrite, deletion, selection, caret moves), so the
 * same rules hold on the screen (the wxTextCtrl adaptor) and in tests.  All
 * positions are byte offsets; templates and values are single-byte texts here.
 */
#ifndef TC_TEMPLATE_H
#define TC_TEMPLATE_H

#include <cstdint>
#include <string>

namespace tessform {

/* Keys the template edit handles itself (the codes of the key-down messages). */
enum TemplateKey : int {
    kKeyBackspace = 0x08,
    kKeyEnd = 0x23,
    kKeyHome = 0x24,
    kKeyLeft = 0x25,
    kKeyRight = 0x27,
    kKeyDelete = 0x2E,
};

class TTemplateModel {
public:
    /* The marker byte that stands for a placeholder in the mask. */
    static constexpr char kMarker = '\x01';

    /* Install a template over the text the window shows now.  false (nothing
     * installed) without a template or without a placeholder. */
    bool Install(const std::string &templateText, const std::string &windowText);
    bool installed() const { return installed_; }
    void Remove();

    /* The text the window shows: the mask with the markers replaced by the values
     * in order, a space for each placeholder past their end. */
    const std::string &display() const { return display_; }
    const std::string &values() const { return values_; }
    const std::string &mask() const { return mask_; }
    int placeholderCount() const { return placeholderCount_; }
    int selStart() const { return selStart_; }
    int selEnd() const { return selEnd_; }
    /* Where the caret should be shown as a block (an empty selection). */
    bool BlockCaret() const { return selStart_ == selEnd_; }

    /* True when the display position holds a literal. */
    bool IsLiteral(int position) const;

    /* Keystrokes.  A typed character (32 to 255) overwrites the value at the caret;
     * character 8 deletes before the caret.  A key down of the keys above moves or
     * deletes.  A paste inserts text at the caret, cut at the number of placeholders.
     * Each answers true when the display or the selection changed. */
    bool Char(unsigned char ch);
    bool KeyDown(int key, bool shift = false);
    bool Paste(const std::string &text);
    /* Put the selection where the user put it (a click), then keep it off the literals;
     * a caret goes no further than the end of the values typed. */
    void Select(int start, int end);

    /* The values (GetTemplateValues: at most size - 1 characters). */
    std::string GetTemplateValues(size_t size = SIZE_MAX) const;
    /* Replace the values (at most placeholderCount characters) and the display. */
    void SetTemplateValues(const std::string &values);
    /* The formatted text of a values text: the template with each placeholder
     * replaced by the next value character, ending at the first placeholder left
     * without one; escapes resolved. */
    std::string ExpandTemplate(const std::string &values) const;
    /* The formatted text of the values held. */
    std::string GetFormattedValues() const { return ExpandTemplate(values_); }
    /* Take the values out of a formatted text and set them. */
    void SetFormattedText(const std::string &text);

    /* The colour of the block caret over a background (0x00BBGGRR): white over a
     * dark background, else the background itself (a caret inverts what is under it,
     * so a light background shows a dark block). */
    static uint32_t BlockCaretColour(uint32_t background);

private:
    void BuildDisplay();
    void MoveOffLiterals(bool leftArrow);
    int LastPlaceholderEnd() const;
    // Where the value of this index shows (past the last placeholder for the index
    // after the last).
    int DisplayPosition(int valueIndex) const;
    // The two halves of a keystroke: the bare values text and the selection in it.
    // (start and end clamped to the bare text)
    void StripLiterals(std::string *bare, int *start, int *end) const;
    bool Differs(const TTemplateModel &before) const;
    void PutBackLiterals(const std::string &bare, int start, int end, bool leftArrow);

    bool installed_ = false;
    std::string template_;
    std::string mask_;
    std::string values_;
    std::string display_;
    int placeholderCount_ = 0;
    int selStart_ = 0, selEnd_ = 0;
};

}  // namespace tessform

#endif
