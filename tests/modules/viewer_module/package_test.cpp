// The functions of the package "viewer" as forms call them: the message box by type,
// the file choosers' start, filters and answers, the folder chooser, the caret of the
// focused field, the owner window from the form's data, the help records, and the
// refusals of a wrong package, function or command.
#include <sys/stat.h>

#include <fstream>

#include "tessutil/cp_mem_hook.h"
#include "viewer_module_fixture.h"
#include "viewer_test_ids.h"

namespace {

using vwtest::ViewerPackage;

// One row of the message box table. When shown is false no box may be asked for, so buttons,
// caption and answers are not compared. An empty answers list makes the scripted dialogs press the
// first button: Yes for a yes/no box, OK otherwise.
struct BoxCase {
    const char *compute;
    const char *expected;
    bool shown;
    uint32_t buttons;
    const char *caption;
    std::vector<int32_t> answers;
};

TEST_F(ViewerPackage, MessageBoxShowsByTypeAndAnswersByButton) {
    // The type is matched without regard to case, so "question" and "QUESTION" both give the
    // yes/no buttons. A type that is not known, and an empty one, show no box and answer "0",
    // unlike a missing type, which means OK.
    const std::vector<BoxCase> cases = {
        {R"(viewer.messageBox("m"))", "1", true, PWS_MB_OK, "Pagewise System", {}},
        {R"(viewer.messageBox("m", "Title"))", "1", true, PWS_MB_OK, "Title", {}},
        {R"(viewer.messageBox("m", "Title", "ok"))", "1", true, PWS_MB_OK, "Title", {}},
        {R"(viewer.messageBox("m", "Title", "MB_OK"))", "1", true, PWS_MB_OK, "Title", {}},
        {R"(viewer.messageBox("m", "Q", "question"))", "1", true, PWS_MB_YESNO, "Q", {PWS_IDYES}},
        {R"(viewer.messageBox("m", "Q", "QUESTION"))", "0", true, PWS_MB_YESNO, "Q", {PWS_IDNO}},
        {R"(viewer.messageBox("m", "Q", "mb_yesno"))", "0", true, PWS_MB_YESNO, "Q", {PWS_IDNO}},
        {R"(viewer.messageBox("m", "Q", "foo"))", "0", false, 0, "", {}},
        {R"(viewer.messageBox("m", "Q", ""))", "0", false, 0, "", {}},
    };
    for (const BoxCase &c : cases) {
        SCOPED_TRACE(c.compute);
        // Requests pile up for the whole test, so the list is emptied before each row. Otherwise
        // the size check below would already fail on the second row.
        dialogs->asked.clear();
        dialogs->boxAnswers.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(compute(c.compute), c.expected);
        if (!c.shown) {
            // "0" is also the answer for the No button, so only the empty request list tells a
            // refused type from a box answered with No.
            EXPECT_TRUE(dialogs->asked.empty());
            continue;
        }
        ASSERT_EQ(dialogs->asked.size(), 1u);
        EXPECT_EQ(dialogs->asked[0].kind, "box");
        EXPECT_EQ(dialogs->asked[0].text, "m");
        EXPECT_EQ(dialogs->asked[0].caption, c.caption);
        // The low four bits of the style hold the button set. The mask leaves other style bits out
        // of the comparison, as the scripted box does when it picks its first button.
        EXPECT_EQ(dialogs->asked[0].style & 0xF, c.buttons);
        // A form no viewer shows: the box has no owner.
        EXPECT_EQ(dialogs->asked[0].owner, nullptr);
    }
}

TEST_F(ViewerPackage, WithoutTheProgramsDialogsTheBoxAnswersItsFirstButton) {
    // Takes the dialog table away again by storing 0 in the global data, which undoes what the
    // fixture's SetUp did. The scripted dialogs therefore record and answer nothing in this test.
    lend(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(compute(R"(viewer.messageBox("Proceed?", "Q", "QUESTION"))"), "1");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("Q: Proceed?"), std::string::npos) << written;
    // The choosers answer as cancelled.
    EXPECT_EQ(compute(R"(viewer.fileOpen("", ""))"), "");
    EXPECT_EQ(compute(R"(viewer.dirOpen())"), "");
}

TEST_F(ViewerPackage, TheDialogsAreOwnedByTheViewerWindowOfTheForm) {
    PWSObject *form = read("<field sid=\"msg\"><value>first</value></field>" +
                           field("f", R"(viewer.messageBox(msg.value))"));
    ASSERT_NE(form, nullptr);
    // Only the address of this variable matters. The scripted box records the owner pointer and
    // never looks behind it, so any distinct address can serve as the window.
    int window = 0;
    ASSERT_EQ(UFLSetFormData(form, PWS_FORM_DATA_APP_WINDOW, &window), 0);
    // Drops whatever was asked before this point, so that the single request counted below comes
    // from the change of msg alone.
    dialogs->asked.clear();
    // The compute of f refers to msg.value, so setting that value runs it again. By now the form
    // carries its window, which the box receives as owner.
    ASSERT_EQ(UFLSetLiteralByRef(form, "P.msg.value", 0, "second"), 0);
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, "second");
    EXPECT_EQ(dialogs->asked[0].owner, &window);
}

