// Base64 coding: group and padding rules, the 61- and 76-character line widths, white
// space skipped and other characters refused by every decoder, file coding, and the
// pool coders' lengths and limits.
#include "dp_fixture.h"
#include "tu_b64.h"

using namespace dptest;

namespace {

// Checks the coders against fixed texts and by round trips, first in memory, then through files
// and pools. The two static helpers wrap the memory functions, free their buffers and turn a
// decoding failure into the text "<fail>", so most cases become string comparisons. The pool tests
// also look at the reported lengths and at the position left in the source.
class Base64Test : public PoolTest {
protected:
    static std::string encode(const std::string &bytes) {
        char *out = nullptr;
        int32_t n = -1;
        EXPECT_EQ(B64EncodeFromMemory(bytes.data(), static_cast<int32_t>(bytes.size()), &out, &n), 0);
        std::string s = out ? std::string(out, static_cast<size_t>(n)) : "<null>";
        // The buffer must end in a null byte that the reported length does not count.
        EXPECT_EQ(out ? std::strlen(out) : 0, static_cast<size_t>(n));
        cp_free(out);
        return s;
    }
    // The decoded bytes, or "<fail>".
    static std::string decode(const std::string &text) {
        void *out = nullptr;
        int32_t n = -1;
        if (B64DecodeFromMemory(text.data(), static_cast<int32_t>(text.size()), &out, &n) != 0) {
            // A failed decode must leave no buffer behind, as nothing here would free it.
            EXPECT_EQ(out, nullptr);
            return "<fail>";
        }
        // Built from the length, because decoded data may contain zero bytes.
        std::string s(static_cast<char *>(out), static_cast<size_t>(n));
        cp_free(out);
        return s;
    }
};

TEST_F(Base64Test, GroupsAndPadding) {
    struct Case {
        const char *plain, *text;
    } cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"\xff\xfe\xfd", "//79"}};
    for (const Case &c : cases) {
        EXPECT_EQ(encode(c.plain), c.text);
        EXPECT_EQ(decode(c.text), c.plain);
    }
}

TEST_F(Base64Test, MemoryEncoderBreaksAfterEvery61stCharacter) {
    // 46 bytes make 16 groups, or 64 characters, plus one break of two. Since 61 is not a multiple
    // of 4, the break falls inside the last group, after its first character.
    std::string text46 = encode(pattern(46));
    ASSERT_EQ(text46.size(), 66u);
    EXPECT_EQ(text46.substr(61, 2), "\r\n");
    EXPECT_EQ(text46.find('\r', 63), std::string::npos);
    // 45 bytes give 60 characters, one line too short to be broken.
    std::string text45 = encode(pattern(45));
    EXPECT_EQ(text45.size(), 60u);
    EXPECT_EQ(text45.find('\r'), std::string::npos);
    std::string big = pattern(10000, 5);
    EXPECT_EQ(decode(encode(big)), big);
}

TEST_F(Base64Test, DecodersSkipWhiteSpaceAndRefuseOtherCharacters) {
    EXPECT_EQ(decode("TW Fu\r\n\tTQ =="), "ManM");
    EXPECT_EQ(decode("TW"), "");  // fewer than a group
    struct Bad {
        const char *text;
    } bad[] = {{"TW*u"}, {"=WFu"}, {"T=Fu"}, {"TWF-"}, {"TW=u"}, {"TWFu\x80QQ=="}, {"TWFuT*"}};
    for (const Bad &b : bad) {
        // Cleared so that the record read below can only come from this text.
        TEClearError(theGlobalSystem);
        EXPECT_EQ(decode(b.text), "<fail>") << b.text;
        EXPECT_EQ(last_record(TE_ERRORINFO).message, 13021u) << b.text;
    }

    // The pool decoders refuse the same text.
    Source src("TW*u");
    Sink out;
    EXPECT_EQ(B64DecodeFromPoolToPool(src.pool, -1, out.pool, nullptr), -1);
    EXPECT_EQ(last_record(TE_ERRORINFO).message, 13021u);
}

// Groups split by white space anywhere, padded groups followed by more text, and damage
// in a whole group or in the short tail, at every offset the decoder's steps can meet.
TEST_F(Base64Test, MemoryDecoderReadsGroupsWhereverWhiteSpaceFalls) {
    for (size_t n = 0; n <= 64; ++n) {
        std::string plain = pattern(n, 3);
        std::string text = encode(plain);
        // A step of 3 against groups of 4 moves the insertion through every position within a
        // group, and makes the two kinds of white space alternate.
        for (size_t at = 0; at <= text.size(); at += 3) {
            std::string spaced = text;
            spaced.insert(at, at % 2 ? " \t" : "\r\n");
            ASSERT_EQ(decode(spaced), plain) << n << " " << at;
        }
    }
    // Padding closes its group but not the data: the memory decoder goes on and yields M, Ma and
    // Man.
    EXPECT_EQ(decode("TQ==TWE=TWFu"), "MMaMan");
    struct Bad {
        std::string text;
        uint32_t location;
    } bad[] = {{"TWFuTWFuTW*u", 13011}, {"TWFuTWFu\r\nTW*", 13007}, {"TWFuTWFuTWFu=WFu", 13007}};
    for (const Bad &b : bad) {
        TEClearError(theGlobalSystem);
        EXPECT_EQ(decode(b.text), "<fail>") << b.text;
        Record r = last_record(TE_ERRORINFO);
        EXPECT_EQ(r.message, 13021u) << b.text;
        EXPECT_EQ(r.location, b.location) << b.text;
    }
}

