// What a node holds, however it is stored: values on both sides of the length kept
// inside the node record (text, bytes with NULs, base64, files), names and type names
// whether they are the vocabulary's or the node's own, a compute kept alone and the
// rarer fields that join it later, and argument nodes that belong to a compute rather
// than to a parent.  Read and written through real forms where the readers set them.
#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cp_arena.h"
#include "pws_sanitizers.h"
#include "formcore_fixture.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"
#include "tessutil/cp_mem_hook.h"
#include "tu_b64.h"

using fltest::dup;

namespace {

class NodeRecord : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }

protected:
    void TearDown() override {
        for (PWSObject *f : forms_) FNDestroy(f);
    }
    PWSObject *read(const std::string &text) {
        PWSObject *form = UFLReadFormFromString(text.c_str(), 0);
        EXPECT_NE(form, nullptr) << text;
        if (form) forms_.push_back(form);
        return form;
    }
    static std::string write(PWSObject *form) {
        char *text = nullptr;
        EXPECT_EQ(UFLWriteFormToString(form, &text, nullptr, 0), 0);
        std::string out = text ? text : "";
        cp_free(text);
        return out;
    }
    static PWSObject *option_at(PWSObject *form, const std::string &reference) {
        return UFLDereference(form, reference.c_str(), 0, 0x10000u);
    }
    static std::string bytes_of(PWSObject *n, int16_t encoding) {
        int32_t size = -1;
        const char *bytes = FNGetBinValue(n, encoding, &size);
        if (!bytes) return "<none>";
        EXPECT_EQ(bytes[size], '\0') << "kept NUL-terminated past its size";
        EXPECT_EQ(FNGetValueSize(n, encoding), size);
        return std::string(bytes, static_cast<size_t>(size));
    }
    static std::string file_text(const char *path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<PWSObject *> forms_;
};

// Texts of every length around the inside limit (9 bytes), and around the limits it had
// before (11, 15), ASCII and UTF-8.
const std::vector<std::string> &value_texts() {
    static const std::vector<std::string> texts = {
        "",
        "1",
        "dollar",
        "8 bytes.",
        "9 bytes..",
        "\xC3\xA9t\xC3\xA9 \xC3\xA0",  // 9 bytes, 6 letters
        "\xC3\xA9t\xC3\xA9 \xC3\xA0t",  // 10 bytes
        "10 bytes..",
        "11 bytes...",
        "12 bytes....",
        "\xC3\xA9t\xC3\xA9 \xC3\xA0 \xC3\xA2",   // 11 bytes, 7 letters
        "\xC3\xA9t\xC3\xA9 \xC3\xA0 \xC3\xA2t",  // 12 bytes
        "14 bytes long.",
        "15 bytes long..",
        "16 bytes long...",
        "17 bytes long....",
        "J\xC3\xBCrgen M\xC3\xBCller",       // 15 bytes, 13 letters
        "J\xC3\xBCrgen M\xC3\xBCllers",      // 16 bytes
        "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E\xE3\x81\xAE",  // five 3-byte letters
        std::string(31, 'x'),
        std::string(200, 'y'),
    };
    return texts;
}

TEST_F(NodeRecord, ValuesReadWrittenAndChangedKeepEveryByteAcrossTheInsideLimit) {
    const auto &texts = value_texts();
    std::string items;
    for (size_t i = 0; i < texts.size(); ++i)
        items += "<field sid=\"F" + std::to_string(i) + "\"><value>" + fltest::xml_text(texts[i]) +
                 "</value><label>" + fltest::xml_text(texts[texts.size() - 1 - i]) + "</label></field>";
    const std::string text = "<XFDL version=\"4.1.0\"><page sid=\"P\">" + items + "</page></XFDL>";
    PWSObject *form = read(text);
    ASSERT_NE(form, nullptr);
    const std::string written = write(form);
    PWSObject *again = read(written);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(write(again), written);
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string sid = "P.F" + std::to_string(i);
        SCOPED_TRACE(sid + " holding " + std::to_string(texts[i].size()) + " bytes");
        for (PWSObject *f : {form, again}) {
            EXPECT_EQ(bytes_of(option_at(f, sid + ".value"), FN_ENCODING_PLAIN), texts[i]);
            EXPECT_EQ(bytes_of(option_at(f, sid + ".label"), FN_ENCODING_PLAIN), texts[texts.size() - 1 - i]);
        }
        // Changed through the interface to every other length, and read back each time.
        for (size_t j = 0; j < texts.size(); ++j) {
            ASSERT_EQ(UFLSetLiteralByRef(form, (sid + ".value").c_str(), 0, texts[j].c_str()), 0);
            char *value = nullptr;
            ASSERT_EQ(UFLGetLiteralByRef(form, (sid + ".value").c_str(), 0, &value), 0);
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(std::string(value), texts[j]);
        }
        // In base64 and back, and out to a file.
        PWSObject *v = option_at(form, sid + ".value");
        ASSERT_EQ(UFLSetLiteralByRef(form, (sid + ".value").c_str(), 0, texts[i].c_str()), 0);
        const std::string encoded = bytes_of(v, FN_ENCODING_BASE64);
        EXPECT_EQ(FNGetValueEncoding(v), texts[i].empty() ? FN_ENCODING_PLAIN : FN_ENCODING_BASE64);
        EXPECT_EQ(bytes_of(v, FN_ENCODING_PLAIN), texts[i]);
        const char *path = FNGetFileValue(v, FN_ENCODING_PLAIN);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(file_text(path), texts[i]);
        EXPECT_EQ(bytes_of(v, FN_ENCODING_PLAIN), texts[i]);
    }
    // The form changed back value by value writes as it was read.
    EXPECT_EQ(write(form), written);
}

