/*
 * td_signature.cpp - the signature dialogs' rules.
 *
 * Whether a signature is valid, invalid or unverifiable is the form library's
 * verification result, asked for at each reading; the description text is only shown
 * (a signer's name or an engine's description may hold any word).
 */
#include "tessform/dialogs/td_signature.h"

#include <cstring>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tu_file.h"
#include "ufl_node.h"

namespace tessform {

namespace {

// A plain pointer that nothing here deletes, so whoever installs the views must keep them alive
// while a dialog runs. While it is null, OpenSignatureDialog shows nothing and returns false.
SignatureViews *g_views = nullptr;

constexpr const char *kErrorCaption = "Error";
constexpr const char *kSignerMark = "Signer:   ";

// The text of option name of item, "" when it has none.
std::string option_text(PWSObject *item, const char *name) {
    char *value = nullptr;
    // A missing item, a failed lookup and an absent value all come back as "", so callers cannot
    // tell an option that is not there from an empty one.
    if (!item || UFLGetLiteralByRef(item, name, 0, &value) != 0 || !value) return "";
    return value;
}

// The blocks of a description, separated by empty lines.
std::vector<std::string> blocks_of(const std::string &text) {
    // The result has at least one entry: empty text gives a single empty block, and text ending in
    // a separator gives a trailing empty one.
    std::vector<std::string> out;
    size_t from = 0;
    for (;;) {
        const size_t at = text.find("\r\n\r\n", from);
        out.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        // Steps over the four separator characters. In "A\r\n\r\nB" the match is at 1, so the next
        // block starts at 5 and the result is "A", "B".
        from = at + 4;
    }
    return out;
}

}  // namespace

SignatureViews *InstalledSignatureViews() { return g_views; }
void SetSignatureViews(SignatureViews *views) { g_views = views; }

// The match is exact and case-sensitive, on the whole path or its last part: "/tmp/_STDOUT_" is
// reserved, "_STDOUT_.txt" is not.
bool ReservedFileName(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const char *name : {"_STDOUT_", "_STDERR_", "_STDIN_"})
        if (path == name || base == name) return true;
    return false;
}

TSignatureDialog::TSignatureDialog(DialogHost &host, SignatureViews &views, PWSObject *form, PWSObject *button)
    : host_(host), views_(views), form_(form), button_(button) {}

TSignatureDialog::~TSignatureDialog() = default;

// Resolved again at each call rather than kept, because signing and deleting change what the
// button's name leads to. Null means either no name or a name without an item.
PWSObject *TSignatureDialog::SignatureItem() {
    const std::string name = option_text(button_, "signature");
    if (name.empty()) return nullptr;
    return UFLDereference(button_, name.c_str(), 0, UFL_SCOPE_ITEM);
}

bool TSignatureDialog::Run() {
    // Can sign: the button's signformat names an engine that is there.
    const std::string format = option_text(button_, "signformat");
    int16_t available = -1, quality = PWX_MATCH_NONE;
    PWSObject *xfdl = nullptr;
    // The tests run in order and stop at the first failure, so xfdl is used only after a
    // successful lookup. Since available starts at -1, an engine counts as present only when the
    // library sets it to 0.
    canSign = !format.empty() &&
              PWXLookupInterface(PWSGetGlobalPWX(), PWS_IFACE_XFDL, PWS_VERSION_1_0, 0, nullptr, 0, &quality, &xfdl) ==
                  0 &&
              xfdl && UFLDigitalSignatureEngineAvailableByObject(xfdl, format.c_str(), nullptr, &available) == 0 &&
              available == 0;
    // With -1, only a message of -1 is reported as an error. The readings after signing and
    // deleting pass 0, where any nonzero message is: a message of 2 is silent here but raises the
    // box there.
    if (!ReadSignatureText(-1)) return false;
    UpdateControls();
    views_.RunViewer(host_.Parent(), *this);
    return true;
}

