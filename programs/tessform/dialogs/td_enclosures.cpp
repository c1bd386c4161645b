/*
 * td_enclosures.cpp - the enclosures dialog's rules.
 *
 * An enclosure's name and type come from the form, which anyone may have written: the
 * name offered for saving is reduced to a plain file name, and only data of a few
 * harmless types is handed to the desktop's viewer (from a private file without exec
 * bits); anything else is offered for saving instead.
 */
#include "tessform/dialogs/td_enclosures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <strings.h>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "pw_base.h"
#include "pws_stubs.h"
#include "tessmime.h"
#include "ufl_node.h"
#include "tessform/app/ta_app.h"
#include "td_ids.h"

// Carries out the enclose, extract, remove and display actions on files held in a form's data
// items. Open reads from the item's options either one data item or a list of groups; it then acts
// at once through ResolveSingleEnclosure or fills the lists and runs the view. CmAction chooses
// the handlers by the mode bits. The handlers share the window flag, the current group and the
// selection, which Chosen and FindItem turn into the item to work on. ShowDataWithDesktop stands
// apart: it writes bytes to a temporary file and starts a viewer on it.
extern char **environ;

namespace tessform {

namespace {

// Nothing here deletes the installed views, so they must outlive their use. While this is null,
// OpenEnclosuresDialog uses a view that does nothing.
EnclosureViews *g_views = nullptr;

constexpr const char *kErrorCaption = "Error";
constexpr const char *kFormErrorCaption = "ERROR IN FORM";
// The first data item of a group on a page (from the page's start), then each next one
// after a given item.
constexpr uint32_t kFirstOfGroup = UFL_SCOPE_DATAGROUP | 1u;
constexpr uint32_t kNextOfGroup = UFL_SCOPE_DATAGROUP;

// A null node, a failed lookup and a missing value all give "", so callers can't tell them from an
// empty literal.
std::string literal(PWSObject *node) {
    char *value = nullptr;
    if (!node || UFLGetLiteral(node, &value) != 0 || !value) return "";
    return value;
}

std::string option_text(PWSObject *item, const char *name) {
    char *value = nullptr;
    if (!item || UFLGetLiteralByRef(item, name, 0, &value) != 0 || !value) return "";
    return value;
}

// The first data item of group on page (after is none) or the next one after `after`.
// The search by group also meets the items that name the group (the buttons): only
// data items count.
PWSObject *data_item_of(PWSObject *page, PWSObject *after, const std::string &group) {
    // Without after the search starts at the page; otherwise it goes on behind that item. Other
    // items that name the group are stepped over the same way, and null means the group has no
    // more data items.
    PWSObject *at = after ? UFLDereference(after, group.c_str(), FL_ITEM_DATA, kNextOfGroup)
                          : UFLDereference(page, group.c_str(), FL_ITEM_DATA, kFirstOfGroup);
    while (at && UFLGetRefCode(at) != FL_ITEM_DATA) at = UFLDereference(at, group.c_str(), FL_ITEM_DATA, kNextOfGroup);
    return at;
}

std::vector<std::pair<std::string, std::string>> form_filters() {
    return {{"Form Files (*.frm)", "*.frm"}, {"All Files (*.*)", "*.*"}};
}

}  // namespace

EnclosureViews *InstalledEnclosureViews() { return g_views; }
void SetEnclosureViews(EnclosureViews *views) { g_views = views; }

// Both slash kinds count as separators, whatever system the form came from: "C:\docs\a.txt" gives
// "a.txt". "docs/" leaves nothing and "x/.." leaves "..", so both become "enclosure". Control
// characters are dropped before that test, and bytes from 0x80 up are kept, so UTF-8 names
// survive.
std::string CleanEnclosureName(const std::string &name) {
    const size_t cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    std::string out;
    for (char c : base)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    if (out.empty() || out == "." || out == "..") return "enclosure";
    return out;
}

// Gives the suffix back unchanged or not at all: one character outside ASCII letters and digits,
// or more than 8 characters, makes it empty. It ends up in a file name, so a slash or dot must not
// get through.
std::string CleanSuffix(const std::string &suffix) {
    if (suffix.empty() || suffix.size() > 8) return "";
    for (char c : suffix)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return "";
    return suffix;
}

bool DisplayableMimeType(const std::string &mime) {
    // Parameters and case don't matter: "Image/PNG ; q=1" is cut to "Image/PNG ", trimmed and
    // lowered to "image/png", which is on the list. An empty type matches nothing and is refused.
    std::string type = mime.substr(0, mime.find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    for (char &c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char *const allowed[] = {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/tiff",
                                          "application/pdf", "text/plain"};
    for (const char *a : allowed)
        if (type == a) return true;
    return false;
}

// Returns 0 once the viewer has been started, which says nothing about whether it could show the
// data, and -1 on failure. A file already created is deleted again when writing it or starting the
// viewer fails.
int ShowDataWithDesktop(const std::string &suffix, const std::string &bytes, const std::string &viewer) {
    const std::string folder = pw::temp_dir();
    if (folder.empty()) return -1;
    const std::string clean = CleanSuffix(suffix);
    std::random_device random;
    std::string path;
    int fd = -1;
    // Tries up to 16 random names. O_EXCL makes the open fail if the name is already there, even
    // as a link, so an existing file is never overwritten. The value 0x1a2b without a usable
    // suffix gives "TMP00001a2b.dat".
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "TMP%08x", static_cast<unsigned>(random()));
        path = folder + "/" + name + "." + (clean.empty() ? "dat" : clean);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) return -1;
    size_t done = 0;
    // A write may take only part of the bytes, so the loop goes on from where the last one ended.
    // If it breaks off early, done stays below the size and the test below reports the failure.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Closing can also report a write error, so its result counts before the viewer is given the
    // file.
    if (::close(fd) != 0 || done != bytes.size()) {
        ::unlink(path.c_str());
        return -1;
    }
    // A copy, because argv needs writable characters. posix_spawn doesn't search PATH, so viewer
    // has to be a path to the program.
    std::string program = viewer;
    // An absolute path: never read as an option.
    std::vector<char *> argv{&program[0], &path[0], nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        ::unlink(path.c_str());
        return -1;
    }
    // xdg-open hands the file over and ends; its end is collected without waiting.
    waitpid(pid, nullptr, WNOHANG);
    return 0;
}

// Only the low four bits of mode are kept: 0x12 would become 0x2.
TEnclosuresDialog::TEnclosuresDialog(DialogHost &host, EnclosureViews &views, int mode, PWSObject *page,
                                     PWSObject *item)
    : host_(host), views_(views), mode_(mode & 0xF), page_(page), item_(item) {}

TEnclosuresDialog::~TEnclosuresDialog() = default;

// Gives the host's parent only while this dialog has no window of its own. The host's file chooser
// must therefore accept a null owner.
wxWindow *TEnclosuresDialog::Owner() { return windowShown ? nullptr : host_.Parent(); }

// A "data" option wins over "datagroup", which is then not read. A data item that doesn't exist is
// an error except when enclosing, where EncloseFile can pass on its name for a new one.
void TEnclosuresDialog::Open() {
    PWSObject *data = UFLDereference(item_, "data", 0, UFL_SCOPE_OPTION);
    if (data) {
        hasDataOption_ = true;
        dataName_ = literal(data);
        dataItem_ = dataName_.empty() ? nullptr : UFLDereference(item_, dataName_.c_str(), 0, UFL_SCOPE_ITEM);
        if (!dataItem_ && mode_ != kEncloseMode) {
            host_.Message(kFormErrorCaption, LoadProgramText(PWS_MSG_TD_ENC_NO_DATA_ITEM), pwgui::Buttons::Ok, pwgui::Icon::Error);
            return;
        }
    } else {
        PWSObject *groups = UFLDereference(item_, "datagroup", 0, UFL_SCOPE_OPTION);
        groupCount_ = groups ? UFLCountChildren(groups) : 0;
        if (groupCount_ < 1) {
            host_.Message(kFormErrorCaption, LoadProgramText(PWS_MSG_TD_ENC_NO_DATA_GROUP), pwgui::Buttons::Ok,
                          pwgui::Icon::Error);
            return;
        }
        for (PWSObject *e = UFLGetChildren(groups); e; e = UFLGetNext(e)) this->groups.push_back(literal(e));
    }
    // Two or more groups need a window for the choice. Otherwise ResolveSingleEnclosure decides,
    // and when it returns false it has already acted or shown its message, so nothing is left to
    // do here.
    if (groupCount_ >= 2 || ResolveSingleEnclosure()) {
        windowShown = true;
        SetupWindow();
        views_.Run(host_.Parent(), *this);
        return;
    }
    // Acted without a window; a display gives the focus back where it was.
}

// True means that a window is needed: when enclosing into a group, or when the group holds at
// least two data items. An empty group gives a message, while exactly one data item, or a named
// one, is acted on at once.
bool TEnclosuresDialog::ResolveSingleEnclosure() {
    if (!dataItem_ && groupCount_ > 0) {
        if (mode_ & kEncloseMode) return true;
        const std::string group = groups.empty() ? std::string() : groups[0];
        PWSObject *first = data_item_of(page_, nullptr, group);
        if (!first) {
            host_.Message(kErrorCaption, LoadProgramText(PWS_MSG_TD_ENC_EMPTY_DATA_GROUP), pwgui::Buttons::Ok, pwgui::Icon::Error);
            return false;
        }
        if (data_item_of(page_, first, group)) return true;
        group_ = group;
        dataItem_ = first;
    }
    // From here FindItem answers dataItem_ whatever name it is given.
    direct_ = true;
    // The focus has to be read before the action, which may move it.
    void *focus = (mode_ & kDisplayMode) ? host_.FocusWindow() : nullptr;
    CmAction();
    if (mode_ & kDisplayMode) host_.RestoreFocus(focus);
    return false;
}

// Display is tested first and Enclose is what remains when no other bit is set. The first group is
// chosen at the start; with no groups, -1 leaves the lists empty.
void TEnclosuresDialog::SetupWindow() {
    actionText = (mode_ & kDisplayMode)   ? "Display"
                 : (mode_ & kRemoveMode)  ? "Remove"
                 : (mode_ & kExtractMode) ? "Extract"
                                          : "Enclose";
    GroupListNotify(groups.empty() ? -1 : 0);
}

// Clears the old list and selection first, so that an index from one group is never used on
// another. An index outside groups ends with nothing selected. Otherwise enclosures gets one name
// per data item, empty where the item has no file name.
void TEnclosuresDialog::GroupListNotify(int selection) {
    group_.clear();
    enclosures.clear();
    enclosureSelection = -1;
    if (selection < 0 || selection >= static_cast<int>(groups.size())) {
        groupSelection = -1;
        presentFolder.clear();
        return;
    }
    groupSelection = selection;
    group_ = groups[static_cast<size_t>(selection)];
    presentFolder = group_;
    for (PWSObject *d = data_item_of(page_, nullptr, group_); d; d = data_item_of(page_, d, group_))
        enclosures.push_back(option_text(d, "filename"));
}

// The bits are tested one by one, so a mode with several set runs them in this order. Extract has
// to come before Remove, which takes the enclosure away.
void TEnclosuresDialog::CmAction() {
    if (mode_ & kEncloseMode) EncloseFile();
    if (mode_ & kExtractMode) ExtractFile();
    if (mode_ & kRemoveMode) RemoveEnclosure();
    if (mode_ & kDisplayMode) {
        DisplayEnclosure();
        if (windowShown) closed = true;
    }
}

void TEnclosuresDialog::ListDoubleClick() {
    if (mode_ != kEncloseMode) CmAction();
}

PWSObject *TEnclosuresDialog::FindItem(const std::string &name) {
    if (direct_ && dataItem_) return dataItem_;
    return UFLFindByEnclosure(page_, group_.c_str(), name.c_str());
}

// Without a window the item is known and is returned directly. With one, only the name is set and
// *item stays null, so the caller has to look it up with FindItem.
bool TEnclosuresDialog::Chosen(const char *button, PWSObject **item, std::string *name) {
    *item = nullptr;
    if (!windowShown) {
        *item = dataItem_;
        *name = option_text(dataItem_, "filename");
        return true;
    }
    if (enclosureSelection < 0 || enclosureSelection >= static_cast<int>(enclosures.size())) {
        host_.Message(kErrorCaption,
                      std::string("Please Make a Selection from the List of\n Enclosures before pressing the ") +
                          button + " button.",
                      pwgui::Buttons::Ok, pwgui::Icon::Error);
        return false;
    }
    *name = enclosures[static_cast<size_t>(enclosureSelection)];
    return true;
}

void TEnclosuresDialog::EncloseFile() {
    FileChoice choice;
    choice.title = "ENCLOSE FILE: Choose the File";
    choice.filters = form_filters();
    choice.selectedFilter = 1;
    choice.defaultExtension = "FRM";
    choice.mustExist = true;
    std::string path;
    // The chooser opens again until FileNameStatus answers 0; apart from that, only a cancel or a
    // failed dialog leaves the loop.
    for (;;) {
        const ChoiceResult r = host_.ChooseFile(Owner(), choice, &path);
        if (r == ChoiceResult::Cancelled) return;
        if (r == ChoiceResult::Failed) {
            host_.Message(kErrorCaption, "Failed to execute dialog", pwgui::Buttons::Ok, pwgui::Icon::Error);
            return;
        }
        if (host_.FileNameStatus(path, 0, "ENCLOSE FILE") == 0) break;
    }
    PWSObject *target = nullptr;
    const bool withGroups = groupCount_ > 0;
    if (dataItem_ && !withGroups) target = dataItem_;
    if (withGroups) {
        // A file already in the group is replaced in its own item, and only if the user agrees.
        // The list selection moves to the entry of that name, the last one if several match.
        if (PWSObject *found = UFLFindByEnclosure(page_, group_.c_str(), path.c_str())) {
            if (host_.Box("WARNING", "FILE ALREADY ENCLOSED.\nReplace it?", pwgui::Buttons::YesNo,
                          pwgui::Icon::Warning) != pwgui::Answer::Yes)
                return;
            target = found;
            const std::string name = option_text(found, "filename");
            for (size_t i = 0; i < enclosures.size(); ++i)
                if (enclosures[i] == name) enclosureSelection = static_cast<int>(i);
        }
    }
    const char *mime = TUMIMEFindMIMEType(path.c_str(), nullptr, 0);
    // The file goes to the target, or to the page if there is none. The data name is passed only
    // without a target and without groups, which is the case Open let through for a data item that
    // doesn't exist yet.
    PWSObject *made = UFLEncloseFile(target ? target : page_, path.c_str(), mime,
                                     withGroups && !group_.empty() ? group_.c_str() : nullptr,
                                     target || withGroups || dataName_.empty() ? nullptr : dataName_.c_str());
    if (!made) {
        host_.Message(kErrorCaption, "Failed to Enclose File", pwgui::Buttons::Ok, pwgui::Icon::Error);
        return;
    }
    // Only a new enclosure gets a new row, since a replaced one is already in the list.
    if (windowShown && !target) enclosures.push_back(option_text(made, "filename"));
    host_.MarkFormModified();
}

void TEnclosuresDialog::ExtractFile() {
    PWSObject *item = nullptr;
    std::string name;
    if (!Chosen("Extract", &item, &name)) return;
    SaveEnclosure(item, name);
    // Cleared even if the user cancelled the save, so the next action needs a new choice.
    enclosureSelection = -1;
}

// The item may be null; it is then looked up by name once a path has been settled.
void TEnclosuresDialog::SaveEnclosure(PWSObject *item, const std::string &name) {
    FileChoice choice;
    choice.save = true;
    choice.title = "EXTRACT FILE: Specify Filename";
    // The name comes from the form, so any folder part is removed before it is offered as the
    // place to save.
    choice.name = CleanEnclosureName(name);
    choice.filters = form_filters();
    choice.selectedFilter = 1;
    choice.defaultExtension = "FRM";
    std::string path;
    bool failedOnce = false;
    for (;;) {
        const ChoiceResult r = host_.ChooseFile(Owner(), choice, &path);
        if (r == ChoiceResult::Cancelled) return;
        if (r == ChoiceResult::Failed) {
            // The first failure is tried again with an empty name, in case the dialog failed
            // because of the name. The flag is never reset, so a second failure ends the save even
            // if a path was refused in between.
            if (failedOnce) {
                host_.Message(name, "Failed to execute file save dialog on above filename", pwgui::Buttons::Ok,
                              pwgui::Icon::Error);
                return;
            }
            failedOnce = true;
            choice.name.clear();
            continue;
        }
        if (host_.FileNameStatus(path, 1, "EXTRACT FILE") == 0) break;
    }
    if (!item) item = FindItem(name);
    if (!item) {
        host_.Message(kErrorCaption, "The data item of the enclosure " + name + " is not in the form",
                      pwgui::Buttons::Ok, pwgui::Icon::Error);
    } else if (UFLExtractFile(item, path.c_str()) != 0) {
        host_.Message(kErrorCaption, "Failed to extract file from form", pwgui::Buttons::Ok, pwgui::Icon::Error);
    }
}

void TEnclosuresDialog::RemoveEnclosure() {
    PWSObject *item = nullptr;
    std::string name;
    if (!Chosen("Remove", &item, &name)) return;
    if (host_.Box("REMOVE ENCLOSURE", "Are you sure?", pwgui::Buttons::YesNo, pwgui::Icon::Question) !=
        pwgui::Answer::Yes)
        return;
    if (!item) item = FindItem(name);
    if (!item || UFLRemoveEnclosure(item, group_.empty() ? nullptr : group_.c_str()) != 0) {
        host_.Message(kErrorCaption, "Failed to Remove Enclosure", pwgui::Buttons::Ok, pwgui::Icon::Error);
        enclosureSelection = -1;
        return;
    }
    // Only the first row with this name goes, as one enclosure was removed. Without a window the
    // list is empty and the loop does nothing.
    for (size_t i = 0; i < enclosures.size(); ++i)
        if (enclosures[i] == name) {
            enclosures.erase(enclosures.begin() + static_cast<long>(i));
            break;
        }
    host_.MarkFormModified();
    enclosureSelection = -1;
}

// Also called by CmAction without a window, when the item is already known. If no item is found,
// the options read as empty and bytes stays null, so the user gets the failure message.
void TEnclosuresDialog::DisplayEnclosure() {
    PWSObject *item = nullptr;
    std::string name;
    if (!Chosen("Display", &item, &name)) return;
    if (!item) item = FindItem(name);
    const std::string display = windowShown ? name : "Display";
    const std::string fileName = option_text(item, "filename");
    const size_t dot = fileName.rfind('.');
    // Takes what follows the last dot: "a.tar.gz" gives "gz", while "README" and "a." give an
    // empty suffix.
    const std::string suffix = dot == std::string::npos ? "" : fileName.substr(dot + 1);
    const std::string mime = option_text(item, "mimetype");
    void *bytes = nullptr;
    int32_t length = 0;
    if (item) UFLGetBinMemLiteralByRef(item, "mimedata", 0, &bytes, &length);
    // Cleared before the checks, so that every way out below leaves nothing selected.
    enclosureSelection = -1;
    if (!bytes || length <= 0) {
        host_.Message("CAN'T DISPLAY DATA FROM FORM", "Failed to Display Enclosure", pwgui::Buttons::Ok,
                      pwgui::Icon::Error);
        return;
    }
    std::string copy;
    try {
        copy.assign(static_cast<const char *>(bytes), static_cast<size_t>(length));
    } catch (...) {
        host_.Message("CAN'T DISPLAY DATA FROM FORM", "Not enough memory to do this operation", pwgui::Buttons::Ok,
                      pwgui::Icon::Error);
        return;
    }
    if (!DisplayableMimeType(mime)) {
        // Data the desktop might run is never opened: the user may save it instead.
        SaveEnclosure(item, fileName);
        return;
    }
    if (host_.DisplayData(CleanSuffix(suffix), mime, display, copy) != 0)
        host_.Message("CAN'T DISPLAY DATA FROM FORM", "Failed to Display Enclosure", pwgui::Buttons::Ok,
                      pwgui::Icon::Error);
}

void OpenEnclosuresDialog(DialogHost &host, int mode, PWSObject *page, PWSObject *item) {
    struct NoWindow : EnclosureViews {
        void Run(wxWindow *, TEnclosuresDialog &) override {}
    } none;
    // The fallback view returns at once, so a dialog that needs a window then ends without acting,
    // while a single enclosure is still handled. It is declared before the dialog and so outlives
    // it.
    TEnclosuresDialog dialog(host, g_views ? *g_views : static_cast<EnclosureViews &>(none), mode, page, item);
    dialog.Open();
}

}  // namespace tessform
