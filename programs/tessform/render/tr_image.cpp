// Images that buttons and labels show: one decoded image per data item, shared by every
// item that shows it, and the bottom-up bitmap made from it with its fitting into a
// rectangle.  An image larger than the preferences allow (per image, or with the
// form's images before it) is not decoded.
#include "tessform/render/tr_image.h"

#include <cstring>
#include <new>

#include "pws_stubs.h"
#include "tessform/render/tr_codes.h"

namespace tessform {

TBMP::TBMP(IMGImage *image) {
    if (!image) {
        error_ = 8;
        return;
    }
    width_ = IMGGetWidth(image);
    height_ = IMGGetHeight(image);
    const int depth = IMGGetDepth(image);
    int rowBytes;
    if (depth == 1) {
        bitCount_ = 1;
        rowBytes = (width_ + 7) / 8;
    } else if (depth == 24) {
        bitCount_ = 24;
        rowBytes = width_ * 3;
    } else {
        bitCount_ = 8;
        rowBytes = width_;
    }
    if (width_ < 0 || height_ < 0) {
        error_ = 8;
        return;
    }
    try {
        if (bitCount_ != 24) {
            const int paletteSize = IMGGetPaletteFlag(image) ? IMGGetPaletteSize(image) : 0;
            IMGPaletteNode *palette = IMGGetPalette(image);
            if (paletteSize > 0 && palette) {
                for (int i = 0; i < paletteSize && i < 256; ++i)
                    colors_.push_back(uint32_t(palette[i].red) << 16 | uint32_t(palette[i].green) << 8 |
                                      palette[i].blue);
            } else if (bitCount_ == 8) {
                for (uint32_t i = 0; i < 256; ++i) colors_.push_back(i << 16 | i << 8 | i);  // grey ramp
            } else {
                colors_.push_back(0xFFFFFFu);  // 0 bits white,
                colors_.push_back(0x000000u);  // 1 bits black
            }
        }
        stride_ = (rowBytes + 3) & ~3;
        bits_.assign(static_cast<size_t>(stride_) * static_cast<size_t>(height_), 0);
    } catch (const std::bad_alloc &) {
        error_ = 8;
        return;
    }
    const uint8_t *pixels = IMGGetImageBuffer(image);
    if (!pixels) return;
    for (int row = 0; row < height_; ++row)
        std::memcpy(&bits_[static_cast<size_t>(height_ - 1 - row) * stride_],
                    pixels + static_cast<size_t>(row) * static_cast<size_t>(rowBytes), static_cast<size_t>(rowBytes));
}

uint32_t TBMP::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || bits_.empty()) return 0;
    const uint8_t *row = &bits_[static_cast<size_t>(height_ - 1 - y) * stride_];
    uint32_t rgb;  // 0x00RRGGBB as the table keeps it
    if (bitCount_ == 24) {
        const uint8_t *p = row + x * 3;
        return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
    }
    const unsigned index = bitCount_ == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1u : row[x];
    if (index >= colors_.size()) return 0;
    rgb = colors_[index];
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

void TBMP::Fit(int *x, int *y, int *width, int *height, FitMode mode, int imageWidth, int imageHeight) {
    switch (mode) {
    case kFitClip:
        if (*width > imageWidth) {
            *x += (*width - imageWidth) >> 1;
            *width = imageWidth;
        }
        if (*height > imageHeight) {
            *y += (*height - imageHeight) >> 1;
            *height = imageHeight;
        }
        break;
    case kFitScale: {
        if (*width == imageWidth && *height == imageHeight) break;
        // An empty destination or image has no ratio: it is left as it is.
        if (*width <= 0 || *height <= 0 || imageWidth <= 0 || imageHeight <= 0) break;
        const double rw = double(imageWidth) / *width;
        const double rh = double(imageHeight) / *height;
        if (rw >= rh) {
            const int h = static_cast<int>(imageHeight / rw);
            *y += (*height - h) >> 1;
            *height = h;
        } else {
            const int w = static_cast<int>(imageWidth / rh);
            *x += (*width - w) >> 1;
            *width = w;
        }
        break;
    }
    case kFitResize:
        break;
    }
}

