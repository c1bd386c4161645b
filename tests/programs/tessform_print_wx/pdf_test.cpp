// Forms printed to PDF files by the viewer's printing, through the staged core and
// modules (the print decorations among them), read back with poppler's pdftotext and
// pdftoppm: the pages and their footers, each field's value on its sheet, the grey of
// an inactive field's text on white and a transparent background left unfilled.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cp_mem.h"
#include "tu_b64.h"

#include "../../support/pws_print_service.h"
#include "../../support/pws_test_bmp.h"
#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_run.h"

namespace {

namespace fs = std::filesystem;

// Three pages after global: each a field, the footer numbered with the decorations'
// tags.  P1's field is inactive (its yellow must not print); P2's field is transparent
// over a page painted light blue.
const char kThreePages[] =
    "version = \"4.1.0\";\n"
    "x_printsettings = [footer = [center = \"Page \" +. viewer.x_printformpage() +. \" of \" +. "
    "viewer.x_printtotalformpages()]];\n"
    "P1 = new page {\n"
    "  a = new field { value = \"AlphaQuiet\"; active = \"off\"; bgcolor = [\"255\", \"255\", \"0\"]; "
    "size = [\"20\", \"1\"]; fontinfo = [\"Helvetica\", \"24\", \"bold\"]; }\n}\n"
    "P2 = new page {\n"
    "  bgcolor = [\"170\", \"200\", \"255\"];\n"
    "  b = new field { value = \"BetaClear\"; bgcolor = [\"transparent\"]; size = [\"20\", \"1\"]; "
    "fontinfo = [\"Helvetica\", \"24\", \"bold\"]; }\n}\n"
    "P3 = new page { c = new field { value = \"GammaLast\"; } }\n";

class PrintToPdf : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<pwstest::TempDir>("pws_print_pdf_");
        root_ = fs::path(folder_->path());
    }
    // Runs the probe on form text; the PDF's path (empty after a failure).
    // cupsServer non-empty: the probe asks that print service first, as the viewer does.
    fs::path print(const std::string &text, const std::string &name, const std::string &cupsServer = "") {
        const fs::path form = root_ / (name + ".frm"), pdf = root_ / (name + ".pdf");
        std::ofstream(form) << text;
        fs::create_directories(root_ / "tmp");
        fs::create_directories(root_ / "home");
        int status = -1;
        std::vector<std::string> argv{"env", "-u", "XDG_RUNTIME_DIR", "-u", "LPDEST", "-u", "PRINTER",
                                      "PAGEWISE_SYSTEM_DIR=" + std::string(PWS_STAGE_DIR) + "/lib",
                                      "TMPDIR=" + (root_ / "tmp").string()};
        if (!cupsServer.empty())
            argv.insert(argv.end(), {"HOME=" + (root_ / "home").string(), "CUPS_SERVER=" + cupsServer});
        argv.insert(argv.end(), {PRINT_PROBE, form.string(), pdf.string()});
        if (!cupsServer.empty()) argv.insert(argv.end(), {"0", "system"});
        output_ = pwstest::run_program(argv, &status);
        if (status != 0) return fs::path();
        return pdf;
    }
    // The text of each page of pdf.
    static std::vector<std::string> pages(const fs::path &pdf) {
        std::string text = pwstest::run_program({"pdftotext", "-layout", pdf.string(), "-"});
        std::vector<std::string> out;
        std::stringstream in(text);
        for (std::string page; std::getline(in, page, '\f');) out.push_back(page);
        if (!out.empty() && out.back().find_first_not_of(" \n") == std::string::npos) out.pop_back();
        return out;
    }
    // The box of a word on a page (points), from pdftotext's bounding boxes.
    static bool word_box(const fs::path &pdf, int page, const std::string &word, double box[4]) {
        const std::string html = pwstest::run_program(
            {"pdftotext", "-bbox", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"});
        std::smatch m;
        const std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">" +
                            word + "</word>");
        if (!std::regex_search(html, m, re)) return false;
        for (int i = 0; i < 4; ++i) box[i] = std::stod(m[i + 1].str());
        return true;
    }
    // A page rendered at 2 pixels per point, as RGB rows.
    struct Image {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        uint32_t at(int x, int y) const {
            const size_t i = (static_cast<size_t>(y) * width + x) * 3;
            return rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2];
        }
    };
    Image render(const fs::path &pdf, int page) {
        const fs::path base = root_ / ("page" + std::to_string(page));
        pwstest::run_program({"pdftoppm", "-r", "144", "-f", std::to_string(page), "-l", std::to_string(page),
                              "-singlefile", pdf.string(), base.string()});
        return load_ppm(base.string() + ".ppm");
    }
    // A PPM file (P6, 8 bits) as RGB rows.
    static Image load_ppm(const fs::path &path) {
        Image image;
        std::ifstream in(path, std::ios::binary);
        std::string magic;
        int maxValue = 0;
        in >> magic >> image.width >> image.height >> maxValue;
        in.get();
        image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
        in.read(reinterpret_cast<char *>(image.rgb.data()), static_cast<std::streamsize>(image.rgb.size()));
        return image;
    }

    std::unique_ptr<pwstest::TempDir> folder_;
    fs::path root_;
    std::string output_;
};

