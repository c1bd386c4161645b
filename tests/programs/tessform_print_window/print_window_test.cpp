// Printing from the viewer's window with the viewer's real printer: a viewer whose close
// is pending refuses with its message, a print to a PDF file says where the file went
// in the status bar, and a scrolled field or list prints from the first line or row it
// shows.  The PDF is read back with poppler's pdftotext.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/statusbr.h>

#include "../tessform_wiring/wiring_fixture.h"
#include "pw_base.h"
#include "../../support/pws_test_run.h"
#include "tessform/render/tr_form_object.h"

namespace {

// The PDF's text, read by pdftotext started without a shell (the path is not quoted into
// a command line).
std::string pdf_text(const std::string &pdf) { return pwstest::run_program({"pdftotext", "-layout", pdf, "-"}); }

class PrintWindow : public wiringtest::WiringTest {
protected:
    void SetUp() override {
        WiringTest::SetUp();
        // The real printer (the fixture's records instead).
        tessform::RegisterFormPrinter(previousPrinter_);
        // No printer here: prints go to PDF files.
        unsetenv("PRINTER");
        unsetenv("LPDEST");
    }
    tessform::TItemControl *control_of(tessform::TFormViewer *v, const char *name) {
        PWSObject *node = UFLDereference(v->Form(), name, 0, UFL_SCOPE_ITEM);
        return v->EnsureControl(tessform::ObjectOnNode(node, v->ViewerId()));
    }
    std::string pdf_of(const char *name) { return root_ + "/data/pagewise/printed/" + name + ".pdf"; }
    // Waits (pumping the loop) until done, with a deadline that only fails a hang.
    static bool pump_until(const std::function<bool()> &done) {
        const uint64_t end = pw::tick_ms() + 60000;
        while (!done() && pw::tick_ms() < end) {
            wxTheApp->Yield(true);
            pwgui::PumpUntilIdle();
        }
        return done();
    }
};

TEST_F(PrintWindow, AViewerWhoseCloseIsPendingRefusesToPrintWithItsMessage) {
    tessform::TFormViewer *v = open(form_file("closing.frm", "P1 = new page { a = new label { value = \"x\"; } }\n"));
    ASSERT_NE(v, nullptr);
    v->SetPendingClose(2);
    v->PrintForm(nullptr);
    v->SetPendingClose(0);
    ASSERT_FALSE(box_.shown().empty());
    EXPECT_EQ(box_.shown().back().text, "Printing a closed form is not allowed");
    EXPECT_EQ(box_.shown().back().caption, "PRINT ERROR");
    std::ifstream printed(pdf_of("closing"));
    EXPECT_FALSE(printed.good());
}

TEST_F(PrintWindow, APrintToAPdfFileSaysWhereInTheStatusBar) {
    tessform::TFormViewer *v = open(form_file(
        "told.frm", "printsettings = [dialog = [active = \"off\"]];\nP1 = new page { a = new label { value = \"Told\"; } }\n"));
    ASSERT_NE(v, nullptr);
    v->PrintForm(nullptr);
    pwgui::PumpUntilIdle();
    const std::string pdf = pdf_of("told");
    EXPECT_NE(pdf_text(pdf).find("Told"), std::string::npos);
    wxStatusBar *bar = frame()->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    const std::string status = pwgui::FromWx(bar->GetStatusText());
    EXPECT_NE(status.find(pdf), std::string::npos) << status;
}

TEST_F(PrintWindow, AScrolledFieldAndListPrintFromWhatTheyShow) {
    std::string lines, cells;
    for (int i = 1; i <= 12; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "Row%02d", i);
        lines += std::string(i > 1 ? "\\n" : "") + "Line" + (line + 3);
        cells += std::string("  c") + std::to_string(i) + " = new cell { value = \"" + line + "\"; group = \"g\"; }\n";
    }
    tessform::TFormViewer *v = open(form_file(
        "scrolled.frm", "printsettings = [dialog = [active = \"off\"]];\nP1 = new page {\n  f = new field { value = \"" +
                            lines + "\"; size = [\"12\", \"3\"]; scrollvert = \"always\"; }\n" + cells +
                            "  l = new list { group = \"g\"; size = [\"12\", \"3\"]; }\n}\n"));
    ASSERT_NE(v, nullptr);
    tessform::TItemControl *field = control_of(v, "P1.f");
    tessform::TItemControl *list = control_of(v, "P1.l");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(list, nullptr);
    auto *text = dynamic_cast<wxTextCtrl *>(field->Window());
    ASSERT_NE(text, nullptr);
    // Scrolled to their ends, as a user's keys would (the caret goes with the view, so a
    // focus the field gets meanwhile keeps the view there), once they hold their lines
    // and are laid out on the screen.
    ASSERT_TRUE(pump_until([&] {
        return text->GetNumberOfLines() >= 12 && wiringtest::laid_out(text) && wiringtest::laid_out(list->Window());
    })) << text->GetNumberOfLines() << " lines";
    text->SetInsertionPointEnd();
    text->ShowPosition(text->GetLastPosition());
    list->SetChoice(11);
    // The field's view has come to its end once its last line shows at its bottom (the
    // toolkit lays long texts out bit by bit, and the view follows as it does).
    auto lastLineShown = [&] {
        long column = 0, row = 0;
        return text->HitTest(wxPoint(1, text->GetClientSize().y - 2), &column, &row) != wxTE_HT_UNKNOWN && row == 11;
    };
    ASSERT_TRUE(pump_until([&] { return lastLineShown() && list->FirstVisibleLine() > 0; }))
        << field->FirstVisibleLine() << " " << list->FirstVisibleLine();
    v->PrintForm(nullptr);
    pwgui::PumpUntilIdle();
    const std::string printed = pdf_text(pdf_of("scrolled"));
    // The field prints from the line at the top of its view: at the end, the toolkit's
    // view has Line10 at its top, or Line09 in part, and three lines print.
    EXPECT_NE(printed.find("Line11"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Line01"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Row12"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Row01"), std::string::npos) << printed;
}

}  // namespace
