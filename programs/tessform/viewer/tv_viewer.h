/*
 * tv_viewer.h - the form viewer (TFormViewer): the window that shows one page of an
 * open form and keeps it live.  It reads the form (or takes one over from the viewer
 * it replaces), checks it, builds one object per shown item into a toolbar pane and
 * a page pane, sizes itself, runs the page's delayed actions, writes what the user
 * types back into the form, follows every change with a refresh of what changed on
 * screen, keeps the form's activated, focused, mouseover and dirtyflag options in
 * step with the user, and serves the toolbar's commands.
 *
 * Logic only: it reaches the screen through TViewerWindow and the controls of
 * tr_control.h, and the program through TViewerEnvironment (tv_program.h).  Work that
 * must not run inside a refresh or a control's notification is posted to its window.
 */
#ifndef TV_VIEWER_H
#define TV_VIEWER_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tessform/app/ta_viewer.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_control.h"
#include "tessform/render/tr_form_object.h"
#include "tessform/viewer/tv_pane.h"
#include "tessform/viewer/tv_program.h"

namespace tessform {

/* Status codes of a viewer (the program shows text 7410 + code). */
constexpr int kStatusCancelled = 1;
constexpr int kStatusCannotLaunch = 8;
constexpr int kStatusNothingShown = 13;

/* Menu bits of pwv_settings. */
constexpr uint32_t kMenuOpen = 0x001, kMenuSave = 0x002, kMenuClose = 0x004, kMenuPrint = 0x008,
                   kMenuMail = 0x010, kMenuPreferences = 0x020, kMenuFieldMenu = 0x040, kMenuSpellCheck = 0x080,
                   kMenuSpellCheckAll = 0x100, kMenuHelp = 0x200, kMenuPreviousForm = 0x400,
                   kMenuNextForm = 0x800;

/* SaveForm's results. */
constexpr int kSaveRefused = -1;  // refused, cancelled or not written
constexpr int kSaveWritten = 0;
constexpr int kSaveClose = 1;  // a preferences form was written: the viewer closes

/* The form-check callback's text (shown at the first activation). */
class TFormViewer : public TTesselViewer, public TRenderHost, public TControlHost, public TActionViewer {
public:
    /* A viewer of the given page (none: the first) of a form read from readPath, or
     * of formNode when given (nothing is read then).  status tells how it went. */
    TFormViewer(TViewerEnvironment &program, const std::string &titlePath, const std::string &readPath,
                PWSObject *formNode, PWSObject *pageNode, uint32_t flags);
    /* A second viewer on previous's form: target none, or "#page" or "#page.item". */
    TFormViewer(TFormViewer &previous, const std::string &target);
    ~TFormViewer() override;
    TFormViewer(const TFormViewer &) = delete;
    TFormViewer &operator=(const TFormViewer &) = delete;

    // ---- the program's viewer base ----
    /* 0, or why the viewer could not be made (kStatus...; also the base's openError). */
    int status = 0;
    int HasVisibleContent() override;
    void SetHelpMode(int mode) override;
    void ClearHelpMode() override;
    int RequestDone(TRequest &request) override;
    void RequestDone(TFormObject *item, bool submitItem, int requestStatus, bool hasSubmitOptions,
                     const std::string &dataFile);
    void RestoreAfterRequest() override;
    void Poll(int32_t time) override;
    PWSObject *Form() override { return formLevel.formNode; }
    intptr_t SharedFormValue() override { return reinterpret_cast<intptr_t>(formLevel.formNode); }
    bool DoCommand(ViewerCommand command) override;
    wxWindow *Window() override { return window ? window->Handle() : nullptr; }
    void SetWindowCaption(const std::string &caption) override;
    void EnableViewerWindow(bool enable) override;
    void RestoreViewerWindow() override;
    void DestroyViewerWindow() override;
    void BringToFront() override;
    void CommitFocusedField() override;
    /* The viewer's title (the page's label, else the file's name, else "Untitled"). */
    const std::string &ViewerTitle() const { return title; }

