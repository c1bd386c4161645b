// The input source below the lexer: line ends and line counts, the push-back store,
// comments and include directives handed to the callback, and includes opened in
// place (confined to the qualifier's folder, without cycles, at most 16 deep).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "pws_core_start.h"
#include "tess_dp.h"
#include "pwx_registry.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "ufdl_fixture.h"

namespace {

struct Handed {
    int32_t kind, line;
    std::string text;
};

void *collect(void *user, int32_t kind, char *text, int32_t line) {
    static_cast<std::vector<Handed> *>(user)->push_back({kind, line, text ? text : ""});
    cp_free(text);
    return user;
}

// A source over an unnamed memory pool holding text; the callback collects what it is given.
class SourceTest : public UfdlTest {
  protected:
    void open(const std::string &text, int32_t flags = 0, int32_t skip = 0) {
        buffer_ = cp_malloc(text.size() + 1);
        std::memcpy(buffer_, text.data(), text.size());
        pool_ = DPOpenMem(&buffer_, int32_t(text.size()), "rb");
        ASSERT_NE(nullptr, pool_);
        if (skip) {
            ASSERT_EQ(0, DPSeek(pool_, skip, 0));
        }
        source_ = S_NewSource(nullptr, pool_, "\r\n", 0, flags);
        ASSERT_NE(nullptr, source_);
        ASSERT_EQ(0, S_SetUserFunc(source_, &handed_, collect));
    }
    void TearDown() override {
        S_FreeSource(&source_);
        if (pool_) DPClose(&pool_);
        cp_free(buffer_);
        UfdlTest::TearDown();
    }
    std::string rest() {
        std::string out;
        for (int32_t c; (c = S_getc(source_)) != -1;) out += char(c);
        return out;
    }

