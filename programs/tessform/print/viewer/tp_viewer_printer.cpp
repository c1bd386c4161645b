/*
 * tp_viewer_printer.cpp - the form viewer prints through the print run: the viewer's
 * form, page and print action, the program's preferences, the item check before
 * printing, the viewer locked while it lasts, and a PDF file (whose path is told)
 * where no printer is set up.  Linked whole into tessform once the viewer's window is
 * part of the program.
 */
#include <cstdio>
#include <memory>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "tessform/app/ta_prefs.h"
#include "tessform/app/ta_viewer.h"
#include "tessform/print/tp_print_run.h"
#include "tessform/print/wx/tp_wx_print.h"
#include "tessform/viewer/tv_viewer.h"

namespace tessform {

namespace {

// The modeless "Print Request" dialog while a print lasts: its Cancel button stops the
// run at the next item.  Events are handled whenever the run looks for a cancel.
struct PrintRequest {
    std::unique_ptr<wxDialog> dialog;
    wxWindow *owner = nullptr;
    bool wanted = false;  // shown once the pages begin (after the print dialogs)
    bool cancelled = false;

    void Show() {
        dialog = std::make_unique<wxDialog>(owner, wxID_ANY, "Print Request", wxDefaultPosition, wxDefaultSize,
                                            wxCAPTION);
        auto *sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(dialog.get(), wxID_ANY, "Printing..."), 0, wxALL, 12);
        auto *cancel = new wxButton(dialog.get(), wxID_CANCEL, "Cancel");
        cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent &) { cancelled = true; });
        sizer->Add(cancel, 0, wxALL | wxALIGN_CENTER, 8);
        dialog->SetSizerAndFit(sizer);
        dialog->Show();
        dialog->Update();
    }
};

bool print_cancelled(void *context) {
    auto *request = static_cast<PrintRequest *>(context);
    if (request->wanted && !request->dialog) request->Show();
    if (request->dialog) wxSafeYield(request->dialog.get(), true);
    return request->cancelled;
}

struct CheckContext {
    TFormViewer *viewer;
    bool printMode;
};

bool check_items(void *context) {
    auto *c = static_cast<CheckContext *>(context);
    const bool wasModified = c->viewer->IsModified();
    const bool ok = c->viewer->CheckItemsBeforeAction(c->printMode ? 0 : 1, nullptr);
    if (!wasModified) c->viewer->ClearModified();
    return ok;
}

// The first line or row the viewer's window shows of an item (0 without a window).
int first_visible(void *context, PWSObject *itemNode) {
    auto *viewer = static_cast<TFormViewer *>(context);
    const TItemControl *control = ControlOf(ObjectOnNode(itemNode, viewer->ViewerId()));
    return control ? control->FirstVisibleLine() : 0;
}

int print_from_viewer(TFormViewer &viewer, TFormObject *actionItem) {
    TViewerProgram *program = ViewerProgram();
    if (viewer.ClosePending()) {
        RefuseClosingViewer(viewer.Messages());
        return -1;
    }
    if (program) program->RereadPreferences();
    TPrintRunArgs args;
    args.form = viewer.Form();
    args.shownPage = viewer.PageNode();
    args.actionItem = actionItem ? actionItem->itemNode : nullptr;
    args.title = viewer.ViewerTitle();
    if (const TAppConfig *config = AppConfig()) {
        args.layoutMode = config->printFitMode;
        args.oneJobForAllPages = config->oneJobForAllPages;
        args.formBorder = config->printFormBorder;
        args.integralDotRatio = config->integralDotRatio;
        args.itemPrefs.singleFieldLine = config->singleFieldLine;
        args.itemPrefs.radiosAsChecks = config->radiosAsChecks;
        args.itemPrefs.radiosEmpty = config->emptyRadios;
        args.itemPrefs.noScroll = config->noScroll;
    }
    args.renderPrefs = viewer.Prefs();
    args.display = viewer.Display();
    args.messages = viewer.Messages();
    CheckContext context{&viewer, program && program->printMode};
    args.checkItems = &check_items;
    args.firstVisible = &first_visible;
    args.firstVisibleContext = &viewer;
    args.checkContext = &context;

    // Where no printer is set up the sheets go to a PDF file, and the path is told.
    const std::string &name = viewer.subtitle.empty() ? viewer.title : viewer.subtitle;
    const std::string pdf = program ? program->PrintOutputPath(name, "pdf") : name + ".pdf";
    TWxPrintDialogs dialogs(viewer.DialogOwner(), args.display, pdf, args.messages);
    // Nobody is there to answer a print dialog in print mode.
    dialogs.askNothing = program && program->printMode;
    PrintRequest request;
    // Nobody watches a print of the print mode: no request dialog then.
    request.owner = viewer.DialogOwner();
    request.wanted = !(program && program->printMode);
    args.aborted = &print_cancelled;
    args.abortContext = &request;
    if (program) program->printJobViewer = &viewer;
    viewer.Lock();
    const int result = PrintForm(args, dialogs);
    viewer.Unlock();
    request.dialog.reset();
    if (program) program->printJobViewer = nullptr;
    const bool written = result == 0 && dialogs.wrotePdf();
    // The name claimed for the PDF is given back when the sheets went elsewhere or failed.
    if (!written && program) program->DropPrintOutput(pdf);
    // Sheets that went to a printer are printed as much as those in a PDF file.
    if (result == 0 && program) program->printedOutput = true;
    if (written) {
        std::printf("%s\n", pdf.c_str());
        std::fflush(stdout);
        // The user at the window is told too.
        if (!(program && program->printMode)) viewer.program.SetStatusText(PrintedToText(pdf));
    }
    return result == 0 ? 0 : -1;
}

const bool registered = [] {
    RegisterFormPrinter(&print_from_viewer);
    return true;
}();

}  // namespace

}  // namespace tessform
