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
 */
#ifndef PW_PRINTER_H
#define PW_PRINTER_H

#include <string>

namespace pwprint {

struct DefaultPrinter {
    enum class Status {
        Found,       // name is the default destination
        NoDefault,   // destinations, none of them the default
        NoneSetUp,   // the service answered and knows no destination
        NoService,   // no print service library on this system
        NotRunning,  // the library is there but no print service answers
        Failed,      // the service could not be asked: code and text say why
    };
    Status status = Status::NoService;
    std::string name;
    int destinations = 0;
    int code = 0;  // the service's status code (an IPP status) for Failed and NoDefault
    std::string text;
};

/* The status code given with NoDefault: the service's "not found". */
constexpr int kNoDefaultCode = 0x0406;

DefaultPrinter QueryDefaultPrinter();

}  // namespace pwprint

#endif
