/*
 * UFDLParser.cpp - how the UFDL parser joins a running system: the class
 * "com.zyr.xfdl.UFDLParser" beneath the form library's abstract Parser, and a
 * listener that, once every system module is loaded (event 24003), registers one
 * parser object for UFDL documents by version and one by MIME type, and hands the
 * form library the token table so compute nodes print with the parser's texts.
 *
 * The registration waits for the event because the form library registers the
 * abstract class in its own start-up, which may run after this module's.  The
 * class is registered unless the object model already holds it, so a core started
 * again in the same process gets it again.
 */
#include <cstring>
#include <vector>

#include "core_slots.h"
#include "formcore_slots.h"
#include "ufdl3parse/ufdl_expression.h"
#include "ufdl3parse/ufdl_parser.h"
#include "ufdl3parse/ufdl_read.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "tess_glbl.h"
#include "ufdl3parse_names.h"
#include "ufdl_tables.h"
#include "ufl_node.h"

extern const TGStaticRow ufdl3parse_strings[];
extern const int32_t ufdl3parse_string_count;

namespace {

constexpr int32_t kListenerPriority = 1000;
// The levels of a parser object's table set: the root's, GenericInterface's (both
// inherited), the Parser interface's, and the class's own (the expression entry, which
// only the XFDL reader looks for).
constexpr int32_t kLevels = 4, kParserLevel = 2, kListenerLevel = 2, kOwnLevel = kLevels - 1;
static_assert(kOwnLevel == UFDL_EXPRESSION_LEVEL, "the expression entry is in the class's own table");

// Register a parser object under the Parser interface with criteria; the object is
// deleted when the registration fails.
int16_t register_parser(PWSObject *registry, std::initializer_list<const char *> criteria) {
    PWSObject *parser = PWS_UFDLParser_CreateObject();
    if (!parser) return PWS_PASSED_UP(PWS_FN_UFDLParser_ListenerOnStartup, -1);
    std::vector<char *> words;
    for (const char *word : criteria) words.push_back(const_cast<char *>(word));
    int16_t s = PWXRegisterInterface(registry, parser, PWS_IFACE_Parser, PWS_VERSION_UFDLParser,
                                     PWS_VERSION_UFDLParser, PWS_VERSION_UFDLParser, 0, words.data(),
                                     static_cast<int32_t>(words.size()), nullptr);
    if (s != 0) {
        PWSObject_DeleteObject(parser);
        return PWS_PASSED_UP(PWS_FN_UFDLParser_ListenerOnStartup, s);
    }
    return 0;
}

}  // namespace

int16_t PWS_UFDLParser_RegisterClass(void) {
    uint32_t known = 0;
    if (PWSObject_LookupHighestClassVersion(PWS_IFACE_UFDLParser, &known) == 0) return 0;
    std::vector<unsigned char> setBytes(PWS_VEPV_SIZE(kLevels), 0);
    std::vector<unsigned char> parserBytes(PWS_EPV_SIZE(PWS_SLOT_COUNT_Parser), 0),
        ownBytes(PWS_EPV_SIZE(UFDL_EXPRESSION_SLOTS), 0);
    auto *set = reinterpret_cast<VEPV *>(setBytes.data());
    auto *parser = reinterpret_cast<EPV *>(parserBytes.data());
    auto *own = reinterpret_cast<EPV *>(ownBytes.data());
    parser->slotCount = PWS_SLOT_COUNT_Parser;
    parser->version = PWS_VERSION_UFDLParser;
    parser->procs[PWS_SLOT_ParserReadData] = reinterpret_cast<PWSProc>(&UFDLReadData);
    parser->procs[PWS_SLOT_ParserWriteData] = reinterpret_cast<PWSProc>(&UFDLWriteData);
    parser->procs[PWS_SLOT_ParserWriteOption] = reinterpret_cast<PWSProc>(&UFDLWriteOption);
    own->version = PWS_VERSION_UFDLParser;
    own->slotCount = UFDL_EXPRESSION_SLOTS;
    own->procs[UFDL_EXPRESSION_OPEN] = reinterpret_cast<PWSProc>(&UFDLExpressionOpen);
    own->procs[UFDL_EXPRESSION_PARSE] = reinterpret_cast<PWSProc>(&UFDLExpressionParse);
    own->procs[UFDL_EXPRESSION_CLOSE] = reinterpret_cast<PWSProc>(&UFDLExpressionClose);
    set->levelCount = kLevels;
    set->tables[kParserLevel] = parser;
    set->tables[kOwnLevel] = own;
    int16_t s = PWSObject_RegisterClass(PWS_IFACE_UFDLParser, PWS_VERSION_UFDLParser, PWS_VERSION_UFDLParser,
                                        PWS_IFACE_Parser, PWS_VERSION_UFDLParser, 0, set);
    if (s != 0 && s != PWS_MSG_CLASS_REGISTERED) return PWS_PASSED_UP(PWS_FN_PWS_UFDLParser_RegisterClass, s);
    return 0;
}

