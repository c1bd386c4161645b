/*
 * MLMailTo.cpp - a form sent to a "mailto:" address: the mail form filled from the
 * address and the submitted data and handed back for the user to complete, and the
 * completed mail form sent by SMTP (a second message for the blind copies) or kept in
 * the off-line queue.  Also the multipart MIME message made from a completed form.
 */
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "mail/ml_private.h"
#include "mail/ml_text.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "submit/su_private.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tess_url_submit_names.h"
#include "tu_misc.h"

namespace {

// Frees a form node at the end of a scope.
struct FormHold {
    // Null means nothing to free. The holder owns its form, and a copy of the struct would destroy
    // the same form twice, so it must not be copied.
    PWSObject *form = nullptr;
    ~FormHold() {
        if (form) UFLDestroy(form);
    }
};

// The fields of a completed mail form.
struct MailFields {
    std::string to, cc, bcc, subject, message;
};

// Reads stop at the first failure, so on -1 the later members of f keep what they held before. A
// field that has no value comes back as an empty string, not as an error.
int16_t read_fields(PWSObject *form, MailFields *f, uint32_t id) {
    if (ml_form_text(form, "page1.TO_FIELD", ML_OPTION_VALUE, &f->to, id) != 0 ||
        ml_form_text(form, "page1.CC_FIELD", ML_OPTION_VALUE, &f->cc, id) != 0 ||
        ml_form_text(form, "page1.BCC_FIELD", ML_OPTION_VALUE, &f->bcc, id) != 0 ||
        ml_form_text(form, "page1.SUBJECT_FIELD", ML_OPTION_VALUE, &f->subject, id) != 0 ||
        ml_form_text(form, "page1.MESSAGE_FIELD", ML_OPTION_VALUE, &f->message, id) != 0)
        return -1;
    return 0;
}

std::string join(const std::vector<std::string> &list) {
    std::string out;
    // The comma goes in only once out holds something, so an empty list gives "", one entry "a"
    // gives "a", and two give "a,b".
    for (const std::string &a : list) out += (out.empty() ? "" : ",") + a;
    return out;
}

// Sets a field of the mail form.
int16_t set_field(PWSObject *form, const char *item, const std::string &value, uint32_t id) {
    std::string reference = std::string("page1.") + item;
    return UFLSetLiteralByRef(form, reference.c_str(), ML_OPTION_VALUE, value.c_str()) == 0 ? 0
                                                                                          : PWS_PASSED_UP(id, -1);
}

// The data items of the form's enclosures group on page1.
int16_t enclosures_of(PWSObject *form, std::vector<MLEnclosure> *out, uint32_t id) {
    PWSObject *page = UFLDereference(form, "page1", 0, UFL_SCOPE_PAGE);
    // A form without page1 counts as having no enclosures and is not an error.
    if (!page) return 0;
    for (PWSObject *item = UFLGetChildren(page); item; item = UFLGetNext(item)) {
        char *type = nullptr, *name = nullptr;
        if (UFLGetInfo(item, &type, nullptr, nullptr, &name) != 0) return PWS_PASSED_UP(id, -1);
        if (!type || std::strcmp(type, "data") != 0 || !name) continue;
        std::string base = std::string("page1.") + name;
        bool member = false;
        // Looks at group entries 0 to 15 and stops at the first one without text, so membership is
        // found only if no index before it is missing. The group may be named with or without its
        // page.
        for (int i = 0; i < 16 && !member; ++i) {
            std::string group;
            std::string reference = base + ".datagroup[" + std::to_string(i) + "]";
            char *text = nullptr;
            if (UFLGetLiteralByRef(form, reference.c_str(), 0, &text) != 0) return PWS_PASSED_UP(id, -1);
            if (!text) break;
            member = std::strcmp(text, "enclosures") == 0 || std::strcmp(text, "page1.enclosures") == 0;
        }
        if (!member) continue;
        MLEnclosure e;
        if (ml_form_text(form, base.c_str(), ML_OPTION_MIMETYPE, &e.type, id) != 0 ||
            ml_form_text(form, base.c_str(), ML_OPTION_FILENAME, &e.name, id) != 0)
            return -1;
        std::string path;
        if (ml_temp_file("tmp", &path, id) != 0) return -1;
        // The item is unpacked through a temporary file and read back as binary. The file is
        // removed before the status is checked, so it goes on failure as well.
        int16_t status = UFLExtractFile(item, path.c_str());
        if (status == 0) {
            std::ifstream in(path, std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            e.bytes = bytes.str();
        }
        std::remove(path.c_str());
        if (status != 0) return PWS_PASSED_UP(id, -1);
        out->push_back(std::move(e));
    }
    return 0;
}

// The preferences the mail road reads.
struct MailPrefs {
    bool missing = true;
    std::string host, from, mapi;
};

// Having no preferences is not a failure here: it returns 0 with missing still true and the
// strings empty, and the caller decides what to report.
int16_t read_mail_prefs(MailPrefs *prefs, uint32_t id) {
    PWSObject *read = nullptr;
    if (su_read_preferences(&read, id) != 0) return PWS_PASSED_UP(id, -1);
    prefs->missing = read == nullptr;
    if (prefs->missing) return 0;
    FormHold form{read};
    if (su_pref_value(form.form, "*.MAIL_HOST_FIELD", &prefs->host) != 0 ||
        su_pref_value(form.form, "*.RETURN_ADDRESS_FIELD", &prefs->from) != 0 ||
        su_pref_value(form.form, "*.MAPI_CHECK", &prefs->mapi) != 0)
        return PWS_PASSED_UP(id, -1);
    return 0;
}

// From now on the request's input is the file path (the completed mail form), so
// that the blind-copy pass reads the same form; the old input goes as it would.
int16_t replace_input(TMInstanceRecord *instance, const std::string &path, uint32_t id) {
    // The new pool and type string are both obtained before anything of the old input is released,
    // so a failure leaves the request as it was and the file at path still belongs to the caller.
    PWSObject *pool = DPOpenFile(path.c_str(), "rb");
    if (!pool) return PWS_PASSED_UP(id, -1);
    char *type = cp_strdup("application/zyr_form");
    if (!type) {
        DPClose(&pool);
        return PWS_NO_MEMORY(id);
    }
    // After this, a pointer the caller still holds to the old input pool is dead. The old file is
    // deleted only when deleteInput is -1, and the instance then takes over the new path on the
    // same terms.
    if (instance->inputPool) DPClose(&instance->inputPool);
    if (instance->deleteInput == -1 && !instance->inputPath.empty()) std::remove(instance->inputPath.c_str());
    instance->inputPath = path;
    instance->deleteInput = -1;
    instance->inputPool = pool;
    cp_free(instance->inputType);
    instance->inputType = type;
    return 0;
}

// Fills the mail form from a mailto address: the query's cc, bcc, to, subject and
// body, then the addresses before the query into To.  *complete when the address
// named cc, bcc, subject and body and To is not empty.
int16_t fill_from_url(PWSObject *mail, const char *url, bool *complete, uint32_t id) {
    std::vector<std::pair<std::string, std::string>> sets;
    ml_mail_form_fields(url, &sets, complete);
    for (const auto &set : sets)
        if (set_field(mail, set.first.c_str(), set.second, id) != 0) return -1;
    return 0;
}

}  // namespace

bool ml_is_form_type(const char *type) {
    // The counts 20 and 18 are the full lengths of the two strings, so only the start of the type
    // is compared and a type with parameters after it still matches. A null type is not a form.
    return type && (cp_strncmp(type, "application/zyr_form", 20) == 0 || cp_strncmp(type, "application/x-xfdl", 18) == 0);
}

// A missing literal and an empty one both give "" with status 0, which is what lets callers test
// with empty(). Only a failed lookup returns -1.
int16_t ml_form_text(PWSObject *form, const char *reference, uint32_t option, std::string *value, uint32_t id) {
    value->clear();
    char *text = nullptr;
    if (UFLGetLiteralByRef(form, reference, option, &text) != 0) return PWS_PASSED_UP(id, -1);
    if (text) *value = text;
    return 0;
}

int16_t ml_temp_file(const char *suffix, std::string *path, uint32_t id) {
    char *name = TUCreateTempFileWithSuffix(theGlobalSystem, suffix);
    if (!name) return PWS_PASSED_UP(id, -1);
    *path = name;
    cp_free(name);
    return 0;
}

// Copies from the pool's current position, not from its start, so callers rewind first if they
// want it all. The position is put back afterwards. On failure size stays 0 and a partly written
// file may remain for the caller to remove.
int16_t ml_pool_to_file(PWSObject *pool, const std::string &path, int32_t *size, uint32_t id) {
    if (size) *size = 0;
    int32_t at = DPTell(pool);
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE, "%s: %s", path.c_str(), std::strerror(errno));
    char buffer[32768];
    bool ok = true;
    int32_t total = 0;
    // With full reads, 70000 bytes arrive as 32768, 32768 and 4464, and the read that returns 0
    // ends the loop. After a failed write total is too high, but it is then never handed out.
    for (int32_t n; ok && (n = DPRead(buffer, 1, sizeof buffer, pool)) > 0; total += n)
        ok = std::fwrite(buffer, 1, size_t(n), out) == size_t(n);
    // Buffered bytes may reach the disk only at the close, so a failure here counts as a failed
    // write.
    if (std::fclose(out) != 0) ok = false;
    DPSeek(pool, at < 0 ? 0 : at, 0);
    if (!ok) return PWS_REPORTF(TE_OSERROR, EIO, id, TE_MSG_NO_MESSAGE, "%s", path.c_str());
    if (size) *size = total;
    return 0;
}

