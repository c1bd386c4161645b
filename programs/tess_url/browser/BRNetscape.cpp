/*
 * BRNetscape.cpp - posting a form through the network object of the browser that
 * answers as "NETSCAPE", so that the browser's own settings apply.  The object is
 * driven by late-bound calls; its answer is polled every 500 ms from the idle pass
 * on the main thread and returned by the instance's trigger.  A request this road
 * takes is never handed to the module's own sockets.
 *
 * Remembered credentials travel in the request's own header, apart from the
 * address; they never enter the URL.
 *
 * On Linux the network object is our own layer over libcurl's multi interface
 * (platform/inet/pw_netobject.h); this road runs only when the browser answering the
 * remote-control conversation is "NETSCAPE" and has registered the object's program
 * id in the user's registry hive.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "browser/br_private.h"
#include "cp_mem.h"
#include "pw_netobject.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tess_url_submit_names.h"
#include "tu_b64.h"
#include "tu_idle.h"

namespace {

// Posts a form through the browser's network object and collects the answer piece by piece.
// TesselURLNetscapeOLEUpload opens the request and registers poll, which appends the data that has
// arrived to an answer file and, once the object reports the end, triggers the instance so that
// trigger can return the file. The record attached to the instance carries the object, the
// callback id and the file between these steps. A 401 goes through authorize_and_retry instead,
// which drops that state and lets the instance's timeout start the post again.
const char kProgramId[] = "Netscape.Network.1";
// The largest int16_t: both the amount asked of Read and the count it gives back travel as 16-bit
// numbers.
constexpr int16_t kReadSize = 32767;
constexpr int32_t kPollMs = 500;
constexpr int32_t kRetrySeconds = 1;
constexpr int16_t kPost = 1;

using pw::netobj::Variant;

// The wrapper of one network object: every operation looks its method up by name.
class INetwork {
public:
    // A failed creation is reported here but not thrown, so whoever makes a wrapper has to ask
    // usable() before going on.
    INetwork() {
        int32_t rc = pw::netobj::create(kProgramId, &object_);
        if (rc != pw::netobj::kOk)
            PWS_REPORTF(TE_OSERROR, rc, PWS_FN_INetwork_INetwork, TE_MSG_NO_MESSAGE,
                        "The browser's network object could not be made (%#x).", unsigned(rc));
    }
    bool usable() const { return object_ != nullptr; }

    // Two answers come back: the return value says whether the call itself went through, *result
    // whether the object accepted the request. *result is not written when the call fails. The
    // length of the data is passed as a number of its own.
    bool OpenString(const std::string &url, const std::string &data, const std::string &headers, bool *result) {
        std::vector<Variant> args{Variant::string(url), Variant::int16(kPost), Variant::string(data),
                                  Variant::int32(int32_t(data.size())), Variant::string(headers)};
        Variant out;
        if (!call("Open", PWS_FN_INetwork_OpenString, args, &out)) return false;
        *result = out.number != 0;
        return true;
    }
    bool Read(std::string *buffer, int16_t amount, int16_t *count) {
        // The buffer goes in by reference because the object fills it; *count then tells how many
        // of its bytes belong to this block.
        std::vector<Variant> args{Variant::string_ref(buffer), Variant::int16(amount)};
        Variant out;
        if (!call("Read", PWS_FN_INetwork_Read, args, &out)) return false;
        *count = int16_t(out.number);
        return true;
    }
    // Shared by the methods that take no argument and answer with a number. On failure *value is
    // left alone, so a caller that ignores the return value still sees its own starting value.
    bool number(const char *method, uint32_t id, int32_t *value) {
        std::vector<Variant> args;
        Variant out;
        if (!call(method, id, args, &out)) return false;
        *value = int32_t(out.number);
        return true;
    }
    bool text(const char *method, uint32_t id, std::string *value) {
        std::vector<Variant> args;
        Variant out;
        if (!call(method, id, args, &out)) return false;
        *value = out.text;
        return true;
    }
    bool GetStatus(int32_t *flags) { return number("GetStatus", PWS_FN_INetwork_GetStatus, flags); }
    bool GetServerStatus(int32_t *status) { return number("GetServerStatus", PWS_FN_INetwork_GetServerStatus, status); }
    bool GetContentLength(int32_t *length) {
        return number("GetContentLength", PWS_FN_INetwork_GetContentLength, length);
    }
    bool GetErrorMessageString(std::string *message) {
        return text("GetErrorMessage", PWS_FN_INetwork_GetErrorMessageString, message);
    }
    bool GetContentTypeString(std::string *type) {
        return text("GetContentType", PWS_FN_INetwork_GetContentTypeString, type);
    }
    bool IsFinished(bool *finished) {
        int32_t value = 0;
        if (!number("IsFinished", PWS_FN_INetwork_IsFinished, &value)) return false;
        *finished = value != 0;
        return true;
    }
    bool Close() {
        std::vector<Variant> args;
        return call("Close", PWS_FN_INetwork_Close, args, nullptr);
    }

private:
    // InternalGetID and the invocation; a failure is reported under the operation's id.
    bool call(const char *method, uint32_t id, std::vector<Variant> &args, Variant *out) {
        // Reached when the constructor could not make the object; the operation is then reported
        // under its own id and nothing is invoked.
        if (!object_) {
            PWS_FAIL(id, PWS_MSG_OBJECT_NOT_INITIALIZED);
            return false;
        }
        int32_t dispatch = 0;
        int32_t rc = object_->id_of(method, &dispatch);
        if (rc != pw::netobj::kOk) {
            // A name that cannot be resolved is reported under the id of the lookup, with the
            // method's name in the text, which tells it apart from a method that was found but
            // failed.
            PWS_REPORTF(TE_OSERROR, rc, PWS_FN_INetwork_InternalGetID, TE_MSG_NO_MESSAGE, "%s (%#x)", method,
                        unsigned(rc));
            return false;
        }
        rc = object_->invoke(dispatch, args, out);
        if (rc != pw::netobj::kOk) {
            PWS_REPORTF(TE_OSERROR, rc, id, TE_MSG_NO_MESSAGE, "%s (%#x)", method, unsigned(rc));
            return false;
        }
        return true;
    }
    // Owned by the wrapper, so resetting the record's network pointer releases the object too.
    std::unique_ptr<pw::netobj::Object> object_;
};

}  // namespace

/* The upload's record. */
struct TesselURLNetscapeStatusRec {
    // Set while a request is under way. poll returns at once when it is empty, so releasing it
    // also ends the work of a callback that is still registered.
    std::unique_ptr<INetwork> network;
    // Filled in by TURegisterCallback; 0 means that no callback is registered.
    int32_t pollId = 0;
    // A path that is still set when the record goes is removed from the disk by the destructor.
    std::string answerPath;
    FILE *answer = nullptr;
    std::string answerType;
    // answerLength is -1 while the object has given no usable length; progress is then shown as an
    // amount without a total.
    int32_t bytesReceived = 0, answerLength = -1;

