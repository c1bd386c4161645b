// The form library inside a benchmark of its own: the benchmark main has started the
// globals and error systems; the object registry, the form library's classes and its
// function package, and the field-type manager are started here, once.
#ifndef FORM_LIBRARY_H
#define FORM_LIBRARY_H

#include "pwx_registry.h"
#include "ufl_node.h"

namespace pwsforms {

inline void start_form_library() {
    static const bool started = [] {
        if (!PWSGetGlobalPWX()) PWXInitialize();
        PWXInitializeHardWiredExtensions();
        C_ExtensionInit(nullptr, PWSGetGlobalPWX());
        return true;
    }();
    (void)started;
}

}  // namespace pwsforms

#endif
