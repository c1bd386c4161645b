/*
 * tec_internal.h - what the files of the event channel share: the channel state
 * of the process, the byte streams events are written to and read from, and the
 * conversation steps under TECSendEvent and TECReceiveEvent.
 */
#ifndef TEC_INTERNAL_H
#define TEC_INTERNAL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pw_channel.h"
#include "tec.h"
#include "tess_glbl.h"

/* The application name every program of the system answers under. */
#define TEC_APPLICATION "ZYR_TESSEL"
/* Messages of the channel. */
/* While an initiate runs: the address of its answer list and of the list's count. */
#define TEC_ACK_LIST_KEY 2727u
#define TEC_ACK_COUNT_KEY 2728u

/* The small blocks of the records freed on the thread that owns the channel, kept for the
 * records it makes next (tec_record_room.cpp).  A block of class c has room for 16 * c + 8
 * bytes at least; each class keeps the last few blocks freed. */
struct TecRoom {
    static constexpr size_t kClasses = 16;  // blocks of up to 16 * 15 + 8 bytes are kept
    static constexpr size_t kDepth = 8;     // a record's texts are mostly of one class
    std::atomic<std::thread::id> owner{};   // the only thread that takes and keeps blocks
    void *blocks[kClasses][kDepth] = {};
    uint8_t count[kClasses] = {};
    uint32_t filled = 0;                    // bit c: class c keeps a block
};

/* The channel state of the process (global 2700). */
struct TECGlobals {
    char *appDir;         // folder a missing peer is started from, or none
    uintptr_t ownWindow;  // this program's window; 0 until TECSetIdentifier
    char *ownId;          // this program's identifier (its topic), or none
    // The conversations of this program: the socket it serves under ownId and the
    // ones it opened.  Made by TECSetIdentifier.
    std::unique_ptr<pw::chan::Channel> channel;
    // The message TECNextChannelMessage handed out last; its address is the lParam.
    pw::chan::Message current;
    // The room TECSendEvent writes each event into, kept for the next one.
    std::vector<uint8_t> sendBlock;
    // The blocks of freed records, for the next records received or made.
    TecRoom room;
};

/* One program that answered an initiate: its window and its topic (a 128-byte buffer). */
struct TECAppEntry {
    uintptr_t window;
    char *topic;
};

/* *globals := the channel state; 0, or the lookup's status (nothing reported). */
int16_t tec_lookup_globals(TECGlobals **globals);
/* The same, reporting message 2721 at location with the status (or 0) as code. */
int16_t tec_require_globals(TECGlobals **globals, uint32_t location, bool zeroCode = false);

/* The byte stream an event is written into: the bytes of out, replaced.  Room for
 * expected bytes is made at once (more when needed); finish() cuts out to what was
 * written.  Writing stores through a cursor, as one field costs a few instructions. */
class TecWriter {
public:
    TecWriter(std::vector<uint8_t> &out, size_t expected) : bytes_(out) { bytes_.resize(expected); }
    void put_u16(uint16_t v) {
        uint8_t *p = room(2);
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    }
    void put_u32(uint32_t v) {
        uint8_t *p = room(4);
        for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
    }
    void put_text(const char *text);  // NULL travels as the empty text
    void put_bytes(const void *data, size_t size);
    void put_zeros(size_t size);
    void patch_u32(size_t at, uint32_t v);
    size_t tell() const { return used_; }
    void finish() { bytes_.resize(used_); }

private:
    uint8_t *room(size_t size) {
        if (bytes_.size() - used_ < size) grow(size);
        uint8_t *p = bytes_.data() + used_;
        used_ += size;
        return p;
    }
    void grow(size_t size);
    std::vector<uint8_t> &bytes_;
    size_t used_ = 0;
};

