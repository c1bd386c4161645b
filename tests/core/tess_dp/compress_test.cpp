// The block compression format: block layout, lengths, the written count, blocks
// read by an independent zlib (Python's), damaged and cut-short input, and the
// "gzip" filter pool reading and writing through memory and temporary files.
#include <sys/wait.h>

#include "../../support/pws_test_run.h"
#include "dp_fixture.h"

using namespace dptest;

namespace {

// Checks the block format from both sides: what the writer makes is measured by its header bytes,
// read back by the pool reader and by Python's zlib, then damaged or cut to see the reader refuse
// it. A block is a four-byte header, two big-endian 16-bit counts (compressed, then plain),
// followed by one zlib stream. The second fixture drives the same format through filter pools,
// which encode on close and decode on open, and watches the temporary folder for spool files left
// behind. Both fixtures rest on PoolTest, which registers that folder before each test.
class CompressTest : public PoolTest {
protected:
    // The blocks of data, compressed.
    std::string compress(const std::string &data, int32_t *written = nullptr) {
        Source src(data);
        Sink out;
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // yields a value. A null written is passed on when the caller does not want the count.
        EXPECT_EQ(PWS_DataPoolManager_DPCompress(nullptr, src.pool, static_cast<int32_t>(data.size()), out.pool,
                                                 written),
                  0);
        return out.data();
    }
    // Our reader over blocks; the status in *status.
    std::string decompress(const std::string &blocks, int16_t *status, int32_t *produced = nullptr) {
        Source src(blocks);
        Sink out;
        *status = PWS_DataPoolManager_DPDecompress(nullptr, src.pool, static_cast<int32_t>(blocks.size()), out.pool,
                                                   produced);
        return out.data();
    }
    // Every block of each stream decompressed by Python's zlib, one zlib stream per
    // block, joined; one interpreter run for all streams.
    std::vector<std::string> decompress_elsewhere(const std::vector<std::string> &streams) {
        // Each file is walked header by header. A block passes only if its stream ends exactly at
        // the compressed count and yields exactly the plain count; a failed assert ends the script
        // with a nonzero status. The output goes to the input's name plus ".plain", which the loop
        // at the end reads back in argument order.
        std::string script =
            "import sys, zlib\n"
            "for name in sys.argv[1:]:\n"
            "    d = open(name, 'rb').read(); out = b''; i = 0\n"
            "    while i < len(d):\n"
            "        c = int.from_bytes(d[i:i+2], 'big'); u = int.from_bytes(d[i+2:i+4], 'big')\n"
            "        z = zlib.decompressobj(); p = z.decompress(d[i+4:i+4+c])\n"
            "        assert z.eof and not z.unused_data and len(p) == u, (c, u, len(p))\n"
            "        out += p; i += 4 + c\n"
            "    open(name + '.plain', 'wb').write(out)\n";
        write_file(path("check.py"), script);
        std::vector<std::string> argv{"python3", path("check.py")};
        for (size_t i = 0; i < streams.size(); ++i) {
            write_file(path("blocks" + std::to_string(i)), streams[i]);
            argv.push_back(path("blocks" + std::to_string(i)));
        }
        int status = -1;
        const std::string said = pwstest::run_program(argv, &status);
        EXPECT_EQ(status, 0) << said;
        std::vector<std::string> out;
        for (size_t i = 0; i < streams.size(); ++i) out.push_back(read_file(path("blocks" + std::to_string(i)) + ".plain"));
        return out;
    }
    static uint32_t u16(const std::string &s, size_t at) {
        // The casts to unsigned char keep bytes of 0x80 and above from being sign-extended: 0xEA,
        // 0x60 gives 60000. Both at and at + 1 must lie inside the string.
        return (uint32_t(static_cast<unsigned char>(s[at])) << 8) | static_cast<unsigned char>(s[at + 1]);
    }
};

TEST_F(CompressTest, BlocksHoldAtMost60000BytesWithBigEndianLengths) {
    // Empty input makes no block at all, not a header with two zero counts.
    EXPECT_EQ(compress(""), "");

    std::string full = pattern(60000);
    std::string one = compress(full);
    ASSERT_GT(one.size(), 4u);
    // 60000 is 0xEA60, so the plain count holds 0xEA then 0x60.
    EXPECT_EQ(static_cast<unsigned char>(one[2]), 0xEA);
    EXPECT_EQ(static_cast<unsigned char>(one[3]), 0x60);
    EXPECT_EQ(u16(one, 0) + 4, one.size());

    int32_t written = 0;
    std::string two = compress(pattern(60001), &written);
    // 60001 bytes split into 60000 and 1. The second header starts after the first header and its
    // compressed bytes.
    size_t second = 4 + u16(two, 0);
    ASSERT_LT(second + 4, two.size());
    EXPECT_EQ(u16(two, second + 2), 1u);
    EXPECT_EQ(second + 4 + u16(two, second), two.size());
    EXPECT_EQ(static_cast<size_t>(written), two.size());
}

TEST_F(CompressTest, AnIndependentZlibReadsOurBlocksAndWeReadThemBack) {
    // One byte, one full block, one byte over, and two full blocks with 30000 bytes left.
    const size_t sizes[] = {1, 60000, 60001, 150000};
    std::vector<std::string> plain, streams;
    for (size_t n : sizes) {
        plain.push_back(pattern(n, static_cast<uint32_t>(n)));
        streams.push_back(compress(plain.back()));
    }
    EXPECT_EQ(decompress_elsewhere(streams), plain);
    for (size_t i = 0; i < streams.size(); ++i) {
        int16_t status = -1;
        int32_t produced = 0;
        EXPECT_EQ(decompress(streams[i], &status, &produced), plain[i]) << sizes[i];
        EXPECT_EQ(status, 0);
        EXPECT_EQ(static_cast<size_t>(produced), sizes[i]);
    }
}

TEST_F(CompressTest, ADamagedBlockReports1360AndFails) {
    std::string blocks = compress(pattern(150000));
    size_t second = 4 + u16(blocks, 0);
    std::string damaged = blocks;
    // The damage starts six bytes into the second block's zlib stream and leaves both headers
    // intact, so the failure comes from the data and not from a wrong length.
    for (size_t i = second + 10; i < second + 40; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    TEClearError(theGlobalSystem);
    int16_t status = 0;
    decompress(damaged, &status);
    EXPECT_EQ(status, -1);
    Record r = last_record(TE_ERROR);
    EXPECT_EQ(r.message, 1360u);
    EXPECT_EQ(r.location, 16448u);
    EXPECT_NE(r.code, 0);

    // A header whose plain count disagrees with the data is damage too.
    std::string lying = compress(pattern(100));
    // The low byte goes from 100 to 101 while the compressed bytes stay whole.
    lying[3] = static_cast<char>(lying[3] + 1);
    decompress(lying, &status);
    EXPECT_EQ(status, -1);
    // Headers the writer never makes: empty blocks and blocks above 60000 bytes.
    for (std::string header : {std::string("\0\0\0\0", 4), std::string("\0\x05\xEA\x61", 4)}) {
        // 0xEA61 is 60001, one above the limit; its compressed count of 5 matches the five bytes
        // added here.
        decompress(header + "xxxxx", &status);
        EXPECT_EQ(status, -1);
    }
}

TEST_F(CompressTest, InputCutShortFails) {
    std::string blocks = compress(pattern(5000));
    int16_t status = 0;
    // The header now promises one byte more than is left.
    decompress(blocks.substr(0, blocks.size() - 1), &status);
    EXPECT_EQ(status, -1);
    // Three bytes cannot hold even a header.
    decompress(blocks.substr(0, 3), &status);
    EXPECT_EQ(status, -1);
}

// Blocks that stand for more than 2 GiB: the 32-bit count of what was produced cannot
// answer that, so the call is refused instead of wrapping the count.
TEST_F(CompressTest, OutputBeyondTheThirtyTwoBitCountIsRefused) {
    const std::string block = compress(std::string(60000, '\0'));
    ASSERT_LT(block.size(), 200u);
    // INT32_MAX / 60000 is 35791, so 35793 blocks stand for 2147580000 bytes, past the limit of
    // 2147483647. At under 200 bytes a block the input stays below about 7 MB.
    const size_t count = size_t(INT32_MAX) / 60000 + 2;
    std::string blocks;
    blocks.reserve(block.size() * count);
    for (size_t i = 0; i < count; ++i) blocks += block;
    Source src(blocks);
    // Writing to the null device keeps the 2 GiB of output out of memory and off the disk.
    PWSObject *sink = PWS_DataPoolManager_DPOpenFile(nullptr, "/dev/null", "wb");
    ASSERT_NE(sink, nullptr);
    int32_t produced = 0;
    TEClearError(theGlobalSystem);
    EXPECT_EQ(PWS_DataPoolManager_DPDecompress(nullptr, src.pool, static_cast<int32_t>(blocks.size()), sink, &produced),
              -1);
    // The count stops short of the limit without wrapping: 35791 blocks give 2147460000, which
    // passes, while 35790 would not.
    EXPECT_GT(produced, INT32_MAX - 60000);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).code, EOVERFLOW);
    DPClose(&sink);
}

