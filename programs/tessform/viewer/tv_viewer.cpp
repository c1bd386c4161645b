// The form viewer: reading the form (signatures, print mode's automatic page), the
// set-up (title, form check, panes, objects, sizes, the hidden viewer of actions that
// run before display), the window's set-up and first activation, the pane split,
// the viewer settings of pwv_settings and the toolbar's state.
#include "tessform/viewer/tv_viewer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "ufl_core.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_node_text.h"
#include "tessform/render/tr_page.h"
#include "tessform/viewer/tv_plain.h"
#include "tessform/viewer/tv_texts.h"
#include "tv_ids.h"
#include "ufl_node.h"

namespace tessform {
namespace {

// The page print mode adds to an unsigned form: after one second it prints every
// other page without the print dialog, after two it closes the viewer.
const char kAutoPrintForm[] =
    "version = \"4.0.0\";\n"
    "xxxViewerAutoPrintPage = new page\n"
    "{\n"
    "     a1 = new action\n"
    "     {\n"
    "          type = \"print\";\n"
    "          delay = [\"once\", \"1\"];\n"
    "          printsettings = [dialog = [active = \"off\"], pages = [\"omit\", \"xxxViewerAutoPrintPage\"]];\n"
    "     }\n"
    "     a2 = new action\n"
    "     {\n"
    "          type = \"cancel\";\n"
    "          delay = [\"once\", \"2\"];\n"
    "     }\n"
    "}\n";

// The options the page's actions carry, each of which the form's version must take on
// an action item for the page to be added.
const char *const kAutoPrintOptions[] = {"type", "delay", "printsettings"};

// Null until a printing code registers itself. While it is null, ReadForm sends print mode down
// the direct path and PrintForm goes to the program's fallback.
FormPrinter g_printer = nullptr;

// A path's components after making it absolute and resolving what exists of it.
std::vector<std::string> canonical_components(const std::string &path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    // When the file system cannot answer, the path is tidied by its text alone: ".." is folded,
    // but links are not resolved.
    if (ec) p = std::filesystem::path(path).lexically_normal();
    std::vector<std::string> out;
    // The root and the empty part that a trailing slash leaves are dropped, so "/a/b/" and "/a/b"
    // give the same two components.
    for (const auto &part : p)
        if (!part.empty() && part != "/") out.push_back(part.string());
    return out;
}

}  // namespace

bool PathInFolder(const std::string &path, const std::string &folder) {
    if (path.empty() || folder.empty()) return false;
    const std::vector<std::string> p = canonical_components(path), f = canonical_components(folder);
    if (p.size() <= f.size()) return false;
    return std::equal(f.begin(), f.end(), p.begin());
}

// Hands back the printer that was set before, so that a caller can put it back later. Null is
// accepted and takes printing away.
FormPrinter RegisterFormPrinter(FormPrinter printer) {
    FormPrinter previous = g_printer;
    g_printer = printer;
    return previous;
}

// The status is an offset into a block of texts that starts at 7410, so status 3 loads text 7413.
std::string ViewerStatusText(TViewerEnvironment &program, int status) {
    return program.LoadText(static_cast<uint32_t>(7410 + status));
}

// Builds the "#page.item" form that the constructor taking a previous viewer splits again. Without
// an item the second part is "global", which that constructor reads as no focus wish.
std::string PageTarget(PWSObject *page, PWSObject *item) {
    std::string target = "#" + NodeName(page) + ".";
    target += item ? NodeName(item) : std::string("global");
    return target;
}

// One counter serves every viewer and is atomic, so two viewers made at the same time still get
// different ids, until the 32 bits wrap.
uint32_t TFormViewer::NextId() {
    static std::atomic<uint32_t> next{0x10000};
    return next++;
}

// Works on a form handed in, or reads one from readPath when formNode is null. Failure does not
// throw: it is left in openError, which the caller has to look at before using the viewer.
TFormViewer::TFormViewer(TViewerEnvironment &p, const std::string &titlePath, const std::string &readPath,
                         PWSObject *formNode, PWSObject *pageNode, uint32_t flags)
    : TTesselViewer(nullptr, nullptr), program(p), formLevel(this), id_(NextId()) {
    isErrorForm = (flags & kViewerErrorForm) != 0;
    isPrefsForm = (flags & kViewerPrefsForm) != 0;
    printOnly = (flags & kViewerPrintOnly) != 0;
    // A print-only viewer borrows its form, so its destructor must leave the form alone.
    ownsForm = !printOnly;
    titlePath_ = titlePath;
    if (!formNode) {
        ReadForm(readPath);
        if (status) {
            openError = status;
            return;
        }
        formNode = readForm_;
        // A page passed without its form cannot belong to the form just read, so it is dropped and
        // InitFormLevel is left to settle the page.
        pageNode = nullptr;
    }
    formLevel.formNode = formNode;
    SetUp(pageNode);
    openError = status;
}

// Opens another page of the form the previous viewer holds, without reading it again. The target
// "#page2.name" splits into the page "page2" and the item "name". A page name that is not found
// leaves the previous viewer's page in place.
TFormViewer::TFormViewer(TFormViewer &previous, const std::string &target)
    : TTesselViewer(nullptr, nullptr), program(previous.program), formLevel(this), id_(NextId()) {
    isErrorForm = previous.isErrorForm;
    isPrefsForm = previous.isPrefsForm;
    printOnly = previous.printOnly;
    filePath = previous.filePath;
    titlePath_ = previous.titlePath_;
    modified = previous.modified;
    // When the previous viewer had reached state 2, BuildObjects must not go back to state 1 for
    // the same form, or the new viewer would be hidden again.
    skipPreDisplay = previous.actionState == 2;
    PWSObject *form = previous.formLevel.formNode;
    // Ownership moves before anything can fail, so only one of the two viewers destroys the form,
    // even when the set-up below stops early.
    previous.ownsForm = false;
    ownsForm = !printOnly;
    PWSObject *page = previous.formLevel.pageNode;
    if (target.size() > 1 && target[0] == '#') {
        const std::string rest = target.substr(1);
        const size_t dot = rest.find('.');
        const std::string pageName = rest.substr(0, dot);
        const std::string itemName = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
        // The walk starts at the second child because the first is the form's global page, which
        // is never a page to open.
        for (PWSObject *p = UFLGetNext(UFLGetChildren(form)); p; p = UFLGetNext(p))
            if (NodeName(p) == pageName) {
                page = p;
                break;
            }
        if (!itemName.empty() && itemName != "global") focusTarget = tessform::FindItem(page, itemName);
    }
    formLevel.formNode = form;
    SetUp(page);
    openError = status;
}

TFormViewer::~TFormViewer() {
    *alive = false;
    for (TFormPane *pane : {toolbarPane.get(), pagePane.get()})
        if (pane) pane->ReleaseBackground();
    // The objects go while the panes still exist, because DeleteObjects walks the panes to detach
    // their items.
    DeleteObjects();
    if (!printOnly) {
        if (program.IsEmbedded())
            if (TViewerToolbar *t = program.Toolbar()) {
                t->Enable(kCmdPreviousForm, false);
                t->Enable(kCmdNextForm, false);
            }
        program.RemoveViewer(this);
    }
    toolbarPane.reset();
    pagePane.reset();
    window.reset();
    // The form pointer is kept aside because the form level is cut loose from its nodes first. The
    // form can be destroyed only once nothing in the viewer refers to its nodes.
    PWSObject *form = formLevel.formNode;
    formLevel.DetachFromNode();
    formLevel.itemNode = formLevel.pageNode = formLevel.formNode = nullptr;
    if (ownsForm && form) UFLDestroy(form);
    msgTool.reset();
    // The temporary files are removed whatever their use counts say, since their user is going
    // away.
    for (auto &[name, uses] : tempFiles) unlink(name.c_str());
}

void TFormViewer::DeleteObjects() {
    for (TFormPane *pane : {toolbarPane.get(), pagePane.get()})
        if (pane) {
            pane->DetachAll();
            pane->DeleteAll();
        }
    // An action sits in both actions and built. It is taken out of built before it is deleted, or
    // the last loop would delete it a second time.
    for (TFormObject *o : actions) {
        auto it = std::find(built.begin(), built.end(), o);
        if (it != built.end()) built.erase(it);
        delete o;
    }
    actions.clear();
    for (TFormObject *o : built) delete o;
    built.clear();
}

// Whole seconds, cut off and not rounded: 1999 ms gives 1.
int64_t TFormViewer::Now() { return NowMs() / 1000; }

int64_t TFormViewer::NowMs() {
    pwgui::Clock *clock = program.Gui().clock;
    // Without a clock the time stands still at 0.
    return clock ? clock->NowMs() : 0;
}

// ---- reading ----

void TFormViewer::ReadForm(const std::string &path) {
    if (path.empty()) {
        status = kStatusCannotLaunch;
        return;
    }
    // Kept even when the reading fails below.
    filePath = path;
    // A file inside the preferences folder is the preferences form.
    const std::string prefsFolder = program.PrefsFolder();
    // The flag is only ever raised here, so a preferences flag given to the constructor stays.
    if (!prefsFolder.empty() && PathInFolder(path, prefsFolder)) isPrefsForm = true;
    readForm_ = UFLReadForm(path.c_str(), 2);
    if (!readForm_) {
        status = kStatusCannotLaunch;
        return;
    }
    // The form as read is not modified (its own dirtyflag included).
    formLevel.formNode = readForm_;
    // Set here as well as in SetUp, because AutoPrintPageFits needs the version before SetUp has
    // run. A form that reports no version is taken as 0x01000000.
    formVersion = UFLGetFormVersion(readForm_) ? UFLGetFormVersion(readForm_) : 0x01000000u;
    ClearModified();
    TakeChangedNodes(readForm_, false);
    TakeChangedNodes(readForm_, true);
    // Verification runs only when the status call reports signatures. Bad or unverifiable
    // signatures are reported, but status stays untouched, so the form still opens.
    int16_t signatures = 0;
    if (UFLGetSignatureVerificationStatus(readForm_, &signatures) != 0) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_TFormViewerReadForm, PWS_MSG_CALL_FAILED, "%s",
                    "UFLGetSignatureVerificationStatus() failed");
        // A failed call counts as an unsigned form, also for the print mode choice further down.
        signatures = 0;
    } else if (signatures != 0) {
        int16_t result = 0;
        if (UFLVerifyAllSignatures(readForm_, 0, &result) != 0)
            PWS_REPORTF(TE_ERROR, 0, PWS_FN_TFormViewerReadForm, PWS_MSG_CALL_FAILED, "%s",
                        "UFLVerifyAllSignatures() failed");
        else if (result == -1)
            PWS_FAIL(PWS_FN_TFormViewerReadForm, PWS_MSG_TV_SIGNATURES_INVALID);
        else if (result == -2)
            PWS_FAIL(PWS_FN_TFormViewerReadForm, PWS_MSG_TV_SIGNATURES_UNVERIFIED);
    }
    if (program.PrintMode()) {
        // A signed form cannot take the page without breaking its signatures: it prints
        // at once and closes.  So does every form while no printing code is there to
        // run the page's print action.
        // So does a form of a version whose actions cannot take the page's options:
        // the page becomes part of the form, and must be valid in it.
        if (signatures == 0 && g_printer && AutoPrintPageFits())
            AddAutoPrintPage();
        else
            printDirectly_ = true;
    }
}

