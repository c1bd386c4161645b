/*
 * MLMapi.cpp - a "mailto:" submission handed to the user's mail program (the
 * preference MAPI_CHECK on): the addresses, subject and body from the address, a
 * submitted form attached as "enclform.frm".  The hand-over runs on a worker thread
 * of its own so that the mail program's dialog holds nothing up; the worker gives the
 * instance back by triggering it.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "cp_mem.h"
#include "mail/ml_private.h"
#include "mail/ml_text.h"
#include "pw_mail.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "submit/su_private.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tess_url_submit_names.h"

namespace {

// The functions record: which mail program the request hands over to.
struct PWMapiFunctions {
    pw::mail::Client *client = nullptr;
};

struct PWMapiStatusRec {
    PWMapiFunctions functions;
    std::string url;
    std::string attachment;  // a copy of a submitted form, or empty
    std::string folder;      // the private folder that holds it
    int16_t flag = -1;
    std::thread worker;
};

PWMapiStatusRec *record_of(TMInstanceRecord *instance) {
    void *raw = nullptr;
    TMGetInstanceData(instance, &raw);
    TesselURLInstanceData *data = static_cast<TesselURLInstanceData *>(raw);
    return data && data->recordKind == ML_RECORD_MAPI ? static_cast<PWMapiStatusRec *>(data->record) : nullptr;
}

void remove_attachment(PWMapiStatusRec *record) {
    if (!record->attachment.empty()) std::remove(record->attachment.c_str());
    if (!record->folder.empty()) ::rmdir(record->folder.c_str());
    record->attachment.clear();
    record->folder.clear();
}

int16_t PWMInitLibrary(PWMapiFunctions *functions, int16_t *unavailable) {
    if (!functions || !unavailable) return PWS_BAD_ARGS(PWS_FN_PWMInitLibrary);
    functions->client = pw::mail::client();
    *unavailable = functions->client ? 0 : -1;
    return 0;
}

int16_t PWMShutdownLibrary(PWMapiFunctions *functions) {
    if (!functions) return PWS_BAD_ARGS(PWS_FN_PWMShutdownLibrary);
    functions->client = nullptr;
    return 0;
}

int16_t PWMInitMapiMessage(pw::mail::Message *message) {
    if (!message) return PWS_BAD_ARGS(PWS_FN_PWMInitMapiMessage);
    *message = pw::mail::Message();
    return 0;
}

int16_t PWMCreateRecipient(pw::mail::Message *message, const std::string &name, int recipientClass) {
    if (!message || name.empty()) return PWS_BAD_ARGS(PWS_FN_PWMCreateRecipient);
    // The mail program gets plain addresses alone: anything else (another mailto:
    // address with its own query, an option) could add to the mail what the user
    // never asked for.
    if (!ml_plain_address(name)) return PWS_FAIL(PWS_FN_PWMCreateRecipient, PWS_MSG_MAILTO_URL_MALFORMED);
    try {
        message->recipients.push_back(pw::mail::Recipient{recipientClass, name});
    } catch (...) {
        return PWS_NO_MEMORY(PWS_FN_PWMCreateRecipient);
    }
    return 0;
}

}  // namespace

// Builds the message from the address and hands it over (on the worker thread, its
// reports going to the instance's errors).
int16_t PWMapiMailTo(PWMapiFunctions *functions, const std::string &url, const std::string &attachment) {
    const uint32_t id = PWS_FN_PWMapiMailTo;
    if (!functions || !functions->client) return PWS_BAD_ARGS(id);
    pw::mail::Message message;
    PWMInitMapiMessage(&message);
    MLMailtoMessage read;
    if (ml_mailto_message(url, &read) == ML_MAILTO_MALFORMED) return PWS_FAIL(id, PWS_MSG_MAILTO_URL_MALFORMED);
    static const int kClasses[] = {0, pw::mail::kTo, pw::mail::kCc, pw::mail::kBcc};
    for (const auto &r : read.recipients)
        if (PWMCreateRecipient(&message, r.second, kClasses[r.first]) != 0) return PWS_PASSED_UP(id, -1);
    message.subject = read.subject;
    message.note = read.note;
    bool everything = read.everything;
    if (!attachment.empty()) message.attachments.push_back(pw::mail::Attachment{attachment, "enclform.frm"});
    const pw::Result sent = functions->client->send(message, !everything);
    if (sent.ok() || sent.status() == pw::Status::kCancelled) return 0;
    if (sent.status() == pw::Status::kDenied) return PWS_FAIL(id, PWS_MSG_MAIL_LOGON_REFUSED);
    return PWS_REPORTF(TE_OSERROR, sent.code(), id, TE_MSG_NO_MESSAGE, "The mail program could not take the mail (%d).",
                       sent.code());
}

namespace {

void PWMapiThreadStart(TMInstanceRecord *instance) {
    PWMapiStatusRec *record = record_of(instance);
    TMInitRecord *init = TMGetInitRecord(instance);
    if (!record || !init) return;
    TMAttachInstanceToCurrentThread(init, instance);
    PWMapiMailTo(&record->functions, record->url, record->attachment);
    TMTriggerInstance(instance);
    TMDetachInstanceFromCurrentThread(init, instance);
}

int16_t PWMapiTriggerProc(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *, char **outputType) {
    PWMapiStatusRec *record = record_of(instance);
    if (!record) return PWS_FAIL(PWS_FN_PWMapiTriggerProc, TE_MSG_CALL_FAILED);
    if (record->worker.joinable()) record->worker.join();
    remove_attachment(record);
    PWMShutdownLibrary(&record->functions);
    if (su_set_output_type(outputType, "application/zyr_nothing", PWS_FN_PWMapiTriggerProc) != 0) return -1;
    return TMSetInstanceComplete(instance, 0);
}

void PWMFreeStatusRecProc(TMInstanceRecord *, int16_t, void *raw) {
    PWMapiStatusRec *record = static_cast<PWMapiStatusRec *>(raw);
    if (!record) return;
    // The hand-over returns once the mail program has the message.
    if (record->worker.joinable()) record->worker.join();
    remove_attachment(record);
    delete record;
}

// A copy of the submitted form as "enclform.frm" in a folder of its own, so that the
// mail shows that name.
int16_t copy_attachment(PWMapiStatusRec *record, PWSObject *input, uint32_t id) {
    std::string tmp;
    if (ml_temp_file("tmp", &tmp, id) != 0) return -1;
    std::remove(tmp.c_str());
    std::string folder = tmp + ".d";
    if (::mkdir(folder.c_str(), 0700) != 0)
        return PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE, "%s: %s", folder.c_str(), std::strerror(errno));
    record->folder = folder;
    record->attachment = folder + "/enclform.frm";
    DPSeek(input, 0, 0);
    return ml_pool_to_file(input, record->attachment, nullptr, id);
}

}  // namespace

int16_t ml_mapi_mail(TMInstanceRecord *instance, const char *url, PWSObject *input, const char *inputType,
                     bool *handled) {
    const uint32_t id = PWS_FN_TesselURLRunInstance;
    *handled = false;
    PWMapiFunctions functions;
    int16_t unavailable = -1;
    if (PWMInitLibrary(&functions, &unavailable) != 0) return PWS_PASSED_UP(id, -1);
    if (unavailable) return 0;
    *handled = true;
    void *raw = nullptr;
    TMGetInstanceData(instance, &raw);
    TesselURLInstanceData *data = static_cast<TesselURLInstanceData *>(raw);
    if (!data) return PWS_FAIL(id, TE_MSG_CALL_FAILED);
    PWMapiStatusRec *record = new (std::nothrow) PWMapiStatusRec;
    if (!record) return PWS_NO_MEMORY(id);
    record->functions = functions;
    ml_set_record(instance, data, record, ML_RECORD_MAPI, PWMFreeStatusRecProc);
    try {
        record->url = url;
    } catch (...) {
        return PWS_NO_MEMORY(id);
    }
    // Only a form is attached; other data (a url-encoded post) is not.
    if (input && (cp_strcmp(inputType ? inputType : "", "application/zyr_form") == 0 ||
                  cp_strcmp(inputType ? inputType : "", "application/x-xfdl") == 0)) {
        if (copy_attachment(record, input, id) != 0) return -1;
    }
    TMSetInstanceComplete(instance, -1);
    TMSetTriggerEntryPoint(instance, PWMapiTriggerProc);
    try {
        record->worker = std::thread(PWMapiThreadStart, instance);
    } catch (const std::exception &e) {
        TMSetInstanceComplete(instance, 0);
        return PWS_REPORTF(TE_OSERROR, EAGAIN, PWS_FN_PWMapiThreadStart, TE_MSG_NO_MESSAGE, "%s", e.what());
    }
    return 0;
}
