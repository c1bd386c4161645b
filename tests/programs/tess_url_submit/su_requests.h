// A type 3 request as the viewer sends it: the input written to a file of the test's
// folder, the selector (the address), the input's MIME type.
#ifndef SU_REQUESTS_H
#define SU_REQUESTS_H

#include <fstream>
#include <sstream>
#include <string>

#include "cp_mem.h"
#include "tec.h"
#include "tess_err.h"

namespace sutest {

// The bytes of a file (empty when it cannot be read).
inline std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A new event record (TECFreeEventRecord), or NULL.
inline TECEventRecord *new_request(const std::string &folder, int32_t number, const char *selector,
                                   const std::string &input, const char *type) {
    std::string path = folder + "/input" + std::to_string(number);
    std::ofstream(path, std::ios::binary) << input;
    TECEventRecord *r = nullptr;
    if (TECCreateEventRecord(0, &r) != 0) return nullptr;
    r->type = TEC_EVENT_REQUEST;
    r->requestNumber = number;
    r->u.request.inputFile = cp_strdup(path.c_str());
    r->u.request.selector = cp_strdup(selector);
    r->u.request.inputType = type ? cp_strdup(type) : nullptr;
    return r;
}

}  // namespace sutest

#endif
