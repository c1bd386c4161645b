// The signature engine's tests run against a started core with the form library and
// both parsers, the engine's start-up run as the module scan runs it, and a small PKI
// of the test's own made with OpenSSL in the user's certificate stores:
//   ROOT  "Pagewise Test Root" (self-signed)
//   CA    "Pagewise Test Intermediate" (issued by the root), and its revocation list
//         naming Rita's certificate
//   MY    with their keys: Ann (issued by the intermediate), Old (expired), Eve (issued
//         by "Other Test Root", which no store holds), Weak (a 1024-bit key), Rita
//         (revoked), Solo (only an e-mail address), Nameless (neither a common name nor
//         an e-mail address)
#ifndef CAPISIG_FIXTURE_H
#define CAPISIG_FIXTURE_H

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "../formcore/formcore_fixture.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"
#include "capisig/cs_private.h"
#include "capisig_names.h"
#include "../../support/pws_test_pki.h"
#include "../../support/pws_test_run.h"

namespace cstest {

constexpr const char *kAnn = "Ann Example, ann@example.org";
constexpr const char *kAnnFullName = "Pagewise Test, Ann Example, ann@example.org";
constexpr const char *kIntermediateName = "Pagewise Test, Pagewise Test Intermediate";
constexpr const char *kRootName = "Pagewise Test, Pagewise Test Root";
constexpr const char *kOld = "Old Signer, old@example.org";
constexpr const char *kEve = "Eve Outsider, eve@example.org";
constexpr const char *kWeak = "Weak Signer, weak@example.org";
constexpr const char *kRita = "Rita Revoked, rita@example.org";
constexpr const char *kDay = "86400";

using pwstest::add_ext;
using pwstest::make_cert;
using pwstest::new_key;
using pwstest::pem_of;
using pwstest::read_file;
using pwstest::Subject;
using pwstest::write_file;

// The test PKI, made once for the process.
struct Pki {
    EVP_PKEY *rootKey, *interKey, *leafKey, *otherKey, *weakKey;
    X509 *root, *inter, *ann, *old, *eve, *other, *weak, *rita, *solo, *nameless;
    std::string crl;

    Pki() {
        rootKey = new_key(2048);
        interKey = new_key(2048);
        leafKey = new_key(2048);
        otherKey = new_key(2048);
        weakKey = new_key(1024);
        root = make_cert({"Pagewise Test", "Pagewise Test Root", nullptr}, rootKey, nullptr, nullptr, true, 1);
        inter = make_cert({"Pagewise Test", "Pagewise Test Intermediate", nullptr}, interKey, root, rootKey, true, 2);
        ann = make_cert({"Pagewise Test", "Ann Example", "ann@example.org"}, leafKey, inter, interKey, false, 10);
        old = make_cert({"Pagewise Test", "Old Signer", "old@example.org"}, leafKey, inter, interKey, false, 11,
                        -400L * 86400, -30L * 86400);
        other = make_cert({"Other Test", "Other Test Root", nullptr}, otherKey, nullptr, nullptr, true, 3);
        eve = make_cert({"Pagewise Test", "Eve Outsider", "eve@example.org"}, leafKey, other, otherKey, false, 12);
        weak = make_cert({"Pagewise Test", "Weak Signer", "weak@example.org"}, weakKey, inter, interKey, false, 13);
        rita = make_cert({"Pagewise Test", "Rita Revoked", "rita@example.org"}, leafKey, inter, interKey, false, 14);
        solo = make_cert({nullptr, nullptr, "solo@example.org"}, leafKey, inter, interKey, false, 15);
        nameless = make_cert({"Nameless Org", nullptr, nullptr}, leafKey, inter, interKey, false, 16);
        // The intermediate's revocation list: Rita's certificate is revoked.
        X509_CRL *list = X509_CRL_new();
        X509_CRL_set_version(list, 1);
        X509_CRL_set_issuer_name(list, X509_get_subject_name(inter));
        ASN1_TIME *now = X509_gmtime_adj(nullptr, -60);
        ASN1_TIME *next = X509_gmtime_adj(nullptr, 30L * 86400);
        X509_CRL_set1_lastUpdate(list, now);
        X509_CRL_set1_nextUpdate(list, next);
        X509_REVOKED *revoked = X509_REVOKED_new();
        X509_REVOKED_set_serialNumber(revoked, X509_get_serialNumber(rita));
        X509_REVOKED_set_revocationDate(revoked, now);
        X509_CRL_add0_revoked(list, revoked);
        X509_CRL_sort(list);
        X509_CRL_sign(list, interKey, EVP_sha256());
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509_CRL(bio, list);
        char *data = nullptr;
        long n = BIO_get_mem_data(bio, &data);
        crl.assign(data, static_cast<size_t>(n));
        BIO_free(bio);
        ASN1_TIME_free(now);
        ASN1_TIME_free(next);
        X509_CRL_free(list);
    }

