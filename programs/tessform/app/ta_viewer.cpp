/*
 * ta_viewer.cpp - the bookkeeping every viewer window shares: titles and captions,
 * the set-up hourglass, requests submitted and still outstanding, a close that
 * waits for them, the help mode and the display of request errors.
 */
#include <cstdio>

#include "tessform/app/ta_app.h"
#include "tessform/app/ta_container.h"
#include "tessform/app/ta_control_panel.h"
#include "tessform/app/ta_request.h"
#include "tessform/app/ta_viewer.h"
#include "ta_ids.h"

namespace tessform {

namespace {
// Null while no program object exists, so callers test the result before use.
TClientCursor *cursor() {
    TTesselFormApp *app = TheApp();
    return app ? &app->Cursor() : nullptr;
}
TControlPanelWindow *panel() {
    TTesselFormApp *app = TheApp();
    return app ? app->Panel() : nullptr;
}
}  // namespace

// The wait pushed here is matched by one PopWait, in SetupWindow or, for a viewer that never got
// that far, in the destructor; hourglassHeld, true from the start, records that it is still owed.
TTesselViewer::TTesselViewer(const char *title_, void *creationValue_)
    : title(title_ ? title_ : ""), creationValue(creationValue_) {
    if (TClientCursor *c = cursor()) c->PushWait();
    helpMode = 0;
    pendingClose = kNoPendingClose;
}

TTesselViewer::~TTesselViewer() {
    closeState = kViewerDestroyed;
    if (hourglassHeld) {
        hourglassHeld = false;
        if (TClientCursor *c = cursor()) c->PopWait();
    }
    // A viewer that goes without Close() must not stay listed.
    TControlPanelWindow *p = panel();
    if (TTesselFormApp *app = TheApp())
        if (app->Container()) app->Container()->RemoveViewer(this);
    // The control panel is a viewer too. When it is the one being destroyed, its derived part is
    // already gone here, so it must not be called.
    if (p && p != this) {
        p->RemoveViewer(this);
        // Requests of a viewer that is gone have nobody to report to.
        TRequestList &requests = p->Requests();
        // Runs from the end because Remove shifts the later entries down; going upwards would skip
        // the one after each removal.
        for (int i = requests.Count() - 1; i >= 0; --i)
            if (requests.At(i)->viewer == this) requests.Remove(i);
    }
}

void TTesselViewer::PreferencesChanged() {}
int TTesselViewer::HasVisibleContent() { return hasVisibleContent; }
bool TTesselViewer::IsModified() { return false; }

int TTesselViewer::SubmitRequest(TRequest &request) {
    TTesselFormApp *app = TheApp();
    // Only "application:" client programs are reached; direct network operation is off.
    if ((!app || app->Preferences().directNetworkDisabled) && request.key == 0) {
        request.errorCode = kErrNetworkDisabled;
        return -1;
    }
    // The panel gets the request with its viewer already set; the destructor finds a viewer's
    // requests by this pointer.
    request.viewer = this;
    request.viewerSerial = requestSerial;
    requestSerial = requestSerial == -1 ? 1 : requestSerial + 1;
    TControlPanelWindow *p = panel();
    // Counted before the panel sees the request, so a RequestDone arriving during the call finds
    // it included. A refusal takes the count back, but not below zero.
    ++outstanding;
    int answer = p ? p->SubmitRequest(request) : -1;
    if (answer < 0) {
        if (outstanding > 0) --outstanding;
        request.errorCode = kErrPostFailed;
        return -1;
    }
    return answer;
}

int TTesselViewer::RequestDone(TRequest &request) {
    if (outstanding > 0) --outstanding;
    TTesselFormApp *app = TheApp();
    if (request.status == kRequestFailed) {
        // Comes before any error is shown: the waiting close is given up and the window enabled
        // again first.
        RestoreAfterRequest();
        bool shown = false;
        if (!request.errorFile.empty() && app) {
            // Copied because errorFile is cleared before OpenForm uses the name. With
            // deleteErrorFile set the flags are 1 | 4 = 5.
            const std::string file = request.errorFile;
            const int32_t flags = kOpenErrorForm | (request.deleteErrorFile ? kOpenDeleteFile : 0);
            // The error form takes the file over.
            request.errorFile.clear();
            shown = app->OpenForm(file.c_str(), request.display.c_str(), flags) == 0;
        }
        // Also reached when the error form could not be opened, so the failure is still reported.
        if (!shown) ShowRequestError(request.display.c_str(), request.errorCode, request.stage);
    } else if (request.status == kRequestCancelled && restoreAfterCancel) {
        RestoreAfterRequest();
    }
    return 1;
}

int TTesselViewer::ReadyToClose() {
    // Marks the close as waiting even when the answer is 1; a stronger pending mode set earlier is
    // kept.
    if (pendingClose == kNoPendingClose) pendingClose = kCloseWaits;
    TTesselFormApp *app = TheApp();
    const bool printing = app && app->printJobViewer == this;
    if (outstanding == 0 && !printing) return 1;
    // A false hideWhileWaiting spares the window for one call only, since it is set back to true
    // below.
    if (hideWhileWaiting) {
        if (app) app->Host()->MinimizeFrame();
        EnableViewerWindow(false);
    }
    hideWhileWaiting = true;
    return 0;
}

int TTesselViewer::CloseViewer(int mode) {
    if (closeState < kViewerOpen) return -1;
    closeState = kCloseAsked;
    if (mode < 1 || !CanClose()) return -1;
    if (ReadyToClose() == 1) {
        // Close may delete this object through DestroyViewerWindow, so no member is used
        // afterwards. The viewer has left the lists by then, and focus goes to another one.
        Close();
        TTesselFormApp *app = TheApp();
        if (app) {
            TTesselViewer *next = app->MostRecentViewer();
            if (next) app->Host()->FocusViewer(next);
        }
    } else if (mode == 1) {
        // Replaces the waiting mark ReadyToClose left; modes above 1 keep that mark.
        pendingClose = kCloseWhenRequestsEnd;
    }
    return 0;
}

int TTesselViewer::CloseIfIdle() {
    TTesselFormApp *app = TheApp();
    const bool printing = app && app->printJobViewer == this;
    // Any pending mode will do, but a running print job holds the close back just as an
    // outstanding request does. After an answer of 0 the caller must not touch the viewer, which
    // may be deleted.
    if (pendingClose != kNoPendingClose && outstanding == 0 && !printing) {
        Close();
        return 0;
    }
    return 1;
}

void TTesselViewer::FinishPendingClose() {
    if (closeState > kViewerOpen) Close();
}

void TTesselViewer::RestoreAfterRequest() {
    if (pendingClose < kCloseWaits) return;
    pendingClose = kNoPendingClose;
    EnableViewerWindow(true);
    // The frame is brought back only when the program is not embedded, the viewer's own window in
    // either case.
    if (hideWhileWaiting && HasVisibleContent()) {
        TTesselFormApp *app = TheApp();
        if (app && !app->embedded) app->Host()->RestoreFrame();
        RestoreViewerWindow();
    }
}

// Help mode shows in the pointer: the help cursor while it lasts.
void TTesselViewer::SetHelpMode(int mode) {
    helpMode = mode;
    if (TClientCursor *c = cursor()) {
        c->SetMode(mode);
        c->Apply();
    }
}
void TTesselViewer::ClearHelpMode() {
    helpMode = 0;
    if (TClientCursor *c = cursor()) {
        c->SetMode(0);
        c->Apply();
    }
}
int TTesselViewer::GetHelpMode() { return helpMode; }

void TTesselViewer::SetTitles(const char *title_, const char *subtitle_) {
    title = title_ ? title_ : "";
    subtitle = subtitle_ ? subtitle_ : "";
    if (TControlPanelWindow *p = panel())
        p->UpdateViewer(this);
    else
        SetWindowCaption(TWindowList::CaptionOf(this));
}

std::string TTesselViewer::GetCaption() {
    TControlPanelWindow *p = panel();
    return p ? p->GetViewerCaption(this) : TWindowList::CaptionOf(this);
}

// Leaves both lists before the window goes, so neither keeps a pointer to a deleted viewer.
// DestroyViewerWindow has to stay last, as it may delete this object.
void TTesselViewer::Close() {
    if (TControlPanelWindow *p = panel()) p->RemoveViewer(this);
    if (TTesselFormApp *app = TheApp())
        if (app->Container()) app->Container()->RemoveViewer(this);
    closeState = kCloseAsked;
    DestroyViewerWindow();
}

void TTesselViewer::ShowRequestError(const char *display, int32_t errorCode, int32_t stage) {
    std::string stageText;
    // Needs the stage messages numbered in sequence: stage 3 loads PWS_MSG_TA_STAGE_1 + 2. Codes 1
    // to 32 are looked up the same way from PWS_MSG_TA_ERR_CANCELLED, while 10001 to 11004 are
    // message numbers themselves.
    if (stage >= 1 && stage <= 9) stageText = LoadProgramText(PWS_MSG_TA_STAGE_1 + uint32_t(stage - 1));
    std::string errorText;
    if (errorCode >= 1 && errorCode <= 32)
        errorText = LoadProgramText(PWS_MSG_TA_ERR_CANCELLED + uint32_t(errorCode - 1));
    else if (errorCode >= 10001 && errorCode <= 11004)
        errorText = LoadProgramText(uint32_t(errorCode));
    // A code outside both ranges, such as 50, or one whose message is missing, is shown by its
    // number.
    if (errorText.empty() && errorCode != 0) errorText = FormatProgramText(PWS_MSG_TA_TCPIP_ERROR, int(errorCode));
    std::string message = display ? display : "";
    if (!errorText.empty()) message += LoadProgramText(PWS_MSG_TA_ERROR_PART) + errorText;
    if (!stageText.empty()) message += LoadProgramText(PWS_MSG_TA_DURING_PART) + stageText;
    if (errorCode == kErrCancelled) return;
    TTesselFormApp *app = TheApp();
    if (!app) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return;
    }
    app->Cursor().PushWait();
    app->ShowMessage(LoadProgramText(PWS_MSG_TA_REQUEST_ERROR).c_str(), message.c_str(), 0, 0, 0, Window());
    app->Cursor().PopWait();
}

