// Event records and their byte layout: the exact bytes of a known event, what
// comes back of every type, and messages that are too new, cut off or lying
// about their lengths.
#include <cstring>
#include <thread>
#include <vector>

#include "tec_fixture.h"
#include "tessutil/cp_mem_hook.h"

namespace {

// Every test here starts with the channel initialized, the error state cleared and no
// configuration file registered, because TecTest::SetUp does all three. Tests that need an
// identifier or a configuration file therefore set it themselves.
class TecWire : public TecTest {};

// Takes a record that is not const, because encoding can change it: a data block marked for
// release is taken out of the record, and a data length without a block is set to 0. A failed
// encoding marks the test as failed but still returns whatever bytes were written.
std::vector<uint8_t> encode(TECEventRecord *r) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(tec_encode_event(r, &out));
    return out;
}

// A record as TECReceiveEvent starts it: type 1, no texts.
TECEventRecord *blank() {
    auto *r = static_cast<TECEventRecord *>(cp_malloc(sizeof(TECEventRecord)));
    // Zeroing makes every text and data pointer null, so a test sets just the fields it cares
    // about and the record can be freed even when it is only partly filled. Unlike a record from
    // TECCreateEventRecord, this one carries no identifier or configuration file of this program.
    std::memset(r, 0, sizeof *r);
    r->type = TEC_EVENT_NEW;
    return r;
}

// Decodes into a fresh blank record and passes the result code out through status. On failure the
// record is freed, which also sets r to null, so callers get nullptr and may still hand it to
// TECFreeEventRecord, which accepts a null record. The 2711 is the location that a reported error
// carries, as the test of half requests checks.
TECEventRecord *decode(const std::vector<uint8_t> &bytes, int16_t *status) {
    TECEventRecord *r = blank();
    *status = tec_decode_event(bytes.data(), bytes.size(), r, 2711);
    if (*status != 0) TECFreeEventRecord(0, &r);
    return r;
}

// Writes the vector's whole size, these four bytes included, into its first four bytes, lowest
// byte first: 26 bytes give 1A 00 00 00. Tests that cut a message call this afterwards, since a
// length that disagrees with the byte count is refused before the cut itself is put to the test.
// The vector must hold at least four bytes.
void set_length(std::vector<uint8_t> &b) {
    uint32_t n = uint32_t(b.size());
    for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(n >> (8 * i));
}


// Pins the layout shared by all types, followed by the answer's status. The window values are
// chosen wider than 16 bits to show that only their low halves travel, and texts are written up to
// and including their zero byte.
TEST_F(TecWire, DisplayAnswerIsExactlyTwentySixBytes) {
    TECEventRecord *r = blank();
    r->type = TEC_EVENT_DISPLAY_ANSWER;
    r->senderId = cp_strdup("TF123");
    r->senderWindow = 0x12345678;
    r->requestNumber = 7;
    r->receiverWindow = 0xABCD0042;
    r->u.answer.status = -1;
    std::vector<uint8_t> b = encode(r);
    // In order: length 26 (4 bytes), version 100 (2), type 6 (2), the null configFile as a lone
    // zero (1), the low half of senderWindow as 78 56 (2), "TF123" with its zero (6),
    // requestNumber (4), the low half of receiverWindow as 42 00 (2), the null note (1) and status
    // -1 as FF FF (2). That adds up to 26.
    const uint8_t want[] = {0x1A, 0x00, 0x00, 0x00, 0x64, 0x00, 0x06, 0x00, 0x00, 0x78, 0x56, 'T', 'F',
                            '1',  '2',  '3',  0x00, 0x07, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0xFF, 0xFF};
    EXPECT_EQ(b, std::vector<uint8_t>(want, want + sizeof want));
    TECFreeEventRecord(0, &r);
}

