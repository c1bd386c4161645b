// Signed forms for the screen tests: a small PKI in the user's certificate stores (a root
// and the signer Ann Example, whom the stage's signature engine finds there), and a form
// signed for real by the stage's form library in the test's own process.
#ifndef SCREEN_SIGNED_FORM_H
#define SCREEN_SIGNED_FORM_H

#include <filesystem>
#include <string>

#include "../../support/pws_test_pki.h"
#include "../tess_url/tm_forms.h"

namespace screentest {

inline void InstallSignerPki(const std::filesystem::path &certs) {
    EVP_PKEY *rootKey = pwstest::new_key(2048), *annKey = pwstest::new_key(2048);
    X509 *root = pwstest::make_cert({"Pagewise Test", "Pagewise Screen Root", nullptr}, rootKey, nullptr, nullptr,
                                    true, 1);
    X509 *ann = pwstest::make_cert({"Pagewise Test", "Ann Example", "ann@example.org"}, annKey, root, rootKey, false,
                                   10);
    pwstest::write_file(certs / "ROOT" / "root.pem", pwstest::pem_of(root), 0644);
    pwstest::write_file(certs / "MY" / "10-ann.pem", pwstest::pem_of(ann, annKey));
    X509_free(root);
    X509_free(ann);
    EVP_PKEY_free(rootKey);
    EVP_PKEY_free(annKey);
}

// The form of text signed by Ann Example through its signature button at button (a
// reference such as "P1.signit"), as the form library writes it; empty on a failure.
// The form library must be started and the PKI installed where XDG_CONFIG_HOME points.
inline std::string SignedByAnn(const std::string &text, const char *button) {
    PWSObject *form = UFLReadFormFromString(text.c_str(), 0);
    if (!form) return std::string();
    std::string signedText;
    char *written = nullptr;
    if (UFLCreateSignature(form, UFLDereference(form, button, 0, tmtest::kItem),
                           "CryptoAPI: Ann Example, ann@example.org") == 0 &&
        UFLWriteFormToString(form, &written, nullptr, 0) == 0 && written)
        signedText = written;
    cp_free(written);
    UFLDestroy(form);
    return signedText;
}

}  // namespace screentest

#endif