TEST_F(NodeRecord, BytesWithNulsKeepTheirSizeOnBothSidesOfTheInsideLimit) {
    for (size_t size : {0u, 1u, 3u, 8u, 9u, 10u, 11u, 12u, 14u, 15u, 16u, 17u, 40u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 3 == 0 ? 0 : 0x80 + i);
        // As a form's mimedata: base64 in the file, the bytes when asked for plain.
        char *encoded = nullptr;
        int32_t encodedSize = 0;
        ASSERT_EQ(B64EncodeFromMemory(bytes.data(), static_cast<int32_t>(size), &encoded, &encodedSize), 0);
        const std::string base64(encoded ? encoded : "", static_cast<size_t>(encodedSize));
        cp_free(encoded);
        PWSObject *form = read("<XFDL version=\"4.1.0\"><page sid=\"P\"><data sid=\"D\"><mimedata>" + base64 +
                               "</mimedata></data></page></XFDL>");
        ASSERT_NE(form, nullptr);
        PWSObject *m = option_at(form, "P.D.mimedata");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(bytes_of(m, FN_ENCODING_PLAIN), bytes);
        EXPECT_EQ(bytes_of(m, FN_ENCODING_BASE64), base64);
        EXPECT_EQ(bytes_of(m, FN_ENCODING_PLAIN), bytes);
        // Set directly, then replaced by a value of every other size.
        PWSObject *n = node("bytes");
        for (size_t other : {size, size_t{9}, size_t{10}, size_t{11}, size_t{12}, size_t{15}, size_t{16}, size_t{0}, size}) {
            auto *copy = static_cast<char *>(cp_malloc(other + 1));
            ASSERT_NE(copy, nullptr);
            for (size_t i = 0; i < other; ++i) copy[i] = static_cast<char>(i % 2 ? 0 : 'a' + i);
            copy[other] = '\0';
            const std::string expected(copy, other);
            FNSetBinValue(n, copy, FN_ENCODING_PLAIN, static_cast<int32_t>(other));
            EXPECT_EQ(bytes_of(n, FN_ENCODING_PLAIN), expected) << other;
        }
        FNSetBinValue(n, nullptr, FN_ENCODING_PLAIN, 0);
        EXPECT_EQ(FNGetValue(n, FN_ENCODING_PLAIN), nullptr);
        EXPECT_EQ(FNGetValueSize(n, FN_ENCODING_PLAIN), 0);
        FNDestroy(n);
    }
}

// The two encodings every reader and setter uses are kept in the record itself; any
// other number a caller gives is kept beside it and reads back as given.  Only such a
// number can need memory, and when there is none the node keeps its value as it was.
TEST_F(NodeRecord, EveryEncodingReadsBackAsSetAndOnlyARareOneNeedsMemory) {
    const std::string shortText = "abc", longText = "a value longer than the record holds";
    struct Setter {
        const char *what;
        void (*set)(PWSObject *, const std::string &, int16_t);
    };
    const Setter setters[] = {
        {"taken over", [](PWSObject *n, const std::string &t, int16_t e) { FNSetValue(n, dup(t.c_str()), e); }},
        {"copied", [](PWSObject *n, const std::string &t, int16_t e) { EXPECT_EQ(FNSetValueCopy(n, t.c_str(), e), 0); }},
        {"bytes", [](PWSObject *n, const std::string &t, int16_t e) {
             FNSetBinValue(n, dup(t.c_str()), e, static_cast<int32_t>(t.size()));
         }},
    };
    const int16_t encodings[] = {FN_ENCODING_PLAIN, FN_ENCODING_BASE64, 2, 7, -1, INT16_MAX, INT16_MIN};
    for (const Setter &setter : setters)
        for (const std::string &text : {shortText, longText})
            for (int16_t encoding : encodings) {
                SCOPED_TRACE(std::string(setter.what) + ", " + std::to_string(text.size()) + " bytes, encoding " +
                             std::to_string(encoding));
                PWSObject *n = node("value");
                setter.set(n, text, encoding);
                EXPECT_EQ(FNGetValueEncoding(n), encoding);
                int32_t size = 0;
                const char *held = FNGetBinValue(n, encoding, &size);
                ASSERT_NE(held, nullptr);
                EXPECT_EQ(std::string(held, static_cast<size_t>(size)), text);
                // And back to plain: the record's own bit again, whatever was beside it.
                ASSERT_EQ(FNSetValueCopy(n, "x", FN_ENCODING_PLAIN), 0);
                EXPECT_EQ(FNGetValueEncoding(n), FN_ENCODING_PLAIN);
                setter.set(n, text, encoding);
                EXPECT_EQ(FNGetValueEncoding(n), encoding);

                // Every allocation failing in turn from the first, as bytes are taken over:
                // the two common encodings need none; a rare one failing leaves the node as
                // it was, and says so.
                for (uint32_t fail = 1; fail < 10; ++fail) {
                    PWSObject *m = node("value");
                    ASSERT_EQ(FNSetValueCopy(m, "before", FN_ENCODING_PLAIN), 0);
                    const std::string given = text;
                    char *bytes = dup(given.c_str());  // made before the failures count
                    TEClearError(theGlobalSystem);
                    const int32_t seed = TEGetErrorSeed();
                    cp_mem_fail_nth(fail);
                    FNSetBinValue(m, bytes, encoding, static_cast<int32_t>(given.size()));
                    const bool failed = cp_mem_failed();
                    cp_mem_fail_nth(0);
                    if (encoding == FN_ENCODING_PLAIN || encoding == FN_ENCODING_BASE64) {
                        EXPECT_FALSE(failed) << "allocation " << fail;
                    }
                    if (failed) {
                        EXPECT_NE(TEGetErrorSeed(), seed) << "allocation " << fail;
                        EXPECT_EQ(FNGetValueEncoding(m), FN_ENCODING_PLAIN) << "allocation " << fail;
                        EXPECT_STREQ(FNGetValue(m, FN_ENCODING_PLAIN), "before") << "allocation " << fail;
                    } else {
                        EXPECT_EQ(FNGetValueEncoding(m), encoding);
                        EXPECT_EQ(std::string(FNGetBinValue(m, encoding, nullptr)), given);
                    }
                    FNDestroy(m);
                    if (!failed) break;
                }
                FNDestroy(n);
            }
    // A value file keeps its encoding too, and so does a copy of its node.
    for (int16_t encoding : encodings) {
        SCOPED_TRACE(encoding);
        PWSObject *n = node("value");
        FNSetValue(n, dup(longText.c_str()), encoding);
        ASSERT_NE(FNGetFileValue(n, encoding), nullptr);
        EXPECT_EQ(FNGetValueEncoding(n), encoding);
        FNSetFileValue(n, std::string(FNGetFileValue(n, encoding)).c_str(), encoding);
        EXPECT_EQ(FNGetValueEncoding(n), encoding);
        PWSObject *parent = node("item");
        FNAppendChild(parent, n);
        PWSObject *copy = UFLDuplicate(n, n, UFL_CREATE_AFTER, "copy");
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(FNGetValueEncoding(copy), encoding);
        EXPECT_EQ(std::string(FNGetBinValue(copy, encoding, nullptr)), longText);
        FNDestroy(parent);
    }
}

