// A form signed from Java with the engine "CryptoAPI" verifies VALID from C.  The
// engine's module and its certificate layer are staged with the form modules, and the
// user's certificate stores hold a test PKI: a root, an intermediate and Ann's
// certificate with its key.
#include "../java54/java54_fixture.h"
#include "../../support/pws_test_pki.h"

namespace java54 {
namespace {

void install_pki(const fs::path &certs) {
    using namespace pwstest;
    EVP_PKEY *rootKey = new_key(2048), *interKey = new_key(2048), *leafKey = new_key(2048);
    X509 *root = make_cert({"Pagewise Test", "Pagewise Test Root", nullptr}, rootKey, nullptr, nullptr, true, 1);
    X509 *inter = make_cert({"Pagewise Test", "Pagewise Test Intermediate", nullptr}, interKey, root, rootKey, true, 2);
    X509 *ann = make_cert({"Pagewise Test", "Ann Example", "ann@example.org"}, leafKey, inter, interKey, false, 10);
    pwstest::write_file(certs / "ROOT" / "root.pem", pem_of(root), 0644);
    pwstest::write_file(certs / "CA" / "intermediate.pem", pem_of(inter), 0644);
    pwstest::write_file(certs / "MY" / "10-ann.pem", pem_of(ann, leafKey));
    for (X509 *c : {root, inter, ann}) X509_free(c);
    for (EVP_PKEY *k : {rootKey, interKey, leafKey}) EVP_PKEY_free(k);
}

class JavaSigning : public JavaBindings {
protected:
    static void SetUpTestSuite() {
        make_layout(kCurrentConfig, JAVA_TEST_HOME, true);
        fs::copy_file(JAVA_CAPISIG_MODULE,
                      layout().system / "pws" / "system" / "41" / fs::path(JAVA_CAPISIG_MODULE).filename());
        fs::copy_file(JAVA_CRYPTO_LAYER, layout().system / fs::path(JAVA_CRYPTO_LAYER).filename());
        install_pki(layout().config / "pagewise" / "certs");
        start_core(kCurrentConfig, JAVA_TEST_HOME, true);
    }
};

const char kForm[] =
    "<?xml version=\"1.0\"?>\r\n<XFDL version=\"4.1.0\">\r\n"
    "<page sid=\"P1\"><global sid=\"global\"><label>One</label></global>"
    "<field sid=\"name\"><value>Ann</value></field>"
    "<button sid=\"signit\"><type>signature</type><signature>sig1</signature>"
    "<signformat>application/x-xfdl; engine=\"CryptoAPI\"</signformat>"
    "<signitems content=\"array\"><ae>keep</ae><ae>field</ae></signitems>"
    "</button></page>\r\n</XFDL>\r\n";

TEST_F(JavaSigning, AFormSignedFromJavaVerifiesValidFromC) {
    PWSObject *form = UFLReadFormFromString(kForm, 0);
    ASSERT_NE(form, nullptr) << history();
    PWSObject *button = UFLDereference(form, "P1.signit", 0, 0x20000u);
    ASSERT_NE(button, nullptr);
    // Java signs: the form node's Java method, bound to its native.
    jobject jform = peer_of(form), jbutton = peer_of(button);
    jclass cls = env()->FindClass("com/zyr/xfdl/formNodeP");
    jmethodID create = env()->GetMethodID(cls, "UFLCreateSignature", "(Lcom/zyr/xfdl/formNodeP;Ljava/lang/String;)V");
    ASSERT_NE(create, nullptr);
    env()->CallVoidMethod(jform, create, jbutton, jtext("CryptoAPI: Ann Example, ann@example.org"));
    ASSERT_FALSE(env()->ExceptionCheck()) << (env()->ExceptionDescribe(), "Java could not sign");

    // Saved and read back in C: every signature verifies, and this one is Ann's.
    char *text = nullptr;
    ASSERT_EQ(UFLWriteFormToString(form, &text, nullptr, 0), 0) << history();
    PWSObject *again = UFLReadFormFromString(text, 0);
    cp_free(text);
    ASSERT_NE(again, nullptr) << history();
    int16_t status = 1;
    ASSERT_EQ(UFLGetSignatureVerificationStatus(again, &status), 0) << history();
    EXPECT_EQ(status, 0);
    int16_t message = -1;
    char *signer = nullptr;
    ASSERT_EQ(UFLVerifySignature(again, UFLDereference(again, "P1.sig1", 0, 0x20000u), &signer, -1, &message), 0)
        << history();
    EXPECT_EQ(message, 0);
    ASSERT_NE(signer, nullptr);
    EXPECT_EQ(std::string(signer).rfind("Pagewise Test, Ann Example, ann@example.org\r\n", 0), 0u) << signer;
    cp_free(signer);
    UFLDestroy(again);
    UFLDestroy(form);
}

// A static method of pws54.SignNotes answering a String.
std::string sign_notes(const char *method, const char *signature, ...) {
    va_list args;
    va_start(args, signature);
    std::string out = class_text_v("pws54/SignNotes", method, signature, args);
    va_end(args);
    return out;
}

// A signature checked from Java succeeds with a note (no revocation list in the test's
// PKI); the next call on the thread, unrelated, fails: its exception says only what
// failed in it, and the note is gone from the thread's history with it.
TEST_F(JavaSigning, AnExceptionFromJavaCarriesOnlyItsOwnCallsMessages) {
    PWSObject *form = UFLReadFormFromString(kForm, 0);
    ASSERT_NE(form, nullptr) << history();
    ASSERT_EQ(UFLCreateSignature(form, UFLDereference(form, "P1.signit", 0, 0x20000u),
                                 "CryptoAPI: Ann Example, ann@example.org"),
              0)
        << history();
    TEClearError(theGlobalSystem);
    const std::string out = sign_notes("verifyThenFail", "(Lcom/zyr/xfdl/formNodeP;Lcom/zyr/xfdl/formNodeP;)Ljava/lang/String;",
                                       peer_of(form), peer_of(UFLDereference(form, "P1.sig1", 0, 0x20000u)));
    const size_t newline = out.find('\n');
    ASSERT_NE(newline, std::string::npos) << out;
    EXPECT_EQ(out.substr(0, newline), "verified=0") << out;
    const std::string raised = out.substr(newline + 1);
    EXPECT_EQ(raised.rfind("Unable to find the default proxy field with the class using the JavaSoft API", 0), 0u)
        << raised;
    EXPECT_EQ(raised.find("revocation"), std::string::npos) << raised;
    EXPECT_EQ(history(), "") << "the raise took the note too";
    UFLDestroy(form);
}

}  // namespace
}  // namespace java54