    // ---- set-up and windows ----
    /* The window exists (made by the program): the controls are made, the first
     * item chosen and the first activation posted. */
    void SetupWindow() override;
    void ActivateFirstItem();
    void FirstActivation();
    void ComputeWindowSize();
    void EvSize(int width, int height);
    void Relayout();
    /* SplitPanes: out[0..3] toolbar width, height, page width, height. */
    void SplitPanes(int availableWidth, int availableHeight, bool fill, int out[4]);
    void ReadViewerSettings(PWSObject *node);
    void UpdateToolbar();
    void HoldMessageTool();
    void ReleaseMessageTool();
    int32_t NextControlId(TFormObject *item);
    TFormObject *FirstObject();
    TFormObject *NextObject(TFormObject *object);
    bool IsSpellCheckable(TFormObject *item);
    void SetRadioCheck(TFormObject *item, bool on);
    TFormPane *PaneOf(TFormObject *item) { return item && item->state.inToolbar ? toolbarPane.get() : pagePane.get(); }
    void EvSetFocus();
    void EvKillFocus();
    void EvActivate(bool active);
    void EvMove();

    // ---- focus, pointer, modified state, locking (actions) ----
    void SetCurrentItem(TFormObject *item);
    void SetMouseOverItem(TFormObject *item, TFormPane *pane);
    void SetCurrentPane(bool inToolbar);
    void PostRelayout();
    void RunDueAction();
    TFormViewer *OpenSecondViewer(const std::string &target);
    void ReopenPage(PWSObject *itemNode);
    void ReleaseDebugText();
    void AppendDebugText(const std::string &text);
    void ShowDebugText(const std::string &title, bool ownedByViewer);
    bool UpdatePalette(int mode, bool notify);

    // ---- commands ----
    void CmOpenForm();
    void CmMailForm();
    void CmPreferences();
    void CmFieldMenu(TFormObject *item);
    void CmHelpMode();
    int SpellCheckField(TFormPane *pane, TFormObject *item, bool interactive);
    int SpellCheckAll();
    /* Runs a toolbar command on this viewer (what the frame calls). */
    void Command(int command);

    // ---- values and refresh (per item) ----
    int CommitValueOf(TFormObject *item);
    /* The item or its value is signed: nothing may be written to it. */
    bool IsSignatureLocked(const TFormObject *item) const;
    void RefreshItems(TFormObject *item, PWSObject *changedNode, uint16_t code, bool valueSet);
    void ReconcileFocusActivate(TFormObject *object, PWSObject *option, uint16_t code, PWSObject *changedNode,
                                uint16_t changedCode, bool valueSet);
    // again: the control is placed again where it is, to be laid out anew.
    void MoveControl(TFormObject *item, bool again = false);
    void Repaint(TFormObject *item, bool withLabel);
    void PushColours(TFormObject *item);
    void SelectByValue(TFormObject *item);
    void LoadCells(TFormObject *item);
    void ReloadCells(TFormObject *item);
    void RefreshEditState(TFormObject *item);
    void RefreshImage(TFormObject *item);
    void RecreateFieldWindow(TFormObject *item, bool always);
    /* Makes the item's control (the registered factory, else the plain one). */
    bool CreateControl(TFormObject *item);
    /* The item's control, made now (set up and placed, with the items it overlaps)
     * when the pane put it off until its visible area reached it; none for an item
     * without a control.  Whatever needs the control itself (the focus, a caret, a
     * selection) asks here; what only pushes the item's state into its control skips
     * an item without one, because making the control later pulls that state in. */
    TItemControl *EnsureControl(TFormObject *item);
    void SetupControl(TFormObject *item);
    void DestroyControl(TFormObject *item);
    bool IsParentEnabled(TFormObject *item);

    // ---- TRenderHost ----
    uint32_t ViewerId() const override { return id_; }
    uint32_t FormVersion() const override { return formVersion; }
    TColorList &Colors() override { return colours; }
    pwgui::FontMetrics *Display() override { return program.Gui().screenFonts; }
    pwgui::MessageBox *Messages() override { return program.Gui().messageBox; }
    const TRenderPrefs &Prefs() const override { return program.Prefs().render; }
    uint32_t PaneBackground(bool toolbar) override;
    const char *ToolbarName() const override { return toolbarName.empty() ? nullptr : toolbarName.c_str(); }
    LayoutRect PreviousRect(bool toolbar) override;
    const std::vector<PWSObject *> *CellsOfGroup(const std::string &group) override;
    TFormObject *FindItemObject(const char *name) override;
    TFormObject *FormLevel() override { return &formLevel; }
    uint32_t MandatoryColor() const override { return mandatoryColour; }
    uint32_t ErrorColor() const override { return errorColour; }
    bool Modifiable() const override { return modifiable; }
    bool PrintOnly() const override { return printOnly; }
    void ReadSettings(PWSObject *item) override { ReadViewerSettings(item); }
    void HelpItem(TFormObject *, bool) override { hasHelp = true; }

