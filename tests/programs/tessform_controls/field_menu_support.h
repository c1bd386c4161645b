// What the field menu's tests share: the user at the menu (a scripted view that records
// each menu shown and chooses the next answer), the entries a menu offered by name, and
// the system clipboard.
#ifndef FIELD_MENU_SUPPORT_H
#define FIELD_MENU_SUPPORT_H

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include <wx/clipbrd.h>

#include "pw_gui_wx.h"
#include "tessform/controls/tc_field_menu.h"

namespace menutest {

// Installed for its lifetime; each menu shown is recorded, the next answer chosen (none
// left: closed without a choice).
class ScriptedFieldMenu : public tessform::FieldMenuView {
public:
    struct Shown {
        wxWindow *owner = nullptr;
        int x = 0, y = 0;
        std::vector<tessform::FieldMenuRow> rows;
    };
    ScriptedFieldMenu() { previous_ = tessform::SetFieldMenuView(this); }
    ~ScriptedFieldMenu() override { tessform::SetFieldMenuView(previous_); }
    int Choose(wxWindow *owner, int x, int y, const std::vector<tessform::FieldMenuRow> &rows) override {
        shown.push_back(Shown{owner, x, y, rows});
        if (answers.empty()) return -1;
        const tessform::FieldMenuEntry wanted = answers.front();
        answers.pop_front();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].entry == wanted) return static_cast<int>(i);
        return -1;
    }
    std::deque<tessform::FieldMenuEntry> answers;
    std::vector<Shown> shown;

private:
    tessform::FieldMenuView *previous_ = nullptr;
};

// "Cut Copy Paste": the entries enabled, in order.
inline std::string EnabledEntries(const std::vector<tessform::FieldMenuRow> &rows) {
    static const char *const kNames[] = {"Undo", "Cut", "Copy", "Paste", "Delete", "SelectAll"};
    std::string out;
    for (const tessform::FieldMenuRow &row : rows)
        if (row.enabled) out += std::string(out.empty() ? "" : " ") + kNames[static_cast<int>(row.entry)];
    return out;
}

inline void SetClipboard(const std::string &text) {
    wxClipboardLocker locked;
    ASSERT_FALSE(!locked);
    wxTheClipboard->SetData(new wxTextDataObject(pwgui::ToWx(text)));
}

inline void ClearClipboard() {
    wxClipboardLocker locked;
    if (!!locked) wxTheClipboard->Clear();
}

inline std::string ClipboardText() {
    wxClipboardLocker locked;
    wxTextDataObject data;
    if (!locked || !wxTheClipboard->GetData(data)) return "<none>";
    return pwgui::FromWx(data.GetText());
}

}  // namespace menutest

#endif
