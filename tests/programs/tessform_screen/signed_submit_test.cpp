// A submit refused on a signed form leaves the form as it was: the press names the form's
// trigger item before the signatures are checked; the check finds a signature invalid
// (its signed value was changed in the file) and refuses, and the trigger item the press
// made is gone again: a save writes the form as it was read, and nothing is left to ask
// about at the end.  Signed for real by the stage's form library and signature engine,
// with a signer of a small PKI the test makes in the user's certificate stores.
#include "../tess_url_submit/su_loopback.h"
#include "screen_fixture.h"
#include "signed_form.h"

namespace screentest {
namespace {

class SignedSubmitOnScreen : public ScreenTest {};

TEST_F(SignedSubmitOnScreen, ASubmitRefusedForAnInvalidSignatureLeavesTheFormAsItWas) {
    sutest::Loopback server;
    InstallSignerPki(root_ + "/config/pagewise/certs");
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    tmtest::FormLibrary library;
    ASSERT_TRUE(library.start());
    const std::string text =
        "<?xml version=\"1.0\"?>\n<XFDL version=\"4.1.0\">"
        "<page sid=\"P1\"><global sid=\"global\"><label>Signed</label></global>"
        "<field sid=\"name\"><value>Ann</value></field>"
        "<button sid=\"signit\"><type>signature</type><signature>sig1</signature>"
        "<signformat>application/x-xfdl; engine=\"CryptoAPI\"</signformat>"
        "<signitems content=\"array\"><ae>keep</ae><ae>field</ae></signitems></button>"
        "<button sid=\"send\"><type>submit</type><value>Send</value><url content=\"array\"><ae>" +
        server.url("/submit") +
        "</ae></url><size content=\"array\"><ae>12</ae><ae>2</ae></size><bgcolor content=\"array\"><ae>255</ae><ae>0</ae><ae>255</ae></bgcolor>"
        "</button>"
        "<button sid=\"keep\"><type>save</type><value>Save</value><size content=\"array\"><ae>12</ae><ae>2</ae></size>"
        "<bgcolor content=\"array\"><ae>255</ae><ae>255</ae><ae>0</ae></bgcolor></button></page></XFDL>\n";
    // The signed value changed behind the signature's back.
    std::string tampered = SignedByAnn(text, "P1.signit");
    ASSERT_FALSE(tampered.empty());
    const size_t at = tampered.find("<value>Ann</value>");
    ASSERT_NE(at, std::string::npos) << tampered;
    tampered.replace(at, 18, "<value>Bob</value>");
    const std::string path = WriteForm("signed.xfd", tampered);
    // What a reader of a file finds of its signatures: 0 when every one is valid.
    auto status_of = [](const std::string &file) {
        PWSObject *read = UFLReadFormFromString(read_file(file).c_str(), 0);
        int16_t status = -99;
        if (read) UFLGetSignatureVerificationStatus(read, &status);
        if (read) UFLDestroy(read);
        return status;
    };
    const int16_t before = status_of(path);
    ASSERT_NE(before, 0);

    // The viewer says at the start that a signature is invalid; the box is answered.
    Launch({path});
    ASSERT_TRUE(WaitUntil([&] {
        for (const TopWindow &w : Windows())
            if (!w.popup && Title(w.id) != "" && w.box.width < 600) return WaitDrawn(w.id);
        return false;
    })) << WholeScreen("signed_open") << Said();
    const Window told = Frame().id;
    ASSERT_TRUE(WaitDrawn(told));
    MoveTo(Frame().box.cx(), Frame().box.cy());
    Key(XK_Return);
    frameId_ = 0;
    ASSERT_TRUE(WaitUntil([&] {
        for (const TopWindow &w : Windows())
            if (w.id == told) return false;
        return !Frame().box.empty();
    })) << WholeScreen("signed_frame") << Said();
    const Box send = Find(kPink, "signed_send");
    Click(send.cx(), send.cy());
    // Refused with the signature message.
    std::vector<TopWindow> dialogs;
    ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs()).empty(); }))
        << Picture("signed_refused") << Said();
    ASSERT_TRUE(WaitDrawn(dialogs.front().id));
    EXPECT_EQ(Title(dialogs.front().id), "Error");
    MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
    Key(XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return Dialogs().empty(); })) << Said();
    EXPECT_EQ(server.count(), 0u);

    // Saved after the refusal: the form is the one that was signed.
    const Box save = Find(kYellow, "signed_save");
    Click(save.cx(), save.cy());
    ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs()).empty(); })) << Picture("signed_save") << Said();
    ASSERT_TRUE(WaitDrawn(dialogs.front().id));
    MoveTo(dialogs.front().box.cx(), dialogs.front().box.cy());
    Type("after");
    Key(XK_Return);
    std::string saved;
    ASSERT_TRUE(WaitUntil([&] {
        for (const char *name : {"/d/after.xfd", "/d/after"}) {
            const std::string candidate = root_ + name;
            if (read_file(candidate).find("</XFDL>") != std::string::npos) saved = candidate;
        }
        return !saved.empty();
    })) << WholeScreen("signed_saved") << Said();
    EXPECT_EQ(status_of(saved), before) << read_file(saved);
    PWSObject *back = UFLReadFormFromString(read_file(saved).c_str(), 0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(tmtest::value(back, "global.global.triggeritem"), "<none>");
    UFLDestroy(back);
    unsetenv("XDG_CONFIG_HOME");
    // Nothing changed since the save: the quit signal ends the viewer without a question.
    ExpectQuitWithoutAQuestion("signed_submit_quit");
}

}  // namespace
}  // namespace screentest
