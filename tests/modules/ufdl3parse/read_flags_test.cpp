// How a UFDL read treats includes: the read flags as source flags, and the running
// program's include folder (the one it registered, else the folder include beside it)
// as the only place an include is looked up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "cp_mem.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "ufdl3parse/slicc.h"
#include "ufdl3parse/ufdl_read.h"

namespace {

TEST(ReadFlags, BecomeSourceFlags) {
    struct Case {
        uint32_t read;
        int32_t source;
    } cases[] = {
        {0, SLICC_DROP_INCLUDES}, {1, 0}, {2, SLICC_OPEN_INCLUDES}, {3, 0},
        {4, SLICC_DROP_INCLUDES | SLICC_DROP_COMMENTS}, {6, SLICC_OPEN_INCLUDES | SLICC_DROP_COMMENTS},
    };
    for (const Case &c : cases) EXPECT_EQ(c.source, UFDLSourceFlags(c.read)) << c.read;
}

TEST(ReadFlags, IncludesLiveBesideTheProgram) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string folder(self, size_t(n));
    folder.erase(folder.rfind('/'));
    struct Case {
        const char *name, *path;
    } cases[] = {
        {"\"a.frm\"", "a.frm"}, {"<sub/b.frm>", "sub/b.frm"}, {"\"open", "open"}, {"plain", "plain"},
    };
    for (const Case &c : cases) {
        char *path = UFDLQualifyInclude(c.name);
        ASSERT_NE(nullptr, path) << c.name;
        EXPECT_EQ(folder + "/include/" + c.path, path);
        cp_free(path);
    }
    EXPECT_EQ(nullptr, UFDLQualifyInclude(nullptr));
}

// A program that keeps its include files elsewhere (the viewer, in the user's data
// folder) registers that folder, and includes are looked up there.
TEST(ReadFlags, IncludesLiveInTheFolderTheProgramRegistered) {
    static const char folder[] = "/somewhere/pagewise/include";
    ASSERT_EQ(0, TGRegisterGlobal(theGlobalSystem, TG_KEY_INCLUDE_FOLDER, reinterpret_cast<uintptr_t>(folder)));
    char *path = UFDLQualifyInclude("\"parts/a.inc\"");
    TGDeRegisterGlobal(theGlobalSystem, TG_KEY_INCLUDE_FOLDER);
    ASSERT_NE(nullptr, path);
    EXPECT_STREQ("/somewhere/pagewise/include/parts/a.inc", path);
    cp_free(path);
}

}  // namespace
