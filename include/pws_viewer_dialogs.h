/*
 * pws_viewer_dialogs.h - the dialogs a windowed program lends to the compute function
 * package "viewer" (viewer.pwx): a message box, the file and folder choosers and the
 * caret of the focused field.
 *
 * The module has no window system of its own.  A program that shows forms fills one
 * PWSViewerDialogs table and publishes its address as the global value
 * PWS_GLOBAL_VIEWER_DIALOGS (UFLSetGlobalData); the package looks it up at each call.
 * Without a table the message box goes to the core's display (standard error unless
 * a hook is set), the choosers answer as if cancelled and no field has the focus.
 *
 * A form's viewer stores its window (the owner of the package's dialogs) as the form
 * data PWS_FORM_DATA_APP_WINDOW (UFLSetFormData); the package hands it to the table's
 * functions as `owner`, NULL when the form has none.
 */
#ifndef PWS_VIEWER_DIALOGS_H
#define PWS_VIEWER_DIALOGS_H

#include <stddef.h>
#include <stdint.h>

#include "pws_export.h"

/* Form data key of the viewer window that shows a form. */
#define PWS_FORM_DATA_APP_WINDOW 12050u
/* Global value key of the program's PWSViewerDialogs table. */
#define PWS_GLOBAL_VIEWER_DIALOGS 12052u

PWS_BEGIN_DECLS

/* One file chooser: the open dialog (save 0) or the save dialog (save 1). */
typedef struct PWSFileDialogRequest {
    int32_t save;
    /* The folder shown first, or NULL for the chooser's own choice. */
    const char *folder;
    /* The name filled in, or NULL. */
    const char *name;
    /* Appended (after a '.') to a name typed without an extension; NULL or "" for none. */
    const char *defaultExtension;
    /* filterCount pairs: the text shown and the pattern ("*.frm"). */
    const char *const *filterTexts;
    const char *const *filterPatterns;
    int32_t filterCount;
    /* The pair chosen first, from 0. */
    int32_t selectedFilter;
    /* Only an existing file may be chosen (open dialog). */
    int32_t mustExist;
} PWSFileDialogRequest;

typedef struct PWSViewerDialogs {
    /* sizeof(PWSViewerDialogs) of the program that filled it. */
    uint32_t size;
    void *context;
    /* A modal box over owner with the buttons of style (pws_display.h); the button pressed
     * (PWS_IDOK, PWS_IDYES, PWS_IDNO ...). */
    int32_t (*messageBox)(void *context, void *owner, const char *caption, const char *text, uint32_t style);
    /* A file chooser over owner: 1 with *path a new cp_malloc text, 0 when cancelled. */
    int32_t (*chooseFile)(void *context, void *owner, const PWSFileDialogRequest *request, char **path);
    /* A folder chooser without owner: 1 with *path a new cp_malloc text, 0 when cancelled or
     * the choice has no path in the file system. */
    int32_t (*chooseFolder)(void *context, const char *title, char **path);
    /* Select the characters start to end (32767: the end of the text) in the text control
     * that has the keyboard focus: 0, or -1 when no window has the focus. */
    int32_t (*selectInFocus)(void *context, int32_t start, int32_t end);
} PWSViewerDialogs;

PWS_END_DECLS

#endif
