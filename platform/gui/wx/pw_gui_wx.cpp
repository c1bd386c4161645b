/*
 * pw_gui_wx.cpp - the window services of pw_gui.h on wxWidgets (see pw_gui_wx.h):
 * what tessform and the windowed tests use in place of the Windows user interface,
 * on the program's main thread once the wx application has started.
 */
#include "pw_gui_wx.h"

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/fontenum.h>
#include <wx/gdicmn.h>
#include <wx/init.h>
#include <wx/msgdlg.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <initializer_list>
#include <memory>

namespace pwgui {

namespace {

// Puts a box's text on its X window as the UTF-8 property PAGEWISE_MESSAGE, where tools
// that read the screen (and the programs' own tests) find it: the toolkit draws the
// text but leaves no trace of it on the window.  The toolkit's and X's functions are
// taken from the running program (the toolkit has loaded them); without them, or off
// X, nothing happens.
void put_text_on_window(void *widget, const std::string &text) {
    using GetWindow = void *(*)(void *);
    using GetXid = unsigned long (*)(void *);
    using GetXDisplay = void *(*)();
    using InternAtom = unsigned long (*)(void *, const char *, int);
    using ChangeProperty = int (*)(void *, unsigned long, unsigned long, unsigned long, int, int,
                                   const unsigned char *, int);
    using Flush = int (*)(void *);
    // RTLD_DEFAULT searches what the process has already loaded, so no toolkit or X header is
    // needed here; a name that is not found comes back null and the check below gives up before
    // any call.
    auto window_of = reinterpret_cast<GetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    auto xid_of = reinterpret_cast<GetXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    auto x_display = reinterpret_cast<GetXDisplay>(dlsym(RTLD_DEFAULT, "gdk_x11_get_default_xdisplay"));
    auto intern = reinterpret_cast<InternAtom>(dlsym(RTLD_DEFAULT, "XInternAtom"));
    auto change = reinterpret_cast<ChangeProperty>(dlsym(RTLD_DEFAULT, "XChangeProperty"));
    auto flush = reinterpret_cast<Flush>(dlsym(RTLD_DEFAULT, "XFlush"));
    auto is_x11 = dlsym(RTLD_DEFAULT, "gdk_x11_window_get_type");
    if (!widget || !window_of || !xid_of || !x_display || !intern || !change || !flush || !is_x11) return;
    using TypeOf = unsigned long (*)();
    using IsA = int (*)(void *, unsigned long);
    auto type_check = reinterpret_cast<IsA>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
    void *gdkWindow = window_of(widget);
    // The X11 symbols can be present while the toolkit runs on another backend, so the window's
    // own type is checked before its X id is asked for. A widget without a window yet gives null
    // and is left alone.
    if (!gdkWindow || !type_check || !type_check(gdkWindow, reinterpret_cast<TypeOf>(is_x11)())) return;
    void *display = x_display();
    const unsigned long xid = xid_of(gdkWindow);
    if (!display || !xid) return;
    // The last argument 0 lets the X server create the atom when nobody has used the name before.
    const unsigned long property = intern(display, "PAGEWISE_MESSAGE", 0);
    const unsigned long utf8 = intern(display, "UTF8_STRING", 0);
    constexpr int kPropModeReplace = 0;
    // Format 8 makes the length a count of bytes, not characters; replace mode overwrites whatever
    // text the window carried before.
    change(display, xid, property, utf8, 8, kPropModeReplace, reinterpret_cast<const unsigned char *>(text.data()),
           static_cast<int>(text.size()));
    // Xlib buffers requests. Without the flush, the property might reach the server only when
    // something else sends the buffer off.
    flush(display);
}

}  // namespace

// The length is passed along, so the view need not end in a null character. Text that is not valid
// UTF-8 comes out as an empty string.
wxString ToWx(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }
std::string FromWx(const wxString &text) {
    // The buffer has a name because it may own the converted bytes: it must live until the string
    // has copied them. Copying by length keeps embedded null characters.
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

bool NativeMinimumSize(void *widget, int *width, int *height) {
    // The toolkit's measuring calls are taken from the running program, which has
    // loaded them; its headers are not needed for these few calls.
    using Preferred = void (*)(void *, int *, int *);
    using Visible = int (*)(void *);
    using SetVisible = void (*)(void *, int);
    // Looked up on the first call and kept for the program's life, a failed lookup included.
    static const auto preferredWidth =
        reinterpret_cast<Preferred>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_width"));
    static const auto preferredHeight =
        reinterpret_cast<Preferred>(dlsym(RTLD_DEFAULT, "gtk_widget_get_preferred_height"));
    static const auto visible = reinterpret_cast<Visible>(dlsym(RTLD_DEFAULT, "gtk_widget_get_visible"));
    static const auto setVisible = reinterpret_cast<SetVisible>(dlsym(RTLD_DEFAULT, "gtk_widget_set_visible"));
    if (!widget || !preferredWidth || !preferredHeight || !visible || !setVisible) return false;
    // A hidden widget measures as nothing: it is measured as if shown, and hidden again
    // before anything is laid out or drawn.
    const bool hidden = !visible(widget);
    // The visibility is changed only for a hidden widget and put back below, so a shown one is
    // never disturbed.
    if (hidden) setVisible(widget, 1);
    int natural = 0;
    *width = *height = 0;
    // The toolkit reports a minimum and a natural size; the natural one is dropped, since the
    // caller wants the lower bound.
    preferredWidth(widget, width, &natural);
    preferredHeight(widget, height, &natural);
    if (hidden) setVisible(widget, 0);
    return true;
}

// The steady clock does not jump when the system time is set. Its starting point is unspecified,
// so only differences between two readings mean anything.
int64_t WxClock::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Translates the buttons and the icon into wx style bits, runs the box modally and turns the
// pressed button's id back into an Answer. Blocks until the box is closed.
Answer WxMessageBox::Show(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) {
    long style = 0;
    switch (buttons) {
    case Buttons::Ok:
        style |= wxOK;
        break;
    case Buttons::OkCancel:
        style |= wxOK | wxCANCEL;
        break;
    case Buttons::YesNo:
        style |= wxYES_NO;
        break;
    case Buttons::YesNoCancel:
        style |= wxYES_NO | wxCANCEL;
        break;
    // Built as an OK/Cancel box: the OK button is relabelled below, and its result is read as
    // Retry at the end.
    case Buttons::RetryCancel:
        style |= wxOK | wxCANCEL;
        break;
    }
    switch (icon) {
    case Icon::Information:
        style |= wxICON_INFORMATION;
        break;
    case Icon::Warning:
        style |= wxICON_WARNING;
        break;
    case Icon::Error:
        style |= wxICON_ERROR;
        break;
    case Icon::Question:
        style |= wxICON_QUESTION;
        break;
    case Icon::None:
        break;
    }
    wxMessageDialog dialog(owner_, ToWx(text), ToWx(caption), style);
    // Must come before ShowModal, while the buttons can still be named. Passing the stock id keeps
    // the usual Cancel label.
    if (buttons == Buttons::RetryCancel) dialog.SetOKCancelLabels("&Retry", wxID_CANCEL);
    // The text goes on the box's window once the box is up (inside its modal loop).
    auto alive = std::make_shared<bool>(true);
    // CallAfter queues the call, and the modal loop runs it once it handles pending events. The
    // call holds the dialog by reference, so it could outlive it if the box closed first: the weak
    // token then no longer locks, or reads false, and the dialog is not touched. The text is
    // copied because the view's characters belong to the caller.
    if (wxTheApp)
        wxTheApp->CallAfter([token = std::weak_ptr<bool>(alive), &dialog, shown = std::string(text)] {
            if (auto up = token.lock(); up && *up) put_text_on_window(dialog.GetHandle(), shown);
        });
    const int result = dialog.ShowModal();
    *alive = false;
    switch (result) {
    case wxID_YES:
        return Answer::Yes;
    case wxID_NO:
        return Answer::No;
    case wxID_CANCEL:
        return Answer::Cancel;
    // Whatever is not Yes, No or Cancel is the OK button, which stands for Retry in a RetryCancel
    // box.
    default:
        return buttons == Buttons::RetryCancel ? Answer::Retry : Answer::Ok;
    }
}

void WxBeeper::Beep() { wxBell(); }

// The first display without the space that panels and docks reserve, so x and y need not be 0.
Rect WxScreenMetrics::UsableArea() {
    wxRect r = wxDisplay(0u).GetClientArea();
    return Rect{r.x, r.y, r.width, r.height};
}

// The full width of the first display, reserved space included, unlike UsableArea.
int WxScreenMetrics::ScreenWidth() { return wxDisplay(0u).GetGeometry().width; }

// The vertical resolution stands for both directions.
int WxScreenMetrics::Dpi() { return wxDisplay(0u).GetPPI().y; }

namespace {

// Compares without regard to case, so "Arial Narrow" starts with "arial"; a text shorter than the
// prefix never matches. The casts to unsigned char are needed because tolower is undefined for
// negative values, which UTF-8 bytes can be.
bool starts_with_nocase(const std::string &text, const char *prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool installed(const char *face) { return wxFontEnumerator::IsValidFacename(face); }

// Gives the first name when none is installed, leaving the toolkit to substitute; the list must
// therefore not be empty.
std::string first_installed(std::initializer_list<const char *> faces) {
    for (const char *f : faces)
        if (installed(f)) return f;
    return *faces.begin();
}

}  // namespace

// The order of the tests matters. The well-known text families are matched first, by prefix, so
// "Times New Roman" gives Liberation Serif even when symbolCharset is set. Symbol faces come next,
// then any face that is really installed, and last a default chosen by pitch.
std::string InstalledFace(const std::string &face, bool fixedPitch, bool symbolCharset) {
    // Asking for installed fonts is done once; a font installed while the program runs is not
    // noticed for these two substitutes.
    static const std::string smallFonts = first_installed({"DejaVu Sans Condensed", "DejaVu Sans", "Liberation Sans"});
    static const std::string symbols = first_installed({"DejaVu Sans", "Liberation Sans"});
    if (starts_with_nocase(face, "arial") || starts_with_nocase(face, "helvetica")) return "Liberation Sans";
    if (starts_with_nocase(face, "times")) return "Liberation Serif";
    if (starts_with_nocase(face, "courier")) return "Liberation Mono";
    if (starts_with_nocase(face, "small fonts")) return smallFonts;
    if (symbolCharset || starts_with_nocase(face, "symbol") || starts_with_nocase(face, "wingdings") ||
        starts_with_nocase(face, "zapfdingbats"))
        return symbols;
    // Reached by names with no fixed substitute, which are used as they are when installed. The
    // empty name is kept away from the lookup.
    if (!face.empty() && installed(face.c_str())) return face;
    return fixedPitch ? "Liberation Mono" : "Liberation Sans";
}

wxFont MakeWxFont(const FontDesc &font) {
    // The pixel height is the character (em) height, as the forms' sizes mean it: a
    // point size at the screen's resolution gives exactly that em on screen and, scaled
    // with the rest of a page, on paper.  (A pixel size would be the whole cell, ascent
    // and descent, and print every text about a seventh too small.)
    static const double ppi = [] {
        // Read once, on first use. A screen that reports no resolution counts as 96 pixels per
        // inch, which also avoids a division by zero.
        const wxSize screen = wxGetDisplayPPI();
        return screen.y > 0 ? double(screen.y) : 96.0;
    }();
    // A point is 1/72 inch: 16 pixels at 96 per inch are 16 * 72 / 96 = 12 points. The value stays
    // fractional, so sizes between whole points are not rounded here.
    wxFontInfo info(font.pixelHeight * 72.0 / ppi);
    info.FaceName(ToWx(InstalledFace(font.face, font.fixedPitch, font.symbolCharset)))
        .Family(font.fixedPitch ? wxFONTFAMILY_TELETYPE : wxFONTFAMILY_SWISS)
        .Italic(font.italic)
        .Underlined(font.underline)
        .Weight(font.weight);
    return wxFont(info);
}

// The order of the members matters: the device context draws on the bitmap, so the bitmap is made
// first and destroyed last. Its few pixels suffice because text is only measured, never drawn.
struct WxFontMetrics::Owned {
    wxBitmap bitmap{8, 8, 24};
    wxMemoryDC dc{bitmap};
};

// A device context passed in must outlive this object, since only the pointer is kept.
WxFontMetrics::WxFontMetrics(wxDC *dc) : dc_(dc) {
    if (!dc_) {
        owned_ = std::make_unique<Owned>();
        dc_ = &owned_->dc;
    }
}

// Defined here, where Owned is a complete type; the header only declares it, and the unique_ptr
// could not delete it there.
WxFontMetrics::~WxFontMetrics() = default;

// Finds or makes the font for a description; the measuring methods all go through here. Null means
// the height is not positive, the device context is unusable or the font could not be made. The
// pointer stays valid while this object lives, because a map does not move its entries when others
// are added.
const wxFont *WxFontMetrics::font_for(const FontDesc &font) {
    if (font.pixelHeight <= 0 || !dc_ || !dc_->IsOk()) return nullptr;
    // The key spells out each property that MakeWxFont uses. Bold italic Arial of 16 pixels
    // becomes "Arial", a tab, "16", a tab and "700i"; the tabs keep a digit at the end of a face
    // name apart from the height.
    std::string key = font.face + '\t' + std::to_string(font.pixelHeight) + '\t' + std::to_string(font.weight) +
                      (font.italic ? "i" : "") + (font.underline ? "u" : "") + (font.symbolCharset ? "s" : "") +
                      (font.fixedPitch ? "f" : "");
    auto found = fonts_.find(key);
    if (found == fonts_.end()) {
        wxFont made = MakeWxFont(font);
        // A failure is not stored, so a later call tries again.
        if (!made.IsOk()) return nullptr;
        found = fonts_.emplace(key, made).first;
    }
    return &found->second;
}

// Really makes the font and leaves it in the cache, so measuring with it afterwards costs no
// second creation.
bool WxFontMetrics::CanMake(const FontDesc &font) { return font_for(font) != nullptr; }

bool WxFontMetrics::Metrics(const FontDesc &font, TextMetrics *metrics) {
    const wxFont *f = font_for(font);
    if (!f) return false;
    // The font stays selected in the device context after the call, which matters when the context
    // belongs to the caller.
    dc_->SetFont(*f);
    wxFontMetrics fm = dc_->GetFontMetrics();
    metrics->height = fm.height;
    metrics->externalLeading = fm.externalLeading;
    metrics->ascent = fm.ascent;
    metrics->averageWidth = fm.averageWidth;
    return true;
}

// Returns -1 when the font cannot be made, which is checked before the text: an empty text gives 0
// only with a usable font.
int WxFontMetrics::TextWidth(const FontDesc &font, std::string_view text) {
    const wxFont *f = font_for(font);
    if (!f) return -1;
    if (text.empty()) return 0;
    wxCoord w = 0, h = 0;
    // The font is passed along instead of being selected, so the device context keeps its current
    // font here.
    dc_->GetTextExtent(ToWx(text), &w, &h, nullptr, nullptr, f);
    return w;
}

// Names the face after the substitution in InstalledFace, so "Arial" is reported as "Liberation
// Sans"; empty when no font can be made.
std::string WxFontMetrics::ResolvedFace(const FontDesc &font) {
    const wxFont *f = font_for(font);
    return f ? FromWx(f->GetFaceName()) : std::string();
}

namespace {

// "Description|*.a;*.b|..." is wx's own wildcard form.
wxString wildcard(std::string_view filter) { return filter.empty() ? wxString("*") : ToWx(filter); }

}  // namespace

// Runs the chooser modally. Only a confirmed choice writes *path; on cancel it keeps its old
// value.
bool WxFileDialogs::OpenFile(std::string_view title, std::string_view folder, std::string_view filter,
                             std::string *path) {
    wxFileDialog dialog(owner_, ToWx(title), ToWx(folder), wxEmptyString, wildcard(filter),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    // Must exist before ShowModal and lives until the function returns, so it covers the whole
    // time the chooser is up.
    const ChooserTypingGuard typing;
    if (dialog.ShowModal() != wxID_OK) return false;
    *path = FromWx(dialog.GetPath());
    return true;
}

bool WxFileDialogs::SaveFile(std::string_view title, std::string_view folder, std::string_view name,
                             std::string_view filter, std::string *path) {
    // No overwrite prompt is requested through the style, so the question whether to replace an
    // existing file is left to the caller.
    wxFileDialog dialog(owner_, ToWx(title), ToWx(folder), ToWx(name), wildcard(filter), wxFD_SAVE);
    const ChooserTypingGuard typing;
    if (dialog.ShowModal() != wxID_OK) return false;
    *path = FromWx(dialog.GetPath());
    return true;
}

bool WxFileDialogs::ChooseFolder(std::string_view title, std::string_view start, std::string *path) {
    wxDirDialog dialog(owner_, ToWx(title), ToWx(start), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    const ChooserTypingGuard typing;
    if (dialog.ShowModal() != wxID_OK) return false;
    *path = FromWx(dialog.GetPath());
    return true;
}

int WxPrintTarget::UnitsPerInch() { return dc_.GetPPI().y; }

// Starts at 0,0 and has the size of the device context in its own units, the same ones
// UnitsPerInch counts.
Rect WxPrintTarget::PrintableArea() {
    wxSize size = dc_.GetSize();
    return Rect{0, 0, size.x, size.y};
}

namespace {

// A minimal application object. OnInit does not call the base class, which would parse the command
// line.
class HostApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// The flag StartWx and StopWx share; returned by reference so that both can set it.
bool &started() {
    static bool value = false;
    return value;
}

}  // namespace

bool StartWx() {
    if (started()) return true;
    if (wxTheApp) return started() = true;  // a program with an application of its own
    // Must come before wxEntryStart, which takes an application already set instead of creating
    // one. wx owns the object from here and deletes it in its cleanup.
    wxApp::SetInstance(new HostApp);
    // Static because wx and the toolkit may keep pointers to the arguments after this function
    // returns. The list ends with a null pointer like main's own.
    static int argc = 1;
    static char name[] = "pagewise";
    static char *argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) return false;
    // wx is already initialised at this point, so a refusal has to undo that before reporting
    // failure.
    if (!wxTheApp->CallOnInit()) {
        wxEntryCleanup();
        return false;
    }
    return started() = true;
}

// Can be called with or without a running event loop. Each round handles the toolkit's events,
// then the queued calls, then one idle pass, and the function ends after a round in which nothing
// was left to do.
bool PumpUntilIdle(int limitMs) {
    if (!wxTheApp) return false;
    wxEventLoopBase *active = wxEventLoopBase::GetActive();
    std::unique_ptr<wxEventLoopBase> own;
    if (!active) {
        // Without a running loop one is made for the length of this call, because dispatching
        // needs an active loop.
        own.reset(wxTheApp->GetTraits()->CreateEventLoop());
        wxEventLoopBase::SetActive(own.get());
        active = own.get();
    }
    const wxLongLong end = wxGetLocalTimeMillis() + limitMs;
    bool idle = false;
    // The limit is tested at the start of each round; with a limit of 0 nothing is handled and the
    // answer is false.
    while (wxGetLocalTimeMillis() < end) {
        bool worked = false;
        while (active->Pending()) {
            active->Dispatch();
            worked = true;
        }
        wxTheApp->ProcessPendingEvents();
        // One idle pass; it answers true while a handler asks for more.
        if (wxTheApp->ProcessIdle()) worked = true;
        // An idle handler or a queued call may have produced new events, so both queues are looked
        // at again before the program counts as idle.
        if (!worked && !active->Pending() && !wxTheApp->HasPendingEvents()) {
            idle = true;
            break;
        }
    }
    // Undone before own is destroyed at the return, so wx is not left pointing at a dead loop. A
    // loop that was already running stays active.
    if (own) wxEventLoopBase::SetActive(nullptr);
    return idle;
}

void StopWx() {
    if (!started()) return;
    // Cleared before the cleanup, so a second call does nothing and a later StartWx starts afresh.
    started() = false;
    wxEntryCleanup();
}

}  // namespace pwgui