TEST_F(Base64Test, FilesAreCodedWithAFinalLineFeed) {
    write_file(path("empty"), "");
    ASSERT_EQ(B64EncodeFromFile(path("empty").c_str(), path("empty.b64").c_str()), 0);
    EXPECT_EQ(read_file(path("empty.b64")), "\n");

    std::string data = pattern(500, 9);
    write_file(path("in"), data);
    ASSERT_EQ(B64EncodeFromFile(path("in").c_str(), path("in.b64").c_str()), 0);
    std::string text = read_file(path("in.b64"));
    EXPECT_EQ(text.substr(61, 2), "\r\n");
    EXPECT_EQ(text.back(), '\n');
    ASSERT_EQ(B64DecodeFromFile(path("in.b64").c_str(), path("out").c_str()), 0);
    EXPECT_EQ(read_file(path("out")), data);

    // A group that starts with padding ends the data without an error.
    write_file(path("stop.b64"), "TWFu\n====\nTWFu\n");
    EXPECT_EQ(B64DecodeFromFile(path("stop.b64").c_str(), path("stop").c_str()), 0);
    EXPECT_EQ(read_file(path("stop")), "Man");
    write_file(path("bad.b64"), "TWFu\nT#Fu\n");
    // Unlike leading padding, a character outside the alphabet makes the whole call fail, even
    // after a good group.
    EXPECT_EQ(B64DecodeFromFile(path("bad.b64").c_str(), path("bad").c_str()), -1);

    TEClearError(theGlobalSystem);
    EXPECT_EQ(B64EncodeFromFile(path("none").c_str(), path("x").c_str()), -1);
    Record r = last_record(TE_ERRORINFO);
    EXPECT_EQ(r.message, 13020u);
    EXPECT_NE(r.text.find("none"), std::string::npos);
}

TEST_F(Base64Test, PoolEncoderBreaksEvery76CharactersUnlessAskedNot) {
    // 57 bytes are 19 groups and so exactly one line of 76 characters; the break is written even
    // though no more data follows.
    std::string data = pattern(57, 4);
    Sink lines;
    ASSERT_EQ(B64EncodeToPool(data.data(), 57, lines.pool, 0), 0);
    std::string text = lines.data();
    ASSERT_EQ(text.size(), 78u);
    EXPECT_EQ(text.substr(76), "\r\n");
    Sink flat;
    // The last argument chooses the line ends: 0 breaks lines and -1 does not, while 1 is refused
    // further down.
    ASSERT_EQ(B64EncodeToPool(data.data(), 57, flat.pool, -1), 0);
    EXPECT_EQ(flat.data(), text.substr(0, 76));
    EXPECT_EQ(B64EncodeToPool(data.data(), 0, flat.pool, 0), -1);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
    EXPECT_EQ(B64EncodeToPool(data.data(), 57, flat.pool, 1), -1);

    std::string big = pattern(1000, 8);
    Source src(big);
    Sink enc;
    ASSERT_EQ(B64EncodeFromPoolToPool(src.pool, -1, enc.pool, 0, 0), 0);
    std::string encoded = enc.data();
    for (size_t at = 76; at < encoded.size(); at += 78) EXPECT_EQ(encoded.substr(at, 2), "\r\n") << at;
    EXPECT_EQ(decode(encoded), big);
}