    // ---- TControlHost ----
    int Notify(TFormObject *item, int code) override;
    int CommitValue(TFormObject *item) override { return CommitValueOf(item); }
    int SetValueText(TFormObject *item, const std::string &text) override;
    void RefreshChangedItems(TFormObject *item, PWSObject *changedNode, uint16_t optionCode,
                             bool valueSet) override {
        RefreshItems(item, changedNode, optionCode, valueSet);
    }
    std::string GetValueText(TFormObject *item) override { return item ? item->GetValueText() : std::string(); }
    uint32_t FontColour(TFormObject *item) override;
    uint32_t BackgroundColour(TFormObject *item) override;
    void Beep() override;
    TMessageNote *MessageNote() override { return msgTool.get(); }
    int Activate(TFormObject *item) override;
    void SetMouseOverItem(TFormObject *item) override { SetMouseOverItem(item, item ? PaneOf(item) : nullptr); }
    pwgui::Services &GuiServices() override { return program.Gui(); }
    bool PredictiveChecking() const override { return program.Prefs().predictiveChecking; }
    bool ClosePending() const override { return pendingClose != kNoPendingClose; }
    bool PaneEnabled(TFormObject *item) const override;
    PWSObject *FormNode() const override { return formLevel.formNode; }
    PWSObject *PageNode() const override { return formLevel.pageNode; }
    TFormObject *FindItem(const char *name) override;
    void FocusControl(TFormObject *item) override;
    bool IsReady() const override;
    void MarkModified() override;
    void ClearModified() override;
    bool IsModified() override;
    void Lock() override;
    void Unlock() override;
    bool CheckItemsBeforeAction(int mode, PWSObject *actionItemNode) override;
    bool WriteTransmitFile(TFormObject *item) override;
    void ReleaseTransmitFiles(TFormObject *item) override;
    int SaveForm(TFormObject *actionItem) override;
    int PrintForm(TFormObject *actionItem) override;
    int QueryClose(int kind) override;
    bool OpenSecondView(const std::string &target) override { return OpenSecondViewer(target) != nullptr; }
    void PostClose(int mode) override;
    void PostReopenPage(PWSObject *itemNode) override;
    bool Networkless() const override { return program.Prefs().networkless; }
    wxWindow *DialogOwner() override { return window ? window->Handle() : nullptr; }

    // ---- TActionViewer: what the item actions ask of the viewer beyond TControlHost ----
    int ViewersOfForm() override;
    int SubmitAll(TFormObject *item, bool withForm, int32_t *requests) override;
    bool FormHasServerRequest() override;
    void ClearFocusAndHelp() override;
    bool EnclosureDialog(TFormObject *item, int mode) override { return program.EnclosureDialog(*this, item, mode); }
    bool SignatureDialog(TFormObject *item) override { return program.SignatureDialog(*this, item); }
    bool HasSigner(TFormObject *item) override;
    void RefreshScreen() override;

    /* Posts work to the viewer's window; runs it at once without a window. */
    void Post(std::function<void()> work);

