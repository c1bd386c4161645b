// The viewer's actions and the options it keeps in step with the user: polling and
// running the page's delayed actions, second viewers that take the form over (with
// the action timers), the focused and mouseover options, the modified state, item
// checks before an action, locking while an action runs, transmit files of
// submissions, and the form check's collected messages.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tessform/app/ta_request.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"
#include "tessform/viewer/tv_plain.h"
#include "tessform/viewer/tv_texts.h"
#include "tessform/viewer/tv_viewer.h"
#include "tv_ids.h"
#include "ufl_node.h"

namespace tessform {
namespace {

// Runs a viewer's delayed actions and keeps the form's focused, mouseover, activated and dirtyflag
// options in step with the user. Poll leads to RunDueAction, which picks one due action per pass
// and hands it to the registered item actions, or to plain ones when none are registered;
// pendingServerActions holds further actions back until RequestDone has counted the requests down.
// OpenSecondViewer passes the form and its running timers to a new viewer, so ownsForm decides who
// may write options. For submissions, WriteTransmitFile, SubmitAll and ReleaseTransmitFiles build
// on each other in that order, and RequestDone deletes the file after its last request.
TItemActions &item_actions() {
    static TPlainActions plain;
    TItemActions *registered = GetItemActions();
    return registered ? *registered : plain;
}

// The kinds that RunDueAction treats differently when the program runs networkless.
bool server_kind(int32_t kind) {
    return kind == kActionLink || kind == kActionReplace || kind == kActionDone || kind == kActionSubmit;
}

}  // namespace

// ---- polling and actions ----

void TFormViewer::Poll(int32_t nowSeconds) {
    // A viewer that is closing or not fully set up must neither run actions nor touch the form.
    if (pendingClose || !setupDone) return;
    // Catches the pointer having left the window, so that no item keeps its mouseover "on" and no
    // help stays up.
    if (window && !window->PointerInside()) {
        SetMouseOverItem(nullptr, nullptr);
        if (program.CurrentViewer() == this && msgTool) msgTool->Hide();
    }
    // The argument only switches the actions on; RunDueAction reads the clock itself.
    if (nowSeconds > 0) RunDueAction();
}

void TFormViewer::ArmActions(int64_t now, bool) {
    // A delayStart of 0 means not armed, which is what actions with a negative delay get here.
    // They belong to the pass before display.
    for (TFormObject *a : actions) a->delayStart = a->delaySeconds < 0 ? 0 : static_cast<int32_t>(now);
}

// Runs at most one action per call. actionState 1 arms the actions with delay -1 and leads to 2,
// where those alone run; 0 arms the ordinary ones and leads to 4; 3 leads to 4 without arming.
void TFormViewer::RunDueAction() {
    // While requests of an earlier action are outstanding nothing else starts, so actions do not
    // overtake each other.
    if (actions.empty() || pendingServerActions != 0 || program.ShutdownState()) return;
    const int64_t nowMs = NowMs();
    const int64_t now = nowMs / 1000;
    using Mark = TViewerEnvironment::DelayMark;
    // OpenSecondViewer sets 3 after handing timers over; arming again here would restart their
    // delays.
    if (actionState == 3) {
        actionState = 4;
    } else if (actionState == 1) {
        for (TFormObject *a : actions) a->delayStart = a->delaySeconds == -1 ? static_cast<int32_t>(now) : 0;
        program.NoteDelay(Mark::Armed, nowMs, std::string());
        actionState = 2;
    } else if (actionState == 0) {
        ArmActions(now, false);
        program.NoteDelay(Mark::Armed, nowMs, std::string());
        actionState = 4;
    }
    TFormObject *chosen = nullptr;
    int64_t chosenDue = 0;
    bool anyCandidate = false;
    for (TFormObject *a : actions) {
        // In state 2 only delay -1 fits, otherwise only delays from 0 up. Inactive and unarmed
        // actions are no candidates either.
        const bool stateFits = actionState == 2 ? a->delaySeconds == -1 : a->delaySeconds >= 0;
        if (!stateFits || !a->IsActive() || a->delayStart <= 0) continue;
        anyCandidate = true;
        // Armed at 1000 with a delay of 30, an action is due at 1030. With delay -1 it is due at
        // 999, hence at once.
        const int64_t due = static_cast<int64_t>(a->delayStart) + a->delaySeconds;
        // Earliest due first; on equal due times the earlier in the page (the list's order).
        if (due <= now && (!chosen || due < chosenDue)) {
            chosen = a;
            chosenDue = due;
        }
    }
    // Nothing is armed any more, as actions that have run without repeat drop out with a
    // delayStart of 0. In state 2 this ends the stage before display.
    if (!anyCandidate) {
        if (!HasVisibleContent() && actionState == 2 && !pendingClose) {
            // The actions that run before display are done: the form is shown anew.
            if (OpenSecondViewer(std::string())) PostClose(1);
        }
        return;
    }
    // Some action is armed but its time has not come; a later poll looks again.
    if (!chosen) return;
    // Its delay ended at the due second itself, however late this pass came.  The name
    // is kept: running the action may rebuild the page and its objects.
    const std::string chosenName = chosen->name;
    program.NoteDelay(Mark::Due, chosenDue * 1000, chosenName);
    // Set before the action runs, because the object may be gone afterwards. A repeat counts from
    // now and not from the due time: a delay of 10 due at 1010 but run at 1013 is next due at
    // 1023.
    chosen->delayStart = chosen->delayRepeat ? static_cast<int32_t>(now) : 0;
    int result = 0;
    // No counter is passed in this case, so pendingServerActions is left as it is and the
    // following actions are not held back.
    if (program.Prefs().networkless && server_kind(chosen->actionKind) &&
        item_actions().HasServerRequest(chosen)) {
        result = item_actions().Activate(*this, chosen, nullptr);
    } else {
        pendingServerActions = 0;
        result = item_actions().Activate(*this, chosen, &pendingServerActions);
        // The gate at the top opens only at exactly 0 and RequestDone lowers only positive counts,
        // so a negative count would block the actions for good.
        if (pendingServerActions < 0) pendingServerActions = 0;
    }
    program.NoteDelay(Mark::Done, NowMs(), chosenName);
    if (result > 0) PostClose(result);
}

// Settles one finished request: the item's pressed look, the modified state, the gate for further
// actions and the data file's use count.
void TFormViewer::RequestDone(TFormObject *item, bool submitItem, int requestStatus, bool hasSubmitOptions,
                              const std::string &dataFile) {
    if (item) item_actions().SetPressState(*this, item, -1);
    // ClearModified may have run for the submission; any status but 1 marks the form as modified
    // again.
    if (submitItem && requestStatus != 1 && hasSubmitOptions && !program.ShutdownState()) MarkModified();
    // Several requests can share one file, and ReleaseTransmitFiles sets the count. With a count
    // of 2 the first call leaves the file and the second deletes it. Names without an entry are
    // ignored.
    auto release = [this](const std::string &name) {
        auto it = tempFiles.find(name);
        if (it == tempFiles.end()) return;
        if (--it->second <= 0) {
            unlink(name.c_str());
            tempFiles.erase(it);
        }
    };
    if (item && item->typeCode == FL_ITEM_ACTION) {
        // Never below 0: a request that ends twice must not open the gate early.
        if (pendingServerActions > 0) --pendingServerActions;
        if (item->actionKind != kActionLink && item->actionKind != kActionReplace && !dataFile.empty()) release(dataFile);
    } else if (!dataFile.empty()) {
        release(dataFile);
    }
}

// This viewer's own bookkeeping comes before the base class gets the request. The item can be
// null, since SubmitAll leaves it out for items that are not among the viewer's objects.
int TFormViewer::RequestDone(TRequest &request) {
    TFormObject *item = request.item;
    RequestDone(item, item && item->actionKind == kActionSubmit, request.status, request.submission != 0, request.dataFile);
    return TTesselViewer::RequestDone(request);
}

void TFormViewer::RestoreAfterRequest() {
    TTesselViewer::RestoreAfterRequest();
    if (window) window->Raise();
    // A closing viewer, or one with nothing to show, stays locked.
    if (!pendingClose && HasVisibleContent()) Unlock();
}

// ---- second viewers ----

TFormViewer *TFormViewer::OpenSecondViewer(const std::string &target) {
    // The new viewer is built from this one and takes the form over. Both failure paths below
    // therefore set ownsForm back to true, or no viewer would write to the form.
    std::unique_ptr<TFormViewer> next(new (std::nothrow) TFormViewer(*this, target));
    if (!next) {
        ownsForm = true;
        PWS_FAIL(PWS_FN_TFormViewerOpenSecondView, PWS_MSG_TV_OUT_OF_MEMORY);
        return nullptr;
    }
    // The failed viewer gives the form back first. The program then adopts it all the same, which
    // keeps the object alive for the failure report; the plain pointer is taken before the move
    // empties next.
    if (next->status) {
        next->ownsForm = false;
        ownsForm = true;
        TFormViewer *failed = next.get();
        program.AdoptViewer(std::move(next));
        program.ReportOpenFailure(failed);
        return nullptr;
    }
    TFormViewer *made = next.get();
    // Timers are carried over only if the new viewer shows the same page; another page starts with
    // its own.
    if (made->formLevel.pageNode == formLevel.pageNode) {
        if (actionState == 2) {
            // The stage before display is over, so the new viewer arms its ordinary actions on its
            // first pass.
            made->actionState = 0;
        } else {
            const int64_t now = Now();
            auto arm = [now](TFormObject *a) { a->delayStart = a->delaySeconds < 0 ? 0 : static_cast<int32_t>(now); };
            // Matches the two lists by name, with j as the first new action not yet settled. Old
            // A, C against new A, B, C: A keeps its timer, B is passed over and armed now, C keeps
            // its timer.
            size_t j = 0;
            for (TFormObject *a : actions) {
                size_t k = j;
                while (k < made->actions.size() && made->actions[k]->name != a->name) ++k;
                if (k == made->actions.size()) continue;  // no action of that name: nothing to hand over
                for (; j < k; ++j) arm(made->actions[j]);
                // Copies the start time as it is, including 0 for an action that has already run,
                // so that it does not run a second time.
                made->actions[k]->delayStart = a->delayStart;
                j = k + 1;
            }
            // Actions after the last one handed over are armed too, or they would never run.
            for (; j < made->actions.size(); ++j) arm(made->actions[j]);
            // Tells the next RunDueAction that the timers are already set.
            made->actionState = 3;
        }
    }
    program.AdoptViewer(std::move(next));
    return made;
}

// Shows the page anew in a second viewer, at the given item or else the current one, and then
// closes this one. If the new viewer cannot be opened, this one stays.
void TFormViewer::ReopenPage(PWSObject *itemNode) {
    if (pendingClose) return;
    PWSObject *item = itemNode;
    if (!item && currentPane && currentPane->currentItem) item = currentPane->currentItem->itemNode;
    // Read before the new viewer is opened; a missing pane counts as scrolled to 0.
    const int oldY[2] = {toolbarPane ? toolbarPane->scrollY : 0, pagePane ? pagePane->scrollY : 0};
    TFormViewer *made = OpenSecondViewer(PageTarget(formLevel.pageNode, item));
    if (!made) return;
    TFormPane *panes[2] = {made->toolbarPane.get(), made->pagePane.get()};
    for (int i = 0; i < 2; ++i)
        if (panes[i] && panes[i]->window) {
            // The horizontal position is read only to be passed back unchanged. The window scrolls
            // in units while scrollY is in pixels, hence the division.
            int ux = 0, uy = 0;
            panes[i]->window->ScrollPosition(&ux, &uy);
            panes[i]->window->ScrollTo(ux, oldY[i] / TFormPane::kScrollUnit);
            panes[i]->scrollY = oldY[i];
        }
    PostClose(1);
}

// ---- focus and pointer options ----

void TFormViewer::SetCurrentPane(bool inToolbar) {
    // Must come before the switch: the commit looks up the field through currentPane, which still
    // names the old pane here.
    CommitFocusedField();
    currentPane = inToolbar ? toolbarPane.get() : pagePane.get();
}

void TFormViewer::CommitFocusedField() {
    // Text typed before a spelling check still running counts as typed: a quit while
    // the check's dialog is open commits it as it commits any other.
    if (TFormObject *typed = spellTyped) {
        // Cleared before the commit, so that a nested call during CommitEdit does not commit the
        // same text twice.
        spellTyped = nullptr;
        if (TItemControl *c = ControlOf(typed)) {
            c->SetModified(true);
            c->CommitEdit(true);
        }
    }
    // Only typed text waits for a commit: committing a check box or a radio button
    // would press it.
    TFormObject *item = currentPane ? currentPane->currentItem : nullptr;
    if (!item || (item->typeCode != FL_ITEM_FIELD && item->typeCode != FL_ITEM_COMBOBOX)) return;
    if (TItemControl *c = ControlOf(item); c && c->IsModified()) c->CommitEdit(true);
}

// Moves the focus to item, or takes it away for null. The pane's currentItem is kept in any case;
// the form's focused options change only if this viewer may write them.
void TFormViewer::SetCurrentItem(TFormObject *item) {
    const bool writes = formVersion >= kVersion400 && !pendingClose && ownsForm && !printOnly;
    TFormObject *old = currentPane ? currentPane->currentItem : nullptr;
    // The global item never becomes current, and the same item again skips the "off" step but
    // still has its "on" written below.
    if (!item || (item->typeCode != FL_ITEM_GLOBAL && item != old)) {
        // The new item is current before the old one's focused turns "off": the refresh
        // of that change turns "off" back to "on" on the item that holds the focus.
        if (item) {
            // Changing panes also commits text typed in the old pane. Afterwards currentPane is
            // set, which the next line depends on.
            if (!currentPane || currentPane != PaneOf(item)) SetCurrentPane(item->state.inToolbar);
            currentPane->currentItem = item;
        }
        if (writes && old && old != item && old->itemNode) {
            WriteOption(old->itemNode, "focused", "off");
            RefreshItems(old, FindOption(old->itemNode, FL_OPTION_FOCUSED), FL_OPTION_FOCUSED, true);
        }
    }
    if (!writes) return;
    if (item && item->itemNode) {
        WriteOption(item->itemNode, "focused", "on");
        RefreshItems(item, FindOption(item->itemNode, FL_OPTION_FOCUSED), FL_OPTION_FOCUSED, true);
    } else {
        RefreshFormLevel();
    }
}

// Records the item under the pointer and mirrors it in the mouseover options of the items, the
// toolbar and the page. Null for both arguments means the pointer is over neither.
void TFormViewer::SetMouseOverItem(TFormObject *item, TFormPane *pane) {
    // Older forms, print-only viewers and closing ones just remember the item; the form is not
    // touched.
    if (formVersion < kVersion400 || pendingClose || printOnly) {
        mouseOverItem = item;
        return;
    }
    // A viewer that has handed the form over tracks no item from then on.
    if (!ownsForm) item = nullptr;
    if (mouseOverItem && mouseOverItem != item && mouseOverItem->itemNode)
        WriteOption(mouseOverItem->itemNode, "mouseover", "off");
    mouseOverItem = item;
    // The page's global item is its first child. It is "on" over an empty part of a pane too,
    // where item is null but pane is not.
    PWSObject *global = UFLGetChildren(formLevel.pageNode);
    const char *over = item || pane ? "on" : "off";
    if (ownsForm) {
        WriteOption(global, "mouseover", over);
        // The value is read back, and a beep sounds if the global item does not hold what was just
        // written.
        char *now = nullptr;
        UFLGetLiteralByRef(global, "mouseover", 0, &now);
        if (!now || std::strcmp(now, over) != 0) Beep();
        if (toolbarPane && !toolbarName.empty()) {
            const bool inToolbar = pane == toolbarPane.get() || (item && item->state.inToolbar);
            WriteOption(toolbarPane->paneNode, "mouseover", inToolbar ? "on" : "off");
        }
        if (item && item->itemNode) WriteOption(item->itemNode, "mouseover", "on");
    }
    RefreshFormLevel();
}

// ---- modified state ----

void TFormViewer::MarkModified() {
    if (formVersion >= kVersion410) {
        WriteOption(nullptr, "global.global.dirtyflag", "on");
        RefreshFormLevel();
    } else {
        modified = true;
    }
}

void TFormViewer::ClearModified() {
    // The controls' own flags go first; otherwise text already dealt with would still count as
    // modified in CommitFocusedField.
    for (TFormPane *pane : {toolbarPane.get(), pagePane.get()})
        if (pane) pane->ClearModifyFlags();
    if (formVersion >= kVersion410) {
        WriteOption(nullptr, "global.global.dirtyflag", "off");
        if (toolbarPane) RefreshFormLevel();
    } else {
        modified = false;
    }
}

bool TFormViewer::IsModified() {
    if (formVersion < kVersion410) return modified;
    char *value = nullptr;
    // A failed lookup or a missing value counts as not modified.
    return UFLGetLiteralByRef(formLevel.formNode, "global.global.dirtyflag", 0, &value) == 0 && value &&
           std::strcmp(value, "on") == 0;
}

// ---- item checks and locking ----

bool TFormViewer::CheckItemsBeforeAction(int mode, PWSObject *actionItemNode) {
    // Stops at the first check that fails, so the later ones do not run. Both panes must exist.
    return toolbarPane->CheckItems(mode, actionItemNode, false) && pagePane->CheckItems(mode, actionItemNode, false) &&
           pagePane->CheckItems(mode, actionItemNode, true);
}

// Blocks both panes while an action runs and, from kVersion400 on, turns activated and focused
// "off" for the page and the whole form. Unlock is the exact counterpart, so a change here needs
// its match there.
void TFormViewer::Lock() {
    toolbarPane->Lock();
    pagePane->Lock();
    if (formVersion >= kVersion400 && ownsForm && !printOnly) {
        PWSObject *global = UFLGetChildren(formLevel.pageNode);
        WriteOption(global, "activated", "off");
        WriteOption(global, "focused", "off");
        WriteOption(nullptr, "global.global.activated", "off");
        WriteOption(nullptr, "global.global.focused", "off");
    }
    RefreshFormLevel();
}

void TFormViewer::Unlock() {
    toolbarPane->Unlock();
    pagePane->Unlock();
    if (formVersion >= kVersion400 && ownsForm && !printOnly) {
        PWSObject *global = UFLGetChildren(formLevel.pageNode);
        WriteOption(global, "activated", "on");
        WriteOption(global, "focused", "on");
        WriteOption(nullptr, "global.global.activated", "on");
        WriteOption(nullptr, "global.global.focused", "on");
    }
    // Comes after the panes are unlocked, so that the focus goes to a control that can take it;
    // the control is made if it does not exist yet.
    if (currentPane && currentPane->currentItem)
        if (TItemControl *c = EnsureControl(currentPane->currentItem)) c->SetFocus();
    RefreshFormLevel();
}

// ---- submissions ----

bool TFormViewer::WriteTransmitFile(TFormObject *item) {
    if (!item || item->requests.empty()) return true;
    // Every path from here passes the matching PopWait, so an early return in between would leave
    // the wait state on.
    program.PushWait();
    const std::string file = program.CreateTempFile("frm", nullptr);
    bool ok = false;
    if (!file.empty()) {
        char *written = nullptr;
        ok = UFLWriteDocument(formLevel.formNode, file.c_str(), item->itemNode, item->actionKind == kActionMail ? 4u : 2u,
                              nullptr, &written) == 0;
        if (ok) {
            item->transmitFile = file;
            // The type the library wrote goes with the data file to the client.
            transmitTypes[file] = written ? written : "";
        } else {
            // A partly written file is removed at once, since no request will ever count it down.
            unlink(file.c_str());
        }
        cp_free(written);
    }
    program.PopWait();
    if (!ok)
        program.ShowMessage(ViewerText(PWS_MSG_TV_TRANSMIT_FILE_FAILED), "Error", pwgui::Buttons::Ok,
                            pwgui::Icon::Error, false);
    return ok;
}

// Turns each transmit file into a counted temporary file. It has to follow SubmitAll, which still
// reads the name and the type cleared here.
void TFormViewer::ReleaseTransmitFiles(TFormObject *item) {
    // If item is the form-level object itself, the second round finds the name already empty and
    // does not count the file twice.
    for (TFormObject *o : {&formLevel, item}) {
        if (!o || o->transmitFile.empty()) continue;
        // One use per request: three requests make 3, and RequestDone takes them off one by one.
        // With no request left the count is still 1.
        tempFiles[o->transmitFile] += static_cast<int>(std::max<size_t>(o->requests.size(), 1));
        transmitTypes.erase(o->transmitFile);
        o->transmitFile.clear();
    }
}

// ---- requests and dialogs of item actions ----

int TFormViewer::ViewersOfForm() {
    // Counts this viewer first, then follows NextViewer until it ends or comes round to this one
    // again.
    int count = 1;
    for (TFormViewer *v = program.NextViewer(this); v && v != this; v = program.NextViewer(v))
        if (v->formLevel.formNode == formLevel.formNode) ++count;
    return count;
}

// Sends the item's requests, with the transmit file when withForm is set. The list is complete
// before anything starts, so a bad URL returns -1 with no request sent.
int TFormViewer::SubmitAll(TFormObject *item, bool withForm, int32_t *requests) {
    if (!item || item->requests.empty()) return 0;
    TRequestList list;
    // A request keeps its item only while the item is one of this viewer's objects
    // (the mail command's item lives for the command only).
    const bool ours = item == &formLevel || std::find(built.begin(), built.end(), item) != built.end();
    const std::string dataFile = withForm ? item->transmitFile : std::string();
    auto type = transmitTypes.find(dataFile);
    for (const std::string &url : item->requests) {
        TRequest request;
        if (!request.SetFromUrl(url.c_str())) {
            PWS_FAIL(PWS_FN_TFormViewerSubmitAll, PWS_MSG_TV_OUT_OF_MEMORY);
            return -1;
        }
        request.item = ours ? item : nullptr;
        if (withForm) {
            request.dataFile = dataFile;
            if (type != transmitTypes.end()) request.dataMime = type->second;
        }
        if (!list.Add(request)) return -1;
    }
    int started = 0;
    const int answer = list.SubmitAll(this, &started, withForm ? 1 : 0);
    // Added even when the answer below is a failure, because requests that did start will still
    // report back. The count is added to and not set, so a caller can sum over several items.
    if (requests) *requests += started;
    return answer == 1 ? 0 : -1;
}

bool TFormViewer::FormHasServerRequest() { return item_actions().HasServerRequest(&formLevel); }

// Only forgets the items; no option is written, so the form keeps the values it has.
void TFormViewer::ClearFocusAndHelp() {
    focusTarget = nullptr;
    mouseOverItem = nullptr;
    if (msgTool) msgTool->Hide();
}

bool TFormViewer::HasSigner(TFormObject *item) {
    return item && item->itemNode && !OptionText(FindOption(item->itemNode, FL_OPTION_SIGNER)).empty();
}

void TFormViewer::RefreshScreen() {
    // A dialog may have changed any part of the form (signatures lock items, an
    // enclosure adds data items): every change is shown, then the whole window.
    RefreshItems(nullptr, nullptr, 0, false);
    UpdateToolbar();
    if (window) window->Invalidate();
    for (TFormPane *pane : {toolbarPane.get(), pagePane.get()})
        if (pane && pane->window) pane->window->Invalidate();
}

// ---- form-check messages ----

void TFormViewer::AppendDebugText(const std::string &text) {
    // A failed append leaves the text collected so far as it was; the new part is lost, and the
    // user hears of it only if the messages are to be shown as text.
    try {
        debugText += text;
    } catch (const std::bad_alloc &) {
        if (debugToText) {
            PWS_FAIL(PWS_FN_TFormViewerAppendDebugText, PWS_MSG_TV_OUT_OF_MEMORY);
            program.ShowMessage(ViewerText(PWS_MSG_TV_DEBUG_LIST_FAILED), "Error", pwgui::Buttons::Ok,
                                pwgui::Icon::Error, false);
        }
    }
}

// Shows the collected messages when that is asked for, and drops them either way, so the next
// check starts empty.
void TFormViewer::ShowDebugText(const std::string &shownTitle, bool ownedByViewer) {
    if (!debugText.empty() && debugToText) {
        if (program.DisplayData("Forms Debugger Messages for" + shownTitle, debugText, "text/plain", "txt",
                                ownedByViewer ? this : nullptr) != 0)
            program.ShowMessage(ViewerText(PWS_MSG_TV_DEBUG_VIEWER_FAILED), "Error", pwgui::Buttons::Ok,
                                pwgui::Icon::Error, false);
    }
    debugText.clear();
    // clear alone may keep the memory; this asks for it to be given back.
    debugText.shrink_to_fit();
}

void TFormViewer::ReleaseDebugText() {
    debugText.clear();
    debugText.shrink_to_fit();
}

}  // namespace tessform
