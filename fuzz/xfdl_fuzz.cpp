// Arbitrary bytes read as XFDL through the module's reader, and with them every
// compute text through the UFDL parser's wrapper.  Every input is refused with a
// status or gives a form; a form is written again, and what the writer answers with
// success reads back as the same tree (comments aside, whose text the declared
// encoding may change).  The same bytes read with every compute compiled by the UFDL
// parser (none by the reader's quick compile) give the same answer and the same tree.
#include <cstdint>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "driver/fuzz_core.h"
#include "xfdl4parse/xfdl4parse.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "ufl_node.h"
#include "xfdl_parsers_setup.h"

namespace {

PWSObject *read_form(PWSObject *parser, const std::string &text, int16_t *status) {
    void *buffer = cp_malloc(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
    fuzzcore::check(pool != nullptr);
    PWSObject *form = nullptr;
    *status = _UFLReadXMLFormFromPool(parser, pool, 0, &form);
    fuzzcore::check((*status == 0) == (form != nullptr));
    DPClose(&pool);
    cp_free(buffer);
    return form;
}

// The tree without its comments.  A node with neither a value nor children shows as
// an empty value: the writer writes it so, having no other form for it.
std::string shape(PWSObject *node) {
    std::string s = "{";
    if (const char *n = FNGetName(node)) s += n;
    if (const char *t = FNGetType(node)) s += std::string(" ") + t;
    s += "#" + std::to_string(FNGetTypeCode(node));
    int32_t size = 0;
    int16_t encoding = FNGetValueEncoding(node);
    if (const char *v = FNGetBinValue(node, encoding, &size)) s += "=" + std::string(v, static_cast<size_t>(size));
    else if (!FNGetChildren(node)) s += "=";
    if (FNGetComputeNode(node)) s += std::string(" [") + FNGetComputeString(node) + "]";
    for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) s += shape(k);
    return s + "}";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    static PWSObject *parser = xfdlsetup::start_parsers();
    fuzzcore::check(parser != nullptr);
    std::string text(reinterpret_cast<const char *>(data), size);
    int16_t status = 0;
    PWSObject *form = read_form(parser, text, &status);
    XFDLSetQuickComputes(false);
    int16_t generalStatus = 0;
    PWSObject *general = read_form(parser, text, &generalStatus);
    XFDLSetQuickComputes(true);
    fuzzcore::check((form != nullptr) == (general != nullptr));
    if (form && general) fuzzcore::check(shape(general) == shape(form));
    FNDestroy(general);
    if (!form) return 0;
    void *buffer = nullptr;
    PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
    fuzzcore::check(pool != nullptr);
    int16_t written = _UFLWriteXMLFormOutput(parser, form, pool, 0, nullptr);
    std::string out = written == 0 ? std::string(static_cast<char *>(buffer), static_cast<size_t>(DPTell(pool))) : "";
    DPClose(&pool);
    cp_free(buffer);
    if (written == 0) {
        bool ascii = true;
        for (unsigned char c : text) ascii = ascii && c != 0 && c < 0x80;
        PWSObject *again = read_form(parser, out, &status);
        // Plain ASCII documents always read back; the tree is the same whenever they do.
        fuzzcore::check(again != nullptr || !ascii);
        if (again) fuzzcore::check(shape(again) == shape(form));
        FNDestroy(again);
    }
    FNDestroy(form);
    return 0;
}
