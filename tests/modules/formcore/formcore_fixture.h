// The form library's tests run against a started core (registry, temporary folder,
// string tables), brought up for each suite in private folders and shut down after;
// trees are built through the FN and CN functions, as the parsers build them.
#ifndef FORMCORE_FIXTURE_H
#define FORMCORE_FIXTURE_H

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cp_mem.h"
#include "pwx_events.h"
#include "pwx_registry.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "ufl_node.h"
#include "../../support/pws_quiet_display.h"
#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_records.h"

namespace fltest {

// A new cp_malloc copy of text, as the setters take it.
inline char *dup(const char *text) { return cp_strdup(text); }

// A new node named name (NULL for none) of type name type and code, holding value,
// appended to parent when there is one.
inline PWSObject *add(PWSObject *parent, const char *name, const char *type = nullptr, uint16_t code = 0,
                      const char *value = nullptr) {
    PWSObject *n = FNNew();
    if (name) FNSetName(n, dup(name));
    if (type) FNSetType(n, dup(type));
    FNSetTypeCode(n, code);
    if (value) FNSetValue(n, dup(value), FN_ENCODING_PLAIN);
    if (parent) FNAppendChild(parent, n);
    return n;
}

// Compute trees as the UFDL parser builds them.
// A compute node of kind with value (copied), operands and parentheses.
inline ComputeNode *cn(int16_t kind, const char *value = nullptr, ComputeNode *left = nullptr,
                       ComputeNode *right = nullptr, int parens = 0) {
    ComputeNode *n = CNNew();
    EXPECT_NE(n, nullptr);
    CNSetTypeCode(n, kind);
    if (value) CNSetValue(n, dup(value));
    CNSetLeft(n, left);
    CNSetRight(n, right);
    for (int i = 0; i < parens; ++i) CNIncreaseParenCount(n);
    return n;
}
inline ComputeNode *ref(const char *text) { return cn(UFL_TOKEN_IDENT, text); }
inline ComputeNode *str(const char *text) { return cn(UFL_TOKEN_QSTRING, text); }
// f(args...): literal arguments are given as texts, the others as trees.
inline ComputeNode *call(const char *name, std::vector<std::pair<const char *, ComputeNode *>> args) {
    ComputeNode *list = cn(UFL_KIND_ARGLIST);
    PWSObject *first = nullptr;
    for (auto &[literal, tree] : args) {
        PWSObject *arg = FNNew();
        if (tree)
            FNSetComputeNode(arg, tree);
        else
            FNSetValue(arg, dup(literal), 0);
        if (first)
            FNAppend(first, arg);
        else
            first = arg;
    }
    CNSetValue(list, first);
    return cn(UFL_KIND_CALL, name, nullptr, list);
}

// Register the class className (one table of slotCount slots below GenericInterface,
// the given procedures in their slots) unless it is.
inline void register_class(const char *className, uint32_t version, int32_t slotCount,
                           std::initializer_list<std::pair<int, PWSProc>> slots) {
    uint32_t known = 0;
    if (PWSObject_LookupHighestClassVersion(className, &known) == 0) return;
    std::vector<unsigned char> setBytes(PWS_VEPV_SIZE(3), 0), tableBytes(PWS_EPV_SIZE(slotCount), 0);
    auto *set = reinterpret_cast<VEPV *>(setBytes.data());
    auto *table = reinterpret_cast<EPV *>(tableBytes.data());
    set->levelCount = 3;
    set->tables[2] = table;
    table->slotCount = slotCount;
    table->version = version;
    for (const auto &[slot, procedure] : slots) table->procs[slot] = procedure;
    ASSERT_EQ(PWSObject_RegisterClass(className, version, version, "com.zyr.GenericInterface", PWS_VERSION_1_0, 0, set),
              0);
}

// register_class, and an object of it in the registry under interfaceName, with criteria.
inline void register_implementation(const char *className, const char *interfaceName, uint32_t version,
                                    int32_t slotCount, std::initializer_list<std::pair<int, PWSProc>> slots,
                                    std::vector<const char *> criteria = {}) {
    register_class(className, version, slotCount, slots);
    PWSObject *object = PWSObject_AllocateObject(className, version, PWS_VEPV_SHARED, 0);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(PWXRegisterInterface(PWSGetGlobalPWX(), object, interfaceName, version, version, version, 0,
                                   criteria.empty() ? nullptr : const_cast<char **>(criteria.data()),
                                   static_cast<int32_t>(criteria.size()), nullptr),
              0);
}

// The events listen() hears, each noted as "type:identifier of the event's node" ("-"
// for none), in the order heard.
inline std::vector<std::string> &heard() {
    static std::vector<std::string> events;
    return events;
}

inline int16_t note_heard(PWSObject *, PWSObject *event) {
    uint32_t type = 0;
    PWSObject *data = nullptr, *node = nullptr;
    PWXGetEventType(event, &type);
    PWXGetEventData(event, &data);
    if (data) PWUDGetInterface(data, &node);
    heard().push_back(std::to_string(type) + ":" + (node && FNGetName(node) ? FNGetName(node) : "-"));
    return 0;
}

// Note every event of type that source sends.
inline void listen(PWSObject *source, uint32_t type) {
    PWSObject *l = PWSObject_AllocateObject("com.zyr.pwx.PWXListener", PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    ASSERT_NE(l, nullptr);
    l->vepv->tables[2]->procs[0] = reinterpret_cast<PWSProc>(&note_heard);
    ASSERT_EQ(GIRegisterListener(source, l, type, 1), 0);
}

// Text for an XML element's content: '&' and '<' escaped.
inline std::string xml_text(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else
            out += c;
    }
    return out;
}

// Runs step(n) for n = 1, 2, ... (step makes the nth allocation of what it tries fail
// and answers whether one did) until a step meets no failure: the last n.
inline uint32_t until_no_failure(const char *what, const std::function<bool(uint32_t)> &step) {
    constexpr uint32_t kMost = 5000;
    bool failed = true;
    uint32_t n = 1;
    for (; failed && n < kMost; ++n) {
        SCOPED_TRACE(n);
        failed = step(n);
    }
    EXPECT_FALSE(failed) << what << " met every failure it can";
    return n;
}

// The bytes of the file at path ("" when it cannot be read).
inline std::string form_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A form checker's callback that adds each finding to the std::string at userData, one
// line a finding: severity, message, where, excerpt and its highlight.
inline int16_t note_finding(void *userData, const char *message, const char *reference, const char *excerpt,
                            int32_t start, int32_t length, int16_t severity) {
    *static_cast<std::string *>(userData) += std::to_string(severity) + " " + (message ? message : "") + " | " +
                                             (reference ? reference : "-") + " | " + (excerpt ? excerpt : "-") + " " +
                                             std::to_string(start) + "+" + std::to_string(length) + "\n";
    return 0;
}

// The form as a save writes it: in its own language, or with a MIME type, as a save
// in that type writes it.
inline std::string written(PWSObject *form, const char *mimeType = nullptr) {
    void *buffer = nullptr;
    PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
    EXPECT_EQ(mimeType ? UFLWriteDocumentPool(form, pool, nullptr, 0, mimeType, nullptr)
                       : UFLWriteFormPool(form, pool, nullptr, 0),
              0)
        << pwstest::last_record(TE_ERROR).text;
    std::string text(static_cast<char *>(buffer), buffer ? static_cast<size_t>(DPTell(pool)) : 0);
    DPClose(&pool);
    cp_free(buffer);
    return text;
}

// Forms of one page P read from XFDL text, destroyed with the object; fields whose
// value is a compute, and the values they got.
class PageForms {
public:
    PageForms() = default;
    PageForms(const PageForms &) = delete;
    PageForms &operator=(const PageForms &) = delete;
    ~PageForms() {
        for (PWSObject *f : forms) FNDestroy(f);
    }
    // A form of page P with the given items.
    PWSObject *read(const std::string &items) {
        const std::string text = "<XFDL version=\"4.1.0\"><page sid=\"P\">" + items + "</page></XFDL>";
        PWSObject *form = UFLReadFormFromString(text.c_str(), 0);
        EXPECT_NE(form, nullptr) << text;
        if (form) forms.push_back(form);
        return form;
    }
    static std::string field(const std::string &sid, const std::string &compute) {
        return "<field sid=\"" + sid + "\"><value content=\"compute\"><compute>" + xml_text(compute) +
               "</compute></value></field>";
    }
    static PWSObject *value_node(PWSObject *form, const std::string &sid) {
        return UFLDereference(form, ("P." + sid + ".value").c_str(), 0, 0x10000);
    }
    static std::string value(PWSObject *form, const std::string &sid) {
        PWSObject *v = value_node(form, sid);
        if (!v) return "<no node>";
        const char *text = FNGetValue(v, FN_ENCODING_PLAIN);
        return text ? text : "";
    }
    // One call of a function from a form's field: its value.
    std::string compute(const std::string &expression) { return value(read(field("f", expression)), "f"); }

