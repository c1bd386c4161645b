/*
 * ta_request.cpp - requests to client programs: building them from addresses,
 * sending them as events, applying replies, delivering results, time-outs, and the
 * queue of steps the idle work runs.
 */
#include "tessform/app/ta_request.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <strings.h>

#include "cp_mem.h"
#include "pws_stubs.h"
#include "tec.h"
#include "tess_err.h"
#include "tessmime.h"
#include "tu_file.h"
#include "tu_misc.h"
#include "tessform/app/ta_app.h"
#include "tessform/app/ta_control_panel.h"
#include "tessform/app/ta_registry.h"
#include "tessform/app/ta_tempfiles.h"
#include "tessform/app/ta_viewer.h"
#include "ta_ids.h"

namespace tessform {

namespace {

// Carries a request from an address to a delivered result. Set or SetFromUrl fills in a TRequest,
// TRequestList keeps its own copies and submits them through a viewer, and TTCPIPActionList starts
// queued ones from Tick, which sends keyed ones to their client program. ApplyStatus records the
// reply, and Deliver opens a form or passes other data on. Stage, status and errorCode carry the
// progress between these steps. The queue holds bare pointers to requests it does not own, so
// Clear, which the destructor runs, takes a request out of it.
bool starts_with(const std::string &text, const char *prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }

// Start stamps requests with this clock and CheckTimeouts measures against it, so both must keep
// using the same source.
int64_t now_seconds() {
    TTesselFormApp *app = TheApp();
    return app ? app->NowSeconds() : int64_t(time(nullptr));
}

bool ends_with_nocase(const std::string &text, const char *suffix) {
    const size_t n = std::strlen(suffix);
    // The length test comes first, because a text shorter than the suffix would put the pointer
    // before its beginning.
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

}  // namespace

// Key 0 is reserved: Set, Start and CheckTimeouts read it as "no key". The step is done in
// unsigned arithmetic because signed overflow past 2147483647 would be undefined.
int32_t NewRequestKey() {
    int32_t &next = ProgramRecord().nextRequestKey;
    assert(next != 0);
    const int32_t key = next;
    // The keys run through every 32-bit value but 0: past the largest comes the
    // smallest, past -1 comes 1.
    const uint32_t after = uint32_t(key) + 1u;
    next = after == 0 ? 1 : int32_t(after);
    return key;
}

// A 0 is turned into 1 to keep the condition NewRequestKey asserts.
void SetNextRequestKey(int32_t value) { ProgramRecord().nextRequestKey = value == 0 ? 1 : value; }

TRequest::TRequest() = default;

// The result and error files, stage, status, errorCode and start time are left at their defaults.
// Copying the file names would make two requests delete the same file in Clear.
TRequest::TRequest(const TRequest &o)
    : type(o.type),
      display(o.display),
      selector(o.selector),
      host(o.host),
      port(o.port),
      mime(o.mime),
      hostKind(o.hostKind),
      actionCode(o.actionCode),
      dataFile(o.dataFile),
      spare1(o.spare1),
      spare2(o.spare2),
      typed(o.typed),
      secure(o.secure),
      selfDefined(o.selfDefined),
      nothing(o.nothing),
      viewer(o.viewer),
      viewerSerial(o.viewerSerial),
      key(o.key),
      flag(o.flag),
      submission(o.submission),
      item(o.item),
      dataMime(o.dataMime) {}

TRequest::~TRequest() { Clear(); }

// Splits at the first colon: "application:a:b" gives "a:b", and a host without a colon is returned
// whole.
std::string TRequest::ClientIdentifier() const {
    const size_t colon = host.find(':');
    return colon == std::string::npos ? host : host.substr(colon + 1);
}

int TRequest::Set(char type_, const char *display_, const char *selector_, const char *host_, int32_t port_,
                  const char *mime_) {
    // Clear empties the strings before the arguments are read, so no argument may point into this
    // request's own fields. It leaves key, stage and status as they were.
    Clear();
    type = type_;
    port = port_;
    display = display_ ? display_ : "";
    selector = selector_ ? selector_ : "";
    const std::string h = host_ ? host_ : "";
    if (h.empty()) {
        host.clear();
        hostKind = 0;
    } else if (starts_with(h, "server:")) {
        host = h;
        hostKind = 1;
    } else if (starts_with(h, "application:")) {
        host = h;
        hostKind = 2;
        // A key the request already has is kept; SendToClient replaces it anyway when the request
        // goes out.
        if (key == 0) key = NewRequestKey();
    } else {
        // A bare name gets the prefix but keeps kind 0, so "abc" and "server:abc" end with the
        // same host and differ in hostKind.
        host = "server:" + h;
        hostKind = 0;
    }
    mime = mime_ ? mime_ : "";
    if (!mime.empty()) ParseMimeType();
    return 1;
}

int TRequest::SetFromUrl(const char *url_) {
    const std::string url = url_ ? url_ : "";
    static const char kApp[] = "application:";
    // Any other address goes whole, as the selector, to the client program TESS_URL. Its
    // zyr_nothing type lets a reply without a file count as success.
    if (!starts_with(url, kApp)) {
        const int answer = Set('^', url.c_str(), url.c_str(), "application:TESS_URL", 0, "application/zyr_nothing");
        // Has to follow Set, whose Clear puts actionCode back to kActionNew.
        actionCode = kActionFromUrl;
        return answer;
    }
    std::string copy = url;
    const size_t start = sizeof kApp - 1;
    // The prefix matched, so the text is at least start characters long and compare cannot throw,
    // even for a bare "application:".
    if (copy.compare(start, 2, "//") == 0) copy.erase(start, 2);
    std::string selector_;
    const size_t cut = copy.find_first_of("/?", start);
    if (cut != std::string::npos) {
        selector_ = copy[cut] == '/' ? copy.substr(cut + 1) : copy.substr(cut);
        copy.erase(cut);
    }
    const int answer = Set('^', copy.c_str(), selector_.c_str(), copy.c_str(), 0, "application/zyr_form");
    actionCode = kActionFromUrl;
    return answer;
}

// Recomputes the four flags from mime and may change type as well. It has to run again whenever
// mime changes, or Deliver and ApplyStatus would act on an old "nothing" flag.
void TRequest::ParseMimeType() {
    typed = secure = selfDefined = nothing = false;
    if (!mime.empty() && mime[0] == '+') mime.clear();
    // Type '3' and a MIME text with a question mark lead to the same state: no MIME type, type '3'
    // and all flags false.
    if (type == '3' || mime.find('?') != std::string::npos) {
        mime.clear();
        type = '3';
    }
    if (mime.empty()) return;
    typed = true;
    // Only the placeholder '^' is replaced by a type derived from the MIME text; a type the caller
    // chose stays.
    if (type == '^') type = TUMIMEConvertMIME2Gopher(mime.c_str(), nullptr, 0);
    char *security = TUMIMEGetParam(mime.c_str(), "security");
    secure = security != nullptr;
    cp_free(security);
    char *major = nullptr, *minor = nullptr;
    // Sampled before the parse, since the parse itself may change the error state; the clearing
    // below depends on this earlier value.
    const bool pendingBefore = TEIsError() == 0;
    if (TUMIMEBreakIntoParts(mime.c_str(), &major, &minor, nullptr, nullptr, nullptr) == 0 && major && minor &&
        std::strcmp(major, "application") == 0) {
        selfDefined = std::strcmp(minor, "zyr_selfdefined") == 0;
        nothing = std::strcmp(minor, "zyr_nothing") == 0;
    } else if (!pendingBefore) {
        TEClearError(theGlobalSystem);  // a MIME text a peer sent that does not parse is no error of ours
    }
    TUMIMECleanUpParts(&major, &minor, nullptr, nullptr, nullptr);
}

// Acts once per request: from stage 2 on, a further call sends nothing and only sets status back
// to under way. A request with a key goes to stage 4 and is sent at once; one without a key waits
// at stage 2. Both stages lie in the range CheckTimeouts watches.
int TRequest::Start() {
    if (stage < 2) {
        stage = 1;
        stage = key ? 4 : 2;
        startTime = int32_t(now_seconds());
        if (key) {
            SendToClient();
            return status;
        }
    }
    status = 0;
    return 0;
}

void TRequest::SendToClient() {
    // Every sending gets a new key, which the event carries as its number. List copies inherit the
    // key of the request they were made from, so without this two copies of one request would
    // share a number.
    key = NewRequestKey();
    TECEventRecord *record = nullptr;
    if (TECCreateEventRecord(theGlobalSystem, &record) != 0 || !record) {
        status = kRequestFailed;
        errorCode = kErrPlaceholder;
        return;
    }
    record->type = TEC_EVENT_REQUEST;
    record->requestNumber = key;
    record->u.request.selector = cp_strdup(selector.c_str());
    record->u.request.inputFile = cp_strdup(dataFile.c_str());
    record->u.request.inputType = cp_strdup(dataMime.c_str());
    // One failed copy is enough to drop the event, so the client program is not sent a request
    // with a null field.
    if (!record->u.request.selector || !record->u.request.inputFile || !record->u.request.inputType) {
        TECFreeEventRecord(theGlobalSystem, &record);
        status = kRequestFailed;
        errorCode = kErrPlaceholder;
        return;
    }
    const std::string client = ClientIdentifier();
    // A failed send is tried once more after the error is cleared. If that fails too, the user
    // gets a message and the request ends as cancelled with code 0, not as failed.
    if (TECSendEvent(theGlobalSystem, client.c_str(), record) != 0) {
        TEClearError(theGlobalSystem);
        if (TECSendEvent(theGlobalSystem, client.c_str(), record) != 0) {
            TEClearError(theGlobalSystem);
            const std::string text = FormatProgramText(PWS_MSG_TA_CLIENT_UNREACHABLE, client.c_str());
            if (TTesselFormApp *app = TheApp())
                app->ShowMessage(LoadProgramText(PWS_MSG_TA_ERROR).c_str(), text.c_str(), 0, 0, 0, nullptr);
            status = kRequestCancelled;
            errorCode = 0;
            TECFreeEventRecord(theGlobalSystem, &record);
            return;
        }
    }
    status = 0;
    errorCode = 0;
    TECFreeEventRecord(theGlobalSystem, &record);
}

// Records the outcome but delivers nothing. A file from a good reply becomes resultFile, which
// Clear deletes unless Deliver hands it on first.
void TRequest::ApplyStatus(const TECEventRecord &event) {
    const std::string file = event.u.reply.resultFile ? event.u.reply.resultFile : "";
    bool tookFile = false;
    if (!event.u.reply.errorFlag) {
        if (event.u.reply.resultType && *event.u.reply.resultType) {
            mime = event.u.reply.resultType;
            type = TUMIMEConvertMIME2Gopher(mime.c_str(), nullptr, 0);
            // The flags must be fresh before the file is looked at: a reply typed
            // application/zyr_nothing without a file is done, while other types without one fail
            // as an empty object.
            ParseMimeType();
        }
        if (!file.empty()) {
            resultFile = file;
            tookFile = true;
            status = kRequestDone;
            errorCode = 0;
        } else if (nothing) {
            status = kRequestDone;
            errorCode = 0;
        } else {
            status = kRequestFailed;
            errorCode = kErrEmptyObject;
        }
    } else {
        if (!file.empty()) {
            errorFile = file;
            // Clear deletes the error file only when the reply asked for it; otherwise just the
            // name is forgotten.
            deleteErrorFile = event.u.reply.deleteResult != 0;
            tookFile = true;
        }
        status = kRequestFailed;
        errorCode = kErrEmptyObject;
    }
    if (!tookFile && event.u.reply.deleteResult && !file.empty()) DeleteOwnTempFile(file);
}

// Without a running program the answer is -1 and the request fails. The return value is the
// status, so kRequestDone matches the 1 that Deliver gives for success.
int TRequest::OpenResultForm(int deleteResult) {
    TTesselFormApp *app = TheApp();
    const std::string file = resultFile;
    resultFile.clear();  // the viewer (or the new process) takes the file over
    const int opened = app ? app->OpenForm(file.c_str(), nullptr, deleteResult ? kOpenDeleteFile : 0) : -1;
    if (opened == 0) {
        status = kRequestDone;
    } else {
        status = kRequestFailed;
        errorCode = kErrCantLaunchViewer;
    }
    return status;
}

// Chooses by type: 'f' opens as a form, 'D' or a "nothing" type needs no delivery, and the rest
// goes to TESS_URL as a display event. A negative deleteResult counts as 1.
int TRequest::Deliver(int deleteResult) {
    if (deleteResult < 0) deleteResult = 1;
    if (type == 'f') return OpenResultForm(deleteResult);
    if (type == 'D' || nothing) {
        status = kRequestDone;
        return 1;
    }
    // Set in advance, so that the early returns of -1 below leave the request failed.
    status = kRequestFailed;
    if (resultFile.empty()) return -1;
    // The comparison ignores case, so "x.TMP" is renamed too. If no new name can be made or the
    // rename fails, delivery goes on under the old name.
    if (ends_with_nocase(resultFile, ".bmk") || ends_with_nocase(resultFile, ".tmp")) {
        char *renamed = TUCreateTempFileWithSuffix(theGlobalSystem, "frm");
        if (renamed) {
            const std::string target = renamed;
            cp_free(renamed);
            if (RenameOwnTempFile(resultFile, target))
                resultFile = target;
            else
                DeleteOwnTempFile(target);  // the name made for it stays unused
        }
    }
    TECEventRecord *record = nullptr;
    // Returning here leaves resultFile set, so the file still belongs to the request and Clear
    // will remove it.
    if (TECCreateEventRecord(theGlobalSystem, &record) != 0 || !record) return -1;
    record->type = TEC_EVENT_DISPLAY;
    record->u.display.displayFile = cp_strdup(resultFile.c_str());
    record->u.display.displayType = cp_strdup(mime.c_str());
    record->u.display.deleteDisplay = -1;
    resultFile.clear();  // the client program takes the file over
    if (record->u.display.displayFile && record->u.display.displayType &&
        TECSendEvent(theGlobalSystem, "TESS_URL", record) != 0)
        TEClearError(theGlobalSystem);
    TECFreeEventRecord(theGlobalSystem, &record);
    status = kRequestDone;
    return 1;
}

// Treats the file as the result of a finished request and delivers it. The return value is 0 even
// on failure, so a caller has to look at status; the error itself is shown here, through the
// request's viewer or else the control panel.
int TRequest::DeliverFile(const char *file, const char *mime_, int deleteFile) {
    selfDefined = false;
    stage = 0;
    status = kRequestDone;
    errorCode = 0;
    resultFile = file ? file : "";
    display = resultFile;
    mime = mime_ ? mime_ : "";
    type = TUMIMEConvertMIME2Gopher(mime.c_str(), nullptr, 0);
    ParseMimeType();
    if (Deliver(deleteFile) == 1) return 0;
    // Deliver can fail without giving a reason; an error code it did set is kept.
    if (errorCode == 0) errorCode = kErrCantLaunchViewer;
    status = kRequestFailed;
    if (!deleteFile) resultFile.clear();  // the file is the sender's: it stays
    TTesselViewer *shower = viewer;
    TTesselFormApp *app = TheApp();
    if (!shower && app) shower = app->Panel();
    if (shower) shower->ShowRequestError(display.c_str(), errorCode, 0);
    return 0;
}

// Writes the bytes to a temporary file and delivers that. It takes over bytes and frees them with
// cp_free whether or not the save worked, so the caller must not use them afterwards.
int TRequest::DisplayData(TRequest &request, TTesselViewer *viewer, const char *suffix, const char *mime,
                          const char *text, void *bytes, int32_t length) {
    TTesselFormApp *app = TheApp();
    request.viewer = viewer;
    request.stage = 0;
    request.status = kRequestDone;
    request.errorCode = 0;
    request.display = text && *text ? text : LoadProgramText(PWS_MSG_TA_DISPLAY_DATA);
    request.mime = mime ? mime : "";
    request.type = TUMIMEConvertMIME2Gopher(request.mime.c_str(), nullptr, 0);
    request.ParseMimeType();
    std::string file = app ? app->CreateTempFileForMimeType(suffix, mime) : std::string();
    int32_t written = 0;
    const int16_t saved = file.empty() ? -1 : TUSaveFile(file.c_str(), bytes, length, &written);
    cp_free(bytes);
    if (saved != 0) {
        // Save results -3 and -2 mean closing and writing failed; anything else, including the -1
        // used when no file name could be made, is reported as an open failure.
        request.errorCode = saved == -3 ? kErrCantClose : saved == -2 ? kErrCantWrite : kErrCantOpenFile;
        request.status = kRequestFailed;
        if (!file.empty()) DeleteOwnTempFile(file);
    } else {
        // DeliverFile overwrites display with the file name, so the caller's text is kept aside
        // and put back.
        const std::string display = request.display;
        request.DeliverFile(file.c_str(), request.mime.c_str(), 1);
        request.display = display;
        // Status decides here, because DeliverFile returns 0 in either case.
        if (request.status == kRequestDone || request.status == kRequestCancelled) return 0;
        return -1;
    }
    TTesselViewer *shower = viewer;
    if (!shower && app) shower = app->Panel();
    if (shower) shower->ShowRequestError(request.display.c_str(), request.errorCode, 0);
    return -1;
}

// Only marks the request: its files and queue entries stay until Clear. The finished stage keeps
// CheckTimeouts away, and the non-zero status keeps Tick from starting it.
void TRequest::Cancel() {
    status = kRequestCancelled;
    stage = kStageFinished;
}

void TRequest::Clear() {
    // The files have to go before their names are cleared below. A file that was handed over has
    // an empty name by now and is left alone.
    if (!resultFile.empty()) DeleteOwnTempFile(resultFile);
    if (!errorFile.empty() && deleteErrorFile) DeleteOwnTempFile(errorFile);
    display.clear();
    selector.clear();
    host.clear();
    mime.clear();
    dataFile.clear();
    spare1.clear();
    spare2.clear();
    resultFile.clear();
    errorFile.clear();
    dataMime.clear();
    type = '3';
    actionCode = kActionNew;
    port = 0;
    hostKind = 0;
    typed = secure = selfDefined = nothing = false;
    deleteErrorFile = false;
    // A step still queued would otherwise leave Tick with a pointer to a request that is gone,
    // since the destructor relies on this call.
    if (TTCPIPActionList *actions = ActionList()) actions->Remove(this);
    cleared = true;
}

// ---- the list ----

TRequest &EmptyRequest() {
    // Allocated once and not deleted, so the reference stays valid while static objects are
    // destroyed at exit. All callers share this one object, so a change made through it would show
    // everywhere.
    static TRequest *empty = [] {
        auto *r = new TRequest();
        r->Set('3', "An undefined error condition has occurred.", "", nullptr, -1, nullptr);
        return r;
    }();
    return *empty;
}

TRequestList::TRequestList() { EmptyRequest(); }

TRequestList::~TRequestList() { Clear(); }

int TRequestList::Add(const TRequest &request) {
    TRequest *copy = nullptr;
    try {
        copy = new TRequest(request);
        nodes_.push_back(copy);
        assert(nodes_.back() != nullptr && nodes_.back() != &request);
    } catch (...) {
        // If the copy was made but could not be linked in, it is freed here; if making it failed,
        // the pointer is still null and delete does nothing.
        delete copy;
        if (TTesselFormApp *app = TheApp())
            app->ShowMessage(nullptr, LoadProgramText(PWS_MSG_TA_OUT_OF_MEMORY).c_str(), 0, 0, 0, nullptr);
        return 0;
    }
    return 1;
}

// Walks the list from the front, so the cost grows with the index. The pointer stays good until
// that request is removed.
TRequest *TRequestList::At(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    auto it = nodes_.begin();
    std::advance(it, index);
    assert(*it != nullptr);
    return *it;
}

TRequest &TRequestList::Get(int index) {
    TRequest *r = At(index);
    return r ? *r : EmptyRequest();
}

int TRequestList::IndexOf(const TRequest *request) const {
    int i = 0;
    for (const TRequest *r : nodes_) {
        if (r == request) return i;
        ++i;
    }
    return -1;
}

// Answers the first match; asking for key 0 would find the first request that has no key.
int TRequestList::IndexOfKey(int32_t key) const {
    int i = 0;
    for (const TRequest *r : nodes_) {
        if (r->key == key) return i;
        ++i;
    }
    return -1;
}

void TRequestList::Remove(int index) {
    if (index < 0 || index >= Count()) return;
    auto it = nodes_.begin();
    std::advance(it, index);
    TRequest *r = *it;
    assert(r != nullptr && r != &EmptyRequest());
    // Unlinked before it is deleted, so the list holds no dead pointer while the destructor runs.
    // Later requests move down by one index.
    nodes_.erase(it);
    delete r;  // clears it: a result file nobody took over goes
}

void TRequestList::Clear() {
    while (!nodes_.empty()) Remove(0);
}

int TRequestList::SetDataFile(const char *file) {
    TakeDataFile(-1);
    for (TRequest *r : nodes_) r->dataFile = file ? file : "";
    return 1;
}

// Only the names are dropped; no file on disk is touched. With names "", "a", "b" and n = 2 it
// returns "a", and the third request keeps "b".
std::string TRequestList::TakeDataFile(int n) {
    std::string first;
    int i = 0;
    for (TRequest *r : nodes_) {
        if (n >= 0 && i >= n) break;
        if (first.empty()) first = r->dataFile;
        r->dataFile.clear();
        ++i;
    }
    return first;
}

// Anything not addressed to an application counts, including a request with an empty host.
int TRequestList::HasServerRequest() const {
    for (const TRequest *r : nodes_)
        if (!starts_with(r->host, "application:")) return 1;
    return 0;
}

int TRequestList::SubmitAll(TTesselViewer *viewer, int *countOut, int32_t submission) {
    int count = 0;
    if (countOut) *countOut = 0;
    TTesselFormApp *app = TheApp();
    if (!viewer && app) viewer = app->Panel();
    if (!viewer) return -1;
    // Having no running program counts as disabled. The test precedes the loop, so one server
    // request holds back the whole list and nothing is submitted in part.
    const bool disabled = !app || app->Preferences().directNetworkDisabled;
    if (disabled && HasServerRequest()) {
        viewer->ShowRequestError(nullptr, kErrNetworkDisabled, 0);
        return -1;
    }
    bool refused = false;
    for (TRequest *r : nodes_) {
        // A selector beginning with '#' is passed over and counts neither as submitted nor as
        // refused.
        if (!r->selector.empty() && r->selector[0] == '#') continue;
        r->submission = submission;
        if (viewer->SubmitRequest(*r) >= 0)
            ++count;
        else
            refused = true;
    }
    // The count is given even when some were refused: of three requests, one starting with '#' and
    // one refused, it is 1 and the return value is -1.
    if (countOut) *countOut = count;
    if (refused) {
        viewer->ShowRequestError(nullptr, kErrPostFailed, 0);
        return -1;
    }
    return 1;
}

void TRequestList::CheckTimeouts() {
    TTesselFormApp *app = TheApp();
    const int64_t now = now_seconds();
    for (TRequest *r : nodes_) {
        // Failing a request sets both its error code and stage 10, so each time-out is reported
        // once.
        if (r->errorCode != 0 || r->stage < 2 || r->stage > 7) continue;
        const int32_t limit = app ? (r->key ? app->Preferences().timeoutWithKey : app->Preferences().timeoutWithoutKey)
                                  : (r->key ? 300 : 180);
        if (limit == 0) continue;
        // The limit itself is still in time: started at 1000 with a limit of 180, a request
        // survives at 1180 and fails at 1181. A limit of 0 switches the check off.
        if (now - r->startTime > limit) {
            r->errorCode = kErrTimeout;
            r->status = kRequestFailed;
            r->stage = kStageFinished;
            // The status is already failed, so Tick will not start the request but post its step
            // to the panel.
            if (TTCPIPActionList *actions = ActionList()) actions->Add(r, 0);
        }
    }
}

// ---- the action queue ----

void TTCPIPActionList::Add(TRequest *request, int tag) {
    // The same request may wait twice under different tags, but not twice under one.
    for (const Node &n : nodes_)
        if (n.request == request && n.tag == tag) return;
    nodes_.push_back(Node{request, tag});
}

void TTCPIPActionList::Remove(TRequest *request) {
    nodes_.remove_if([&](const Node &n) { return n.request == request; });
}

void TTCPIPActionList::Tick() {
    ++ticks_;
    // With interval_ at 1, the first tick returns here and the second goes on and resets the
    // count.
    if (ticks_ <= interval_) return;
    ticks_ = 0;
    TTesselFormApp *app = TheApp();
    if (!nodes_.empty()) {
        // Copied and unlinked before any work, because the request may be removed from this queue
        // while its step runs.
        Node node = nodes_.front();
        nodes_.pop_front();
        TRequest *r = node.request;
        if (r->status == 0) {
            r->Start();
            if (r->status == kRequestFailed) r->stage = kStageFinished;
        }
        // A request still under way is not posted; it has left the queue and comes back only
        // through another Add.
        if (r->status != 0 && app && app->Panel()) app->Panel()->PostRequestStep(r);
        return;
    }
    // With no step queued and no request in the panel, leftover busy and wait cursors are undone,
    // at most one of each per run.
    if (app && app->Panel() && app->Panel()->Requests().Count() == 0) {
        TClientCursor &cursor = app->Cursor();
        if (cursor.BusyCount() > 0) cursor.PopBusy();
        if (cursor.WaitCount() > 0) cursor.PopWait();
    }
}

}  // namespace tessform