TEST_F(PrintToPdf, EachPageOnItsSheetWithItsNumberedFooter) {
    const fs::path pdf = print(kThreePages, "three");
    ASSERT_FALSE(pdf.empty()) << output_;
    ASSERT_TRUE(fs::exists(pdf)) << output_;
    EXPECT_FALSE(fs::exists(pdf.string() + ".part"));
    const std::vector<std::string> text = pages(pdf);
    ASSERT_EQ(text.size(), 3u) << output_;
    const char *values[] = {"AlphaQuiet", "BetaClear", "GammaLast"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(text[i].find(values[i]), std::string::npos) << text[i];
        EXPECT_NE(text[i].find("Page " + std::to_string(i + 1) + " of 3"), std::string::npos) << text[i];
        for (int j = 0; j < 3; ++j)
            if (j != i) {
                EXPECT_EQ(text[i].find(values[j]), std::string::npos) << text[i];
            }
    }
}

TEST_F(PrintToPdf, InactiveTextIsGreyOnWhiteAndTransparentIsNotFilled) {
    const fs::path pdf = print(kThreePages, "colours");
    ASSERT_FALSE(pdf.empty()) << output_;

    // P1: somewhere in the inactive value's glyphs the grey itself, and around it
    // white where the field's own yellow would have been.
    double box[4];
    ASSERT_TRUE(word_box(pdf, 1, "AlphaQuiet", box));
    Image one = render(pdf, 1);
    ASSERT_GT(one.width, 0);
    int grey = 0, yellow = 0;
    for (int y = static_cast<int>(box[1] * 2); y < static_cast<int>(box[3] * 2); ++y)
        for (int x = static_cast<int>(box[0] * 2); x < static_cast<int>(box[2] * 2); ++x) {
            grey += one.at(x, y) == 0xC0C0C0u;
            yellow += one.at(x, y) == 0xFFFF00u;
        }
    EXPECT_GT(grey, 20);
    EXPECT_EQ(yellow, 0);
    EXPECT_EQ(one.at(static_cast<int>(box[0] * 2) - 3, static_cast<int>((box[1] + box[3]))), 0xFFFFFFu);

    // P2: beside the transparent field's text the page's own light blue shows.
    ASSERT_TRUE(word_box(pdf, 2, "BetaClear", box));
    Image two = render(pdf, 2);
    EXPECT_EQ(two.at(static_cast<int>(box[0] * 2) - 3, static_cast<int>((box[1] + box[3]))), 0xAAC8FFu);
}

TEST_F(PrintToPdf, LandscapeSettingsTurnTheSheetAndNoDialogIsShown) {
    const fs::path pdf = print("version = \"4.1.0\";\n"
                               "printsettings = [dialog = [active = \"off\", copies = \"3\", "
                               "orientation = \"landscape\"], pages = [\"omit\", \"P1\"]];\n"
                               "P1 = new page { a = new field { value = \"Skipped\"; } }\n"
                               "P2 = new page { b = new field { value = \"Printed\"; } }\n",
                               "landscape");
    ASSERT_FALSE(pdf.empty()) << output_;
    const std::string info = pwstest::run_program({"pdfinfo", pdf.string()});
    EXPECT_NE(info.find("792 x 612 pts"), std::string::npos) << info;
    const std::vector<std::string> text = pages(pdf);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_NE(text[0].find("Printed"), std::string::npos);
}

using pwstest::base64_text;

TEST_F(PrintToPdf, ListsPrintTheirRowsAndImagesAndTabletsTheirPixels) {
    const std::string redBlue = base64_text(
        pwstest::make_bmp24(8, 4, [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; }));
    const std::string green = base64_text(pwstest::make_bmp24(16, 12, [](int, int) { return 0x00FF00u; }));
    const fs::path pdf = print("version = \"4.1.0\";\n"
                               "P1 = new page {\n"
                               "  img = new data { mimetype = \"image/bmp\"; mimedata = \"" + redBlue + "\"; }\n"
                               "  dot = new data { mimetype = \"image/bmp\"; mimedata = \"" + green + "\"; }\n"
                               "  c1 = new cell { value = \"Apple\"; group = \"g\"; type = \"select\"; }\n"
                               "  c2 = new cell { value = \"Berry\"; group = \"g\"; type = \"select\"; }\n"
                               "  c3 = new cell { value = \"Cherry\"; group = \"g\"; type = \"select\"; }\n"
                               "  l = new list { group = \"g\"; value = \"c2\"; size = [\"12\", \"4\"]; }\n"
                               "  pic = new label { image = \"img\"; size = [\"10\", \"3\"]; imagemode = \"resize\"; }\n"
                               "  pad = new tablet { image = \"dot\"; size = [\"20\", \"5\"]; }\n"
                               "}\n",
                               "contents");
    ASSERT_FALSE(pdf.empty()) << output_;
    const std::vector<std::string> text = pages(pdf);
    ASSERT_EQ(text.size(), 1u) << output_;
    for (const char *row : {"Apple", "Berry", "Cherry"}) EXPECT_NE(text[0].find(row), std::string::npos) << text[0];

    // The chosen row prints white on black: black beside its text.
    double box[4];
    ASSERT_TRUE(word_box(pdf, 1, "Berry", box));
    Image page = render(pdf, 1);
    ASSERT_GT(page.width, 0);
    EXPECT_EQ(page.at(static_cast<int>(box[2] * 2) + 6, static_cast<int>(box[1] + box[3])), 0x000000u);

    // The image and the stored tablet image, each colour as a solid patch.
    int red = 0, blue = 0, greens = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const uint32_t c = page.at(x, y);
            red += c == 0xFF0000u;
            blue += c == 0x0000FFu;
            greens += c == 0x00FF00u;
        }
    EXPECT_GT(red, 200);
    EXPECT_GT(blue, 200);
    EXPECT_GT(greens, 100);
}