class GzipFilterTest : public PoolTest {
protected:
    void SetUp() override {
        PoolTest::SetUp();
        filter_ = DPCreateCompressionFilter();
        ASSERT_NE(filter_, nullptr);
    }
    void TearDown() override {
        // The filter goes first, while the temporary folder is still registered.
        PWSObject_DeleteObject(filter_);
        PoolTest::TearDown();
    }
    PWSObject *filter_ = nullptr;
};

TEST_F(GzipFilterTest, WritingCompressesIntoTheUnderlyingPoolOnClose) {
    Sink under;
    PWSObject *pool = nullptr;
    ASSERT_EQ(DPOpenFilter(filter_, under.pool, "wb", &pool), 0);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(files().size(), 1u);  // the spool file
    EXPECT_EQ(DPWrite("0123456789", 10, 1, pool), 1);
    // Nothing reaches the underlying pool before the close.
    EXPECT_EQ(under.data(), "");
    EXPECT_EQ(DPClose(&pool), 0);
    std::string blocks = under.data();
    ASSERT_GE(blocks.size(), 4u);
    EXPECT_EQ(blocks[2], 0);
    EXPECT_EQ(blocks[3], 10);
    EXPECT_TRUE(files().empty());
    // The underlying pool is still open and usable.
    EXPECT_EQ(DPWrite("!", 1, 1, under.pool), 1);
}

