/*
 * td_debug.cpp - the form debugger's report callback and the block it adds to a
 * viewer's debug text.
 */
#include "tessform/dialogs/td_debug.h"

#include <new>

#include "flt_lint.h"

namespace tessform {

namespace {
// Turns one finding of the form checker into a dialog, a block of debug text and an answer that
// steers the checker. FormCheckCallback packs the raw arguments into a DebugReport and picks the
// installed view, or a fallback that cancels the form. FormCheckReport then asks the user, unless
// the target already sends findings to text, and appends the block.
DebugDialogView *g_view = nullptr;
}  // namespace

void SetDebugDialogView(DebugDialogView *view) { g_view = view; }

// Any level other than 0 and 2 gets the error headline.
std::string DebugDialogHeadline(int16_t level) {
    switch (level) {
    case 2: return "FATAL ERROR-- The form cannot be displayed due to:";
    case 0: return "WARNING-- The following possible problem was detected:";
    default: return "ERROR-- The following problem with the form was detected:";
    }
}

std::string DebugTextBlock(const DebugReport &report) {
    std::string block(70, '=');
    block += '\n';
    block += report.level == 2 ? "FATAL ERROR-- The form cannot be displayed due to:"
             : report.level == 1 ? "Error"
                                 : "WARNING";
    block += '\n';
    for (const std::string *line : {&report.message, &report.reference, &report.excerpt}) {
        block += *line;
        block += '\n';
    }
    block += '\n';
    return block;
}

int16_t FormCheckReport(DebugTarget &target, DebugDialogView &view, const DebugReport &report) {
    int16_t code = 0;
    // Once the target sends to text, no dialog is shown and the code stays 0, so the checker goes
    // on.
    if (!target.SendToText()) {
        const int choice = view.Run(target.DebugParent(), target.DebugCaption(), report);
        if (choice == kDebugNotMade) {
            target.ShowOutOfMemory();
            return FLT_ANSWER_STOP;
        }
        if (choice == kDebugBroken) return FLT_ANSWER_STOP;
        if (choice == kDebugOk) {
            code = 0;
        } else if (choice == kDebugIgnoreAll) {
            code = FLT_ANSWER_ERRORS_ONLY;
        } else if (choice == kDebugSendToText) {
            target.SetSendToText();
            code = 0;
        } else {
            // Cancel Form and any unknown answer end here, before the append, so a cancelled
            // finding doesn't reach the debug text.
            return FLT_ANSWER_CANCEL;
        }
    }
    try {
        if (target.AppendDebugText(DebugTextBlock(report)) != 0) return FLT_ANSWER_STOP;
    } catch (const std::bad_alloc &) {
        return FLT_ANSWER_STOP;
    }
    return code;
}

namespace {

// Answers Cancel Form: without a window system no finding can be shown.
class NoDebugDialog : public DebugDialogView {
public:
    int Run(wxWindow *, const std::string &, const DebugReport &) override { return kDebugCancelForm; }
};

}  // namespace

// The target must have been turned into void * from a DebugTarget pointer, since it is cast
// straight back to that type. A null target stops the checker.
int16_t FormCheckCallback(void *target, const char *message, const char *reference, const char *excerpt,
                          int32_t selectionStart, int32_t selectionLength, int16_t level) {
    if (!target) return FLT_ANSWER_STOP;
    // No exception may leave the callback, so any failure, even while the strings are copied,
    // becomes a stop.
    try {
        DebugReport report;
        report.level = level;
        report.message = message ? message : "";
        report.reference = reference ? reference : "";
        report.excerpt = excerpt ? excerpt : "";
        report.selectionStart = selectionStart;
        report.selectionLength = selectionLength;
        NoDebugDialog none;
        return FormCheckReport(*static_cast<DebugTarget *>(target), g_view ? *g_view : none, report);
    } catch (...) {
        return FLT_ANSWER_STOP;
    }
}

}  // namespace tessform
