// A program that reaches the core only through the client layer, as the viewer does
// (the core's scan loads the staged modules, PrintAdorner.pwx among them), and prints
// the form file named by its first argument to the PDF file named by its second, with
// the viewer's printing.  A third argument is the layout mode; a fourth, "system",
// asks the system's print service first as the viewer does (the PDF file only where
// no printer is set up).  It answers "key=value" lines for the test.
//
// "--faces PDF PPM" draws the same control faces twice, through the one drawing path:
// on the screen's side into a bitmap (written as a PPM file) and on paper into a PDF
// file at one form unit per hundredth of an inch, for the test to compare.
#include <cstdio>
#include <string>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "pw_gui_wx.h"
#include "pws_client.h"
#include "cp_mem.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tessform/controls/tc_faces.h"
#include "tessform/controls/wx/tc_wx_canvas.h"
#include "tessform/print/tp_print_run.h"
#include "tessform/print/tp_print_widget.h"
#include "tessform/print/wx/tp_pdf_device.h"
#include "tessform/print/wx/tp_wx_print.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
#include "tu_rgb.h"

namespace {

// Messages go to standard error: the probe has nobody to ask.
class StderrBox : public pwgui::MessageBox {
public:
    pwgui::Answer Show(std::string_view text, std::string_view caption, pwgui::Buttons, pwgui::Icon) override {
        std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                     static_cast<int>(text.size()), text.data());
        return pwgui::Answer::Ok;
    }
};

// The faces compared: buttons up, pressed and focused, a label, a framed and a filled
// rectangle, an empty check box, all within 240 x 60.
void draw_faces(tessform::TCanvas &canvas) {
    using namespace tessform;
    TFace face;
    face.background = 0x00FFFFu;  // yellow, 0x00BBGGRR
    face.text.clear();
    const struct {
        int x;
        bool pressed, focused, label;
    } buttons[] = {{0, false, false, false}, {50, true, false, false}, {100, false, true, false},
                   {150, false, false, true}};
    for (const auto &b : buttons) {
        TOffsetCanvas at(canvas, 10 + b.x, 10);
        PaintButton(at, 40, 24, face, b.pressed, b.focused, b.label);
    }
    canvas.Rectangle(TRect{210, 10, 230, 34}, kBlack, TCanvas::kNoColour);
    canvas.FillRect(TRect{10, 40, 60, 44}, kDarkGrey);
    TFace check;
    check.background = kWhite;
    PaintCheckBox(canvas, TRect{70, 38, 83, 51}, check, false, false);
}

int faces(const char *pdfPath, const char *ppmPath) {
    constexpr int kWidth = 240, kHeight = 60;
    wxBitmap bitmap(kWidth, kHeight, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        tessform::TWxCanvas screen(dc);
        draw_faces(screen);
    }
    const wxImage image = bitmap.ConvertToImage();
    FILE *out = std::fopen(ppmPath, "wb");
    if (!out) return 1;
    std::fprintf(out, "P6\n%d %d\n255\n", kWidth, kHeight);
    std::fwrite(image.GetData(), 1, static_cast<size_t>(kWidth) * kHeight * 3, out);
    std::fclose(out);

    pwgui::WxFontMetrics display;
    tessform::TPdfPrintDevice paper(pdfPath, false, &display);
    if (!paper.StartDoc("faces") || !paper.StartPage()) return 1;
    // 300 dots an inch, three to a form unit: a unit is a hundredth of an inch.
    paper.SetMapping(3.0, 0, 0);
    draw_faces(paper.Canvas());
    if (!paper.EndPage() || !paper.EndDoc()) return 1;
    std::printf("faces=2\n");
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    if (!pwgui::StartWx()) return std::printf("display=none\n"), 1;
    if (std::string(argv[1]) == "--faces") return argc > 3 ? faces(argv[2], argv[3]) : 2;
    PWSObject *registry = PWSClientGetGlobalPWX();
    std::printf("core=%s\n", registry ? "up" : "none");
    if (!registry || TURGBInit(nullptr) != 0) return 1;
    PWSObject *form = UFLReadForm(argv[1], 0);
    std::printf("read=%s\n", form ? "yes" : "no");
    if (!form) return 1;
    pwgui::WxFontMetrics display;
    StderrBox messages;
    tessform::TFontList fonts(&display);
    tessform::SetFontList(&fonts);
    tessform::TGlobalBGColorList colours;
    tessform::SetGlobalBGColorList(&colours);

    tessform::TPrintRunArgs args;
    args.form = form;
    args.shownPage = UFLGetNext(UFLGetChildren(form));
    args.title = argv[1];
    args.display = &display;
    args.messages = &messages;
    args.layoutMode = argc > 3 ? std::atoi(argv[3]) : 0;
    tessform::TPdfPrintDialogs pdfOnly(argv[2], &display);
    tessform::TWxPrintDialogs system(nullptr, &display, argv[2], &messages);
    const bool asksSystem = argc > 4 && std::string(argv[4]) == "system";
    const int result = tessform::PrintForm(args, asksSystem ? static_cast<tessform::TPrintDialogs &>(system) : pdfOnly);
    std::printf("print=%d\n", result);
    // The error history, for the test's messages.
    if (result != 0) {
        char *history = TEConvertErrorToString(theGlobalSystem, 0);
        std::printf("history=%s\n", history ? history : "");
        cp_free(history);
    }
    tessform::SetGlobalBGColorList(nullptr);
    tessform::SetFontList(nullptr);
    UFLDestroy(form);
    std::printf("done=1\n");
    std::fflush(stdout);
    return result == 0 ? 0 : 1;
}
