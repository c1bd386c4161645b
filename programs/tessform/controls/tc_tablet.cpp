// The tablet's working image and its strokes.  Strokes stay inside the drawing area (a
// stroke that leaves it is cut at the border and continued where the pointer comes
// back) and are kept apart from the source image until the image is written, so
// erasing always brings back what the form gave.
#include "tessform/controls/tc_tablet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "tc_ids.h"
#include "tessform/render/tr_node_text.h"
#include "tu_rgb.h"

namespace tessform {
namespace {

// Packs a colour as 0x00BBGGRR, red in the low byte: (255, 128, 0) gives 0x000080FF. Each part is
// cut to its low 8 bits, so 256 wraps to 0 and is not held at 255.
uint32_t rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r & 0xFF) | static_cast<uint32_t>(g & 0xFF) << 8 | static_cast<uint32_t>(b & 0xFF) << 16;
}

// The reverse of mime_of below; the two must list the same pairs. A type neither of them knows
// falls back to BMP.
const char *file_type_of(const std::string &mime) {
    if (mime == "image/png") return "PNG";
    if (mime == "image/jpeg") return "JPEG";
    if (mime == "image/rast") return "Sun Raster";
    return "BMP";
}

std::string mime_of(const char *fileType) {
    const std::string t = fileType ? fileType : "";
    if (t == "PNG") return "image/png";
    if (t == "JPEG") return "image/jpeg";
    if (t == "Sun Raster") return "image/rast";
    return "image/bmp";
}

// Takes the colour in the layout rgb() packs, so the low byte goes to red.
void set_entry(IMGPaletteNode *p, int i, uint32_t colour) {
    p[i].red = static_cast<uint8_t>(colour & 0xFF);
    p[i].green = static_cast<uint8_t>((colour >> 8) & 0xFF);
    p[i].blue = static_cast<uint8_t>((colour >> 16) & 0xFF);
    p[i].count = 0;
}

}  // namespace

// Each way of failing (no option, a part that is not a number, an unknown name) ends in 0, which
// is black.
uint32_t TabletInk(PWSObject *fontcolorOption) {
    if (!fontcolorOption) return 0;
    const std::vector<std::string> e = OptionElements(fontcolorOption);
    // Three or more elements with a filled second one are read as numbers; a name stands alone,
    // with nothing in the second element.
    if (e.size() >= 3 && !e[1].empty()) {
        for (int i = 0; i < 3; ++i)
            if (!IsNumericText(e[static_cast<size_t>(i)])) return 0;
        return rgb(std::atoi(e[0].c_str()), std::atoi(e[1].c_str()), std::atoi(e[2].c_str()));
    }
    std::string name = e.empty() ? OptionText(fontcolorOption) : e[0];
    if (name.empty()) return 0;
    int32_t r = 0, g = 0, b = 0;
    if (TURGBFind(name.c_str(), &r, &g, &b) != 0) return 0;
    return rgb(r, g, b);
}

std::string TabletMimeType(const std::string &mimetype) { return mimetype.empty() ? "image/bmp" : mimetype; }

// Takes ownership of source and frees it on both the normal and the throwing path, so the caller
// must not use it afterwards. status_ stays -1 unless a build succeeds, and input and writing are
// refused on that status. The border is reduced to 0 or 1.
TTabletModel::TTabletModel(int width, int height, int borderWidth, uint32_t background, uint32_t ink,
                           const std::string &mimeType, IMGImage *source)
    : width_(width), height_(height), borderWidth_(borderWidth > 0 ? 1 : 0), background_(background & 0xFFFFFFu),
      ink_(ink & 0xFFFFFFu), mime_(mimeType) {
    // The border plus one pixel is taken off at each side: a width of 100 with a border leaves 100
    // - 4 = 96. A control too small for that gets an empty area, not a negative one.
    areaWidth_ = std::max(0, width - (2 * borderWidth_ + 2));
    areaHeight_ = std::max(0, height - (2 * borderWidth_ + 2));
    bool built = false;
    try {
        built = source ? BuildFromSource(source) : BuildBlank();
    } catch (...) {
        // A constructor that throws runs no destructor: free what was made here.
        if (source) IMGFreeImage(&source);
        IMGFreeImage(&image_);
        throw;
    }
    if (source) IMGFreeImage(&source);
    if (built) status_ = 0;
}

