/*
 * ufdl_parser.h - the UFDL parser as the form library sees it: the class
 * "com.zyr.xfdl.UFDLParser" beneath "com.zyr.xfdl.Parser", the start-up that
 * registers two parser objects once every system module is loaded, and the two
 * write methods that turn a form tree back into UFDL text.
 */
#ifndef UFDL3PARSE_PARSER_H
#define UFDL3PARSE_PARSER_H

#include <cstdint>

#include "pws_interfaces.h"
#include "pwx_object.h"

/* The module's start-up with the registry: registers the class and a listener that
 * registers the parsers on event 24003.  0, or the failing step's status (reported). */
int16_t UFDLParserExtensionInit(PWSObject *registry);
/* The start-up listener's event procedure: on event 24003 registers a parser under
 * {"UFDL_VERSION","3.0.0"} and one under {"MIME","application","zyr_form"} and hands
 * the form library the token table; any other event is ignored.  0, or a status. */
int16_t UFDLParser_ListenerOnStartup(PWSObject *listener, PWSObject *event);
/* Registers the class unless the object model already knows it: 0, or a status. */
int16_t PWS_UFDLParser_RegisterClass(void);
/* A new parser object (the class registered first when needed), or NULL after a report. */
PWSObject *PWS_UFDLParser_CreateObject(void);

/* Write the whole form as UFDL text into pool (writeFlags and subject are not used).
 * 0, or -1 after a report; a failed write leaves what was written in the pool. */
extern "C" int16_t UFDLWriteData(PWSObject *parser, PWSObject *form, PWSObject *pool, uint32_t writeFlags,
                                 PWSObject *subject);
/* Write option's right-hand side (value, array or compute) at column with continuation
 * lines at indent; *start and *end (optional, cleared first) get the pool positions
 * around target's text when target is written.  0, or -1 after a report. */
extern "C" int16_t UFDLWriteOption(PWSObject *parser, PWSObject *option, PWSObject *pool, uintptr_t column,
                                   uintptr_t indent, uintptr_t target, uintptr_t *start, uintptr_t *end);

#endif
