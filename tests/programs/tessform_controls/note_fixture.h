// Doubles shared by the note's and the actions' tests: a note surface that records
// what the window did, over a fixed screen and the rule font measures.
#ifndef NOTE_FIXTURE_H
#define NOTE_FIXTURE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pw_gui_doubles.h"
#include "tessform/controls/tc_message_note.h"
#include "tessform/render/tr_page.h"

namespace notetest {

// Gives the note a fixed 1280 by 1024 screen and rule-based font measures, so its placement does
// not depend on the machine. Tests fill rects, errors and viewer; the note reads them back through
// the interface and leaves its window moves, visibility and status lines in placed, visible and
// status.
class RecordingSurface : public tessform::TNoteSurface {
public:
    bool ItemScreenRect(tessform::TFormObject *item, pwgui::Rect *rect) override {
        auto it = rects.find(item);
        // An item without a rectangle is reported as having no place on the screen, and *rect is
        // left untouched.
        if (it == rects.end()) return false;
        *rect = it->second;
        return true;
    }
    pwgui::Rect ViewerScreenRect() override { return viewer; }
    int ScreenWidth() override { return 1280; }
    int ScreenHeight() override { return 1024; }
    pwgui::FontMetrics *Metrics() override { return &metrics; }
    pwgui::FontDesc Font() override {
        pwgui::FontDesc f;
        f.face = "Arial";
        f.pixelHeight = 12;
        return f;
    }
    void Place(const pwgui::Rect &window) override { placed.push_back(window); }
    void ShowWindow(bool shown) override { visible = shown; }
    void StatusText(const std::string &line) override { status.push_back(line); }
    std::string ErrorMessage(tessform::TFormObject *item) override {
        auto it = errors.find(item);
        // An empty string means the item has no message of its own.
        return it == errors.end() ? std::string() : it->second;
    }

    std::map<tessform::TFormObject *, pwgui::Rect> rects;
    std::map<tessform::TFormObject *, std::string> errors;
    pwgui::Rect viewer{100, 100, 800, 600};
    pwgui::RuleFontMetrics metrics;
    std::vector<pwgui::Rect> placed;
    std::vector<std::string> status;
    bool visible = false;
};

}  // namespace notetest

#endif
