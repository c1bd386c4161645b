// The function-call manager: packages registered by test objects, calls routed by
// package and function name, arguments checked against the declared parameters,
// global and per-call-site data created and freed by command, versions, listings
// and help.
#include <algorithm>

#include "engine_fixture.h"

using namespace fltest;

namespace {

// Stub body for a registered function: it writes the fixed text "done" into the result and answers
// 0, so a test that reads "done" back knows the call reached a registered body.
int16_t set_result(PWSObject **, int32_t, PWSObject *result, void **, void **) {
    FNSetValue(result, dup("done"), 0);
    return 0;
}

// Fixture that wraps one routed call in evaluate, which returns the status and leaves the result's
// text in lastResult, because the result node itself is gone by the time a test looks.
class FunctionCalls : public EngineTest {
protected:
    // Evaluate name with argument nodes made from texts ("*" makes an array argument).
    int16_t evaluate(const char *name, std::vector<const char *> args, PWSObject *site = nullptr,
                     const char *package = nullptr) {
        std::vector<PWSObject *> nodes;
        for (const char *a : args) {
            PWSObject *n = FNNew();
            if (std::string(a) == "*")
                FNAppendChild(n, node("element"));
            else
                FNSetValue(n, dup(a), 0);
            nodes.push_back(n);
        }
        // The form node f is made afresh for each call and doubles as the call site when none is
        // given. A test about data kept per call site must therefore pass a node of its own that
        // outlives the call.
        PWSObject *f = node("form"), *result = FNNew();
        // With no arguments the array pointer is null and the count 0, so the manager has to
        // accept that pair. A null package leaves the package to be found from name.
        int16_t s = FCMEvaluateFunctionCall(package, name, site ? site : f, 1, f, f,
                                            nodes.empty() ? nullptr : nodes.data(), static_cast<int32_t>(nodes.size()),
                                            result);
        // The text has to be taken before the nodes are destroyed below. It is taken whatever the
        // status, so after a failed call lastResult no longer holds the previous call's text.
        lastResult = value(result);
        for (PWSObject *n : nodes) FNDestroy(n);
        FNDestroy(result);
        FNDestroy(f);
        return s;
    }
    std::string lastResult;
};

TEST_F(FunctionCalls, StartUpRegistersTheClassesAndTheManager) {
    uint32_t version = 0;
    EXPECT_EQ(PWSObject_LookupHighestClassVersion("com.zyr.xfdl.FunctionCall", &version), 0);
    EXPECT_EQ(version, 0x01010300u);
    EXPECT_EQ(PWSObject_LookupHighestClassVersion("com.zyr.xfdl.FunctionCallManager", &version), 0);
    int16_t quality = PWX_MATCH_NONE;
    PWSObject *manager = nullptr;
    // These checks are fatal because the calls below use the manager that this lookup fills in.
    ASSERT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), "com.zyr.xfdl.FunctionCallManager", 0x01010300u, 0, nullptr, 0,
                                 &quality, &manager),
              0);
    ASSERT_NE(manager, nullptr);
    // The second argument must not be null: the manager passed as its own second object is
    // accepted with 0, while null gives -1.
    EXPECT_EQ(FCMReloadFormByObject(manager, manager), 0);
    EXPECT_EQ(FCMReloadFormByObject(manager, nullptr), -1);
    // The default listener is made once for the process.
    PWSObject *listener = FCMGetDefaultListener();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(FCMGetDefaultListener(), listener);

    // An object of the abstract class answers 144 until it binds its own procedures.
    PWSObject *abstract = PWSObject_AllocateObject("com.zyr.xfdl.FunctionCall", 0x01010300u, PWS_VEPV_SHARED, 0);
    void *global = nullptr, *site = nullptr;
    EXPECT_EQ(FunctionCallEvaluate(abstract, "p", "f", 1, nullptr, 1, nullptr, nullptr, &global, &site, nullptr, 0,
                                   nullptr),
              -1);
    char *description = nullptr;
    // Unlike evaluation, asking the same unbound object for help succeeds with 0, and it leaves
    // the description null.
    EXPECT_EQ(FunctionCallHelp(abstract, "p", "f", 1, &global, &description, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(description, nullptr);
    PWSObject_DeleteObject(abstract);
}

TEST_F(FunctionCalls, NamesChooseThePackage) {
    package().functions["plainName"] = set_result;
    register_package("system", {row("plainName")}, "test.System");
    register_package("viewer", {row("messageBox")}, "test.Viewer");
    register_package("a.b", {row("c")}, "test.Dotted");

    // A name without a dot goes to the package "system", as the first recorded call shows below.
    EXPECT_EQ(evaluate("plainName", {}), 0);
    EXPECT_EQ(lastResult, "done");
    EXPECT_EQ(evaluate("viewer.messageBox", {}), 0);
    // The split is at the last dot: "a.b.c" becomes package "a.b" and function "c", not package
    // "a" and function "b.c".
    EXPECT_EQ(evaluate("a.b.c", {}), 0);
    // When the package is given separately, the name is the function alone; this reaches the same
    // function as the line above.
    EXPECT_EQ(evaluate("c", {}, nullptr, "a.b"), 0);
    ASSERT_EQ(package().calls.size(), 4u);
    EXPECT_EQ(package().calls[0].package, "system");
    EXPECT_EQ(package().calls[1].package, "viewer");
    EXPECT_EQ(package().calls[1].function, "messageBox");
    EXPECT_EQ(package().calls[2].package, "a.b");
    EXPECT_EQ(package().calls[2].function, "c");
    EXPECT_EQ(package().calls[3].package, "a.b");

    // Nothing serves it: 13700, not reported, so computes can be dropped quietly.
    TEClearError(theGlobalSystem);
    // Three ways to miss: an unknown function in the default package, an unknown function in a
    // known package, and an unknown package. All give the same status.
    EXPECT_EQ(evaluate("nosuch", {}), 13700);
    EXPECT_EQ(evaluate("viewer.nosuch", {}), 13700);
    EXPECT_EQ(evaluate("other.strlen", {}), 13700);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 0u);
}

