/*
 * tv_program.h - what a form viewer asks of its surroundings, as interfaces the
 * viewer's logic calls and the program (or a test) implements:
 *
 *   TViewerEnvironment  the program: preferences, print mode and shutdown state, screen
 *                   and frame metrics, the frame's toolbar, title and place, the list
 *                   of open viewers, opening forms and reporting failed ones, message
 *                   display, file names, temporary files, the busy cursor, requests,
 *                   the form check's callback;
 *   TViewerWindow   the viewer's own window (shown, hidden, enabled, sized, and the
 *                   queue of work posted to it);
 *   TPaneWindow     one pane's scrolling window.
 *
 * The wx views implement the windows; tv_program.h itself needs no wx.
 */
#ifndef TV_PROGRAM_H
#define TV_PROGRAM_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pw_gui.h"
#include "tessform/render/tr_control.h"
#include "tessform/render/tr_form_object.h"

class wxWindow;
struct PWSObject;

namespace tessform {

class TFormViewer;
class TFormPane;

/* The preferences a viewer reads (the program reads them from the preferences form). */
struct TViewerPrefs {
    TRenderPrefs render;
    bool debugCheck = false;          // DEBUG_CHECK: the form check is not quiet
    bool absoluteConversion = false;  // rewrite every itemlocation as absolute at set-up
    bool ignoreSaveFormat = false;    // save without the form's save format
    bool networkless = false;         // off-line
    bool predictiveChecking = false;  // PREDICTIVE_CHECKING_CHECK
};

/* The toolbar commands of the main frame. */
enum ToolbarCommand {
    kCmdClose = 16,
    kCmdOpen = 17,
    kCmdSave = 18,
    kCmdPrint = 19,
    kCmdMail = 20,
    kCmdPreferences = 21,
    kCmdSpellField = 22,
    kCmdSpellAll = 23,
    kCmdFieldMenu = 24,
    kCmdHelpMode = 25,
    kCmdAbout = 26,
    kCmdPreviousForm = 27,
    kCmdNextForm = 28,
};

/* The main frame's toolbar and status bar. */
class TViewerToolbar {
public:
    virtual ~TViewerToolbar() = default;
    virtual bool HasCommand(int /*command*/) const { return true; }
    virtual void Enable(int command, bool enabled) = 0;
    virtual void SetPressed(int command, bool pressed) = 0;
    virtual void SetStatusText(const std::string &text) = 0;
    virtual int ToolbarHeight() const { return 0; }
    virtual int StatusBarHeight() const { return 0; }
};

/* The program's screen and frame measures. */
struct TFrameMetrics {
    int screenWidth = 1280;
    int usableHeight = 1024;  // the full-screen client height plus the caption height
    int borderWidth = 4;
    int borderHeight = 4;
    int captionHeight = 20;
};

/* Creation flags of a viewer. */
constexpr uint32_t kViewerErrorForm = 1;
constexpr uint32_t kViewerPrefsForm = 2;
constexpr uint32_t kViewerPrintOnly = 16;

class TViewerWindow;

class TViewerEnvironment {
public:
    virtual ~TViewerEnvironment() = default;

    virtual pwgui::Services &Gui() = 0;
    virtual const TViewerPrefs &Prefs() const = 0;
    /* -p: print the form without showing it. */
    virtual bool PrintMode() const { return false; }
    /* 0 while running, 1 to 9 during the shutdown sequence. */
    virtual int ShutdownState() const { return 0; }
    virtual bool IsEmbedded() const { return false; }
    virtual TFrameMetrics Metrics() { return TFrameMetrics{}; }

