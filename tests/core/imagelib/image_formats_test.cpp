// Reading and writing real files: images made by Pillow are read with the right
// size, depth and pixels; what we write Pillow reads back with the same pixels;
// BMP and Sun raster survive a write and read byte for byte; unsupported,
// truncated and hostile files are refused with their messages.
#include <cstdlib>
#include <cstring>
#include <thread>

#include "../../support/pws_test_jpeg.h"
#include "../../support/pws_test_records.h"
#include "imagelib/img_internal.h"
#include "pws_core_start.h"
#include "pwx_registry.h"
#include "img_test_support.h"

using namespace imgtest;

namespace {

class ImageFiles : public ::testing::Test {
protected:
    static TempDir *dir;
    static void SetUpTestSuite() {
        // Files are read through the data-pool manager, which the registry holds.
        ASSERT_EQ(PWXInitialize(), 0);
        ASSERT_EQ(DPInitialize(), 0);
        dir = new TempDir;
        ASSERT_FALSE(pillowPython().empty()) << "Python with Pillow (python3-pil) is needed for these tests";
        ASSERT_TRUE(runScript({"make", dir->path()}));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
        PWXShutdown();
    }
    void SetUp() override { TEClearError(theGlobalSystem); }

    static std::string file(const std::string &name) { return dir->file(name); }

    static Pixels pillow(const std::string &name) {
        Pixels p;
        EXPECT_TRUE(readPpm(file(name), p)) << name;
        return p;
    }

    // What Pillow makes of bytes we wrote.
    static Pixels pillowReads(const Bytes &data, const std::string &name) {
        writeFile(file(name), data);
        Pixels p;
        EXPECT_TRUE(runScript({"decode", file(name), file(name + ".ppm")}));
        EXPECT_TRUE(readPpm(file(name + ".ppm"), p)) << name;
        return p;
    }

    static Bytes encode(IMGImage *image, const char *mime) {
        Encoded out;
        EXPECT_EQ(IMGWriteToMem(image, mime, &out.data, &out.length), 0) << mime;
        return out.bytes();
    }
};
TempDir *ImageFiles::dir = nullptr;

// JPEG pictures (and their quantisation to 256 colours with dithering) may differ
// by this much on average and at most in one channel of one pixel.
constexpr double kJpegMean = 8.0;
constexpr int kJpegMost = 160;

// Largest per-channel difference and mean difference of two pictures.
void compareLoosely(const Pixels &a, const Pixels &b, double meanLimit, int maxLimit) {
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    long sum = 0;
    int most = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        int d = std::abs(int(a.rgb[i]) - int(b.rgb[i]));
        sum += d;
        most = std::max(most, d);
    }
    EXPECT_LE(double(sum) / double(a.rgb.size()), meanLimit);
    EXPECT_LE(most, maxLimit);
}

void expectSamePixels(const Pixels &a, const Pixels &b, const std::string &what) {
    EXPECT_EQ(a.width, b.width) << what;
    EXPECT_EQ(a.height, b.height) << what;
    EXPECT_TRUE(a.rgb == b.rgb) << what << ": pixels differ";
}

}  // namespace

