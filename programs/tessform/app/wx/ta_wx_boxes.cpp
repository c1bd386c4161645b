/*
 * ta_wx_boxes.cpp - the program's boxes and file choosers while the quit signal may
 * come: the modal dialogs open now (a box, a chooser), ended on demand, and the boxes
 * that, once the program is ending with nobody to answer, write their text to
 * standard error and take their default button instead of waiting for a click.
 */
#include <dlfcn.h>

#include <algorithm>
#include <vector>

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include "tessform/app/wx/ta_wx.h"

namespace tessform {

namespace {

// Every modal dialog of the program passes the toolkit's hook as it opens and closes.
class OpenDialogs : public wxModalDialogHook {
public:
    std::vector<wxDialog *> open;

protected:
    int Enter(wxDialog *dialog) override {
        open.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog *dialog) override {
        auto it = std::find(open.rbegin(), open.rend(), dialog);
        if (it != open.rend()) open.erase(std::next(it).base());
    }
};

OpenDialogs &open_dialogs() {
    static OpenDialogs *dialogs = [] {
        auto *made = new OpenDialogs;
        made->Register();
        return made;
    }();
    return *dialogs;
}

// A message box of the toolkit runs the toolkit's own dialog loop, which ends on the
// dialog's response; other dialogs end through their modal loop.
void end_dialog(wxDialog *dialog) {
    using Respond = void (*)(void *, int);
    static const auto respond = reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    constexpr int kResponseCancel = -6;  // GTK_RESPONSE_CANCEL
    // Asked of the object itself: wxDynamicCast casts down before it checks, which is
    // undefined for a dialog of another class.
    if (dialog->IsKindOf(wxCLASSINFO(wxMessageDialog))) {
        if (respond && dialog->GetHandle()) respond(dialog->GetHandle(), kResponseCancel);
    } else if (dialog->IsModal()) {
        dialog->EndModal(wxID_CANCEL);
    }
}

}  // namespace

void WatchModalDialogs() { (void)open_dialogs(); }

bool ModalDialogOpen() { return !open_dialogs().open.empty(); }

void EndModalDialogs() {
    const std::vector<wxDialog *> dialogs = open_dialogs().open;
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) end_dialog(*it);
}

pwgui::Answer TQuitAwareMessageBox::Show(std::string_view text, std::string_view caption, pwgui::Buttons buttons,
                                         pwgui::Icon icon) {
    return unattended_ ? unanswered_.Show(text, caption, buttons, icon) : shown_.Show(text, caption, buttons, icon);
}

}  // namespace tessform
