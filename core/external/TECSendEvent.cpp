/*
 * TECSendEvent.cpp - sending an event to one program or to all of them, and
 * turning a received message into an event record.
 */
#include <cerrno>

#include "cp_mem.h"
#include "pws_report.h"
#include "external/tec_internal.h"
#include "tess_err.h"

namespace {

// The largest sending block a thread keeps between events.
constexpr size_t kKeptBlock = 4u << 20;

}  // namespace

int16_t TECSendEvent(TEHandle, const char *identifier, TECEventRecord *record) PWS_ENTRY_TRY {
    if (!identifier || !record) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TECSendEvent, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    TECGlobals *g = nullptr;
    int16_t status = tec_require_globals(&g, PWS_FN_TECSendEvent, true);
    if (status != 0) return status;
    // The message is written behind room for the poke block's head, so it is sent as it
    // lies instead of being copied into a block.  The channel state keeps the block's room
    // for the next event (up to kKeptBlock), since fresh pages cost more than the copy;
    // events go out from the thread that owns the channel, one at a time.
    std::vector<uint8_t> &block = g->sendBlock;
    struct Trim {
        std::vector<uint8_t> &block;
        ~Trim() {
            if (block.capacity() > kKeptBlock) std::vector<uint8_t>().swap(block);
        }
    } trim{block};
    // A large data block is not copied at all: it goes out from where the record keeps it.
    TecGathered gathered;
    struct Release {
        TecGathered &gathered;
        ~Release() { cp_free(gathered.release); }
    } release{gathered};
    if (!tec_encode_event(record, &block, TEC_BLOCK_HEAD, &gathered)) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_TECSendEvent, TE_MSG_CALL_FAILED);
        return -1;
    }
    // A program this one sent to lately is poked over the connection kept from then,
    // without asking for it again; otherwise it is found (or started) and poked.
    const int16_t direct = tec_post_direct(g, identifier, &block, &gathered);
    if (direct <= 0) return direct;
    uintptr_t window = 0;
    if (_TECLaunchApp(theGlobalSystem, identifier, &window) != 0) return -1;
    if (gathered.size ? tec_post_gathered(g, window, &block, &gathered) != 0 : tec_post_block(g, window, &block) != 0)
        return -1;
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_TECSendEvent)

int16_t TECSendEventToTesselClient(TEHandle system, TECEventRecord *record) {
    return TECSendEvent(system, "TESS_CLI", record);
}

int16_t TECBroadcastEvent(TEHandle, TECEventRecord *record) PWS_ENTRY_TRY {
    if (!record) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TECBroadcastEvent, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    TECGlobals *g = nullptr;
    int16_t status = tec_require_globals(&g, PWS_FN_TECBroadcastEvent);
    if (status != 0) return status;
    TECAppEntry *list = nullptr;
    int16_t count = 0;
    if (_TECBuildAppList(theGlobalSystem, g, &list, &count) != 0) {
        PWS_REPORT(TE_ERRORINFO, 0, PWS_FN_TECBroadcastEvent, TE_MSG_CALL_FAILED);
        tec_free_app_list(&list, &count);
        return -1;
    }
    int16_t result = 0;
    for (int16_t i = 0; i < count; ++i)
        if (TECSendEvent(theGlobalSystem, list[i].topic, record) != 0) result = -1;
    tec_free_app_list(&list, &count);
    return result;
}
PWS_ENTRY_CATCH(PWS_FN_TECBroadcastEvent)

int16_t TECBroadcastAppShutdown(TEHandle) {
    TECEventRecord *record = nullptr;
    if (TECCreateEventRecord(theGlobalSystem, &record) != 0) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TECBroadcastAppShutdown, TE_MSG_CALL_FAILED);
        return -1;
    }
    record->type = TEC_EVENT_SHUTDOWN;
    int16_t result = TECBroadcastEvent(theGlobalSystem, record);
    TECFreeEventRecord(theGlobalSystem, &record);
    return result;
}

int16_t TECReceiveEvent(TEHandle, uint32_t message, uintptr_t wParam, uintptr_t lParam, TECEventRecord **out) PWS_ENTRY_TRY {
    if (!out) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TECReceiveEvent, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *out = nullptr;
    TECGlobals *g = nullptr;
    int16_t status = tec_require_globals(&g, PWS_FN_TECReceiveEvent);
    if (status != 0) return status;
    // A poke's event is read where it lies in the message; every other message takes the
    // steps of _TECReceiveMessage.
    const uint8_t *event = nullptr;
    uint8_t *bytes = nullptr;
    uint32_t size = 0;
    if (message == TEC_MSG_POKE) {
        if (tec_take_received(g, wParam, lParam, &event, &size, PWS_FN__TECGetReceivedData) != 0) {
            PWS_REPORT(TE_ERRORINFO, 0, PWS_FN__TECReceiveMessage, TE_MSG_CALL_FAILED);
            return -1;
        }
    } else {
        if (_TECReceiveMessage(theGlobalSystem, message, wParam, lParam, &bytes, &size) != 0) return -1;
        event = bytes;
    }
    if (!event || size == 0) {
        cp_free(bytes);
        return 0;
    }
    // The texts of the new record are read from the message, not taken from this
    // program, so it is not stamped with them first.
    // Its blocks come from the records freed before, on the thread that owns the channel.
    TECGlobals *room = tec_room_of(g);
    TECEventRecord *record = tec_blank_record(room);
    if (!record) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TECReceiveEvent, TE_MSG_OUT_OF_MEMORY);
        cp_free(bytes);
        return -1;
    }
    int16_t result = tec_decode_event(event, size, record, PWS_FN_TECReceiveEvent, room);
    cp_free(bytes);
    // The poke's bytes are read: their room goes back to the channel for the next one.
    if (message == TEC_MSG_POKE && g->channel) {
        auto *m = reinterpret_cast<pw::chan::Message *>(lParam);
        g->channel->recycle(std::move(m->data));
    }
    if (result != 0) {
        TECFreeEventRecord(theGlobalSystem, &record);
        return -1;
    }
    // The windows on the wire are cut to 16 bits; the real ones are known here.
    record->senderWindow = wParam;
    record->receiverWindow = g->ownWindow;
    *out = record;
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_TECReceiveEvent)
