/*
 * pw_gui.h - the services a windowed program of the system asks of its
 * surroundings: the time, a message box, the bell, the screen, font measures,
 * file and folder choosers and the print target.
 *
 * Each is an interface with two implementations: the real one on wxWidgets
 * (pw_gui_wx.h, target platform_gui_wx) and a scripted double for tests
 * (pw_gui_doubles.h).  The viewer's logic sees only these interfaces, so it
 * builds and tests without a display and without wx headers.
 *
 * Stands for the Windows user interface services (message boxes, the bell, the
 * screen, GDI font measures, the common dialogs, the print target); on Linux they are
 * wxWidgets on GTK 3.  They run in tessform, on its main thread, for as long as it
 * shows a window.
 */
#ifndef PW_GUI_H
#define PW_GUI_H

#include <cstdint>
#include <string>
#include <string_view>

namespace pwgui {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

/* Milliseconds since some fixed start; tests move it at will. */
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowMs() = 0;
};

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Answer { Ok, Cancel, Yes, No, Retry };
enum class Icon { None, Information, Warning, Error, Question };

/* A modal message box: text and caption in UTF-8; the button pressed. */
class MessageBox {
public:
    virtual ~MessageBox() = default;
    virtual Answer Show(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) = 0;
};

/* The bell. */
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void Beep() = 0;
};

/* The screen: the area windows may use (without panels) and its dots per inch. */
class ScreenMetrics {
public:
    virtual ~ScreenMetrics() = default;
    virtual Rect UsableArea() = 0;
    virtual int ScreenWidth() = 0;
    virtual int Dpi() = 0;
};

/* A font as the viewer asks for it: a face name in the viewer's terms ("Arial",
 * "Courier New", "Small Fonts", "Symbol" ...), a character height in device pixels
 * and the styles.  The implementation maps the face to an installed one. */
struct FontDesc {
    std::string face;
    int pixelHeight = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool symbolCharset = false;
    bool fixedPitch = false;

    bool operator==(const FontDesc &o) const {
        return face == o.face && pixelHeight == o.pixelHeight && weight == o.weight && italic == o.italic &&
               underline == o.underline && symbolCharset == o.symbolCharset && fixedPitch == o.fixedPitch;
    }
};

/* What a device tells about a font: the cell height (ascent + descent), the extra
 * space between lines, the ascent and the device's own average character width. */
struct TextMetrics {
    int height = 0;
    int externalLeading = 0;
    int ascent = 0;
    int averageWidth = 0;
};

/* Font measures on one device (the screen, a printer): the counterpart of a device
 * context.  Widths are of one line; no line breaking here (see pw_text_layout.h). */
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    /* false when the device cannot make the font. */
    virtual bool CanMake(const FontDesc &font) = 0;
    /* false when the font cannot be selected. */
    virtual bool Metrics(const FontDesc &font, TextMetrics *metrics) = 0;
    /* The advance width of one line of UTF-8 text; -1 when the font cannot be used. */
    virtual int TextWidth(const FontDesc &font, std::string_view text) = 0;
    /* The installed face a requested face is drawn with. */
    virtual std::string ResolvedFace(const FontDesc &font) = 0;
};

/* File and folder choosers: true with the chosen path, false when cancelled.
 * filter is a list of "Description|*.ext;*.ext2" pairs joined by '|'. */
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    virtual bool OpenFile(std::string_view title, std::string_view folder, std::string_view filter,
                          std::string *path) = 0;
    virtual bool SaveFile(std::string_view title, std::string_view folder, std::string_view name,
                          std::string_view filter, std::string *path) = 0;
    virtual bool ChooseFolder(std::string_view title, std::string_view start, std::string *path) = 0;
};

/* Where printing goes: device units per inch, the printable area in those units,
 * and the font measures of the device. */
class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    virtual int UnitsPerInch() = 0;
    virtual Rect PrintableArea() = 0;
    virtual FontMetrics &Fonts() = 0;
};

/* The services one program uses, handed to its logic in one piece. */
struct Services {
    Clock *clock = nullptr;
    MessageBox *messageBox = nullptr;
    Beeper *beeper = nullptr;
    ScreenMetrics *screen = nullptr;
    FontMetrics *screenFonts = nullptr;
    FileDialogs *fileDialogs = nullptr;
    PrintTarget *printTarget = nullptr;
};

}  // namespace pwgui

#endif
