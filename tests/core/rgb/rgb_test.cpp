// Colour names: the built-in table (every one of its names), colour files with
// comments, short lines and names out of order, the three-number form, and the
// reports before the table exists.  Tests that need no table come first, so the
// binary also runs as a whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cp_mem.h"
#include "pw_base.h"
#include "pws_stubs.h"
#include "rgb/rgb_internal.h"
#include "tess_dp.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_rgb.h"

namespace {

struct Colour {
    int16_t status;
    int32_t r, g, b;
};

Colour find(const char *name) {
    Colour c{0, -1, -1, -1};
    c.status = TURGBFind(name, &c.r, &c.g, &c.b);
    return c;
}

uint32_t pendingMessage() {
    if (TEIsError() != 0) return 0;
    uint32_t message = 0;
    int32_t type = TE_ERROR;
    TERetrieveError(theGlobalSystem, nullptr, &type, nullptr, nullptr, &message, nullptr);
    return message;
}

std::string tempFile(const std::string &text) {
    std::string path = pw::temp_dir() + "/pws-rgb-XXXXXX";
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd >= 0) {
        ssize_t written = write(fd, text.data(), text.size());
        (void)written;
        close(fd);
    }
    return buf.data();
}

uint32_t le32(const std::vector<uint8_t> &d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

class ColourNames : public ::testing::Test {
protected:
    void SetUp() override { TEClearError(theGlobalSystem); }
};

}  // namespace

TEST_F(ColourNames, LookupBeforeInitIsReported) {
    Colour c = find("red");
    EXPECT_EQ(c.status, -1);
    EXPECT_EQ(c.r + c.g + c.b, 3 * 255);
    EXPECT_EQ(pendingMessage(), 1108u);
}

TEST_F(ColourNames, ReadingAShortTableIsReported) {
    const uint8_t truncated[] = {3, 0, 0, 0, 4, 0, 0, 0, 'r', 'e'};
    void *bytes = const_cast<uint8_t *>(truncated);
    PWSObject *pool = DPOpenMem(&bytes, sizeof truncated, "rb");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(TURGBReadResources(pool), -1);
    DPClose(&pool);
    EXPECT_EQ(pendingMessage(), 118u);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(TURGBReadResources(nullptr), -1);
    EXPECT_EQ(pendingMessage(), 107u);
    EXPECT_EQ(RGBSetName(nullptr, "x"), -1);
}

