// The old function-call interface: an old package's functions called from a form's
// computes, registration one by one and in bulk, the list and help queries, help tables.
#include <algorithm>
#include <fstream>
#include <vector>

#include "legacy_fixture.h"

namespace legacytest {
namespace {

// Helpers of these tests (all in the one suite, which starts the core once).
struct Forms : LegacyModule {
    // A UFDL form read from a file of the test's.
    static PWSObject *read_form(const std::string &text) {
        const fs::path path = system_dir().parent_path() / "form.frm";
        std::ofstream(path) << text;
        return UFLReadForm(path.c_str(), 0);
    }
    static std::string value(PWSObject *form, const char *reference) {
        char *text = nullptr;
        if (UFLGetLiteralByRef(form, reference, 0, &text) != 0 || !text) return "<none>";
        return text;
    }
    static std::vector<std::string> functions_of(const char *package) {
        char **list = nullptr;
        int16_t count = -1;
        std::vector<std::string> names;
        if (LEGACY_CALL(api(), A, FCIGetFunctionList)(package, &list, &count) != 0) return {"<failed>"};
        for (int16_t i = 0; i < count; ++i) names.push_back(list[i]);
        cp_freelist(&list, count);
        return names;
    }
};

// Old functions of the test itself, for the contexts registered here.
int32_t g_seenCount = 0;
int g_evaluations = 0;
int16_t count_only(uintptr_t, const char *, const char *, uint32_t, PWSObject *, int32_t, PWSObject *, PWSObject *,
                   uintptr_t *, uintptr_t *, PWSObject **, int32_t count, PWSObject *) {
    ++g_evaluations;
    g_seenCount = count;
    return 0;
}

// A help function that describes three parameter names and no flags.
int16_t three_names(uintptr_t, const char *, const char *, uint32_t, uintptr_t *, char **, char **, char **,
                    char ***names, char ***, int16_t **, int16_t *count, char **, int16_t *) {
    if (names) {
        *names = static_cast<char **>(cp_malloc(3 * sizeof(char *)));
        for (int i = 0; i < 3; ++i) (*names)[i] = cp_strdup("p");
    }
    *count = 3;
    return 0;
}

TEST_F(LegacyModule, AnOldPackageServesAFormsComputes) {
    OldFixtureState *t = top();
    const int before = t->evaluations;
    PWSObject *form = Forms::read_form(
        "version = \"4.1.0\";\n"
        "p = new page {\n"
        "  sum = new field { value = oldpkg.add(\"2\", \"3\"); }\n"
        "  double = new field { value = oldpkg.twice(\"4\"); }\n"
        "}\n");
    ASSERT_NE(form, nullptr) << pwstest::last_record().message;
    EXPECT_EQ(Forms::value(form, "p.sum.value"), "5");
    // The second function of the context is served by the context's first evaluate
    // function; the one its registration passed is never called.
    EXPECT_EQ(Forms::value(form, "p.double.value"), "8");
    EXPECT_EQ(t->secondEvaluations, 0);
    EXPECT_GE(t->evaluations, before + 2);
    EXPECT_EQ(t->lastContext, 0x51u);
    EXPECT_STREQ(t->lastPackage, "oldpkg");

    UFLDestroy(form);

    // Calls of add alone: the context, the registered id, the argument count; what the
    // first call stored in its data word had no data object behind it and was dropped,
    // so the second call sees 0 again.
    form = Forms::read_form("version = \"4.1.0\";\np = new page {\n"
                     "  a = new field { value = oldpkg.add(\"20\", \"22\"); }\n"
                     "  b = new field { value = oldpkg.add(\"1\", \"2\"); }\n}\n");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Forms::value(form, "p.a.value"), "42");
    EXPECT_EQ(Forms::value(form, "p.b.value"), "3");
    EXPECT_STREQ(t->lastFunction, "add");
    EXPECT_EQ(t->lastFunctionId, 7u);
    EXPECT_EQ(t->lastCommand, 1);
    EXPECT_EQ(t->lastCount, 2);
    EXPECT_EQ(t->lastFunctionWord, 0u);
    EXPECT_EQ(t->lastSiteWord, 0u);
    UFLDestroy(form);
}

TEST_F(LegacyModule, TheOldEvaluateEntryWidensASixteenBitCountWithItsSign) {
    ASSERT_EQ(LEGACY_CALL(api(), A, FCIRegisterFunction)(0x61, "widen", "count", 1, count_only, 0, nullptr, 0x01000300,
                                                         "counts", nullptr),
              0);
    PWSObject *form = Forms::read_form("version = \"4.1.0\";\np = new page { f = new field { value = \"1\"; } }\n");
    ASSERT_NE(form, nullptr);
    PWSObject *node = UFLDereference(form, "p.f.value", 0, 0x10000);
    ASSERT_NE(node, nullptr);
    auto evaluate = LEGACY_CALL(api(), B, FCMEvaluateFunctionCall);
    g_evaluations = 0;
    EXPECT_EQ(evaluate("widen", "count", node, 1, form, node, nullptr, -1, node), 0);
    EXPECT_EQ(g_evaluations, 1);
    EXPECT_EQ(g_seenCount, -1);
    UFLDestroy(form);
}

TEST_F(LegacyModule, BulkRegistrationNeedsRowsAndKeepsTheRowsBeforeAFailure) {
    auto bulk = LEGACY_CALL(api(), A, FCIBulkRegisterFunction);
    const FCIFunctionDescriptor rows[] = {
        {reinterpret_cast<uintptr_t>("one"), 1, 0, reinterpret_cast<uintptr_t>("S"), 0x01000300, 0},
        {reinterpret_cast<uintptr_t>("two"), 2, 0, 0, 0x01000300, reinterpret_cast<uintptr_t>("the second")},
        {0, 3, 0, 0, 0x01000300, 0},  // no name: refused
        {reinterpret_cast<uintptr_t>("four"), 4, 0, 0, 0x01000300, 0},
    };
    EXPECT_EQ(bulk(0x62, "bulkpkg", count_only, nullptr, rows, 0), -1);
    EXPECT_EQ(last_error().message, static_cast<uint32_t>(PWS_MSG_INVALID_PARAMETERS));
    EXPECT_EQ(bulk(0x62, "bulkpkg", count_only, nullptr, nullptr, 2), -1);
    EXPECT_NE(bulk(0x62, "bulkpkg", count_only, nullptr, rows, 4), 0);
    EXPECT_EQ(Forms::functions_of("bulkpkg"), (std::vector<std::string>{"one", "two"}));

    // Deregistering needs the fourth value; a context never registered is no failure.
    auto deregister = LEGACY_CALL(api(), A, FCIDeregisterFunction);
    int marker = 0;
    EXPECT_EQ(deregister(0x62, "bulkpkg", "one", nullptr), -1);
    EXPECT_EQ(deregister(0x7777, "bulkpkg", "one", &marker), 0);
    EXPECT_EQ(deregister(0x62, "bulkpkg", "one", &marker), 0);
    EXPECT_EQ(Forms::functions_of("bulkpkg"), (std::vector<std::string>{"two"}));

    char **packages = nullptr;
    int16_t count = 0;
    ASSERT_EQ(LEGACY_CALL(api(), A, FCIGetPackageList)(&packages, &count), 0);
    std::vector<std::string> names(packages, packages + count);
    cp_freelist(&packages, count);
    EXPECT_NE(std::find(names.begin(), names.end(), "oldpkg"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "bulkpkg"), names.end());
    // With no count the manager's own answer comes back.
    EXPECT_EQ(LEGACY_CALL(api(), A, FCIGetPackageList)(&packages, nullptr), -1);
}

TEST_F(LegacyModule, HelpComesFromTheRegisteredTablesAndItsListsMustAgree) {
    auto help = LEGACY_CALL(api(), A, FCIGetFunctionHelp);
    char *description = nullptr, *example = nullptr, *returnText = nullptr;
    char **names = nullptr, **texts = nullptr;
    int16_t *flags = nullptr, count = -1, returnFlags = -1;
    ASSERT_EQ(help("oldpkg", "add", nullptr, nullptr, &description, &example, &names, &texts, &flags, &count,
                   &returnText, &returnFlags),
              0);
    EXPECT_STREQ(description, "Adds its arguments.");
    EXPECT_STREQ(example, "oldpkg.add(\"2\", \"3\")");
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[1], "b");
    EXPECT_STREQ(texts[0], "the first number");
    EXPECT_EQ(flags[1], 2);
    EXPECT_STREQ(returnText, "the sum");
    EXPECT_EQ(returnFlags, 3);
    cp_free(description);
    cp_free(example);
    cp_free(returnText);
    cp_freelist(&names, count);
    cp_freelist(&texts, count);
    cp_free(flags);

