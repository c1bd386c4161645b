// The smallest module the framework runs: TMInit and nothing else (no version of its
// own).  It answers every request with the request's own bytes.
#include "cp_mem.h"
#include "pws_stubs.h"
#include "tess_url/tm_framework.h"

namespace {

int16_t echo(TMInstanceRecord *, PWSObject *input, const char *, PWSObject *output, char **outputType) {
    cp_free(*outputType);
    if (!(*outputType = cp_strdup("text/plain"))) return -1;
    char buffer[4096];
    for (int32_t n; input && (n = DPRead(buffer, 1, sizeof buffer, input)) > 0;)
        if (DPWrite(buffer, 1, n, output) != n) return -1;
    return 0;
}

}  // namespace

int16_t TMInit(TMInitRecord *init) { return TMSetBasicEntryPoint(init, echo); }