    void *buffer_ = nullptr;
    PWSObject *pool_ = nullptr;
    Source *source_ = nullptr;
    std::vector<Handed> handed_;
};

TEST_F(SourceTest, LineEndsReadAsOneLineFeed) {
    open("a\rb\r\nc\nd\r");
    EXPECT_EQ("a\nb\nc\nd\n", rest());
    EXPECT_EQ(5, S_GetLine(source_));
    EXPECT_STREQ("Memory", S_GetName(source_));
}

TEST_F(SourceTest, PushBackUndoesLineCountsAndIsBounded) {
    open("x\ny");
    EXPECT_EQ('x', S_getc(source_));
    EXPECT_EQ('\n', S_getc(source_));
    EXPECT_EQ(2, S_GetLine(source_));
    EXPECT_EQ(0, S_ungetc(source_, '\n'));
    EXPECT_EQ(1, S_GetLine(source_));
    EXPECT_EQ('\n', S_getc(source_));
    EXPECT_EQ(2, S_GetLine(source_));
    for (int i = 0; i < SLICC_UNGET_DEPTH; ++i) ASSERT_EQ(0, S_ungetc(source_, 'z'));
    EXPECT_EQ(-1, S_ungetc(source_, 'z'));
    EXPECT_TRUE(reported("Ungetc buffer full"));
}

TEST_F(SourceTest, ReadsFromWhereThePoolStands) {
    open("MIME-Line\nbody", 0, 10);
    EXPECT_EQ("body", rest());
}

TEST_F(SourceTest, CommentsGoToTheCallback) {
    const char text[] = "  \x01\x00// one\n/* a /* b */ c */\n\n  /* x\ny */ z";
    open(std::string(text, sizeof text - 1));
    EXPECT_EQ(0, S_SkipWhiteSpace(source_));
    EXPECT_EQ("z", rest());
    ASSERT_EQ(3u, handed_.size());
    EXPECT_EQ(SLICC_CB_COMMENT, handed_[0].kind);
    EXPECT_EQ("// one", handed_[0].text);
    EXPECT_EQ(1, handed_[0].line);
    EXPECT_EQ("/* a /* b */ c */", handed_[1].text);
    EXPECT_EQ(2, handed_[1].line);
    EXPECT_EQ("/* x\ny */", handed_[2].text);
    EXPECT_EQ(4, handed_[2].line);
}

TEST_F(SourceTest, DroppedCommentsReachNobody) {
    open("// one\n/* two */ z", SLICC_DROP_COMMENTS);
    EXPECT_EQ(0, S_SkipWhiteSpace(source_));
    EXPECT_EQ("z", rest());
    EXPECT_TRUE(handed_.empty());
}

TEST_F(SourceTest, OneLineCommentHasALimit) {
    std::string fits = "//" + std::string(32397, 'c');  // 32399 characters and the NUL
    open(fits + "\n" + "//" + std::string(32398, 'c') + "\nz");
    EXPECT_EQ(-1, S_SkipWhiteSpace(source_));
    ASSERT_EQ(1u, handed_.size());
    EXPECT_EQ(fits, handed_[0].text);
    EXPECT_TRUE(reported("Out of memory"));
    EXPECT_TRUE(reported("Failed to handle comment"));
}

TEST_F(SourceTest, IncludeDirectivesStoredAsTexts) {
    open("#include \"x.h\"\n #optinclude <y>\n#include \"open\nz");
    EXPECT_EQ(0, S_SkipWhiteSpace(source_));
    EXPECT_EQ("z", rest());
    ASSERT_EQ(3u, handed_.size());
    EXPECT_EQ(SLICC_CB_STORE_INCLUDE, handed_[0].kind);
    EXPECT_EQ("#include \"x.h\"", handed_[0].text);
    EXPECT_EQ("#optinclude <y>", handed_[1].text);
    EXPECT_EQ(2, handed_[1].line);
    EXPECT_EQ("#include \"open\"", handed_[2].text);  // the line end closes the name
}

TEST_F(SourceTest, IncludeNameMayFollowOnTheNextLine) {
    open("#include\r\n  \"x.h\"\nz");
    EXPECT_EQ(0, S_SkipWhiteSpace(source_));
    EXPECT_EQ("z", rest());
    ASSERT_EQ(1u, handed_.size());
    EXPECT_EQ("#include \"x.h\"", handed_[0].text);
}

TEST_F(SourceTest, NotADirective) {
    open("#define X");
    EXPECT_EQ(0, S_SkipWhiteSpace(source_));
    EXPECT_EQ("#define X", rest());
}

TEST_F(SourceTest, IncludeNeedsAQuoteOrBracket) {
    open("#includes x");
    EXPECT_EQ(-1, S_SkipWhiteSpace(source_));
    EXPECT_TRUE(reported("Failed to find open quote or angle bracket for #include"));
    EXPECT_TRUE(reported("Failed to include file"));
}

TEST_F(SourceTest, MakingASourceChecksItsArguments) {
    EXPECT_EQ(nullptr, S_NewSource(nullptr, nullptr, "\r\n", 0, 0));
    EXPECT_TRUE(reported("Invalid Parameters"));
    open("x");
    EXPECT_EQ(nullptr, S_NewSource(nullptr, pool_, "\n\r", 0, 0));
}

// ---- includes opened in place ----

std::string &include_dir() {
    static std::string dir;
    return dir;
}

// The tests' qualifier: the name without its delimiters, in the tests' include folder.
char *qualify(const char *name) {
    std::string inner(name + 1, std::strlen(name) - 2);
    return cp_strdup((include_dir() + "/" + inner).c_str());
}

class Includes : public UfdlTest {
  protected:
    void SetUp() override {
        UfdlTest::SetUp();
        include_dir() = std::string(PWS_BUILD_DIR) + "/tests/ufdl_includes";
        mkdir(include_dir().c_str(), 0700);
        ASSERT_EQ(0, PWXInitialize());  // file pools are opened through the registry
        ASSERT_EQ(0, DPInitialize());
    }
    void TearDown() override {
        PWXShutdown();
        UfdlTest::TearDown();
    }
    static void write(const std::string &name, const std::string &text) {
        std::ofstream(include_dir() + "/" + name, std::ios::binary) << text;
    }
    static std::string read(const std::string &body) {
        return tree("version = \"3.0.0\";\n" + body + "\np = new page { }", SLICC_OPEN_INCLUDES, qualify);
    }
};

TEST_F(Includes, ReadInPlace) {
    write("one", "a = \"1\";\n#include \"two\"\n");
    write("two", "b = \"2\";");
    EXPECT_EQ("(form (version 3.0.0) (= a (1 1)) (= b (1 2)) (= c (1 3)) (page p))",
              read("#include \"one\"\nc = \"3\";"));
    EXPECT_EQ("(form (version 3.0.0) (= c (1 3)) (page p))", read("#optinclude \"missing\"\nc = \"3\";"));
    EXPECT_EQ("error -1", read("#include \"missing\"\nc = \"3\";"));
    EXPECT_TRUE(reported("Couldn't open source " + include_dir() + "/missing"));
    // not opened: dropped (flags 4) or kept as comments (flags 0), nothing read
    EXPECT_EQ("(form (version 3.0.0) (page p))",
              tree("version = \"3.0.0\";\n#include \"one\"\np = new page { }", SLICC_DROP_INCLUDES));
    EXPECT_EQ("(form (version 3.0.0) (page p))", tree("version = \"3.0.0\";\n#include \"one\"\np = new page { }"));
}

// A named file cut short after it was measured gives the bytes it still holds, whether the
// cut falls in its first piece or in the middle of a later one (the source reads 512 bytes
// at a time here).
TEST_F(Includes, AFileCutShortAfterItWasMeasuredGivesWhatItHolds) {
    const std::string path = include_dir() + "/cut";
    for (size_t keep : {size_t(3), size_t(5000)}) {
        write("cut", std::string(10000, 'a'));
        Source *source = S_NewSource(path.c_str(), nullptr, "\n", 512, 0);
        ASSERT_NE(nullptr, source);
        ASSERT_EQ(0, truncate(path.c_str(), off_t(keep)));
        std::string got;
        for (int32_t c; (c = S_getc(source)) != -1;) got += char(c);
        EXPECT_EQ(keep, got.size());
        EXPECT_EQ(std::string(keep, 'a'), got);
        S_FreeSource(&source);
    }
}

// A link inside the include folder is followed only as far as the folder: one that
// leads out of it (to a system file, to a folder beside it) is refused, named in the
// error, and nothing of its target is read; one that stays inside is read.
TEST_F(Includes, LinksLeadingOutOfTheFolderAreRefused) {
    const std::string outside = std::string(PWS_BUILD_DIR) + "/tests/ufdl_outside";
    mkdir(outside.c_str(), 0700);
    std::ofstream(outside + "/secret", std::ios::binary) << "s = \"secret\";";
    write("inside", "i = \"in\";");
    struct Case {
        const char *link, *target;
        bool refused;
    } cases[] = {
        {"to_passwd", "/etc/passwd", true},
        {"to_secret", "../ufdl_outside/secret", true},
        {"to_outside_dir", "../ufdl_outside", true},
        {"to_inside", "inside", false},
    };
    for (const Case &c : cases) {
        const std::string link = include_dir() + "/" + c.link;
        unlink(link.c_str());
        ASSERT_EQ(0, symlink(c.target, link.c_str())) << c.link;
    }
    for (const char *directive : {"#include", "#optinclude"}) {
        for (const Case &c : cases) {
            const std::string name = c.link + std::string(c.refused && std::string(c.link) == "to_outside_dir" ? "/secret" : "");
            std::string got = read(std::string(directive) + " \"" + name + "\"\nc = \"3\";");
            if (c.refused) {
                EXPECT_EQ("error -1", got) << directive << " " << name;
                EXPECT_TRUE(reported("Include outside the include folder: \"" + name + "\"")) << all_reports();
            } else {
                EXPECT_EQ("(form (version 3.0.0) (= i (1 in)) (= c (1 3)) (page p))", got) << directive;
            }
        }
    }
}

TEST_F(Includes, NamedSourceThatCannotBeOpened) {
    EXPECT_EQ(nullptr, S_NewSource("/no/such/file.frm", nullptr, "\n", 0, 0));
    EXPECT_TRUE(reported("Couldn't open source /no/such/file.frm"));
    EXPECT_TRUE(reported("Couldn't create file management structure"));
}

TEST_F(Includes, NothingOpenedWithoutAQualifier) {
    write("one", "a = \"1\";\n");
    EXPECT_EQ("error -1", tree("version = \"3.0.0\";\n#include \"one\"\np = new page { }", SLICC_OPEN_INCLUDES));
    EXPECT_TRUE(reported("User function failed to qualify include")) << all_reports();
}

TEST_F(Includes, ErrorsNameTheIncludedFile) {
    write("bad", "a = \"1\";\n\nb = ;\n");
    EXPECT_EQ("error -3", read("#include \"bad\""));
    EXPECT_TRUE(reported("File=" + include_dir() + "/bad, Line=3\n     Error=Unexpected token starting with ';'"))
        << all_reports();
}

// A text source is set over one text after another: each is read from line 1, with
// its tail after it and the flags it was set with, whatever the text before left
// (read part way with characters pushed back, read out, never read); the buffer grows
// for a longer text and keeps its stop byte after a shorter one.
TEST_F(SourceTest, TextSourcesReadEachTextFromItsFirstLine) {
    source_ = S_NewTextSource(0);
    ASSERT_NE(nullptr, source_);
    EXPECT_EQ(-1, S_getc(source_));
    EXPECT_STREQ("Memory", S_GetName(source_));
    struct Case {
        std::string text;
        const char *tail;
        int32_t flags;
        int32_t read;    // characters read before the next text is set (-1: all)
        bool pushBack;   // the last one read is pushed back
        std::string expected;
        int32_t lines;   // the line after reading it all
    } cases[] = {
        {"ab\r\ncd", "\n;", 0, 1, true, "ab\ncd\n;", 3},
        {"x", "", SLICC_DROP_COMMENTS, -1, false, "x", 1},
        {std::string(5000, 'q') + "\r", "\n;\np1 = new page {}", 0, 4999, true,
         std::string(5000, 'q') + "\n;\np1 = new page {}", 3},  // CR then LF: one line end
        {"", "\n;", 0, 0, false, "\n;", 2},
        {"a\rb", "!", SLICC_DROP_COMMENTS, 2, true, "a\nb!", 2},
        {"z", "", 0, 0, false, "z", 1},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(0, S_SetText(source_, c.text.data(), c.text.size(), c.tail, c.flags)) << c.text;
        EXPECT_EQ(1, S_GetLine(source_)) << c.text;
        EXPECT_EQ(c.flags & SLICC_DROP_COMMENTS ? 1 : 0, source_->dropComments) << c.text;
        // Read it all to check it, then set it over the same text again and leave it as
        // the case says for the next one.
        EXPECT_EQ(c.expected, rest()) << c.text;
        EXPECT_EQ(c.lines, S_GetLine(source_)) << c.text;
        ASSERT_EQ(0, S_SetText(source_, c.text.data(), c.text.size(), c.tail, c.flags)) << c.text;
        if (c.read < 0) {
            rest();
        } else {
            int32_t last = -1;
            for (int32_t i = 0; i < c.read; ++i) last = S_getc(source_);
            if (c.pushBack) {
                EXPECT_EQ(0, S_ungetc(source_, last));
            }
        }
    }
    EXPECT_EQ(-1, S_SetText(nullptr, "a", 1, "", 0));
    EXPECT_EQ(-1, S_SetText(source_, "a", 1, nullptr, 0));
    EXPECT_TRUE(reported("Invalid Parameters")) << all_reports();
}

TEST_F(Includes, ConfinedAndBounded) {
    write("self", "#include \"self\"\n");
    EXPECT_EQ("error -1", read("#include \"self\""));
    EXPECT_TRUE(reported("Include of a file being read: \"self\"")) << all_reports();
    for (const char *name : {"\"../one\"", "\"/etc/passwd\"", "\"a/../../b\"", "\"\"", "<..\\x>"}) {
        seen().clear();
        EXPECT_EQ("error -1", read(std::string("#optinclude ") + name)) << name;
        EXPECT_TRUE(reported(std::string("Include name not allowed: ") + name)) << name << all_reports();
    }
    for (int i = 0; i < 20; ++i) write("d" + std::to_string(i), "#include \"d" + std::to_string(i + 1) + "\"\n");
    write("d20", "");
    EXPECT_EQ("error -1", read("#include \"d0\""));
    EXPECT_TRUE(reported("Includes nested too deeply at \"d16\"")) << all_reports();
    write("d4", "");  // 0..3 then an empty one: well within the limit
    EXPECT_EQ("(form (version 3.0.0) (page p))", read("#include \"d0\""));
}

}  // namespace
