/*
 * pw_gui_doubles.h - scripted stand-ins for the services of pw_gui.h, for tests of
 * the logic that uses them: a clock that moves only when told, a message box that
 * gives scripted answers and keeps what it was shown, a bell that counts, a screen
 * of fixed size, font measures by a simple rule, choosers with scripted paths and a
 * print target of fixed size.
 */
#ifndef PW_GUI_DOUBLES_H
#define PW_GUI_DOUBLES_H

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "pw_gui.h"

namespace pwgui {

class ScriptedClock : public Clock {
public:
    int64_t NowMs() override { return now_; }
    void Set(int64_t ms) { now_ = ms; }
    void Advance(int64_t ms) { now_ += ms; }

private:
    int64_t now_ = 0;
};

class ScriptedMessageBox : public MessageBox {
public:
    struct Shown {
        std::string text, caption;
        Buttons buttons;
        Icon icon;
    };
    Answer Show(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) override;
    /* The next answers, in order; past the end the box answers the first button. */
    void Script(std::initializer_list<Answer> answers) { answers_.insert(answers_.end(), answers); }
    const std::vector<Shown> &shown() const { return shown_; }

private:
    std::deque<Answer> answers_;
    std::vector<Shown> shown_;
};

class CountingBeeper : public Beeper {
public:
    void Beep() override { ++count_; }
    int count() const { return count_; }

private:
    int count_ = 0;
};

class FixedScreen : public ScreenMetrics {
public:
    FixedScreen(int width = 1280, int height = 1024, int dpi = 96) : width_(width), height_(height), dpi_(dpi) {}
    Rect UsableArea() override { return Rect{0, 0, width_, height_}; }
    int ScreenWidth() override { return width_; }
    int Dpi() override { return dpi_; }

private:
    int width_, height_, dpi_;
};

/* Font measures by rule, so layout numbers can be worked out by hand.  For a font of
 * pixel height h: 'W' and 'M' are h wide, 'i', 'l', 'j', 'I' and '.' h / 3, a space
 * h / 4, every other character h / 2; bold adds 1 to every character.  Lines are h
 * high with an external leading of leading() (0 unless set).  Faces listed by
 * Refuse() cannot be made; every width of a font is scaled by Scale(face, percent). */
class RuleFontMetrics : public FontMetrics {
public:
    bool CanMake(const FontDesc &font) override;
    bool Metrics(const FontDesc &font, TextMetrics *metrics) override;
    int TextWidth(const FontDesc &font, std::string_view text) override;
    std::string ResolvedFace(const FontDesc &font) override { return font.face; }

    static int CharWidth(int pixelHeight, bool bold, char c);
    void Refuse(const std::string &face) { refused_[face] = true; }
    void SetLeading(int leading) { leading_ = leading; }
    void Scale(const std::string &face, int percent) { scale_[face] = percent; }
    int measured() const { return measured_; }

private:
    std::map<std::string, bool> refused_;
    std::map<std::string, int> scale_;
    int leading_ = 0;
    int measured_ = 0;
};

class ScriptedFileDialogs : public FileDialogs {
public:
    struct Asked {
        std::string kind, title, folder, name, filter;
    };
    bool OpenFile(std::string_view title, std::string_view folder, std::string_view filter,
                  std::string *path) override;
    bool SaveFile(std::string_view title, std::string_view folder, std::string_view name, std::string_view filter,
                  std::string *path) override;
    bool ChooseFolder(std::string_view title, std::string_view start, std::string *path) override;
    /* The next answers: a path, or "" for a cancelled dialog. */
    void Script(std::initializer_list<std::string> paths) { paths_.insert(paths_.end(), paths); }
    const std::vector<Asked> &asked() const { return asked_; }

private:
    bool answer(std::string *path);
    std::deque<std::string> paths_;
    std::vector<Asked> asked_;
};

class FixedPrintTarget : public PrintTarget {
public:
    FixedPrintTarget(int unitsPerInch = 300, Rect area = Rect{0, 0, 2400, 3150})
        : unitsPerInch_(unitsPerInch), area_(area) {}
    int UnitsPerInch() override { return unitsPerInch_; }
    Rect PrintableArea() override { return area_; }
    FontMetrics &Fonts() override { return fonts_; }
    RuleFontMetrics &rule_fonts() { return fonts_; }

private:
    int unitsPerInch_;
    Rect area_;
    RuleFontMetrics fonts_;
};

}  // namespace pwgui

#endif
