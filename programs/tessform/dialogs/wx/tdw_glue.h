/*
 * tdw_glue.h - what a form viewer calls to open the dialogs around its form (the
 * item actions and the viewer's set-up): each builds the dialogs' host over the
 * viewer's surroundings and runs the dialog with the installed windows.
 */
#ifndef TDW_GLUE_H
#define TDW_GLUE_H

struct PWSObject;

namespace tessform {

class TFormViewer;
class TFormObject;

/* A signature button fired: the signature viewer; false when none was shown (the
 * button names no signature).  The caller refreshes the changed items afterwards. */
bool RunSignatureDialog(TFormViewer &viewer, TFormObject *button);

/* An enclose (1), extract (2), remove (4) or display (8) item fired; enclose and remove
 * are refused with a beep on a form that may not change (false).  The caller refreshes
 * the changed items afterwards. */
bool RunEnclosuresDialog(TFormViewer &viewer, TFormObject *item, int mode);

/* The form check of a new form with the form debugger (TViewerEnvironment::CheckForm):
 * quiet reports only what keeps the form from being shown.  The checker's result. */
int RunFormDebugger(TFormViewer &viewer, PWSObject *form, bool quiet);

/* Registers these, the tool belt and the spell check with the surroundings of the
 * running program's viewers (InstallDialogViews does it). */
void InstallViewerDialogs();

}  // namespace tessform

#endif
