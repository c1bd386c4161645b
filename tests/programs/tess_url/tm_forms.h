// What the framework's tests share about its forms: the core started with the stage's
// modules (the form library and both parsers) in place of the test main's globals and
// errors, and put back afterwards; and the questions the tests ask of a form.
#ifndef TM_FORMS_H
#define TM_FORMS_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tess_glbl.h"

namespace tmtest {

class FormLibrary {
public:
    bool start() {
        if (dir_.path().empty()) return false;
        for (const char *sub : {"/run", "/tmp"})
            if (mkdir((dir_.path() + sub).c_str(), 0700) != 0) return false;
        setenv("XDG_RUNTIME_DIR", (dir_.path() + "/run").c_str(), 1);
        setenv("TMPDIR", (dir_.path() + "/tmp").c_str(), 1);
        setenv("PAGEWISE_SYSTEM_DIR", PWS_STAGE_LIB, 1);
        TEShutdown(theGlobalSystem);
        TGShutdown();
        if (InitPWS("tm_forms_test", 0) != 0) return false;
        TGDeRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE);
        started_ = true;
        return true;
    }
    void stop() {
        if (!started_) return;
        int16_t status = 0;
        tesselShutdown(theGlobalSystem, &status);
        TGInitialize();
        TEInitialize(theGlobalSystem);
        for (const char *name : {"PAGEWISE_SYSTEM_DIR", "TMPDIR"}) unsetenv(name);
        dir_.remove();
        started_ = false;
    }
    ~FormLibrary() { stop(); }
    const std::string &folder() const { return dir_.path(); }

private:
    pwstest::TempDir dir_{"tm_forms"};
    bool started_ = false;
};

constexpr uint32_t kOption = 0x10000, kItem = 0x20000, kPage = 0x60000;

// form written by the form library and read back: what any reader of it gets.
inline PWSObject *round_trip(PWSObject *form) {
    char *text = nullptr;
    EXPECT_EQ(UFLWriteFormToString(form, &text, nullptr, 0), 0);
    PWSObject *back = text ? UFLReadFormFromString(text, 0) : nullptr;
    EXPECT_NE(back, nullptr) << (text ? text : "");
    cp_free(text);
    return back;
}

// The value at reference, "<none>" when there is no such node or it holds none.
inline std::string value(PWSObject *form, const std::string &reference) {
    char *text = nullptr;
    if (!form || UFLGetLiteralByRef(form, reference.c_str(), 0, &text) != 0) {
        TEClearError(theGlobalSystem);
        return "<none>";
    }
    return text ? text : "<none>";
}

// "identifier" or "type identifier" of each child of node, in order, leaving out the
// links between items and pages that the form library keeps on every one.
inline std::vector<std::string> children(PWSObject *node) {
    std::vector<std::string> out;
    for (PWSObject *n = node ? UFLGetChildren(node) : nullptr; n; n = UFLGetNext(n)) {
        char *type = nullptr, *id = nullptr;
        UFLGetInfo(n, &type, nullptr, nullptr, &id);
        const std::string name = id ? id : "";
        if (name == "itemnext" || name == "itemprevious" || name == "pagenext" || name == "pageprevious") continue;
        out.push_back((type && *type ? std::string(type) + " " : std::string()) + name);
    }
    return out;
}

inline PWSObject *node(PWSObject *form, const char *reference, uint32_t scope) {
    return form ? UFLDereference(form, reference, 0, scope) : nullptr;
}

}  // namespace tmtest

#endif
