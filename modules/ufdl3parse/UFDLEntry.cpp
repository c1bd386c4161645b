/*
 * UFDLEntry.cpp - the module's entry point, run once by the core's extension scan:
 * the registry goes to the client layer first, so every core function the module
 * calls afterwards reaches the core that loaded it.  Compiled only into the module
 * itself; the tests start the parser through UFDLParserExtensionInit.
 */
#include "ufdl3parse/ufdl_parser.h"
#include "pws_client.h"
#include "ufl_node.h"

int16_t C_ExtensionInit(PWSObject *, PWSObject *registry) {
    if (registry) PWSClientSetGlobalPWX(registry);
    return UFDLParserExtensionInit(registry);
}
