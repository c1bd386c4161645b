/*
 * BRWinInet.cpp - posting a form through the system's Internet library, the road of
 * the browser that answers as "IEXPLORE", so that the user's Internet settings
 * apply.  The library's functions are bound by name on first use (none missing, or
 * the form goes over the module's own network layer); the POST runs on a worker
 * thread, which asks the main thread when the server wants a password and hands the
 * instance back by its trigger.
 *
 * The worker touches only its record and its status entry: every failure, the
 * library's and its own, is recorded and reported by the trigger on the main thread,
 * so an instance is never finished while its worker still runs.  Remembered
 * credentials go to the library apart from the address; only a server's (not a
 * proxy's) are remembered, so a proxy password never reaches a web server.
 *
 * On Linux the Internet library is our own layer over libcurl (platform/inet); this
 * road runs only when the remote-control conversation finds a browser answering as
 * "IEXPLORE", which no Linux browser does unless a test's double says so.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "browser/br_private.h"
#include "cp_mem.h"
#include "pw_inet.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tess_url_submit_names.h"

// Sends a form as a POST on a worker thread and later turns the server's reply into the instance's
// result. TesselURLExplorerWinINET binds the library, fills the instance's record with address,
// credentials and input, and starts post() on it. The worker collects the reply or one failure in
// that record, while status_callback turns the library's progress into status texts. Its last act
// is to trigger the instance, upon which trigger() joins it and either reports the failure or
// writes the reply to a file and hands it on. The record has no lock: it must be filled before the
// thread starts, and the main thread takes it back by joining.
std::atomic<int16_t> br_dialog_flag{-1};

namespace {

const char kAgent[] = "Zyr_Tessel/3.2";
// Upper limit of a single read, and the size of the buffer the worker keeps on its stack for it.
constexpr uint32_t kBlock = 32768;
constexpr uint32_t kDialogFlags = 7;

// The library's functions, bound by name.
struct Api {
    decltype(&pw::inet::open) open = nullptr;
    decltype(&pw::inet::connect) connect = nullptr;
    decltype(&pw::inet::close_handle) close_handle = nullptr;
    decltype(&pw::inet::open_request) open_request = nullptr;
    decltype(&pw::inet::send_request) send_request = nullptr;
    decltype(&pw::inet::crack_url) crack_url = nullptr;
    decltype(&pw::inet::set_status_callback) set_status_callback = nullptr;
    decltype(&pw::inet::query_data_available) query_data_available = nullptr;
    decltype(&pw::inet::read_file) read_file = nullptr;
    decltype(&pw::inet::query_info) query_info = nullptr;
    decltype(&pw::inet::error_dialog) error_dialog = nullptr;
    decltype(&pw::inet::query_option) query_option = nullptr;
};
Api g_api;
// Set only after a complete binding, so a failed attempt is repeated at the next upload instead of
// being remembered.
bool g_bound = false;
// Null means that names are looked up in the library's own table.
BRInternetResolver g_resolver = nullptr;

// The resolver hands back an untyped pointer which is cast to the slot's type, so nothing checks
// the signature: a replacement resolver must return functions declared exactly like those in
// pw::inet. A null pointer counts as a missing function.
template <typename F>
bool bind_one(BRInternetResolver resolve, const char *name, F *slot) {
    *slot = reinterpret_cast<F>(resolve(name));
    return *slot != nullptr;
}

// Binds all twelve or none.
bool bind_library() {
    if (g_bound) return true;
    BRInternetResolver resolve = g_resolver ? g_resolver : pw::inet::lookup;
    // Names are resolved into a local table, and the chain stops at the first one missing. Since
    // g_api is assigned only after the last succeeds, it never holds a half-filled set of
    // functions.
    Api a;
    bool ok = bind_one(resolve, "open", &a.open) && bind_one(resolve, "connect", &a.connect) &&
              bind_one(resolve, "close_handle", &a.close_handle) &&
              bind_one(resolve, "open_request", &a.open_request) &&
              bind_one(resolve, "send_request", &a.send_request) && bind_one(resolve, "crack_url", &a.crack_url) &&
              bind_one(resolve, "set_status_callback", &a.set_status_callback) &&
              bind_one(resolve, "query_data_available", &a.query_data_available) &&
              bind_one(resolve, "read_file", &a.read_file) && bind_one(resolve, "query_info", &a.query_info) &&
              bind_one(resolve, "error_dialog", &a.error_dialog) && bind_one(resolve, "query_option", &a.query_option);
    if (!ok) return false;
    g_api = a;
    g_bound = true;
    // The library calls this prompt when it needs credentials. Its secure flag is inverted on the
    // way, because br_ask_on_main_thread wants to know whether the password would travel as plain
    // text.
    pw::inet::set_prompt([](const std::string &host, const std::string &realm, bool, bool secure, std::string *user,
                            std::string *password) {
        return br_ask_on_main_thread(host, realm, !secure, user, password);
    });
    return true;
}

// The library's error numbers and their messages.
const struct {
    // Numbers without a row are allowed even inside the library's range: 12003 and 12035 have
    // none, and br_inet_message answers 0 for them.
    uint32_t code;
    uint32_t message;
} kCodes[] = {
    {12001, PWS_MSG_INET_12001}, {12002, PWS_MSG_INET_12002}, {12004, PWS_MSG_INET_12004},
    {12005, PWS_MSG_INET_12005}, {12006, PWS_MSG_INET_12006}, {12007, PWS_MSG_INET_12007},
    {12008, PWS_MSG_INET_12008}, {12009, PWS_MSG_INET_12009}, {12010, PWS_MSG_INET_12010},
    {12011, PWS_MSG_INET_12011}, {12012, PWS_MSG_INET_12012}, {12013, PWS_MSG_INET_12013},
    {12014, PWS_MSG_INET_12014}, {12015, PWS_MSG_INET_12015}, {12016, PWS_MSG_INET_12016},
    {12017, PWS_MSG_INET_12017}, {12018, PWS_MSG_INET_12018}, {12019, PWS_MSG_INET_12019},
    {12020, PWS_MSG_INET_12020}, {12021, PWS_MSG_INET_12021}, {12022, PWS_MSG_INET_12022},
    {12023, PWS_MSG_INET_12023}, {12024, PWS_MSG_INET_12024}, {12025, PWS_MSG_INET_12025},
    {12026, PWS_MSG_INET_12026}, {12027, PWS_MSG_INET_12027}, {12028, PWS_MSG_INET_12028},
    {12029, PWS_MSG_INET_12029}, {12030, PWS_MSG_INET_12030}, {12031, PWS_MSG_INET_12031},
    {12032, PWS_MSG_INET_12032}, {12033, PWS_MSG_INET_12033}, {12034, PWS_MSG_INET_12034},
    {12036, PWS_MSG_INET_12036}, {12037, PWS_MSG_INET_12037}, {12038, PWS_MSG_INET_12038},
    {12039, PWS_MSG_INET_12039}, {12040, PWS_MSG_INET_12040}, {12041, PWS_MSG_INET_12041},
    {12042, PWS_MSG_INET_12042}, {12043, PWS_MSG_INET_12043}, {12044, PWS_MSG_INET_12044},
    {12045, PWS_MSG_INET_12045}, {12046, PWS_MSG_INET_12046}, {12047, PWS_MSG_INET_12047},
    {12048, PWS_MSG_INET_12048}, {12150, PWS_MSG_INET_12150}, {12151, PWS_MSG_INET_12151},
    {12152, PWS_MSG_INET_12152}, {12153, PWS_MSG_INET_12153}, {12154, PWS_MSG_INET_12154},
    {12155, PWS_MSG_INET_12155}, {12156, PWS_MSG_INET_12156}, {12157, PWS_MSG_INET_12157},
    {12158, PWS_MSG_INET_12158}, {12159, PWS_MSG_INET_12159},
};
// The library's own error numbers run from 12000 to 12159.
bool library_code(uint32_t code) { return code / 1000 == 12 && code % 1000 < 160; }

}  // namespace

/* The upload's record. */
struct TesselURLWinINETStatusRec {
    // An empty user means that no credentials are sent, whatever password holds. After a server
    // has asked for a password, the worker overwrites both for the next round.
    std::string user, password, host, path;
    uint16_t port = 0;
    int32_t scheme = 0;
    std::string service;
    int32_t pid = 0;
    std::string url;
    std::string input;  // the whole input, copied on the main thread
    std::string inputType;
    // Open only while the worker runs. Each is null when not open, which lets close_all be called
    // repeatedly.
    pw::inet::Handle session = nullptr, connection = nullptr, request = nullptr;
    std::string answerType;
    // Kept in memory until the main thread has joined the worker, so no answer file exists for an
    // upload that failed.
    std::string answer;  // the answer's bytes, written to its file by the trigger
    std::thread worker;
    // Not owned. The worker needs it to attach itself, to show progress and to trigger at the end.
    TMInstanceRecord *instance = nullptr;
    // In both sizes -1 stands for not known. answerLength stays -1 when the server gives no usable
    // length, which changes both how reading ends and which progress text is shown.
    int32_t bytesSent = 0, inputSize = -1, bytesReceived = 0, answerLength = -1;
    // The recorded error.
    int16_t noError = -1;
    // Meaningful only while noError is 0, which marks a recorded failure; -1 means nothing has
    // gone wrong. line is the place in the worker where the failure was noticed, kept so that the
    // later report can name it.
    int32_t line = 0, severity = TE_ERROR, systemCode = 0;
    uint32_t message = TE_MSG_NO_MESSAGE;
    // Text for the report when no numbered message fits; empty means that message alone is
    // reported.
    std::string extra;