bool TFormViewer::AutoPrintPageFits() const {
    // Zero means the option is valid for the version, so the first other answer rules the page
    // out.
    for (const char *option : kAutoPrintOptions)
        if (UFLValidOptionByVersion(formVersion, "action", 0, option, 0) != 0) return false;
    return true;
}

// The page text is parsed into a form of its own, and only its page is copied, so that form can be
// destroyed at once. The copy goes right after the global page: global, page1, page2 becomes
// global, xxxViewerAutoPrintPage, page1, page2.
void TFormViewer::AddAutoPrintPage() {
    PWSObject *text = UFLReadFormFromString(kAutoPrintForm, 0);
    if (!text) return;
    PWSObject *page = UFLGetNext(UFLGetChildren(text));
    if (page) UFLDuplicate(page, UFLGetChildren(readForm_), UFL_CREATE_AFTER, "xxxViewerAutoPrintPage");
    UFLDestroy(text);
}

// ---- set-up ----

void TFormViewer::SetUp(PWSObject *pageNode) {
    // The spell tools find their word lists from the first viewer on.
    program.PrepareSpelling();
    // The steps below build on each other: form level, title, form check, message note, panes,
    // objects, sizes, window. The first failure sets status and returns, so the members of later
    // steps may still be null when the viewer is destroyed.
    PWSObject *form = formLevel.formNode;
    const uint32_t version = form ? UFLGetFormVersion(form) : 0;
    formVersion = version ? version : 0x01000000u;
    formLevel.InitFormLevel(form, pageNode);
    if (formLevel.state.creationFailed || !formLevel.pageNode) {
        status = kStatusCannotLaunch;
        return;
    }
    // The title is the label, else the last part of titlePath_, else a fixed word. "/tmp/a.frm"
    // gives "a.frm", while "/tmp/" leaves nothing after the slash and ends as "Untitled". Both
    // kinds of slash count.
    title = formLevel.GetLabelText();
    if (title.empty()) {
        const size_t slash = titlePath_.find_last_of("/\\");
        title = slash == std::string::npos ? titlePath_ : titlePath_.substr(slash + 1);
        if (title.empty()) title = "Untitled";
    }
    if (!printOnly) {
        SetTitles(title.c_str(), title.c_str());
        program.SetFrameTitle(title);
    }
    if (!printOnly) {
        const int checked = program.CheckForm(*this, form, !program.Prefs().debugCheck);
        // The answers 0 and -11 let the form open. The answer -10 is told apart as a cancel, and
        // every other one means the form cannot be launched.
        if (checked != 0 && checked != -11) {
            ShowDebugText(title, false);
            status = checked == -10 ? kStatusCancelled : kStatusCannotLaunch;
            return;
        }
    }
    MessageNoteFactory noteFactory = GetMessageNoteFactory();
    msgTool = noteFactory ? noteFactory(this, nullptr) : nullptr;
    // No factory, or a factory that returns null, ends in the plain note, so msgTool is set from
    // here on.
    if (!msgTool) msgTool = std::make_unique<TPlainNote>();
    // The note starts out held. One ReleaseMessageTool takes the count from -1 to 0 and enables
    // it.
    msgToolHold = -1;
    msgTool->Enable(false);
    // The panes must exist before the objects, which are appended to them. A status set by
    // BuildObjects is kept, and the general one only fills a gap.
    if (!CreatePanes() || !BuildObjects()) {
        if (!status) status = kStatusCannotLaunch;
        return;
    }
    ComputeWindowSize();
    // Actions alone are enough to go on: a viewer that runs the actions before display has empty
    // panes at this point and must not be turned away.
    if (!HasVisibleContent() && actions.empty()) {
        status = kStatusNothingShown;
        return;
    }
    colours.Add(pagePane->GetBackgroundColour(), kWeightGlobal);
    colours.Add(toolbarPane->GetBackgroundColour(), kWeightGlobal);
    toolbarPane->RegisterBackground();
    pagePane->RegisterBackground();
    // A print-only viewer ends its set-up here, laid out but without a window and unknown to the
    // program's list of viewers.
    if (!status && !printOnly) ShowViewer();
}