TEST_F(ViewerPackage, FileOpenOffersEachFilterWithTheLastOnePreselected) {
    // One scripted path is one answer: the first fileOpen takes it off the queue, and the second
    // call below finds the queue empty and is answered as cancelled.
    dialogs->paths = {"/home/ann/order.frm"};
    EXPECT_EQ(compute(R"(viewer.fileOpen("", "Forms *.frm, HTML Files *.htm"))"), "/home/ann/order.frm");
    ASSERT_EQ(dialogs->asked.size(), 1u);
    const vwtest::Asked &a = dialogs->asked[0];
    EXPECT_EQ(a.request.save, 0);
    EXPECT_EQ(a.request.mustExist, 1);
    // The list is split at the comma and the text is kept as it stands, including the space before
    // "HTML", while the pattern taken from it has no space.
    EXPECT_EQ(a.filterTexts, (std::vector<std::string>{"Forms *.frm", " HTML Files *.htm"}));
    EXPECT_EQ(a.filterPatterns, (std::vector<std::string>{"*.frm", "*.htm"}));
    // The index counts from zero: with two filters the last one is 1, and with the single "*.*"
    // filter further down it is 0.
    EXPECT_EQ(a.request.selectedFilter, 1);
    EXPECT_EQ(a.folder, "<none>");
    EXPECT_EQ(a.extension, "<none>");

    // No filters: everything; a cancelled chooser gives the empty text.
    dialogs->asked.clear();
    EXPECT_EQ(compute(R"(viewer.fileOpen(""))"), "");
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].filterPatterns, (std::vector<std::string>{"*.*"}));
    EXPECT_EQ(dialogs->asked[0].request.selectedFilter, 0);
}

