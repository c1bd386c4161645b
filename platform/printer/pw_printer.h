/*
 * pw_printer.h - the system's printers as printing asks for them: whether the print
 * service (CUPS) is there, which destinations it knows and which one is the default,
 * or why it could not tell.
 *
 * The print service's library is bound by name at run time (no link against it), so
 * a system without it runs and simply has no printer.  Each question reads the
 * service's settings afresh (CUPS_SERVER and the user's lpoptions may change while a
 * program runs).
 *
 * Stands for the Windows print spooler's printer list; on Linux it is CUPS (libcups,
 * loaded with dlopen).  It runs in tessform when a form is printed and the print
 * settings ask which printer is the default.
 *
 * A question answers a pw::Result (pw_result.h): why there is no default printer is
 * its status, the service's code and words.
 */
#ifndef PW_PRINTER_H
#define PW_PRINTER_H

#include <string>

#include "pw_result.h"

namespace pw {
namespace printer {

struct DefaultPrinter {
    std::string name;      // the default destination
    int destinations = 0;  // how many the service knows
};

/* The status code of the answer that the service names none of its destinations the
 * default: the service's "not found". */
constexpr int kNoDefaultCode = 0x0406;

/* The default printer in *found.  kNotFound when the service answered and knows no
 * destination (code 0) or names none of them the default (code kNoDefaultCode, with
 * found->destinations); kUnavailable when there is no print service library on this
 * system (code 0) or no print service answers (code: the library's status, text: its
 * words); kFailed when the service could not be asked (code: its status, an IPP
 * status; text: its words). */
Result query_default_printer(DefaultPrinter *found);

/* Loads the print service's library ahead of the first question, where a program that
 * is about to print would otherwise wait with nothing to do; nothing is asked of the
 * service.  Safe on any thread and more than once. */
void preload();

}  // namespace printer
}  // namespace pw

#endif
