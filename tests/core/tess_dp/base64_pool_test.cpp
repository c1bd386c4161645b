// The base64 filter pool on its own: what it writes into the pool beneath it on
// close, with and without line breaks, and its "breakline" option.
#include "dp_fixture.h"
#include "tu_b64.h"

using namespace dptest;

namespace {

// Stacks a base64 pool on a memory sink, writes plain bytes through it, and reads the encoded text
// from the sink after the pool is closed. Closing comes first because the text is complete only
// then.
class Base64PoolTest : public PoolTest {
protected:
    // A base64 pool writing into under.
    PWSObject *open_writer(PWSObject *under) {
        PWSObject *pool = PWS_Base64DataPool_CreateObject();
        EXPECT_NE(pool, nullptr);
        if (pool && dpfilter::open_pool(pool, under, "wb", 16472, nullptr) != 0) {
            // A pool that could not be opened is deleted here, as the caller gets only null.
            PWSObject_DeleteObject(pool);
            return nullptr;
        }
        return pool;
    }
    static std::string option(PWSObject *pool) {
        uintptr_t value = 0;
        EXPECT_EQ(DPGetOption(pool, "breakline", &value), 0);
        // The option value is a pointer to a string the caller has to free.
        char *text = reinterpret_cast<char *>(value);
        std::string s = text ? text : "<null>";
        cp_free(text);
        return s;
    }
};

TEST_F(Base64PoolTest, ClosingEncodesWithCrLfAfterEvery76Characters) {
    std::string data = pattern(200, 2);
    Sink under;
    PWSObject *pool = open_writer(under.pool);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(option(pool), "OK");
    EXPECT_EQ(DPWrite(data.data(), 200, 1, pool), 1);
    EXPECT_EQ(DPClose(&pool), 0);
    std::string text = under.data();
    // 200 bytes make 67 groups, or 268 characters: three lines of 76 and a rest of 40, with two
    // more characters for each of the three breaks.
    EXPECT_EQ(text.size(), 268u + 2 * 3);  // 67 groups: three full lines and a short one
    for (size_t at = 76; at < text.size(); at += 78) EXPECT_EQ(text.substr(at, 2), "\r\n") << at;
    void *back = nullptr;
    int32_t n = 0;
    ASSERT_EQ(B64DecodeFromMemory(text.data(), static_cast<int32_t>(text.size()), &back, &n), 0);
    EXPECT_EQ(std::string(static_cast<char *>(back), static_cast<size_t>(n)), data);
    cp_free(back);
    EXPECT_TRUE(files().empty());
}

TEST_F(Base64PoolTest, BreaklineOptionTurnsLineEndsOff) {
    Sink under;
    PWSObject *pool = open_writer(under.pool);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(DPSetOption(pool, "breakline", reinterpret_cast<uintptr_t>("notok")), 0);
    EXPECT_EQ(option(pool), "NOTOK");
    EXPECT_EQ(DPSetOption(pool, "breakline", reinterpret_cast<uintptr_t>("maybe")), -1);
    EXPECT_EQ(DPSetOption(pool, "breakline", 0), -1);
    EXPECT_EQ(DPSetOption(pool, "other", 0), 0);
    // Preset to 1 so that the 0 is seen to be written: the differently cased name is not
    // recognised, yet asking for it succeeds.
    uintptr_t value = 1;
    EXPECT_EQ(DPGetOption(pool, "Breakline", &value), 0);
    EXPECT_EQ(value, 0u);
    std::string data = pattern(300, 3);
    EXPECT_EQ(DPWrite(data.data(), 300, 1, pool), 1);
    EXPECT_EQ(DPClose(&pool), 0);
    // 300 bytes are 100 groups of four characters, with nothing added for line ends.
    EXPECT_EQ(under.data().size(), 400u);
    EXPECT_EQ(under.data().find('\r'), std::string::npos);
}

}  // namespace
