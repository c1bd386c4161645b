// The blocks of freed event records, kept by the channel state for the next records
// on the thread that owns the channel: a record read with them is the record read
// without, field for field; records freed on other threads are freed; a text the
// owner put in a record is a block like any.
#include <malloc.h>

#include <cstring>
#include <thread>
#include <vector>

#include "pws_sanitizers.h"
#include "tec_fixture.h"

#if PWS_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

class TecRoomTest : public TecTest {
protected:
    TECGlobals *globals() {
        TECGlobals *g = nullptr;
        EXPECT_EQ(tec_lookup_globals(&g), 0);
        return g;
    }
    // Blocks the room keeps.
    size_t kept() {
        size_t n = 0;
        for (uint8_t c : globals()->room.count) n += c;
        return n;
    }
};

std::string text(const char *t) { return t ? "\"" + std::string(t) + "\"" : "none"; }

// Every field of a record in one line, data block included.
std::string dump(const TECEventRecord *r) {
    std::string out = "type " + std::to_string(r->type) + " config " + text(r->configFile) + " sender " +
                      text(r->senderId) + " request " + std::to_string(r->requestNumber) + " note " + text(r->note);
    auto block = [](const void *data, int32_t length) {
        std::string b = " length " + std::to_string(length) + " block ";
        if (data && length > 0) b += std::string(static_cast<const char *>(data), size_t(length));
        return b + (data ? "" : "none");
    };
    switch (r->type) {
    case TEC_EVENT_REQUEST: {
        auto &q = r->u.request;
        return out + text(q.inputFile) + text(q.selector) + std::to_string(q.deleteInput) + text(q.auxText1) +
               text(q.serviceType) + text(q.auxText2) + std::to_string(q.auxFlag) + text(q.inputType);
    }
    case TEC_EVENT_REPLY:
        return out + text(r->u.reply.resultFile) + std::to_string(r->u.reply.deleteResult) +
               std::to_string(r->u.reply.errorFlag) + text(r->u.reply.resultType);
    case TEC_EVENT_DISPLAY:
        return out + text(r->u.display.displayFile) + text(r->u.display.displayType) +
               std::to_string(r->u.display.deleteDisplay);
    case TEC_EVENT_DISPLAY_ANSWER:
        return out + std::to_string(r->u.answer.status);
    case TEC_EVENT_DATA: {
        auto &q = r->u.data7;
        return out + text(q.text1) + text(q.text2) + text(q.text3) + text(q.text4) + std::to_string(q.flag1) +
               text(q.text5) + block(q.data, q.dataLength) + std::to_string(q.releaseData) +
               std::to_string(q.flag2) + text(q.text6);
    }
    case TEC_EVENT_DATA2:
        return out + std::to_string(r->u.data8.flag) + text(r->u.data8.text1) + text(r->u.data8.text2) +
               block(r->u.data8.data, r->u.data8.dataLength);
    default:
        return out;
    }
}

// The messages of the cases: every type, texts empty, short, of every class's size and
// past the largest kept, data blocks of several sizes.
std::vector<std::vector<uint8_t>> messages() {
    std::vector<std::vector<uint8_t>> all;
    const std::string sizes[] = {"", "x", std::string(15, 'a'), std::string(16, 'b'), std::string(100, 'c'),
                                 std::string(239, 'd'), std::string(240, 'e'), std::string(1000, 'f')};
    for (int16_t type = TEC_EVENT_NEW; type <= TEC_EVENT_DATA2; ++type) {
        for (const std::string &t : sizes) {
            TECEventRecord r;
            std::memset(&r, 0, sizeof r);
            r.type = type;
            r.senderId = const_cast<char *>("SENDER");
            r.configFile = const_cast<char *>(t.c_str());
            r.requestNumber = int32_t(t.size());
            char *c = const_cast<char *>(t.c_str());
            std::string payload(t.size() * 3 + 1, 'p');
            switch (type) {
            case TEC_EVENT_REQUEST:
                r.u.request = {c, c, -1, c, nullptr, c, 2, c};
                break;
            case TEC_EVENT_REPLY:
                r.u.reply = {c, -1, 0, c};
                break;
            case TEC_EVENT_DISPLAY:
                r.u.display = {c, c, -1};
                break;
            case TEC_EVENT_DATA:
                r.u.data7 = {c, nullptr, c, c, 1, c, int32_t(payload.size()), &payload[0], 0, 3, c};
                break;
            case TEC_EVENT_DATA2:
                r.u.data8 = {4, c, c, int32_t(payload.size()), &payload[0]};
                break;
            default:
                break;
            }
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(tec_encode_event(&r, &bytes));
            all.push_back(bytes);
        }
    }
    return all;
}