TEST_F(TecWire, TheAnswerTravelsInAThirtyTwoBytePokeBlock) {
    // The same five-letter identifier as in the test above, so that the message inside the block
    // is again 26 bytes long.
    ASSERT_EQ(TECSetIdentifier(0, 0, "TF123"), 0);
    pw::chan::Channel raw;  // a server that only looks at what arrives
    ASSERT_TRUE(raw.listen(TEC_APPLICATION, "RAW"));
    std::vector<uint8_t> block;
    // The listener runs on its own thread because TECSendEvent occupies this one while the
    // conversation is opened and the poke is delivered. It stops at the first poke with data or
    // after 30 seconds, so a send that never arrives fails the size check below instead of
    // hanging. The main thread reads block only after the join, so the two never touch it at once.
    std::thread server([&] {
        uint64_t end = pw::tick_ms() + 30000;
        while (block.empty() && pw::tick_ms() < end) {
            pw::chan::Message m;
            if (!raw.next(m)) {
                usleep(2000);
                continue;
            }
            if (m.kind == pw::chan::kInitiate) raw.answer_initiate(m.peer, TEC_APPLICATION, "RAW");
            if (m.kind == pw::chan::kPoke) block = m.data;
        }
    });
    TECEventRecord *r = nullptr;
    ASSERT_EQ(TECCreateEventRecord(0, &r), 0);
    r->type = TEC_EVENT_DISPLAY_ANSWER;
    EXPECT_EQ(TECSendEvent(0, "RAW", r), 0);
    TECFreeEventRecord(0, &r);
    server.join();
    ASSERT_EQ(block.size(), 32u);
    // Four bytes stand before the message, which then begins with its own length, version 100,
    // type 6 and an empty configFile.
    const uint8_t head[] = {0x00, 0x20, 0x80, 0x00, 0x1A, 0x00, 0x00, 0x00, 0x64, 0x00, 0x06, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + sizeof head),
              std::vector<uint8_t>(head, head + sizeof head));
    // The message fills bytes 4 to 29 (4 + 26 = 30), so the last two bytes of the 32 are zero
    // filling behind it.
    EXPECT_EQ(block[30], 0);
    EXPECT_EQ(block[31], 0);
}

