/*
 * tp_print_run.cpp - a print run and the sheets of each page (see tp_print_run.h).
 *
 * One run at a time: a second is refused while the first lasts.  Every failure of the
 * job itself ends the run with the document aborted, so no job is left open; an item
 * that fails to print is reported once and the rest of its page still prints.
 */
#include "tessform/print/tp_print_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "cp_mem.h"
#include "pw_text_layout.h"
#include "pws_ids.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_err.h"
#include "tess_err_text.h"
#include "tess_glbl.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_layout_rect.h"
#include "tessform/render/tr_page.h"
#include "tp_ids.h"

extern const TGStaticRow tessform_print_strings[];
extern const int32_t tessform_print_string_count;

namespace tessform {

namespace {

bool g_printing = false;

constexpr const char *kPrintCaption = "PRINT ERROR";
// The pane's gaps around the page's items.
constexpr int32_t kPaneGapX = 4, kPaneGapY = 5;

// Printing's texts, known to the core from the first print on (a core started again
// has forgotten them: they are registered whenever the core does not know them).
void register_texts() {
    char *known = nullptr;
    if (TGLookUpString(theGlobalSystem, PWS_MSG_TP_PRINT_FAILED, &known) == 0 && known) {
        cp_free(known);
        return;
    }
    TGRegisterStaticTable(theGlobalSystem, tessform_print_strings, tessform_print_string_count);
}

// The program's text of a printing message ("" when unknown).
std::string text_of(uint32_t id) {
    char *text = nullptr;
    if (TGLookUpString(theGlobalSystem, id, &text) != 0 || !text) return std::string();
    std::string out = text;
    cp_free(text);
    return out;
}

void tell(const TPrintRunArgs &args, const std::string &text, const char *caption) {
    if (args.messages) args.messages->Show(text, caption, pwgui::Buttons::Ok, pwgui::Icon::Error);
}

bool aborted(const TPrintRunArgs &args) { return args.aborted && args.aborted(args.abortContext); }

struct RunGuard {
    RunGuard() { g_printing = true; }
    ~RunGuard() { g_printing = false; }
};

// The adorner's texts of one sheet, freed with the holder.
struct Decorations {
    char *texts[6] = {};
    ~Decorations() {
        for (char *t : texts) cp_free(t);
    }
};

void draw_band(TCanvas &canvas, const PlanRect &band, const char *const texts[3], const pwgui::FontDesc &font) {
    if (band.bottom - band.top <= 0) return;
    const unsigned aligns[3] = {pwgui::kTextLeft, pwgui::kTextCenter, pwgui::kTextRight};
    for (int k = 0; k < 3; ++k) {
        if (!texts[k] || !*texts[k]) continue;
        TRect box{band.left, band.top, band.right, band.bottom};
        // A right-aligned text keeps clear of the band's edge.
        if (k == 2) box.right -= 2;
        canvas.Text(box, texts[k], font,
                    0, aligns[k] | pwgui::kTextSingleLine | pwgui::kTextVCenter | pwgui::kTextNoPrefix |
                           pwgui::kTextExpandTabs | pwgui::kTextExternalLeading);
    }
}

}  // namespace

bool PrintRunActive() { return g_printing; }

void RefuseClosingViewer(pwgui::MessageBox *messages) {
    register_texts();
    if (messages)
        messages->Show(text_of(PWS_MSG_TP_PRINT_CLOSED_FORM), kPrintCaption, pwgui::Buttons::Ok, pwgui::Icon::Error);
}

std::string PrintedToText(const std::string &path) {
    register_texts();
    std::string text = text_of(PWS_MSG_TP_PRINTED_TO);
    const size_t at = text.find("%s");
    return at == std::string::npos ? text + " " + path : text.replace(at, 2, path);
}

void PrintPageSize(TPageObjects &page, int32_t *width, int32_t *height) {
    // The pane's extent holds its gaps once (when it has items); the printed page adds
    // them again around it.  Sums are taken wide; a page too large is refused later.
    int64_t right = 0, bottom = 0;
    for (TFormObject *item : page.pageItems()) {
        right = std::max(right, int64_t(item->layout.x) + item->layout.width);
        bottom = std::max(bottom, int64_t(item->layout.y) + item->layout.height);
    }
    if (!page.pageItems().empty()) {
        right += kPaneGapX;
        bottom += kPaneGapY;
    }
    *width = int32_t(std::min<int64_t>(right + kPaneGapX, INT32_MAX));
    *height = int32_t(std::min<int64_t>(bottom + kPaneGapY, INT32_MAX));
}

int PrintPages(const TPrintRunArgs &args, const PrintSettings &settings, int32_t layoutMode, TPrintDevice &device,
               PWSObject *adorner, int32_t run, PWSObject *page) {
    const uint32_t id = PWS_FN_PrintPages;
    TPageObjects objects(args.display, args.messages, args.renderPrefs);
    objects.printOnly = true;
    if (!objects.Build(args.form, page))
        return PWS_REPORTF(TE_ERRORINFO, -1, id, PWS_MSG_CALL_FAILED, "%s", "Failed to create printing viewer");
    const bool sizingCache = EnableFontSizingCache(&objects);
    if (!sizingCache) PWS_REPORTF(TE_ERRORINFO, -1, id, PWS_MSG_CALL_FAILED, "%s", "EnableFontSizingCache() Failed");
    struct CacheEnd {
        const void *owner;
        bool on;
        ~CacheEnd() {
            if (on) DisableFontSizingCache(owner);
        }
    } cacheEnd{&objects, sizingCache};

    const uint32_t version = objects.FormVersion();
    SheetPlanInput in;
    in.unitsPerInch = version < kVersion320 ? 72 : 120;
    PrintPageSize(objects, &in.pageWidth, &in.pageHeight);
    pwgui::PrintTarget &target = device.Target();
    const pwgui::Rect area = target.PrintableArea();
    in.dotsX = in.dotsY = target.UnitsPerInch();
    in.printableWidth = area.width;
    in.printableHeight = area.height;
    in.layoutMode = layoutMode;
    in.integralDotRatio = args.integralDotRatio;
    if (adorner) {
        const int32_t lineHeight = objects.formLevel().size.charHeight;
        int16_t s = PDGetMetrics(adorner, run, page, lineHeight, &in.headerHeight, &in.footerHeight);
        if (s != 0) return PWS_PASSED_UP(id, s);
    }
    const SheetPlan plan = MakeSheetPlan(in);
    // A page larger than a page can show is refused with the limits the program keeps.
    if (plan.status == -2) {
        char limits[256];
        std::snprintf(limits, sizeof limits, text_of(PWS_MSG_TP_PRINT_LIMITS).c_str(), kMaxPrintedExtent,
                      kMaxCoordinate, kMaxSheetsPerPage);
        return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_TP_PAGE_TOO_LARGE, "%s", limits);
    }
    if (plan.status != 0) return PWS_FAIL(id, PWS_MSG_TP_PRINT_NO_ROOM);
    const bool border = settings.borderGiven ? settings.border : args.formBorder;

