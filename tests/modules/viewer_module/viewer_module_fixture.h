// The package "viewer" on a started core with the form library and both parsers: forms
// read from XFDL text call its functions from their computes, and the program's
// dialogs are a table of the suite's own that records every request and answers as
// scripted.
#ifndef VIEWER_MODULE_FIXTURE_H
#define VIEWER_MODULE_FIXTURE_H

#include <deque>
#include <string>
#include <vector>

#include "../formcore/formcore_fixture.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"
#include "pws_display.h"
#include "pws_viewer_dialogs.h"
#include "ufl_core.h"
#include "viewer/vw_help.h"
#include "viewer/vw_private.h"

namespace vwtest {

// What the package asked of the program's dialogs.
struct Asked {
    std::string kind;  // "box", "file", "folder", "select"
    void *owner = nullptr;
    std::string caption, text;
    uint32_t style = 0;
    PWSFileDialogRequest request{};
    std::vector<std::string> filterTexts, filterPatterns;
    std::string folder, name, extension;
    int32_t start = 0, end = 0;
};

struct ScriptedDialogs {
    PWSViewerDialogs table{};
    std::vector<Asked> asked;
    std::deque<int32_t> boxAnswers;      // past the end: the first button
    std::deque<std::string> paths;       // "" cancels; past the end: cancelled
    bool focus = true;                   // a text control has the focus

    ScriptedDialogs() {
        table.size = sizeof table;
        table.context = this;
        table.messageBox = &box;
        table.chooseFile = &file;
        table.chooseFolder = &folder;
        table.selectInFocus = &select;
    }
    static ScriptedDialogs &of(void *context) { return *static_cast<ScriptedDialogs *>(context); }
    static int32_t box(void *context, void *owner, const char *caption, const char *text, uint32_t style) {
        ScriptedDialogs &d = of(context);
        Asked a;
        a.kind = "box";
        a.owner = owner;
        a.caption = caption;
        a.text = text;
        a.style = style;
        d.asked.push_back(a);
        int32_t first = (style & 0xF) == PWS_MB_YESNO ? PWS_IDYES : PWS_IDOK;
        if (d.boxAnswers.empty()) return first;
        int32_t answer = d.boxAnswers.front();
        d.boxAnswers.pop_front();
        return answer;
    }
    // The next scripted path: 1 with a copy, 0 for a cancelled chooser.
    static int32_t answer(ScriptedDialogs &d, char **path) {
        if (d.paths.empty() || d.paths.front().empty()) {
            if (!d.paths.empty()) d.paths.pop_front();
            return 0;
        }
        *path = cp_strdup(d.paths.front().c_str());
        d.paths.pop_front();
        return 1;
    }
    static int32_t file(void *context, void *owner, const PWSFileDialogRequest *request, char **path) {
        ScriptedDialogs &d = of(context);
        Asked a;
        a.kind = "file";
        a.owner = owner;
        a.request = *request;
        for (int32_t i = 0; i < request->filterCount; ++i) {
            a.filterTexts.push_back(request->filterTexts[i]);
            a.filterPatterns.push_back(request->filterPatterns[i]);
        }
        a.folder = request->folder ? request->folder : "<none>";
        a.name = request->name ? request->name : "<none>";
        a.extension = request->defaultExtension ? request->defaultExtension : "<none>";
        d.asked.push_back(a);
        return answer(d, path);
    }
    static int32_t folder(void *context, const char *title, char **path) {
        ScriptedDialogs &d = of(context);
        Asked a;
        a.kind = "folder";
        a.caption = title;
        d.asked.push_back(a);
        return answer(d, path);
    }
    static int32_t select(void *context, int32_t start, int32_t end) {
        ScriptedDialogs &d = of(context);
        Asked a;
        a.kind = "select";
        a.start = start;
        a.end = end;
        d.asked.push_back(a);
        return d.focus ? 0 : -1;
    }
};

class ViewerPackage : public fltest::FormcoreTest, public fltest::PageForms {
public:
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        fltest::start_field_types();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
        ASSERT_EQ(ViewerExtensionInit(PWSGetGlobalPWX()), 0);
    }

protected:
    void SetUp() override {
        FormcoreTest::SetUp();
        dialogs = std::make_unique<ScriptedDialogs>();
        lend(true);
    }
    void TearDown() override {
        lend(false);
    }
    void lend(bool on) {
        UFLSetGlobalData(PWS_GLOBAL_VIEWER_DIALOGS, on ? reinterpret_cast<uintptr_t>(&dialogs->table) : 0);
    }

    // The package's object, as the registry serves it for "viewer" functions.
    static PWSObject *package_object() {
        char *criteria[] = {const_cast<char *>("viewer"), const_cast<char *>("messageBox")};
        int16_t quality = PWX_MATCH_NONE;
        PWSObject *object = nullptr;
        EXPECT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), "com.zyr.xfdl.FunctionCall", PWS_VERSION_1_1, 0, criteria, 2,
                                     &quality, &object),
                  0);
        return object;
    }

    std::unique_ptr<ScriptedDialogs> dialogs;
};

}  // namespace vwtest

#endif
