// What tess_url reads from outside: the first byte picks the reader.
//   0  an answer's header lines (status line, Content-Type, WWW-Authenticate)
//   1  a CGI request body, translated into the form the module receives
//   2  a request's selector and MIME type from the event channel
// Whatever the bytes, the readers stay inside them, and what they let through can
// never carry a line break into a header or a prompt.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pw_net.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_url/tm_environments.h"

namespace {

bool clean(const std::string &text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

void headers(const std::string &input) {
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        std::string line = input.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        std::string reason;
        int32_t code = pw::net::status_line(line, &reason);
        if (code > 999 || (code >= 0 && !clean(reason))) std::abort();
        std::string type = pw::net::media_type(line);
        if (!clean(type) || type.find(';') != std::string::npos) std::abort();
        for (char c : type)
            if (c >= 'A' && c <= 'Z') std::abort();
        std::string realm;
        if (pw::net::basic_challenge(line, &realm) && (realm.size() > 256 || !clean(realm))) std::abort();
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void cgi_body(const std::string &input) {
    void *bytes = const_cast<char *>(input.data());
    PWSObject *pool = DPOpenMem(&bytes, int32_t(input.size()), "rb");
    if (!pool) return;
    TMInitRecord init;
    TMForm *form = nullptr;
    if (TMCGITranslateHTMLEncodedToForm(&init, pool, "application/x-www-form-urlencoded", &form) == 0) {
        void *out = nullptr;
        PWSObject *text = DPOpenMem(&out, 0, "wb");
        if (text) {
            TMWriteForm(form, text, 1001);
            DPClose(&text);
        }
        cp_free(out);
    }
    TMFreeForm(&form);
    DPClose(&pool);
}

void channel(const std::string &input) {
    size_t split = input.find('\0');
    std::string type = split == std::string::npos ? std::string() : input.substr(split + 1);
    if (pw::net::header_value_ok(type, 256) && (type.size() > 256 || !clean(type))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        headers(input);
        break;
    case 1:
        cgi_body(input);
        break;
    default:
        channel(input);
        break;
    }
    return 0;
}
