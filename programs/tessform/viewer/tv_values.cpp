// Values on screen: writing a value, committing a control into its item, the
// colours and places pushed into the controls, selection by value, and the refresh
// after the form library changed nodes (format changes, then every changed option
// with its handler, the reconciliation of focused and activated, and the work
// posted afterwards).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cp_mem.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"
#include "tessform/viewer/tv_plain.h"
#include "tessform/viewer/tv_viewer.h"
#include "tv_ids.h"
#include "ufl_node.h"

namespace tessform {
namespace {

// A null node counts as unlocked, so callers can ask about a value option the form has not written
// yet.
bool locked(PWSObject *node) { return node && UFLGetSigLockCount(node) > 0; }

bool has_cells(uint32_t type) { return type == FL_ITEM_LIST || type == FL_ITEM_POPUP || type == FL_ITEM_COMBOBOX; }

// Option nodes are at depth 3 (form, page, item, option); deeper nodes belong to the
// option above them.
PWSObject *option_of(PWSObject *node, bool *resolved) {
    *resolved = false;
    // A node at depth 5 climbs two parents to its option at depth 3 and sets resolved. A node
    // above depth 3, such as an item or page, gives null and the caller skips it.
    int16_t depth = UFLGetDepth(node);
    while (node && depth > 3) {
        node = UFLGetParent(node);
        --depth;
        *resolved = true;
    }
    return depth == 3 ? node : nullptr;
}

}  // namespace

// Drains one of the library's two change lists. Each call to the library hands over an array that
// must be released with cp_free, and the loop asks again until none comes back. Nodes keep the
// library's order, and duplicates stay in.
std::vector<PWSObject *> TakeChangedNodes(PWSObject *form, bool formatChanges) {
    std::vector<PWSObject *> nodes;
    for (;;) {
        int16_t count = 0;
        const uintptr_t list = formatChanges ? UFLGetFormatChangeList(form, &count) : UFLGetChangeList(form, &count);
        if (!list) break;
        auto **taken = reinterpret_cast<PWSObject **>(list);
        nodes.insert(nodes.end(), taken, taken + count);
        cp_free(taken);
    }
    return nodes;
}

// ---- values ----

int TFormViewer::SetValueText(TFormObject *item, const std::string &text) {
    // Returns -1 when there is no item or no node to write to, otherwise the item's format check
    // result, also when nothing was written because the text was the same or a lock forbade it.
    if (!item || !item->itemNode) return -1;
    if (!item->valueNode) item->valueNode = FindOption(item->itemNode, FL_OPTION_VALUE);
    // A missing value option counts as a difference even for an empty text, so the option gets
    // created.
    const bool differs = NodeValue(item->valueNode) != text || !item->valueNode;
    if (differs && !locked(item->itemNode) && !locked(item->valueNode)) {
        // Writes made before the viewer is ready, such as defaults chosen during set-up, do not
        // mark the form as modified.
        if (IsReady()) MarkModified();
        if (item->valueNode) {
            UFLSetLiteral(item->valueNode, text.c_str());
        } else {
            // The option does not exist yet, so it is created by its reference from the item and
            // then looked up. Later calls write straight to the cached node.
            UFLSetLiteralByRef(item->itemNode, "value", 0, text.c_str());
            item->valueNode = FindOption(item->itemNode, FL_OPTION_VALUE);
            if (!item->valueNode) return -1;
        }
    }
    return UFLGetFormatResult(item->itemNode);
}

// A lock on either the item or its value option is enough to refuse a change.
bool TFormViewer::IsSignatureLocked(const TFormObject *item) const {
    return item && (locked(item->itemNode) || locked(item->valueNode));
}

// Takes what the control shows into the form: the text or state is read by item type, written
// through SetValueText, and RefreshItems then spreads what the write caused. A read-only item
// answers 0 without looking at its control.
int TFormViewer::CommitValueOf(TFormObject *item) {
    if (!item || item->GetEditState() == kEditReadOnly) return 0;
    TItemControl *c = ControlOf(item);
    if (IsSignatureLocked(item)) {
        // A locked field beeps only if its control holds something other than the stored value, so
        // merely leaving it is silent. Every other type beeps on each attempt. Nothing is written
        // either way.
        if (item->typeCode != FL_ITEM_FIELD || (c && c->GetText() != item->GetValueText())) Beep();
        return item->itemNode ? UFLGetFormatResult(item->itemNode) : 0;
    }
    bool write = true;
    std::string text;
    switch (item->typeCode) {
    case FL_ITEM_FIELD:
    case FL_ITEM_COMBOBOX:
        text = c ? c->GetText() : item->GetValueText();
        break;
    case FL_ITEM_CHECK:
        // Committing a check box is what flips it: an unchecked control becomes checked and "on"
        // is written. Calling this twice therefore restores the old state. With no control, "off"
        // is written.
        if (c) c->SetChecked(!c->IsChecked());
        text = c && c->IsChecked() ? "on" : "off";
        break;
    case FL_ITEM_RADIO:
        // The controls are switched first, then each other button of the group is written from its
        // control, and this item's own value comes last. The walk ends at a null link or on
        // returning to this item, so it handles both an open chain and a ring.
        SetRadioCheck(item, true);
        for (TFormObject *o = item->nextInGroup; o && o != item; o = o->nextInGroup) {
            // A button whose control is still deferred gets it made here, because its checked
            // state is read from the control.
            TItemControl *oc = EnsureControl(o);
            SetValueText(o, oc && oc->IsChecked() ? "on" : "off");
            RefreshItems(o, nullptr, 0, false);
        }
        text = c && c->IsChecked() ? "on" : "off";
        break;
    default:
        // Other types have no value to commit, but the refresh below still takes up changes that
        // are already waiting.
        write = false;
        break;
    }
    int result = 0;
    if (write) result = SetValueText(item, text);
    RefreshItems(item, item->valueNode, FL_OPTION_VALUE, write);
    // The check result is read again because handlers run by the refresh may have changed the
    // value after SetValueText returned.
    return item->itemNode ? UFLGetFormatResult(item->itemNode) : result;
}

namespace {

constexpr uint32_t kGreyText = 0xC0C0C0u, kGreyFace = 0x808080u;

// A disabled pane greys the text of every item but the form level and cells (which
// follow their list), and the face of a plain button.
bool pane_greys_text(const TFormObject *item, bool paneEnabled) {
    return !paneEnabled && item->typeCode != FL_ITEM_GLOBAL && item->typeCode != FL_ITEM_CELL;
}

bool pane_greys_face(const TFormObject *item, bool paneEnabled) {
    return !paneEnabled && item->typeCode == FL_ITEM_BUTTON && !item->hasImage;
}

}  // namespace

// Follows the same pane rule as PushColours, so callers that ask for a colour get the one the
// control was given.
uint32_t TFormViewer::FontColour(TFormObject *item) {
    if (!item) return 0;
    return pane_greys_text(item, IsParentEnabled(item)) ? kGreyText : item->GetFontColor();
}

uint32_t TFormViewer::BackgroundColour(TFormObject *item) {
    if (!item) return 0xFFFFFFu;
    return pane_greys_face(item, IsParentEnabled(item)) ? kGreyFace : item->GetBgColor();
}

// ---- controls ----

bool TFormViewer::CreateControl(TFormObject *item) {
    // An existing control is kept, so to replace one DestroyControl has to come first.
    if (!item || ControlOf(item)) return true;
    TControlCreateArgs args;
    args.host = this;
    args.item = item;
    TFormPane *pane = PaneOf(item);
    args.parent = pane && pane->window ? pane->window->Handle() : nullptr;
    args.id = item->controlId;
    // The registered factory wins, then the window's own plain factory, and last MakePlainControl,
    // whose controls have no window.
    ItemControlFactory factory = GetItemControlFactory();
    if (!factory && window) factory = window->PlainControlFactory();
    if (!factory) factory = MakePlainControl;
    std::unique_ptr<TItemControl> made = factory(args);
    // No control is not a failure in itself: MakePlainControl returns none for spacers, cells and
    // other types without a window. Only the creationFailed mark makes the answer false.
    if (!made) return !item->state.creationFailed;
    // The item holds the control as a raw pointer from here on, and DestroyControl is what deletes
    // it.
    item->control = made.release();
    return true;
}

// Returns the control, having the pane make it first if it was deferred. The answer can still be
// null, for an item that is not deferred or when none could be made.
TItemControl *TFormViewer::EnsureControl(TFormObject *item) {
    if (TItemControl *c = ControlOf(item)) return c;
    if (!item || !item->state.controlDeferred) return nullptr;
    if (TFormPane *pane = PaneOf(item)) pane->MakeControls({item});
    return ControlOf(item);
}

// Pointers obtained earlier from ControlOf are dead after this call and have to be fetched again.
void TFormViewer::DestroyControl(TFormObject *item) {
    if (!item) return;
    delete ControlOf(item);
    item->control = nullptr;
}

void TFormViewer::PushColours(TFormObject *item) {
    TItemControl *c = ControlOf(item);
    if (!c) return;
    // Each keystroke pushes the colours of every item it changed: one look at the
    // item's check state serves all of them.
    const TFormObject::Colours own = item->GetColours();
    const bool paneEnabled = IsParentEnabled(item);
    c->SetColours(pane_greys_text(item, paneEnabled) ? kGreyText : own.font,
                  pane_greys_face(item, paneEnabled) ? kGreyFace : own.bg);
    // The label also greys when the item itself is inactive in an enabled pane. Unlike the text
    // rule above, cells are not excepted here.
    const bool grey = item->typeCode != FL_ITEM_GLOBAL && (!own.active || !paneEnabled);
    c->SetLabelColours(grey ? kGreyText : own.labelFont, own.labelBg);
}

// Fills a control from the item's stored state, both when it is first made and after
// RecreateFieldWindow has replaced it. It does nothing for an item without a control.
void TFormViewer::SetupControl(TFormObject *item) {
    TItemControl *c = ControlOf(item);
    if (!c) return;
    c->SetFonts(item->GetFont(), item->GetLabelFont());
    c->SetLabelText(item->GetLabelText());
    PushColours(item);
    c->Enable(item->IsActive());
    switch (item->typeCode) {
    case FL_ITEM_CHECK:
        c->SetChecked(item->GetValueText() == "on");
        break;
    case FL_ITEM_FIELD:
    case FL_ITEM_COMBOBOX:
        // The choices have to be in place before the combobox shows its value.
        if (item->typeCode == FL_ITEM_COMBOBOX) LoadCells(item);
        c->ShowValue(item->GetValueText());
        RefreshEditState(item);
        // Showing the stored value is not an edit. The mark is cleared after ShowValue so that a
        // later commit does not treat the text as typed by the user.
        c->SetModified(false);
        c->Repaint(false);
        break;
    case FL_ITEM_LIST:
    case FL_ITEM_POPUP:
        // LoadCells ends by selecting the current value, so no ShowValue is needed. That selection
        // may itself write a value to the form.
        LoadCells(item);
        break;
    case FL_ITEM_BUTTON:
    case FL_ITEM_LABEL:
        c->ShowValue(item->GetValueText());
        break;
    default:
        break;
    }
}

void TFormViewer::RefreshEditState(TFormObject *item) {
    TItemControl *c = ControlOf(item);
    if (!c && !item->state.controlDeferred) return;
    if (item->typeCode != FL_ITEM_FIELD && item->typeCode != FL_ITEM_COMBOBOX) return;
    // The same decoder as the first layout's, so a computed change reads as the form did
    // (also while the control waits: commits refuse a read-only item by its decoded state).
    if (item->editStateNode) item->DecodeOption(FL_OPTION_EDITSTATE, item->editStateNode);
    if (c) c->SetEditState(item->GetEditState());
}

// Turns the item's page layout into pane coordinates by taking off the scroll position, then
// splits the rectangle between label and control. With again set, the control is placed through
// PlaceAgain instead of Move.
void TFormViewer::MoveControl(TFormObject *item, bool again) {
    TItemControl *c = ControlOf(item);
    TFormPane *pane = PaneOf(item);
    if (!c) {
        // A box without a control is painted by the pane, so its area is invalidated instead. The
        // extra pixel takes in the right and bottom edges: a width of 50 invalidates 51.
        if (item->typeCode == FL_ITEM_BOX && pane && pane->window)
            pane->window->InvalidateRect(item->layout.x - pane->scrollX, item->layout.y - pane->scrollY,
                                         item->layout.width + 1, item->layout.height + 1);
        return;
    }
    const int sx = pane ? pane->scrollX : 0, sy = pane ? pane->scrollY : 0;
    ControlRect r{item->layout.x - sx, item->layout.y - sy, item->layout.width, item->layout.height};
    const bool visible = item->visible != kVisibleOff;
    // The label takes its height off the top of the rectangle. With y 40, height 60 and a label of
    // 16, the control gets y 56 and height 44.
    if (item->label.pixelHeight > 0) {
        c->ShowLabel(false);
        c->MoveLabel(ControlRect{r.x, r.y, r.width, item->label.pixelHeight});
        c->ShowLabel(visible);
        r.y += item->label.pixelHeight;
        r.height -= item->label.pixelHeight;
    }
    if (item->typeCode == FL_ITEM_POPUP || item->typeCode == FL_ITEM_COMBOBOX) {
        // A popup or combobox is one line high plus padding however tall its layout is, and a
        // smaller layout height still wins.
        const int h = ControlPadding(item->font.size, item->borderWidth, false, formVersion) + item->size.charHeight;
        r.height = std::min(r.height, h);
    } else if (item->typeCode == FL_ITEM_CHECK || item->typeCode == FL_ITEM_RADIO) {
        int aw = 0, ah = 0;
        MeasureFontCell(1, 1, item->GetFont(), &aw, &ah, Display());
        // The button is a square sized from one character's width plus padding. It is limited to
        // the height left under the label, and the lower limit of 1 is applied last so that it
        // holds even when no height is left.
        int side = aw + HorizontalPadding(item->font.size, item->borderWidth, false, false, formVersion) -
                   item->edgeLeft;
        side = std::max(1, std::min(side, r.height));
        // With a label the square is centred in the remaining height: 30 high with a side of 14
        // moves it down by 8. Without one it stays at the top.
        if (!item->GetLabelText().empty()) r.y += (r.height - side) / 2;
        r.width = r.height = side;
    }
    // The control is hidden while it moves and shown again only if the item is visible.
    c->Show(false);
    if (again)
        c->PlaceAgain(r);
    else
        c->Move(r);
    c->Show(visible);
}

// Colours are pushed before the control repaints, so that it draws with the current ones.
void TFormViewer::Repaint(TFormObject *item, bool withLabel) {
    PushColours(item);
    if (TItemControl *c = ControlOf(item)) {
        c->Repaint(withLabel);
    } else if (item->typeCode == FL_ITEM_BOX) {
        MoveControl(item);  // a box the pane paints: its area
    }
}

// Choices are added in the order of the cell chain, so a cell's position there is its index in the
// control. SelectByValue relies on this.
void TFormViewer::LoadCells(TFormObject *item) {
    TItemControl *c = ControlOf(item);
    if (!c) return;
    item->BuildCells();
    c->ClearChoices();
    for (TFormObject *cell = item->firstCell; cell; cell = cell->nextInGroup) c->AddChoice(cell);
    SelectByValue(item);
}

void TFormViewer::ReloadCells(TFormObject *item) {
    if (!item) return;
    item->DeleteCells();
    LoadCells(item);
}

// Makes the control's choice agree with the item's value, and changes the value when no active
// cell can stand for it. A combobox may hold free text, so it just shows its value.
void TFormViewer::SelectByValue(TFormObject *item) {
    TItemControl *c = ControlOf(item);
    if (!c) return;
    if (item->typeCode == FL_ITEM_COMBOBOX) {
        c->ShowValue(item->GetValueText());
        return;
    }
    const std::string value = item->GetValueText();
    int index = -1, i = 0;
    for (TFormObject *cell = item->firstCell; cell; cell = cell->nextInGroup, ++i)
        if (cell->name == value) {
            // The first cell with the matching name settles the search. If it is inactive the
            // index stays -1, as if nothing had matched.
            if (cell->IsActive()) index = i;
            break;
        }
    // A popup without a label falls back to its first cell if that is active. With value "B", cell
    // A active and cell B inactive, the value becomes "A" and choice 0 is set. With a label, the
    // value is emptied and nothing is chosen.
    if (index < 0 && item->typeCode == FL_ITEM_POPUP && item->GetLabelText().empty() && item->firstCell &&
        item->firstCell->IsActive()) {
        SetValueText(item, item->firstCell->name);
        RefreshItems(item, nullptr, 0, false);
        index = 0;
    } else if (index < 0 && !value.empty()) {
        c->SetChoice(-1);
        SetValueText(item, "");
        // The refresh can come back into this method through the value handler. The value is empty
        // by then, so that inner call does not write it again.
        RefreshItems(item, nullptr, 0, false);
        return;
    }
    c->SetChoice(index);
}

void TFormViewer::RefreshImage(TFormObject *item) {
    // The shared image is found again through the item's image option; the control
    // draws what the object now holds.
    if (TItemControl *c = ControlOf(item)) c->Repaint(true);
}

// Remakes a field's control when its scroll bars or wrapping changed, or in any case when always
// is set. The old settings are saved first because ReadScrollOptions overwrites them.
void TFormViewer::RecreateFieldWindow(TFormObject *item, bool always) {
    const int oldV = item->scrollVert, oldH = item->scrollHoriz;
    const bool oldWrap = item->wordWrap;
    item->ReadScrollOptions();
    // A control still to be made is made with what the item now says.
    if (item->state.controlDeferred) return;
    if (!always && oldV == item->scrollVert && oldH == item->scrollHoriz && oldWrap == item->wordWrap) return;
    item->state.rebuilding = true;
    // The order matters: CreateControl does nothing while a control exists, and the new one must
    // exist before it can be placed and filled.
    DestroyControl(item);
    CreateControl(item);
    MoveControl(item);
    SetupControl(item);
    // The remake may come from a commit the toolkit runs while it lays its windows out
    // (the focus moving on); a window added then can be left without a size.  Placing
    // it again on the next pass, outside that layout, gives it one.
    Post([this, node = item->itemNode] {
        // Posted work keeps the node and not the item pointer, since the object may be gone when
        // it runs. If no object is found for the node, nothing happens.
        if (TFormObject *o = formLevel.FromNode(node)) MoveControl(o, true);
    });
    // The focus went with the old control. If the form still says this item is focused, it is
    // given back from the queue, after the second placing has been posted.
    if (NodeValue(FindOption(item->itemNode, FL_OPTION_FOCUSED)) == "on")
        Post([this, node = item->itemNode] {
            if (TFormObject *o = formLevel.FromNode(node)) FocusControl(o);
        });
    item->state.rebuilding = false;
}

// Does nothing once a close is pending. The pane is told of the focused item even if there is no
// control to take the focus.
void TFormViewer::FocusControl(TFormObject *item) {
    if (!item || pendingClose) return;
    TItemControl *c = EnsureControl(item);
    if (c && !c->HasFocus()) c->SetFocus();
    PaneOf(item)->ItemFocused(item);
}

// ---- refresh ----

void TFormViewer::WriteOption(PWSObject *item, const char *reference, const char *value) {
    PWSObject *base = item ? item : formLevel.formNode;
    if (!base) return;
    char *now = nullptr;
    UFLGetLiteralByRef(base, reference, 0, &now);
    // An unchanged value is not written, which spares the library a change that would set handlers
    // and computes going.
    if (now && std::strcmp(now, value) == 0) return;
    UFLSetLiteralByRef(base, reference, 0, value);
}

void TFormViewer::RefreshFormLevel() { RefreshItems(&formLevel, nullptr, 0, false); }

// Brings the screen in line with everything the form library changed, not just the item the caller
// names. Handlers write options and may call this again. changedNode, code and valueSet describe
// the caller's own change, so that reconciliation can tell it from a computed one. While the
// window is disabled, nothing is taken from the library.
void TFormViewer::RefreshItems(TFormObject *, PWSObject *changedNode, uint16_t code, bool valueSet) {
    if (window && !window->IsEnabled()) return;
    PWSObject *form = formLevel.formNode;
    if (!form) return;
    const bool outer = refreshDepth == 0;
    // Only the outermost call resets the targets and layout flags. Nested calls add to the same
    // set, so the whole refresh settles on one focus and one activation.
    if (outer) {
        focusTargetNode = activateTargetNode = undisplayedFocusNode = nullptr;
        activateTargetIsAction = false;
        needLayout = needRebuild = false;
    }
    // The depth and the hold on the message tool are undone at the end, so no return may be added
    // in between.
    ++refreshDepth;
    HoldMessageTool();
    const bool errorsBefore = TEIsError() == 0;
    // Check results are taken up first, because the option handlers below push colours that depend
    // on them.
    HandleFormatChanges();
    std::vector<TFormObject *> reload, images;
    // The first item of the first page holds the form-level options. Changes to it, and to toolbar
    // items, are applied to formLevel.
    PWSObject *formGlobal = UFLGetChildren(UFLGetChildren(form));
    // Handlers write options too: what they change is taken up in the next round.
    for (int round = 0; round < 64; ++round) {
        // Handlers that keep answering each other's changes are cut off after 64 rounds. Normally
        // an empty list ends the loop much sooner.
        const std::vector<PWSObject *> changed = TakeChangedNodes(form, false);
        if (changed.empty()) break;
        for (size_t i = 0; i < changed.size(); ++i) {
            bool resolved = false;
            PWSObject *option = option_of(changed[i], &resolved);
            if (!option) continue;
            if (resolved) {
                // The next few entries below the same option are the same change.
                for (size_t k = 0; k < 4 && i + 1 < changed.size(); ++k) {
                    if (!changed[i + 1]) break;
                    bool again = false;
                    // The index only moves past entries of the same option, so no other change is
                    // lost. An option with three changed elements runs its handler once, and a
                    // sixth element would run it again.
                    if (option_of(changed[i + 1], &again) != option) break;
                    ++i;
                }
            }
            PWSObject *itemNode = UFLGetParent(option);
            const uint16_t optionCode = static_cast<uint16_t>(UFLGetRefCode(option));
            const uint32_t itemType = static_cast<uint16_t>(UFLGetRefCode(itemNode));
            TFormObject *object = nullptr;
            if (itemNode == formGlobal || itemType == FL_ITEM_TOOLBAR) {
                object = &formLevel;
            } else {
                object = formLevel.FromNode(itemNode);
            }
            if (!object) {
                if (optionCode == FL_OPTION_GROUP && itemType == FL_ITEM_CELL) {
                    // A cell without an object has joined a group: every list, popup or combobox
                    // showing that group gets its cells built again.
                    const std::string group = NodeValue(option);
                    for (TFormObject *o = FirstObject(); o; o = NextObject(o))
                        if (has_cells(o->typeCode) && NodeValue(o->groupNode) == group) reload.push_back(o);
                } else if (optionCode == FL_OPTION_MIMEDATA) {
                    // The changed data belongs to an item that has no object of its own, so the
                    // buttons and labels that draw their image from it are looked for.
                    for (TFormObject *o = FirstObject(); o; o = NextObject(o))
                        if ((o->typeCode == FL_ITEM_BUTTON || o->typeCode == FL_ITEM_LABEL) && o->hasImage &&
                            o->imageDataNode && UFLGetParent(o->imageDataNode) == itemNode)
                            images.push_back(o);
                } else if (optionCode == FL_OPTION_FOCUSED || optionCode == FL_OPTION_ACTIVATED) {
                    // With no object to focus or activate, the request is turned down, but a
                    // focusable item asking for the focus is remembered for a page reopening.
                    ReconcileFocusActivate(nullptr, option, optionCode, changedNode, code, valueSet);
                }
                continue;
            }
            // Several objects can stand for one item node, and each has its own control to bring
            // up to date.
            for (TFormObject *o = object; o; o = o->nextOnNode)
                ApplyHandler(o, option, optionCode, changedNode, code, valueSet, reload, images);
        }
    }
    // An item may have been queued many times. Sorting by address serves only to bring duplicates
    // together for unique.
    std::sort(reload.begin(), reload.end());
    reload.erase(std::unique(reload.begin(), reload.end()), reload.end());
    // Cells are rebuilt only after the rounds, as deleting them earlier could pull objects from
    // under the loops above.
    for (TFormObject *o : reload) ReloadCells(o);
    std::sort(images.begin(), images.end());
    images.erase(std::unique(images.begin(), images.end()), images.end());
    for (TFormObject *o : images) RefreshImage(o);
    ReleaseMessageTool();
    // The history is shown only if TEIsError() went to 0 during this pass, so a state that was
    // already there does not bring it up again.
    if (!errorsBefore && TEIsError() == 0) program.ShowErrorHistory();
    --refreshDepth;
    if (outer) FinishRefresh();
}

// Applies changed check results to the message tool and the colours. It repeats because emptying a
// value below can cause further format changes.
void TFormViewer::HandleFormatChanges() {
    PWSObject *form = formLevel.formNode;
    bool any = false;
    for (int round = 0; round < 64; ++round) {
        const std::vector<PWSObject *> changed = TakeChangedNodes(form, true);
        if (changed.empty()) break;
        any = true;
        for (PWSObject *node : changed) {
            TFormObject *head = formLevel.FromNode(node);
            for (TFormObject *o = head; o; o = o->nextOnNode) {
                // A cell has no window, so its result shows through its parent's repaint.
                if (o->typeCode == FL_ITEM_CELL) {
                    if (o->parent) Repaint(o->parent, false);
                    continue;
                }
                const bool fails = UFLGetFormatResult(node) != 0;
                if (fails) {
                    // Only failures with the input-empty flag set are entered in the message tool
                    // here. Other failures leave its list alone and show through the colours.
                    if (FTGetInputEmptyFlagByNode(node) != 0 && msgTool) {
                        msgTool->AddError(o);
                        msgTool->Hide();
                    }
                    // A list or popup does not keep a choice that fails its check. The write lands
                    // in the ordinary change list, and the rounds in RefreshItems then update the
                    // selection.
                    if (o->typeCode == FL_ITEM_POPUP || o->typeCode == FL_ITEM_LIST) SetValueText(o, "");
                } else if (msgTool) {
                    msgTool->RemoveError(o);
                }
                Repaint(o, true);
            }
        }
    }
    if (any && window) window->Invalidate();
}

// Applies one changed option to one object. Work on the object's own control is mostly done at
// once, while layout, page rebuilding, cell reloads and images are only noted, so that many
// changes cost one pass. The control may be null, as it is for actions, cells and deferred items.
void TFormViewer::ApplyHandler(TFormObject *o, PWSObject *option, uint16_t code, PWSObject *changedNode,
                               uint16_t changedCode, bool valueSet, std::vector<TFormObject *> &reload,
                               std::vector<TFormObject *> &images) {
    TItemControl *c = ControlOf(o);
    const bool formLevelObject = o == &formLevel;
    switch (code) {
    case FL_OPTION_ACTIVE:
        o->DecodeOption(code, option);
        if (o->typeCode == FL_ITEM_CELL) {
            if (o->parent)
                if (TItemControl *pc = ControlOf(o->parent)) pc->UpdateChoice(o);
        } else {
            if (c) c->Enable(o->IsActive());
            PushColours(o);
            if (c) c->Repaint(true);
            // An action that becomes active starts its delay now and not from when the page
            // opened.
            if (o->typeCode == FL_ITEM_ACTION && o->IsActive()) o->delayStart = static_cast<int32_t>(Now());
        }
        break;
    case FL_OPTION_BGCOLOR:
    case FL_OPTION_FONTCOLOR:
    case FL_OPTION_LABELBGCOLOR:
    case FL_OPTION_LABELFONTCOLOR:
        o->ApplyColourOption(code, option);
        colours.Add(code == FL_OPTION_BGCOLOR         ? o->GetBgColor()
                    : code == FL_OPTION_FONTCOLOR     ? o->GetFontColor()
                    : code == FL_OPTION_LABELBGCOLOR  ? o->GetLabelBgColor()
                                                      : o->GetLabelFontColor(),
                    kWeightRefresh);
        // A new form background reaches both panes and the colours of every item, where any other
        // colour change concerns just this object.
        if (formLevelObject && code == FL_OPTION_BGCOLOR) {
            for (TFormPane *pane : {toolbarPane.get(), pagePane.get()})
                if (pane && pane->window) {
                    pane->window->SetBackground(pane->GetBackgroundColour());
                    pane->window->Invalidate();
                }
            for (TFormObject *item = FirstObject(); item; item = NextObject(item)) PushColours(item);
            UpdatePalette(1, false);
        } else {
            UpdatePalette(0, false);
            Repaint(o, code == FL_OPTION_LABELBGCOLOR || code == FL_OPTION_LABELFONTCOLOR);
        }
        break;
    case FL_OPTION_BORDERWIDTH:
        o->DecodeOption(code, option);
        // A field's control is made again for a new border even though its scroll options have not
        // changed, hence the true.
        if (o->typeCode == FL_ITEM_FIELD)
            RecreateFieldWindow(o, true);
        else
            Repaint(o, false);
        break;
    case FL_OPTION_LABELBORDERWIDTH:
        o->DecodeOption(code, option);
        if (c) {
            c->SetFonts(o->GetFont(), o->GetLabelFont());
            c->SetLabelText(o->GetLabelText());
            c->Repaint(true);
        }
        break;
    case FL_OPTION_DELAY:
        o->DecodeOption(code, option);
        // A changed delay counts from now, zero included. A negative one clears the start time.
        o->delayStart = o->delaySeconds < 0 ? 0 : static_cast<int32_t>(Now());
        break;
    case FL_OPTION_EDITSTATE:
        o->DecodeOption(code, option);
        RefreshEditState(o);
        break;
    case FL_OPTION_FONTINFO:
        o->DecodeOption(code, option);
        if (c) c->SetFonts(o->GetFont(), o->GetLabelFont());
        if (c && o->typeCode != FL_ITEM_FIELD) c->Repaint(false);
        // The flag asks for one layout after the whole refresh, however many fonts changed.
        needLayout = true;
        break;
    case FL_OPTION_LABELFONTINFO:
        o->DecodeOption(code, option);
        if (c) {
            c->SetFonts(o->GetFont(), o->GetLabelFont());
            c->Repaint(true);
        }
        needLayout = true;
        break;
    case FL_OPTION_THICKNESS:
        o->DecodeOption(code, option);
        needLayout = true;
        break;
    case FL_OPTION_ITEMLOCATION:
    case FL_OPTION_SIZE:
        needLayout = true;
        break;
    case FL_OPTION_GROUP:
        // Regrouping a radio button reopens the page. Moving a cell, or pointing a list at another
        // group, only needs cells loaded again.
        if (o->typeCode == FL_ITEM_RADIO) {
            needRebuild = true;
        } else if (o->typeCode == FL_ITEM_CELL) {
            if (o->parent) reload.push_back(o->parent);
        } else if (has_cells(o->typeCode)) {
            o->DecodeOption(code, option);
            reload.push_back(o);
        }
        break;
    case FL_OPTION_IMAGE:
        images.push_back(o);
        break;
    case FL_OPTION_JUSTIFY:
        // A field's justification decides its wrapping: its scroll options are read again
        // with it (and its window made again when they change).
        if (o->typeCode == FL_ITEM_FIELD)
            RecreateFieldWindow(o, false);
        else if (o->typeCode == FL_ITEM_COMBOBOX)
            o->ReadScrollOptions();
        else
            o->DecodeOption(code, option);
        Repaint(o, false);
        break;
    case FL_OPTION_LABEL:
        if (formLevelObject) {
            title = o->GetLabelText();
            if (!printOnly && !title.empty()) program.SetFrameTitle(title);
        } else if (o->typeCode == FL_ITEM_CELL) {
            if (o->parent)
                if (TItemControl *pc = ControlOf(o->parent)) pc->UpdateChoice(o);
        } else if (c) {
            c->SetLabelText(o->GetLabelText());
            c->Repaint(true);
            // Whether a popup has a label decides if it falls back to its first cell, so the
            // choice is worked out again.
            if (o->typeCode == FL_ITEM_POPUP) SelectByValue(o);
        }
        break;
    case FL_OPTION_SCROLLHORIZ:
    case FL_OPTION_SCROLLVERT:
        if (o->typeCode == FL_ITEM_FIELD) RecreateFieldWindow(o, false);
        break;
    case FL_OPTION_TYPE:
    case FL_OPTION_URL:
        o->DecodeOption(code, option);
        break;
    case FL_OPTION_VALUE:
        o->DecodeOption(code, option);
        if (o->typeCode == FL_ITEM_CELL) {
            if (o->parent) {
                if (TItemControl *pc = ControlOf(o->parent)) pc->UpdateChoice(o);
                SelectByValue(o->parent);
            }
        } else if (c) {
            switch (o->typeCode) {
            case FL_ITEM_CHECK:
            case FL_ITEM_RADIO:
                c->SetChecked(o->GetValueText() == "on");
                break;
            case FL_ITEM_LIST:
            case FL_ITEM_POPUP:
                SelectByValue(o);
                break;
            default: {
                // A field shows the new value without changing whether the user edited it.
                const bool wasModified = c->IsModified();
                c->ShowValue(o->GetValueText());
                c->SetModified(wasModified);
                break;
            }
            }
            // A new value changes the colours only where it fails its check (a failing
            // value that is not empty greys the item); a change of the check result
            // itself came as a format change and was shown before.
            if (UFLGetFormatResult(o->itemNode) != 0) PushColours(o);
            c->Repaint(false);
        }
        break;
    case FL_OPTION_ITEMNEXT:
    case FL_OPTION_ITEMPREVIOUS: {
        PWSObject *neighbour = code == FL_OPTION_ITEMNEXT ? UFLGetNext(o->itemNode) : nullptr;
        // The previous sibling is found by walking the page from its first item until the one
        // whose next is this item.
        if (code == FL_OPTION_ITEMPREVIOUS)
            for (PWSObject *n = UFLGetChildren(UFLGetParent(o->itemNode)); n; n = UFLGetNext(n))
                if (UFLGetNext(n) == o->itemNode) neighbour = n;
        // A new neighbour matters only if it can take the focus. Others do not cause a rebuild.
        if (neighbour && IsFocusableType(static_cast<uint16_t>(UFLGetRefCode(neighbour)))) needRebuild = true;
        break;
    }
    case FL_OPTION_ACTIVATED:
    case FL_OPTION_FOCUSED:
        if (!formLevelObject && o->typeCode != FL_ITEM_GLOBAL)
            ReconcileFocusActivate(o, option, code, changedNode, changedCode, valueSet);
        break;
    case FL_OPTION_VISIBLE:
        if (o->typeCode == FL_ITEM_GLOBAL) break;
        o->DecodeOption(code, option);
        if (c) {
            c->Show(o->visible != kVisibleOff);
            c->ShowLabel(o->visible != kVisibleOff);
        } else if (o->typeCode == FL_ITEM_BOX) {
            MoveControl(o);
        }
        break;
    case FL_OPTION_IMAGEMODE:
        Repaint(o, true);
        break;
    case kOptionUnknown:
        if (formLevelObject && NodeName(option) == "pwv_settings") {
            // The cached node is dropped before the settings are read again from the option's
            // item.
            settingsNode = nullptr;
            ReadViewerSettings(UFLGetParent(option));
        }
        break;
    default:
        break;
    }
}

// A value is written only when it changes: first the empty text, then the value, so
// computes that watch it see a change.
static void write_changed(PWSObject *option, const char *value) {
    if (!option) return;
    // Stopping on an equal value is also what lets the refresh rounds come to rest once focus and
    // activation have settled.
    if (NodeValue(option) == value) return;
    UFLSetLiteral(option, "");
    UFLSetLiteral(option, value);
}

// Grants at most one focus and one activation per refresh and writes "off" into requests it turns
// down, so the form agrees with what will happen. Nothing is focused or activated here: the chosen
// nodes are kept for FinishRefresh.
void TFormViewer::ReconcileFocusActivate(TFormObject *object, PWSObject *option, uint16_t code,
                                         PWSObject *changedNode, uint16_t changedCode, bool valueSet) {
    PWSObject *itemNode = UFLGetParent(option);
    const uint32_t type = static_cast<uint16_t>(UFLGetRefCode(itemNode));
    if (type == FL_ITEM_GLOBAL) return;
    const std::string value = NodeValue(option);
    const bool callerOwn = changedNode == option && changedCode == code;
    auto turn_round = [&] { write_changed(option, value != "on" ? "on" : "off"); };
    if (code == FL_OPTION_FOCUSED) {
        if (!object || !IsFocusableType(type)) {
            // The item is focusable but not displayed. Its node is kept for PostReopenPage before
            // the option is turned off.
            if (!object && IsFocusableType(type) && value == "on") undisplayedFocusNode = itemNode;
            write_changed(option, "off");
            return;
        }
        if (callerOwn) {
            // The caller's own change stands ("off" on the item the focus left, "on" on
            // the one it reached), unless computations turned the focused item "off".
            const bool holdsFocus = currentPane && currentPane->currentItem == object;
            if (valueSet && value != "on" && holdsFocus) write_changed(option, "on");
            return;
        }
        // A compute cannot take the focus from the current item by writing "off"; the option is
        // put back to "on".
        if (value == "off" && currentPane && currentPane->currentItem == object) {
            write_changed(option, "on");
            return;
        }
        if (value != "on") return;
        // The first request wins, and an activated button or cell counts as one because it takes
        // the focus too. An activated action does not, so a focus request beside it still stands.
        if (focusTargetNode || (activateTargetNode && !activateTargetIsAction)) {
            turn_round();
            return;
        }
        if (object->IsActive() && object->visible != kVisibleOff)
            focusTargetNode = itemNode;
        else
            write_changed(option, "off");
        return;
    }
    // activated: only "on" matters.
    if (value != "on") return;
    const bool kindOk = type == FL_ITEM_BUTTON || type == FL_ITEM_CELL || type == FL_ITEM_ACTION;
    // Activation is granted once per refresh, and only to a button, cell or action with an object
    // on the current page.
    if (activateTargetNode || !object || UFLGetParent(itemNode) != formLevel.pageNode || !kindOk) {
        write_changed(option, "off");
        return;
    }
    // The caller's own "on" is left standing and not queued for activation here.
    if (callerOwn) return;
    // A cell shown by more than one list does not say which list should act, so it is turned down.
    if (type == FL_ITEM_CELL && object->nextOnNode) {
        write_changed(option, "off");
        return;
    }
    // A cell is hidden when its parent is. Actions have nothing to show, so visibility does not
    // hold them back.
    const bool hidden = (type == FL_ITEM_BUTTON && object->visible == kVisibleOff) ||
                        (type == FL_ITEM_CELL && object->parent && object->parent->visible == kVisibleOff);
    if (!object->IsActive() || hidden) {
        write_changed(option, "off");
        return;
    }
    activateTargetNode = itemNode;
    activateTargetIsAction = type == FL_ITEM_ACTION;
    if (type == FL_ITEM_BUTTON || type == FL_ITEM_CELL) {
        // An activated button or cell also takes the focus, a cell through its parent list. If
        // field A had already won the focus and button B is then activated, A is turned "off" and
        // B becomes the target.
        PWSObject *focus = type == FL_ITEM_CELL && object->parent ? object->parent->itemNode : itemNode;
        if (focusTargetNode && focusTargetNode != focus)
            write_changed(FindOption(focusTargetNode, FL_OPTION_FOCUSED), "off");
        focusTargetNode = focus;
    }
}

// Posts the work the refresh collected, so it runs from the message loop and not inside the
// handlers. A separate layout is left out when the page is to be reopened anyway.
void TFormViewer::FinishRefresh() {
    if (needLayout && !needRebuild) PostRelayout();
    // The focus is posted ahead of the activation, so a button is focused before it acts. The work
    // holds its own copy of the node, which is why the members can be cleared below.
    if (PWSObject *node = focusTargetNode)
        Post([this, node] {
            if (TFormObject *o = formLevel.FromNode(node)) FocusControl(o);
        });
    if (PWSObject *node = activateTargetNode)
        Post([this, node] {
            TFormObject *o = formLevel.FromNode(node);
            // An action may not be found through the form level's node lookup, so the viewer's
            // list of actions is searched as well.
            if (!o)
                for (TFormObject *a : actions)
                    if (a->itemNode == node) o = a;
            if (!o) return;
            const int result = Activate(o);
            // A result above 0 asks for a close. With the plain actions, a cancel item gives 1
            // when QueryClose answers non-zero, and that 1 is passed on.
            if (result > 0) PostClose(result);
        });
    if (needRebuild) PostReopenPage(undisplayedFocusNode);
    focusTargetNode = activateTargetNode = nullptr;
    needLayout = needRebuild = false;
}

int TFormViewer::Activate(TFormObject *item) {
    // The fallback object keeps no state, so all viewers can share one.
    static TPlainActions plain;
    TItemActions *actionsImpl = GetItemActions();
    if (!actionsImpl) actionsImpl = &plain;
    int32_t requests = 0;
    const int result = actionsImpl->Activate(*this, item, &requests);
    return result;
}

}  // namespace tessform