PWSObject *PWS_UFDLParser_CreateObject(void) {
    int16_t s = PWS_UFDLParser_RegisterClass();
    if (s != 0) {
        PWS_PASSED_UP(PWS_FN_PWS_UFDLParser_CreateObject, s);
        return nullptr;
    }
    PWSObject *parser = PWSObject_AllocateObject(PWS_IFACE_UFDLParser, PWS_VERSION_UFDLParser, PWS_VEPV_SHARED, 0);
    if (!parser) PWS_PASSED_UP(PWS_FN_PWS_UFDLParser_CreateObject, -1);
    return parser;
}

int16_t UFDLParser_ListenerOnStartup(PWSObject *listener, PWSObject *event) {
    if (!listener || !event) return PWS_BAD_ARGS(PWS_FN_UFDLParser_ListenerOnStartup);
    uint32_t type = 0;
    int16_t s = PWXGetEventType(event, &type);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_UFDLParser_ListenerOnStartup, s);
    if (type != PWX_EVENT_SYSTEM_EXTENSIONS_LOADED) return 0;
    PWSObject *registry = nullptr;
    if ((s = GIGetPWX(listener, &registry)) != 0) return PWS_PASSED_UP(PWS_FN_UFDLParser_ListenerOnStartup, s);
    if ((s = register_parser(registry, {"UFDL_VERSION", "3.0.0"})) != 0) return s;
    if ((s = register_parser(registry, {"MIME", "application", "zyr_form"})) != 0) return s;
    if ((s = UFLSetParserTokens(ParserTokenTable)) != 0) return PWS_PASSED_UP(PWS_FN_UFDLParser_ListenerOnStartup, s);
    return 0;
}

int16_t UFDLParserExtensionInit(PWSObject *registry) {
    if (!registry) return PWS_BAD_ARGS(PWS_FN_C_ExtensionInit);
    // The module's own texts (function names, the writer's messages) for the reports.
    TGRegisterStaticTable(theGlobalSystem, ufdl3parse_strings, ufdl3parse_string_count);
    int16_t s = PWS_UFDLParser_RegisterClass();
    if (s != 0) return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, s);
    PWSObject *listener = PWSObject_AllocateObject(PWS_IFACE_PWXListener, PWS_VERSION_UFDLParser, PWS_VEPV_PRIVATE, 0);
    if (!listener) return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, -1);
    // The listener's own copy of its table takes the event procedure, as a binder would.
    listener->vepv->tables[kListenerLevel]->procs[PWS_SLOT_PWXHandleEvent] =
        reinterpret_cast<PWSProc>(&UFDLParser_ListenerOnStartup);
    s = PWXRegisterListener(registry, listener, PWX_EVENT_SYSTEM_EXTENSIONS_LOADED, kListenerPriority);
    if (s != 0) {
        PWSObject_DeleteObject(listener);
        return PWS_PASSED_UP(PWS_FN_C_ExtensionInit, s);
    }
    return 0;
}