bool TFormViewer::CreatePanes() {
    PWSObject *page = formLevel.pageNode;
    PWSObject *global = UFLGetChildren(page);
    PWSObject *toolbar = nullptr;
    // The first toolbar item of the page wins and later ones are not looked at. Without one the
    // toolbar pane is built on the page's global item.
    for (PWSObject *item = global; item; item = UFLGetNext(item))
        if (static_cast<uint16_t>(UFLGetRefCode(item)) == FL_ITEM_TOOLBAR) {
            toolbar = item;
            break;
        }
    // An empty name stands for a page without a toolbar, and PaneBackground tests for it.
    toolbarName = toolbar ? NodeName(toolbar) : std::string();
    toolbarPane = std::make_unique<TFormPane>(*this, formLevel.formNode, page, toolbar ? toolbar : global, true);
    pagePane = std::make_unique<TFormPane>(*this, formLevel.formNode, page, global, false);
    return toolbarPane && pagePane;
}

bool TFormViewer::BuildObjects() {
    // While this is true FindItemObject searches the objects made so far and CellsOfGroup keeps
    // its index. Each way out of the loop below leads to the line that clears it again.
    building_ = true;
    cells_.clear();
    cellsIndexed_ = false;
    const bool cache = EnableFontSizingCache(this);
    spellFields = 0;
    actionState = 0;
    PWSObject *page = formLevel.pageNode;
    for (PWSObject *item = UFLGetChildren(page); item; item = UFLGetNext(item)) {
        const uint32_t code = static_cast<uint16_t>(UFLGetRefCode(item));
        // A print-only viewer makes no action objects, so nothing in the form can act while it is
        // being printed.
        if (!IsShownItemType(code) || (printOnly && code == FL_ITEM_ACTION)) continue;
        if ((actionState == 1 || actionState == 2) && code != FL_ITEM_ACTION) {
            // Only the actions matter while the actions before display run; the items
            // are still made so that the page is known, then dropped.
        }
        auto *object = new (std::nothrow) TFormObject(this, formLevel.formNode, page, item, code);
        if (!object || object->state.creationFailed) {
            // A half-made object is cut loose from its node before it is deleted. The break, not a
            // return, lets the font cache and building_ be reset below.
            if (object) object->DetachFromNode();
            delete object;
            status = kStatusCannotLaunch;
            break;
        }
        // The object enters built before the action test, so an action of a kind that is not kept
        // has to be popped again before it is deleted.
        built.push_back(object);
        if (code == FL_ITEM_ACTION) {
            if (object->actionKind == kActionNone) object->actionKind = kActionLink;
            if (!IsKeptActionKind(object->actionKind)) {
                object->DetachFromNode();
                built.pop_back();
                delete object;
                continue;
            }
            // A delay of -1 marks an action that runs before display. One active action of that
            // sort puts the whole viewer in state 1, unless this viewer follows one that has been
            // through it.
            if (object->delaySeconds == -1 && object->IsActive() && !skipPreDisplay) actionState = 1;
            actions.push_back(object);
        } else {
            // The id comes from the item's own pane, which NextControlId finds through the object,
            // so the two panes number their controls separately.
            object->controlId = NextControlId(object);
            (object->state.inToolbar ? toolbarPane : pagePane)->Append(object);
            // A box without a control has no window of its own to draw it, so from kVersion401 on
            // the pane paints it.
            if (object->typeCode == FL_ITEM_BOX && !object->control && formVersion >= kVersion401)
                (object->state.inToolbar ? toolbarPane : pagePane)->AddToPaintList(object);
            if (IsSpellCheckable(object)) ++spellFields;
        }
    }
    // Switched off only if this call switched it on.
    if (cache) DisableFontSizingCache(this);
    building_ = false;
    if (actionState == 1) {
        // The viewer stays hidden and only runs its actions.
        for (TFormPane *pane : {toolbarPane.get(), pagePane.get()}) {
            // The panes' items leave built before the panes drop them, so built is left with the
            // actions only and no stale pointers.
            for (TFormObject *o : pane->Items()) {
                built.erase(std::remove(built.begin(), built.end(), o), built.end());
            }
            pane->DetachAll();
            pane->DeleteAll();
            // Numbering starts over, so that objects built later for the visible page get the ids
            // they would have had without the hidden stage.
            pane->nextControlId = TFormPane::kFirstControlId;
        }
    }
    return status == 0;
}