    void close_answer() {
        if (answer) std::fclose(answer);
        answer = nullptr;
    }
    // May be called repeatedly, because the id is cleared after the first deregistration; the
    // error paths and the destructor rely on this.
    void stop_polling() {
        if (pollId) TUDeRegisterCallback(pollId);
        pollId = 0;
    }
    // The callback has to be gone before the record is, and the file is closed before its path is
    // removed.
    ~TesselURLNetscapeStatusRec() {
        network.reset();
        close_answer();
        stop_polling();
        if (!answerPath.empty()) std::remove(answerPath.c_str());
    }
};

namespace {

// Without a status display or the module's start record this does nothing, so callers need no test
// of their own.
void change(TMInstanceRecord *instance, const char *text, int32_t receiving, int32_t sending) {
    TesselURLInstanceData *data = br_data(instance);
    if (data && data->status && su_init) TesselURLChangeStatus(su_init, data->status, text, receiving, sending, -1);
}

// Runs as the instance's timeout entry point after authorize_and_retry. It sends the same input
// again, and the upload then finds the credentials that were stored meanwhile.
int16_t TesselURLNetworkRetry(TMInstanceRecord *instance, PWSObject *input, const char *inputType, PWSObject *,
                              char **) {
    TesselURLInstanceData *data = br_data(instance);
    if (!data) return PWS_FAIL(PWS_FN_TesselURLNetworkRetry, TE_MSG_CALL_FAILED);
    // A copy, so the pointer handed on stays valid even if the instance's own address is changed
    // during the call.
    std::string url = data->url;
    int16_t status = TesselURLPerformNetwork(instance, url.c_str(), input, inputType, 0);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLNetworkRetry, status);
}