int16_t ml_form_to_pool(PWSObject *form, PWSObject *pool, uint32_t id) {
    return UFLWriteFormPool(form, pool, nullptr, 0) == 0 ? 0 : PWS_FAIL(id, TE_MSG_CALL_FAILED);
}

// Reads the completed form, gathers its enclosures and writes the finished message text to pool,
// which the caller opens and closes. The To field must hold an address on both passes, since it
// goes into the message even when the recipients are the blind copies.
int16_t TesselURLBuildMIMEMessage(TMInstanceRecord *instance, PWSObject *mailForm, PWSObject *pool,
                                  const char *sender, int16_t firstPass) {
    const uint32_t id = PWS_FN_TesselURLBuildMIMEMessage;
    if (!instance || !mailForm || !pool || !sender || (firstPass != 0 && firstPass != -1)) return PWS_BAD_ARGS(id);
    MailFields f;
    if (read_fields(mailForm, &f, id) != 0) return -1;
    if (ml_addresses(f.to).empty()) return PWS_FAIL(id, PWS_MSG_MAIL_TO_EMPTY);
    MLMessage m;
    m.from = sender;
    m.to = f.to;
    m.cc = f.cc;
    m.subject = f.subject;
    m.body = f.message;
    m.when = std::time(nullptr);
    // The blind-copy message carries no Bcc header: its recipients stay unnamed.
    if (enclosures_of(mailForm, &m.enclosures, id) != 0) return -1;
    std::string text;
    try {
        // An exception of whatever kind while the text is built is reported as lack of memory and
        // does not leave this function.
        text = ml_mime_message(m, nullptr);
    } catch (...) {
        return PWS_NO_MEMORY(id);
    }
    if (DPWrite(text.data(), 1, int32_t(text.size()), pool) != int32_t(text.size()))
        return PWS_FAIL(id, TE_MSG_CALL_FAILED);
    return 0;
}