// A node cut from an arena takes the object's header and the node record: no more than
// 80 bytes, so a form of many small options holds little more than its text.
TEST_F(NodeRecord, NodesCutFromAnArenaTakeEightyBytesEach) {
#if PWS_ADDRESS_SANITIZER || PWS_THREAD_SANITIZER
    GTEST_SKIP() << "a sanitizer's allocator keeps its own books";
#endif
    // The object's header and the node record, with no gap between nodes.
    constexpr size_t kCount = 20000, kBytes = sizeof(PWSObject) + sizeof(FLNode), kBlock = CP_ARENA_BLOCK_BYTES;
    static_assert(kBytes == 80, "a node takes 80 bytes");
    ASSERT_NE(FNNew() ? 1 : 0, 0);  // the class registered before the figures
    std::vector<PWSObject *> nodes;
    nodes.reserve(kCount);
    malloc_trim(0);
    const struct mallinfo2 before = mallinfo2();
    CPArena *arena = cp_arena_create();
    ASSERT_NE(arena, nullptr);
    for (size_t i = 0; i < kCount; ++i) nodes.push_back(FNNewIn(arena));
    cp_arena_release(arena);
    const struct mallinfo2 after = mallinfo2();
    ASSERT_EQ(std::count(nodes.begin(), nodes.end(), nullptr), 0);
    const double held = double(after.uordblks + after.hblkhd) - double(before.uordblks + before.hblkhd);
    EXPECT_LE(held, double(kCount * kBytes + 2 * kBlock)) << held / kCount << " bytes a node";
    for (PWSObject *n : nodes) FNDestroy(n);
}

