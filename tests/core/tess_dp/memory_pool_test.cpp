// Memory pools: opening modes, growth, reading and writing positions, line reads,
// pushed-back characters, large reads and writes and formatted writes.
#include <string>

#include "dp_fixture.h"

using namespace dptest;

namespace {

class MemoryPoolTest : public PoolTest {};

TEST_F(MemoryPoolTest, ModesOutsideTheTwelveFailWith117AndTheModeAsText) {
    void *buffer = nullptr;
    for (const char *mode : {"r", "w", "bw+", "w+b", "rw", ""}) {
        TEClearError(theGlobalSystem);
        EXPECT_EQ(DPOpenMem(&buffer, 0, mode), nullptr) << mode;
        Record r = last_record(TE_ERROR);
        EXPECT_EQ(r.message, 117u) << mode;
        EXPECT_EQ(r.location, 1301u);
        EXPECT_NE(r.text.find(std::string(mode)), std::string::npos) << r.text;
    }
    EXPECT_EQ(DPOpenMem(nullptr, 0, "rb"), nullptr);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
    EXPECT_EQ(DPOpenMem(&buffer, -1, "rb"), nullptr);
    EXPECT_EQ(DPOpenMem(&buffer, 0, nullptr), nullptr);
    PWSObject *pool = DPOpenMem(&buffer, 0, "rt+");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(DPClose(&pool), 0);
    EXPECT_EQ(pool, nullptr);
}

TEST_F(MemoryPoolTest, WriteModeFreesTheBufferAndTheFirstWriteAllocatesItsSizePlus16) {
    void *buffer = cp_malloc(100);
    PWSObject *pool = DPOpenMem(&buffer, 100, "wb");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(DPTell(pool), 0);
    EXPECT_EQ(DPWrite("hello", 5, 1, pool), 1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(DPPoolStateOf(pool)->capacity, 5u);
    EXPECT_EQ(contents(pool), "hello");
    EXPECT_EQ(DPClose(&pool), 0);
    cp_free(buffer);
}

TEST_F(MemoryPoolTest, SingleByteWritesDoubleTheCapacityAndAFlushKeepsTheRoomForLaterWrites) {
    void *buffer = nullptr;
    PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
    ASSERT_NE(pool, nullptr);
    std::vector<size_t> capacities;
    for (int i = 0; i < 3000000; ++i) {
        ASSERT_EQ(DPPutc(static_cast<int16_t>(i & 0x7F), pool), i & 0x7F);
        size_t c = DPPoolStateOf(pool)->capacity;
        if (capacities.empty() || capacities.back() != c) capacities.push_back(c);
    }
    std::vector<size_t> expected;
    for (size_t c = 1; c <= 4194304; c *= 2) expected.push_back(c);
    EXPECT_EQ(capacities, expected);
    EXPECT_EQ(DPTell(pool), 3000000);
    // A flush ends the capacity at the data; the data stays, and so does the room, which
    // the next writes use without reallocating.
    EXPECT_EQ(DPFlush(pool), 0);
    EXPECT_EQ(DPPoolStateOf(pool)->capacity, 3000000u);
    EXPECT_EQ(DPPoolStateOf(pool)->room, 4194304u);
    void *before = buffer;
    std::string more(1000000, 'm');
    EXPECT_EQ(DPWrite(more.data(), 1, static_cast<int32_t>(more.size()), pool), static_cast<int32_t>(more.size()));
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(DPPoolStateOf(pool)->room, 4194304u);
    EXPECT_EQ(static_cast<unsigned char *>(buffer)[2999999], 2999999 & 0x7F);
    EXPECT_EQ(static_cast<unsigned char *>(buffer)[3999999], 'm');
    EXPECT_EQ(DPClose(&pool), 0);
    EXPECT_EQ(static_cast<unsigned char *>(buffer)[3999999], 'm');
    cp_free(buffer);
}

TEST_F(MemoryPoolTest, ModeAbAppendsAfterASeekWhileAtOverwrites) {
    struct Case {
        const char *mode;
        const char *expected;
    } cases[] = {{"ab", "0123456789XY"}, {"at", "XY23456789"}, {"ab+", "XY23456789"}, {"rb+", "XY23456789"}};
    for (const Case &c : cases) {
        void *buffer = cp_malloc(10);
        std::memcpy(buffer, "0123456789", 10);
        PWSObject *pool = DPOpenMem(&buffer, 10, c.mode);
        ASSERT_NE(pool, nullptr) << c.mode;
        EXPECT_EQ(DPSeek(pool, 0, 0), 0);
        EXPECT_EQ(DPWrite("XY", 2, 1, pool), 1);
        EXPECT_EQ(contents(pool), c.expected) << c.mode;
        EXPECT_EQ(DPClose(&pool), 0);
        cp_free(buffer);
    }
}

TEST_F(MemoryPoolTest, SeekAcceptsOnlyPositionsInsideTheData) {
    Source src("0123456789");
    PWSObject *pool = src.pool;
    EXPECT_EQ(DPSeek(pool, 10, 0), 0);
    EXPECT_EQ(DPTell(pool), 10);
    EXPECT_EQ(DPSeek(pool, 11, 0), -1);
    EXPECT_EQ(DPSeek(pool, -1, 0), -1);
    EXPECT_EQ(DPTell(pool), 10);
    EXPECT_EQ(DPSeek(pool, -3, 2), 0);
    EXPECT_EQ(DPTell(pool), 7);
    EXPECT_EQ(DPSeek(pool, 2, 1), 0);
    EXPECT_EQ(DPTell(pool), 9);
    EXPECT_EQ(DPSeek(pool, 2, 1), -1);
    EXPECT_EQ(DPSeek(pool, 0, 3), -1);
    EXPECT_EQ(DPSeek(pool, INT32_MIN, 1), -1);
    EXPECT_EQ(DPTell(pool), 9);
}

TEST_F(MemoryPoolTest, ReadingStopsAtTheLastWholeItem) {
    Source src("0123456789");
    char out[12] = {};
    EXPECT_EQ(DPRead(out, 4, 3, src.pool), 2);
    EXPECT_EQ(DPTell(src.pool), 8);
    EXPECT_EQ(std::string(out, 8), "01234567");
}

TEST_F(MemoryPoolTest, EndOfDataAndPushedBackCharacters) {
    Source src("ab");
    EXPECT_EQ(DPGetc(src.pool), 'a');
    EXPECT_EQ(DPEof(src.pool), 0);
    EXPECT_EQ(DPGetc(src.pool), 'b');
    EXPECT_NE(DPEof(src.pool), 0);
    EXPECT_EQ(DPGetc(src.pool), -1);
    EXPECT_EQ(DPUnGetc('z', src.pool), 'z');
    EXPECT_EQ(DPEof(src.pool), 0);
    // The pushed-back byte comes first and leaves the position alone.
    EXPECT_EQ(DPTell(src.pool), 2);
    EXPECT_EQ(DPGetc(src.pool), 'z');
    EXPECT_EQ(DPGetc(src.pool), -1);
    // A pushed-back byte is the first byte of the next item read.
    ASSERT_EQ(DPSeek(src.pool, 1, 0), 0);
    DPUnGetc('Q', src.pool);
    char two[2];
    EXPECT_EQ(DPRead(two, 2, 1, src.pool), 1);
    EXPECT_EQ(std::string(two, 2), "Qb");
}

// Reads of many items at once take every whole item left and no part of the next,
// a pushed-back byte opening the first of them.
TEST_F(MemoryPoolTest, ManyItemsAtOnceStopAtTheLastWholeOne) {
    struct Case {
        int32_t seekTo;
        int pushBack;  // -1 for none
        int32_t size, count, items;
        const char *bytes;
        int32_t tellAfter;
    };
    const Case cases[] = {
        {0, -1, 1, 100, 10, "0123456789", 10},  // one-byte items: all that is left
        {3, -1, 1, 4, 4, "3456", 7},            // fewer asked than are left
        {0, -1, 3, 5, 3, "012345678", 9},       // the tenth byte alone is no item
        {10, -1, 1, 5, 0, "", 10},              // at the end
        {0, 'Q', 3, 4, 3, "Q01234567", 8},      // pushed back, then whole items
        {10, 'Q', 1, 3, 1, "Q", 10},            // only the pushed-back byte is left
        {9, 'Q', 3, 2, 0, "", 9},               // not even the first item is whole
        {0, -1, 4, 0, 0, "", 0},                // nothing asked
    };
    for (const Case &c : cases) {
        Source src("0123456789");
        ASSERT_EQ(DPSeek(src.pool, c.seekTo, 0), 0);
        if (c.pushBack >= 0) DPUnGetc(static_cast<int16_t>(c.pushBack), src.pool);
        char out[128] = {};
        EXPECT_EQ(DPRead(out, c.size, c.count, src.pool), c.items) << c.bytes;
        EXPECT_EQ(std::string(out, static_cast<size_t>(c.items * c.size)), c.bytes);
        EXPECT_EQ(DPTell(src.pool), c.tellAfter) << c.bytes;
    }
}

TEST_F(MemoryPoolTest, GetsEndsLinesAtLfCrLfAndLoneCr) {
    Source src("ab\r\ncd\rX");
    char line[16];
    std::vector<std::string> lines;
    while (char *got = DPGets(line, sizeof line, src.pool)) lines.push_back(got);
    EXPECT_EQ(lines, (std::vector<std::string>{"ab\n", "cd\n", "X"}));
    EXPECT_EQ(DPGets(line, sizeof line, src.pool), nullptr);

    Source longer("abcdef\n");
    EXPECT_STREQ(DPGets(line, 4, longer.pool), "abc");
    EXPECT_STREQ(DPGets(line, 16, longer.pool), "def\n");
    TEClearError(theGlobalSystem);
    EXPECT_EQ(DPGets(line, 1, longer.pool), nullptr);
    EXPECT_TRUE(history_has(107, 0));
}

TEST_F(MemoryPoolTest, BigReadTakesExactlyTheLengthOrFails) {
    std::string data = pattern(100000);
    Source src(data);
    std::vector<char> out(70000, 0);
    EXPECT_EQ(DPBigRead(out.data(), 70000, src.pool), 0);
    EXPECT_EQ(std::string(out.data(), 70000), data.substr(0, 70000));
    // 30000 bytes are left: asking for more must fail, not hand back stale bytes as data.
    TEClearError(theGlobalSystem);
    EXPECT_EQ(DPBigRead(out.data(), 30001, src.pool), -1);
    EXPECT_EQ(TEIsError(), 0);
}

TEST_F(MemoryPoolTest, BigWriteAndCopiesMoveEveryByte) {
    std::string data = pattern(100000, 7);
    Sink sink;
    EXPECT_EQ(DPBigWrite(data.data(), static_cast<int32_t>(data.size()), sink.pool), 0);
    EXPECT_EQ(sink.data(), data);

    Source src(data);
    ASSERT_EQ(DPSeek(src.pool, 1000, 0), 0);
    Sink copy;
    EXPECT_EQ(DPCopyFile(src.pool, copy.pool, 0), 0);
    EXPECT_EQ(copy.data(), data.substr(1000));
    // At its end the source copies nothing and the flush still happens.
    Sink none;
    EXPECT_EQ(DPCopyFile(src.pool, none.pool, 0), 0);
    EXPECT_EQ(none.data(), "");

    Source short_src("abc");
    Sink dest;
    EXPECT_EQ(DPCopyBytes(dest.pool, short_src.pool, 4), -1);
    EXPECT_EQ(DPCopyBytes(dest.pool, short_src.pool, 0), 0);
}

TEST_F(MemoryPoolTest, CopyFileWithCloseClosesBothPools) {
    void *in = cp_malloc(3), *out = nullptr;
    std::memcpy(in, "xyz", 3);
    PWSObject *source = DPOpenMem(&in, 3, "rb");
    PWSObject *dest = DPOpenMem(&out, 0, "wb");
    ASSERT_TRUE(source && dest);
    EXPECT_EQ(DPCopyFile(source, dest, 1), 0);
    EXPECT_EQ(std::string(static_cast<char *>(out), 3), "xyz");
    cp_free(in);
    cp_free(out);
}

TEST_F(MemoryPoolTest, PrintfWritesTheFormattedTextShortOrLong) {
    Sink sink;
    EXPECT_EQ(DPPrintf(sink.pool, "%s=%d;", "n", 42), 5);
    EXPECT_EQ(DPPrintf(sink.pool, "%s", ""), 0);
    std::string big(40000, 'q');
    EXPECT_EQ(DPPrintf(sink.pool, "%s", big.c_str()), 40000);
    EXPECT_EQ(sink.data(), "n=42;" + big);
    EXPECT_EQ(DPPrintf(nullptr, "x"), -1);
}

// One reading pool set over one buffer after another reads each from its start, as if
// opened anew: a half-read first buffer, a pushed-back byte and a buffer that moved
// leave nothing behind.
TEST_F(MemoryPoolTest, AResetReadingPoolReadsItsNewBufferFromTheStart) {
    void *first = cp_malloc(10);
    std::memcpy(first, "first text", 10);
    PWSObject *pool = DPOpenMem(&first, 10, "rb");
    ASSERT_NE(pool, nullptr);
    char out[16] = {};
    ASSERT_EQ(DPRead(out, 1, 5, pool), 5);
    DPUnGetc('x', pool);
    void *other = cp_malloc(8);
    std::memcpy(other, "second", 6);
    ASSERT_EQ(DPResetMem(pool, &other, 6), 0);
    EXPECT_EQ(DPTell(pool), 0);
    EXPECT_EQ(contents(pool), "second");
    EXPECT_EQ(DPRead(out, 1, 16, pool), 6);
    EXPECT_EQ(std::string(out, 6), "second");
    EXPECT_NE(DPEof(pool), 0);
    // The pool reads through the caller's variable: a buffer moved there is followed.
    other = cp_realloc(other, 64, 8);
    ASSERT_NE(other, nullptr);
    std::memcpy(other, "third, longer", 13);
    ASSERT_EQ(DPResetMem(pool, &other, 13), 0);
    EXPECT_EQ(DPRead(out, 1, 16, pool), 13);
    EXPECT_EQ(std::string(out, 13), "third, longer");
    ASSERT_EQ(DPResetMem(pool, &other, 0), 0);
    EXPECT_EQ(DPRead(out, 1, 16, pool), 0);
    EXPECT_NE(DPEof(pool), 0);
    // Closing leaves both buffers to the caller, as they were.
    EXPECT_EQ(DPClose(&pool), 0);
    EXPECT_EQ(std::string(static_cast<char *>(first), 10), "first text");
    EXPECT_EQ(std::string(static_cast<char *>(other), 13), "third, longer");
    cp_free(first);
    cp_free(other);
}

// Only a pool that never writes can be reset: a writing pool owns the room of its
// buffer.  Every refusal is 107 and leaves the pool reading as before.
TEST_F(MemoryPoolTest, OnlyAReadOnlyMemoryPoolCanBeReset) {
    void *other = cp_malloc(4);
    std::memcpy(other, "abcd", 4);
    for (const char *mode : {"wb", "wt+", "ab", "rb+", "rt+"}) {
        void *buffer = nullptr;
        PWSObject *pool = DPOpenMem(&buffer, 0, mode);
        ASSERT_NE(pool, nullptr) << mode;
        TEClearError(theGlobalSystem);
        EXPECT_EQ(DPResetMem(pool, &other, 4), -1) << mode;
        Record r = last_record(TE_ERROR);
        EXPECT_EQ(r.message, 107u) << mode;
        EXPECT_EQ(DPClose(&pool), 0);
        cp_free(buffer);
    }
    Source src("kept");
    EXPECT_EQ(DPResetMem(src.pool, nullptr, 4), -1);
    EXPECT_EQ(DPResetMem(src.pool, &other, -1), -1);
    EXPECT_EQ(DPResetMem(nullptr, &other, 4), -1);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
    EXPECT_EQ(contents(src.pool), "kept");
    Source text("rt mode");
    PWSObject *rt = DPOpenMem(&text.buffer, 7, "rt");
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(DPResetMem(rt, &other, 4), 0);
    EXPECT_EQ(contents(rt), "abcd");
    EXPECT_EQ(DPClose(&rt), 0);
    cp_free(other);
}

// A reading pool hands over its unread bytes in place and stands at its end after,
// as reading them all would leave it: from the start, from part way, and when empty.
TEST_F(MemoryPoolTest, AReadingPoolHandsOverItsUnreadBytesInPlace) {
    struct Case {
        const char *text;
        int32_t readFirst;
    } cases[] = {{"whole text", 0}, {"whole text", 4}, {"whole text", 10}, {"", 0}};
    for (const Case &c : cases) {
        for (const char *mode : {"rb", "rt"}) {
            std::string text = c.text;
            void *buffer = cp_malloc(text.size() + 1);
            std::memcpy(buffer, text.data(), text.size());
            PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), mode);
            ASSERT_NE(pool, nullptr);
            char out[16];
            ASSERT_EQ(DPRead(out, 1, c.readFirst, pool), c.readFirst);
            const char *bytes = nullptr;
            size_t length = 99;
            ASSERT_EQ(DPTakeMemBytes(pool, &bytes, &length), 0) << mode << " " << c.readFirst;
            EXPECT_EQ(length, text.size() - static_cast<size_t>(c.readFirst));
            if (!text.empty()) {
                EXPECT_EQ(bytes, static_cast<char *>(buffer) + c.readFirst) << "not a copy";
            }
            EXPECT_EQ(std::string(bytes, length), text.substr(static_cast<size_t>(c.readFirst)));
            EXPECT_EQ(DPTell(pool), static_cast<int32_t>(text.size()));
            EXPECT_NE(DPEof(pool), 0);
            EXPECT_EQ(DPRead(out, 1, 16, pool), 0);
            // A second take finds nothing left.
            ASSERT_EQ(DPTakeMemBytes(pool, &bytes, &length), 0);
            EXPECT_EQ(length, 0u);
            EXPECT_EQ(DPClose(&pool), 0);
            cp_free(buffer);
        }
    }
}

