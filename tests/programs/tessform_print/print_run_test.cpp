// A print run over real forms onto a device that records what it was asked: the pages
// printed after the page filter, the dialog's settings, the border, the mapping by the
// form's version, item failures and driver failures.
#include <memory>

#include "print_fixture.h"
#include "pw_gui_doubles.h"
#include "tessform/print/tp_print_run.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
#include "tp_ids.h"

namespace printtest {
namespace {

using namespace tessform;

// A printer of 300 dots per inch, 8 by 10.5 inches printable; each page drawn on a
// raster in form units, which keeps its texts for reading.
class RecordingDevice : public TPrintDevice {
public:
    // Kept outside the device because PrintForm receives the device through a unique_ptr, while
    // the tests read the log after the run. The two flags are set by a test before it prints, and
    // assigning a fresh Log clears them along with the records.
    struct Log {
        std::vector<std::string> events;
        // Held by pointer so that a canvas handed out by Canvas() stays where it is when a later
        // page makes the vector grow.
        std::vector<std::unique_ptr<TRasterCanvas>> sheets;
        std::vector<double> scales;
        bool failStartPage = false, failEndDoc = false;
    };
    explicit RecordingDevice(Log &log) : log_(log) {}
    pwgui::PrintTarget &Target() override { return target_; }
    // The comma operator records the event first and then yields true as the result.
    bool StartDoc(const std::string &name) override { return log("StartDoc " + name), true; }
    // A refused page is logged but gets no sheet, so the number of sheets is the number of pages
    // that really started.
    bool StartPage() override {
        if (log_.failStartPage) return log("StartPage failed"), false;
        log("StartPage");
        log_.sheets.push_back(std::make_unique<TRasterCanvas>(1200, 1400));
        return true;
    }
    bool EndPage() override { return log("EndPage"), true; }
    bool EndDoc() override {
        if (log_.failEndDoc) return log("EndDoc failed"), false;
        return log("EndDoc"), true;
    }
    void AbortDoc() override { log("AbortDoc"); }
    // Only the scale is kept. The sheets work in form units, so texts and pixels on them are not
    // affected by the mapping.
    void SetMapping(double scale, int, int) override { log_.scales.push_back(scale); }
    void SetClip(const PlanRect *) override {}
    // Gives the newest sheet, so it needs a StartPage that succeeded; back() on an empty vector is
    // undefined.
    TCanvas &Canvas() override { return *log_.sheets.back(); }

private:
    void log(const std::string &e) { log_.events.push_back(e); }
    // A reference, so the log must outlive the device.
    Log &log_;
    pwgui::FixedPrintTarget target_;
};

// The print dialog: records the settings it was given and answers a recording device.
class RecordingDialogs : public TPrintDialogs {
public:
    explicit RecordingDialogs(RecordingDevice::Log &log) : log_(log) {}
    // Stands in for a user who accepts the dialog unchanged: page choice and layout go back as
    // they came. With cancel set the choice carries no device, and PrintForm then returns 1.
    TPrintChoice Run(const PrintSettings &settings, bool, int pageChoice, int layoutMode) override {
        // Run is called even when the form turns the dialog off, so this notes whether the
        // settings wanted it shown, not whether Run was reached.
        shown = !settings.dialogOff;
        copies = settings.copies;
        landscape = settings.landscape;
        TPrintChoice choice;
        if (!cancel) choice.device = std::make_unique<RecordingDevice>(log_);
        choice.pageChoice = pageChoice;
        choice.layoutMode = layoutMode;
        return choice;
    }
    bool cancel = false, shown = false, landscape = false;
    int copies = 0;

private:
    RecordingDevice::Log &log_;
};

class PrintRunTest : public FontedPrintTest {
protected:
    // Fills in what every run here needs. The result borrows the form, the metrics and the message
    // box, which the fixture keeps until the test ends.
    TPrintRunArgs args(PWSObject *form, const char *shown = "P1") {
        TPrintRunArgs a;
        a.form = form;
        a.shownPage = page(form, shown);
        a.title = "order";
        a.display = &metrics_;
        a.messages = &messages_;
        return a;
    }
    // The texts drawn on sheet n (from 0), joined by "|".
    std::string texts(int n) const {
        // at() throws if fewer sheets were printed, so the tests assert the page count before
        // reading texts.
        std::string out;
        for (const auto &t : log_.sheets.at(n)->texts()) out += (out.empty() ? "" : "|") + t.text;
        return out;
    }
    int pages() const { return static_cast<int>(log_.sheets.size()); }

