/*
 * tec_wire.cpp - the byte layout in which an event travels.
 *
 * All integers are little-endian; a text is its bytes and one zero byte, and a
 * text that is none travels as the empty text.  The head is the total length
 * (uint32, itself included), the version (100), the type, the configuration file,
 * the low 16 bits of the sender's window, the sender's identifier, the request
 * number, the low 16 bits of the receiver's window and the note; the fields of the
 * type follow in their order.  A reader never looks past the bytes it was given,
 * so a length or a text that runs off the end fails instead of reading on.
 */
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>

#include "cp_mem.h"
#include "pws_report.h"
#include "external/tec_internal.h"
#include "tess_err.h"

void TecWriter::grow(size_t size) { bytes_.resize(std::max(bytes_.size() * 2, used_ + size)); }

void TecWriter::put_text(const char *text) {
    const size_t n = text ? std::strlen(text) : 0;
    uint8_t *p = room(n + 1);
    if (n) std::memcpy(p, text, n);
    p[n] = 0;
}

void TecWriter::put_bytes(const void *data, size_t size) {
    if (size) std::memcpy(room(size), data, size);
}

void TecWriter::put_zeros(size_t size) {
    if (size) std::memset(room(size), 0, size);
}

void TecWriter::patch_u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_[at + size_t(i)] = uint8_t(v >> (8 * i));
}

