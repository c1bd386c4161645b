/*
 * tp_destination.cpp - the destination of a print (see tp_destination.h).
 */
#include "tessform/print/tp_destination.h"

#include <cstdio>

namespace tessform {

PrintDestination ChooseDestination(const pwprint::DefaultPrinter &found, pwgui::MessageBox *messages) {
    using Status = pwprint::DefaultPrinter::Status;
    switch (found.status) {
        case Status::Found:
            return PrintDestination::Printer;
        case Status::NoneSetUp:
        case Status::NoService:
        case Status::NotRunning:
            return PrintDestination::PdfFile;
        case Status::NoDefault:
        case Status::Failed:
            break;
    }
    char text[96];
    std::snprintf(text, sizeof text, "Printer driver failed to report default settings (%X)",
                  static_cast<unsigned>(found.code));
    if (messages) messages->Show(text, "PRINT ERROR", pwgui::Buttons::Ok, pwgui::Icon::Error);
    return PrintDestination::None;
}

}  // namespace tessform
