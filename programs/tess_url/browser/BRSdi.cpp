/*
 * BRSdi.cpp - the web browser under remote control: which browser runs and which of
 * its windows shows the calling page, having it open an address or show a file, the
 * "tessForm" service through which it reports progress, the result and alerts, and
 * the queue of requests that wait while another one talks to the browser.
 *
 * Without a remote-controlled browser an address or a file goes to the system's
 * browser (the module's bridge), which reports no brand.  An address reaches a
 * browser only when it is http, https or a file of the program's own temporary
 * folder, and never with a quote or a control character that could break out of the
 * quoted item it travels in.
 *
 * On Linux the remote-control conversation (DDE on Windows) runs over the event
 * channel's Unix domain sockets (platform/sdi), and the system's browser is
 * xdg-open.  The "tessForm" service is served by the one program of the user that
 * serves the event channel, from its first pass to its end: a browser reports to the
 * viewer's tess_url, so a CGI or test run, or a second program beside the first,
 * leaves the names alone and any number of them run side by side.  A browser is
 * asked for when a request needs one.
 */
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "browser/br_items.h"
#include "browser/br_private.h"
#include "mail/ml_text.h"
#include "cp_mem.h"
#include "pw_base.h"
#include "pw_sdi.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tess_url_submit_names.h"
#include "tu_idle.h"
#include "tu_list.h"