    // Tests that print several times assign a new Log to this same object, so a RecordingDialogs
    // made earlier keeps writing to the right place.
    RecordingDevice::Log log_;
};

// Each page holds one field with its own word, so the text on a sheet tells which page it came
// from.
const char kThreePages[] =
    "P1 = new page { a = new field { value = \"one\"; } }\n"
    "P2 = new page { b = new field { value = \"two\"; } }\n"
    "P3 = new page { c = new field { value = \"three\"; } }\n";

TEST_F(PrintRunTest, EveryPageAfterGlobalPrintsInOneJob) {
    PWSObject *form = read(kThreePages);
    RecordingDialogs dialogs(log_);
    EXPECT_EQ(PrintForm(args(form), dialogs), 0) << pwstest::last_record().message;
    ASSERT_EQ(pages(), 3);
    EXPECT_EQ(texts(0), "one");
    EXPECT_EQ(texts(1), "two");
    EXPECT_EQ(texts(2), "three");
    // StartDoc as the first event and EndDoc as the last show the job was opened and closed around
    // the pages.
    EXPECT_EQ(log_.events.front(), "StartDoc order");
    EXPECT_EQ(log_.events.back(), "EndDoc");
    EXPECT_TRUE(dialogs.shown);
    EXPECT_FALSE(PrintRunActive());
}

TEST_F(PrintRunTest, PageFiltersChooseThePagesPrinted) {
    struct Case {
        const char *pages;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"\"omit\", \"P1\"", {"two", "three"}},
        {"\"keep\", \"P1\", \"P3\"", {"one", "three"}},
        {"\"nonsense\", \"P2\"", {"one", "two", "three"}},
    };
    for (const Case &c : cases) {
        // Without a fresh log the sheets would add up: the second case would count 2 + 2 = 4 pages
        // instead of 2.
        log_ = RecordingDevice::Log();
        // The first word of the list is the rule and the rest are page names. An unknown rule, as
        // in the third case, leaves every page in.
        PWSObject *form = read(std::string("printsettings = [pages = [") + c.pages + "]];\n" + kThreePages);
        RecordingDialogs dialogs(log_);
        ASSERT_EQ(PrintForm(args(form), dialogs), 0);
        ASSERT_EQ(pages(), static_cast<int>(c.printed.size())) << c.pages;
        for (size_t i = 0; i < c.printed.size(); ++i) EXPECT_EQ(texts(static_cast<int>(i)), c.printed[i]) << c.pages;
    }
}

TEST_F(PrintRunTest, WithTheDialogOffTheDeviceGetsCopiesAndOrientation) {
    PWSObject *form = read(
        "printsettings = [dialog = [active = \"off\", copies = \"3\", orientation = \"landscape\"]];\n" +
        std::string(kThreePages));
    RecordingDialogs dialogs(log_);
    ASSERT_EQ(PrintForm(args(form), dialogs), 0);
    EXPECT_FALSE(dialogs.shown);
    EXPECT_EQ(dialogs.copies, 3);
    EXPECT_TRUE(dialogs.landscape);
}

TEST_F(PrintRunTest, TheBorderFollowsThePreferenceUnlessTheFormSaysZero) {
    // Counts the pixels of value 0 over the whole sheet, so the test need not know where the
    // border runs.
    auto black_pixels = [](const TRasterCanvas &c) {
        int n = 0;
        for (int y = 0; y < c.height(); ++y)
            for (int x = 0; x < c.width(); ++x) n += c.Pixel(x, y) == 0;
        return n;
    };
    // A label without border: whatever is black on the sheet is the page's border.
    const std::string page = "P1 = new page { a = new label { value = \"x\"; } }\n";
    PWSObject *plain = read(page);
    RecordingDialogs dialogs(log_);
    TPrintRunArgs a = args(plain);
    ASSERT_EQ(PrintForm(a, dialogs), 0);
    const int withBorder = black_pixels(*log_.sheets.at(0));
    EXPECT_GT(withBorder, 0);

    // Cleared so that sheet 0 is the one of the next run; the count of the first run has already
    // been taken.
    log_ = RecordingDevice::Log();
    PWSObject *zero = read("printsettings = [borderwidth = \"0\"];\n" + page);
    ASSERT_EQ(PrintForm(args(zero), dialogs), 0);
    EXPECT_EQ(black_pixels(*log_.sheets.at(0)), 0);

    log_ = RecordingDevice::Log();
    // The same form as in the first run, with only the preference changed, so a missing border can
    // come from nothing else.
    a = args(plain);
    a.formBorder = false;
    ASSERT_EQ(PrintForm(a, dialogs), 0);
    EXPECT_EQ(black_pixels(*log_.sheets.at(0)), 0);
}

TEST_F(PrintRunTest, OldFormsPrintAtSeventyTwoUnitsToTheInch) {
    PWSObject *old = read("P1 = new page { a = new field { value = \"one\"; } }\n", "3.0.0");
    PWSObject *recent = read("P1 = new page { a = new field { value = \"one\"; } }\n", "4.0.0");
    RecordingDialogs dialogs(log_);
    ASSERT_EQ(PrintForm(args(old), dialogs), 0);
    ASSERT_EQ(PrintForm(args(recent), dialogs), 0);
    // Both runs share one log: index 0 is the old form, 1 the recent one. 300 / 72 is about 4.17
    // and 300 / 120 is 2.5, too far apart for either tolerance to accept the other's scale.
    ASSERT_EQ(log_.scales.size(), 2u);
    // 300 dots per inch: natural size is 300/72 and 300/120 dots per form unit (less
    // what the whole pixels of the page's size round away).
    EXPECT_NEAR(log_.scales[0], 300.0 / 72, 0.3);
    EXPECT_NEAR(log_.scales[1], 300.0 / 120, 0.05);
}

TEST_F(PrintRunTest, ACancelledDialogPrintsNothingAndADriverFailureAbortsTheJob) {
    PWSObject *form = read(kThreePages);
    RecordingDialogs dialogs(log_);
    dialogs.cancel = true;
    // 1 means nothing was printed and nothing went wrong; -1 below is a failure.
    EXPECT_EQ(PrintForm(args(form), dialogs), 1);
    EXPECT_TRUE(log_.events.empty());

    dialogs.cancel = false;
    log_.failStartPage = true;
    EXPECT_EQ(PrintForm(args(form), dialogs), -1);
    // StartDoc had succeeded, so the opened job must be ended by AbortDoc.
    EXPECT_EQ(log_.events.back(), "AbortDoc");
    // The user is told, with the driver's failure among the records.
    ASSERT_FALSE(messages_.shown().empty());
    EXPECT_NE(messages_.shown().back().text.find("An Error occurred while printing."), std::string::npos);
    EXPECT_NE(messages_.shown().back().text.find("StartPage() Failed"), std::string::npos);
    // The busy mark has to be cleared on the failure path too; otherwise the next print would be
    // refused with 1.
    EXPECT_FALSE(PrintRunActive());

    // Also resets failStartPage, so this run gets through its pages and fails only at EndDoc.
    log_ = RecordingDevice::Log();
    log_.failEndDoc = true;
    EXPECT_EQ(PrintForm(args(form), dialogs), -1);
    EXPECT_EQ(log_.events.back(), "AbortDoc");
}

TEST_F(PrintRunTest, TheCurrentPageChoicePrintsTheShownPageOnly) {
    PWSObject *form = read("printsettings = [dialog = [printpages = [active = \"on\", choice = \"current\"]]];\n" +
                           std::string(kThreePages));
    RecordingDialogs dialogs(log_);
    // P2 is passed as the shown page, so the current page differs from the first one and a run
    // that simply stopped after one page would be caught.
    ASSERT_EQ(PrintForm(args(form, "P2"), dialogs), 0);
    ASSERT_EQ(pages(), 1);
    EXPECT_EQ(texts(0), "two");
}

// A print started while one runs (here from the item check of the first) is refused
// with the busy message; the first goes on.
struct Nested {
    TPrintRunArgs args;
    TPrintDialogs *dialogs;
    // PrintForm is seen here to return 0, 1 or -1, so 99 left in place shows the callback was
    // never called.
    int result = 99;
};
// Runs inside the outer PrintForm. Its own arguments carry no item check, so it does not call
// itself again, and it returns true to let the outer print go on.
bool print_again(void *context) {
    auto *n = static_cast<Nested *>(context);
    n->result = PrintForm(n->args, *n->dialogs);
    return true;
}

TEST_F(PrintRunTest, ASecondPrintWhileOneRunsIsRefused) {
    PWSObject *form = read(kThreePages);
    RecordingDialogs dialogs(log_);
    Nested nested{args(form), &dialogs};
    TPrintRunArgs a = args(form);
    a.checkItems = &print_again;
    a.checkContext = &nested;
    EXPECT_EQ(PrintForm(a, dialogs), 0);
    EXPECT_EQ(nested.result, 1);
    ASSERT_FALSE(messages_.shown().empty());
    EXPECT_EQ(messages_.shown().front().text,
              "The previous print request has not been\ncompletely submitted to the Print Manager.");
    EXPECT_EQ(messages_.shown().front().caption, "PRINT ERROR");
    // Both prints write to the same log, so exactly three sheets also shows that the refused one
    // added none.
    EXPECT_EQ(pages(), 3);
}

TEST_F(PrintRunTest, ARefusedItemCheckPrintsNothing) {
    PWSObject *form = read(kThreePages);
    RecordingDialogs dialogs(log_);
    TPrintRunArgs a = args(form);
    // A lambda without captures converts to the plain function pointer wanted here. The empty
    // event list below shows that the check comes before StartDoc.
    a.checkItems = [](void *) { return false; };
    EXPECT_EQ(PrintForm(a, dialogs), 1);
    EXPECT_TRUE(log_.events.empty());
}

}  // namespace
}  // namespace printtest