    // Closes from the inside out, since the request was opened on the connection and the
    // connection on the session. Handles are set to null, so the next round of the worker or the
    // destructor does not close them twice.
    void close_all() {
        for (pw::inet::Handle *h : {&request, &connection, &session})
            if (*h && g_api.close_handle) {
                (void)g_api.close_handle(*h);  // nothing is left to do with a handle that will not close
                *h = nullptr;
            }
    }
    ~TesselURLWinINETStatusRec() {
        // The join must come first: the worker uses the handles and strings released below, and
        // destroying a std::thread that is still joinable ends the program.
        if (worker.joinable()) worker.join();
        close_all();
        std::fill(password.begin(), password.end(), '\0');
        std::fill(input.begin(), input.end(), '\0');
    }
};

// Searches the table from the start; 0 tells the caller that the number has no message of its own.
uint32_t br_inet_message(uint32_t code) {
    for (const auto &row : kCodes)
        if (row.code == code) return row.message;
    return 0;
}

BRInternetResolver TesselURLSetInternetResolver(BRInternetResolver resolver) {
    BRInternetResolver before = g_resolver;
    g_resolver = resolver;
    // The functions in g_api stay in place until then, so the resolver must not be swapped while a
    // worker is running.
    g_bound = false;  // bound again, through the new resolver, at the next use
    return before;
}