namespace {

using bri::decimal;
using bri::join;
using bri::le32;
using bri::quoted_url;
using bri::read32;
using bri::split;
using bri::trim;
using bri::unquote;
using bri::window_list;
using bri::window_number;

// Finds a remote-controlled browser, asks it to open an address or show a file, and follows its
// progress reports. TesselURLSendURLRequest makes its instance the holder in g_state;
// progress_transaction applies incoming reports to that holder until finish_request or a timeout
// lets go of the browser. Requests that meet a different holder go on a wait list, from which
// browser_idle starts them one at a time. TesselURLBrowserStart must come before the requests, and
// each early exit after taking the browser has to free it, or the list stands still.
constexpr int32_t kWaitListId = 18637;
constexpr int kRequestWaitMs = 10000;
constexpr int kQueryVersionWaitMs = 3000;
constexpr int32_t kWaitListPeriodMs = 5000;
constexpr int32_t kFirstTransaction = 1234;
// Limits the address alone; the rest of the item built around it is not counted.
constexpr size_t kLongestURL = 207;
// Limits the whole item of a show-file request: path, type, window, page address and the
// punctuation between them.
constexpr size_t kLongestShowItem = 255;
constexpr int32_t kProgressFull = 10000;

const char kService[] = "tessForm";
const char *const kProgressTopics[] = {"WWW_BeginProgress", "WWW_SetProgressRange", "WWW_MakingProgress",
                                       "WWW_EndProgress", "WWW_OpenURLResult", "WWW_Alert"};

struct BrowserState {
    pw::sdi::Instance sdi;
    // Kept after the browser is freed, because the finishing trigger still needs it to bring the
    // window forward.
    std::string service;  // the browser of the last contact
    pid_t pid = 0;
    // Null means the browser is free. It is set in TesselURLSendURLRequest and cleared by
    // free_browser.
    TMInstanceRecord *holder = nullptr;  // the request that talks to the browser
    int32_t idleId = 0;
    // The next transaction number to hand to NETSCAPE, which gets its numbers from this program;
    // the others bring their own.
    int32_t nextHandle = 1;
    bool serveTried = false;  // the "tessForm" names were asked for (once per run)
};
// Null before TesselURLBrowserStart and after TesselURLBrowserStop, which is why the entry points
// test it.
BrowserState *g_state = nullptr;

// A conversation that ends when the block ends.
struct Talk {
    // 0 means no conversation. Code that disconnects early must set it back to 0, or the
    // destructor would disconnect a second time.
    pw::sdi::Conv conv = 0;
    ~Talk() {
        if (conv && g_state) g_state->sdi.disconnect(conv);
    }
};

std::string hex_window(int32_t window) {
    char text[16];
    // The width of 8 includes the prefix: 31 gives "0X00001F", -1 gives "0XFFFFFFFF", and 0 gives
    // "00000000" without a prefix.
    std::snprintf(text, sizeof text, "%#08X", uint32_t(window));
    return text;
}

// Text that may stand inside a quoted item: no quote, no control character.
bool item_safe(const std::string &text) {
    // Read as unsigned char: with a signed type, bytes from 0x80 on would be negative and fail the
    // control character test.
    for (unsigned char c : text)
        if (c == '"' || c < 0x20 || c == 0x7f) return false;
    return true;
}

// A progress of -1 changes the text and leaves the bar alone; other values are parts of
// kProgressFull.
void status_text(TMInstanceRecord *instance, const char *text, int32_t progress) {
    TesselURLInstanceData *data = br_data(instance);
    if (data && data->status && su_init)
        TesselURLChangeStatus(su_init, data->status, text, progress, progress < 0 ? -1 : kProgressFull, -1);
}

SUBrowserBridge *system_browser() {
    TesselURLModuleData *module = su_module();
    return module && module->services ? module->services->browser : nullptr;
}

// Clears the holder and asks for an idle pass, since it is the idle callback that starts the next
// waiting request.
void free_browser() {
    if (!g_state) return;
    g_state->holder = nullptr;
    TUNeedIdle();
}

pw::sdi::Reply progress_transaction(const pw::sdi::Transaction &t);

// Serves "tessForm" once this program serves the channel (tm_framework.h).  Without
// the service the program still hands addresses to a browser and only hears nothing
// back from one: that is said on standard error and is no failure of any request.
void serve_progress() {
    // Called again from each pump and before a browser is looked up, because the program may begin
    // to serve the channel later than this module starts.
    if (!g_state || g_state->serveTried || !su_init || !su_init->servesChannel) return;
    // Marked before the attempt, so a failure is printed once and not on each pass.
    g_state->serveTried = true;
    std::vector<std::string> topics(std::begin(kProgressTopics), std::end(kProgressTopics));
    pw::Result served = g_state->sdi.serve(
        kService, topics, [](const std::string &service, const std::string &) { return service == kService; },
        progress_transaction);
    if (!served)
        std::fprintf(stderr, "%s: a browser's progress reports cannot be received: %s\n",
                     su_init->argv && su_init->argv[0] ? su_init->argv[0] : "", served.text().c_str());
}

int16_t TesselURLBrowserTrigger(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *, char **);
int16_t TesselURLBrowserFinishedTrigger(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *, char **);

// The browser is done with the holder: its finishing trigger runs next.
void finish_request(TMInstanceRecord *instance) {
    // The trigger set while waiting reports a silent browser, so it is replaced before the
    // instance is triggered.
    TMSetTriggerEntryPoint(instance, TesselURLBrowserFinishedTrigger);
    TMTriggerInstance(instance);
    free_browser();
}

// TesselURLOpenURLCallback: the "tessForm" service's transactions.
pw::sdi::Reply progress_transaction(const pw::sdi::Transaction &t) {
    pw::sdi::Reply none;
    TMInstanceRecord *instance = g_state ? g_state->holder : nullptr;
    TesselURLBrowserStatusRec *record =
        instance ? br_record<TesselURLBrowserStatusRec>(instance, BR_RECORD_BROWSER, false) : nullptr;
    // Without a holder that has a record there is no request to apply the report to, and it goes
    // back unacknowledged.
    if (!record) return none;
    bool netscape = g_state->service == "NETSCAPE";
    std::vector<std::string> f = split(t.item);
    pw::sdi::Reply acknowledged;
    acknowledged.processed = true;
    const std::string &topic = t.topic;
    // Each sign of life starts the silence timeout afresh, so a slow page is not given up while
    // the browser still reports.
    if (topic != "WWW_EndProgress" && topic != "WWW_Alert") TMSetInstanceTimeout(instance, kBrowserSilenceSeconds);
    if (topic == "WWW_BeginProgress") {
        // The first field differs by browser: NETSCAPE sends its window and learns the transaction
        // number from the answer, the others send the transaction number. split returns at least
        // one field, so f[0] exists even for an empty item.
        if (netscape) {
            record->window = window_number(f[0]);
            record->transaction = g_state->nextHandle++;
        } else {
            record->transaction = decimal(f[0]);
            record->window = 0;
        }
        // The message was cut at its own commas, so everything after the first field is joined
        // again before the quotes come off.
        std::string message = unquote(join(f, 1, f.size()));
        status_text(instance, message.c_str(), -1);
        acknowledged.data = le32(record->transaction);
        return acknowledged;
    }
    if (topic == "WWW_SetProgressRange") {
        // Reports with another transaction number are acknowledged but change nothing, so late
        // ones from an earlier request do not disturb this one.
        if (f.size() >= 2 && decimal(f[0]) == record->transaction) {
            record->range = decimal(f[1]);
            status_text(instance, nullptr, 0);
        }
        return acknowledged;
    }
    if (topic == "WWW_MakingProgress") {
        if (f.size() >= 3 && decimal(f[0]) == record->transaction) {
            // The amount is the last field and the message is what lies between. From 7,"Loading
            // a, b",50 come transaction 7, the text Loading a, b and the amount 50.
            int64_t amount = decimal(f.back());
            // Without a range the bar stays as it is; the text still changes.
            int32_t progress = record->range > 0 ? bri::br_progress(amount, record->range, kProgressFull) : -1;
            std::string message = unquote(join(f, 1, f.size() - 1));
            status_text(instance, message.c_str(), progress);
        }
        acknowledged.data = le32(0);
        return acknowledged;
    }
    if (topic == "WWW_EndProgress") {
        // Fills the bar. For NETSCAPE this report ends the request; for the others the end comes
        // with WWW_OpenURLResult, which also brings the window.
        status_text(instance, nullptr, kProgressFull);
        if (netscape) finish_request(instance);
        return acknowledged;
    }
    if (topic == "WWW_OpenURLResult") {
        if (f.size() >= 2 && decimal(f[0]) == record->transaction) {
            record->window = window_number(f[1]);
            // NETSCAPE is only given its window here and goes on until WWW_EndProgress. For the
            // others window 0 means the display failed, which the finishing trigger turns into an
            // error.
            if (!netscape) {
                if (record->window == 0) {
                    record->errorFlag = -1;
                    record->errorMessage = "An error occurred while displaying the file in the browser window.";
                }
                finish_request(instance);
            }
        }
        return acknowledged;
    }
    if (topic == "WWW_Alert") {
        record->errorFlag = -1;
        // With three or more fields the last two are numbers and the rest is the message: "Disk
        // full, stop",0,0 is cut into four fields, and the first two are joined to the text Disk
        // full, stop.
        record->errorMessage = unquote(join(f, 0, f.size() >= 3 ? f.size() - 2 : f.size()));
        bool plain = f.size() >= 3 && decimal(f[f.size() - 2]) == 0 && decimal(f.back()) == 0;
        // An alert ends the request whatever the browser is; the error flag set above makes the
        // finishing trigger report the message.
        finish_request(instance);
        // The number 1 is sent back only when both trailing fields are zero; other alerts get an
        // acknowledgement without data.
        if (plain) acknowledged.data = le32(1);
        return acknowledged;
    }
    return none;
}

// TesselURLEstablishConnection: with a service name that one, else the first server
// of the topic, else the known browsers in turn.  0 with *conv (0: none), or a report.
int16_t establish(const std::string &topic, const std::string &service, pw::sdi::Conv *conv) {
    *conv = 0;
    // Starts as the ordinary "nobody there" result, the one outcome of the named attempt that lets
    // the search go on.
    int rc = pw::sdi::kNoConversation;
    if (!service.empty()) {
        rc = g_state->sdi.connect(service, topic, conv);
        if (rc == pw::sdi::kOk) return 0;
        if (rc != pw::sdi::kNoConversation)
            return PWS_REPORTF(TE_OSERROR, rc, PWS_FN_TesselURLEstablishConnection, TE_MSG_NO_MESSAGE,
                               "The browser conversation failed (%#x).", unsigned(rc));
    }
    // An empty name lets whichever server has the topic answer, so the partner can differ from the
    // service asked for; callers read its name from the conversation.
    if (g_state->sdi.connect(std::string(), topic, conv) == pw::sdi::kOk) return 0;
    for (const char *known : {"MOSAIC", "IEXPLORE", "NETSCAPE"})
        if (g_state->sdi.connect(known, topic, conv) == pw::sdi::kOk) return 0;
    *conv = 0;
    // Still 0 when no server answered: callers must look at *conv to tell "no browser" from a
    // conversation.
    return 0;
}

// TesselURLTraverseBrowserWindow: the window (or frame) among ids whose URL is pageURL.
bool traverse(const std::string &service, const std::vector<int32_t> &ids, const std::string &pageURL, bool loose,
              int32_t *window, int depth) {
    // Depths 0 to 8 are searched. The limit ends the recursion even if frames were to list each
    // other in a circle.
    if (depth > 8) return false;
    // Each window is compared before its frames, and its frames before the next window, so the
    // first match in that order wins.
    for (int32_t id : ids) {
        std::string info;
        Talk talk;
        if (g_state->sdi.connect(service, "WWW_GetWindowInfo", &talk.conv) == pw::sdi::kOk &&
            g_state->sdi.request(talk.conv, hex_window(id), kRequestWaitMs, &info) == pw::sdi::kOk) {
            std::string url = quoted_url(info);
            // The second walk forgives the page URL's last character (a closing '/').
            bool match = loose ? !pageURL.empty() && url == pageURL.substr(0, pageURL.size() - 1) : url == pageURL;
            if (match) {
                *window = id;
                return true;
            }
        }
        // A window whose address could not be read is still searched for frames. The conversations
        // of this level stay open during the recursion and end with the loop pass.
        std::string children;
        Talk frames;
        if (g_state->sdi.connect(service, "WWW_ListFrameChildren", &frames.conv) == pw::sdi::kOk &&
            g_state->sdi.request(frames.conv, hex_window(id), kRequestWaitMs, &children) == pw::sdi::kOk &&
            traverse(service, window_list(children), pageURL, loose, window, depth + 1))
            return true;
    }
    return false;
}

// TesselURLGetBrowserWindow: the window that shows the calling page, or -1 (any).
void browser_window(SUBrowserInfo *info, const std::string &pageURL) {
    // -1 stays in place when the search is skipped, fails or finds nothing, and goes out as
    // 0XFFFFFFFF in the request item.
    info->window = -1;
    if (info->service == "IEXPLORE" || pageURL.empty()) return;
    Talk talk;
    std::string data;
    if (g_state->sdi.connect(info->service, "WWW_ListWindows", &talk.conv) != pw::sdi::kOk ||
        g_state->sdi.request(talk.conv, "0x00000001,0x00000000", kRequestWaitMs, &data) != pw::sdi::kOk)
        return;
    std::vector<int32_t> ids = window_list(data);
    // The strict walk covers all windows before the loose one begins, so an exact match further
    // down the list beats a near match at its top.
    for (bool loose : {false, true})
        if (traverse(info->service, ids, pageURL, loose, &info->window, 0)) return;
}

int16_t TesselURLWaitingForStatus(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *, char **) {
    // Runs when the browser has been silent too long. The browser is freed for the waiting
    // requests, and the instance is triggered with the function that reports the silence.
    free_browser();
    TMSetTriggerEntryPoint(instance, TesselURLBrowserTrigger);
    TMTriggerInstance(instance);
    TMSetInstanceTimeout(instance, 0);
    return 0;
}

int16_t TesselURLBrowserTrigger(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *, char **) {
    // Marks the instance complete before the failure is returned, so it does not go on waiting for
    // a browser that has been given up.
    TMSetInstanceComplete(instance, 0);
    return PWS_FAIL(PWS_FN_TesselURLBrowserTrigger, PWS_MSG_BROWSER_SILENT);
}

int16_t TesselURLBrowserFinishedTrigger(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *,
                                        char **) {
    TesselURLBrowserStatusRec *record = br_record<TesselURLBrowserStatusRec>(instance, BR_RECORD_BROWSER, false);
    TesselURLInstanceData *data = br_data(instance);
    // Done before the checks, so the instance also counts as complete when one of them fails.
    TMSetInstanceComplete(instance, 0);
    if (!record || !data || !g_state) return PWS_FAIL(PWS_FN_TesselURLBrowserFinishedTrigger, TE_MSG_CALL_FAILED);
    if (record->errorFlag == -1)
        return PWS_FAIL_TEXT(PWS_FN_TesselURLBrowserFinishedTrigger, TE_MSG_NO_MESSAGE,
                             record->errorMessage.empty() ? "The Web browser was unable to process the request."
                                                          : record->errorMessage.c_str());
    const std::string &url = data->url;
    // Compares the last four characters of the address; a form is left out of the window
    // activation below.
    bool form = url.size() > 4 && cp_stricmp(url.c_str() + url.size() - 4, ".FRM") == 0;
    if (!form) {
        // Brings the window that shows the answer forward.
        Talk talk;
        if (g_state->sdi.connect(g_state->service, "WWW_Activate", &talk.conv) == pw::sdi::kOk) {
            char item[40];
            // Window 31 is sent as "0x1f,0x0".
            std::snprintf(item, sizeof item, "%#lx,0x0", static_cast<unsigned long>(uint32_t(record->window)));
            std::string ignored;
            // The result is ignored: the page is already shown, and failing to bring its window
            // forward does not fail the request.
            g_state->sdi.request(talk.conv, item, kRequestWaitMs, &ignored);
        }
    }
    return 0;
}

// TesselURLBrowserIdle: every 5 seconds while the browser is free, the next waiting request.
void browser_idle(int32_t, uintptr_t, uintptr_t, void *) {
    // While a request holds the browser the list is left alone; the next period looks again.
    if (!g_state || g_state->holder) return;
    int32_t waiting = 0;
    // A size that cannot be read is treated as an empty list, and its error is cleared so that it
    // does not stay behind as someone's failure.
    if (TULGetSize(nullptr, kWaitListId, &waiting) != 0) {
        TEClearError(theGlobalSystem);
        waiting = 0;
    }
    // The count still includes the entry taken below. With one entry this is the last, so the
    // callback ends, and the next request that has to wait registers it again; with two it stays.
    if (waiting <= 1 && g_state->idleId) {
        TUDeRegisterCallback(g_state->idleId);
        g_state->idleId = 0;
    }
    if (waiting <= 0) return;
    void *value = nullptr;
    TULEntry *entry = nullptr;
    if (TULGet(nullptr, kWaitListId, 0, &value, &entry) != 0) {
        TEClearError(theGlobalSystem);
        return;
    }
    TULReleaseEntryLock(nullptr, kWaitListId, &entry);
    // Taken off the list before it is started, so that it cannot be started twice. The entry's
    // lock is given back first.
    TULDestroy(nullptr, kWaitListId, 0);
    TMInstanceRecord *instance = static_cast<TMInstanceRecord *>(value);
    TesselURLBrowserStatusRec *record = br_record<TesselURLBrowserStatusRec>(instance, BR_RECORD_BROWSER, false);
    TesselURLInstanceData *data = br_data(instance);
    if (!data) return;
    // The address this request waits to open (a shown file's, or the request's own).
    std::string url = record && !record->openURL.empty() ? record->openURL : data->url;
    if (TMActivateInstance(instance) != 0) return;
    // The browser is free at this point, so the request takes it and is not put back on the list.
    // -1 allows the system's browser.
    TesselURLSendURLRequest(instance, url.c_str(), -1);
    TMDeactivateInstance(instance);
    TUNeedIdle();
}

// The running browser and the window of the page the calling viewer runs in.
int16_t browser_for(TMInstanceRecord *instance, SUBrowserInfo *info) {
    serve_progress();  // before a browser is asked to report to it
    char *page = nullptr;
    int16_t status = TesselURLGetURLForID(instance, &page);
    // The address is copied before its memory is released; a missing one becomes empty, and no
    // window is then searched for.
    std::string pageURL = page ? page : "";
    cp_free(page);
    return status == 0 ? TesselURLGetWWWBrowser(info, pageURL) : status;
}

}  // namespace

