/*
 * ta_control_panel.cpp - the control panel: the program's end of the event channel
 * (replies, display requests, pings), request submission and steps, the shutdown
 * sequence, polling the viewers and closing them all.
 */
#include "tessform/app/ta_control_panel.h"

#include <unistd.h>

#include <cassert>
#include <cstring>

#include "cp_mem.h"
#include "pws_stubs.h"
#include "tec.h"
#include "tess_err.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/ta_container.h"
#include "tessform/app/ta_tempfiles.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_form_object.h"
#include "ta_ids.h"

namespace tessform {

// Runs the program's side of its talks with client programs and takes the shutdown forward one
// step at a time. SubmitRequest lists a copy of a request and starts it; EvRequestStep finishes
// it, reached either through a posted step or through a reply arriving by ChannelMessage and
// EvDdePoke. ShutdownStep keeps its place in the program's shutdownState, which also makes
// SubmitRequest and ChannelMessage turn new work away. Viewers and requests can vanish during
// calls made here, so loops work on copies of the lists and look entries up again before using
// them.
TControlPanelWindow::TControlPanelWindow(TTesselFormApp &app) : TTesselViewer(nullptr, nullptr), app_(app) {
    isControlPanel = true;
    app_.shutdownState = kShutdownNone;
}

// The entries are copied because Remove changes the list being walked.
TControlPanelWindow::~TControlPanelWindow() {
    requests_.Clear();
    for (const TWindowList::Entry &e : std::vector<TWindowList::Entry>(windows_.entries())) windows_.Remove(e.viewer);
}

void TControlPanelWindow::SetupWindow() {
    TTesselViewer::SetupWindow();
    // The program's window on the channel is its process.
    if (TECSetIdentifier(theGlobalSystem, uintptr_t(::getpid()), app_.eventClientName.c_str()) != 0)
        TEClearError(theGlobalSystem);
}

// Closing the panel is a way to ask for the shutdown. A sequence already under way keeps its step
// instead of starting over.
bool TControlPanelWindow::CanClose() {
    if (app_.shutdownState == kShutdownNone) app_.shutdownState = kShutdownBegun;
    return TTesselViewer::CanClose();
}

int TControlPanelWindow::RequestDone(TRequest &request) { return TTesselViewer::RequestDone(request); }

void TControlPanelWindow::ChannelMessage(uint32_t message, uintptr_t wParam, uintptr_t lParam) {
    // During shutdown no new conversation is accepted: the channel declines the initiate.
    if (message == TEC_MSG_INITIATE && app_.shutdownState != kShutdownNone) return;
    TECEventRecord *record = nullptr;
    // Asked before receiving: afterwards an error of this message could not be told from one that
    // was waiting already.
    const bool pendingBefore = TEIsError() == 0;
    const int16_t status = TECReceiveEvent(theGlobalSystem, message, wParam, lParam, &record);
    if (status != 0 || !record) {
        TECFreeEventRecord(theGlobalSystem, &record);
        // What a peer sent that cannot be read is dropped silently.
        if (!pendingBefore) TEClearError(theGlobalSystem);
        return;
    }
    // The record stays owned here and is freed right after the call, so EvDdePoke must not keep
    // pointers into it.
    if (message == TEC_MSG_POKE) EvDdePoke(*record);
    TECFreeEventRecord(theGlobalSystem, &record);
}

// Replies are matched to listed requests by number, display events are carried out and answered,
// and of the requests only a ping is served.
void TControlPanelWindow::EvDdePoke(TECEventRecord &event) {
    const std::string sender = event.senderId ? event.senderId : "";
    switch (event.type) {
    case TEC_EVENT_REPLY: {
        const int index = requests_.IndexOfKey(event.requestNumber);
        // Number 0 stands for no request and never matches one.
        TRequest *request = event.requestNumber ? requests_.At(index) : nullptr;
        if (!request) {
            // A reply nobody waits for (a late one after a time-out): its file goes.
            if (event.u.reply.deleteResult && event.u.reply.resultFile && *event.u.reply.resultFile)
                DeleteOwnTempFile(event.u.reply.resultFile);
            return;
        }
        if (request->stage == kStageFinished) {
            // Already failed or cancelled: the reply comes too late to change it.
            if (event.u.reply.deleteResult && event.u.reply.resultFile && *event.u.reply.resultFile)
                DeleteOwnTempFile(event.u.reply.resultFile);
            // ShutdownStep leaves a cancelled request listed while a client still works on it. Its
            // late reply removes it here, which lets the wait for an empty list end.
            if (request->status == kRequestCancelled) requests_.Remove(index);
            return;
        }
        // The status must be in place first, since EvRequestStep decides by it whether to deliver.
        // That call also removes the request, so it must not be used afterwards.
        request->ApplyStatus(event);
        EvRequestStep(event.u.reply.deleteResult ? 1 : 0, request);
        break;
    }
    case TEC_EVENT_DISPLAY: {
        // A local record that is never listed: it only lends its delivery code to the file the
        // peer sent.
        TRequest request;
        if (!sender.empty()) request.host = "application:" + sender;
        request.hostKind = 2;
        const int answer = request.DeliverFile(event.u.display.displayFile, event.u.display.displayType,
                                               event.u.display.deleteDisplay ? 1 : 0);
        TECEventRecord *reply = nullptr;
        if (TECCreateEventRecord(theGlobalSystem, &reply) == 0 && reply) {
            reply->type = TEC_EVENT_DISPLAY_ANSWER;
            // The peer's own number goes back, so that it can pair the answer with its event.
            reply->requestNumber = event.requestNumber;
            reply->u.answer.status = int16_t(answer);
            if (sender.empty() || TECSendEvent(theGlobalSystem, sender.c_str(), reply) != 0)
                TEClearError(theGlobalSystem);
            TECFreeEventRecord(theGlobalSystem, &reply);
        }
        break;
    }
    // The input file goes before the selector is looked at, so it is cleaned up for refused
    // requests too; a ping has no use for it.
    case TEC_EVENT_REQUEST: {
        if (event.u.request.deleteInput && event.u.request.inputFile && *event.u.request.inputFile)
            DeleteOwnTempFile(event.u.request.inputFile);
        const char *selector = event.u.request.selector ? event.u.request.selector : "";
        if (std::strcmp(selector, kPingSelector) != 0) {
            app_.ShowMessage(LoadProgramText(PWS_MSG_TA_ERROR).c_str(),
                             FormatProgramText(PWS_MSG_TA_UNSUPPORTED_REQUEST, sender.c_str()).c_str(), 0, 0, 0,
                             nullptr);
            return;
        }
        const int index = event.requestNumber ? requests_.IndexOfKey(event.requestNumber) : -1;
        TRequest *request = requests_.At(index);
        // A ping for a listed request restarts its clock: time counted from startTime begins again
        // at now.
        if (request) request->startTime = int32_t(app_.NowSeconds());
        TECEventRecord *reply = nullptr;
        if (TECCreateEventRecord(theGlobalSystem, &reply) != 0 || !reply) {
            TEClearError(theGlobalSystem);
            app_.ShowMessage(LoadProgramText(PWS_MSG_TA_ERROR).c_str(),
                             FormatProgramText(PWS_MSG_TA_PING_ACK_FAILED, sender.c_str()).c_str(), 0, 0, 0, nullptr);
            return;
        }
        reply->type = TEC_EVENT_DISPLAY_ANSWER;
        reply->requestNumber = event.requestNumber;
        // 0 tells the peer that its request is still listed, -1 that it is unknown here, as with
        // number 0.
        reply->u.answer.status = request ? 0 : -1;
        if (TECSendEvent(theGlobalSystem, sender.c_str(), reply) != 0) TEClearError(theGlobalSystem);
        TECFreeEventRecord(theGlobalSystem, &reply);
        break;
    }
    default:
        break;
    }
}

// SubmitRequest pushes the busy cursor and EvRequestStep pops it by this same test. A request's
// answer must not change in between, or the pushes and pops no longer balance.
bool TControlPanelWindow::RaisesBusy(const TRequest &request) const {
    return !request.item || request.item->typeCode != FL_ITEM_ACTION;
}

// Gives -1 only when the request was not taken, during shutdown or when the list refused it. A
// request that fails to start still gives 0, and its step deals with the failure later.
int TControlPanelWindow::SubmitRequest(TRequest &request) {
    if (app_.shutdownState != kShutdownNone || requests_.Add(request) == 0) return -1;
    TRequest *copy = requests_.At(requests_.Count() - 1);
    if (RaisesBusy(*copy)) app_.Cursor().PushBusy();
    // Posted, not run here: the step removes the copy from the list, and the lines below still
    // read it.
    if (copy->Start() != 0) PostRequestStep(copy);
    // The caller's record follows what its copy was given.
    request.key = copy->key;
    request.status = copy->status;
    request.errorCode = copy->errorCode;
    return 0;
}

void TControlPanelWindow::PostRequestStep(TRequest *request) { posted_.push_back(request); }

// The swap empties the queue first, so steps posted meanwhile wait for the next call. A request
// removed since it was posted, as a shutdown does, is no longer found and is skipped.
void TControlPanelWindow::RunPostedSteps() {
    std::vector<TRequest *> steps;
    steps.swap(posted_);
    for (TRequest *r : steps)
        if (requests_.IndexOf(r) >= 0) EvRequestStep(kPostedStep, r);
}

void TControlPanelWindow::EvRequestStep(int mode, TRequest *request) {
    if (!request || !request->viewer) return;
    const int index = requests_.IndexOf(request);
    TTesselViewer *viewer = request->viewer;
    // The viewer is told of every outcome, failures included; only its answer 1 together with a
    // done status leads to delivery.
    const int done = viewer->RequestDone(*request);
    if (mode != 0 && mode != 1) mode = -1;
    if (RaisesBusy(*request)) app_.Cursor().PopBusy();
    if (request->status == kRequestDone && done == 1) {
        const int delivered = request->Deliver(mode);
        // A delivery that was cancelled is no error and shows nothing.
        if (delivered != 1 && delivered != kRequestCancelled)
            ShowRequestError(request->display.c_str(), request->errorCode, request->stage);
    }
    viewer->CloseIfIdle();
    // Looked up again, since delivering the result or closing the viewer may have changed the
    // list.
    const int now = requests_.IndexOf(request);
    if (now >= 0) requests_.Remove(now);
    (void)index;
}

// Starts from the first step whatever the state was, and takes that step at once.
void TControlPanelWindow::BeginShutdown() {
    app_.shutdownState = kShutdownBegun;
    ShutdownStep();
}

// One call may pass through several states. With no requests listed, the first call goes from 1
// through 2 and 3 to 4 and returns; the second closes the viewers, runs on to 9 and posts the
// quit. With a client still busy, calls stay in 3 until its reply comes or the time is up.
void TControlPanelWindow::ShutdownStep() {
    assert(app_.shutdownState >= kShutdownNone && app_.shutdownState <= kShutdownAskHardExit);
    app_.errorFormsActive = false;
    switch (app_.shutdownState) {
    case kShutdownBegun:
        app_.shutdownState = kShutdownCancelRequests;
        [[fallthrough]];
    case kShutdownCancelRequests: {
        app_.keepUnsentFormsModified = false;
        // Every request is cancelled.  One already in a client program's hands stays
        // listed (cancelled) until its reply comes, so the reply's file is still cleaned
        // up; the others go at once.
        for (int i = requests_.Count() - 1; i >= 0; --i) {
            TRequest *r = requests_.At(i);
            // Read before Cancel, which changes the request. The loop runs from the end so that a
            // removal does not shift entries not yet visited.
            const bool withClient = r->key != 0 && r->status == 0 && r->stage >= 2 && r->stage < kStageFinished;
            r->Cancel();
            if (!withClient) requests_.Remove(i);
        }
        app_.shutdownRequestsSince = app_.NowSeconds();
        app_.shutdownState = kShutdownWaitRequests;
        [[fallthrough]];
    }
    case kShutdownWaitRequests:
        if (requests_.Count() > 0) {
            // Whole seconds: cancelled at 100, the wait still holds at 130 and gives up at 131.
            if (app_.NowSeconds() - app_.shutdownRequestsSince <= 30) return;
            app_.Box(LoadProgramText(PWS_MSG_TA_REQUESTS_NOT_CANCELLED), LoadProgramText(PWS_MSG_TA_ERROR),
                     pwgui::Buttons::Ok, pwgui::Icon::Warning);
            // A reply that comes after this finds no request, and only its file is cleaned up.
            requests_.Clear();
        }
        app_.shutdownState = kShutdownCloseViewers;
        // Nothing cancelled is waited for any more once the viewers are asked to close.
        assert(requests_.Count() == 0);
        return;
    case kShutdownCloseViewers:
        if (CloseAllViewers() != 0) {
            // A refusal brings the program back to normal running, where requests and new
            // conversations are accepted again. The requests cancelled earlier stay cancelled.
            app_.shutdownState = kShutdownNone;
            g_quitAsked = 0;  // the computes run again
            app_.keepUnsentFormsModified = true;
            return;
        }
        app_.shutdownState = kShutdownViewersClosed;
        [[fallthrough]];
    case kShutdownViewersClosed:
    case kShutdownViewersClosed + 1:
    case kShutdownViewersClosed + 2:
    case kShutdownLastClosing:
        app_.shutdownState = kShutdownQuit;
        [[fallthrough]];
    case kShutdownQuit:
        // Only a mark for the loop, which must find state 9 when it takes up the quit. A repeated
        // call in that state just sets it again.
        app_.quitPosted = true;
        return;
    default:
        return;
    }
}

// Polling can close viewers, so the pointers are copied first, and Find must come before pollState
// is read through one of them.
void TControlPanelWindow::PollViewers(int32_t time) {
    std::vector<TTesselViewer *> viewers;
    for (const TWindowList::Entry &e : windows_.entries()) viewers.push_back(e.viewer);
    for (TTesselViewer *v : viewers)
        if (windows_.Find(v) && v->pollState == 2) v->Poll(time);
}

// Every field is committed before any form is asked, because a commit can itself make a form count
// as changed. The second loop reads the list afresh, without viewers that went meanwhile.
bool TControlPanelWindow::CommitFocusedFields() {
    std::vector<TTesselViewer *> viewers;
    for (const TWindowList::Entry &e : windows_.entries()) viewers.push_back(e.viewer);
    for (TTesselViewer *v : viewers)
        if (windows_.Find(v)) v->CommitFocusedField();
    for (const TWindowList::Entry &e : windows_.entries())
        if (e.viewer && e.viewer->IsModified()) return true;
    return false;
}

// Gives -1 when the user keeps the forms, with no viewer closed yet, and 0 once all are gone. One
// question covers all changed forms; a served document is not asked about.
int TControlPanelWindow::CloseAllViewers() {
    // Every viewer first commits the text of its focused field, so that text typed and
    // not yet committed makes its form count as changed.
    if (CommitFocusedFields() && !app_.embedded) {
        const std::string caption = FormatProgramText(PWS_MSG_TA_EXIT_CAPTION, app_.productTitle.c_str());
        if (app_.Box(LoadProgramText(PWS_MSG_TA_FORMS_CHANGED), caption, pwgui::Buttons::YesNo,
                     pwgui::Icon::Question) != pwgui::Answer::Yes)
            return -1;
    }
    // A served document keeps its forms: they are written back before the viewers go.
    if (app_.embedded && app_.Container() && !app_.options.embedFile.empty())
        app_.Container()->SaveDocument(app_.options.embedFile);
    // The most recent viewer is asked for anew each turn, as closing one may take others out of
    // the list too.
    while (TTesselViewer *last = windows_.GetMostRecent(nullptr)) {
        last->Close();
        windows_.Remove(last);  // a viewer that did not take itself out must not loop here
    }
    return 0;
}

// The panel is a viewer itself but is kept out of its own list, so polling and closing all viewers
// never reach it.
void TControlPanelWindow::AddViewer(TTesselViewer *viewer) {
    if (viewer && viewer != this) windows_.Add(viewer, app_.NowSeconds());
}
void TControlPanelWindow::RemoveViewer(TTesselViewer *viewer) {
    if (viewer && viewer != this) windows_.Remove(viewer);
}
void TControlPanelWindow::UpdateViewer(TTesselViewer *viewer) { windows_.Update(viewer); }
std::string TControlPanelWindow::GetViewerCaption(TTesselViewer *viewer) { return windows_.GetCaption(viewer); }
// Falls back to the panel, so callers get a viewer even when no form is open.
TTesselViewer *TControlPanelWindow::GetMostRecentViewer() {
    TTesselViewer *v = windows_.GetMostRecent(nullptr);
    return v ? v : this;
}
void TControlPanelWindow::NotifyPreferencesChanged() {
    for (const TWindowList::Entry &e : std::vector<TWindowList::Entry>(windows_.entries())) e.viewer->PreferencesChanged();
}

}  // namespace tessform