    // Lay the stores out under certs ($XDG_CONFIG_HOME/pagewise/certs).
    void install(const std::filesystem::path &certs) const {
        write_file(certs / "ROOT" / "root.pem", pem_of(root), 0644);
        write_file(certs / "CA" / "intermediate.pem", pem_of(inter), 0644);
        write_file(certs / "CA" / "intermediate.crl", crl, 0644);
        write_file(certs / "MY" / "10-ann.pem", pem_of(ann, leafKey));
        write_file(certs / "MY" / "11-old.pem", pem_of(old, leafKey));
        write_file(certs / "MY" / "12-eve.pem", pem_of(eve, leafKey));
        write_file(certs / "MY" / "13-weak.pem", pem_of(weak, weakKey));
        write_file(certs / "MY" / "14-rita.pem", pem_of(rita, leafKey));
        write_file(certs / "MY" / "15-solo.pem", pem_of(solo, leafKey));
        write_file(certs / "MY" / "16-nameless.pem", pem_of(nameless, leafKey));
    }
};

inline const Pki &pki() {
    static const Pki made;
    return made;
}

// A detached signature over text made with OpenSSL directly (no signed attributes,
// the certificate included), for certificates the engine will not sign with.
inline std::string cms_sign(X509 *cert, EVP_PKEY *key, const std::string &text, const EVP_MD *md,
                            unsigned signerFlags = 0) {
    BIO *in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    CMS_ContentInfo *cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_DETACHED | CMS_BINARY | CMS_PARTIAL);
    CMS_add1_signer(cms, cert, key, md, CMS_NOATTR | signerFlags);
    CMS_final(cms, in, nullptr, CMS_DETACHED | CMS_BINARY);
    unsigned char *der = nullptr;
    int n = i2d_CMS_ContentInfo(cms, &der);
    std::string out(reinterpret_cast<char *>(der), n > 0 ? static_cast<size_t>(n) : 0);
    OPENSSL_free(der);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    return out;
}

// A base64 text (blanks and line ends allowed) as its bytes; empty where it is not base64.
inline std::string base64_decode(const std::string &text) {
    std::string clean;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) clean += c;
    std::string out(clean.size(), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(&out[0]),
                            reinterpret_cast<const unsigned char *>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return "";
    size_t padding = 0;
    while (padding < 2 && clean.size() > padding && clean[clean.size() - 1 - padding] == '=') ++padding;
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

class CapisigTest : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        // The layer beside the core, as the stage lays it out; the user's stores in a
        // configuration folder of the suite's own.
        std::filesystem::copy_file(PWS_CRYPTO_LAYER, root() / "system" / CS_LAYER_FILE);
        setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
        pki().install(certs());
        PWSObject *registry = PWSGetGlobalPWX();
        ASSERT_EQ(ExtensionInit(registry), 0);
        // The suites reach the layer's table directly: bound now, as the engine's first
        // call would bind it.
        ASSERT_EQ(DSPrepCryptEnv(), 0);
        ASSERT_NE(xfdlsetup::start_parsers(registry), nullptr);
        char *criteria[] = {const_cast<char *>("CryptoAPI")};
        int16_t quality = 0;
        ASSERT_EQ(PWXLookupInterface(registry, "com.zyr.security.DigitalSignature", PWS_VERSION_1_0, 0, criteria, 1,
                                     &quality, &engine()),
                  0);
        ASSERT_NE(engine(), nullptr);
    }
    static void TearDownTestSuite() {
        unsetenv("XDG_CONFIG_HOME");
        fltest::FormcoreTest::TearDownTestSuite();
    }
    static PWSObject *&engine() {
        static PWSObject *found = nullptr;
        return found;
    }
    static std::filesystem::path certs() { return root() / "config" / "pagewise" / "certs"; }

protected:
    // A signature by the engine over text: the bytes, or empty after a failure.
    static std::string sign(const char *signer, const std::string &text, std::vector<const char *> names = {},
                            std::vector<const char *> values = {}) {
        void *bytes = nullptr;
        int32_t length = 0;
        PWSObject *node = FNNew();
        int16_t s = CAPI_DigitalSignature_DSSignMessage(
            engine(), node, text.c_str(), static_cast<int32_t>(text.size()), signer,
            const_cast<char **>(names.data()), static_cast<int32_t>(names.size()), const_cast<char **>(values.data()),
            static_cast<int32_t>(values.size()), &bytes, &length);
        FNDestroy(node);
        std::string out = s == 0 && bytes ? std::string(static_cast<char *>(bytes), static_cast<size_t>(length)) : "";
        cp_free(bytes);
        return out;
    }
    // The verification status of signature over text for signer (0xFFFFFFFF when the call
    // fails); *chain the chain text.
    static uint32_t verify(const char *signer, const std::string &text, const std::string &signature,
                           std::string *chain = nullptr) {
        PWSObject *node = FNNew();
        char *chainText = nullptr;
        uint32_t status = 0;
        int16_t s = CAPI_DigitalSignature_DSVerifySignature(
            engine(), node, text.data(), static_cast<int32_t>(text.size()), signer, signature.data(),
            static_cast<int32_t>(signature.size()), nullptr, 0, nullptr, 0, &chainText, &status);
        FNDestroy(node);
        if (chain) *chain = chainText ? chainText : "<none>";
        cp_free(chainText);
        return s == 0 ? status : 0xFFFFFFFFu;
    }
};

}  // namespace cstest

#endif
