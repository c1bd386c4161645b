// The error form: the built-in form read from the core's resource through the real
// form library and XFDL reader, its label and history filled from the error records,
// the program's own resource through global 1062 and the hook of global 1060.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/pws_temp_dir.h"
#include "pws_resources.h"
#include "tess_err_text.h"
#include "tess_errform.h"
#include "tu_platform.h"
#include "xfdl_fixture.h"

// The suite's own form resources, as a program offers them: a form with a program-name
// field, one whose length claims more bytes than it has, and one that is no form.
#define PROGRAM_FORM "<XFDL version=\"4.1.0\"><page sid=\"P\"><field sid=\"PROGRAM_NAME\"/></page></XFDL>"
// The first four bytes hold the document's length, low byte first: 0x4D is 77, the size the
// assertion below checks. Changing PROGRAM_FORM means changing this byte as well.
const unsigned char kProgramForm[] = "\x4D\0\0\0" PROGRAM_FORM;
static_assert(sizeof PROGRAM_FORM - 1 == 0x4D, "the length prefix is the document's size");
// The prefix claims 255 bytes, but only the seven of <XFDL/> follow.
const unsigned char kTooLong[] = "\xFF\0\0\0<XFDL/>";
// Here the length is true, three bytes for abc, so a failure comes from the content and not from
// the prefix.
const unsigned char kNoForm[] = "\x03\0\0\0abc";
// Each size counts the prefix and leaves out the NUL that the literal adds, so entry 4300 is 4 +
// 77 = 81 bytes long.
const PWSDataResource kBlobs[] = {{"RCDATA", 4300, kProgramForm, sizeof kProgramForm - 1},
                                  {"RCDATA", 4301, kTooLong, sizeof kTooLong - 1},
                                  {"RCDATA", 4302, kNoForm, sizeof kNoForm - 1}};
// A const at namespace scope would otherwise be local to this source file; the C linkage and
// default visibility give it a plain name that other modules can look up. The 3 must follow the
// number of entries in kBlobs.
extern "C" __attribute__((visibility("default"))) const PWSModuleResources pws_program_resources = {nullptr, 0, kBlobs,
                                                                                                    3};