TEST_F(ViewerPackage, FileSaveStartsWhereTheStartPathSays) {
    const std::filesystem::path dir = root() / "saves";
    std::filesystem::create_directories(dir);
    // The unnamed stream is destroyed at the end of this statement, so the file is written and
    // closed before any start path is looked up.
    std::ofstream(dir / "old.frm") << "x";
    struct Case {
        std::string start, folder, name;
    };
    const std::vector<Case> cases = {
        // A file that does not exist in a folder that does: that folder, that name.
        {(dir / "new.frm").string(), dir.string(), "new.frm"},
        // An existing file: its folder and its name.
        {(dir / "old.frm").string(), dir.string(), "old.frm"},
        // An existing folder: that folder, no name.
        {dir.string(), dir.string(), "<none>"},
        // Neither exists: the name only.
        {(dir / "none" / "x.frm").string(), "<none>", "x.frm"},
        // A bare name.
        {"x.frm", "<none>", "x.frm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        dialogs->asked.clear();
        // Each chooser call uses up one scripted path, so it is set again for every row.
        dialogs->paths = {(dir / "chosen.frm").string()};
        // The start path goes between the quotes of the compute unescaped, so the test's folder
        // must not have a double quote in its path.
        EXPECT_EQ(compute("viewer.fileSave(\"" + c.start + "\", \"frm\", \"Forms *.frm\")"),
                  (dir / "chosen.frm").string());
        ASSERT_EQ(dialogs->asked.size(), 1u);
        EXPECT_EQ(dialogs->asked[0].request.save, 1);
        EXPECT_EQ(dialogs->asked[0].request.mustExist, 0);
        EXPECT_EQ(dialogs->asked[0].folder, c.folder);
        EXPECT_EQ(dialogs->asked[0].name, c.name);
        EXPECT_EQ(dialogs->asked[0].extension, "frm");
    }
}

TEST_F(ViewerPackage, StartPathsAreCutAt260Characters) {
    // The name has no slash, so all of it counts as file name: 300 characters go in, 260 come out,
    // and the folder stays empty.
    const std::string longName(300, 'a');
    viewerpkg::StartLocation where = viewerpkg::start_location(longName);
    EXPECT_EQ(where.name.size(), 260u);
    EXPECT_TRUE(where.folder.empty());
}

TEST_F(ViewerPackage, DirOpenAsksForAFolder) {
    dialogs->paths = {"/home/ann"};
    EXPECT_EQ(compute("viewer.dirOpen()"), "/home/ann");
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].kind, "folder");
    EXPECT_EQ(dialogs->asked[0].caption, "Select a folder and press OK");
    // An empty scripted path makes the chooser report a cancel, which the function turns into the
    // empty text.
    dialogs->paths = {""};
    EXPECT_EQ(compute("viewer.dirOpen()"), "");
}

TEST_F(ViewerPackage, SetCursorSelectsInTheFocusedField) {
    struct Case {
        const char *compute;
        int32_t start, end;
    };
    // Positions are held within 0 to 32767: "-2" becomes 0 and "99999" becomes 32767. An end
    // before the start is raised to it, so "5", "3" selects 5 to 5. A single argument serves as
    // both ends, and no argument puts both at 32767.
    const std::vector<Case> cases = {
        {"viewer.setCursor()", 32767, 32767},
        {R"(viewer.setCursor("5", "3"))", 5, 5},
        {R"(viewer.setCursor("3", "5"))", 3, 5},
        {R"(viewer.setCursor("-2"))", 0, 0},
        {R"(viewer.setCursor("4"))", 4, 4},
        {R"(viewer.setCursor(""))", 0, 0},
        {R"(viewer.setCursor("2", "99999"))", 2, 32767},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.compute);
        dialogs->asked.clear();
        EXPECT_EQ(compute(c.compute), "");
        ASSERT_EQ(dialogs->asked.size(), 1u);
        EXPECT_EQ(dialogs->asked[0].kind, "select");
        EXPECT_EQ(dialogs->asked[0].start, c.start);
        EXPECT_EQ(dialogs->asked[0].end, c.end);
    }
}

TEST_F(ViewerPackage, SetCursorWithoutAFocusedFieldFailsTheCompute) {
    dialogs->focus = false;
    // Empties the error history first, so that the text examined below can only come from reading
    // this form.
    TEClearError(theGlobalSystem);
    PWSObject *form = read("<field sid=\"f\"><value content=\"compute\"><cval>before</cval><compute>"
                           "viewer.setCursor(\"1\")</compute></value></field>");
    ASSERT_NE(form, nullptr);
    // The failed compute does not fail the read: the form is returned, no error is pending and the
    // field keeps its old value. The failure is found only in the history.
    EXPECT_EQ(TEIsError(), 0);
    EXPECT_EQ(value(form, "f"), "before");
    char *history = TEGetErrorStack(theGlobalSystem);
    ASSERT_NE(history, nullptr);
    // The failure is the package's own, at setCursor, passed up through the compute.
    const std::string text = history;
    // The history text belongs to the caller. It is released only after its copy into a string,
    // which the checks below use.
    cp_free(history);
    // The opening bracket ends the number, so a longer location that merely starts with the same
    // digits does not match.
    EXPECT_NE(text.find("Location=" + std::to_string(PWS_FN_FCIViewerSetCursor) + "("), std::string::npos) << text;
    EXPECT_NE(text.find(message_text(PWS_MSG_FL_COMPUTES_FAILED)), std::string::npos) << text;
    // The request did reach the dialogs with its position, so the failure comes from their answer
    // of -1 and not from a refused argument.
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].start, 1);
}

