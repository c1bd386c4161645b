/*
 * pw_chooser_typing.cpp - typing a path into a file chooser's location bar (see
 * ChooserTypingGuard in pw_gui_wx.h).
 *
 * The toolkit's location entry completes a typed name inline from the folder the text
 * names.  When that folder cannot be read (a name not there yet, a slip, a folder
 * without rights), the entry drops its list of names but, in an Open or folder
 * chooser, leaves inline completion on; every character typed next then asks for a
 * completion over no list at all, and the toolkit reports a failed check on standard
 * error for each.  While a chooser is shown, each insertion into an entry is looked at
 * first: an entry that would complete inline without a list has inline completion
 * turned off, which is all it could do (there is nothing to complete from).  The entry
 * turns it on again itself as soon as a folder it can read is loaded.
 *
 * The toolkit's and GLib's calls are taken from the running program, which has
 * loaded them; GLib's headers give their signatures, the toolkit's few are written here.
 */
#include <dlfcn.h>
#include <glib-object.h>

#include "pw_gui_wx.h"

namespace pwgui {

namespace {

// The toolkit's: its types, and an entry's completion, passed as untyped pointers.
using GetType = GType (*)();
using GetObject = void *(*)(void *);
using GetFlag = gboolean (*)(void *);
using SetFlag = void (*)(void *, gboolean);

template <typename F>
F find(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

struct Calls {
    GetType editableType = find<GetType>("gtk_editable_get_type");
    GetType entryType = find<GetType>("gtk_entry_get_type");
    decltype(&g_signal_lookup) lookup = find<decltype(&g_signal_lookup)>("g_signal_lookup");
    decltype(&g_signal_add_emission_hook) addHook =
        find<decltype(&g_signal_add_emission_hook)>("g_signal_add_emission_hook");
    decltype(&g_signal_remove_emission_hook) removeHook =
        find<decltype(&g_signal_remove_emission_hook)>("g_signal_remove_emission_hook");
    decltype(&g_value_peek_pointer) peek = find<decltype(&g_value_peek_pointer)>("g_value_peek_pointer");
    decltype(&g_type_check_instance_is_a) isA =
        find<decltype(&g_type_check_instance_is_a)>("g_type_check_instance_is_a");
    GetObject completionOf = find<GetObject>("gtk_entry_get_completion");
    GetObject modelOf = find<GetObject>("gtk_entry_completion_get_model");
    GetFlag inlineOn = find<GetFlag>("gtk_entry_completion_get_inline_completion");
    SetFlag setInline = find<SetFlag>("gtk_entry_completion_set_inline_completion");
    bool complete() const {
        return editableType && entryType && lookup && addHook && removeHook && peek && isA && completionOf &&
               modelOf && inlineOn && setInline;
    }
};

const Calls &calls() {
    static const Calls found;
    return found;
}

// Runs before the entry's own handlers of the insertion (the completion's among them);
// the first value is the entry.  Stays on.
gboolean before_insertion(GSignalInvocationHint *, guint count, const GValue *values, gpointer) {
    const Calls &c = calls();
    void *entry = count > 0 ? c.peek(values) : nullptr;
    if (!entry || !c.isA(static_cast<GTypeInstance *>(entry), c.entryType())) return TRUE;
    void *completion = c.completionOf(entry);
    if (completion && c.inlineOn(completion) && !c.modelOf(completion)) c.setInline(completion, FALSE);
    return TRUE;
}

}  // namespace

ChooserTypingGuard::ChooserTypingGuard() {
    const Calls &c = calls();
    if (!c.complete()) return;
    signal_ = c.lookup("insert-text", c.editableType());
    if (signal_) hook_ = c.addHook(signal_, 0, before_insertion, nullptr, nullptr);
}

ChooserTypingGuard::~ChooserTypingGuard() {
    if (hook_) calls().removeHook(signal_, hook_);
}

}  // namespace pwgui