namespace {

constexpr uint32_t kScopeOption = 0x10000;

// The value of the option a reference from the form names, or "<none>".
std::string value_at(PWSObject *form, const char *reference) {
    PWSObject *node = UFLDereference(form, reference, 0, kScopeOption);
    const char *value = node ? FNGetValue(node, 0) : nullptr;
    return value ? value : "<none>";
}

// A form of the program's own: page P with the items the building fills.
PWSObject *own_form(const char *items) {
    // The items are spliced in as markup without escaping, so they must be well-formed XML. Their
    // references start at the page, as in P.ERROR_LABEL.value.
    std::string text = std::string("<XFDL version=\"4.1.0\"><page sid=\"P\">") + items + "</page></XFDL>";
    return UFLReadFormFromString(text.c_str(), 0);
}

// Until the form library sets values by reference (the formNodeP slot of
// UFLSetLiteralByRef is still empty), the suite puts a small stand-in in that slot:
// the item's `value` option, or the element "size[N]" of its `size` option, made
// when missing and given a copy of the text.
constexpr int kSetLiteralByRefSlot = 4;
constexpr uint16_t kOptionValue = 0x4036;

PWSObject *child_named(PWSObject *parent, const char *name, uint16_t code) {
    // Children may have no name, as the elements made for size do, so the name is tested before
    // strcmp sees it. With duplicates the first match wins.
    for (PWSObject *k = FNGetChildren(parent); k; k = FNGetNext(k))
        if (FNGetName(k) && std::strcmp(FNGetName(k), name) == 0) return k;
    // The code is used only here, for a node that has to be made; a node that was found keeps the
    // one it has.
    PWSObject *made = fltest::add(parent, name, nullptr, code);
    return made;
}

// Two forms of call are served: no reference with the value option's code, and a reference
// starting with "size[". Anything else leaves target null and answers -1 without touching the
// item.
int16_t stand_in_set_literal_by_ref(PWSObject *item, const char *reference, uint32_t typeCode, const char *value) {
    PWSObject *target = nullptr;
    if (!reference && typeCode == kOptionValue) {
        target = child_named(item, "value", kOptionValue);
    } else if (reference && std::strncmp(reference, "size[", 5) == 0) {
        PWSObject *size = child_named(item, "size", 0);
        int index = std::atoi(reference + 5);
        PWSObject *element = FNGetChildren(size);
        // Walks to element N and makes each one missing on the way. For size[1] on an empty
        // option, pass 0 makes element 0 and steps to its null successor, then pass 1 makes
        // element 1 and stays on it. This needs add to append after the existing children.
        for (int i = 0; i <= index; ++i) {
            if (!element) element = fltest::add(size, nullptr);
            if (i < index) element = FNGetNext(element);
        }
        target = element;
    }
    if (!target) return -1;
    FNSetValue(target, fltest::dup(value), 0);
    return 0;
}

void stand_in_for_an_empty_slot(PWSObject *node) {
    EPV *table = node->vepv->tables[2];
    if (!table->procs[kSetLiteralByRefSlot])
        table->procs[kSetLiteralByRefSlot] = reinterpret_cast<PWSProc>(&stand_in_set_literal_by_ref);
}

// What the hook is to answer and the steps it was asked for, in order. An answerForForm of 0 hands
// over a form built from items, and another value declines. An answerLater of 0 claims a later
// step as done, while the default -1 leaves it to the core.
struct HookLog {
    std::vector<uint32_t> steps;
    int16_t answerForForm = 0;
    int16_t answerLater = -1;
    const char *items = "";
};
// Global because the hook is a plain function whose parameters carry no pointer to test data;
// SetUp resets it for each test.
HookLog g_hook;

int16_t hook(TEHandle, int32_t, uint32_t step, PWSObject **form) {
    g_hook.steps.push_back(step);
    // Only this step writes through form. The later steps just record the call and return the
    // answer, so whatever changes in the form after this was done by the core.
    if (step == FE_BUILD_FORM_STRUCTURE) {
        if (g_hook.answerForForm == 0) *form = own_form(g_hook.items);
        return g_hook.answerForForm;
    }
    return g_hook.answerLater;
}

class ErrorForm : public xfdltest::XfdlTest {
public:
    static void SetUpTestSuite() {
        XfdlTest::SetUpTestSuite();
        PWSObject *node = FNNew();
        ASSERT_NE(node, nullptr);
        // Runs after the base class has set the suite up, since it needs a node of the form
        // library to reach the table. The node itself is of no further use and is destroyed at
        // once.
        stand_in_for_an_empty_slot(node);
        FNDestroy(node);
    }

protected:
    void SetUp() override {
        XfdlTest::SetUp();
        // Both registrations live in the global system and outlast a test. One left behind would
        // make the next test build from a hook or resource instead of the built-in form.
        TGDeRegisterGlobal(theGlobalSystem, TG_KEY_ERROR_FORM_FUNCTION);
        TGDeRegisterGlobal(theGlobalSystem, TG_KEY_ERROR_FORM_RESOURCE);
        g_hook = HookLog{};
    }
    void TearDown() override {
        TGDeRegisterGlobal(theGlobalSystem, TG_KEY_ERROR_FORM_FUNCTION);
        TGDeRegisterGlobal(theGlobalSystem, TG_KEY_ERROR_FORM_RESOURCE);
        // Clears the records too, since the label and history are made from whatever has been
        // reported so far.
        TEClearError(theGlobalSystem);
    }
    // The code matters for TE_OSERROR, where it is the operating system's error number: code 2
    // shows the text of strerror(2).
    static void report(int32_t type, uint32_t message, const char *text = nullptr, int32_t code = 0) {
        TERegisterStrError(theGlobalSystem, 1, type, code, PWS_FN_FEGetErrorForm, message, text);
    }
    // The built-in form's label text after the reports made so far.
    static std::string label() {
        PWSObject *form = nullptr;
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns a string. A null form is therefore handled below.
        EXPECT_EQ(FEGetErrorForm(theGlobalSystem, &form), 0);
        std::string text = form ? value_at(form, "PAGE1.ERROR_LABEL.value") : "<no form>";
        if (form) FNDestroy(form);
        return text;
    }
};

TEST_F(ErrorForm, TheBuiltInFormShowsTheMostSevereLastErrorAndTheHistory) {
    report(TE_WARNING, PWS_MSG_NO_SUCH_STRING, "warned");
    report(TE_ERROR, PWS_MSG_INVALID_FILE_TABLE, "failed");
    // The seed goes up by one with each report, so comparing it before and after shows whether the
    // building reported anything itself.
    const int32_t seed = TEGetErrorSeed();
    PWSObject *form = nullptr;
    ASSERT_EQ(FEGetErrorForm(theGlobalSystem, &form), 0);
    ASSERT_NE(form, nullptr);
    // The label joins the message's text and the report's own text with a space. The two size
    // elements are the width in columns and the number of lines.
    EXPECT_EQ(value_at(form, "PAGE1.ERROR_LABEL.value"), "Invalid file table. failed");
    EXPECT_EQ(value_at(form, "PAGE1.ERROR_LABEL.size[0]"), "50");
    EXPECT_EQ(value_at(form, "PAGE1.ERROR_LABEL.size[1]"), "1");
    // The caller owns the history string and must release it with cp_free.
    char *history = TEGetErrorStack(theGlobalSystem);
    ASSERT_NE(history, nullptr);
    EXPECT_NE(std::strstr(history, "failed"), nullptr);
    // The field holds the messages of the history; its source places (function, file,
    // line, build date) stay with the history itself, for whoever traces the failure.
    const std::string shown = value_at(form, "PAGE2.ERROR_HISTORY_FIELD.value");
    EXPECT_NE(std::strstr(history, "\tat FEGetErrorForm("), nullptr) << history;
    EXPECT_EQ(shown, TEDropSourcePlaces(history));
    EXPECT_NE(shown.find("Invalid file table. failed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("No such string. warned"), std::string::npos) << shown;
    for (const char *detail : {"\tat ", "FEGetErrorForm", ".cpp:", __DATE__})
        EXPECT_EQ(shown.find(detail), std::string::npos) << detail << " in " << shown;
    cp_free(history);
    FNDestroy(form);
    // The building reported nothing, left the records alone and switched reports back on.
    EXPECT_EQ(TEGetErrorSeed(), seed);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_INVALID_FILE_TABLE);
    report(TE_ERROR, PWS_MSG_NO_SUCH_GLOBAL);
    EXPECT_EQ(TEGetErrorSeed(), seed + 1);

    // Severity goes before recency: the fatal report stays on the label although an error is
    // reported after it.
    report(TE_FATAL, PWS_MSG_NO_SUCH_GLOBAL, "fatal");
    report(TE_ERROR, PWS_MSG_INVALID_FILE_TABLE);
    EXPECT_EQ(label(), "No such global. fatal");
}

TEST_F(ErrorForm, TheLabelTextCoversEveryKindOfRecord) {
    struct Case {
        int32_t type;
        uint32_t message;
        const char *extra;
        int32_t code;
        std::string shown;
    } cases[] = {
        {0, 0, nullptr, 0, "Message=0"},  // nothing reported since the last clearing
        {TE_WARNING, TE_MSG_NO_MESSAGE, nullptr, 0, "Unknown error"},
        {TE_WARNING, TE_MSG_NO_MESSAGE, "only the text", 0, "only the text"},
        {TE_ERROR, 4000000000u, "extra", 0, "Message=4000000000 extra"},
        {TE_ERROR, PWS_MSG_NO_SUCH_GLOBAL, nullptr, 0, "No such global."},
        {TE_OSERROR, PWS_MSG_NO_SUCH_GLOBAL, "x.txt", 2, std::string(std::strerror(2)) + " x.txt"},
        {TE_OSERROR, PWS_MSG_NO_SUCH_GLOBAL, nullptr, 99999, "Unrecognized Operating System error"},
        {TE_OSERROR, TE_MSG_NO_MESSAGE, nullptr, 0, "Unknown error"},
        {TE_SECURITY, PWS_MSG_NO_SUCH_STRING, nullptr, 0, "No such string."},
    };
    for (const Case &c : cases) {
        // Without clearing, a more severe record from an earlier case would keep the label and
        // hide the current one.
        TEClearError(theGlobalSystem);
        // Type 0 stands for no report at all, which is how the first case gets its "Message=0".
        if (c.type) report(c.type, c.message, c.extra, c.code);
        EXPECT_EQ(label(), c.shown) << c.type << " " << c.message;
    }
}

TEST_F(ErrorForm, ALongTextWrapsAtFiftyColumnsAndSizesTheLabel) {
    std::string words;
    while (words.size() < 120) words += "abc ";
    // Thirty times "abc " makes 120 characters. Dropping the last blank and adding z keeps that
    // length but ends the text on a letter, so no trailing blank can affect the wrapping.
    words.resize(119);
    words += "z";
    ASSERT_EQ(words.size(), 120u);
    report(TE_ERROR, TE_MSG_NO_MESSAGE, words.c_str());
    PWSObject *form = nullptr;
    ASSERT_EQ(FEGetErrorForm(theGlobalSystem, &form), 0);
    const std::string value = value_at(form, "PAGE1.ERROR_LABEL.value");
    // Starts at one because breaks separate lines: 120 characters at up to 50 columns need three
    // lines, hence two CR LF pairs. Stepping by 2 moves the search past the pair just found.
    size_t lines = 1;
    for (size_t at = 0; (at = value.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 3u) << value;
    EXPECT_EQ(value_at(form, "PAGE1.ERROR_LABEL.size[0]"), "50");
    EXPECT_EQ(value_at(form, "PAGE1.ERROR_LABEL.size[1]"), "3");
    FNDestroy(form);
}

TEST_F(ErrorForm, AResourceNumberNothingHoldsGivesNoFormAndStatus200) {
    ASSERT_EQ(TGRegisterGlobal(theGlobalSystem, TG_KEY_ERROR_FORM_RESOURCE, 4999), 0);
    // A non-null start value shows that the call itself clears the pointer on failure. It points
    // at nothing and must never be dereferenced.
    PWSObject *form = reinterpret_cast<PWSObject *>(1);
    EXPECT_EQ(FEGetErrorForm(theGlobalSystem, &form), PWS_MSG_ERROR_FORM_NO_DATA);
    EXPECT_EQ(form, nullptr);
    // The table is on again afterwards.
    const int32_t seed = TEGetErrorSeed();
    report(TE_ERROR, PWS_MSG_NO_SUCH_GLOBAL);
    EXPECT_EQ(TEGetErrorSeed(), seed + 1);
}

TEST_F(ErrorForm, TheProgramsOwnResourceIsReadWhenGlobal1062NamesIt) {
    ASSERT_EQ(TGRegisterGlobal(theGlobalSystem, TG_KEY_ERROR_FORM_RESOURCE, 4300), 0);
    PWSObject *form = nullptr;
    ASSERT_EQ(FEGetErrorForm(theGlobalSystem, &form), 0);
    // The global holds the address of a C string as an integer, so it is cast back before the
    // comparison.
    uintptr_t name = 0;
    ASSERT_EQ(TGLookUpGlobal(theGlobalSystem, TG_KEY_PROGRAM_NAME, &name), 0);
    EXPECT_EQ(value_at(form, "P.PROGRAM_NAME.value"), reinterpret_cast<const char *>(name));
    FNDestroy(form);
    // A length beyond the resource's bytes is never read past; bytes that are no form give 223.
    for (uintptr_t number : {4301u, 4302u}) {
        // Registers over the number already held, 4300 on the first pass and 4301 on the second,
        // without removing it first; the call must still succeed.
        ASSERT_EQ(TGRegisterGlobal(theGlobalSystem, TG_KEY_ERROR_FORM_RESOURCE, number), 0);
        form = reinterpret_cast<PWSObject *>(1);
        EXPECT_EQ(FEGetErrorForm(theGlobalSystem, &form), PWS_MSG_ERROR_FORM_UNREADABLE) << number;
        EXPECT_EQ(form, nullptr);
    }
}

TEST_F(ErrorForm, BadArgumentsAreAnsweredNotReported) {
    const int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(FEGetErrorForm(theGlobalSystem, nullptr), PWS_MSG_INVALID_PARAMETERS);
    PWSObject *form = reinterpret_cast<PWSObject *>(1);
    // 77 is a system number this test never created. Even with this bad argument the output
    // pointer must be set to null.
    EXPECT_EQ(FEGetErrorFormBySystem(theGlobalSystem, 77, &form), PWS_MSG_INVALID_PARAMETERS);
    EXPECT_EQ(form, nullptr);
    EXPECT_EQ(TEGetErrorSeed(), seed);
}

// What the form leaves out stays with the developers: with the debug log kept, the
// building writes the whole history there, source places included.
TEST_F(ErrorForm, TheWholeHistoryGoesToTheDebugLogWhenItIsKept) {
    pwstest::TempDir dir("pws_errform_log_");
    ASSERT_FALSE(dir.path().empty());
    // The environment belongs to the whole process, so both variables are removed again after the
    // build to keep later tests from logging into this directory.
    setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
    setenv("PAGEWISE_DEBUG_LOG", "1", 1);
    report(TE_ERROR, PWS_MSG_INVALID_FILE_TABLE, "logged");
    PWSObject *form = nullptr;
    ASSERT_EQ(FEGetErrorForm(theGlobalSystem, &form), 0);
    FNDestroy(form);
    unsetenv("PAGEWISE_DEBUG_LOG");
    unsetenv("XDG_STATE_HOME");
    char *self = nullptr;
    ASSERT_EQ(TUGetPathOfSelf(&self), 0);
    std::string name = self;
    cp_free(self);
    // The log is named after the program's file name without its directory. If there were no
    // slash, npos + 1 would wrap to 0 and keep the whole name.
    name = name.substr(name.rfind('/') + 1);
    std::ifstream in(dir.path() + "/pagewise/" + name + ".log");
    std::stringstream log;
    log << in.rdbuf();
    // Each line of the history carries its own " error form: " prefix, so the message and its
    // source place are looked for separately. What stands before the prefix is not checked.
    EXPECT_NE(log.str().find(" error form: Invalid file table. logged\n"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find(" error form: \tat FEGetErrorForm("), std::string::npos) << log.str();
    dir.remove();
}

TEST_F(ErrorForm, AnotherSystemShowsItsOwnErrors) {
    int32_t system = 0;
    ASSERT_EQ(TECreateSystem(&system), 0);
    // Reported to the global system while the form is asked for the new one, which has no records:
    // its label must read "Message=0" and its history must not mention this text.
    TERegisterStrErrorEx(theGlobalSystem, __FILE__, __DATE__, __LINE__, TE_ERROR, 0, PWS_FN_FEGetErrorForm,
                         PWS_MSG_NO_SUCH_GLOBAL, "in system 0");
    PWSObject *form = nullptr;
    ASSERT_EQ(FEGetErrorFormBySystem(theGlobalSystem, system, &form), 0);
    EXPECT_EQ(value_at(form, "PAGE1.ERROR_LABEL.value"), "Message=0");
    EXPECT_EQ(value_at(form, "PAGE2.ERROR_HISTORY_FIELD.value").find("in system 0"), std::string::npos);
    FNDestroy(form);
    TEDestroySystem(system);
}

TEST_F(ErrorForm, AHookThatGivesTheFormSeesEveryStepAndMayLeaveThemToTheCore) {
    ASSERT_EQ(TGRegisterGlobal(theGlobalSystem, TG_KEY_ERROR_FORM_FUNCTION, reinterpret_cast<uintptr_t>(&hook)), 0);
    // PROGRAM_NAME starts with the value x, so finding the program's name there later proves that
    // the core replaced it and did not merely fill an empty field.
    g_hook.items = "<field sid=\"PROGRAM_NAME\"><value>x</value></field><label sid=\"ERROR_LABEL\"/>"
                   "<field sid=\"ERROR_HISTORY_FIELD\"/>";
    report(TE_ERROR, PWS_MSG_NO_SUCH_GLOBAL);
    PWSObject *form = nullptr;
    ASSERT_EQ(FEGetErrorForm(theGlobalSystem, &form), 0);
    EXPECT_EQ(g_hook.steps, (std::vector<uint32_t>{FE_BUILD_FORM_STRUCTURE, FE_BUILD_PROGRAM_NAME,
                                                   FE_BUILD_ERROR_MESSAGE, FE_BUILD_ERROR_HISTORY}));
    uintptr_t name = 0;
    ASSERT_EQ(TGLookUpGlobal(theGlobalSystem, TG_KEY_PROGRAM_NAME, &name), 0);
    EXPECT_EQ(value_at(form, "P.PROGRAM_NAME.value"), reinterpret_cast<const char *>(name));
    EXPECT_EQ(value_at(form, "P.ERROR_LABEL.value"), "No such global.");
    EXPECT_NE(value_at(form, "P.ERROR_HISTORY_FIELD.value"), "<none>");
    FNDestroy(form);

    // A hook that does every step leaves its form as it made it.
    g_hook = HookLog{};
    // Answering 0 claims the three later steps, so the core must not write over "mine". The form
    // needs no program name or history field for the same reason.
    g_hook.answerLater = 0;
    g_hook.items = "<label sid=\"ERROR_LABEL\"><value>mine</value></label>";
    ASSERT_EQ(FEGetErrorForm(theGlobalSystem, &form), 0);
    // The log was reset before this build, so the four steps are this build's alone.
    EXPECT_EQ(g_hook.steps.size(), 4u);
    EXPECT_EQ(value_at(form, "P.ERROR_LABEL.value"), "mine");
    FNDestroy(form);
}

TEST_F(ErrorForm, AHookThatDeclinesTheFormIsNotAskedAgain) {
    ASSERT_EQ(TGRegisterGlobal(theGlobalSystem, TG_KEY_ERROR_FORM_FUNCTION, reinterpret_cast<uintptr_t>(&hook)), 0);
    g_hook.answerForForm = 1;
    // Would claim the later steps if the hook were asked. The label below still shows the core's
    // text, so declining the form makes the core use the built-in one and fill it without the
    // hook.
    g_hook.answerLater = 0;
    report(TE_ERROR, PWS_MSG_NO_SUCH_GLOBAL);
    PWSObject *form = nullptr;
    ASSERT_EQ(FEGetErrorForm(theGlobalSystem, &form), 0);
    EXPECT_EQ(g_hook.steps, std::vector<uint32_t>{FE_BUILD_FORM_STRUCTURE});
    EXPECT_EQ(value_at(form, "PAGE1.ERROR_LABEL.value"), "No such global.");
    FNDestroy(form);
}

}  // namespace
