/*
 * tp_wx_print.h - printing from a viewer on wxWidgets: the print dialogs (our own
 * page-choice and layout dialog, since the platform's print dialog cannot host the
 * viewer's template, then the platform's), a device over a printer's DC, and a PDF
 * file where no printer is set up.
 */
#ifndef TP_WX_PRINT_H
#define TP_WX_PRINT_H

#include <string>

#include <wx/dc.h>
#include <wx/window.h>

#include "tessform/print/tp_print_run.h"

namespace tessform {

/* Whether the system knows a printer (the print service names at least one
 * destination); without one, printing writes a PDF file. */
bool PrinterAvailable();

/* The dialogs of an interactive print: pdfPath non-empty sends every print there. */
class TWxPrintDialogs : public TPrintDialogs {
public:
    TWxPrintDialogs(wxWindow *owner, pwgui::FontMetrics *display, const std::string &pdfPath)
        : owner_(owner), display_(display), pdfPath_(pdfPath) {}
    TPrintChoice Run(const PrintSettings &settings, bool pageChoiceEnabled, int pageChoice, int layoutMode) override;

private:
    wxWindow *owner_;
    pwgui::FontMetrics *display_;
    std::string pdfPath_;
};

}  // namespace tessform

#endif