void TFormViewer::ShowViewer() {
    program.AddViewer(this);
    window = program.MakeWindow(*this);
    // The viewer is already in the program's list here. The status reaches the creator through
    // openError.
    if (!window) {
        status = kStatusCannotLaunch;
        return;
    }
    toolbarPane->window = window->MakePane(*toolbarPane);
    pagePane->window = window->MakePane(*pagePane);
    for (TFormPane *pane : {toolbarPane.get(), pagePane.get()})
        if (pane->window) {
            // The border goes only around a pane with items, in step with the two pixels
            // SplitPanes adds for it.
            pane->window->SetBorder(pane->HasItems());
            pane->window->SetBackground(pane->GetBackgroundColour());
        }
    // What went wrong while the form was read and built is told now, in one box, while
    // the frame is still unmapped: a modal box over a frame whose new size is still on
    // its way makes the toolkit lay out the page's bars at no size.
    if (!program.IsEmbedded()) program.ShowGatheredErrors();
    // The frame is mapped (at its old place) before the form is sized to it, because
    // its bars take their real heights only once it is laid out; a viewer that only
    // runs the actions before display never maps it.
    const bool visible = HasVisibleContent();
    if (visible && !program.IsEmbedded()) program.ShowFrame(true);
    // The second computation: SetUp measured before there was a window, and the bars may have had
    // other heights then.
    ComputeWindowSize();
    SetupWindow();
    window->Show(visible);
    if (!program.IsEmbedded()) program.ShowFrame(visible);
    if (program.IsEmbedded() && visible) BringToFront();
    // Work posted before the window existed is handed over in the order it came. It already
    // carries its guard from Post.
    for (auto &work : pendingPosts_) window->Post(std::move(work));
    pendingPosts_.clear();
}

void TFormViewer::Post(std::function<void()> work) {
    // The weak token ties the work to the viewer's life: if the viewer is gone when the work comes
    // up, nothing runs and the captured pointer is not touched.
    auto guarded = [token = std::weak_ptr<bool>(alive), work = std::move(work)] {
        if (!token.expired()) work();
    };
    if (!window) {
        pendingPosts_.push_back(std::move(guarded));
        return;
    }
    // When the window refuses the post, one waiting event is dispatched to make room and the post
    // is tried again. If that fails too, the work runs at once, so callers must not rely on it
    // always running later.
    if (!window->Post(guarded)) {
        window->DispatchOne();
        if (!window->Post(guarded)) guarded();
    }
}

int TFormViewer::HasVisibleContent() {
    // A missing pane counts as an empty one, so this may be asked at any stage of the set-up.
    hasVisibleContent = (toolbarPane && toolbarPane->HasItems()) || (pagePane && pagePane->HasItems()) ? 1 : 0;
    return hasVisibleContent;
}

// ---- sizes ----

