/*
 * tdw_toolbar.cpp - the tool belt on the main frame: a wxToolBar with a picture
 * button per command (the tooltip and the status-bar hint from the command's
 * string), a status bar when the program runs on its own, and the tools enabled at
 * idle time from the logic.
 */
#include <vector>

#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/statusbr.h>

#include "pw_gui_wx.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/ta_container.h"
#include "tessform/dialogs/td_spell.h"
#include "tessform/dialogs/wx/tdw_views.h"

namespace tessform {

namespace {

constexpr int kPicture = 24;

// The tool pictures are drawn here, each from a few lines and shapes in the colours
// below, rather than looked up in the desktop's icon theme: the theme's index and
// caches would be read at every start for thirteen small pictures, a noticeable part
// of the time before the first form shows.
const wxColour kInk(51, 51, 51);
const wxColour kPaper(255, 255, 255);
const wxColour kFolder(240, 196, 80);
const wxColour kCheck(46, 139, 87);
const wxColour kHalo(250, 250, 250);
// A colour no picture uses: what keeps it is see-through.
const wxColour kClear(1, 2, 3);

void draw_open(wxDC &dc) {
    const wxPoint back[] = {{2, 4}, {9, 4}, {11, 7}, {21, 7}, {21, 20}, {2, 20}};
    dc.SetBrush(wxBrush(kFolder));
    dc.DrawPolygon(6, back);
    const wxPoint flap[] = {{2, 20}, {6, 11}, {23, 11}, {19, 20}};
    dc.SetBrush(wxBrush(kFolder.ChangeLightness(120)));
    dc.DrawPolygon(4, flap);
}

void draw_save(wxDC &dc) {
    dc.SetBrush(wxBrush(kInk));
    dc.DrawRoundedRectangle(3, 3, 18, 18, 2);
    dc.SetBrush(wxBrush(kPaper));
    dc.DrawRectangle(7, 3, 9, 6);
    dc.DrawRectangle(6, 13, 12, 8);
}

void draw_close(wxDC &dc) {
    dc.SetPen(wxPen(kInk, 3));
    dc.DrawLine(6, 6, 18, 18);
    dc.DrawLine(18, 6, 6, 18);
}

void draw_print(wxDC &dc) {
    dc.SetBrush(wxBrush(kPaper));
    dc.DrawRectangle(7, 2, 10, 8);
    dc.SetBrush(wxBrush(kInk));
    dc.DrawRoundedRectangle(2, 9, 20, 9, 2);
    dc.SetBrush(wxBrush(kPaper));
    dc.DrawRectangle(7, 14, 10, 8);
}

void draw_mail(wxDC &dc) {
    dc.SetBrush(wxBrush(kPaper));
    dc.DrawRectangle(2, 5, 20, 14);
    const wxPoint fold[] = {{2, 5}, {12, 13}, {21, 5}};
    dc.DrawLines(3, fold);
}

void draw_preferences(wxDC &dc) {
    dc.SetPen(wxPen(kInk, 2));
    const int knobs[3][2] = {{6, 9}, {12, 16}, {18, 7}};
    for (const auto &k : knobs) dc.DrawLine(3, k[0], 21, k[0]);
    dc.SetPen(wxPen(kInk));
    dc.SetBrush(wxBrush(kPaper));
    for (const auto &k : knobs) dc.DrawCircle(k[1], k[0], 3);
}

// The spell checks: a check mark under one line of text (the field) or a page of lines
// (the whole form).  Shapes only: the first text drawn in a new font would load the font
// itself, more than all the pictures together.
void draw_spelling(wxDC &dc, bool wholeForm) {
    dc.SetBrush(wxBrush(kInk));
    if (wholeForm) {
        for (int y : {2, 6, 10}) dc.DrawRectangle(2, y, 18, 2);
    } else {
        dc.SetBrush(wxBrush(kPaper));
        dc.DrawRectangle(1, 3, 20, 8);
        dc.SetBrush(wxBrush(kInk));
        dc.DrawRectangle(4, 6, 9, 2);
    }
    dc.SetPen(wxPen(kCheck, 3));
    const wxPoint tick[] = {{9, 16}, {13, 20}, {22, 11}};
    dc.DrawLines(3, tick);
}

void draw_field_menu(wxDC &dc) {
    dc.SetBrush(wxBrush(kInk));
    for (int y : {5, 11, 17}) {
        dc.DrawRectangle(3, y, 3, 3);
        dc.DrawRectangle(9, y, 12, 3);
    }
}

void draw_help(wxDC &dc) {
    dc.SetPen(wxPen(kInk, 3));
    const wxPoint hook[] = {{7, 8}, {8, 5}, {11, 3}, {14, 3}, {17, 5}, {17, 9}, {12, 13}, {12, 16}};
    dc.DrawLines(8, hook);
    dc.SetPen(wxPen(kInk));
    dc.SetBrush(wxBrush(kInk));
    dc.DrawRectangle(10, 18, 4, 4);
}

void draw_about(wxDC &dc) {
    dc.SetBrush(wxBrush(kInk));
    dc.DrawCircle(12, 12, 10);
    dc.SetPen(wxPen(kPaper));
    dc.SetBrush(wxBrush(kPaper));
    dc.DrawRectangle(11, 6, 3, 3);
    dc.DrawRectangle(11, 10, 3, 8);
}

void draw_arrow(wxDC &dc, bool forward) {
    const wxPoint left[] = {{3, 12}, {12, 4}, {12, 9}, {21, 9}, {21, 15}, {12, 15}, {12, 20}};
    wxPoint arrow[7];
    for (int i = 0; i < 7; ++i) arrow[i] = forward ? wxPoint(kPicture - left[i].x, left[i].y) : left[i];
    dc.SetBrush(wxBrush(kInk));
    dc.DrawPolygon(7, arrow);
}

struct ToolPicture {
    int command;
    void (*draw)(wxDC &dc);
};

const ToolPicture kPictures[] = {
    {kCmdOpen, draw_open},
    {kCmdSave, draw_save},
    {kCmdClose, draw_close},
    {kCmdPrint, draw_print},
    {kCmdMail, draw_mail},
    {kCmdPreferences, draw_preferences},
    {kCmdSpellField, [](wxDC &dc) { draw_spelling(dc, false); }},
    {kCmdSpellAll, [](wxDC &dc) { draw_spelling(dc, true); }},
    {kCmdFieldMenu, draw_field_menu},
    {kCmdHelpMode, draw_help},
    {kCmdAbout, draw_about},
    {kCmdPreviousForm, [](wxDC &dc) { draw_arrow(dc, false); }},
    {kCmdNextForm, [](wxDC &dc) { draw_arrow(dc, true); }},
};

// A light rim around the dark parts of a picture: the ink shows on a dark tool bar (a
// dark theme, a high-contrast inverse one) as well as on a light one, where the rim
// hardly differs from the bar.
void add_halo(wxImage *image) {
    const int w = image->GetWidth(), h = image->GetHeight();
    auto clear = [&](int x, int y) {
        return image->GetRed(x, y) == kClear.Red() && image->GetGreen(x, y) == kClear.Green() &&
               image->GetBlue(x, y) == kClear.Blue();
    };
    auto darkInk = [&](int x, int y) {
        if (clear(x, y)) return false;
        const int luma =
            (299 * image->GetRed(x, y) + 587 * image->GetGreen(x, y) + 114 * image->GetBlue(x, y)) / 1000;
        return luma < 128;
    };
    std::vector<wxPoint> rim;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!clear(x, y)) continue;
            bool touches = false;
            for (int dy = -1; dy <= 1 && !touches; ++dy)
                for (int dx = -1; dx <= 1 && !touches; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    touches = nx >= 0 && ny >= 0 && nx < w && ny < h && darkInk(nx, ny);
                }
            if (touches) rim.push_back(wxPoint(x, y));
        }
    for (const wxPoint &p : rim) image->SetRGB(p.x, p.y, kHalo.Red(), kHalo.Green(), kHalo.Blue());
}

