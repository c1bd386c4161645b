/*
 * SUServices.cpp - handing addresses and files to the web browser.
 *
 * A file reaches the browser only when its type is one a browser shows without
 * running anything (HTML, plain text, images, PDF), under a suffix chosen by that
 * type; any other answer is kept in the user's folder of received files and the
 * user is told where.  So is an answer handed to the browser when the program that
 * opens it fails (none of the openers xdg-open tries works).  Addresses are handed
 * to a browser by the browser bridge.
 */
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "pw_base.h"
#include "pws_report.h"
#include "tess_url_submit_names.h"
#include "submit/su_private.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_misc.h"

extern char **environ;

namespace {

// How many answer-N.dat names are tried before the folder counts as full.
constexpr int kMaxReceivedNames = 10000;

// Types a browser shows safely, with the suffix the browser's copy gets.
const char *const kViewable[][2] = {
    {"text/html", "htm"},  {"text/plain", "txt"}, {"image/png", "png"},     {"image/jpeg", "jpg"},
    {"image/gif", "gif"},  {"image/bmp", "bmp"},  {"image/x-ms-bmp", "bmp"}, {"application/pdf", "pdf"},
};

const char *viewable_suffix(const std::string &type) {
    std::string media = pw::net::media_type(type);
    for (const auto &row : kViewable)
        if (media == row[0]) return row[1];
    return nullptr;
}

// The folder of received files: $XDG_DATA_HOME/pagewise/received (~/.local/share/...).
std::string received_folder() {
    std::string folder = su_data_folder(true);
    if (folder.empty()) return folder;
    folder += "/received";
    return pw::private_dir(folder).ok() ? folder : std::string();
}

// The bytes the folder's own regular files hold (links and folders in it count nothing).
int64_t folder_bytes(const std::string &folder) {
    int64_t total = 0;
    if (DIR *dir = ::opendir(folder.c_str())) {
        struct stat info;
        for (struct dirent *e; (e = ::readdir(dir));)
            if (::fstatat(dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
                total += int64_t(info.st_size);
        ::closedir(dir);
    }
    return total;
}

// Moves a file (a copy when the folders lie on different file systems).
bool move_file(const std::string &from, const std::string &to) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    FILE *in = std::fopen(from.c_str(), "rb");
    FILE *out = in ? std::fopen(to.c_str(), "wb") : nullptr;
    bool ok = in && out;
    char buffer[32768];
    for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) ok = std::fwrite(buffer, 1, n, out) == n;
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    if (ok) std::remove(from.c_str());
    return ok;
}

// Copies a file into an open descriptor, which it closes; false with errno set.
bool copy_into(const std::string &from, int fd) {
    int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = in >= 0;
    char buffer[32768];
    while (ok) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = ::write(fd, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            if (ok) done += w;
        }
    }
    int code = errno;
    if (in >= 0) ::close(in);
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    errno = code;
    return ok;
}

// How keeping a file among the received files went.
enum class Kept { kYes, kNoFolder, kFolderFull, kFailed };

