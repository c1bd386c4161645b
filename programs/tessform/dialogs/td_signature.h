/*
 * td_signature.h - the signature dialogs: the viewer of one signature button's
 * signature (its state, signer and details; Sign, Advanced, Delete), the choice of a
 * signing identity, and the advanced information (the description and the exact text
 * signed, which can be saved).  The form library does the signing; these ask, show and
 * refresh.
 */
#ifndef TD_SIGNATURE_H
#define TD_SIGNATURE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tessform/dialogs/td_host.h"

struct PWSObject;
class wxWindow;

namespace tessform {

/* Control ids of the signature viewer. */
enum SignatureControlId : int {
    kSigDetails = 201,
    kSigSign = 202,
    kSigAdvanced = 203,
    kSigDelete = 204,
    kSigLine1 = 205,  // to 208
    kSigStatusValid = 210,
    kSigStatusInvalid = 211,
    kSigStatusUnverifiable = 212,  // "No Signature" in the text variant
    kSigStatusAbsent = 213,        // the picture variant only
    kSigChooseList = 216,
    kSigAdvancedText = 221,
    kSigAdvancedPlaintext = 222,
};

class TSignatureDialog;

/* The windows of the three dialogs; tests script them. */
class SignatureViews {
public:
    virtual ~SignatureViews() = default;
    /* Runs the signature viewer modally; its buttons call CmSign, CmAdvanced and CmDelete
     * and it shows what the dialog's fields say after each. */
    virtual void RunViewer(wxWindow *parent, TSignatureDialog &dialog) = 0;
    /* Runs the identity choice: the index selected when closed with OK, -1 otherwise. */
    virtual int ChooseSigner(wxWindow *parent, const std::vector<std::string> &identities) = 0;
    /* Runs the advanced information; a double click on the signed text calls
     * dialog.SaveSignedText(text). */
    virtual void RunAdvanced(wxWindow *parent, TSignatureDialog &dialog, const std::string &signatureText,
                             const std::string &signedText) = 0;
};

class TSignatureDialog {
public:
    /* The button's form object: its form node and item node. */
    TSignatureDialog(DialogHost &host, SignatureViews &views, PWSObject *form, PWSObject *button);
    ~TSignatureDialog();

    /* Opens the dialog: reads the signature and, when there is a text (even an empty
     * one), runs the viewer.  false when nothing was shown. */
    bool Run();

    /* Reads the button's signature: false when the button names none (no dialog). */
    bool ReadSignatureText(int16_t flag);
    /* Computes what the controls show from the text and the form. */
    void UpdateControls();
    void CmSign();
    void CmAdvanced();
    void CmDelete();
    /* The double click of the advanced dialog's signed text: saves text to a file. */
    void SaveSignedText(const std::string &text);

    bool IsInvalid() const { return result_ == kInvalid; }
    bool IsUnverifiable() const { return result_ == kUnverifiable; }
    bool IsOwnSignature();

    // ---- what the controls show (after UpdateControls) ----
    int status = kSigStatusAbsent;           // the one status control shown
    std::array<std::string, 4> lines;        // 205 to 208
    std::string details;                     // 201
    bool signEnabled = false, advancedEnabled = false, deleteEnabled = false;
    int focus = kSigSign;
    bool canSign = false;
    std::string text;                        // the signature's description, "" for none

    PWSObject *Form() const { return form_; }
    PWSObject *Button() const { return button_; }
    /* The signature item the button names, or none. */
    PWSObject *SignatureItem();

private:
    enum Verified { kNone = -1, kValid = 0, kInvalid = 1, kUnverifiable = 2 };
    DialogHost &host_;
    SignatureViews &views_;
    PWSObject *form_;
    PWSObject *button_;
    int result_ = kNone;
};

/* The names the data pools read as the standard streams, refused as file names. */
bool ReservedFileName(const std::string &path);

/* The installed views (the wx ones in the program); none without a window system. */
SignatureViews *InstalledSignatureViews();
void SetSignatureViews(SignatureViews *views);

/* What the form viewer calls when a signature button fires: runs the dialog over the
 * installed views.  false when no dialog was shown. */
bool OpenSignatureDialog(DialogHost &host, PWSObject *form, PWSObject *button);

}  // namespace tessform

#endif