// One sending record is reused for all the types. After each round its fields are freed and the
// type's part is zeroed, so the next type starts with null texts and zero numbers rather than
// leftovers of the one before.
TEST_F(TecWire, EveryTypeComesBackFieldForField) {
    TECEventRecord *r = blank();
    r->configFile = cp_strdup("/home/u/prefs.frm");
    r->senderId = cp_strdup("TF77");
    r->note = cp_strdup("n");
    r->requestNumber = -5;
    int16_t st;

    r->type = TEC_EVENT_REQUEST;
    auto &q = r->u.request;
    q.inputFile = cp_strdup("/tmp/TMPabcde.frm");
    q.selector = cp_strdup("http://example.test/submit");
    q.deleteInput = -1;
    q.auxText1 = cp_strdup("a1");
    q.serviceType = cp_strdup("application/x; service=\"mail\"");
    q.auxText2 = cp_strdup("a2");
    q.auxFlag = 3;
    q.inputType = cp_strdup("application/x-xfdl");
    TECEventRecord *d = decode(encode(r), &st);
    ASSERT_EQ(st, 0);
    // Compared with the number itself, not the constant, because this value is what travels in the
    // message.
    EXPECT_EQ(d->type, 3);
    EXPECT_EQ(s(d->configFile), "/home/u/prefs.frm");
    EXPECT_EQ(s(d->senderId), "TF77");
    EXPECT_EQ(s(d->note), "n");
    EXPECT_EQ(d->requestNumber, -5);
    EXPECT_EQ(s(d->u.request.inputFile), "/tmp/TMPabcde.frm");
    EXPECT_EQ(s(d->u.request.selector), "http://example.test/submit");
    EXPECT_EQ(d->u.request.deleteInput, -1);
    EXPECT_EQ(s(d->u.request.auxText1), "a1");
    EXPECT_EQ(s(d->u.request.serviceType), "application/x; service=\"mail\"");
    EXPECT_EQ(s(d->u.request.auxText2), "a2");
    EXPECT_EQ(d->u.request.auxFlag, 3);
    EXPECT_EQ(s(d->u.request.inputType), "application/x-xfdl");
    TECFreeEventRecord(0, &d);
    tec_free_record_fields(r);
    std::memset(&r->u, 0, sizeof r->u);

    r->type = TEC_EVENT_REPLY;
    r->u.reply.resultFile = cp_strdup("/tmp/r.frm");
    r->u.reply.deleteResult = -1;
    r->u.reply.errorFlag = -1;
    r->u.reply.resultType = cp_strdup("application/zyr_form");
    d = decode(encode(r), &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(s(d->u.reply.resultFile), "/tmp/r.frm");
    EXPECT_EQ(d->u.reply.deleteResult, -1);
    EXPECT_EQ(d->u.reply.errorFlag, -1);
    EXPECT_EQ(s(d->u.reply.resultType), "application/zyr_form");
    TECFreeEventRecord(0, &d);
    tec_free_record_fields(r);
    std::memset(&r->u, 0, sizeof r->u);

    r->type = TEC_EVENT_DISPLAY;
    r->u.display.displayFile = cp_strdup("/tmp/x.html");
    r->u.display.displayType = cp_strdup("text/html");
    r->u.display.deleteDisplay = -1;
    d = decode(encode(r), &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(s(d->u.display.displayFile), "/tmp/x.html");
    EXPECT_EQ(s(d->u.display.displayType), "text/html");
    EXPECT_EQ(d->u.display.deleteDisplay, -1);
    TECFreeEventRecord(0, &d);
    tec_free_record_fields(r);
    std::memset(&r->u, 0, sizeof r->u);

    r->type = TEC_EVENT_DATA;
    auto &g = r->u.data7;
    g.text1 = cp_strdup("t1");
    g.text4 = cp_strdup("t4");
    g.flag1 = 9;
    g.dataLength = 5;
    g.data = cp_malloc(5);
    // The block starts with a zero byte, so it comes back whole only if it is copied by its length
    // and not as a text.
    std::memcpy(g.data, "\0\1\2\3\4", 5);
    g.releaseData = -1;
    g.flag2 = -2;
    g.text6 = cp_strdup("t6");
    d = decode(encode(r), &st);
    // A block marked for release leaves the sender once written.
    EXPECT_EQ(r->u.data7.data, nullptr);
    EXPECT_EQ(r->u.data7.dataLength, 0);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(s(d->u.data7.text1), "t1");
    // text2 and text5 were both left null by the sender, yet they come back differently: text2 as
    // an empty text, text5 as null. Code that reads a received record has to allow for both.
    EXPECT_EQ(s(d->u.data7.text2), "");
    EXPECT_EQ(s(d->u.data7.text4), "t4");
    EXPECT_EQ(d->u.data7.flag1, 9);
    EXPECT_EQ(s(d->u.data7.text5), "<none>");
    ASSERT_EQ(d->u.data7.dataLength, 5);
    EXPECT_EQ(std::memcmp(d->u.data7.data, "\0\1\2\3\4", 5), 0);
    // The release mark itself travels too, so the receiver's record has it set although the
    // sender's block is already gone.
    EXPECT_EQ(d->u.data7.releaseData, -1);
    EXPECT_EQ(d->u.data7.flag2, -2);
    EXPECT_EQ(s(d->u.data7.text6), "t6");
    TECFreeEventRecord(0, &d);
    tec_free_record_fields(r);
    std::memset(&r->u, 0, sizeof r->u);

    r->type = TEC_EVENT_DATA2;
    r->u.data8.flag = 1;
    r->u.data8.text1 = cp_strdup("x");
    r->u.data8.dataLength = 40;  // no block: travels as 0
    d = decode(encode(r), &st);
    // Encoding corrects the length in the sender's own record as well, not just in the bytes it
    // writes.
    EXPECT_EQ(r->u.data8.dataLength, 0);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(d->u.data8.flag, 1);
    EXPECT_EQ(s(d->u.data8.text1), "x");
    EXPECT_EQ(s(d->u.data8.text2), "<none>");
    EXPECT_EQ(d->u.data8.dataLength, 0);
    EXPECT_EQ(d->u.data8.data, nullptr);
    TECFreeEventRecord(0, &d);
    TECFreeEventRecord(0, &r);
}

// Texts longer than the room first made for a message make more of it partway; an
// event written into a vector that held a longer one replaces its bytes, with no tail
// of the old message behind it.
TEST_F(TecWire, LongTextsAndReusedRoomComeBackWhole) {
    // Lives outside both loops so that each message is written over the previous one. The lengths
    // go down, so every step to a new length writes a shorter message into a vector that held a
    // longer one.
    std::vector<uint8_t> kept;
    for (size_t length : {size_t(70000), size_t(5000), size_t(513), size_t(511), size_t(0)}) {
        for (size_t headRoom : {size_t(0), TEC_BLOCK_HEAD}) {
            const std::string label = std::to_string(length) + " bytes, head room " + std::to_string(headRoom);
            const std::string path(length, 'p'), url(length / 2, 'u');
            TECEventRecord *r = blank();
            r->type = TEC_EVENT_REQUEST;
            r->senderId = cp_strdup("TF1");
            r->u.request.inputFile = cp_strdup(path.c_str());
            r->u.request.selector = cp_strdup(url.c_str());
            r->u.request.inputType = cp_strdup("application/x-xfdl");
            ASSERT_TRUE(tec_encode_event(r, &kept, headRoom)) << label;
            // The same record written into an empty vector is the reference. Any byte left over
            // from the earlier message, or a wrong final size, makes the two differ.
            const std::vector<uint8_t> fresh = [&] {
                std::vector<uint8_t> out;
                EXPECT_TRUE(tec_encode_event(r, &out, headRoom));
                return out;
            }();
            EXPECT_EQ(kept, fresh) << label;
            // Has to hold before the loop below indexes the head room and before the iterator is
            // moved past it.
            ASSERT_GE(kept.size(), headRoom + 4) << label;
            for (size_t i = 0; i < headRoom; ++i) EXPECT_EQ(kept[i], 0) << label;
            int16_t st = -1;
            // The head room is cut off before decoding because the decoder expects the length
            // field first. That the decoder accepts the rest also shows that the length counts the
            // message alone, without the head room.
            TECEventRecord *d = decode(std::vector<uint8_t>(kept.begin() + long(headRoom), kept.end()), &st);
            ASSERT_EQ(st, 0) << label;
            EXPECT_EQ(s(d->senderId), "TF1") << label;
            EXPECT_EQ(s(d->u.request.inputFile), path) << label;
            EXPECT_EQ(s(d->u.request.selector), url) << label;
            EXPECT_EQ(s(d->u.request.inputType), "application/x-xfdl") << label;
            TECFreeEventRecord(0, &d);
            TECFreeEventRecord(0, &r);
        }
    }
}

// A null text is written as a lone zero byte, just like an empty one, so the decoder cannot tell
// them apart and decides by field. The common texts, inputFile and selector become empty texts,
// while the request's other texts become null.
TEST_F(TecWire, NoneTextsComeBackEmptyExceptTheOptionalOnes) {
    TECEventRecord *r = blank();
    r->type = TEC_EVENT_REQUEST;
    int16_t st;
    TECEventRecord *d = decode(encode(r), &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(s(d->configFile), "");
    EXPECT_EQ(s(d->senderId), "");
    EXPECT_EQ(s(d->note), "");
    EXPECT_EQ(s(d->u.request.inputFile), "");
    EXPECT_EQ(s(d->u.request.selector), "");
    EXPECT_EQ(s(d->u.request.auxText1), "<none>");
    EXPECT_EQ(s(d->u.request.serviceType), "<none>");
    EXPECT_EQ(s(d->u.request.auxText2), "<none>");
    EXPECT_EQ(s(d->u.request.inputType), "<none>");
    TECFreeEventRecord(0, &d);
    TECFreeEventRecord(0, &r);
}

TEST_F(TecWire, VersionsAndLengthsThatAreNotOursAreDroppedSilently) {
    TECEventRecord *r = blank();
    r->type = TEC_EVENT_DISPLAY_ANSWER;
    std::vector<uint8_t> b = encode(r);
    TECFreeEventRecord(0, &r);
    int32_t seed = TEGetErrorSeed();
    int16_t st;
    // The version is judged as a signed 16-bit number: 101 and 0x7FFF are above 100 and refused,
    // while 99, 0 and 0xFFFF, which reads as -1, are accepted. With version 100, one byte too many
    // or too few against the unchanged length field is refused as well.
    struct Case {
        uint16_t version;
        int extra;  // bytes added without changing the length field
        int16_t want;
    } cases[] = {{101, 0, -1}, {0x7FFF, 0, -1}, {100, 1, -1}, {100, -1, -1},
                 {100, 0, 0},  {99, 0, 0},      {0, 0, 0},    {0xFFFF, 0, 0}};
    for (const Case &c : cases) {
        std::vector<uint8_t> m = b;
        // Bytes 4 and 5, right behind the length field, hold the version with its low byte first.
        m[4] = uint8_t(c.version);
        m[5] = uint8_t(c.version >> 8);
        if (c.extra > 0) m.push_back(0);
        if (c.extra < 0) m.pop_back();
        TECEventRecord *d = decode(m, &st);
        EXPECT_EQ(st, c.want) << "version " << c.version << " extra " << c.extra;
        TECFreeEventRecord(0, &d);
    }
    EXPECT_EQ(TEGetErrorSeed(), seed) << "nothing was reported";
}

TEST_F(TecWire, RequestsOfOlderSendersAndHalfRequests) {
    TECEventRecord *r = blank();
    r->type = TEC_EVENT_REQUEST;
    r->u.request.inputFile = cp_strdup("in.frm");
    r->u.request.selector = cp_strdup("sel");
    r->u.request.deleteInput = -1;
    r->u.request.auxText1 = cp_strdup("aux");
    std::vector<uint8_t> full = encode(r);
    TECFreeEventRecord(0, &r);
    // The offset just past deleteInput: length 4, version 2, type 2, empty configFile 1,
    // senderWindow 2, empty senderId 1, requestNumber 4, receiverWindow 2, empty note 1, "in.frm"
    // with its zero 7, "sel" with its zero 4, deleteInput 2. Together 32.
    size_t afterDelete = 4 + 2 + 2 + 1 + 2 + 1 + 4 + 2 + 1 + 7 + 4 + 2;
    int16_t st;

    // A request may end right after deleteInput. The fields that would follow then keep the null
    // and zero values of the blank record.
    std::vector<uint8_t> old(full.begin(), full.begin() + long(afterDelete));
    set_length(old);
    TECEventRecord *d = decode(old, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(s(d->u.request.inputFile), "in.frm");
    EXPECT_EQ(s(d->u.request.selector), "sel");
    EXPECT_EQ(d->u.request.deleteInput, -1);
    EXPECT_EQ(s(d->u.request.auxText1), "<none>");
    EXPECT_EQ(d->u.request.auxFlag, 0);
    TECFreeEventRecord(0, &d);

    // auxText1 without what must follow it, and without inputType (which may be missing).
    std::vector<uint8_t> half(full.begin(), full.begin() + long(afterDelete + 4));
    // The cut keeps the four bytes of "aux" and its zero, so the message ends where serviceType
    // should start. With the length rewritten, it is this missing field that gets the message
    // refused, and unlike a wrong version or length that is reported.
    set_length(half);
    // Clears the error state so that the message and location read below can only come from this
    // decode.
    TEClearError(0);
    d = decode(half, &st);
    EXPECT_EQ(st, -1);
    uint32_t message = 0, location = 0;
    TERetrieveError(0, nullptr, nullptr, nullptr, &location, &message, nullptr);
    EXPECT_EQ(message, 118u);
    EXPECT_EQ(location, 2711u);
    // inputType was null and so is the single zero byte at the end. Dropping that byte removes the
    // whole field, which is the one field behind auxText1 that may be absent.
    std::vector<uint8_t> noType(full.begin(), full.end() - 1);
    set_length(noType);
    d = decode(noType, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(s(d->u.request.inputType), "<none>");
    TECFreeEventRecord(0, &d);
}

TEST_F(TecWire, EveryCutOfADataEventIsRefusedAndLengthsAreBounded) {
    TECEventRecord *r = blank();
    r->type = TEC_EVENT_DATA;
    r->senderId = cp_strdup("TF1");
    r->u.data7.text1 = cp_strdup("abc");
    r->u.data7.dataLength = 3;
    r->u.data7.data = cp_malloc(3);
    std::memcpy(r->u.data7.data, "xyz", 3);
    r->u.data7.text6 = cp_strdup("end");
    std::vector<uint8_t> full = encode(r);
    TECFreeEventRecord(0, &r);
    int16_t st;
    // Tries every length from 0 up to one byte short of the whole, so each field gets its turn at
    // being the one that is missing or cut in the middle.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        std::vector<uint8_t> m(full.begin(), full.begin() + long(cut));
        // Below four bytes there is no length field to rewrite. From there on the length is made
        // to match, so the refusal comes from the fields that are missing and not from a
        // disagreeing length.
        if (m.size() >= 4) set_length(m);
        TECEventRecord *d = decode(m, &st);
        EXPECT_EQ(st, -1) << "cut at " << cut;
        EXPECT_EQ(d, nullptr);
    }
    // A data length beyond the bytes that came is not believed.
    std::vector<uint8_t> m = full;
    size_t at = full.size() - 3 - 2 - 2 - 4 - 3 - 4;  // the dataLength field
    m[at + 3] = 0x7F;
    TECEventRecord *d = decode(m, &st);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(d, nullptr);
}

TEST_F(TecWire, RecordsAreStampedWithThisProgram) {
    // The global holds the address of the text as a number. A literal stays valid for the whole
    // run, so the records created below can read it.
    TGRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE, reinterpret_cast<uintptr_t>("/cfg/prefs.frm"));
    ASSERT_EQ(TECSetIdentifier(0, 0x4242, "TF500"), 0);
    TECEventRecord *r = nullptr;
    ASSERT_EQ(TECCreateEventRecord(0, &r), 0);
    EXPECT_EQ(r->type, 1);
    EXPECT_EQ(s(r->configFile), "/cfg/prefs.frm");
    EXPECT_EQ(s(r->senderId), "TF500");
    EXPECT_EQ(r->senderWindow, 0x4242u);
    EXPECT_EQ(r->receiverWindow, 0u);
    // A created record has a null note, whereas a decoded one has an empty text there when the
    // sender gave none.
    EXPECT_EQ(r->note, nullptr);
    TECFreeEventRecord(0, &r);
    EXPECT_EQ(r, nullptr);
    // Freeing a null record counts as success, which is what lets tests free the result of a
    // failed decode. A null address of the record pointer is an error.
    EXPECT_EQ(TECFreeEventRecord(0, &r), 0);
    EXPECT_EQ(TECFreeEventRecord(0, nullptr), -1);
    TGDeRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE);

    // An address that is not null shows that the call really writes null when no folder has been
    // set, and that it counts this as success.
    char *dir = reinterpret_cast<char *>(1);
    EXPECT_EQ(TECGetApplicationDirPath(0, &dir), 0);
    EXPECT_EQ(dir, nullptr);
    ASSERT_EQ(TECSetApplicationDirPath(0, "/opt/pw/bin"), 0);
    ASSERT_EQ(TECGetApplicationDirPath(0, &dir), 0);
    EXPECT_EQ(s(dir), "/opt/pw/bin");
    // The returned path belongs to the caller, as do the version text and the program path below.
    cp_free(dir);
    char *v = TECGetLibVersion();
    EXPECT_EQ(s(v), "externalCode library v16");
    cp_free(v);
    char *self = nullptr;
    // The window is the one this program registered with its identifier above, so the path found
    // must be that of the test program itself.
    ASSERT_EQ(TECGetAppPath(0, 0x4242, &self), 0);
    EXPECT_NE(std::string(self).find("test_external"), std::string::npos);
    cp_free(self);
}

TEST_F(TecWire, MessagesThatCarryNoEventGiveNoRecord) {
    ASSERT_EQ(TECSetIdentifier(0, 0x60, "TF6"), 0);
    // Starts as something other than null, so the first check proves that the call clears it. The
    // pointer is never followed.
    TECEventRecord *rec = reinterpret_cast<TECEventRecord *>(1);
    pw::chan::Message m;
    m.kind = pw::chan::kTerminate;
    EXPECT_EQ(TECReceiveEvent(0, TEC_MSG_TERMINATE, 5, reinterpret_cast<uintptr_t>(&m), &rec), 0);
    EXPECT_EQ(rec, nullptr);
    m.kind = pw::chan::kAck;  // the acknowledgement of a poke of ours
    EXPECT_EQ(TECReceiveEvent(0, TEC_MSG_ACK, 5, reinterpret_cast<uintptr_t>(&m), &rec), 0);
    EXPECT_EQ(rec, nullptr);
    TEClearError(0);
    // A message kind the channel does not know is an error, reported as 118, unlike the terminate
    // and the acknowledgement above, which succeed without giving a record.
    EXPECT_EQ(TECReceiveEvent(0, 0x111, 5, 0, &rec), -1);
    uint32_t message = 0;
    TERetrieveError(0, nullptr, nullptr, nullptr, nullptr, &message, nullptr);
    EXPECT_EQ(message, 118u);
    EXPECT_EQ(TECReceiveEvent(0, TEC_MSG_TERMINATE, 5, 0, nullptr), -1);
}

// A received event whose allocations fail one after the other gives no record, each
// time reported as a failure; with memory enough it comes whole, its texts all its
// sender's (the new record is not stamped with this program's first).  For a small and
// a large data block, of both data types.
TEST_F(TecWire, AReceivedEventWhoseMemoryFailsGivesNoRecord) {
    // Gives this program a configuration file of its own. The sender names none, so if the
    // received record were stamped first, "mine.cfg" would show up where the test expects an empty
    // text.
    ASSERT_EQ(TGRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE, reinterpret_cast<uintptr_t>("mine.cfg")), 0);
    ASSERT_EQ(TECSetIdentifier(0, 0x61, "TF61"), 0);
    for (int16_t type : {int16_t(TEC_EVENT_DATA), int16_t(TEC_EVENT_DATA2)}) {
        for (size_t size : {size_t(64), TEC_GATHER_FROM + 1}) {
            const std::string label = "type " + std::to_string(type) + ", " + std::to_string(size) + " bytes";
            std::vector<uint8_t> payload(size);
            // The step of 5 is odd, so the values run through all 256 bytes before they repeat,
            // and a shifted or partly copied block is noticed.
            for (size_t i = 0; i < size; ++i) payload[i] = uint8_t(i * 5 + 1);
            TECEventRecord *r = blank();
            r->type = type;
            r->senderId = cp_strdup("SENDER");
            r->requestNumber = 77;
            void *data = cp_malloc(size);
            std::memcpy(data, payload.data(), size);
            if (type == TEC_EVENT_DATA) {
                r->u.data7.text1 = cp_strdup("one");
                r->u.data7.data = data;
                r->u.data7.dataLength = int32_t(size);
            } else {
                r->u.data8.text1 = cp_strdup("one");
                r->u.data8.data = data;
                r->u.data8.dataLength = int32_t(size);
            }
            std::vector<uint8_t> block;
            // Builds the block once as a poke delivers it: the encoder leaves room for the head
            // and tec_seal_block completes the block. The record can be freed right after, since
            // the bytes hold their own copy of everything.
            ASSERT_TRUE(tec_encode_event(r, &block, TEC_BLOCK_HEAD)) << label;
            tec_seal_block(&block);
            TECFreeEventRecord(0, &r);
            TECEventRecord *rec = nullptr;
            bool whole = false;
            // Fails the first allocation, then the second and so on, until a call finishes before
            // reaching the chosen one. That run is the complete one. The bound of 40 only keeps
            // the loop from running on, and reaching it fails the check on whole below.
            for (uint32_t n = 1; n < 40 && !whole; ++n) {
                // Every attempt gets a new message with its own copy of the block, so nothing an
                // earlier call did to its message carries over.
                pw::chan::Message m;
                m.kind = pw::chan::kPoke;
                m.peer = 9;
                m.data = block;
                cp_mem_fail_nth(n);
                const int16_t status = TECReceiveEvent(0, TEC_MSG_POKE, 9, reinterpret_cast<uintptr_t>(&m), &rec);
                // Read before the counter is set again, and the counter is switched off before the
                // checks, so that only allocations made inside TECReceiveEvent can be hit.
                const bool failed = cp_mem_failed();
                cp_mem_fail_nth(0);
                // Decided by whether an allocation really failed and not by the status. A call
                // that lost an allocation but still returned 0 is therefore caught here.
                if (failed) {
                    EXPECT_EQ(status, -1) << label << ", allocation " << n;
                    EXPECT_EQ(rec, nullptr) << label << ", allocation " << n;
                    continue;
                }
                whole = true;
                ASSERT_EQ(status, 0) << label;
                ASSERT_NE(rec, nullptr) << label;
            }
            ASSERT_TRUE(whole) << label;
            EXPECT_EQ(s(rec->senderId), "SENDER") << label;
            EXPECT_EQ(s(rec->configFile), "") << label << ": the sender named no configuration file";
            EXPECT_EQ(rec->requestNumber, 77) << label;
            const void *got = type == TEC_EVENT_DATA ? rec->u.data7.data : rec->u.data8.data;
            const int32_t length = type == TEC_EVENT_DATA ? rec->u.data7.dataLength : rec->u.data8.dataLength;
            ASSERT_EQ(length, int32_t(size)) << label;
            EXPECT_EQ(std::memcmp(got, payload.data(), size), 0) << label;
            TECFreeEventRecord(0, &rec);
        }
    }
    TGDeRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE);
}

