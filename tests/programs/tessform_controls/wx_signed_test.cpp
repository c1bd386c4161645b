// A popup on a signed form, signed for real: the signature engine "CryptoAPI" (its
// code linked in, the certificate layer beside the suite's core) with a signer of a
// small PKI the test makes.  A click on the signed popup beeps and leaves it closed;
// the same popup before signing opens.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "../tessform_dialogs/dialogs_fixture.h"
#include "wx_fixture.h"

using namespace tessform;

namespace {

class WxSignedControls : public wxtest::WxControls {
public:
    // The engine listens for the parsers' start: it is set up between the core's start
    // and theirs, as the module scan orders them.
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        fltest::start_field_types();
        std::filesystem::copy_file(PWS_CRYPTO_LAYER, root() / "system" / "libpwcrypto.so",
                                   std::filesystem::copy_options::overwrite_existing);
        setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
        dialogstest::install_pki(root() / "config" / "pagewise" / "certs");
        ASSERT_EQ(ExtensionInit(PWSGetGlobalPWX()), 0);
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
        ASSERT_EQ(TURGBInit(nullptr), 0);
        ASSERT_TRUE(pwgui::StartWx()) << "no display: run under xvfb-run";
        wxInitAllImageHandlers();
    }
    static void TearDownTestSuite() {
        unsetenv("XDG_CONFIG_HOME");
        wxtest::WxControls::TearDownTestSuite();
    }

protected:
    // The form goes after the objects and controls made on it.
    void TearDown() override {
        wxtest::WxControls::TearDown();
        if (form_) UFLDestroy(form_);
        form_ = nullptr;
    }
    PWSObject *form_ = nullptr;
};

TEST_F(WxSignedControls, ASignedPopupBeepsAndStaysClosed) {
    const char *text =
        "<XFDL version=\"4.1.0\"><page sid=\"P\"><global sid=\"global\"/>"
        "<popup sid=\"pp\"><group>c</group><value>c1</value></popup>"
        "<cell sid=\"c1\"><group>c</group><value>one</value><type>select</type></cell>"
        "<cell sid=\"c2\"><group>c</group><value>two</value><type>select</type></cell>"
        "<button sid=\"signit\"><type>signature</type><signature>sig1</signature>"
        "<signformat>application/x-xfdl; engine=\"CryptoAPI\"</signformat></button>"
        "</page></XFDL>";
    PWSObject *form = form_ = UFLReadFormFromString(text, 0);
    ASSERT_NE(form, nullptr);

    // Unsigned, the popup opens.
    {
        TPageObjects &page = page_of(form);
        auto *p = dynamic_cast<TWxPopup *>(make(page, "pp"));
        ASSERT_NE(p, nullptr);
        p->Arm();
        p->Release();
        EXPECT_TRUE(p->isOpen());
        p->CloseDropDown();
    }

    PWSObject *button = UFLDereference(form, "P.signit", 0, UFL_SCOPE_ITEM);
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(UFLCreateSignature(form, button, dialogstest::kAnn), 0);
    PWSObject *popup = UFLDereference(form, "P.pp", 0, UFL_SCOPE_ITEM);
    ASSERT_GT(UFLGetSigLockCount(popup), 0);

    TPageObjects &page = page_of(form);
    auto *p = dynamic_cast<TWxPopup *>(make(page, "pp"));
    ASSERT_NE(p, nullptr);
    const int beeps = host().beeper.count();
    p->Arm();
    p->Release();
    EXPECT_FALSE(p->isOpen());
    EXPECT_EQ(host().beeper.count(), beeps + 1);
    char *value = nullptr;
    ASSERT_EQ(UFLGetLiteralByRef(form, "P.pp.value", 0, &value), 0);
    EXPECT_STREQ(value, "c1");
}

}  // namespace