// The left-out flag the filters set and clear is kept in the record; any other flag a
// caller sets is kept beside it and reads back as given.  Only those can need memory,
// and when there is none the node keeps its flags as they were, and says so; a copy of
// the node has them all or is not made.
TEST_F(NodeRecord, EveryFlagWordReadsBackAsSetAndOnlyFlagsBesideTheLeftOutOneNeedMemory) {
    const uint32_t words[] = {0u, FN_FLAG_OMITTED, 2u, 0x800u, 0x801u, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (bool withExtra : {false, true})
        for (uint32_t before : words)
            for (uint32_t flags : words) {
                SCOPED_TRACE(std::to_string(before) + " then " + std::to_string(flags) +
                             (withExtra ? ", beside a comment" : ""));
                PWSObject *item = node("item");
                PWSObject *n = option(item, "value", 0x4036, "a value longer than the record holds");
                if (withExtra) FNAddComment(n, dup("kept"), FN_COMMENT_BEFORE);
                FNSetFlags(n, before);
                EXPECT_EQ(FNGetFlags(n), before);
                // Every allocation failing in turn from the first.
                for (uint32_t fail = 1; fail < 10; ++fail) {
                    TEClearError(theGlobalSystem);
                    const int32_t seed = TEGetErrorSeed();
                    cp_mem_fail_nth(fail);
                    FNSetFlags(n, flags);
                    const bool failed = cp_mem_failed();
                    cp_mem_fail_nth(0);
                    if ((flags & ~FN_FLAG_OMITTED) == 0 || withExtra || (before & ~FN_FLAG_OMITTED) != 0) {
                        EXPECT_FALSE(failed) << "allocation " << fail;
                    }
                    if (!failed) break;
                    EXPECT_NE(TEGetErrorSeed(), seed) << "allocation " << fail;
                    EXPECT_EQ(FNGetFlags(n), before) << "allocation " << fail;
                }
                EXPECT_EQ(FNGetFlags(n), flags);
                // Through the node interface, a word that could not be kept is an error.
                for (uint32_t fail = 1; fail < 10; ++fail) {
                    cp_mem_fail_nth(fail);
                    const int16_t status = UFLSetFlags(n, before);
                    const bool failed = cp_mem_failed();
                    cp_mem_fail_nth(0);
                    EXPECT_EQ(status != 0, failed) << "allocation " << fail;
                    EXPECT_EQ(FNGetFlags(n), failed ? flags : before) << "allocation " << fail;
                    if (!failed) break;
                }
                ASSERT_EQ(UFLSetFlags(n, flags), 0);
                // The value, the compute and the comment are untouched by either.
                EXPECT_STREQ(FNGetValue(n, FN_ENCODING_PLAIN), "a value longer than the record holds");
                EXPECT_EQ(FNGetComment(n, 1, FN_COMMENT_BEFORE) != nullptr, withExtra);
                // A copy has every flag, or fails whole when the memory for them is missing.
                for (uint32_t fail = 1; fail < 40; ++fail) {
                    TEClearError(theGlobalSystem);
                    cp_mem_fail_nth(fail);
                    PWSObject *copy = UFLDuplicate(n, n, UFL_CREATE_AFTER, "copy");
                    const bool failed = cp_mem_failed();
                    cp_mem_fail_nth(0);
                    if (copy) {
                        EXPECT_EQ(FNGetFlags(copy), flags) << "allocation " << fail;
                        FNDestroy(copy);
                    } else {
                        EXPECT_TRUE(failed) << "allocation " << fail;
                        EXPECT_EQ(FNGetNext(n), nullptr) << "allocation " << fail;
                    }
                    if (!failed) break;
                }
                FNDestroy(item);
            }
}

TEST_F(NodeRecord, NamesAndTypeNamesReadBackAsSetWhetherTheVocabularysOrTheirOwn) {
    // Option and item type names, "page", near misses in letters and case, the empty
    // name and names of a node's own.
    const char *const names[] = {"label", "Label", "LABEL", "labels", "labe", "page", "Page", "field", "global",
                                 "value", "", "custom_option", ("\xC3\xBC" "ber"), "mimedata", "zz"};
    PWSObject *n = node(nullptr);
    for (const char *name : names) {
        SCOPED_TRACE(std::string("\"") + name + "\"");
        FNSetName(n, dup(name));
        FNSetType(n, dup(name));
        ASSERT_NE(FNGetName(n), nullptr);
        ASSERT_NE(FNGetType(n), nullptr);
        EXPECT_STREQ(FNGetName(n), name);
        EXPECT_STREQ(FNGetType(n), name);
        // Each name in turn replaces the last (shared by own, own by shared) and the
        // node still frees exactly what is its own (the sanitizer runs watch this).
    }
    // Every name of the vocabulary, set taken over and copied.
    std::vector<std::string> vocabulary;
    for (int32_t i = 0; i < CDGetItemTypeCount(); ++i)
        vocabulary.push_back(CDFindItemTypeName(static_cast<uint16_t>(CD_ITEM_FIRST + i)));
    for (int32_t i = 0; i < CDGetOptionTypeCount(); ++i)
        vocabulary.push_back(CDFindOptionTypeName(static_cast<uint16_t>(CD_OPTION_FIRST + i)));
    ASSERT_GT(vocabulary.size(), 100u);
    for (const std::string &name : vocabulary) {
        FNSetName(n, dup(name.c_str()));
        FNSetType(n, dup(name.c_str()));
        EXPECT_EQ(std::string(FNGetName(n)), name);
        EXPECT_EQ(std::string(FNGetType(n)), name);
        ASSERT_EQ(FNSetNameCopy(n, (name + "x").c_str()), 0);
        ASSERT_EQ(FNSetTypeCopy(n, name.c_str()), 0);
        EXPECT_EQ(std::string(FNGetName(n)), name + "x");
        EXPECT_EQ(std::string(FNGetType(n)), name);
    }
    FNSetName(n, nullptr);
    FNSetType(n, nullptr);
    EXPECT_EQ(FNGetName(n), nullptr);
    EXPECT_EQ(FNGetType(n), nullptr);
    FNDestroy(n);

    // Through a form: vocabulary items and options, an item type of the form's own
    // kept by name, and a copy of a subtree outliving its original.
    PWSObject *form = read(
        "<XFDL version=\"4.1.0\" xmlns:custom=\"http://example.com/c\"><page sid=\"P\"><field sid=\"F\">"
        "<label>L</label><custom:note>N</custom:note></field><custom:widget sid=\"W\"><value>v</value>"
        "</custom:widget></page></XFDL>");
    ASSERT_NE(form, nullptr);
    PWSObject *field = UFLDereference(form, "P.F", 0, 0x20000u);
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(FNGetType(field), "field");
    EXPECT_STREQ(FNGetName(field), "F");
    PWSObject *widget = UFLDereference(form, "P.W", 0, 0x20000u);
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(FNGetType(widget), "custom:widget");
    PWSObject *label = option_at(form, "P.F.label");
    ASSERT_NE(label, nullptr);
    EXPECT_STREQ(FNGetName(label), "label");
    PWSObject *copy = UFLDuplicate(field, field, UFL_CREATE_AFTER, "G");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(FNGetName(copy), "G");
    EXPECT_STREQ(FNGetType(copy), "field");
    UFLDestroy(field);
    ASSERT_NE(option_at(form, "P.G.label"), nullptr);
    EXPECT_STREQ(FNGetName(option_at(form, "P.G.label")), "label");
    EXPECT_NE(write(form).find("custom:note"), std::string::npos) << write(form);
}

// Setters of the fields a node keeps beside its record.  Each is handed a text of its
// own (made before any allocation fails), which it takes over or frees.
using Setter = void (*)(PWSObject *, char *);
using Setters = std::vector<std::pair<const char *, Setter>>;
Setters extra_setters(Setters more) {
    Setters setters = {
        {"comment", [](PWSObject *n, char *text) { FNAddComment(n, text, FN_COMMENT_BEFORE); }},
        {"user data", [](PWSObject *n, char *text) { FNSetUserData(n, n), cp_free(text); }},
        {"end line", [](PWSObject *n, char *text) { FNSetEndLine(n, 42), cp_free(text); }},
        {"type of its own", [](PWSObject *n, char *text) { FNSetType(n, text); }},
        {"property", [](PWSObject *n, char *text) { FNSetProperty(n, 77, 5, n), cp_free(text); }},
        {"signature lock", [](PWSObject *n, char *text) { FNChangeSigLock(n, 1), cp_free(text); }},
    };
    setters.insert(setters.end(), more.begin(), more.end());
    return setters;
}

TEST_F(NodeRecord, AComputeKeptAloneStaysThroughEveryOtherFieldAndEveryFailure) {
    const Setters setters = extra_setters({
        {"compute text", [](PWSObject *n, char *text) { FNGetComputeString(n), cp_free(text); }},
    });
    auto tree = [] { return fltest::cn(UFL_TOKEN_PLUS, nullptr, fltest::ref("a.value"), fltest::str("1")); };
    for (const auto &[what, set] : setters) {
        SCOPED_TRACE(what);
        PWSObject *n = node("value", 0x4036);
        ComputeNode *t = tree();
        FNSetComputeNode(n, t);
        set(n, dup("custom_type"));
        EXPECT_EQ(FNGetComputeNode(n), t);
        EXPECT_EQ(FNHasComputation(n), 0);
        ASSERT_NE(FNGetComputeString(n), nullptr);
        EXPECT_STREQ(FNGetComputeString(n), "a.value + \"1\"");
        // Taking the compute away leaves the other field.
        FNSetComputeString(n, nullptr);
        EXPECT_EQ(FNGetComputeNode(n), nullptr);
        EXPECT_EQ(FNGetComputeString(n), nullptr);
        EXPECT_EQ(FNHasComputation(n), -1);
        FNDestroy(n);

        // Every allocation the setter makes failing in turn: the compute is untouched,
        // and a setter that could not keep its field said so.
        for (uint32_t fail = 1; fail < 100; ++fail) {
            PWSObject *m = node("value", 0x4036);
            ComputeNode *u = tree();
            FNSetComputeNode(m, u);
            char *text = dup("custom_type");
            TEClearError(theGlobalSystem);
            const int32_t seed = TEGetErrorSeed();
            cp_mem_fail_nth(fail);
            set(m, text);
            const bool failed = cp_mem_failed();
            cp_mem_fail_nth(0);
            EXPECT_EQ(FNGetComputeNode(m), u) << "allocation " << fail;
            if (failed) {
                EXPECT_NE(TEGetErrorSeed(), seed) << "allocation " << fail;
            }
            FNDestroy(m);
            if (!failed) break;
        }
    }
}

// A compute made for a setter before any allocation fails.
ComputeNode *t_prepared = nullptr;

// An item's usual extras are only its properties (its check record and check state, the
// viewer's object): they need no extra record, and whatever else the node comes to
// hold (a compute, a comment, user data, flags...) finds them and keeps them, through
// every failure to make room for it.
TEST_F(NodeRecord, PropertiesKeptAloneStayThroughEveryOtherFieldAndEveryFailure) {
    const Setters setters = extra_setters({
        {"flags", [](PWSObject *n, char *text) { FNSetFlags(n, 0x800u), cp_free(text); }},
        {"compute text", [](PWSObject *n, char *text) { FNSetComputeString(n, text); }},
        {"compute", [](PWSObject *n, char *text) { FNSetComputeNode(n, t_prepared), t_prepared = nullptr, cp_free(text); }},
    });
    int check = 0, viewer = 0;
    auto both_kept = [&](PWSObject *n) {
        void *value = nullptr;
        EXPECT_EQ(FNGetProperty(n, 0, FN_PROP_CHECKSTATE, &value), 0);
        EXPECT_EQ(value, &check);
        EXPECT_EQ(FNGetProperty(n, 12345, 1, &value), 0);
        EXPECT_EQ(value, &viewer);
    };
    for (const auto &[what, set] : setters)
        for (uint32_t fail = 0; fail < 100; ++fail) {
            SCOPED_TRACE(std::string(what) + ", allocation " + std::to_string(fail) + " failing");
            PWSObject *n = node("field", 0x2007);
            ASSERT_EQ(FNSetProperty(n, 0, FN_PROP_CHECKSTATE, &check), 0);
            ASSERT_EQ(FNSetProperty(n, 12345, 1, &viewer), 0);
            EXPECT_EQ(fl_extra_of(fl_node(n)), nullptr) << "no extra record for properties alone";
            char *text = dup("custom_type");
            t_prepared = fltest::cn(UFL_TOKEN_PLUS, nullptr, fltest::ref("a.value"), fltest::str("1"));
            TEClearError(theGlobalSystem);
            cp_mem_fail_nth(fail);
            set(n, text);
            const bool failed = cp_mem_failed();
            cp_mem_fail_nth(0);
            CNDestroy(t_prepared);  // when the setter took none
            t_prepared = nullptr;
            both_kept(n);
            EXPECT_TRUE(fl_links_seen_agree(fl_node(n)));
            // A compute set and taken away now leaves them too, as does one property going.
            FNSetComputeNode(n, fltest::cn(UFL_TOKEN_PLUS, nullptr, fltest::ref("b.value"), fltest::str("2")));
            EXPECT_EQ(FNHasComputation(n), 0);
            both_kept(n);
            FNSetComputeString(n, nullptr);
            EXPECT_EQ(FNGetComputeNode(n), nullptr);
            both_kept(n);
            EXPECT_EQ(FNDestroyProperty(n, 0, FN_PROP_CHECKSTATE), 0);
            void *value = nullptr;
            EXPECT_EQ(FNGetProperty(n, 0, FN_PROP_CHECKSTATE, &value), TE_MSG_NO_ENTRY);
            EXPECT_EQ(FNGetProperty(n, 12345, 1, &value), 0);
            EXPECT_TRUE(fl_links_seen_agree(fl_node(n)));
            FNDestroy(n);
            if (fail > 0 && !failed) break;
        }
    // A compute kept alone moves into the store the first property makes, and back into
    // its place when the node lets the store go.
    PWSObject *n = node("value", 0x4036);
    ComputeNode *t = fltest::cn(UFL_TOKEN_PLUS, nullptr, fltest::ref("a.value"), fltest::str("1"));
    FNSetComputeNode(n, t);
    ASSERT_EQ(FNSetProperty(n, 12345, 1, &viewer), 0);
    EXPECT_EQ(FNGetComputeNode(n), t);
    EXPECT_STREQ(FNGetComputeString(n), "a.value + \"1\"");
    EXPECT_EQ(FNGetComputeNode(n), t);
    FNDestroy(n);
}

// Items holding only their properties take a small store each and no extra record.
TEST_F(NodeRecord, AnItemsPropertiesAloneTakeASmallStore) {
#if PWS_ADDRESS_SANITIZER || PWS_THREAD_SANITIZER
    GTEST_SKIP() << "a sanitizer's allocator keeps its own books";
#endif
    // The store's 16-byte header and its first two rows, with the allocator's header.
    constexpr size_t kCount = 5000, kStoreBytes = 64;
    std::vector<PWSObject *> items;
    for (size_t i = 0; i < kCount; ++i) items.push_back(node("field", 0x2007));
    int check = 0;
    malloc_trim(0);
    const struct mallinfo2 before = mallinfo2();
    for (PWSObject *item : items) {
        ASSERT_EQ(FNSetProperty(item, 0, FN_PROP_CHECKSTATE, &check), 0);
        ASSERT_EQ(FNSetProperty(item, 12345, 1, &check), 0);
    }
    const struct mallinfo2 after = mallinfo2();
    const double held = double(after.uordblks + after.hblkhd) - double(before.uordblks + before.hblkhd);
    EXPECT_LE(held, double(kCount * kStoreBytes)) << held / kCount << " bytes an item";
    for (PWSObject *item : items) FNDestroy(item);
}

TEST_F(NodeRecord, ArgumentNodesBelongToTheirComputeUntilPlacedUnderAParent) {
    PWSObject *form = node("form");
    PWSObject *item = child(form, "item");
    ComputeNode *call = fltest::call("f", {{"1", nullptr}, {"2", nullptr}, {"3", nullptr}});
    PWSObject *holder = option(item, "value", 0x4036, nullptr);
    FNSetComputeNode(holder, call);
    ComputeNode *list = call->right;  // the call's argument list
    ASSERT_NE(list, nullptr);
    auto *first = static_cast<PWSObject *>(CNGetValue(list, nullptr));
    ASSERT_NE(first, nullptr);
    PWSObject *second = FNGetNext(first);
    PWSObject *third = FNGetNext(second);
    for (PWSObject *arg : {first, second, third}) {
        EXPECT_EQ(FNGetParentCompute(arg), list);
        EXPECT_EQ(FNGetParentForm(arg), nullptr);
        EXPECT_EQ(FNGetTopFormNode(arg), form);
    }
    // The first argument swapped with the last: the list's first link follows.
    FNSwap(first, third);
    EXPECT_EQ(CNGetValue(list, nullptr), third);
    EXPECT_EQ(FNGetParentCompute(first), list);
    // Taken out, an argument belongs to nothing; placed under an item, to the item only.
    FNExtract(second);
    EXPECT_EQ(FNGetParentCompute(second), nullptr);
    EXPECT_EQ(FNGetParentForm(second), nullptr);
    FNAppendChild(item, second);
    EXPECT_EQ(FNGetParentForm(second), item);
    EXPECT_EQ(FNGetParentCompute(second), nullptr);
    EXPECT_EQ(FNGetTopFormNode(second), form);
    // And an item's child made an argument belongs to the compute only.
    FNExtract(second);
    FNAppend(third, second);
    EXPECT_EQ(FNGetParentCompute(second), list);
    EXPECT_EQ(FNGetParentForm(second), nullptr);
    EXPECT_STREQ(FNGetComputeString(holder), "f(\"3\", \"1\", \"2\")");
    FNDestroy(form);
}

// Every node of a tree, the argument nodes of its computes with them.
void every_node(PWSObject *node, std::vector<PWSObject *> *out);
void every_argument(ComputeNode *c, std::vector<PWSObject *> *out) {
    for (; c; c = c->right) {
        if (c->kind == UFL_KIND_ARGLIST)
            for (auto *a = static_cast<PWSObject *>(c->value); a; a = FNGetNext(a)) every_node(a, out);
        every_argument(c->left, out);
    }
}
void every_node(PWSObject *node, std::vector<PWSObject *> *out) {
    out->push_back(node);
    every_argument(fl_compute(fl_node(node)), out);
    for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) every_node(k, out);
}

