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

/* The dialogs of an interactive print.  The system is asked for its default printer
 * as the dialog opens: where no printer is set up every print goes to the PDF file
 * pdfPath; a print service that cannot name its default ends the print with the
 * print error ("PRINT ERROR" through messages), as does a printer that cannot be set
 * up. */
class TWxPrintDialogs : public TPrintDialogs {
public:
    TWxPrintDialogs(wxWindow *owner, pwgui::FontMetrics *display, const std::string &pdfPath,
                    pwgui::MessageBox *messages = nullptr)
        : owner_(owner), display_(display), pdfPath_(pdfPath), messages_(messages) {}
    TPrintChoice Run(const PrintSettings &settings, bool pageChoiceEnabled, int pageChoice, int layoutMode) override;
    /* Set: no dialog is shown (print mode), as if the settings turned it off. */
    bool askNothing = false;
    /* Whether the last Run sent the print to the PDF file. */
    bool wrotePdf() const { return wrotePdf_; }

private:
    wxWindow *owner_;
    pwgui::FontMetrics *display_;
    std::string pdfPath_;
    pwgui::MessageBox *messages_;
    bool wrotePdf_ = false;
};

}  // namespace tessform

#endif
