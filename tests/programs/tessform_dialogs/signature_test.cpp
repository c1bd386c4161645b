// The signature dialogs over real forms signed by the engine "CryptoAPI": when the
// viewer opens, what it shows in each state, the enabling of Sign, Advanced and Delete,
// signing through the identities (with the choice dialog), deleting with its
// questions, and saving the signed text.
#include <functional>

#include "dialogs_fixture.h"
#include "tessform/dialogs/td_signature.h"

namespace {

using tessform::TSignatureDialog;

// Stands in for the viewer, the choice of a signer and the advanced view. Its steps call the
// dialog's commands directly, whatever the state of the matching button, so the enabling of
// buttons is checked separately through the dialog's flags.
class ScriptedSignatureViews : public tessform::SignatureViews {
public:
    void RunViewer(wxWindow *, TSignatureDialog &dialog) override {
        ++viewerRuns;
        for (auto &step : steps) step(dialog);
    }
    // The result is an index into identities, and -1 stands for the close box, which the dialog
    // takes as the first entry and not as a refusal to sign.
    int ChooseSigner(wxWindow *, const std::vector<std::string> &identities) override {
        offered = identities;
        return chosen;
    }
    void RunAdvanced(wxWindow *, TSignatureDialog &dialog, const std::string &signatureText,
                     const std::string &signedText) override {
        advancedText = signatureText;
        advancedSigned = signedText;
        if (onAdvanced) onAdvanced(dialog, signedText);
    }
    std::vector<std::function<void(TSignatureDialog &)>> steps;
    std::function<void(TSignatureDialog &, const std::string &)> onAdvanced;
    std::vector<std::string> offered;
    int chosen = -1;
    int viewerRuns = 0;
    std::string advancedText, advancedSigned;
};

class SignatureDialog : public dialogstest::DialogsTest {
protected:
    // The button only names sig1; no item of that name is written, so a form starts unsigned. Null
    // leaves the option out altogether. The signformat picks the engine whose certificates the
    // suite installed.
    static std::string button(const char *signature = "sig1") {
        std::string b = "<button sid=\"signit\"><type>signature</type>";
        if (signature) b += std::string("<signature>") + signature + "</signature>";
        return b + "<signformat>application/x-xfdl; engine=\"CryptoAPI\"</signformat></button>";
    }
    // The field gives the signed text a value the tests can look for, and one that can be altered
    // after signing: Ann becomes Eve in the test of a changed form.
    PWSObject *form_with_button(const char *signature = "sig1") {
        return read("<field sid=\"name\"><value>Ann</value></field>" + button(signature));
    }
    ScriptedSignatureViews views;
};

TEST_F(SignatureDialog, AButtonWithoutASignatureOptionOpensNothing) {
    PWSObject *form = form_with_button(nullptr);
    ASSERT_NE(form, nullptr);
    TSignatureDialog dialog(host, views, form, item(form, "signit"));
    EXPECT_FALSE(dialog.Run());
    EXPECT_EQ(views.viewerRuns, 0);
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(SignatureDialog, AMissingSignatureItemShowsTheStateWithoutSignature) {
    PWSObject *form = form_with_button();
    ASSERT_NE(form, nullptr);
    TSignatureDialog dialog(host, views, form, item(form, "signit"));
    EXPECT_TRUE(dialog.Run());
    EXPECT_EQ(views.viewerRuns, 1);
    EXPECT_TRUE(dialog.canSign);
    EXPECT_EQ(dialog.text, "");
    EXPECT_EQ(dialog.status, tessform::kSigStatusAbsent);
    EXPECT_TRUE(dialog.signEnabled);
    EXPECT_FALSE(dialog.advancedEnabled);
    EXPECT_FALSE(dialog.deleteEnabled);
    EXPECT_EQ(dialog.focus, tessform::kSigSign);
    EXPECT_EQ(dialog.lines, (std::array<std::string, 4>{}));
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(SignatureDialog, TwoIdentitiesAndTheChoiceClosedSignWithTheFirst) {
    PWSObject *form = form_with_button();
    ASSERT_NE(form, nullptr);
    views.chosen = -1;  // the close box
    views.steps = {[](TSignatureDialog &d) { d.CmSign(); }};
    TSignatureDialog dialog(host, views, form, item(form, "signit"));
    ASSERT_TRUE(dialog.Run());
    // The identities carry the engine's name before the certificate's, in the order Ann, Bob; the
    // signer option written into the form holds the certificate's name alone.
    EXPECT_EQ(views.offered, (std::vector<std::string>{std::string("CryptoAPI: ") + dialogstest::kAnn,
                                                       std::string("CryptoAPI: ") + dialogstest::kBob}));
    EXPECT_EQ(option(form, "P.signit.signer"), dialogstest::kAnn);
    EXPECT_EQ(host.rereads, 1);
    // The exact number of reports is left open, but there must be at least one. The busy count
    // after it must be back at 0, each PushBusy matched by a PopBusy.
    EXPECT_GE(host.modified, 1);
    EXPECT_EQ(host.busy, 0);
    // Signed: valid, the signer's line, Sign off, Advanced on, Delete on (one lock, its own).
    EXPECT_EQ(dialog.status, tessform::kSigStatusValid);
    EXPECT_EQ(dialog.lines[0], std::string("Signer:   ") + dialogstest::kAnn);
    EXPECT_FALSE(dialog.signEnabled);
    EXPECT_TRUE(dialog.advancedEnabled);
    EXPECT_TRUE(dialog.deleteEnabled);
    EXPECT_EQ(dialog.focus, tessform::kSigAdvanced);
    EXPECT_EQ(UFLGetSigLockCount(item(form, "signit")), 1);
    // gtest evaluates the streamed part only when the check fails, and then shown has an entry, so
    // index 0 is not read from an empty vector.
    EXPECT_TRUE(host.shown.empty()) << host.shown[0].text;
}

TEST_F(SignatureDialog, TheChoiceDialogsSecondEntrySigns) {
    PWSObject *form = form_with_button();
    ASSERT_NE(form, nullptr);
    // Index 1 is Bob, which tells this test apart from the one before: a dialog that ignored the
    // choice would sign as Ann.
    views.chosen = 1;
    views.steps = {[](TSignatureDialog &d) { d.CmSign(); }};
    TSignatureDialog dialog(host, views, form, item(form, "signit"));
    ASSERT_TRUE(dialog.Run());
    ASSERT_EQ(views.offered.size(), 2u);
    EXPECT_EQ(option(form, "P.signit.signer"), dialogstest::kBob);
}

TEST_F(SignatureDialog, NoCertificateMatchingTheFilterIsSaidAndNothingSigns) {
    PWSObject *form = form_with_button();
    ASSERT_NE(form, nullptr);
    // The host hands this to the dialog as the user's certificate filter. Neither Ann's nor Bob's
    // name contains it, so no identity is left to offer and the form stays unmarked.
    host.certFilter = "Nobody Such";
    views.steps = {[](TSignatureDialog &d) { d.CmSign(); }};
    TSignatureDialog dialog(host, views, form, item(form, "signit"));
    ASSERT_TRUE(dialog.Run());
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].caption, "Error");
    EXPECT_EQ(host.shown[0].text,
              "The specified CSP doesn't contain any unexpired digital signature certificates matching your "
              "certificate filter (see Advanced Preferences).");
    EXPECT_EQ(host.modified, 0);
    EXPECT_EQ(dialog.text, "");
}

TEST_F(SignatureDialog, ALockAndModifiableTableDecidesSignAndDelete) {
    PWSObject *form = form_with_button();
    ASSERT_NE(form, nullptr);
    // Without a signature Sign needs no lock and a modifiable form; with one, Delete needs
    // fewer than two locks and a modifiable form.  Locks are counted by the form library:
    // they are set here on the button as a second signature would.
    struct Case {
        bool signedAlready;
        int locks;
        bool modifiable, sign, remove;
    };
    // Fields in order: signed, locks, modifiable, then the expected Sign and Delete. For example,
    // signed with one lock on a modifiable form gives Sign off and Delete on, as the one lock is
    // the signature's own; a second lock turns Delete off.
    const std::vector<Case> cases = {
        {false, 0, true, true, false},  {false, 0, false, false, false}, {false, 1, true, false, false},
        {false, 2, true, false, false}, {true, 1, true, false, true},    {true, 1, false, false, false},
        {true, 2, true, false, false},  {true, 2, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.signedAlready) + " locks " + std::to_string(c.locks) + " modifiable " +
                     std::to_string(c.modifiable));
        PWSObject *f = form_with_button();
        ASSERT_NE(f, nullptr);
        PWSObject *b = item(f, "signit");
        TSignatureDialog dialog(host, views, f, b);
        // Run() is not called here, so the test sets up the state for UpdateControls itself:
        // canSign by hand, and the text either read from a real signature or emptied.
        dialog.canSign = true;
        if (c.signedAlready) {
            ASSERT_EQ(UFLCreateSignature(f, b, dialogstest::kAnn), 0);
            ASSERT_TRUE(dialog.ReadSignatureText(-1));
        } else {
            dialog.text.clear();
        }
        // The call takes a difference, not a total. A signed button already has its own lock, so
        // reaching 2 adds 1; an unsigned one adds 2, and a button already at the wanted count gets
        // 0.
        FNChangeSigLock(b, static_cast<int16_t>(c.locks - UFLGetSigLockCount(b)));
        ASSERT_EQ(UFLGetSigLockCount(b), c.locks);
        host.modifiable = c.modifiable;
        dialog.UpdateControls();
        EXPECT_EQ(dialog.signEnabled, c.sign);
        EXPECT_EQ(dialog.deleteEnabled, c.remove);
        EXPECT_EQ(dialog.advancedEnabled, c.signedAlready);
    }
}

