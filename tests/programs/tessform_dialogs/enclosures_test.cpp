// The enclosures dialog over real forms whose files were enclosed by the form library:
// when it acts at once and when it shows its window, the messages for a form that
// names no data, enclosing (with the replace question), extracting, removing and
// displaying, and what it refuses to hand on from a form (unsafe names and types).
#include <functional>

#include "dialogs_fixture.h"
#include "tessform/dialogs/td_enclosures.h"

namespace {

using tessform::TEnclosuresDialog;
namespace fs = std::filesystem;

// Plays the user at the dialog's window. A test fills steps beforehand, one for each user action;
// runs staying at 0 shows that the dialog did its work without a window.
class ScriptedEnclosureWindow : public tessform::EnclosureViews {
public:
    // Copies the dialog's lists before the first step and its enclosures again after the last,
    // because the dialog is a local of the fixture's run() and is gone when the test makes its
    // checks. In the enclosing test listed is therefore empty while after holds letter.txt.
    void Run(wxWindow *, TEnclosuresDialog &dialog) override {
        ++runs;
        groups = dialog.groups;
        listed = dialog.enclosures;
        action = dialog.actionText;
        for (auto &step : steps) {
            // A closed dialog takes no more steps. Tests use this both ways: a step that records a
            // failure shows that the dialog had to close, and a step whose effect is checked shows
            // that it stayed open.
            if (dialog.closed) break;
            step(dialog);
        }
        after = dialog.enclosures;
    }
    std::vector<std::function<void(TEnclosuresDialog &)>> steps;
    int runs = 0;
    std::vector<std::string> groups, listed, after;
    std::string action;
};

// A dialog test builds its form with button() and groups(), encloses files through the form
// library, queues the host's paths and answers and the window's steps, and only then calls run(),
// since the dialog runs to its end inside that call.
class EnclosuresDialog : public dialogstest::DialogsTest {
protected:
    // A file of the suite's own to enclose.
    std::string file(const std::string &name, const std::string &bytes) {
        const fs::path path = root() / "files" / name;
        dialogstest::write_file(path, bytes);
        return path.string();
    }
    static std::string button(const std::string &sid, const char *type, const std::string &inner) {
        return "<button sid=\"" + sid + "\"><type>" + type + "</type>" + inner + "</button>";
    }
    static std::string groups(std::initializer_list<const char *> names) {
        std::string out = "<datagroup content=\"array\">";
        for (const char *n : names) out += std::string("<ae>") + n + "</ae>";
        return out + "</datagroup>";
    }
    // Enclose path in the page of form under group (or as the item named name).
    PWSObject *enclose(PWSObject *form, const std::string &path, const char *mime, const char *group,
                       const char *name = nullptr) {
        // The tests give either a group or an item name and leave the other null: a name lets a
        // button's data option reach the item directly, a group puts the file among those the
        // window lists. A failure is only recorded here, as gtest's ASSERT macros cannot be used
        // in a function that returns a value.
        PWSObject *made = UFLEncloseFile(page(form), path.c_str(), mime, group, name);
        EXPECT_NE(made, nullptr);
        return made;
    }
    static PWSObject *page(PWSObject *form) { return UFLDereference(form, "P", 0, UFL_SCOPE_PAGE); }
    // windowShown is copied out because the dialog ends with this call. It holds the last run's
    // result, whereas window.runs keeps counting over several runs in one test.
    void run(PWSObject *form, int mode, const char *sid) {
        TEnclosuresDialog dialog(host, window, mode, page(form), item(form, sid));
        dialog.Open();
        windowShown = dialog.windowShown;
    }
    ScriptedEnclosureWindow window;
    bool windowShown = false;
};

TEST_F(EnclosuresDialog, ADataExtractSavesAtOnceWithoutAWindow) {
    PWSObject *form = read(button("b", "extract", "<data>d1</data>"));
    ASSERT_NE(form, nullptr);
    enclose(form, file("hello.txt", "hello"), "text/plain", nullptr, "d1");
    const std::string target = (root() / "out" / "saved.txt").string();
    fs::create_directories(root() / "out");
    host.paths = {target};
    run(form, tessform::kExtractMode, "b");
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(window.runs, 0);
    ASSERT_EQ(host.choices.size(), 1u);
    EXPECT_TRUE(host.choices[0].save);
    EXPECT_EQ(host.choices[0].title, "EXTRACT FILE: Specify Filename");
    EXPECT_EQ(host.choices[0].name, "hello.txt");
    EXPECT_EQ(host.choices[0].selectedFilter, 1);
    // The leading number is the mode handed to FileNameStatus: 1 here for a file to be written, 0
    // in the enclosing test for a file to be read.
    EXPECT_EQ(host.checked, (std::vector<std::string>{"1 EXTRACT FILE " + target}));
    EXPECT_EQ(dialogstest::read_file(target), "hello");
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(host.modified, 0);
}

TEST_F(EnclosuresDialog, FormsThatNameNoDataAreReported) {
    struct Case {
        std::string button;
        int mode;
        const char *caption, *text;
    };
    // Three kinds of form are covered: no data option or group at all, in each of the four modes;
    // a data option naming an absent item; and a group without members. Enclosing into an empty
    // group is not listed because it is no error: the window then opens with an empty list.
    const std::vector<Case> cases = {
        {button("b", "enclose", ""), tessform::kEncloseMode, "ERROR IN FORM", "Button names no data group"},
        {button("b", "extract", ""), tessform::kExtractMode, "ERROR IN FORM", "Button names no data group"},
        {button("b", "remove", ""), tessform::kRemoveMode, "ERROR IN FORM", "Button names no data group"},
        {button("b", "display", ""), tessform::kDisplayMode, "ERROR IN FORM", "Button names no data group"},
        {button("b", "extract", "<data>nothere</data>"), tessform::kExtractMode, "ERROR IN FORM",
         "The data item doesn't exist"},
        {button("b", "remove", groups({"empty"})), tessform::kRemoveMode, "Error", "No data items in data group"},
        {button("b", "extract", groups({"empty"})), tessform::kExtractMode, "Error", "No data items in data group"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        host.shown.clear();
        PWSObject *form = read(c.button);
        ASSERT_NE(form, nullptr);
        run(form, c.mode, "b");
        EXPECT_FALSE(windowShown);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].caption, c.caption);
        EXPECT_EQ(host.shown[0].text, c.text);
        EXPECT_TRUE(host.choices.empty());
    }
}