TEST_F(ImageFiles, ReadsWhatPillowWrote) {
    struct Case {
        const char *name;
        int depth;
        int paletteSize;  // -1: no palette
        const char *type;
    };
    const Case cases[] = {
        {"bmp1", 1, 2, "BMP"},          {"bmp4", 8, 16, "BMP"},
        {"bmp8", 8, 256, "BMP"},        {"bmp24", 24, -1, "BMP"},
        {"png_grey1", 1, 2, "PNG"},     {"png_grey2", 8, 4, "PNG"},
        {"png_grey8", 8, 256, "PNG"},   {"png_greyalpha", 8, 256, "PNG"},
        {"png_palette4", 8, 16, "PNG"}, {"png_palette8", 8, 256, "PNG"},
        {"png_rgb", 24, -1, "PNG"},     {"png_rgba", 24, -1, "PNG"},
        {"png_rgb16", 24, -1, "PNG"},   {"png_interlaced", 24, -1, "PNG"},
        {"png_interlaced_palette2", 8, 4, "PNG"},
    };
    for (const Case &c : cases) {
        const std::string name = std::string(c.name) + (c.type[0] == 'B' ? ".bmp" : ".png");
        Image image;
        ASSERT_EQ(IMGReadFromFile(image.p, file(name).c_str()), 0) << name;
        EXPECT_EQ(IMGGetWidth(image.p), 37) << name;
        EXPECT_EQ(IMGGetHeight(image.p), 23) << name;
        EXPECT_EQ(IMGGetDepth(image.p), c.depth) << name;
        EXPECT_STREQ(IMGGetFileType(image.p), c.type) << name;
        EXPECT_EQ(IMGGetPaletteFlag(image.p), c.paletteSize < 0 ? 0 : 1) << name;
        if (c.paletteSize >= 0) {
            EXPECT_EQ(IMGGetPaletteSize(image.p), c.paletteSize) << name;
        }
        expectSamePixels(recordPixels(image.p), pillow(std::string(c.name) + ".ppm"), name);

        // The same bytes from memory give the same image.
        Bytes data = readFile(file(name));
        Image fromMemory;
        ASSERT_EQ(IMGReadFromMem(fromMemory.p, data.data(), int32_t(data.size())), 0) << name;
        expectSamePixels(recordPixels(fromMemory.p), recordPixels(image.p), name + " from memory");
    }
    EXPECT_EQ(pendingMessage(), 0u);
}

TEST_F(ImageFiles, ReadsJpegAsPaletteImage) {
    for (const char *name : {"jpeg_rgb", "jpeg_grey"}) {
        Image image;
        ASSERT_EQ(IMGReadFromFile(image.p, file(std::string(name) + ".jpg").c_str()), 0) << name;
        EXPECT_EQ(IMGGetWidth(image.p), 37);
        EXPECT_EQ(IMGGetHeight(image.p), 23);
        EXPECT_EQ(IMGGetDepth(image.p), 8);
        EXPECT_EQ(IMGGetPaletteFlag(image.p), 1);
        EXPECT_GT(IMGGetPaletteSize(image.p), 1);
        EXPECT_LE(IMGGetPaletteSize(image.p), 256);
        EXPECT_STREQ(IMGGetFileType(image.p), "JPEG");
        // Quantised to at most 256 colours with dithering: close, not equal.
        compareLoosely(recordPixels(image.p), pillow(std::string(name) + ".ppm"), kJpegMean, kJpegMost);
    }
}

TEST_F(ImageFiles, PillowReadsWhatWeWrite) {
    for (const char *name : {"bmp1.bmp", "bmp4.bmp", "bmp8.bmp", "bmp24.bmp", "png_grey8.png", "png_rgb.png"}) {
        Image image;
        ASSERT_EQ(IMGReadFromFile(image.p, file(name).c_str()), 0) << name;
        const Pixels ours = recordPixels(image.p);
        expectSamePixels(pillowReads(encode(image.p, "image/png"), std::string(name) + ".out.png"), ours,
                         std::string(name) + " as PNG");
        expectSamePixels(pillowReads(encode(image.p, "image/bmp"), std::string(name) + ".out.bmp"), ours,
                         std::string(name) + " as BMP");
        // Pillow cannot load a 1-bit Sun raster file that carries a colour map.
        if (IMGGetDepth(image.p) != 1)
            expectSamePixels(pillowReads(encode(image.p, "image/rast"), std::string(name) + ".out.ras"), ours,
                             std::string(name) + " as Sun raster");
    }
    // JPEG loses detail: compared on the continuous-tone pictures only.
    for (const char *name : {"bmp24.bmp", "png_rgb.png", "png_grey8.png"}) {
        Image image;
        ASSERT_EQ(IMGReadFromFile(image.p, file(name).c_str()), 0) << name;
        compareLoosely(pillowReads(encode(image.p, "image/jpeg"), std::string(name) + ".out.jpg"),
                       recordPixels(image.p), kJpegMean, kJpegMost);
    }
}

