/*
 * tvw_views.h - the form viewer on wxWidgets: the viewer's window (a panel in the
 * program's container), its two scrolled panes, a plain native control per item
 * (until the item controls are registered), and the surroundings a viewer reaches in
 * the running program.  Thin: events become calls on the viewer's logic.
 */
#ifndef TVW_VIEWS_H
#define TVW_VIEWS_H

#include <functional>
#include <memory>
#include <string>

#include <wx/window.h>

#include "tessform/app/ta_viewer.h"
#include "tessform/viewer/tv_program.h"
#include "tessform/viewer/tv_viewer.h"

namespace tessform {

/* The plain native control of an item: a text control, button, check box, radio
 * button, choice, combo box, list box or static text, with a label above it. */
std::unique_ptr<TItemControl> MakePlainWxControl(const TControlCreateArgs &args);

/* The window of a viewer, a child of parent (the program's container). */
std::unique_ptr<TViewerWindow> MakeViewerWindow(TFormViewer &viewer, wxWindow *parent);

/* The surroundings of the viewers of the running program (the program's services,
 * preferences, frame, container and requests). */
class TWxViewerEnvironment : public TViewerEnvironment {
public:
    pwgui::Services &Gui() override;
    const TViewerPrefs &Prefs() const override;
    bool PrintMode() const override;
    int ShutdownState() const override;
    bool IsEmbedded() const override;
    TFrameMetrics Metrics() override;
    void SetFrameTitle(const std::string &title) override;
    void PlaceFrame(int x, int y, int width, int height) override;
    void ShowFrame(bool shown) override;
    void RaiseFrame() override;
    std::unique_ptr<TViewerWindow> MakeWindow(TFormViewer &viewer) override;
    void SetCurrentViewer(TFormViewer *viewer) override;
    TFormViewer *CurrentViewer() override;
    TFormViewer *NextViewer(TFormViewer *viewer) override;
    TFormViewer *PreviousViewer(TFormViewer *viewer) override;
    void AdoptViewer(std::unique_ptr<TFormViewer> viewer) override;
    void DestroyViewer(TFormViewer *viewer) override;
    int OpenForm(const char *path, const char *shownPath, int flags) override;
    int ReportOpenFailure(TFormViewer *viewer) override;
    std::string PrefsFolder() override;
    std::string PrefsFormPath() override;
    void ReloadPrefs() override;
    void WriteDefaultPrefsForm() override;
    pwgui::Answer ShowMessage(const std::string &text, const std::string &caption, pwgui::Buttons buttons,
                              pwgui::Icon icon, bool forceBox) override;
    void ShowErrorHistory() override;
    void SetErrorForms(bool on) override;
    void ShowGatheredErrors() override;
    std::string LoadText(uint32_t id) override;
    int FileNameStatus(const std::string &path, int forSave, const std::string &title) override;
    std::string CreateTempFile(const char *suffix, const char *mimeType) override;
    void PushWait() override;
    void PopWait() override;
    int PrintFallback(TFormViewer &viewer) override;
    void NoteDelay(DelayMark mark, int64_t ms, const std::string &action) override;
    TViewerToolbar *Toolbar() override;
    void SetStatusText(const std::string &text) override;
    int DisplayData(const std::string &title, const std::string &data, const char *mimeType, const char *suffix,
                    TFormViewer *owner) override;
    int CheckForm(TFormViewer &viewer, PWSObject *form, bool quiet) override;
    bool SignatureDialog(TFormViewer &viewer, TFormObject *button) override;
    bool EnclosureDialog(TFormViewer &viewer, TFormObject *item, int mode) override;
    void PrepareSpelling() override;
    int SpellCheckControl(TFormViewer &viewer, TItemControl &control, bool selectionOnly,
                          const std::function<bool()> &mayChange) override;

    /* The container new viewers are made in. */
    wxWindow *container = nullptr;

private:
    mutable TViewerPrefs prefs_;
    bool frameShown_ = false;  // what the viewers last asked of the frame
};

/* The environment of the running program (made on first use). */
TWxViewerEnvironment &WxViewerEnvironment();

/* The program's factory of form viewers (registered by the program's executable). */
TTesselViewer *CreateFormViewer(const ViewerOpenArgs &args);

}  // namespace tessform

#endif
