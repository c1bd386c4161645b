// A control host over real forms for the actions' and keys' tests: the form library
// and both parsers started (the rendering fixture), the page's objects built, and a
// host that records what the viewer was asked.
#ifndef HOST_FIXTURE_H
#define HOST_FIXTURE_H

#include <string>
#include <vector>

#include "../tessform_render/render_fixture.h"
#include "tessform/controls/tc_actions.h"
#include "note_fixture.h"
#include "tessform/controls/tc_message_note.h"
#include "tessform/render/tr_codes.h"

namespace hosttest {

// Plays both the control host and the viewer, so that real action code can run over a real page
// without a viewer window. Requests to the viewer are mostly counted or appended to a vector and
// answered from public members such as checksPass, closeAnswer and submitResult, which a test sets
// beforehand. Values are the exception: commits and new texts really go into the form's nodes, and
// colours and versions come from the page. The page is borrowed, so it has to outlive the host.
class RecordingHost : public tessform::TControlHost, public tessform::TActionViewer {
public:
    // The services and the note hold addresses of this object's own members, so a copy of the host
    // would still point into the first one.
    explicit RecordingHost(tessform::TPageObjects *page) : page_(page), note_(&surface) {
        note_.Enable(true);
        services.messageBox = &messages;
        services.beeper = &beeper;
    }

    // TControlHost
    int Notify(tessform::TFormObject *, int code) override {
        notified.push_back(code);
        return 0;
    }
    // Every call is counted, even one with a null item, which then returns 0. Only fields and
    // comboboxes have their control's text written back; for other types, or an item without a
    // control, the stored value stays and just its format result is returned.
    int CommitValue(tessform::TFormObject *item) override {
        ++commits;
        if (!item || !item->itemNode) return 0;
        // The control's text goes into the value, as the viewer's commit does.
        if (tessform::TItemControl *control = tessform::ControlOf(item)) {
            if (item->typeCode == FL_ITEM_FIELD || item->typeCode == FL_ITEM_COMBOBOX)
                UFLSetLiteralByRef(item->itemNode, "value", 0, control->GetText().c_str());
        }
        return UFLGetFormatResult(item->itemNode);
    }
    // Writes the value node only: the control keeps its old text and commits does not rise. A
    // missing item gives -1 here, not the 0 that CommitValue returns.
    int SetValueText(tessform::TFormObject *item, const std::string &text) override {
        if (!item || !item->itemNode) return -1;
        UFLSetLiteralByRef(item->itemNode, "value", 0, text.c_str());
        return UFLGetFormatResult(item->itemNode);
    }
    void RefreshChangedItems(tessform::TFormObject *, PWSObject *, uint16_t, bool) override { ++refreshes; }
    std::string GetValueText(tessform::TFormObject *item) override { return item ? item->GetValueText() : ""; }
    // Unlike GetValueText, the two colour calls use the item unchecked, so it must not be null.
    uint32_t FontColour(tessform::TFormObject *item) override { return item->GetFontColor(); }
    uint32_t BackgroundColour(tessform::TFormObject *item) override { return item->GetBgColor(); }
    uint32_t PaneBackground(bool toolbar) override { return page_->PaneBackground(toolbar); }
    // The same beeper is registered in services, so beeps asked of the host and beeps through the
    // services add up in one count.
    void Beep() override { beeper.Beep(); }
    tessform::TMessageNote *MessageNote() override { return &note_; }
    // Runs the real action code with this object as its host, so what the action asks for lands in
    // the same records. It returns that code's own result.
    int Activate(tessform::TFormObject *item) override {
        return tessform::FormItemActions().Activate(*this, item, nullptr);
    }
    void SetMouseOverItem(tessform::TFormObject *item) override { mouseOver = item; }
    pwgui::Services &GuiServices() override { return services; }
    bool PredictiveChecking() const override { return predictive; }
    bool ClosePending() const override { return false; }
    bool PaneEnabled(tessform::TFormObject *) const override { return true; }
    uint32_t FormVersion() const override { return page_->FormVersion(); }
    PWSObject *FormNode() const override { return page_->formLevel().formNode; }
    PWSObject *PageNode() const override { return page_->page(); }

    // The viewer's operations of the host.
    bool CheckItemsBeforeAction(int mode, PWSObject *) override {
        // The mode is recorded before the answer is given, so a refused check still shows up in
        // checks.
        checks.push_back(mode);
        return checksPass;
    }
    bool OpenSecondView(const std::string &target) override {
        opened.push_back(target);
        return true;
    }
    void Lock() override { ++locks; }
    void Unlock() override { ++unlocks; }
    bool Networkless() const override { return offline; }
    bool WriteTransmitFile(tessform::TFormObject *) override {
        ++transmitFiles;
        return true;
    }
    void ReleaseTransmitFiles(tessform::TFormObject *) override {}
    void ClearModified() override { ++modifiedCleared; }
    void MarkModified() override { ++modifiedMarked; }
    int QueryClose(int mode) override {
        closeAsked.push_back(mode);
        return closeAnswer;
    }
    int PrintForm(tessform::TFormObject *) override {
        ++prints;
        return 0;
    }
    int SaveForm(tessform::TFormObject *) override { return 0; }

    // TActionViewer
    int ViewersOfForm() override { return viewers; }
    // Adds the item's requests to the caller's total instead of setting it: a total of 3 and an
    // item with 2 requests give 5. Both the pointer and the item may be null, and the total rises
    // even when submitResult reports something other than 0.
    int SubmitAll(tessform::TFormObject *item, bool withForm, int32_t *requests) override {
        submitted.push_back(withForm);
        if (requests && item) *requests += static_cast<int32_t>(item->requests.size());
        return submitResult;
    }
    bool FormHasServerRequest() override { return false; }
    void ClearFocusAndHelp() override { ++cleared; }
    bool EnclosureDialog(tessform::TFormObject *, int mode) override {
        dialogs.push_back(mode);
        return true;
    }
    bool SignatureDialog(tessform::TFormObject *) override {
        // Signature dialogs share the dialogs vector with the enclosure modes and appear there as
        // 15, which keeps the order of the two kinds visible.
        dialogs.push_back(15);
        return true;
    }
    bool HasSigner(tessform::TFormObject *) override { return false; }
    void RefreshScreen() override {}

    tessform::TPageObjects *page_;
    // Has to stay declared before note_: members are constructed in declaration order and
    // destroyed in reverse, so the surface exists for as long as the note that points to it.
    notetest::RecordingSurface surface;
    pwgui::ScriptedMessageBox messages;
    pwgui::CountingBeeper beeper;
    pwgui::Services services;
    tessform::TMsgTool note_;
    std::vector<int> notified, checks, closeAsked, dialogs;
    std::vector<std::string> opened;
    std::vector<bool> submitted;
    tessform::TFormObject *mouseOver = nullptr;
    int commits = 0, refreshes = 0, cleared = 0, locks = 0, unlocks = 0, transmitFiles = 0, modifiedCleared = 0,
        modifiedMarked = 0, prints = 0;
    int viewers = 1, closeAnswer = 1, submitResult = 0;
    bool predictive = true, checksPass = true, offline = false;
    std::string existingPage = "p2";
};

}  // namespace hosttest

#endif
