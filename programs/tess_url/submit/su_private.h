/*
 * su_private.h - the submission module of tess_url: it posts a form to the address
 * a request names and hands the answer back (a form as the reply, anything else to
 * the web browser), shows the running requests in a status window, and asks for a
 * user name and password when a server wants them.
 *
 * The module's user-facing services (the status window's view, the password
 * prompt, the browser) sit behind small interfaces: the program supplies the wx
 * ones and the real browser, tests supply scripted doubles (su_make_services).
 */
#ifndef SU_PRIVATE_H
#define SU_PRIVATE_H

#include <string.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "submit/su_hooks.h"
#include "pw_net.h"
#include "tess_url/tm_framework.h"

/* ---- Services ---------------------------------------------------------------- */

/* The password prompt: a modal dialog in the program, a script in tests. */
class SUCredentialPrompt {
public:
    virtual ~SUCredentialPrompt() = default;
    /* Shows the prompt (empty: the dialog's own first line) with the fields filled
     * from user and password; true for OK with the fields as entered, false for Cancel. */
    virtual bool ask(const std::string &prompt, std::string *user, std::string *password) = 0;
    /* True when the user agrees to send a password readable on the way to host. */
    virtual bool consent_plain_text(const std::string &host) = 0;
};

/* The web browser as the module sees it: it shows an address or a file. */
class SUBrowserBridge {
public:
    virtual ~SUBrowserBridge() = default;
    /* The browser's service name ("generic" for a browser that is no known brand). */
    virtual std::string service() = 0;
    /* Shows an http(s) or file address; 0, or an error number. */
    virtual int show(const std::string &url) = 0;
    /* Tells the user something (a message window, or standard error). */
    virtual void tell(const std::string &text) = 0;
    /* The program show() starts, to name it when it cannot be started ("" for none). */
    virtual std::string program() { return std::string(); }
    /* Looks after what show() started (on the main thread, from the idle pass); what
     * the user should hear of goes to tell. */
    virtual void poll(const std::function<void(const std::string &)> &tell) { (void)tell; }
    /* True while a program show() started still runs and the program's end should wait
     * for it to be seen to (within a bound of the bridge's). */
    virtual bool opening() { return false; }
};

/* The status window's view: it shows what the model decided. */
struct SURect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
class SUStatusView {
public:
    virtual ~SUStatusView() = default;
    virtual bool minimised() = 0;
    /* Shows the window normally (restore) or minimised, without activating it. */
    virtual void restore() = 0;
    virtual void minimise() = 0;
    virtual SURect frame() = 0;
    virtual SURect desktop() = 0;
    virtual void place(const SURect &frame) = 0;
    /* Repaints the rows (below the banner) or the whole window. */
    virtual void repaint(bool rowsOnly, bool erase) = 0;
    virtual void to_foreground() = 0;
};

/* How wide a text runs: the number of lines it needs wrapped at width pixels. */
class SUTextMeasure {
public:
    virtual ~SUTextMeasure() = default;
    virtual int32_t lines(const std::string &text, int32_t width) = 0;
};

struct SUServices {
    SUCredentialPrompt *prompt = nullptr;
    SUBrowserBridge *browser = nullptr;
    SUStatusView *view = nullptr;        // NULL: no window system
    SUTextMeasure *measure = nullptr;    // NULL: no window system
    /* Called from the module's idle step: lets the window system run (may be NULL). */
    void (*pump)() = nullptr;
    /* Frees the services (called once, at the module's end). */
    void (*release)(SUServices *services) = nullptr;
};

/* Supplied by the program (wx services and the real browser) or by a test. */
SUServices *su_make_services(TMInitRecord *init);

/* The real browser bridge: shows through xdg-open (argument vector, no shell). */
SUBrowserBridge *su_new_system_browser();

/* ---- Status window model ------------------------------------------------------ */

struct SUStatusEntry {
    std::string text;
    int16_t sending = -2;
    int16_t receiving = -2;
    int16_t third = -2;
    TMInstanceRecord *instance = nullptr;
};

/* The rows and the window's timers and size; all under one lock, because a worker
 * thread of another transport may change an entry while the main thread paints. */
class SUStatusModel {
public:
    static constexpr int32_t kRowHeight = 45;
    static constexpr int32_t kMinWidth = 500;
    static constexpr int32_t kBarLeft = 15;
    static constexpr int32_t kBarWidth = 200;
    static constexpr int32_t kTextLeft = 231;

    std::recursive_mutex lock;
    std::vector<SUStatusEntry *> entries;
    SUStatusView *view = nullptr;
    SUTextMeasure *measure = nullptr;
    uint32_t displaySeconds = 12;
    bool displayTimer = false;
    uint32_t displayDue = 0;     // framework clock (seconds)
    bool restored = false;       // the display timer restored a minimised window
    bool repaintTimer = false;
    int32_t bannerHeight = 100;  // until the first paint measures it
    bool sizeFixed = true;
    int32_t phase = 1;           // animation phase, 1 to 16
    // The window is touched on the thread that made the model (the main thread)
    // alone; a change from another thread leaves its repaint here for flush().
    std::thread::id owner = std::this_thread::get_id();
    bool repaintDue = false, repaintWhole = false, eraseDue = false;

