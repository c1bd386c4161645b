/*
 * tp_destination.h - where a print goes, from what the system says of its default
 * printer: that printer; a PDF file where no printer is set up (the print service
 * knows none, or none runs, or there is no print service at all); or nowhere, after
 * the print error that the printer's default settings could not be had (the service
 * failed, or names no default among its printers).
 */
#ifndef TP_DESTINATION_H
#define TP_DESTINATION_H

#include "pw_gui.h"
#include "pw_printer.h"

namespace tessform {

enum class PrintDestination { Printer, PdfFile, None };

/* asked: what the question for the default printer answered; messages: where the
 * print error is shown (may be none). */
PrintDestination ChooseDestination(const pw::Result &asked, pwgui::MessageBox *messages);

}  // namespace tessform

#endif