bool TecReader::get_u16(uint16_t *v) {
    if (left() < 2) return false;
    *v = uint16_t(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
}

bool TecReader::get_u32(uint32_t *v) {
    if (left() < 4) return false;
    *v = 0;
    for (int i = 3; i >= 0; --i) *v = (*v << 8) | data_[pos_ + size_t(i)];
    pos_ += 4;
    return true;
}

bool TecReader::get_bytes(void *out, size_t size) {
    if (left() < size) return false;
    std::memcpy(out, data_ + pos_, size);
    pos_ += size;
    return true;
}

bool TecReader::get_text(const char **text, size_t *length) {
    if (at_end()) return false;
    const void *zero = std::memchr(data_ + pos_, 0, left());
    if (!zero) return false;
    *text = reinterpret_cast<const char *>(data_ + pos_);
    *length = size_t(static_cast<const uint8_t *>(zero) - (data_ + pos_));
    pos_ += *length + 1;
    return true;
}

int16_t _TECReadString(TEHandle, TecReader *pool, char **text) {
    if (!pool || !text || *text) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN__TECReadString, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    return tec_read_text(pool, text, nullptr);
}

int16_t tec_read_text(TecReader *pool, char **text, TECGlobals *room) {
    assert(pool && text && !*text);
    const char *start = nullptr;
    size_t length = 0;
    // A text the data cuts off before its zero byte is never handed on.
    if (!pool->get_text(&start, &length)) return -1;
    char *copy = static_cast<char *>(tec_room_block(room, length + 1));
    if (!copy) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN__TECReadString, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    std::memcpy(copy, start, length + 1);
    *text = copy;
    return 0;
}

bool tec_encode_event(TECEventRecord *r, std::vector<uint8_t> *out, size_t headRoom, TecGathered *gathered) {
    try {
        // A large block is copied once, into room made for the whole message.
        int32_t block = 0;
        if (r->type == TEC_EVENT_DATA && r->u.data7.data) block = r->u.data7.dataLength;
        if (r->type == TEC_EVENT_DATA2 && r->u.data8.data) block = r->u.data8.dataLength;
        if (gathered) *gathered = TecGathered{};
        // A large block left out is sent from where it lies: not copied at all.
        const bool leaveOut = gathered && block > 0 && size_t(block) >= TEC_GATHER_FROM;
        // The caller's vector lends its room: a sender that keeps one writes every event
        // into memory it already has instead of fresh pages.
        TecWriter w(*out, headRoom + (block > 0 && !leaveOut ? size_t(block) : 0) + 512);
        auto put_block = [&](const void *data, int32_t length) {
            if (length <= 0) return;
            if (!leaveOut) return w.put_bytes(data, size_t(length));
            gathered->at = w.tell();
            gathered->block = data;
            gathered->size = size_t(length);
        };
        w.put_zeros(headRoom);
        w.put_u32(0);
        w.put_u16(TEC_WIRE_VERSION);
        w.put_u16(uint16_t(r->type));
        w.put_text(r->configFile);
        w.put_u16(uint16_t(r->senderWindow & 0xFFFF));
        w.put_text(r->senderId);
        w.put_u32(uint32_t(r->requestNumber));
        w.put_u16(uint16_t(r->receiverWindow & 0xFFFF));
        w.put_text(r->note);
        switch (r->type) {
        case TEC_EVENT_REQUEST: {
            auto &q = r->u.request;
            w.put_text(q.inputFile);
            w.put_text(q.selector);
            w.put_u16(uint16_t(q.deleteInput));
            w.put_text(q.auxText1);
            w.put_text(q.serviceType);
            w.put_text(q.auxText2);
            w.put_u16(uint16_t(q.auxFlag));
            w.put_text(q.inputType);
            break;
        }
        case TEC_EVENT_REPLY: {
            auto &q = r->u.reply;
            w.put_text(q.resultFile);
            w.put_u16(uint16_t(q.deleteResult));
            w.put_u16(uint16_t(q.errorFlag));
            w.put_text(q.resultType);
            break;
        }
        case TEC_EVENT_DISPLAY: {
            auto &q = r->u.display;
            w.put_text(q.displayFile);
            w.put_text(q.displayType);
            w.put_u16(uint16_t(q.deleteDisplay));
            break;
        }
        case TEC_EVENT_DISPLAY_ANSWER:
            w.put_u16(uint16_t(r->u.answer.status));
            break;
        case TEC_EVENT_DATA: {
            auto &q = r->u.data7;
            w.put_text(q.text1);
            w.put_text(q.text2);
            w.put_text(q.text3);
            w.put_text(q.text4);
            w.put_u16(uint16_t(q.flag1));
            w.put_text(q.text5);
            if (!q.data) q.dataLength = 0;
            w.put_u32(uint32_t(q.dataLength));
            put_block(q.data, q.dataLength);
            if (q.releaseData) {
                if (leaveOut) gathered->release = q.data;
                else cp_free(q.data);
                q.data = nullptr;
                q.dataLength = 0;
            }
            w.put_u16(uint16_t(q.releaseData));
            w.put_u16(uint16_t(q.flag2));
            w.put_text(q.text6);
            break;
        }
        case TEC_EVENT_DATA2: {
            auto &q = r->u.data8;
            w.put_u16(uint16_t(q.flag));
            w.put_text(q.text1);
            w.put_text(q.text2);
            if (!q.data) q.dataLength = 0;
            w.put_u32(uint32_t(q.dataLength));
            put_block(q.data, q.dataLength);
            break;
        }
        default:
            break;
        }
        w.patch_u32(headRoom, uint32_t(w.tell() - headRoom + (leaveOut ? gathered->size : 0)));
        w.finish();
        return true;
    } catch (const std::bad_alloc &) {
        return false;
    }
}

namespace {

// Reads the fields of one event; false when one is missing or cut off.
class FieldReader {
public:
    FieldReader(TecReader &in, TECGlobals *room) : in_(in), room_(room) {}

    bool text(char **out, bool emptyIsNone = false) {
        // An empty text that stands for none is passed over without being copied.
        if (emptyIsNone && in_.skip_empty_text()) return true;
        return tec_read_text(&in_, out, room_) == 0;
    }
    bool i16(int16_t *out) {
        uint16_t v;
        if (!in_.get_u16(&v)) return false;
        *out = int16_t(v);
        return true;
    }
    bool i32(int32_t *out) {
        uint32_t v;
        if (!in_.get_u32(&v)) return false;
        *out = int32_t(v);
        return true;
    }
    // A block of length bytes; the length must be covered by the bytes that came.
    bool block(int32_t length, void **out) {
        if (length <= 0) return true;
        if (in_.left() < size_t(length)) return false;
        *out = tec_room_block(room_, size_t(length));
        return *out && in_.get_bytes(*out, size_t(length));
    }
    bool at_end() const { return in_.at_end(); }

private:
    TecReader &in_;
    TECGlobals *room_;  // where the copies' blocks come from (NULL: cp_malloc)
};

bool read_type_fields(FieldReader &f, TECEventRecord *r) {
    switch (r->type) {
    case TEC_EVENT_REQUEST: {
        auto &q = r->u.request;
        if (!f.text(&q.inputFile) || !f.text(&q.selector) || !f.i16(&q.deleteInput)) return false;
        if (f.at_end()) return true;  // an older sender's request ends here
        if (!f.text(&q.auxText1, true) || !f.text(&q.serviceType, true) || !f.text(&q.auxText2, true) ||
            !f.i16(&q.auxFlag))
            return false;
        return f.at_end() || f.text(&q.inputType, true);
    }
    case TEC_EVENT_REPLY: {
        auto &q = r->u.reply;
        if (!f.text(&q.resultFile) || !f.i16(&q.deleteResult) || !f.i16(&q.errorFlag)) return false;
        return f.at_end() || f.text(&q.resultType, true);
    }
    case TEC_EVENT_DISPLAY: {
        auto &q = r->u.display;
        return f.text(&q.displayFile) && f.text(&q.displayType) && f.i16(&q.deleteDisplay);
    }
    case TEC_EVENT_DISPLAY_ANSWER:
        return f.i16(&r->u.answer.status);
    case TEC_EVENT_DATA: {
        auto &q = r->u.data7;
        return f.text(&q.text1) && f.text(&q.text2) && f.text(&q.text3) && f.text(&q.text4) && f.i16(&q.flag1) &&
               f.text(&q.text5, true) && f.i32(&q.dataLength) && f.block(q.dataLength, &q.data) &&
               f.i16(&q.releaseData) && f.i16(&q.flag2) && f.text(&q.text6);
    }
    case TEC_EVENT_DATA2: {
        auto &q = r->u.data8;
        return f.i16(&q.flag) && f.text(&q.text1) && f.text(&q.text2, true) && f.i32(&q.dataLength) &&
               f.block(q.dataLength, &q.data);
    }
    default:
        return true;
    }
}

}  // namespace

int16_t tec_decode_event(const uint8_t *bytes, size_t size, TECEventRecord *r, uint32_t location, TECGlobals *room) {
    TecReader in(bytes, size);
    FieldReader f(in, room);
    uint32_t total = 0;
    uint16_t version = 0;
    // Another length or a newer version is not ours to read: dropped without a word.
    if (!in.get_u32(&total) || total != size) return -1;
    if (!in.get_u16(&version) || int16_t(version) > TEC_WIRE_VERSION) return -1;
    int16_t window = 0;
    bool ok = f.i16(&r->type) && f.text(&r->configFile) && f.i16(&window) && f.text(&r->senderId) &&
              f.i32(&r->requestNumber) && f.i16(&window) && f.text(&r->note);
    // The type is known before its fields are read, so a failure frees the right ones.
    if (!ok || !read_type_fields(f, r)) {
        PWS_REPORT(TE_ERRORINFO, 0, location, TE_MSG_CALL_FAILED);
        return -1;
    }
    return 0;
}
