/*
 * ta_wx_viewer.cpp - the program's own minimal form viewer: it reads the form, lays
 * out its first page with the rendering layer and paints the items as boxes and
 * texts.  It stands in until the real viewer window registers its factory, and it
 * is what print mode uses to write a picture of the page where no printer exists.
 */
#include <cstdio>
#include <memory>

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/scrolwin.h>

#include "pw_gui_wx.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/wx/ta_wx.h"
#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_page.h"
#include "ta_ids.h"

namespace tessform {

namespace {

// The low byte is red, the next green, the third blue, and higher bits are ignored: 0xFF8000 gives
// red 0, green 128, blue 255.
wxColour colour_of(uint32_t bgr) { return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// Splits the text at newlines and draws each part below the last. A null font leaves the DC's
// current font in place, which may be the one set for an earlier item.
void draw_text(wxDC &dc, TFontHandle font, uint32_t colour, const std::string &text, int x, int y) {
    if (text.empty()) return;
    if (font) dc.SetFont(pwgui::MakeWxFont(font->desc));
    dc.SetTextForeground(colour_of(colour));
    int line = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(pwgui::ToWx(part), &w, &h);
        dc.DrawText(pwgui::ToWx(part), x, y + line);
        // A part that measures no height, as a blank line may, still moves down 12 pixels so the
        // next part does not land on it.
        line += h ? h : 12;
        if (end == std::string::npos) break;
        // For "a\nb" the first pass finds the newline at 1, draws "a" and restarts at 2; the
        // second finds none, draws "b" and ends.
        start = end + 1;
    }
}

// Paints one item from its laid-out rectangle, moved down by dy. A label takes the top strip and
// the content gets what remains.
void paint_item(wxDC &dc, TFormObject &o, int dy) {
    const LayoutRect &r = o.layout;
    const int x = r.x, y = r.y + dy, w = r.width, h = r.height;
    int contentY = y, contentH = h;
    const std::string label = o.GetLabelText();
    // Label and button items get no separate strip; their text is drawn as content at the end.
    const bool labelled = o.label.pixelHeight > 0 && !label.empty() && o.typeCode != FL_ITEM_LABEL &&
                          o.typeCode != FL_ITEM_BUTTON;
    if (labelled) {
        draw_text(dc, o.GetLabelFont(), o.GetLabelFontColor(), label, x, y);
        // With an item 40 high and a label of 14, the content starts 14 lower and is 26 high.
        contentY += o.label.pixelHeight;
        contentH -= o.label.pixelHeight;
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    switch (o.typeCode) {
    case FL_ITEM_LINE:
        dc.SetBrush(wxBrush(colour_of(o.GetFontColor())));
        // A rule with no width or height is drawn one pixel thick so that it stays visible.
        dc.DrawRectangle(x, y, w > 0 ? w : 1, h > 0 ? h : 1);
        return;
    case FL_ITEM_CHECK:
    case FL_ITEM_RADIO: {
        const int box = TFormObject::kCheckMarkCell;
        dc.SetBrush(wxBrush(colour_of(o.GetBgColor())));
        dc.SetPen(*wxBLACK_PEN);
        if (o.typeCode == FL_ITEM_RADIO)
            dc.DrawEllipse(x, contentY, box, box);
        else
            dc.DrawRectangle(x, contentY, box, box);
        if (o.GetValueText() == "on") {
            dc.SetBrush(*wxBLACK_BRUSH);
            // The mark is inset by 3 on each side, so it is 6 smaller than the box, for radio
            // items too.
            dc.DrawRectangle(x + 3, contentY + 3, box - 6, box - 6);
        }
        return;
    }
    default:
        break;
    }
    if (o.typeCode != FL_ITEM_LABEL) {
        dc.SetBrush(wxBrush(colour_of(o.GetBgColor())));
        dc.SetPen(o.typeCode == FL_ITEM_BUTTON ? *wxGREY_PEN : *wxBLACK_PEN);
        // contentH is zero or negative when the label is as tall as the item or taller, hence the
        // minimum of 1.
        dc.DrawRectangle(x, contentY, w, contentH > 0 ? contentH : 1);
    } else if (o.borderWidth > 0) {
        // Only the frame is drawn, so the pane's background shows through the label.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(colour_of(o.colours.border), o.borderWidth));
        dc.DrawRectangle(x, y, w, h);
    }
    const std::string text = o.typeCode == FL_ITEM_FIELD ? o.GetValueText() : o.GetDisplayText();
    draw_text(dc, o.GetFont(), o.GetFontColor(), text, x + 2, contentY + 1);
}

// The page's size: every item's rectangle plus the margins.
wxSize page_size(TPageObjects &page, int *toolbarHeight) {
    // Toolbar and page items are measured apart because page positions count from below the
    // toolbar; the two heights are added at the end, while the width is the larger of the two.
    int tw = 0, th = 0, pw = 0, ph = 0;
    for (TFormObject *o : page.toolbarItems()) {
        tw = std::max(tw, o->layout.x + o->layout.width);
        th = std::max(th, o->layout.y + o->layout.height);
    }
    for (TFormObject *o : page.pageItems()) {
        pw = std::max(pw, o->layout.x + o->layout.width);
        ph = std::max(ph, o->layout.y + o->layout.height);
    }
    *toolbarHeight = th ? th + kGapY : 0;
    return wxSize(std::max(std::max(tw, pw) + kGapX, 200), *toolbarHeight + ph + kGapY + 4);
}

// Page items are shifted down by the same toolbarHeight that page_size added, so both must come
// from one call. The toolbar band is filled before its items, which would otherwise be covered.
void paint_page(wxDC &dc, TPageObjects &page, const wxSize &size, int toolbarHeight) {
    dc.SetBackground(wxBrush(colour_of(page.PaneBackground(false))));
    dc.Clear();
    if (toolbarHeight > 0) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(colour_of(page.PaneBackground(true))));
        dc.DrawRectangle(0, 0, size.GetWidth(), toolbarHeight);
        for (TFormObject *o : page.toolbarItems()) paint_item(dc, *o, 0);
    }
    for (TFormObject *o : page.pageItems()) paint_item(dc, *o, toolbarHeight);
}

// The page objects of a form on the screen's fonts.
struct PageModel {
    // Declared before page, which is given its address: members are destroyed in reverse order, so
    // the metrics outlive the page objects.
    pwgui::WxFontMetrics fonts;
    std::unique_ptr<TPageObjects> page;
    wxSize size;
    int toolbarHeight = 0;

