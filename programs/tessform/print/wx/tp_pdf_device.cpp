/*
 * tp_pdf_device.cpp - sheets into a PDF file (see tp_pdf_device.h).  The cairo
 * surface is in points; it is scaled once to 300 dots per inch and moved by the
 * margin, and wx's graphics context takes that as its own origin, so the sheet's
 * mapping is set in dots as on a printer.
 */
#include "tessform/print/wx/tp_pdf_device.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <wx/defs.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>

#include "pw_gui_wx.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tp_ids.h"
#include "tessform/controls/wx/tc_wx_canvas.h"

namespace tessform {

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr double kPaperWidthInches = 8.5, kPaperHeightInches = 11.0, kMarginInches = 0.25;

class FixedTarget : public pwgui::PrintTarget {
public:
    FixedTarget(pwgui::Rect area, pwgui::FontMetrics *fonts) : area_(area), fonts_(fonts) {}
    int UnitsPerInch() override { return TPdfPrintDevice::kDotsPerInch; }
    pwgui::Rect PrintableArea() override { return area_; }
    pwgui::FontMetrics &Fonts() override { return *fonts_; }

private:
    pwgui::Rect area_;
    pwgui::FontMetrics *fonts_;
};

}  // namespace

struct TPdfPrintDevice::State {
    std::string path, partial;
    int fd = -1;         // the partial file, made and written through this descriptor alone
    int writeError = 0;  // errno of the first write that failed
    bool landscape = false;
    pwgui::FontMetrics *display = nullptr;
    std::unique_ptr<pwgui::WxFontMetrics> ownMetrics;
    std::unique_ptr<FixedTarget> target;
    cairo_surface_t *surface = nullptr;
    cairo_t *cairo = nullptr;
    std::unique_ptr<wxGCDC> dc;
    std::unique_ptr<TWxCanvas> canvas;
    double scale = 1.0;
    int originX = 0, originY = 0;
    bool clipped = false;  // a clip is pushed on the graphics context

    double width_points() const { return (landscape ? kPaperHeightInches : kPaperWidthInches) * kPointsPerInch; }
    double height_points() const { return (landscape ? kPaperWidthInches : kPaperHeightInches) * kPointsPerInch; }
    // Cairo's writer: every byte into the partial file, or the reason it could not be.
    static cairo_status_t write_out(void *closure, const unsigned char *data, unsigned int length) {
        State &s = *static_cast<State *>(closure);
        while (length > 0) {
            const ssize_t n = write(s.fd, data, length);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (!s.writeError) s.writeError = n < 0 ? errno : EIO;
                return CAIRO_STATUS_WRITE_ERROR;
            }
            data += n;
            length -= static_cast<unsigned int>(n);
        }
        return CAIRO_STATUS_SUCCESS;
    }
    // Ends the document; how its writing went (a full disc shows here, or in writeError).
    cairo_status_t close() {
        if (clipped && dc) dc->GetGraphicsContext()->PopState();
        clipped = false;
        canvas.reset();
        dc.reset();
        if (cairo) cairo_destroy(cairo);
        cairo = nullptr;
        cairo_status_t status = CAIRO_STATUS_SUCCESS;
        if (surface) {
            cairo_surface_finish(surface);
            status = cairo_surface_status(surface);
            cairo_surface_destroy(surface);
        }
        surface = nullptr;
        if (fd >= 0 && ::close(fd) != 0 && !writeError) writeError = errno;
        fd = -1;
        if (writeError && status == CAIRO_STATUS_SUCCESS) status = CAIRO_STATUS_WRITE_ERROR;
        return status;
    }
};

TPdfPrintDevice::TPdfPrintDevice(const std::string &path, bool landscape, pwgui::FontMetrics *display)
    : state_(std::make_unique<State>()) {
    state_->path = path;
    state_->landscape = landscape;
    if (!display) {
        state_->ownMetrics = std::make_unique<pwgui::WxFontMetrics>();
        display = state_->ownMetrics.get();
    }
    state_->display = display;
    const int dots = kDotsPerInch;
    const int margin = static_cast<int>(kMarginInches * dots);
    const int width = static_cast<int>((landscape ? kPaperHeightInches : kPaperWidthInches) * dots) - 2 * margin;
    const int height = static_cast<int>((landscape ? kPaperWidthInches : kPaperHeightInches) * dots) - 2 * margin;
    state_->target = std::make_unique<FixedTarget>(pwgui::Rect{0, 0, width, height}, display);
}

TPdfPrintDevice::~TPdfPrintDevice() { AbortDoc(); }

pwgui::PrintTarget &TPdfPrintDevice::Target() { return *state_->target; }