namespace {

uint32_t be16(const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t *p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le16(const uint8_t *p) { return uint32_t(p[1]) << 8 | p[0]; }
uint32_t le32(const uint8_t *p) { return le16(p + 2) << 16 | le16(p); }

// The frame size of a JPEG: the first start-of-frame marker's lines and samples, found
// as the decoder finds it: bytes between segments that start no marker (anything but
// 0xFF, and 0xFF followed by 0) are passed over, as the decoder passes over them with
// only a warning.
bool jpeg_size(const uint8_t *b, int64_t n, int64_t *w, int64_t *h) {
    int64_t at = 2;
    while (at + 4 <= n) {
        if (b[at] != 0xFF) {
            ++at;
            continue;
        }
        const uint8_t marker = b[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x00) {
            at += 2;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        const int64_t length = be16(b + at + 2);
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > n) return false;
            *h = be16(b + at + 5);
            *w = be16(b + at + 7);
            return true;
        }
        if (length < 2) return false;
        at += 2 + length;
    }
    return false;
}

}  // namespace

bool ImageHeaderSize(const void *bytes, int32_t size, int64_t *width, int64_t *height) {
    const auto *b = static_cast<const uint8_t *>(bytes);
    if (!b || size <= 0) return false;
    const int64_t n = size;
    if (n >= 24 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) {
        *width = be32(b + 16);
        *height = be32(b + 20);
        return true;
    }
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) return jpeg_size(b, n, width, height);
    if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
        const uint32_t header = le32(b + 14);
        if (header == 12) {
            *width = le16(b + 18);
            *height = le16(b + 20);
        } else {
            *width = int32_t(le32(b + 18));
            *height = int32_t(le32(b + 22));
        }
        if (*width < 0) *width = -*width;
        if (*height < 0) *height = -*height;
        return true;
    }
    if (n >= 12 && be32(b) == 0x59A66A95u) {
        *width = be32(b + 4);
        *height = be32(b + 8);
        return true;
    }
    if (n >= 10 && (std::memcmp(b, "GIF87a", 6) == 0 || std::memcmp(b, "GIF89a", 6) == 0)) {
        *width = le16(b + 6);
        *height = le16(b + 8);
        return true;
    }
    return false;
}

bool AdmitImage(const void *bytes, int32_t size, const TImageLimits &limits, int64_t *formPixels) {
    int64_t w = 0, h = 0;
    // Bytes whose size cannot be read are not decoded: the budget could not count them,
    // and a decoder more lenient than the header reading would take whatever they declare.
    if (!ImageHeaderSize(bytes, size, &w, &h)) return false;
    // Checked by division first: two sides of 32 bits could overflow even 64.
    if (w < 0 || h < 0 || (w > 0 && h > limits.perImage / w)) return false;
    const int64_t pixels = w * h;
    if (formPixels) {
        if (pixels > limits.perForm - *formPixels) return false;
        *formPixels += pixels;
    }
    return true;
}

TImageObject::TImageObject(PWSObject *mimedataNode, const TGamma &gamma, const TImageLimits &limits,
                           int64_t *formPixels) {
    PWSObject *item = mimedataNode ? UFLGetParent(mimedataNode) : nullptr;
    if (!item) return;
    void *bytes = nullptr;
    int32_t size = 0;
    if (UFLGetBinMemLiteralByRef(item, "mimedata", 0, &bytes, &size) != 0 || !bytes || size <= 0)
        return;
    // Bytes that declare no size are data that make no image (the caller reports it);
    // too many pixels: not decoded, and shown as an image that is not there.
    int64_t w = 0, h = 0;
    hadData_ = true;
    if (!ImageHeaderSize(bytes, size, &w, &h)) return;
    hadData_ = false;
    if (!AdmitImage(bytes, size, limits, formPixels)) return;
    hadData_ = true;
    image_ = IMGNewImage();
    if (!image_) return;
    if (IMGReadFromMem(image_, bytes, size) != 0) return;
    if (IMGGammaCorrect(image_, gamma.red, gamma.green, gamma.blue) != 0) return;
    bitmap_ = new (std::nothrow) TBMP(image_);
    if (!bitmap_ || bitmap_->error() != 0) return;
    width_ = IMGGetWidth(image_);
    height_ = IMGGetHeight(image_);
    invalid_ = 0;
}

TImageObject::~TImageObject() {
    if (image_) IMGFreeImage(&image_);
    delete bitmap_;
}

void TImageObject::FreePixels() {
    if (image_) IMGFreeImageBuffer(image_);
}

int TImageObject::PaletteSize() const {
    if (!image_) return 0;
    const int size = IMGGetPaletteSize(image_);
    return size > 0 ? size : 0;
}

uint32_t TImageObject::PaletteColour(int index) const {
    if (!image_ || index < 0 || index >= PaletteSize()) return 0;
    IMGPaletteNode *palette = IMGGetPalette(image_);
    if (!palette) return 0;
    return uint32_t(palette[index].red) | uint32_t(palette[index].green) << 8 | uint32_t(palette[index].blue) << 16;
}

}  // namespace tessform