// Decoded with the room or without, each message gives the same record; the room's
// blocks are reused (its records freed into it) and each still holds what it carries.
TEST_F(TecRoomTest, ARecordReadWithTheRoomIsTheRecordReadWithout) {
    ASSERT_EQ(TECSetIdentifier(0, 0x71, "ROOM"), 0);
    TECGlobals *g = globals();
    ASSERT_EQ(tec_room_of(g), g) << "the thread that set the identifier owns the room";
    const auto all = messages();
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string label = "round " + std::to_string(round) + ", message " + std::to_string(i);
            TECEventRecord *general = tec_blank_record();
            TECEventRecord *roomy = tec_blank_record(g);
            ASSERT_NE(general, nullptr);
            ASSERT_NE(roomy, nullptr);
            EXPECT_EQ(dump(roomy), dump(general)) << label << ": a blank record";
            ASSERT_EQ(tec_decode_event(all[i].data(), all[i].size(), general, 2711), 0) << label;
            ASSERT_EQ(tec_decode_event(all[i].data(), all[i].size(), roomy, 2711, g), 0) << label;
            EXPECT_EQ(dump(roomy), dump(general)) << label;
            for (char *t : {roomy->configFile, roomy->senderId})
                EXPECT_GE(malloc_usable_size(t), std::strlen(t) + 1) << label;
            tec_free_record_fields(general);
            cp_free(general);
            ASSERT_EQ(TECFreeEventRecord(0, &roomy), 0);
            EXPECT_EQ(roomy, nullptr);
        }
        EXPECT_GT(kept(), 0u) << "round " << round;
    }
    // A text longer than the largest block kept is freed, never kept.
    for (const auto &row : globals()->room.blocks) {
        for (void *block : row) {
            if (block) {
                EXPECT_LT(malloc_usable_size(block), 16u * TecRoom::kClasses + 8);
            }
        }
    }
}

// Only the thread that owns the channel keeps blocks; a record freed on another is
// freed, and records made there take none.  A text the owner put in a record, or took
// out of it, is the owner's as before.
TEST_F(TecRoomTest, OnlyTheOwningThreadKeepsBlocksAndTextsStayTheOwners) {
    ASSERT_EQ(TECSetIdentifier(0, 0x72, "ROOMS"), 0);
    TECEventRecord *mine = nullptr;
    ASSERT_EQ(TECCreateEventRecord(0, &mine), 0);
    ASSERT_EQ(TECFreeEventRecord(0, &mine), 0);
    const size_t before = kept();
    EXPECT_EQ(before, 2u) << "the record and its sender's identifier";

    std::thread other([&] {
        TECGlobals *g = nullptr;
        ASSERT_EQ(tec_lookup_globals(&g), 0);
        EXPECT_EQ(tec_room_of(g), nullptr);
        TECEventRecord *theirs = nullptr;
        ASSERT_EQ(TECCreateEventRecord(0, &theirs), 0);
        EXPECT_EQ(kept(), before) << "a record made on another thread takes no kept block";
        theirs->note = cp_strdup("a note");
        ASSERT_EQ(TECFreeEventRecord(0, &theirs), 0);
        EXPECT_EQ(kept(), before) << "a record freed on another thread is freed";
    });
    other.join();

    TECEventRecord *r = nullptr;
    ASSERT_EQ(TECCreateEventRecord(0, &r), 0);
    EXPECT_EQ(kept(), 0u) << "the record and its identifier came from the room";
    EXPECT_EQ(s(r->senderId), "ROOMS");
    r->type = TEC_EVENT_DATA;
    char *taken = r->senderId;  // the owner takes a text out of the record
    r->senderId = nullptr;
    r->u.data7.text1 = static_cast<char *>(cp_malloc(100));  // and puts one of its own in
    std::memcpy(r->u.data7.text1, "mine", 5);
    ASSERT_EQ(TECFreeEventRecord(0, &r), 0);
    EXPECT_EQ(kept(), 2u) << "the record and the owner's own text";
    EXPECT_EQ(std::string(taken), "ROOMS") << "a text taken out stays whole";
    cp_free(taken);
}

// In the sanitizer build a kept block is marked unusable until the room hands it out
// again: a record's text read after the record was freed is reported, as it is without
// the room; the block handed out again is usable whole.
#if PWS_ADDRESS_SANITIZER
TEST_F(TecRoomTest, AKeptBlockIsMarkedUnusableUntilItIsHandedOutAgain) {
    ASSERT_EQ(TECSetIdentifier(0, 0x73, "ROOMED"), 0);
    TECEventRecord *r = nullptr;
    ASSERT_EQ(TECCreateEventRecord(0, &r), 0);
    const char *sender = r->senderId;
    ASSERT_EQ(__asan_region_is_poisoned(const_cast<char *>(sender), 7), nullptr);
    ASSERT_EQ(TECFreeEventRecord(0, &r), 0);
    ASSERT_EQ(kept(), 2u) << "the record and its sender's identifier";
    EXPECT_TRUE(__asan_address_is_poisoned(sender));
    ASSERT_EQ(TECCreateEventRecord(0, &r), 0);
    EXPECT_EQ(__asan_region_is_poisoned(r, sizeof *r), nullptr);
    EXPECT_EQ(__asan_region_is_poisoned(r->senderId, malloc_usable_size(r->senderId)), nullptr);
    EXPECT_EQ(s(r->senderId), "ROOMED");
    ASSERT_EQ(TECFreeEventRecord(0, &r), 0);
}
#endif

}  // namespace
