/*
 * ta_wx.h - the viewer program on wxWidgets: the program's entry, its host of
 * windows (frame, container, cursor, processes), the program's own minimal form
 * viewer (used until a real one is registered), the page image it paints, and the
 * About box.
 */
#ifndef TA_WX_H
#define TA_WX_H

#include <string>

#include <wx/window.h>

#include "pw_gui_wx.h"
#include "tessform/app/ta_display.h"
#include "tessform/app/ta_viewer.h"

struct PWSObject;

namespace tessform {

class TOleParent;

/* Makes a form viewer for args in the program's container (panel, which is container):
 * the registered factory, else the minimal viewer; a viewer that opened joins the
 * container's list and fills the panel.  None when it could not be made. */
TTesselViewer *CreateViewerInContainer(wxWindow *panel, TOleParent &container, const ViewerOpenArgs &args);

/* Runs the viewer program (the whole of main). */
int TessformMain(int argc, char **argv);

/* The program's minimal form viewer: the first page painted from the rendering
 * layer.  In print mode it writes the page as a PNG and closes. */
TTesselViewer *CreateMinimalViewer(const ViewerOpenArgs &args);

/* Paints the first page of form into a PNG at path; false with *error set. */
bool WritePagePng(PWSObject *form, const std::string &path, std::string *error);

/* Shows the About box, modal, over owner. */
void ShowAboutBox(wxWindow *owner);

/* The modal dialogs (boxes, choosers) open now: watched from the first call of
 * WatchModalDialogs on; EndModalDialogs ends each one as its Cancel would. */
void WatchModalDialogs();
bool ModalDialogOpen();
void EndModalDialogs();

/* The program's boxes: shown on the screen until Unattend, from then on written to
 * standard error with their default button taken (the program is ending and nobody
 * is asked any more). */
class TQuitAwareMessageBox : public pwgui::MessageBox {
public:
    pwgui::Answer Show(std::string_view text, std::string_view caption, pwgui::Buttons buttons,
                       pwgui::Icon icon) override;
    void Unattend() { unattended_ = true; }

private:
    pwgui::WxMessageBox shown_;
    TStderrMessageBox unanswered_;
    bool unattended_ = false;
};


}  // namespace tessform

#endif