    ~SUStatusModel();
    /* Repaints what changes from other threads left due; on the owner's thread. */
    void flush();
    /* A new entry for instance, or the instance's entry reset. */
    SUStatusEntry *create(TMInstanceRecord *instance, SUStatusEntry *existing);
    /* Progress other than -1 is stored clamped to 0..10000; a changed text replaces. */
    void change(SUStatusEntry *entry, const char *text, int32_t receiving, int32_t sending, int32_t third);
    /* Removes and frees entry; stopping: the program is closing (the window stays). */
    void remove(SUStatusEntry *entry, bool stopping);
    /* The display timer: due when the window was minimised for the display time. */
    void tick(uint32_t now);
    /* The window's frame for the entries (grow: never shorter than now). */
    SURect fit(bool grow);
    void adjust(bool grow);
    /* What the bar of entry shows: the sending progress until it is complete, then
     * the receiving one (0..10000; 0 or less is drawn as stripes). */
    static int32_t bar_value(const SUStatusEntry &entry);
    static int32_t bar_pixels(int32_t value) { return value <= 0 ? 0 : value * kBarWidth / 10000; }
    /* The text as drawn in width pixels within two lines: cut with "..." when it does
     * not fit; empty when it would have to be shorter than five characters. */
    std::string fit_text(const std::string &text, int32_t width);
};

/* ---- Module data -------------------------------------------------------------- */

struct TesselURLInstanceData;
class SUNetObserver;

/* The socket road's record of one request. */
struct TesselURLWWWStatusRec {
    std::string pendingMailURL;
    int16_t terminationMark = -1;
    int16_t terminationStatus = 1;
    std::string uploadPath;
    int16_t answerExpected = -1;
    std::string answerPath;
    std::string answerType;
    std::vector<pw::net::Error> errors;
    bool hasErrorList = false;
    int16_t terminations = 0;
    pw::net::Request *post = nullptr;
    int32_t lastPhase = 0;
    MLSmtpSession *smtp = nullptr;  // a mail's SMTP session instead of post
    uint32_t deadline = 0;          // TMNow() past which the request is stopped whatever it does
};

typedef void (*SUReleaseFunction)(TMInstanceRecord *instance, int16_t reason, void *record);

struct TesselURLInstanceData {
    char *selector = nullptr;  // cp_malloc'ed
    int16_t flag = -1;
    std::string url;           // the request URL (or the display file's URL)
    SUStatusEntry *status = nullptr;
    int32_t inputSize = 0;
    void *record = nullptr;    // the transport record
    SUReleaseFunction release = nullptr;
    int16_t recordKind = 0;    // which transport the record belongs to
};

/* The transport kinds of an instance's record. */
enum : int16_t { SU_RECORD_NONE = 0, SU_RECORD_WWW = 1 };

/* The last entries of the password dialog and where they were given: the next dialog
 * for the same place starts with them.  The password is wiped when they go. */
struct SULastEntries {
    std::mutex lock;
    std::string host, realm, user, password;
    ~SULastEntries() { explicit_bzero(&password[0], password.size()); }
};

/* The SMTP server and the return address the mail form's preferences gave last;
 * mail threads read them, so they change and are read whole under the lock. */
struct SUSmtpSettings {
    std::mutex lock;
    std::string host, mailer;
};

struct TesselURLModuleData {
    int16_t queueQuestion = -1;  // 0: the question whether to send the queued submissions is open
    std::vector<TMInstanceRecord *> waiting;
    int32_t pollCallbackId = 0;
    int32_t repaintCallbackId = 0;
    SUStatusModel status;
    pw::net::Engine net;
    SUServices *services = nullptr;
    std::string browserService;
    int32_t browserPid = 0;  // the browser's process (0: none known)
    SULastEntries lastEntries;
    // The copies of answers handed to the browser, oldest first.  A browser reads its
    // copy soon after it is handed over; the newest few stay for the slow ones.
    std::deque<std::string> shownAnswers;
    SUSmtpSettings smtp;
};

/* Limits of the preferences form when it does not set them: the largest answer kept
 * (as for CGI bodies), the time one request may take in all however often its
 * server moves a byte, and how many answers shown in the browser stay on disk. */
constexpr int64_t kDefaultAnswerLimit = 64LL * 1024 * 1024;
constexpr uint32_t kDefaultRequestSeconds = 30 * 60;
constexpr int32_t kDefaultAnswersKept = 8;
/* The most the folder of received files holds in all: four of the largest answers. */
constexpr int64_t kDefaultReceivedBytes = 4 * kDefaultAnswerLimit;
/* How long a browser may be silent: a remote-controlled one between its reports, and a
 * program started to show a page before the module's idle end stops waiting for it. */
constexpr int32_t kBrowserSilenceSeconds = 120;

