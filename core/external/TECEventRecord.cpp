/*
 * TECEventRecord.cpp - making and freeing event records.
 *
 * A new record is stamped with what every event of this program carries: its
 * window, its identifier and its configuration file (global 2701).  On the thread
 * that owns the channel, records take their blocks from the ones freed records left
 * (tec_record_room.cpp).
 */
#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "external/tec_internal.h"
#include "tess_err.h"

namespace {

// A copy of text, or none for none; false when memory fails.
bool copy_text(TECGlobals *room, const char *text, char **out) {
    *out = nullptr;
    // An absent text counts as success and leaves *out null, so a false result can only mean that
    // no block was to be had.
    if (!text) return true;
    const size_t size = std::strlen(text) + 1;
    *out = static_cast<char *>(tec_room_block(room, size));
    if (*out) std::memcpy(*out, text, size);
    return *out != nullptr;
}

}  // namespace

// Releases what the record points to but not the record's own block, which the caller hands back
// afterwards. The type decides which member of the union is read, so it must match the fields that
// were filled in. room may be null, as when a record is freed with no channel set up.
void tec_free_record_fields(TECEventRecord *r, TECGlobals *room) {
    // Clearing each pointer once its block is handed back keeps a second pass over the same record
    // from giving that block back twice.
    auto free_text = [room](char **text) {
        tec_room_keep(room, *text);
        *text = nullptr;
    };
    free_text(&r->configFile);
    free_text(&r->senderId);
    free_text(&r->note);
    switch (r->type) {
    case TEC_EVENT_REQUEST:
        free_text(&r->u.request.inputFile);
        free_text(&r->u.request.selector);
        free_text(&r->u.request.auxText1);
        free_text(&r->u.request.serviceType);
        free_text(&r->u.request.auxText2);
        free_text(&r->u.request.inputType);
        break;
    case TEC_EVENT_REPLY:
        free_text(&r->u.reply.resultFile);
        free_text(&r->u.reply.resultType);
        break;
    case TEC_EVENT_DISPLAY:
        free_text(&r->u.display.displayFile);
        free_text(&r->u.display.displayType);
        break;
    case TEC_EVENT_DATA:
        free_text(&r->u.data7.text1);
        free_text(&r->u.data7.text2);
        free_text(&r->u.data7.text3);
        free_text(&r->u.data7.text4);
        free_text(&r->u.data7.text5);
        free_text(&r->u.data7.text6);
        tec_room_keep(room, r->u.data7.data);
        r->u.data7.data = nullptr;
        break;
    case TEC_EVENT_DATA2:
        free_text(&r->u.data8.text1);
        free_text(&r->u.data8.text2);
        tec_room_keep(room, r->u.data8.data);
        r->u.data8.data = nullptr;
        break;
    // A record still of type TEC_EVENT_NEW ends here: only the three texts common to every type
    // are released.
    default:
        break;
    }
}

TECEventRecord *tec_blank_record(TECGlobals *room) {
    auto *r = static_cast<TECEventRecord *>(tec_room_block(room, sizeof(TECEventRecord)));
    if (!r) return nullptr;
    // A reused block still holds old contents. Zeroing makes every pointer null, so a record given
    // up half filled can go through tec_free_record_fields.
    cp_memset(r, 0, sizeof(TECEventRecord));
    r->type = TEC_EVENT_NEW;
    return r;
}

int16_t TECCreateEventRecord(TEHandle, TECEventRecord **record) {
    if (!record) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TECCreateEventRecord, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *record = nullptr;
    TECGlobals *g = nullptr;
    // With true the report carries code 0, while the lookup's own status is still what the caller
    // gets.
    int16_t status = tec_require_globals(&g, PWS_FN_TECCreateEventRecord, true);
    if (status != 0) return status;
    TECGlobals *room = tec_room_of(g);
    TECEventRecord *r = tec_blank_record(room);
    if (!r) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TECCreateEventRecord, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    r->senderWindow = g->ownWindow;
    uintptr_t config = 0;
    // A missing configuration file is no error: with config 0, copy_text succeeds and configFile
    // stays null. The same holds for ownId before TECSetIdentifier has run.
    if (TGLookUpGlobal(theGlobalSystem, TG_KEY_APP_CONFIG_FILE, &config) != 0) config = 0;
    if (!copy_text(room, reinterpret_cast<const char *>(config), &r->configFile) ||
        !copy_text(room, g->ownId, &r->senderId)) {
        // Reported before the clean-up, whose calls could change errno.
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TECCreateEventRecord, TE_MSG_OUT_OF_MEMORY);
        tec_free_record_fields(r, room);
        tec_room_keep(room, r);
        return -1;
    }
    *record = r;
    return 0;
}

int16_t TECFreeEventRecord(TEHandle, TECEventRecord **record) {
    if (!record) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TECFreeEventRecord, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (!*record) return 0;
    // Freed on the thread that owns the channel, its blocks serve the next records.
    TECGlobals *g = nullptr;
    // The quiet lookup is used here, so a record can still be freed after TECShutdown without an
    // error report; room is then null.
    TECGlobals *room = tec_lookup_globals(&g) == 0 ? tec_room_of(g) : nullptr;
    tec_free_record_fields(*record, room);
    tec_room_keep(room, *record);
    *record = nullptr;
    return 0;
}
