// The compute engine's tests: a started core with the form library's classes and
// the field-type manager, compute trees built as the UFDL parser builds them, small
// forms of fields, and a function package whose functions the tests write.
#ifndef ENGINE_FIXTURE_H
#define ENGINE_FIXTURE_H

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "formcore_fixture.h"
#include "formcore/compute/fl_compute.h"
#include "ufl_core.h"

namespace fltest {

// The function package "test objects" serve: each function is a C++ callable of the
// test, by name; every call is recorded.
struct Call {
    std::string package, function;
    uintptr_t site;
    int32_t command;
};

struct Package {
    std::map<std::string, std::function<int16_t(PWSObject **args, int32_t count, PWSObject *result, void **global,
                                                void **site)>>
        functions;
    std::vector<Call> calls;
};

inline Package &package() {
    static Package p;
    return p;
}

inline int16_t package_evaluate(PWSObject *, const char *pkg, const char *function, uint32_t, PWSObject *callSite,
                                int32_t command, PWSObject *, PWSObject *, void **global, void **site,
                                PWSObject **args, int32_t count, PWSObject *result) {
    package().calls.push_back({pkg ? pkg : "", function ? function : "", reinterpret_cast<uintptr_t>(callSite), command});
    auto found = package().functions.find(function ? function : "");
    if (found == package().functions.end()) return 0;
    return found->second(args, count, result, global, site);
}

inline int16_t package_help(PWSObject *, const char *, const char *, uint32_t, void **, char **description, char **,
                            char **, char ***, int32_t *, char ***, int32_t *, int16_t **, int32_t *, char **,
                            int16_t *) {
    if (description) *description = nullptr;
    return 0;
}

// A new FunctionCall object registered in the registry and serving rows of packageName.
inline PWSObject *register_package(const char *packageName, std::vector<FCIFunctionDescriptor> rows,
                                   const char *className = "test.Package") {
    register_class(className, 0x01010300u, 2,
                   {{0, reinterpret_cast<PWSProc>(&package_evaluate)}, {1, reinterpret_cast<PWSProc>(&package_help)}});
    PWSObject *object = PWSObject_AllocateObject(className, 0x01010300u, PWS_VEPV_SHARED, 0);
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(PWXRegisterInterface(PWSGetGlobalPWX(), object, "com.zyr.xfdl.FunctionCall", 0x01010300u, 0x01010300u,
                                   0x01010300u, 0, nullptr, 0, nullptr),
              0);
    if (!rows.empty()) {
        EXPECT_EQ(FCMBulkRegisterFunctionCalls(object, object, packageName, rows.data(),
                                               static_cast<int32_t>(rows.size())),
                  0);
    }
    return object;
}

inline FCIFunctionDescriptor row(const char *name, uint32_t flags = 0, const char *pattern = "", uint32_t version = 0x01000300u,
                                 const char *description = "test function", uint32_t id = 101) {
    return {reinterpret_cast<uintptr_t>(name), id, flags, reinterpret_cast<uintptr_t>(pattern), version,
            reinterpret_cast<uintptr_t>(description)};
}

inline ComputeNode *op(int16_t kind, ComputeNode *left, ComputeNode *right) {
    return cn(kind, nullptr, left, right);
}

class EngineTest : public FormcoreTest {
public:
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        start_field_types();
        ASSERT_EQ(C_ExtensionInit(nullptr, PWSGetGlobalPWX()), 0);
    }

protected:
    void SetUp() override {
        FormcoreTest::SetUp();
        package() = Package{};
        fl_use_dependency_index(true);
    }

    // A form with one page "p" (its own items are added by the tests).
    static PWSObject *form(PWSObject **page) {
        PWSObject *f = node("form");
        *page = child(f, "p", 0, "page");
        return f;
    }
    // An item of page with a value option holding value (code 0x4036); the option.
    static PWSObject *field(PWSObject *page, const char *name, const char *value, const char *format = nullptr) {
        PWSObject *item = child(page, name, 0x2009, "field");
        PWSObject *v = option(item, "value", 0x4036, value);
        if (format) {
            option(item, "format", 0x400D, format);
            PWSObject *record = FTNewRec();
            EXPECT_NE(record, nullptr);
            EXPECT_EQ(FTLoad(record, format), 0) << format;
            EXPECT_EQ(FNSetProperty(item, 0, FN_PROP_CHECKREC, record), 0);
        }
        return v;
    }
    static std::string value(PWSObject *n) {
        const char *v = FNGetValue(n, 0);
        return v ? v : "<none>";
    }
};

}  // namespace fltest

#endif