TesselURLBrowserStatusRec::~TesselURLBrowserStatusRec() {
    // instance is filled in when a request takes the browser or joins the list, so a record
    // without one has nothing to undo here.
    if (!g_state || !instance) return;
    // A holder that disappears would otherwise block the requests behind it.
    if (g_state->holder == instance) free_browser();
    int32_t waiting = 0;
    if (TULGetSize(nullptr, kWaitListId, &waiting) != 0) {
        TEClearError(theGlobalSystem);
        return;
    }
    // From the end to the start, because removing entry i moves the later ones down: the indexes
    // still to be visited keep their meaning.
    for (int32_t i = waiting - 1; i >= 0; --i) {
        void *value = nullptr;
        TULEntry *entry = nullptr;
        if (TULGet(nullptr, kWaitListId, i, &value, &entry) != 0) {
            TEClearError(theGlobalSystem);
            continue;
        }
        TULReleaseEntryLock(nullptr, kWaitListId, &entry);
        if (value == instance) TULDestroy(nullptr, kWaitListId, i);
    }
}

// Besides the two web schemes, only files below the program's own temporary folder pass.
bool br_openable(const std::string &url) {
    if (cp_strnicmp(url.c_str(), "http://", 7) == 0 || cp_strnicmp(url.c_str(), "https://", 8) == 0) return true;
    if (cp_strnicmp(url.c_str(), "file://", 7) != 0) return false;
    // A file of our own temporary folder, named without a way out of it.
    std::string path = url.substr(7);
    std::string own = pw::temp_dir();
    // The added '/' matters: with the folder /tmp/x, /tmp/x/a passes but /tmp/xy/a does not. An
    // empty folder name refuses the address.
    if (own.empty() || path.compare(0, own.size() + 1, own + "/") != 0) return false;
    // A '%' is refused too, since an encoded ".." would pass the plain text search and be decoded
    // later.
    return path.find("/..") == std::string::npos && path.find('%') == std::string::npos;
}

