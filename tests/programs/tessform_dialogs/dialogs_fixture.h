// The dialogs' tests run on a started core with the form library, both parsers and the
// signature engine "CryptoAPI" (its code linked in, its certificate layer copied beside
// the suite's core) over a small PKI of the suite's own: a root in ROOT and two
// signers with their keys in MY, Ann and Bob.  The viewer a dialog reports to is a
// scripted host that records every message and answers as told.
#ifndef DIALOGS_FIXTURE_H
#define DIALOGS_FIXTURE_H

#include <deque>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../modules/formcore/formcore_fixture.h"
#include "../../modules/xfdl4parse/xfdl_parsers_setup.h"
#include "tessform/dialogs/td_host.h"
#include "../../support/pws_test_pki.h"

// The signature engine's start-up (linked from its static library): it listens for the
// event that registers the engine.
int16_t ExtensionInit(PWSObject *registry);

namespace dialogstest {

namespace fs = std::filesystem;

constexpr const char *kAnn = "Ann Example, ann@example.org";
constexpr const char *kBob = "Bob Example, bob@example.org";

using pwstest::make_cert;
using pwstest::pem_of;
using pwstest::read_file;
using pwstest::write_file;

// The PKI: a root, and Ann and Bob issued by it.
inline void install_pki(const fs::path &certs) {
    EVP_PKEY *rootKey = pwstest::new_key(2048), *annKey = pwstest::new_key(2048), *bobKey = pwstest::new_key(2048);
    X509 *root = make_cert({"Pagewise Test", "Pagewise Dialog Root", nullptr}, rootKey, nullptr, nullptr, true, 1);
    X509 *ann = make_cert({"Pagewise Test", "Ann Example", "ann@example.org"}, annKey, root, rootKey, false, 10);
    X509 *bob = make_cert({"Pagewise Test", "Bob Example", "bob@example.org"}, bobKey, root, rootKey, false, 11);
    write_file(certs / "ROOT" / "root.pem", pem_of(root), 0644);
    write_file(certs / "MY" / "10-ann.pem", pem_of(ann, annKey));
    write_file(certs / "MY" / "11-bob.pem", pem_of(bob, bobKey));
    for (X509 *c : {root, ann, bob}) X509_free(c);
    for (EVP_PKEY *k : {rootKey, annKey, bobKey}) EVP_PKEY_free(k);
}

// The viewer as the dialogs see it.
class ScriptedHost : public tessform::DialogHost {
public:
    struct Shown {
        std::string caption, text;
        pwgui::Buttons buttons;
    };
    wxWindow *Parent() override { return nullptr; }
    pwgui::Answer Message(const std::string &caption, const std::string &text, pwgui::Buttons buttons,
                          pwgui::Icon) override {
        shown.push_back({caption, text, buttons});
        if (answers.empty()) return buttons == pwgui::Buttons::YesNo ? pwgui::Answer::Yes : pwgui::Answer::Ok;
        pwgui::Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    void RereadPreferences() override { ++rereads; }
    std::string CertFilter() override { return certFilter; }
    bool FormModifiable() override { return modifiable; }
    void MarkFormModified() override { ++modified; }
    void PushBusy() override { ++busy; }
    void PopBusy() override { --busy; }
    tessform::ChoiceResult ChooseFile(wxWindow *, const tessform::FileChoice &choice, std::string *path) override {
        choices.push_back(choice);
        if (paths.empty()) return tessform::ChoiceResult::Cancelled;
        std::string p = paths.front();
        paths.pop_front();
        if (p == "<failed>") return tessform::ChoiceResult::Failed;
        if (p.empty()) return tessform::ChoiceResult::Cancelled;
        *path = p;
        return tessform::ChoiceResult::Chosen;
    }
    int FileNameStatus(const std::string &path, int mode, const std::string &caption) override {
        checked.push_back(std::to_string(mode) + " " + caption + " " + path);
        return refuseNames.count(path) ? -1 : 0;
    }
    int DisplayData(const std::string &suffix, const std::string &mime, const std::string &name,
                    const std::string &bytes) override {
        displayed.push_back(suffix + "|" + mime + "|" + name + "|" + bytes);
        return displayFails ? -1 : 0;
    }
    // The texts shown, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Shown &s : shown) out.push_back(s.text);
        return out;
    }

    std::vector<Shown> shown;
    std::deque<pwgui::Answer> answers;
    std::deque<std::string> paths;  // "" cancels, "<failed>" fails
    std::vector<tessform::FileChoice> choices;
    std::vector<std::string> checked, displayed;
    std::set<std::string> refuseNames;
    std::string certFilter;
    bool modifiable = true, displayFails = false;
    int rereads = 0, modified = 0, busy = 0;
};

class DialogsTest : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        fltest::start_field_types();
        fs::copy_file(PWS_CRYPTO_LAYER, root() / "system" / "libpwcrypto.so");
        setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
        install_pki(root() / "config" / "pagewise" / "certs");
        PWSObject *registry = PWSGetGlobalPWX();
        ASSERT_EQ(ExtensionInit(registry), 0);
        ASSERT_NE(xfdlsetup::start_parsers(registry), nullptr);
    }
    static void TearDownTestSuite() {
        unsetenv("XDG_CONFIG_HOME");
        FormcoreTest::TearDownTestSuite();
    }

protected:
    void TearDown() override {
        for (PWSObject *f : forms) FNDestroy(f);
    }
    // A form of page P with the given items.
    PWSObject *read(const std::string &items) {
        const std::string text = "<XFDL version=\"4.1.0\"><page sid=\"P\"><global sid=\"global\"/>" + items +
                                 "</page></XFDL>";
        PWSObject *form = UFLReadFormFromString(text.c_str(), 0);
        EXPECT_NE(form, nullptr) << text;
        if (form) forms.push_back(form);
        return form;
    }
    static PWSObject *item(PWSObject *form, const std::string &sid) {
        return UFLDereference(form, ("P." + sid).c_str(), 0, UFL_SCOPE_ITEM);
    }
    static std::string option(PWSObject *form, const std::string &reference) {
        char *value = nullptr;
        if (UFLGetLiteralByRef(form, reference.c_str(), 0, &value) != 0 || !value) return "<none>";
        return value;
    }

    ScriptedHost host;
    std::vector<PWSObject *> forms;
};

}  // namespace dialogstest

#endif