namespace {

// TesselURLWinINETLogError: the library's failure into the record.
void log_error(TesselURLWinINETStatusRec *r, int32_t line, const pw::Result &failed) {
    // Clears whatever an earlier failure left, then picks one of three forms. A number outside the
    // library's range, such as 7, becomes a system error with a text made here; the extended error
    // takes the text the library supplied; any other number gets its table message, or keeps
    // TE_MSG_NO_MESSAGE when it has no row.
    r->noError = 0;
    r->line = line;
    r->systemCode = int32_t(failed.code());
    r->message = TE_MSG_NO_MESSAGE;
    r->extra.clear();
    uint32_t code = uint32_t(r->systemCode);
    if (!library_code(code)) {
        r->severity = TE_OSERROR;
        r->extra = "The Internet library failed (" + std::to_string(code) + ").";
        return;
    }
    r->severity = TE_ERROR;
    if (code == pw::inet::kErrorExtended) {
        r->extra = failed.text();
        return;
    }
    if (uint32_t message = br_inet_message(code)) r->message = message;
}

// A failure of the worker's own steps, recorded likewise.
void log_own(TesselURLWinINETStatusRec *r, int32_t line, const std::string &text) {
    r->noError = 0;
    r->line = line;
    r->severity = TE_ERROR;
    // There is no library number behind these failures, so the explanation travels in extra alone.
    r->systemCode = 0;
    r->message = TE_MSG_NO_MESSAGE;
    r->extra = text;
}

void change(TMInstanceRecord *instance, const char *text, int32_t receiving, int32_t sending) {
    TesselURLInstanceData *data = br_data(instance);
    // Progress is dropped silently when the instance has no data or no status entry, so callers
    // need not check for either.
    if (data && data->status && su_init) TesselURLChangeStatus(su_init, data->status, text, receiving, sending, -1);
}

// The total alone picks the unit, so both numbers of a text share it. Kilobytes are thousands, cut
// off: 1500 of 2048 reads "1K of 2K", while 900 of 1000 is shown in bytes. Both formats must take
// exactly two longs.
std::string kb_text(const char *kilo, const char *bytes, int64_t n, int64_t of) {
    char text[128];
    if (of > 1023)
        std::snprintf(text, sizeof text, kilo, long(n / 1000), long(of / 1000));
    else
        std::snprintf(text, sizeof text, bytes, long(n), long(of));
    return text;
}

// TesselURLWinINETCallback: the library's progress on the worker thread.
void status_callback(pw::inet::Handle, uintptr_t context, uint32_t status, const void *info, uint32_t) {
    TMInstanceRecord *instance = reinterpret_cast<TMInstanceRecord *>(context);
    // Asks for an existing record only. Making one here would release a record of another kind
    // from the worker thread.
    TesselURLWinINETStatusRec *r = br_record<TesselURLWinINETStatusRec>(instance, BR_RECORD_WININET, false);
    if (!r) return;
    // For kSent, info points to a binary count, so it must not be read as a string; kReceiving
    // uses no text. The other states take info as a name, or an empty text when it is null.
    const char *what = info && status != pw::inet::kSent && status != pw::inet::kReceiving
                           ? static_cast<const char *>(info)
                           : "";
    char text[600];
    switch (status) {
    case pw::inet::kResolving:
        std::snprintf(text, sizeof text, "Looking up %s...", what);
        change(instance, text, -1, 0);
        break;
    case pw::inet::kResolved:
        std::snprintf(text, sizeof text, "Found %s...", what);
        change(instance, text, -1, 0);
        break;
    case pw::inet::kConnecting:
        std::snprintf(text, sizeof text, "Connecting to %s...", r->host.c_str());
        change(instance, text, -1, 0);
        break;
    case pw::inet::kConnected:
        std::snprintf(text, sizeof text, "Connected to %s...", r->host.c_str());
        change(instance, text, -1, 0);
        break;
    case pw::inet::kSending:
        // Shown only until the first bytes are counted, as it would otherwise overwrite the upload
        // progress.
        if (r->bytesSent == 0) {
            std::snprintf(text, sizeof text, "Sending request to %s...", r->host.c_str());
            change(instance, text, -1, 0);
        }
        break;
    case pw::inet::kSent: {
        uint32_t count = 0;
        if (info) std::memcpy(&count, info, sizeof count);
        r->bytesSent += int32_t(count);
        // The library's count can pass the size of the form, so the total is raised to match and
        // progress never exceeds 10000. With 50000 sent of 200000 it is 2500. The product is
        // formed in 64 bits because a 32-bit one would overflow beyond 214748 bytes. An empty form
        // counts as complete.
        if (r->inputSize < r->bytesSent) r->inputSize = r->bytesSent;
        int32_t progress = r->inputSize > 0 ? int32_t(int64_t(r->bytesSent) * 10000 / r->inputSize) : 10000;
        change(instance,
               kb_text("Uploading form: %ldK of %ldK", "Uploading form: %ld of %ld bytes", r->bytesSent, r->inputSize)
                   .c_str(),
               -1, progress);
        break;
    }
    case pw::inet::kReceiving:
        if (r->bytesReceived == 0) change(instance, "Waiting for response from server...", 0, 10000);
        break;
    default:
        break;
    }
}

void set_callback(pw::inet::Handle handle) { g_api.set_status_callback(handle, status_callback); }

// TesselURLWinINETThreadStart.
void post(TesselURLWinINETStatusRec *r) {
    TMInstanceRecord *instance = r->instance;
    TMAttachInstanceToCurrentThread(su_init, instance);
    uintptr_t context = reinterpret_cast<uintptr_t>(instance);
    bool secure = r->scheme == pw::inet::kSchemeHttps;
    // Runs once unless the server's credentials were just entered; that case alone continues with
    // a fresh session. Every other way out breaks, so the closing, detaching and triggering below
    // happen on success and failure alike.
    for (;;) {
        pw::Result step = g_api.open(kAgent, &r->session);
        if (!step) {
            log_error(r, __LINE__, step);
            break;
        }
        set_callback(r->session);
        // User and password are passed together or not at all: an empty user makes both null, even
        // if a password is present.
        step = g_api.connect(r->session, r->host.c_str(), r->port, r->user.empty() ? nullptr : r->user.c_str(),
                             r->user.empty() ? nullptr : r->password.c_str(),
                             secure ? uint32_t(pw::inet::kFlagSecure) : 0u, context, &r->connection);
        if (!step) {
            log_error(r, __LINE__, step);
            break;
        }
        set_callback(r->connection);
        uint32_t flags = pw::inet::kFlagReload | pw::inet::kFlagKeepConnection | (secure ? uint32_t(pw::inet::kFlagSecure) : 0u);
        step = g_api.open_request(r->connection, "POST", r->path.c_str(), "HTTP/1.0", "*/*", flags, context,
                                  &r->request);
        if (!step) {
            log_error(r, __LINE__, step);
            break;
        }
        set_callback(r->request);
        change(instance, "Creating request...", -1, -1);
        std::string header = "Content-type: " + r->inputType;
        // The input stays in the record instead of being used up, so a second round can send the
        // same bytes again.
        step = g_api.send_request(r->request, header.c_str(), r->input.data(), uint32_t(r->input.size()));
        if (!step) {
            log_error(r, __LINE__, step);
            break;
        }
        std::string value;
        step = g_api.query_info(r->request, pw::inet::kInfoStatusCode, &value);
        if (!step) {
            log_error(r, __LINE__, step);
            break;
        }
        int32_t code = std::atoi(value.c_str());
        if (code == 401 || code == 407) {
            // Holds 0 just while the dialog is up and goes back to -1 whatever the answer. It is
            // atomic because this thread writes it while others may read it.
            br_dialog_flag = 0;
            uint32_t answer = g_api.error_dialog(r->request, 0, kDialogFlags);
            br_dialog_flag = -1;
            if (answer == pw::inet::kErrorForceRetry) {
                bool proxy = code == 407;
                std::string user, password;
                // The dialog has just set both; an option the library lacks leaves them empty.
                (void)g_api.query_option(r->request,
                                         proxy ? pw::inet::kOptionProxyUserName : pw::inet::kOptionUserName, &user);
                (void)g_api.query_option(r->request,
                                         proxy ? pw::inet::kOptionProxyPassword : pw::inet::kOptionPassword, &password);
                if (!proxy) {
                    // Filed under the page's address and the browser's service and process, the
                    // same three values TesselURLExplorerWinINET uses to look credentials up
                    // before an upload.
                    if (TesselURLAddAuthEntry(r->service.c_str(), r->pid, r->url.c_str(), user.c_str(),
                                              password.c_str()) != 0) {
                        // The error left by the call is cleared since this failure is reported
                        // later, from the record, by trigger().
                        TEClearError(theGlobalSystem);
                        log_own(r, __LINE__, "The credentials could not be remembered.");
                        std::fill(password.begin(), password.end(), '\0');
                        break;
                    }
                    // The next round reads these in connect. The old password is overwritten
                    // before the new one replaces it.
                    r->user = user;
                    std::fill(r->password.begin(), r->password.end(), '\0');
                    r->password = password;
                }
                std::fill(password.begin(), password.end(), '\0');
                // The next round opens all three handles anew, so the old ones must be gone first.
                // The sent count restarts too, or the repeated upload would be added to the first
                // and show twice the size.
                r->close_all();
                r->bytesSent = 0;
                if (!proxy) continue;
                log_own(r, __LINE__, "The proxy wants credentials this road cannot send again.");
                break;
            }
            // Any other answer goes on with what the server sent.
        }
        step = g_api.query_info(r->request, pw::inet::kInfoContentType, &r->answerType);
        if (!step) {
            // A missing content type is no failure and is taken as plain text; any other error
            // ends the upload.
            if (step.status() != pw::Status::kNotFound) {
                log_error(r, __LINE__, step);
                break;
            }
            r->answerType = "text/plain";
        }
        // The length is optional. A negative or too large one is ignored and leaves answerLength
        // at -1, so reading goes on until a read brings nothing.
        if (g_api.query_info(r->request, pw::inet::kInfoContentLength, &value).ok()) {
            long length = std::strtol(value.c_str(), nullptr, 10);
            if (length >= 0 && length < INT32_MAX) r->answerLength = int32_t(length);
        }
        char buffer[kBlock];
        for (;;) {
            uint32_t want = kBlock;
            // With a known length the worker asks for no more than is left. For 40000 bytes it
            // wants 32768, then 7232, and stops without another read; a length of 0 stops before
            // the first.
            if (r->answerLength >= 0 && r->bytesReceived >= r->answerLength) break;
            if (r->answerLength >= 0) want = std::min<uint32_t>(want, uint32_t(r->answerLength - r->bytesReceived));
            uint32_t got = 0;
            step = g_api.read_file(r->request, buffer, want, &got);
            if (!step) {
                log_error(r, __LINE__, step);
                // Leaves only the inner loop; the break after it ends the outer one, with the
                // failure already in the record.
                break;
            }
            if (got == 0) break;
            r->answer.append(buffer, got);
            r->bytesReceived += int32_t(got);
            if (r->answerLength < 0) {
                char text[96];
                if (r->bytesReceived > 1023)
                    std::snprintf(text, sizeof text, "Downloading form: %ldK", long(r->bytesReceived / 1000));
                else
                    std::snprintf(text, sizeof text, "Downloading form: %ld bytes", long(r->bytesReceived));
                change(instance, text, 0, -1);
            } else {
                if (r->answerLength < r->bytesReceived) r->answerLength = r->bytesReceived;
                int32_t progress =
                    r->answerLength > 0 ? int32_t(int64_t(r->bytesReceived) * 10000 / r->answerLength) : 10000;
                change(instance,
                       kb_text("Downloading form: %ldK of %ldK", "Downloading form: %ld of %ld bytes", r->bytesReceived,
                               r->answerLength)
                           .c_str(),
                       progress, -1);
            }
        }
        break;
    }
    // The order matters. Handles are closed while the instance is still attached, and the trigger
    // comes last because the main thread may then take the record over; nothing after it may touch
    // r.
    r->close_all();
    TMDetachInstanceFromCurrentThread(su_init, instance);
    TMTriggerInstance(instance);
}

// TesselURLWinINETTriggerProc, on the main thread.
int16_t trigger(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *output, char **outputType) {
    TesselURLWinINETStatusRec *r = br_record<TesselURLWinINETStatusRec>(instance, BR_RECORD_WININET, false);
    if (!r) return PWS_FAIL(PWS_FN_TesselURLWinINETTriggerProc, TE_MSG_CALL_FAILED);
    // The trigger fires from within the worker, which may not have returned yet. After this wait
    // the record belongs to the main thread alone.
    if (r->worker.joinable()) r->worker.join();
    // A recorded failure is reported under the worker's function and line, not this one's. The
    // extra text goes through "%s", so a percent sign in it is not taken for a format.
    if (r->noError == 0) {
        if (r->extra.empty())
            return pws_report(__FILE__, r->line, r->severity, r->systemCode, PWS_FN_TesselURLWinINETThreadStart,
                              r->message, -1);
        return pws_reportf(__FILE__, r->line, r->severity, r->systemCode, PWS_FN_TesselURLWinINETThreadStart,
                           r->message, "%s", r->extra.c_str());
    }
    std::string path;
    // This type means there is no answer to keep: no file is made and the path goes on empty.
    if (r->answerType != "application/zyr_nothing") {
        path = br_answer_file(r->answerType, PWS_FN_TesselURLWinINETTriggerProc);
        if (path.empty()) return -1;
        FILE *out = std::fopen(path.c_str(), "wb");
        bool ok = out && std::fwrite(r->answer.data(), 1, r->answer.size(), out) == r->answer.size();
        // Buffered bytes may reach the disk only at closing, so a failed close counts as a failed
        // write, and the incomplete file is removed.
        if (out && std::fclose(out) != 0) ok = false;
        if (!ok) {
            std::remove(path.c_str());
            return PWS_REPORTF(TE_OSERROR, errno, PWS_FN_TesselURLWinINETTriggerProc, TE_MSG_NO_MESSAGE, "%s",
                               path.c_str());
        }
    }
    r->answer.clear();
    int16_t status = br_return_answer(instance, &path, r->answerType, output, outputType,
                                      PWS_FN_TesselURLWinINETTriggerProc);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLWinINETTriggerProc, status);
}

}  // namespace