int16_t TesselURLBrowserStart(TMInitRecord *) {
    // A second start keeps the existing state and its holder.
    if (g_state) return 0;
    g_state = new (std::nothrow) BrowserState;
    if (!g_state) return PWS_NO_MEMORY(PWS_FN_TMInit);
    br_questions_start();
    return 0;
}

void TesselURLBrowserStop() {
    // Comes before the state test, so the questions are stopped even when the browser state does
    // not exist.
    br_questions_stop();
    if (!g_state) return;
    // Deregistered while g_state is still there, since the id is kept in it.
    if (g_state->idleId) TUDeRegisterCallback(g_state->idleId);
    delete g_state;
    g_state = nullptr;
}

int TesselURLBrowserWaitSources(struct pollfd *fds, int capacity) {
    return g_state ? g_state->sdi.descriptors(fds, capacity) : 0;
}

void TesselURLBrowserPump() {
    serve_progress();
    br_questions_serve();
    // Handled conversation traffic may have freed the browser or triggered an instance, so an idle
    // pass is asked for.
    if (g_state && g_state->sdi.pump()) TUNeedIdle();
}

int16_t TesselURLGetBrowserVersion(SUBrowserInfo *info) {
    if (!info || !g_state) return PWS_BAD_ARGS(PWS_FN_TesselURLGetBrowserVersion);
    *info = SUBrowserInfo();
    Talk talk;
    bool fromVersion = false;
    std::string data;
    // Success with conv still 0 means no server has this topic; the older question is then tried
    // below with the same Talk.
    if (establish("WWW_Version", std::string(), &talk.conv) != 0)
        return PWS_PASSED_UP(PWS_FN_TesselURLGetBrowserVersion, -1);
    if (talk.conv) {
        info->service = g_state->sdi.partner(talk.conv);
        info->pid = g_state->sdi.partner_pid(talk.conv);
        int32_t version = 0;
        if (g_state->sdi.request(talk.conv, "0x00000001,0x00000000", kRequestWaitMs, &data) == pw::sdi::kOk &&
            read32(data, 0, &version)) {
            // Major number in the upper 16 bits, minor in the lower: 0x00040005 is version 4.5.
            info->major = int32_t(uint32_t(version) >> 16);
            info->minor = version & 0xffff;
            fromVersion = true;
        }
    } else {
        if (establish("WWW_QueryVersion", std::string(), &talk.conv) != 0)
            return PWS_PASSED_UP(PWS_FN_TesselURLGetBrowserVersion, -1);
        // Success with an empty service is how "no browser" reaches the callers.
        if (!talk.conv) return 0;  // no browser
        info->service = g_state->sdi.partner(talk.conv);
        info->pid = g_state->sdi.partner_pid(talk.conv);
        if (g_state->sdi.request(talk.conv, "0x00000001,0x00000000,\"tessform\"", kQueryVersionWaitMs, &data) ==
            pw::sdi::kOk) {
            size_t comma = data.find(',');
            info->major = std::atoi(data.c_str());
            info->minor = comma == std::string::npos ? 0 : std::atoi(data.c_str() + comma + 1);
        }
    }
    if (fromVersion) return 0;
    // This browser is accepted even without a version number and is entered as 0.9.
    if (info->service == "IEXPLORE") {
        info->major = 0;
        info->minor = 9;
        return 0;
    }
    // Kept before info is emptied, because the report names the browser while the caller gets no
    // half-filled record.
    std::string name = info->service;
    *info = SUBrowserInfo();
    return PWS_FAIL_TEXT(PWS_FN_TesselURLGetBrowserVersion, PWS_MSG_BROWSER_NOT_SDI, name.c_str());
}