// After a 401: the user is asked; the answer is remembered and the post starts
// again one second later.  False when the user cancelled.
bool authorize_and_retry(TMInstanceRecord *instance, TesselURLNetscapeStatusRec *r, uint32_t id) {
    TesselURLInstanceData *data = br_data(instance);
    TesselURLModuleData *module = su_module();
    if (!data || !module) return false;
    std::string host = data->url;
    bool secure = cp_strnicmp(host.c_str(), "https:", 6) == 0;
    // Cuts the address down to the server for the question: the part after "://" up to the first
    // '/', '?' or '#'. From "server:8080/form?x" this leaves "server:8080"; an address without
    // "://" is cut from its beginning.
    size_t start = host.find("://");
    host = start == std::string::npos ? host : host.substr(start + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    std::string user, password;
    // On cancel nothing has been changed yet, so the caller can still report the 401 with the
    // request's state intact.
    if (!br_ask_on_main_thread(host, std::string(), !secure, &user, &password)) return false;
    // Stored under browser service, process id and address, the same three values with which the
    // upload looks credentials up through TesselURLAdjustForAuth.
    int16_t stored = TesselURLAddAuthEntry(module->browserService.c_str(), module->browserPid, data->url.c_str(),
                                           user.c_str(), password.c_str());
    std::fill(password.begin(), password.end(), '\0');
    // A failure to store is reported but does not stop the retry.
    if (stored != 0) PWS_PASSED_UP(id, stored);
    // The old request is taken down completely before the new one is scheduled. This destroys the
    // object that poll works on, so a caller must not touch it after true is returned.
    r->network.reset();
    r->close_answer();
    r->stop_polling();
    // The entry point is set before the timeout that will run it, and -1 keeps the instance
    // incomplete until then.
    TMSetInstanceTimeoutEntryPoint(instance, TesselURLNetworkRetry);
    TMSetInstanceTimeout(instance, kRetrySeconds);
    TMSetInstanceComplete(instance, -1);
    return true;
}

// TesselURLNetscapeIdleCallback: every 500 ms on the main thread.
void poll(int32_t, uintptr_t, uintptr_t, void *user) {
    TMInstanceRecord *instance = static_cast<TMInstanceRecord *>(user);
    // Looks the record up without creating one: an instance that has none has no transfer to poll.
    TesselURLNetscapeStatusRec *r = br_record<TesselURLNetscapeStatusRec>(instance, BR_RECORD_NETSCAPE, false);
    if (!r || !r->network || TMActivateInstance(instance) != 0) return;
    // Pairs the activation above with a deactivation on each of the many ways out of this
    // function.
    struct Deactivate {
        TMInstanceRecord *instance;
        ~Deactivate() { TMDeactivateInstance(instance); }
    } hold{instance};
    INetwork &net = *r->network;
    std::string block;
    bool failed = false;
    // Takes everything that has arrived, in blocks of at most kReadSize, and leaves the loop when
    // the object has no more for now.
    for (;;) {
        int16_t count = 0;
        if (!net.Read(&block, kReadSize, &count)) {
            failed = true;
            break;
        }
        if (count <= 0) break;
        // The file is made with the first block, so an answer without a body leaves no file. The
        // type is asked for first because br_answer_file needs it.
        if (!r->answer) {
            if (!net.GetContentTypeString(&r->answerType)) {
                failed = true;
                break;
            }
            r->answerPath = br_answer_file(r->answerType, PWS_FN_TesselURLNetscapeIdleCallback);
            r->answer = r->answerPath.empty() ? nullptr : std::fopen(r->answerPath.c_str(), "wb");
            if (!r->answer) {
                if (!r->answerPath.empty())
                    PWS_REPORTF(TE_OSERROR, errno, PWS_FN_TesselURLNetscapeIdleCallback, TE_MSG_NO_MESSAGE, "%s",
                                r->answerPath.c_str());
                failed = true;
                break;
            }
            int32_t length = -1;
            if (!net.GetContentLength(&length)) {
                failed = true;
                break;
            }
            // A length of zero or less counts as unknown, which also keeps it from being used as a
            // divisor below.
            r->answerLength = length > 0 ? length : -1;
        }
        r->bytesReceived += count;
        char text[96];
        if (r->answerLength < 0) {
            std::snprintf(text, sizeof text, "Downloading response: %ldK", long(r->bytesReceived / 1000));
            change(instance, text, 0, -1);
        } else {
            // More data than announced raises the total, so the bar stops at 10000 instead of
            // passing it.
            if (r->answerLength < r->bytesReceived) r->answerLength = r->bytesReceived;
            std::snprintf(text, sizeof text, "Downloading response: %ldK of %ldK", long(r->bytesReceived / 1000),
                          long(r->answerLength / 1000));
            // The product needs 64 bits: 300000 of 600000 bytes gives 300000 * 10000 = 3000000000,
            // too large for int32_t, and then 5000, half of the bar.
            change(instance, text, int32_t(int64_t(r->bytesReceived) * 10000 / r->answerLength), -1);
        }
        if (std::fwrite(block.data(), 1, size_t(count), r->answer) != size_t(count)) {
            PWS_REPORTF(TE_OSERROR, errno, PWS_FN_TesselURLNetscapeIdleCallback, TE_MSG_NO_MESSAGE, "%s",
                        r->answerPath.c_str());
            failed = true;
            break;
        }
    }
    if (failed) {
        // Polling stops before the report; otherwise the same failure would come back every 500
        // ms.
        r->stop_polling();
        PWS_PASSED_UP(PWS_FN_TesselURLNetscapeIdleCallback, -1);
        return;
    }
    // Asked after the read loop, so data that arrived before an error is already in the file.
    int32_t flags = 0;
    if (!net.GetStatus(&flags)) {
        r->stop_polling();
        return;
    }
    std::string message;
    bool error = false;
    if (flags & pw::netobj::kStatusMessage) {
        int32_t server = 0;
        net.GetErrorMessageString(&message);
        net.GetServerStatus(&server);
        // A message alone is no error: with a server status from 200 to 206 it is dropped. If the
        // status cannot be read, server stays 0 and the message counts as an error.
        if (server >= 200 && server <= 206) {
            if (r->answerType.empty()) net.GetContentTypeString(&r->answerType);
        } else {
            error = true;
        }
    } else if (flags & pw::netobj::kStatusServerError) {
        int32_t server = 0;
        net.GetServerStatus(&server);
        message = "An error occurred at the server";
        error = true;
        // After true the object behind net no longer exists, hence the immediate return. After
        // false the request ends with the message set above.
        if (server == 401 && authorize_and_retry(instance, r, PWS_FN_TesselURLNetscapeIdleCallback)) return;
    } else if (flags != 0) {
        error = true;
    }
    if (error) {
        r->stop_polling();
        if (message.empty())
            PWS_FAIL(PWS_FN_TesselURLNetscapeIdleCallback, TE_MSG_CALL_FAILED);
        else
            PWS_FAIL_TEXT(PWS_FN_TesselURLNetscapeIdleCallback, TE_MSG_NO_MESSAGE, message.c_str());
        return;
    }
    bool finished = false;
    if (!net.IsFinished(&finished)) {
        r->stop_polling();
        return;
    }
    // Not finished: the callback stays registered and the next pass goes on reading into the same
    // file.
    if (!finished) return;
    // The file is closed before the instance is triggered, so buffered bytes are written out by
    // the time trigger returns it.
    r->network.reset();
    r->close_answer();
    TMTriggerInstance(instance);
    r->stop_polling();
}

// TesselURLNetscapeTriggerProc.
int16_t trigger(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *output, char **outputType) {
    // A missing record is an error here, since without it there is neither a type nor a file to
    // return.
    TesselURLNetscapeStatusRec *r = br_record<TesselURLNetscapeStatusRec>(instance, BR_RECORD_NETSCAPE, false);
    if (!r) return PWS_FAIL(PWS_FN_TesselURLNetscapeTriggerProc, TE_MSG_CALL_FAILED);
    r->close_answer();
    // An answer without a body has the type the object gave, and no file.
    std::string type = r->answerType.empty() ? "application/zyr_nothing" : r->answerType;
    int16_t status = br_return_answer(instance, &r->answerPath, type, output, outputType,
                                      PWS_FN_TesselURLNetscapeTriggerProc);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLNetscapeTriggerProc, status);
}

}  // namespace

