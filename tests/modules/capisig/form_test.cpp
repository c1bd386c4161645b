// Forms signed and verified through the form library with the engine "CryptoAPI":
// the signature is a standard detached CMS signature that the openssl tool accepts,
// a changed value makes the form invalid, and the module as staged offers the engine
// only where the certificate layer is.
#include "capisig_fixture.h"
#include "capisig_test_formcore_ids.h"

namespace {

using cstest::CapisigTest;

constexpr uint32_t kSignFilter = 0x20u;  // write through the sign filter

std::string form_text() {
    return "<?xml version=\"1.0\"?>\r\n<XFDL version=\"4.1.0\">\r\n"
           "<page sid=\"P1\"><global sid=\"global\"><label>One</label></global>"
           "<field sid=\"name\"><value>Ann</value></field>"
           "<field sid=\"city\"><value>Oslo</value></field>"
           "<button sid=\"signit\"><type>signature</type><signature>sig1</signature>"
           "<signformat>application/x-xfdl; engine=\"CryptoAPI\"</signformat>"
           "<signitems content=\"array\"><ae>keep</ae><ae>field</ae></signitems>"
           "</button></page>\r\n</XFDL>\r\n";
}

class FormTest : public CapisigTest {
protected:
    void TearDown() override {
        for (PWSObject *f : forms_) FNDestroy(f);
    }
    PWSObject *read(const std::string &text) {
        PWSObject *form = UFLReadFormFromString(text.c_str(), 0);
        EXPECT_NE(form, nullptr);
        if (form) forms_.push_back(form);
        return form;
    }
    static std::string write(PWSObject *form, PWSObject *subject = nullptr, uint32_t flags = 0) {
        char *text = nullptr;
        EXPECT_EQ(UFLWriteFormToString(form, &text, subject, flags), 0);
        std::string out = text ? text : "";
        cp_free(text);
        return out;
    }
    static PWSObject *at(PWSObject *form, const char *reference) { return UFLDereference(form, reference, 0, 0x20000u); }
    static const char *option(PWSObject *form, const char *reference) {
        return FNGetValue(UFLDereference(form, reference, 0, 0x10000u), 0);
    }
    // Sign the form's button as Ann through the identity the engine offers.
    PWSObject *signed_form() {
        PWSObject *form = read(form_text());
        if (!form) return nullptr;
        EXPECT_EQ(UFLCreateSignature(form, at(form, "P1.signit"), "CryptoAPI: Ann Example, ann@example.org"), 0)
            << pwstest::last_record().message << " at " << pwstest::last_record().location;
        return form;
    }
    std::vector<PWSObject *> forms_;
};

TEST_F(FormTest, ASignedFormVerifiesValidAndTheOpensslToolAcceptsItsSignature) {
    PWSObject *form = signed_form();
    ASSERT_NE(form, nullptr);
    PWSObject *signature = at(form, "P1.sig1");
    ASSERT_NE(signature, nullptr);
    EXPECT_STREQ(option(form, "P1.signit.signer"), cstest::kAnn);
    EXPECT_STREQ(option(form, "P1.sig1.fullname"), cstest::kAnnFullName);
    const std::string signedText = write(form, signature, kSignFilter);
    EXPECT_NE(signedText.find("signengine"), std::string::npos) << signedText;

    // Written and read back: VALID.
    const std::string saved = write(form);
    PWSObject *again = read(saved);
    ASSERT_NE(again, nullptr);
    int16_t status = 1;
    ASSERT_EQ(UFLGetSignatureVerificationStatus(again, &status), 0);
    EXPECT_EQ(status, 0);
    char *signer = nullptr;
    int16_t message = -1;
    ASSERT_EQ(UFLVerifySignature(again, at(again, "P1.sig1"), &signer, -1, &message), 0);
    EXPECT_EQ(message, 0);
    EXPECT_STREQ(option(again, "P1.signit.signer"), cstest::kAnn);
    cp_free(signer);

    // The mimedata, base64-decoded, is a detached signature over the signed text that
    // the openssl tool verifies to the test's root, with Ann's certificate and SHA-1.
    const size_t open = saved.find("<mimedata>"), close = saved.find("</mimedata>");
    ASSERT_NE(open, std::string::npos) << saved;
    const std::string der = cstest::base64_decode(saved.substr(open + 10, close - open - 10));
    ASSERT_FALSE(der.empty());
    const std::filesystem::path dir = root() / "openssl";
    cstest::write_file(dir / "text", write(again, at(again, "P1.sig1"), kSignFilter));
    cstest::write_file(dir / "sig.der", der);
    // The tool's trust: the test's root, with the intermediate beside it.
    cstest::write_file(dir / "root.pem", cstest::pem_of(cstest::pki().root) + cstest::pem_of(cstest::pki().inter));
    cstest::write_file(dir / "inter.pem", cstest::pem_of(cstest::pki().inter));
    int exit = -1;
    const std::vector<std::string> verify{"openssl", "cms", "-verify", "-inform", "DER", "-binary",
                                          "-in", (dir / "sig.der").string(), "-content", (dir / "text").string(),
                                          "-CAfile", (dir / "root.pem").string(),
                                          "-certfile", (dir / "inter.pem").string(), "-out", "/dev/null"};
    std::string out = pwstest::run_program(verify, &exit);
    EXPECT_EQ(exit, 0) << out;
    EXPECT_NE(out.find("Verification successful"), std::string::npos) << out;
    std::string printed =
        pwstest::run_program({"openssl", "cms", "-cmsout", "-print", "-inform", "DER", "-in", (dir / "sig.der").string()});
    EXPECT_NE(printed.find("algorithm: sha1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("signedAttrs:\n          <ABSENT>"), std::string::npos) << printed;
    EXPECT_NE(printed.find("CN=Ann Example"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("eContent:"), printed.find("eContent: <ABSENT>")) << "detached";
    // The tool refuses the same signature over a changed text.
    std::string text = cstest::read_file(dir / "text");
    text[text.size() / 2] ^= 0x01;
    cstest::write_file(dir / "text", text);
    pwstest::run_program(verify, &exit);
    EXPECT_NE(exit, 0);
}

TEST_F(FormTest, OneChangedSignedValueMakesTheFormInvalid) {
    PWSObject *form = signed_form();
    ASSERT_NE(form, nullptr);
    std::string saved = write(form);
    const size_t at_ = saved.find("<value>Oslo</value>");
    ASSERT_NE(at_, std::string::npos);
    saved.replace(at_, 19, "<value>Oslp</value>");
    PWSObject *again = read(saved);
    ASSERT_NE(again, nullptr);
    int16_t status = 0;
    ASSERT_EQ(UFLGetSignatureVerificationStatus(again, &status), 0);
    EXPECT_EQ(status, -1);
    int16_t message = 0;
    ASSERT_EQ(UFLVerifySignature(again, at(again, "P1.sig1"), nullptr, -1, &message), 0);
    EXPECT_EQ(message, static_cast<int16_t>(PWS_MSG_SIG_HASH_MISMATCH));
    EXPECT_STREQ(option(again, "P1.signit.signer"), "INVALID");
}

TEST_F(FormTest, SigningWithAnUnknownSignerChangesNothing) {
    PWSObject *form = read(form_text());
    ASSERT_NE(form, nullptr);
    const std::string before = write(form);
    EXPECT_NE(UFLCreateSignature(form, at(form, "P1.signit"), "CryptoAPI: Old Signer, old@example.org"), 0);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_SIG_NO_PRIVATE_KEY);
    EXPECT_EQ(write(form), before);
}

// The module as staged, in real processes: with the layer it binds the layer at the
// start, registers the engine, and a signed form verifies VALID; without the layer, or
// with one that lacks a function, nothing registers and the form reads as
// unverifiable, never valid (the reader says the algorithm is unavailable).
TEST_F(FormTest, TheStagedModuleOffersTheEngineOnlyWhenItsWholeLayerBinds) {
    PWSObject *form = signed_form();
    ASSERT_NE(form, nullptr);
    const std::filesystem::path file = root() / "signed.xfd";
    cstest::write_file(file, write(form));
    const std::filesystem::path stage = std::filesystem::path(CAPISIG_MODULE).parent_path().parent_path()
                                            .parent_path().parent_path();
    const std::filesystem::path bare = root() / "bare" / "lib";
    std::filesystem::create_directories(bare);
    std::filesystem::copy(stage, bare, std::filesystem::copy_options::recursive);
    std::filesystem::remove(bare / CS_LAYER_FILE);
    ASSERT_TRUE(std::filesystem::exists(bare / "pws" / "system" / "41" / "capisig.pwx"));
    // A layer installed but damaged (a function missing): no engine, as without one.
    const std::filesystem::path damaged = root() / "damaged" / "lib";
    std::filesystem::create_directories(damaged);
    std::filesystem::copy(stage, damaged, std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(PARTIAL_LAYER, damaged / CS_LAYER_FILE,
                               std::filesystem::copy_options::overwrite_existing);
    // An unsigned copy, which a process of its own signs before anything else.
    PWSObject *unsigned_form = read(form_text());
    ASSERT_NE(unsigned_form, nullptr);
    const std::filesystem::path blank = root() / "unsigned.xfd";
    cstest::write_file(blank, write(unsigned_form));
    struct Case {
        std::filesystem::path system;
        std::filesystem::path form;
        std::string signer;
        std::vector<std::string> lines;
    } cases[] = {{stage, file, "",
                  {"engine=found", "layer at start=loaded", "read=yes", "status=0 call=0",
                   "layer after checking=loaded", "done=1"}},
                 {stage, blank, "CryptoAPI: Ann Example, ann@example.org",
                  {"engine=found", "layer at start=loaded", "read=yes", "signed=0", "layer after signing=loaded",
                   "status=0 call=0", "done=1"}},
                 {damaged, blank, "CryptoAPI: Ann Example, ann@example.org",
                  {"engine=none", "layer at start=absent", "read=yes", "signed=0", "layer after signing=absent",
                   "status=0 call=0", "done=1"}},
                 {damaged, file, "",
                  {"engine=none", "layer at start=absent", "read=yes", "status=-2 call=0",
                   "layer after checking=absent", "done=1"}},
                 {bare, file, "",
                  {"engine=none", "layer at start=absent", "read=yes", "status=-2 call=0",
                   "layer after checking=absent", "done=1"}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.system.string() + " " + c.form.string());
        std::vector<std::string> argv{"env", "-u", "XDG_RUNTIME_DIR", "-u", "LD_LIBRARY_PATH",
                                      "PAGEWISE_SYSTEM_DIR=" + c.system.string(),
                                      "XDG_CONFIG_HOME=" + (root() / "config").string(),
                                      "TMPDIR=" + (root() / "tmp").string(), CAPISIG_PROBE, c.form.string()};
        if (!c.signer.empty()) argv.push_back(c.signer);
        std::string output = pwstest::run_program(argv);
        EXPECT_NE(output.find("core=up\n"), std::string::npos) << output;
        for (const std::string &line : c.lines) EXPECT_NE(output.find(line + "\n"), std::string::npos) << output;
        // Without the engine a signing does nothing and a check finds the form
        // unverifiable: each says why.
        if (c.system != stage) {
            EXPECT_NE(output.find("algorithm is unavailable"), std::string::npos) << output;
        }
    }
}

// Without an engine of its name a signed form is unverifiable, never valid, and stays
// locked; its text (the trigger's signer) is left as it was.
TEST_F(FormTest, WithoutTheEngineASignedFormIsUnverifiable) {
    PWSObject *form = signed_form();
    ASSERT_NE(form, nullptr);
    PWSObject *registry = PWSGetGlobalPWX();
    ASSERT_EQ(PWXDeregisterInterface(registry, engine()), 0);
    int16_t status = 0;
    EXPECT_EQ(UFLVerifyAllSignatures(form, -1, &status), 0);
    EXPECT_EQ(status, -2);
    int16_t message = 0;
    EXPECT_EQ(UFLVerifySignature(form, at(form, "P1.sig1"), nullptr, -1, &message), 0);
    EXPECT_STREQ(option(form, "P1.signit.signer"), "Ann Example, ann@example.org");
    EXPECT_EQ(UFLGetSigLockCount(at(form, "P1.name")), 1);
    // The engine back for the other tests.
    engine() = PWS_DSCryptoAPI_CreateObject();
    ASSERT_NE(engine(), nullptr);
    char *criteria[] = {const_cast<char *>("CryptoAPI")};
    ASSERT_EQ(PWXRegisterInterface(registry, engine(), "com.zyr.security.DigitalSignature", PWS_VERSION_1_0,
                                   PWS_VERSION_1_0, PWS_VERSION_1_0, 0, criteria, 1, nullptr),
              0);
}

TEST_F(FormTest, TheBindingRefusesALayerWithoutEveryFunctionInSilence) {
    TEClearError(theGlobalSystem);
    DSCryptFunctions *table = reinterpret_cast<DSCryptFunctions *>(1);
    EXPECT_EQ(cs_bind_layer(PARTIAL_LAYER, &table), -1);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(cs_bind_layer((root() / "none.so").c_str(), &table), -1);
    EXPECT_EQ(cs_bind_layer("libpwcrypto.so", &table), -1) << "never through the loader's search path";
    EXPECT_EQ(pwstest::last_record().message, 0u) << "nothing is reported";
    ASSERT_EQ(cs_bind_layer(PWS_CRYPTO_LAYER, &table), 0);
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->pwc_last_error, nullptr);
    cp_free(table);
}

TEST(CapisigModule, ExportsOnlyItsEntryPoint) {
    std::string symbols = pwstest::run_program({"nm", "-D", "--defined-only", CAPISIG_MODULE});
    std::vector<std::string> names;
    std::istringstream lines(symbols);
    for (std::string line; std::getline(lines, line);) {
        size_t space = line.rfind(' ');
        if (space != std::string::npos && line[space - 1] != 'A') names.push_back(line.substr(space + 1));
    }
    EXPECT_EQ(names, std::vector<std::string>{"C_ExtensionInit"}) << symbols;
    EXPECT_EQ(cstest::read_file(CAPISIG_EXPORTS_FILE), "C_ExtensionInit\n");
    std::string dynamic = pwstest::run_program({"readelf", "-d", CAPISIG_MODULE});
    EXPECT_EQ(dynamic.find("libcrypto"), std::string::npos) << "the layer is bound at run time" << dynamic;
    EXPECT_EQ(dynamic.find("libpwcrypto"), std::string::npos) << dynamic;
}

}  // namespace