void TFormViewer::SplitPanes(int availableWidth, int availableHeight, bool fill, int out[4]) {
    // The result in out is toolbar width, toolbar height, page width, page height. With fill the
    // panes take up all the space given, without it only what their content needs.
    const int bar = TFormPane::kScrollUnit;
    int tw = toolbarPane->contentWidth, th = toolbarPane->contentHeight;
    int pw = pagePane->contentWidth, ph = pagePane->contentHeight;
    // Two pixels each way for the border, which an empty pane does not have.
    if (toolbarPane->HasItems()) {
        tw += 2;
        th += 2;
    }
    if (pagePane->HasItems()) {
        pw += 2;
        ph += 2;
    }
    // A pane too wide for the space gets a horizontal scroll bar, and that bar costs height.
    const int toolbarBar = availableWidth < tw ? bar : 0;
    const int pageBar = availableWidth < pw ? bar : 0;
    // The page is to keep at least 50 pixels of height, or all of its height if it needs less.
    const int smallest = ph < 50 ? ph : 50;
    const int c = th + toolbarBar;
    // Not even the smallest page fits under the full toolbar, so both panes scroll. With th 300,
    // ph 400, no horizontal bars and 320 available, 320 is less than 350: the page gets min(50,
    // 160) = 50 and the toolbar the remaining 270.
    if (availableHeight < c + ph + pageBar && availableHeight < c + smallest + pageBar) {
        ph = std::min(smallest, availableHeight / 2);
        th = availableHeight - ph;
        tw += bar;
        pw += bar;
    } else if (availableHeight < c + ph + pageBar) {
        // The toolbar fits whole and only the page scrolls. With the same sizes and 500 available,
        // the toolbar keeps 300 and the page gets 200, plus the width of a vertical bar.
        th = c;
        ph = availableHeight - c;
        pw += bar;
    } else {
        th = c;
        // Everything fits. With 800 available the page gets 500 when filling, but only its own 400
        // when not.
        ph = fill ? availableHeight - c : ph + pageBar;
    }
    if (fill) {
        tw = pw = availableWidth;
    } else {
        // Both panes get the width of the wider one, cut to the space there is, so that their
        // edges line up.
        tw = pw = std::min(std::max(tw, pw), availableWidth);
    }
    out[0] = tw;
    out[1] = th;
    out[2] = pw;
    out[3] = ph;
}

void TFormViewer::ComputeWindowSize() {
    // A viewer in state 1 shows nothing, so its emptied panes are not measured and a token size
    // does.
    if (actionState == 1) {
        windowRect = {0, 0, 100, 100};
        if (window) window->SetSize(0, 0, 100, 100);
        return;
    }
    toolbarPane->ComputeExtent();
    pagePane->ComputeExtent();
    const TFrameMetrics m = program.Metrics();
    TViewerToolbar *toolbar = program.Toolbar();
    const int tbh = toolbar ? toolbar->ToolbarHeight() : 0;
    const int sbh = toolbar ? toolbar->StatusBarHeight() : 0;
    int w = m.screenWidth - 2 * m.borderWidth;
    int h = m.usableHeight - 2 * m.borderHeight - m.captionHeight - tbh - sbh;
    // An embedded viewer is sized by its container, so no limit applies and SplitPanes finds that
    // everything fits.
    if (program.IsEmbedded()) w = h = 0x7FFFFFFF;
    int split[4];
    SplitPanes(w, h, false, split);
    paneRects_[0] = {0, 0, split[0], split[1]};
    paneRects_[1] = {0, split[1], split[2], split[3]};
    toolbarPane->Place(0, 0, split[0], split[1]);
    pagePane->Place(0, split[1], split[2], split[3]);
    // Keeps the frame from getting too narrow. With a border of 4 and panes 200 wide it is
    // max(208, 360) + 2 = 362, and with panes 600 wide it is 610.
    const int width = std::max(2 * m.borderWidth + split[0], 368 - 2 * m.borderWidth) + 2;
    const int height = split[1] + split[3] + 2 * m.borderHeight + m.captionHeight + tbh + sbh + 2;
    // Centred on the width of the screen and on the usable height.
    const int x = (m.screenWidth - width) / 2;
    const int y = (m.usableHeight - height) / 2;
    windowRect = {x, y, width, height};
    if (!printOnly && !program.IsEmbedded() && !program.PrintMode()) program.PlaceFrame(x, y, width, height);
}

void TFormViewer::EvSize(int width, int height) {
    int split[4];
    // The client area is given here, so the panes fill it, unlike in ComputeWindowSize, which
    // looks for the size the content wants.
    SplitPanes(width, height, true, split);
    paneRects_[0] = {0, 0, split[0], split[1]};
    paneRects_[1] = {0, split[1], split[2], split[3]};
    toolbarPane->Place(0, 0, split[0], split[1]);
    pagePane->Place(0, split[1], split[2], split[3]);
    // The note was placed for the old layout.
    if (msgTool) msgTool->Hide();
}

void TFormViewer::Relayout() {
    if (pendingClose) return;
    // The items are laid out first because ComputeWindowSize measures the extent they take up.
    toolbarPane->LayoutItems();
    pagePane->LayoutItems();
    ComputeWindowSize();
    int w = 0, h = 0;
    if (window) window->ClientSize(&w, &h);
    // Without a window, or with one that has no size yet, the panes keep the places
    // ComputeWindowSize gave them.
    if (w > 0 && h > 0) EvSize(w, h);
    if (currentPane) currentPane->ScrollToItem(nullptr);
}

// ---- window set-up and first activation ----

void TFormViewer::SetupWindow() {
    // Each path pops this once: the hidden one below, the other at the end of ActivateFirstItem.
    program.PushWait();
    if (!printOnly && window && window->Handle())
        UFLSetFormData(formLevel.formNode, 12050, static_cast<void *>(window->Handle()));
    toolbarPane->SetupWindow();
    pagePane->SetupWindow();
    TTesselViewer::SetupWindow();
    if (actionState == 1) {
        // The hidden viewer never gets to FirstActivation, so the flags that one would set are set
        // here.
        setupDone = true;
        pollState = 2;
        program.PopWait();
        ShowDebugText(title, false);
    } else {
        ActivateFirstItem();
    }
    if (window) window->FillContainer();
}