TEST_F(EnclosuresDialog, OneEnclosureInTheGroupDisplaysAtOnceTwoOpenTheWindow) {
    PWSObject *form = read(button("b", "display", groups({"pics"})));
    ASSERT_NE(form, nullptr);
    enclose(form, file("one.txt", "first"), "text/plain", "pics");
    run(form, tessform::kDisplayMode, "b");
    EXPECT_FALSE(windowShown);
    // The third part is the name given to the viewer. Shown at once it is the word Display; picked
    // from the window further down it is the enclosure's own name, two.txt.
    EXPECT_EQ(host.displayed, (std::vector<std::string>{"txt|text/plain|Display|first"}));

    enclose(form, file("two.txt", "second"), "text/plain", "pics");
    host.displayed.clear();
    // Index 1 is two.txt, in the order of enclosing. The display must close the dialog, as
    // otherwise the second step would run and record the failure.
    window.steps = {[](TEnclosuresDialog &d) {
                        d.enclosureSelection = 1;
                        d.CmAction();
                    },
                    [](TEnclosuresDialog &) { ADD_FAILURE() << "the dialog stays open after a display"; }};
    run(form, tessform::kDisplayMode, "b");
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(window.action, "Display");
    EXPECT_EQ(window.groups, (std::vector<std::string>{"pics"}));
    EXPECT_EQ(window.listed, (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(host.displayed, (std::vector<std::string>{"txt|text/plain|two.txt|second"}));
}

TEST_F(EnclosuresDialog, EncloseWithAGroupShowsTheWindowAndAsksBeforeReplacing) {
    PWSObject *form = read(button("b", "enclose", groups({"docs"})));
    ASSERT_NE(form, nullptr);
    const std::string path = file("letter.txt", "old text");
    // The first enclose adds the file; the second names the same file and is asked about.
    host.paths = {path, path};
    host.answers = {pwgui::Answer::No};
    window.steps = {[](TEnclosuresDialog &d) { d.CmAction(); }, [](TEnclosuresDialog &d) { d.CmAction(); },
                    [](TEnclosuresDialog &d) { d.ListDoubleClick(); }};
    run(form, tessform::kEncloseMode, "b");
    EXPECT_TRUE(windowShown);
    EXPECT_EQ(window.action, "Enclose");
    EXPECT_TRUE(window.listed.empty());
    EXPECT_EQ(window.after, (std::vector<std::string>{"letter.txt"}));
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].caption, "WARNING");
    EXPECT_EQ(host.shown[0].text, "FILE ALREADY ENCLOSED.\nReplace it?");
    EXPECT_EQ(host.shown[0].buttons, pwgui::Buttons::YesNo);
    // Modified once: the refused replacement and the double click (nothing in enclose mode) change nothing.
    EXPECT_EQ(host.modified, 1);
    ASSERT_EQ(host.choices.size(), 2u);
    EXPECT_EQ(host.choices[0].title, "ENCLOSE FILE: Choose the File");
    EXPECT_TRUE(host.choices[0].mustExist);
    EXPECT_EQ(host.checked[0], "0 ENCLOSE FILE " + path);
    // Looks in the form itself and not in the dialog's list. The test never states a type, so
    // text/plain has to be worked out by the enclosing code.
    PWSObject *enclosed = UFLFindByEnclosure(page(form), "docs", "letter.txt");
    ASSERT_NE(enclosed, nullptr);
    char *mime = nullptr;
    ASSERT_EQ(UFLGetLiteralByRef(enclosed, "mimetype", 0, &mime), 0);
    EXPECT_STREQ(mime, "text/plain");
}