/* The byte stream an event is read from; every read stays inside the bytes given. */
class TecReader {
public:
    TecReader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool at_end() const { return pos_ >= size_; }
    size_t left() const { return size_ - pos_; }
    bool get_u16(uint16_t *v);
    bool get_u32(uint32_t *v);
    bool get_bytes(void *out, size_t size);
    // Passes over an empty text (its zero byte) when one comes next; false, reading
    // nothing, when something else does.
    bool skip_empty_text() {
        if (at_end() || data_[pos_] != 0) return false;
        ++pos_;
        return true;
    }
    // The bytes up to and with the next zero byte; false when none comes before the end.
    bool get_text(const char **text, size_t *length);

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

/* A data block the message leaves where the record keeps it, to be sent from there. */
struct TecGathered {
    size_t at = 0;              // where in the written bytes the block belongs
    const void *block = nullptr;
    size_t size = 0;            // 0: nothing was left out
    void *release = nullptr;    // a type 7 block marked for release: freed once sent
};
/* Blocks from this size on are worth leaving out of a gathered message. */
constexpr size_t TEC_GATHER_FROM = 16u * 1024u;

/* Writes record as one event message (total length first), behind headRoom zero bytes
 * left for whatever carries it, into *out (whose room is reused, its bytes replaced).
 * Types 7 and 8 may change the caller's record: a missing block travels as length 0,
 * and a type 7 block marked for release is freed once written.  With gathered given, a
 * block of TEC_GATHER_FROM bytes or more is not copied: *gathered says where it belongs
 * (the total length counts it), and a block to be released is handed over in it
 * instead of being freed.  false when memory fails. */
bool tec_encode_event(TECEventRecord *record, std::vector<uint8_t> *out, size_t headRoom = 0,
                      TecGathered *gathered = nullptr);

/* The head a poke block puts before the event message. */
constexpr size_t TEC_BLOCK_HEAD = 4;
/* Fill in the head of a poke block (TEC_BLOCK_HEAD bytes of room, then the message)
 * and put the two zero bytes behind it. */
void tec_seal_block(std::vector<uint8_t> *block);
/* The head alone, written into the TEC_BLOCK_HEAD bytes at b. */
void tec_put_block_head(uint8_t *b);
/* The poke of an unsealed block (TEC_BLOCK_HEAD bytes of room, then the message, its data
 * block possibly left out as gathered says) to the program with identifier, over the
 * connection kept from an earlier event, without asking for the program first; the block
 * itself is left unsealed.  0 when it went out (a block handed over for release is
 * freed); 1 when no such connection rests or its program had gone before anything went
 * out, and the caller takes the general way; -1 after a report at 2716 when the send
 * failed part way. */
int16_t tec_post_direct(TECGlobals *globals, const char *identifier, std::vector<uint8_t> *block,
                        TecGathered *gathered);
/* Complete block (TEC_BLOCK_HEAD bytes of room, then the message) as the poke block of the
 * conversation with target and send it: 0, or -1 after a report at 2716. */
int16_t tec_post_block(TECGlobals *globals, uintptr_t target, std::vector<uint8_t> *block);
/* tec_post_block of a message whose data block was left out (gathered.size != 0): the
 * block is sent from where it lies, between the bytes before and after it, and a block
 * handed over for release is freed.  0, or -1 after a report at 2716. */
int16_t tec_post_gathered(TECGlobals *globals, uintptr_t target, std::vector<uint8_t> *block,
                          TecGathered *gathered);
/* Reads one event message of size bytes into record, whose texts must be none.  Its
 * texts and data block come from room (see tec_room_block) when given.
 * 0; -1 silently for a message of another length or a newer version; -1 after a
 * report (118 at location) when a field is missing or cut off. */
int16_t tec_decode_event(const uint8_t *bytes, size_t size, TECEventRecord *record, uint32_t location,
                         TECGlobals *room = nullptr);
/* A new record of type 1 with every field zero and no texts (a received event's
 * fields all come from its message), from room when given; NULL when memory fails,
 * nothing reported. */
TECEventRecord *tec_blank_record(TECGlobals *room = nullptr);
/* Frees what record owns (not record itself) and clears those fields; into room when
 * given (see tec_room_keep). */
void tec_free_record_fields(TECEventRecord *record, TECGlobals *room = nullptr);

/* The record room (tec_record_room.cpp).  Makes the calling thread the one whose freed
 * records' blocks are kept; blocks kept for another thread are let go. */
void tec_room_own(TECGlobals *globals);
/* globals when the calling thread owns its room, else NULL (the general way). */
TECGlobals *tec_room_of(TECGlobals *globals);
/* A block of at least size bytes, kept in room (NULL: none) or else cp_malloc'ed: a block
 * of the shared allocator either way, which its owner frees with cp_free as any.  NULL
 * when memory fails, nothing reported. */
void *tec_room_block(TECGlobals *room, size_t size);
/* Gives a block of the shared allocator back: kept in room (NULL: none) when it is small
 * and its class has space, else freed.  NULL does nothing. */
void tec_room_keep(TECGlobals *room, void *block);
/* Frees every block room keeps. */
void tec_room_release(TECGlobals *room);

/* Reads one zero-terminated text from pool into a new *text (which must be NULL).
 * 0; -1 without a report at the end of the data; 107/108 reported. */
int16_t _TECReadString(TEHandle system, TecReader *pool, char **text);
/* The same with the copy's block from room (NULL: cp_malloc), for the decoder. */
int16_t tec_read_text(TecReader *pool, char **text, TECGlobals *room);
/* Sends record to every program that answers a broadcast initiate. */
int16_t TECBroadcastEvent(TEHandle system, TECEventRecord *record);

/* The conversation steps. */
int16_t _TECClearTECIdentifier(TEHandle system, uintptr_t *window);
int16_t _TEC_DDEInitiate(TEHandle system, TECGlobals *globals, const char *topic, TECAppEntry **list,
                         int16_t *count);
int16_t _TECLaunchApp(TEHandle system, const char *identifier, uintptr_t *window);
int16_t _TECSendMessage(TEHandle system, const char *identifier, uintptr_t target, const uint8_t *message,
                        size_t length);
int16_t _TECReceiveMessage(TEHandle system, uint32_t message, uintptr_t wParam, uintptr_t lParam,
                           uint8_t **bytes, uint32_t *size);
int16_t _TECGetReceivedData(TEHandle system, uintptr_t sender, uintptr_t lParam, uint8_t **bytes,
                            uint32_t *size);
/* Answers a poke that reached this program while it waited to send (its acknowledgement,
 * positive when it carries an event of the right format and length, and the terminate)
 * and marks it answered, so that TECReceiveEvent does not answer it again. */
void tec_answer_early(pw::chan::Message &message);
/* _TECGetReceivedData without the copy, for the channel state globals: *bytes points into
 * the poke message of lParam, valid while that message is.  The sender is acknowledged and
 * the conversation ended the same way; 0, or -1 after a report at location. */
int16_t tec_take_received(TECGlobals *globals, uintptr_t sender, uintptr_t lParam, const uint8_t **bytes, uint32_t *size,
                          uint32_t location);
int16_t _TECBuildAppList(TEHandle system, TECGlobals *globals, TECAppEntry **list, int16_t *count);
int16_t _TECStoreDDEAck(TEHandle system, uintptr_t sender, uintptr_t lParam);
int16_t _TECAnswerInitiate(TEHandle system, uintptr_t initiator, uintptr_t lParam);
/* Frees the topics and the array of an answer list. */
void tec_free_app_list(TECAppEntry **list, int16_t *count);

/* Reaps the programs this process started that have ended, so none lingers as a zombie;
 * every send does it before it looks for its program. */
void tec_reap_started();
/* The program started for identifier and whether it is told "-R-"; NULL for any other
 * identifier, which is never started. */
const char *tec_program_for(const char *identifier, bool *resident);

/* What the owning thread's loop polls, and the next message for TECReceiveEvent (its
 * address is the lParam).  -1 / false before TECSetIdentifier. */
int tec_channel_descriptor();
bool tec_channel_next(pw::chan::Message *message);

#endif
