/*
 * pw_gui_doubles.cpp - the scripted stand-ins of the window services (see
 * pw_gui_doubles.h).  They take the place of wxWidgets only in tests, where a test
 * sets them up before the logic it drives asks for a service.
 */
#include "pw_gui_doubles.h"

namespace pwgui {

// The call is recorded before an answer is picked, so shown() also lists boxes that got the
// default answer. A scripted answer is returned without being checked against buttons.
Answer ScriptedMessageBox::Show(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) {
    shown_.push_back(Shown{std::string(text), std::string(caption), buttons, icon});
    if (!answers_.empty()) {
        Answer a = answers_.front();
        answers_.pop_front();
        return a;
    }
    switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Answer::Yes;
    case Buttons::RetryCancel:
        return Answer::Retry;
    default:
        return Answer::Ok;
    }
}

// Divisions truncate: at h = 10 an 'i' is 3, a space 2, an 'a' 5, or 6 in bold. It sees single
// bytes, so a two-byte UTF-8 character counts as two default ones.
int RuleFontMetrics::CharWidth(int h, bool bold, char c) {
    int w;
    switch (c) {
    case 'W':
    case 'M':
        w = h;
        break;
    case 'i':
    case 'l':
    case 'j':
    case 'I':
    case '.':
        w = h / 3;
        break;
    case ' ':
        w = h / 4;
        break;
    default:
        w = h / 2;
    }
    return w + (bold ? 1 : 0);
}

bool RuleFontMetrics::CanMake(const FontDesc &font) { return !refused_.count(font.face) && font.pixelHeight > 0; }

bool RuleFontMetrics::Metrics(const FontDesc &font, TextMetrics *metrics) {
    if (!CanMake(font)) return false;
    metrics->height = font.pixelHeight;
    metrics->externalLeading = leading_;
    // Multiplying first keeps precision: height 12 gives 48 / 5 = 9, where dividing first would
    // give 8.
    metrics->ascent = font.pixelHeight * 4 / 5;
    metrics->averageWidth = font.pixelHeight / 2 + (font.weight >= 600 ? 1 : 0);
    return true;
}

int RuleFontMetrics::TextWidth(const FontDesc &font, std::string_view text) {
    // Measurer::measure takes a negative width as failure, which makes LayoutText return false; an
    // empty text in a usable font gives 0.
    if (!CanMake(font)) return -1;
    ++measured_;
    const bool bold = font.weight >= 600;
    int w = 0;
    for (char c : text) w += CharWidth(font.pixelHeight, bold, c);
    auto scaled = scale_.find(font.face);
    // Scaling truncates once, on the sum, so the widths of pieces may not add up to the whole: at
    // height 10 and 50 percent "i" is 1 but "ii" is 3.
    if (scaled != scale_.end()) w = w * scaled->second / 100;
    return w;
}

// False leaves *path untouched, whether the script has run out or the entry is empty; an empty
// entry is still used up.
bool ScriptedFileDialogs::answer(std::string *path) {
    if (paths_.empty()) return false;
    std::string p = paths_.front();
    paths_.pop_front();
    if (p.empty()) return false;
    *path = p;
    return true;
}

bool ScriptedFileDialogs::OpenFile(std::string_view title, std::string_view folder, std::string_view filter,
                                   std::string *path) {
    // Recorded first, so asked() includes cancelled dialogs. The three kinds of chooser share one
    // queue, so scripted paths must follow the order of calls across kinds.
    asked_.push_back(Asked{"open", std::string(title), std::string(folder), "", std::string(filter)});
    return answer(path);
}

bool ScriptedFileDialogs::SaveFile(std::string_view title, std::string_view folder, std::string_view name,
                                   std::string_view filter, std::string *path) {
    asked_.push_back(Asked{"save", std::string(title), std::string(folder), std::string(name), std::string(filter)});
    return answer(path);
}

bool ScriptedFileDialogs::ChooseFolder(std::string_view title, std::string_view start, std::string *path) {
    // The starting folder goes into the folder field.
    asked_.push_back(Asked{"folder", std::string(title), std::string(start), "", ""});
    return answer(path);
}

}  // namespace pwgui
