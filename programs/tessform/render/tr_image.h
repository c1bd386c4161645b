/*
 * tr_image.h - images that buttons and labels show: the decoded image of one data
 * item, shared by every item that shows it (TImageObject), and the bottom-up
 * device-independent bitmap built from it (TBMP) with the fitting of an image into
 * a rectangle ("clip", "scale", "resize").
 *
 * Drawing itself belongs to the views: they take the bitmap's rows and colour table
 * (Pixel() gives any pixel as a colour) and the rectangle Fit() decided.
 */
#ifndef TR_IMAGE_H
#define TR_IMAGE_H

#include <cstdint>
#include <vector>

#include "imagelib.h"
#include "pws_export.h"

struct PWSObject;

namespace tessform {

enum FitMode { kFitClip = 0, kFitScale = 1, kFitResize = 2 };

struct TGamma {
    double red = 1.0, green = 1.0, blue = 1.0;
};

/* How many pixels a viewer decodes: per image, and for all the images of one form
 * together.  An image beyond either is not decoded and shows as a missing one.  The
 * defaults are those of the preferences form. */
struct TImageLimits {
    int64_t perImage = 25000000;
    int64_t perForm = 100000000;
};

/* The width and height an image's bytes declare (PNG, JPEG, BMP, Sun raster, GIF),
 * read from its header without decoding; false when the header is not one of these
 * or is cut short. */
bool ImageHeaderSize(const void *bytes, int32_t size, int64_t *width, int64_t *height);

/* Whether an image of bytes may be decoded under limits when *formPixels have been
 * decoded for its form so far; when it may, *formPixels grows by its pixels.  An image
 * whose header gives no size is not decoded. */
bool AdmitImage(const void *bytes, int32_t size, const TImageLimits &limits, int64_t *formPixels);

class TBMP {
public:
    explicit TBMP(IMGImage *image);
    ~TBMP() = default;

    /* 0, or 8 when a memory block could not be had. */
    int error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int bitCount() const { return bitCount_; }
    int stride() const { return stride_; }
    /* Colour table entries in use (blue, green, red, 0 each as 0x00RRGGBB words). */
    const std::vector<uint32_t> &colorTable() const { return colors_; }
    /* Rows bottom-up, each stride bytes. */
    const std::vector<uint8_t> &bits() const { return bits_; }
    /* The colour (0x00BBGGRR) of the pixel in row y (0 the top row), column x. */
    uint32_t Pixel(int x, int y) const;

    /* Adjust the destination (x, y, width, height) for an image of the given size. */
    static void Fit(int *x, int *y, int *width, int *height, FitMode mode, int imageWidth, int imageHeight);

private:
    int error_ = 0;
    int width_ = 0, height_ = 0, bitCount_ = 8, stride_ = 0;
    std::vector<uint32_t> colors_;
    std::vector<uint8_t> bits_;
};

/* The decoded image of one data item's mimedata, with a use count. */
class TImageObject {
public:
    /* mimedataNode: the mimedata option; its item's bytes are decoded, gamma-corrected
     * and turned into a bitmap.  The object stays invalid when any step fails. */
    TImageObject(PWSObject *mimedataNode, const TGamma &gamma, const TImageLimits &limits = TImageLimits(),
                 int64_t *formPixels = nullptr);
    ~TImageObject();
    TImageObject(const TImageObject &) = delete;
    TImageObject &operator=(const TImageObject &) = delete;

    bool invalid() const { return invalid_ != 0; }
    /* true when the mimedata held bytes (a failure then is worth a report); an image
     * refused for its size counts as holding none. */
    bool hadData() const { return hadData_; }
    TBMP *bitmap() const { return bitmap_; }
    int width() const { return width_; }
    int height() const { return height_; }
    IMGImage *image() const { return image_; }

    void FreePixels();
    int PaletteSize() const;
    uint32_t PaletteColour(int index) const;

    int references = 1;

private:
    int invalid_ = 1;
    bool hadData_ = false;
    TBMP *bitmap_ = nullptr;
    int width_ = 0, height_ = 0;
    IMGImage *image_ = nullptr;
};

}  // namespace tessform

#endif
