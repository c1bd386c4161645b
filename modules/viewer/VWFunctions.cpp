/*
 * VWFunctions.cpp - the five functions of the package "viewer": a message box, the
 * file-save and file-open choosers, the folder chooser and the caret of the focused
 * field.  The windows are the program's (pws_viewer_dialogs.h); this file decides what
 * to ask them and what the compute gets back.
 */
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "cp_mem.h"
#include "pws_display.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "ufl_core.h"
#include "viewer/vw_private.h"
#include "viewer_names.h"

namespace viewerpkg {

namespace {

// The longest start path a chooser is given, as the system's own path buffers hold.
constexpr size_t kMaxStartPath = 260;
// The caret position that stands for the end of a field's text.
constexpr int16_t kTextEnd = 32767;

// The comparison ignores case, so a compute may pass "mb_yesno" as well as "MB_YESNO", but the
// whole text must match: "OK " with a trailing blank does not.
bool equals_any(const std::string &text, std::initializer_list<const char *> words) {
    for (const char *w : words)
        if (strcasecmp(text.c_str(), w) == 0) return true;
    return false;
}

// The empty path is ruled out before stat is asked. A symbolic link to a folder counts as one,
// because stat follows links.
bool is_folder(const std::string &path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A position argument: a decimal number (0 when empty or not one), kept to 16 bits.
int16_t position_of(const char *text) {
    if (!text) return 0;
    errno = 0;
    // strtol takes the leading number and ignores what follows, so "12abc" gives 12 and "abc"
    // gives 0.
    long n = std::strtol(text, nullptr, 10);
    // The limits are applied while the value is still a long: 40000 becomes 32767 here, where a
    // plain cast to 16 bits would turn it into -25536.
    if (n > SHRT_MAX) n = SHRT_MAX;
    if (n < SHRT_MIN) n = SHRT_MIN;
    return static_cast<int16_t>(n);
}

}  // namespace

// Splits the path at its last slash, then lets the file system decide what the parts mean. An
// existing "/tmp/a.txt" gives folder "/tmp" and name "a.txt"; an existing folder "/tmp" gives
// itself and no name. Either field may stay empty, which choose_file passes on as null.
StartLocation start_location(const std::string &start) {
    const std::string path = start.substr(0, kMaxStartPath);
    StartLocation where;
    std::string folderPart, namePart = path;
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        // A slash at position 0 is itself the folder: for "/a.txt" the plain substr would give an
        // empty folder instead of the root.
        folderPart = slash == 0 ? std::string("/") : path.substr(0, slash);
        namePart = path.substr(slash + 1);
    }
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) {
            where.folder = folderPart;
            where.name = namePart;
        } else {
            where.folder = path;
        }
        return where;
    }
    where.name = namePart;
    // The path does not exist, as with a new file to be saved: its name is still proposed, and the
    // folder only when it is really there. "/missing/a.txt" keeps just "a.txt".
    if (is_folder(folderPart)) where.folder = folderPart;
    return where;
}

