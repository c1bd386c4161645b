/*
 * td_debug.h - the form debugger: the report callback a form viewer hands the form
 * checker.  Each finding is shown in the "Form Debugger Message" dialog (until the
 * user sends the rest to text), the user's choice becomes the checker's next step,
 * and the finding is added to the viewer's debug text.
 */
#ifndef TD_DEBUG_H
#define TD_DEBUG_H

#include <cstdint>
#include <string>

class wxWindow;

namespace tessform {

/* One finding of the checker (texts never NULL here: missing ones are empty). */
struct DebugReport {
    int16_t level = 0;  // 0 warning, 1 error, 2 fatal
    std::string message, reference, excerpt;
    int32_t selectionStart = 0, selectionLength = 0;
};

/* What the dialog answers: the control that closed it. */
constexpr int kDebugOk = 1;
constexpr int kDebugCancelForm = 2;
constexpr int kDebugIgnoreAll = 185;
constexpr int kDebugSendToText = 186;
/* The dialog could not be made (kDebugNotMade) or reported a failure while it was
 * built (kDebugBroken). */
constexpr int kDebugNotMade = -1;
constexpr int kDebugBroken = -2;

/* The dialog's window: shows one finding modally and answers the control that closed it
 * (the close box counts as Cancel Form). */
class DebugDialogView {
public:
    virtual ~DebugDialogView() = default;
    virtual int Run(wxWindow *parent, const std::string &caption, const DebugReport &report) = 0;
};

/* What the callback needs of the form viewer it was handed. */
class DebugTarget {
public:
    virtual ~DebugTarget() = default;
    virtual bool SendToText() = 0;
    virtual void SetSendToText() = 0;
    /* The viewer's title, the dialog's caption. */
    virtual std::string DebugCaption() = 0;
    /* The main frame, the dialog's parent. */
    virtual wxWindow *DebugParent() = 0;
    /* Adds text to the viewer's debug text: 0, or -1 when it could not. */
    virtual int AppendDebugText(const std::string &text) = 0;
    /* Shows "Out of memory" (the dialog could not be made). */
    virtual void ShowOutOfMemory() = 0;
};

/* The headline the dialog shows for a level. */
std::string DebugDialogHeadline(int16_t level);
/* The block a finding adds to the debug text: 70 '=', the headline by level, the
 * message, the reference and the excerpt on a line each, and an empty line. */
std::string DebugTextBlock(const DebugReport &report);

/* The callback's work for one finding: the checker's next step (0 go on, -11 only fatal
 * findings from now on, -10 stop, -1 stop on a failure). */
int16_t FormCheckReport(DebugTarget &target, DebugDialogView &view, const DebugReport &report);

/* The callback in the checker's shape (flt_lint.h) with a DebugTarget as user data; the
 * view is the one installed (SetDebugDialogView), Cancel Form without one. */
int16_t FormCheckCallback(void *target, const char *message, const char *reference, const char *excerpt,
                          int32_t selectionStart, int32_t selectionLength, int16_t level);
void SetDebugDialogView(DebugDialogView *view);

}  // namespace tessform

#endif
