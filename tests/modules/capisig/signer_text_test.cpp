// Signer texts that must never name two certificates: a component holding the
// separator, a quote or a backslash, with certificates the openssl tool makes under the
// test's intermediate authority; and the identity count without a list, which counts
// an identity text as often as a certificate gives it.
#include <algorithm>
#include <set>

#include "capisig_fixture.h"

namespace {

using cstest::CapisigTest;
using cstest::pki;
namespace fs = std::filesystem;

// A certificate the openssl tool makes for subject under the test intermediate, with
// its key; put into "MY" while the test runs.
struct ToolCertificate {
    const char *file;
    const char *subject;    // as the tool's -subj takes it
    const char *signer;     // the signer text it must give
    const char *fullName;   // the full name the chain text shows
};

class SignerText : public CapisigTest {
protected:
    void TearDown() override {
        for (const fs::path &p : placed_) fs::remove(p);
        placed_.clear();
    }

    static fs::path work() { return root() / "signer_text"; }

    // Run the openssl tool; its output, and a failure of the test when it fails.
    static std::string openssl(std::vector<std::string> args) {
        args.insert(args.begin(), "openssl");
        int status = -1;
        std::string out = pwstest::run_program(args, &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    // Make c's certificate and key (issued by the intermediate) and place them, in one
    // file nobody else can read, in "MY".  The certificate file's path.
    fs::path make(const ToolCertificate &c) {
        fs::create_directories(work());
        const fs::path ca = work() / "ca.pem", ext = work() / "leaf.ext";
        if (!fs::exists(ca)) {
            pwstest::write_file(ca, cstest::pem_of(pki().inter, pki().interKey));
            pwstest::write_file(ext, "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n");
        }
        const fs::path key = work() / (std::string(c.file) + ".key"), csr = work() / (std::string(c.file) + ".csr"),
                       cert = work() / (std::string(c.file) + ".pem");
        openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(), "-out", csr.string(), "-subj",
                 c.subject, "-utf8"});
        openssl({"x509", "-req", "-in", csr.string(), "-CA", ca.string(), "-CAkey", ca.string(), "-set_serial",
                 std::to_string(100 + serial_++), "-days", "30", "-extfile", ext.string(), "-out", cert.string()});
        const fs::path mine = certs() / "MY" / (std::string("90-") + c.file + ".pem");
        pwstest::write_file(mine, pwstest::read_file(cert) + pwstest::read_file(key));
        placed_.push_back(mine);
        return cert;
    }

    // A detached signature over text by the openssl tool with cert's key, no signed attributes.
    std::string tool_sign(const fs::path &cert, const std::string &text) {
        const fs::path in = work() / "text.txt", out = work() / "sig.der";
        pwstest::write_file(in, text);
        fs::path key = cert;
        key.replace_extension(".key");
        openssl({"cms", "-sign", "-binary", "-noattr", "-md", "sha1", "-in", in.string(), "-signer", cert.string(),
                 "-inkey", key.string(), "-outform", "DER", "-out", out.string()});
        return pwstest::read_file(out);
    }

    // The identity texts through the interface's stub, as the form library asks for them.
    static std::vector<std::string> identity_texts() {
        PWSObject *node = FNNew();
        char **list = nullptr;
        int32_t count = 0;
        EXPECT_EQ(DSGetIdentityList(engine(), node, nullptr, nullptr, 0, nullptr, 0, &list, &count), 0);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i) out.emplace_back(list[i]);
        cp_freelist(&list, count);
        FNDestroy(node);
        return out;
    }

    std::vector<fs::path> placed_;
    static inline int serial_ = 0;
};

const ToolCertificate kLookalike = {"lookalike", "/O=Pagewise Test/CN=Ann Example, ann@example.org",
                                    "\"Ann Example, ann@example.org\"",
                                    "Pagewise Test, \"Ann Example, ann@example.org\""};

