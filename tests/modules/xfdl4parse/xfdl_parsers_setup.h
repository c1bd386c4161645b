// The registry as the module scan leaves it, for programs that link the modules'
// code instead of loading them (the tests, the fuzz target, the benchmark): the field
// types' manager that the scan starts with the core, the form library started, the
// UFDL and XFDL parsers' start-ups run and event 24003 sent, so both parsers are
// registered as in a running system.  Answers the XFDL parser found for
// application/x-xfdl, or NULL.
#ifndef XFDL_PARSERS_SETUP_H
#define XFDL_PARSERS_SETUP_H

#include "ufdl3parse/ufdl_parser.h"
#include "xfdl4parse/xfdl4parse.h"
#include "pwx_events.h"
#include "pws_stubs.h"
#include "ft_types.h"
#include "pwx_registry.h"
#include "ufl_node.h"

namespace xfdlsetup {

inline PWSObject *start_parsers(PWSObject *registry) {
    if (!registry || FTExtensionInit(registry) != 0 || C_ExtensionInit(nullptr, registry) != 0 || UFDLParserExtensionInit(registry) != 0 ||
        XFDLParserStartup(registry) != 0)
        return nullptr;
    PWSObject *event = PWSCreateEvent(registry, nullptr, PWX_EVENT_SYSTEM_EXTENSIONS_LOADED);
    int16_t s = event ? PWXNotifyListeners(registry, event) : -1;
    PWSObject_DeleteObject(event);
    char *criteria[] = {const_cast<char *>("MIME"), const_cast<char *>("application"), const_cast<char *>("x-xfdl")};
    int16_t quality = 0;
    PWSObject *parser = nullptr;
    if (s != 0 || PWXLookupInterface(registry, "com.zyr.xfdl.Parser", PWS_VERSION_1_0, 0, criteria, 3, &quality,
                                     &parser) != 0)
        return nullptr;
    return parser;
}

// The same from nothing: the object model and registry started first.
inline PWSObject *start_parsers() { return PWXInitialize() == 0 ? start_parsers(PWSGetGlobalPWX()) : nullptr; }

}  // namespace xfdlsetup

#endif