// Each comma-separated entry is shown whole, and its pattern is what follows its last blank:
// "Forms *.frm,*.txt" gives {"Forms *.frm", "*.frm"} and {"*.txt", "*.txt"}. Blanks after a comma
// are kept in the shown text.
std::vector<FilterPair> filter_pairs(const std::string &filters) {
    const std::string list = filters.empty() ? std::string("*.*") : filters;
    std::vector<FilterPair> pairs;
    size_t from = 0;
    // The last entry is stored before the loop ends, so the list has at least one pair, which the
    // selected index in choose_file relies on. A trailing comma adds an empty pair.
    for (;;) {
        const size_t comma = list.find(',', from);
        const std::string entry = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        const size_t blank = entry.rfind(' ');
        pairs.push_back({entry, blank == std::string::npos ? entry : entry.substr(blank + 1)});
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return pairs;
}

// No argument puts the caret at the text's end, one puts it at that position, and two select a
// range. With more than two, range is left untouched.
bool caret_range(const std::vector<const char *> &arguments, CaretRange *range) {
    if (arguments.size() > 2) return false;
    int16_t start = arguments.empty() ? kTextEnd : position_of(arguments[0]);
    int16_t end = arguments.size() == 2 ? position_of(arguments[1]) : arguments.size() == 1 ? start : kTextEnd;
    if (start < 0) start = 0;
    // Runs after start is raised to 0, so the result keeps 0 <= start <= end: "5" and "2" give 5
    // to 5, "-3" and "-1" give 0 to 0.
    if (end < start) end = start;
    range->start = start;
    range->end = end;
    return true;
}

const PWSViewerDialogs *lent_dialogs() {
    uintptr_t value = 0;
    if (UFLGetGlobalData(PWS_GLOBAL_VIEWER_DIALOGS, &value) != 0 || !value) return nullptr;
    const auto *table = reinterpret_cast<const PWSViewerDialogs *>(value);
    // A table from an older program may lack the later functions: it is not used.
    return table->size >= sizeof(PWSViewerDialogs) ? table : nullptr;
}

// An unknown type shows no box and answers "0", still with status 0. An OK box answers "1" however
// it was closed; a yes/no box does so only for yes.
int16_t message_box(const Call &call, std::string *result) {
    const std::string text = call.argument(0), caption = call.passed(1) ? call.argument(1) : "Pagewise System";
    const std::string type = call.passed(2) ? call.argument(2) : "OK";
    uint32_t style;
    if (equals_any(type, {"QUESTION", "MB_YESNO"}))
        style = PWS_MB_YESNO;
    else if (equals_any(type, {"OK", "MB_OK"}))
        style = PWS_MB_OK;
    else {
        *result = "0";
        return 0;
    }
    const PWSViewerDialogs *dialogs = lent_dialogs();
    int32_t answer;
    if (dialogs && dialogs->messageBox) {
        answer = dialogs->messageBox(dialogs->context, call.owner, caption.c_str(), text.c_str(), style);
    } else {
        // No window system: the box is written out and answered by its first button.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        answer = style == PWS_MB_YESNO ? PWS_IDYES : PWS_IDOK;
    }
    *result = style == PWS_MB_OK || answer == PWS_IDYES ? "1" : "0";
    return 0;
}

// The filters are argument 2 when saving and argument 1 when opening, since only saving takes a
// default extension between them and the start path.
int16_t choose_file(const Call &call, bool save, std::string *result) {
    const std::string start = call.argument(0);
    const std::string extension = save ? call.argument(1) : std::string();
    const std::string filters = call.argument(save ? 2 : 1);
    const StartLocation where = start_location(start);
    const std::vector<FilterPair> pairs = filter_pairs(filters);
    std::vector<const char *> texts, patterns;
    for (const FilterPair &p : pairs) {
        // These pointers borrow the strings inside pairs, so pairs must not change or go away
        // until the chooser has returned.
        texts.push_back(p.shown.c_str());
        patterns.push_back(p.pattern.c_str());
    }
    PWSFileDialogRequest request{};
    request.save = save ? 1 : 0;
    request.folder = where.folder.empty() ? nullptr : where.folder.c_str();
    request.name = where.name.empty() ? nullptr : where.name.c_str();
    request.defaultExtension = extension.empty() ? nullptr : extension.c_str();
    request.filterTexts = texts.data();
    request.filterPatterns = patterns.data();
    request.filterCount = static_cast<int32_t>(pairs.size());
    // The last filter is preselected: with three pairs this is index 2.
    request.selectedFilter = request.filterCount - 1;
    request.mustExist = save ? 0 : 1;
    // Cleared first, so a cancelled chooser or a missing window system gives the compute an empty
    // text with status 0.
    result->clear();
    const PWSViewerDialogs *dialogs = lent_dialogs();
    char *path = nullptr;
    if (dialogs && dialogs->chooseFile && dialogs->chooseFile(dialogs->context, call.owner, &request, &path) == 1 &&
        path)
        *result = path;
    // The path is released here whatever the chooser returned, after its text was copied into
    // result.
    cp_free(path);
    return 0;
}

// Gives an empty text unless the chooser returns 1 with a path, as choose_file does.
int16_t choose_folder(std::string *result) {
    result->clear();
    const PWSViewerDialogs *dialogs = lent_dialogs();
    char *path = nullptr;
    if (dialogs && dialogs->chooseFolder &&
        dialogs->chooseFolder(dialogs->context, "Select a folder and press OK", &path) == 1 && path)
        *result = path;
    cp_free(path);
    return 0;
}

}  // namespace viewerpkg

// Collects the arguments' literal texts, has caret_range turn them into positions and passes those
// to the program's windows. Unlike the choosers, it fails when there are no windows to act on.
int16_t FCIViewerSetCursor(PWSObject **arguments, int32_t count) {
    std::vector<const char *> values;
    for (int32_t i = 0; i < count; ++i) {
        char *value = nullptr;
        if (arguments && arguments[i]) {
            int16_t s = UFLGetLiteral(arguments[i], &value);
            if (s != 0) return PWS_PASSED_UP(PWS_FN_FCIViewerSetCursor, s);
        }
        // A null argument still counts as given and reads as position 0, so one null argument puts
        // the caret at the start, not at the end as no argument would.
        values.push_back(value ? value : "");
    }
    viewerpkg::CaretRange range;
    if (!viewerpkg::caret_range(values, &range)) return PWS_FAIL(PWS_FN_FCIViewerSetCursor, PWS_MSG_CALL_FAILED);
    const PWSViewerDialogs *dialogs = viewerpkg::lent_dialogs();
    // Without a program's windows no field has the focus.
    if (!dialogs || !dialogs->selectInFocus || dialogs->selectInFocus(dialogs->context, range.start, range.end) != 0)
        return PWS_FAIL(PWS_FN_FCIViewerSetCursor, PWS_MSG_CALL_FAILED);
    return 0;
}
