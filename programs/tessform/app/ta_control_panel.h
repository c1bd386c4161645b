/*
 * ta_control_panel.h - the hidden control panel of the viewer program
 * (TControlPanelWindow): it owns the request list and the window list, runs the
 * shutdown sequence, and is the program's end of the event channel: it answers
 * pings, shows files other programs send and applies replies to requests.
 *
 * The shutdown sequence (ShutdownStep in ta_app.h) only moves forward: it cancels the
 * requests, waits for them, and asks the viewers to close only once the request list
 * is empty; a viewer that refuses to close ends the sequence (back to none).
 */
#ifndef TA_CONTROL_PANEL_H
#define TA_CONTROL_PANEL_H

#include <cstdint>

#include "tessform/app/ta_request.h"
#include "tessform/app/ta_viewer.h"
#include "tessform/app/ta_windowlist.h"

struct TECEventRecord;

namespace tessform {

class TTesselFormApp;

/* The selector of a ping, exactly. */
constexpr const char *kPingSelector = "application/zyr_ping; item=\"\"";

/* The wParam of a posted request step. */
constexpr int kPostedStep = 0xFFFF;

class TControlPanelWindow : public TTesselViewer {
public:
    explicit TControlPanelWindow(TTesselFormApp &app);
    ~TControlPanelWindow() override;

    /* Serves the program's identifier on the event channel. */
    void SetupWindow() override;
    bool CanClose() override;
    int RequestDone(TRequest &request) override;

    /* One channel message (initiate, ack, poke, terminate). */
    void ChannelMessage(uint32_t message, uintptr_t wParam, uintptr_t lParam);
    /* A received event. */
    void EvDdePoke(TECEventRecord &event);

    int SubmitRequest(TRequest &request) override;
    /* A request step: mode 0, 1 or a posted step (anything else counts as -1). */
    void EvRequestStep(int mode, TRequest *request);
    /* Queues a posted step (WM_USER+4); the loop runs it on its next pass. */
    void PostRequestStep(TRequest *request);
    void RunPostedSteps();

    void BeginShutdown();
    void ShutdownStep();
    void PollViewers(int32_t time);
    /* 0 when every viewer was closed, -1 when the user refused to exit. */
    int CloseAllViewers();
    /* Every viewer commits the text of its focused field (text typed and not yet
     * committed then makes its form count as changed); true when a form has changed. */
    bool CommitFocusedFields();

    void AddViewer(TTesselViewer *viewer);
    void RemoveViewer(TTesselViewer *viewer);
    void UpdateViewer(TTesselViewer *viewer);
    std::string GetViewerCaption(TTesselViewer *viewer);
    TTesselViewer *GetMostRecentViewer();
    void NotifyPreferencesChanged();

    TRequestList &Requests() { return requests_; }
    TWindowList &Windows() { return windows_; }

private:
    bool RaisesBusy(const TRequest &request) const;

    TTesselFormApp &app_;
    TRequestList requests_;
    TWindowList windows_;
    std::vector<TRequest *> posted_;
};

}  // namespace tessform

#endif
