// The stubs whose shape differs from "object first, the rest unchanged": the
// stream operations that take the pool last and hand the slot copies of the
// caller's buffer pointer and length, the close stubs, and the change-list stubs
// that pass their count through a 16-bit temporary.
#include <gtest/gtest.h>

#include "pws_stubs.h"
#include "stub_fixture.h"

using namespace stubtest;

namespace {

// Plays the callee for stubs that rearrange their arguments. Each slot procedure notes in g_seen
// what it received and, where it was given an address, overwrites what lies there; the tests then
// check both the noted values and that the caller's own variables did not change. The fixture puts
// these procedures into a hand-built pool and resets g_seen before each test, but g_closeAnswer
// and g_listReports keep their values, so the tests set those themselves.
struct Seen {
    PWSObject *pool = nullptr;
    void **bufferAddress = nullptr;
    void *buffer = nullptr;
    // Starts at a value other than 0, so a slot that was never called is not mistaken for one that
    // received the expected 0.
    uintptr_t zero = 99;
    int32_t size = 0, count = 0;
    int32_t *lengthAddress = nullptr;
    int32_t length = 0;
    int16_t c = 0;
};
Seen g_seen;
// Only its address matters: the slots store it through the buffer pointer they receive, and it
// must never surface in a caller.
char g_other[4];

// Returns count, so DPRead(buffer, 2, 3, pool) must give 3, the number of items and not of bytes.
int32_t read_slot(PWSObject *pool, void **buffer, int32_t zero, int32_t size, int32_t count) {
    g_seen.pool = pool;
    g_seen.bufferAddress = buffer;
    g_seen.buffer = *buffer;
    g_seen.zero = static_cast<uintptr_t>(zero);
    g_seen.size = size;
    g_seen.count = count;
    *buffer = g_other;  // must not reach the caller
    return count;
}

// Returns a product no single argument equals, 4 * 5 = 20 in the test, which shows that the stub
// passes the result through.
int32_t write_slot(PWSObject *pool, const void *buffer, int32_t zero, int32_t size, int32_t count) {
    g_seen.pool = pool;
    g_seen.buffer = const_cast<void *>(buffer);
    g_seen.zero = static_cast<uintptr_t>(zero);
    g_seen.size = size;
    g_seen.count = count;
    return size * count;
}

int16_t putc_slot(PWSObject *pool, int16_t c) {
    g_seen.pool = pool;
    g_seen.c = c;
    return c;
}

char *gets_slot(PWSObject *pool, char **buffer, int32_t size) {
    g_seen.pool = pool;
    g_seen.buffer = *buffer;
    g_seen.size = size;
    // Saved before the pointer is overwritten, because the test expects the caller's own line
    // back.
    char *mine = *buffer;
    *buffer = g_other;
    return mine;
}

// Takes the length by address and changes it as well as the buffer pointer, so both have to be
// temporaries of the stub.
int16_t bigread_slot(PWSObject *pool, void **buffer, int32_t *length) {
    g_seen.pool = pool;
    g_seen.buffer = *buffer;
    g_seen.lengthAddress = length;
    g_seen.length = *length;
    *buffer = g_other;
    *length = 1;
    return 0;
}

int16_t bigwrite_slot(PWSObject *pool, const void *buffer, int32_t length) {
    g_seen.pool = pool;
    g_seen.buffer = const_cast<void *>(buffer);
    g_seen.length = length;
    return 0;
}

int16_t g_closeAnswer = 0;
int16_t close_slot(PWSObject *pool) {
    g_seen.pool = pool;
    return g_closeAnswer;
}

bool g_listReports = false;
// Writes the count even when it goes on to report an error. A stub that passed the caller's
// address straight through would then leave 12 behind after a failure.
uintptr_t change_list_slot(PWSObject *, int16_t *count) {
    *count = 12;
    if (g_listReports) TE_REPORT(TE_ERROR, 0, 9999, TE_MSG_INVALID_PARAMETERS);
    return 0x1234;
}

// Erases the signature for storage in the table. The slot has to be called through its real
// signature again, so each index in SetUp must match the stub that uses it.
template <class F>
PWSProc proc(F f) {
    return reinterpret_cast<PWSProc>(f);
}

class StubShapes : public ::testing::Test {
protected:
    void SetUp() override {
        TEClearError(theGlobalSystem);
        g_seen = Seen{};
        EPV *t = pool.table(2);
        t->procs[0] = proc(&read_slot);
        t->procs[1] = proc(&write_slot);
        t->procs[5] = proc(&close_slot);
        t->procs[7] = proc(&putc_slot);
        t->procs[8] = proc(&putc_slot);
        t->procs[9] = proc(&gets_slot);
        t->procs[12] = proc(&bigread_slot);
        t->procs[13] = proc(&bigwrite_slot);
        t->procs[52] = proc(&change_list_slot);
        t->procs[53] = proc(&change_list_slot);
    }
    // Three levels with 80 slots at level 2, all null until SetUp fills some, so a stub that reads
    // an unfilled slot finds no procedure there.
    FakeObject pool{3, 2, 80, PWS_VERSION_1_0, nullptr};
};

TEST_F(StubShapes, ReadTakesThePoolLastAndHandsTheSlotACopyOfTheBufferPointer) {
    char buffer[8];
    EXPECT_EQ(DPRead(buffer, 2, 3, pool.get()), 3);
    EXPECT_EQ(g_seen.pool, pool.get());
    EXPECT_EQ(g_seen.buffer, buffer);
    // Shows that the slot got the address of a pointer variable and not the buffer itself.
    EXPECT_NE(static_cast<void *>(g_seen.bufferAddress), static_cast<void *>(buffer));
    EXPECT_EQ(g_seen.zero, 0u);
    EXPECT_EQ(g_seen.size, 2);
    EXPECT_EQ(g_seen.count, 3);

    EXPECT_EQ(DPWrite(buffer, 4, 5, pool.get()), 20);
    EXPECT_EQ(g_seen.buffer, buffer);
    EXPECT_EQ(g_seen.zero, 0u);
    EXPECT_EQ(g_seen.size, 4);
    EXPECT_EQ(g_seen.count, 5);
}

TEST_F(StubShapes, CharacterLineAndBigTransfersPutThePoolFirst) {
    EXPECT_EQ(DPPutc('A', pool.get()), 'A');
    EXPECT_EQ(g_seen.c, 'A');
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(DPUnGetc(-1, pool.get()), -1);  // a 16-bit value, not a failure: nothing was reported
    EXPECT_EQ(TEGetErrorSeed(), seed);

    char line[16];
    EXPECT_EQ(DPGets(line, 16, pool.get()), line);  // the slot changed only the stub's copy
    EXPECT_EQ(g_seen.buffer, line);
    EXPECT_EQ(g_seen.size, 16);

    char big[8];
    EXPECT_EQ(DPBigRead(big, 8, pool.get()), 0);
    EXPECT_EQ(g_seen.buffer, big);
    EXPECT_EQ(g_seen.length, 8);
    EXPECT_EQ(DPBigWrite(big, 6, pool.get()), 0);
    EXPECT_EQ(g_seen.buffer, big);
    EXPECT_EQ(g_seen.length, 6);
}

TEST_F(StubShapes, CloseClearsTheVariableOnlyOnSuccess) {
    PWSObject *var = pool.get();
    g_closeAnswer = 3;
    // A status of 3 is a failure: the caller gets -1, keeps its variable, and finds the 3 in the
    // record.
    EXPECT_EQ(DPClose(&var), -1);
    EXPECT_EQ(var, pool.get());
    Record r = last_record();
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.location, 1302u);
    g_closeAnswer = 0;
    EXPECT_EQ(DPClose(&var), 0);
    EXPECT_EQ(var, nullptr);
    // Cleared so that the third close, on a variable that is now null, can be seen not to reach
    // the slot. close_slot frees nothing; the fixture still owns the object.
    g_seen.pool = nullptr;
    EXPECT_EQ(DPClose(&var), 0);
    EXPECT_EQ(g_seen.pool, nullptr);
}

TEST_F(StubShapes, ChangeListCopiesItsCountOnlyAfterACallThatDidNotFail) {
    // Neither 12 nor 0, so the slot's count, the preset and an untouched variable can be told
    // apart.
    int16_t count = 77;
    g_listReports = false;
    EXPECT_EQ(UFLGetChangeList(pool.get(), &count), 0x1234u);
    EXPECT_EQ(count, 12);

    count = 77;
    g_listReports = true;
    EXPECT_EQ(UFLGetFormatChangeList(pool.get(), &count), 0u);
    EXPECT_EQ(count, 0);  // the preset stays
    Record r = last_record();
    EXPECT_EQ(r.location, 12138u);
    EXPECT_EQ(r.message, static_cast<uint32_t>(TE_MSG_CALL_FAILED));
    // The flag is a global that SetUp does not reset, so it is put back for later tests.
    g_listReports = false;
}

}  // namespace