TEST_F(GzipFilterTest, ReadingDecodesAtOpenInMemoryOrThroughATemporaryFile) {
    for (size_t n : {size_t{50}, size_t{400000}}) {
        std::string data = pattern(n, 11);
        Source plain(data);
        Sink blocks;
        ASSERT_EQ(PWS_DataPoolManager_DPCompress(nullptr, plain.pool, static_cast<int32_t>(n), blocks.pool, nullptr),
                  0);
        // Writing left the pool at its end; the filter must start at the first header.
        ASSERT_EQ(DPSeek(blocks.pool, 0, 0), 0);
        PWSObject *pool = nullptr;
        ASSERT_EQ(DPOpenFilter(filter_, blocks.pool, "wb+", &pool), 0);  // "wb+" reads
        // The choice depends on the compressed size, here against 100000 bytes, not on the plain
        // size n.
        EXPECT_EQ(files().size(), blocks.data().size() < 100000 ? 0u : 1u) << n;
        std::vector<char> out(n);
        EXPECT_EQ(DPBigRead(out.data(), static_cast<int32_t>(n), pool), 0);
        EXPECT_EQ(std::string(out.data(), n), data);
        EXPECT_EQ(DPGetc(pool), -1);
        EXPECT_EQ(DPClose(&pool), 0);
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(GzipFilterTest, LinesReadThroughTheInheritedSlot) {
    Source plain("first\r\nsecond\n");
    Sink blocks;
    // 14 counts both line endings: seven bytes for each line.
    ASSERT_EQ(PWS_DataPoolManager_DPCompress(nullptr, plain.pool, 14, blocks.pool, nullptr), 0);
    ASSERT_EQ(DPSeek(blocks.pool, 0, 0), 0);
    PWSObject *pool = nullptr;
    ASSERT_EQ(DPOpenFilter(filter_, blocks.pool, "rt", &pool), 0);
    char line[32];
    EXPECT_STREQ(DPGets(line, sizeof line, pool), "first\n");
    EXPECT_STREQ(DPGets(line, sizeof line, pool), "second\n");
    EXPECT_EQ(DPGets(line, sizeof line, pool), nullptr);
    uintptr_t value = 1;
    EXPECT_EQ(DPGetOption(pool, "breakline", &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(DPClose(&pool), 0);
}

TEST_F(GzipFilterTest, DamagedInputFailsTheOpenAndLeavesNoFile) {
    // Both counts say 16 and 16 bytes follow, so the lengths agree and only the zlib data is bad.
    Source junk(std::string("\x00\x10\x00\x10", 4) + std::string(16, 'x'));
    // A non-null start value shows that the failed open itself clears the pointer.
    PWSObject *pool = reinterpret_cast<PWSObject *>(1);
    EXPECT_EQ(DPOpenFilter(filter_, junk.pool, "rb", &pool), -1);
    EXPECT_EQ(pool, nullptr);
    EXPECT_TRUE(files().empty());
}

// A pool whose writes always fail: the encoded side of a filter that cannot be stored.
int32_t failing_write(PWSObject *, const void *, int32_t, int32_t, int32_t) {
    TE_REPORT(TE_ERROR, 0, 1, TE_MSG_CALL_FAILED);
    return -1;
}

TEST_F(GzipFilterTest, AFailingCloseStillRemovesTheTemporaryFile) {
    Sink under;
    // Give the underlying pool a private table whose write fails.
    PWSObject *broken = PWSObject_AllocateObject(DP_POOL_CLASS, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    ASSERT_NE(broken, nullptr);
    // The object borrows the state that under owns, so it acts as a working memory pool except for
    // its write.
    broken->instance[DP_POOL_LEVEL] = reinterpret_cast<uintptr_t>(DPPoolStateOf(under.pool));
    // The table is private to this object, so replacing the slot leaves other pools' writes alone.
    broken->vepv->tables[DP_POOL_LEVEL]->procs[1] = reinterpret_cast<PWSProc>(failing_write);
    PWSObject *pool = nullptr;
    // The open and the write below succeed because the data goes to the spool file first; the
    // failing write is met only at close.
    ASSERT_EQ(DPOpenFilter(filter_, broken, "wb", &pool), 0);
    EXPECT_EQ(DPWrite("abc", 3, 1, pool), 1);
    EXPECT_EQ(files().size(), 1u);
    EXPECT_EQ(DPClose(&pool), -1);
    EXPECT_TRUE(files().empty());
    // The state is gone: closing again frees the object without writing anything.
    EXPECT_EQ(DPClose(&pool), 0);
    // The borrowed state is detached before the delete, since under still closes it in its
    // destructor.
    broken->instance[DP_POOL_LEVEL] = 0;
    PWSObject_DeleteObject(broken);
}

}  // namespace