TEST_F(Base64Test, PoolDecodersCountCharactersAndDropAShortTail) {
    Source src("TWFu\r\nTWFu");
    Sink out;
    int32_t written = -1;
    // The length counts characters read, white space included: the 6 cover "TWFu" and its line
    // end, so one group is decoded and the pool stands at 6.
    ASSERT_EQ(B64DecodeFromPoolToPool(src.pool, 6, out.pool, &written), 0);
    EXPECT_EQ(written, 3);
    EXPECT_EQ(out.data(), "Man");
    EXPECT_EQ(DPTell(src.pool), 6);

    Source again("TWFuTWFuTWFu");
    int32_t length = -1;
    void *bytes = nullptr;
    int32_t made = 0;
    // With a limit of 4 the second group still starts, because only 3 bytes exist then. At 6 the
    // decoder stops, having taken 8 characters.
    ASSERT_EQ(B64DecodeFromPool(again.pool, &length, &bytes, &made, 4), 0);
    EXPECT_EQ(made, 6);  // the limit is checked before each group
    EXPECT_EQ(length, 8);
    EXPECT_EQ(std::string(static_cast<char *>(bytes), 6), "ManMan");
    cp_free(bytes);

    Source empty("");
    // Starts as a non-null value, which proves that the decoder itself sets the pointer to null
    // for empty input.
    bytes = reinterpret_cast<void *>(1);
    ASSERT_EQ(B64DecodeFromPool(empty.pool, nullptr, &bytes, &made, -1), 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(made, 0);

    // Characters the length promises but the pool lacks are a failure.
    Source cut("TWF");
    Sink none;
    EXPECT_EQ(B64DecodeFromPoolToPool(cut.pool, 8, none.pool, nullptr), -1);
}

// The pool coders move blocks, not groups: text longer than a block codes the same, and
// a decoder that stops early (padding, its limit) leaves a memory or a file pool right
// after the last character it took, wherever the stop falls in a block.
TEST_F(Base64Test, PoolCodersStopWhereTheCharacterStepsWould) {
    std::string big = pattern(20000, 6);
    Source plain(big);
    Sink text;
    ASSERT_EQ(B64EncodeFromPoolToPool(plain.pool, -1, text.pool, 0, 0), 0);
    const std::string encoded = text.data();
    const size_t groups = (big.size() + 2) / 3;
    // 20000 bytes make 6667 groups, or 26668 characters, and 350 full lines of 19 groups add 700,
    // which gives 27368.
    ASSERT_EQ(encoded.size(), groups * 4 + groups / 19 * 2);
    Source back(encoded);
    Sink decoded;
    int32_t written = 0;
    ASSERT_EQ(B64DecodeFromPoolToPool(back.pool, -1, decoded.pool, &written), 0);
    EXPECT_EQ(written, static_cast<int32_t>(big.size()));
    EXPECT_EQ(decoded.data(), big);

    Source again(big);
    Sink flatText;
    ASSERT_EQ(B64EncodeFromPoolToPool(again.pool, -1, flatText.pool, 0, -1), 0);
    const std::string flat = flatText.data();
    // Each stop is a multiple of 4, so the padding behind it starts a new group. For 4092 the
    // decoder must yield 3069 bytes and leave the pool at 4096.
    for (size_t stop : {size_t(4), size_t(4092), size_t(4096), size_t(9000)}) {
        // Text follows the padding, so a decoder that has read ahead must move the pool back to
        // the T.
        const std::string all = flat.substr(0, stop) + "====TWFu" + std::string(5000, 'Q');
        const auto end = static_cast<int32_t>(stop + 4);
        Source mem(all);
        Sink out;
        ASSERT_EQ(B64DecodeFromPoolToPool(mem.pool, -1, out.pool, &written), 0) << stop;
        EXPECT_EQ(written, static_cast<int32_t>(stop / 4 * 3)) << stop;
        EXPECT_EQ(DPTell(mem.pool), end) << stop;
        EXPECT_EQ(DPGetc(mem.pool), 'T') << stop;

        write_file(path("stop.b64"), all);
        PWSObject *file = PWS_DataPoolManager_DPOpenFile(nullptr, path("stop.b64").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        int32_t length = static_cast<int32_t>(all.size());
        void *bytes = nullptr;
        int32_t made = 0;
        ASSERT_EQ(B64DecodeFromPool(file, &length, &bytes, &made, -1), 0) << stop;
        EXPECT_EQ(length, end) << stop;
        EXPECT_EQ(made, written) << stop;
        EXPECT_EQ(DPTell(file), end) << stop;
        cp_free(bytes);
        // The limit is checked before each group: 1001 groups reach 3001 bytes.
        ASSERT_EQ(DPSeek(file, 0, 0), 0);
        length = -1;
        ASSERT_EQ(B64DecodeFromPool(file, &length, &bytes, &made, 3001), 0) << stop;
        // After 1000 groups there are 3000 bytes, still below 3001, so one more group is taken.
        // With stop 4 the padding comes first, after a single group.
        const size_t taken = std::min(stop / 4, size_t(1001));
        EXPECT_EQ(made, static_cast<int32_t>(taken * 3)) << stop;
        // At the limit no padding was read, so 1001 groups account for 4004 characters. Otherwise
        // the four pads count too, which gives 8 for stop 4.
        EXPECT_EQ(length, static_cast<int32_t>(taken == 1001 ? taken * 4 : stop + 4)) << stop;
        EXPECT_EQ(DPTell(file), length) << stop;
        cp_free(bytes);
        DPClose(&file);
    }
}

}  // namespace
