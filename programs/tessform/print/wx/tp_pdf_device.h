/*
 * tp_pdf_device.h - printing where no printer is set up: sheets written to a PDF file
 * (Letter, 300 dots per inch with a quarter-inch margin, portrait or landscape)
 * through wx's drawing on a cairo PDF surface.  The file appears only when the
 * document ends well: it is written beside its name and moved there at the end, and
 * an aborted document leaves nothing.
 */
#ifndef TP_PDF_DEVICE_H
#define TP_PDF_DEVICE_H

#include <memory>
#include <string>

#include "pw_gui.h"
#include "tessform/print/tp_print_run.h"

namespace tessform {

class TPdfPrintDevice : public TPrintDevice {
public:
    /* display: the measures the page was laid out with (text breaks as shown). */
    TPdfPrintDevice(const std::string &path, bool landscape, pwgui::FontMetrics *display);
    ~TPdfPrintDevice() override;

    pwgui::PrintTarget &Target() override;
    bool StartDoc(const std::string &name) override;
    bool StartPage() override;
    bool EndPage() override;
    bool EndDoc() override;
    void AbortDoc() override;
    void SetMapping(double scale, int originX, int originY) override;
    void SetClip(const PlanRect *clip) override;
    TCanvas &Canvas() override;

    static constexpr int kDotsPerInch = 300;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/* The dialogs of a print that goes to a PDF file: none is shown; the settings'
 * orientation is kept (copies mean nothing to a file). */
class TPdfPrintDialogs : public TPrintDialogs {
public:
    TPdfPrintDialogs(const std::string &path, pwgui::FontMetrics *display) : path_(path), display_(display) {}
    TPrintChoice Run(const PrintSettings &settings, bool pageChoiceEnabled, int pageChoice, int layoutMode) override;

private:
    std::string path_;
    pwgui::FontMetrics *display_;
};

}  // namespace tessform

#endif
