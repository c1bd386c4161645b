// Data pools across the bridge: Java reads and writes the system's pools through byte
// arrays (sizes checked against the arrays they describe), and a pool written in Java
// serves C readers, a form read among them.
#include <cstring>

#include "java54_fixture.h"

namespace java54 {
namespace {

std::string all_high_bytes() {
    std::string bytes;
    for (int b = 0x80; b <= 0xFF; ++b) bytes += static_cast<char>(b);
    return bytes;
}

TEST_F(JavaBindings, ReadFillsANewArrayAndKeepsTheBytesPastTheRead) {
    std::string path = write_file("high.bin", all_high_bytes());
    PWSObject *pool = DPOpenFile(path.c_str(), "rb");
    ASSERT_NE(pool, nullptr) << history();
    jobject jpool = peer_of(pool);
    // Size 1, count 4 into a 10-byte holder: a new array, 4 bytes read, 6 kept.
    EXPECT_EQ(side("readFour", "(Lcom/zyr/io/DataPool;)Ljava/lang/String;", jpool),
              "4 new 80818283111111111111 old 11111111111111111111");
    // Size x count beyond the array is refused, the holder left as it was.
    std::string past = side("readPastTheArray", "(Lcom/zyr/io/DataPool;)Ljava/lang/String;", jpool);
    EXPECT_EQ(past.rfind("ZyrException: ", 0), 0u) << past;
    EXPECT_NE(past.find("Invalid Parameters."), std::string::npos) << past;
    EXPECT_NE(past.find("| kept"), std::string::npos) << past;
    EXPECT_EQ(history(), "") << "the raise clears the history";
    EXPECT_EQ(DPClose(&pool), 0);
}

TEST_F(JavaBindings, BytesCrossBothWaysUnchanged) {
    // Java to C: every byte value written through a C file pool.
    std::string path = (fs::path(layout().root->path()) / "written.bin").string();
    PWSObject *pool = DPOpenFile(path.c_str(), "wb");
    ASSERT_NE(pool, nullptr) << history();
    std::string r = side("writeAllBytes", "(Lcom/zyr/io/DataPool;)Ljava/lang/String;", peer_of(pool));
    EXPECT_EQ(r.rfind("16 | ZyrException: ", 0), 0u) << r;
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(read_file(path), all);

    // C to Java and back: a Java pool over the high bytes, read from C three ways.
    std::string high = all_high_bytes();
    jbyteArray data = env()->NewByteArray(static_cast<jsize>(high.size()));
    env()->SetByteArrayRegion(data, 0, static_cast<jsize>(high.size()), reinterpret_cast<const jbyte *>(high.data()));
    jobject java = side_object("memoryPool", "([B)Lpws54/MemoryPool;", data);
    PWSObject *proxy = PWSJGetCProxy(env(), java);
    ASSERT_NE(proxy, nullptr) << history();
    char buffer[200] = {};
    EXPECT_EQ(DPRead(buffer, 1, 100, proxy), 100) << history();
    EXPECT_EQ(std::string(buffer, 100), high.substr(0, 100));
    EXPECT_EQ(DPGetc(proxy), 0xE4);
    char rest[27] = {};
    EXPECT_EQ(DPBigRead(rest, 27, proxy), 0) << history();
    EXPECT_EQ(std::string(rest, 27), high.substr(101));
    EXPECT_NE(DPEof(proxy), 0);
    // C writes: the Java pool gets the bytes, 0x80 to 0xFF unchanged.
    EXPECT_EQ(DPWrite("\x80\xff", 1, 2, proxy), 2) << history();
    EXPECT_EQ(DPBigWrite("\xc3\xa9", 2, proxy), 0) << history();
    EXPECT_EQ(side("written", "(Lpws54/MemoryPool;)Ljava/lang/String;", java), "80ffc3a9");
}

// A C reader of a Java pool through the stubs: its room is size x count bytes of its
// buffer, whatever the Java pool has, and a named option comes back as a text's address
// in the word the slot hands over.
TEST_F(JavaBindings, ACReaderOfAJavaPoolGetsWhatItAskedForAndNoMore) {
    struct Case {
        int32_t size, count;
        int32_t items;       // whole items read from the ten bytes
        const char *bytes;   // what lands at the start of the buffer
        bool refused;        // 107 for a size or count below zero
    } cases[] = {
        {1, 4, 4, "0123", false},   {3, 2, 2, "012345", false}, {4, 3, 2, "01234567", false},
        {1, 10, 10, "0123456789", false}, {0, 5, 0, "", false},      {1, 0, 0, "", false},
        {-1, 4, 0, "", true},       {2, -3, 0, "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << ", count " << c.count);
        TEClearError(theGlobalSystem);
        jbyteArray data = env()->NewByteArray(10);
        env()->SetByteArrayRegion(data, 0, 10, reinterpret_cast<const jbyte *>("0123456789"));
        jobject java = side_object("memoryPool", "([B)Lpws54/MemoryPool;", data);
        PWSObject *proxy = PWSJGetCProxy(env(), java);
        ASSERT_NE(proxy, nullptr) << history();
        char buffer[32];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(DPRead(buffer, c.size, c.count, proxy), c.items) << history();
        std::string got(buffer, sizeof buffer);
        size_t n = std::strlen(c.bytes);
        EXPECT_EQ(got.substr(0, n), c.bytes);
        size_t room = c.refused ? 0 : static_cast<size_t>(c.size) * static_cast<size_t>(c.count);
        EXPECT_EQ(got.substr(room), std::string(sizeof buffer - room, '#')) << "nothing past the room";
        EXPECT_EQ(history().find("Invalid Parameters.") != std::string::npos, c.refused) << history();
    }

    jobject java = side_object("memoryPool", "([B)Lpws54/MemoryPool;", env()->NewByteArray(0));
    PWSObject *proxy = PWSJGetCProxy(env(), java);
    ASSERT_NE(proxy, nullptr) << history();
    uintptr_t value = 1;
    ASSERT_EQ(DPGetOption(proxy, "kind", &value), 0) << history();
    ASSERT_NE(value, 0u);
    EXPECT_STREQ(reinterpret_cast<const char *>(value), "memory");
}

TEST_F(JavaBindings, LinesComeWithinTheLimit) {
    std::string path = write_file("lines.txt", "ab\nlonger line\n\nz");
    PWSObject *pool = DPOpenFile(path.c_str(), "rb");
    ASSERT_NE(pool, nullptr) << history();
    // A limit of 6 gives at most 5 bytes a call; the end gives "" and DPEof true.
    EXPECT_EQ(side("readLines", "(Lcom/zyr/io/DataPool;)Ljava/lang/String;", peer_of(pool)),
              "[ab\\n][longe][r lin][e\\n][\\n][z] eof=true");
    EXPECT_EQ(DPClose(&pool), 0);
}

TEST_F(JavaBindings, AFormReadsFromAPoolWrittenInJava) {
    std::string form = xfdl_form(field("name", "Ada") + field("city", "Zürich"));
    jbyteArray data = env()->NewByteArray(static_cast<jsize>(form.size()));
    env()->SetByteArrayRegion(data, 0, static_cast<jsize>(form.size()), reinterpret_cast<const jbyte *>(form.data()));
    jobject java = side_object("memoryPool", "([B)Lpws54/MemoryPool;", data);
    PWSObject *proxy = PWSJGetCProxy(env(), java);
    ASSERT_NE(proxy, nullptr) << history();
    PWSObject *read = UFLReadFormPool(proxy, 0);
    ASSERT_NE(read, nullptr) << history();
    EXPECT_EQ(value_of(read, "p1.name.value"), "Ada");
    EXPECT_EQ(value_of(read, "p1.city.value"), "Zürich");
    UFLDestroy(read);
}

}  // namespace
}  // namespace java54