TEST_F(SignatureDialog, DeletingYourOwnSignatureAsksNothing) {
    PWSObject *form = form_with_button();
    ASSERT_NE(form, nullptr);
    // Signing goes straight to the form library and past the host, so the deletion is the only
    // change the host can count. With no filter set, the signature counts as the user's own.
    ASSERT_EQ(UFLCreateSignature(form, item(form, "signit"), dialogstest::kAnn), 0);
    views.steps = {[](TSignatureDialog &d) { d.CmDelete(); }};
    TSignatureDialog dialog(host, views, form, item(form, "signit"));
    ASSERT_TRUE(dialog.Run());
    EXPECT_TRUE(host.shown.empty()) << host.shown[0].text;
    EXPECT_EQ(dialog.text, "");
    EXPECT_EQ(dialog.status, tessform::kSigStatusAbsent);
    EXPECT_EQ(UFLGetSigLockCount(item(form, "signit")), 0);
    EXPECT_EQ(host.modified, 1);
}

TEST_F(SignatureDialog, ASignatureThatIsNotYoursIsDeletedOnlyAfterYes) {
    PWSObject *form = form_with_button();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(UFLCreateSignature(form, item(form, "signit"), dialogstest::kAnn), 0);
    // A filter the signer's name does not contain: not the user's.
    host.certFilter = "Bob";
    host.answers = {pwgui::Answer::No, pwgui::Answer::Yes};
    // The same command twice: the first is answered No and must keep the signature, or the second
    // would have nothing to ask about and shown would hold one entry.
    views.steps = {[](TSignatureDialog &d) { d.CmDelete(); }, [](TSignatureDialog &d) { d.CmDelete(); }};
    TSignatureDialog dialog(host, views, form, item(form, "signit"));
    ASSERT_TRUE(dialog.Run());
    ASSERT_EQ(host.shown.size(), 2u);
    EXPECT_EQ(host.shown[0].caption, "SIGNATURE NOT YOURS");
    EXPECT_EQ(host.shown[0].text, "This signature isn't yours.  Are you sure you want to delete it?");
    EXPECT_EQ(host.shown[0].buttons, pwgui::Buttons::YesNo);
    EXPECT_EQ(dialog.text, "");
    EXPECT_EQ(host.modified, 1);
    // A filter the name contains makes it the user's own.
    PWSObject *again = form_with_button();
    ASSERT_EQ(UFLCreateSignature(again, item(again, "signit"), dialogstest::kAnn), 0);
    host.shown.clear();
    // The signer's name, as in kAnn, contains this filter, so the deletion goes through unasked,
    // whereas Bob led to the question.
    host.certFilter = "Ann";
    TSignatureDialog own(host, views, again, item(again, "signit"));
    views.steps = {[](TSignatureDialog &d) { d.CmDelete(); }};
    ASSERT_TRUE(own.Run());
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(own.text, "");
}

