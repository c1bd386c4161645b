/*
 * pa_private.h - what the parts of PrintAdorner.pwx share: the nine placeholder tags
 * of the compute package "viewer", the run records of the print decorations and the
 * procedures bound into the module's three objects (the function object, the
 * PrintAdorner and its voting member).
 *
 * Every procedure answers the system's 16-bit status (0, or -1 after a report at its
 * own function id) unless said otherwise.
 */
#ifndef PA_PRIVATE_H
#define PA_PRIVATE_H

#include <cstdint>
#include <ctime>

#include "pwx_object.h"

namespace printadorner {

/* The placeholder tags in their fixed order; index + 1 is the function id. */
constexpr int kTagCount = 9;
extern const char *const kTags[kTagCount];

/* Bounds of the run's time and date texts (terminator included). */
constexpr int kStampSize = 51;

/* One print run: the counters the decorations show and the texts they decorate.
 * The texts are the run's own copies (cp_malloc), taken when the run starts: the
 * form's values may be freed by a recompute while the run lasts. */
struct PrintRunRecord {
    int32_t sheetCounter;
    int32_t totalFormPages;
    int32_t actualTotalFormPages;
    int32_t actualFormPageCounter;
    char timeText[kStampSize];
    char dateText[kStampSize];
    char *texts[6];  // header left, centre, right, footer left, centre, right
};

/* Where the run's local time comes from: fills *out, false when the time is unknown.
 * The module reads the clock; tests put a fixed time in its place. */
using LocalTimeSource = bool (*)(std::tm *out);
void SetLocalTimeSource(LocalTimeSource source);  // NULL: the clock again
bool ReadLocalTime(std::tm *out);

/* The run's texts from a local time: "h:MM AM" (hour without a leading zero) and
 * "Mon DD YYYY", in the C locale's month names and day designators. */
void FormatTimeText(const std::tm &time, char *out, size_t size);
void FormatDateText(const std::tm &time, char *out, size_t size);

/* Start-up of the module (the entry point's work once the client layer holds the
 * registry). */
int16_t ExtensionInit(PWSObject *registry);

/* The slots of the three objects. */
int16_t PrintAdorner_FunctionCallEvaluate(PWSObject *object, const char *package, const char *function,
                                          uint32_t functionId, PWSObject *callSite, int32_t command, PWSObject *form,
                                          PWSObject *node, void **globalData, void **callSiteData,
                                          PWSObject **arguments, int32_t argumentCount, PWSObject *resultNode);
int16_t PrintAdorner_VMCastVote(PWSObject *member, uint32_t election, const char *topic, PWSObject **objects,
                                int32_t count, int32_t *vote);
int16_t PrintAdorner_PDStartPrintRun(PWSObject *adorner, PWSObject *node, int32_t *run);
int16_t PrintAdorner_PDGetMetrics(PWSObject *adorner, int32_t run, PWSObject *page, int32_t textHeight,
                                  int32_t *headerHeight, int32_t *footerHeight);
int16_t PrintAdorner_PDGetDecorations(PWSObject *adorner, int32_t run, PWSObject *page, int32_t sheet,
                                      int32_t sheetCount, char **headerLeft, char **headerCentre,
                                      char **headerRight, char **footerLeft, char **footerCentre,
                                      char **footerRight);
int16_t PrintAdorner_PDFinishPrintRun(PWSObject *adorner, int32_t run, PWSObject *node);
int16_t PrintAdorner_DeleteObject(PWSObject *adorner);

/* The adorner's own data on a new object (run number 0, an empty run table); 0, or a
 * status after a report. */
int16_t AttachAdornerData(PWSObject *adorner);

/* *result := a new copy of text with every tag replaced by the record's value for this
 * sheet (cp_malloc); 0, or -1 after a report. */
int16_t PrintAdorner_ReplaceTags(PWSObject *page, const PrintRunRecord *record, const char *text, int32_t sheet,
                                 int32_t sheetCount, char **result);
/* The position of page among the form's pages, the global page not counted; -1 after
 * a report. */
int32_t PrintAdorner_CountFormPages(PWSObject *page);

}  // namespace printadorner

#endif
