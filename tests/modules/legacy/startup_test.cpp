// Start-up of the compatibility module as the core's start-up runs it: the old
// interface is built on event 24003, the old-style extensions below pws/extensions are
// found, loaded and started once, and each later 24000 looks at the top level of the
// folder it names.
#include <fstream>

#include "legacy_fixture.h"

namespace legacytest {
namespace {

TEST_F(LegacyModule, StartUpLoadsTheOldStyleExtensionsOnceAndLetsTheDispatchGoOn) {
    OldFixtureState *t = top(), *d = deep();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(d, nullptr);
    // Top level and sub-folder, in the scan's order, started once each: the core's own
    // scan of the folder afterwards, and its event 24000, start neither again.
    EXPECT_EQ(t->id, 1u);
    EXPECT_EQ(d->id, 2u);
    EXPECT_EQ(t->inits, 1);
    EXPECT_EQ(d->inits, 1);
    EXPECT_EQ(t->api, d->api);

    // The extension whose start failed was reported and passed over: the probe after
    // legacy in the 24003 dispatch still ran, and so did the core's scan of the folder.
    OldFixtureState *failing = old_state(extensions() / "d_failing.pwx");
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->id, 3u);
    EXPECT_EQ(failing->initAnswer, 5);
    EXPECT_EQ(failing->shutdowns, 1);
    EXPECT_NE(startup_history().find("at Legacy_LoadExtension("), std::string::npos) << startup_history();
    ProbeState *p = probe();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->started, 1);
    ASSERT_GE(p->scans, 1);
    bool extensionsScanned = false;
    for (int i = 0; i < p->scans && i < 4; ++i) extensionsScanned |= extensions().string() == p->folders[i];
    EXPECT_TRUE(extensionsScanned);

    // Started, never registered: dropped at once, its shutdown function run by then.
    OldFixtureState *silent = old_state(extensions() / "e_silent.pwx");
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(silent->id, 4u);
    EXPECT_EQ(silent->inits, 1);
    EXPECT_EQ(silent->shutdowns, 1);
    EXPECT_EQ(silent->shutdownIds[0], 4u);

    // Not resident: the module without the entry point, and what the scan must not take.
    EXPECT_EQ(resident(extensions() / "c_noentry.pwx"), nullptr);
    EXPECT_EQ(resident(extensions() / "f_folder.pwx" / "inner.pwx"), nullptr);
    EXPECT_EQ(resident(extensions() / "g_open.pwx"), nullptr);
    EXPECT_EQ(resident(extensions() / "h_link.pwx"), nullptr);
    EXPECT_EQ(resident(system_dir().parent_path() / "elsewhere.pwx"), nullptr);
}

TEST_F(LegacyModule, ALaterScanEventStartsNewExtensionsOnlyAndOnlyAtTheTopLevel) {
    // A new old-style extension at the top level and one in a new sub-folder.
    const fs::path later = extensions() / "later";
    fs::create_directories(later);
    fs::copy_file(fixture("late.pwx"), extensions() / "z_late.pwx");
    fs::copy_file(fixture("late.pwx"), later / "sub_late.pwx");
    // The core scans the folder alone and reports it with event 24000.
    ASSERT_EQ(PWXScanForExtensions(extensions().c_str(), -1), 0);
    OldFixtureState *late = old_state(extensions() / "z_late.pwx");
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->inits, 1);
    EXPECT_GT(late->id, 4u);  // ids are never given twice, also after a drop
    EXPECT_EQ(resident(later / "sub_late.pwx"), nullptr);
    EXPECT_EQ(top()->inits, 1);
    EXPECT_EQ(deep()->inits, 1);
    EXPECT_EQ(old_state(extensions() / "e_silent.pwx")->inits, 1);
    EXPECT_EQ(old_state(extensions() / "d_failing.pwx")->inits, 1);
}

TEST_F(LegacyModule, TheOldScanEntryTakesItsModesAndRefusesOthers) {
    auto scan = LEGACY_CALL(api(), A, PWXScanForExtensions);
    EXPECT_EQ(scan(extensions().c_str(), 2), -1);
    EXPECT_EQ(last_error().message, static_cast<uint32_t>(PWS_MSG_INVALID_PARAMETERS));
    EXPECT_EQ(scan(nullptr, 0), -1);
    // A folder named relative to the current one is refused: nothing loads from there.
    EXPECT_EQ(scan(".", 0), -1);
    EXPECT_EQ(scan("pws/extensions", 0), -1);
    EXPECT_EQ(scan((system_dir() / "no such folder").c_str(), 0), 0);

    // -1: the folder alone; 0: and every sub-folder below it (an upper-case suffix counts).
    const fs::path base = system_dir().parent_path() / "modes";
    fs::create_directories(base / "one" / "two");
    fs::copy_file(fixture("late.pwx"), base / "one" / "two" / "DEEPER.PWX");
    ASSERT_EQ(scan(base.c_str(), -1), 0);
    EXPECT_EQ(resident(base / "one" / "two" / "DEEPER.PWX"), nullptr);
    ASSERT_EQ(scan((base.string() + "//").c_str(), 0), 0);
    OldFixtureState *deeper = old_state(base / "one" / "two" / "DEEPER.PWX");
    ASSERT_NE(deeper, nullptr);
    EXPECT_EQ(deeper->inits, 1);
    // Scanned again: passed over as already loaded.
    ASSERT_EQ(scan(base.c_str(), 1), 0);
    EXPECT_EQ(deeper->inits, 1);
}

TEST_F(LegacyModule, AFolderOthersMayWriteIsNotScanned) {
    const fs::path open = system_dir().parent_path() / "open";
    fs::create_directories(open);
    fs::copy_file(fixture("late.pwx"), open / "open_late.pwx");
    chmod(open.c_str(), 0777);
    EXPECT_EQ(LEGACY_CALL(api(), A, PWXScanForExtensions)(open.c_str(), 0), 0);
    EXPECT_EQ(resident(open / "open_late.pwx"), nullptr);
    chmod(open.c_str(), 0755);
}

}  // namespace
}  // namespace legacytest
