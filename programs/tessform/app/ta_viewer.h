/*
 * ta_viewer.h - what a window of the viewer program shares with the program around
 * it: the base class of every viewer window (TTesselViewer), the way the program
 * makes form viewers without knowing their class (a factory registered once), and
 * the small program-wide services a viewer asks for (preferences, requests, the
 * busy cursor, the window list, messages, opening forms, temp files, the clock).
 *
 * No wx here: the base class keeps the bookkeeping (titles, outstanding requests,
 * pending closes, help mode, request errors) and reaches its window only through
 * the window hooks below, which a wx view overrides.  Tests derive plain classes.
 *
 * This header is a seam other parts of the viewer build on: add to it, never
 * rename or reorder what is here.
 */
#ifndef TA_VIEWER_H
#define TA_VIEWER_H

#include <cstdint>
#include <string>

#include "tessform/render/tr_codes.h"

struct PWSObject;
class wxWindow;

namespace pwgui {
struct Services;
}

namespace tessform {

class TRequest;
class TRequestList;
class TClientCursor;
class TAppConfig;
class TTempFileList;

/* Commands the toolbar (or a menu) hands to the current form viewer. */
enum class ViewerCommand {
    OpenForm,
    Save,
    Close,
    Print,
    Mail,
    Preferences,
    SpellCheckField,
    SpellCheckAll,
    HelpMode,
    About,
    Back,
    Forward,
    FieldOptions,
};

/* Base class of every window that can own requests and stand in the window list: the
 * form viewer and the program's hidden control panel. */
class TTesselViewer {
public:
    /* Raises the busy cursor's wait count until SetupWindow (the hourglass of set-up). */
    explicit TTesselViewer(const char *title = nullptr, void *creationValue = nullptr);
    virtual ~TTesselViewer();
    TTesselViewer(const TTesselViewer &) = delete;
    TTesselViewer &operator=(const TTesselViewer &) = delete;

    // ---- the twelve operations, in this order ----
    /* The preferences were read again (nothing by default). */
    virtual void PreferencesChanged();
    /* Whether the window shows anything worth restoring (the field below by default). */
    virtual int HasVisibleContent();
    /* Whether the form was changed and not saved (false by default). */
    virtual bool IsModified();
    /* Gives the request this viewer and its serial and hands it to the control panel:
     * 0 (or the panel's answer) when taken, -1 with error code 14 or 10 when refused. */
    virtual int SubmitRequest(TRequest &request);
    /* A request of this viewer ended: its serial is no longer outstanding; a failure
     * opens its error form or shows the request error.  1: deliver a good result. */
    virtual int RequestDone(TRequest &request);
    /* After a request step: a waiting close happens now when nothing is outstanding
     * (0); 1 when nothing was closed. */
    virtual int CloseIfIdle();
    /* Closes the viewer when a close was asked. */
    virtual void FinishPendingClose();
    /* Asks to close (mode 1 a user's close): -1 refused or already destroyed, 0 closed
     * or waiting for outstanding requests. */
    virtual int CloseViewer(int mode);
    /* After a failed or cancelled request: a waiting close is given up and the window
     * comes back. */
    virtual void RestoreAfterRequest();
    virtual void SetHelpMode(int mode);
    virtual void ClearHelpMode();
    virtual int GetHelpMode();

    // ---- non-virtual services of the base ----
    /* Replaces title and subtitle (either may be none) and refreshes the caption. */
    void SetTitles(const char *title, const char *subtitle);
    /* The window-list caption ("Untitled" when there is no subtitle). */
    std::string GetCaption();
    /* Out of the window list, then the window is shut down (DestroyViewerWindow). */
    void Close();
    /* 1 when the viewer can close now; 0 when the close must wait (the frame is then
     * minimised and the viewer disabled). */
    int ReadyToClose();
    /* Shows display text, error text and stage text of a failed request (nothing
     * for code 1, cancelled). */
    void ShowRequestError(const char *display, int32_t errorCode, int32_t stage);
    void SetPendingClose(int32_t mode) { pendingClose = mode; }
    const std::string &Title() const { return title; }
    const std::string &Subtitle() const { return subtitle; }
    bool IsControlPanel() const { return isControlPanel; }