TEST_F(PrintToPdf, ThePrintServiceDecidesBetweenAnErrorAndAFile) {
    if (void *cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL))
        dlclose(cups);
    else
        GTEST_SKIP() << "no print service library on this system";
    const std::string form = "version = \"4.1.0\";\nprintsettings = [dialog = [active = \"off\"]];\n"
                             "P1 = new page { a = new field { value = \"Served\"; } }\n";
    {
        // A service that refuses: the print error, and nothing printed.
        pwstest::LoopbackPrintService refusing(pwstest::LoopbackPrintService::Mode::Refuse, {}, "");
        const fs::path pdf = print(form, "refused", "127.0.0.1:" + std::to_string(refusing.port()));
        EXPECT_TRUE(pdf.empty()) << output_;
        EXPECT_NE(output_.find("PRINT ERROR: Printer driver failed to report default settings (401)"),
                  std::string::npos)
            << output_;
        EXPECT_FALSE(fs::exists(root_ / "refused.pdf"));
    }
    {
        // Printers, none the default: the same error with the service's "not found".
        pwstest::LoopbackPrintService service(pwstest::LoopbackPrintService::Mode::Printers, {"office"}, "");
        EXPECT_TRUE(print(form, "nodefault", "127.0.0.1:" + std::to_string(service.port())).empty()) << output_;
        EXPECT_NE(output_.find("Printer driver failed to report default settings (406)"), std::string::npos)
            << output_;
    }
    // No service runs: no printer is set up, and the sheets go to the file.
    const fs::path pdf = print(form, "file", "127.0.0.1:" + std::to_string(pwstest::closed_port()));
    ASSERT_FALSE(pdf.empty()) << output_;
    const std::vector<std::string> text = pages(pdf);
    ASSERT_EQ(text.size(), 1u) << output_;
    EXPECT_NE(text[0].find("Served"), std::string::npos);
}

TEST_F(PrintToPdf, FacesPrintPixelForPixelAsTheScreenShowsThem) {
    // The same faces through the one drawing path: into a bitmap as the screen paints,
    // and into a PDF file at a hundredth of an inch a unit, read back at 100 dots an
    // inch without smoothing (the quarter-inch margin is 25 dots).
    const fs::path pdf = root_ / "faces.pdf", ppm = root_ / "faces.ppm";
    int status = -1;
    output_ = pwstest::run_program({PRINT_PROBE, "--faces", pdf.string(), ppm.string()}, &status);
    ASSERT_EQ(status, 0) << output_;
    const fs::path base = root_ / "faces_paper";
    pwstest::run_program({"pdftoppm", "-r", "100", "-aa", "no", "-aaVector", "no", "-singlefile", pdf.string(),
                          base.string()});
    const Image screen = load_ppm(ppm), paper = load_ppm(base.string() + ".ppm");
    ASSERT_EQ(screen.width, 240);
    ASSERT_GT(paper.width, 25 + 240);
    // The buttons, the label, the rectangles and the empty check box: every pixel alike.
    struct Area {
        const char *what;
        int left, top, right, bottom;
    } areas[] = {{"button", 10, 10, 50, 34},          {"pressed button", 60, 10, 100, 34},
                 {"focused button", 110, 10, 150, 34}, {"label", 160, 10, 200, 34},
                 {"framed rectangle", 210, 10, 230, 34}, {"grey band", 10, 40, 60, 44},
                 {"check box", 70, 38, 83, 51}};
    for (const Area &a : areas) {
        int differing = 0;
        std::string first;
        for (int y = a.top; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x)
                if (screen.at(x, y) != paper.at(x + 25, y + 25)) {
                    if (!differing) {
                        char where[96];
                        std::snprintf(where, sizeof where, " first at (%d,%d): %06X on screen, %06X on paper", x, y,
                                      screen.at(x, y), paper.at(x + 25, y + 25));
                        first = where;
                    }
                    ++differing;
                }
        EXPECT_EQ(differing, 0) << a.what << first;
    }
}

}  // namespace