TEST_F(ImageFiles, BmpAndSunRasterRoundTripByteForByte) {
    for (const char *name : {"bmp1.bmp", "bmp4.bmp", "bmp8.bmp", "bmp24.bmp", "png_palette8.png", "png_rgb.png"}) {
        for (const char *mime : {"image/bmp", "image/rast"}) {
            Image image;
            ASSERT_EQ(IMGReadFromFile(image.p, file(name).c_str()), 0) << name;
            const Bytes first = encode(image.p, mime);
            Image again;
            ASSERT_EQ(IMGReadFromMem(again.p, first.data(), int32_t(first.size())), 0) << name << " " << mime;
            EXPECT_EQ(IMGGetDepth(again.p), IMGGetDepth(image.p));
            expectSamePixels(recordPixels(again.p), recordPixels(image.p), std::string(name) + " " + mime);
            EXPECT_TRUE(encode(again.p, mime) == first) << name << " " << mime << ": second write differs";
        }
    }
}

TEST_F(ImageFiles, PngAndJpegKeepColoursThroughOurOwnReadAndWrite) {
    // Red and blue must not trade places, whichever formats an image passes through.
    Image image;
    ASSERT_EQ(IMGReadFromFile(image.p, file("bmp24.bmp").c_str()), 0);
    const Pixels original = recordPixels(image.p);
    Bytes png = encode(image.p, "image/png");
    Image fromPng;
    ASSERT_EQ(IMGReadFromMem(fromPng.p, png.data(), int32_t(png.size())), 0);
    expectSamePixels(recordPixels(fromPng.p), original, "BMP -> PNG -> record");
    Bytes srf = encode(fromPng.p, "image/rast");
    Image fromSrf;
    ASSERT_EQ(IMGReadFromMem(fromSrf.p, srf.data(), int32_t(srf.size())), 0);
    expectSamePixels(recordPixels(fromSrf.p), original, "PNG -> Sun raster -> record");
    Bytes jpeg = encode(fromSrf.p, "image/jpeg");
    Image fromJpeg;
    ASSERT_EQ(IMGReadFromMem(fromJpeg.p, jpeg.data(), int32_t(jpeg.size())), 0);
    compareLoosely(recordPixels(fromJpeg.p), original, kJpegMean, kJpegMost);
}

TEST_F(ImageFiles, RefusesOtherFormatsWithTheirMessages) {
    struct Case {
        const char *name;
        uint32_t message;
    };
    for (const Case &c : {Case{"refused.gif", 2937}, Case{"refused.tif", 2939}}) {
        TEClearError(theGlobalSystem);
        Image image;
        EXPECT_EQ(IMGReadFromFile(image.p, file(c.name).c_str()), -1) << c.name;
        EXPECT_EQ(pendingMessage(), c.message) << c.name;
    }
    // A JPEG that is not JFIF (an Exif marker) is not recognised.
    Bytes jpeg = readFile(file("jpeg_rgb.jpg"));
    jpeg[3] = 0xE1;
    Image exif;
    EXPECT_EQ(IMGReadFromMem(exif.p, jpeg.data(), int32_t(jpeg.size())), -1);
    EXPECT_EQ(pendingMessage(), 2941u);
    // Three bytes are no image, and nothing is said about it.
    TEClearError(theGlobalSystem);
    Image tiny;
    EXPECT_EQ(IMGReadFromMem(tiny.p, "BM\0", 3), -1);
    EXPECT_EQ(pendingMessage(), 0u);
    // A file that is not there.
    Image missing;
    EXPECT_EQ(IMGReadFromFile(missing.p, file("no-such-file.png").c_str()), -1);
    EXPECT_EQ(pendingMessage(), 115u);
    // A folder is read through a file pool like any path, and refused with its reasons.
    TEClearError(theGlobalSystem);
    Image folder;
    EXPECT_EQ(IMGReadFromFile(folder.p, dir->path().c_str()), -1);
    EXPECT_EQ(pendingMessage(), 115u);
    EXPECT_EQ(pwstest::last_record(TE_ERRORINFO).message, 118u);
    EXPECT_EQ(pwstest::last_record(TE_ERRORINFO).location, 2900u);
}

