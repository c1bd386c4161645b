// File pools: opening through the manager's open, reading and writing real files,
// the standard-stream names, and the errors of a file that cannot be opened.
#include "dp_fixture.h"

using namespace dptest;

namespace {

class FilePoolTest : public PoolTest {};

TEST_F(FilePoolTest, WritesReadsAndSeeksARealFile) {
    std::string p = path("data.bin");
    PWSObject *pool = PWS_DataPoolManager_DPOpenFile(nullptr, p.c_str(), "wb+");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(DPPrintf(pool, "line %d\r\nnext\n", 1), 13);
    EXPECT_EQ(DPTell(pool), 13);
    EXPECT_EQ(DPSeek(pool, 0, 0), 0);
    char line[32];
    EXPECT_STREQ(DPGets(line, sizeof line, pool), "line 1\n");
    EXPECT_STREQ(DPGets(line, sizeof line, pool), "next\n");
    EXPECT_EQ(DPGets(line, sizeof line, pool), nullptr);
    EXPECT_NE(DPEof(pool), 0);
    EXPECT_EQ(DPClose(&pool), 0);
    EXPECT_EQ(read_file(p), "line 1\r\nnext\n");
}

// A pool says what it is and, for a file, the name it was opened by (the readers name the
// form they report on by it); an option it does not know has no value.
TEST_F(FilePoolTest, APoolTellsItsKindAndAFileItsName) {
    const std::string p = path("named.frm");
    PWSObject *file = PWS_DataPoolManager_DPOpenFile(nullptr, p.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    void *bytes = nullptr;
    PWSObject *memory = DPOpenMem(&bytes, 0, "wb");
    ASSERT_NE(memory, nullptr);
    struct Case {
        PWSObject *pool;
        const char *option, *value;
    } cases[] = {{file, "DPOption Type", "File"},        {file, "DPOption File Name", p.c_str()},
                 {memory, "DPOption Type", "Memory"},    {memory, "DPOption File Name", nullptr},
                 {file, "DPOption Unknown", nullptr}};
    for (const Case &c : cases) {
        uintptr_t value = 1;
        ASSERT_EQ(DPGetOption(c.pool, c.option, &value), 0) << c.option;
        if (c.value)
            EXPECT_STREQ(reinterpret_cast<const char *>(value), c.value) << c.option;
        else
            EXPECT_EQ(value, 0u) << c.option;
    }
    EXPECT_EQ(DPClose(&file), 0);
    EXPECT_EQ(DPClose(&memory), 0);
    cp_free(bytes);
}

TEST_F(FilePoolTest, AFileThatCannotBeOpenedReports115WithTheName) {
    std::string p = path("missing/none.txt");
    EXPECT_EQ(PWS_DataPoolManager_DPOpenFile(nullptr, p.c_str(), "rb"), nullptr);
    Record r = last_record(TE_ERROR);
    EXPECT_EQ(r.message, 115u);
    EXPECT_EQ(r.location, 16443u);
    EXPECT_NE(r.text.find("none.txt"), std::string::npos);
    EXPECT_EQ(PWS_DataPoolManager_DPOpenFile(nullptr, nullptr, "rb"), nullptr);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
}

TEST_F(FilePoolTest, StandardStreamsAreUsedAndLeftOpen) {
    PWSObject *out = PWS_DataPoolManager_DPOpenFile(nullptr, "_STDERR_", "ignored");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(DPWrite("", 0, 1, out), 0);
    EXPECT_EQ(DPClose(&out), 0);
    // Still open: a write through the C library works after the pool closed.
    EXPECT_GE(std::fputs("", stderr), 0);
    EXPECT_EQ(std::ferror(stderr), 0);
}

TEST_F(FilePoolTest, CopyFileBetweenFilePools) {
    std::string data = pattern(80000, 3);
    write_file(path("in.bin"), data);
    PWSObject *in = PWS_DataPoolManager_DPOpenFile(nullptr, path("in.bin").c_str(), "rb");
    PWSObject *out = PWS_DataPoolManager_DPOpenFile(nullptr, path("out.bin").c_str(), "wb");
    ASSERT_TRUE(in && out);
    EXPECT_EQ(DPCopyFile(in, out, -1), 0);
    EXPECT_EQ(read_file(path("out.bin")), data);
}

}  // namespace