    // size and toolbarHeight are set only when this returns true. Without an application object
    // the preferences keep their defaults and there is no message box.
    bool Build(PWSObject *form) {
        TTesselFormApp *app = TheApp();
        TRenderPrefs prefs;
        if (app) {
            prefs.boundaryCheck = app->Preferences().boundary;
            prefs.gamma = TGamma{app->Preferences().redGamma, app->Preferences().greenGamma,
                                 app->Preferences().blueGamma};
        }
        page = std::make_unique<TPageObjects>(&fonts, app ? app->Services().messageBox : nullptr, prefs);
        if (!page->Build(form)) return false;
        size = page_size(*page, &toolbarHeight);
        return true;
    }
};

// The page painted into a memory bitmap, written as a PNG.
bool write_png(PageModel &model, const std::string &path) {
    wxBitmap bitmap(model.size);
    {
        // The inner block ends the DC, which releases the bitmap before it is converted to an
        // image.
        wxMemoryDC dc(bitmap);
        paint_page(dc, *model.page, model.size, model.toolbarHeight);
    }
    // Registered only if absent; wxImage takes ownership of the handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    return bitmap.ConvertToImage().SaveFile(pwgui::ToWx(path), wxBITMAP_TYPE_PNG);
}

class TMinimalViewer : public wxScrolledWindow, public TTesselViewer {
public:
    explicit TMinimalViewer(const ViewerOpenArgs &args)
        : wxScrolledWindow(args.parent, wxID_ANY), TTesselViewer(nullptr, nullptr), file_(args.file) {
        // A form passed in is taken over just like one read here: the destructor destroys either.
        form_ = args.form ? args.form : UFLReadForm(args.file.c_str(), 2);
        // On failure the constructor returns early with openError set, before the paint handler is
        // bound, so OnPaint never meets a missing page.
        if (!form_ || !model_.Build(form_)) {
            TEClearError(theGlobalSystem);
            openError = 7;  // "Bad File Format"
            return;
        }
        char *title = nullptr;
        std::string caption = args.displayName;
        if (UFLGetLiteralByRef(form_, "global.global.title", 0, &title) == 0 && title && *title) caption = title;
        TEClearError(theGlobalSystem);
        // A caption such as "/forms/a.frm" is cut to "a.frm".
        const size_t slash = caption.rfind('/');
        if (slash != std::string::npos) caption.erase(0, slash + 1);
        SetVirtualSize(model_.size);
        SetScrollRate(10, 10);
        // Stops the system from erasing the background first; paint_page clears the whole area
        // itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &TMinimalViewer::OnPaint, this);
        SetupWindow();
        SetTitles(caption.c_str(), caption.c_str());
        if (TTesselFormApp *app = TheApp()) {
            app->errorFormsActive = true;
            if (!args.printMode) app->PlaceWindow(40, 40, model_.size.GetWidth() + 20, model_.size.GetHeight() + 60);
            // Deferred to the event loop, because printing ends by closing the viewer, which must
            // not happen inside its constructor.
            if (args.printMode) CallAfter([this] { PrintAndClose(); });
        }
    }
    ~TMinimalViewer() override {
        closeState = kViewerDestroyed;
        model_.page.reset();  // the objects let go of the form's nodes before the form goes
        if (form_) UFLDestroy(form_);
    }