TEST_F(ImageFiles, TruncatedFilesFail) {
    Bytes jpeg = readFile(file("jpeg_rgb.jpg"));
    jpeg.resize(jpeg.size() / 2);
    Image image;
    EXPECT_EQ(IMGReadFromMem(image.p, jpeg.data(), int32_t(jpeg.size())), -1);
    EXPECT_EQ(pendingMessage(), 2950u);
    // The library's own message comes first.
    char *stack = TEGetErrorStack(theGlobalSystem);
    ASSERT_NE(stack, nullptr);
    const std::string history(stack);
    cp_free(stack);
    const size_t eof = history.find("Message=6951");
    EXPECT_NE(eof, std::string::npos) << history;
    EXPECT_NE(history.find("Message=2950", eof), std::string::npos) << history;

    // A PNG cut short fails without a record of its own.
    TEClearError(theGlobalSystem);
    Bytes png = readFile(file("png_rgb.png"));
    png.resize(png.size() - 40);
    Image pngImage;
    EXPECT_EQ(IMGReadFromMem(pngImage.p, png.data(), int32_t(png.size())), -1);
    EXPECT_EQ(pendingMessage(), 0u);

    // BMP and Sun raster rows cut short.
    for (const char *name : {"bmp24.bmp", "bmp4.bmp"}) {
        TEClearError(theGlobalSystem);
        Bytes bmp = readFile(file(name));
        bmp.resize(bmp.size() - 5);
        Image bmpImage;
        EXPECT_EQ(IMGReadFromMem(bmpImage.p, bmp.data(), int32_t(bmp.size())), -1) << name;
        EXPECT_EQ(pendingMessage(), 2950u) << name;
    }
}

TEST_F(ImageFiles, RefusesPaletteIndexesOutsideThePalette) {
    Image image;
    EXPECT_EQ(IMGReadFromFile(image.p, file("bad_index.png").c_str()), -1);
    EXPECT_EQ(pendingMessage(), 2950u);
}

TEST_F(ImageFiles, JpegCodingRunsOnSeveralThreadsAtOnce) {
    Bytes jpeg = readFile(file("jpeg_rgb.jpg"));
    Image reference;
    ASSERT_EQ(IMGReadFromMem(reference.p, jpeg.data(), int32_t(jpeg.size())), 0);
    const Pixels expected = recordPixels(reference.p);
    const Bytes expectedOut = encode(reference.p, "image/jpeg");
    std::vector<int> ok(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            bool good = true;
            for (int round = 0; round < 5 && good; ++round) {
                IMGImage *image = IMGNewImage();
                good = IMGReadFromMem(image, jpeg.data(), int32_t(jpeg.size())) == 0 &&
                       recordPixels(image).rgb == expected.rgb;
                uint8_t *data = nullptr;
                int32_t length = 0;
                good = good && IMGWriteToMem(image, "image/jpeg", &data, &length) == 0 &&
                       Bytes(data, data + length) == expectedOut;
                cp_free(data);
                IMGFreeImage(&image);
            }
            ok[size_t(t)] = good;
        });
    }
    for (auto &t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_TRUE(ok[size_t(t)]) << "thread " << t;
}