// Works in two stages chosen by the input. A form marked "mailheader" is a completed mail form and
// is sent or queued; other input, or none, is enclosed in a fresh mail form filled from url. That
// form goes to output for the user, or, if the address gave everything, becomes the request's
// input and this function calls itself to send it.
int16_t TesselURLMailTo(TMInstanceRecord *instance, const char *url, PWSObject *input, const char *inputType,
                        PWSObject *output, char **outputType, int16_t offline) {
    const uint32_t id = PWS_FN_TesselURLMailTo;
    if (!instance || !url || (offline != 0 && offline != -1)) return PWS_BAD_ARGS(id);
    int32_t inputSize = 0;
    if (input) {
        // Seeking to the end gives the size; the rewind makes later reads start at the first byte.
        // Input of size 0 is treated below like no input.
        DPSeek(input, 0, 2);
        inputSize = DPTell(input);
        DPSeek(input, 0, 0);
    }
    FormHold completed;
    if (input && inputSize > 0 && ml_is_form_type(inputType)) {
        PWSObject *form = UFLReadFormPool(input, 0);
        DPSeek(input, 0, 0);
        if (!form) return PWS_FAIL(id, TE_MSG_CALL_FAILED);
        std::string mark;
        // The second spelling of the mark is looked up only when the first is empty. The form is
        // freed by hand on this path because completed does not own it yet.
        if (ml_form_text(form, "*.global.tesselurl_mailto", 0, &mark, id) != 0 ||
            (mark.empty() && ml_form_text(form, "*.global.tesselurlmailto", 0, &mark, id) != 0)) {
            UFLDestroy(form);
            return -1;
        }
        if (mark == "mailheader")
            completed.form = form;
        else
            UFLDestroy(form);
    }

    if (!completed.form) {
        // The mail form, with the input enclosed and the fields from the address.
        FormHold mail{UFLGetFormFromResource(ML_MAIL_FORM_ID)};
        if (!mail.form) return PWS_PASSED_UP(id, -1);
        if (input && inputSize > 0) {
            bool form = ml_is_form_type(inputType);
            std::string path;
            if (ml_temp_file("frm", &path, id) != 0) return -1;
            int16_t status = ml_pool_to_file(input, path, nullptr, id);
            // Each step runs only if the one before it worked, so a null item stands for a failure
            // in any of the three and the temporary file is removed in one place.
            PWSObject *page = status == 0 ? UFLDereference(mail.form, "page1", 0, UFL_SCOPE_PAGE) : nullptr;
            PWSObject *item = page ? UFLEncloseFile(page, path.c_str(),
                                                    inputType ? inputType : "application/octet-stream",
                                                    "enclosures", nullptr)
                                   : nullptr;
            std::remove(path.c_str());
            if (!item) return PWS_PASSED_UP(id, -1);
            if (UFLSetLiteralByRef(item, nullptr, ML_OPTION_FILENAME, form ? "enclform.frm" : "enclform") != 0 ||
                set_field(mail.form, "ENCLOSURE_LABEL", form ? "Your form has been enclosed" : "Data Has Been Enclosed",
                          id) != 0)
                return PWS_PASSED_UP(id, -1);
        }
        bool complete = false;
        if (fill_from_url(mail.form, url, &complete, id) != 0) return -1;
        // Something is still for the user to fill in, so the form itself is the result and an
        // output pool is required.
        if (!complete) {
            if (!output || su_set_output_type(outputType, "application/zyr_form", id) != 0) return PWS_BAD_ARGS(id);
            return ml_form_to_pool(mail.form, output, id);
        }
        // Everything was given: the mail goes (or is queued) at once.
        std::string path;
        if (ml_temp_file("frm", &path, id) != 0) return -1;
        if (UFLWriteForm(mail.form, path.c_str(), nullptr, 0) != 0) {
            std::remove(path.c_str());
            return PWS_FAIL(id, TE_MSG_CALL_FAILED);
        }
        // On success the file belongs to the instance and must not be removed here. On failure it
        // is still ours.
        if (replace_input(instance, path, id) != 0) {
            std::remove(path.c_str());
            return -1;
        }
        // The input parameter may be the pool just closed, so the call takes the pool and type
        // from the instance. It reaches the sending stage because the form read back carries the
        // "mailheader" mark.
        int16_t status = TesselURLMailTo(instance, url, instance->inputPool, instance->inputType, output, outputType,
                                         offline);
        return status == 0 ? 0 : PWS_PASSED_UP(id, status);
    }

    // A completed mail form: sent, or queued off-line.
    MailPrefs prefs;
    if (read_mail_prefs(&prefs, id) != 0) return -1;
    // Checked before the off-line branch too, so a mail is not queued without a host and return
    // address.
    if (prefs.missing || prefs.host.empty() || prefs.from.empty()) return PWS_FAIL(id, PWS_MSG_PREFERENCES_FOR_MAIL);
    SMTP_setSMTPHost(prefs.host.c_str());
    SMTP_setMailerAddress(prefs.from.c_str());
    MailFields f;
    if (read_fields(completed.form, &f, id) != 0) return -1;
    if (offline == -1) {
        // Off-line, the completed form is queued as it is, not as a MIME message, and the queued
        // address names only the To recipients.
        std::string queued = "mailto:" + join(ml_addresses(f.to));
        int16_t status = TesselURLQueueNetworkRequest(instance, queued.c_str(), input, inputType, output, outputType);
        return status == 0 ? 0 : PWS_PASSED_UP(id, status);
    }

    TesselURLWWWStatusRec *record = su_www_record(instance, id);
    if (!record) return -1;
    // The previous pass's message file goes before its path is overwritten, or nothing would know
    // of it any more. The new path is recorded before writing, so a pass that fails leaves it for
    // the next call to remove.
    if (!record->uploadPath.empty()) std::remove(record->uploadPath.c_str());
    record->uploadPath.clear();
    std::string path;
    if (ml_temp_file("tmp", &path, id) != 0) return -1;
    record->uploadPath = path;
    // An empty pendingMailURL means the first pass. It is filled below only when there are blind
    // copies, so finding it set means this call is the second pass, for them.
    bool first = record->pendingMailURL.empty();
    PWSObject *pool = DPOpenFile(path.c_str(), "wb");
    if (!pool) return PWS_PASSED_UP(id, -1);
    int16_t status = TesselURLBuildMIMEMessage(instance, completed.form, pool, prefs.from.c_str(), first ? -1 : 0);
    // Closed before the file is opened again for reading, so that the whole message is on disk.
    DPClose(&pool);
    if (status != 0) return PWS_PASSED_UP(id, status);
    std::string recipients;
    if (first) {
        if (!ml_addresses(f.bcc).empty()) record->pendingMailURL = url;
        // With To "a" and Cc "b,c" the recipients are "a,b,c". Blind copies are left out here and
        // get their own message on the next pass.
        recipients = f.to + (ml_addresses(f.cc).empty() ? "" : "," + f.cc);
    } else {
        recipients = f.bcc;
        // Cleared before the send, so even if that fails the next mail starts as a first pass.
        record->pendingMailURL.clear();
    }
    std::string to = "mailto:" + ml_no_space(recipients);
    PWSObject *message = DPOpenFile(path.c_str(), "rb");
    if (!message) return PWS_PASSED_UP(id, -1);
    status = TesselURLPerformNetwork(instance, to.c_str(), message, inputType, first ? -1 : 0);
    DPClose(&message);
    if (status != 0) return PWS_PASSED_UP(id, status);
    return su_set_output_type(outputType, "application/zyr_nothing", id);
}
