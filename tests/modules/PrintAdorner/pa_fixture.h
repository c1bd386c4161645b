// The print decorations module's tests run against a core started the way a program
// starts it: a system folder of the test's own holds the staged form library, both
// parsers and PrintAdorner.pwx in pws/system/41, and the core's extension scan loads
// them.  The core is started once for the suite and stays up: the module keeps its
// objects until the process ends.
#ifndef PA_FIXTURE_H
#define PA_FIXTURE_H

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "cp_mem.h"
#include "pa_test_messages.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "ufl_node.h"
#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_records.h"

namespace patest {

namespace fs = std::filesystem;

class PrintAdornerModule : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        folder() = std::make_unique<pwstest::TempDir>("pws_adorner_");
        ASSERT_FALSE(folder()->path().empty());
        const fs::path root = fs::path(folder()->path());
        const fs::path modules = root / "system" / "pws" / "system" / "41";
        fs::create_directories(modules);
        fs::create_directories(root / "tmp");
        std::stringstream list(PA_MODULES);
        for (std::string module; std::getline(list, module, ':');)
            fs::copy_file(module, modules / fs::path(module).filename());
        setenv("PAGEWISE_SYSTEM_DIR", (root / "system").c_str(), 1);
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

    // A UFDL form read from a file of the test's; NULL when it does not read.
    static PWSObject *read_form(const std::string &text) {
        const fs::path path = fs::path(folder()->path()) / "form.frm";
        std::ofstream(path) << text;
        return UFLReadForm(path.c_str(), 0);
    }
    static std::string value(PWSObject *form, const char *reference) {
        char *text = nullptr;
        if (UFLGetLiteralByRef(form, reference, 0, &text) != 0 || !text) return "<none>";
        return text;
    }
    // The adorner the voting manager elects for node (NULL for none).
    static PWSObject *elect(PWSObject *node) {
        PWSObject *manager = nullptr, *elected = nullptr;
        int16_t quality = 0;
        if (PWXLookupInterface(PWSGetGlobalPWX(), PWS_IFACE_VotingManager, PWS_VERSION_1_0, 0, nullptr, 0, &quality,
                               &manager) != 0)
            return nullptr;
        PWSObject *objects[] = {node};
        if (VMVote(manager, PWS_IFACE_PrintAdorner, objects, 1, &elected) != 0) return nullptr;
        return elected;
    }
    // The registered adorner itself.
    static PWSObject *adorner() {
        PWSObject *found = nullptr;
        int16_t quality = 0;
        if (PWXLookupInterface(PWSGetGlobalPWX(), PWS_IFACE_PrintAdorner, PWS_VERSION_1_0, 0, nullptr, 0, &quality,
                               &found) != 0)
            return nullptr;
        return found;
    }

protected:
    void SetUp() override {
        ASSERT_EQ(started(), 0) << startup_history();
        TEClearError(theGlobalSystem);
    }
    static pwstest::Record last_error() { return pwstest::last_record(TE_ERROR); }
};

// The six texts of one sheet; "-" where a text is absent.
struct Sheet {
    std::string texts[6];
    int16_t status = -1;
};

inline Sheet decorate(PWSObject *adorner, int32_t run, PWSObject *page, int32_t sheet, int32_t sheets) {
    Sheet out;
    char *t[6] = {};
    out.status = PDGetDecorations(adorner, run, page, sheet, sheets, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    for (int i = 0; i < 6; ++i) {
        out.texts[i] = t[i] ? t[i] : "-";
        cp_free(t[i]);
    }
    return out;
}

}  // namespace patest

#endif
