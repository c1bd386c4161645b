/*
 * MLStart.cpp - the mail road's part of the module's start and end, and the choice
 * the request runner makes for a "mailto:" submission: the user's mail program when
 * the preferences ask for it and there is one, else the mail form and SMTP.
 */
#include <string>

#include "cp_mem.h"
#include "mail/ml_private.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "submit/su_private.h"
#include "tess_err.h"
#include "tess_url_submit_names.h"

void ml_set_record(TMInstanceRecord *instance, TesselURLInstanceData *data, void *record, int16_t kind,
                   void (*release)(TMInstanceRecord *instance, int16_t reason, void *record)) {
    if (data->record && data->release) {
        void *other = data->record;
        data->record = nullptr;
        data->release(instance, 0, other);
    }
    data->record = record;
    data->recordKind = kind;
    data->release = release;
}

int16_t ml_run_mail(TMInstanceRecord *instance, const char *url, PWSObject *input, const char *inputType,
                    PWSObject *output, char **outputType, int16_t offline) {
    const uint32_t id = PWS_FN_TesselURLRunInstance;
    PWSObject *form = nullptr;
    if (su_read_preferences(&form, id) != 0) return PWS_PASSED_UP(id, -1);
    std::string mapi;
    if (form) {
        int16_t status = su_pref_value(form, "*.MAPI_CHECK", &mapi);
        UFLDestroy(form);
        if (status != 0) return PWS_PASSED_UP(id, status);
    }
    if (cp_stricmp(mapi.c_str(), "on") == 0) {
        bool handled = false;
        int16_t status = ml_mapi_mail(instance, url, input, inputType, &handled);
        if (status != 0) return PWS_PASSED_UP(id, status);
        if (handled) return su_set_output_type(outputType, "application/zyr_nothing", id);
    }
    int16_t status = TesselURLMailTo(instance, url, input, inputType, output, outputType, offline);
    return status == 0 ? 0 : PWS_PASSED_UP(id, status);
}
