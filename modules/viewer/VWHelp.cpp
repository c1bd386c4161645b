/*
 * VWHelp.cpp - the help records of the package "viewer": what a form designer's tool
 * shows for messageBox, fileSave, fileOpen and setCursor.  Every description and
 * result line ends with a line break; every flag is 16.
 */
#include <cstring>

#include "cp_mem.h"
#include "viewer/vw_help.h"
#include "viewer/vw_private.h"

namespace viewerpkg {

namespace {

// Holds a constant table of help texts, finds a record by function id, and makes heap copies of
// the parts a caller asks for. The help method in VWPackage.cpp first looks up the record, then
// fills a HelpCopies from it, and moves each finished part out with take. Parts not taken stay
// owned by the HelpCopies object, whose destructor frees them, so a copy that fails halfway needs
// no cleanup by the caller.
constexpr int16_t kFlag = 16;

// The initialisers follow the field order of HelpRecord: id, description, example, parameter
// count, parameters, result, result flags. The count is written by hand and must equal the number
// of parameter entries after it, at most 8; entries beyond those given hold null pointers, which a
// count set too high would pass to cp_strdup.
const HelpRecord kRecords[] = {
    {kFileOpen,
     "Displays an Open File dialog box and allows the user to select a file.  Returns the file name and path of the "
     "selected file.\n",
     "<button sid=\"OPEN\">\n"
     "   <type>link</type>\n"
     "   <url content=\"array\">\n"
     "      <ae compute=\"activated == 'on' ? viewer.fileOpen('/home/forms', 'Forms *.frm, All Files *.*') : ''\"/>\n"
     "   </url>\n"
     "</button>\n"
     "When the button is activated the user picks a form in an Open File dialog that starts in /home/forms and "
     "offers two filters; the button then opens the chosen file.\n",
     2,
     {{"startdir", "default directory where the file browser will look for files", kFlag},
      {"extfilters",
       "a list of file extensions, separated by commas, that specifies the types of files to display in the dialog "
       "box",
       kFlag}},
     "A string containing the path of the file to be opened.\n",
     kFlag},
    {kFileSave,
     "Displays a file save dialogue box and allows the user to select or type a file name.  Returns the file path of "
     "the file indicated.  This function is intended for use with other applications, which can perform the actual "
     "save action, based on the function return value.\n",
     "<label sid=\"SAVENAME\"/>\n"
     "<button sid=\"SAVE\">\n"
     "   <value>Choose a file name</value>\n"
     "   <save compute=\"activated == 'on' ? set('SAVENAME.value', viewer.fileSave('/home/forms', 'frm', "
     "'Forms *.frm, Text *.txt, HTML *.htm, All Files *.*')) : ''\"/>\n"
     "</button>\n"
     "The label shows the path the user chose.  The function saves nothing itself: another application does the "
     "saving with the path it returns.\n",
     3,
     {{"startdir", "default directory where files will be saved", kFlag},
      {"defaultext", "default file extension used when files are saved (optional)", kFlag},
      {"extfilters",
       "A list of one or more strings, which specify the permissible file extensions for a file  (optional)", kFlag}},
     "A string containing the file path name of the file to be saved.\n",
     kFlag},
    {kMessageBox,
     "Displays a message box, with a title caption, message, and one or more buttons. Returns a result when the user "
     "clicks a button. (See below for result details.)\n",
     "<action sid=\"ASK\">\n"
     "   <type>cancel</type>\n"
     "   <delay content=\"array\"><ae>once</ae><ae>0</ae></delay>\n"
     "   <active compute=\"viewer.messageBox('Leave this form?', 'Question', 'QUESTION') == '1' ? 'on' : 'off'\"/>\n"
     "</action>\n"
     "When the form opens the user is asked once; the form is closed only when the answer is Yes.\n",
     3,
     {{"message", "contains the message to display in the main portion of the message box", kFlag},
      {"caption", "contains the caption to display in the message box title bar (optional)", kFlag},
      {"messagetype",
       "specifies the type of message box to be displayed. Valid settings: OK or QUESTION.  If the type is OK, then "
       "the box will contain an OK button. If the type is QUESTION, then the box will contain a Yes button and a No "
       "button. The default is OK.  (optional)",
       kFlag}},
     "\"1\" if the user selects an OK button.\n"
     "\"1\" if the user selects a Yes button.\n"
     "\"0\" if the user selects a No button.\n",
     kFlag},
    {kSetCursor,
     "In a field, either places the cursor (insertion point) at a certain position, or highlights a specified "
     "portion of the field.\n",
     "<field sid=\"NAME\">\n"
     "   <set_cursor compute=\"focused == 'on' ? viewer.setCursor('3', '5') : ''\"/>\n"
     "</field>\n"
     "When the field gets the focus the characters from position 3 to 5 are highlighted.  Equal positions place the "
     "cursor without highlighting; an end before the start places the cursor at the start; an end past the field's "
     "length highlights to the end of the text.\n",
     2,
     {{"startvalue", "the start position of the cursor within a field", kFlag},
      {"endvalue", "the end position of the highlighted text within a field (optional)", kFlag}},
     "\"1\" if function is successful\n"
     "\"0\" if errors occur\n",
     kFlag},
};

// Builds one list of a record's parameters, their names or their texts, each entry its own copy.
// The list has no terminator, so its length travels separately as the count.
char **copy_all(const HelpRecord &record, bool names) {
    const auto n = static_cast<size_t>(record.parameterCount);
    // Asks for at least one slot, so that a null result means failed memory and not a record
    // without parameters.
    auto **out = static_cast<char **>(cp_malloc((n ? n : 1) * sizeof(char *)));
    if (!out) return nullptr;
    for (size_t i = 0; i < n; ++i) {
        const HelpParameter &p = record.parameters[i];
        if (!(out[i] = cp_strdup(names ? p.name : p.text))) {
            // Only the entries before i exist. If the third copy of three fails, i is 2 and the
            // two strings already made are released with the list.
            cp_freelist(&out, static_cast<int32_t>(i));
            return nullptr;
        }
    }
    return out;
}

}  // namespace

// The result points into the static table, so callers must not free it.
const HelpRecord *help_record(uint32_t functionId) {
    for (const HelpRecord &r : kRecords)
        if (r.functionId == functionId) return &r;
    // An id without a record, such as 307 for dirOpen, ends here; the help method then returns 0
    // with its outputs empty.
    return nullptr;
}

// Stops at the first copy that fails and leaves the earlier ones in the members for the
// destructor. Meant for a fresh object: the pointers are overwritten without freeing what they
// held.
bool HelpCopies::fill(const HelpRecord &record, bool wantDescription, bool wantExample, bool wantResult,
                      bool wantNames, bool wantTexts, bool wantFlags) {
    // Set before any copy is made, because the destructor needs it as the length of both lists,
    // also after an early return.
    count = record.parameterCount;
    if (wantDescription && !(description = cp_strdup(record.description))) return false;
    if (wantExample && !(example = cp_strdup(record.example))) return false;
    if (wantResult && !(result = cp_strdup(record.result))) return false;
    // With no parameters the list stays null and that is no failure. When copy_all fails it has
    // already released its partial list, so names stays null and the destructor skips it.
    if (wantNames && count > 0 && !(names = copy_all(record, true))) return false;
    if (wantTexts && count > 0 && !(texts = copy_all(record, false))) return false;
    if (wantFlags && count > 0) {
        // One flag per parameter, in the order of the names and texts: three parameters take three
        // int16_t values, 6 bytes.
        if (!(flags = static_cast<int16_t *>(cp_malloc(static_cast<size_t>(count) * sizeof(int16_t))))) return false;
        for (int32_t i = 0; i < count; ++i) flags[i] = record.parameters[i].flags;
    }
    return true;
}

// Parts moved out by take are null by now, so only what the caller did not receive is released.
HelpCopies::~HelpCopies() {
    cp_free(description);
    cp_free(example);
    cp_free(result);
    // count must still be the value fill stored, since it tells how many strings the list owns.
    if (names) cp_freelist(&names, count);
    if (texts) cp_freelist(&texts, count);
    cp_free(flags);
}

}  // namespace viewerpkg