// Pools whose bytes are not one run in a buffer that stays put answer 1 without a
// report and read on as before: writing pools, a pushed-back byte, a file pool.
// Missing arguments are 107.
TEST_F(MemoryPoolTest, OnlyAReadOnlyMemoryPoolWithoutAPushedBackByteHandsOverItsBytes) {
    const char *bytes = nullptr;
    size_t length = 0;
    for (const char *mode : {"wb", "wt+", "ab", "at+", "rb+", "rt+"}) {
        void *buffer = nullptr;
        PWSObject *pool = DPOpenMem(&buffer, 0, mode);
        ASSERT_NE(pool, nullptr) << mode;
        ASSERT_EQ(DPWrite("data", 1, 4, pool), 4);
        ASSERT_EQ(DPSeek(pool, 1, 0), 0);
        TEClearError(theGlobalSystem);
        EXPECT_EQ(DPTakeMemBytes(pool, &bytes, &length), 1) << mode;
        EXPECT_EQ(last_record(TE_ERROR).message, 0u) << mode;
        EXPECT_EQ(DPTell(pool), 1) << mode;
        EXPECT_EQ(DPClose(&pool), 0);
        cp_free(buffer);
    }
    Source src("pushed");
    char out[8] = {};
    ASSERT_EQ(DPRead(out, 1, 2, src.pool), 2);
    DPUnGetc('u', src.pool);
    EXPECT_EQ(DPTakeMemBytes(src.pool, &bytes, &length), 1);
    EXPECT_EQ(DPRead(out, 1, 8, src.pool), 5);
    EXPECT_EQ(std::string(out, 5), "ushed");
    std::ofstream(path("take.txt"), std::ios::binary) << "file";
    PWSObject *file = PWS_DataPoolManager_DPOpenFile(nullptr, path("take.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(DPTakeMemBytes(file, &bytes, &length), 1);
    EXPECT_EQ(DPRead(out, 1, 8, file), 4);
    EXPECT_EQ(DPClose(&file), 0);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(DPTakeMemBytes(nullptr, &bytes, &length), -1);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
    EXPECT_EQ(DPTakeMemBytes(src.pool, nullptr, &length), -1);
    EXPECT_EQ(DPTakeMemBytes(src.pool, &bytes, nullptr), -1);
}

TEST_F(MemoryPoolTest, OptionsOfAPlainPoolAreNone) {
    Sink sink;
    uintptr_t value = 5;
    EXPECT_EQ(DPGetOption(sink.pool, "breakline", &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(DPSetOption(sink.pool, "breakline", 0), 0);
}

}  // namespace
