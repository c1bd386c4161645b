/*
 * tc_tablet.h - the tablet's drawing: a working image (8 bits with a 256-entry
 * palette holding the background and the ink colour) the size of the drawing area,
 * made blank or from the tablet's source image (centred, or cut to its middle), the
 * strokes drawn with the left button (clipped to the drawing area, continued from
 * its border when the pointer comes back), erasing, and writing the image with its
 * strokes in the tablet's MIME type.
 *
 * The control (wx) turns mouse events into the calls below and blits Composite();
 * nothing here touches the form: the pane stores what WriteImage gives.
 */
#ifndef TC_TABLET_H
#define TC_TABLET_H

#include <cstdint>
#include <string>
#include <vector>

#include "imagelib.h"
#include "tessform/controls/tc_canvas.h"

struct PWSObject;

namespace tessform {

/* The ink of a tablet from its fontcolor option: three numbers (red, green, blue),
 * or a colour name alone; black otherwise.  0x00BBGGRR. */
uint32_t TabletInk(PWSObject *fontcolorOption);
/* The MIME type of the tablet's image ("image/bmp" for none or empty). */
std::string TabletMimeType(const std::string &mimetype);

class TTabletModel {
public:
    static constexpr int kPenWidth = 2;

    /* width, height: the control's client size.  source (owned; freed once the
     * working image is built) may be none. */
    TTabletModel(int width, int height, int borderWidth, uint32_t background, uint32_t ink,
                 const std::string &mimeType, IMGImage *source);
    ~TTabletModel();
    TTabletModel(const TTabletModel &) = delete;
    TTabletModel &operator=(const TTabletModel &) = delete;

    /* 0 when built, -1 when the working image could not be made. */
    int status() const { return status_; }
    int borderWidth() const { return borderWidth_; }
    int areaWidth() const { return areaWidth_; }
    int areaHeight() const { return areaHeight_; }
    const std::string &mimeType() const { return mime_; }
    IMGImage *image() const { return image_; }
    int inkIndex() const { return inkIndex_; }
    int backgroundIndex() const { return backgroundIndex_; }
    uint32_t PaletteColour(int index) const;

    /* Input, in control coordinates.  allowed: the item is not signature-locked and
     * the form can be changed (else a press does nothing).  Answers whether the
     * press was taken. */
    bool LeftDown(int x, int y, bool allowed);
    void MouseMove(int x, int y);
    void LeftUp();
    /* Ctrl + right press: the strokes not yet written back go. */
    void Erase();
    bool drawing() const { return drawing_; }
    bool inkChanged() const { return inkChanged_; }
    void SetInkChanged(bool changed) { inkChanged_ = changed; }
    /* Stroke points; (-1, -1) ends a stroke. */
    const std::vector<TPoint> &points() const { return points_; }

    /* The image as shown: the working image with the strokes drawn over it, one
     * colour per pixel, rows top first (areaWidth x areaHeight). */
    std::vector<uint32_t> Composite(bool withStrokes = true) const;
    /* Draws the strokes into the working image and encodes it in the MIME type:
     * IMGWriteToMem's status; data gets the bytes. */
    int WriteImage(std::vector<uint8_t> *data);

private:
    bool Inside(int x, int y) const;
    TPoint Cross(TPoint outside, TPoint inside) const;
    void StrokesInto(std::vector<uint8_t> &pixels, int index) const;
    bool BuildBlank();
    bool BuildFromSource(IMGImage *source);

    int status_ = -1;
    int width_, height_, borderWidth_;
    int areaWidth_ = 0, areaHeight_ = 0;
    uint32_t background_, ink_;
    std::string mime_;
    IMGImage *image_ = nullptr;
    int inkIndex_ = 1, backgroundIndex_ = 0;
    std::vector<TPoint> points_;
    TPoint last_{1, 1};
    bool drawing_ = false, inkChanged_ = false;
};

}  // namespace tessform

#endif
