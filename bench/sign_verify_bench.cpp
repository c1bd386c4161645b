// Signing and verifying the signed text of a 1 MB form with the engine "CryptoAPI"
// (its certificate stores read from disk, the trust path checked on every
// verification) against CMS_sign and CMS_verify called directly on the same bytes
// with the same certificates held in memory (goal: at most 1.3 times the peer's time).
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "capisig/cs_private.h"
#include "cp_mem.h"
#include "pws_bench.h"
#include "pwx_registry.h"
#include "ufl_node.h"
#include "xfdl_parsers_setup.h"

using pwsbench::Measure;

namespace {

// The form text built in setup() grows until it reaches this size, 1,048,576 bytes. The signed
// text is what the form library then writes from it, so its length may differ.
constexpr size_t kFormBytes = 1 << 20;
// The leaf certificate's common name and e-mail address from setup(), joined by a comma. The
// engine is given it both to sign and to verify.
constexpr const char *kSigner = "Bench Signer, bench@example.org";

// Makes an X.509 certificate good for thirty days. Without an issuer it is self-signed: the
// subject name doubles as the issuer name and its own key signs. The caller owns the result.
X509 *make_cert(const char *cn, const char *email, EVP_PKEY *key, X509 *issuer, EVP_PKEY *issuerKey, bool ca,
                long serial) {
    X509 *cert = X509_new();
    // The field counts from zero, so 2 means version 3, the version that allows the extensions
    // added below.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
    if (email)
        X509_NAME_add_entry_by_txt(name, "emailAddress", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(email),
                                   -1, -1, 0);
    // The issuer name is copied here, so a self-signed certificate must have its subject entries
    // in place first.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 30);
    X509_set_pubkey(cert, key);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    // A CA may sign certificates and revocation lists, the leaf only data; the path check depends
    // on these values. The "hash" identifier is computed from the certificate's public key, so the
    // key has to be set before this loop.
    for (auto [nid, value] : {std::pair<int, const char *>{NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE"},
                              {NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature"},
                              {NID_subject_key_identifier, "hash"}}) {
        X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // The certificate takes a copy of the extension, which is why the original is freed on
        // each turn.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers the names, dates, key and extensions; a
    // later change would invalidate it.
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

void write_pem(const std::filesystem::path &path, X509 *cert, EVP_PKEY *key) {
    std::filesystem::create_directories(path.parent_path());
    FILE *f = std::fopen(path.c_str(), "w");
    PEM_write_X509(f, cert);
    // The key goes into the same file after the certificate. With no cipher given it is written
    // unencrypted, so reading it needs no password.
    if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    chmod(path.c_str(), 0600);
}

// What both sides share. The engine works from the PEM files written in setup(), the peer from the
// certificates and key held here.
struct Setup {
    std::string text;  // the signed text of the form
    PWSObject *engine = nullptr;
    PWSObject *node = nullptr;
    X509 *root = nullptr, *inter = nullptr, *leaf = nullptr;
    EVP_PKEY *leafKey = nullptr;
};

// Built on the first call and kept for the process. A non-null engine marks it as complete, so the
// engine is made only after the files, the environment and the text are ready. Both benchmarks
// call it before their loops, which keeps key generation out of the time.
Setup &setup() {
    static Setup s;
    if (s.engine) return s;
    const std::filesystem::path dir = pwsbench::scratch_dir();
    EVP_PKEY *rootKey = EVP_RSA_gen(2048), *interKey = EVP_RSA_gen(2048);
    s.leafKey = EVP_RSA_gen(2048);
    // The order follows the chain: each certificate needs its issuer's name and private key, so
    // the root comes first and the leaf last.
    s.root = make_cert("Bench Root", nullptr, rootKey, nullptr, nullptr, true, 1);
    s.inter = make_cert("Bench Intermediate", nullptr, interKey, s.root, rootKey, true, 2);
    s.leaf = make_cert("Bench Signer", "bench@example.org", s.leafKey, s.inter, interKey, false, 3);
    const std::filesystem::path certs = dir / "config" / "pagewise" / "certs";
    write_pem(certs / "ROOT" / "root.pem", s.root, nullptr);
    write_pem(certs / "CA" / "inter.pem", s.inter, nullptr);
    write_pem(certs / "MY" / "leaf.pem", s.leaf, s.leafKey);
    std::filesystem::create_directories(dir / "system");
    std::filesystem::copy_file(BENCH_CRYPTO_LAYER, dir / "system" / CS_LAYER_FILE,
                               std::filesystem::copy_options::overwrite_existing);
    // Set before the extensions and the engine start, so that they find the scratch directories
    // whenever they look. The certificates above lie under this config directory.
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("PAGEWISE_SYSTEM_DIR", (dir / "system").c_str(), 1);

    // A form of about 1 MB read by the XFDL parser; its signed text is what the form
    // library writes through the sign filter.
    if (!PWSGetGlobalPWX()) PWXInitialize();
    PWSObject *registry = PWSGetGlobalPWX();
    if (ExtensionInit(registry) != 0 || !xfdlsetup::start_parsers(registry)) std::abort();
    std::string form = "<?xml version=\"1.0\"?>\n<XFDL version=\"4.1.0\"><page sid=\"P1\">";
    // The size is tested before each field, so the text passes the limit by less than one field
    // plus the closing tags. A field takes 77 characters plus its number twice, 79 for field 0 and
    // 87 for field 10000, which gives about 12,300 fields.
    for (int i = 0; form.size() < kFormBytes; ++i)
        form += "<field sid=\"F" + std::to_string(i) + "\"><value>value of field " + std::to_string(i) +
                " in the benchmark's form</value></field>";
    form += "</page></XFDL>\n";
    PWSObject *read = UFLReadFormFromString(form.c_str(), 0);
    char *text = nullptr;
    if (!read || UFLWriteFormToString(read, &text, nullptr, 0x20u) != 0) std::abort();
    // The text is copied so that the library's buffer and the form tree can both be released; the
    // benchmarks need only the string.
    s.text = text;
    cp_free(text);
    FNDestroy(read);
    s.engine = PWS_DSCryptoAPI_CreateObject();
    s.node = FNNew();
    if (!s.engine) std::abort();
    return s;
}

// Initializing this constant registers the pair; the setup waits until a benchmark body runs.
const bool registered = [] {
    pwsbench::pair(
        "sign_verify_1MB", Measure::Time, 1.3,
        [](benchmark::State &state) {
            Setup &s = setup();
            for (auto _ : state) {
                void *signature = nullptr;
                int32_t length = 0;
                // Starts as a failure, so a verification that returns 0 without setting the status
                // is not taken for a success.
                uint32_t status = 1;
                if (CAPI_DigitalSignature_DSSignMessage(s.engine, s.node, s.text.data(),
                                                        static_cast<int32_t>(s.text.size()), kSigner, nullptr, 0,
                                                        nullptr, 0, &signature, &length) != 0 ||
                    CAPI_DigitalSignature_DSVerifySignature(s.engine, s.node, s.text.data(),
                                                            static_cast<int32_t>(s.text.size()), kSigner, signature,
                                                            length, nullptr, 0, nullptr, 0, nullptr, &status) != 0 ||
                    status != 0)
                    state.SkipWithError("the engine failed");
                cp_free(signature);
            }
            // The text counts once per pass, although each pass both signs and verifies it; the
            // peer counts the same way.
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.text.size()));
        },
        [](benchmark::State &state) {
            Setup &s = setup();
            X509_STORE *store = X509_STORE_new();
            X509_STORE_add_cert(store, s.root);
            X509_STORE_add_cert(store, s.inter);  // CMS_verify takes no intermediates of its own
            STACK_OF(X509) *untrusted = sk_X509_new_null();
            sk_X509_push(untrusted, s.inter);
            for (auto _ : state) {
                BIO *in = BIO_new_mem_buf(s.text.data(), static_cast<int>(s.text.size()));
                // CMS_PARTIAL leaves the structure open so that the signer can be added with its
                // own digest and flags; CMS_final then digests the text and signs. CMS_BINARY,
                // given here and when verifying, keeps line ends from being translated.
                CMS_ContentInfo *cms =
                    CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_DETACHED | CMS_BINARY | CMS_PARTIAL);
                CMS_add1_signer(cms, s.leaf, s.leafKey, EVP_sha1(), CMS_NOATTR);
                CMS_final(cms, in, nullptr, CMS_DETACHED | CMS_BINARY);
                unsigned char *der = nullptr;
                // Encoded and parsed again so that verification starts from bytes, as the engine's
                // does.
                int n = i2d_CMS_ContentInfo(cms, &der);
                CMS_ContentInfo_free(cms);
                BIO_free(in);
                // Parsing advances this pointer, so der keeps the start of the buffer for the
                // free.
                const unsigned char *p = der;
                CMS_ContentInfo *back = d2i_CMS_ContentInfo(nullptr, &p, n);
                // CMS_final has read the first BIO to its end, and a detached signature needs the
                // content supplied again.
                BIO *content = BIO_new_mem_buf(s.text.data(), static_cast<int>(s.text.size()));
                if (CMS_verify(back, untrusted, store, content, nullptr, CMS_BINARY) != 1)
                    ERR_print_errors_fp(stderr), state.SkipWithError("CMS_verify failed");
                BIO_free(content);
                CMS_ContentInfo_free(back);
                OPENSSL_free(der);
            }
            // Frees the stack but not the intermediate in it, which belongs to the setup and is
            // used again on a later run.
            sk_X509_free(untrusted);
            X509_STORE_free(store);
            state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.text.size()));
        });
    return true;
}();

}  // namespace