TEST_F(FunctionCalls, ArgumentsAreCheckedAgainstThePattern) {
    // In a pattern, S is a string and A an array; a following O makes the parameter optional and R
    // repeatable. So "S,SO" takes one or two strings. The flag 0x20 turns the check on:
    // "unchecked" has the pattern "S" without it and accepts three arguments.
    register_package("args", {row("two", 0x20, "S,SO"), row("any", 0x20, "SR"), row("array", 0x20, "A"),
                              row("unchecked", 0, "S")});
    struct Case {
        const char *function;
        std::vector<const char *> args;
        // For a failing case this is the message number expected in the error record, not the
        // status returned, which is -1. The table has 13708 for a missing argument, 13711 for one
        // too many, 13709 for an array where a string belongs and 13710 for the reverse.
        int16_t status;
    } cases[] = {
        {"two", {"x"}, 0},
        {"two", {"x", "y"}, 0},
        {"two", {"x", "y", "z"}, 13711},
        {"two", {}, 13708},
        {"two", {"*"}, 13709},
        {"any", {"1"}, 0},
        {"any", {"1", "2", "3", "4", "5"}, 0},
        {"any", {}, 13708},  // repeatable, yet not optional
        {"array", {"*"}, 0},
        {"array", {"leaf"}, 13710},
        {"unchecked", {"1", "2", "3"}, 0},
    };
    for (const Case &c : cases) {
        // Clearing first keeps a message left by the previous case from satisfying this one.
        TEClearError(theGlobalSystem);
        const int16_t s = evaluate((std::string("args.") + c.function).c_str(), c.args);
        if (c.status == 0) {
            EXPECT_EQ(s, 0) << c.function << " with " << c.args.size();
        } else {
            EXPECT_EQ(s, -1) << c.function << " with " << c.args.size();  // the stub answers a reported failure
            const pwstest::Record r = pwstest::last_record(TE_ERROR);
            EXPECT_EQ(r.message, static_cast<uint32_t>(c.status)) << c.function << " with " << c.args.size();
            EXPECT_NE(r.text.find(c.function), std::string::npos) << r.text;
        }
    }
    // An element that is neither a string nor an array parameter is refused at registration.
    PWSObject *object = register_package("args", {});
    TEClearError(theGlobalSystem);
    EXPECT_EQ(FCMRegisterFunctionCall(object, "args", "bad", 1, 0x20, "S,X", 0x01000300u, nullptr), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 13707u);
    EXPECT_EQ(FCMRegisterFunctionCall(object, "args", "bad", 1, 0, "S", 0, nullptr), -1);  // no version
}