int16_t TesselURLNetscapeOLEUpload(TMInstanceRecord *instance, PWSObject *input, int32_t size, const char *type,
                                   const char *service, int32_t pid, int16_t *handled) {
    // type is not among the required arguments: without one the form is sent under a default
    // content type.
    if (!instance || !handled || !service) return PWS_BAD_ARGS(PWS_FN_TesselURLNetscapeOLEUpload);
    // Whatever happens here, the form does not go over the module's own sockets.
    *handled = 0;
    TesselURLInstanceData *data = br_data(instance);
    if (!data) return PWS_FAIL(PWS_FN_TesselURLNetscapeOLEUpload, TE_MSG_CALL_FAILED);
    PWS_ENTRY_TRY {
        TesselURLNetscapeStatusRec *r = br_record<TesselURLNetscapeStatusRec>(instance, BR_RECORD_NETSCAPE, true);
        if (!r) return PWS_NO_MEMORY(PWS_FN_TesselURLNetscapeOLEUpload);
        r->stop_polling();
        r->close_answer();
        r->bytesReceived = 0;
        r->answerLength = -1;
        r->answerType.clear();
        change(instance, "Connecting via OLE to browser...", -1, -1);
        r->network.reset(new INetwork);
        if (!r->network->usable()) return PWS_PASSED_UP(PWS_FN_TesselURLNetscapeOLEUpload, -1);
        change(instance, "Connecting to host via browser...", -1, -1);
        std::string headers = std::string("Content-Type: ") + (type ? type : "application/zyr_form") + "\r\n";
        std::string body;
        if (input && size > 0) {
            // Back to the start, since the same input is sent again after a 401.
            DPSeek(input, 0, 0);
            body.resize(size_t(size));
            int32_t got = DPRead(&body[0], 1, size, input);
            if (got < 0) return PWS_PASSED_UP(PWS_FN_TesselURLNetscapeOLEUpload, -1);
            // Shortened to what was really read, because the size of body is the length given to
            // the object.
            body.resize(size_t(got));
        }
        std::string user, password;
        if (TesselURLAdjustForAuth(service, pid, data->url.c_str(), &user, &password) != 0)
            return PWS_PASSED_UP(PWS_FN_TesselURLNetscapeOLEUpload, -1);
        if (!user.empty()) {
            // User "u" with password "p" gives "u:p", which becomes "dTpw" in the header.
            std::string pair = user + ":" + password;
            char *encoded = nullptr;
            int32_t length = 0;
            int16_t coded = B64EncodeFromMemory(pair.data(), int32_t(pair.size()), &encoded, &length);
            // Both plain copies are overwritten before the result is checked, so the failure
            // return below leaves neither behind.
            std::fill(pair.begin(), pair.end(), '\0');
            std::fill(password.begin(), password.end(), '\0');
            if (coded != 0 || !encoded) return PWS_PASSED_UP(PWS_FN_TesselURLNetscapeOLEUpload, -1);
            // One header line: the encoder's line breaks are left out.
            headers += "Authorization: Basic ";
            // A line break inside the value would end the header line early and turn the rest into
            // a line of its own.
            for (const char *c = encoded; *c; ++c)
                if (*c != '\r' && *c != '\n') headers += *c;
            headers += "\r\n";
            // Cleared before it is released, since the encoded text can be turned back into the
            // password.
            std::memset(encoded, 0, std::strlen(encoded));
            cp_free(encoded);
        }
        bool opened = false;
        bool called = r->network->OpenString(data->url, body, headers, &opened);
        std::fill(headers.begin(), headers.end(), '\0');
        std::fill(body.begin(), body.end(), '\0');
        if (!called) return PWS_PASSED_UP(PWS_FN_TesselURLNetscapeOLEUpload, -1);
        if (!opened) return PWS_FAIL(PWS_FN_TesselURLNetscapeOLEUpload, TE_MSG_CALL_FAILED);
        int32_t flags = 0;
        if (!r->network->GetStatus(&flags)) return PWS_PASSED_UP(PWS_FN_TesselURLNetscapeOLEUpload, -1);
        if (flags == 0) {
            // The trigger is in place before poll is registered, as poll is what sets it off.
            TMSetTriggerEntryPoint(instance, trigger);
            if (TURegisterCallback(TU_CALLBACK_IDLE, poll, &r->pollId, instance, kPollMs) != 0)
                return PWS_PASSED_UP(PWS_FN_TesselURLNetscapeOLEUpload, -1);
            TMSetInstanceTimeout(instance, 0);
            // The upload returns now, but the instance stays incomplete until poll has seen the
            // end of the answer.
            TMSetInstanceComplete(instance, -1);
            change(instance, "Waiting for response from server via browser...", -1, -1);
            return 0;
        }
        int32_t server = 0;
        if (flags & pw::netobj::kStatusMessage) {
            std::string message;
            r->network->GetErrorMessageString(&message);
            r->network->GetServerStatus(&server);
            if (message.empty()) return PWS_FAIL(PWS_FN_TesselURLNetscapeOLEUpload, TE_MSG_CALL_FAILED);
            return PWS_FAIL_TEXT(PWS_FN_TesselURLNetscapeOLEUpload, TE_MSG_NO_MESSAGE, message.c_str());
        }
        if (flags & pw::netobj::kStatusServerError) {
            r->network->GetServerStatus(&server);
            if (server != 401)
                return PWS_FAIL_TEXT(PWS_FN_TesselURLNetscapeOLEUpload, TE_MSG_NO_MESSAGE,
                                     "An error occurred at the server");
            // True means the post is scheduled again, so the caller gets 0 and the instance stays
            // incomplete; a cancelled question ends the request with an error.
            if (!authorize_and_retry(instance, r, PWS_FN_TesselURLNetscapeOLEUpload))
                return PWS_FAIL_TEXT(PWS_FN_TesselURLNetscapeOLEUpload, TE_MSG_NO_MESSAGE,
                                     "Unable to gain authorization to server");
            return 0;
        }
        return PWS_FAIL(PWS_FN_TesselURLNetscapeOLEUpload, TE_MSG_CALL_FAILED);
    }
    PWS_ENTRY_CATCH(PWS_FN_TesselURLNetscapeOLEUpload)
}