// In the AddressSanitizer build each node keeps whole copies of the addresses its
// packed links and its value hold, for the leak checker, which finds a block only
// through a whole pointer.  They are written with the links and never read, so they
// must hold what the links hold, through reads, moves, copies, values of every length
// and frees: a copy left behind would hide a leak, one missing would report one.
TEST_F(NodeRecord, EachNodesWholeCopiesHoldWhatItsLinksAndValueHold) {
#if !FL_LINKS_SEEN
    GTEST_SKIP() << "only the AddressSanitizer build keeps whole copies of the links";
#else
    const std::string data = PWS_TEST_DATA;
    std::vector<PWSObject *> forms;
    for (const char *name : {"invoice.xfdl", "order.frm", "old_claim.frm"})
        forms.push_back(read(file_text((data + "/forms/" + name).c_str())));
    forms.push_back(read("version = \"4.0.0\";\r\nP = new page\r\n{\r\n     F = new field\r\n     {\r\n"
                         "          value = strlen(\"abc\") + strlen(\"de\");\r\n"
                         "          size = [\"30\", \"1\"];\r\n     }\r\n}\r\n"));
    PWSObject *made = node("made");  // a tree of the heap's
    for (const std::string &text : value_texts()) option(child(made, "item"), "value", 0x4036, text.c_str());
    forms.push_back(made);
    auto check = [&forms](const char *when) {
        for (PWSObject *form : forms) {
            std::vector<PWSObject *> nodes;
            every_node(form, &nodes);
            for (PWSObject *n : nodes)
                EXPECT_TRUE(fl_links_seen_agree(fl_node(n))) << when << ": " << (FNGetName(n) ? FNGetName(n) : "");
        }
    };
    check("as read");
    for (size_t i = 0; i + 1 < forms.size(); ++i) {
        ASSERT_NE(forms[i], nullptr);
        // An item moved into the next form, its first option's value made long then
        // short, a comment and a compute added, the item copied and an option freed.
        PWSObject *page = FNGetChildren(forms[i]);
        while (page && !FNGetChildren(page)) page = FNGetNext(page);
        PWSObject *item = page ? FNGetChildren(page) : nullptr;
        if (!item) continue;
        FNExtract(item);
        FNAppendChild(forms[i + 1], item);
        PWSObject *option = FNGetChildren(item);
        if (!option) continue;
        FNSetValue(option, dup("a value longer than a node record holds in itself"), FN_ENCODING_PLAIN);
        FNAddComment(option, dup("a comment"), FN_COMMENT_BEFORE);
        EXPECT_EQ(FNSetComputeStringCopy(option, "\"a\" + \"b\""), 0);
        EXPECT_NE(UFLDuplicate(item, item, UFL_CREATE_AFTER, "copied"), nullptr);
        if (FNGetNext(option)) FNDestroy(FNGetNext(option));
        ASSERT_EQ(FNSetValueCopy(option, "short", FN_ENCODING_PLAIN), 0);
    }
    check("after the edits");
    FNDestroy(made);
#endif
}

}  // namespace

