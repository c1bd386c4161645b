/*
 * ta_request.h - the viewer's record of one piece of work another program does for
 * it (TRequest), the control panel's list of them (TRequestList), and the queue of
 * request steps the idle work runs (TTCPIPActionList).
 *
 * A request goes to a client program named by an "application:" address as an event
 * of type 3; its reply (type 4), pings and time-out move it on; a result form is
 * opened, other data goes back to the client program for display (type 5).  The
 * viewer does no network transfer of its own.
 *
 * The list owns its requests: each is a copy Add made, never a null and never the
 * process-wide empty request, and goes when it is removed.
 */
#ifndef TA_REQUEST_H
#define TA_REQUEST_H

#include <cstdint>
#include <list>
#include <string>

struct TECEventRecord;

namespace tessform {

class TTesselViewer;
class TFormObject;

/* Status values. */
constexpr int32_t kRequestUnderWay = 0;
constexpr int32_t kRequestDone = 1;
constexpr int32_t kRequestFailed = -1;
constexpr int32_t kRequestCancelled = -2;

/* Error codes the request texts are numbered by (7410 + code). */
constexpr int32_t kErrCancelled = 1;
constexpr int32_t kErrPlaceholder = 2;
constexpr int32_t kErrCantOpenFile = 3;
constexpr int32_t kErrCantWrite = 5;
constexpr int32_t kErrCantClose = 6;
constexpr int32_t kErrCantLaunchViewer = 8;
constexpr int32_t kErrPostFailed = 10;
constexpr int32_t kErrEmptyObject = 12;
constexpr int32_t kErrNetworkDisabled = 14;
constexpr int32_t kErrTimeout = 10060;
constexpr int32_t kStageFinished = 10;

/* Action codes (only the copy check reads them). */
constexpr int32_t kActionNew = 16427;
constexpr int32_t kActionFromUrl = 16437;

/* The next request key: never 0 (after -1 comes 1). */
int32_t NewRequestKey();
/* Sets the counter (tests). */
void SetNextRequestKey(int32_t value);

class TRequest {
public:
    TRequest();
    TRequest(const TRequest &other);  // the copy of TRequestList::Add (see there)
    TRequest &operator=(const TRequest &) = delete;
    virtual ~TRequest();

    /* 1, or 0 when memory runs out. */
    int Set(char type, const char *display, const char *selector, const char *host, int32_t port,
            const char *mime);
    int SetFromUrl(const char *url);
    void ParseMimeType();
    /* Starts a new request: 0, or the status SendToClient left. */
    int Start();
    void SendToClient();
    /* Applies a reply (event type 4). */
    void ApplyStatus(const TECEventRecord &event);
    /* Delivers a good result: 1, -1 or -2. */
    int Deliver(int deleteResult);
    int OpenResultForm(int deleteResult);
    int DeliverFile(const char *file, const char *mime, int deleteFile);
    static int DisplayData(TRequest &request, TTesselViewer *viewer, const char *suffix, const char *mime,
                           const char *text, void *bytes, int32_t length);
    void Cancel();
    void Clear();

    // ---- fields, in the order of the record ----
    char type = '3';
    std::string display;
    std::string selector;
    std::string host;
    int32_t port = 0;
    std::string mime;
    int32_t hostKind = 0;
    int32_t actionCode = kActionNew;
    std::string dataFile;
    std::string spare1, spare2;
    bool cleared = false;
    bool typed = false;
    bool secure = false;
    bool selfDefined = false;
    bool nothing = false;
    TTesselViewer *viewer = nullptr;
    int32_t viewerSerial = 0;
    std::string resultFile;
    int32_t stage = 0;
    int32_t status = 0;
    int32_t errorCode = 0;
    std::string errorFile;
    bool deleteErrorFile = false;
    int32_t startTime = 0;
    int32_t key = 0;
    void *reservedLink = nullptr;
    int32_t flag = 0;
    int32_t submission = 0;
    TFormObject *item = nullptr;
    /* The MIME type of the data file, as the submitting item wrote it. */
    std::string dataMime;

    /* The client program's identifier: what follows the ':' of the host. */
    std::string ClientIdentifier() const;
};

class TRequestList {
public:
    TRequestList();
    ~TRequestList();
    TRequestList(const TRequestList &) = delete;
    TRequestList &operator=(const TRequestList &) = delete;

    /* Appends a checked copy: 1, or 0 ("Out of memory" shown). */
    int Add(const TRequest &request);
    TRequest *At(int index);
    /* The request at index, or the process-wide empty request. */
    TRequest &Get(int index);
    int IndexOf(const TRequest *request) const;
    int IndexOfKey(int32_t key) const;
    /* Removes (and clears) the request at index. */
    void Remove(int index);
    void Clear();
    int Count() const { return int(nodes_.size()); }
    int SetDataFile(const char *file);
    /* Frees the data files of the first n requests (all for n < 0); the first
     * non-empty one. */
    std::string TakeDataFile(int n);
    int HasServerRequest() const;
    /* Submits every request through viewer (none: the control panel): 1, or -1. */
    int SubmitAll(TTesselViewer *viewer, int *countOut, int32_t submission);
    /* Fails requests past their time-out (error 10060) and queues their step. */
    void CheckTimeouts();

private:
    std::list<TRequest *> nodes_;
};

/* The empty request answered for an index out of range. */
TRequest &EmptyRequest();

/* The queue of request steps the idle work runs, one every second tick. */
class TTCPIPActionList {
public:
    void Add(TRequest *request, int tag);
    void Remove(TRequest *request);
    void Tick();
    int Count() const { return int(nodes_.size()); }

private:
    struct Node {
        TRequest *request;
        int tag;
    };
    int ticks_ = 0;
    int interval_ = 1;
    std::list<Node> nodes_;
};

/* The process's action queue (none before start-up). */
TTCPIPActionList *ActionList();
void SetActionList(TTCPIPActionList *list);

}  // namespace tessform

#endif
