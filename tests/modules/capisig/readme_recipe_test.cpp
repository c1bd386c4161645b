// The user's guide gives recipes for signatures: a test certificate of one's own made
// with the openssl tool, the example program built against the stage, which writes what
// a signature signs and the signature itself, and the check of the two with openssl.
// This runs them as the guide prints them: the certificate they make signs a form
// through the engine, the program reads the signed form without a word on standard
// error, and the check passes on the text the program wrote and fails on the form's
// own bytes.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "capisig_fixture.h"
#include "pws_display.h"
#include "../../support/pws_test_records.h"
#include "tess_err.h"

namespace {

using cstest::CapisigTest;

// The fenced block that follows "<!-- recipe: NAME -->" in the guide.
std::string guide_recipe(const std::string &name) {
    std::ifstream in(PWS_USER_GUIDE);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str(), mark = "<!-- recipe: " + name + " -->";
    size_t at = text.find(mark);
    if (at == std::string::npos) return "";
    at = text.find("```", at);
    if (at == std::string::npos) return "";
    at = text.find('\n', at) + 1;
    const size_t end = text.find("\n```", at);
    return end == std::string::npos ? "" : text.substr(at, end - at + 1);
}

// Runs a recipe with bash in a folder, as a user would paste it; answers its exit status.
int run_guide_recipe(const std::string &body, const std::filesystem::path &dir, const std::filesystem::path &home,
               std::string *out) {
    const std::filesystem::path script = dir / "recipe.sh";
    cstest::write_file(script, "set -eu\ncd '" + dir.string() + "'\n" + body, 0700);
    int exit = -1;
    *out = pwstest::run_program({"env", "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                 "bash", script.string()},
                                &exit);
    return exit;
}

// The guide names the stage of the build folder build/; the suite's own stage takes its
// place (a build in another folder runs the same recipe).
std::string staged(std::string recipe) {
    const std::string printed = "build/stage", top = "$PWD/", ours = PWS_STAGE_DIR;
    for (size_t at = recipe.find(printed); at != std::string::npos; at = recipe.find(printed, at)) {
        const size_t from = at >= top.size() && recipe.compare(at - top.size(), top.size(), top) == 0 ? at - top.size() : at;
        recipe.replace(from, at + printed.size() - from, ours);
        at = from + ours.size();
    }
    return recipe;
}

int g_shown = 0;

std::string guide_written(PWSObject *form, PWSObject *subject, uint32_t flags) {
    char *text = nullptr;
    EXPECT_EQ(UFLWriteFormToString(form, &text, subject, flags), 0);
    std::string out = text ? text : "";
    cp_free(text);
    return out;
}

// A form with a field and a signature button that signs it.
const char kGuideForm[] =
    "<?xml version=\"1.0\"?>\r\n<XFDL version=\"4.1.0\">\r\n"
    "<page sid=\"P1\"><global sid=\"global\"><label>One</label></global>"
    "<field sid=\"name\"><value>Ann</value></field>"
    "<button sid=\"signit\"><type>signature</type><signature>sig1</signature>"
    "<signformat>application/x-xfdl; engine=\"CryptoAPI\"</signformat>"
    "<signitems content=\"array\"><ae>keep</ae><ae>field</ae></signitems>"
    "</button></page>\r\n</XFDL>\r\n";

// The form signed by the engine as signer, as a user saves it ("" after a failure); the
// text written for its signature in *signedText.
std::string signed_and_saved(const std::string &signer, std::string *signedText = nullptr) {
    PWSObject *form = UFLReadFormFromString(kGuideForm, 0);
    EXPECT_NE(form, nullptr);
    if (!form) return "";
    const int status = UFLCreateSignature(form, UFLDereference(form, "P1.signit", 0, 0x20000u), signer.c_str());
    EXPECT_EQ(status, 0) << pwstest::last_record().message;
    PWSObject *signature = UFLDereference(form, "P1.sig1", 0, UFL_SCOPE_ITEM);
    EXPECT_NE(signature, nullptr);
    const std::string saved = status == 0 && signature ? guide_written(form, nullptr, 0) : "";
    if (signedText && signature) *signedText = guide_written(form, signature, UFL_WRITE_SIGNED_TEXT);
    FNDestroy(form);
    return saved;
}

TEST_F(CapisigTest, TheGuidesProgramWritesWhatTheGuidesCheckAcceptsAndTheFormFileIsRefused) {
#ifdef PWS_TEST_SANITIZED
    GTEST_SKIP() << "the kit of a sanitizer build links only with the sanitizer's runtime";
#endif
    const std::string make = guide_recipe("test-certificate"), build = guide_recipe("build-program"),
                      write = guide_recipe("signed-text"), check = guide_recipe("verify-signature");
    ASSERT_FALSE(make.empty()) << "the guide's certificate recipe";
    ASSERT_FALSE(build.empty()) << "the guide's command that builds the example";
    ASSERT_FALSE(write.empty()) << "the guide's run of the example";
    ASSERT_FALSE(check.empty()) << "the guide's check";
    for (const std::string *recipe : {&build, &write})
        ASSERT_NE(recipe->find("build/stage"), std::string::npos) << *recipe;
    const std::filesystem::path home = root() / "guide-home", work = root() / "guide-work";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(work);
    // The recipes run in the repository's top folder: its examples are all they read there.
    ASSERT_EQ(symlink(PWS_EXAMPLES_DIR, (work / "examples").c_str()), 0);
    std::string out;
    ASSERT_EQ(run_guide_recipe(make, work, home, &out), 0) << out;
    EXPECT_FALSE(std::filesystem::exists(work / "ann.key")) << "the key is left only in the store";
    ASSERT_EQ(run_guide_recipe(staged(build), work, home, &out), 0) << out;
    ASSERT_TRUE(std::filesystem::exists(work / "signed_text")) << out;

    // The engine finds the new certificate in the user's stores and signs with it.
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    std::string signedText;
    const std::string saved = signed_and_saved("CryptoAPI: Ann Example, ann@example.org", &signedText);
    setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
    ASSERT_FALSE(saved.empty());

    // The form as a user keeps it, in the file the guide names; the program writes the
    // signed text (what the library gives for the signature) and says nothing more.
    cstest::write_file(work / "signed.xfdl", saved);
    EXPECT_EQ(run_guide_recipe(staged(write), work, home, &out), 0) << out;
    EXPECT_EQ(out, "") << "standard error of a good run";
    EXPECT_EQ(cstest::read_file(work / "signed.txt"), signedText);
    EXPECT_EQ(run_guide_recipe(check, work, home, &out), 0) << out;
    EXPECT_NE(out.find("Verification successful"), std::string::npos) << out;

    // The form file's own bytes are not what was signed.
    cstest::write_file(work / "signed.txt", saved);
    EXPECT_NE(run_guide_recipe(check, work, home, &out), 0) << out;
}

// A signer's certificate whose revocation list is nowhere is a note: kept in the error
// history, where the exported error functions read it, and never shown unasked.
TEST_F(CapisigTest, AnUncheckedRevocationIsATraceNotAMessage) {
    const std::string saved = signed_and_saved(std::string("CryptoAPI: ") + cstest::kAnn);
    ASSERT_FALSE(saved.empty());

    g_shown = 0;
    PWSSetDisplayHook([](void *, const char *, const char *, uint32_t) { return ++g_shown, int32_t{PWS_IDOK}; },
                      nullptr);
    TEClearError(theGlobalSystem);
    PWSObject *form = UFLReadFormFromString(saved.c_str(), 0);
    PWSSetDisplayHook(nullptr, nullptr);
    ASSERT_NE(form, nullptr);
    // A program that only reads the form is shown nothing; one that follows the check finds
    // the trace in the debug record.
    EXPECT_EQ(g_shown, 0);
    EXPECT_EQ(pwstest::last_record(TE_DEBUG).message, PWS_MSG_CAPI_REVOCATION_UNKNOWN);
    FNDestroy(form);
}

}  // namespace