TTabletModel::~TTabletModel() { IMGFreeImage(&image_); }

// The index is checked against the palette's own size, and black is the answer for anything that
// cannot be looked up.
uint32_t TTabletModel::PaletteColour(int index) const {
    uint8_t r = 0, g = 0, b = 0;
    if (!image_ || index < 0 || index >= IMGGetPaletteSize(image_)) return 0;
    IMGPaletteNode *p = IMGGetPalette(image_);
    if (!p) return 0;
    r = p[index].red, g = p[index].green, b = p[index].blue;
    return rgb(r, g, b);
}

// Makes an image whose pixels are all index 0, the background, with the ink at index 1. Where it
// fails with image_ still set, the destructor releases the image.
bool TTabletModel::BuildBlank() {
    image_ = IMGNewImage();
    if (!image_) return false;
    IMGSetWidth(image_, areaWidth_);
    IMGSetHeight(image_, areaHeight_);
    IMGSetDepth(image_, 8);
    IMGPaletteNode *palette = IMGNewPalette(256);
    if (!palette) return false;
    for (int i = 0; i < 256; ++i) set_entry(palette, i, 0);
    set_entry(palette, 0, background_);
    set_entry(palette, 1, ink_);
    IMGSetPalette(image_, palette);
    IMGSetPaletteFlag(image_, 1);
    IMGSetPaletteSize(image_, 256);
    if (mime_.empty()) mime_ = "image/bmp";
    IMGSetFileType(image_, file_type_of(mime_));
    const int32_t size = areaWidth_ * areaHeight_;
    // An empty area still gets a buffer of one byte, so the model counts as built; Composite and
    // WriteImage test the area themselves.
    if (IMGAllocImageBuffer(image_, size > 0 ? size : 1) != 0) {
        IMGFreeImage(&image_);
        return false;
    }
    std::memset(IMGGetImageBuffer(image_), 0, static_cast<size_t>(size > 0 ? size : 1));
    backgroundIndex_ = 0;
    inkIndex_ = 1;
    return true;
}