bool TPdfPrintDevice::StartDoc(const std::string &) {
    State &s = *state_;
    if (s.surface || s.path.empty()) return false;
    // Written beside its name first, under a short name of its own (the final name may
    // be as long as a file name can be): a half-written file never takes the name.
    const size_t slash = s.path.rfind('/');
    std::string partial = (slash == std::string::npos ? std::string() : s.path.substr(0, slash + 1)) + ".print-XXXXXX";
    // Written through the descriptor that made it: the name is never opened again.
    s.fd = mkostemp(&partial[0], O_CLOEXEC);
    if (s.fd < 0) {
        const int error = errno;
        PWS_REPORTF(TE_OSERROR, error, PWS_FN_PdfStartDoc, PWS_MSG_TP_OUTPUT_NOT_WRITTEN, "%s", partial.c_str());
        return false;
    }
    s.partial = partial;
    s.writeError = 0;
    s.surface = cairo_pdf_surface_create_for_stream(&State::write_out, &s, s.width_points(), s.height_points());
    if (cairo_surface_status(s.surface) != CAIRO_STATUS_SUCCESS) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_PdfStartDoc, PWS_MSG_TP_OUTPUT_NOT_WRITTEN, "%s: %s", s.partial.c_str(),
                    cairo_status_to_string(cairo_surface_status(s.surface)));
        s.close();
        unlink(s.partial.c_str());
        s.partial.clear();
        return false;
    }
    s.cairo = cairo_create(s.surface);
    const double toPoints = kPointsPerInch / kDotsPerInch;
    cairo_scale(s.cairo, toPoints, toPoints);
    const double margin = kMarginInches * kDotsPerInch;
    cairo_translate(s.cairo, margin, margin);
    wxGraphicsContext *gc = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(s.cairo);
    if (!gc) {
        s.close();
        unlink(s.partial.c_str());
        s.partial.clear();
        return false;
    }
    s.dc = std::make_unique<wxGCDC>(gc);
    s.canvas = std::make_unique<TWxCanvas>(*s.dc, s.display, true);
    return true;
}

bool TPdfPrintDevice::StartPage() { return state_->dc != nullptr; }

bool TPdfPrintDevice::EndPage() {
    State &s = *state_;
    if (!s.dc) return false;
    SetClip(nullptr);
    s.dc->GetGraphicsContext()->Flush();
    cairo_show_page(s.cairo);
    return cairo_status(s.cairo) == CAIRO_STATUS_SUCCESS;
}

bool TPdfPrintDevice::EndDoc() {
    State &s = *state_;
    if (!s.surface) return false;
    const cairo_status_t written = s.close();
    if (s.writeError) {
        PWS_REPORTF(TE_OSERROR, s.writeError, PWS_FN_PdfEndDoc, PWS_MSG_TP_OUTPUT_NOT_WRITTEN, "%s", s.path.c_str());
        unlink(s.partial.c_str());
        s.partial.clear();
        return false;
    }
    if (written != CAIRO_STATUS_SUCCESS) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_PdfEndDoc, PWS_MSG_TP_OUTPUT_NOT_WRITTEN, "%s: %s", s.path.c_str(),
                    cairo_status_to_string(written));
        unlink(s.partial.c_str());
        s.partial.clear();
        return false;
    }
    if (rename(s.partial.c_str(), s.path.c_str()) != 0) {
        const int error = errno;
        PWS_REPORTF(TE_OSERROR, error, PWS_FN_PdfEndDoc, PWS_MSG_TP_OUTPUT_NOT_WRITTEN, "%s", s.path.c_str());
        unlink(s.partial.c_str());
        s.partial.clear();
        return false;
    }
    s.partial.clear();
    return true;
}

void TPdfPrintDevice::AbortDoc() {
    State &s = *state_;
    s.close();
    if (!s.partial.empty()) unlink(s.partial.c_str());
    s.partial.clear();
}

void TPdfPrintDevice::SetMapping(double scale, int originX, int originY) {
    State &s = *state_;
    s.scale = scale > 0 ? scale : 1.0;
    s.originX = originX;
    s.originY = originY;
    if (!s.dc) return;
    s.dc->SetUserScale(s.scale, s.scale);
    s.dc->SetDeviceOrigin(originX, originY);
}

void TPdfPrintDevice::SetClip(const PlanRect *clip) {
    State &s = *state_;
    if (!s.dc) return;
    // The graphics context clips in its own state, pushed and popped: the DC's own
    // clipping would end at the DC's size, which a context made on a PDF surface
    // does not know.
    wxGraphicsContext *gc = s.dc->GetGraphicsContext();
    if (s.clipped) gc->PopState();
    s.clipped = false;
    if (!clip) return;
    // The clip is in dots; the context draws in form units.
    const auto unit_x = [&](int dots) { return (dots - s.originX) / s.scale; };
    const auto unit_y = [&](int dots) { return (dots - s.originY) / s.scale; };
    gc->PushState();
    s.clipped = true;
    gc->Clip(unit_x(clip->left), unit_y(clip->top), unit_x(clip->right) - unit_x(clip->left),
             unit_y(clip->bottom) - unit_y(clip->top));
}

TCanvas &TPdfPrintDevice::Canvas() { return *state_->canvas; }

TPrintChoice TPdfPrintDialogs::Run(const PrintSettings &settings, bool, int pageChoice, int layoutMode) {
    TPrintChoice choice;
    choice.device = std::make_unique<TPdfPrintDevice>(path_, settings.landscape, display_);
    choice.pageChoice = pageChoice;
    choice.layoutMode = layoutMode;
    return choice;
}

}  // namespace tessform
