/*
 * SUNetwork.cpp - posting a form over the program's own network layer: the upload
 * file, the POST, the progress texts and time-outs, the collected errors, and the
 * answer (a form goes back as the reply, anything else to the browser).  The layer
 * is stepped from the idle pass and never blocks; the program's loop also wakes on
 * its sockets.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_url_submit_names.h"
#include "submit/su_private.h"
#include "tess_err.h"
#include "tu_idle.h"
#include "tu_misc.h"

namespace {

// The time-outs of the phases, in seconds.
constexpr int32_t kFirstTimeout = 15;
// In seconds. The progress observer puts one of these in place of the first time-out, according to
// the phase the request has reached, so a slow look-up gives up much sooner than a slow transfer.
constexpr int32_t kLookupTimeout = 30;
constexpr int32_t kTransferTimeout = 240;
constexpr int32_t kOtherTimeout = 60;

// Gives null for a null instance or when the task manager has no data to hand out, so callers test
// one pointer for both cases.
TesselURLInstanceData *data_of(TMInstanceRecord *instance) {
    void *raw = nullptr;
    if (!instance || TMGetInstanceData(instance, &raw) != 0) return nullptr;
    return static_cast<TesselURLInstanceData *>(raw);
}

// An instance can also carry the record of another transport behind the same untyped pointer. The
// kind must be checked before the cast, so a foreign record reads as null here and is never taken
// for a network record.
TesselURLWWWStatusRec *record_of(TMInstanceRecord *instance) {
    TesselURLInstanceData *data = data_of(instance);
    if (!data || data->recordKind != SU_RECORD_WWW) return nullptr;
    return static_cast<TesselURLWWWStatusRec *>(data->record);
}

std::string host_of(const std::string &url) {
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = host.rfind('@');
    if (at != std::string::npos) host.erase(0, at + 1);
    return host;
}

// The suffix of a temporary file: letters and digits only, never one of the
// server's choosing that is longer than a plain suffix.
std::string safe_suffix(const std::string &suffix, const char *fallback) {
    // Anything but one to eight letters and digits gives the fallback, so neither a path separator
    // nor a dot can reach the temporary file's name.
    if (suffix.empty() || suffix.size() > 8) return fallback;
    for (char c : suffix)
        if (!std::isalnum(static_cast<unsigned char>(c))) return fallback;
    return suffix;
}

// Does nothing when the instance has no status entry or the module is not initialised, so phases
// can be reported without checking first.
void update(TMInstanceRecord *instance, const char *text, int32_t receiving, int32_t sending) {
    TesselURLInstanceData *data = data_of(instance);
    if (data && data->status && su_init) TesselURLChangeStatus(su_init, data->status, text, receiving, sending, -1);
}

// The release function that su_www_record stores beside the record. The record owns its request,
// its mail session and both temporary files, so whoever wants a file to outlive the record must
// clear its path first.
void TesselURLWWWFreeStatusRec(TMInstanceRecord *, int16_t, void *raw) {
    TesselURLWWWStatusRec *record = static_cast<TesselURLWWWStatusRec *>(raw);
    if (!record) return;
    // Deleting a running request stops it first.
    delete record->post;
    record->post = nullptr;
    ml_smtp_release(record->smtp);
    record->smtp = nullptr;
    if (!record->uploadPath.empty()) std::remove(record->uploadPath.c_str());
    if (!record->answerPath.empty()) std::remove(record->answerPath.c_str());
    delete record;
}

// What the network layer tells the module about one request.
class Observer : public pw::net::Observer {
public:
    // Turns a phase into a status text and sets the instance's time-out afresh, so the phase
    // limits measure the time since the last progress and not the whole phase. A request whose
    // context is not yet set finds no record and is ignored.
    void progress(pw::net::Request &request, int32_t phase) override {
        TMInstanceRecord *instance = static_cast<TMInstanceRecord *>(request.context);
        TesselURLWWWStatusRec *record = record_of(instance);
        if (!record) return;
        // Kept for TesselURLInstanceTimeout, which picks its message by the phase that was
        // running.
        record->lastPhase = phase;
        char text[160];
        int32_t timeout = kOtherTimeout;
        switch (phase) {
        case pw::net::kPhaseLookup:
            update(instance, ("Looking up " + host_of(request.url()) + "...").c_str(), -1, 0);
            timeout = kLookupTimeout;
            break;
        case pw::net::kPhaseConnecting:
            update(instance, "Connecting to host...", -1, 0);
            timeout = kTransferTimeout;
            break;
        case pw::net::kPhaseReading: {
            int64_t read = request.bytes_read();
            int64_t length = request.content_length();
            // The server gave no usable length, so the text shows the amount alone and the
            // division below is avoided.
            if (length < 1) {
                std::snprintf(text, sizeof text, "Downloading response: %ldK", long(read / 1000));
                update(instance, text, 0, 10000);
            } else {
                std::snprintf(text, sizeof text, "Downloading response: %ldK of %ldK", long(read / 1000),
                              long(length / 1000));
                // Progress goes out in ten-thousandths: 50000 of 200000 bytes gives 2500. The
                // product is formed in 64 bits and narrowed after the division, so large answers
                // do not overflow.
                update(instance, text, int32_t(read * 10000 / length), 10000);
            }
            timeout = kTransferTimeout;
            break;
        }
        case pw::net::kPhaseWriting: {
            int64_t written = request.bytes_written();
            int64_t length = request.upload_length();
            // An upload of no known length counts as fully sent, which also keeps the division
            // away from zero.
            int32_t sent = length > 0 ? int32_t(written * 10000 / length) : 10000;
            if (written >= length) {
                update(instance, "Waiting for response...", -1, sent);
            } else {
                std::snprintf(text, sizeof text, "Uploading form: %ldK of %ldK", long(written / 1000),
                              long(length / 1000));
                update(instance, text, -1, sent);
            }
            timeout = kTransferTimeout;
            break;
        }
        default:
            break;
        }
        // However often the server moves a byte, the request ends by its deadline.
        uint32_t now = TMNow();
        // The phase limit is cut to what is left before the deadline: with a limit of 240 and a
        // deadline 100 seconds away the time-out is 100. Once the deadline has passed it is 1, so
        // the time-out procedure still runs. The comparison comes first because the unsigned
        // difference would wrap.
        if (record->deadline != 0)
            timeout = record->deadline > now ? int32_t(std::min<uint32_t>(uint32_t(timeout), record->deadline - now)) : 1;
        TMSetInstanceTimeout(instance, timeout);
    }

    bool credentials(pw::net::Request &request, const std::string &realm, bool plainText, std::string *user,
                     std::string *password) override {
        // The host goes along without user info, so that entries given for one host and realm are
        // offered again for that pair alone.
        return TesselURLGetAuth(realm, plainText, host_of(request.url()), user, password);
    }

    // Names the file the answer is to be written to, or gives an empty string when there is no
    // record or no temporary file. The server's name contributes its suffix alone: "reply.xfdl"
    // gives "xfdl", while "reply" or "reply.a-b" falls back to "frm".
    std::string answer_file(pw::net::Request &request, const std::string &defaultName) override {
        TMInstanceRecord *instance = static_cast<TMInstanceRecord *>(request.context);
        TesselURLWWWStatusRec *record = record_of(instance);
        if (!record) return std::string();
        size_t dot = defaultName.rfind('.');
        std::string suffix = safe_suffix(dot == std::string::npos ? std::string() : defaultName.substr(dot + 1), "frm");
        char *path = TUCreateTempFileWithSuffix(theGlobalSystem, suffix.c_str());
        if (!path) {
            // The failure is told to the network layer by the empty name, so the report left
            // behind by the temporary file call is dropped.
            TEClearError(theGlobalSystem);
            return std::string();
        }
        // Storing the path in the record hands the file over to it: from here on the record's
        // release removes it unless the trigger procedure has taken it first.
        record->answerPath = path;
        cp_free(path);
        return record->answerPath;
    }

    // Moves the outcome of the request into the instance's record and then triggers the instance,
    // which leads to TesselURLTriggerProc. Nothing is reported to the user here.
    void finished(pw::net::Request &request) override {
        TMInstanceRecord *instance = static_cast<TMInstanceRecord *>(request.context);
        TesselURLWWWStatusRec *record = record_of(instance);
        if (!record) return;
        // One transfer carries the whole POST, so its end is the request's end.
        for (pw::net::Error &e : request.errors()) record->errors.push_back(e);
        record->hasErrorList = record->hasErrorList || !request.errors().empty();
        request.errors().clear();
        ++record->terminations;
        record->answerType = request.content_type();
        // A file was named by answer_file but the request ended without an answer in it. Removing
        // it and clearing the path lets the trigger procedure read an empty path as "no answer".
        if (request.answer_path().empty() && !record->answerPath.empty()) {
            std::remove(record->answerPath.c_str());
            record->answerPath.clear();
        }
        record->terminationMark = -1;
        record->terminationStatus = int16_t(request.status() == pw::net::kSucceeded ? 0 : -1);
        // Comes last, because the trigger procedure reads the status, type, path and errors set
        // above.
        TMTriggerInstance(instance);
    }
};

// One observer serves all requests. It has no state of its own and finds the instance through the
// request's context.
Observer g_observer;

// Settles a finished request: errors are reported first, then the answer's type decides. A form is
// copied to output, "nothing" completes the instance or starts the second mail pass, and any other
// type is sent on as a file.
int16_t TesselURLTriggerProc(TMInstanceRecord *instance, PWSObject *input, const char *inputType, PWSObject *output,
                             char **outputType) {
    TesselURLWWWStatusRec *record = record_of(instance);
    if (!record) return PWS_FAIL(PWS_FN_TesselURLTriggerProc, TE_MSG_CALL_FAILED);
    // A status of 1 means no outcome has been recorded yet, so the trigger is ignored and the
    // record left as it is.
    if (record->terminationStatus == 1) return 0;
    bool failed = record->terminationStatus != 0;
    bool reported = false;
    // Runs from the newest error to the oldest. The test decrements after comparing, so the
    // unsigned index does not wrap on an empty list.
    for (size_t i = record->errors.size(); i-- > 0;) {
        const pw::net::Error &e = record->errors[i];
        // After a successful request just the errors marked as shown are reported; after a failed
        // one all of them are.
        if (!e.shown && !failed) continue;
        reported = true;
        if (e.index == pw::net::kIndexUnauthorized) {
            PWS_FAIL(PWS_FN_TesselURLTriggerProc, PWS_MSG_AUTH_NOT_SUPPORTED);
            continue;
        }
        if (e.index == pw::net::kIndexAnswerTooLarge) {
            PWS_FAIL_TEXT(PWS_FN_TesselURLTriggerProc, PWS_MSG_ANSWER_TOO_LARGE, e.parameter.c_str());
            continue;
        }
        int32_t severity = e.severity == pw::net::kFatal     ? TE_FATAL
                           : e.severity == pw::net::kNonFatal ? TE_ERROR
                           : e.severity == pw::net::kWarning  ? TE_WARNING
                           : e.severity == pw::net::kInformation ? TE_STATUS
                                                              : TE_ERROR;
        const char *where = e.location.empty() ? "UNKNOWN" : e.location.c_str();
        if (e.parameter.empty())
            PWS_REPORTF(severity, 0, PWS_FN_TesselURLTriggerProc, TE_MSG_NO_MESSAGE, "%s (%hd)", where, e.index);
        else
            PWS_REPORTF(severity, 0, PWS_FN_TesselURLTriggerProc, TE_MSG_NO_MESSAGE, "%s (%hd) %s", where, e.index,
                        e.parameter.c_str());
    }
    // Cleared so that another trigger of the same record does not report them again.
    record->errors.clear();
    // A failure that left no error in the list still needs a report, or the caller would get -1
    // with nothing to explain it.
    if (!reported && failed) {
        PWS_FAIL(PWS_FN_TesselURLTriggerProc, TE_MSG_CALL_FAILED);
        reported = true;
    }
    // Even a request that succeeded ends here with -1 if one of its errors was marked as shown;
    // its answer is then not delivered.
    if (reported) return -1;

    const std::string &type = record->answerType;
    // The counts 20 and 18 are the lengths of the two names, so a type with parameters after it,
    // such as a character set, matches as well.
    if (cp_strncmp(type.c_str(), "application/zyr_form", 20) == 0 ||
        cp_strncmp(type.c_str(), "application/x-xfdl", 18) == 0) {
        // A form type without an answer file is passed on as "nothing", so the receiver does not
        // try to read a form from an empty output.
        if (record->answerPath.empty())
            return su_set_output_type(outputType, "application/zyr_nothing", PWS_FN_TesselURLTriggerProc) == 0
                       ? TMSetInstanceComplete(instance, 0)
                       : -1;
        if (su_set_output_type(outputType, type.c_str(), PWS_FN_TesselURLTriggerProc) != 0) return -1;
        FILE *in = std::fopen(record->answerPath.c_str(), "rb");
        if (!in) return PWS_REPORTF(TE_OSERROR, errno, PWS_FN_TesselURLTriggerProc, TE_MSG_NO_MESSAGE, "%s: %s",
                                    record->answerPath.c_str(), std::strerror(errno));
        char buffer[32768];
        bool ok = true;
        // Copies in blocks and stops at the first short write. The file is closed and removed in
        // either case before the result is looked at.
        for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            ok = DPWrite(buffer, 1, int32_t(n), output) == int32_t(n);
        std::fclose(in);
        std::remove(record->answerPath.c_str());
        record->answerPath.clear();
        if (!ok) return PWS_FAIL(PWS_FN_TesselURLTriggerProc, TE_MSG_CALL_FAILED);
        return TMSetInstanceComplete(instance, 0);
    }
    if (type == "application/zyr_nothing") {
        if (!record->answerPath.empty()) std::remove(record->answerPath.c_str());
        record->answerPath.clear();
        // A mail with blind copies goes again, to them alone.
        if (!record->pendingMailURL.empty()) {
            // The address is copied out because the record's own string may change while the mail
            // is being set up. The last argument, 0, marks the pass for the blind copies, so the
            // instance is not completed yet.
            std::string url = record->pendingMailURL;
            int16_t status = TesselURLMailTo(instance, url.c_str(), input, inputType, output, outputType, 0);
            return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLTriggerProc, status);
        }
        return TMSetInstanceComplete(instance, 0);
    }
    // The path is taken out of the record before anything else, since the record's release deletes
    // the file that answerPath names and this file still has to be sent on.
    std::string answer = record->answerPath;
    record->answerPath.clear();
    TMSetInstanceComplete(instance, 0);
    if (answer.empty()) return 0;
    int16_t status = TesselURLSendFile(instance, answer, type.empty() ? "application/zyr_form" : type);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLTriggerProc, status);
}

// Runs when no progress has renewed the time-out soon enough, or when the deadline has come. It
// completes the instance, stops the request and reports which phase was under way.
int16_t TesselURLInstanceTimeout(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *, char **) {
    TesselURLWWWStatusRec *record = record_of(instance);
    TesselURLModuleData *module = su_module();
    TesselURLInstanceData *data = data_of(instance);
    if (!record || !module || !data) return PWS_FAIL(PWS_FN_TesselURLInstanceTimeout, TE_MSG_CALL_FAILED);
    TMSetInstanceComplete(instance, 0);
    // Without an HTTP request to stop, or when the network layer cannot stop it, the general
    // failure is reported in place of a phase message.
    if (!record->post || !module->net.kill(record->post))
        return PWS_FAIL(PWS_FN_TesselURLInstanceTimeout, TE_MSG_CALL_FAILED);
    // The deadline is tested before the phases, because a phase limit may have been cut short by
    // it and the phase would then be the wrong reason to give.
    uint32_t message = record->deadline != 0 && TMNow() >= record->deadline ? PWS_MSG_REQUEST_TOO_LONG
                       : record->lastPhase == pw::net::kPhaseLookup       ? PWS_MSG_LOOKING_UP_FAILED
                       : record->lastPhase == pw::net::kPhaseConnecting ? PWS_MSG_CONNECTING_FAILED
                       : record->lastPhase == pw::net::kPhaseReading    ? PWS_MSG_READING_FAILED
                       : record->lastPhase == pw::net::kPhaseWriting    ? PWS_MSG_WRITING_FAILED
                                                                        : PWS_MSG_CONNECTION_TIMED_OUT;
    return PWS_FAIL_TEXT(PWS_FN_TesselURLInstanceTimeout, message, data->url.c_str());
}

// Copies the whole input into the upload file; an empty input becomes "&", so a
// POST never has an empty body.
int16_t write_upload(PWSObject *input, int32_t size, const std::string &path) {
    // There is no O_CREAT: the file must already exist, made by the temporary file call.
    // O_NOFOLLOW refuses a symbolic link put in its place, and O_CLOEXEC keeps the descriptor from
    // programs started meanwhile.
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return PWS_REPORTF(TE_OSERROR, errno, PWS_FN_TesselURLPerformNetwork, TE_MSG_NO_MESSAGE, "%s: %s",
                                   path.c_str(), std::strerror(errno));
    bool ok = true;
    // Goes on after partial writes and repeats a call interrupted by a signal. After the first
    // real failure ok stays false, and further calls write nothing.
    auto put = [&](const char *bytes, size_t n) {
        for (size_t done = 0; ok && done < n;) {
            ssize_t w = ::write(fd, bytes + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) ok = false;
            else done += size_t(w);
        }
    };
    if (size < 1) {
        put("&", 1);
    } else {
        // Static to keep 64 KB off the stack. All calls share it, so this function must not run on
        // two threads at once.
        static char buffer[65536];
        for (int32_t n; ok && (n = DPRead(buffer, 1, sizeof buffer, input)) > 0;) put(buffer, size_t(n));
    }
    // Saved before close, which may overwrite errno.
    int code = errno;
    if (::close(fd) != 0) ok = false;
    if (!ok) return PWS_REPORTF(TE_OSERROR, code, PWS_FN_TesselURLPerformNetwork, TE_MSG_NO_MESSAGE, "%s: %s",
                                path.c_str(), std::strerror(code));
    return 0;
}

}  // namespace

// Gives the instance's network record, making one when needed; null comes back after a report
// under id. A record of another transport is released first, while an existing network record is
// reused with its paths and deadline.
TesselURLWWWStatusRec *su_www_record(TMInstanceRecord *instance, uint32_t id) {
    TesselURLInstanceData *data = data_of(instance);
    if (!data) return PWS_FAIL(id, TE_MSG_CALL_FAILED), nullptr;
    if (data->record && data->recordKind != SU_RECORD_WWW) {
        void *other = data->record;
        // Detached before the release, so the instance does not point at a record that is being
        // freed.
        data->record = nullptr;
        if (data->release) data->release(instance, 0, other);
    }
    TesselURLWWWStatusRec *record = record_of(instance);
    if (!record) {
        record = new (std::nothrow) TesselURLWWWStatusRec;
        if (!record) return PWS_NO_MEMORY(id), nullptr;
        // Record, kind and release function belong together and are set as one group: record_of
        // relies on the kind, and whoever drops the record relies on the function.
        data->record = record;
        data->recordKind = SU_RECORD_WWW;
        data->release = TesselURLWWWFreeStatusRec;
    }
    return record;
}

// Starts one submission and returns without waiting for it. The order is offered to the browser's
// transport first, unless it is mail; otherwise the input is written to an upload file and handed
// to the mail client or to the network layer. The outcome arrives later through the trigger or
// time-out procedure. A first of -1 opens the status entry; 0 continues with the one already
// there.
int16_t TesselURLPerformNetwork(TMInstanceRecord *instance, const char *url, PWSObject *input,
                                const char *inputType, int16_t first) {
    if (!instance || !url || (first != 0 && first != -1)) return PWS_BAD_ARGS(PWS_FN_TesselURLPerformNetwork);
    TesselURLModuleData *module = su_module();
    TesselURLInstanceData *data = data_of(instance);
    if (!module || !data) return PWS_FAIL(PWS_FN_TesselURLPerformNetwork, TE_MSG_CALL_FAILED);
    try {
        data->url = url;
    } catch (...) {
        return PWS_NO_MEMORY(PWS_FN_TesselURLPerformNetwork);
    }
    if (first == -1) {
        if (TesselURLCreateNewStatus(instance, data) != 0) return PWS_PASSED_UP(PWS_FN_TesselURLPerformNetwork, -1);
        update(instance, "Looking for Web Browser...", -1, -1);
    }
    int32_t size = 0;
    if (input) {
        // The size is found by seeking to the end. The position must go back to the start, or the
        // input would be read as empty.
        DPSeek(input, 0, 2);
        size = DPTell(input);
        DPSeek(input, 0, 0);
    }
    data->inputSize = size;
    // The browser decides the transport; a browser of no known brand (the system's
    // own) leaves the post to the program's own network layer.  Mail goes by the
    // module's own SMTP client whatever the browser.
    if (!su_begins(url, "mailto:")) {
        int16_t handled = -1;
        if (TesselURLBrowserTransport(instance, input, size, inputType, &handled) != 0)
            return PWS_PASSED_UP(PWS_FN_TesselURLPerformNetwork, -1);
        // A handled value of 0 means the browser's transport took the order. Any other value falls
        // through to the module's own layers.
        if (handled == 0) return 0;
        // The transport may have read part of the input before declining, so the upload starts
        // from the beginning again.
        if (input) DPSeek(input, 0, 0);
    }

    TesselURLWWWStatusRec *record = su_www_record(instance, PWS_FN_TesselURLPerformNetwork);
    if (!record) return -1;
    const char *type = inputType ? inputType : "application/zyr_form";
    // A record that already names an upload file keeps it and the input is not written again;
    // uploadPath must be empty for new contents to be taken.
    if (record->uploadPath.empty()) {
        const char *suffix = cp_strncmp(type, "application/zyr_form", 20) == 0 ||
                                     cp_strncmp(type, "application/x-xfdl", 18) == 0
                                 ? "frm"
                             : std::strcmp(type, "application/x-www-form-urlencoded") == 0 ? "tmp"
                                                                                           : "htm";
        char *path = TUCreateTempFileWithSuffix(theGlobalSystem, suffix);
        if (!path) return PWS_PASSED_UP(PWS_FN_TesselURLPerformNetwork, -1);
        // Stored before the write, so the record's release removes the file even when the write
        // fails.
        record->uploadPath = path;
        cp_free(path);
        if (write_upload(input, size, record->uploadPath) != 0) return -1;
    }
    TMSetTriggerEntryPoint(instance, TesselURLTriggerProc);
    pw::net::PostOrder desc;
    desc.url = url;
    desc.file = record->uploadPath;
    desc.contentType = type;
    desc.maxAnswerBytes = su_settings.maxAnswerBytes;
    // Set once per record: a later pass over the same record shares the time left from the first
    // and does not start a new period.
    if (record->deadline == 0) record->deadline = TMNow() + su_settings.requestSeconds;
    TMSetInstanceTimeoutEntryPoint(instance, TesselURLInstanceTimeout);
    // Covers the time until the first progress report, which sets the limit of its phase.
    TMSetInstanceTimeout(instance, kFirstTimeout);
    if (su_begins(url, "mailto:")) {
        // Mail goes by the module's own SMTP client over the same step.
        int16_t status = ml_smtp_start(instance, record, url);
        return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLPerformNetwork, status);
    }
    // The request's context is the instance: the observer finds its record through it.
    pw::net::Request *request = nullptr;
    pw::Result posted = module->net.post(desc, &g_observer, &request);
    if (!posted)
        return PWS_FAIL_TEXT(PWS_FN_TesselURLPerformNetwork, TE_MSG_CALL_FAILED,
                             (posted.text() + ": " + pw::net::without_user_info(url)).c_str());
    // Must come before the progress call below, which would otherwise find no record and leave the
    // first time-out in force.
    request->context = instance;
    record->post = request;
    // The first progress came before the context was set: the look-up phase is now,
    // with its own time-out.
    g_observer.progress(*request, request->phase());
    // Marks the instance as still running; the trigger or time-out procedure sets it to 0 later.
    // The idle pass requested next is what steps the new request.
    TMSetInstanceComplete(instance, -1);
    TUNeedIdle();
    return 0;
}

void TesselURLPollSockets(int32_t, uintptr_t, uintptr_t, void *) {
    TesselURLModuleData *module = su_module();
    if (!module) return;
    // The HTTP requests and the mail sessions step side by side, neither waiting.
    bool moved = module->net.step();
    // Called as a statement of its own, since joining it to the line above with || would skip the
    // mail sessions whenever an HTTP request had moved.
    if (ml_smtp_step()) moved = true;
    // Progress may allow more at once, so another idle pass is requested. When nothing moved, the
    // program's loop can wait on the sockets.
    if (moved) TUNeedIdle();
}

// Collects the descriptors the program's loop should wait on and returns their number. With no
// module there are none, and a time-out of -1 sets no limit to the wait, as poll takes it.
int TesselURLWaitSources(struct pollfd *fds, int capacity, int *timeoutMs) {
    TesselURLModuleData *module = su_module();
    if (!module) {
        if (timeoutMs) *timeoutMs = -1;
        return 0;
    }
    int n = module->net.wait_sources(fds, capacity, timeoutMs);
    // The sources share one array, each starting where the last ended: with room for 16 and 3
    // filled by the HTTP requests, the mail sessions get the 13 entries from index 3.
    n += ml_smtp_wait_sources(fds + n, capacity - n, timeoutMs);
    return n + TesselURLBrowserWaitSources(fds + n, capacity - n);
}
