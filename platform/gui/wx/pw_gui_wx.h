/*
 * pw_gui_wx.h - the services of pw_gui.h on wxWidgets (GTK 3): the real clock,
 * message boxes, bell, screen, font measures on a device, choosers and print
 * target, and the start-up of a wx application for programs and gui tests.
 *
 * Stands for the Windows user interface services that pw_gui.h lists; on Linux they
 * are wxWidgets 3.2 on GTK 3.  They run in tessform, on its main thread, from its
 * start-up to its end, and in the tests that open windows under Xvfb.
 *
 * Fonts: the faces forms and the viewer name are drawn with metric-compatible
 * installed faces: Arial and Helvetica with Liberation Sans, Times New Roman with
 * Liberation Serif, Courier New with Liberation Mono; "Small Fonts" and the symbol
 * faces with a substitute chosen once from what is installed.
 */
#ifndef PW_GUI_WX_H
#define PW_GUI_WX_H

#include <map>
#include <memory>
#include <string>

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/window.h>

#include "pw_gui.h"

namespace pwgui {

class WxClock : public Clock {
public:
    int64_t NowMs() override;
};

class WxMessageBox : public MessageBox {
public:
    explicit WxMessageBox(wxWindow *owner = nullptr) : owner_(owner) {}
    Answer Show(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) override;

private:
    wxWindow *owner_;
};

class WxBeeper : public Beeper {
public:
    void Beep() override;
};

class WxScreenMetrics : public ScreenMetrics {
public:
    Rect UsableArea() override;
    int ScreenWidth() override;
    int Dpi() override;
};

/* The installed face a viewer face is drawn with (see above); the substitutes for
 * "Small Fonts" and the symbol faces are looked up once. */
std::string InstalledFace(const std::string &face, bool fixedPitch, bool symbolCharset);

/* The wx font for a description: the installed face, the pixel height as character height. */
wxFont MakeWxFont(const FontDesc &font);

/* Font measures on a device: the dc given (kept, not owned), or, without one, a
 * memory device context of the screen's depth made here. */
class WxFontMetrics : public FontMetrics {
public:
    explicit WxFontMetrics(wxDC *dc = nullptr);
    ~WxFontMetrics() override;
    bool CanMake(const FontDesc &font) override;
    bool Metrics(const FontDesc &font, TextMetrics *metrics) override;
    int TextWidth(const FontDesc &font, std::string_view text) override;
    std::string ResolvedFace(const FontDesc &font) override;

private:
    const wxFont *font_for(const FontDesc &font);
    struct Owned;
    std::unique_ptr<Owned> owned_;
    wxDC *dc_;
    std::map<std::string, wxFont> fonts_;
};

/* While one lives (a file chooser shown meanwhile), typing a path into a chooser's
 * location bar through a folder that cannot be read keeps the toolkit's entry from
 * completing inline without a list of names, which fails a check of the toolkit's
 * and reports it on standard error for every character typed (pw_chooser_typing.cpp).
 * Does nothing where the toolkit's calls are not found. */
class ChooserTypingGuard {
public:
    ChooserTypingGuard();
    ~ChooserTypingGuard();
    ChooserTypingGuard(const ChooserTypingGuard &) = delete;
    ChooserTypingGuard &operator=(const ChooserTypingGuard &) = delete;

private:
    unsigned signal_ = 0;
    unsigned long hook_ = 0;
};

class WxFileDialogs : public FileDialogs {
public:
    explicit WxFileDialogs(wxWindow *owner = nullptr) : owner_(owner) {}
    bool OpenFile(std::string_view title, std::string_view folder, std::string_view filter,
                  std::string *path) override;
    bool SaveFile(std::string_view title, std::string_view folder, std::string_view name, std::string_view filter,
                  std::string *path) override;
    bool ChooseFolder(std::string_view title, std::string_view start, std::string *path) override;

private:
    wxWindow *owner_;
};

/* A print target over a printer (or PDF) device context, kept, not owned. */
class WxPrintTarget : public PrintTarget {
public:
    explicit WxPrintTarget(wxDC &dc) : dc_(dc), fonts_(&dc) {}
    int UnitsPerInch() override;
    Rect PrintableArea() override;
    FontMetrics &Fonts() override { return fonts_; }

private:
    wxDC &dc_;
    WxFontMetrics fonts_;
};

/* Starts wx for a program or a test binary that has no wxApp of its own (idempotent):
 * true when a display could be opened. */
bool StartWx();
/* Handles every pending event, queued call and idle pass until nothing is left
 * (at most limitMs milliseconds); true when it became idle. */
bool PumpUntilIdle(int limitMs = 2000);
/* Ends what StartWx started. */
void StopWx();
/* From now on, answers whoever drives the program through the X server (its tests)
 * once it has taken their input: a number put in PAGEWISE_PING of one of its top-level
 * windows comes back in PAGEWISE_PONG of that window when every event the X server
 * delivered before it has been handled and the program is idle (pw_input_pings.cpp).
 * Idempotent; nothing off X. */
void AnswerInputPings();

/* UTF-8 to and from wx's strings. */
wxString ToWx(std::string_view text);
std::string FromWx(const wxString &text);

/* The smallest size the toolkit can give one of its widgets (a scroll bar, a text
 * entry), by its native handle; false when the toolkit cannot tell.  A widget given
 * less draws wrongly and the toolkit complains on standard error. */
bool NativeMinimumSize(void *widget, int *width, int *height);

}  // namespace pwgui

#endif