    if (!args.oneJobForAllPages && !device.StartDoc(args.title)) return PWS_FAIL(id, PWS_MSG_TP_STARTDOC_FAILED);
    auto fail_job = [&](uint32_t message) {
        device.AbortDoc();
        return message ? PWS_FAIL(id, message) : -1;
    };

    // Boxes first in newer forms, so the items inside them print on top.
    std::vector<TFormObject *> items;
    const bool boxesFirst = version >= kVersion401;
    for (int pass = boxesFirst ? 0 : 1; pass < 2; ++pass)
        for (TFormObject *item : objects.pageItems())
            if (!boxesFirst || (pass == 0) == (item->typeCode == FL_ITEM_BOX)) items.push_back(item);

    const pwgui::FontDesc bandFont =
        objects.formLevel().GetFont() ? objects.formLevel().GetFont()->desc : pwgui::FontDesc{"Arial", 13};
    const int32_t sheetCount = plan.columns * plan.rows;
    int result = 0;
    bool itemFailed = false;
    for (const PlannedSheet &sheet : plan.sheets) {
        if (!device.StartPage()) return fail_job(PWS_MSG_TP_STARTPAGE_FAILED);
        device.SetMapping(plan.Scale(), plan.viewportX, plan.viewportY);
        TCanvas &canvas = device.Canvas();

        if (adorner) {
            Decorations d;
            int16_t s = PDGetDecorations(adorner, run, page, sheet.number, sheetCount, &d.texts[0], &d.texts[1],
                                         &d.texts[2], &d.texts[3], &d.texts[4], &d.texts[5]);
            if (s != 0) {
                device.AbortDoc();
                return PWS_PASSED_UP(id, s);
            }
            draw_band(canvas, sheet.header, d.texts, bandFont);
            draw_band(canvas, sheet.footer, d.texts + 3, bandFont);
        }

        device.SetClip(&sheet.clip);
        const uint32_t background = objects.formLevel().colours.printBg;
        if (background != 0xFFFFFFFFu && !IsTransparentColour(background))
            canvas.FillRect(TRect{plan.centreOffset, plan.headerHeight, plan.centreOffset + sheet.remainingWidth,
                                  plan.headerHeight + sheet.remainingHeight},
                            background);
        for (TFormObject *item : items) {
            if (aborted(args)) return fail_job(0);
            if (!ItemOnSheet(plan, sheet, item->layout.x, item->layout.y, item->layout.width, item->layout.height))
                continue;
            const int first = args.firstVisible ? args.firstVisible(args.firstVisibleContext, item->itemNode) : 0;
            if (PrintWidget(canvas, item, -sheet.originY, -sheet.originX, args.itemPrefs, first) != 0 &&
                !itemFailed) {
                // Reported once; the rest of the page still prints.
                itemFailed = true;
                result = PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_TP_PRINT_FAILED, "%s", item->name.c_str());
            }
        }
        if (border) {
            const int32_t c = plan.centreOffset, hh = plan.headerHeight;
            const int32_t remW = sheet.remainingWidth, remH = sheet.remainingHeight;
            if (sheet.topEdge) canvas.Line(c, hh, c + remW, hh, kBlack);
            if (sheet.leftEdge) canvas.Line(c, hh, c, hh + remH, kBlack);
            if (sheet.rightEdge) canvas.Line(c + remW, hh, c + remW, hh + remH, kBlack);
            if (sheet.bottomEdge) canvas.Line(c, hh + remH, c + remW, hh + remH, kBlack);
        }
        device.SetClip(nullptr);
        if (aborted(args)) return fail_job(0);
        if (!device.EndPage()) return fail_job(PWS_MSG_TP_ENDPAGE_FAILED);
    }
    if (!args.oneJobForAllPages && !device.EndDoc()) return fail_job(PWS_MSG_TP_ENDDOC_FAILED);
    return result;
}