// A message whose data block is left out for a gathered send, put together again, is
// the message written the general way, and the record is left the same: for both data
// types, every size around the gathering threshold, with and without the release mark.
TEST_F(TecWire, GatheredMessageIsTheGeneralMessageWithTheBlockLeftWhereItLies) {
    const size_t sizes[] = {0, 1, TEC_GATHER_FROM - 1, TEC_GATHER_FROM, TEC_GATHER_FROM + 1, size_t(1) << 20};
    const size_t headRooms[] = {0, TEC_BLOCK_HEAD};
    for (int16_t type : {int16_t(TEC_EVENT_DATA), int16_t(TEC_EVENT_DATA2)}) {
        for (size_t size : sizes) {
            for (bool release : {false, true}) {
                for (size_t headRoom : headRooms) {
                    const std::string label = "type " + std::to_string(type) + ", " + std::to_string(size) +
                                              " bytes" + (release ? ", released" : "") + ", head room " +
                                              std::to_string(headRoom);
                    // Two equal records are needed because encoding may change its record: one
                    // goes the general way, the other the gathered way, and at the end both must
                    // have been changed alike.
                    TECEventRecord *records[2];
                    for (TECEventRecord *&r : records) {
                        r = blank();
                        r->type = type;
                        r->senderId = cp_strdup("TF9");
                        r->requestNumber = 12;
                        // Size 0 means no block at all: a null pointer with length 0.
                        void *data = size ? cp_malloc(size) : nullptr;
                        for (size_t i = 0; i < size; ++i) static_cast<uint8_t *>(data)[i] = uint8_t(i * 13);
                        if (type == TEC_EVENT_DATA) {
                            r->u.data7.text3 = cp_strdup("three");
                            r->u.data7.data = data;
                            r->u.data7.dataLength = int32_t(size);
                            // Only the first data type has a release mark, so for the second the
                            // released and unreleased runs do the same.
                            r->u.data7.releaseData = release ? -1 : 0;
                            r->u.data7.text6 = cp_strdup("six");
                        } else {
                            r->u.data8.text2 = cp_strdup("two");
                            r->u.data8.data = data;
                            r->u.data8.dataLength = int32_t(size);
                        }
                    }
                    std::vector<uint8_t> general, gathered;
                    ASSERT_TRUE(tec_encode_event(records[0], &general, headRoom)) << label;
                    TecGathered left;
                    ASSERT_TRUE(tec_encode_event(records[1], &gathered, headRoom, &left)) << label;
                    // The threshold itself already counts as large: TEC_GATHER_FROM - 1 bytes are
                    // written into the message, TEC_GATHER_FROM bytes are left out.
                    const bool leftOut = size >= TEC_GATHER_FROM;
                    EXPECT_EQ(left.size, leftOut ? size : 0u) << label;
                    // A released block that was left out cannot be freed by the encoder, since its
                    // bytes are still to be sent. It is handed over in left.release, and whoever
                    // asked for the gathering must free it.
                    EXPECT_EQ(left.release != nullptr, leftOut && release && type == TEC_EVENT_DATA) << label;
                    if (leftOut) {
                        ASSERT_LE(left.at, gathered.size()) << label;
                        // Puts the message together as a gathered send would: the bytes before
                        // left.at, then the block from where it lies, then the bytes from left.at
                        // on.
                        std::vector<uint8_t> whole(gathered.begin(), gathered.begin() + long(left.at));
                        const auto *block = static_cast<const uint8_t *>(left.block);
                        whole.insert(whole.end(), block, block + left.size);
                        whole.insert(whole.end(), gathered.begin() + long(left.at), gathered.end());
                        gathered.swap(whole);
                    }
                    EXPECT_EQ(gathered, general) << label;
                    // Comes after the splice because left.block is still read there. Where nothing
                    // was handed over, the pointer is null.
                    cp_free(left.release);
                    // What the general way did to its record, the gathered way did to its own.
                    const void *data[2];
                    int32_t length[2];
                    for (int i = 0; i < 2; ++i) {
                        data[i] = type == TEC_EVENT_DATA ? records[i]->u.data7.data : records[i]->u.data8.data;
                        length[i] = type == TEC_EVENT_DATA ? records[i]->u.data7.dataLength
                                                           : records[i]->u.data8.dataLength;
                    }
                    // The two records own different blocks, so their addresses cannot be equal.
                    // What must agree is whether each still has one: after a release both are
                    // null, otherwise both are kept.
                    EXPECT_EQ(data[0] == nullptr, data[1] == nullptr) << label;
                    EXPECT_EQ(length[0], length[1]) << label;
                    for (TECEventRecord *&r : records) TECFreeEventRecord(0, &r);
                }
            }
        }
    }
}

TEST_F(TecWire, NothingWorksBeforeInitialize) {
    // Undoes the start made by SetUp, so the calls below meet a channel that is not initialized.
    ASSERT_EQ(TECShutdown(0), 0);
    TECEventRecord *r = nullptr;
    TEClearError(0);
    EXPECT_NE(TECCreateEventRecord(0, &r), 0);
    uint32_t message = 0;
    TERetrieveError(0, nullptr, nullptr, nullptr, nullptr, &message, nullptr);
    EXPECT_EQ(message, 2721u);
    EXPECT_NE(TECSetIdentifier(0, 1, "TF1"), 0);
    EXPECT_NE(TECBroadcastAppShutdown(0), 0);
    // Starts the channel again after the shutdown, so TearDown finds it initialized as it does in
    // the other tests.
    ASSERT_EQ(TECInitialize(0), 0);
    ASSERT_EQ(TECInitialize(0), 0) << "a second start keeps the first";
}

}  // namespace