void TFormViewer::ActivateFirstItem() {
    UpdatePalette(0, false);
    TFormObject *first = nullptr;
    // Three sources in rising order: the first focusable item of the page pane, the item named by
    // the page's own next option, and the focusTarget taken from the opening target.
    const std::string named = NodeValue(FindOption(UFLGetChildren(formLevel.pageNode), FL_OPTION_NEXT));
    if (!named.empty()) {
        TFormObject *o = FindItem(named.c_str());
        // A named item counts only if it has a control or can be given one.
        if (o && EnsureControl(o)) first = o;
    }
    if (!first)
        for (TFormObject *o = pagePane->firstItem; o && !first; o = o->nextInPane)
            if (IsFocusableType(o->typeCode)) first = o;
    if (focusTarget)
        if (TFormObject *o = formLevel.FromNode(focusTarget)) first = o;
    if (first) {
        TFormPane *pane = PaneOf(first);
        currentPane = pane;
        pane->currentItem = first;
        // The chosen item may be unable to take the focus, because it is inactive, hidden or a
        // spacer. Then the next item takes over, possibly in the other pane. If there is none, the
        // choice stands as the current item.
        if (!first->itemNode || !IsFocusableType(first->typeCode) || !first->IsActive() || first->visible == kVisibleOff ||
            first->typeCode == FL_ITEM_SPACER) {
            TFormObject *next = pane->NextItem(first);
            if (next) {
                currentPane = PaneOf(next);
                currentPane->currentItem = next;
            }
        }
    } else {
        currentPane = pagePane.get();
    }
    if (currentPane && currentPane->window) currentPane->window->SetFocus();
    // Posted, so that the window can finish its set-up before the form learns that it is active.
    Post([this] { FirstActivation(); });
    program.PopWait();
}

void TFormViewer::FirstActivation() {
    // Only the viewer that owns the form marks it as activated. A borrowed form is printed without
    // being written to.
    if (formVersion >= kVersion400 && ownsForm && !printOnly) {
        WriteOption(nullptr, "global.global.activated", "on");
        WriteOption(nullptr, "global.global.focused", "on");
    }
    ShowDebugText(title, true);
    for (TFormPane *pane : {toolbarPane.get(), pagePane.get()}) {
        // The panes activate in later posts of their own. IsReady stays false until both have
        // stopped waiting, although setupDone is set further down in this call.
        Post([pane] { pane->ActivatePage(); });
    }
    if (currentPane && currentPane->window) currentPane->window->SetFocus();
    Post([this] {
        paletteState = 0;
        UpdatePalette(paletteState == -1 ? 2 : 1, false);
    });
    ReleaseMessageTool();
    std::vector<TFormObject *> locked;
    // FirstObject and NextObject run through both panes, so signature locks on toolbar items are
    // found as well.
    for (TFormObject *o = FirstObject(); o; o = NextObject(o))
        if (o->itemNode && UFLGetSigLockCount(o->itemNode) > 0) locked.push_back(o);
    if (msgTool) msgTool->SetSignedItems(locked);
    // The count stops at 0, so releasing again does no harm and only enables the note once more.
    ReleaseMessageTool();
    UpdateToolbar();
    setupDone = true;
    pollState = 2;
    program.SetErrorForms(true);
    if (NodeValue(UFLDereference(formLevel.formNode, "global.global.pws_formtype", 0, UFL_SCOPE_OPTION)) ==
        "error") {
        program.RaiseFrame();
        program.SetErrorForms(false);
    }
    if (TEIsError() == 0) {
        program.ShowMessage(std::string("One or more errors occurred while building this form: ") + title, "Error",
                            pwgui::Buttons::Ok, pwgui::Icon::Error, false);
    }
    if (printDirectly_) {
        // A signed form in print mode: printed as it is, then closed.
        Post([this] {
            PrintForm(nullptr);
            PostClose(1);
        });
    }
}

// ---- settings and toolbar ----

void TFormViewer::ReadViewerSettings(PWSObject *node) {
    if (!node) return;
    // Once the settings have been found, only the node that holds them is read again, so settings
    // on another node cannot replace them.
    if (settingsNode && UFLGetParent(settingsNode) != node) return;
    PWSObject *option = UFLDereference(node, "pwv_settings", 0, UFL_SCOPE_OPTION);
    if (!option) return;
    settingsNode = option;
    auto entry = [&](PWSObject *parent, const char *name) { return NodeValue(ElementNamed(parent, name)); };
    // Just the text "off" locks the form. Any other value leaves it modifiable.
    const bool nowModifiable = entry(option, "modifiable") != "off";
    if (nowModifiable != modifiable) {
        modifiable = nowModifiable;
        // The edit state of an item depends on this setting, so all of them are worked out again,
        // but only after a real change.
        for (TFormObject *o = FirstObject(); o; o = NextObject(o)) RefreshEditState(o);
    }
    if (PWSObject *reserved = ElementNamed(option, "reservedcolors"))
        for (PWSObject *c = UFLGetChildren(reserved); c; c = UFLGetNext(c)) {
            const uint32_t unset = 0xFFFFFFFFu;
            const uint32_t colour = ParseColor(unset, NodeValue(c).c_str());
            if (colour != unset) colours.Add(colour, kWeightRefresh);
        }
    bool changed = false;
    for (auto [name, target, fallback] : {std::tuple<const char *, uint32_t *, uint32_t>{"errorcolor", &errorColour,
                                                                                       0x008080FFu},
                                          {"mandatorycolor", &mandatoryColour, 0x00D0FFFFu}}) {
        const uint32_t unset = 0xFFFFFFFFu;
        const std::string text = entry(option, name);
        uint32_t colour = text.empty() ? unset : ParseColor(unset, text.c_str());
        // A missing or unreadable colour goes back to the default and does not keep the last one,
        // so taking the entry out of the form undoes it.
        if (colour == unset) colour = fallback;
        if (colour != *target) {
            *target = colour;
            colours.Add(colour, kWeightRefresh);
            changed = true;
        }
    }
    if (changed) UpdatePalette(1, true);
    // The place of a name in this list is its bit in menuFlags, so the order must agree with the
    // kMenu constants UpdateToolbar tests.
    static const char *const kMenu[] = {"open",        "save",          "close", "print",
                                        "mail",        "preferences",   "fieldmenu", "spellcheck",
                                        "spellcheckall", "help",        "previousform", "nextform"};
    PWSObject *menu = ElementNamed(option, "menu");
    // Everything starts allowed at each reading, so an "off" that has gone from the form no longer
    // counts. With only "save" off, bit 1 is cleared and 0x7FFD remains.
    menuFlags = 0x7FFF;
    for (int bit = 0; bit < 12; ++bit)
        if (menu && entry(menu, kMenu[bit]) == "off") menuFlags &= ~(1u << bit);
    // Before the first activation this is left out, since FirstActivation updates the toolbar
    // itself.
    if (setupDone) UpdateToolbar();
}