    std::vector<PWSObject *> forms;
};

class FormcoreTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        folder() = std::make_unique<pwstest::TempDir>("pws_formcore_");
        ASSERT_FALSE(folder()->path().empty());
        root() = folder()->path();
        std::filesystem::create_directories(root() / "system");
        std::filesystem::create_directories(root() / "tmp");
        setenv("PAGEWISE_SYSTEM_DIR", (root() / "system").c_str(), 1);
        setenv("TMPDIR", (root() / "tmp").c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        TEShutdown(theGlobalSystem);
        TGShutdown();
        ASSERT_EQ(PWSQuickInit(), 0);
    }
    static void TearDownTestSuite() {
        tesselShutdown(theGlobalSystem, nullptr);
        folder().reset();
        unsetenv("PAGEWISE_SYSTEM_DIR");
        unsetenv("TMPDIR");
        ASSERT_EQ(TGInitialize(), 0);
        ASSERT_EQ(TEInitialize(theGlobalSystem), 0);
    }
    static std::filesystem::path &root() {
        static std::filesystem::path path;
        return path;
    }
    static std::unique_ptr<pwstest::TempDir> &folder() {
        static std::unique_ptr<pwstest::TempDir> made;
        return made;
    }

protected:
    void SetUp() override { TEClearError(theGlobalSystem); }