namespace {

// Names on both sides of the length a node keeps in its record (7 bytes), in ASCII and
// UTF-8, beside the vocabulary's shared names and the empty name.
const std::vector<std::string> &name_texts() {
    static const std::vector<std::string> names = {
        "", "F", "FIELD1", "FIELD12", "FIELD123", "FIELD1234", "PAGE7", "Gr\xC3\xB6\xC3\x9F" "e",  // 7 bytes
        "Gr\xC3\xB6\xC3\x9F" "en",  // 8 bytes
        "\xE6\xB0\x8F\xE5\x90\x8D", "\xE6\xB0\x8F\xE5\x90\x8D\xE3\x81\xAE", "label", "page", "custom_option",
    };
    return names;
}

TEST_F(NodeRecord, NamesOnBothSidesOfTheInsideLimitReadBackAsSetThroughEverySetter) {
    PWSObject *n = node(nullptr);
    for (const std::string &before : name_texts())
        for (const std::string &name : name_texts()) {
            SCOPED_TRACE("\"" + before + "\" then \"" + name + "\"");
            FNSetName(n, dup(before.c_str()));
            ASSERT_NE(FNGetName(n), nullptr);
            EXPECT_EQ(std::string(FNGetName(n)), before);
            // Taken over, copied, and copied from the node's own name.
            FNSetName(n, dup(name.c_str()));
            ASSERT_NE(FNGetName(n), nullptr);
            EXPECT_EQ(std::string(FNGetName(n)), name);
            ASSERT_EQ(FNSetNameCopy(n, before.c_str()), 0);
            EXPECT_EQ(std::string(FNGetName(n)), before);
            ASSERT_EQ(FNSetNameCopy(n, FNGetName(n)), 0);
            EXPECT_EQ(std::string(FNGetName(n)), before);
            ASSERT_EQ(FNSetNameCopy(n, name.c_str()), 0);
            EXPECT_EQ(std::string(FNGetName(n)), name);
            // A name handed out stays readable until the node is renamed.
            const char *held = FNGetName(n);
            FNSetTypeCopy(n, "field");
            FNSetValue(n, dup("a value longer than the record holds"), FN_ENCODING_PLAIN);
            EXPECT_EQ(std::string(held), name);
        }
    FNSetName(n, nullptr);
    EXPECT_EQ(FNGetName(n), nullptr);
    ASSERT_EQ(FNSetNameCopy(n, "FIELD1"), 0);
    ASSERT_EQ(FNSetNameCopy(n, nullptr), 0);
    EXPECT_EQ(FNGetName(n), nullptr);
    FNDestroy(n);
}

TEST_F(NodeRecord, ShortNamesNeedNoMemoryAndLongOnesFailingLeaveTheNameAsItWas) {
    for (const std::string &before : {std::string("FIELD1"), std::string("a name of its own"), std::string("label")})
        for (const std::string &name : name_texts()) {
            SCOPED_TRACE("\"" + before + "\" then \"" + name + "\"");
            PWSObject *n = node(nullptr);
            ASSERT_EQ(FNSetNameCopy(n, before.c_str()), 0);
            TEClearError(theGlobalSystem);
            cp_mem_fail_nth(1);
            const int16_t s = FNSetNameCopy(n, name.c_str());
            const bool failed = cp_mem_failed();
            cp_mem_fail_nth(0);
            if (name.size() <= 7 || name == "label" || name == "page") {
                EXPECT_FALSE(failed) << "kept without an allocation";
                EXPECT_EQ(s, 0);
                EXPECT_EQ(std::string(FNGetName(n)), name);
            } else {
                EXPECT_TRUE(failed);
                EXPECT_EQ(s, -1);
                EXPECT_EQ(std::string(FNGetName(n)), before) << "the node unchanged";
            }
            FNDestroy(n);
        }
}

TEST_F(NodeRecord, ShortAndLongItemNamesFindWriteAndCopyAlike) {
    // A UFDL form whose items and pages have names on both sides of the limit, found
    // by reference (also through the name index a wide page builds), computed from,
    // copied with their computes' named arguments, and written back byte for byte.
    std::string text = "version = \"4.0.0\";\r\nP = new page\r\n{\r\n";
    const std::vector<std::string> items = {"F", "FIELD12", "FIELD123", "ABCDEFG", "ABCDEFGH",
                                            "LONGER_NAME_OF_ITS_OWN"};
    for (int i = 0; i < 20; ++i)  // wide enough for the name index
        text += "     W" + std::to_string(i) + " = new field\r\n     {\r\n          value = \"" + std::to_string(i) +
                "\";\r\n     }\r\n";
    for (const std::string &item : items)
        text += "     " + item + " = new field\r\n     {\r\n          value = \"" + item + "\";\r\n     }\r\n";
    text += "     SUM = new field\r\n     {\r\n          value<\"\"> = FIELD12.value + FIELD123.value;\r\n     }\r\n";
    text += "}\r\nPAGE1234 = new page\r\n{\r\n     X = new label\r\n     {\r\n          value = \"x\";\r\n     }\r\n}\r\n";
    PWSObject *form = UFLReadFormFromString(text.c_str(), 0);
    ASSERT_NE(form, nullptr);
    forms_.push_back(form);
    for (const std::string &item : items) {
        SCOPED_TRACE(item);
        PWSObject *found = UFLDereference(form, ("P." + item).c_str(), 0, 0x20000u);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::string(FNGetName(found)), item);
        PWSObject *value = option_at(form, "P." + item + ".value");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(FNGetValue(value, FN_ENCODING_PLAIN)), item);
    }
    ASSERT_NE(UFLDereference(form, "PAGE1234.X", 0, 0x20000u), nullptr);
    ASSERT_EQ(CNRunComputes(form, nullptr), 0);
    EXPECT_STREQ(FNGetValue(option_at(form, "P.SUM.value"), FN_ENCODING_PLAIN), "FIELD12FIELD123");
    std::string written;
    {
        char *out = nullptr;
        ASSERT_EQ(UFLWriteFormToString(form, &out, nullptr, 0), 0);
        written = out ? out : "";
        cp_free(out);
    }
    PWSObject *again = UFLReadFormFromString(written.c_str(), 0);
    ASSERT_NE(again, nullptr);
    forms_.push_back(again);
    char *twice = nullptr;
    ASSERT_EQ(UFLWriteFormToString(again, &twice, nullptr, 0), 0);
    EXPECT_EQ(std::string(twice ? twice : ""), written);
    cp_free(twice);

    // A copy of an item keeps its name; the copy outlives its original.
    PWSObject *source = UFLDereference(form, "P.FIELD12", 0, 0x20000u);
    PWSObject *copy = UFLDuplicate(source, source, UFL_CREATE_AFTER, "FIELD9");
    ASSERT_NE(copy, nullptr);
    UFLDestroy(source);
    EXPECT_STREQ(FNGetName(copy), "FIELD9");
    EXPECT_EQ(UFLDereference(form, "P.FIELD9", 0, 0x20000u), copy);

    // A compute's argument nodes named short, long, shared and not at all, duplicated.
    ComputeNode *call = fltest::call("f", {{"1", nullptr}, {"2", nullptr}, {"3", nullptr}, {"4", nullptr}});
    auto *arg = static_cast<PWSObject *>(CNGetValue(call->right, nullptr));
    const char *const argNames[] = {"A1", "AN_ARGUMENT_NAME", "label", nullptr};
    for (const char *name : argNames) {
        ASSERT_NE(arg, nullptr);
        ASSERT_EQ(FNSetNameCopy(arg, name), 0);
        arg = FNGetNext(arg);
    }
    ComputeNode *duplicate = CNDuplicate(call);
    ASSERT_NE(duplicate, nullptr);
    CNDestroy(call);  // the copy's names are its own
    arg = static_cast<PWSObject *>(CNGetValue(duplicate->right, nullptr));
    for (const char *name : argNames) {
        ASSERT_NE(arg, nullptr);
        if (name)
            EXPECT_STREQ(FNGetName(arg), name);
        else
            EXPECT_EQ(FNGetName(arg), nullptr);
        arg = FNGetNext(arg);
    }
    CNDestroy(duplicate);
}

}  // namespace