TEST_F(SignatureDialog, AChangedSignedFormShowsInvalidAndAsksBeforeDeleting) {
    PWSObject *form = form_with_button();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(UFLCreateSignature(form, item(form, "signit"), dialogstest::kAnn), 0);
    char *written = nullptr;
    ASSERT_EQ(UFLWriteFormToString(form, &written, nullptr, 0), 0);
    std::string text = written;
    cp_free(written);
    const size_t at = text.find("<value>Ann</value>");
    ASSERT_NE(at, std::string::npos);
    // 18 is the length of the whole element: 7 characters for the opening tag, 3 for Ann and 8 for
    // the closing one. Eve is as long as Ann, so nothing else in the text moves.
    text.replace(at, 18, "<value>Eve</value>");
    PWSObject *changed = UFLReadFormFromString(text.c_str(), 0);
    ASSERT_NE(changed, nullptr);
    // This form was not made by read(), so it has to be put in forms by hand for TearDown to
    // destroy it.
    forms.push_back(changed);
    host.answers = {pwgui::Answer::No};
    views.steps = {[](TSignatureDialog &d) { d.CmDelete(); }};
    TSignatureDialog dialog(host, views, changed, item(changed, "signit"));
    ASSERT_TRUE(dialog.Run());
    EXPECT_EQ(dialog.status, tessform::kSigStatusInvalid);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].caption, "SIGNATURE INVALID");
    EXPECT_EQ(host.shown[0].text, "This signature is invalid.  Are you sure you want to delete it?");
    EXPECT_NE(dialog.text, "");  // No: kept
}