    // The manager fills the flags from the argument pattern (two) where the help
    // function described three names: one count cannot say both.
    ASSERT_EQ(LEGACY_CALL(api(), A, FCIRegisterFunction)(0x63, "mismatch", "f", 1, count_only, 0x20, "S,S", 0x01000300,
                                                         nullptr, three_names),
              0);
    names = nullptr;
    flags = nullptr;
    count = -1;
    EXPECT_EQ(help("mismatch", "f", nullptr, nullptr, nullptr, nullptr, &names, nullptr, &flags, &count, nullptr,
                   nullptr),
              -1);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(flags, nullptr);
    // The manager's failure (no such function) is answered as it is.
    EXPECT_EQ(help("oldpkg", "nothing", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                   nullptr),
              PWS_MSG_FL_FUNCTION_NOT_AVAILABLE);
}

TEST_F(LegacyModule, HelpTablesMoveWhenRegisteredAgainAndRefuseImpossibleCounts) {
    auto registerTable = LEGACY_CALL(api(), B, FCIRegisterHelpTable);
    auto defaultHelp = LEGACY_CALL(api(), A, FCIDefaultHelpFunction);
    static const FCIHelpRecord first[] = {{1, "first", nullptr, 0, {}, nullptr, 0}};
    static const FCIHelpRecord second[] = {{1, "second", nullptr, 0, {}, nullptr, 0},
                                           {1, "second, later row", nullptr, 1, {{"x", "y", 4}}, nullptr, 0}};
    static const FCIHelpRecord tooMany[] = {{1, "nine", nullptr, 9, {}, nullptr, 0}};
    ASSERT_EQ(LEGACY_CALL(api(), A, FCIRegisterFunction)(0x64, "helppkg", "f", 1, count_only, 0, nullptr, 0x01000300,
                                                         nullptr, defaultHelp),
              0);
    // A context without functions, or no rows: nothing stored, no failure.
    EXPECT_EQ(registerTable(0x7778, "helppkg", first, 1), 0);
    EXPECT_EQ(registerTable(0x64, "helppkg", nullptr, 1), 0);
    EXPECT_EQ(registerTable(0x64, "helppkg", tooMany, 1), -1);
    EXPECT_EQ(last_error().message, static_cast<uint32_t>(PWS_MSG_INVALID_PARAMETERS));

    char *description = nullptr;
    int16_t count = -1;
    ASSERT_EQ(defaultHelp(0x64, "helppkg", "f", 1, nullptr, nullptr, &description, nullptr, nullptr, nullptr, nullptr,
                          &count, nullptr, nullptr),
              0);
    EXPECT_EQ(description, nullptr);  // no table yet: outputs untouched
    EXPECT_EQ(count, -1);
    ASSERT_EQ(registerTable(0x64, "other", first, 1), 0);
    ASSERT_EQ(registerTable(0x64, "helppkg", first, 1), 0);
    ASSERT_EQ(registerTable(0x64, "helppkg", second, 2), 0);
    char **names = nullptr;
    ASSERT_EQ(defaultHelp(0x64, "helppkg", "f", 1, nullptr, nullptr, &description, nullptr, &names, nullptr, nullptr,
                          &count, nullptr, nullptr),
              0);
    EXPECT_STREQ(description, "second, later row");  // the later row of the id wins
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(names[0], "x");
    cp_free(description);
    cp_freelist(&names, count);
    // A row of another id leaves the outputs untouched.
    description = nullptr;
    EXPECT_EQ(defaultHelp(0x64, "helppkg", "f", 99, nullptr, nullptr, &description, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(description, nullptr);
    EXPECT_EQ(defaultHelp(0x7779, "helppkg", "f", 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr),
              PWS_MSG_FL_FUNCTION_NOT_AVAILABLE);

    // Deregistered: the package has no help any more.
    EXPECT_EQ(LEGACY_CALL(api(), B, FCIDeregisterHelpTable)(0x64, "helppkg", nullptr, nullptr), 0);
    EXPECT_EQ(defaultHelp(0x64, "helppkg", "f", 1, nullptr, nullptr, &description, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(description, nullptr);
}

}  // namespace
}  // namespace legacytest