TEST_F(EnclosuresDialog, DoubleClickInRemoveModeAsksAndRemoves) {
    PWSObject *form = read(button("b", "remove", groups({"docs"})));
    ASSERT_NE(form, nullptr);
    enclose(form, file("a.txt", "a"), "text/plain", "docs");
    enclose(form, file("b.txt", "b"), "text/plain", "docs");
    // The answers are used up in order. After No both files are still listed, so index 0 is a.txt
    // again in the second step and Yes removes that one, leaving b.txt.
    host.answers = {pwgui::Answer::No, pwgui::Answer::Yes};
    window.steps = {[](TEnclosuresDialog &d) {
                        d.enclosureSelection = 0;
                        d.ListDoubleClick();  // No
                    },
                    [](TEnclosuresDialog &d) {
                        d.enclosureSelection = 0;
                        d.ListDoubleClick();  // Yes
                    }};
    run(form, tessform::kRemoveMode, "b");
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[0].caption, "REMOVE ENCLOSURE");
    EXPECT_EQ(host.shown[0].text, "Are you sure?");
    EXPECT_EQ(window.after, (std::vector<std::string>{"b.txt"}));
    EXPECT_EQ(UFLFindByEnclosure(page(form), "docs", "a.txt"), nullptr);
    EXPECT_NE(UFLFindByEnclosure(page(form), "docs", "b.txt"), nullptr);
    EXPECT_EQ(host.modified, 1);
}

TEST_F(EnclosuresDialog, ExtractingWithNothingSelectedSaysSoAndStaysOpen) {
    PWSObject *form = read(button("b", "extract", groups({"docs"})));
    ASSERT_NE(form, nullptr);
    enclose(form, file("a.txt", "a"), "text/plain", "docs");
    enclose(form, file("b.txt", "bee"), "text/plain", "docs");
    const std::string target = (root() / "b-out.txt").string();
    host.paths = {target};
    // The first press has no selection and must leave the dialog open, or the second step would be
    // skipped and the target never written. The single queued path has to survive that press too,
    // so no chooser may open for it. The contents a and bee differ, so the bytes tell which file
    // was extracted.
    window.steps = {[](TEnclosuresDialog &d) { d.CmAction(); },
                    [](TEnclosuresDialog &d) {
                        d.enclosureSelection = 1;
                        d.CmAction();
                    }};
    run(form, tessform::kExtractMode, "b");
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text,
              "Please Make a Selection from the List of\n Enclosures before pressing the Extract button.");
    EXPECT_EQ(dialogstest::read_file(target), "bee");
    EXPECT_EQ(host.modified, 0);
}