int PrintForm(const TPrintRunArgs &args, TPrintDialogs &dialogs) {
    const uint32_t id = PWS_FN_PrintForm;
    if (!args.form) return PWS_BAD_ARGS(id), -1;
    register_texts();
    if (g_printing) {
        tell(args, text_of(PWS_MSG_TP_PRINT_BUSY), kPrintCaption);
        return 1;
    }
    RunGuard guard;
    if (args.checkItems && !args.checkItems(args.checkContext)) return 1;
    // Errors reported during the run are told at its end; traces (debug and status
    // records) move the seed too but leave no error pending.
    const int32_t seed = TEGetErrorSeed();
    const bool pendingBefore = TEIsError() == 0;

    const PrintSettings settings = ReadPrintSettings(args.form, args.shownPage, args.actionItem);
    // The decorations: a print action whose own printsettings carry an adorner's
    // settings is decorated by them; otherwise (and for the toolbar's Print and print
    // mode, which have no action) the form's global printsettings, or the form, elect.
    PWSObject *settingsNode = FormPrintSettings(args.form);
    if (!settingsNode) settingsNode = args.form;
    PWSObject *ownSettings = args.actionItem ? ChildNamed(args.actionItem, "printsettings") : nullptr;

    // The adorner: the member the voting manager elects, if any.
    PWSObject *manager = nullptr, *adorner = nullptr;
    int16_t quality = 0;
    if (PWXLookupInterface(PWSGetGlobalPWX(), PWS_IFACE_VotingManager, PWS_VERSION_1_0, 0, nullptr, 0, &quality,
                           &manager) != 0 ||
        !manager) {
        tell(args, "Print Adorner Init Error(1)", kPrintCaption);
        return 1;
    }
    for (PWSObject *candidate : {ownSettings, settingsNode}) {
        if (!candidate || adorner) continue;
        PWSObject *voters[] = {candidate};
        if (VMVote(manager, PWS_IFACE_PrintAdorner, voters, 1, &adorner) != 0) {
            tell(args, "Print Adorner Init Error(2)", kPrintCaption);
            return 1;
        }
        if (adorner) settingsNode = candidate;
    }
    int32_t run = 0;
    if (adorner && PDStartPrintRun(adorner, settingsNode, &run) != 0) {
        tell(args, "Print Adorner Init Error(3)", kPrintCaption);
        return 1;
    }
    struct RunEnd {
        PWSObject *adorner, *node;
        int32_t run;
        ~RunEnd() {
            if (adorner) PDFinishPrintRun(adorner, run, node);
        }
    } runEnd{adorner, settingsNode, run};

    TPrintChoice choice = dialogs.Run(settings, settings.pageChoiceEnabled, settings.currentPageChosen ? 1 : 0,
                                      args.layoutMode);
    if (!choice.device) return 1;
    TPrintDevice &device = *choice.device;

    PWSObject *filter = settings.pageFilter;
    PWSObject *page = choice.pageChoice == 1 ? args.shownPage : UFLGetChildren(args.form);
    bool abort = false, docOpen = false;
    if (args.oneJobForAllPages) {
        if (device.StartDoc(args.title)) {
            docOpen = true;
        } else {
            PWS_FAIL(id, PWS_MSG_TP_STARTDOC_FAILED);
            abort = true;
        }
    }
    bool first = true;
    while (!abort) {
        if (choice.pageChoice != 1 || !first) page = choice.pageChoice == 1 ? nullptr : NextPrintPage(page, filter);
        if (!page) break;
        first = false;
        if (aborted(args)) {
            abort = true;
            break;
        }
        if (PrintPages(args, settings, choice.layoutMode, device, adorner, run, page) != 0) abort = true;
        if (choice.pageChoice == 1) break;
    }
    if (abort) {
        if (docOpen) device.AbortDoc();
    } else if (docOpen && !device.EndDoc()) {
        device.AbortDoc();
        PWS_FAIL(id, PWS_MSG_TP_ENDDOC_FAILED);
        abort = true;
    }
    if (TEGetErrorSeed() != seed && TEIsError() == 0 && (!pendingBefore || abort)) {
        std::string text = text_of(PWS_MSG_TP_PRINT_FAILED);
        char *history = TEDropSourcePlaces(TEGetErrorStack(theGlobalSystem));
        if (history && *history) text += std::string("\n\n") + history;
        cp_free(history);
        tell(args, text, "Error");
        return -1;
    }
    return abort ? -1 : 0;
}

}  // namespace tessform
