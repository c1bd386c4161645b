/*
 * SUStart.cpp - the submission module's start and end, and the dispatch of each
 * request by its selector: the answers to the off-line queue question, the sending
 * of queued submissions, and every other request, which goes to the network, the
 * browser or mail.  Display requests from the viewer go to the browser.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <cstring>
#include <new>
#include <string>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_url_submit_names.h"
#include "submit/su_private.h"
#include "tess_err.h"
#include "tess_dp.h"
#include "tess_glbl.h"
#include "tu_file.h"
#include "tu_idle.h"
#include "tu_list.h"
#include "tu_misc.h"
#include "tu_platform.h"

// Ties the submission module to the program's loop and decides which way each request goes. TMInit
// sets the entry points and builds the module data that su_module() later finds through su_init;
// TesselURLShutdownProc takes both down again. TesselURLMain reads the preferences into
// su_settings, checks the selector, and then sends the off-line queue, holds the request until the
// queue question is answered, queues it, or runs it. TesselURLRunInstance does the network or mail
// work, called either directly or later as the trigger entry point of a held request. Between
// requests idle_step moves the sockets, the status window and the browser's openers forward.
extern const TGStaticRow tess_url_submit_strings[];
extern const int32_t tess_url_submit_string_count;

// Shared by the module's files and refilled by read_preferences, so a changed preference takes
// effect with a later request and not at once.
SUSettings su_settings;
// Set first in TMInit and cleared last in TesselURLShutdownProc; while it is null, su_module()
// answers null.
TMInitRecord *su_init = nullptr;

namespace {

constexpr uint32_t kErrorFormResource = 1063;
// TMInit creates the list under this number and TesselURLShutdownProc destroys it by the same one.
constexpr int32_t kWaitListId = 18637;
constexpr uint32_t kOptionValue = 0x4036;
constexpr uint32_t kScopeItem = 0x20000;
// In bytes, without the closing zero: a selector of exactly 8192 bytes still passes.
constexpr size_t kSelectorLimit = 8192;
// A preferences form is a few kilobytes; anything past this is not one.
constexpr off_t kLargestPreferences = 16 * 1024 * 1024;

// Suffix bindings of the network layer: answer files are named by them.
const char *const kSuffixTypes[][2] = {
    {"txt", "text/plain"}, {"htm", "text/html"}, {"rtf", "application/rtf"}, {"tex", "application/x-tex"},
    {"latex", "application/x-latex"}, {"dvi", "application/x-dvi"}, {"texi", "application/x-textinfo"},
    {"gif", "image/gif"}, {"jpg", "image/jpeg"}, {"tif", "image/tiff"}, {"ras", "image/x-cmu-raster"},
    {"xbm", "image/x-xbitmap"}, {"xpm", "image/x-xpixmap"}, {"xwd", "image/x-xwindowdump"},
    {"pnm", "image/x-portable-anymap"}, {"pbm", "image/x-portable-bitmap"}, {"pgm", "image/x-portable-graymap"},
    {"ppm", "image/x-portable-pixmap"}, {"rgb", "image/x-rgb"}, {"bmp", "image/x-MS-bmp"}, {"ief", "image/ief"},
    {"fif", "application/fractals"}, {"wrl", "x-world/x-vrml"}, {"js", "application/x-javascript"},
    {"tcl", "application/x-tcl"}, {"sh", "application/x-sh"}, {"csh", "application/x-csh"},
    {"ps", "application/postscript"}, {"bin", "application/octet-stream"}, {"cpio", "application/x-cpio"},
    {"gtar", "application/x-gtar"}, {"tar", "application/x-tar"}, {"shar", "application/x-shar"},
    {"avi", "video/x-msvideo"}, {"mov", "video/quicktime"}, {"mpg", "video/mpeg"}, {"wav", "audio/x-wav"},
    {"aif", "audio/x-aiff"}, {"au", "audio/basic"},
    // Content encodings.
    {"gz", "application/x-gzip"}, {"Z", "application/x-compress"}, {"zip", "application/x-zip-compressed"},
    {"sit", "application/x-stuffit"}, {"hqx", "application/mac-binhex40"},
    // The system's own types.
    {"frm", "application/zyr_form"}, {"hfm", "application/x-www-form-urlencoded"},
};

// Runs on every pass of the loop. The sockets are polled first and the module data is looked up
// only afterwards, so the null test covers the state the polling left behind.
void idle_step(int32_t id, uintptr_t a, uintptr_t b, void *user) {
    TesselURLPollSockets(id, a, b, user);
    TesselURLBrowserPump();
    TesselURLModuleData *data = su_module();
    if (!data) return;
    // The window does not come forward over the Internet library's password dialog.
    if (br_dialog_flag != 0) data->status.tick(TMNow());
    // Done even when tick was skipped.
    data->status.flush();
    if (data->services && data->services->browser) {
        SUBrowserBridge *browser = data->services->browser;
        // The bridge collects the openers that have ended and calls back with a text for each one
        // that failed; the same bridge then tells the user.
        browser->poll([browser](const std::string &text) { browser->tell(text); });
    }
    if (data->services && data->services->pump) data->services->pump();
}

// Reads the preferences form (when there is one) for this request.
int16_t read_preferences(bool *offline) {
    *offline = false;
    // Owned here once it is read: every way out after the null test below passes UFLDestroy.
    PWSObject *form = nullptr;
    if (su_read_preferences(&form, PWS_FN_TesselURLMain) != 0) return PWS_PASSED_UP(PWS_FN_TesselURLMain, -1);
    // The limits are set back before the form is looked at, so a user without a form gets the
    // defaults and not what an earlier request left.
    su_settings.maxAnswerBytes = kDefaultAnswerLimit;
    su_settings.requestSeconds = kDefaultRequestSeconds;
    su_settings.answersKept = kDefaultAnswersKept;
    su_settings.receivedBytes = kDefaultReceivedBytes;
    if (!form) return 0;
    std::string value;
    // From here each read runs only while status is 0. The first failure skips the rest, but
    // control still reaches UFLDestroy and the failure is returned at the end.
    int16_t status = su_pref_value(form, "*.OFF_LINE_CHECK", &value);
    if (status == 0) *offline = cp_stricmp(value.c_str(), "on") == 0;
    if (status == 0 && (status = su_pref_value(form, "*.URL_WINDOW_DISPLAY_TIME", &value)) == 0) {
        long seconds = std::strtol(value.c_str(), nullptr, 10);
        // Zero, a negative number or a word leaves the present display time alone; 100000 is cut
        // to one day, 86400.
        if (seconds > 0) su_settings.displaySeconds = uint32_t(std::min<long>(seconds, 86400L));
    }
    // Both overrides are 0 for "on" in any case of letters and -1 for everything else, a missing
    // item included.
    if (status == 0 && (status = su_pref_value(form, "*.OVERRIDE_NETSCAPE_SOCKETS_CHECK", &value)) == 0)
        su_settings.overrideNetscape = cp_stricmp(value.c_str(), "on") == 0 ? 0 : -1;
    if (status == 0 && (status = su_pref_value(form, "*.OVERRIDE_INTERNETEXPLORER_SOCKETS_CHECK", &value)) == 0)
        su_settings.overrideExplorer = cp_stricmp(value.c_str(), "on") == 0 ? 0 : -1;
    // An item missing from the form gives an empty path, and the system browser then falls back to
    // su_open_program().
    if (status == 0 && (status = su_pref_value(form, "*.BROWSER_PATH_FIELD", &value)) == 0) su_settings.browserPath = value;
    // The limits: a positive whole number, else the default.
    auto limit = [&](const char *reference, long long fallback, long long most, long long *out) {
        // After an earlier failure nothing is read and *out keeps the value it came with.
        if (status != 0 || (status = su_pref_value(form, reference, &value)) != 0) return;
        char *end = nullptr;
        // The whole text must be a number: "500" is taken, while "500k", "0", "-3" and an empty
        // text give the fallback. A number above the bound is cut to it, so 5000 answers kept
        // becomes 1000. Digits too many for a long long come back as its largest value and are cut
        // the same way.
        long long n = std::strtoll(value.c_str(), &end, 10);
        *out = !value.empty() && end && *end == '\0' && n > 0 ? std::min(n, most) : fallback;
    };
    // The settings differ in width, so they pass through long long variables that the one lambda
    // can write to.
    long long answerBytes = su_settings.maxAnswerBytes, seconds = su_settings.requestSeconds,
              kept = su_settings.answersKept, received = su_settings.receivedBytes;
    limit("*.ANSWER_SIZE_LIMIT", kDefaultAnswerLimit, INT64_MAX, &answerBytes);
    limit("*.REQUEST_TIME_LIMIT", kDefaultRequestSeconds, 7 * 86400LL, &seconds);
    limit("*.BROWSER_ANSWERS_KEPT", kDefaultAnswersKept, 1000, &kept);
    limit("*.RECEIVED_FILES_LIMIT", kDefaultReceivedBytes, INT64_MAX, &received);
    su_settings.maxAnswerBytes = answerBytes;
    // The narrowing casts lose nothing: the seconds are at most 604800 and the answers kept at
    // most 1000.
    su_settings.requestSeconds = uint32_t(seconds);
    su_settings.answersKept = int32_t(kept);
    su_settings.receivedBytes = received;
    UFLDestroy(form);
    return status;
}

// Frees only the selector copy and the structure. The status entry and the record must have been
// let go before, as TesselURLInstanceShutdownProc does.
void free_instance_data(TesselURLInstanceData *data) {
    if (!data) return;
    cp_free(data->selector);
    delete data;
}

// The instance's data, made on first use with the selector copied in.
int16_t new_instance_data(TMInstanceRecord *instance, TesselURLInstanceData **out, uint32_t id) {
    *out = nullptr;
    TesselURLInstanceData *data = new (std::nothrow) TesselURLInstanceData;
    if (!data) return PWS_NO_MEMORY(id);
    // The selector is stored in the data before the instance gets it, so when the second call
    // fails the one clean-up frees both.
    if (TMGetRequestSelector(instance, &data->selector) != 0 || TMSetInstanceData(instance, data) != 0) {
        free_instance_data(data);
        return PWS_PASSED_UP(id, -1);
    }
    *out = data;
    return 0;
}

}  // namespace

// A missing item is no error: the result is 0 with an empty value, and the caller applies its own
// default. Only an item that is there but cannot be read gives a failure.
int16_t su_pref_value(PWSObject *form, const char *reference, std::string *value) {
    value->clear();
    // Compared after the lookup, so the error is cleared only when this lookup raised one; an
    // error that stood before it is left for whoever reports it.
    auto seed = TEGetErrorSeed();
    PWSObject *item = UFLDereference(form, reference, 0, kScopeItem);
    if (!item) {
        // A preferences form without the item has the setting's start value.
        if (TEGetErrorSeed() != seed) TEClearError(theGlobalSystem);
        return 0;
    }
    char *text = nullptr;
    if (UFLGetLiteralByRef(form, reference, kOptionValue, &text) != 0)
        return PWS_PASSED_UP(PWS_FN_TesselURLMain, -1);
    *value = text ? text : "";
    return 0;
}

// Null before TMInit has stored the data and again once shutdown has begun to take it down, so
// callers must test the result.
TesselURLModuleData *su_module() {
    if (!su_init) return nullptr;
    void *data = nullptr;
    TMGetModuleData(su_init, &data);
    return static_cast<TesselURLModuleData *>(data);
}

// Ignores the case of letters, so "MAILTO:x" begins with "mailto:". A null text begins with
// nothing, which lets callers pass a missing selector.
bool su_begins(const char *text, const char *prefix) {
    return text && cp_strnicmp(text, prefix, int32_t(std::strlen(prefix))) == 0;
}

// A null selector passes, as a request may come without one. Tabs, carriage returns and line feeds
// are refused, so a selector cannot break a header line in two.
bool su_selector_ok(const char *selector) {
    if (!selector) return true;
    size_t length = std::strlen(selector);
    if (length > kSelectorLimit) return false;
    // The cast matters where char is signed: without it bytes from 0x80 up would be negative,
    // count as below 0x20, and every UTF-8 address would be refused.
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(selector[i]) < 0x20 || selector[i] == 0x7f) return false;
    return true;
}

int16_t su_set_output_type(char **slot, const char *type, uint32_t id) {
    if (!slot) return PWS_BAD_ARGS(id);
    // Copied before the old value is freed: when memory runs out the slot keeps its old type, and
    // type may even point at the slot's own text.
    char *copy = cp_strdup(type);
    if (!copy) return PWS_NO_MEMORY(id);
    cp_free(*slot);
    *slot = copy;
    return 0;
}

int16_t TMInit(TMInitRecord *init) {
    su_init = init;
    TGRegisterStaticTable(theGlobalSystem, tess_url_submit_strings, tess_url_submit_string_count);
    // Each step runs only if the ones before it succeeded, and the one test after the chain
    // reports the first failure.
    int16_t status = TMSetProgramName(init, nullptr, TMModuleVersion());
    if (status == 0) status = TGRegisterGlobal(theGlobalSystem, TG_KEY_ERROR_FORM_RESOURCE, kErrorFormResource);
    if (status == 0) status = TMSetBasicEntryPoint(init, TesselURLMain);
    if (status == 0) status = TMSetRequestedShutdownEntryPoint(init, TesselURLRequestedShutdownProc);
    if (status == 0) status = TMSetGlobalShutdownEntryPoint(init, TesselURLInstanceShutdownProc);
    if (status == 0) status = TMSetAppShutdownEntryPoint(init, TesselURLShutdownProc);
    if (status == 0) status = TMSetGlobalDisplayEntryPoint(init, TesselURLDisplayProc);
    if (status == 0) status = TMSetIdleTimeoutEntryPoint(init, TesselURLTimeoutProc);
    if (status == 0) status = TMSetIdleTimeout(init, 15);
    if (status == 0) status = TMSetGlobalInstanceTimeout(init, 0);
    if (status != 0) return PWS_PASSED_UP(PWS_FN_TMInit, status);
    if (!TULCreate(kWaitListId, nullptr)) return PWS_PASSED_UP(PWS_FN_TMInit, -1);

    // Until TMSetModuleData takes it, this function owns the data, and each failure on the way
    // must delete it.
    TesselURLModuleData *data = new (std::nothrow) TesselURLModuleData;
    if (!data) return PWS_NO_MEMORY(PWS_FN_TMInit);
    if (!data->net.start("PWS_Viewer", "4.1")) {
        delete data;
        return PWS_FAIL_TEXT(PWS_FN_TMInit, TE_MSG_CALL_FAILED, "The network library could not be started.");
    }
    for (const auto &binding : kSuffixTypes) data->net.bind_suffix(binding[0], binding[1]);
    // Only a starting value; TesselURLMain copies the setting again at each request.
    data->status.displaySeconds = su_settings.displaySeconds;
    // The callback is registered before the module data is stored. idle_step copes with that,
    // because su_module() is still null for it.
    if (TURegisterCallback(TU_CALLBACK_IDLE, idle_step, &data->pollCallbackId, nullptr, TU_CALLBACK_EVERY_PASS) != 0) {
        delete data;
        return PWS_PASSED_UP(PWS_FN_TMInit, -1);
    }
    status = TMSetModuleData(init, data);
    if (status != 0) {
        // Must come before the delete: the callback's id is kept in the data, and the callback
        // would otherwise stay registered.
        TUDeRegisterCallback(data->pollCallbackId);
        delete data;
        return PWS_PASSED_UP(PWS_FN_TMInit, status);
    }
    // The loop also wakes when a socket of the network layer is ready.
    init->waitSources = TesselURLWaitSources;
    // The status window (minimised) and the other services of the program.
    data->services = su_make_services(init);
    // The data now belongs to the module, so the failures from here on do not delete it.
    if (!data->services) return PWS_FAIL(PWS_FN_TMInit, TE_MSG_CALL_FAILED);
    // Borrowed from the services; shutdown clears both pointers before it releases the services.
    data->status.view = data->services->view;
    data->status.measure = data->services->measure;
    // The browser's side: the service through which a browser reports back (once this run
    // serves the channel), and the questions a worker hands over.
    if (TesselURLBrowserStart(init) != 0) return PWS_PASSED_UP(PWS_FN_TMInit, -1);
    // The off-line queue's archive environment.
    status = ml_start(init);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TMInit, status);
}

// The caller frees *path with cp_free. A form that is not there is no failure: the result is 0,
// with *missing at -1 instead of 0. With HOME=/home/u and no XDG_CONFIG_HOME the path is
// /home/u/.config/pagewise/prefs/prefs.frm.
int16_t TesselURLGetPathToConfig(char **path, int16_t *missing) {
    if (!path || !missing) return PWS_BAD_ARGS(PWS_FN_TesselURLGetPathToConfig);
    *path = nullptr;
    *missing = -1;
    // Where the viewer keeps them: $XDG_CONFIG_HOME/pagewise/prefs/prefs.frm, else
    // ~/.config/pagewise/prefs/prefs.frm (a relative XDG_CONFIG_HOME counts as unset).
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string where;
    if (config && *config == '/') {
        where = config;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || *home != '/')
            return PWS_FAIL_TEXT(PWS_FN_TesselURLGetPathToConfig, TE_MSG_CALL_FAILED,
                                 "Neither XDG_CONFIG_HOME nor HOME names a folder for the preferences form.");
        where = std::string(home) + "/.config";
    }
    where += "/pagewise/prefs/prefs.frm";
    *path = cp_strdup(where.c_str());
    if (!*path) return PWS_NO_MEMORY(PWS_FN_TesselURLGetPathToConfig);
    // Whatever stands at the name counts as there (a link too): reading it decides.
    struct stat info;
    *missing = ::lstat(where.c_str(), &info) == 0 ? 0 : -1;
    return 0;
}

// Has three outcomes: 0 with a null form when there is none, 0 with a form the caller must give to
// UFLDestroy, and a failure when something stands at the name but cannot be used.
int16_t su_read_preferences(PWSObject **form, uint32_t id) {
    *form = nullptr;
    char *path = nullptr;
    int16_t missing = -1;
    if (TesselURLGetPathToConfig(&path, &missing) != 0) return PWS_PASSED_UP(id, -1);
    const std::string where = path;
    cp_free(path);
    if (missing != 0) return 0;
    // The user's own regular file only: never through a link, never blocking on a FIFO,
    // and read from the descriptor that was checked.
    int fd = ::open(where.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return 0;  // gone since it was looked for
    struct stat info;
    // The checks ask the open descriptor and not the name, so a file exchanged after the open
    // cannot pass in its place.
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
                    info.st_size > kLargestPreferences)) {
        ::close(fd);
        fd = -1;
        // fstat usually succeeded here and set no error, so a code is chosen for the report below.
        errno = EPERM;
    }
    if (fd < 0) {
        // O_NOFOLLOW makes open fail with ELOOP on a link. It is reported as EPERM, since "too
        // many links" would mislead the user.
        const int code = errno == ELOOP ? EPERM : errno;
        return PWS_REPORTF(TE_OSERROR, code, id, TE_MSG_NO_MESSAGE,
                           "The preferences form %s is not a regular file of yours, so it was not read: %s",
                           where.c_str(), std::strerror(code));
    }
    std::string bytes;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close may change errno.
            const int code = errno;
            ::close(fd);
            return PWS_REPORTF(TE_OSERROR, code, id, TE_MSG_NO_MESSAGE, "%s: %s", where.c_str(), std::strerror(code));
        }
        // The size is tested again because the file may have grown since fstat. The bound also
        // keeps the length within the int32_t that DPOpenMem is given.
        if (n == 0 || bytes.size() + size_t(n) > size_t(kLargestPreferences)) break;
        bytes.append(buffer, size_t(n));
    }
    ::close(fd);
    // The extra byte keeps the request above zero for an empty file.
    void *memory = cp_malloc(bytes.size() + 1);
    if (!memory) return PWS_NO_MEMORY(id);
    std::memcpy(memory, bytes.data(), bytes.size());
    // The pool is opened on this block, so the block is freed only after DPClose.
    PWSObject *pool = DPOpenMem(&memory, int32_t(bytes.size()), "rb");
    if (!pool) {
        cp_free(memory);
        return PWS_PASSED_UP(id, -1);
    }
    *form = UFLReadFormPool(pool, 0);
    DPClose(&pool);
    cp_free(memory);
    // Tested last, so the pool and its memory are released whether or not the form could be read.
    return *form ? 0 : PWS_PASSED_UP(id, -1);
}

// Works in place and keeps the length: "C:\a\b" becomes "C:/a/b". No scheme is put in front.
int16_t TesselURLConvertToURL(char **path) {
    if (!path || !*path) return PWS_BAD_ARGS(PWS_FN_TesselURLConvertToURL);
    for (char *c = *path; *c; ++c)
        if (*c == '\\') *c = '/';
    return 0;
}

// The order of the tests decides the way: answers to the queue question and archive sends come
// before the question can hold a request back, or the answer would itself wait for an answer.
int16_t TesselURLMain(TMInstanceRecord *instance, PWSObject *input, const char *inputType, PWSObject *output,
                      char **outputType) {
    if (!instance || !output || !outputType) return PWS_BAD_ARGS(PWS_FN_TesselURLMain);
    bool offline = false;
    if (read_preferences(&offline) != 0) return PWS_PASSED_UP(PWS_FN_TesselURLMain, -1);
    TesselURLModuleData *data = su_module();
    if (!data) return PWS_FAIL(PWS_FN_TesselURLMain, TE_MSG_CALL_FAILED);
    data->status.displaySeconds = su_settings.displaySeconds;
    char *selector = nullptr;
    if (TMGetRequestSelector(instance, &selector) != 0) return PWS_PASSED_UP(PWS_FN_TesselURLMain, -1);
    // Frees the selector on each of the many returns below. The pointer is therefore good only
    // inside this call, and TesselURLRunInstance works from the copy in the instance's data.
    struct Free {
        char *p;
        ~Free() { cp_free(p); }
    } hold{selector};
    // What arrives over the channel is bounded before it reaches a header or a command.
    if (!su_selector_ok(selector) || (inputType && !pw::net::header_value_ok(inputType, 256)))
        return PWS_FAIL_TEXT(PWS_FN_TesselURLMain, TE_MSG_INVALID_PARAMETERS,
                             "The request's address or data type is too long or holds control characters.");

    // These two must match exactly, case included, unlike the prefixes tested further down.
    bool yes = selector && std::strcmp(selector, "archive_question_answer_yes") == 0;
    bool no = selector && std::strcmp(selector, "archive_question_answer_no") == 0;
    if (yes || no) {
        // Only an open question is answered: a stale "yes" sends nothing.
        bool open = data->queueQuestion == 0;
        if (open) {
            // 0 means a question is open. It is closed before the held requests are triggered, and
            // either answer lets them go.
            data->queueQuestion = -1;
            // A slot is null when its request ended while it waited; see
            // TesselURLInstanceShutdownProc.
            for (TMInstanceRecord *&waiting : data->waiting) {
                if (waiting) TMTriggerInstance(waiting);
                waiting = nullptr;
            }
            data->waiting.clear();
        }
        // "No" leaves the forms in the queue. An answer with no open question gets the same empty
        // result.
        if (no || !open) return su_set_output_type(outputType, "application/zyr_nothing", PWS_FN_TesselURLMain);
        int16_t status = TesselURLSendArchiveDir(instance, output, outputType, nullptr);
        return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLMain, status);
    }
    if (su_begins(selector, "archive_send/")) {
        // 13 is the length of "archive_send/", so "archive_send/42" hands on "42".
        int16_t status = TesselURLSendArchiveDir(instance, output, outputType, selector + 13);
        return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLMain, status);
    }
    bool mail = su_begins(selector, "mailto:");
    if (data->queueQuestion != 0 && !mail && !offline && TesselURLIsQueueEmpty(su_init) != 0) {
        // Forms wait in the queue: the viewer asks whether they go now, and this
        // request waits for the answer.
        if (TesselURLAskUserForQueueStatus(instance) != 0) return PWS_PASSED_UP(PWS_FN_TesselURLMain, -1);
    }
    // Tested afresh, since asking may just have opened the question. One that was already open
    // holds this request back too, mail and off-line requests included.
    if (data->queueQuestion == 0) {
        try {
            // Only the pointer is kept, so an instance that ends must be taken out of this list.
            data->waiting.push_back(instance);
        } catch (...) {
            return PWS_NO_MEMORY(PWS_FN_TesselURLMain);
        }
        // TesselURLRunInstance sets this back to 0 when the held request is triggered.
        TMSetInstanceComplete(instance, -1);
        return TMSetTriggerEntryPoint(instance, TesselURLRunInstance);
    }
    // Only a request with data to send is queued; one without input runs now even when off-line is
    // on. Mail goes on as well, because the mail code is told of the off-line setting itself.
    if (offline && input && !mail && !(selector && std::strcmp(selector, "send_mail_message") == 0)) {
        int16_t status = TesselURLQueueNetworkRequest(instance, selector, input, inputType, output, outputType);
        return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLMain, status);
    }
    int16_t status = TesselURLRunInstance(instance, input, inputType, output, outputType);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLMain, status);
}

int16_t TesselURLRunInstance(TMInstanceRecord *instance, PWSObject *input, const char *inputType,
                             PWSObject *output, char **outputType) {
    if (!instance) return PWS_BAD_ARGS(PWS_FN_TesselURLRunInstance);
    TMSetInstanceComplete(instance, 0);
    TesselURLInstanceData *data = nullptr;
    // An instance that already has data keeps it, so no second selector copy is made.
    void *existing = nullptr;
    TMGetInstanceData(instance, &existing);
    if (existing) {
        data = static_cast<TesselURLInstanceData *>(existing);
    } else if (new_instance_data(instance, &data, PWS_FN_TesselURLRunInstance) != 0) {
        return -1;
    }
    // The network calls below are not given outputType, so this type stands for them; the mail
    // code receives it and can put another in its place.
    if (su_set_output_type(outputType, "application/zyr_nothing", PWS_FN_TesselURLRunInstance) != 0) return -1;
    const char *selector = data->selector;
    // "mailto:" in any case takes the mail road, as the dispatcher decides.
    bool mail = selector && (su_begins(selector, "mailto:") || std::strcmp(selector, "send_mail_message") == 0);
    int16_t status = 0;
    if (!mail) {
        if (!input)
            status = TesselURLSendURLRequest(instance, selector, -1);
        else
            status = TesselURLPerformNetwork(instance, selector, input, inputType, -1);
    } else {
        bool offline = false;
        // Read again because a triggered request arrives here without the off-line flag
        // TesselURLMain had.
        if (read_preferences(&offline) != 0) return PWS_PASSED_UP(PWS_FN_TesselURLRunInstance, -1);
        status = ml_run_mail(instance, selector, input, inputType, output, outputType, offline ? -1 : 0);
    }
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLRunInstance, status);
}

// Spools the viewer's data to a temporary file and leaves it to TesselURLSendFile to choose, by
// type, between the browser and the folder of received files.
int16_t TesselURLDisplayProc(TMInstanceRecord *instance, PWSObject *input, const char *inputType, PWSObject *,
                             char **) {
    if (!instance || !input) return PWS_BAD_ARGS(PWS_FN_TesselURLDisplayProc);
    TesselURLInstanceData *data = nullptr;
    if (new_instance_data(instance, &data, PWS_FN_TesselURLDisplayProc) != 0) return -1;
    // This type is not among those a browser is given, so data without a type is saved and not
    // opened.
    const char *type = inputType ? inputType : "application/octet-stream";
    if (!pw::net::header_value_ok(type, 256))
        return PWS_FAIL_TEXT(PWS_FN_TesselURLDisplayProc, TE_MSG_INVALID_PARAMETERS, "The data type is not valid.");
    // The browser's copy is named by its type (TesselURLSendFile), never by the sender's suffix.
    std::string path;
    {
        char *name = TUCreateTempFileWithSuffix(theGlobalSystem, "tmp");
        if (!name) return PWS_PASSED_UP(PWS_FN_TesselURLDisplayProc, -1);
        path = name;
        cp_free(name);
    }
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return PWS_REPORTF(TE_OSERROR, errno, PWS_FN_TesselURLDisplayProc, TE_MSG_NO_MESSAGE, "%s: %s",
                                 path.c_str(), std::strerror(errno));
    char buffer[32768];
    bool ok = true;
    // A failed write is only noted; the input is still read to its end.
    for (int32_t n; (n = DPRead(buffer, 1, sizeof buffer, input)) > 0;)
        if (std::fwrite(buffer, 1, size_t(n), out) != size_t(n)) ok = false;
    // Buffered bytes may reach the disk only here, so a full disk can show first at the close.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::remove(path.c_str());
        // EIO stands in for the cause, as errno may have changed since the write that failed.
        return PWS_REPORTF(TE_OSERROR, EIO, PWS_FN_TesselURLDisplayProc, TE_MSG_NO_MESSAGE, "%s", path.c_str());
    }
    int16_t status = TesselURLSendFile(instance, path, type);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLDisplayProc, status);
}

int16_t TesselURLTimeoutProc(TMInitRecord *init) {
    TesselURLModuleData *data = su_module();
    // The program stops only when no network request is running, and once the programs
    // it started to show answers have ended (or had their time): a failure of one is told
    // and its answer kept, which an ended program could do no more.
    SUBrowserBridge *browser = data && data->services ? data->services->browser : nullptr;
    // All three must be quiet: network requests, SMTP, and openers still within their time.
    // Without module data there is nothing to wait for, and the shutdown starts at once.
    if (!data || (data->net.idle() && ml_smtp_idle() && !(browser && browser->opening())))
        return TMStartModuleShutdown(init) == 0 ? 0 : PWS_PASSED_UP(PWS_FN_TesselURLTimeoutProc, -1);
    return 0;
}

int16_t TesselURLRequestedShutdownProc(TMInstanceRecord *) { return 0; }

// Takes the instance apart from the outside in: its data is detached, then the waiting list, the
// status window and the record let go of it, and the memory is freed last.
int16_t TesselURLInstanceShutdownProc(TMInstanceRecord *instance, int16_t reason) {
    if (!instance) return PWS_BAD_ARGS(PWS_FN_TesselURLInstanceShutdownProc);
    // Only puts the error on record; the clean-up goes on.
    if (reason == TMAppStopping) PWS_FAIL(PWS_FN_TesselURLInstanceShutdownProc, PWS_MSG_ABORTED_BY_CLOSE);
    TesselURLModuleData *module = su_module();
    void *raw = nullptr;
    TMGetInstanceData(instance, &raw);
    // Detached before anything is freed, so a later lookup on the instance cannot find freed data.
    TMSetInstanceData(instance, nullptr);
    TesselURLInstanceData *data = static_cast<TesselURLInstanceData *>(raw);
    // The slot is emptied and not erased; TesselURLMain skips null slots and clears the list when
    // the question is answered.
    if (module) {
        // A request held back for the queue question no longer waits.
        for (TMInstanceRecord *&waiting : module->waiting)
            if (waiting == instance) waiting = nullptr;
    }
    if (data && data->status && module) {
        module->status.remove(data->status, reason == TMAppStopping);
        data->status = nullptr;
        // With the last entry gone there is nothing to repaint. An id of 0 means no callback is
        // registered.
        if (module->status.entries.empty() && module->repaintCallbackId != 0) {
            TUDeRegisterCallback(module->repaintCallbackId);
            module->repaintCallbackId = 0;
        }
    }
    if (data && data->record && data->release) {
        // Taken out of the data before the call, so the record is released once at most.
        void *record = data->record;
        data->record = nullptr;
        data->release(instance, reason, record);
    }
    free_instance_data(data);
    return 0;
}

// TMInit passes this to TMSetProgramName, while the network layer is given its own "4.1" there; a
// new version may concern both.
const char *TMModuleVersion() { return "4.1.5"; }

void TesselURLShutdownProc(TMInitRecord *, int16_t status) {
    if (status != 0) PWS_PASSED_UP(PWS_FN_TesselURLShutdownProc, status);
    TesselURLBrowserStop();
    TesselURLModuleData *data = su_module();
    // Openers that ended since the last pass are seen to (a failed one's answer kept)
    // before the copies handed to the browser go.
    if (data && data->services && data->services->browser) {
        SUBrowserBridge *browser = data->services->browser;
        // A failed opener's answer is looked up in the list of shown copies. Once that list is
        // emptied below, it could no longer be kept.
        browser->poll([browser](const std::string &text) { browser->tell(text); });
    }
    // Keeping 0 removes every copy still on the list.
    su_forget_shown_answers(0);
    if (data) {
        // From here su_module() is null, so a callback that still runs finds no half-removed data.
        TMSetModuleData(su_init, nullptr);
        // The ids are in the data, so both callbacks go before the delete.
        if (data->pollCallbackId) TUDeRegisterCallback(data->pollCallbackId);
        if (data->repaintCallbackId) TUDeRegisterCallback(data->repaintCallbackId);
        if (su_init) su_init->waitSources = nullptr;
        // Held in a local because the data that points to the services is deleted first and they
        // are released after it.
        SUServices *services = data->services;
        data->status.view = nullptr;
        data->status.measure = nullptr;
        delete data;
        if (services && services->release) services->release(services);
    }
    TULDestroyList(nullptr, kWaitListId);
    // Last, because su_module() and TMSetModuleData above still need it.
    su_init = nullptr;
}