// A common name "Ann Example, ann@example.org" without an address attribute, from the
// same trusted authority, neither signs nor verifies as Ann; it has a signer text of
// its own, and the description of its signature shows its subject as it is.
TEST_F(SignerText, ALookalikeCommonNameIsNotAnnAndShowsAsItIs) {
    const fs::path lookalike = make(kLookalike);
    const std::string text = "the form's text";
    const std::string forged = tool_sign(lookalike, text);
    ASSERT_FALSE(forged.empty());

    PWSObject *node = FNNew();
    auto verify_as = [&](const char *signer, const std::string &signature, std::string *chain) {
        char *chainText = nullptr;
        uint32_t status = 0xFFFFFFFFu;
        EXPECT_EQ(DSVerifySignature(engine(), node, text.data(), static_cast<int32_t>(text.size()), signer,
                                    signature.data(), static_cast<int32_t>(signature.size()), nullptr, 0, nullptr, 0,
                                    &chainText, &status),
                  0);
        *chain = chainText ? chainText : "<none>";
        cp_free(chainText);
        return status;
    };
    std::string chain;
    // Not Ann's certificate: bit 0x04 and no chain.
    EXPECT_EQ(verify_as(cstest::kAnn, forged, &chain), 0x04u);
    EXPECT_EQ(chain, "<none>");
    // As its own signer text it verifies, and its chain starts with its subject as it is.
    EXPECT_EQ(verify_as(kLookalike.signer, forged, &chain), 0u);
    EXPECT_EQ(chain.substr(0, chain.find("\r\n")), kLookalike.fullName) << chain;
    char *description = nullptr;
    ASSERT_EQ(DSGetSignatureDemographics(engine(), node, chain.c_str(), nullptr, 0, nullptr, 0, &description), 0);
    EXPECT_NE(std::string(description).find(kLookalike.fullName), std::string::npos) << description;
    cp_free(description);

    // Ann's own signature is still Ann's, and not the lookalike's.
    const std::string annSigned = sign(cstest::kAnn, text);
    ASSERT_FALSE(annSigned.empty());
    EXPECT_EQ(verify_as(cstest::kAnn, annSigned, &chain), 0u);
    EXPECT_EQ(chain.substr(0, chain.find("\r\n")), cstest::kAnnFullName);
    EXPECT_EQ(verify_as(kLookalike.signer, annSigned, &chain), 0x04u);

    // Signing as Ann takes Ann's certificate, never the lookalike's: the signature
    // carries her full name.
    char *full = nullptr;
    ASSERT_EQ(DSGetSignerFullName(engine(), node, cstest::kAnn, nullptr, 0, nullptr, 0, &full), 0);
    EXPECT_STREQ(full, cstest::kAnnFullName);
    cp_free(full);
    FNDestroy(node);
}

// Each component holding a comma, a quote or a backslash is quoted, so every one of
// these certificates has an identity of its own; plain ones are as they were.
TEST_F(SignerText, ComponentsWithSeparatorsQuotesOrBackslashesAreQuoted) {
    const ToolCertificate cases[] = {
        kLookalike,
        {"quote", "/O=Pagewise Test/CN=Ann \"AE\" Example/emailAddress=ann@example.org",
         "\"Ann \\\"AE\\\" Example\", ann@example.org", nullptr},
        {"backslash", "/O=Pagewise Test/CN=Ann\\\\Example/emailAddress=odd,ann@example.org",
         "\"Ann\\\\Example\", \"odd,ann@example.org\"", nullptr},
        {"address", "/O=Pagewise Test/CN=Ann Example/emailAddress=ann@example.org, x",
         "Ann Example, \"ann@example.org, x\"", nullptr},
    };
    for (const ToolCertificate &c : cases) make(c);
    const std::vector<std::string> identities = identity_texts();
    std::set<std::string> distinct(identities.begin(), identities.end());
    EXPECT_EQ(distinct.size(), identities.size());
    for (const ToolCertificate &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(std::count(identities.begin(), identities.end(), std::string("CryptoAPI: ") + c.signer), 1);
    }
    EXPECT_EQ(std::count(identities.begin(), identities.end(), std::string("CryptoAPI: ") + cstest::kAnn), 1);
}

// Without a list output the stub passes the call on and the count includes every
// certificate that gives the identity, repeats too; with a list each text is once.
TEST_F(SignerText, TheIdentityCountWithoutAListIncludesRepeatedTexts) {
    PWSObject *node = FNNew();
    auto count_of = [&](const char *filter, bool withList) {
        char **list = nullptr;
        int32_t count = -5;
        EXPECT_EQ(DSGetIdentityList(engine(), node, filter, nullptr, 0, nullptr, 0, withList ? &list : nullptr, &count), 0);
        cp_freelist(&list, count);
        return count;
    };
    const int32_t listed = count_of(nullptr, true), counted = count_of(nullptr, false);
    EXPECT_EQ(listed, counted);
    EXPECT_EQ(count_of("Ann Example", false), 1);

    // A second file with Ann's certificate and key: the same identity text twice.
    const fs::path again = certs() / "MY" / "90-ann-again.pem";
    pwstest::write_file(again, cstest::pem_of(pki().ann, pki().leafKey));
    placed_.push_back(again);
    EXPECT_EQ(count_of(nullptr, true), listed);
    EXPECT_EQ(count_of(nullptr, false), counted + 1);
    EXPECT_EQ(count_of("Ann Example", false), 2);
    EXPECT_EQ(count_of("Ann Example", true), 1);
    FNDestroy(node);
}

}  // namespace
