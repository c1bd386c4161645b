// The certificate stores and the signature check, on bytes from outside: the files of
// the user's "MY", "CA" and "ROOT" stores (PEM, DER, PKCS #12, revocation lists), and a
// detached CMS signature with the message it claims to sign.  Everything is read and
// checked without reading out of bounds, leaking or crashing, whatever the files hold.
//
// An input is up to five parts separated by the line "@@": the file of "MY", of "CA",
// of "ROOT", the signature's bytes and the message.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/fuzz_core.h"
#include "pw_crypto.h"

namespace {

namespace fs = std::filesystem;

const char kSeparator[] = "\n@@\n";
const char *const kStores[] = {"MY", "CA", "ROOT"};

// The user's certificate folder (a private one of the run), made once; the machine's
// stores point at an empty folder.
const fs::path &certs() {
    static const fs::path made = [] {
        const std::string dir = fuzzcore::private_folder("pws_cert_fuzz");
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        setenv("PAGEWISE_SYSTEM_DIR", (dir + "/system").c_str(), 1);
        return fs::path(dir) / "config" / "pagewise" / "certs";
    }();
    return made;
}

std::vector<std::string> parts_of(const uint8_t *data, size_t size) {
    std::vector<std::string> parts;
    const std::string all(reinterpret_cast<const char *>(data), size);
    size_t from = 0;
    while (parts.size() < 4) {
        const size_t at = all.find(kSeparator, from);
        if (at == std::string::npos) break;
        parts.push_back(all.substr(from, at - from));
        from = at + std::strlen(kSeparator);
    }
    parts.push_back(all.substr(from));
    parts.resize(5);
    return parts;
}

void lay_out(const std::vector<std::string> &parts) {
    for (int i = 0; i < 3; ++i) {
        const fs::path store = certs() / kStores[i];
        std::error_code ignored;
        fs::remove_all(store, ignored);
        fs::create_directories(store);
        chmod(store.c_str(), 0700);
        if (parts[static_cast<size_t>(i)].empty()) continue;
        const fs::path file = store / "file";
        std::ofstream(file, std::ios::binary) << parts[static_cast<size_t>(i)];
        chmod(file.c_str(), 0600);
    }
}

// Everything the signature engine asks of one certificate.
void examine(PWCProvider *provider, PWCCert *cert, PWCStore *ca, PWCStore *root) {
    for (int which : {PWC_NAME_SUBJECT, PWC_NAME_ISSUER}) {
        const size_t needed = pwc_name_to_str(cert, which, nullptr, 0);
        if (needed == 0) continue;
        std::vector<char> name(needed);
        fuzzcore::check(pwc_name_to_str(cert, which, name.data(), needed) == needed);
        fuzzcore::check(name[needed - 1] == '\0');
    }
    for (const char *oid : {"2.5.4.3", "1.2.840.113549.1.9.1"}) {
        size_t needed = 0;
        if (pwc_find_subject_attr(cert, oid, nullptr, 0, &needed) != 1) continue;
        std::vector<char> value(needed);
        fuzzcore::check(pwc_find_subject_attr(cert, oid, value.data(), needed, &needed) == 1);
    }
    pwc_has_private_key(cert);
    int bits = 0;
    pwc_get_public_key_bits(cert, &bits);
    pwc_verify_time_validity(cert, 0);
    uint32_t findings = 0;
    pwc_verify_certificate(provider, cert, nullptr, &findings);
    for (PWCStore *store : {ca, root})
        if (PWCCert *issuer = store ? pwc_get_issuer_from_store(store, cert) : nullptr) pwc_free_certificate(issuer);
}

struct Verification {
    PWCProvider *provider;
    PWCStore *ca, *root;
    int calls;
};

PWCCert *signer_of(void *argument, PWCStore *messageStore, const PWCSignerId *signer) {
    auto *v = static_cast<Verification *>(argument);
    ++v->calls;
    PWCCert *cert = pwc_get_subject_from_store(messageStore, signer);
    if (cert) examine(v->provider, cert, v->ca, v->root);
    return cert;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<std::string> parts = parts_of(data, size);
    lay_out(parts);
    PWCProvider *provider = nullptr;
    fuzzcore::check(pwc_acquire_context(&provider, nullptr, "Microsoft Base Cryptographic Provider v1.0", 1,
                                        PWC_VERIFYCONTEXT) == 0);
    PWCStore *stores[3] = {};
    for (int i = 0; i < 3; ++i) stores[i] = pwc_open_store(provider, kStores[i], PWC_STORE_CURRENT_USER);
    for (PWCStore *store : stores) {
        if (!store) continue;
        for (PWCCert *c = pwc_enum_certificates(store, nullptr); c; c = pwc_enum_certificates(store, c))
            examine(provider, c, stores[1], stores[2]);
    }
    if (!parts[3].empty()) {
        Verification v{provider, stores[1], stores[2], 0};
        const int answer = pwc_verify_detached(provider, parts[3].data(), parts[3].size(), parts[4].data(),
                                               parts[4].size(), signer_of, &v);
        fuzzcore::check(answer == 0 || answer == -1);
    }
    for (PWCStore *store : stores)
        if (store) pwc_close_store(store);
    pwc_release_context(provider, 0);
    return 0;
}
