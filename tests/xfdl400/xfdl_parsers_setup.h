// The registry as the parser modules leave it at start-up, for programs without the
// module scan (the fuzz target, the benchmark): the form library started, a UFDL
// parser under {"UFDL_VERSION", "3.0.0"} to compile the computes, and an XFDL parser
// object.  Answers the XFDL parser object, or NULL.
#ifndef XFDL_PARSERS_SETUP_H
#define XFDL_PARSERS_SETUP_H

#include <vector>

#include "parsers/ufdl300/ufdl_read.h"
#include "parsers/xfdl400/xfdl4parse.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "ufl_node.h"

namespace xfdlsetup {

inline PWSObject *start_parsers() {
    if (PWXInitialize() != 0) return nullptr;
    PWSObject *registry = PWSGetGlobalPWX();
    if (C_ExtensionInit(nullptr, registry) != 0) return nullptr;
    std::vector<unsigned char> setBytes(PWS_VEPV_SIZE(3), 0), tableBytes(PWS_EPV_SIZE(3), 0);
    auto *set = reinterpret_cast<VEPV *>(setBytes.data());
    auto *table = reinterpret_cast<EPV *>(tableBytes.data());
    set->levelCount = 3;
    set->tables[2] = table;
    table->slotCount = 3;
    table->version = PWS_VERSION_1_0;
    table->procs[0] = reinterpret_cast<PWSProc>(&UFDLReadData);
    if (PWSObject_RegisterClass("setup.UFDLParser", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.xfdl.Parser",
                                PWS_VERSION_1_0, 0, set) != 0)
        return nullptr;
    PWSObject *ufdl = PWSObject_AllocateObject("setup.UFDLParser", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    char *criteria[] = {const_cast<char *>("UFDL_VERSION"), const_cast<char *>("3.0.0")};
    if (!ufdl || PWXRegisterInterface(registry, ufdl, "com.zyr.xfdl.Parser", PWS_VERSION_1_0, PWS_VERSION_1_0,
                                      PWS_VERSION_1_0, 0, criteria, 2, nullptr) != 0)
        return nullptr;
    return PWS_XFDLParser_CreateObject();
}

}  // namespace xfdlsetup

#endif