// Three outcomes: an error, success with an empty service for no remote-controlled browser, or
// success with service, version and window filled in.
int16_t TesselURLGetWWWBrowser(SUBrowserInfo *info, const std::string &pageURL) {
    if (!info) return PWS_BAD_ARGS(PWS_FN_TesselURLGetWWWBrowser);
    *info = SUBrowserInfo();
    if (!g_state) return 0;
    if (TesselURLGetBrowserVersion(info) != 0) return PWS_PASSED_UP(PWS_FN_TesselURLGetWWWBrowser, -1);
    if (!info->service.empty()) browser_window(info, pageURL);
    return 0;
}

int16_t TesselURLSendURLRequest(TMInstanceRecord *instance, const char *url, int16_t first) {
    // first is -1 when the system's browser may be opened as a fallback, and 0 when it may not;
    // other values are refused.
    if (!instance || !url || (first != 0 && first != -1)) return PWS_BAD_ARGS(PWS_FN_TesselURLSendURLRequest);
    TesselURLInstanceData *data = br_data(instance);
    if (!data || !g_state) return PWS_FAIL(PWS_FN_TesselURLSendURLRequest, TE_MSG_CALL_FAILED);
    PWS_ENTRY_TRY {
        if (data->url.empty()) data->url = url;
        if (!br_openable(url))
            return PWS_FAIL_TEXT(PWS_FN_TesselURLSendURLRequest, PWS_MSG_URL_BAD_PROTOCOL, url);
        if (g_state->holder && g_state->holder != instance) {
            // Another request talks to the browser: this one waits its turn.
            TesselURLBrowserStatusRec *record =
                br_record<TesselURLBrowserStatusRec>(instance, BR_RECORD_BROWSER, true);
            if (!record) return PWS_NO_MEMORY(PWS_FN_TesselURLSendURLRequest);
            record->instance = instance;
            // browser_idle passes this address when the turn comes; it can differ from data->url
            // when a file is shown.
            record->openURL = url;
            if (TULAppend(nullptr, kWaitListId, instance, nullptr) != 0)
                return PWS_PASSED_UP(PWS_FN_TesselURLSendURLRequest, -1);
            int32_t waiting = 0;
            TULGetSize(nullptr, kWaitListId, &waiting);
            // The first waiter registers the callback; later ones find it running.
            if (waiting == 1 && !g_state->idleId &&
                TURegisterCallback(TU_CALLBACK_IDLE, browser_idle, &g_state->idleId, nullptr, kWaitListPeriodMs) != 0)
                return PWS_PASSED_UP(PWS_FN_TesselURLSendURLRequest, -1);
            if (!data->status && TesselURLCreateNewStatus(instance, data) != 0)
                return PWS_PASSED_UP(PWS_FN_TesselURLSendURLRequest, -1);
            status_text(instance, "Waiting for access to browser...", -1);
            TMSetInstanceTimeout(instance, 0);
            // The call ends in success with the instance incomplete: it stays that way until
            // browser_idle sends the request.
            TMSetInstanceComplete(instance, -1);
            return 0;
        }
        g_state->holder = instance;
        if (!data->status && TesselURLCreateNewStatus(instance, data) != 0) {
            // The browser was taken just above, so this and the later error exits give it back
            // before returning.
            free_browser();
            return PWS_PASSED_UP(PWS_FN_TesselURLSendURLRequest, -1);
        }
        status_text(instance, "Querying Browser...", -1);
        TMSetInstanceTimeout(instance, 0);
        TesselURLBrowserStatusRec *record = br_record<TesselURLBrowserStatusRec>(instance, BR_RECORD_BROWSER, true);
        if (!record) {
            free_browser();
            return PWS_NO_MEMORY(PWS_FN_TesselURLSendURLRequest);
        }
        record->range = record->window = record->transaction = 0;
        record->errorFlag = 0;
        record->errorMessage.clear();
        record->instance = instance;
        record->openURL = url;
        SUBrowserInfo info;
        int16_t status = browser_for(instance, &info);
        if (status != 0) {
            free_browser();
            return PWS_PASSED_UP(PWS_FN_TesselURLSendURLRequest, status);
        }
        if (info.service.empty()) {
            // No remote-controlled browser: the system's browser opens it, when starting one is allowed.
            free_browser();
            // Nothing is left to wait for on this road, so the browser is already free and the
            // instance becomes complete whether or not the opener starts.
            SUBrowserBridge *system = system_browser();
            TMSetInstanceComplete(instance, 0);
            if (first != -1 || !system) return PWS_FAIL(PWS_FN_TesselURLSendURLRequest, PWS_MSG_NO_WWW_BROWSER);
            // The opener itself could not be started: the user is told which program.
            if (const int rc = system->show(url))
                return PWS_REPORTF(TE_ERROR, rc, PWS_FN_TesselURLSendURLRequest, PWS_MSG_OPENER_NOT_STARTED, "%s (%s)",
                                   system->program().c_str(), std::strerror(rc));
            return 0;
        }
        Talk talk;
        if (establish("WWW_OpenURL", info.service, &talk.conv) != 0) {
            free_browser();
            return PWS_PASSED_UP(PWS_FN_TesselURLSendURLRequest, -1);
        }
        g_state->service = talk.conv ? g_state->sdi.partner(talk.conv) : info.service;
        g_state->pid = talk.conv ? g_state->sdi.partner_pid(talk.conv) : info.pid;
        if (!talk.conv) {
            // The browser found a moment ago no longer answers for this topic, so the request ends
            // here instead of waiting for reports.
            TMSetInstanceComplete(instance, 0);
            free_browser();
            return PWS_FAIL(PWS_FN_TesselURLSendURLRequest, PWS_MSG_NO_WWW_BROWSER);
        }
        size_t length = std::strlen(url);
        if (length > kLongestURL) {
            free_browser();
            return PWS_FAIL_TEXT(PWS_FN_TesselURLSendURLRequest, PWS_MSG_URL_TOO_LONG, "207 characters.");
        }
        if (!item_safe(url)) {
            // The address is about to be put between quotes in the item, where a quote of its own
            // would end the field early.
            free_browser();
            return PWS_FAIL_TEXT(PWS_FN_TesselURLSendURLRequest, PWS_MSG_URL_INVALID, url);
        }
        std::string item = "\"" + std::string(url) + "\",\"\"," + hex_window(info.window) + ",0x7,\"\",\"\",";
        item += g_state->service == "NETSCAPE" ? "tessForm" : "\"tessForm\",\"tessForm\"";
        TMSetInstanceTimeoutEntryPoint(instance, TesselURLWaitingForStatus);
        TMSetInstanceTimeout(instance, kBrowserSilenceSeconds);
        TMSetTriggerEntryPoint(instance, TesselURLBrowserTrigger);
        record->transaction = kFirstTransaction;
        TMSetInstanceComplete(instance, -1);
        std::string answer;
        int rc = g_state->sdi.request(talk.conv, item, kRequestWaitMs, &answer);
        const std::string &name = g_state->service;
        int32_t result = 0;
        if (rc == pw::sdi::kOk && read32(answer, 0, &result)) {
            // From here on reports are matched against the number the browser answered with.
            // NETSCAPE keeps the provisional one until its WWW_BeginProgress.
            if (name != "NETSCAPE") record->transaction = result;
            if (name == "MOSAIC") {
                // With 0 or -2 no reports are awaited and the request counts as done. -3 and -4
                // are refusals of the address; other values leave the request waiting for reports.
                if (result == 0 || result == -2) {
                    TMSetInstanceComplete(instance, 0);
                    free_browser();
                } else if (result == -3 || result == -4) {
                    free_browser();
                    return PWS_FAIL_TEXT(PWS_FN_TesselURLSendURLRequest,
                                         result == -3 ? PWS_MSG_URL_INVALID : PWS_MSG_URL_BAD_PROTOCOL, url);
                }
            } else if (name == "IEXPLORE" && result <= 0) {
                // A result above zero is a transaction number whose reports will follow; zero or
                // less ends the request here without an error.
                TMSetInstanceComplete(instance, 0);
                free_browser();
            }
        } else if (name == "MOSAIC" && rc == pw::sdi::kDataTimeout) {
            // For this browser a missing answer in time does not fail the request: it is closed as
            // done and the browser is freed.
            TMSetInstanceComplete(instance, 0);
            free_browser();
        } else if (g_state->holder == instance) {
            // Reported only while this request still holds the browser; if the holder has been
            // cleared meanwhile, its trigger brings the outcome.
            free_browser();
            return PWS_REPORTF(TE_OSERROR, rc, PWS_FN_TesselURLSendURLRequest, TE_MSG_NO_MESSAGE,
                               "The browser did not take the address (%#x).", unsigned(rc));
        }
        return 0;
    }
    PWS_ENTRY_CATCH(PWS_FN_TesselURLSendURLRequest)
}

