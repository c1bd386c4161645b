/*
 * SUServices.cpp - handing addresses and files to the web browser.
 *
 * A file reaches the browser only when its type is one a browser shows without
 * running anything (HTML, plain text, images, PDF), under a suffix chosen by that
 * type; any other answer is kept in the user's folder of received files and the
 * user is told where.  Addresses go to the browser only when they are http or https.
 */
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "pw_base.h"
#include "pws_report.h"
#include "tess_url_submit_names.h"
#include "submit/su_private.h"
#include "tess_err.h"
#include "tu_misc.h"

extern char **environ;

namespace {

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

bool web_address(const char *url) { return su_begins(url, "http://") || su_begins(url, "https://"); }

// The folder of received files: $XDG_DATA_HOME/pagewise/received (~/.local/share/...).
std::string received_folder() {
    std::string folder = su_data_folder(true);
    if (folder.empty()) return folder;
    folder += "/received";
    return pw::private_dir(folder) ? folder : std::string();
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

SUBrowserBridge *browser() {
    TesselURLModuleData *module = su_module();
    return module && module->services ? module->services->browser : nullptr;
}

// The browser of this system: xdg-open shows what it is given with the user's choice
// of program.  It reports no known brand, so posts use the program's own layer.
class SystemBrowser : public SUBrowserBridge {
public:
    std::string service() override { return "generic"; }
    int show(const std::string &url) override {
        std::string program = "/usr/bin/xdg-open";
        std::vector<char *> argv{&program[0], const_cast<char *>(url.c_str()), nullptr};
        pid_t pid = 0;
        int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
        if (rc != 0) return rc;
        // Never waited for here (the loop must go on); ended ones are collected later.
        children_.push_back(pid);
        std::vector<pid_t> running;
        for (pid_t child : children_)
            if (waitpid(child, nullptr, WNOHANG) == 0) running.push_back(child);
        children_.swap(running);
        return 0;
    }
    void tell(const std::string &text) override { std::fprintf(stderr, "%s\n", text.c_str()); }

private:
    std::vector<pid_t> children_;
};

}  // namespace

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
    if (create && !pw::private_dir(folder)) return std::string();
    return folder;
}

SUBrowserBridge *su_new_system_browser() { return new SystemBrowser; }

int16_t TesselURLSendURLRequest(TMInstanceRecord *instance, const char *url, int16_t) {
    if (!instance) return PWS_BAD_ARGS(PWS_FN_TesselURLSendURLRequest);
    if (!web_address(url))
        return PWS_FAIL_TEXT(PWS_FN_TesselURLSendURLRequest, TE_MSG_INVALID_PARAMETERS,
                             "Only http and https addresses are shown in the web browser.");
    SUBrowserBridge *b = browser();
    if (!b || b->show(url) != 0) return PWS_FAIL(PWS_FN_TesselURLSendURLRequest, PWS_MSG_NO_WWW_BROWSER);
    return 0;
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
        if (!b || b->show("file://" + shown) != 0) return PWS_FAIL(PWS_FN_TesselURLSendFile, PWS_MSG_NO_WWW_BROWSER);
        return 0;
    }
    // Anything else is kept where the user finds it, never opened.
    std::string folder = received_folder();
    if (folder.empty()) {
        std::remove(path.c_str());
        return PWS_FAIL_TEXT(PWS_FN_TesselURLSendFile, TE_MSG_CALL_FAILED,
                             "The answer could not be kept: there is no folder for received files.");
    }
    std::string target;
    for (int n = 1; n < 10000; ++n) {
        target = folder + "/answer-" + std::to_string(n) + ".dat";
        if (::access(target.c_str(), F_OK) != 0) break;
    }
    if (!move_file(path, target))
        return PWS_REPORTF(TE_OSERROR, errno, PWS_FN_TesselURLSendFile, TE_MSG_NO_MESSAGE, "%s", target.c_str());
    ::chmod(target.c_str(), 0600);
    if (b) b->tell("The answer (" + pw::net::media_type(type) + ") is not shown in the web browser. It was saved as " +
                   target + ".");
    return 0;
}
