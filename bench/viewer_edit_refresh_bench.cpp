// One keystroke committed in a field that ten fields depend on, on a form of 10,000
// computes: the form viewer's commit and refresh (the value written, the computes run
// by the form library, the change lists taken, the ten dependents shown again)
// against the form library's recompute alone (the value written and the change lists
// taken and dropped).  Only the changed items are touched on screen.
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "pw_gui_doubles.h"
#include "pws_bench.h"
#include "pws_stubs.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/viewer/tv_plain.h"
#include "tessform/viewer/tv_viewer.h"
#include "tu_rgb.h"
#include "xfdl_parsers_setup.h"

using pwsbench::Measure;

namespace {

// A page with the field typed into, its ten dependents, and 10,000 computed labels
// that do not depend on it.
const std::string &form_text() {
    // Built on the first call and kept for the life of the program, so both sides of the pair read
    // the very same text.
    static const std::string text = [] {
        std::string t = "version = \"4.0.0\";\np1 = new page\n{\n     k = new field { value = \"1\"; }\n";
        // Each dependent has a factor of its own, from 2 for d0 to 11 for d9: with k at 5, d0
        // becomes 10 and d9 becomes 55.
        for (int i = 0; i < 10; ++i)
            t += "     d" + std::to_string(i) + " = new field { value = k.value * \"" + std::to_string(i + 2) +
                 "\"; }\n";
        // The labels hang on base, which nothing in the benchmark edits, so a commit to k leaves
        // all 10,000 of their values as they were.
        t += "     base = new field { value = \"5\"; }\n";
        for (int i = 0; i < 10000; ++i)
            t += "     c" + std::to_string(i) + " = new label { value = base.value + \"" + std::to_string(i) +
                 "\"; }\n";
        return t + "}\n";
    }();
    return text;
}

// Tried once: a failure is remembered and skips both sides. The colours are not set up when the
// parsers did not start.
bool started() {
    static const bool ok = xfdlsetup::start_parsers() != nullptr && TURGBInit(nullptr) == 0;
    return ok;
}

// A pane with no screen behind it: it keeps the size it was last given, 0 by 0 before the first
// Place, and reports no scrolling, so no drawing by a window system enters the figure.
class NullPane : public tessform::TPaneWindow {
public:
    void Place(int, int, int w, int h) override {
        w_ = w;
        h_ = h;
    }
    void SetScrollRanges(int, int) override {}
    void ScrollRanges(int *h, int *v) const override { *h = *v = 0; }
    void ScrollTo(int, int) override {}
    void ScrollPosition(int *x, int *y) const override { *x = *y = 0; }
    void Size(int *w, int *h) const override {
        *w = w_;
        *h = h_;
    }

private:
    int w_ = 0, h_ = 0;
};

// Work the viewer posts is queued here instead of run, and waits for the environment's Pump. The
// queue belongs to the environment, which must outlive the window.
class QueueWindow : public tessform::TViewerWindow {
public:
    explicit QueueWindow(std::deque<std::function<void()>> &queue) : queue_(queue) {}
    std::unique_ptr<tessform::TPaneWindow> MakePane(tessform::TFormPane &) override {
        return std::make_unique<NullPane>();
    }
    bool Post(std::function<void()> work) override {
        queue_.push_back(std::move(work));
        return true;
    }

private:
    std::deque<std::function<void()>> &queue_;
};

class BenchEnvironment : public tessform::TViewerEnvironment {
public:
    // The services point at members of this same object, so an environment has to stay where it
    // was made; a copy would still point into the first one.
    BenchEnvironment() {
        services_.clock = &clock_;
        services_.screenFonts = &fonts_;
        services_.messageBox = &messages_;
    }
    pwgui::Services &Gui() override { return services_; }
    const tessform::TViewerPrefs &Prefs() const override { return prefs_; }
    std::unique_ptr<tessform::TViewerWindow> MakeWindow(tessform::TFormViewer &) override {
        return std::make_unique<QueueWindow>(queue);
    }
    // Lets go of the pointer without deleting the viewer, which the unique_ptr would otherwise do
    // on return.
    void AdoptViewer(std::unique_ptr<tessform::TFormViewer> viewer) override { viewer.release(); }
    void DestroyViewer(tessform::TFormViewer *) override {}
    int ReportOpenFailure(tessform::TFormViewer *) override { return -1; }
    // Runs until the queue is empty, so work posted by other work is also done before this
    // returns.
    void Pump() {
        while (!queue.empty()) {
            auto work = std::move(queue.front());
            // Taken off the queue before it runs, so that a Pump called from within the work
            // cannot run it a second time.
            queue.pop_front();
            work();
        }
    }
    pwgui::RuleFontMetrics &fonts() { return fonts_; }
    std::deque<std::function<void()>> queue;

private:
    pwgui::Services services_;
    pwgui::ScriptedClock clock_;
    pwgui::RuleFontMetrics fonts_;
    pwgui::ScriptedMessageBox messages_;
    tessform::TViewerPrefs prefs_;
};

// The form, read afresh; none (the benchmark skipped) when it cannot be.
PWSObject *read_form(benchmark::State &state) {
    if (!started()) {
        state.SkipWithError("the form library did not start");
        return nullptr;
    }
    PWSObject *form = UFLReadFormFromString(form_text().c_str(), 0);
    if (!form) state.SkipWithError("the form did not read");
    return form;
}

// Takes the lists for both values of the flag and drops what comes back, so one edit's changes are
// not still waiting at the next.
void drop_changes(PWSObject *form) {
    tessform::TakeChangedNodes(form, false);
    tessform::TakeChangedNodes(form, true);
}

const bool registered = [] {
    auto ours = [](benchmark::State &state) {
        PWSObject *form = read_form(state);
        if (!form) return;
        BenchEnvironment environment;
        tessform::TFontList fontList(&environment.fonts());
        tessform::TGlobalBGColorList global;
        // The library-wide pointers now refer to locals of this function, so both are set back to
        // null below before those locals go.
        tessform::SetFontList(&fontList);
        tessform::SetGlobalBGColorList(&global);
        {
            // The viewer has a block of its own so that it is destroyed while the font and colour
            // lists are still set.
            tessform::TFormViewer viewer(environment, "bench", "", form, nullptr, 0);
            // Work posted while the viewer was being made is done here, outside the timed loop.
            environment.Pump();
            auto *field = static_cast<tessform::TPlainControl *>(tessform::ControlOf(viewer.FindItem("k")));
            int n = 0;
            for (auto _ : state) {
                // Each value differs from the one before, so no commit is without a change: k
                // starts at 1, then gets 3, 4 and so on to 1001, then 2 and 3 again.
                field->Type(std::to_string(++n % 1000 + 2));
                field->CommitEdit(true);
                // Refresh work that the commit posted counts in the iteration's time, not in the
                // next one's.
                environment.Pump();
            }
            benchmark::DoNotOptimize(n);
        }
        tessform::SetGlobalBGColorList(nullptr);
        tessform::SetFontList(nullptr);
    };
    auto peer = [](benchmark::State &state) {
        PWSObject *form = read_form(state);
        if (!form) return;
        // Changes left from reading the form would otherwise be charged to the first iteration.
        drop_changes(form);
        // Looked up once, so the loop times the write and its computes without the search for the
        // node.
        PWSObject *value = UFLDereference(form, "p1.k.value", 0, UFL_SCOPE_OPTION);
        if (!value) {
            UFLDestroy(form);
            return state.SkipWithError("the edited field is missing");
        }
        int n = 0;
        for (auto _ : state) {
            // The same series of values as the viewer's side types, so both recompute the same
            // products.
            UFLSetLiteral(value, std::to_string(++n % 1000 + 2).c_str());
            drop_changes(form);
        }
        UFLDestroy(form);
    };
    pwsbench::pair("viewer_edit_refresh", Measure::Time, 2.0, ours, peer);
    return true;
}();

}  // namespace