TEST_F(SignatureDialog, TheSignedTextIsShownAndSavedButNotUnderAStreamName) {
    PWSObject *form = form_with_button();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(UFLCreateSignature(form, item(form, "signit"), dialogstest::kAnn), 0);
    const std::string target = (root() / "plain.txt").string();
    // The chooser's answers in order: the refused name first, then a real file. Saving must ask
    // again by itself, because the test calls SaveSignedText only once.
    host.paths = {"_STDOUT_", target};
    views.steps = {[](TSignatureDialog &d) { d.CmAdvanced(); }};
    views.onAdvanced = [](TSignatureDialog &d, const std::string &signedText) { d.SaveSignedText(signedText); };
    TSignatureDialog dialog(host, views, form, item(form, "signit"));
    ASSERT_TRUE(dialog.Run());
    EXPECT_EQ(views.advancedText, dialog.text);
    EXPECT_NE(views.advancedSigned.find("<value>Ann</value>"), std::string::npos) << views.advancedSigned;
    // The stream name is refused with its own caption and the chooser comes back.
    ASSERT_EQ(host.choices.size(), 2u);
    EXPECT_EQ(host.choices[0].title, "SAVE SIGNATURE PLAINTEXT: Specify Filename");
    EXPECT_TRUE(host.choices[0].save);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].caption, "_STDOUT_");
    EXPECT_EQ(host.shown[0].text, "This filename is not allowed");
    // Only the real file was passed to FileNameStatus, so the stream name is turned away before
    // that check.
    EXPECT_EQ(host.checked, (std::vector<std::string>{"1 SAVE SIGNATURE PLAINTEXT " + target}));
    EXPECT_EQ(dialogstest::read_file(target), views.advancedSigned);
}

}  // namespace
