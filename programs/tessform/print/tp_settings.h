/*
 * tp_settings.h - what a form asks of its printing: the printsettings option of the
 * printing item, else of the page's global item, else of the form's global item, read
 * into the print dialog's choices (shown or not, copies, orientation, the page
 * choice), the page filter ("keep" or "omit" and page names) and the border.
 */
#ifndef TP_SETTINGS_H
#define TP_SETTINGS_H

#include <cstdint>
#include <string>

#include "tessform/render/tr_node_text.h"

struct PWSObject;

namespace tessform {

struct PrintSettings {
    PWSObject *node = nullptr;     // the printsettings option used, or none
    bool dialogOff = false;        // [dialog][active] "off": the default printer, no dialog
    int32_t copies = 0;            // [dialog][copies] (0: not given)
    bool landscape = false;        // [dialog][orientation] "landscape"
    bool pageChoiceEnabled = false;  // [dialog][printpages][active] "on"
    bool currentPageChosen = false;  // [dialog][printpages][choice] "current"
    PWSObject *pageFilter = nullptr;  // [pages][0]: "keep" or "omit", the names after it
    bool borderGiven = false;      // [borderwidth] present
    bool border = false;           // ... and not "0"
};

/* The printsettings option of the form's global item, or none. */
PWSObject *FormPrintSettings(PWSObject *form);

/* The settings for printing from actionItem (none: the toolbar's Print) on page of
 * form. */
PrintSettings ReadPrintSettings(PWSObject *form, PWSObject *page, PWSObject *actionItem);

/* The page to print after page: the next page, or with a "keep"/"omit" filter the next
 * one whose identifier is (keep) or is not (omit) among the filter's names; none at
 * the end. */
PWSObject *NextPrintPage(PWSObject *page, PWSObject *filter);

/* The child of node named name, or none. */
PWSObject *ChildNamed(PWSObject *node, const char *name);

}  // namespace tessform

#endif