    PWSObject *Form() override { return form_; }
    wxWindow *Window() override { return this; }
    void SetWindowCaption(const std::string &caption) override {
        if (wxWindow *top = wxGetTopLevelParent(this)) top->SetLabel(pwgui::ToWx(caption));
    }
    void EnableViewerWindow(bool enable) override { Enable(enable); }
    void RestoreViewerWindow() override { Show(); }
    void DestroyViewerWindow() override {
        // Destroy deletes this child window, so no member may be used after it.
        Hide();
        Destroy();
    }

private:
    void OnPaint(wxPaintEvent &) {
        wxPaintDC dc(this);
        // Shifts the DC's origin by the scroll position, so paint_page can work in page
        // coordinates.
        DoPrepareDC(dc);
        paint_page(dc, *model_.page, model_.size, model_.toolbarHeight);
    }

    void PrintAndClose() {
        TTesselFormApp *app = TheApp();
        const std::string target = app ? app->PrintOutputPath(file_, "png") : file_ + ".png";
        if (write_png(model_, target)) {
            if (app) app->printedOutput = true;
            std::printf("%s\n", FormatProgramText(PWS_MSG_TA_PRINTED_TO, file_.c_str(), target.c_str()).c_str());
        } else if (app) {
            app->DropPrintOutput(target);
        }
        std::fflush(stdout);
        // Kept last, since closing may destroy this object.
        CloseViewer(1);
    }

    std::string file_;
    PWSObject *form_ = nullptr;
    PageModel model_;
};

}  // namespace

// Returns an object even when opening failed; openError tells the caller.
TTesselViewer *CreateMinimalViewer(const ViewerOpenArgs &args) { return new TMinimalViewer(args); }

// Needs no viewer window. The form stays the caller's, and error may be null and is written only
// on failure.
bool WritePagePng(PWSObject *form, const std::string &path, std::string *error) {
    PageModel model;
    if (!form || !model.Build(form)) {
        if (error) *error = "the page could not be laid out";
        return false;
    }
    if (!write_png(model, path)) {
        if (error) *error = "the image could not be written";
        return false;
    }
    return true;
}

}  // namespace tessform
