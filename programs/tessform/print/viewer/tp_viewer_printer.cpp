/*
 * tp_viewer_printer.cpp - the form viewer prints through the print run: the viewer's
 * form, page and print action, the program's preferences, the item check before
 * printing, the viewer locked while it lasts, and a PDF file (whose path is told)
 * where no printer is set up.  Linked whole into tessform once the viewer's window is
 * part of the program.
 */
#include <cstdio>

#include "tessform/app/ta_prefs.h"
#include "tessform/app/ta_viewer.h"
#include "tessform/print/tp_print_run.h"
#include "tessform/print/wx/tp_wx_print.h"
#include "tessform/viewer/tv_viewer.h"

namespace tessform {

namespace {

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

int print_from_viewer(TFormViewer &viewer, TFormObject *actionItem) {
    TViewerProgram *program = ViewerProgram();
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
    args.checkContext = &context;

    // Where no printer is set up the sheets go to a PDF file, and the path is told.
    std::string pdf;
    if (!PrinterAvailable()) {
        const std::string &name = viewer.subtitle.empty() ? viewer.title : viewer.subtitle;
        pdf = program ? program->PrintOutputPath(name, "pdf") : name + ".pdf";
    }
    TWxPrintDialogs dialogs(viewer.DialogOwner(), args.display, pdf);
    if (program) program->printJobViewer = &viewer;
    viewer.Lock();
    const int result = PrintForm(args, dialogs);
    viewer.Unlock();
    if (program) program->printJobViewer = nullptr;
    if (result == 0 && !pdf.empty()) {
        std::printf("%s\n", pdf.c_str());
        std::fflush(stdout);
    }
    return result == 0 ? 0 : -1;
}

const bool registered = [] {
    RegisterFormPrinter(&print_from_viewer);
    return true;
}();

}  // namespace

}  // namespace tessform
