/*
 * td_host.h - what the dialogs around a form ask of the viewer that opens them: its
 * message display, the preferences, the form's modifiable and modified states, the busy
 * cursor, the file choosers and the check of a chosen name, and the display of data.
 * The form viewer implements it over the program (ta_viewer.h); tests script it.
 */
#ifndef TD_HOST_H
#define TD_HOST_H

#include <string>
#include <vector>

#include "pw_gui.h"

class wxWindow;

namespace tessform {

/* One file chooser. */
struct FileChoice {
    bool save = false;
    std::string title;
    /* Pairs of shown text and pattern. */
    std::vector<std::pair<std::string, std::string>> filters;
    int selectedFilter = 0;
    std::string defaultExtension;
    std::string name;  // filled in
    bool mustExist = false;
};

/* What a chooser answered. */
enum class ChoiceResult { Chosen, Cancelled, Failed };

class DialogHost {
public:
    virtual ~DialogHost() = default;
    /* The window dialogs are owned by. */
    virtual wxWindow *Parent() = 0;
    /* The viewer's message display (a box, or an error form once a form is shown). */
    virtual pwgui::Answer Message(const std::string &caption, const std::string &text, pwgui::Buttons buttons,
                                  pwgui::Icon icon) = 0;
    /* A message box whatever the display mode (questions about names, task-modal). */
    virtual pwgui::Answer Box(const std::string &caption, const std::string &text, pwgui::Buttons buttons,
                              pwgui::Icon icon) {
        return Message(caption, text, buttons, icon);
    }
    /* Reads the preferences form again and applies it. */
    virtual void RereadPreferences() = 0;
    /* The certificate filter preference (CERT_FILTER_FIELD). */
    virtual std::string CertFilter() = 0;
    /* The form's modifiable setting (pwv_settings). */
    virtual bool FormModifiable() = 0;
    virtual void MarkFormModified() = 0;
    virtual void PushBusy() = 0;
    virtual void PopBusy() = 0;
    /* A file chooser owned by owner (NULL: the host's parent). */
    virtual ChoiceResult ChooseFile(wxWindow *owner, const FileChoice &choice, std::string *path) = 0;
    /* Checks a chosen name before opening (mode 0) or saving (mode 1) with a caption:
     * 0 accepted (the user may have agreed to overwrite), else refused. */
    virtual int FileNameStatus(const std::string &path, int mode, const std::string &caption) = 0;
    /* Shows bytes of a MIME type (a request's display): 0, or -1 on failure. */
    virtual int DisplayData(const std::string &suffix, const std::string &mime, const std::string &name,
                            const std::string &bytes) = 0;
    /* The window that has the focus / give it back (after a display). */
    virtual void *FocusWindow() { return nullptr; }
    virtual void RestoreFocus(void *) {}
};

/* Busy cursor for a scope. */
class BusyScope {
public:
    explicit BusyScope(DialogHost &host) : host_(host) { host_.PushBusy(); }
    ~BusyScope() { host_.PopBusy(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    DialogHost &host_;
};

}  // namespace tessform

#endif
