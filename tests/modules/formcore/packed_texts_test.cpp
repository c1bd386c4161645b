// FNSetPackedTexts, the XFDL reader's one copy of an array's collected texts, against
// FNSetPackedElementLines given the same texts one by one: options of the heap and of
// an arena keep the same elements (made when first reached, with the same values and
// lines), the same options are refused, bad arguments are reported, and a want of
// memory leaves the option as it was.
#include <string>
#include <vector>

#include "cp_arena.h"
#include "fl_vocabulary_codes.h"
#include "formcore_fixture.h"
#include "formcore/nodes/fl_node.h"
#include "tessutil/cp_mem_hook.h"

namespace {

class PackedTexts : public fltest::FormcoreTest {
  protected:
    // An option of code, cut from arena (NULL: the heap), with a value when given one.
    static PWSObject *option(CPArena *arena, uint16_t code, const char *value = nullptr) {
        PWSObject *o = FNNewIn(arena);
        EXPECT_NE(o, nullptr);
        FNSetTypeCode(o, code);
        if (value) {
            EXPECT_EQ(FNSetValueCopy(o, value, FN_ENCODING_PLAIN), 0);
        }
        return o;
    }
    // The texts end to end, each ended by its NUL, as the reader collects them.
    static std::string block(const std::vector<std::string> &texts) {
        std::string b;
        for (const std::string &t : texts) b += t + '\0';
        return b;
    }
    // What an option keeps: packed or not, then its elements as they are made.
    static std::string kept(PWSObject *o) {
        std::string s = fl_packed_of(fl_node(o)) ? "packed" : "nodes";
        for (PWSObject *e = FNGetChildren(o); e; e = FNGetNext(e)) {
            const char *v = FNGetValue(e, FN_ENCODING_PLAIN);
            s += " [" + std::string(v ? v : "(none)") + " @" + std::to_string(FNGetStartLine(e)) + " d" +
                 std::to_string(FNGetDepth(e)) + "]";
        }
        return s;
    }
};

TEST_F(PackedTexts, KeepsWhatTheElementByElementCallKeeps) {
    std::vector<std::string> many;
    for (int i = 0; i < 255; ++i) many.push_back(std::to_string(i));
    std::vector<std::string> tooMany = many;
    tooMany.push_back("255");
    const struct {
        const char *name;
        std::vector<std::string> texts;
        int32_t line, step;
        uint16_t code;
        const char *value;  // the option's own value, which leaves no room for elements
    } cases[] = {
        {"a size", {"30", "1"}, 3, 1, FL_OPTION_SIZE, nullptr},
        {"a font on one line", {"Helvetica", "10", "plain"}, 7, 0, FL_OPTION_FONTINFO, nullptr},
        {"empty texts", {"", "x", ""}, 2, 1, FL_OPTION_FORMAT, nullptr},
        {"texts outside ASCII", {"Straße", "氏名", "Δήμος"}, 1, 1, CD_OPTION_UNKNOWN, nullptr},
        {"as many as a block holds", many, 10, 1, FL_OPTION_SIZE, nullptr},
        {"more than a block holds", tooMany, 10, 1, FL_OPTION_SIZE, nullptr},
        {"an option whose elements are read by others", {"a", "b"}, 4, 1, FL_OPTION_LABEL, nullptr},
        {"an option with a value", {"a"}, 4, 1, FL_OPTION_SIZE, "v"},
        {"a line past what a block holds", {"a"}, int32_t(FLPackedElements::kMostLine) + 1, 1, FL_OPTION_SIZE,
         nullptr},
        {"a text too long for an arena's record", {std::string(2000, 'x')}, 1, 1, FL_OPTION_SIZE, nullptr},
    };
    for (bool inArena : {false, true}) {
        CPArena *arena = inArena ? cp_arena_create() : nullptr;
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (inArena ? " (arena)" : " (heap)"));
            std::vector<const char *> texts;
            std::vector<size_t> lengths;
            for (const std::string &t : c.texts) {
                texts.push_back(t.c_str());
                lengths.push_back(t.size());
            }
            const auto count = static_cast<int32_t>(c.texts.size());
            const std::string joined = block(c.texts);
            PWSObject *byTexts = option(arena, c.code, c.value);
            PWSObject *byElements = option(arena, c.code, c.value);
            const int16_t answer = FNSetPackedTexts(arena, byTexts, joined.data(), joined.size(), count, c.line, c.step);
            EXPECT_EQ(answer, FNSetPackedElementLines(arena, byElements, texts.data(), lengths.data(), count, c.line,
                                                      c.step));
            const std::string keptByTexts = kept(byTexts);
            EXPECT_EQ(keptByTexts.rfind(answer == 0 ? "packed" : "nodes", 0), 0u) << keptByTexts;
            EXPECT_EQ(keptByTexts, kept(byElements));
            FNDestroy(byTexts);
            FNDestroy(byElements);
        }
        // An option of the heap is not packed into an arena, nor one of an arena on the heap.
        CPArena *other = cp_arena_create();
        PWSObject *o = option(inArena ? arena : other, FL_OPTION_SIZE);
        EXPECT_EQ(FNSetPackedTexts(inArena ? other : arena, o, "1", 2, 1, 1, 1), 1);
        FNDestroy(o);
        cp_arena_release(other);
        cp_arena_release(arena);
    }
}

TEST_F(PackedTexts, ReportsBadArguments) {
    PWSObject *o = option(nullptr, FL_OPTION_SIZE);
    const struct {
        PWSObject *node;
        const char *texts;
        int32_t count, step;
    } cases[] = {{nullptr, "a", 1, 1}, {o, nullptr, 1, 1}, {o, "a", -1, 1}, {o, "a", 1, 2}, {o, "a", 1, -1}};
    for (const auto &c : cases) {
        TEClearError(theGlobalSystem);
        EXPECT_EQ(FNSetPackedTexts(nullptr, c.node, c.texts, 2, c.count, 1, c.step), -1);
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 107u);
        EXPECT_EQ(kept(o), "nodes");
    }
    FNDestroy(o);
}

TEST_F(PackedTexts, AWantOfMemoryLeavesTheOptionAsItWas) {
    const std::string joined = block({"Helvetica", "10", "plain"});
    for (bool inArena : {false, true}) {
        CPArena *arena = inArena ? cp_arena_create() : nullptr;
        PWSObject *o = option(arena, FL_OPTION_FONTINFO);
        TEClearError(theGlobalSystem);
        cp_mem_fail_nth(1);
        const int16_t answer = FNSetPackedTexts(arena, o, joined.data(), joined.size(), 3, 5, 1);
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        EXPECT_TRUE(failed);
        EXPECT_EQ(answer, -1);
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 108u);
        EXPECT_EQ(kept(o), "nodes");
        EXPECT_EQ(FNSetPackedTexts(arena, o, joined.data(), joined.size(), 3, 5, 1), 0);
        PWSObject *byElements = option(arena, FL_OPTION_FONTINFO);
        const char *texts[] = {"Helvetica", "10", "plain"};
        const size_t lengths[] = {9, 2, 5};
        EXPECT_EQ(FNSetPackedElementLines(arena, byElements, texts, lengths, 3, 5, 1), 0);
        const std::string keptAfter = kept(o);
        EXPECT_EQ(keptAfter.substr(0, 20), "packed [Helvetica @5");
        EXPECT_EQ(keptAfter, kept(byElements));
        FNDestroy(byElements);
        FNDestroy(o);
        cp_arena_release(arena);
    }
}

}  // namespace
