/*
 * td_enclosures.h - the enclosures dialog: what an enclose, extract, remove or display
 * item does with the files a form carries.  It acts at once on the one enclosure
 * concerned (a `data` option, or a single data group holding one enclosure), or shows
 * the item's data groups and their enclosures for the user to pick from.
 */
#ifndef TD_ENCLOSURES_H
#define TD_ENCLOSURES_H

#include <string>
#include <vector>

#include "tessform/controls/tc_actions.h"
#include "tessform/dialogs/td_host.h"

struct PWSObject;
class wxWindow;

namespace tessform {

/* Modes: kEncloseMode (1), kExtractMode (2), kRemoveMode (4) and kDisplayMode (8), as the
 * item actions open the dialog (tc_actions.h). */

/* Control ids of the window. */
enum EnclosureControlId : int {
    kEncDone = 1,
    kEncGroupList = 151,
    kEncFileList = 152,
    kEncAction = 153,
    kEncPresentFolder = 154,
};

class TEnclosuresDialog;

/* The window: runs the dialog modally; a selection change in the group list calls
 * GroupListNotify, the action button CmAction, a double click in the enclosure list
 * ListDoubleClick; it ends when the user presses Done or the dialog closes itself. */
class EnclosureViews {
public:
    virtual ~EnclosureViews() = default;
    virtual void Run(wxWindow *parent, TEnclosuresDialog &dialog) = 0;
};

class TEnclosuresDialog {
public:
    TEnclosuresDialog(DialogHost &host, EnclosureViews &views, int mode, PWSObject *page, PWSObject *item);
    ~TEnclosuresDialog();

    /* Decides, acts or runs the window. */
    void Open();

    void SetupWindow();
    void GroupListNotify(int selection);
    void CmAction();
    void ListDoubleClick();

    // ---- what the window shows ----
    std::string actionText;
    std::vector<std::string> groups;       // 151
    int groupSelection = -1;
    std::string presentFolder;             // 154
    std::vector<std::string> enclosures;   // 152
    int enclosureSelection = -1;
    bool windowShown = false;
    bool closed = false;                   // the dialog closed itself (after a display)

    int Mode() const { return mode_; }

private:
    bool ResolveSingleEnclosure();
    void EncloseFile();
    void ExtractFile();
    void RemoveEnclosure();
    void DisplayEnclosure();
    /* The save dialog for an enclosure (its cleaned name filled in) and the extract. */
    void SaveEnclosure(PWSObject *item, const std::string &name);
    /* The enclosure acted on: its data item (may be none in a window) and file name;
     * false after the selection message. */
    bool Chosen(const char *button, PWSObject **item, std::string *name);
    PWSObject *FindItem(const std::string &name);
    wxWindow *Owner();

    DialogHost &host_;
    EnclosureViews &views_;
    int mode_;
    PWSObject *page_, *item_;
    PWSObject *dataItem_ = nullptr;
    std::string dataName_;  // the value of the `data` option
    bool hasDataOption_ = false;
    int groupCount_ = 0;
    std::string group_;  // the group in use
    bool direct_ = false;
};

/* A file name safe to offer in a save dialog: the last part of name (after '/' or '\'),
 * without control characters, never "." or ".."; "enclosure" when nothing is left. */
std::string CleanEnclosureName(const std::string &name);
/* A suffix safe for a temporary file: 1 to 8 letters and digits, else "". */
std::string CleanSuffix(const std::string &suffix);
/* Whether data of a MIME type may be handed to the desktop's viewer (images, PDF, plain
 * text); other data is offered for saving. */
bool DisplayableMimeType(const std::string &mime);

/* Writes bytes to a new file of the user's temporary folder (mode 0600, no exec bits)
 * named with suffix and hands it to the desktop's viewer (xdg-open, no shell): 0, or
 * -1 when the file cannot be written or the viewer not started.  viewer: the program
 * started with the file's absolute path. */
int ShowDataWithDesktop(const std::string &suffix, const std::string &bytes,
                        const std::string &viewer = "/usr/bin/xdg-open");

/* The installed window (the wx one in the program). */
EnclosureViews *InstalledEnclosureViews();
void SetEnclosureViews(EnclosureViews *views);
/* What the form viewer calls when an enclose, extract, remove or display item fires. */
void OpenEnclosuresDialog(DialogHost &host, int mode, PWSObject *page, PWSObject *item);

}  // namespace tessform

#endif