// Returns false only when the button names no signature. A name whose item does not exist yet
// gives true with empty text, which is how the viewer opens on an unsigned button.
bool TSignatureDialog::ReadSignatureText(int16_t flag) {
    result_ = kNone;
    if (option_text(button_, "signature").empty()) return false;
    PWSObject *signature = SignatureItem();
    if (!signature) {
        text.clear();
        return true;
    }
    BusyScope busy(host_);
    int16_t message = 0;
    char *description = nullptr;
    const int16_t s = UFLGetSignatureDemographics(form_, signature, flag, &message, &description);
    if (s != 0 || message == -1 || (message != 0 && flag == 0))
        host_.Message(kErrorCaption, "Error getting signature demographics", pwgui::Buttons::Ok, pwgui::Icon::Error);
    // A missing description still needs nonempty text, because UpdateControls takes empty text to
    // mean that there is no signature.
    text = description ? description : "INVALID";
    cp_free(description);
    // The state shown is the library's verification result (the reading above made it).
    char *signer = nullptr;
    // Starts as invalid, so a result the library leaves unset is not shown as valid. Below, any
    // code other than valid or unverifiable also becomes invalid.
    int32_t result = kInvalid;
    int16_t verifyMessage = 0;
    if (UFLVerifySignatureAndLock(form_, signature, &signer, -1, -1, &result, &verifyMessage) == 0)
        result_ = result == kValid ? kValid : result == kUnverifiable ? kUnverifiable : kInvalid;
    else
        result_ = kInvalid;
    cp_free(signer);
    return true;
}

void TSignatureDialog::UpdateControls() {
    lines = {};
    details.clear();
    if (!text.empty()) {
        status = IsInvalid() ? kSigStatusInvalid : IsUnverifiable() ? kSigStatusUnverifiable : kSigStatusValid;
        const std::vector<std::string> parts = blocks_of(text);
        // Block 0 is left out of the controls. With seven blocks, 1 to 4 fill the four lines, and
        // 5 and 6 go to the details with the empty line between them put back.
        size_t i = 1;
        for (size_t line = 0; line < lines.size() && i < parts.size(); ++line, ++i) lines[line] = parts[i];
        for (bool first = true; i < parts.size(); ++i, first = false) {
            if (!first) details += "\r\n\r\n";
            details += parts[i];
        }
    } else {
        status = kSigStatusAbsent;
    }
    const bool modifiable = host_.FormModifiable();
    // The lock count is judged differently in the two states: a count of 1 still lets an existing
    // signature be deleted but already prevents a new one, and 2 prevents both.
    const int16_t locks = UFLGetSigLockCount(button_);
    if (!text.empty()) {
        signEnabled = false;
        advancedEnabled = true;
        deleteEnabled = modifiable && locks < 2;
        focus = kSigAdvanced;
    } else {
        signEnabled = canSign && locks == 0 && modifiable;
        advancedEnabled = false;
        deleteEnabled = false;
        focus = kSigSign;
    }
}

void TSignatureDialog::CmSign() {
    host_.RereadPreferences();
    const std::string filter = host_.CertFilter();
    char **identities = nullptr;
    int32_t count = 0;
    // Success with an empty list is handled like a failure, so identities[0] exists for the rest
    // of the method.
    if (UFLGetIdentityList(button_, filter.c_str(), &identities, &count) != 0 || !identities || count <= 0) {
        cp_freelist(&identities, count);
        host_.Message(kErrorCaption,
                      "The specified CSP doesn't contain any unexpired digital signature certificates matching your "
                      "certificate filter (see Advanced Preferences).",
                      pwgui::Buttons::Ok, pwgui::Icon::Error);
        return;
    }
    host_.MarkFormModified();
    if (count > 1) {
        std::vector<std::string> list(identities, identities + count);
        const int chosen = views_.ChooseSigner(host_.Parent(), list);
        // Only OK with another entry moves it to the front.
        if (chosen > 0 && chosen < count) std::swap(identities[0], identities[chosen]);
    }
    int16_t s;
    {
        // The inner scope restores the cursor before an error box can appear. The list is freed
        // only after this block, since the library reads identities[0] in it.
        BusyScope busy(host_);
        s = UFLCreateSignature(form_, button_, identities[0]);
    }
    cp_freelist(&identities, count);
    if (s != 0) {
        host_.Message(kErrorCaption, "Error creating digital signature", pwgui::Buttons::Ok, pwgui::Icon::Error);
        return;
    }
    // The text and result must be read before UpdateControls, which derives the status, lines and
    // buttons from them.
    ReadSignatureText(0);
    UpdateControls();
}

