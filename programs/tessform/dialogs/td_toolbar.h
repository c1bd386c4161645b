/*
 * td_toolbar.h - the main frame's toolbar (the tool belt): which buttons it has, in
 * which order, their hints and tooltips, which are enabled, and what each does: it
 * hands the command to the current form viewer, or acts on the program when there is
 * none.  The viewer tells it what its form allows (TViewerToolbar); the wx view asks
 * it at idle time what to enable.
 */
#ifndef TD_TOOLBAR_H
#define TD_TOOLBAR_H

#include <map>
#include <string>
#include <vector>

#include "tessform/app/ta_viewer.h"
#include "tessform/viewer/tv_program.h"

namespace tessform {

/* The toolbar window's id. */
constexpr int kToolbeltWindowId = 32041;
/* A separator in the gadget list. */
constexpr int kSeparator = 0;

/* What the toolbar reaches of the program. */
class ToolbeltHost {
public:
    virtual ~ToolbeltHost() = default;
    virtual bool Embedded() = 0;
    /* The container's current form viewer, or none. */
    virtual TTesselViewer *CurrentViewer() = 0;
    /* The frame's form-file dialog: a file, or "" when cancelled. */
    virtual std::string ChooseFormFile() = 0;
    virtual int OpenForm(const std::string &file, int32_t flags) = 0;
    /* Writes the built-in preferences form when the file is missing, then opens it. */
    virtual int OpenPreferencesForm() = 0;
    virtual void ShowAbout() = 0;
};

/* A command's string: the status-bar hint, a line break and the tooltip ("" for none). */
std::string ToolString(int command);
/* The tooltip: the text after the first line break (at most 254 characters read). */
std::string ToolTip(int command);
/* The hint: the text before it. */
std::string ToolHint(int command);

class TToolbelt : public TViewerToolbar {
public:
    TToolbelt(ToolbeltHost &host, bool embedded, bool spellAvailable);

    /* The gadgets in order: command ids, kSeparator for separators. */
    const std::vector<int> &Gadgets() const { return gadgets_; }
    /* The command enabler. */
    bool IsEnabled(int command);
    bool IsPressed(int command) const;
    /* A button was pressed. */
    void Execute(int command);
    bool Embedded() const { return embedded_; }
    /* Whether a status bar goes with the toolbar (not when embedded). */
    bool HasStatusBar() const { return !embedded_; }
    const std::string &StatusText() const { return status_; }
    /* The view tells the heights it takes (for GetRects). */
    void SetHeights(int toolbar, int statusBar) {
        toolbarHeight_ = toolbar;
        statusHeight_ = statusBar;
    }

    // ---- TViewerToolbar: what the current viewer says of its form ----
    bool HasCommand(int command) const override;
    void Enable(int command, bool enabled) override;
    void SetPressed(int command, bool pressed) override;
    void SetStatusText(const std::string &text) override { status_ = text; }
    int ToolbarHeight() const override { return toolbarHeight_; }
    int StatusBarHeight() const override { return HasStatusBar() ? statusHeight_ : 0; }

private:
    TTesselViewer *Viewer();
    ToolbeltHost &host_;
    bool embedded_;
    std::vector<int> gadgets_;
    std::map<int, bool> viewerEnabled_;
    std::map<int, bool> pressed_;
    TTesselViewer *stateOf_ = nullptr;  // the viewer the states above came from
    std::string status_;
    int toolbarHeight_ = 0, statusHeight_ = 0;
};

/* The frame's toolbar (none before the frame made it). */
TToolbelt *Toolbelt();
void SetToolbelt(TToolbelt *toolbelt);

}  // namespace tessform

#endif