TEST_F(ViewerPackage, ThePackageHasFiveFunctionsAndNoAddressBook) {
    char **names = nullptr;
    int32_t count = 0;
    ASSERT_EQ(FCMGetFunctionCallList("viewer", &names, &count), 0);
    std::vector<std::string> listed(names, names + count);
    // Sorted so that the comparison does not depend on the order in which the functions are
    // listed.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"dirOpen", "fileOpen", "fileSave", "messageBox", "setCursor"}));
    cp_freelist(&names, count);
    // A form that calls the address book calls an unknown function: its compute is
    // dropped and the value stays.
    PWSObject *form = read("<field sid=\"f\"><value content=\"compute\"><cval>kept</cval><compute>"
                           "viewer.addressbook(\"to\")</compute></value></field>");
    EXPECT_EQ(value(form, "f"), "kept");
    EXPECT_TRUE(dialogs->asked.empty());
    // The same call of a function the package has is made.
    form = read("<field sid=\"f\"><value content=\"compute\"><cval>kept</cval><compute>"
                "viewer.messageBox(\"to\")</compute></value></field>");
    EXPECT_EQ(value(form, "f"), "1");
    EXPECT_EQ(dialogs->asked.size(), 1u);
}

TEST_F(ViewerPackage, HelpComesFromTheRecords) {
    uint32_t flags = 0, version = 0;
    char *text = nullptr, *description = nullptr, *example = nullptr, *resultText = nullptr;
    char **names = nullptr, **texts = nullptr;
    int32_t nameCount = 0, textCount = 0, flagCount = 0;
    int16_t *parameterFlags = nullptr, resultFlags = 0;
    ASSERT_EQ(FCMGetFunctionCallHelp("viewer", "setCursor", &flags, &version, &text, &description, &example, &names,
                                     &nameCount, &texts, &textCount, &parameterFlags, &flagCount, &resultText,
                                     &resultFlags),
              0);
    EXPECT_EQ(version, 0x01010300u);
    EXPECT_EQ(flags, 32u);
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix without tying the test to the whole text.
    EXPECT_EQ(std::string(text).rfind("Sets the cursor to the given index", 0), 0u);
    EXPECT_EQ(std::string(description).rfind("In a field, either places the cursor", 0), 0u);
    EXPECT_NE(std::string(example).find("viewer.setCursor"), std::string::npos);
    ASSERT_EQ(nameCount, 2);
    EXPECT_STREQ(names[0], "startvalue");
    EXPECT_STREQ(names[1], "endvalue");
    ASSERT_EQ(textCount, 2);
    EXPECT_STREQ(texts[1], "the end position of the highlighted text within a field (optional)");
    EXPECT_STREQ(resultText, "\"1\" if function is successful\n\"0\" if errors occur\n");
    // The texts, both lists and the flags array are handed over to the caller, and each has to be
    // released here.
    for (char *t : {text, description, example, resultText}) cp_free(t);
    cp_freelist(&names, nameCount);
    cp_freelist(&texts, textCount);
    cp_free(parameterFlags);

    // dirOpen has no record: every output of the record stays empty.
    description = example = resultText = nullptr;
    ASSERT_EQ(viewerpkg::help_record(viewerpkg::kDirOpen), nullptr);
    ASSERT_EQ(FCIViewerFunctionsHelp(package_object(), "viewer", "dirOpen", viewerpkg::kDirOpen, nullptr, nullptr,
                                     &description, &example, &names, &nameCount, nullptr, nullptr, nullptr, nullptr,
                                     &resultText, &resultFlags),
              0);
    EXPECT_EQ(description, nullptr);
    EXPECT_EQ(example, nullptr);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(nameCount, 0);
}