int16_t TesselURLExplorerWinINET(TMInstanceRecord *instance, PWSObject *input, int32_t size, const char *type,
                                 const char *service, int32_t pid, int16_t *handled) {
    // Before anything else handled is set to -1. Returning 0 with that value tells the caller that
    // this road was not taken and nothing was sent; only a started worker changes it to 0.
    // Failures return with a report.
    if (!instance || !handled || !service) return PWS_BAD_ARGS(PWS_FN_TesselURLExplorerWinINET);
    *handled = -1;
    if (!bind_library()) return 0;  // the library is not there: the caller posts over sockets
    TesselURLInstanceData *data = br_data(instance);
    if (!data) return PWS_FAIL(PWS_FN_TesselURLExplorerWinINET, TE_MSG_CALL_FAILED);
    // A record left from an earlier upload of this instance is used again, so its worker is joined
    // before counters, answer and error mark are reset. Stored credentials are fetched before the
    // address is taken apart, but count only when the address names no user.
    PWS_ENTRY_TRY {
        TesselURLWinINETStatusRec *r = br_record<TesselURLWinINETStatusRec>(instance, BR_RECORD_WININET, true);
        if (!r) return PWS_NO_MEMORY(PWS_FN_TesselURLExplorerWinINET);
        if (r->worker.joinable()) r->worker.join();
        r->bytesSent = 0;
        r->inputSize = -1;
        r->bytesReceived = 0;
        r->answerLength = -1;
        r->answer.clear();
        r->noError = -1;
        r->service = service;
        r->pid = pid;
        r->url = data->url;
        r->instance = instance;
        std::string storedUser, storedPassword;
        if (TesselURLAdjustForAuth(service, pid, data->url.c_str(), &storedUser, &storedPassword) != 0)
            return PWS_PASSED_UP(PWS_FN_TesselURLExplorerWinINET, -1);
        pw::inet::UrlParts parts;
        const pw::Result cracked = g_api.crack_url(data->url.c_str(), &parts);
        if (!cracked) {
            // Used here just to turn the library's number into severity and message. No worker
            // exists yet, so the report is made at once, with the address as its text.
            log_error(r, __LINE__, cracked);
            uint32_t message = r->message;
            return PWS_REPORTF(r->severity, r->systemCode, PWS_FN_TesselURLExplorerWinINET, message, "%s",
                               data->url.c_str());
        }
        if (parts.scheme != pw::inet::kSchemeHttp && parts.scheme != pw::inet::kSchemeHttps)
            return PWS_FAIL_TEXT(PWS_FN_TesselURLExplorerWinINET, PWS_MSG_URL_INVALID, data->url.c_str());
        r->host = parts.host;
        r->port = parts.port;
        r->path = parts.path;
        r->scheme = parts.scheme;
        // Credentials written into the address come first, then the remembered ones.
        r->user = parts.user.empty() ? storedUser : parts.user;
        r->password = parts.user.empty() ? storedPassword : parts.password;
        std::fill(storedPassword.begin(), storedPassword.end(), '\0');
        std::fill(parts.password.begin(), parts.password.end(), '\0');
        r->inputType = type ? type : "application/zyr_form";
        r->input.clear();
        if (input && size > 0) {
            // Rewinds, then reads the form as a whole, so the worker never needs the caller's
            // pool.
            DPSeek(input, 0, 0);
            r->input.resize(size_t(size));
            int32_t got = DPRead(&r->input[0], 1, size, input);
            if (got < 0) return PWS_PASSED_UP(PWS_FN_TesselURLExplorerWinINET, -1);
            // Cut to what was really read: if 5000 bytes were announced and 4200 came, 4200 are
            // sent, without trailing zeros.
            r->input.resize(size_t(got));
        }
        r->inputSize = int32_t(r->input.size());
        TMSetTriggerEntryPoint(instance, trigger);
        TMSetInstanceTimeout(instance, 0);
        TMSetInstanceComplete(instance, -1);
        try {
            // From here on the worker owns the record. Trigger, timeout and completion mark are
            // set above because a quick worker could trigger the instance before this function
            // returns.
            r->worker = std::thread(post, r);
        } catch (...) {
            // Without a worker nothing would ever trigger the instance, so the completion mark set
            // above is turned back before the failure is reported.
            TMSetInstanceComplete(instance, 0);
            return PWS_REPORTF(TE_OSERROR, EAGAIN, PWS_FN_TesselURLExplorerWinINET, TE_MSG_NO_MESSAGE, "%s",
                               std::strerror(EAGAIN));
        }
        *handled = 0;
        return 0;
    }
    PWS_ENTRY_CATCH(PWS_FN_TesselURLExplorerWinINET)
}