namespace {

// The node record fills the instance words of the node class's three levels.  A class
// of that name with fewer levels, registered before the library's, has no room for it:
// no node is made (rather than a record written past the object).
class NodeClassShape : public fltest::FormcoreTest {};

TEST_F(NodeClassShape, ANodeClassWithTooFewLevelsMakesNoNodes) {
    std::vector<unsigned char> setBytes(PWS_VEPV_SIZE(2), 0), tableBytes(PWS_EPV_SIZE(0), 0);
    auto *set = reinterpret_cast<VEPV *>(setBytes.data());
    auto *table = reinterpret_cast<EPV *>(tableBytes.data());
    set->levelCount = 2;
    set->tables[1] = table;
    table->version = PWS_VERSION_formNodeP;
    ASSERT_EQ(PWSObject_RegisterClass(PWS_IFACE_formNodeP, PWS_VERSION_formNodeP, PWS_VERSION_formNodeP,
                                      "com.zyr.PWSObject", PWS_VERSION_1_0, 0, set),
              0);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(FNNew(), nullptr);
    EXPECT_EQ(pwstest::last_record().message, PWS_MSG_NO_CLASS);
    EXPECT_NE(pwstest::last_record().text.find(PWS_IFACE_formNodeP), std::string::npos);
}

}  // namespace