// Converts the source in place until it is 8 bits with a palette, then makes the working image
// from a copy of that palette and the source's pixels. The order matters: the later steps read one
// byte per pixel and index the palette with it.
bool TTabletModel::BuildFromSource(IMGImage *source) {
    // A 24-bit source is brought to 8 bits first, so its colours fit a palette.
    if (IMGGetDepth(source) == 24 && IMGConvert24To8(source) != 0) return false;
    if (IMGGetDepth(source) == 1) {
        // Both colours are copied out here because a new palette replaces the old one below.
        // Without a usable palette, bit 0 is black and bit 1 is white.
        const bool hadPalette = IMGGetPaletteFlag(source) && IMGGetPalette(source) && IMGGetPaletteSize(source) >= 2;
        uint32_t c0 = 0, c1 = kWhite;
        if (hadPalette) {
            IMGPaletteNode *p = IMGGetPalette(source);
            c0 = rgb(p[0].red, p[0].green, p[0].blue);
            c1 = rgb(p[1].red, p[1].green, p[1].blue);
        }
        if (IMGUnpackBuffer(source) != 0) return false;
        IMGPaletteNode *palette = IMGNewPalette(256);
        if (!palette) return false;
        for (int i = 0; i < 256; ++i) set_entry(palette, i, 0);
        set_entry(palette, 0, c0);
        set_entry(palette, 1, c1);
        IMGSetPalette(source, palette);
        IMGSetPaletteFlag(source, 1);
        // The size becomes 256 although two entries are in use, so such a source takes the
        // full-palette branch below, where the unused entries are the first to be given away.
        IMGSetPaletteSize(source, 256);
    }
    // An 8-bit source without a palette is grey levels.
    if (!IMGGetPaletteFlag(source) || !IMGGetPalette(source) || IMGGetPaletteSize(source) <= 0) {
        IMGPaletteNode *palette = IMGNewPalette(256);
        if (!palette) return false;
        for (int i = 0; i < 256; ++i) set_entry(palette, i, rgb(i, i, i));
        IMGSetPalette(source, palette);
        IMGSetPaletteFlag(source, 1);
        IMGSetPaletteSize(source, 256);
    }
    image_ = IMGNewImage();
    if (!image_) return false;
    IMGSetWidth(image_, areaWidth_);
    IMGSetHeight(image_, areaHeight_);
    IMGSetDepth(image_, 8);
    if (mime_.empty()) mime_ = mime_of(IMGGetFileType(source));
    IMGSetFileType(image_, file_type_of(mime_));

    const int n = IMGGetPaletteSize(source);
    IMGPaletteNode *src = IMGGetPalette(source);
    // Counted before the palette is made, so nothing between making it and handing it
    // to the image can throw.
    std::vector<long> uses;
    // One counter for each value a pixel byte can have, even when the palette has 255 entries,
    // because the pixels index this directly.
    if (n >= 255) uses.assign(256, 0);
    IMGPaletteNode *palette = IMGNewPalette(256);
    if (!palette) {
        PWS_REPORTF(TE_ERRORINFO, 0, PWS_FN_TTabletInsertColour, PWS_MSG_TF_IMAGE_NOT_CREATED, "%s",
                    "InsertColourInTablet");
        return false;
    }
    for (int i = 0; i < 256; ++i) set_entry(palette, i, 0);
    for (int i = 0; i < n && i < 256; ++i) palette[i] = src[i];
    // Two free entries are needed: with n = 254 the background gets 254 and the ink 255, while n =
    // 255 would put the ink at 256, past the end.
    if (n < 255) {
        // Room in the palette: the background and the ink follow the source's colours.
        set_entry(palette, n, background_);
        set_entry(palette, n + 1, ink_);
        backgroundIndex_ = n;
        inkIndex_ = n + 1;
    } else {
        // A full palette: a colour missing from it takes the entry fewest pixels use.
        const uint8_t *pixels = IMGGetImageBuffer(source);
        const long count = static_cast<long>(IMGGetWidth(source)) * IMGGetHeight(source);
        for (long i = 0; pixels && i < count; ++i) ++uses[pixels[i]];
        // Returns the index of an entry that already has the colour, or overwrites the least used
        // one. For a black and white source that uses both and a red ink, entries 2 to 255 have no
        // pixels, so the ink lands on 2. Source pixels that used an overwritten entry change
        // colour with it.
        auto find = [&](uint32_t colour, int avoid) {
            for (int i = 0; i < 256; ++i)
                if (i != avoid && rgb(palette[i].red, palette[i].green, palette[i].blue) == colour) return i;
            int best = avoid == 0 ? 1 : 0;
            // The strict comparison keeps the lowest index among equally used entries.
            for (int i = 0; i < 256; ++i)
                if (i != avoid && uses[static_cast<size_t>(i)] < uses[static_cast<size_t>(best)]) best = i;
            set_entry(palette, best, colour);
            uses[static_cast<size_t>(best)] = 0x7FFFFFFF;  // taken
            return best;
        };
        inkIndex_ = find(ink_, -1);
        // The ink's index is passed as the one to avoid, so the background cannot overwrite it,
        // and the two get different indices even when their colours are equal.
        backgroundIndex_ = find(background_, inkIndex_);
    }
    if (IMGSetPalette(image_, palette) != 0) {
        PWS_REPORTF(TE_ERRORINFO, 0, PWS_FN_TTabletInsertColour, PWS_MSG_TF_IMAGE_NOT_CREATED, "%s",
                    "InsertColourInTablet");
        return false;
    }
    IMGSetPaletteFlag(image_, 1);
    IMGSetPaletteSize(image_, 256);

    const int32_t size = areaWidth_ * areaHeight_;
    if (IMGAllocImageBuffer(image_, size > 0 ? size : 1) != 0) {
        IMGFreeImage(&image_);
        return false;
    }
    uint8_t *out = IMGGetImageBuffer(image_);
    // Fills everything with the background first; where the source is smaller than the area, this
    // is what shows around it.
    std::memset(out, backgroundIndex_, static_cast<size_t>(size > 0 ? size : 1));
    // The source centred: the middle part of a larger one, a smaller one placed in the middle.
    const int sw = IMGGetWidth(source), sh = IMGGetHeight(source);
    const uint8_t *in = IMGGetImageBuffer(source);
    if (in) {
        // For each direction at most one of the two offsets is above zero: sx skips source
        // columns, dx leaves a margin. With an area 96 wide, a source of 101 gives sx = 3, and one
        // of 50 gives dx = 23. Odd remainders round up.
        const int sx = sw > areaWidth_ ? (sw - areaWidth_ + 1) / 2 : 0;
        const int dx = sw < areaWidth_ ? (areaWidth_ - sw + 1) / 2 : 0;
        const int sy = sh > areaHeight_ ? (sh - areaHeight_ + 1) / 2 : 0;
        const int dy = sh < areaHeight_ ? (areaHeight_ - sh + 1) / 2 : 0;
        // The copied size is limited by what is left of both the source and the area after the
        // offsets, so a row copy stays within both buffers.
        const int w = std::min(sw - sx, areaWidth_ - dx), h = std::min(sh - sy, areaHeight_ - dy);
        for (int y = 0; y < h; ++y)
            std::memcpy(out + static_cast<size_t>(y + dy) * areaWidth_ + dx, in + static_cast<size_t>(y + sy) * sw + sx,
                        static_cast<size_t>(std::max(0, w)));
    }
    return true;
}

