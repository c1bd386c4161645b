/*
 * SUWxServices.cpp - the submission program's windows on wxWidgets: the status
 * window (a banner, then one row per request with its progress bar and text), the
 * modal "Enter Network Password" dialog, and the pump that lets the window system
 * run from the program's idle pass.  Without a display the program runs without
 * windows: no status window, and a password prompt answers Cancel.
 */
#include <wx/wx.h>
#include <wx/dcbuffer.h>

#include <cstdlib>
#include <string>

#include "pw_gui_wx.h"
#include "submit/su_private.h"

namespace {

const char kTitle[] = "Pagewise Viewer URL";
const char kBanner[] = "Pagewise Viewer URL 4.1.5\nSubmits forms to web servers. See About in the window menu.";
// Ties the About menu entry to its handler: Append and Bind must use the same id, or choosing the
// entry does nothing.
constexpr int kAboutCommand = 16;

// Draws the status model afresh on each paint and keeps no copy of the requests. The frame is made
// only by su_make_services and destroyed only by release; the view, measure, prompt and browser
// objects borrow its pointer.
class StatusFrame : public wxFrame {
public:
    StatusFrame() : wxFrame(nullptr, wxID_ANY, kTitle, wxDefaultPosition, wxSize(500, 150)) {
        // wxAutoBufferedPaintDC requires this style. It also stops the system erasing the
        // background first, so OnPaint must fill the whole client area itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetBackgroundColour(*wxWHITE);
        Bind(wxEVT_PAINT, &StatusFrame::OnPaint, this);
        Bind(wxEVT_CLOSE_WINDOW, &StatusFrame::OnClose, this);
        Bind(wxEVT_MENU, &StatusFrame::OnAbout, this, kAboutCommand);
        wxMenu *help = new wxMenu;
        help->Append(kAboutCommand, "About Pagewise Viewer URL...");
        wxMenuBar *bar = new wxMenuBar;
        bar->Append(help, "&Help");
        SetMenuBar(bar);
    }

private:
    void OnClose(wxCloseEvent &) {
        // Closing the window stops the program; open requests are answered first.
        if (su_init) TMStartModuleShutdown(su_init);
        // The event is neither skipped nor answered with Destroy, so the frame only disappears
        // from the screen. The objects that hold its pointer stay valid while the shutdown runs,
        // until release destroys it.
        Hide();
    }
    void OnAbout(wxCommandEvent &) {
        wxMessageBox("Pagewise Viewer URL for Linux\nVersion 4.1.5", "About Pagewise Viewer URL for Linux", wxOK,
                     this);
    }
    void OnPaint(wxPaintEvent &) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        TesselURLModuleData *data = su_module();
        wxSize size = GetClientSize();
        // The floor of 10 matches the bar's height, so the centring offset below is never
        // negative. With 16-pixel text the bar starts (16 - 10) / 2 = 3 pixels below the row's
        // top.
        int lineHeight = std::max(10, dc.GetCharHeight());
        wxCoord bw = 0, bh = 0;
        dc.GetMultiLineTextExtent(kBanner, &bw, &bh);
        dc.DrawText(kBanner, 48, 8);
        // Eight pixels above the text and eight below it; the first row starts here.
        int banner = bh + 16;
        if (!data) return;
        // Held to the end of the paint, because the loop walks the entry list and reads the
        // entries through bare pointers. The banner height and the stripe phase are written under
        // the same lock.
        std::lock_guard<std::recursive_mutex> hold(data->status.lock);
        data->status.bannerHeight = banner;
        // Runs through 1 to 16 and back to 1. Sixteen is the full stripe period, eight dark
        // columns and eight light, so the wrap shows no jump.
        data->status.phase = data->status.phase % 16 + 1;
        int y = banner;
        for (SUStatusEntry *e : data->status.entries) {
            int barTop = y + (lineHeight - 10) / 2;
            int32_t value = SUStatusModel::bar_value(*e);
            dc.SetPen(wxPen(wxColour(115, 115, 115)));
            dc.SetBrush(wxBrush(wxColour(190, 190, 190)));
            dc.DrawRectangle(SUStatusModel::kBarLeft, barTop, SUStatusModel::kBarWidth, 10);
            // A value of zero or less has no share to show, so the bar gets moving stripes instead
            // of a filled part.
            if (value <= 0) {
                // Stripes in two shades that move by one line per paint.
                for (int x = 0; x < SUStatusModel::kBarWidth; ++x) {
                    // At phase 1, columns 0 to 6 are dark and 7 to 14 light; at phase 2 the change
                    // comes at column 6, so the pattern drifts left.
                    bool dark = ((x + data->status.phase) / 8) % 2 == 0;
                    dc.SetPen(wxPen(dark ? wxColour(100, 100, 207) : wxColour(207, 207, 255)));
                    dc.DrawLine(SUStatusModel::kBarLeft + x, barTop + 1, SUStatusModel::kBarLeft + x, barTop + 9);
                }
            } else {
                // Without a pen the filled part gets no outline, and its width is exactly what
                // bar_pixels answers.
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(wxColour(49, 49, 156)));
                dc.DrawRectangle(SUStatusModel::kBarLeft, barTop, SUStatusModel::bar_pixels(value), 10);
            }
            std::string text = data->status.fit_text(e->text, size.GetWidth() - SUStatusModel::kTextLeft);
            if (!text.empty()) {
                // Keeps the text within two lines of its row and right of the bar. The region must
                // be destroyed after each row, or it would also clip the rows drawn later.
                dc.SetClippingRegion(SUStatusModel::kTextLeft, y, size.GetWidth() - SUStatusModel::kTextLeft,
                                     2 * lineHeight);
                dc.DrawText(wxString::FromUTF8(text.c_str()), SUStatusModel::kTextLeft, y);
                dc.DestroyClippingRegion();
            }
            y += SUStatusModel::kRowHeight;
        }
    }
};