int16_t TesselURLSendFile(TMInstanceRecord *instance, const char *file, const char *type, const char *url,
                          int16_t first) {
    if (!instance || !file || !*file || !type || (first != 0 && first != -1))
        return PWS_BAD_ARGS(PWS_FN_TesselURLSendFile);
    if (!g_state) return PWS_FAIL(PWS_FN_TesselURLSendFile, TE_MSG_CALL_FAILED);
    PWS_ENTRY_TRY {
        std::string fileURL = std::string("file://") + file;
        SUBrowserInfo info;
        int16_t status = browser_for(instance, &info);
        if (status != 0) return PWS_PASSED_UP(PWS_FN_TesselURLSendFile, status);
        if (info.service.empty()) {
            SUBrowserBridge *system = system_browser();
            TMSetInstanceComplete(instance, 0);
            // The system's browser gets the file only if it lies in the program's own temporary
            // folder.
            if (first != -1 || !system || !br_openable(fileURL))
                return PWS_FAIL(PWS_FN_TesselURLSendFile, PWS_MSG_NO_WWW_BROWSER);
            if (const int rc = system->show(fileURL))
                return PWS_REPORTF(TE_ERROR, rc, PWS_FN_TesselURLSendFile, PWS_MSG_OPENER_NOT_STARTED, "%s (%s)",
                                   system->program().c_str(), std::strerror(rc));
            return 0;
        }
        Talk talk;
        if (establish("WWW_ShowFile", info.service, &talk.conv) != 0) return PWS_PASSED_UP(PWS_FN_TesselURLSendFile, -1);
        if (!talk.conv) {
            // Marked complete before the failure, as no later report would end the wait.
            TMSetInstanceComplete(instance, 0);
            return PWS_FAIL(PWS_FN_TesselURLSendFile, PWS_MSG_NO_WWW_BROWSER);
        }
        g_state->service = g_state->sdi.partner(talk.conv);
        g_state->pid = g_state->sdi.partner_pid(talk.conv);
        std::string page_url = url ? url : "";
        if (!item_safe(file) || !item_safe(type) || !item_safe(page_url))
            return PWS_FAIL_TEXT(PWS_FN_TesselURLSendFile, PWS_MSG_URL_INVALID, page_url.c_str());
        std::string item = "\"" + std::string(file) + "\",\"" + type + "\"," + hex_window(info.window) + ",\"" +
                           page_url + "\"";
        if (item.size() > kLongestShowItem) {
            char extra[48];
            // Tells how much room the page address has. Punctuation takes 9 characters and a
            // window such as 0XFFFFFFFF takes 10, so 255 - 19 = 236 remain; a path of 40 and a
            // type of 9 leave 187.
            std::snprintf(extra, sizeof extra, "%d characters.",
                          int(236 - int(std::strlen(file)) - int(std::strlen(type))));
            return PWS_FAIL_TEXT(PWS_FN_TesselURLSendFile, PWS_MSG_URL_TOO_LONG, extra);
        }
        int rc = pw::sdi::kNotProcessed;
        std::string answer;
        if (g_state->service != "Mosaic") rc = g_state->sdi.request(talk.conv, item, kRequestWaitMs, &answer);
        g_state->sdi.disconnect(talk.conv);
        talk.conv = 0;
        if (rc == pw::sdi::kNotProcessed) {
            // The browser does not show files: it opens the file's address instead.
            status = TesselURLSendURLRequest(instance, fileURL.c_str(), -1);
            // The show-file conversation is closed before this second road is taken, and the
            // outcome is that of an ordinary address request, including a possible turn on the
            // wait list.
            return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLSendFile, status);
        }
        if (rc != pw::sdi::kOk)
            return PWS_REPORTF(TE_OSERROR, rc, PWS_FN_TesselURLSendFile, TE_MSG_NO_MESSAGE,
                               "The browser did not take the file (%#x).", unsigned(rc));
        return TMSetInstanceComplete(instance, 0);
    }
    PWS_ENTRY_CATCH(PWS_FN_TesselURLSendFile)
}

