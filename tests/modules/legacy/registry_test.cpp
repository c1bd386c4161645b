// The registry of old-style extensions through the old interface's slots A77 to A85:
// ids, registration, the list with its optional columns, user data, shutdown functions
// and deregistration.
#include <vector>

#include "legacy_fixture.h"

namespace legacytest {
namespace {

// Helpers of these tests (all in the one suite, which starts the core once).
struct Registry : LegacyModule {
    struct Row {
        std::string name;
        std::string description;  // "<none>" for none
        uintptr_t first, second;
        uint32_t id;
    };
    static std::vector<Row> rows() {
        char **names = nullptr, **descriptions = nullptr;
        uintptr_t *firsts = nullptr, *seconds = nullptr;
        uint32_t *ids = nullptr;
        int32_t count = -1;
        std::vector<Row> out;
        if (LEGACY_CALL(api(), A, Legacy_GetExtensionList)(&names, &descriptions, &firsts, &seconds, &ids, &count) != 0)
            return out;
        for (int32_t i = 0; i < count; ++i)
            out.push_back({names[i], descriptions[i] ? descriptions[i] : "<none>", firsts[i], seconds[i], ids[i]});
        cp_freelist(&names, count);
        cp_freelist(&descriptions, count);
        cp_free(firsts);
        cp_free(seconds);
        cp_free(ids);
        return out;
    }
    static const Row *row_of(const std::vector<Row> &all, uint32_t id) {
        for (const Row &r : all)
            if (r.id == id) return &r;
        return nullptr;
    }
};

int16_t never_added(uint32_t, uintptr_t *) { return 0; }

TEST_F(LegacyModule, IdsThatWereNeverIssuedAreRefused) {
    LegacyApi *a = api();
    EXPECT_EQ(LEGACY_CALL(a, A, Legacy_RegisterExtension)(999, 0, 1, 2, "x", nullptr, 0), 3);
    EXPECT_EQ(last_error().message, static_cast<uint32_t>(PWS_MSG_LEGACY_UNKNOWN_EXTENSION));
    EXPECT_EQ(LEGACY_CALL(a, A, Legacy_DeregisterExtension)(999), 3);
    uintptr_t data = 5;
    EXPECT_EQ(LEGACY_CALL(a, A, Legacy_GetExtensionUserData)(999, &data), PWS_MSG_NO_ENTRY);
    EXPECT_EQ(data, 0u);
    EXPECT_EQ(LEGACY_CALL(a, A, Legacy_SetExtensionUserData)(999, 1), PWS_MSG_NO_ENTRY);
    // An id the registry dropped is no more known than one never issued.
    EXPECT_EQ(LEGACY_CALL(a, A, Legacy_RegisterExtension)(4, 0, 1, 2, "x", nullptr, 0), 3);
    EXPECT_EQ(LEGACY_CALL(a, A, Legacy_RegisterExtension)(0, 0, 1, 2, "x", nullptr, 0), -1);
    EXPECT_EQ(LEGACY_CALL(a, A, Legacy_RegisterExtension)(1, 0, 1, 2, nullptr, nullptr, 0), -1);
}

TEST_F(LegacyModule, TheListShowsWhatEachExtensionRegistered) {
    LegacyApi *a = api();
    int32_t count = -1;
    // Every column optional; the count is not.
    ASSERT_EQ(LEGACY_CALL(a, A, Legacy_GetExtensionList)(nullptr, nullptr, nullptr, nullptr, nullptr, &count), 0);
    EXPECT_GE(count, 1);
    EXPECT_EQ(LEGACY_CALL(a, A, Legacy_GetExtensionList)(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    const std::vector<Registry::Row> all = Registry::rows();
    EXPECT_EQ(static_cast<int32_t>(all.size()), count);
    const Registry::Row *t = Registry::row_of(all, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "top");
    EXPECT_EQ(t->description, "the top fixture");
    EXPECT_EQ(t->first, 11u);
    EXPECT_EQ(t->second, 22u);
    // Dropped records are gone from it.
    EXPECT_EQ(Registry::row_of(all, 3), nullptr);
    EXPECT_EQ(Registry::row_of(all, 4), nullptr);

    // Registering again replaces every field; no description leaves none.
    uintptr_t data = 0;
    ASSERT_EQ(LEGACY_CALL(a, A, Legacy_GetExtensionUserData)(1, &data), 0);
    EXPECT_EQ(data, 0x1234u);
    ASSERT_EQ(LEGACY_CALL(a, A, Legacy_RegisterExtension)(1, 0, 111, 222, "top again", nullptr, 0x4321), 0);
    const std::vector<Registry::Row> again = Registry::rows();
    t = Registry::row_of(again, 1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "top again");
    EXPECT_EQ(t->description, "<none>");
    EXPECT_EQ(t->first, 111u);
    ASSERT_EQ(LEGACY_CALL(a, A, Legacy_GetExtensionUserData)(1, &data), 0);
    EXPECT_EQ(data, 0x4321u);
    ASSERT_EQ(LEGACY_CALL(a, A, Legacy_SetExtensionUserData)(1, 0x55), 0);
    ASSERT_EQ(LEGACY_CALL(a, A, Legacy_GetExtensionUserData)(1, &data), 0);
    EXPECT_EQ(data, 0x55u);
    ASSERT_EQ(LEGACY_CALL(a, A, Legacy_RegisterExtension)(1, 0, 11, 22, "top", "the top fixture", 0x1234), 0);
}

TEST_F(LegacyModule, DeregisteringRunsTheShutdownFunctionsOnceAndNoOtherExtensionMayDoIt) {
    LegacyApi *a = api();
    OldFixtureState *d = deep();
    ASSERT_NE(d, nullptr);
    // Removing a shutdown function never added is no failure; neither is an unknown one
    // of an id without any.
    EXPECT_EQ(LEGACY_CALL(a, A, Legacy_RemoveShutdownFunction)(1, never_added), 0);
    EXPECT_EQ(LEGACY_CALL(a, A, Legacy_RemoveShutdownFunction)(d->id, never_added),
              0);
    EXPECT_EQ(LEGACY_CALL(a, A, Legacy_AddShutdownFunction)(d->id, nullptr), -1);

    // Another extension's id: refused, and the record stays.
    void *topModule = resident(extensions() / "a_top.pwx");
    ASSERT_NE(topModule, nullptr);
    auto topDeregister = reinterpret_cast<OldFixtureDeregisterFunction>(dlsym(topModule, "fixture_deregister"));
    ASSERT_NE(topDeregister, nullptr);
    EXPECT_EQ(topDeregister(d->id), 3);
    EXPECT_NE(Registry::row_of(Registry::rows(), d->id), nullptr);
    EXPECT_EQ(d->shutdowns, 0);

    // The extension's own call: both shutdown functions run, each with the id and the
    // address of the record's user data, then the id is gone.
    void *module = resident(extensions() / "b_sub" / "deep.pwx");
    ASSERT_NE(module, nullptr);
    auto deregister = reinterpret_cast<OldFixtureDeregisterFunction>(dlsym(module, "fixture_deregister"));
    ASSERT_NE(deregister, nullptr);
    ASSERT_EQ(deregister(d->id), 0);
    ASSERT_EQ(d->shutdowns, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(d->shutdownIds[i], d->id);
        EXPECT_NE(d->shutdownUserData[i], nullptr);
        EXPECT_EQ(d->shutdownUserValue[i], 0x99u);
    }
    EXPECT_EQ(d->shutdownUserData[0], d->shutdownUserData[1]);
    EXPECT_EQ(Registry::row_of(Registry::rows(), d->id), nullptr);
    EXPECT_EQ(deregister(d->id), 3);
    EXPECT_EQ(d->shutdowns, 2);
    // The module stays loaded.
    EXPECT_NE(resident(extensions() / "b_sub" / "deep.pwx"), nullptr);
}

TEST_F(LegacyModule, NewIdsFollowTheLastIssuedAlsoAfterDrops) {
    // An old extension loading another module itself (slot A83).
    const fs::path copy = system_dir().parent_path() / "loaded_by_hand.pwx";
    fs::copy_file(fixture("late.pwx"), copy, fs::copy_options::overwrite_existing);
    void *module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr);
    auto entry = reinterpret_cast<PWXExtensionInitFunction>(dlsym(module, "PWXExtensionInit"));
    auto state = reinterpret_cast<OldFixtureStateFunction>(dlsym(module, "fixture_state"));
    ASSERT_NE(entry, nullptr);
    auto load = LEGACY_CALL(api(), A, Legacy_LoadExtension);
    EXPECT_EQ(load(nullptr, module, "x.pwx"), -1);
    ASSERT_EQ(load(entry, module, copy.c_str()), 0);
    const uint32_t first = state()->id;
    EXPECT_GT(first, 4u);  // 3 and 4 were dropped at start-up and are not given again
    const std::vector<Registry::Row> all = Registry::rows();
    const Registry::Row *r = Registry::row_of(all, first);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name, "late");
    ASSERT_EQ(load(entry, module, "again.pwx"), 0);
    EXPECT_EQ(state()->id, first + 1);
    EXPECT_EQ(state()->inits, 2);
}

}  // namespace
}  // namespace legacytest