void TFormViewer::UpdateToolbar() {
    TViewerToolbar *t = program.Toolbar();
    if (!t) return;
    t->Enable(kCmdOpen, menuFlags & kMenuOpen);
    t->Enable(kCmdSave, menuFlags & kMenuSave);
    // Close is the one command that a toolbar may lack, so it is asked for first.
    if (t->HasCommand(kCmdClose)) t->Enable(kCmdClose, menuFlags & kMenuClose);
    t->Enable(kCmdPrint, menuFlags & kMenuPrint);
    t->Enable(kCmdMail, menuFlags & kMenuMail);
    t->Enable(kCmdPreferences, menuFlags & kMenuPreferences);
    TFormObject *current = currentPane ? currentPane->currentItem : nullptr;
    t->Enable(kCmdSpellField, IsSpellCheckable(current));
    // Needs at least one checkable field on the page, as counted by BuildObjects, besides the menu
    // setting.
    t->Enable(kCmdSpellAll, spellFields >= 1 && (menuFlags & kMenuSpellCheckAll));
    t->Enable(kCmdFieldMenu, current && current->typeCode == FL_ITEM_FIELD && (menuFlags & kMenuFieldMenu));
    t->SetPressed(kCmdHelpMode, GetHelpMode() > 0);
    t->Enable(kCmdHelpMode, hasHelp && (menuFlags & kMenuHelp));
    t->Enable(kCmdAbout, true);
    if (program.IsEmbedded()) {
        t->Enable(kCmdPreviousForm, menuFlags & kMenuPreviousForm);
        t->Enable(kCmdNextForm, menuFlags & kMenuNextForm);
    }
}

void TFormViewer::HoldMessageTool() {
    // Holds add up below zero. Two holds from 0 give -2, and the note comes back only after two
    // releases.
    --msgToolHold;
    if (msgTool) msgTool->Enable(false);
}

void TFormViewer::ReleaseMessageTool() {
    if (msgToolHold < 0) ++msgToolHold;
    if (msgToolHold == 0 && msgTool) msgTool->Enable(true);
}

int32_t TFormViewer::NextControlId(TFormObject *item) {
    if (!item) return -1;
    return PaneOf(item)->TakeControlId();
}

TFormObject *TFormViewer::FirstObject() {
    // The order is all toolbar items, then all page items. With an empty toolbar the walk starts
    // in the page pane.
    if (toolbarPane && toolbarPane->firstItem) return toolbarPane->firstItem;
    return pagePane ? pagePane->firstItem : nullptr;
}

TFormObject *TFormViewer::NextObject(TFormObject *object) {
    if (!object) return nullptr;
    if (object->nextInPane) return object->nextInPane;
    // Only the last toolbar item leads on to the page pane. The last page item ends the walk with
    // null.
    if (object->state.inToolbar && toolbarPane && object == toolbarPane->lastItem && pagePane) return pagePane->firstItem;
    return nullptr;
}

bool TFormViewer::IsSpellCheckable(TFormObject *item) {
    if (!item || item->typeCode != FL_ITEM_FIELD || !item->IsActive() || item->GetEditState() != kEditReadWrite) return false;
    // A field whose format has a template is left out, even if it can be edited.
    if (item->formatNode && !NodeValue(ElementNamed(item->formatNode, "template")).empty()) return false;
    return (menuFlags & kMenuSpellCheck) != 0;
}

void TFormViewer::SetRadioCheck(TFormObject *item, bool on) {
    if (item) PaneOf(item)->SetRadioCheck(item, on);
}

bool TFormViewer::IsReady() const {
    return setupDone && toolbarPane && pagePane && !toolbarPane->awaitingActivation && !pagePane->awaitingActivation;
}

TFormObject *TFormViewer::FindItem(const char *name) {
    if (!name || !*name || !formLevel.pageNode) return nullptr;
    // The name is looked up from the open page, so items of other pages are not found by a plain
    // name.
    PWSObject *node = UFLDereference(formLevel.pageNode, name, 0, UFL_SCOPE_ITEM);
    return node ? formLevel.FromNode(node) : nullptr;
}

TFormObject *TFormViewer::FindItemObject(const char *name) {
    if (building_) {
        // While the page is being built only items that come earlier can be found. A name further
        // down the page gives null, which the caller must expect.
        for (TFormObject *o : built)
            if (o->name == (name ? name : "")) return o;
        return nullptr;
    }
    return FindItem(name);
}

uint32_t TFormViewer::PaneBackground(bool toolbar) {
    if (toolbar && !toolbarName.empty()) {
        PWSObject *item = tessform::FindItem(formLevel.pageNode, toolbarName);
        const std::string text = OptionText(FindOption(item, FL_OPTION_BGCOLOR));
        if (!text.empty()) {
            const uint32_t unset = 0xFFFFFFFFu;
            const uint32_t colour = ParseColor(unset, text.c_str());
            // A transparent or unreadable toolbar colour does not count, and the form level's
            // background is used in its place.
            if (colour != unset && IsOpaque(colour)) return colour;
        }
    }
    return formLevel.GetBgColor();
}

LayoutRect TFormViewer::PreviousRect(bool toolbar) {
    TFormPane *pane = toolbar ? toolbarPane.get() : pagePane.get();
    // Items are appended after they are constructed, so an item that asks while it is being made
    // gets the one before it in its pane, and the first one gets an empty rectangle.
    return pane && pane->lastItem ? pane->lastItem->layout : LayoutRect{};
}

