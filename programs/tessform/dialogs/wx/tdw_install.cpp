/*
 * tdw_install.cpp - what the program installs at start: the dialogs' windows, the
 * process's spell binding, and the dialogs the function package "viewer" borrows
 * (message box, file choosers, folder chooser, caret of the focused field); and the
 * file chooser the dialogs share.
 */
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textentry.h>

#include "cp_mem.h"
#include "pw_gui_wx.h"
#include "pws_display.h"
#include "pws_viewer_dialogs.h"
#include "ufl_core.h"
#include "tessform/app/ta_display.h"
#include "tessform/app/ta_prefs.h"
#include "tessform/dialogs/wx/tdw_glue.h"
#include "tessform/dialogs/wx/tdw_views.h"

namespace tessform {

namespace {

// The last part of path (after the last '/').
std::string base_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    // A path without a slash comes back whole, and one that ends in a slash gives an empty string:
    // "a/b.txt" gives "b.txt", "a/" gives "".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The low four bits of style pick the button set: PWS_MB_YESNO asks Yes or No, and every other
// value shows a single OK. In headless print mode no window opens, and the question goes to
// TStderrMessageBox instead.
int32_t package_box(void *, void *owner, const char *caption, const char *text, uint32_t style) {
    const bool question = (style & 0xF) == PWS_MB_YESNO;
    if (HeadlessPrintMode()) {
        TStderrMessageBox box;
        return box.Show(text ? text : "", caption ? caption : "", question ? pwgui::Buttons::YesNo : pwgui::Buttons::Ok,
                        pwgui::Icon::None) == pwgui::Answer::Yes
                   ? PWS_IDYES
                   : PWS_IDOK;
    }
    wxMessageDialog box(static_cast<wxWindow *>(owner), pwgui::ToWx(text ? text : ""),
                        pwgui::ToWx(caption ? caption : ""), question ? wxYES_NO : wxOK);
    const int answer = box.ShowModal();
    return answer == wxID_YES ? PWS_IDYES : answer == wxID_NO ? PWS_IDNO : PWS_IDOK;
}

// Returns 1 with a cp_strdup copy in *path, which nothing here frees. A cancelled chooser returns
// 0 and leaves *path alone; a failed copy returns 0 with *path null.
int32_t package_file(void *, void *owner, const PWSFileDialogRequest *request, char **path) {
    if (!request || !path) return 0;
    FileChoice choice;
    choice.save = request->save != 0;
    choice.title = choice.save ? "Save As" : "Open";
    // Null entries are filled in rather than skipped, so the filters keep their positions and
    // selectedFilter still means the same one.
    for (int32_t i = 0; i < request->filterCount; ++i)
        choice.filters.emplace_back(request->filterTexts[i] ? request->filterTexts[i] : "",
                                    request->filterPatterns[i] ? request->filterPatterns[i] : "*");
    choice.selectedFilter = request->selectedFilter;
    choice.defaultExtension = request->defaultExtension ? request->defaultExtension : "";
    choice.name = request->name ? request->name : "";
    choice.mustExist = request->mustExist != 0;
    // WxChooseFile takes the folder from the name, cutting at the last slash. Folder "/home/u" and
    // name "a.txt" are joined to "/home/u/a.txt" and split there again; an empty name leaves
    // "/home/u/", which still opens the folder.
    FileChoice withFolder = choice;
    std::string chosen;
    // The folder goes in front of the name the chooser starts with.
    if (request->folder) withFolder.name = std::string(request->folder) + "/" + choice.name;
    // This calls WxChooseFile directly, so a chooser set with SetFileChooser has no effect on the
    // package's requests.
    if (WxChooseFile(static_cast<wxWindow *>(owner), withFolder, &chosen) != ChoiceResult::Chosen) return 0;
    *path = cp_strdup(chosen.c_str());
    return *path ? 1 : 0;
}

int32_t package_folder(void *, const char *title, char **path) {
    std::string chosen;
    if (!pwgui::WxFileDialogs().ChooseFolder(title ? title : "", "", &chosen) || chosen.empty()) return 0;
    *path = cp_strdup(chosen.c_str());
    return *path ? 1 : 0;
}

int32_t package_select(void *, int32_t start, int32_t end) {
    wxWindow *focus = wxWindow::FindFocus();
    // wxTextEntry is a mixin beside wxWindow, so only a dynamic cast reaches it. A null focus also
    // casts to null, and both cases return -1.
    auto *entry = dynamic_cast<wxTextEntry *>(focus);
    if (!entry) return -1;
    // Past the end of the text is the end.
    const long last = entry->GetLastPosition();
    // With 12 characters, a request for 5 to 20 selects 5 to 12. Only the upper side is limited:
    // negative values pass through, and wx takes -1, -1 as the whole text.
    entry->SetSelection(std::min<long>(start, last), std::min<long>(end, last));
    return 0;
}

// Never null: SetFileChooser turns a null into the wx chooser.
FileChooser g_chooser = &WxChooseFile;

// The initialisers are positional and must follow the member order of PWSViewerDialogs. The table
// is static because InstallViewerPackageDialogs hands out its address.
PWSViewerDialogs g_packageDialogs = {sizeof(PWSViewerDialogs), nullptr, &package_box, &package_file,
                                     &package_folder, &package_select};

}  // namespace

// Writes *path only when it returns Chosen; an empty path from the dialog counts as cancelled.
ChoiceResult WxChooseFile(wxWindow *owner, const FileChoice &choice, std::string *path) {
    // wx wants text and pattern in turn, all joined by bars: {"Text", "*.txt"} and {"All", "*"}
    // become "Text|*.txt|All|*".
    wxString wildcard;
    for (const auto &[shown, pattern] : choice.filters) {
        if (!wildcard.empty()) wildcard += "|";
        wildcard += pwgui::ToWx(shown) + "|" + pwgui::ToWx(pattern);
    }
    if (wildcard.empty()) wildcard = "*";
    long style = choice.save ? wxFD_SAVE : wxFD_OPEN;
    if (choice.mustExist) style |= wxFD_FILE_MUST_EXIST;
    const size_t slash = choice.name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : choice.name.substr(0, slash);
    const std::string name = slash == std::string::npos ? choice.name : choice.name.substr(slash + 1);
    wxFileDialog dialog(owner, pwgui::ToWx(choice.title), pwgui::ToWx(folder), pwgui::ToWx(name), wildcard, style);
    // An index past the end picks the last filter: 5 of 3 filters becomes 2. Without the test for
    // an empty list the limit would be -1.
    if (!choice.filters.empty())
        dialog.SetFilterIndex(std::min<int>(choice.selectedFilter, static_cast<int>(choice.filters.size()) - 1));
    // Held by its scope, so it covers the whole modal loop.
    const pwgui::ChooserTypingGuard typing;
    if (dialog.ShowModal() != wxID_OK) return ChoiceResult::Cancelled;
    std::string chosen = pwgui::FromWx(dialog.GetPath());
    if (chosen.empty()) return ChoiceResult::Cancelled;
    // A name typed without an extension takes the default one.
    if (!choice.defaultExtension.empty() && base_of(chosen).find('.') == std::string::npos) {
        // The default may be given as a pattern: "*.txt" is cut to "txt", and "report" becomes
        // "report.txt". Only the last part of the path is searched for a dot, so one in a folder
        // name does not count.
        std::string extension = choice.defaultExtension;
        if (extension.rfind("*.", 0) == 0) extension = extension.substr(2);
        chosen += "." + extension;
    }
    *path = chosen;
    return ChoiceResult::Chosen;
}

// Returns the chooser that was in use, so a caller can put it back later.
FileChooser SetFileChooser(FileChooser chooser) {
    FileChooser previous = g_chooser;
    g_chooser = chooser ? chooser : &WxChooseFile;
    return previous;
}

FileChooser InstalledFileChooser() { return g_chooser; }

std::string WxDialogHost::CertFilter() {
    const TAppConfig *config = AppConfig();
    return config ? config->certFilter : std::string();
}

// The views are function statics because their addresses are registered and must outlive this
// call. Calling again registers the same objects.
void InstallDialogViews() {
    static WxDebugDialogView debug;
    static WxSignatureViews signature;
    static WxEnclosureViews enclosures;
    static WxSpellDialogView spell;
    SetDebugDialogView(&debug);
    SetSignatureViews(&signature);
    SetEnclosureViews(&enclosures);
    SetSpellDialogView(&spell);
    // A spell checker that is already set is kept.
    if (!SpellChecker()) {
        // Made once; the engine's library is loaded when a check first needs it.
        static TSpellCheck checker;
        SetSpellChecker(&checker);
    }
    InstallViewerDialogs();
}

void InstallViewerPackageDialogs() {
    UFLSetGlobalData(PWS_GLOBAL_VIEWER_DIALOGS, reinterpret_cast<uintptr_t>(&g_packageDialogs));
}

}  // namespace tessform
