// What tess_url reads from outside: the first byte picks the reader.
//   0  an answer's header lines (status line, Content-Type, WWW-Authenticate)
//   1  a CGI request body, translated into the form the module receives, which
//      written and read back by the form library keeps its one item and its options
//   2  a request's selector and MIME type from the event channel
// Whatever the bytes, the readers stay inside them, and what they let through can
// never carry a line break into a header or a prompt.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "driver/fuzz_core.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "pw_net.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_url/tm_environments.h"
#include "ufl_node.h"
#include "xfdl_parsers_setup.h"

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

// The number of options of the translated item, or -1 when the form is not the
// translator's shape (one page after the global one, holding its global item and one
// item more).
long item_options(PWSObject *form) {
    PWSObject *page = form ? UFLGetNext(UFLGetChildren(form)) : nullptr;
    PWSObject *global = page ? UFLGetChildren(page) : nullptr;
    PWSObject *item = global ? UFLGetNext(global) : nullptr;
    if (!page || UFLGetNext(page) || !item || UFLGetNext(item)) return -1;
    long count = 0;
    for (PWSObject *n = UFLGetChildren(item); n; n = UFLGetNext(n)) ++count;
    return count;
}

// The names and values of a tree, every line end (CR LF, CR or LF) as a line feed:
// UFDL text writes each as one line end and brings a line feed back as CR LF.
std::string shape(PWSObject *node) {
    std::string s = "{";
    if (const char *n = FNGetName(node)) s += n;
    int32_t size = 0;
    if (const char *v = FNGetBinValue(node, FN_ENCODING_PLAIN, &size)) {
        s += "=";
        for (int32_t i = 0; i < size; ++i) {
            s += v[i] == '\r' ? '\n' : v[i];
            if (v[i] == '\r' && i + 1 < size && v[i + 1] == '\n') ++i;
        }
    }
    for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) s += shape(k);
    return s + "}";
}

void cgi_body(const std::string &input) {
    // The form library and its parsers start with reporting on (their start-up asks the
    // error system what went wrong); the refused bodies after it need no reports.
    static const bool started = [] {
        TGInitialize();
        TEInitialize(theGlobalSystem);
        const bool ok = xfdlsetup::start_parsers() != nullptr;
        TEDisableSystem(theGlobalSystem);
        return ok;
    }();
    fuzzcore::check(started);
    void *bytes = const_cast<char *>(input.data());
    PWSObject *pool = DPOpenMem(&bytes, int32_t(input.size()), "rb");
    if (!pool) return;
    TMInitRecord init;
    PWSObject *form = nullptr;
    if (TMCGITranslateHTMLEncodedToForm(&init, pool, "application/x-www-form-urlencoded", &form) == 0) {
        // Whatever the fields hold, the form written and read back has the same options
        // in its one item: no field makes an item, a page or an option of its own.
        const long made = item_options(form);
        fuzzcore::check(made >= 0);
        char *text = nullptr;
        if (UFLWriteFormToString(form, &text, nullptr, 0) == 0 && text) {
            PWSObject *back = UFLReadFormFromString(text, 0);
            fuzzcore::check(back != nullptr && item_options(back) == made);
            // What the browser sent arrives as it was: every name and value reads back.
            if (shape(back) != shape(form) && std::getenv("PWS_FUZZ_SHOW"))
                std::fprintf(stderr, "%s\n---\n%s\n---\n%s\n", text, shape(form).c_str(), shape(back).c_str());
            fuzzcore::check(shape(back) == shape(form));
            UFLDestroy(back);
        }
        cp_free(text);
    }
    if (form) UFLDestroy(form);
    DPClose(&pool);
    TEClearError(theGlobalSystem);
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
