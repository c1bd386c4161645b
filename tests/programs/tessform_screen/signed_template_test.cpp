// A signed field with an input template, as a user meets it: digits typed over its
// number are refused when the field is left (with a beep), and the field shows the
// number the form holds again, as a signed field without a template does.
// Signed for real by the stage's form library and signature engine.
#include "screen_fixture.h"
#include "signed_form.h"

namespace screentest {
namespace {

// The signed telephone number (yellow, a fixed-pitch face) above a field the signature
// leaves out (blue).
const char *const kSignedPhoneForm =
    "<?xml version=\"1.0\"?>\n<XFDL version=\"4.1.0\">"
    "<page sid=\"P1\"><global sid=\"global\"><label>Signed</label></global>"
    "<field sid=\"ph\"><value>(613) 555-1234</value><size content=\"array\"><ae>24</ae><ae>1</ae></size>"
    "<format content=\"array\"><ae>string</ae><template>(###) ###-####</template></format>"
    "<fontinfo content=\"array\"><ae>Courier</ae><ae>14</ae></fontinfo>"
    "<bgcolor content=\"array\"><ae>255</ae><ae>255</ae><ae>0</ae></bgcolor></field>"
    "<field sid=\"other\"><value></value><size content=\"array\"><ae>24</ae><ae>1</ae></size>"
    "<bgcolor content=\"array\"><ae>0</ae><ae>0</ae><ae>200</ae></bgcolor></field>"
    "<button sid=\"signit\"><type>signature</type><signature>sig1</signature>"
    "<signformat>application/x-xfdl; engine=\"CryptoAPI\"</signformat>"
    "<signitemrefs content=\"array\"><ae>keep</ae><ae>ph</ae><ae>signit</ae></signitemrefs></button>"
    "</page></XFDL>\n";

class SignedTemplateOnScreen : public ScreenTest {};

TEST_F(SignedTemplateOnScreen, DigitsTypedOverItAreRefusedAndTheSignedNumberShowsAgain) {
    InstallSignerPki(root_ + "/config/pagewise/certs");
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    std::string text;
    {
        tmtest::FormLibrary library;
        ASSERT_TRUE(library.start());
        text = SignedByAnn(kSignedPhoneForm, "P1.signit");
    }
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_FALSE(text.empty());
    Start({WriteForm("signed_phone.xfd", text)});
    Box ph, other;
    ASSERT_TRUE(WaitUntil([&] {
        const Shot s = Grab(Frame().box);
        ph = s.find(kYellow);
        other = s.find(kBlue);
        return !ph.empty() && !other.empty();
    })) << Picture("signed_phone_fields") << Said();
    // The number as the form holds it, the focus elsewhere (no block caret), inside the
    // field's edge (which the toolkit draws by the window's state).
    const Box inside{ph.x + 3, ph.y + 3, ph.width - 6, ph.height - 6};
    ClickInto(other, "signed_phone_other");
    const Shot stored = Grab(inside);
    // "99" over the first digits shows until Tab leaves the field (its note, beside it,
    // goes with the focus).
    Click(ph.x + 12, ph.cy());
    Type("99");
    EXPECT_FALSE(Grab(inside).px == stored.px) << Picture("signed_phone_typed");
    Key(XK_Tab);
    ClickInto(other, "signed_phone_tab_other");
    EXPECT_TRUE(WaitUntil([&] { return Grab(inside).px == stored.px; })) << Picture("signed_phone_tab");
    // Nothing was written: the quit signal ends the viewer without a question.
    ExpectQuitWithoutAQuestion("signed_phone_quit");
}

}  // namespace
}  // namespace screentest
