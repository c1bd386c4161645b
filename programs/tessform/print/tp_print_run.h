/*
 * tp_print_run.h - a print run: the settings, the adorner elected for the form, the
 * print device (a printer chosen in the print dialog, the default printer, or a PDF
 * file where no printer is set up), then page by page a print-only model of the page,
 * its sheet plan and its sheets: mapping, decorations, clip, background, items (boxes
 * first in newer forms), border.
 *
 * The device is an interface: the wx side draws on a printer's or a PDF file's DC,
 * the tests record what was drawn.
 */
#ifndef TP_PRINT_RUN_H
#define TP_PRINT_RUN_H

#include <cstdint>
#include <memory>
#include <string>

#include "pw_gui.h"
#include "tessform/print/tp_print_widget.h"
#include "tessform/print/tp_settings.h"
#include "tessform/print/tp_sheet_plan.h"
#include "tessform/render/tr_form_object.h"

struct PWSObject;

namespace tessform {

class TPageObjects;

/* Where sheets go: the printer's measures, the document and its pages, and a drawing
 * target in form units once the mapping is set. */
class TPrintDevice {
public:
    virtual ~TPrintDevice() = default;
    virtual pwgui::PrintTarget &Target() = 0;
    /* false when the driver refuses. */
    virtual bool StartDoc(const std::string &name) = 0;
    virtual bool StartPage() = 0;
    virtual bool EndPage() = 0;
    virtual bool EndDoc() = 0;
    /* Ends the document unfinished: nothing of it is kept. */
    virtual void AbortDoc() = 0;
    /* Form units onto the sheet: dots per unit and the viewport's origin in dots. */
    virtual void SetMapping(double scale, int originX, int originY) = 0;
    /* Clips what follows to a rectangle in dots; none: the whole sheet again. */
    virtual void SetClip(const PlanRect *clip) = 0;
    virtual TCanvas &Canvas() = 0;
};

/* What the print dialog decided: a device (none: cancelled or failed, after any
 * message), with the page choice (0 all, 1 the current page) and layout mode. */
struct TPrintChoice {
    std::unique_ptr<TPrintDevice> device;
    int pageChoice = 0;
    int layoutMode = 0;
};

/* The print dialog of the program (or none shown for settings that turn it off). */
class TPrintDialogs {
public:
    virtual ~TPrintDialogs() = default;
    /* The device for settings: copies and orientation applied; shown unless the
     * settings turn the dialog off.  pageChoiceEnabled enables "All" and "Current
     * Page"; choice and layout mode preset what the dialog shows. */
    virtual TPrintChoice Run(const PrintSettings &settings, bool pageChoiceEnabled, int pageChoice,
                             int layoutMode) = 0;
};

/* A print run's preferences and surroundings. */
struct TPrintRunArgs {
    PWSObject *form = nullptr;
    PWSObject *shownPage = nullptr;
    PWSObject *actionItem = nullptr;   // the print action's item, or none
    std::string title;                 // the document's name
    int32_t layoutMode = 0;            // FIT_PAGE_RADIO 0, TILE_ONE_RADIO 1, else 2
    bool oneJobForAllPages = true;
    bool formBorder = true;
    bool integralDotRatio = false;
    TPrintPrefs itemPrefs;
    TRenderPrefs renderPrefs;
    pwgui::FontMetrics *display = nullptr;  // the screen's measures (the layout is the screen's)
    pwgui::MessageBox *messages = nullptr;
    /* Before printing: the item check (false stops the run). */
    bool (*checkItems)(void *context) = nullptr;
    void *checkContext = nullptr;
    /* The first line (field) or row (list) the window shows of the item on itemNode;
     * none: every item prints from its start. */
    int (*firstVisible)(void *context, PWSObject *itemNode) = nullptr;
    void *firstVisibleContext = nullptr;
    /* Checked before every page and item: the Cancel button of the request dialog. */
    bool (*aborted)(void *context) = nullptr;
    void *abortContext = nullptr;
};

/* Prints the form; 0 when it printed (or nothing was to print), 1 when refused or
 * cancelled before any output, -1 after a failure that was shown to the user. */
int PrintForm(const TPrintRunArgs &args, TPrintDialogs &dialogs);

/* Tells that a viewer whose close is pending cannot print ("PRINT ERROR"). */
void RefuseClosingViewer(pwgui::MessageBox *messages);

/* The text telling where a print to a file went. */
std::string PrintedToText(const std::string &path);

/* Whether a print run is under way in the process (a second is refused). */
bool PrintRunActive();

/* The page's size in form units as printing measures it: the page pane's extent
 * plus its gaps. */
void PrintPageSize(TPageObjects &page, int32_t *width, int32_t *height);

/* Prints one page on its sheets; 0, or -1 after a report (the document is aborted
 * for a driver failure).  adorner and run may be none and 0. */
int PrintPages(const TPrintRunArgs &args, const PrintSettings &settings, int32_t layoutMode, TPrintDevice &device,
               PWSObject *adorner, int32_t run, PWSObject *page);

}  // namespace tessform

#endif
