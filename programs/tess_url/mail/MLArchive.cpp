/*
 * MLArchive.cpp - the off-line queue: a submission made while off-line is kept as an
 * archive form in the user's data folder (archive.frm, archive1.frm ... archiv10.frm
 * ... archi100.frm, the first free name), the viewer gets a thank-you form, and once
 * on-line the user is asked whether the queue goes now.  Queued submissions are sent
 * again one after another through the archive environment, whose instances run the
 * normal request runner; a stored file is deleted only once its send succeeded.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>
#include <new>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "mail/ml_private.h"
#include "pw_base.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "submit/su_private.h"
#include "tess_err.h"
#include "tess_err_text.h"
#include "tess_glbl.h"
#include "tess_url/tm_environments.h"
#include "tess_url_submit_names.h"
#include "tu_thread.h"

namespace {

constexpr const char *kSendPrefix = "application:tess_url/archive_send/";

struct MLSendJob;

// The caller record of an archive instance: the request that sends the queue and
// the stored file this instance sends.
struct MLArchiveCaller {
    int16_t eventType = 5;
    MLSendJob *job = nullptr;
    std::string stored;
    int claim = -1;  // the stored file's lock, held while this process sends it
};

// One sending of stored submissions, kept as the sending instance's record.
struct MLSendJob {
    TMInstanceRecord *sending = nullptr;
    PWSObject *output = nullptr;
    char **outputType = nullptr;
    std::vector<std::string> list;  // paths still to send, taken from the end
    std::vector<TMInstanceRecord *> running;
    std::string failures;
    bool chosen = false;  // the user sends this one file from its own form
};

int16_t ArchiveSendResponse(TMInitRecord *, TMInstanceRecord *archive);

// The archive environment's place among the record's environments: the one whose
// replies come back here.  Kept nowhere else, so a record made afresh has its own.
int16_t archive_environment(TMInitRecord *init) {
    for (size_t i = 0; i < init->environments.size(); ++i)
        if (init->environments[i].sendResponse == ArchiveSendResponse) return int16_t(i);
    return -1;
}

MLArchiveCaller *caller_of(TMInstanceRecord *instance) {
    return static_cast<MLArchiveCaller *>(instance->callerRecord);
}

// The name of stored file n: at most eight characters before ".frm".
std::string archive_name(unsigned long n) {
    if (n == 0) return "archive.frm";
    std::string digits = std::to_string(n);
    size_t keep = digits.size() >= 8 ? 0 : std::min<size_t>(7, 8 - digits.size());
    return std::string("archive").substr(0, keep) + digits + ".frm";
}

// True for a name of the queue's own pattern (and nothing that could name another
// file: no separators, no dots but the suffix's).
bool archive_name_ok(const std::string &name) {
    if (name.size() < 5 || name.size() > 12 || name.compare(name.size() - 4, 4, ".frm") != 0) return false;
    std::string base = name.substr(0, name.size() - 4);
    if (base == "archive") return true;
    size_t digitsAt = base.find_first_of("0123456789");
    if (digitsAt == std::string::npos || base[digitsAt] == '0') return false;
    for (size_t i = digitsAt; i < base.size(); ++i)
        if (!std::isdigit(uint8_t(base[i]))) return false;
    unsigned long n = std::strtoul(base.c_str() + digitsAt, nullptr, 10);
    return archive_name(n) == name;
}

std::string local_date() {
    // The date as the queue shows it, in the C locale whatever the user's.
    time_t now = std::time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char text[64] = "";
    locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    if (c) {
        strftime_l(text, sizeof text, "%a %b %d %Y %I:%M:%S %p", &local, c);
        freelocale(c);
    }
    return text;
}

void free_archive(TMInstanceRecord *archive) {
    // The output pool is the sending request's: never closed here.
    archive->outputPool = nullptr;
    TMShutdownInstance(archive, 0);
    TMFreeInstanceRecord(archive->init, &archive);
}

// The first line of an instance's errors the user is told (never a source place).
std::string first_error(int32_t system) {
    char *history = TEDropSourcePlaces(TEGetErrorStackBySystem(system));
    std::string text = history ? history : "";
    cp_free(history);
    size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    return text.empty() ? std::string("the send failed") : text;
}

// A stored file being sent is renamed to this, atomically, so that one request alone
// sends it: a second request (of this process or another sharing the folder) finds
// the name gone.
constexpr const char kSendingSuffix[] = ".sending";

std::string unclaimed(const std::string &stored) {
    size_t n = sizeof kSendingSuffix - 1;
    if (stored.size() > n && stored.compare(stored.size() - n, n, kSendingSuffix) == 0)
        return stored.substr(0, stored.size() - n);
    return stored;
}

// The option that marks a stored form whose send was cut short (the server may have
// it), and the label that tells the user so in the form itself.
constexpr const char kCutShortFlag[] = "page1.global.tesselurl_cut_short";
constexpr const char kCutShortLabel[] = "page1.CUT_SHORT_LABEL";

// Claims the first free stored name in folder (an empty file made at once, so no other
// request takes it); 0, or -1 with the failure reported.
int16_t claim_free_name(const std::string &folder, std::string *name, std::string *path, uint32_t id) {
    for (unsigned long n = 0;; ++n) {
        if (n > 99999999UL) return PWS_FAIL_TEXT(id, TE_MSG_CALL_FAILED, "The transmission queue is full.");
        *name = archive_name(n);
        *path = folder + "/" + *name;
        int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return 0;
        }
        if (errno != EEXIST)
            return PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE, "%s: %s", path->c_str(), std::strerror(errno));
    }
}

// A stored file of the user locked for this process alone (the lock goes with the
// process, however it ends); -1 when it is not the user's regular file or another
// process holds it.
int lock_stored(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    int code = 0;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        code = EPERM;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        code = errno;
    if (code != 0) {
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

// A claimed file whose claimant is gone (killed while it sent) goes back to the queue,
// marked: the server may have received it before the send was cut short, so it is not
// sent again with the rest of the queue, only from its own form.  A claim still locked
// belongs to a live send and is left alone.
void recover_cut_short(const std::string &folder) {
    const uint32_t id = PWS_FN_TesselURLSendArchiveDir;
    std::vector<std::string> claimed;
    if (DIR *dir = ::opendir(folder.c_str())) {
        for (struct dirent *e; (e = ::readdir(dir));) {
            const std::string name = e->d_name;
            if (unclaimed(name) != name && archive_name_ok(unclaimed(name))) claimed.push_back(name);
        }
        ::closedir(dir);
    }
    // What the reads of claimed files report belongs to no request: the error system the
    // read reported into (the active request's) is given back as it was when it had
    // nothing pending before; the entry itself is told of when it is sent.  Only a system
    // whose last report is this thread's is cleared: other requests' threads report into
    // their own systems meanwhile, and what they report stays.
    auto read_apart = [](const std::string &path) {
        int32_t *systems = nullptr;
        int16_t count = 0;
        std::vector<std::pair<int32_t, int32_t>> clean;  // (system, seed) with nothing pending
        if (TEGetErrorSystemList(&systems, &count) == 0)
            for (int16_t i = 0; i < count; ++i)
                if (TEIsErrorBySystem(systems[i]) != 0) clean.emplace_back(systems[i], TEGetErrorSeedBySystem(systems[i]));
        cp_free(systems);
        uint32_t self = 0;
        const bool known = TUGetCurrentThreadID(&self) == 0;
        PWSObject *read = UFLReadForm(path.c_str(), 0);
        for (const auto &system : clean) {
            if (!known || TEGetErrorSeedBySystem(system.first) == system.second) continue;
            uint32_t reporter = 0;
            TERetrieveErrorBySystem(system.first, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &reporter);
            if (TUCompareThreadIDs(reporter, self) == 0) TEClearErrorBySystem(system.first);
        }
        return read;
    };
    for (const std::string &name : claimed) {
        const std::string path = folder + "/" + name;
        const int lock = lock_stored(path);
        if (lock < 0) continue;
        PWSObject *form = read_apart(path);
        std::string freeName, freePath;
        char *note = nullptr;
        bool done = false;
        if (form && claim_free_name(folder, &freeName, &freePath, id) == 0) {
            TGLookUpString(theGlobalSystem, PWS_MSG_SEND_CUT_SHORT, &note);
            done = UFLSetLiteralByRef(form, kCutShortFlag, 0, "on") == 0 &&
                   UFLSetLiteralByRef(form, kCutShortLabel, ML_OPTION_VALUE, note ? note : "") == 0 &&
                   UFLSetLiteralByRef(form, "page1.SEND.url[0]", 0, (kSendPrefix + freeName).c_str()) == 0 &&
                   UFLWriteForm(form, freePath.c_str(), nullptr, 0) == 0;
            if (done)
                std::remove(path.c_str());
            else
                std::remove(freePath.c_str());
        } else if (!form) {
            // Not a form any more: back under its name all the same, where the user sees it
            // and its own send tells of it.
            const std::string back = unclaimed(path);
            done = ::link(path.c_str(), back.c_str()) == 0 && std::remove(path.c_str()) == 0;
        }
        cp_free(note);
        if (form) UFLDestroy(form);
        ::close(lock);
        if (!done) TEClearError(theGlobalSystem);  // tried again at the next listing
    }
}

// What became of one stored file: deleted after a good send, given its name back and
// named to the user after a failed one.
void settle(MLSendJob *job, const std::string &stored, bool failed, const std::string &why) {
    if (!failed) {
        std::remove(stored.c_str());
        return;
    }
    std::string name = unclaimed(stored);
    if (name != stored) ::rename(stored.c_str(), name.c_str());
    if (!job) return;
    size_t slash = name.rfind('/');
    job->failures += (job->failures.empty() ? "" : "; ") + name.substr(slash + 1) + ": " + why;
}

// The instance owns the claim from here on (its caller record closes it); *claim is
// cleared once it does.
int16_t ArchiveBuildRequest(MLSendJob *job, const std::string &input, const std::string &type, const std::string &url,
                            const std::string &stored, int *claim, TMInstanceRecord **out) {
    const uint32_t id = PWS_FN_ArchiveBuildRequest;
    *out = nullptr;
    TMInstanceRecord *archive = nullptr;
    if (TMCreateInstanceRecord(job->sending->init, &archive, archive_environment(job->sending->init)) != 0) {
        std::remove(input.c_str());
        return PWS_PASSED_UP(id, -1);
    }
    MLArchiveCaller *caller = new (std::nothrow) MLArchiveCaller;
    int16_t status = caller ? 0 : PWS_NO_MEMORY(id);
    try {
        if (status == 0) {
            caller->job = job;
            caller->stored = stored;
            caller->claim = *claim;
            *claim = -1;
            archive->callerRecord = caller;
            archive->inputPath = input;
            archive->deleteInput = -1;
            archive->hasSelector = true;
            archive->selector = url;
            archive->inputType = cp_strdup(type.c_str());
            if (!archive->inputType) status = PWS_NO_MEMORY(id);
        }
    } catch (...) {
        status = PWS_NO_MEMORY(id);
    }
    if (status == 0 && !(archive->inputPool = DPOpenFile(input.c_str(), "rb"))) status = PWS_PASSED_UP(id, -1);
    if (status != 0) {
        if (!caller) std::remove(input.c_str());
        TMFreeInstanceRecord(archive->init, &archive);
        return status;
    }
    archive->outputPool = job->output;
    *out = archive;
    return 0;
}

// Runs the request runner on the archive instance with its own errors; *running when
// it goes on after this call.
int16_t ArchiveStartRequest(MLSendJob *job, TMInstanceRecord *archive, bool sendingActive, bool *running) {
    *running = false;
    if (sendingActive) TMDeactivateInstance(job->sending);
    TMActivateInstance(archive);
    int16_t status = TesselURLRunInstance(archive, archive->inputPool, archive->inputType, archive->outputPool,
                                          &archive->outputType);
    bool complete = status != 0 || TEIsErrorBySystem(archive->errorSystem) == 0 || archive->pending == 0;
    TMDeactivateInstance(archive);
    if (sendingActive) TMActivateInstance(job->sending);
    if (archive->outputType && job->outputType) su_set_output_type(job->outputType, archive->outputType,
                                                                   PWS_FN_ArchiveStartRequest);
    *running = !complete;
    return 0;
}

// Sends one stored file; *running when its archive instance goes on.
int16_t TesselURLSendArchive(MLSendJob *job, const std::string &queued, bool sendingActive, bool *running) {
    const uint32_t id = PWS_FN_TesselURLSendArchive;
    *running = false;
    // Claimed first: locked, then renamed, so only one request sends the file and a
    // claim whose process is gone can be told from a live one (recover_cut_short).
    std::string stored = queued + kSendingSuffix;
    struct stat info;
    struct Claim {
        int fd = -1;
        ~Claim() {
            if (fd >= 0) ::close(fd);
        }
    } claim;
    claim.fd = lock_stored(queued);
    if (claim.fd < 0) {
        // Taken by another request a moment ago (locked, or claimed and gone): that one sends it.
        if (errno == EWOULDBLOCK || (errno == ENOENT && ::lstat(stored.c_str(), &info) == 0)) return 0;
        settle(job, queued, true, "not a stored form of this user");
        return 0;
    }
    if (::rename(queued.c_str(), stored.c_str()) != 0) {
        if (errno == ENOENT && ::lstat(stored.c_str(), &info) == 0) return 0;
        settle(job, queued, true, "not a stored form of this user");
        return 0;
    }
    PWSObject *form = UFLReadForm(stored.c_str(), 0);
    if (!form) {
        // A stored form that cannot be read stays in the folder.
        TEClearError(theGlobalSystem);
        settle(job, stored, true, "the stored form cannot be read");
        return 0;
    }
    std::string flag;
    if (ml_form_text(form, kCutShortFlag, 0, &flag, id) != 0) TEClearError(theGlobalSystem);
    if (flag == "on" && !job->chosen) {
        // The server may have it already: sent again only when the user asks from its form.
        UFLDestroy(form);
        char *note = nullptr;
        TGLookUpString(theGlobalSystem, PWS_MSG_SEND_CUT_SHORT, &note);
        settle(job, stored, true, note ? note : "its send was cut short");
        cp_free(note);
        return 0;
    }
    std::string url, type, input;
    int16_t status = ml_form_text(form, "page1.URL_VALUE", ML_OPTION_VALUE, &url, id);
    if (status == 0) status = ml_form_text(form, "page1.enclosure", ML_OPTION_MIMETYPE, &type, id);
    PWSObject *item = status == 0 ? UFLDereference(form, "page1.enclosure", 0, UFL_SCOPE_ITEM) : nullptr;
    if (status == 0 && item && ml_temp_file("frm", &input, id) == 0 && UFLExtractFile(item, input.c_str()) != 0) {
        std::remove(input.c_str());
        input.clear();
    }
    UFLDestroy(form);
    if (status != 0 || input.empty() || url.empty() || !su_selector_ok(url.c_str())) {
        TEClearError(theGlobalSystem);
        if (!input.empty()) std::remove(input.c_str());
        settle(job, stored, true, "the stored form holds no submission");
        return 0;
    }
    if (type.empty()) type = "application/zyr_form";
    TMInstanceRecord *archive = nullptr;
    if (ArchiveBuildRequest(job, input, type, url, stored, &claim.fd, &archive) != 0) {
        ::rename(stored.c_str(), queued.c_str());
        return PWS_PASSED_UP(id, -1);
    }
    bool goesOn = false;
    ArchiveStartRequest(job, archive, sendingActive, &goesOn);
    if (goesOn) {
        try {
            job->running.push_back(archive);
        } catch (...) {
            return PWS_NO_MEMORY(id);
        }
        *running = true;
        return 0;
    }
    bool failed = TEIsErrorBySystem(archive->errorSystem) == 0 || archive->outputNotError == 0;
    settle(job, stored, failed, failed ? first_error(archive->errorSystem) : std::string());
    free_archive(archive);
    return 0;
}

// Sends from the end of the list until one send goes on, or the list is done.
// True when the job is over.
bool send_next(MLSendJob *job, bool sendingActive) {
    while (!job->list.empty() && job->running.empty()) {
        std::string stored = job->list.back();
        job->list.pop_back();
        bool running = false;
        if (TesselURLSendArchive(job, stored, sendingActive, &running) != 0) {
            settle(job, stored, true, "the send could not start");
            TEClearError(theGlobalSystem);
        }
    }
    return job->list.empty() && job->running.empty();
}

void free_job(TMInstanceRecord *, int16_t, void *raw) {
    MLSendJob *job = static_cast<MLSendJob *>(raw);
    if (!job) return;
    // Archive instances still running outlive the request that sent them.
    for (TMInstanceRecord *archive : job->running) {
        if (caller_of(archive)) caller_of(archive)->job = nullptr;
        archive->outputPool = nullptr;
    }
    delete job;
}

MLSendJob *job_of(TMInstanceRecord *instance) {
    void *raw = nullptr;
    TMGetInstanceData(instance, &raw);
    TesselURLInstanceData *data = static_cast<TesselURLInstanceData *>(raw);
    return data && data->recordKind == ML_RECORD_ARCHIVE ? static_cast<MLSendJob *>(data->record) : nullptr;
}

// The sending request's end: its reply tells of the files that stayed.
int16_t archive_finished(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *, char **) {
    MLSendJob *job = job_of(instance);
    TMSetInstanceComplete(instance, 0);
    if (job && !job->failures.empty())
        return PWS_FAIL_TEXT(PWS_FN_TesselURLSendArchiveDir, TE_MSG_CALL_FAILED,
                             ("Queued forms were kept because they could not be sent: " + job->failures).c_str());
    return 0;
}

// The archive environment's response: the instance's send is over; the next stored
// file goes, or the sending request is given back.
int16_t ArchiveSendResponse(TMInitRecord *, TMInstanceRecord *archive) {
    MLArchiveCaller *caller = caller_of(archive);
    if (!caller) return PWS_BAD_ARGS(PWS_FN_ArchiveSendResponse);
    MLSendJob *job = caller->job;
    archive->outputPool = nullptr;
    bool failed = TEIsErrorBySystem(archive->errorSystem) == 0 || archive->outputNotError == 0;
    settle(job, caller->stored, failed, failed ? first_error(archive->errorSystem) : std::string());
    if (!job) return 0;
    job->running.erase(std::remove(job->running.begin(), job->running.end(), archive), job->running.end());
    if (archive->outputType && job->outputType)
        su_set_output_type(job->outputType, archive->outputType, PWS_FN_ArchiveSendResponse);
    if (send_next(job, false)) {
        TMSetInstanceComplete(job->sending, -1);
        TMTriggerInstance(job->sending);
    }
    return 0;
}

void archive_free_caller(TMInstanceRecord *instance) {
    MLArchiveCaller *caller = caller_of(instance);
    if (caller && caller->job) {
        auto &r = caller->job->running;
        r.erase(std::remove(r.begin(), r.end(), instance), r.end());
    }
    if (caller && caller->claim >= 0) ::close(caller->claim);
    delete caller;
    instance->callerRecord = nullptr;
    instance->outputPool = nullptr;
}

int16_t archive_caller_path(TMInstanceRecord *instance, char **path) {
    MLArchiveCaller *caller = caller_of(instance);
    if (caller && caller->job) return TMGetCallerPath(caller->job->sending, path);
    *path = nullptr;
    return 0;
}

int16_t archive_caller_url(TMInstanceRecord *instance, char **url) {
    MLArchiveCaller *caller = caller_of(instance);
    TMInstanceRecord *sending = caller && caller->job ? caller->job->sending : nullptr;
    if (!sending) {
        *url = nullptr;
        return 0;
    }
    const TMEnvironmentRecord &env = sending->init->environments[size_t(sending->environment)];
    return env.getCallerURL ? env.getCallerURL(sending, url) : PWS_UNIMPLEMENTED(PWS_FN_ArchiveSendResponse);
}

int16_t archive_no_ping(TMInstanceRecord *) { return 0; }
int16_t archive_never_detected(TMInitRecord *) { return 0; }

}  // namespace

std::string TesselURLGetArchiveDir(TMInitRecord *, bool create) {
    std::string folder = su_data_folder(create);
    if (folder.empty()) return folder;
    folder += "/archive";
    if (create && !pw::private_dir(folder).ok()) return std::string();
    return folder;
}

int16_t ml_start(TMInitRecord *init) {
    // Like the event channel's environment, but its replies go back to the request
    // that sends the queue.
    TMEnvironmentRecord env = TMTECEnvironment;
    env.initCode = nullptr;
    env.shutdownCode = nullptr;
    env.createInstance = nullptr;
    env.getCallerPath = archive_caller_path;
    env.freeInstanceRecord = archive_free_caller;
    env.sendResponse = ArchiveSendResponse;
    env.sendPing = archive_no_ping;
    env.getCallerURL = archive_caller_url;
    env.oeDetection = archive_never_detected;
    env.handleEvent = nullptr;
    if (TMRegisterModule(init, -1, nullptr, &env) != 0) return PWS_PASSED_UP(PWS_FN_TMInit, -1);
    return 0;
}

int16_t TesselURLQueueNetworkRequest(TMInstanceRecord *instance, const char *url, PWSObject *input,
                                     const char *inputType, PWSObject *output, char **outputType) {
    const uint32_t id = PWS_FN_TesselURLQueueNetworkRequest;
    if (!instance || !url || !output || !outputType) return PWS_BAD_ARGS(id);
    struct Hold {
        PWSObject *form = nullptr;
        std::string temp;
        ~Hold() {
            if (form) UFLDestroy(form);
            if (!temp.empty()) std::remove(temp.c_str());
        }
    } hold;
    hold.form = UFLGetFormFromResource(TESSELURLARCHIVEFORM_ID);
    if (!hold.form) return PWS_PASSED_UP(id, -1);
    if (ml_temp_file("frm", &hold.temp, id) != 0) return -1;
    int32_t size = 0;
    if (input && ml_pool_to_file(input, hold.temp, &size, id) != 0) return -1;
    PWSObject *page = UFLDereference(hold.form, "page1", 0, UFL_SCOPE_PAGE);
    if (!page || !UFLEncloseFile(page, hold.temp.c_str(), inputType ? inputType : "application/zyr_form", nullptr,
                                 "enclosure"))
        return PWS_PASSED_UP(id, -1);
    std::remove(hold.temp.c_str());
    hold.temp.clear();
    if (UFLSetLiteralByRef(hold.form, "page1.DATE_VALUE", ML_OPTION_VALUE, local_date().c_str()) != 0 ||
        UFLSetLiteralByRef(hold.form, "page1.URL_VALUE", ML_OPTION_VALUE, url) != 0 ||
        UFLSetLiteralByRef(hold.form, "page1.SIZE_VALUE", ML_OPTION_VALUE, std::to_string(size).c_str()) != 0)
        return PWS_PASSED_UP(id, -1);

    std::string folder = TesselURLGetArchiveDir(instance->init, true);
    if (folder.empty())
        return PWS_FAIL_TEXT(id, TE_MSG_CALL_FAILED, "The folder of the transmission queue could not be made.");
    // The first free name, claimed at once so that no other request takes it.
    std::string name, path;
    if (claim_free_name(folder, &name, &path, id) != 0) return -1;
    if (UFLSetLiteralByRef(hold.form, "page1.SEND.url[0]", 0, (kSendPrefix + name).c_str()) != 0 ||
        UFLWriteForm(hold.form, path.c_str(), nullptr, 0) != 0) {
        std::remove(path.c_str());
        return PWS_PASSED_UP(id, -1);
    }
    PWSObject *thanks = UFLGetFormFromResource(TESSELURLARCHIVESTOREDFORM_ID);
    if (!thanks) return PWS_PASSED_UP(id, -1);
    int16_t status = su_set_output_type(outputType, "application/zyr_form", id);
    if (status == 0) status = ml_form_to_pool(thanks, output, id);
    UFLDestroy(thanks);
    return status;
}

int16_t TesselURLIsQueueEmpty(TMInitRecord *init) {
    const uint32_t id = PWS_FN_TesselURLIsQueueEmpty;
    std::string folder = TesselURLGetArchiveDir(init, false);
    if (folder.empty()) return 0;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) {
        if (errno == ENOENT) return 0;
        PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE, "%s: %s", folder.c_str(), std::strerror(errno));
        return -1;
    }
    // Claims left by a send that was cut short go back to the queue first.
    recover_cut_short(folder);
    bool any = false;
    for (struct dirent *e; !any && (e = ::readdir(dir));)
        any = std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0;
    ::closedir(dir);
    if (any) return -1;
    // An empty queue's folder goes.
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) {
        PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE, "%s: %s", folder.c_str(), std::strerror(errno));
        return -1;
    }
    return 0;
}

int16_t TesselURLAskUserForQueueStatus(TMInstanceRecord *instance) {
    const uint32_t id = PWS_FN_TesselURLAskUserForQueueStatus;
    TesselURLModuleData *module = su_module();
    if (!instance || !module) return PWS_BAD_ARGS(id);
    PWSObject *question = UFLGetFormFromResource(TESSELURLARCHIVEQUESTFORM_ID);
    if (!question) return PWS_PASSED_UP(id, -1);
    std::string path;
    int16_t status = ml_temp_file("frm", &path, id);
    if (status == 0 && UFLWriteForm(question, path.c_str(), nullptr, 0) != 0) status = PWS_PASSED_UP(id, -1);
    UFLDestroy(question);
    // The viewer shows the question and deletes the file.
    if (status == 0 &&
        TMSendRequest(instance->init, "application:tessform", 0, "application/zyr_form", path.c_str(), -1, -1, 0) != 0)
        status = PWS_PASSED_UP(id, -1);
    if (status != 0) {
        if (!path.empty()) std::remove(path.c_str());
        return status;
    }
    module->queueQuestion = 0;
    return 0;
}

int16_t TesselURLSendArchiveDir(TMInstanceRecord *instance, PWSObject *output, char **outputType, const char *name) {
    const uint32_t id = PWS_FN_TesselURLSendArchiveDir;
    if (!instance || !outputType) return PWS_BAD_ARGS(id);
    if (su_set_output_type(outputType, "application/zyr_nothing", id) != 0) return -1;
    if (name && !archive_name_ok(name))
        return PWS_FAIL_TEXT(id, TE_MSG_INVALID_PARAMETERS, "Only a form of the transmission queue can be sent from it.");
    std::string folder = TesselURLGetArchiveDir(instance->init, false);
    struct stat info;
    if (folder.empty() || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    std::vector<std::string> names;
    recover_cut_short(folder);
    if (name) {
        names.push_back(name);
    } else {
        DIR *dir = ::opendir(folder.c_str());
        if (!dir)
            return PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE, "%s: %s", folder.c_str(), std::strerror(errno));
        for (struct dirent *e; (e = ::readdir(dir));)
            if (archive_name_ok(e->d_name)) names.push_back(e->d_name);
        ::closedir(dir);
        std::sort(names.begin(), names.end());
    }
    if (names.empty()) return 0;

    void *raw = nullptr;
    TMGetInstanceData(instance, &raw);
    TesselURLInstanceData *data = static_cast<TesselURLInstanceData *>(raw);
    if (!data) {
        data = new (std::nothrow) TesselURLInstanceData;
        if (!data) return PWS_NO_MEMORY(id);
        TMSetInstanceData(instance, data);
    }
    MLSendJob *job = new (std::nothrow) MLSendJob;
    if (!job) return PWS_NO_MEMORY(id);
    ml_set_record(instance, data, job, ML_RECORD_ARCHIVE, free_job);
    job->sending = instance;
    job->output = output;
    job->outputType = outputType;
    job->chosen = name != nullptr;
    try {
        for (const std::string &n : names) job->list.push_back(folder + "/" + n);
    } catch (...) {
        return PWS_NO_MEMORY(id);
    }
    TMSetTriggerEntryPoint(instance, archive_finished);
    if (!send_next(job, true)) {
        // Sends go on; the last one's response gives this request back.
        TMSetInstanceComplete(instance, -1);
        return 0;
    }
    TMSetInstanceComplete(instance, 0);
    if (!job->failures.empty())
        return PWS_FAIL_TEXT(id, TE_MSG_CALL_FAILED,
                             ("Queued forms were kept because they could not be sent: " + job->failures).c_str());
    return 0;
}