wxBitmap picture_for(int command) {
    wxBitmap drawn(kPicture, kPicture, 24);
    {
        wxMemoryDC dc(drawn);
        // Hard edges: a softened edge would mix the see-through colour into the picture
        // (and the greys of a white shape's edge into the tool bar's colours).
        if (wxGraphicsContext *gc = dc.GetGraphicsContext()) gc->SetAntialiasMode(wxANTIALIAS_NONE);
        dc.SetBackground(wxBrush(kClear));
        dc.Clear();
        dc.SetPen(wxPen(kInk));
        for (const ToolPicture &p : kPictures)
            if (p.command == command) p.draw(dc);
    }
    wxImage image = drawn.ConvertToImage();
    add_halo(&image);
    image.SetMaskColour(kClear.Red(), kClear.Green(), kClear.Blue());
    return wxBitmap(image);
}

// The running program as the tool belt reaches it.
class ProgramToolbeltHost : public ToolbeltHost {
public:
    explicit ProgramToolbeltHost(wxFrame *frame) : frame_(frame) {}
    bool Embedded() override {
        TViewerProgram *p = ViewerProgram();
        return p && p->embedded;
    }
    TTesselViewer *CurrentViewer() override {
        TTesselFormApp *app = TheApp();
        TOleParent *container = app ? app->Container() : nullptr;
        return container ? container->CurrentViewer() : nullptr;
    }
    std::string ChooseFormFile() override {
        TViewerProgram *p = ViewerProgram();
        return p ? p->ChooseFormFile() : std::string();
    }
    int OpenForm(const std::string &file, int32_t flags) override {
        TViewerProgram *p = ViewerProgram();
        return p ? p->OpenForm(file.c_str(), nullptr, flags) : -1;
    }
    int OpenPreferencesForm() override {
        TViewerProgram *p = ViewerProgram();
        return p ? p->OpenPreferencesForm() : -1;
    }
    void ShowAbout() override {
        if (TViewerProgram *p = ViewerProgram()) p->ShowAbout(frame_);
    }

private:
    wxFrame *frame_;
};

}  // namespace