// The decoder keeps a progressive file's coefficients in whole-image virtual arrays;
// the same coefficients sent in one scan must give the same picture.
TEST_F(ImageFiles, AProgressiveJpegDecodesToTheSamePictureAsItsBaselineTwin) {
    const Bytes baseline = pwstest::make_jpeg(45, 29, false), progressive = pwstest::make_jpeg(45, 29, true);
    ASSERT_NE(baseline, progressive);
    Image one, two;
    ASSERT_EQ(IMGReadFromMem(one.p, baseline.data(), int32_t(baseline.size())), 0);
    ASSERT_EQ(IMGReadFromMem(two.p, progressive.data(), int32_t(progressive.size())), 0);
    const Pixels a = recordPixels(one.p), b = recordPixels(two.p);
    EXPECT_EQ(b.width, 45);
    EXPECT_EQ(b.height, 29);
    EXPECT_EQ(a.rgb, b.rgb);
    EXPECT_EQ(pendingMessage(), 0u);
}

// The size a JPEG file's frame header declares, set in place.
void setJpegSize(Bytes &jpeg, uint16_t width, uint16_t height) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] != 0xFF || (jpeg[i + 1] != 0xC0 && jpeg[i + 1] != 0xC2)) continue;
        jpeg[i + 5] = uint8_t(height >> 8), jpeg[i + 6] = uint8_t(height);
        jpeg[i + 7] = uint8_t(width >> 8), jpeg[i + 8] = uint8_t(width);
        return;
    }
    FAIL() << "no frame header";
}

// A small file that declares a large picture is refused before it is decoded: the
// library would fill what the file lacks and spend seconds and hundreds of megabytes
// on it.  Real files as dense as any picture can be (blank, with tables made for
// them) still read.
TEST_F(ImageFiles, RefusesAJpegThatDeclaresMoreThanItsFileHolds) {
    for (bool progressive : {false, true}) {
        Bytes jpeg = pwstest::make_jpeg(16, 16, progressive);
        setJpegSize(jpeg, 4096, 4096);
        TEClearError(theGlobalSystem);
        Image image;
        EXPECT_EQ(IMGReadFromMem(image.p, jpeg.data(), int32_t(jpeg.size())), -1) << progressive;
        EXPECT_EQ(pendingMessage(), 2950u);
        char *stack = TEGetErrorStack(theGlobalSystem);
        ASSERT_NE(stack, nullptr);
        const std::string history(stack);
        cp_free(stack);
        EXPECT_NE(history.find("4096 x 4096 pixels in a file of " + std::to_string(jpeg.size()) + " bytes"),
                  std::string::npos)
            << history;
    }

    struct Case {
        const char *what;
        pwstest::JpegMade how;
    };
    pwstest::JpegMade grey, greyOptimized, greyProgressive, colourProgressive;
    grey.grey = greyOptimized.grey = greyProgressive.grey = true;
    grey.blank = greyOptimized.blank = greyProgressive.blank = colourProgressive.blank = true;
    greyOptimized.optimized = true;
    greyProgressive.progressive = colourProgressive.progressive = true;
    for (const Case &c : {Case{"grey", grey}, Case{"grey, optimized tables", greyOptimized},
                          Case{"grey, progressive", greyProgressive}, Case{"colour, progressive", colourProgressive}}) {
        const Bytes jpeg = pwstest::make_jpeg(2048, 1024, c.how);
        TEClearError(theGlobalSystem);
        Image image;
        ASSERT_EQ(IMGReadFromMem(image.p, jpeg.data(), int32_t(jpeg.size())), 0) << c.what << ", " << jpeg.size();
        EXPECT_EQ(IMGGetWidth(image.p), 2048) << c.what;
        EXPECT_EQ(IMGGetHeight(image.p), 1024) << c.what;
    }
}