    // ---- fields ----
    TViewerEnvironment &program;
    TFormObject formLevel;
    std::unique_ptr<TFormPane> toolbarPane, pagePane;
    TFormPane *currentPane = nullptr;
    std::string toolbarName;
    std::string filePath;
    bool modified = false;
    bool hasHelp = false;
    /* Temporary files of submissions, with their uses. */
    std::map<std::string, int> tempFiles;
    /* The MIME type the form library wrote each transmission file as. */
    std::map<std::string, std::string> transmitTypes;
    TColorList colours;
    int paletteState = -1;
    std::vector<TFormObject *> actions;
    int actionState = 0;
    bool skipPreDisplay = false;
    int32_t pendingServerActions = 0;
    std::string debugText;
    bool debugToText = false;
    int32_t spellFields = 0;
    bool spellRunning = false;
    // The field whose typed text waits for its commit while a spelling check of it runs
    // (the check clears the field's modified flag to tell its own changes).
    TFormObject *spellTyped = nullptr;
    bool isErrorForm = false, isPrefsForm = false, printOnly = false;
    PWSObject *focusTarget = nullptr;
    std::unique_ptr<TMessageNote> msgTool;
    int32_t msgToolHold = -1;
    uint32_t formVersion = 0x01000000u;
    uint32_t menuFlags = 0x7FFF;
    bool modifiable = true;
    bool ownsForm = true;
    bool setupDone = false;
    PWSObject *settingsNode = nullptr;
    uint32_t errorColour = 0x008080FFu;
    uint32_t mandatoryColour = 0x00D0FFFFu;
    TFormObject *mouseOverItem = nullptr;
    std::unique_ptr<TViewerWindow> window;
    /* Objects made for the page (both panes and the actions), for deletion. */
    std::vector<TFormObject *> built;
    /* The refresh depth (refreshes nest) and what one refresh gathered. */
    int refreshDepth = 0;
    PWSObject *focusTargetNode = nullptr, *activateTargetNode = nullptr, *undisplayedFocusNode = nullptr;
    bool activateTargetIsAction = false;
    bool needLayout = false, needRebuild = false;
    /* A shared token: posted work runs only while the viewer lives. */
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    /* The window's place on the screen and the panes' places in it (x, y, w, h). */
    pwgui::Rect windowRect;
    pwgui::Rect paneRects_[2];

private:
    void ReadForm(const std::string &path);
    // Whether the form's version takes every option of print mode's page on an action.
    bool AutoPrintPageFits() const;
    void AddAutoPrintPage();
    void SetUp(PWSObject *pageNode);
    bool CreatePanes();
    bool BuildObjects();
    void ShowViewer();
    void DeleteObjects();
    void ArmActions(int64_t now, bool handOver);
    int64_t Now();
    int64_t NowMs();  // the clock in milliseconds (0 without one)
    void WriteOption(PWSObject *item, const char *reference, const char *value);
    void RefreshFormLevel();
    void HandleFormatChanges();
    void HandleChanges(std::vector<TFormObject *> &reload, std::vector<TFormObject *> &images);
    void ApplyHandler(TFormObject *object, PWSObject *option, uint16_t code, PWSObject *changedNode,
                      uint16_t changedCode, bool valueSet, std::vector<TFormObject *> &reload,
                      std::vector<TFormObject *> &images);
    void ReconcileNoObject(PWSObject *item, PWSObject *option, uint16_t code);
    void FinishRefresh();
    bool SaveTo(const std::string &name, TFormObject *actionItem);
    static uint32_t NextId();

    uint32_t id_;
    std::string titlePath_;
    PWSObject *readForm_ = nullptr;
    bool printDirectly_ = false;
    std::vector<std::function<void()>> pendingPosts_;
    int closePosts_ = 0;  // closes posted and not yet run
    std::map<std::string, std::vector<PWSObject *>> cells_;
    bool cellsIndexed_ = false;
    bool building_ = false;
};

/* Takes the form's list of changed nodes (or of format changes) from the form
 * library, all of it, oldest first. */
std::vector<PWSObject *> TakeChangedNodes(PWSObject *form, bool formatChanges);

/* True when path lies inside folder (canonical paths compared component by component). */
bool PathInFolder(const std::string &path, const std::string &folder);

/* A viewer's text for a status code (the program's string 7410 + code). */
std::string ViewerStatusText(TViewerEnvironment &program, int status);

/* The printing of a form (registered by the printing code): -1 refused or failed,
 * 0 done. */
using FormPrinter = int (*)(TFormViewer &viewer, TFormObject *actionItem);
FormPrinter RegisterFormPrinter(FormPrinter printer);

/* Target text of a page switch: "#page.item" ("global" when no item). */
std::string PageTarget(PWSObject *page, PWSObject *item);

}  // namespace tessform

#endif