// Carries the status model's window requests to the frame, which it borrows and does not delete.
class WxView : public SUStatusView {
public:
    explicit WxView(StatusFrame *frame) : frame_(frame) {}
    bool minimised() override { return frame_->IsIconized(); }
    // Show is needed besides Iconize, since OnClose may have hidden the window.
    void restore() override {
        frame_->Iconize(false);
        frame_->Show();
    }
    void minimise() override { frame_->Iconize(true); }
    SURect frame() override {
        wxRect r = frame_->GetRect();
        return SURect{r.x, r.y, r.width, r.height};
    }
    SURect desktop() override {
        wxRect r = wxGetClientDisplayRect();
        return SURect{r.x, r.y, r.width, r.height};
    }
    void place(const SURect &r) override { frame_->SetSize(r.x, r.y, r.width, r.height); }
    // Only marks the window for painting; OnPaint runs later, when events are dispatched. No erase
    // is asked for because OnPaint clears the area itself.
    void repaint(bool, bool) override { frame_->Refresh(false); }
    void to_foreground() override { frame_->Raise(); }

private:
    StatusFrame *frame_;
};

// Lines of a text wrapped in a width, with the window's font.
class WxMeasure : public SUTextMeasure {
public:
    explicit WxMeasure(wxWindow *window) : window_(window) {}
    // Greedy wrap, each word measured with a trailing space. With width 100, words of 60 and 50
    // make two lines; a single word of 250 is cut into 100, 100 and 50 and makes three. An empty
    // text counts as one line.
    int32_t lines(const std::string &text, int32_t width) override {
        wxClientDC dc(window_);
        int32_t count = 1, used = 0;
        wxString all = wxString::FromUTF8(text.c_str());
        // The null escape character switches off wxSplit's default backslash escape, so
        // backslashes in the text are measured like other characters.
        for (wxString word : wxSplit(all, ' ', '\0')) {
            wxCoord w = 0, h = 0;
            dc.GetTextExtent(word + " ", &w, &h);
            if (used > 0 && used + w > width) {
                ++count;
                used = 0;
            }
            used += w;
            // The test for a positive width keeps this loop from running forever when there is no
            // room at all.
            while (used > width && width > 0) {
                ++count;
                used -= width;
            }
        }
        return count;
    }

private:
    wxWindow *window_;
};

// The modal password dialog; while it is open the network keeps stepping.
class PasswordDialog : public wxDialog {
public:
    PasswordDialog(wxWindow *owner, const std::string &prompt, const std::string &user, const std::string &password)
        : wxDialog(owner, wxID_ANY, "Enter Network Password"), timer_(this) {
        wxBoxSizer *top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY,
                                  prompt.empty() ? wxString("Please type your user name and password:")
                                                 : wxString::FromUTF8(prompt.c_str())),
                 0, wxALL, 8);
        wxFlexGridSizer *grid = new wxFlexGridSizer(2, 4, 8);
        grid->Add(new wxStaticText(this, wxID_ANY, "User name:"));
        user_ = new wxTextCtrl(this, 1000, wxString::FromUTF8(user.c_str()));
        user_->SetMaxLength(255);
        grid->Add(user_, 1, wxEXPAND);
        grid->Add(new wxStaticText(this, wxID_ANY, "Password:"));
        password_ = new wxTextCtrl(this, 1001, wxString::FromUTF8(password.c_str()), wxDefaultPosition,
                                   wxDefaultSize, wxTE_PASSWORD);
        password_->SetMaxLength(255);
        grid->Add(password_, 1, wxEXPAND);
        top->Add(grid, 0, wxALL | wxEXPAND, 8);
        top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
        SetSizerAndFit(top);
        // ShowModal runs an event loop of its own and does not return to the program's loop until
        // the dialog closes, so this timer polls the sockets every 50 ms meanwhile. The timer is a
        // member and stops with the dialog.
        Bind(wxEVT_TIMER, [](wxTimerEvent &) { TesselURLPollSockets(0, 0, 0, nullptr); });
        timer_.Start(50);
    }
    std::string user() const { return std::string(user_->GetValue().utf8_str()); }
    std::string password() const { return std::string(password_->GetValue().utf8_str()); }