// Where a JPEG file's scans lie: each from its SOS marker to the marker after its data.
std::vector<std::pair<size_t, size_t>> jpegScans(const Bytes &jpeg) {
    std::vector<std::pair<size_t, size_t>> scans;
    for (size_t at = 2; at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xD9;) {
        size_t end = at + 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
        if (jpeg[at + 1] == 0xDA) {
            // Entropy-coded data ends at a marker that is neither a stuffed zero nor a restart.
            while (end + 1 < jpeg.size() &&
                   !(jpeg[end] == 0xFF && jpeg[end + 1] != 0 && (jpeg[end + 1] & 0xF8) != 0xD0))
                ++end;
            scans.emplace_back(at, end);
        }
        at = end;
    }
    return scans;
}

// A copy of jpeg with its last scan written times more times behind it.
Bytes repeatLastScan(const Bytes &jpeg, int times) {
    const auto scans = jpegScans(jpeg);
    EXPECT_FALSE(scans.empty());
    if (scans.empty()) return jpeg;
    const auto last = scans.back();
    Bytes out(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(last.second));
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(last.first), jpeg.begin() + std::ptrdiff_t(last.second));
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(last.second), jpeg.end());
    return out;
}

// A progressive file whose scans each pass over the picture again without adding to it
// is refused: a scan repeating refinements already made at once, a scan of a few bytes
// repeated past the most a file may hold.  The files as they were made still read.
TEST_F(ImageFiles, RefusesAJpegWhoseScansGoOverThePictureAgain) {
    pwstest::JpegMade simple, two;
    simple.progressive = two.progressive = two.twoScans = true;
    const Bytes refined = pwstest::make_jpeg(64, 48, simple), plain = pwstest::make_jpeg(64, 48, two);
    ASSERT_EQ(jpegScans(refined).size(), 10u);
    ASSERT_EQ(jpegScans(plain).size(), 6u);
    struct Case {
        const char *what;
        Bytes jpeg;
        int result;
        const char *said;
    };
    const Case cases[] = {
        {"ten scans of refinements", refined, 0, ""},
        {"the last refinement twice", repeatLastScan(refined, 1), -1, "Inconsistent progression sequence"},
        {"two scans a component", plain, 0, ""},
        {"256 scans in all", repeatLastScan(plain, 250), 0, ""},
        {"257 scans in all", repeatLastScan(plain, 251), -1, "a JPEG file of more than 256 scans"},
    };
    for (const Case &c : cases) {
        TEClearError(theGlobalSystem);
        Image image;
        EXPECT_EQ(IMGReadFromMem(image.p, c.jpeg.data(), int32_t(c.jpeg.size())), c.result) << c.what;
        if (c.result == 0) {
            EXPECT_EQ(IMGGetWidth(image.p), 64) << c.what;
            continue;
        }
        EXPECT_EQ(pendingMessage(), 2950u) << c.what;
        char *stack = TEGetErrorStack(theGlobalSystem);
        ASSERT_NE(stack, nullptr);
        const std::string history(stack);
        cp_free(stack);
        EXPECT_NE(history.find(c.said), std::string::npos) << c.what << ": " << history;
    }
}

TEST_F(ImageFiles, JpegMemoryLimitComesFromTheEnvironment) {
    struct Case {
        const char *value;
        long bytes;
    };
    for (const Case &c : {Case{"2m", 2000000}, Case{"2M", 2000000}, Case{"500", 500000}, Case{"junk", 0}}) {
        setenv("JPEGMEM", c.value, 1);
        EXPECT_EQ(img::jpegMemoryLimit(), c.bytes) << c.value;
    }
    // A limit too small for the quantiser's picture makes the read fail cleanly.
    setenv("JPEGMEM", "1", 1);
    Bytes jpeg = readFile(file("jpeg_rgb.jpg"));
    Image limited;
    EXPECT_EQ(IMGReadFromMem(limited.p, jpeg.data(), int32_t(jpeg.size())), -1);
    EXPECT_EQ(pendingMessage(), 2950u);
    unsetenv("JPEGMEM");
    EXPECT_EQ(img::jpegMemoryLimit(), 0);
    Image unlimited;
    EXPECT_EQ(IMGReadFromMem(unlimited.p, jpeg.data(), int32_t(jpeg.size())), 0);
}