void TTesselViewer::SetupWindow() {
    // Clearing the flag keeps a second call, or the destructor later, from popping a wait that
    // belongs to someone else.
    if (hourglassHeld) {
        hourglassHeld = false;
        if (TClientCursor *c = cursor()) c->PopWait();
    }
    TControlPanelWindow *p = panel();
    if (p && !isControlPanel) p->AddViewer(this);
}

bool TTesselViewer::CanClose() { return true; }
void TTesselViewer::SetWindowCaption(const std::string &) {}
void TTesselViewer::EnableViewerWindow(bool) {}
void TTesselViewer::RestoreViewerWindow() {}
// Does nothing here, so an object of a class without a window outlives Close and stays its owner's
// to delete.
void TTesselViewer::DestroyViewerWindow() {}
wxWindow *TTesselViewer::Window() { return nullptr; }
void TTesselViewer::Poll(int32_t) {}
int TTesselViewer::QueryClose(int) { return 1; }
void TTesselViewer::BringToFront() {}
void TTesselViewer::CommitFocusedField() {}
PWSObject *TTesselViewer::Form() { return nullptr; }
intptr_t TTesselViewer::SharedFormValue() { return 0; }
bool TTesselViewer::DoCommand(ViewerCommand) { return false; }

}  // namespace tessform