TEST_F(FunctionCalls, PerCallSiteDataIsCreatedOncePerSiteAndFreedWithTheFunction) {
    int created = 0;
    package().functions["counted"] = [&](PWSObject **, int32_t, PWSObject *result, void **, void **site) {
        // A call without a result is a request about data, not an evaluation. The stored pointer
        // is just the running number 1, 2 and so on, so no memory stands behind it and it must not
        // be dereferenced.
        if (!result) {  // command 5: the call site's data
            *site = reinterpret_cast<void *>(static_cast<uintptr_t>(++created));
            return int16_t{0};
        }
        // The evaluation gives back its site's number, which lets lastResult show whose data was
        // passed in.
        FNSetValue(result, dup(std::to_string(reinterpret_cast<uintptr_t>(*site)).c_str()), 0);
        return int16_t{0};
    };
    PWSObject *object = register_package("sites", {row("counted", 0x14 | 0x02)});
    PWSObject *siteA = node("a"), *siteB = node("b");
    EXPECT_EQ(evaluate("sites.counted", {}, siteA), 0);
    EXPECT_EQ(lastResult, "1");
    EXPECT_EQ(evaluate("sites.counted", {}, siteB), 0);
    EXPECT_EQ(lastResult, "2");
    // Coming back to the first site must give 1 again; 3 would mean that its data had been made
    // anew.
    EXPECT_EQ(evaluate("sites.counted", {}, siteA), 0);
    EXPECT_EQ(lastResult, "1");
    // Read before the function is removed, because the body above counts every call without a
    // result as a creation.
    EXPECT_EQ(created, 2);
    auto commands = [](int32_t command) {
        return std::count_if(package().calls.begin(), package().calls.end(),
                             [command](const Call &c) { return c.command == command; });
    };
    // Three evaluations over two sites: two creations and three calls of command 1.
    EXPECT_EQ(commands(5), 2);
    EXPECT_EQ(commands(1), 3);
    // Removing the function frees each site's data (command 2).
    EXPECT_EQ(FCMDeregisterFunctionCall(object, "sites", "counted"), 0);
    // Both sites' data go although the site nodes are still alive; removal does not wait for them.
    EXPECT_EQ(commands(2), 2);
    EXPECT_EQ(evaluate("sites.counted", {}, siteA), 13700);
    // Removing what is not there is no error.
    EXPECT_EQ(FCMDeregisterFunctionCall(object, "sites", "counted"), 0);
    EXPECT_EQ(FCMDeregisterFunctionCall(object, "nosuch", "counted"), 0);
    FNDestroy(siteA);
    FNDestroy(siteB);
}

