// The whole path a form takes, on arbitrary bytes: read by the form library with its
// computes on (either language, chosen as for any document), the form checker run
// over it (which must leave the form as it was), then written as XFDL and as UFDL by
// the two parsers' writers, and each text read back by the library with computes off.
// A writer may refuse what its language cannot hold; what it writes must read back as
// the same tree.  PWS_FUZZ_SHOW=1 prints the text and both trees of a mismatch.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "driver/fuzz_core.h"
#include "flt_lint.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "tu_misc.h"
#include "ufl_node.h"
#include "xfdl_parsers_setup.h"

namespace {

// The library's read with computes off (see the form library's read flags).
constexpr uint32_t kComputesOff = 0x8u | 0x10000u;

PWSObject *read_form(const std::string &text, uint32_t flags) {
    void *buffer = cp_malloc(text.size() + 1);
    fuzzcore::check(buffer != nullptr);
    std::memcpy(buffer, text.data(), text.size());
    PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
    fuzzcore::check(pool != nullptr);
    PWSObject *form = UFLReadFormPool(pool, flags);
    DPClose(&pool);
    cp_free(buffer);
    return form;
}

// What a writer gives for form: true with *out, or false when it refused.
template <class Write>
bool written(Write write, std::string *out) {
    void *buffer = nullptr;
    PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
    fuzzcore::check(pool != nullptr);
    const bool ok = write(pool) == 0;
    if (ok) *out = std::string(static_cast<char *>(buffer), static_cast<size_t>(DPTell(pool)));
    DPClose(&pool);
    cp_free(buffer);
    return ok;
}

uint32_t untagged_limit() {
    static const uint32_t limit = [] {
        uint32_t number = 0;
        TUConvertVersionStringToNumber("3.4.0", &number);
        return number;
    }();
    return limit;
}

// The tree as both languages keep it: names, types, option codes, plain values (a
// mimedata value decoded, so that its line layout does not count), computes and
// elements.  For the UFDL side line ends in values (CR LF, CR, LF) count as line feeds
// (UFDL text brings a line feed back as CR LF), and a compute's missing value as an
// empty one.
// Comments and what only XFDL keeps (prolog, attributes) are left out.
std::string shape(PWSObject *node, bool lineFeeds) {
    std::string s = "{";
    if (const char *n = FNGetName(node)) s += n;
    if (const char *t = FNGetType(node)) s += std::string(" ") + t;
    s += "#" + std::to_string(FNGetTypeCode(node));
    const size_t valueAt = s.size();
    int32_t size = 0;
    if (const char *v = FNGetBinValue(node, FN_ENCODING_PLAIN, &size)) {
        std::string value(v, static_cast<size_t>(size));
        // A mimedata value that is not base64 stays as its text, whose line ends are
        // layout to both writers and readers, as in any base64 text.
        if (FNGetValueEncoding(node) == FN_ENCODING_BASE64)
            value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }),
                        value.end());
        if (lineFeeds) {
            // UFDL text writes a CR LF, a lone CR and a line feed each as one line end.
            std::string ends;
            for (size_t i = 0; i < value.size(); ++i) {
                ends += value[i] == '\r' ? '\n' : value[i];
                if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
            }
            value.swap(ends);
        }
        s += "=" + value;
    } else if (lineFeeds && FNGetComputeString(node)) {
        s += "=";  // UFDL writes a compute without a current value with an empty one
    } else if (!FNGetComputeString(node) && !FNGetChildren(node)) {
        s += "=";  // neither language has a form for an option without a value but the empty one
    }
    // UFDL before 3.4.0 has no place for a compute's current value: the compute makes
    // it again when the form is read with computes on.
    if (lineFeeds && FNGetComputeString(node) && UFLGetFormVersion(node) < untagged_limit()) s.erase(valueAt);
    if (const char *c = FNGetComputeString(node)) s += std::string(" [") + c + "]";
    for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) s += shape(k, lineFeeds);
    return s + "}";
}

void clear_marks(PWSObject *node) {
    for (; node; node = FNGetNext(node)) {
        FNSetFlags(node, FNGetFlags(node) & ~FN_FLAG_OMITTED);
        clear_marks(FNGetChildren(node));
    }
}

int16_t ignore_report(void *, const char *, const char *, const char *, int32_t, int32_t, int16_t) { return 0; }

void round_trip(PWSObject *form, const std::string &text, bool lineFeeds) {
    PWSObject *back = read_form(text, kComputesOff);
    // Text the system wrote itself always reads back.
    if (!back && std::getenv("PWS_FUZZ_SHOW")) {
        TEEnableSystem(theGlobalSystem);
        UFLDestroy(read_form(text, kComputesOff));
        char *stack = TEGetErrorStack(theGlobalSystem);
        std::fprintf(stderr, "%s\n---\n%s\n", text.c_str(), stack ? stack : "");
    }
    fuzzcore::check(back != nullptr);
    if (shape(back, lineFeeds) != shape(form, lineFeeds) && std::getenv("PWS_FUZZ_SHOW"))
        std::fprintf(stderr, "%s\n---\n%s\n---\n%s\n", text.c_str(), shape(form, lineFeeds).c_str(),
                     shape(back, lineFeeds).c_str());
    fuzzcore::check(shape(back, lineFeeds) == shape(form, lineFeeds));
    UFLDestroy(back);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    static PWSObject *xfdl = xfdlsetup::start_parsers();
    static PWSObject *ufdl = PWS_UFDLParser_CreateObject();
    fuzzcore::check(xfdl != nullptr && ufdl != nullptr);
    const std::string text(reinterpret_cast<const char *>(data), size);
    PWSObject *form = read_form(text, 0);
    if (!form) return 0;
    const std::string before = shape(form, false);
    FLTCheckForm(form, nullptr, ignore_report, 0);
    fuzzcore::check(shape(form, false) == before);
    // The writers, called directly here, write every node: a signature checked while
    // reading left the marks of its signed text, which the library's own writes replace.
    clear_marks(form);
    std::string out;
    if (written([&](PWSObject *pool) { return _UFLWriteXMLFormOutput(xfdl, form, pool, 0, nullptr); }, &out))
        round_trip(form, out, false);
    if (written([&](PWSObject *pool) { return UFDLWriteData(ufdl, form, pool, 0, nullptr); }, &out))
        round_trip(form, out, true);
    UFLDestroy(form);
    return 0;
}
