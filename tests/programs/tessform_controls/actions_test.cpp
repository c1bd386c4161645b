// Item actions and keys over real forms: keypress texts and the levels a key reaches,
// each emptied after computations saw it; the press state; page switches and their
// errors; submit, cancel and the dialogs through a recording viewer.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"

using namespace tessform;

namespace {

// Tests here build a form from source text, turn its page into objects with build, run a key or an
// activation against a RecordingHost, and then look in two places: the host's counters for what
// the viewer was asked to do, and the form tree, through literal, for what was left behind.
class ItemActions : public rendertest::RenderTest {
protected:
    // A failed lookup and a null value both give "(none)", so an option that does not exist can be
    // told from one holding the empty string. The older-form tests depend on that difference.
    std::string literal(PWSObject *node, const char *reference) {
        char *value = nullptr;
        if (UFLGetLiteralByRef(node, reference, 0, &value) != 0 || !value) return "(none)";
        return value;
    }
};

// The flags can change the answer for one key: 13 is ENTER with flags 0 but NUMPAD_ENTER with
// 0x100. The class does not follow from the text either: 'Q' arriving with character false has the
// text "Q" and still counts as Other, while 'a' with character true is Character.
TEST(KeyTexts, TheTextsAndClassesOfKeys) {
    struct Case {
        int key, flags;
        bool character;
        const char *text;
        KeyClass cls;
    } cases[] = {
        {13, 0, true, "ENTER", KeyClass::Enter},
        {10, 0, false, "ENTER", KeyClass::Enter},
        {13, 0x100, false, "NUMPAD_ENTER", KeyClass::NumpadEnter},
        {27, 0, false, "ESC", KeyClass::Esc},
        {116, 0, false, "F5", KeyClass::Other},
        {123, 0, false, "F12", KeyClass::Other},
        {'a', 0, true, "a", KeyClass::Character},
        {' ', 0, true, " ", KeyClass::Space},
        {'Q', 0x202E, false, "Q", KeyClass::Other},
    };
    // The two rows for key 13 print the same number on failure; the expected text or class in the
    // message tells them apart.
    for (const Case &c : cases) {
        EXPECT_EQ(KeyText(c.key, c.flags, c.character), c.text) << c.key;
        EXPECT_EQ(KeyClassOf(c.key, c.flags, c.character), c.cls) << c.key;
    }
}

// A false in reaches means the item keeps the key for itself. A button keeps Enter, NumpadEnter
// and Space but lets Character and Esc through; a check keeps Space and lets Character through.
TEST(KeyTexts, WhichKeysEachTypeKeeps) {
    using K = KeyClass;
    // multi and listRuns matter for Enter: a field passes it on when multi is false and keeps it
    // when true, and a list keeps it when listRuns is true. A multi-line field still passes on
    // Other keys.
    struct Case {
        uint32_t type;
        K cls;
        bool multi, listRuns, reaches;
    } cases[] = {
        {FL_ITEM_BUTTON, K::Enter, false, false, false},      {FL_ITEM_BUTTON, K::NumpadEnter, false, false, false},
        {FL_ITEM_BUTTON, K::Space, false, false, false},      {FL_ITEM_BUTTON, K::Character, false, false, true},
        {FL_ITEM_BUTTON, K::Esc, false, false, true},         {FL_ITEM_FIELD, K::Character, false, false, false},
        {FL_ITEM_FIELD, K::Space, false, false, false},       {FL_ITEM_FIELD, K::Enter, false, false, true},
        {FL_ITEM_FIELD, K::Enter, true, false, false},        {FL_ITEM_FIELD, K::Other, true, false, true},
        {FL_ITEM_LIST, K::Enter, false, true, false},         {FL_ITEM_LIST, K::Enter, false, false, true},
        {FL_ITEM_LIST, K::Character, false, false, false},    {FL_ITEM_COMBOBOX, K::Space, false, false, false},
        {FL_ITEM_COMBOBOX, K::Enter, false, false, true},     {FL_ITEM_CHECK, K::Space, false, false, false},
        {FL_ITEM_CHECK, K::Character, false, false, true},    {FL_ITEM_POPUP, K::Space, false, false, false},
        {FL_ITEM_RADIO, K::Enter, false, false, true},        {FL_ITEM_LABEL, K::Space, false, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyReachesForm(c.type, c.cls, c.multi, c.listRuns), c.reaches)
            << std::hex << c.type << " class " << static_cast<int>(c.cls);
}

TEST_F(ItemActions, ALetterSetsOnlyTheFieldsKeypressF5ReachesBothGlobalsAndEachEndsEmpty) {
    // The three saw fields work as latches, because the keypress texts are empty again by the time
    // HandleKeypress returns. While its condition holds, a field takes a new value; otherwise it
    // computes to its own old value. With f.keypress at "a", sawItem becomes "yes" and stays so
    // after the text is emptied.
    PWSObject *form = read(
        "keypress = \"\";\n"
        "p1 = new page\n{\n"
        "     keypress = \"\";\n"
        "     f = new field { value = \"\"; keypress = \"\"; }\n"
        "     sawItem = new field { value = f.keypress == \"a\" ? \"yes\" : sawItem.value; }\n"
        "     sawPage = new field { value = global.keypress != \"\" ? global.keypress : sawPage.value; }\n"
        "     sawForm = new field { value = global.global.keypress != \"\" ? global.global.keypress : sawForm.value; }\n"
        "}\n",
        "4.1.0");
    ASSERT_NE(form, nullptr);
    TPageObjects &page = build(form);
    hosttest::RecordingHost host(&page);
    TFormObject *f = item(page, "f");
    ASSERT_NE(f, nullptr);
    // 'a' is of class Character, which a field keeps, so the item's latch fires while the page and
    // form latches must not pick the letter up.
    HandleKeypress(host, f, 'a', 0, true);
    EXPECT_EQ(literal(form, "p1.sawItem.value"), "yes");
    EXPECT_EQ(literal(form, "p1.f.keypress"), "");
    EXPECT_NE(literal(form, "p1.sawPage.value"), "a");
    EXPECT_NE(literal(form, "p1.sawForm.value"), "a");
    // 116 is F5, of class Other, which a field does not keep, so the same item now lets the key
    // through to both outer levels.
    HandleKeypress(host, f, 116, 0, false);
    EXPECT_EQ(literal(form, "p1.sawPage.value"), "F5");
    EXPECT_EQ(literal(form, "p1.sawForm.value"), "F5");
    EXPECT_EQ(literal(form, "p1.f.keypress"), "");
    // "p1.global" is the page level and "global.global" the form level. An empty result rather
    // than "(none)" shows that the option exists and was cleared.
    EXPECT_EQ(literal(form, "p1.global.keypress"), "");
    EXPECT_EQ(literal(form, "global.global.keypress"), "");
    EXPECT_GT(host.refreshes, 0);
}

// F5 is the key that leaves texts in the 4.1.0 form above. Here the result must be "(none)", which
// is stricter than empty: no keypress option may be created at all.
TEST_F(ItemActions, KeysOfOlderFormsSetNothing) {
    PWSObject *form = page_form("f = new field { value = \"\"; }", "4.0.0");
    TPageObjects &page = build(form);
    hosttest::RecordingHost host(&page);
    HandleKeypress(host, item(page, "f"), 116, 0, false);
    EXPECT_EQ(literal(form, "p1.f.keypress"), "(none)");
}

TEST_F(ItemActions, PressStateIsTheActivatedOption) {
    PWSObject *form = page_form("b = new button { value = \"Go\"; type = \"select\"; }", "4.0.0");
    TPageObjects &page = build(form);
    hosttest::RecordingHost host(&page);
    TFormObject *b = item(page, "b");
    // The source gives the button no activated option, and that must read as off.
    EXPECT_EQ(GetPressState(b), kPressOff);
    SetPressState(host, b, kPressMaybe);
    EXPECT_EQ(literal(form, "p1.b.activated"), "maybe");
    EXPECT_EQ(GetPressState(b), kPressMaybe);
    // A select button marks the form modified and ends off.
    EXPECT_EQ(FormItemActions().Activate(host, b, nullptr), 0);
    EXPECT_EQ(host.modifiedMarked, 1);
    EXPECT_EQ(literal(form, "p1.b.activated"), "off");
    // Forms older than 4.0.0 keep no press state.
    PWSObject *old = page_form("b = new button { value = \"Go\"; type = \"select\"; }", "3.2.0");
    TPageObjects &oldPage = build(old);
    hosttest::RecordingHost oldHost(&oldPage);
    // The option must stay absent; finding "off" or "on" here would mean an older form had been
    // altered.
    SetPressState(oldHost, item(oldPage, "b"), kPressOn);
    EXPECT_EQ(literal(old, "p1.b.activated"), "(none)");
}

TEST_F(ItemActions, PageSwitches) {
    // The four buttons differ in one respect at a time: go names an existing page, bad names a
    // missing one, nourl has no url, and link has a good url but the wrong type.
    PWSObject *form = read(
        "p1 = new page\n{\n"
        "     go = new button { type = \"pagedone\"; url = [\"#p2.x\"]; }\n"
        "     bad = new button { type = \"pagedone\"; url = [\"#nowhere.x\"]; }\n"
        "     nourl = new button { type = \"pagedone\"; }\n"
        "     link = new button { type = \"link\"; url = [\"#p2.x\"]; }\n"
        "}\n"
        "p2 = new page\n{\n     x = new field { value = \"\"; }\n}\n",
        "4.0.0");
    TPageObjects &page = build(form);
    hosttest::RecordingHost host(&page);
    // A successful switch returns 1, while the refused ones checked below return 0. The host must
    // see one open, one check with argument 0 (a submit uses 2) and one clear.
    EXPECT_EQ(FormItemActions().Activate(host, item(page, "go"), nullptr), 1);
    ASSERT_EQ(host.opened.size(), 1u);
    EXPECT_EQ(host.opened[0], "#p2.x");
    EXPECT_EQ(host.checks, std::vector<int>{0});
    EXPECT_EQ(host.cleared, 1);
    // The host keeps its records for the whole test, so this must be the first message. Later
    // steps read the newest one with back().
    EXPECT_EQ(FormItemActions().Activate(host, item(page, "bad"), nullptr), 0);
    ASSERT_EQ(host.messages.shown().size(), 1u);
    EXPECT_EQ(host.messages.shown()[0].text, kMsgNoSuchPage);
    EXPECT_EQ(host.messages.shown()[0].caption, "Error");
    FormItemActions().Activate(host, item(page, "nourl"), nullptr);
    EXPECT_EQ(host.messages.shown().back().text, kMsgPageDoneUrl);
    FormItemActions().Activate(host, item(page, "link"), nullptr);
    EXPECT_EQ(host.messages.shown().back().text, kMsgNotPageDone);
    // With two viewers of the form nothing happens.
    host.viewers = 2;
    // go worked at the start of the test, so the viewer count is what stops it now. The size of
    // opened is still 1 from that first switch.
    EXPECT_EQ(FormItemActions().Activate(host, item(page, "go"), nullptr), 0);
    EXPECT_EQ(host.opened.size(), 1u);
}

TEST_F(ItemActions, ASubmitSetsTheTriggerItemChecksWritesSubmitsAndClearsModified) {
    PWSObject *form = page_form("send = new button { type = \"submit\"; url = [\"http://127.0.0.1:9/x\"]; }", "4.0.0");
    TPageObjects &page = build(form);
    hosttest::RecordingHost host(&page);
    int32_t requests = 0;
    // requests starts at 0 and must come back as 1, so the count is reported through the pointer.
    // Other calls pass nullptr, so a caller may leave it out.
    EXPECT_EQ(FormItemActions().Activate(host, item(page, "send"), &requests), 0);
    // The trigger item is stored at form level with its page in front, "p1.send" rather than
    // "send".
    EXPECT_EQ(literal(form, "global.global.triggeritem"), "p1.send");
    EXPECT_EQ(host.checks, std::vector<int>{2});
    EXPECT_EQ(host.transmitFiles, 1);
    EXPECT_EQ(host.submitted, std::vector<bool>{true});
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(host.modifiedCleared, 1);
    // Networkless: refused with the message, nothing written.
    host.offline = true;
    // The same host is used again, so transmitFiles staying at 1 is what proves that the refused
    // press wrote no second file.
    EXPECT_EQ(FormItemActions().Activate(host, item(page, "send"), &requests), 0);
    EXPECT_EQ(host.messages.shown().back().text, kMsgSubmitNetworkless);
    EXPECT_EQ(host.transmitFiles, 1);
    EXPECT_EQ(literal(form, "p1.send.activated"), "off");
}

TEST_F(ItemActions, ASubmitWhoseComputationsTurnThePressOffDoesNotSubmit) {
    // Activating send turns the press on, guard's computation sees "on" and sets it back to "off",
    // all inside the one Activate call. Activate therefore has to look at the press state again
    // after the computations and before it writes the transmission.
    PWSObject *form = page_form(
        "send = new button { type = \"submit\"; url = [\"http://127.0.0.1:9/x\"]; "
        "activated = \"off\"; }\n"
        "guard = new field { value = send.activated == \"on\" ? set(\"send.activated\", \"off\") : \"\"; }",
        "4.0.0");
    TPageObjects &page = build(form);
    hosttest::RecordingHost host(&page);
    FormItemActions().Activate(host, item(page, "send"), nullptr);
    // "off" alone would prove little, since a refused submit ends that way too. The missing file
    // and the empty submitted list show that the submit was dropped.
    EXPECT_EQ(literal(form, "p1.send.activated"), "off");
    EXPECT_EQ(host.transmitFiles, 0);
    EXPECT_TRUE(host.submitted.empty());
    // The same button without the guard submits.
    PWSObject *plain = page_form("send = new button { type = \"submit\"; url = [\"http://127.0.0.1:9/x\"]; }", "4.0.0");
    TPageObjects &plainPage = build(plain);
    hosttest::RecordingHost plainHost(&plainPage);
    // This run is the control: without it, the zero above could also come from a submit that never
    // works in this setup.
    FormItemActions().Activate(plainHost, item(plainPage, "send"), nullptr);
    EXPECT_EQ(plainHost.transmitFiles, 1);
}

TEST_F(ItemActions, DoneLocksAndClosesCancelAsksAndInactiveItemsBeep) {
    PWSObject *form = page_form(
        "done = new button { type = \"done\"; url = [\"http://127.0.0.1:9/x\"]; }\n"
        "cancel = new button { type = \"cancel\"; }\n"
        "off = new button { type = \"select\"; active = \"off\"; }\n"
        "enc = new button { type = \"enclose\"; }\n"
        "lbl = new label { value = \"x\"; }",
        "4.0.0");
    TPageObjects &page = build(form);
    hosttest::RecordingHost host(&page);
    // A successful done returns 2 and leaves the lock in place, with no unlock.
    EXPECT_EQ(FormItemActions().Activate(host, item(page, "done"), nullptr), 2);
    EXPECT_EQ(host.locks, 1);
    EXPECT_EQ(host.unlocks, 0);
    // With -1 as the submit result the press returns 0 and the lock is released again, so a failed
    // done does not leave the form locked.
    host.submitResult = -1;
    EXPECT_EQ(FormItemActions().Activate(host, item(page, "done"), nullptr), 0);
    EXPECT_EQ(host.unlocks, 1);
    host.closeAnswer = 0;
    EXPECT_EQ(FormItemActions().Activate(host, item(page, "cancel"), nullptr), 0);
    // The list covers the whole test, so it also shows that neither press of done asked this
    // question.
    EXPECT_EQ(host.closeAsked, std::vector<int>{1});
    // An active select button marks the form modified, as the press state test shows. This
    // inactive one must beep and leave that count at 0.
    EXPECT_EQ(FormItemActions().Activate(host, item(page, "off"), nullptr), 0);
    EXPECT_EQ(host.beeper.count(), 1);
    EXPECT_EQ(host.modifiedMarked, 0);
    EXPECT_EQ(FormItemActions().Activate(host, item(page, "enc"), nullptr), 0);
    EXPECT_EQ(host.dialogs, std::vector<int>{kEncloseMode});
    // A label is no action item and gives -1, which keeps it apart from the 0 returned by handled
    // and refused buttons alike.
    EXPECT_EQ(FormItemActions().Activate(host, item(page, "lbl"), nullptr), -1);
}

}  // namespace
