// A program that reaches the core only through the client layer, as the viewer does
// (the core's scan loads the staged modules, PrintAdorner.pwx among them), and prints
// the form file named by its first argument to the PDF file named by its second, with
// the viewer's printing.  A third argument is the layout mode; a fourth, "system",
// asks the system's print service first as the viewer does (the PDF file only where
// no printer is set up).  It answers "key=value" lines for the test.
#include <cstdio>
#include <string>

#include "pw_gui_wx.h"
#include "pws_client.h"
#include "cp_mem.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tessform/print/tp_print_run.h"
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

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    if (!pwgui::StartWx()) return std::printf("display=none\n"), 1;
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
