// The user's guide gives two recipes for signatures: a test certificate of one's own made
// with the openssl tool, and a signature checked with it.  This runs them as the guide
// prints them: the certificate they make signs a form through the engine, and the
// check passes on the bytes the guide names and fails on others.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "capisig_fixture.h"

namespace {

using cstest::CapisigTest;

constexpr uint32_t kGuideSignFilter = 0x20u;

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

std::string guide_written(PWSObject *form, PWSObject *subject, uint32_t flags) {
    char *text = nullptr;
    EXPECT_EQ(UFLWriteFormToString(form, &text, subject, flags), 0);
    std::string out = text ? text : "";
    cp_free(text);
    return out;
}

TEST_F(CapisigTest, TheGuidesCertificateSignsAndTheGuidesCheckAcceptsOnlyTheSignedText) {
    const std::string make = guide_recipe("test-certificate"), check = guide_recipe("verify-signature");
    ASSERT_FALSE(make.empty()) << "the guide's certificate recipe";
    ASSERT_FALSE(check.empty()) << "the guide's check";
    const std::filesystem::path home = root() / "guide-home", work = root() / "guide-work";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(work);
    std::string out;
    ASSERT_EQ(run_guide_recipe(make, work, home, &out), 0) << out;
    EXPECT_FALSE(std::filesystem::exists(work / "ann.key")) << "the key is left only in the store";

    // The engine finds the new certificate in the user's stores and signs with it.
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    PWSObject *form = UFLReadFormFromString(
        "<?xml version=\"1.0\"?>\r\n<XFDL version=\"4.1.0\">\r\n"
        "<page sid=\"P1\"><global sid=\"global\"><label>One</label></global>"
        "<field sid=\"name\"><value>Ann</value></field>"
        "<button sid=\"signit\"><type>signature</type><signature>sig1</signature>"
        "<signformat>application/x-xfdl; engine=\"CryptoAPI\"</signformat>"
        "<signitems content=\"array\"><ae>keep</ae><ae>field</ae></signitems>"
        "</button></page>\r\n</XFDL>\r\n",
        0);
    ASSERT_NE(form, nullptr);
    const int signedStatus =
        UFLCreateSignature(form, UFLDereference(form, "P1.signit", 0, 0x20000u), "CryptoAPI: Ann Example, ann@example.org");
    setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
    ASSERT_EQ(signedStatus, 0) << pwstest::last_record().message;

    // The files the guide names: the decoded mimedata and the text written for the signature.
    PWSObject *signature = UFLDereference(form, "P1.sig1", 0, 0x20000u);
    ASSERT_NE(signature, nullptr);
    // As a user finds it: the mimedata of the saved form.
    const std::string saved = guide_written(form, nullptr, 0);
    const size_t open = saved.find("<mimedata>"), close = saved.find("</mimedata>");
    ASSERT_NE(open, std::string::npos) << saved;
    ASSERT_NE(close, std::string::npos) << saved;
    const std::string mimedata = saved.substr(open + 10, close - open - 10);
    cstest::write_file(work / "signature.der", cstest::base64_decode(mimedata));
    const std::string signedText = guide_written(form, signature, kGuideSignFilter);
    cstest::write_file(work / "signed.txt", signedText);
    EXPECT_EQ(run_guide_recipe(check, work, home, &out), 0) << out;
    EXPECT_NE(out.find("Verification successful"), std::string::npos) << out;

    // The form file's own bytes are not what was signed.
    cstest::write_file(work / "signed.txt", saved);
    EXPECT_NE(run_guide_recipe(check, work, home, &out), 0) << out;
    FNDestroy(form);
}

}  // namespace