// Both ends are excluded: with a width of 100 and a border, x runs from 3 to 97. A point that
// Cross puts on the edge itself therefore does not count as inside.
bool TTabletModel::Inside(int x, int y) const {
    const int inset = borderWidth_ + 1;
    return inset < x && x < width_ - inset && inset < y && y < height_ - inset;
}

TPoint TTabletModel::Cross(TPoint out, TPoint in) const {
    // The point where the segment from out to in crosses the edge of the drawing area.
    const int inset = borderWidth_ + 1;
    const int left = inset, right = width_ - inset, top = inset, bottom = height_ - inset;
    int dx = in.x - out.x, dy = in.y - out.y;
    // Avoids a division by zero for vertical and horizontal segments.
    if (dx == 0) dx = 1;
    if (dy == 0) dy = 1;
    TPoint e = out;
    // Finds where the segment meets the left or right edge. With the left edge at 2, going from
    // (-8, 40) to (12, 60) covers 10 of 20 columns, so y is 40 + 10 = 50.
    if (out.x <= left || out.x >= right) {
        const int edge = out.x <= left ? left : right;
        e.x = edge;
        e.y = static_cast<int>(out.y + static_cast<double>(edge - out.x) * dy / dx);
    }
    if (out.y <= top || out.y >= bottom) {
        const int edge = out.y <= top ? top : bottom;
        e.y = edge;
        e.x = static_cast<int>(out.x + static_cast<double>(edge - out.y) * dx / dy);
    }
    return e;
}

// A press while a stroke is already under way is taken but changes nothing. The ink counts as
// changed from the press itself, so a single click without movement is enough.
bool TTabletModel::LeftDown(int x, int y, bool allowed) {
    if (!allowed || status_ != 0) return false;
    if (!drawing_) {
        last_ = TPoint{x, y};
        drawing_ = true;
        inkChanged_ = true;
        points_.push_back(TPoint{x, y});
        // Runs the press through the move rules with last_ at the same place: inside the area it
        // adds the point a second time, outside it adds nothing.
        MouseMove(x, y);
    }
    return true;
}

// Chooses what to store by whether the old and the new position are inside. Entering adds the
// crossing point and then the position; leaving adds the crossing point and an end mark, so the
// next entry starts a separate piece.
void TTabletModel::MouseMove(int x, int y) {
    if (!drawing_) return;
    const TPoint p{x, y}, l = last_;
    const bool pin = Inside(p.x, p.y), lin = Inside(l.x, l.y);
    if (pin && lin) {
        points_.push_back(p);
    } else if (pin) {
        points_.push_back(Cross(l, p));
        points_.push_back(p);
    } else if (lin) {
        points_.push_back(Cross(p, l));
        points_.push_back(TPoint{-1, -1});
    }
    // Updated even when both positions are outside and nothing is stored, so a later entry is cut
    // from the latest outside position and not from where the pointer left.
    last_ = p;
}

