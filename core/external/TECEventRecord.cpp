/*
 * TECEventRecord.cpp - making and freeing event records.
 *
 * A new record is stamped with what every event of this program carries: its
 * window, its identifier and its configuration file (global 2701).
 */
#include <cerrno>

#include "cp_mem.h"
#include "pws_report.h"
#include "external/tec_internal.h"
#include "tess_err.h"

namespace {

void free_text(char **text) {
    cp_free(*text);
    *text = nullptr;
}

// A copy of text, or none for none; false when memory fails.
bool copy_text(const char *text, char **out) {
    *out = nullptr;
    if (!text) return true;
    *out = cp_strdup(text);
    return *out != nullptr;
}

}  // namespace

void tec_free_record_fields(TECEventRecord *r) {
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
        cp_free(r->u.data7.data);
        r->u.data7.data = nullptr;
        break;
    case TEC_EVENT_DATA2:
        free_text(&r->u.data8.text1);
        free_text(&r->u.data8.text2);
        cp_free(r->u.data8.data);
        r->u.data8.data = nullptr;
        break;
    default:
        break;
    }
}

TECEventRecord *tec_blank_record() {
    auto *r = static_cast<TECEventRecord *>(cp_malloc(sizeof(TECEventRecord)));
    if (!r) return nullptr;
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
    int16_t status = tec_require_globals(&g, PWS_FN_TECCreateEventRecord, true);
    if (status != 0) return status;
    TECEventRecord *r = tec_blank_record();
    if (!r) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TECCreateEventRecord, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    r->senderWindow = g->ownWindow;
    uintptr_t config = 0;
    if (TGLookUpGlobal(theGlobalSystem, TG_KEY_APP_CONFIG_FILE, &config) != 0) config = 0;
    if (!copy_text(reinterpret_cast<const char *>(config), &r->configFile) || !copy_text(g->ownId, &r->senderId)) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TECCreateEventRecord, TE_MSG_OUT_OF_MEMORY);
        tec_free_record_fields(r);
        cp_free(r);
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
    tec_free_record_fields(*record);
    cp_free(*record);
    *record = nullptr;
    return 0;
}
