// What the fuzz targets share: the core's globals and error systems started once,
// with reporting switched off (thousands of refused inputs need no display), and
// a check that stops the run where an invariant breaks.
#ifndef FUZZ_CORE_H
#define FUZZ_CORE_H

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tess_err.h"
#include "tess_glbl.h"

namespace fuzzcore {

inline void start() {
    static const bool started = [] {
        TGInitialize();
        TEInitialize(theGlobalSystem);
        // PWS_FUZZ_REPORTS=1 keeps reporting on (its history and handlers run as in use).
        const char *reports = std::getenv("PWS_FUZZ_REPORTS");
        if (!reports || std::strcmp(reports, "1") != 0) TEDisableSystem(theGlobalSystem);
        return true;
    }();
    (void)started;
}

inline void check(bool ok) {
    if (!ok) std::abort();
}

// A new private folder under $TMPDIR (else /tmp) for the files a target lays out, made
// once per name by the caller and kept for the run.
inline std::string private_folder(const char *name) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "_XXXXXX";
    char *dir = mkdtemp(&pattern[0]);
    check(dir != nullptr);
    return dir;
}

}  // namespace fuzzcore

#endif
