/*
 * tc_actions.h - what an item does when it is activated (a click, a chosen cell, an
 * action that fires): submitting, mailing, closing, saving, printing, switching
 * pages, opening the enclosure or signature dialog, or marking the form changed; the
 * press state in the item's activated option; and the keys that computations see
 * through the keypress options of the item, its page and the form.
 *
 * The viewer operations an action needs (locking, item checks, the transmission file,
 * saving, printing, closing, page views) are the control host's; the requests and the
 * dialogs are asked of TActionViewer (tr_control.h), which the host may implement
 * beside it.
 */
#ifndef TC_ACTIONS_H
#define TC_ACTIONS_H

#include <cstdint>
#include <string>

#include "pw_gui.h"
#include "tessform/render/tr_control.h"

namespace tessform {

/* Press states (the activated option). */
constexpr int kPressOn = 0;
constexpr int kPressOff = -1;
constexpr int kPressMaybe = -10;

/* The messages of the actions (title "Error"). */
constexpr const char *kErrorTitle = "Error";
constexpr const char *kMsgNotPageDone = "Page switches must be of type 'pagedone'";
constexpr const char *kMsgPageDoneUrl = "Page switches must have a URL of the form #page.item";
constexpr const char *kMsgNoSuchPage = "The specified page does not exist";
constexpr const char *kMsgSubmitNetworkless =
    "A form submission cannot be performed because this program is set to 'networkless' mode.";
constexpr const char *kMsgOperationNetworkless =
    "A form operation cannot be performed because this program is set to 'networkless' mode.";
constexpr const char *kMsgBadSignatures = "Can't submit or mail this form because one or more digital signatures are invalid";
constexpr const char *kMsgOutOfMemory = "Out of memory";

/* Enclosure dialog modes. */
constexpr int kEncloseMode = 1, kExtractMode = 2, kRemoveMode = 4, kDisplayMode = 8;

/* The press state of an item: on 0, maybe -10, anything else -1. */
int GetPressState(TFormObject *item);
/* Writes "on", "off" or "maybe" into the activated option (forms of version 4.0.0 or
 * later, items with a node) and refreshes with that change. */
void SetPressState(TControlHost &host, TFormObject *item, int state);

/* Keys. */
enum class KeyClass { Enter = 0, NumpadEnter = 1, Space = 2, Esc = 3, Other = 4, Character = 5 };
constexpr int kExtendedKey = 0x100;
/* The text a key gives ("ENTER", "NUMPAD_ENTER", "ESC", "F5", or the character). */
std::string KeyText(int key, int keyFlags, bool character);
KeyClass KeyClassOf(int key, int keyFlags, bool character);
/* Whether a key of that class reaches the page and the form from an item of that
 * type.  multiLineWritable: a multi-line field that is not read-only; listRunsCell:
 * the list's selected row is a cell whose action is not select. */
bool KeyReachesForm(uint32_t typeCode, KeyClass cls, bool multiLineWritable, bool listRunsCell);
/* Puts a key into the keypress options: the item's, then (when the key reaches the
 * form) the page's global.keypress and the form's global.global.keypress, each
 * emptied after computations saw it.  Forms of version 4.1.0 or later only. */
void HandleKeypress(TControlHost &host, TFormObject *item, int key, int keyFlags, bool character,
                    bool multiLineWritable = false, bool listRunsCell = false);

/* The item actions the viewer calls (registered with RegisterItemActions). */
class TFormItemActions : public TItemActions {
public:
    int Activate(TControlHost &host, TFormObject *item, int32_t *requests) override;
    bool HasServerRequest(TFormObject *item) override;
    void SetPressState(TControlHost &host, TFormObject *item, int state) override {
        tessform::SetPressState(host, item, state);
    }
};

/* The program's one instance (registered at start-up by the controls' factory). */
TFormItemActions &FormItemActions();

}  // namespace tessform

#endif