const std::vector<PWSObject *> *TFormViewer::CellsOfGroup(const std::string &group) {
    // The index is made at the first request of a build, in one walk over the page, instead of one
    // walk per cell.
    if (!cellsIndexed_) {
        for (PWSObject *item = UFLGetChildren(formLevel.pageNode); item; item = UFLGetNext(item))
            if (static_cast<uint16_t>(UFLGetRefCode(item)) == FL_ITEM_CELL)
                cells_[NodeValue(FindOption(item, FL_OPTION_GROUP))].push_back(item);
        cellsIndexed_ = true;
    }
    // Null means that no build is running, while an empty list means that the group has no cells.
    // The pointer returned holds only until the index is cleared.
    if (!building_) {
        cells_.clear();
        cellsIndexed_ = false;
        return nullptr;
    }
    static const std::vector<PWSObject *> none;
    auto found = cells_.find(group);
    return found == cells_.end() ? &none : &found->second;
}

bool TFormViewer::PaneEnabled(TFormObject *item) const {
    TFormPane *pane = item && item->state.inToolbar ? toolbarPane.get() : pagePane.get();
    return !pane || pane->IsEnabled();
}

bool TFormViewer::IsParentEnabled(TFormObject *item) {
    // Until both panes are activated every item counts as having an enabled parent.
    if (!item || !IsReady()) return true;
    return PaneEnabled(item);
}

void TFormViewer::Beep() {
    if (pwgui::Beeper *b = program.Gui().beeper) b->Beep();
}

void TFormViewer::BringToFront() {
    // The other viewers are marked as being in the background for the palette. The walk ends at
    // null or when it comes round to this viewer.
    for (TFormViewer *v = program.NextViewer(this); v && v != this; v = program.NextViewer(v)) v->paletteState = 1;
    program.SetCurrentViewer(this);
    if (!program.ShutdownState()) {
        paletteState = 0;
        // Mode 2 forces a redraw even if no colour changed.
        UpdatePalette(2, false);
    }
    if (window) window->Raise();
}

void TFormViewer::EvSetFocus() {
    if (currentPane) currentPane->EvSetFocus();
}

void TFormViewer::EvKillFocus() {
    if (msgTool) msgTool->ViewerLostFocus();
}

void TFormViewer::EvActivate(bool active) {
    if (active) {
        ReleaseMessageTool();
        paletteState = 0;
        UpdatePalette(1, false);
    } else {
        if (msgTool) msgTool->Hide();
        // Pairs with the release on activation, so the note stays away for as long as the viewer
        // is inactive.
        HoldMessageTool();
    }
}

void TFormViewer::EvMove() {
    if (msgTool) msgTool->Hide();
}

bool TFormViewer::UpdatePalette(int mode, bool notify) {
    int realised = 0;
    colours.MergeGlobal();
    // Mode 0 realises the colours without drawing, mode 1 redraws if they changed, and mode 2
    // redraws in any case and returns true.
    const bool changed = colours.RealizePalette(false, paletteState != 0, &realised) || mode > 1;
    if (changed && mode != 0 && window) {
        window->Invalidate();
        for (TFormPane *pane : {toolbarPane.get(), pagePane.get()})
            if (pane && pane->window) pane->window->Invalidate();
    }
    (void)notify;
    return changed;
}

void TFormViewer::DestroyViewerWindow() {
    if (window) window->Show(false);
    program.DestroyViewer(this);
}

void TFormViewer::SetWindowCaption(const std::string &caption) {
    if (!printOnly) program.SetFrameTitle(caption);
}

void TFormViewer::EnableViewerWindow(bool enable) {
    if (window) window->Enable(enable);
}

void TFormViewer::RestoreViewerWindow() {
    if (window) window->Show(true);
}

// True means only that the command is known here, not that it was carried out.
bool TFormViewer::DoCommand(ViewerCommand command) {
    switch (command) {
    case ViewerCommand::OpenForm: Command(kCmdOpen); break;
    case ViewerCommand::Save: Command(kCmdSave); break;
    case ViewerCommand::Close: Command(kCmdClose); break;
    case ViewerCommand::Print: Command(kCmdPrint); break;
    case ViewerCommand::Mail: Command(kCmdMail); break;
    case ViewerCommand::Preferences: Command(kCmdPreferences); break;
    case ViewerCommand::SpellCheckField: Command(kCmdSpellField); break;
    case ViewerCommand::SpellCheckAll: Command(kCmdSpellAll); break;
    case ViewerCommand::HelpMode: Command(kCmdHelpMode); break;
    case ViewerCommand::Back: Command(kCmdPreviousForm); break;
    case ViewerCommand::Forward: Command(kCmdNextForm); break;
    case ViewerCommand::FieldOptions: Command(kCmdFieldMenu); break;
    default: return false;
    }
    return true;
}

void TFormViewer::PostClose(int mode) {
    // Set at once and not in the posted work, so that relayouts and page changes asked for in the
    // meantime are already turned away.
    pendingClose = mode;
    ++closePosts_;
    Post([this, mode] {
        // Lowered before CloseViewer runs, so closePosts_ counts only the closes still waiting.
        // PrintForm relies on that.
        --closePosts_;
        CloseViewer(mode);
    });
}

void TFormViewer::PostRelayout() {
    if (pendingClose) return;
    // Relayout tests pendingClose again, since a close may be asked for between the post and its
    // turn.
    Post([this] { Relayout(); });
}

void TFormViewer::PostReopenPage(PWSObject *itemNode) {
    if (pendingClose) return;
    // The node is held as a plain pointer, so it has to outlive the wait in the queue.
    Post([this, itemNode] { ReopenPage(itemNode); });
}

int TFormViewer::PrintForm(TFormObject *actionItem) {
    if (!g_printer) return pendingClose ? -1 : program.PrintFallback(*this);
    // The printer refuses a closing viewer with its own message.  A close that waited
    // for the print happens now, unless one is already on its way.
    g_printer(*this, actionItem);
    // Returns 1 when a posted close will do the work, else whatever CloseIfIdle answers.
    return closePosts_ ? 1 : CloseIfIdle();
}

}  // namespace tessform