private:
    wxTextCtrl *user_ = nullptr;
    wxTextCtrl *password_ = nullptr;
    wxTimer timer_;
};

class WxPrompt : public SUCredentialPrompt {
public:
    explicit WxPrompt(wxWindow *owner) : owner_(owner) {}
    bool ask(const std::string &prompt, std::string *user, std::string *password) override {
        PasswordDialog dialog(owner_, prompt, *user, *password);
        // On Cancel the caller's user name and password stay as they were; they are overwritten
        // only after OK.
        if (dialog.ShowModal() != wxID_OK) return false;
        *user = dialog.user();
        *password = dialog.password();
        return true;
    }
    bool consent_plain_text(const std::string &host) override {
        wxString text = wxString::Format(
            "The server %s asks for a user name and password over a connection that is not encrypted: "
            "anyone on the way could read them.\n\nSend them anyway?",
            wxString::FromUTF8(host.c_str()));
        // No is the default button, and any answer but Yes counts as a refusal.
        return wxMessageBox(text, "Enter Network Password", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, owner_) == wxYES;
    }

private:
    wxWindow *owner_;
};

// Without windows: no view, and a prompt that answers Cancel.
class NoPrompt : public SUCredentialPrompt {
public:
    bool ask(const std::string &, std::string *, std::string *) override { return false; }
    bool consent_plain_text(const std::string &) override { return false; }
};

// Passes the calls on to the real bridge, which it owns and deletes, and replaces only tell, which
// shows a message box when there is an owner window.
class WxBrowserTeller : public SUBrowserBridge {
public:
    explicit WxBrowserTeller(SUBrowserBridge *real, wxWindow *owner) : real_(real), owner_(owner) {}
    ~WxBrowserTeller() override { delete real_; }
    std::string service() override { return real_->service(); }
    int show(const std::string &url) override { return real_->show(url); }
    void poll(const std::function<void(const std::string &)> &tell) override { real_->poll(tell); }
    bool opening() override { return real_->opening(); }
    std::string program() override { return real_->program(); }
    void tell(const std::string &text) override {
        // The box carries its text on its window too, where screen readers and tests find it.
        if (owner_)
            pwgui::WxMessageBox(owner_).Show(text, kTitle, pwgui::Buttons::Ok, pwgui::Icon::Information);
        else
            real_->tell(text);
    }

private:
    SUBrowserBridge *real_;
    wxWindow *owner_;
};

// Adds what release needs to undo the start: the frame to destroy, and whether wxEntryStart
// succeeded, since wxEntryCleanup may only follow a successful start.
struct WxServices : SUServices {
    StatusFrame *frame = nullptr;
    bool started = false;
};

// The program never enters wxWidgets' main loop, so window events are handled only when this is
// called or a modal dialog runs. The true argument makes a nested Yield return quietly instead of
// raising an assertion.
void pump() {
    if (wxTheApp) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
}

// The helpers go first because they hold the frame's pointer. The cast relies on su_make_services,
// which sets this function only on a WxServices.
void release(SUServices *base) {
    WxServices *s = static_cast<WxServices *>(base);
    delete s->prompt;
    delete s->browser;
    delete s->view;
    delete s->measure;
    // Destroy on a top-level window defers the deletion, so the frame must be given up before
    // wxEntryCleanup ends the library.
    if (s->frame) s->frame->Destroy();
    if (s->started) {
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
        wxEntryCleanup();
    }
    delete s;
}

}  // namespace

SUServices *su_make_services(TMInitRecord *) {
    WxServices *s = new WxServices;
    s->release = release;
    const char *display = std::getenv("DISPLAY");
    const char *wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    if ((display && *display) || (wayland && *wayland)) {
        // Static and writable, because wxEntryStart takes a non-const argv and the application
        // object may keep the pointer after this function returns.
        static char name[] = "tess_url";
        static char *argv[] = {name, nullptr};
        int argc = 1;
        // No wxApp of the program's own: a plain one, so the window system starts.
        wxApp::SetInstance(new wxApp);
        if (wxEntryStart(argc, argv)) {
            s->started = true;
            s->frame = new StatusFrame;
            // Set before Show so that the window first appears minimised; restore brings it up.
            s->frame->Iconize(true);
            s->frame->Show();
            s->view = new WxView(s->frame);
            s->measure = new WxMeasure(s->frame);
            s->prompt = new WxPrompt(s->frame);
            s->browser = new WxBrowserTeller(su_new_system_browser(), s->frame);
            s->pump = pump;
            return s;
        }
    }
    // Reached without a display and also when wxEntryStart fails. The frame stays null and started
    // stays false, so release skips the window clean-up.
    s->prompt = new NoPrompt;
    s->browser = su_new_system_browser();
    return s;
}
