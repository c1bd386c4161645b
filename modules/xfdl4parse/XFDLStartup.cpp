/*
 * XFDLStartup.cpp - the parser class com.zyr.xfdl.XFDLParser (read, write a form,
 * write one option, below the form library's abstract com.zyr.xfdl.Parser) and its
 * registration: once every system extension is loaded (event 24003), one parser
 * object is registered under com.zyr.xfdl.Parser for the MIME type
 * application/x-xfdl, so the form library finds it for every XML document.
 */
#include <cstring>

#include "xfdl4parse/xfdl4parse.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "stubs/pws_slots.h"
#include "tess_glbl.h"
#include "xfdl4parse_names.h"

extern const TGStaticRow xfdl4parse_strings[];
extern const int32_t xfdl4parse_string_count;

namespace {

constexpr uint32_t kVersion = PWS_VERSION_XFDLParser;
constexpr const char *kClass = PWS_IFACE_XFDLParser;
constexpr const char *kParserInterface = PWS_IFACE_Parser;
constexpr int32_t kStartupPriority = 2000;

// Register the class below com.zyr.xfdl.Parser unless it is; 0, or -1 after a report.
int16_t register_class() {
    uint32_t known = 0;
    if (PWSObject_LookupHighestClassVersion(kClass, &known) == 0) return 0;
    alignas(VEPV) unsigned char setBytes[PWS_VEPV_SIZE(3)] = {};
    alignas(EPV) unsigned char tableBytes[PWS_EPV_SIZE(PWS_SLOT_COUNT_Parser)] = {};
    auto *set = reinterpret_cast<VEPV *>(setBytes);
    auto *table = reinterpret_cast<EPV *>(tableBytes);
    set->levelCount = 3;  // the root's and GenericInterface's tables are inherited
    set->tables[2] = table;
    table->slotCount = PWS_SLOT_COUNT_Parser;
    table->version = kVersion;
    table->procs[PWS_SLOT_ParserReadData] = reinterpret_cast<PWSProc>(_UFLReadXMLFormFromPool);
    table->procs[PWS_SLOT_ParserWriteData] = reinterpret_cast<PWSProc>(_UFLWriteXMLFormOutput);
    table->procs[PWS_SLOT_ParserWriteOption] = reinterpret_cast<PWSProc>(XMLWriteOption);
    PWSStatus s = PWSObject_RegisterClass(kClass, kVersion, kVersion, kParserInterface, kVersion, 0, set);
    if (s != 0 && s != PWS_MSG_CLASS_REGISTERED) return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, s);
    return 0;
}

// On event 24003: one parser object, registered for application/x-xfdl.
PWSStatus XFDLParser_ListenerOnStartup(PWSObject *listener, PWSObject *event) {
    uint32_t type = 0;
    if (!listener || PWXGetEventType(event, &type) != 0)
        return PWS_BAD_ARGS(PWS_FN_XFDLParser_ListenerOnStartup);
    if (type != PWX_EVENT_SYSTEM_EXTENSIONS_LOADED) return 0;
    PWSObject *parser = PWS_XFDLParser_CreateObject();
    if (!parser) return PWS_PASSED_UP(PWS_FN_XFDLParser_ListenerOnStartup, -1);
    PWSObject *registry = nullptr;
    char *criteria[] = {const_cast<char *>("MIME"), const_cast<char *>("application"), const_cast<char *>("x-xfdl")};
    if (GIGetPWX(listener, &registry) != 0 ||
        PWXRegisterInterface(registry, parser, kParserInterface, kVersion, kVersion, kVersion, 0, criteria, 3,
                             nullptr) != 0) {
        PWSObject_DeleteObject(parser);
        return PWS_PASSED_UP(PWS_FN_XFDLParser_ListenerOnStartup, -1);
    }
    return 0;
}

}  // namespace

PWSObject *PWS_XFDLParser_CreateObject(void) {
    if (register_class() != 0) return nullptr;
    PWSObject *parser = PWSObject_AllocateObject(kClass, kVersion, PWS_VEPV_SHARED, 0);
    if (!parser) PWS_PASSED_UP(PWS_FN_C_ExtensionInit, -1);
    return parser;
}

int16_t XFDLParserStartup(PWSObject *registry) {
    if (!registry) return PWS_BAD_ARGS(PWS_FN_C_ExtensionInit);
    // The module's own texts: a reader's record ("XML syntax error", "Invalid root
    // element tag") is told in words, not by its number.
    TGRegisterStaticTable(theGlobalSystem, xfdl4parse_strings, xfdl4parse_string_count);
    if (register_class() != 0) return -1;
    PWSObject *listener = PWSObject_AllocateObject(PWS_IFACE_PWXListener, kVersion, PWS_VEPV_PRIVATE, 0);
    if (!listener) return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, -1);
    listener->vepv->tables[2]->procs[PWS_SLOT_PWXHandleEvent] = reinterpret_cast<PWSProc>(XFDLParser_ListenerOnStartup);
    if (PWXRegisterListener(registry, listener, PWX_EVENT_SYSTEM_EXTENSIONS_LOADED, kStartupPriority) != 0) {
        PWSObject_DeleteObject(listener);
        return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, -1);
    }
    return 0;
}
