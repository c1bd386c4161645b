// The record one UFDL read keeps: started empty whatever the memory it lies in held,
// so that nothing of a read depends on bytes no one wrote.
#include <cstring>
#include <new>

#include "ufdl3parse/ufdl_read.h"
#include "ufdl_form_fixture.h"

namespace {

class ReadRecord : public ufdltest::ParserTest {};

// The code cache's guess of the entry asked for next reads an entry's next field before
// any entry is filled: every field starts zero, as the cache's "all zero is empty" says.
TEST_F(ReadRecord, StartsWithAnEmptyCodeCacheWhateverTheMemoryHeld) {
    alignas(UFDLReadRecord) unsigned char memory[sizeof(UFDLReadRecord)];
    std::memset(memory, 0xA5, sizeof memory);
    auto *record = reinterpret_cast<UFDLReadRecord *>(memory);
    UFDLStartRecord(record, parser());
    const UFLCodeCache empty{};
    EXPECT_EQ(std::memcmp(&record->codes, &empty, sizeof empty), 0);
    EXPECT_EQ(record->tree, nullptr);
    EXPECT_NE(record->xfdl, nullptr) << "the vocabulary's owner is found once";
}

}  // namespace
