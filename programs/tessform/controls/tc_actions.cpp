// What an activated item does, its press state and the keys computations see.  An
// action runs over the control host only.  A done or replace action locks the viewer
// while its requests start, and every refusal on the way unlocks it and turns the
// item's press state off again, so a refused action never leaves the panes disabled.
#include "tessform/controls/tc_actions.h"

#include <cstdio>

#include "cp_mem.h"
#include "pws_stubs.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_form_object.h"
#include "tessform/render/tr_node_text.h"

namespace tessform {
namespace {

// Turns the activation of a form item into calls on the control host, and passes keys through the
// keypress options of the item, its page and the form. Activate is the main path: it filters by
// item type, settles page switches, turns the press state on, then runs one case per action kind.
// The press state lives in the form's own option, so each write to it can set off computations,
// and the code reads it back afterwards. Requests and dialogs need the host to be a TActionViewer
// as well. Activate answers -1 for nothing it handles and 2 when the viewer stays locked behind a
// started done or replace.
void show_error(TControlHost &host, const char *text) {
    pwgui::MessageBox *box = host.GuiServices().messageBox;
    if (box) box->Show(text, kErrorTitle, pwgui::Buttons::Ok, pwgui::Icon::Error);
}

void beep(TControlHost &host) { host.Beep(); }

// Options are reached by their reference from the form: "page.item.option", the
// page's global options as "page.global.option", the form's as "global.global.option".
std::string item_reference(TFormObject *item) {
    // Starts as null because cp_free runs on every path, also when the item is null or has no
    // node.
    char *reference = nullptr;
    std::string out;
    if (item && item->itemNode && UFLGetReference(item->itemNode, &reference) == 0 && reference) out = reference;
    cp_free(reference);
    // Without a reference from the library the name is put together by hand, so an item FIELD1 on
    // PAGE1 gives "PAGE1.FIELD1". A null item gives an empty string.
    if (out.empty() && item) out = NodeName(item->pageNode) + "." + item->name;
    return out;
}

// A missing option, a failed read and an empty value all give an empty string. A caller that must
// tell missing from empty has to look the node up itself, as Activate does for the trigger item.
std::string literal_of(PWSObject *form, const std::string &reference) {
    char *value = nullptr;
    if (!form || UFLGetLiteralByRef(form, reference.c_str(), 0, &value) != 0 || !value) return std::string();
    return value;
}

// Sets an option (created when missing) and recomputes; false when it cannot be set.
bool set_option(PWSObject *form, const std::string &reference, const std::string &value) {
    return form && UFLSetLiteralByRef(form, reference.c_str(), 0, value.c_str()) == 0;
}

// Finds the first request that starts with '#', which names a place in the form and not a server.
// The url is written only when the answer is true.
bool has_hash_url(TFormObject *item, std::string *url) {
    for (const std::string &u : item->requests)
        if (!u.empty() && u[0] == '#') {
            *url = u;
            return true;
        }
    return false;
}

}  // namespace

// A missing node, a missing option or an unknown word all read as off, so off alone does not prove
// that a computation turned the state off; Activate checks for that case separately.
int GetPressState(TFormObject *item) {
    if (!item || !item->itemNode) return kPressOff;
    const std::string state = NodeValue(FindOption(item->itemNode, FL_OPTION_ACTIVATED));
    if (state == "on") return kPressOn;
    if (state == "maybe") return kPressMaybe;
    return kPressOff;
}

// The refresh runs after the write and names the changed option, so computations that depend on it
// may change the state again before this returns. Callers that care must read the state back.
void SetPressState(TControlHost &host, TFormObject *item, int state) {
    if (!item || !item->itemNode || !item->FormVersionAtLeast(kVersion400)) return;
    const char *text = state == kPressOn ? "on" : state == kPressMaybe ? "maybe" : "off";
    if (set_option(item->formNode, item_reference(item) + ".activated", text))
        host.RefreshChangedItems(item, FindOption(item->itemNode, FL_OPTION_ACTIVATED), FL_OPTION_ACTIVATED, false);
}

// Carriage return (13) is folded into line feed (10) first, so both give the same name. The flags
// tell the keypad's Enter from the main one.
std::string KeyText(int key, int keyFlags, bool character) {
    if (key == 13) key = 10;
    if (key == 10) return (keyFlags & kExtendedKey) ? "NUMPAD_ENTER" : "ENTER";
    if (character) return std::string(1, static_cast<char>(key));
    if (key == 27) return "ESC";
    if (keyFlags == 0x202E) return std::string(1, static_cast<char>(key));
    char text[16];
    // Function keys count up from 112, so key 116 gives 116 - 111 = 5 and the text "F5".
    std::snprintf(text, sizeof text, "F%d", key - 111);
    return text;
}

// Folds 13 into 10 just as KeyText does; the two must agree, since HandleKeypress takes the text
// from one and the routing from the other. Space is tested before the character flag, so it is
// never classed as a plain character.
KeyClass KeyClassOf(int key, int keyFlags, bool character) {
    if (key == 13) key = 10;
    if (key == 10) return (keyFlags & kExtendedKey) ? KeyClass::NumpadEnter : KeyClass::Enter;
    if (key == ' ') return KeyClass::Space;
    if (key == 27) return KeyClass::Esc;
    return character ? KeyClass::Character : KeyClass::Other;
}

// A key the item uses itself stays with the item: Enter and Space on a button, typed text in a
// field, Enter in a multi-line field. The keypad's Enter is a class of its own, so it still passes
// from a writable multi-line field where the main Enter does not.
bool KeyReachesForm(uint32_t typeCode, KeyClass cls, bool multiLineWritable, bool listRunsCell) {
    switch (typeCode) {
    case FL_ITEM_BUTTON:
        return !(cls == KeyClass::Enter || cls == KeyClass::NumpadEnter || cls == KeyClass::Space);
    case FL_ITEM_FIELD:
        if (cls == KeyClass::Character || cls == KeyClass::Space) return false;
        return !(cls == KeyClass::Enter && multiLineWritable);
    case FL_ITEM_LIST:
        if (cls == KeyClass::Character || cls == KeyClass::Space) return false;
        return !(cls == KeyClass::Enter && listRunsCell);
    case FL_ITEM_COMBOBOX:
        return !(cls == KeyClass::Character || cls == KeyClass::Space);
    case FL_ITEM_CHECK: case FL_ITEM_POPUP: case FL_ITEM_RADIO:
        return cls != KeyClass::Space;
    default:
        return true;
    }
}

void HandleKeypress(TControlHost &host, TFormObject *item, int key, int keyFlags, bool character,
                    bool multiLineWritable, bool listRunsCell) {
    if (!item || !item->itemNode || !item->FormVersionAtLeast(kVersion410)) return;
    const std::string text = KeyText(key, keyFlags, character);
    const bool reaches = KeyReachesForm(item->typeCode, KeyClassOf(key, keyFlags, character), multiLineWritable,
                                        listRunsCell);
    // Each level sees the key, and each is emptied after its computations ran, so the
    // same key pressed again is a change again.
    PWSObject *form = item->formNode;
    const std::string own = item_reference(item) + ".keypress";
    const std::string page = NodeName(item->pageNode) + ".global.keypress";
    const std::string global = "global.global.keypress";
    // The option is read back after it is set: a computation that emptied it has used up the key,
    // and then neither the page nor the form sees it. The same test stands between the page and
    // the form.
    if (set_option(form, own, text) && !literal_of(form, own).empty()) {
        set_option(form, own, "");
        if (reaches && set_option(form, page, text) && !literal_of(form, page).empty()) {
            set_option(form, page, "");
            if (set_option(form, global, text)) set_option(form, global, "");
        }
    }
    // Names no item or option, because up to three options at different levels may have changed.
    host.RefreshChangedItems(nullptr, nullptr, 0, false);
}

bool TFormItemActions::HasServerRequest(TFormObject *item) {
    if (!item) return false;
    // Requests starting with '#' or "application:" need no server, so they do not count and stay
    // usable in networkless mode. The rfind from position 0 is a test for the prefix.
    for (const std::string &u : item->requests)
        if (!u.empty() && u[0] != '#' && u.rfind("application:", 0) != 0) return true;
    return false;
}

int TFormItemActions::Activate(TControlHost &host, TFormObject *item, int32_t *requests) {
    if (!item) return -1;
    const uint32_t type = item->typeCode;
    // An inactive field or combobox gets no beep; it falls through to the type test below and ends
    // in -1.
    if (!item->IsActive() && type != FL_ITEM_FIELD && type != FL_ITEM_COMBOBOX) {
        beep(host);
        return 0;
    }
    // Radio and check items have their value committed here and then leave with -1 on the next
    // line, as they carry no action.
    if ((type == FL_ITEM_RADIO || type == FL_ITEM_CHECK) && item->GetEditState() != kEditReadOnly) host.CommitValue(item);
    if (type != FL_ITEM_BUTTON && type != FL_ITEM_CELL && type != FL_ITEM_ACTION) return -1;
    if (GetPressState(item) == kPressMaybe) SetPressState(host, item, kPressOff);

    // Null when the host does not implement the second interface, so each use below has to test
    // it.
    TActionViewer *extra = dynamic_cast<TActionViewer *>(&host);
    const int32_t kind = item->actionKind;
    // In older forms, or without a node, SetPressState writes nothing and the state reads as off.
    // Without this flag every such press would look refused.
    const bool pressWatched = item->FormVersionAtLeast(kVersion400) && item->itemNode;
    // Computations may set the press state back off: then nothing more happens.
    auto press_on_refused = [&]() {
        SetPressState(host, item, kPressOn);
        return pressWatched && GetPressState(item) == kPressOff;
    };
    // Adds the number of started requests to the caller's count, which may be null. A host without
    // TActionViewer succeeds only when the item has no requests to send.
    auto submit = [&](bool withForm) {
        int32_t started = 0;
        int status = 0;
        if (extra)
            status = extra->SubmitAll(item, withForm, &started);
        else if (!item->requests.empty())
            status = -1;
        if (requests) *requests += started;
        return status;
    };

    std::string url;
    const bool hashUrl = has_hash_url(item, &url);
    // A page switch needs both the pagedone kind and a '#' request; either one alone ends in a
    // message. This comes before the general press, so a wrongly built switch never turns the
    // press state on.
    if (kind == kActionPageDone || hashUrl) {
        if (extra && extra->ViewersOfForm() >= 2) return 0;
        if (kind == kActionPageDone && hashUrl) {
            if (!host.CheckItemsBeforeAction(0, item->itemNode)) return 0;
            if (press_on_refused()) return 0;
            SetPressState(host, item, kPressOff);
            // Drops the '#' and everything from the first dot: "#PAGE2.FIELD1" becomes "PAGE2". A
            // bare "#" leaves an empty name and gets the message.
            std::string page = url.substr(1);
            const size_t dot = page.find('.');
            if (dot != std::string::npos) page.resize(dot);
            if (page.empty() || !FindItem(item->formNode, page)) {
                show_error(host, kMsgNoSuchPage);
                return 0;
            }
            if (!host.OpenSecondView(url)) return 0;
            if (extra) extra->ClearFocusAndHelp();
            return 1;
        }
        show_error(host, kind == kActionPageDone ? kMsgPageDoneUrl : kMsgNotPageDone);
        return 0;
    }

    if (press_on_refused()) return 0;
    int result = 0;
    switch (kind) {
    case kActionDone: case kActionSubmit: case kActionMail: {
        const bool done = kind == kActionDone;
        if (done) host.Lock();
        // A refused or failed press leaves the form as it was: the trigger item named
        // for this press would otherwise stay, and a signature over it would be broken
        // by a submit that never happened.
        const std::string triggerReference = "global.global.triggeritem";
        // Looked up for its existence only: a trigger item that was there gets its old text back
        // on failure, while one made by this press is destroyed.
        PWSObject *triggerBefore =
            item->formNode ? UFLDereference(item->formNode, triggerReference.c_str(), 0, 0x10000u) : nullptr;
        const std::string triggerWas = literal_of(item->formNode, triggerReference);
        const bool modifiedBefore = host.IsModified();
        bool triggerSet = false;
        // Undoes the press in order: trigger item, lock, press state, and last the modified mark,
        // so that a form unmodified before the press ends unmodified.
        auto fail = [&]() {
            if (triggerSet) {
                if (triggerBefore)
                    set_option(item->formNode, triggerReference, triggerWas);
                else if (PWSObject *made = UFLDereference(item->formNode, triggerReference.c_str(), 0, 0x10000u))
                    UFLDestroy(made);
                host.RefreshChangedItems(nullptr, nullptr, FL_OPTION_TRIGGERITEM, false);
            }
            if (done) host.Unlock();
            SetPressState(host, item, kPressOff);
            if (!modifiedBefore) host.ClearModified();
            return 0;
        };
        const bool formRequest = kind == kActionMail && extra && extra->FormHasServerRequest();
        if (host.Networkless() && (HasServerRequest(item) || formRequest)) {
            show_error(host, kMsgSubmitNetworkless);
            return fail();
        }
        if (!item->name.empty() && item->formNode) {
            // Forms before version 3 hold the bare item name, later ones the page as well: "SEND"
            // against "PAGE1.SEND".
            const std::string trigger =
                item->FormVersionAtLeast(0x03000000u) ? NodeName(item->pageNode) + "." + item->name : item->name;
            // An unchanged trigger is not written, so triggerSet stays false and a failure has
            // nothing to undo.
            if (triggerWas != trigger && set_option(item->formNode, triggerReference, trigger)) {
                triggerSet = true;
                host.RefreshChangedItems(nullptr, nullptr, FL_OPTION_TRIGGERITEM, false);
            }
        }
        if (!host.CheckItemsBeforeAction(kind == kActionMail ? 1 : 2, item->itemNode)) return fail();
        int16_t verified = 0;
        // Quiet is -1 (the library's flags are -1 or 0): the viewer says it itself below.
        if (item->formNode && UFLVerifyAllSignatures(item->formNode, -1, &verified) == 0 && verified == -1) {
            show_error(host, kMsgBadSignatures);
            return fail();
        }
        // The transmit file must exist before the requests start, and it is released whether or
        // not they did.
        if (!host.WriteTransmitFile(item)) return fail();
        const int submitted = submit(true);
        host.ReleaseTransmitFiles(item);
        if (submitted != 0) return fail();
        // Mailing a form does not count as saving it, so a mail keeps the modified mark.
        if (kind == kActionSubmit || done) host.ClearModified();
        // With requests under way the press state is still on when this returns; only an item
        // without requests is turned off here.
        if (item->requests.empty()) SetPressState(host, item, kPressOff);
        return done ? 2 : 0;
    }
    case kActionCancel:
        result = host.QueryClose(kCloseCommand) > 0 ? 1 : 0;
        SetPressState(host, item, kPressOff);
        return result;
    case kActionReplace: {
        // The user's answer about closing comes before the lock, so a refusal has only the press
        // state to undo.
        if (host.QueryClose(kCloseReplace) <= 0) {
            SetPressState(host, item, kPressOff);
            return 0;
        }
        if (host.Networkless() && HasServerRequest(item)) {
            show_error(host, kMsgOperationNetworkless);
            SetPressState(host, item, kPressOff);
            return 0;
        }
        host.Lock();
        if (submit(false) != 0) {
            host.Unlock();
            SetPressState(host, item, kPressOff);
            return 0;
        }
        // Returns with the viewer locked and the press state on.
        return 2;
    }
    case kActionLink:
        if (host.Networkless() && HasServerRequest(item)) {
            show_error(host, kMsgOperationNetworkless);
            break;
        }
        submit(false);
        break;
    case kActionPrint:
        host.PrintForm(item);
        break;
    case kActionSave:
        // A save button keeps its form open; only the preferences form, once written,
        // closes (the viewer's save answers 1 for it alone).
        if (host.SaveForm(item) > 0) result = 1;
        break;
    case kActionSelect:
        host.MarkModified();
        break;
    case kActionEnclose: case kActionRemove: case kActionExtract: case kActionDisplay: {
        const bool changes = kind == kActionEnclose || kind == kActionRemove;
        const bool modifiable = item->viewer ? item->viewer->Modifiable() : true;
        // Enclosing and removing alter the form, so a signature lock or an unmodifiable viewer
        // stops them; extracting and displaying still go ahead. An item without a viewer counts as
        // modifiable.
        if (changes && ((item->itemNode && UFLGetSigLockCount(item->itemNode) > 0) || !modifiable)) {
            beep(host);
            break;
        }
        if (!extra) {
            beep(host);
            break;
        }
        if (TMessageNote *note = host.MessageNote()) note->Hide();
        const int mode = kind == kActionEnclose ? kEncloseMode : kind == kActionExtract ? kExtractMode
                         : kind == kActionRemove ? kRemoveMode : kDisplayMode;
        if (!extra->EnclosureDialog(item, mode)) show_error(host, kMsgOutOfMemory);
        extra->RefreshScreen();
        break;
    }
    case kActionSignature:
        if (!extra) {
            beep(host);
            break;
        }
        // What the signature covers includes the text typed into the focused field.
        host.CommitFocusedField();
        // The item checks run only for a first signature; an item that already has a signer goes
        // straight to the dialog.
        if (!extra->HasSigner(item) && !host.CheckItemsBeforeAction(1, item->itemNode)) break;
        if (TMessageNote *note = host.MessageNote()) note->Hide();
        if (!extra->SignatureDialog(item)) show_error(host, kMsgOutOfMemory);
        extra->RefreshScreen();
        if (TItemControl *control = ControlOf(item)) control->Repaint(false);
        break;
    default:
        SetPressState(host, item, kPressOff);
        return -1;
    }
    // Reached by the cases that break, refused ones included, so their press ends here; the cases
    // that return above settle the state themselves.
    SetPressState(host, item, kPressOff);
    return result;
}

TFormItemActions &FormItemActions() {
    // Built on the first call, so registration during the program's start-up works whatever the
    // order of static initialisation between files.
    static TFormItemActions actions;
    return actions;
}

}  // namespace tessform
