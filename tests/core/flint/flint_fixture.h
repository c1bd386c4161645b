// The form checker's tests: the core started with the form library linked in, forms
// built through UFLCreateForm and UFLCreate, and a callback that keeps every report.
//
// The checker reads nodes through UFLGetInfo and UFLGetLiteralByRef (and the field
// types read formats through UFLGetLiteral) and writes its excerpts through
// UFLWriteOption; where the form library's table leaves one of those
// slots empty (the node operations and the writers come later), the fixture fills it
// with a small stand-in built on the node functions, so the checker's own logic is
// tested now; a real procedure in the slot is always kept.
#ifndef FLINT_FIXTURE_H
#define FLINT_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "../../modules/formcore/formcore_fixture.h"
#include "flt_lint.h"
#include "stubs/pws_slots.h"
#include "tess_dp.h"

namespace flinttest {

struct Report {
    uint32_t message = 0;  // found by text among the checker's messages
    std::string text, reference, excerpt;
    bool hasReference = false;
    int32_t start = 0, length = 0;
    int16_t severity = 0;
};

// What the test's callback keeps, and how it answers.
struct Collector {
    std::vector<Report> reports;
    std::vector<int16_t> answers;  // answer k to report k; 0 past the end
    std::vector<uint32_t> count(uint32_t message) const {
        std::vector<uint32_t> out;
        for (const Report &r : reports)
            if (r.message == message) out.push_back(message);
        return out;
    }
    bool has(uint32_t message) const { return !count(message).empty(); }
    std::vector<uint32_t> messages() const {
        std::vector<uint32_t> out;
        for (const Report &r : reports) out.push_back(r.message);
        return out;
    }
    const Report *find(uint32_t message) const {
        for (const Report &r : reports)
            if (r.message == message) return &r;
        return nullptr;
    }
};

// The number of a message text among the checker's own (6251-6340).
inline uint32_t number_of(const char *text) {
    for (uint32_t n = 6251; n <= 6340; ++n) {
        char *known = nullptr;
        if (TGLookUpString(theGlobalSystem, n, &known) != 0) continue;
        const bool same = known && std::strcmp(known, text) == 0;
        cp_free(known);
        if (same) return n;
    }
    return 0;
}

extern "C" inline int16_t collect(void *userData, const char *message, const char *reference, const char *excerpt,
                                  int32_t start, int32_t length, int16_t severity) {
    auto *c = static_cast<Collector *>(userData);
    Report r;
    r.message = number_of(message);
    r.text = message;
    r.hasReference = reference != nullptr;
    if (reference) r.reference = reference;
    if (excerpt) r.excerpt = excerpt;
    r.start = start;
    r.length = length;
    r.severity = severity;
    const size_t k = c->reports.size();
    c->reports.push_back(r);
    return k < c->answers.size() ? c->answers[k] : 0;
}

// ---- stand-ins for slots the form library does not fill yet ----

inline int16_t stand_in_get_info(PWSObject *node, char **type, char **value, char **compute, char **identifier) {
    if (type) *type = const_cast<char *>(FNGetType(node));
    if (value) *value = const_cast<char *>(FNGetValue(node, FN_ENCODING_PLAIN));
    if (compute) *compute = const_cast<char *>(FNGetComputeString(node));
    if (identifier) *identifier = const_cast<char *>(FNGetName(node));
    return 0;
}

inline int16_t stand_in_get_literal(PWSObject *node, char **value) {
    *value = const_cast<char *>(FNGetValue(node, FN_ENCODING_PLAIN));
    return 0;
}

inline int16_t stand_in_literal_by_ref(PWSObject *node, const char *reference, uint32_t code, char **value) {
    PWSObject *found = UFLDereference(node, reference, code, 0x10000u);
    *value = found ? const_cast<char *>(FNGetValue(found, FN_ENCODING_PLAIN)) : nullptr;
    return 0;
}

// A small writer: a value as "text", an array as [a, b]; the offsets around target.
inline void write_node(PWSObject *node, PWSObject *target, std::string &out, uintptr_t *from, uintptr_t *to) {
    if (node == target && from) *from = out.size();
    if (PWSObject *child = FNGetChildren(node)) {
        out += "[";
        for (; child; child = FNGetNext(child)) {
            write_node(child, target, out, from, to);
            if (FNGetNext(child)) out += ", ";
        }
        out += "]";
    } else {
        const char *value = FNGetValue(node, FN_ENCODING_PLAIN);
        out += std::string("\"") + (value ? value : "") + "\"";
    }
    if (node == target && to) *to = out.size();
}

inline int16_t stand_in_write_option(PWSObject *option, PWSObject *pool, uintptr_t, uintptr_t, uintptr_t target,
                                     uintptr_t *from, uintptr_t *to) {
    // A writer is called through the C interface: an allocation failure is its -1, never a throw.
    try {
        std::string text;
        write_node(option, reinterpret_cast<PWSObject *>(target), text, from, to);
        return DPWrite(text.data(), 1, static_cast<int32_t>(text.size()), pool) == static_cast<int32_t>(text.size())
                   ? 0
                   : -1;
    } catch (...) {
        return -1;
    }
}

// The same writer as a parser's option writer, for the form library's own UFLWriteOption,
// which hands the option to the parser registered for the form's MIME type.
inline int16_t stand_in_parser_write_option(PWSObject *, PWSObject *option, PWSObject *pool, uintptr_t a,
                                            uintptr_t b, uintptr_t target, uintptr_t *from, uintptr_t *to) {
    return stand_in_write_option(option, pool, a, b, target, from, to);
}

inline void register_stand_in_writers() {
    for (const char *subtype : {"zyr_form", "x-xfdl"})
        fltest::register_implementation("flint.StandInWriter", "com.zyr.xfdl.Parser", PWS_VERSION_1_0, 3,
                                        {{2, reinterpret_cast<PWSProc>(stand_in_parser_write_option)}},
                                        {"MIME", "application", subtype});
}

inline void fill_empty_slots() {
    VEPV *vepv = nullptr;
    ASSERT_EQ(PWSObject_LookupClassVEPV("com.zyr.xfdl.formNodeP", PWS_VERSION_1_0, &vepv), 0);
    EPV *table = vepv->tables[2];
    ASSERT_NE(table, nullptr);
    auto fill = [table](int slot, PWSProc proc) {
        if (!table->procs[slot]) table->procs[slot] = proc;
    };
    fill(PWS_SLOT_UFLGetInfo, reinterpret_cast<PWSProc>(stand_in_get_info));
    fill(PWS_SLOT_UFLGetLiteral, reinterpret_cast<PWSProc>(stand_in_get_literal));
    fill(PWS_SLOT_UFLGetLiteralByRef, reinterpret_cast<PWSProc>(stand_in_literal_by_ref));
    fill(PWS_SLOT_UFLWriteOption, reinterpret_cast<PWSProc>(stand_in_write_option));
}

// Puts procedure in the node class's UFLWriteOption slot for the holder's life, so a
// test knows the exact text its excerpts come from.
class WriterInSlot {
public:
    explicit WriterInSlot(PWSProc procedure) {
        VEPV *vepv = nullptr;
        EXPECT_EQ(PWSObject_LookupClassVEPV("com.zyr.xfdl.formNodeP", PWS_VERSION_1_0, &vepv), 0);
        slot_ = &vepv->tables[2]->procs[PWS_SLOT_UFLWriteOption];
        kept_ = *slot_;
        *slot_ = procedure;
    }
    ~WriterInSlot() { *slot_ = kept_; }

private:
    PWSProc *slot_ = nullptr;
    PWSProc kept_ = nullptr;
};

class FlintTest : public fltest::FormcoreTest {
protected:
    void SetUp() override {
        FormcoreTest::SetUp();
        ASSERT_EQ(C_ExtensionInit(nullptr, PWSGetGlobalPWX()), 0);
        fill_empty_slots();
        register_stand_in_writers();
    }
    void TearDown() override {
        for (PWSObject *f : forms_) FNDestroy(f);
    }

