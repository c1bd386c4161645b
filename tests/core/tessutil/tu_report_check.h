// Reading back the last error report in the utilities' tests.
#ifndef TU_REPORT_CHECK_H
#define TU_REPORT_CHECK_H

#include <cstdint>

#include "tess_err.h"

namespace tutest {

struct Report {
    int32_t type = 0, code = 0;
    uint32_t location = 0, message = 0;
};

// The last record since the seed was taken, or an empty record when none came.
inline Report report_since(int32_t seed) {
    Report r;
    if (TEGetErrorSeed() == seed) return r;
    TERetrieveError(theGlobalSystem, nullptr, &r.type, &r.code, &r.location, &r.message, nullptr);
    return r;
}

}  // namespace tutest

#endif
