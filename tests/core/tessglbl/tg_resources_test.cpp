// Resources compiled into the core and into the program: texts by number, data
// blobs by type and number, the core asked before the program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pws_display.h"
#include "pws_resources.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tg_fixture.h"

// The last test reads this table directly; the tests above it go through the calls that load texts
// and blobs.
extern "C" const PWSModuleResources pws_program_resources;

namespace {

using tgtest::quiet_display;
using tgtest::restart;

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook goes in before restart(), so that a message raised while the registry and error
        // table start again is answered silently. TearDown mirrors this: it restarts first and
        // takes the hook out last.
        PWSSetDisplayHook(quiet_display, nullptr);
        restart();
    }
    void TearDown() override {
        restart();
        PWSSetDisplayHook(nullptr, nullptr);
    }
};

std::string text_of(uint32_t id) {
    char *text = nullptr;
    int16_t rc = _TULoadStringResource(nullptr, id, &text);
    std::string out = rc == 0 && text ? text : "<none>";
    cp_free(text);
    return out;
}

TEST_F(ResourcesTest, StringResourcesCoreFirstThenProgram) {
    // The program's table has a text numbered 108 too, as the last test shows, so this answer
    // proves that the core was asked first.
    EXPECT_EQ("Out of memory.", text_of(108));
    EXPECT_EQ("TEGetLibVersion", text_of(1017));
    EXPECT_EQ("A text only the program has.", text_of(40001));
    EXPECT_EQ("<none>", text_of(40002));
    EXPECT_EQ(-1, _TULoadStringResource(nullptr, 108, nullptr));
}

TEST_F(ResourcesTest, DataResources) {
    const void *data = reinterpret_cast<const void *>(1);
    uintptr_t resource = 0;
    ASSERT_EQ(0, TGLoadResource(0, nullptr, 6, &data, &resource));
    ASSERT_NE(nullptr, data);
    EXPECT_NE(0u, resource);
    // The literal is in two pieces because a hex escape takes in all the hex digits that follow:
    // in one piece, the d and a of "data" would become part of the last escape.
    EXPECT_EQ(0, std::memcmp(data, "\x04\x00\x00\x00" "data", 8));
    EXPECT_EQ(0, TGReleaseResource(0, &data, &resource));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, resource);

    // The type may come as the Windows number of raw data.
    ASSERT_EQ(0, TGLoadResource(0, reinterpret_cast<const char *>(10), 6, &data, &resource));
    EXPECT_NE(nullptr, data);
    ASSERT_EQ(0, TGLoadResource(0, reinterpret_cast<const char *>(23), 6, &data, &resource));
    EXPECT_EQ(nullptr, data);

    // The table spells this type "FORM", so the match ignores case. Just the first 10 of the
    // blob's 13 bytes are compared.
    ASSERT_EQ(0, TGLoadResource(0, "form", 7, &data, &resource));
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0, std::memcmp(data, "FORM-BYTES", 10));
    // Resource numbers are 16-bit.
    ASSERT_EQ(0, TGLoadResource(0, "FORM", 0x10007, &data, &resource));
    EXPECT_NE(nullptr, data);

    // A resource that exists nowhere still answers 0, with no data.
    ASSERT_EQ(0, TGLoadResource(0, nullptr, 7, &data, &resource));
    // A FORM numbered 7 exists, but a null type does not reach it: the number alone is not enough.
    EXPECT_EQ(nullptr, data);
    ASSERT_EQ(0, TGLoadResource(0, "RCDATA", 999, &data, &resource));
    EXPECT_EQ(nullptr, data);
    EXPECT_EQ(0u, resource);
    EXPECT_EQ(0, TEGetErrorSeed());  // none of it was an error
}

TEST_F(ResourcesTest, BadArgumentsAreReported) {
    const void *data = nullptr;
    uintptr_t resource = 0;
    uint32_t location = 0, message = 0;
    EXPECT_EQ(-1, TGLoadResource(0, nullptr, 6, nullptr, &resource));
    TERetrieveError(0, nullptr, nullptr, nullptr, &location, &message, nullptr);
    EXPECT_EQ(146u, location);
    EXPECT_EQ(107u, message);
    EXPECT_EQ(-1, TGReleaseResource(0, &data, nullptr));
    TERetrieveError(0, nullptr, nullptr, nullptr, &location, &message, nullptr);
    EXPECT_EQ(147u, location);
    EXPECT_EQ(107u, message);
}

TEST(ProgramResources, GeneratedTableIsSortedAndComplete) {
    // The counts are asserted before the rows are indexed. The rows must be in ascending order:
    // 108 before 40001, FORM before RCDATA.
    ASSERT_EQ(2u, pws_program_resources.textCount);
    EXPECT_EQ(108u, pws_program_resources.texts[0].number);
    EXPECT_EQ(40001u, pws_program_resources.texts[1].number);
    ASSERT_EQ(2u, pws_program_resources.blobCount);
    EXPECT_STREQ("FORM", pws_program_resources.blobs[0].type);
    EXPECT_EQ(13u, pws_program_resources.blobs[0].size);
    EXPECT_STREQ("RCDATA", pws_program_resources.blobs[1].type);
    EXPECT_EQ(8u, pws_program_resources.blobs[1].size);
}

}  // namespace