TEST_F(EnclosuresDialog, UnsafeNamesAndTypesFromAFormAreNotHandedOn) {
    // The names offered for saving are plain file names.
    EXPECT_EQ(tessform::CleanEnclosureName("../../.bashrc"), ".bashrc");
    EXPECT_EQ(tessform::CleanEnclosureName("/etc/passwd"), "passwd");
    EXPECT_EQ(tessform::CleanEnclosureName("C:\\temp\\..\\x.frm"), "x.frm");
    // A name with nothing usable left gets the fixed name enclosure, so that neither an empty name
    // nor a parent folder is offered.
    EXPECT_EQ(tessform::CleanEnclosureName(".."), "enclosure");
    EXPECT_EQ(tessform::CleanEnclosureName("a\nb"), "ab");
    // Suffixes of temporary files: 1 to 8 letters and digits.
    EXPECT_EQ(tessform::CleanSuffix("pdf"), "pdf");
    EXPECT_EQ(tessform::CleanSuffix("desktop1"), "desktop1");
    // Length and characters both count: desktop1 has exactly 8 and passes, toolongsfx has 10 and
    // is refused. A bad suffix is given up whole and not trimmed, so the next one yields an empty
    // string and not shrm.
    EXPECT_EQ(tessform::CleanSuffix("toolongsfx"), "");
    EXPECT_EQ(tessform::CleanSuffix("sh;rm"), "");
    EXPECT_EQ(tessform::CleanSuffix(""), "");
    for (const char *mime : {"image/png", "IMAGE/JPEG", "application/pdf", "text/plain; charset=utf-8"})
        EXPECT_TRUE(tessform::DisplayableMimeType(mime)) << mime;
    for (const char *mime : {"application/x-sh", "text/html", "application/x-desktop", "application/octet-stream"})
        EXPECT_FALSE(tessform::DisplayableMimeType(mime)) << mime;

    // A script in a form is offered for saving, never displayed.
    PWSObject *form = read(button("b", "display", "<data>d1</data>"));
    ASSERT_NE(form, nullptr);
    enclose(form, file("run.sh", "#!/bin/sh\necho hi\n"), "application/x-sh", nullptr, "d1");
    // An empty path makes the scripted chooser answer Cancelled. The display request thus ends in
    // an offer to save, which the user turns down.
    host.paths = {""};
    run(form, tessform::kDisplayMode, "b");
    EXPECT_TRUE(host.displayed.empty());
    ASSERT_EQ(host.choices.size(), 1u);
    EXPECT_TRUE(host.choices[0].save);
    EXPECT_EQ(host.choices[0].name, "run.sh");
}

TEST_F(EnclosuresDialog, DisplayedDataIsWrittenPrivatelyWithoutExecBits) {
    const std::string tmp = (root() / "private-tmp").string();
    fs::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    // The viewer started is told the file's path; here it does nothing.
    EXPECT_EQ(tessform::ShowDataWithDesktop("txt", "shown", "/bin/true"), 0);
    // A viewer that cannot be started must give -1, and its file must be gone as well: the loop
    // below expects each remaining file to end in .txt, so a leftover with the suffix sh would
    // fail the test.
    EXPECT_EQ(tessform::ShowDataWithDesktop("sh", "x", "/nonexistent/viewer"), -1);
    setenv("TMPDIR", (root() / "tmp").c_str(), 1);
    // Guards against an empty walk, in which the checks in the loop would pass without having
    // looked at a file.
    bool found = false;
    for (const auto &entry : fs::recursive_directory_iterator(tmp)) {
        if (!entry.is_regular_file()) continue;
        found = true;
        struct stat st;
        ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << entry.path();
        EXPECT_EQ(entry.path().extension(), ".txt");
        EXPECT_EQ(dialogstest::read_file(entry.path()), "shown");
    }
    EXPECT_TRUE(found);
}

}  // namespace