void TSignatureDialog::CmAdvanced() {
    PWSObject *signature = SignatureItem();
    if (!signature) return;
    char *signedText = nullptr;
    // The text the signature covers: the form written through its sign filter.
    constexpr uint32_t kSignedText = 96;
    if (UFLWriteFormToString(form_, &signedText, signature, kSignedText) != 0) {
        cp_free(signedText);
        return;
    }
    // Copied so that the library's buffer can be freed before the modal window runs.
    const std::string covered = signedText ? signedText : "";
    cp_free(signedText);
    views_.RunAdvanced(host_.Parent(), *this, text, covered);
}

void TSignatureDialog::SaveSignedText(const std::string &shown) {
    FileChoice choice;
    choice.save = true;
    choice.title = "SAVE SIGNATURE PLAINTEXT: Specify Filename";
    choice.filters = {{"Text Files (*.txt)", "*.txt"}, {"Form Files (*.frm)", "*.frm"}, {"All Files (*.*)", "*.*"}};
    choice.defaultExtension = "txt";
    // A reserved or refused name opens the chooser again. Cancelling, a chooser failure and a
    // write attempt, successful or not, each end the loop.
    for (;;) {
        std::string path;
        const ChoiceResult r = host_.ChooseFile(nullptr, choice, &path);
        if (r == ChoiceResult::Cancelled) return;
        if (r == ChoiceResult::Failed) {
            host_.Message(kErrorCaption, "Failed to execute dialog", pwgui::Buttons::Ok, pwgui::Icon::Error);
            return;
        }
        if (ReservedFileName(path)) {
            host_.Box(path, "This filename is not allowed", pwgui::Buttons::Ok, pwgui::Icon::Error);
            continue;
        }
        if (host_.FileNameStatus(path, 1, "SAVE SIGNATURE PLAINTEXT") != 0) continue;
        if (TUSaveFile(path.c_str(), shown.data(), static_cast<int32_t>(shown.size()), nullptr) != 0)
            host_.Message(kErrorCaption, "The signed text could not be written to " + path, pwgui::Buttons::Ok,
                          pwgui::Icon::Error);
        return;
    }
}

bool TSignatureDialog::IsOwnSignature() {
    const size_t at = text.find(kSignerMark);
    if (at == std::string::npos || !canSign) return false;
    // The signer runs from behind the mark to the next carriage return, or to the end of the text.
    // "Signer:   X\r\n" gives "X".
    const size_t from = at + std::strlen(kSignerMark);
    const size_t end = text.find('\r', from);
    const std::string signer = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    int16_t exists = -1;
    // Here 0 means that the signer exists; the starting -1 makes an unset answer count as not
    // found.
    if (UFLDoesSignerExist(button_, signer.c_str(), &exists) != 0 || exists != 0) return false;
    const std::string filter = host_.CertFilter();
    // An empty filter accepts any signer found; otherwise the filter must occur somewhere in the
    // signer's text, with matching case.
    return filter.empty() || signer.find(filter) != std::string::npos;
}

void TSignatureDialog::CmDelete() {
    // Must come before IsOwnSignature, whose answer depends on the certificate filter preference.
    host_.RereadPreferences();
    // Invalidity is tested first, so at most one question is asked. A signature that is not
    // invalid and is the user's own is deleted without asking.
    if (IsInvalid()) {
        if (host_.Message("SIGNATURE INVALID", "This signature is invalid.  Are you sure you want to delete it?",
                          pwgui::Buttons::YesNo, pwgui::Icon::Question) != pwgui::Answer::Yes)
            return;
    } else if (!IsOwnSignature()) {
        if (host_.Message("SIGNATURE NOT YOURS", "This signature isn't yours.  Are you sure you want to delete it?",
                          pwgui::Buttons::YesNo, pwgui::Icon::Question) != pwgui::Answer::Yes)
            return;
    }
    PWSObject *signature = SignatureItem();
    if (!signature) return;
    host_.MarkFormModified();
    if (UFLDeleteSignature(form_, signature) != 0) {
        host_.Message(kErrorCaption, "Unable to correctly delete signature", pwgui::Buttons::Ok, pwgui::Icon::Error);
        return;
    }
    ReadSignatureText(0);
    UpdateControls();
}

bool OpenSignatureDialog(DialogHost &host, PWSObject *form, PWSObject *button) {
    if (!g_views) return false;
    // The dialog can live on the stack because RunViewer is modal and returns before the object is
    // destroyed.
    TSignatureDialog dialog(host, *g_views, form, button);
    return dialog.Run();
}

}  // namespace tessform
