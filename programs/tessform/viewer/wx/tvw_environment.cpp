// The surroundings of the form viewers in the running program: the program's
// services and preferences, its frame and container, opening forms, messages and
// temporary files, reached through the program's own interfaces; the dialogs, the tool
// belt and the spell check through what the dialogs registered (tvw_dialogs.h).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <new>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include "cp_mem.h"
#include "flt_lint.h"
#include "pw_gui_wx.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/ta_container.h"
#include "tessform/app/ta_cursor.h"
#include "tessform/app/ta_prefs.h"
#include "tessform/app/wx/ta_wx.h"
#include "tessform/viewer/wx/tvw_dialogs.h"
#include "tessform/viewer/wx/tvw_views.h"
#include "ta_ids.h"

namespace tessform {
namespace {

TTesselFormApp *app() { return TheApp(); }

uint32_t box_flags(pwgui::Buttons buttons) {
    switch (buttons) {
    case pwgui::Buttons::OkCancel: return kMessageOkCancel;
    case pwgui::Buttons::YesNoCancel: return kMessageYesNoCancel;
    case pwgui::Buttons::YesNo: return kMessageYesNo;
    default: return 0;
    }
}

pwgui::Answer answer_of(int answer) {
    switch (answer) {
    case kAnswerCancel: return pwgui::Answer::Cancel;
    case kAnswerYes: return pwgui::Answer::Yes;
    case kAnswerNo: return pwgui::Answer::No;
    default: return pwgui::Answer::Ok;
    }
}

TFormViewer *as_form_viewer(TTesselViewer *viewer) { return dynamic_cast<TFormViewer *>(viewer); }

// The program's frame: its top window when that is a frame (asked of the window itself:
// a cast down before the check is undefined for a top window of another class).
wxFrame *top_frame() {
    wxWindow *top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return top && top->IsKindOf(wxCLASSINFO(wxFrame)) ? static_cast<wxFrame *>(top) : nullptr;
}

// The one set of dialogs of the program (none until the dialogs register).
TViewerDialogs *&registered_dialogs() {
    static TViewerDialogs *dialogs = nullptr;
    return dialogs;
}

}  // namespace

TViewerDialogs *RegisterViewerDialogs(TViewerDialogs *dialogs) {
    TViewerDialogs *previous = registered_dialogs();
    registered_dialogs() = dialogs;
    return previous;
}

TViewerDialogs *InstalledViewerDialogs() { return registered_dialogs(); }

TWxViewerEnvironment &WxViewerEnvironment() {
    static TWxViewerEnvironment environment;
    return environment;
}

pwgui::Services &TWxViewerEnvironment::Gui() {
    static pwgui::Services none;
    return app() ? app()->Services() : none;
}

const TViewerPrefs &TWxViewerEnvironment::Prefs() const {
    if (TTesselFormApp *a = app()) {
        const TAppConfig &c = a->Preferences();
        prefs_.render.gamma.red = c.redGamma;
        prefs_.render.gamma.green = c.greenGamma;
        prefs_.render.gamma.blue = c.blueGamma;
        prefs_.render.blackAndWhitePrinting = c.blackAndWhite;
        prefs_.render.singleFixedFont = c.fixedFont;
        prefs_.render.boundaryCheck = c.boundary;
        prefs_.render.imageLimits.perImage = int64_t(c.imageMegapixels) * 1000000;
        prefs_.render.imageLimits.perForm = int64_t(c.formImageMegapixels) * 1000000;
        prefs_.debugCheck = c.debug;
        prefs_.absoluteConversion = (c.modeFlags & 1u) != 0;
        prefs_.ignoreSaveFormat = (c.modeFlags & 2u) != 0;
        prefs_.networkless = c.offLine;
        prefs_.predictiveChecking = c.predictiveChecking;
    }
    return prefs_;
}

bool TWxViewerEnvironment::PrintMode() const { return app() && app()->printMode; }
int TWxViewerEnvironment::ShutdownState() const { return app() ? app()->shutdownState : 0; }
bool TWxViewerEnvironment::IsEmbedded() const { return app() && app()->embedded; }

TFrameMetrics TWxViewerEnvironment::Metrics() {
    TFrameMetrics m;
    if (pwgui::ScreenMetrics *s = Gui().screen) {
        const pwgui::Rect area = s->UsableArea();
        m.screenWidth = s->ScreenWidth();
        m.usableHeight = area.height;
    }
    // The frame's real decorations (window managers differ, and none at all draws none):
    // what the frame's outer size has beyond its client area and its tool and status
    // bars.  The caption takes what the borders leave at the top.  A frame not yet shown
    // is measured too, with the decorations the toolkit will give it when it maps it and
    // its bars at the heights they ask for (they have none before the frame is laid
    // out), so that the frame is mapped at the size it keeps instead of at a guess and
    // then resized.
    wxFrame *frame = top_frame();
    if (frame) {
        const bool shown = frame->IsShown();
        const wxSize outer = frame->GetSize(), client = frame->GetClientSize();
        auto height = [shown](wxWindow *bar) {
            return !bar || !bar->IsShown() ? 0 : shown ? bar->GetSize().y : bar->GetBestSize().y;
        };
        const int bars = height(frame->GetToolBar()) + height(frame->GetStatusBar());
        const int across = std::max(0, outer.x - client.x), down = std::max(0, outer.y - client.y - bars);
        m.borderWidth = across / 2;
        m.borderHeight = std::min(m.borderWidth, down / 2);
        m.captionHeight = down - 2 * m.borderHeight;
    }
    return m;
}

void TWxViewerEnvironment::SetFrameTitle(const std::string &title) {
    if (!wxTheApp) return;
    if (wxWindow *top = wxTheApp->GetTopWindow()) top->SetLabel(pwgui::ToWx(title));
}

void TWxViewerEnvironment::ShowFrame(bool shown) {
    // Print mode never shows the frame.
    if (PrintMode() || !wxTheApp) return;
    wxWindow *top = wxTheApp->GetTopWindow();
    if (!top) return;
    // The toolkit counts a frame as shown again when the news of an earlier mapping
    // arrives after it was hidden: a frame hidden here is hidden for the toolkit too
    // before it is shown, or showing it would do nothing.
    if (shown && !frameShown_) top->Hide();
    top->Show(shown);
    frameShown_ = shown;
}

void TWxViewerEnvironment::RaiseFrame() {
    if (PrintMode() || !wxTheApp) return;
    wxFrame *frame = top_frame();
    if (!frame) return;
    // Brought to the top (topmost for a moment, then not), then activated.
    if (frame->IsIconized()) frame->Iconize(false);
    frame->SetWindowStyleFlag(frame->GetWindowStyleFlag() | wxSTAY_ON_TOP);
    frame->SetWindowStyleFlag(frame->GetWindowStyleFlag() & ~wxSTAY_ON_TOP);
    frame->Raise();
}

void TWxViewerEnvironment::PlaceFrame(int x, int y, int width, int height) {
    if (TTesselFormApp *a = app()) a->PlaceWindow(x, y, width, height);
}

std::unique_ptr<TViewerWindow> TWxViewerEnvironment::MakeWindow(TFormViewer &viewer) {
    if (!container) return nullptr;
    return MakeViewerWindow(viewer, container);
}

void TWxViewerEnvironment::SetCurrentViewer(TFormViewer *viewer) {
    if (TTesselFormApp *a = app())
        if (TOleParent *c = a->Container()) c->SetCurrentViewer(viewer);
}

TFormViewer *TWxViewerEnvironment::CurrentViewer() {
    TTesselFormApp *a = app();
    TOleParent *c = a ? a->Container() : nullptr;
    return c ? as_form_viewer(c->CurrentViewer()) : nullptr;
}

TFormViewer *TWxViewerEnvironment::NextViewer(TFormViewer *viewer) {
    TTesselFormApp *a = app();
    TOleParent *c = a ? a->Container() : nullptr;
    return c ? as_form_viewer(c->NextViewer(viewer)) : nullptr;
}

TFormViewer *TWxViewerEnvironment::PreviousViewer(TFormViewer *viewer) {
    TTesselFormApp *a = app();
    TOleParent *c = a ? a->Container() : nullptr;
    return c ? as_form_viewer(c->PreviousViewer(viewer)) : nullptr;
}

void TWxViewerEnvironment::AdoptViewer(std::unique_ptr<TFormViewer> viewer) {
    // The viewer belongs to its window from now on (DestroyViewer deletes it).
    TFormViewer *v = viewer.release();
    if (v->status != 0) return;
    if (TTesselFormApp *a = app())
        if (TOleParent *c = a->Container()) c->AddViewer(v);
    // A second viewer fills the container as the first did, over the one it replaces.
    // Not through the container's sizer: that would share the room out between the
    // two while both are there, place the new one below the old, and nothing would
    // give it the whole room again once the old one is gone.
    if (wxWindow *w = v->Window())
        if (container) w->SetSize(0, 0, container->GetClientSize().x, container->GetClientSize().y);
}

void TWxViewerEnvironment::DestroyViewer(TFormViewer *viewer) {
    if (TTesselFormApp *a = app())
        if (TOleParent *c = a->Container()) c->RemoveViewer(viewer);
    // Never while one of the viewer's own operations runs: later, from the loop.
    if (wxTheApp)
        wxTheApp->CallAfter([viewer] { delete viewer; });
    else
        delete viewer;
}

int TWxViewerEnvironment::OpenForm(const char *path, const char *shownPath, int flags) {
    return app() ? app()->OpenForm(path, shownPath, flags) : -1;
}

int TWxViewerEnvironment::ReportOpenFailure(TFormViewer *viewer) {
    return app() ? app()->ReportOpenFailure(viewer, false, 32, 0) : -1;
}

std::string TWxViewerEnvironment::PrefsFolder() { return app() ? app()->prefsFolder : std::string(); }
std::string TWxViewerEnvironment::PrefsFormPath() { return app() ? app()->prefsFilePath : std::string(); }
void TWxViewerEnvironment::ReloadPrefs() {
    if (TTesselFormApp *a = app()) a->RereadPreferences();
}
void TWxViewerEnvironment::WriteDefaultPrefsForm() {
    if (TTesselFormApp *a = app()) a->Config().WriteDefaultPrefsForm(a->prefsFilePath);
}

pwgui::Answer TWxViewerEnvironment::ShowMessage(const std::string &text, const std::string &caption,
                                                pwgui::Buttons buttons, pwgui::Icon icon, bool forceBox) {
    TTesselFormApp *a = app();
    if (!a) return pwgui::Answer::Ok;
    const std::string shown = caption.empty() ? "Error" : caption;
    if (forceBox || buttons != pwgui::Buttons::Ok) return a->Box(text, shown, buttons, icon);
    return answer_of(a->ShowMessage(shown.c_str(), text.c_str(), 0, 0, box_flags(buttons), nullptr));
}

void TWxViewerEnvironment::ShowErrorHistory() {
    if (TTesselFormApp *a = app()) a->ShowMessage(nullptr, nullptr, 0, 0, 0, nullptr);
}

void TWxViewerEnvironment::ShowGatheredErrors() {
    if (TTesselFormApp *a = app()) a->ShowWaitingCoreError();
}

void TWxViewerEnvironment::SetErrorForms(bool on) {
    TTesselFormApp *a = app();
    if (!a) return;
    // Errors met while the form was built are still gathered for a plain box: they are
    // taken off the error stack for the loop's next pass to show, or the first
    // activation would find them pending and make an error form of them.
    if (on && !a->errorFormsActive) a->TakeWaitingCoreError();
    a->errorFormsActive = on;
}

std::string TWxViewerEnvironment::LoadText(uint32_t id) { return LoadProgramText(id); }

int TWxViewerEnvironment::FileNameStatus(const std::string &path, int forSave, const std::string &title) {
    return app() ? app()->FileNameStatus(path.c_str(), forSave, nullptr, title.c_str()) : 0;
}

std::string TWxViewerEnvironment::CreateTempFile(const char *suffix, const char *mimeType) {
    return app() ? app()->CreateTempFileForMimeType(suffix, mimeType) : std::string();
}

void TWxViewerEnvironment::PushWait() {
    if (TTesselFormApp *a = app()) a->Cursor().PushWait();
}

void TWxViewerEnvironment::PopWait() {
    if (TTesselFormApp *a = app()) a->Cursor().PopWait();
}

int TWxViewerEnvironment::PrintFallback(TFormViewer &viewer) {
    // The page as an image where the printing code is not there yet.
    TTesselFormApp *a = app();
    const std::string target = a ? a->PrintOutputPath(viewer.filePath, "png") : viewer.filePath + ".png";
    std::string error;
    if (!WritePagePng(viewer.Form(), target, &error)) {
        if (a) a->DropPrintOutput(target);
        return -1;
    }
    if (a) a->printedOutput = true;
    std::printf("%s\n", FormatProgramText(PWS_MSG_TA_PRINTED_TO, viewer.filePath.c_str(), target.c_str()).c_str());
    std::fflush(stdout);
    return 0;
}

void TWxViewerEnvironment::NoteDelay(DelayMark mark, int64_t ms, const std::string &action) {
    TTesselFormApp *a = app();
    if (!a || a->delayTraceFd < 0) return;
    const char *text = mark == DelayMark::Armed ? "armed" : mark == DelayMark::Due ? "due" : "done";
    a->TraceDelay(text, ms, action);
}

TViewerToolbar *TWxViewerEnvironment::Toolbar() {
    TViewerDialogs *dialogs = InstalledViewerDialogs();
    return dialogs ? dialogs->Toolbar() : nullptr;
}

void TWxViewerEnvironment::SetStatusText(const std::string &text) {
    if (TViewerDialogs *dialogs = InstalledViewerDialogs()) dialogs->SetStatusText(text);
}

int TWxViewerEnvironment::DisplayData(const std::string &title, const std::string &data, const char *mimeType,
                                      const char *suffix, TFormViewer *owner) {
    void *bytes = cp_malloc(data.size() + 1);
    if (!bytes) return -1;
    std::memcpy(bytes, data.data(), data.size());
    TRequest request;
    // The request takes the bytes over.
    return TRequest::DisplayData(request, owner, suffix, mimeType, title.c_str(), bytes,
                                 static_cast<int32_t>(data.size()));
}

int TWxViewerEnvironment::CheckForm(TFormViewer &viewer, PWSObject *form, bool quiet) {
    TViewerDialogs *dialogs = InstalledViewerDialogs();
    // Print mode asks nothing (nobody may be there to answer).
    return dialogs ? dialogs->CheckForm(viewer, form, quiet, PrintMode()) : 0;
}

bool TWxViewerEnvironment::SignatureDialog(TFormViewer &viewer, TFormObject *button) {
    TViewerDialogs *dialogs = InstalledViewerDialogs();
    if (!dialogs) return false;
    try {
        // A button that names no signature shows nothing: not a failure.
        dialogs->SignatureDialog(viewer, button);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

bool TWxViewerEnvironment::EnclosureDialog(TFormViewer &viewer, TFormObject *item, int mode) {
    TViewerDialogs *dialogs = InstalledViewerDialogs();
    if (!dialogs) return false;
    try {
        // A form that may not change was refused with a beep: not a failure either.
        dialogs->EnclosureDialog(viewer, item, mode);
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

void TWxViewerEnvironment::PrepareSpelling() {
    if (TViewerDialogs *dialogs = InstalledViewerDialogs()) dialogs->PrepareSpelling();
}

int TWxViewerEnvironment::SpellCheckControl(TFormViewer &viewer, TItemControl &control, bool selectionOnly,
                                            const std::function<bool()> &mayChange) {
    auto *text = dynamic_cast<wxTextCtrl *>(control.Window());
    TViewerDialogs *dialogs = InstalledViewerDialogs();
    if (!text || !dialogs) return control.SpellCheck(selectionOnly);
    // The form's window is the parent, or the frame when the form's window sits in it.
    wxWindow *parent = viewer.Window() ? wxGetTopLevelParent(viewer.Window()) : nullptr;
    return dialogs->SpellCheckText(parent, text, selectionOnly, mayChange);
}

TTesselViewer *CreateFormViewer(const ViewerOpenArgs &args) {
    TWxViewerEnvironment &environment = WxViewerEnvironment();
    if (args.parent) environment.container = args.parent;
    uint32_t flags = 0;
    if (args.flags & kOpenErrorForm) flags |= kViewerErrorForm;
    if (args.flags & kOpenPrefsForm) flags |= kViewerPrefsForm;
    const std::string shown = args.displayName.empty() ? args.file : args.displayName;
    return new TFormViewer(environment, shown, args.file, args.form, nullptr, flags);
}

}  // namespace tessform
