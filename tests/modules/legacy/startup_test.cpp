// Start-up of the compatibility module as the core's start-up runs it: the old
// interface is built on event 24003, the old-style extensions below pws/extensions are
// found, loaded and started once, and each later 24000 looks at the top level of the
// folder it names.
#include <unistd.h>

#include <fstream>
#include <utility>

#include "legacy_fixture.h"
#include "../../support/pws_test_run.h"

namespace legacytest {
namespace {

TEST_F(LegacyModule, StartUpLoadsTheOldStyleExtensionsOnce) {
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

    // Nothing failed: the probe after legacy in the 24003 dispatch ran, and so did the
    // core's scan of the folder.
    ProbeState *p = probe();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->started, 1);
    ASSERT_GE(p->scans, 1);
    bool extensionsScanned = false;
    for (int i = 0; i < p->scans && i < 4; ++i) extensionsScanned |= extensions().string() == p->folders[i];
    EXPECT_TRUE(extensionsScanned);

    // Started, never registered: dropped at once, its shutdown function run by then.
    for (const auto &[name, id] : {std::pair<const char *, uint32_t>{"d_silent.pwx", 3}, {"e_silent.pwx", 4}}) {
        SCOPED_TRACE(name);
        OldFixtureState *silent = old_state(extensions() / name);
        ASSERT_NE(silent, nullptr);
        EXPECT_EQ(silent->id, id);
        EXPECT_EQ(silent->inits, 1);
        EXPECT_EQ(silent->shutdowns, 1);
        EXPECT_EQ(silent->shutdownIds[0], id);
    }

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
    EXPECT_EQ(old_state(extensions() / "d_silent.pwx")->inits, 1);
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

// The error history as it stands.
std::string history() {
    char *text = TEGetErrorStack(theGlobalSystem);
    std::string out = text ? text : "";
    cp_free(text);
    return out;
}

// The first extension whose start fails ends the scan that found it with its status:
// the extensions before it stay loaded and registered, those after it are never
// loaded, and the history names it.
TEST_F(LegacyModule, AFailingExtensionEndsTheScanThatFoundIt) {
    auto scan = LEGACY_CALL(api(), A, PWXScanForExtensions);
    const fs::path chain = system_dir().parent_path() / "chain";
    fs::create_directories(chain);
    fs::copy_file(fixture("late.pwx"), chain / "a_before.pwx");
    fs::copy_file(fixture("failing.pwx"), chain / "b_failing.pwx");
    fs::copy_file(fixture("late.pwx"), chain / "c_after.pwx");
    EXPECT_EQ(scan(chain.c_str(), 0), 5);
    OldFixtureState *before = old_state(chain / "a_before.pwx");
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->inits, 1);
    uintptr_t data = 1;
    EXPECT_EQ(LEGACY_CALL(api(), A, Legacy_GetExtensionUserData)(before->id, &data), 0) << "still registered";
    OldFixtureState *failing = old_state(chain / "b_failing.pwx");
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->inits, 1);
    EXPECT_EQ(failing->shutdowns, 1) << "its record dropped";
    EXPECT_EQ(resident(chain / "c_after.pwx"), nullptr);
    EXPECT_NE(history().find((chain / "b_failing.pwx").string()), std::string::npos) << history();

    // A failure in a sub-folder ends the scan of the folder above it too.
    const fs::path nested = system_dir().parent_path() / "nested";
    fs::create_directories(nested / "a_sub");
    fs::copy_file(fixture("failing.pwx"), nested / "a_sub" / "failing.pwx");
    fs::copy_file(fixture("late.pwx"), nested / "b_after.pwx");
    TEClearError(theGlobalSystem);
    EXPECT_EQ(scan(nested.c_str(), 0), 5);
    EXPECT_NE(old_state(nested / "a_sub" / "failing.pwx"), nullptr);
    EXPECT_EQ(resident(nested / "b_after.pwx"), nullptr);
    EXPECT_NE(history().find((nested / "a_sub" / "failing.pwx").string()), std::string::npos) << history();

    // A folder that cannot be read still answers -1, named in the history.
    const fs::path shut = system_dir().parent_path() / "shut";
    fs::create_directories(shut);
    chmod(shut.c_str(), 0);
    if (access(shut.c_str(), R_OK) != 0) {  // root reads it anyway
        TEClearError(theGlobalSystem);
        EXPECT_EQ(scan(shut.c_str(), 0), -1);
        EXPECT_NE(history().find(shut.string()), std::string::npos) << history();
    }
    chmod(shut.c_str(), 0755);
}

// The core reports each scanned folder with event 24000, and the compatibility module
// scans it then: an extension there that fails ends that event's dispatch (the probe
// listening after legacy hears nothing) and the core's scan fails with its status.
TEST_F(LegacyModule, AFailingExtensionInAScannedFolderFailsTheCoresScan) {
    const fs::path folder = system_dir().parent_path() / "announced";
    fs::create_directories(folder);
    fs::copy_file(fixture("failing.pwx"), folder / "a_failing.pwx");
    fs::copy_file(fixture("late.pwx"), folder / "b_after.pwx");
    ProbeState *p = probe();
    ASSERT_NE(p, nullptr);
    const int scansBefore = p->scans;
    EXPECT_EQ(PWXScanForExtensions(folder.c_str(), -1), -1);
    EXPECT_EQ(p->scans, scansBefore);
    EXPECT_NE(old_state(folder / "a_failing.pwx"), nullptr);
    EXPECT_EQ(resident(folder / "b_after.pwx"), nullptr);
    EXPECT_NE(history().find((folder / "a_failing.pwx").string()), std::string::npos) << history();
}

// At start-up an extension that fails stops the 24003 dispatch and with it the core's
// start: the program does not start, and what it shows names the extension.
TEST_F(LegacyModule, AFailingExtensionStopsAProgramsStartAndIsNamed) {
    const fs::path system = system_dir().parent_path() / "failing_start";
    const fs::path modules = system / "pws" / "system" / "41", extensions = system / "pws" / "extensions";
    fs::create_directories(modules);
    fs::create_directories(extensions);
    for (const char *module : {LEGACY_FORMCORE_MODULE, LEGACY_UFDL_MODULE, LEGACY_XFDL_MODULE, LEGACY_MODULE})
        fs::copy_file(module, modules / fs::path(module).filename());
    fs::copy_file(fixture("late.pwx"), extensions / "a_late.pwx");
    fs::copy_file(fixture("failing.pwx"), extensions / "b_failing.pwx");
    int status = -1;
    const std::string out = pwstest::run_program({LEGACY_TESS_URL, "-v"}, &status,
                                                 {"PAGEWISE_SYSTEM_DIR=" + system.string()});
    EXPECT_NE(status, 0) << out;
    EXPECT_EQ(out.find("version:"), std::string::npos) << out;
    // The messages are wrapped into lines for the display.
    std::string unwrapped;
    for (char c : out)
        if (c != '\n') unwrapped += c;
    EXPECT_NE(unwrapped.find((extensions / "b_failing.pwx").string()), std::string::npos) << out;

    // Without it the same program starts.
    fs::remove(extensions / "b_failing.pwx");
    const std::string started = pwstest::run_program({LEGACY_TESS_URL, "-v"}, &status,
                                                     {"PAGEWISE_SYSTEM_DIR=" + system.string()});
    EXPECT_EQ(status, 0) << started;
    EXPECT_NE(started.find("version:"), std::string::npos) << started;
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