void TTabletModel::LeftUp() {
    if (!drawing_) return;
    drawing_ = false;
    // A stroke that ended outside already has its end mark; a second one does no harm, since
    // StrokesInto merely starts afresh again.
    points_.push_back(TPoint{-1, -1});
}

// Clears the stored points and leaves image_ as it is, so strokes that WriteImage has already
// drawn into it remain. A stroke in progress goes on from last_.
void TTabletModel::Erase() {
    points_.clear();
    inkChanged_ = false;
}

// Writes the palette index into a caller's buffer, which must hold areaWidth_ times areaHeight_
// bytes in rows. Both Composite and WriteImage draw through here, so the screen and the written
// image agree.
void TTabletModel::StrokesInto(std::vector<uint8_t> &pixels, int index) const {
    // Control coordinates to the image's: the image starts at the border.
    auto plot = [&](int cx, int cy) {
        for (int oy = 0; oy < kPenWidth; ++oy)
            for (int ox = 0; ox < kPenWidth; ++ox) {
                // The pen covers the centre pixel and the one before it in each direction: cx = 50
                // with a border of 1 gives ix 48 and 49.
                const int ix = cx - borderWidth_ + ox - kPenWidth / 2, iy = cy - borderWidth_ + oy - kPenWidth / 2;
                // Ink stays inside the drawing area.
                if (!Inside(ix + borderWidth_, iy + borderWidth_) && !(Inside(cx, cy))) continue;
                // This check protects the buffer; the one above lets a pixel through when the
                // pen's centre is inside, even if the pixel is not.
                if (ix < 0 || iy < 0 || ix >= areaWidth_ || iy >= areaHeight_) continue;
                pixels[static_cast<size_t>(iy) * areaWidth_ + ix] = static_cast<uint8_t>(index);
            }
    };
    bool start = true;
    TPoint prev{};
    for (const TPoint &p : points_) {
        if (p.x < 0 || p.y < 0) {
            start = true;
            continue;
        }
        if (start) {
            plot(p.x, p.y);
            start = false;
        } else {
            for (const TPoint &q : LinePoints(prev.x, prev.y, p.x, p.y)) plot(q.x, q.y);
            // The end point is plotted on its own, so it is inked whether or not LinePoints
            // includes it.
            plot(p.x, p.y);
        }
        prev = p;
    }
}

// Draws on a copy of the pixels, so the working image keeps its state however often the control
// repaints. The result is empty when there is no image or no area.
std::vector<uint32_t> TTabletModel::Composite(bool withStrokes) const {
    std::vector<uint32_t> out;
    if (!image_ || areaWidth_ <= 0 || areaHeight_ <= 0) return out;
    const uint8_t *pixels = IMGGetImageBuffer(image_);
    std::vector<uint8_t> indices(pixels, pixels + static_cast<size_t>(areaWidth_) * areaHeight_);
    if (withStrokes) StrokesInto(indices, inkIndex_);
    out.reserve(indices.size());
    for (uint8_t i : indices) out.push_back(PaletteColour(i));
    return out;
}

// From here on the strokes are part of the working image. The points are kept, and writing again
// draws the same pixels once more with the same result.
int TTabletModel::WriteImage(std::vector<uint8_t> *data) {
    if (!image_ || status_ != 0 || areaWidth_ <= 0 || areaHeight_ <= 0) return -1;
    uint8_t *pixels = IMGGetImageBuffer(image_);
    std::vector<uint8_t> indices(pixels, pixels + static_cast<size_t>(areaWidth_) * areaHeight_);
    // The strokes go into a copy first, so an exception while drawing leaves the image untouched.
    StrokesInto(indices, inkIndex_);
    std::memcpy(pixels, indices.data(), indices.size());
    uint8_t *buffer = nullptr;
    int32_t length = 0;
    const int16_t status = IMGWriteToMem(image_, mime_.c_str(), &buffer, &length);
    // On a failed write the caller's data keeps its old contents; the encoder's buffer is released
    // here either way.
    if (status == 0 && buffer && data) data->assign(buffer, buffer + length);
    cp_free(buffer);
    return status;
}

}  // namespace tessform