TWxToolbelt::TWxToolbelt(wxFrame *frame, TToolbelt &belt) : frame_(frame), belt_(belt) {
    bar_ = frame->CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT, kToolbeltWindowId);
    bar_->SetFont(wxFont(wxFontInfo(10)));
    for (int command : belt.Gadgets()) {
        if (command == kSeparator) {
            bar_->AddSeparator();
            continue;
        }
        // The bar shows pictures only; the label names the tool wherever the toolkit
        // shows it as text (the overflow menu of a narrow bar).
        bar_->AddTool(command, pwgui::ToWx(ToolTip(command)), picture_for(command), wxNullBitmap,
                      command == kCmdHelpMode ? wxITEM_CHECK : wxITEM_NORMAL, pwgui::ToWx(ToolTip(command)),
                      pwgui::ToWx(ToolHint(command)));
        bar_->EnableTool(command, false);
    }
    bar_->Realize();
    // The frame is never narrower than its tools: none of them goes into the overflow menu.
    const wxSize tools = bar_->GetBestSize();
    frame->SetMinClientSize(wxSize(tools.x, -1));
    int statusHeight = 0;
    if (belt.HasStatusBar()) {
        wxStatusBar *status = frame->CreateStatusBar();
        statusHeight = status ? status->GetBestSize().y : 0;
    }
    // Made before the frame is first shown, the bars have no size yet: until the frame
    // is laid out the belt has the heights the bars ask for, the ones the toolkit gives
    // them.  The bars take their real heights once the frame is laid out (and again when
    // a theme or font changes them): the belt follows, so a form is sized to what the
    // bars really take.
    belt.SetHeights(tools.y, statusHeight);
    auto follow = [this](wxSizeEvent &event) {
        event.Skip();
        wxStatusBar *status = frame_->GetStatusBar();
        belt_.SetHeights(bar_->GetSize().y, belt_.HasStatusBar() && status ? status->GetSize().y : 0);
    };
    bar_->Bind(wxEVT_SIZE, follow);
    if (wxStatusBar *status = frame->GetStatusBar()) status->Bind(wxEVT_SIZE, follow);
    frame->Bind(wxEVT_TOOL, [this](wxCommandEvent &event) {
        if (belt_.HasCommand(event.GetId())) belt_.Execute(event.GetId());
        else event.Skip();
    });
    frame->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent &event) {
        const int id = event.GetId();
        if (!belt_.HasCommand(id)) {
            event.Skip();
            return;
        }
        event.Enable(belt_.IsEnabled(id));
        if (id == kCmdHelpMode) event.Check(belt_.IsPressed(id));
    });
}

void TWxToolbelt::Update() {
    for (int command : belt_.Gadgets()) {
        if (command == kSeparator) continue;
        bar_->EnableTool(command, belt_.IsEnabled(command));
        if (command == kCmdHelpMode) bar_->ToggleTool(command, belt_.IsPressed(command));
    }
    if (belt_.HasStatusBar() && frame_->GetStatusBar() && !belt_.StatusText().empty())
        frame_->SetStatusText(pwgui::ToWx(belt_.StatusText()));
}

TToolbelt *InstallToolbelt(wxFrame *frame, bool embedded) {
    if (!frame) return nullptr;
    // One frame, one belt, for the life of the process.
    struct Made {
        ProgramToolbeltHost host;
        TToolbelt belt;
        TWxToolbelt window;
        Made(wxFrame *f, bool e, bool spell) : host(f), belt(host, e, spell), window(f, belt) {}
    };
    static Made *made = nullptr;
    if (made) return &made->belt;
    TSpellCheck *spell = SpellChecker();
    made = new Made(frame, embedded, spell && spell->IsMissing() == 0);
    SetToolbelt(&made->belt);
    return &made->belt;
}

}  // namespace tessform
