/*
 * vw_private.h - the compute function package "viewer": its start-up, the evaluate and
 * help methods of its function object, and the pieces of the functions that are plain
 * arithmetic on texts (where a file chooser starts, the filter pairs, the caret range),
 * kept apart so that they are tested on their own.
 */
#ifndef VW_PRIVATE_H
#define VW_PRIVATE_H

#include <cstdint>
#include <string>
#include <vector>

#include "pwx_object.h"
#include "pws_viewer_dialogs.h"

namespace viewerpkg {

/* The function ids the package serves. */
enum FunctionId : int32_t {
    kMessageBox = 304,
    kFileSave = 305,
    kFileOpen = 306,
    kDirOpen = 307,
    kSetCursor = 308,
};

/* Where a file chooser starts, from the start argument (at most 260 characters). */
struct StartLocation {
    std::string folder;  // empty: the chooser's own choice
    std::string name;    // empty: no name filled in
};
StartLocation start_location(const std::string &start);

/* The filter pairs of a filter argument: entries split at commas (not trimmed), each
 * shown as written with the pattern after its last blank; "" means "*.*". */
struct FilterPair {
    std::string shown, pattern;
};
std::vector<FilterPair> filter_pairs(const std::string &filters);

/* The selection setCursor asks for, from its arguments (NULL: not passed); false when
 * there are more than two. */
struct CaretRange {
    int16_t start = 0, end = 0;
};
bool caret_range(const std::vector<const char *> &arguments, CaretRange *range);

/* The dialogs the program lent (NULL when none). */
const PWSViewerDialogs *lent_dialogs();

/* One evaluation: the owner window of its dialogs and the values of the arguments
 * passed (a missing value read as ""). */
struct Call {
    void *owner = nullptr;
    std::vector<std::string> values;
    bool passed(size_t i) const { return i < values.size(); }
    std::string argument(size_t i) const { return passed(i) ? values[i] : std::string(); }
};

/* The functions: 0 with *result the compute's value, or a failure after a report. */
int16_t message_box(const Call &call, std::string *result);
int16_t choose_file(const Call &call, bool save, std::string *result);
int16_t choose_folder(std::string *result);

}  // namespace viewerpkg

/* setCursor: select in the focused field; 0, or a failure after a report (more than two
 * arguments, an argument that cannot be read, no field with the focus). */
int16_t FCIViewerSetCursor(PWSObject **arguments, int32_t count);

/* The package's start-up on a registry: the function object, its two methods and the
 * five functions with the function-call manager.  0, or a failure after a report; a
 * manager that is not the form library's leaves the package unregistered (a report,
 * and 0). */
int16_t ViewerExtensionInit(PWSObject *registry);

/* The evaluate method of the package's object (slot FunctionCallEvaluate). */
int16_t FCIViewerFunctions(PWSObject *object, const char *package, const char *function, uint32_t functionId,
                           PWSObject *callSite, int32_t command, PWSObject *form, PWSObject *node, void **globalData,
                           void **callSiteData, PWSObject **arguments, int32_t count, PWSObject *resultNode);
/* The help method (slot FunctionCallHelp): the help record of functionId, every output
 * empty for an id without one. */
int16_t FCIViewerFunctionsHelp(PWSObject *object, const char *package, const char *function, uint32_t functionId,
                               void **globalData, char **summary, char **description, char **example, char ***names,
                               int32_t *nameCount, char ***texts, int32_t *textCount, int16_t **flags,
                               int32_t *flagCount, char **resultText, int16_t *resultFlags);

#endif