TEST_F(ViewerPackage, HelpMadeWhileAnAllocationFailsHandsOutNothingAndKeepsNothing) {
    // Each allocation of the help's copies failing in turn, the first text of the
    // parameter names among them (a list with no text in it yet): the call fails with
    // every output empty, and all it made is freed again (the sanitizer build's leak
    // check holds the lists).
    PWSObject *package = package_object();
    ASSERT_NE(package, nullptr);
    // Round n makes the nth allocation fail. The loop ends at the first n the call no longer
    // reaches: if it made 10 allocations, rounds 1 to 10 would fail and round 11 would succeed.
    for (uint32_t n = 1; n < 64; ++n) {
        char *description = nullptr, *example = nullptr, *resultText = nullptr;
        char **names = nullptr, **texts = nullptr;
        // The counts start at -1 so that untouched ones show: left alone they would add up to -3,
        // not the 0 expected after a failure.
        int32_t nameCount = -1, textCount = -1, flagCount = -1;
        int16_t *parameterFlags = nullptr, resultFlags = 0;
        cp_mem_fail_nth(n);
        const int16_t s = FCIViewerFunctionsHelp(package, "viewer", "setCursor", viewerpkg::kSetCursor,
                                                 nullptr, nullptr, &description, &example, &names, &nameCount, &texts,
                                                 &textCount, &parameterFlags, &flagCount, &resultText, &resultFlags);
        const bool failed = cp_mem_failed();
        // Switches the forced failure off before the checks, whose own allocations must not be
        // hit. Whether it struck is read just before, while it still concerns this call.
        cp_mem_fail_nth(0);
        if (failed) {
            EXPECT_NE(s, 0) << "allocation " << n;
            EXPECT_TRUE(!description && !example && !resultText && !names && !texts && !parameterFlags)
                << "allocation " << n;
            EXPECT_EQ(nameCount + textCount + flagCount, 0) << "allocation " << n;
        } else {
            EXPECT_EQ(s, 0);
            EXPECT_EQ(nameCount, 2);
        }
        // Runs after failed rounds too, when the pointers are expected to be null, so the release
        // functions have to accept null.
        for (char *t : {description, example, resultText}) cp_free(t);
        cp_freelist(&names, nameCount);
        cp_freelist(&texts, textCount);
        cp_free(parameterFlags);
        if (!failed) break;
    }
}

TEST_F(ViewerPackage, RefusesAWrongPackageFunctionOrCommand) {
    PWSObject *result = FNNew();
    PWSObject *node = FNNew();
    // Varies only the package name, the function id and the command. The function name is the same
    // "fn" throughout, so it is the id that picks the function.
    auto call = [&](const char *package, uint32_t id, int32_t command) {
        return FCIViewerFunctions(package_object(), package, "fn", id, nullptr, command, nullptr, node, nullptr,
                                  nullptr, nullptr, 0, result);
    };
    // Each refusal has just one wrong argument beside valid ones, so the code returned shows which
    // check made it.
    EXPECT_EQ(call("system", viewerpkg::kMessageBox, 1), PWS_MSG_FL_WRONG_PACKAGE);
    EXPECT_EQ(pwstest::last_record().message, PWS_MSG_FL_WRONG_PACKAGE);
    EXPECT_EQ(call("viewer", 309, 1), PWS_MSG_FL_WRONG_FUNCTION);
    EXPECT_EQ(pwstest::last_record().location, PWS_FN_FCIViewerFunctions);
    // 6 and 0 lie just outside the accepted commands 1 to 5, one on each side.
    EXPECT_EQ(call("viewer", viewerpkg::kMessageBox, 6), PWS_MSG_FL_UNKNOWN_COMMAND);
    EXPECT_EQ(call("viewer", viewerpkg::kMessageBox, 0), PWS_MSG_FL_UNKNOWN_COMMAND);
    // Commands 2 to 5 do nothing and succeed, whatever the id.
    for (int32_t command = 2; command <= 5; ++command) EXPECT_EQ(call("viewer", 309, command), 0);
    // Neither the refused calls nor the commands that do nothing may have opened a dialog.
    EXPECT_TRUE(dialogs->asked.empty());
    FNDestroy(result);
    FNDestroy(node);
}

}  // namespace
