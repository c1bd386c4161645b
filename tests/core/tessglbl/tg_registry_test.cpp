// The globals registry and the string tables: keys, the order in which the
// sources of a text are asked, file tables and user-table ranges.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "pw_base.h"
#include "pws_display.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tg_fixture.h"

namespace {

using tgtest::quiet_display;
using tgtest::restart;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        PWSSetDisplayHook(quiet_display, nullptr);
        restart();
        ASSERT_FALSE(temp_.path().empty());
        dir_ = temp_.path();
    }
    void TearDown() override {
        restart();
        PWSSetDisplayHook(nullptr, nullptr);
        temp_.remove();
    }
    std::string write(const std::string &name, const std::string &content) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static std::string lookup(uint32_t id, int16_t expected = 0) {
        char *text = reinterpret_cast<char *>(1);
        EXPECT_EQ(expected, TGLookUpString(0, id, &text)) << id;
        std::string out = text ? text : "<none>";
        cp_free(text);
        return out;
    }
    pwstest::TempDir temp_{"tg_test"};
    std::string dir_;
};

TEST_F(RegistryTest, Globals) {
    uintptr_t value = 7;
    EXPECT_EQ(0, TGRegisterGlobal(0, 5, 1));
    EXPECT_EQ(0, TGRegisterGlobal(0, 5, 2));
    EXPECT_EQ(0, TGRegisterGlobal(0, 6, 3));
    EXPECT_EQ(0, TGLookUpGlobal(0, 5, &value));
    EXPECT_EQ(2u, value);
    EXPECT_EQ(0, TGIsValidGlobal(0, 5));
    EXPECT_EQ(0, TGDeRegisterGlobal(0, 5));
    EXPECT_EQ(111, TGDeRegisterGlobal(0, 5));
    EXPECT_EQ(-1, TGIsValidGlobal(0, 5));
    value = 7;
    EXPECT_EQ(111, TGLookUpGlobal(0, 5, &value));
    EXPECT_EQ(0u, value);
    EXPECT_EQ(0, TGLookUpGlobal(0, 6, &value));  // the moved entry is still found
    EXPECT_EQ(3u, value);
    EXPECT_EQ(107, TGLookUpGlobal(0, 0, &value));
    EXPECT_EQ(107, TGLookUpGlobal(0, 6, nullptr));
    EXPECT_EQ(107, TGRegisterGlobal(0, 0, 1));
    EXPECT_EQ(107, TGDeRegisterGlobal(0, 0));
    EXPECT_EQ(107, TGIsValidGlobal(0, 0));
    // The error table is a global like any other.
    EXPECT_EQ(0, TGIsValidGlobal(0, TG_KEY_ERROR_TABLE));
}

TEST_F(RegistryTest, WithoutRegistry) {
    TEShutdown(0);
    TGShutdown();
    EXPECT_EQ(-1, _TGNotInitialized());
    uintptr_t value = 1;
    char *text = nullptr;
    static const TGStaticRow rows[] = {{1, "a"}};
    EXPECT_EQ(107, TGRegisterGlobal(0, 5, 1));
    EXPECT_EQ(107, TGLookUpGlobal(0, 5, &value));
    EXPECT_EQ(107, TGLookUpString(0, 1, &text));
    EXPECT_EQ(107, TGRegisterStaticTable(0, rows, 1));
    EXPECT_EQ(107, TGRegisterFileTable(0, "/nonexistent"));
    EXPECT_EQ(0, TGShutdown());
    ASSERT_EQ(0, TGInitialize());
    EXPECT_EQ(0, TGInitialize());  // a second call keeps what is there
    EXPECT_EQ(0, _TGNotInitialized());
    ASSERT_EQ(0, TEInitialize(0));
}

TEST_F(RegistryTest, SourcesAreAskedInOrder) {
    static const TGStaticRow rows[] = {{60000, nullptr}, {60000, "static"}, {108, "static 108"}, {60002, "only static"}};
    std::string path = write("table.txt", "x\t60000\tfile\nx\t60001\tonly file\nx\t108\tfile 108\n");
    ASSERT_EQ(0, TGRegisterFileTable(0, path.c_str()));
    ASSERT_EQ(0, TGRegisterStaticTable(0, rows, 4));
    EXPECT_EQ("static", lookup(60000));
    EXPECT_EQ("only file", lookup(60001));
    EXPECT_EQ("only static", lookup(60002));
    EXPECT_EQ("static 108", lookup(108));
    EXPECT_EQ("<none>", lookup(60003, 110));
    // The core's own texts come first for ids up to 49152.
    ASSERT_EQ(0, TGRegisterUserTable(0, "0-49152", _TULoadStringResource));
    EXPECT_EQ("Out of memory.", lookup(108));
    EXPECT_EQ("TGLookUpString", lookup(106));
    EXPECT_EQ("static", lookup(60000));
    EXPECT_EQ("<none>", lookup(0, 107));
    EXPECT_EQ(107, TGLookUpString(0, 5, nullptr));
    EXPECT_EQ(107, TGRegisterStaticTable(0, rows, 0));
    EXPECT_EQ(107, TGRegisterStaticTable(0, nullptr, 1));
}