    /* The frame. */
    virtual TViewerToolbar *Toolbar() { return nullptr; }
    virtual void SetFrameTitle(const std::string & /*title*/) {}
    virtual void ShowFrame(bool /*shown*/) {}
    /* Applies the place a form asks for unless the user moved or sized the frame. */
    virtual void PlaceFrame(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
    /* An error form comes to the top (topmost, then not, then activated). */
    virtual void RaiseFrame() {}
    virtual void SetStatusText(const std::string &text) {
        if (TViewerToolbar *t = Toolbar()) t->SetStatusText(text);
    }

    /* The window of a viewer; none when it cannot be made. */
    virtual std::unique_ptr<TViewerWindow> MakeWindow(TFormViewer &viewer) = 0;

    /* The list of open viewers. */
    virtual void AddViewer(TFormViewer * /*viewer*/) {}
    virtual void RemoveViewer(TFormViewer * /*viewer*/) {}
    virtual void SetCurrentViewer(TFormViewer * /*viewer*/) {}
    virtual TFormViewer *CurrentViewer() { return nullptr; }
    /* The viewer after (before) viewer, wrapping; none when there is no other. */
    virtual TFormViewer *NextViewer(TFormViewer * /*viewer*/) { return nullptr; }
    virtual TFormViewer *PreviousViewer(TFormViewer * /*viewer*/) { return nullptr; }
    /* A second viewer made by a viewer joins the program, which owns it from now on. */
    virtual void AdoptViewer(std::unique_ptr<TFormViewer> viewer) = 0;
    /* The viewer's window goes (the viewer closed): the program takes it out of its
     * list and deletes it later (never while one of its operations runs). */
    virtual void DestroyViewer(TFormViewer *viewer) = 0;

    /* Opening forms (flags kOpen... of ta_viewer.h): 0, or -1 after a report. */
    virtual int OpenForm(const char * /*path*/, const char * /*shownPath*/, int /*flags*/) { return -1; }
    /* Reports a viewer whose status is 1 to 32 and closes it: -1; 0 for a good viewer. */
    virtual int ReportOpenFailure(TFormViewer *viewer) = 0;

    /* The preferences folder and form ("" while unknown). */
    virtual std::string PrefsFolder() { return std::string(); }
    virtual std::string PrefsFormPath() { return std::string(); }
    /* Reads the preferences form again and applies it. */
    virtual void ReloadPrefs() {}
    /* Writes the built-in preferences form to the preferences path when it is missing. */
    virtual void WriteDefaultPrefsForm() {}

    /* Shows a message: forceBox shows a message box even while errors are shown as
     * error forms; caption "" is "Error".  The button pressed. */
    virtual pwgui::Answer ShowMessage(const std::string &text, const std::string &caption, pwgui::Buttons buttons,
                                      pwgui::Icon icon, bool /*forceBox*/) {
        return Gui().messageBox ? Gui().messageBox->Show(text, caption.empty() ? "Error" : caption, buttons, icon)
                                : pwgui::Answer::Ok;
    }
    /* Shows the error history (the records registered so far) and clears it. */
    virtual void ShowErrorHistory() {}
    /* Errors are shown as error forms (true) or message boxes. */
    virtual void SetErrorForms(bool /*on*/) {}
    /* Shows, as one box, the errors the core reported while no form took errors (those
     * met while this form was read and built). */
    virtual void ShowGatheredErrors() {}
    /* The program's text of a string id ("" when unknown). */
    virtual std::string LoadText(uint32_t /*id*/) { return std::string(); }

    /* Checks a chosen file name (forSave 0 open, 1 save): 0 accepted, -1 refused after
     * a message. */
    virtual int FileNameStatus(const std::string & /*path*/, int /*forSave*/, const std::string & /*title*/) {
        return 0;
    }
    /* A new temporary file with that suffix (or the MIME type's); "" on failure. */
    virtual std::string CreateTempFile(const char * /*suffix*/, const char * /*mimeType*/) { return std::string(); }
    /* Shows data of a MIME type through a temporary file: 0, or non-zero on failure. */
    virtual int DisplayData(const std::string & /*title*/, const std::string & /*data*/, const char * /*mimeType*/,
                            const char * /*suffix*/, TFormViewer * /*owner*/) {
        return -1;
    }

    /* The busy cursor. */
    virtual void PushWait() {}
    virtual void PopWait() {}

    /* Runs the form check with the form debugger's callback; its result (0 clean,
     * -11 "Ignore All", -10 "Cancel Form", other: failure). */
    virtual int CheckForm(TFormViewer & /*viewer*/, PWSObject * /*form*/, bool /*quiet*/) { return 0; }

    /* The dialogs an item opens: the signature viewer of a signature button, the
     * enclosures dialog of an enclose (1), extract (2), remove (4) or display (8) item.
     * false when the dialog could not be made (the caller says so); a button that names
     * no signature shows nothing and answers true. */
    virtual bool SignatureDialog(TFormViewer & /*viewer*/, TFormObject * /*button*/) { return false; }
    virtual bool EnclosureDialog(TFormViewer & /*viewer*/, TFormObject * /*item*/, int /*mode*/) { return false; }

    /* Points the spell engine at its word lists (each viewer asks when it is made; the
     * program does it once). */
    virtual void PrepareSpelling() {}
    /* Spell-checks a field's control (only its selection when selectionOnly): 0 done,
     * -1000 cancelled, other values failures.  Without an engine nothing is checked.
     * mayChange is asked before each change the check makes: false refuses it. */
    virtual int SpellCheckControl(TFormViewer & /*viewer*/, TItemControl &control, bool selectionOnly,
                                  const std::function<bool()> & /*mayChange*/) {
        return control.SpellCheck(selectionOnly);
    }

    /* Printing while no printing code is registered (print mode must still put the
     * form somewhere): 0 done, -1 nothing printed. */
    virtual int PrintFallback(TFormViewer & /*viewer*/) { return -1; }

    /* Where a page's delayed actions stand, on the monotonic clock in milliseconds: the
     * delays begin (armed), an action's delay ends (due: the moment it falls due, not
     * when the pass found it), the action has run (done).  Lets a timing run take the
     * waits a form asks for out of the program's own time; nothing by default. */
    enum class DelayMark { Armed, Due, Done };
    virtual void NoteDelay(DelayMark /*mark*/, int64_t /*ms*/, const std::string & /*action*/) {}
};

/* A viewer's own window. */
class TViewerWindow {
public:
    virtual ~TViewerWindow() = default;
    /* The window for a pane (made once per pane). */
    virtual std::unique_ptr<class TPaneWindow> MakePane(TFormPane &pane) = 0;
    /* Queues work to run later from the message loop (the viewer's posted messages);
     * false when it cannot be queued. */
    virtual bool Post(std::function<void()> work) = 0;
    /* Runs one waiting piece of work (used when posting fails). */
    virtual void DispatchOne() {}
    virtual void Show(bool /*shown*/) {}
    virtual void Enable(bool /*enabled*/) {}
    virtual bool IsEnabled() const { return true; }
    virtual void Invalidate() {}
    virtual void SetFocus() {}
    virtual void Raise() {}
    virtual void SetSize(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
    /* The size of the frame's client area the viewer fills. */
    virtual void FillContainer() {}
    virtual void ClientSize(int *width, int *height) const {
        *width = 0;
        *height = 0;
    }
    /* The pointer is inside the window. */
    virtual bool PointerInside() const { return true; }
    /* The window handle stored for the viewer package's dialogs. */
    virtual wxWindow *Handle() { return nullptr; }
    /* The controls made while no factory is registered (none: controls without
     * windows). */
    virtual ItemControlFactory PlainControlFactory() { return nullptr; }
};

/* One pane's window: a scrolled child of the viewer window (units of 16 pixels). */
class TPaneWindow {
public:
    virtual ~TPaneWindow() = default;
    virtual wxWindow *Handle() { return nullptr; }
    virtual void Place(int x, int y, int width, int height) = 0;
    /* Ranges in scroll units (0: no bar). */
    virtual void SetScrollRanges(int horizontal, int vertical) = 0;
    virtual void ScrollRanges(int *horizontal, int *vertical) const = 0;
    /* Scrolls to a position in units. */
    virtual void ScrollTo(int unitX, int unitY) = 0;
    /* The scroll position in units. */
    virtual void ScrollPosition(int *unitX, int *unitY) const = 0;
    virtual void Size(int *width, int *height) const = 0;
    virtual void SetBorder(bool /*on*/) {}
    virtual void Enable(bool /*enabled*/) {}
    virtual bool IsEnabled() const { return true; }
    virtual void Invalidate() {}
    virtual void InvalidateRect(int /*x*/, int /*y*/, int /*width*/, int /*height*/) {}
    virtual void Update() {}
    virtual void SetFocus() {}
    virtual void SetBackground(uint32_t /*colour*/) {}
};

}  // namespace tessform

#endif