TEST_F(FunctionCalls, AHigherVersionReplacesTheRegistrationAndFreesItsData) {
    // Counts the global data now in existence: up on creation, down on freeing. The body tells the
    // two apart by whether the global pointer is still null.
    int live = 0;
    package().functions["versioned"] = [&](PWSObject **, int32_t, PWSObject *result, void **global, void **) {
        if (result) return int16_t{0};
        if (!*global) {  // command 4
            *global = reinterpret_cast<void *>(1);
            ++live;
        } else {  // command 3
            *global = nullptr;
            --live;
        }
        return int16_t{0};
    };
    PWSObject *object = register_package("ver", {row("versioned", 0x09, "", 0x01000300u, "first")});
    // Registering alone creates the global data; nothing has been evaluated yet.
    EXPECT_EQ(live, 1);
    uint32_t version = 0;
    char *description = nullptr;
    // Each query hands over a new description that the caller must free, so the previous one is
    // released first. The last one is freed after the final query.
    auto help = [&]() {
        cp_free(description);
        description = nullptr;
        return FCMGetFunctionCallHelp("ver", "versioned", nullptr, &version, &description, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    };
    // The same version changes nothing.
    EXPECT_EQ(FCMRegisterFunctionCall(object, "ver", "versioned", 101, 0x09, "", 0x01000300u, "second"), 0);
    EXPECT_EQ(help(), 0);
    EXPECT_STREQ(description, "first");
    EXPECT_EQ(live, 1);
    // A higher one replaces it: the old global data is freed, the new made.
    EXPECT_EQ(FCMRegisterFunctionCall(object, "ver", "versioned", 101, 0x09, "", 0x01000400u, "third"), 0);
    EXPECT_EQ(help(), 0);
    EXPECT_STREQ(description, "third");
    EXPECT_EQ(version, 0x01000400u);
    // One freed and one made leaves 1. A count of 2 would mean the old data was kept, and 0 that
    // none was made for the new version.
    EXPECT_EQ(live, 1);
    cp_free(description);
    // Deleting the object drops its registrations, freeing the data.
    EXPECT_EQ(PWXDeregisterInterface(PWSGetGlobalPWX(), object), 0);
    EXPECT_EQ(live, 0);
}

TEST_F(FunctionCalls, ListsNameEachPackageAndFunctionOnce) {
    // Two objects serve the same package and both register "two", so the lists have a duplicate to
    // merge.
    register_package("shared", {row("one"), row("two")}, "test.First");
    register_package("shared", {row("two"), row("three")}, "test.Second");
    register_package("alone", {row("four")}, "test.Third");
    char **names = nullptr;
    int32_t count = 0;
    // The caller owns both the array and each name in it. The names are copied out before being
    // freed, then sorted so that the comparison does not depend on the order in which the manager
    // lists them.
    auto take = [&]() {
        std::vector<std::string> out(names, names + count);
        for (int32_t i = 0; i < count; ++i) cp_free(names[i]);
        cp_free(names);
        std::sort(out.begin(), out.end());
        return out;
    };
    ASSERT_EQ(FCMGetFunctionCallPackageList(&names, &count), 0);
    // Earlier tests of the suite registered packages of their own.
    const std::vector<std::string> packages = take();
    EXPECT_EQ(std::count(packages.begin(), packages.end(), "shared"), 1);
    EXPECT_EQ(std::count(packages.begin(), packages.end(), "alone"), 1);
    ASSERT_EQ(FCMGetFunctionCallList("shared", &names, &count), 0);
    EXPECT_EQ(take(), (std::vector<std::string>{"one", "three", "two"}));
    // An unknown package is not an error here: the status is 0 and the list is empty, whereas
    // evaluating in one gives 13700.
    ASSERT_EQ(FCMGetFunctionCallList("nosuch", &names, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(FunctionCalls, HelpFillsTheRegisteredParameterFlags) {
    register_package("help", {row("checked", 0x20, "S,AO,SR", 0x01000300u, "what it does")});
    uint32_t flags = 0, version = 0;
    char *description = nullptr;
    int16_t *words = nullptr;
    int32_t wordCount = 0;
    ASSERT_EQ(FCMGetFunctionCallHelp("help", "checked", &flags, &version, &description, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, &words, &wordCount, nullptr, nullptr),
              0);
    EXPECT_EQ(flags, 0x20u);
    EXPECT_EQ(version, 0x01000300u);
    EXPECT_STREQ(description, "what it does");
    ASSERT_EQ(wordCount, 3);
    // One word of flags per parameter: 1 string, 2 array, 4 optional, 8 repeatable. So "S,AO,SR"
    // gives 1, 6 and 9.
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 2 | 4);
    EXPECT_EQ(words[2], 1 | 8);
    // The description and the array of words both belong to the caller.
    cp_free(description);
    cp_free(words);
    EXPECT_EQ(FCMGetFunctionCallHelp("help", "nosuch", &flags, &version, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              13700);
    // A failed query resets the flags: they held 0x20 from the query before, so a caller does not
    // go on with stale ones.
    EXPECT_EQ(flags, 0u);
}

}  // namespace
