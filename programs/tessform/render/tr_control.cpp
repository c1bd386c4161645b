// The registrations behind the control seam: the control factory, the item actions
// and the message note.  Each is one program-wide choice made at start-up (or by a
// test), read whenever a viewer builds a page.
#include "tessform/render/tr_control.h"

namespace tessform {
namespace {

ItemControlFactory g_controlFactory = nullptr;
TItemActions *g_actions = nullptr;
MessageNoteFactory g_noteFactory = nullptr;

}  // namespace

ItemControlFactory RegisterItemControlFactory(ItemControlFactory factory) {
    ItemControlFactory previous = g_controlFactory;
    g_controlFactory = factory;
    return previous;
}

ItemControlFactory GetItemControlFactory() { return g_controlFactory; }

TItemActions *RegisterItemActions(TItemActions *actions) {
    TItemActions *previous = g_actions;
    g_actions = actions;
    return previous;
}

TItemActions *GetItemActions() { return g_actions; }

MessageNoteFactory RegisterMessageNoteFactory(MessageNoteFactory factory) {
    MessageNoteFactory previous = g_noteFactory;
    g_noteFactory = factory;
    return previous;
}

MessageNoteFactory GetMessageNoteFactory() { return g_noteFactory; }

}  // namespace tessform