    // ---- window hooks: the wx view overrides them; the base does nothing ----
    /* Call once the window exists: releases the set-up hourglass and enters the viewer
     * in the window list. */
    virtual void SetupWindow();
    /* May the window close (the platform's own question); true by default. */
    virtual bool CanClose();
    virtual void SetWindowCaption(const std::string &caption);
    virtual void EnableViewerWindow(bool enable);
    /* Shows the window again after a waiting close was given up. */
    virtual void RestoreViewerWindow();
    /* Destroys the window (and, for a window, the object with it). */
    virtual void DestroyViewerWindow();
    /* The window, for owners of dialogs (none without one). */
    virtual wxWindow *Window();

    // ---- what the program asks of a form viewer (the control panel answers the defaults) ----
    /* The viewer's timed item actions (called while pollState is 2). */
    virtual void Poll(int32_t time);
    /* Whether to save a changed form first: 1 go on, 0 or -1 stop. */
    virtual int QueryClose(int mode);
    virtual void BringToFront();
    /* Writes the focused field's text into the form. */
    virtual void CommitFocusedField();
    /* The form shown (none for the control panel). */
    virtual PWSObject *Form();
    /* The value by which viewers sharing one form are counted (0 by default). */
    virtual intptr_t SharedFormValue();
    /* A toolbar command: true when the viewer handled it. */
    virtual bool DoCommand(ViewerCommand command);

