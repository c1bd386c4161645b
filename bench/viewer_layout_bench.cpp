// Laying out a 1 MB form: the viewer's objects of every page built (options read,
// fonts and colours registered, default sizes measured, itemlocation applied)
// against reading that form alone.  The fonts are measured by the tests' rule
// measures, so the figure is the layout logic's own, not a font engine's.
#include <string>

#include "pw_gui_doubles.h"
#include "pws_bench.h"
#include "pws_stubs.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_page.h"
#include "tu_rgb.h"
#include "xfdl_parsers_setup.h"

using pwsbench::Measure;

namespace {

// 50 pages of 100 items (labels, fields, buttons, checks, boxes, lines, lists with
// their cells), placed by default and by itemlocation, with values filling the text
// to about 1 MB.
const std::string &form_text() {
    // Made once and shared: both sides work on this text, and its size is the byte count both
    // report.
    static const std::string text = [] {
        std::string t = "version = \"4.0.1\";\nbgcolor = [\"255\", \"255\", \"240\"];\n";
        const std::string filler(120, 'v');
        for (int page = 0; page < 50; ++page) {
            t += "P" + std::to_string(page) + " = new page\n{\n";
            for (int i = 0; i < 100; ++i) {
                // For item 0 this gives I-1, which no item has; only cases 2, 3 and 6 use the
                // name, and there i is at least 2.
                const std::string n = "I" + std::to_string(i), previous = "I" + std::to_string(i - 1);
                // Of a page's 100 items, the first four kinds come 13 times and the other four 12
                // times, since 100 is 12 rounds of 8 and 4 more.
                switch (i % 8) {
                case 0:
                    t += "     " + n + " = new label { value = \"Heading " + n + " " + filler +
                         "\"; fontinfo = [\"Helvetica\", \"12\", \"bold\"]; }\n";
                    break;
                case 1:
                    t += "     " + n + " = new field { label = \"Field " + n + "\"; value = \"" + filler +
                         "\"; size = [\"20\", \"1\"]; }\n";
                    break;
                case 2:
                    // Placed against the field just before it: I10 goes after I9.
                    t += "     " + n + " = new field { value = \"" + filler + "\"; itemlocation = [[\"after\", \"" +
                         previous + "\"]]; bgcolor = \"light yellow\"; }\n";
                    break;
                case 3:
                    // Two steps in one itemlocation: I11 is put below I10, then offset by 10 and
                    // 0.
                    t += "     " + n + " = new button { value = \"Press " + n + "\"; itemlocation = [[\"below\", \"" +
                         previous + "\"], [\"offset\", \"10\", \"0\"]]; }\n";
                    break;
                case 4:
                    t += "     " + n + " = new check { label = \"Check " + n + "\"; value = \"on\"; }\n";
                    break;
                case 5:
                    // The group name ties two cells to their list: cI5a and cI5b share gI5 with
                    // list I5. The cells come on top of the 100, so a page's text has 124 items.
                    t += "     c" + n + "a = new cell { group = \"g" + n + "\"; value = \"First choice " + filler +
                         "\"; }\n     c" + n + "b = new cell { group = \"g" + n + "\"; value = \"Second\"; }\n     " +
                         n + " = new list { group = \"g" + n + "\"; size = [\"10\", \"2\"]; }\n";
                    break;
                case 6:
                    // Refers to two earlier items: I6 lines up with the list I5 and expands to the
                    // field I2, four back.
                    t += "     " + n + " = new box { size = [\"30\", \"2\"]; itemlocation = [[\"alignl2l\", \"" +
                         previous + "\"], [\"expandr2r\", \"I" + std::to_string(i - 4) + "\"]]; }\n";
                    break;
                // Only a remainder of 7 is left for this case.
                default:
                    t += "     " + n + " = new line { size = [\"40\", \"0\"]; thickness = \"2\"; }\n";
                    break;
                }
            }
            t += "}\n";
        }
        return t;
    }();
    return text;
}

// The outcome of the first call is kept, so after a failure both sides are skipped rather than
// started again.
bool started() {
    static const bool ok = xfdlsetup::start_parsers() != nullptr && TURGBInit(nullptr) == 0;
    return ok;
}

// Gives a new tree at each call, which the caller destroys with UFLDestroy.
PWSObject *read_form() { return UFLReadFormFromString(form_text().c_str(), 0); }

const bool registered = [] {
    auto ours = [](benchmark::State &state) {
        if (!started()) {
            state.SkipWithError("the form library did not start");
            return;
        }
        // Read once, ahead of the timing; every iteration lays out this same tree, so reading is
        // no part of the figure.
        PWSObject *form = read_form();
        if (!form) {
            state.SkipWithError("the form did not read");
            return;
        }
        pwgui::RuleFontMetrics metrics;
        // One font list and one colour list serve all the iterations; what the first layout
        // registers in them is not cleared for the next.
        tessform::TFontList fonts(&metrics);
        tessform::TGlobalBGColorList global;
        tessform::SetFontList(&fonts);
        tessform::SetGlobalBGColorList(&global);
        size_t items = 0;
        for (auto _ : state) {
            // Starts from the form's second child: the first is passed over and no page objects
            // are built for it.
            for (PWSObject *page = UFLGetNext(UFLGetChildren(form)); page; page = UFLGetNext(page)) {
                // Made anew for each page and destroyed at the end of the pass, so freeing the
                // objects is timed along with building them.
                tessform::TPageObjects objects(&metrics, nullptr);
                objects.Build(form, page);
                items += objects.pageItems().size();
            }
        }
        // The item count is used only here, to keep the compiler from dropping the work that leads
        // to it.
        benchmark::DoNotOptimize(items);
        // Cleared while the two lists still exist, since the globals hold their addresses.
        tessform::SetGlobalBGColorList(nullptr);
        tessform::SetFontList(nullptr);
        UFLDestroy(form);
        // Counts the form's text once per iteration although the loop reads none of it, so the
        // rate can be set beside the reading side's.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(form_text().size()));
    };
    auto peer = [](benchmark::State &state) {
        if (!started()) {
            state.SkipWithError("the form library did not start");
            return;
        }
        for (auto _ : state) {
            PWSObject *form = read_form();
            // Only the read is timed; freeing the tree is left out.
            state.PauseTiming();
            UFLDestroy(form);
            state.ResumeTiming();
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(form_text().size()));
    };
    // The goal of 0.5 asks that laying out all the pages take at most half the time of reading the
    // form.
    pwsbench::pair("viewer_layout_1MB", Measure::Time, 0.5, ours, peer);
    return true;
}();

}  // namespace
