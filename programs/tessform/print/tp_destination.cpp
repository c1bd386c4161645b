/*
 * tp_destination.cpp - the destination of a print (see tp_destination.h).
 */
#include "tessform/print/tp_destination.h"

#include <cstdio>

namespace tessform {

PrintDestination ChooseDestination(const pw::Result &asked, pwgui::MessageBox *messages) {
    if (asked.ok()) return PrintDestination::Printer;
    // No print service, none running, or one that knows no printer: nothing is set up.
    const bool noneSetUp = asked.status() == pw::Status::kUnavailable ||
                           (asked.status() == pw::Status::kNotFound && asked.code() != pw::printer::kNoDefaultCode);
    if (noneSetUp) return PrintDestination::PdfFile;
    char text[96];
    std::snprintf(text, sizeof text, "Printer driver failed to report default settings (%X)",
                  static_cast<unsigned>(asked.code()));
    if (messages) messages->Show(text, "PRINT ERROR", pwgui::Buttons::Ok, pwgui::Icon::Error);
    return PrintDestination::None;
}

}  // namespace tessform
