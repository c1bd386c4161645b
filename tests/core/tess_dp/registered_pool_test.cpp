// The pools through the registry: the manager's global stubs, the two filters found
// by their content encoding, and the asc-gzip stack round-tripping data of every
// block shape without leaving a temporary file behind.
#include "dp_fixture.h"
#include "pws_core_start.h"
#include "pwx_registry.h"
#include "tu_b64.h"

using namespace dptest;

namespace {

// Starts the registry and the pool manager on top of the base fixture, then drives them by the
// global DP functions and by filters looked up in the registry. A lookup yields a filter object,
// DPOpenFilter stacks it on another pool, and the encoded text is examined after the stacked pool
// is closed. The registry is shut down before the base fixture cleans up.
class RegisteredPoolTest : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        ASSERT_EQ(PWXInitialize(), 0);
        ASSERT_EQ(DPInitialize(), 0);
    }
    void TearDown() override {
        PWXShutdown();
        PoolTest::TearDown();
    }
    static PWSObject *filter(const char *encoding, int16_t *quality = nullptr) {
        char key[] = "content-encoding";
        char *criteria[2] = {key, const_cast<char *>(encoding)};
        // Starts at a value other than 3, so a quality of 3 can only have come from the lookup.
        int16_t q = -1;
        PWSObject *found = nullptr;
        EXPECT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), DP_FILTER_CLASS, PWS_VERSION_1_0, 0, criteria, 2, &q,
                                     &found),
                  0);
        if (quality) *quality = q;
        // A lookup that matches nothing still returns 0; quality 3 is what marks the miss, so the
        // object is dropped here.
        return q == 3 ? nullptr : found;
    }
};

TEST_F(RegisteredPoolTest, TheManagerIsReachedThroughTheGlobalStubs) {
    std::string p = path("through.txt");
    PWSObject *pool = DPOpenFile(p.c_str(), "wb");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(DPPrintf(pool, "%d", 12345), 5);
    EXPECT_EQ(DPClose(&pool), 0);
    EXPECT_EQ(read_file(p), "12345");

    Source plain(pattern(70000));
    Sink blocks;
    int32_t written = 0;
    EXPECT_EQ(DPCompress(plain.pool, 70000, blocks.pool, &written), 0);
    EXPECT_EQ(static_cast<size_t>(written), blocks.data().size());
    // Compressing left the pool positioned after the last block, and decompression reads from the
    // current position.
    ASSERT_EQ(DPSeek(blocks.pool, 0, 0), 0);
    Sink back;
    int32_t produced = 0;
    EXPECT_EQ(DPDecompress(blocks.pool, written, back.pool, &produced), 0);
    EXPECT_EQ(produced, 70000);
    EXPECT_EQ(back.data(), pattern(70000));
}

TEST_F(RegisteredPoolTest, FiltersAreFoundByTheirContentEncoding) {
    EXPECT_NE(filter("gzip"), nullptr);
    EXPECT_NE(filter("asc-gzip"), nullptr);
    int16_t quality = 0;
    EXPECT_EQ(filter("br", &quality), nullptr);
    EXPECT_EQ(quality, 3);
}

TEST_F(RegisteredPoolTest, AscGzipRoundTripsEveryBlockShapeAndLeavesNoFile) {
    PWSObject *asc = filter("asc-gzip");
    ASSERT_NE(asc, nullptr);
    // The sizes sit around the 60000-byte block limit: nothing, one byte, exactly one block, one
    // byte over, and two and a half blocks.
    for (size_t n : {size_t{0}, size_t{1}, size_t{60000}, size_t{60001}, size_t{150000}}) {
        std::string data = pattern(n, static_cast<uint32_t>(n) + 1);
        Sink encoded;
        PWSObject *writer = nullptr;
        ASSERT_EQ(DPOpenFilter(asc, encoded.pool, "wb", &writer), 0) << n;
        if (n) {
            EXPECT_EQ(DPBigWrite(data.data(), static_cast<int32_t>(n), writer), 0);
        }
        EXPECT_EQ(DPClose(&writer), 0);
        EXPECT_TRUE(files().empty()) << n;
        std::string text = encoded.data();
        // Lines of 76 characters, CR LF after each full one.
        for (size_t at = 76; at < text.size(); at += 78) ASSERT_EQ(text.substr(at, 2), "\r\n") << n << " " << at;

        // The text is base64 of the block format: decode it and read the blocks back.
        void *blocks = nullptr;
        int32_t blockLength = 0;
        ASSERT_EQ(B64DecodeFromMemory(text.data(), static_cast<int32_t>(text.size()), &blocks, &blockLength), 0);
        if (n) {
            ASSERT_GE(blockLength, 4);
            // Byte 2 is the high byte of the first block's plain length: 60000 is 0xEA60, so a
            // full first block shows 0xEA, while one byte of data shows 0.
            EXPECT_EQ(static_cast<unsigned char *>(blocks)[2], n >= 60000 ? 0xEA : 0);
        }
        cp_free(blocks);

        Source source(text);
        PWSObject *reader = nullptr;
        ASSERT_EQ(DPOpenFilter(asc, source.pool, "rb", &reader), 0) << n;
        // The extra byte gives the empty case real storage to point at.
        std::vector<char> out(n + 1);
        EXPECT_EQ(DPBigRead(out.data(), static_cast<int32_t>(n), reader), 0);
        EXPECT_EQ(std::string(out.data(), n), data) << n;
        EXPECT_EQ(DPGetc(reader), -1);
        EXPECT_EQ(DPClose(&reader), 0);
        EXPECT_TRUE(files().empty()) << n;
    }
}

TEST_F(RegisteredPoolTest, AscGzipOfFiveBytesIsOneBlockInBase64) {
    Sink encoded;
    PWSObject *writer = nullptr;
    ASSERT_EQ(DPOpenFilter(filter("asc-gzip"), encoded.pool, "wt", &writer), 0);
    EXPECT_EQ(DPWrite("hello", 5, 1, writer), 1);
    EXPECT_EQ(DPClose(&writer), 0);
    void *blocks = nullptr;
    int32_t length = 0;
    ASSERT_EQ(B64DecodeFromMemory(static_cast<char *>(encoded.buffer), DPTell(encoded.pool), &blocks, &length), 0);
    auto *b = static_cast<unsigned char *>(blocks);
    ASSERT_GE(length, 4);
    // The first two bytes, high byte first, count what follows the 4-byte header. Their sum with 4
    // equals the whole length, so no second block follows.
    EXPECT_EQ((b[0] << 8 | b[1]) + 4, length);
    EXPECT_EQ(b[3], 5);
    cp_free(blocks);
    EXPECT_TRUE(files().empty());
    // The caller's pool stays open.
    EXPECT_EQ(DPWrite("x", 1, 1, encoded.pool), 1);
}

TEST_F(RegisteredPoolTest, DamagedAscGzipTextFailsTheOpen) {
    // The asterisk is outside the base64 alphabet, with valid groups on both sides. The damage
    // must surface at the open, not at a later read.
    Source junk("TWFu*TWFu\r\n");
    PWSObject *reader = nullptr;
    EXPECT_EQ(DPOpenFilter(filter("asc-gzip"), junk.pool, "rb", &reader), -1);
    EXPECT_EQ(reader, nullptr);
    EXPECT_TRUE(files().empty());
}

}  // namespace
