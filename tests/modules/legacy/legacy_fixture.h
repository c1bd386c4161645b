// The compatibility module's tests run against a core started the way a program starts
// it: the test lays out a system folder of its own, with the staged form library, the
// two parsers, legacy.pwx and a probe module in pws/system/41 and old-style extensions
// in pws/extensions, then starts the core, whose extension scan loads everything.
// The core is started once per process and stays up for the suite: the module keeps
// what it builds until the process ends.  An extension whose start fails would end the
// start-up, so the failing ones are laid out by the tests that need them.
//
// pws/extensions holds, in the order the scans take them:
//   a_top.pwx          registers itself and the compute package "oldpkg"       id 1
//   b_sub/deep.pwx     registers itself, adds two shutdown functions            id 2
//   c_noentry.pwx      no PWXExtensionInit: loaded and let go again
//   d_silent.pwx       adds a shutdown function and never registers             id 3
//   e_silent.pwx       adds a shutdown function and never registers             id 4
//   f_folder.pwx/      a folder named like a module, holding inner.pwx: never entered
//   g_open.pwx         a module others may write to: passed over
//   h_link.pwx         a symbolic link to a module: passed over
#ifndef LEGACY_FIXTURE_H
#define LEGACY_FIXTURE_H

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cp_mem.h"
#include "fixtures/old_extension.h"
#include "legacy/legacy_api.h"
#include "legacy_test_locations.h"
#include "legacy_test_messages.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pwx_registry.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_records.h"

namespace legacytest {

namespace fs = std::filesystem;

struct ProbeState {
    int started;
    int scans;
    char folders[4][512];
};

class LegacyModule : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        folder() = std::make_unique<pwstest::TempDir>("pws_legacy_");
        ASSERT_FALSE(folder()->path().empty());
        const fs::path root = folder()->path();
        system_dir() = root / "system";
        const fs::path modules = system_dir() / "pws" / "system" / "41";
        fs::create_directories(modules);
        fs::create_directories(extensions() / "b_sub");
        fs::create_directories(extensions() / "f_folder.pwx");
        fs::create_directories(root / "tmp");
        for (const char *module : {LEGACY_FORMCORE_MODULE, LEGACY_UFDL_MODULE, LEGACY_XFDL_MODULE, LEGACY_MODULE})
            fs::copy_file(module, modules / fs::path(module).filename());
        fs::copy_file(fixture("zz_probe.pwx"), modules / "zz_probe.pwx");
        fs::copy_file(fixture("top.pwx"), extensions() / "a_top.pwx");
        fs::copy_file(fixture("deep.pwx"), extensions() / "b_sub" / "deep.pwx");
        fs::copy_file(fixture("noentry.pwx"), extensions() / "c_noentry.pwx");
        fs::copy_file(fixture("silent.pwx"), extensions() / "d_silent.pwx");
        fs::copy_file(fixture("silent.pwx"), extensions() / "e_silent.pwx");
        fs::copy_file(fixture("late.pwx"), extensions() / "f_folder.pwx" / "inner.pwx");
        fs::copy_file(fixture("late.pwx"), extensions() / "g_open.pwx");
        chmod((extensions() / "g_open.pwx").c_str(), 0664);
        fs::copy_file(fixture("late.pwx"), root / "elsewhere.pwx");
        fs::create_symlink(root / "elsewhere.pwx", extensions() / "h_link.pwx");

        setenv("PAGEWISE_SYSTEM_DIR", system_dir().c_str(), 1);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        TEShutdown(theGlobalSystem);
        TGShutdown();
        started() = PWSQuickInit();
        char *history = TEGetErrorStack(theGlobalSystem);
        startup_history() = history ? history : "";
        cp_free(history);
    }
    static void TearDownTestSuite() {
        tesselShutdown(theGlobalSystem, nullptr);
        unsetenv("PAGEWISE_SYSTEM_DIR");
        unsetenv("TMPDIR");
        ASSERT_EQ(TGInitialize(), 0);
        ASSERT_EQ(TEInitialize(theGlobalSystem), 0);
        folder().reset();
    }

    static std::string fixture(const char *name) { return std::string(LEGACY_FIXTURE_DIR) + "/" + name; }
    static fs::path &system_dir() {
        static fs::path path;
        return path;
    }
    static fs::path extensions() { return system_dir() / "pws" / "extensions"; }
    static int16_t &started() {
        static int16_t status = -2;
        return status;
    }
    static std::string &startup_history() {
        static std::string text;
        return text;
    }
    static std::unique_ptr<pwstest::TempDir> &folder() {
        static std::unique_ptr<pwstest::TempDir> made;
        return made;
    }

    // The module at path when the process has it loaded, else none.
    static void *resident(const fs::path &path) {
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) dlclose(handle);  // the loaded module keeps its own reference
        return handle;
    }
    // What the old-style extension at path recorded, or none when it is not loaded.
    static OldFixtureState *old_state(const fs::path &path) {
        void *handle = resident(path);
        auto get = handle ? reinterpret_cast<OldFixtureStateFunction>(dlsym(handle, "fixture_state")) : nullptr;
        return get ? get() : nullptr;
    }
    static OldFixtureState *top() { return old_state(extensions() / "a_top.pwx"); }
    static OldFixtureState *deep() { return old_state(extensions() / "b_sub" / "deep.pwx"); }
    static ProbeState *probe() {
        void *handle = resident(system_dir() / "pws" / "system" / "41" / "zz_probe.pwx");
        auto get = handle ? reinterpret_cast<ProbeState *(*)(void)>(dlsym(handle, "probe_state")) : nullptr;
        return get ? get() : nullptr;
    }
    // The interface object every old-style extension was handed.
    static LegacyApi *api() {
        OldFixtureState *t = top();
        return t ? t->api : nullptr;
    }
    // The start of legacy.pwx in the process.
    static const void *legacy_base() {
        void *handle = resident(system_dir() / "pws" / "system" / "41" / "legacy.pwx");
        void *entry = handle ? dlsym(handle, "C_ExtensionInit") : nullptr;
        Dl_info info;
        return entry && dladdr(entry, &info) ? info.dli_fbase : nullptr;
    }

protected:
    void SetUp() override {
        ASSERT_EQ(started(), 0) << startup_history();
        ASSERT_NE(api(), nullptr);
        TEClearError(theGlobalSystem);
    }
    static pwstest::Record last_error() { return pwstest::last_record(TE_ERROR); }
};

}  // namespace legacytest

#endif