    // A node named name (NULL for none) of type code code.
    static PWSObject *node(const char *name, uint16_t code = 0, const char *type = nullptr) {
        PWSObject *n = FNNew();
        EXPECT_NE(n, nullptr);
        if (name) FNSetName(n, dup(name));
        if (type) FNSetType(n, dup(type));
        FNSetTypeCode(n, code);
        return n;
    }
    // A new child of parent.
    static PWSObject *child(PWSObject *parent, const char *name, uint16_t code = 0, const char *type = nullptr) {
        PWSObject *n = node(name, code, type);
        FNAppendChild(parent, n);
        return n;
    }
    // An option of item holding value.
    static PWSObject *option(PWSObject *item, const char *name, uint16_t code, const char *value) {
        PWSObject *n = child(item, name, code);
        if (value) FNSetValue(n, dup(value), FN_ENCODING_PLAIN);
        return n;
    }
    // The text of the last record's message, looked up as a viewer would.
    static std::string message_text(uint32_t number) {
        char *text = nullptr;
        if (TGLookUpString(theGlobalSystem, number, &text) != 0) return "<none>";
        std::string out = text ? text : "";
        cp_free(text);
        return out;
    }
};

// Start the field types' manager as the core's start-up does, unless it is running.
inline void start_field_types() {
    int16_t quality = PWX_MATCH_NONE;
    PWSObject *manager = nullptr;
    PWXLookupInterface(PWSGetGlobalPWX(), "com.zyr.editchecking.FTManager", 0x01010300u, 0, nullptr, 0, &quality,
                       &manager);
    if (!manager) {
        ASSERT_EQ(PWXInitializeHardWiredExtensions(), 0);
    }
}

}  // namespace fltest

#endif
