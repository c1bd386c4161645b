/*
 * flt_lint.h - the form checker: walks a whole form and reports what looks wrong
 * or needless in it (its version, unknown item and option names, options an item
 * cannot take, option values that break their rules, options that restate their
 * default, crowded pages) through a callback, one finding at a time.
 *
 * Both functions are reached through the core's procedure table by number (the
 * client functions of the client layer do that); they are not exported by name.
 */
#ifndef FLT_LINT_H
#define FLT_LINT_H

#include "pwx_object.h"

PWS_BEGIN_DECLS

/* Severities of a finding. */
#define FLT_SEVERITY_STYLE 0    /* a default restated, a recommended count passed, a name without '_' */
#define FLT_SEVERITY_DOUBTFUL 1
#define FLT_SEVERITY_ERROR 2

/* What a report callback may answer (anything else goes on). */
#define FLT_ANSWER_STOP ((int16_t)-1)         /* no more reports */
#define FLT_ANSWER_CANCEL ((int16_t)-10)      /* no more reports; the run answers -10 */
#define FLT_ANSWER_ERRORS_ONLY ((int16_t)-11) /* only severity 2 from now on */

/* A finding: the message text, the reported node's reference with " Line #N" (NULL
 * when there is no node), the source excerpt (may be NULL or empty), the stretch of
 * the excerpt to highlight (start and length within the excerpt as given), and the
 * severity.  The texts are valid only during the call.  Answers a code above. */
typedef int16_t (*FLTReportFunction)(void *userData, const char *message, const char *reference, const char *excerpt,
                                     int32_t highlightStart, int32_t highlightLength, int16_t severity);

/* Check node's whole form at level 0 (all, with style checks), 1 (severity 1-2) or 2, reporting to callback.
 * 0 clean (or the last answer other than 0 and -11), 2 after a severity-2 finding, -10 cancelled, -1 on failure. */
PWS_API int16_t FLTCheckForm(PWSObject *node, void *userData, FLTReportFunction callback, int16_t level);
/* The checker's version as a new text, "tesselFlint library v47" (cp_free it);
 * NULL after reporting 108. */
PWS_API char *FLTGetLibVersion(void);
/* 0 while the checker on this thread is taking an item's options from the form
 * library (the next one or the first), or the option's elements it checks, else -1.
 * The navigation and state options the library gives every item of a form it builds
 * cannot draw a finding (no checks of their own; given only where the item's type
 * takes them), so the library need not make the ones it has left for later just for
 * this walk; elements it keeps packed it may make for the walk alone, letting them go
 * once the checker steps to the next option (a finding's callback, which may keep
 * what it is shown, runs only after the checker has asked for them outside the walk). */
PWS_API int16_t FLTReadingOwnOptions(void);
/* Asked for a format's check record as the checker's own step (FLTReadingOwnOptions 0),
 * the form library calls this when the item has a record it makes only when first asked
 * for, and answers NULL without making it: the checker's question is only whether the
 * record is there.  Always 0. */
PWS_API int16_t FLTCheckRecordOwed(void);
/* Asked for the first element of an option whose elements it keeps packed, as the
 * checker's own step (FLTReadingOwnOptions 0), the form library offers their texts
 * here (count texts one after another, each ended by a NUL, in its own storage until
 * the option changes): 0 when the checker takes them, and the library then answers
 * NULL without making the nodes (the checker reads the texts and asks for the nodes,
 * outside its walk, only for a finding on one); -1 when the checker reads nodes now. */
PWS_API int16_t FLTTakeElementTexts(PWSObject *option, const char *texts, int32_t count);

PWS_END_DECLS

#endif