    // The form library's XFDL object, as the registry holds it.
    static PWSObject *xfdl() {
        PWSObject *found = nullptr;
        int16_t quality = 0;
        EXPECT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), "com.zyr.xfdl.XFDL", PWS_VERSION_1_0, 0, nullptr, 0, &quality,
                                     &found),
                  0);
        return found;
    }
    // A form of version (NULL: without a version option) with the page P1.
    PWSObject *form(const char *version = "4.1.0") {
        PWSObject *f = nullptr;
        EXPECT_EQ(UFLCreateFormByObject(xfdl(), version ? version : "4.1.0", "P1", &f), 0);
        if (!f) return nullptr;
        forms_.push_back(f);
        if (!version) drop_version(f);
        return f;
    }
    static PWSObject *page(PWSObject *f) { return UFLGetNext(UFLGetChildren(f)); }
    // A new last child of parent.
    static PWSObject *add(PWSObject *parent, const char *type, const char *name, const char *value = nullptr) {
        PWSObject *n = UFLCreate(parent, 1, type, value, nullptr, name);
        EXPECT_NE(n, nullptr);
        return n;
    }
    static PWSObject *item(PWSObject *f, const char *type, const char *name) { return add(page(f), type, name); }
    static PWSObject *option(PWSObject *item, const char *name, const char *value) {
        return add(item, nullptr, name, value);
    }
    // An array option of unnamed elements.
    static PWSObject *array(PWSObject *item, const char *name, std::vector<const char *> values) {
        PWSObject *o = add(item, nullptr, name);
        for (const char *v : values) add(o, nullptr, nullptr, v);
        return o;
    }
    static Collector check(PWSObject *f, int16_t level, int16_t *result = nullptr, std::vector<int16_t> answers = {}) {
        Collector c;
        c.answers = std::move(answers);
        const int16_t r = FLTCheckForm(f, &c, collect, level);
        if (result) *result = r;
        return c;
    }

private:
    // Drop global.global.version from the form.
    static void drop_version(PWSObject *f) {
        PWSObject *version = UFLDereference(f, "global.global.version", 0, 0x10000u);
        ASSERT_NE(version, nullptr);
        FNExtract(version);
        FNDestroy(version);
    }
    std::vector<PWSObject *> forms_;
};

}  // namespace flinttest

#endif
