/*
 * br_private.h - the submission module's web browser: which browser runs (asked by
 * the remote-control conversation), handing it an address or a file, the
 * "tessForm" service through which the browser reports back, and the two uploads
 * that go through a browser's own settings: the Internet library (for "IEXPLORE")
 * and the browser's network object (for "NETSCAPE").  Also the credentials the
 * user entered for a protected address, kept until the computer restarts.
 *
 * Without a remote-controlled browser the module uses the system's browser (the
 * bridge of su_private.h: xdg-open, or the program the preferences name), which
 * reports no brand, so forms are posted over the module's own network layer.
 */
#ifndef BR_PRIVATE_H
#define BR_PRIVATE_H

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <new>
#include <string>

#include "submit/su_private.h"

/* The kinds of transport record this part of the module makes (see TesselURLInstanceData). */
enum : int16_t { BR_RECORD_BROWSER = 20, BR_RECORD_WININET = 21, BR_RECORD_NETSCAPE = 22 };

/* ---- Browser remote control ---------------------------------------------------- */
/* (The entry points submit/ calls are in submit/su_hooks.h.) */

/* The browser request's record. */
struct TesselURLBrowserStatusRec {
    int32_t range = 0;
    int32_t window = 0;
    int32_t transaction = 0;
    int16_t errorFlag = 0;       // -1: the browser reported a failure or an alert
    std::string errorMessage;
    std::string showPath;        // a show request to repeat
    std::string showType;
    std::string openURL;         // the address this request has the browser open
    TMInstanceRecord *instance = nullptr;
    // A request that ends lets the browser go and leaves the queue.
    ~TesselURLBrowserStatusRec();
};


struct SUBrowserInfo {
    std::string service;  // empty: no remote-controlled browser
    pid_t pid = 0;
    int32_t major = 0, minor = 0;
    int32_t window = -1;
};
/* Which remote-controlled browser runs (none is not a failure); 0, or -1 after a report. */
int16_t TesselURLGetWWWBrowser(SUBrowserInfo *info, const std::string &pageURL);
int16_t TesselURLGetBrowserVersion(SUBrowserInfo *info);
/* The text with '+' as blank and %XX (upper-case digits) decoded; NULL after a report (cp_free). */
char *TesselURLConvertFromURLEncoding(const char *text);
/* An address the browser may be asked to open: http, https, or a file of the
 * program's own temporary folder. */
bool br_openable(const std::string &url);

/* ---- Stored credentials ----------------------------------------------------------- */

/* Remembers credentials for url with the browser (service, pid): the password sealed. */
int16_t TesselURLAddAuthEntry(const char *service, int32_t pid, const char *url, const char *user,
                              const char *password);
/* The credentials remembered for url, handed apart from the address (empty when none). */
int16_t TesselURLAdjustForAuth(const char *service, int32_t pid, const char *url, std::string *user,
                               std::string *password);
/* The page URL registered for the process that sent the request (*url NULL when none; cp_free). */
int16_t TesselURLGetURLForID(TMInstanceRecord *instance, char **url);

/* ---- Uploads through the browser's settings ----------------------------------- */

int16_t TesselURLExplorerWinINET(TMInstanceRecord *instance, PWSObject *input, int32_t size, const char *type,
                                 const char *service, int32_t pid, int16_t *handled);
int16_t TesselURLNetscapeOLEUpload(TMInstanceRecord *instance, PWSObject *input, int32_t size, const char *type,
                                   const char *service, int32_t pid, int16_t *handled);



/* The Internet library's functions are found by name through this; tests replace it
 * (NULL restores the library's own table).  Answers the one it replaced. */
typedef void *(*BRInternetResolver)(const char *name);
BRInternetResolver TesselURLSetInternetResolver(BRInternetResolver resolver);

/* Records the Internet library's last error in a worker's record (for tests: the
 * message a library error number turns into, 0 for none). */
uint32_t br_inet_message(uint32_t code);

/* ---- Shared helpers -------------------------------------------------------------- */

TesselURLInstanceData *br_data(TMInstanceRecord *instance);
/* The instance's record of kind, made (and one of another kind released) when needed;
 * the record's destructor is its release. */
template <typename T>
T *br_record(TMInstanceRecord *instance, int16_t kind, bool make) {
    TesselURLInstanceData *data = br_data(instance);
    if (!data) return nullptr;
    if (data->record && data->recordKind == kind) return static_cast<T *>(data->record);
    if (!make) return nullptr;
    if (data->record) {
        void *other = data->record;
        data->record = nullptr;
        if (data->release) data->release(instance, 0, other);
    }
    T *record = new (std::nothrow) T;
    if (!record) return nullptr;
    data->record = record;
    data->recordKind = kind;
    data->release = [](TMInstanceRecord *, int16_t, void *raw) { delete static_cast<T *>(raw); };
    return record;
}
/* Runs a question for credentials on the main thread and waits for its answer
 * (from a worker; on the main thread it is asked at once). */
bool br_ask_on_main_thread(const std::string &host, const std::string &realm, bool plainText, std::string *user,
                           std::string *password);
/* The questions' hand-over: set up at the module's start, ended (open ones answered
 * as cancelled) at its end, served from the main thread's pump. */
void br_questions_start();
void br_questions_stop();
void br_questions_serve();
/* Copies the answer file into the output pool (a form) and deletes it. */
int16_t br_return_answer(TMInstanceRecord *instance, std::string *answerPath, const std::string &answerType,
                         PWSObject *output, char **outputType, uint32_t id);
/* A temporary file for an answer of type: "frm" for forms, else the suffix bound to
 * the type, or "tmp"; empty after a report. */
std::string br_answer_file(const std::string &type, uint32_t id);

#endif
