// The viewer's set-up: status codes, pwv_settings, the pane split and window size,
// print mode's automatic page, second viewers on a named page and item.
#include "viewer_fixture.h"

using namespace tessform;

namespace {

class ViewerSetup : public viewertest::ViewerTest {};

TEST_F(ViewerSetup, ComputedFieldFollowsTypedValue) {
    TFormViewer *v = open_page(R"(
     a = new field { value = "3"; }
     b = new field { value = a.value * "2"; })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    EXPECT_EQ(value(v, "p1.b.value"), "6");
    TPlainControl *a = control(v, "a");
    ASSERT_NE(a, nullptr);
    a->Type("12");
    a->CommitEdit(true);
    program_->Pump();
    EXPECT_EQ(value(v, "p1.b.value"), "24");
    EXPECT_EQ(control(v, "b")->text, "24");
    // An unmodified control commits nothing.
    EXPECT_EQ(a->CommitEdit(true), 0);
}

TEST_F(ViewerSetup, StatusOfPagesThatShowNothing) {
    // Neither shown items nor actions: 13 and its text.
    TFormViewer *empty = open_page(R"(d = new data { mimedata = "x"; })");
    EXPECT_EQ(empty->status, kStatusNothingShown);
    EXPECT_EQ(empty->openError, kStatusNothingShown);
    EXPECT_EQ(ViewerStatusText(*program_, empty->status), "The form contains no visual components and no action items");
    EXPECT_EQ(ViewerStatusText(*program_, kStatusCannotLaunch), "Couldn't Launch Viewer");
    // Actions alone make a hidden viewer.
    TFormViewer *actions = open_page(R"(a = new action { type = "link"; delay = ["once", "5"]; url = ["x"]; })");
    EXPECT_EQ(actions->status, 0);
    EXPECT_FALSE(actions->HasVisibleContent());
    // A file that is not there cannot launch a viewer.
    TFormViewer missing(*program_, "", folder_ + "/none.frm", nullptr, nullptr, 0);
    EXPECT_EQ(missing.status, kStatusCannotLaunch);
    // The form check's "Cancel Form" and a failed check.
    program_->checkResult = -10;
    EXPECT_EQ(open_page(R"(f = new field { value = "x"; })")->status, kStatusCancelled);
    program_->checkResult = -3;
    EXPECT_EQ(open_page(R"(f = new field { value = "x"; })")->status, kStatusCannotLaunch);
    program_->checkResult = -11;  // "Ignore All" goes on
    EXPECT_EQ(open_page(R"(f = new field { value = "x"; })")->status, 0);
}

TEST_F(ViewerSetup, TitleRule) {
    EXPECT_EQ(open_page(R"(f = new field { value = "x"; })", "4.0.0", "")->ViewerTitle(),
              "form1.frm");
    TFormViewer *labelled = open(R"(p1 = new page { label = "Page One"; f = new field { value = "x"; } })");
    EXPECT_EQ(labelled->ViewerTitle(), "Page One");
    EXPECT_EQ(program_->frameTitle, "Page One");
}

TEST_F(ViewerSetup, ViewerSettings) {
    const struct {
        const char *settings;
        bool saveEnabled;
        uint32_t errorColour, mandatoryColour;
        bool modifiable;
    } rows[] = {
        {"", true, 0x008080FFu, 0x00D0FFFFu, true},
        {R"(pwv_settings = [menu = [save = "off"]];)", false, 0x008080FFu, 0x00D0FFFFu, true},
        {R"(pwv_settings = [menu = [print = "off"]];)", true, 0x008080FFu, 0x00D0FFFFu, true},
        {R"(pwv_settings = [errorcolor = "nosuchcolour"];)", true, 0x008080FFu, 0x00D0FFFFu, true},
        {R"(pwv_settings = [errorcolor = "blue", mandatorycolor = "green"];)", true, 0x00FF0000u, 0x0000FF00u,
         true},
        {R"(pwv_settings = [modifiable = "off"];)", true, 0x008080FFu, 0x00D0FFFFu, false},
    };
    for (const auto &row : rows) {
        program_->toolbar.enabled.clear();
        TFormViewer *v = open(std::string(row.settings) + "\np1 = new page\n{\n f = new field { value = \"x\"; }\n}\n");
        ASSERT_EQ(v->status, 0) << row.settings;
        program_->Pump();
        EXPECT_EQ(program_->toolbar.enabled[kCmdSave], row.saveEnabled) << row.settings;
        EXPECT_EQ(v->errorColour, row.errorColour) << row.settings;
        EXPECT_EQ(v->mandatoryColour, row.mandatoryColour) << row.settings;
        EXPECT_EQ(v->modifiable, row.modifiable) << row.settings;
    }
}

TEST_F(ViewerSetup, SplitPanesTable) {
    // A toolbar pane of 100 x 30 content and a page pane of 200 x 300 (less the 2 each
    // pane with items adds).
    TFormViewer *v = open(R"(p1 = new page
{
     bar = new toolbar { size = ["10", "1"]; }
     t = new button { value = "T"; itemlocation = [["within", "bar"], ["absolute", "0", "0"], ["extent", "90", "18"]]; }
     f = new field { itemlocation = [["absolute", "0", "0"], ["extent", "190", "288"]]; }
})");
    ASSERT_EQ(v->status, 0);
    ASSERT_EQ(v->toolbarPane->contentWidth, 98) << "th=" << v->toolbarPane->contentHeight << " pw=" << v->pagePane->contentWidth << " ph=" << v->pagePane->contentHeight;
    ASSERT_EQ(v->toolbarPane->contentHeight, 28);
    ASSERT_EQ(v->pagePane->contentWidth, 198) << v->pagePane->contentHeight;
    ASSERT_EQ(v->pagePane->contentHeight, 298);
    const struct {
        int w, h;
        bool fill;
        int out[4];
    } rows[] = {
        {1000, 1000, false, {200, 30, 200, 300}},  // room for both
        {1000, 1000, true, {1000, 30, 1000, 970}},  // filling
        {1000, 200, false, {216, 30, 216, 170}},   // the page pane scrolls
        {1000, 60, false, {216, 30, 216, 30}},     // page at most half the height
        {1000, 70, false, {216, 35, 216, 35}},     // below the smallest page height: halves
        {1000, 90, false, {216, 30, 216, 60}},     // room for the smallest page height
        {150, 1000, false, {150, 30, 150, 316}},   // narrow: the page pane's horizontal bar
    };
    for (const auto &row : rows) {
        int out[4];
        v->SplitPanes(row.w, row.h, row.fill, out);
        EXPECT_EQ(std::vector<int>(out, out + 4), std::vector<int>(row.out, row.out + 4))
            << row.w << "x" << row.h << (row.fill ? " fill" : "");
    }
}

TEST_F(ViewerSetup, WindowNeverNarrowerThanTheMinimum) {
    TFormViewer *v = open_page(R"(l = new label { value = "x"; })");
    ASSERT_EQ(v->status, 0);
    program_->metrics.borderWidth = 4;
    v->ComputeWindowSize();
    EXPECT_EQ(v->windowRect.width, 368 - 2 * 4 + 2);
    EXPECT_EQ(program_->framePlace.width, v->windowRect.width);
}

TEST_F(ViewerSetup, ScrollRanges) {
    const struct {
        int cw, ch, w, h, rx, ry;
    } rows[] = {
        {100, 100, 100, 100, 0, 0}, {116, 116, 100, 100, 0, 0},  // exactly a bar's size: no range
        {117, 100, 100, 100, 3, 1},  {100, 400, 100, 100, 1, 20}, {100, 100, 200, 200, 0, 0},
        {300, 50, 100, 100, 13, 0},
    };
    for (const auto &r : rows) {
        int rx = -1, ry = -1;
        PaneScrollRanges(r.cw, r.ch, r.w, r.h, &rx, &ry);
        EXPECT_EQ(rx, r.rx) << r.cw << "x" << r.ch << " in " << r.w << "x" << r.h;
        EXPECT_EQ(ry, r.ry) << r.cw << "x" << r.ch << " in " << r.w << "x" << r.h;
    }
}

int printed_pages = 0;
int count_print(TFormViewer &, TFormObject *) {
    ++printed_pages;
    return 0;
}

TEST_F(ViewerSetup, PrintModeAddsTheAutomaticPageToUnsignedForms) {
    program_->printMode = true;
    FormPrinter previous = RegisterFormPrinter(count_print);
    TFormViewer *v = open_page(R"(f = new field { value = "x"; })");
    ASSERT_EQ(v->status, 0);
    PWSObject *second = UFLGetNext(UFLGetChildren(v->Form()));
    EXPECT_EQ(NodeName(second), "xxxViewerAutoPrintPage");
    EXPECT_EQ(value(v, "xxxViewerAutoPrintPage.a1.type"), "print");
    EXPECT_EQ(value(v, "xxxViewerAutoPrintPage.a2.type"), "cancel");
    // The automatic page is the page shown: its actions run, nothing is displayed.
    EXPECT_EQ(v->actions.size(), 2u);
    EXPECT_FALSE(v->HasVisibleContent());
    program_->Pump();
    // After one second the page's print action, after two its cancel.
    v->Poll(static_cast<int32_t>(program_->clock.NowMs() / 1000));
    program_->clock.Advance(1000);
    v->Poll(static_cast<int32_t>(program_->clock.NowMs() / 1000));
    EXPECT_EQ(actions_.activated, std::vector<std::string>{"a1"});
    RegisterFormPrinter(previous);
}

TEST_F(ViewerSetup, PrintModeWithoutThePagePrintsAtOnceAndCloses) {
    // Without printing code (and so for a signed form, which cannot take the page) the
    // form is printed as it is, then the viewer closes: print mode never hangs.
    program_->printMode = true;
    FormPrinter previous = RegisterFormPrinter(nullptr);
    TFormViewer *v = open_page(R"(f = new field { value = "x"; })");
    ASSERT_EQ(v->status, 0);
    EXPECT_EQ(NodeName(UFLGetNext(UFLGetChildren(v->Form()))), "p1");
    program_->Pump();
    EXPECT_EQ(program_->printFallbacks, 1);
    ASSERT_EQ(program_->closed.size(), 1u);
    EXPECT_EQ(program_->closed[0], v);
    RegisterFormPrinter(previous);
}

TEST_F(ViewerSetup, SecondViewerOnANamedPageAndItem) {
    TFormViewer *v = open(R"(P1 = new page { f1 = new field { value = "a"; } }
P2 = new page { f2 = new field { value = "b"; } f3 = new field { value = "c"; } })");
    ASSERT_EQ(v->status, 0);
    program_->Pump();
    TFormViewer *second = v->OpenSecondViewer("#P2.f3");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(NodeName(second->PageNode()), "P2");
    EXPECT_FALSE(v->ownsForm);
    EXPECT_TRUE(second->ownsForm);
    program_->Pump();
    ASSERT_NE(second->currentPane, nullptr);
    ASSERT_NE(second->currentPane->currentItem, nullptr);
    EXPECT_EQ(second->currentPane->currentItem->name, "f3");
    EXPECT_TRUE(control(second, "f3")->focused);
    EXPECT_EQ(value(second, "P2.f3.focused"), "on");
}

}  // namespace
