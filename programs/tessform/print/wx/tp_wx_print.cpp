/*
 * tp_wx_print.cpp - the print dialogs and the printer device on wxWidgets (see
 * tp_wx_print.h).
 */
#include "tessform/print/wx/tp_wx_print.h"

#include <memory>

#include <wx/button.h>
#include <wx/cmndata.h>
#include <wx/dcprint.h>
#include <wx/dialog.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

#include "pw_gui_wx.h"
#include "pw_printer.h"
#include "tessform/print/tp_destination.h"
#include "tessform/controls/wx/tc_wx_canvas.h"
#include "tessform/print/wx/tp_pdf_device.h"

namespace tessform {

namespace {

// A printer's DC as a print device.
class TDcPrintDevice : public TPrintDevice {
public:
    TDcPrintDevice(std::unique_ptr<wxDC> dc, pwgui::FontMetrics *display)
        : dc_(std::move(dc)), target_(*dc_), canvas_(*dc_, display, true) {}
    pwgui::PrintTarget &Target() override { return target_; }
    bool StartDoc(const std::string &name) override { return dc_->StartDoc(pwgui::ToWx(name)); }
    // wxDC's StartPage returns nothing, so the state of the DC afterwards stands in for the
    // result; EndPage and EndDoc answer the same way.
    bool StartPage() override {
        dc_->StartPage();
        return dc_->IsOk();
    }
    bool EndPage() override {
        // A clip set for this page must not carry over to the next one.
        dc_->DestroyClippingRegion();
        dc_->EndPage();
        return dc_->IsOk();
    }
    bool EndDoc() override {
        dc_->EndDoc();
        return dc_->IsOk();
    }
    void AbortDoc() override { dc_->EndDoc(); }
    void SetMapping(double scale, int originX, int originY) override {
        // SetClip divides by scale_, so a scale of zero or less is replaced by 1.0.
        scale_ = scale > 0 ? scale : 1.0;
        originX_ = originX;
        originY_ = originY;
        dc_->SetUserScale(scale_, scale_);
        dc_->SetDeviceOrigin(originX, originY);
    }
    // The clip comes in device dots, but wxDC takes its region in user units, so the mapping is
    // undone first; SetMapping therefore has to run before this. With scale 2 and originX 100, a
    // clip from 300 to 500 becomes 100 to 200, a width of 100. The old region goes first because
    // wxDC intersects a new region with the one in force.
    void SetClip(const PlanRect *clip) override {
        dc_->DestroyClippingRegion();
        if (!clip) return;
        const auto ux = [&](int dots) { return static_cast<int>((dots - originX_) / scale_); };
        const auto uy = [&](int dots) { return static_cast<int>((dots - originY_) / scale_); };
        dc_->SetClippingRegion(ux(clip->left), uy(clip->top), ux(clip->right) - ux(clip->left),
                               uy(clip->bottom) - uy(clip->top));
    }
    TCanvas &Canvas() override { return canvas_; }

private:
    // Declared before target_ and canvas_, which are built on *dc_: the DC is made first and
    // destroyed last.
    std::unique_ptr<wxDC> dc_;
    pwgui::WxPrintTarget target_;
    TWxCanvas canvas_;
    double scale_ = 1.0;
    int originX_ = 0, originY_ = 0;
};

// The page choice ("All", "Current Page") and the layout ("Single Page", "Tile In One
// Direction", "Tile In Two Directions") asked before the platform's print dialog.
bool ask_choices(wxWindow *owner, bool pageChoiceEnabled, int *pageChoice, int *layoutMode) {
    // The choices are written back only on OK; Cancel answers false and leaves both values as they
    // came in.
    wxDialog dialog(owner, wxID_ANY, "Print");
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    const wxString pages[] = {"&All", "&Current Page"};
    auto *pageBox = new wxRadioBox(&dialog, wxID_ANY, "Print Range", wxDefaultPosition, wxDefaultSize, 2, pages);
    // A choice other than 1 selects "All". The box keeps this selection when disabled, and it is
    // still read back on OK.
    pageBox->SetSelection(*pageChoice == 1 ? 1 : 0);
    pageBox->Enable(pageChoiceEnabled);
    const wxString layouts[] = {"&Single Page", "Tile In &One Direction", "Tile In &Two Directions"};
    auto *layoutBox = new wxRadioBox(&dialog, wxID_ANY, "Page Layout", wxDefaultPosition, wxDefaultSize, 3, layouts,
                                     1);
    // A mode outside 0 to 2 is not passed on, as it is no valid index; the box then keeps its
    // initial selection.
    if (*layoutMode >= 0 && *layoutMode <= 2) layoutBox->SetSelection(*layoutMode);
    sizer->Add(pageBox, 0, wxALL | wxEXPAND, 8);
    sizer->Add(layoutBox, 0, wxALL | wxEXPAND, 8);
    sizer->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
    // The dialog owns the sizer from here and the boxes as its children, so its end frees them
    // all.
    dialog.SetSizerAndFit(sizer);
    if (dialog.ShowModal() != wxID_OK) return false;
    *pageChoice = pageBox->GetSelection();
    *layoutMode = layoutBox->GetSelection();
    return true;
}

}  // namespace

// The choice carries a device only when there is something to print on. A cancelled dialog, no
// destination or an unusable DC all return it without one.
TPrintChoice TWxPrintDialogs::Run(const PrintSettings &settings, bool pageChoiceEnabled, int pageChoice,
                                  int layoutMode) {
    TPrintChoice choice;
    choice.pageChoice = pageChoice;
    choice.layoutMode = layoutMode;
    // Cleared at the start, so that a cancelled run does not keep the answer of an earlier one.
    wrotePdf_ = false;
    pw::printer::DefaultPrinter printer;
    const PrintDestination destination = ChooseDestination(pw::printer::query_default_printer(&printer), messages_);
    if (destination == PrintDestination::None) return choice;
    // The default printer is asked first: the dialog shows only where one can print.
    const bool dialogOff = settings.dialogOff || askNothing;
    // Cancelling here ends the run before the platform's dialog or a device is made.
    if (!dialogOff && !ask_choices(owner_, pageChoiceEnabled, &choice.pageChoice, &choice.layoutMode))
        return choice;
    if (destination == PrintDestination::PdfFile) {
        // Without a path (no file could be made for it, and why is reported) the print
        // fails at its start and says so.
        choice.device = std::make_unique<TPdfPrintDevice>(pdfPath_, settings.landscape, display_);
        wrotePdf_ = true;
        return choice;
    }
    wxPrintDialogData data;
    // Fewer than one copy is taken as one.
    data.GetPrintData().SetNoCopies(settings.copies > 0 ? settings.copies : 1);
    data.GetPrintData().SetOrientation(settings.landscape ? wxLANDSCAPE : wxPORTRAIT);
    data.EnablePageNumbers(false);
    data.EnablePrintToFile(false);
    // Preselects the default printer in the dialog; without a dialog this name decides which
    // printer is opened.
    data.GetPrintData().SetPrinterName(pwgui::ToWx(printer.name));
    std::unique_ptr<wxDC> dc;
    if (!dialogOff) {
        wxPrintDialog dialog(owner_, &data);
        if (dialog.ShowModal() != wxID_OK) return choice;
        // GetPrintDC hands its DC over to the caller, so it outlives the dialog, which ends with
        // this block.
        dc.reset(dialog.GetPrintDC());
    } else {
        dc = std::make_unique<wxPrinterDC>(data.GetPrintData());
    }
    if (!dc || !dc->IsOk()) {
        // The dialog's own failures it has shown; a printer opened without one is told.
        if (messages_ && dialogOff)
            messages_->Show("Printer Init Error.  CreateDC() failed", "PRINT ERROR", pwgui::Buttons::Ok,
                            pwgui::Icon::Error);
        return choice;
    }
    choice.device = std::make_unique<TDcPrintDevice>(std::move(dc), display_);
    return choice;
}

}  // namespace tessform