/* Process-wide settings from the preferences form. */
struct SUSettings {
    uint32_t displaySeconds = 12;
    int16_t overrideNetscape = -1;  // 0: overridden
    int16_t overrideExplorer = -1;
    std::string browserPath;  // BROWSER_PATH_FIELD: the browser program the user chose
    int64_t maxAnswerBytes = kDefaultAnswerLimit;     // ANSWER_SIZE_LIMIT
    uint32_t requestSeconds = kDefaultRequestSeconds;  // REQUEST_TIME_LIMIT
    int32_t answersKept = kDefaultAnswersKept;         // BROWSER_ANSWERS_KEPT
    int64_t receivedBytes = kDefaultReceivedBytes;     // RECEIVED_FILES_LIMIT
};
extern SUSettings su_settings;

/* The module's init record (set by TMInit, cleared at the module's end). */
extern TMInitRecord *su_init;

/* ---- Operations --------------------------------------------------------------- */

int16_t TesselURLMain(TMInstanceRecord *instance, PWSObject *input, const char *inputType, PWSObject *output,
                      char **outputType);
int16_t TesselURLRunInstance(TMInstanceRecord *instance, PWSObject *input, const char *inputType,
                             PWSObject *output, char **outputType);
int16_t TesselURLDisplayProc(TMInstanceRecord *instance, PWSObject *input, const char *inputType,
                             PWSObject *output, char **outputType);
int16_t TesselURLInstanceShutdownProc(TMInstanceRecord *instance, int16_t reason);
void TesselURLShutdownProc(TMInitRecord *init, int16_t status);
int16_t TesselURLTimeoutProc(TMInitRecord *init);
int16_t TesselURLRequestedShutdownProc(TMInstanceRecord *instance);
int16_t TesselURLConvertToURL(char **path);
int16_t TesselURLGetPathToConfig(char **path, int16_t *missing);

int16_t TesselURLCreateNewStatus(TMInstanceRecord *instance, TesselURLInstanceData *data);
int16_t TesselURLChangeStatus(TMInitRecord *init, SUStatusEntry *entry, const char *text, int32_t receiving,
                              int32_t sending, int32_t third);

/* Asks for a user name and password for host (prompt: the realm).  The dialog starts
 * filled only when the last entries were for the same host and realm.  *user and
 * *password are the caller's copies (zero and cp_free them); *status 0 for OK. */
int16_t TesselURLGetUserAndPassword(const char *prompt, const char *host, char **user, char **password,
                                    int16_t *status);
/* The network layer's question for credentials: true with both filled. */
bool TesselURLGetAuth(const std::string &realm, bool plainText, const std::string &host, std::string *user,
                      std::string *password);

int16_t TesselURLPerformNetwork(TMInstanceRecord *instance, const char *url, PWSObject *input,
                                const char *inputType, int16_t first);
void TesselURLPollSockets(int32_t id, uintptr_t, uintptr_t, void *);
/* The descriptors the program's loop waits on for the network (see TMSetWaitSources). */
int TesselURLWaitSources(struct pollfd *fds, int capacity, int *timeoutMs);

/* The mail road (mail/): the mail form, SMTP, the mail program and the off-line
 * queue; su_hooks.h has the queue's entry points. */
int16_t TesselURLMailTo(TMInstanceRecord *instance, const char *url, PWSObject *input, const char *inputType,
                        PWSObject *output, char **outputType, int16_t offline);
int16_t TesselURLSendURLRequest(TMInstanceRecord *instance, const char *url, int16_t first);
/* Shows an answer file in the browser when its type is one a browser shows safely;
 * any other is kept and the user told where. */
int16_t TesselURLSendFile(TMInstanceRecord *instance, const std::string &path, const std::string &type);

/* The program that opens addresses and files when the preferences name no browser
 * (empty: /usr/bin/xdg-open); run with the address as its one argument, never
 * through a shell.  Set by tests. */
void su_set_open_program(const std::string &path);
std::string su_open_program();

/* Removes the oldest copies of answers handed to the browser until at most kept
 * remain (0 at the program's end: all of them). */
void su_forget_shown_answers(int32_t kept);

/* Helpers. */
/* True when text begins with prefix, case ignored. */
bool su_begins(const char *text, const char *prefix);
/* A selector or URL a request may carry: bounded, no control characters. */
bool su_selector_ok(const char *selector);
int16_t su_set_output_type(char **slot, const char *type, uint32_t id);
TesselURLModuleData *su_module();
/* The instance's socket-road record, made when missing (another kind is released
 * first); NULL after a report under id. */
TesselURLWWWStatusRec *su_www_record(TMInstanceRecord *instance, uint32_t id);
/* The user's data folder: $XDG_DATA_HOME/pagewise (else ~/.local/share/pagewise),
 * made private when create; "" when there is no home. */
std::string su_data_folder(bool create);
/* One setting of the preferences form: its value, empty when the item is absent. */
int16_t su_pref_value(PWSObject *form, const char *reference, std::string *value);
/* The preferences form (TesselURLGetPathToConfig's file) read afresh into *form, or
 * NULL when there is none; only the user's own regular file is read, never through a
 * link.  0, or -1 after a report under id.  The caller destroys the form. */
int16_t su_read_preferences(PWSObject **form, uint32_t id);

#endif