// Moves the file at path into the folder of received files under a name nobody else
// holds (*target); on failure the file stays where it was, *code the system's error
// of kFailed.  The folder keeps what it holds: a file that would take it past its
// bound is not kept.
Kept keep_received(const std::string &path, std::string *target, int *code) {
    *code = 0;
    const std::string folder = received_folder();
    if (folder.empty()) return Kept::kNoFolder;
    *target = folder;
    struct stat answer;
    if (::stat(path.c_str(), &answer) == 0 && folder_bytes(folder) + int64_t(answer.st_size) > su_settings.receivedBytes)
        return Kept::kFolderFull;
    // The name is claimed exclusively (never a name someone else holds, a link
    // included), then the answer copied in.
    int fd = -1;
    for (int n = 1; n < kMaxReceivedNames && fd < 0; ++n) {
        *target = folder + "/answer-" + std::to_string(n) + ".dat";
        fd = ::open(target->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *code = errno;
        return Kept::kFailed;
    }
    if (!copy_into(path, fd)) {
        *code = errno;
        std::remove(target->c_str());
        return Kept::kFailed;
    }
    std::remove(path.c_str());
    return Kept::kYes;
}

// The answer copy behind a file address handed to the browser, taken off the list of
// copies the program removes later; empty when the address is no such copy.
std::string take_shown_answer(const std::string &url) {
    TesselURLModuleData *module = su_module();
    if (!module || url.compare(0, 7, "file://") != 0) return std::string();
    auto at = std::find(module->shownAnswers.begin(), module->shownAnswers.end(), url.substr(7));
    if (at == module->shownAnswers.end()) return std::string();
    std::string path = *at;
    module->shownAnswers.erase(at);
    return path;
}

// An answer the browser was not given to see is kept with the received files: what
// the user is told of it.
std::string keep_unshown(const std::string &url) {
    const std::string path = take_shown_answer(url);
    if (path.empty()) return std::string();
    std::string target;
    int code = 0;
    switch (keep_received(path, &target, &code)) {
    case Kept::kYes:
        return " The answer was kept as " + target + ".";
    case Kept::kFolderFull: {
        // The same words as the refusal of an answer that is not for the browser.
        std::remove(path.c_str());
        char *full = nullptr;
        TGLookUpString(theGlobalSystem, PWS_MSG_RECEIVED_FOLDER_FULL, &full);
        const std::string told = " " + std::string(full ? full : "") + " " + target;
        cp_free(full);
        return told;
    }
    case Kept::kNoFolder:
        std::remove(path.c_str());
        return " The answer was not kept: there is no folder for received files.";
    case Kept::kFailed:
        break;
    }
    std::remove(path.c_str());
    return " The answer was not kept: " + target + ": " + std::strerror(code) + ".";
}

SUBrowserBridge *browser() {
    TesselURLModuleData *module = su_module();
    return module && module->services ? module->services->browser : nullptr;
}

// The browser of this system: the program the preferences name (when it is a file
// that can run), else xdg-open, which shows what it is given with the user's choice
// of program.  It reports no known brand, so posts use the program's own layer.
class SystemBrowser : public SUBrowserBridge {
public:
    std::string service() override { return "generic"; }
    std::string program() override {
        const std::string &chosen = su_settings.browserPath;
        struct stat info;
        if (!chosen.empty() && chosen[0] == '/' && ::stat(chosen.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(chosen.c_str(), X_OK) == 0)
            return chosen;
        return su_open_program();
    }
    int show(const std::string &url) override {
        std::string program = this->program();
        std::vector<char *> argv{&program[0], const_cast<char *>(url.c_str()), nullptr};
        pid_t pid = 0;
        int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
        if (rc != 0) return rc;
        // Never waited for here (the loop must go on): poll() collects it.
        children_.push_back(Child{pid, program, url, TMNow()});
        return 0;
    }
    void tell(const std::string &text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    // A program that ended in failure did not show the page: the user is told, and an
    // answer it was given is kept with the received files.
    void poll(const std::function<void(const std::string &)> &teller) override {
        std::vector<Child> running;
        for (const Child &child : children_) {
            int status = 0;
            pid_t done = waitpid(child.pid, &status, WNOHANG);
            if (done < 0 && errno == EINTR) done = 0;
            if (done == 0) {
                running.push_back(child);
            } else if (done == child.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
                int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                teller("The web browser could not show the page: " + child.program + " ended with status " +
                       std::to_string(code) + "." + keep_unshown(child.url));
            }
        }
        children_.swap(running);
    }
    // An opener may take its time to find that no browser works (xdg-open tries several):
    // the program waits for it, but not for a browser that stays open as its opener.
    bool opening() override {
        const uint32_t now = TMNow();
        for (const Child &child : children_)
            if (now - child.started < uint32_t(kBrowserSilenceSeconds)) return true;
        return false;
    }

private:
    struct Child {
        pid_t pid;
        std::string program, url;
        uint32_t started;  // TMNow() at its start
    };
    std::vector<Child> children_;
};

}  // namespace

namespace {
// The program that shows what it is given with the user's choice of program.
std::mutex g_openLock;
std::string g_openProgram = "/usr/bin/xdg-open";
}  // namespace

void su_set_open_program(const std::string &path) {
    std::lock_guard<std::mutex> hold(g_openLock);
    g_openProgram = path.empty() ? std::string("/usr/bin/xdg-open") : path;
}

std::string su_open_program() {
    std::lock_guard<std::mutex> hold(g_openLock);
    return g_openProgram;
}

std::string su_data_folder(bool create) {
    const char *data = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/') return std::string();
        base = std::string(home) + "/.local/share";
        if (create) {
            ::mkdir((std::string(home) + "/.local").c_str(), 0700);
            ::mkdir(base.c_str(), 0700);
        }
    }
    std::string folder = base + "/pagewise";
    if (create && !pw::private_dir(folder).ok()) return std::string();
    return folder;
}

SUBrowserBridge *su_new_system_browser() { return new SystemBrowser; }

void su_forget_shown_answers(int32_t kept) {
    TesselURLModuleData *module = su_module();
    if (!module) return;
    std::deque<std::string> &shown = module->shownAnswers;
    while (!shown.empty() && int64_t(shown.size()) > int64_t(std::max<int32_t>(kept, 0))) {
        std::remove(shown.front().c_str());
        shown.pop_front();
    }
}

int16_t TesselURLSendFile(TMInstanceRecord *instance, const std::string &path, const std::string &type) {
    if (!instance || path.empty()) return PWS_BAD_ARGS(PWS_FN_TesselURLSendFile);
    SUBrowserBridge *b = browser();
    if (const char *suffix = viewable_suffix(type)) {
        // The browser's copy is named by its type, never by the sender's suffix.
        char *name = TUCreateTempFileWithSuffix(theGlobalSystem, suffix);
        if (!name) return PWS_PASSED_UP(PWS_FN_TesselURLSendFile, -1);
        std::string shown(name);
        cp_free(name);
        if (!move_file(path, shown)) {
            std::remove(shown.c_str());
            return PWS_REPORTF(TE_OSERROR, errno, PWS_FN_TesselURLSendFile, TE_MSG_NO_MESSAGE, "%s", path.c_str());
        }
        ::chmod(shown.c_str(), 0600);
        try {
            // Without the module nobody would remove the copy later: it stays for the browser.
            if (TesselURLModuleData *module = su_module()) module->shownAnswers.push_back(shown);
        } catch (...) {
            std::remove(shown.c_str());
            return PWS_NO_MEMORY(PWS_FN_TesselURLSendFile);
        }
        su_forget_shown_answers(su_settings.answersKept);
        TesselURLInstanceData *data = static_cast<TesselURLInstanceData *>(instance->instanceData);
        int16_t status = TesselURLSendFile(instance, shown.c_str(), pw::net::media_type(type).c_str(),
                                           data ? data->url.c_str() : "", -1);
        if (status == 0) return 0;
        // Not handed over (no program could be started to open it): the answer stays
        // where the user finds it, and the failure's report says where.
        const std::string kept = keep_unshown("file://" + shown);
        if (!kept.empty()) PWS_REPORTF(TE_WARNING, 0, PWS_FN_TesselURLSendFile, TE_MSG_NO_MESSAGE, "%s", kept.c_str() + 1);
        return PWS_PASSED_UP(PWS_FN_TesselURLSendFile, status);
    }
    // Anything else is kept where the user finds it, never opened.
    std::string target;
    int code = 0;
    switch (keep_received(path, &target, &code)) {
    case Kept::kYes:
        break;
    case Kept::kNoFolder:
        std::remove(path.c_str());
        return PWS_FAIL_TEXT(PWS_FN_TesselURLSendFile, TE_MSG_CALL_FAILED,
                             "The answer could not be kept: there is no folder for received files.");
    case Kept::kFolderFull:
        // The user is told where to make room.
        std::remove(path.c_str());
        return PWS_FAIL_TEXT(PWS_FN_TesselURLSendFile, PWS_MSG_RECEIVED_FOLDER_FULL, target.c_str());
    case Kept::kFailed:
        std::remove(path.c_str());
        return PWS_REPORTF(TE_OSERROR, code, PWS_FN_TesselURLSendFile, TE_MSG_NO_MESSAGE, "%s: %s", target.c_str(),
                           std::strerror(code));
    }
    if (b) b->tell("The answer (" + pw::net::media_type(type) + ") is not shown in the web browser. It was saved as " +
                   target + ".");
    return 0;
}