    // ---- fields (the order of the original record) ----
    int32_t pendingClose = kNoPendingClose;
    wxWindow *parent = nullptr;     // the container it was made in
    std::string title, subtitle;
    int32_t closeState = kViewerOpen;
    bool hideWhileWaiting = true;
    bool restoreAfterCancel = false;
    int32_t requestSerial = 1;
    int32_t outstanding = 0;        // requests under way (a count, never a sum of serials)
    void *creationValue = nullptr;
    int32_t helpMode = 0;
    bool hourglassHeld = true;
    int32_t hasVisibleContent = 1;
    int32_t openError = 0;          // 1..32 the open failed (1: cancelled)
    int32_t pollState = 0;          // 2: PollViewers calls Poll

protected:
    bool isControlPanel = false;
};

/* How the program asks for a form viewer. */
struct ViewerOpenArgs {
    wxWindow *parent = nullptr;     // the container window
    std::string file;               // the form file, or empty with form set
    std::string displayName;
    PWSObject *form = nullptr;      // an in-memory form; the viewer takes it over
    int32_t flags = 0;              // 1 error form, 2 preferences form
    bool printMode = false;         // print (or write the page image) and close
};

/* Makes a form viewer; none when it could not even be made.  The viewer belongs to its
 * window (DestroyViewerWindow deletes it); a failed open leaves openError set. */
using ViewerFactory = TTesselViewer *(*)(const ViewerOpenArgs &args);

/* The program's minimal viewer is used until a factory is registered.  Register from a
 * source file added to the executable itself (target_sources(tessform PRIVATE ...)),
 * for example through TESSFORM_REGISTER_VIEWER_FACTORY below: objects of a static
 * library that nothing names are not linked in.  The last registration wins. */
void RegisterFormViewerFactory(ViewerFactory factory);
ViewerFactory GetFormViewerFactory();

#define TESSFORM_REGISTER_VIEWER_FACTORY(fn)                                      \
    namespace {                                                                   \
    const bool tessform_viewer_factory_registered_ = [] {                         \
        ::tessform::RegisterFormViewerFactory(fn);                                \
        return true;                                                              \
    }();                                                                          \
    }

/* The procedure that registers the compute package "viewer" (the ExtensionInit of an
 * Extension object the program makes at start-up); registered like the factory. */
using ViewerPackageInit = int16_t (*)(PWSObject *extension, PWSObject *registry);
void RegisterViewerPackageInit(ViewerPackageInit init);
ViewerPackageInit GetViewerPackageInit();

/* What the windowed parts add to the main frame (frame, a wxFrame: its tool and status
 * bars, the package's dialogs), called once the frame is made and before it is first
 * shown, so that the toolkit lays out and maps the frame with its bars in one go;
 * registered like the factory.  Never called in print mode, where no frame is shown. */
using MainFrameSetUp = void (*)(wxWindow *frame, bool embedded);
void RegisterMainFrameSetUp(MainFrameSetUp setUp);
MainFrameSetUp GetMainFrameSetUp();

/* Open flags of OpenForm. */
constexpr int32_t kOpenErrorForm = 1;
constexpr int32_t kOpenPrefsForm = 2;
constexpr int32_t kOpenDeleteFile = 4;
constexpr int32_t kOpenInProcess = 8;

/* Button flags of ShowMessage (0: a plain message) and the answers of its box. */
constexpr uint32_t kMessageOkCancel = 1;
constexpr uint32_t kMessageYesNoCancel = 3;
constexpr uint32_t kMessageYesNo = 4;
constexpr int kAnswerOk = 1;
constexpr int kAnswerCancel = 2;
constexpr int kAnswerYes = 6;
constexpr int kAnswerNo = 7;

/* What a viewer asks of the program.  The program installs one at start; tests of
 * other parts install their own (SetViewerProgram). */
class TViewerProgram {
public:
    virtual ~TViewerProgram() = default;
    /* The services (clock, message box, fonts ...). */
    virtual pwgui::Services &Services() = 0;
    /* The settings from the preferences form. */
    virtual const TAppConfig &Preferences() = 0;
    /* Reads the preferences form again and applies it (before save, print, sign). */
    virtual int RereadPreferences() = 0;
    /* The Preferences command: writes the built-in form when the file is missing and
     * opens it. */
    virtual int OpenPreferencesForm() = 0;
    virtual TClientCursor &Cursor() = 0;
    /* Opens a form (flags above; a new process unless kOpenInProcess): 0 or -1. */
    virtual int OpenForm(const char *file, const char *displayName, int32_t flags) = 0;
    /* Reports a failed open of viewer (0 when it worked, -1 after reporting). */
    virtual int ReportOpenFailure(TTesselViewer *viewer, bool newProcess, int execResult, int32_t flags) = 0;
    /* A message: a box, or once a form is on screen an error form.  flags are button
     * flags (0 for a plain message); the answer of the box, 1 for an error form. */
    virtual int ShowMessage(const char *caption, const char *text, uint32_t captionId, uint32_t textId,
                            uint32_t flags, wxWindow *owner) = 0;
    /* The text of the program's message number id ("" when none). */
    virtual std::string LoadText(uint32_t id) = 0;
    /* Checks a file name before opening (mode 0), saving (1) or creating (2): 0 accepted. */
    virtual int FileNameStatus(const char *path, int mode, wxWindow *window, const char *title) = 0;
    /* A new temporary file name for a MIME type (suffix given or from the MIME table). */
    virtual std::string CreateTempFileForMimeType(const char *suffix, const char *mime) = 0;
    /* Window list: the viewer's caption; the most recent viewer other than except. */
    virtual std::string ViewerCaption(TTesselViewer *viewer) = 0;
    virtual TTesselViewer *MostRecentViewer() = 0;
    /* The control panel's request list. */
    virtual TRequestList &Requests() = 0;
    /* Automatic placement of the main frame for a new form's size. */
    virtual void PlaceWindow(int x, int y, int width, int height) = 0;
    /* The Open dialog of the main frame: a file name, or empty when cancelled. */
    virtual std::string ChooseFormFile() = 0;
    virtual void ShowAbout(wxWindow *owner) = 0;
    /* Where a print without a printer writes its output for formFile (extension "png",
     * "pdf"): a new file of the user's data folder, made empty and never one that was
     * there ("" when none can be made).  A caller that writes nothing into it gives it
     * back with DropPrintOutput; one that wrote it sets printedOutput. */
    virtual std::string PrintOutputPath(const std::string &formFile, const char *extension) = 0;
    virtual void DropPrintOutput(const std::string & /*path*/) {}

    // Process-wide state a form viewer reads or sets.
    bool errorFormsActive = false;
    bool extensionsScanned = false;
    bool keepUnsentFormsModified = true;
    bool printMode = false;
    bool embedded = false;
    int32_t currentTime = 0;
    std::string programFolder;
    std::string prefsFilePath;
    std::string productTitle;
    TTesselViewer *printJobViewer = nullptr;  // the viewer whose print job is under way
    bool printedOutput = false;               // a printed file was written (print mode's answer)
};

/* The installed program (none before start-up). */
TViewerProgram *ViewerProgram();
void SetViewerProgram(TViewerProgram *program);

}  // namespace tessform

#endif