TEST_F(ColourNames, BuiltInTableHoldsEveryNameOfTheResource) {
    char *version = TURGBGetLibVersion();
    EXPECT_STREQ(version, "tesselRGB library v24");
    cp_free(version);

    // No RGB.dat beside the test program: the built-in table is used.
    ASSERT_EQ(TURGBInit(nullptr), 0);
    struct Row {
        const char *name;
        int r, g, b;
    };
    const Row rows[] = {
        {"Alice Blue", 240, 248, 255}, {"ALICEBLUE", 240, 248, 255}, {"aliceblue", 240, 248, 255},
        {"black", 0, 0, 0},            {"gray", 192, 192, 192},      {"GREY", 192, 192, 192},
        {"light gray", 211, 211, 211}, {"navy blue", 0, 0, 128},     {"red", 255, 0, 0},
        {"white smoke", 245, 245, 245}, {"yellowgreen", 154, 205, 50}, {"grey100", 255, 255, 255},
        {"10\t20\t30", 10, 20, 30},    {"300\t0\t1", 44, 0, 1},
    };
    for (const Row &row : rows) {
        Colour c = find(row.name);
        EXPECT_EQ(c.status, 0) << row.name;
        EXPECT_EQ(c.r, row.r) << row.name;
        EXPECT_EQ(c.g, row.g) << row.name;
        EXPECT_EQ(c.b, row.b) << row.name;
    }
    for (const char *unknown : {"10 20 30", "10\t20\t30\t", "no such colour", "", "1\t2\tx"}) {
        Colour c = find(unknown);
        EXPECT_EQ(c.status, -1) << unknown;
        EXPECT_EQ(c.r * 1000000 + c.g * 1000 + c.b, 255255255) << unknown;
    }
    EXPECT_EQ(pendingMessage(), 0u);  // an unknown name is not an error

    // The resource as built: 738 sorted lower-case names in 13111 bytes, each found.
    std::ifstream in(std::string(PWS_BUILD_DIR) + "/generated/rgb_table.bin", std::ios::binary);
    std::vector<uint8_t> blob((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(blob.size(), 8u);
    EXPECT_EQ(le32(blob, 0), 13111u);
    ASSERT_EQ(le32(blob, 4), 738u);
    size_t at = 8;
    std::string previous;
    for (uint32_t i = 0; i < 738; ++i) {
        uint32_t length = le32(blob, at);
        std::string name(reinterpret_cast<const char *>(&blob[at + 4]));
        ASSERT_EQ(name.size() + 1, length);
        uint32_t rgb = le32(blob, at + 4 + length);
        at += 8 + length;
        for (char ch : name) EXPECT_FALSE(ch >= 'A' && ch <= 'Z') << name;
        EXPECT_LT(previous, name);
        previous = name;
        Colour c = find(name.c_str());
        EXPECT_EQ(c.status, 0) << name;
        EXPECT_EQ(uint32_t(c.r << 16 | c.g << 8 | c.b), rgb) << name;
    }
}

TEST_F(ColourNames, ColourFileWithCommentsShortLinesAndDisorder) {
    const std::string path = tempFile(
        "# comment line with several fields\n"
        "1 2 3\n"                  // three fields: skipped
        "\n"
        "  10\t20 30\tzebra  \r\n"  // trailing blanks dropped, CR ignored
        "300 1 2 Apple Green\n"    // upper case stored lower; 300 keeps its low bits
        "7 8 9\t\tmiddle name \n"
        "#0 0 0 hidden\n");
    ASSERT_EQ(TURGBInit(path.c_str()), 0);
    Colour zebra = find("ZEBRA");
    EXPECT_EQ(zebra.status, 0);
    EXPECT_EQ(zebra.r * 10000 + zebra.g * 100 + zebra.b, 102030);
    Colour apple = find("apple green");
    EXPECT_EQ(apple.status, 0);
    EXPECT_EQ(apple.r, 44);
    EXPECT_EQ(find("Middle Name").status, 0);
    EXPECT_EQ(find("hidden").status, -1);
    EXPECT_EQ(find("1").status, -1);
    EXPECT_EQ(find("alice blue").status, -1);  // the file's table, not the built-in one

    // Read again from another file: that file's table replaces the first.
    const std::string other = tempFile("1 1 1 only\n");
    ASSERT_EQ(TURGBInit(other.c_str()), 0);
    EXPECT_EQ(find("zebra").status, -1);
    EXPECT_EQ(find("only").status, 0);
    std::remove(path.c_str());
    std::remove(other.c_str());

    // A folder is no colour file: the built-in table would be read, but a table is
    // there, so the one loaded stays (it used to become an empty table).
    const std::string folder = tempFile("") + ".d";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(TURGBInit(folder.c_str()), 0);
    EXPECT_EQ(find("only").status, 0);
    rmdir(folder.c_str());

    TEClearError(theGlobalSystem);
    int32_t r = 0;
    EXPECT_EQ(TURGBFind("red", &r, nullptr, &r), -1);
    EXPECT_EQ(pendingMessage(), 107u);
}

TEST_F(ColourNames, LookupsWhileTheTableIsReplaced) {
    const std::string path = tempFile("1 2 3 steady\n");
    ASSERT_EQ(TURGBInit(path.c_str()), 0);
    std::vector<std::thread> readers;
    std::vector<int> good(3, 1);
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&good, t] {
            for (int i = 0; i < 2000; ++i) {
                Colour c = find("steady");
                if (c.status != 0 || c.r != 1 || c.b != 3) good[size_t(t)] = 0;
            }
        });
    for (int i = 0; i < 50; ++i) EXPECT_EQ(TURGBInit(path.c_str()), 0);
    for (auto &t : readers) t.join();
    for (int g : good) EXPECT_EQ(g, 1);
    std::remove(path.c_str());
}