// A module started again registers its table again: it is still one table, the one
// described last, and a table registered after it is still asked after it.
TEST_F(RegistryTest, AStaticTableRegisteredAgainIsStillOneTable) {
    static const TGStaticRow first[] = {{60010, "first"}, {60011, "first's second row"}};
    static const TGStaticRow later[] = {{60010, "later"}, {60011, "later's second row"}};
    ASSERT_EQ(0, TGRegisterStaticTable(0, first, 2));
    ASSERT_EQ(0, TGRegisterStaticTable(0, later, 2));
    ASSERT_EQ(0, TGRegisterStaticTable(0, first, 1));
    EXPECT_EQ("first", lookup(60010));
    // Only the row the table now holds is its: the other comes from the later table.
    EXPECT_EQ("later's second row", lookup(60011));
}

TEST_F(RegistryTest, FileTableLines) {
    std::string path = write("lines.txt",
                             "zero\t0\tnever\r\n"
                             "tabbed\t12\ttext\twith a tab\r\n"
                             "#comment\t13\tskipped\n"
                             "short\t14\n"
                             "\n"
                             "word\tabc\tnot a number\n"
                             "last\t15\tno line end");
    ASSERT_EQ(0, TGRegisterFileTable(0, path.c_str()));
    EXPECT_EQ("text\twith a tab", lookup(12));
    EXPECT_EQ("<none>", lookup(13, 110));
    EXPECT_EQ("<none>", lookup(14, 110));
    EXPECT_EQ("no line end", lookup(15));
    EXPECT_EQ(109, TGRegisterFileTable(0, (dir_ + "/missing.txt").c_str()));
    EXPECT_EQ(107, TGRegisterFileTable(0, nullptr));
}

std::vector<uint32_t> g_asked;

int16_t answer_even(TGRegistry *, uint32_t id, char **text) {
    g_asked.push_back(id);
    if (id % 2) return -1;
    *text = cp_strdup(("user " + std::to_string(id)).c_str());
    return 0;
}

TEST_F(RegistryTest, UserTableRanges) {
    g_asked.clear();
    ASSERT_EQ(0, TGRegisterUserTable(0, "10-5,7", answer_even));
    EXPECT_EQ("user 6", lookup(6));
    EXPECT_EQ("user 10", lookup(10));
    EXPECT_EQ("<none>", lookup(11, 110));
    EXPECT_EQ("<none>", lookup(7, 110));  // in both ranges: asked twice
    EXPECT_EQ((std::vector<uint32_t>{6, 10, 7, 7}), g_asked);

    // A range of letters is reported and never matches.
    g_asked.clear();
    ASSERT_EQ(0, TGRegisterUserTable(0, "abc", answer_even));
    int32_t type = 0, code = -1;
    uint32_t location = 0, message = 0;
    char *text = nullptr;
    TERetrieveError(0, nullptr, &type, &code, &location, &message, &text);
    EXPECT_EQ(TE_WARNING, type);
    EXPECT_EQ(0, code);
    EXPECT_EQ(104u, location);
    EXPECT_EQ(138u, message);
    EXPECT_STREQ("abc", text);
    cp_free(text);
    EXPECT_EQ("<none>", lookup(1, 110));
    EXPECT_TRUE(g_asked.empty());

    EXPECT_EQ(107, TGRegisterUserTable(0, nullptr, answer_even));
    TERetrieveError(0, nullptr, nullptr, nullptr, &location, &message, nullptr);
    EXPECT_EQ(104u, location);
    EXPECT_EQ(107u, message);
    EXPECT_EQ(107, TGRegisterUserTable(0, "1", nullptr));
    // A list with no element at all is refused the same way, not taken with a warning.
    TEClearError(0);
    EXPECT_EQ(107, TGRegisterUserTable(0, "", answer_even));
    TERetrieveError(0, nullptr, nullptr, nullptr, &location, &message, nullptr);
    EXPECT_EQ(107u, message);
}

}  // namespace