char *TesselURLConvertFromURLEncoding(const char *text) {
    if (!text) {
        // A null text is reported as a bad argument, so null from this function stands for
        // failure; an empty text gives an empty string.
        PWS_BAD_ARGS(PWS_FN_TesselURLConvertFromURLEncoding);
        return nullptr;
    }
    // The one decoder of the module: the mail road decodes with it too.
    std::string decoded;
    try {
        // Exceptions stop here: the caller gets null and an error report instead.
        decoded = ml_url_decode(text);
    } catch (...) {
        PWS_NO_MEMORY(PWS_FN_TesselURLConvertFromURLEncoding);
        return nullptr;
    }
    // The result comes from cp_malloc and belongs to the caller. The extra byte holds the
    // terminating zero.
    char *out = static_cast<char *>(cp_malloc(decoded.size() + 1));
    if (!out) {
        PWS_NO_MEMORY(PWS_FN_TesselURLConvertFromURLEncoding);
        return nullptr;
    }
    std::memcpy(out, decoded.c_str(), decoded.size() + 1);
    return out;
}

int16_t TesselURLBrowserTransport(TMInstanceRecord *instance, PWSObject *input, int32_t size, const char *type,
                                  int16_t *handled) {
    // handled is the second answer: -1 leaves the post to the module's own sockets, and the
    // Netscape upload sets it to 0 to claim it.
    if (!instance || !handled) return PWS_BAD_ARGS(PWS_FN_TesselURLGetWWWBrowser);
    *handled = -1;
    // The browser's service and process id are stored in the module data, where
    // authorize_and_retry later reads them as part of the key for remembered credentials.
    TesselURLModuleData *module = su_module();
    if (!module) return PWS_FAIL(PWS_FN_TesselURLGetWWWBrowser, TE_MSG_CALL_FAILED);
    PWS_ENTRY_TRY {
        SUBrowserInfo info;
        int16_t status = browser_for(instance, &info);
        if (status != 0) return PWS_PASSED_UP(PWS_FN_TesselURLGetWWWBrowser, status);
        // The system's browser is of no known brand: its posts take the module's own road.
        module->browserService = info.service.empty() ? "generic" : info.service;
        module->browserPid = info.pid;
        const char *service = module->browserService.c_str();
        if (cp_stricmp(service, "NETSCAPE") == 0 && su_settings.overrideNetscape != 0)
            status = TesselURLNetscapeOLEUpload(instance, input, size, type, service, info.pid, handled);
        else if (module->browserService == "IEXPLORE" && su_settings.overrideExplorer != 0)
            status = TesselURLExplorerWinINET(instance, input, size, type, service, info.pid, handled);
        return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLGetWWWBrowser, status);
    }
    PWS_ENTRY_CATCH(PWS_FN_TesselURLGetWWWBrowser)
}
