/*
 * BRAuth.cpp - the credentials the user entered for protected addresses, kept per
 * browser until the computer restarts or the browser is started anew, and the page
 * address of each viewer that runs inside a browser.
 *
 * The time of the last start lives in the user's registry hive; the credentials and
 * the page map live in the volatile hive (the private memory folder), so a restart
 * takes them away even if nobody looks.  A password is kept only sealed under the
 * user's own key; credentials are handed to a transport apart from the address, never
 * written into it.
 *
 * On Linux the registry hives are files of our own registry layer (platform/registry)
 * and the sealing is that layer's AES-GCM under a key in the private memory folder, in
 * place of the Windows registry and data protection; they are used when a server asks
 * for a password and when the browser bridge starts.
 */
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "browser/br_private.h"
#include "cp_mem.h"
#include "pw_protect.h"
#include "pw_registry.h"
#include "pws_report.h"
#include "submit/su_private.h"
#include "tess_err.h"
#include "tess_url_submit_names.h"
#include "tu_string.h"

namespace {

const char kCompanyKey[] = "Software\\Zyrtek - The Pagewise Company";
const char kAuthorizationKey[] = "Software\\Zyrtek - The Pagewise Company\\Pagewise Viewer\\Authorization";
const char kPluginMapKey[] = "Software\\Zyrtek - The Pagewise Company\\Pagewise Viewer\\PluginMap";
// The longest key name the registry takes.
constexpr size_t kMaxKeyName = 255;

// The start of the computer in seconds since 1970, rounded down to a whole minute.
// The kernel's own record of it (btime) does not move; computing it from two clocks
// read one after the other can differ by a second, which near a minute's end would
// look like a restart and drop every credential.
uint32_t last_restart() {
    std::ifstream stat("/proc/stat");
    std::string word;
    while (stat >> word)
        if (word == "btime") {
            unsigned long long boot = 0;
            if (stat >> boot) return uint32_t(boot / 60 * 60);
            break;
        }
    struct timespec up, now;
    clock_gettime(CLOCK_BOOTTIME, &up);
    clock_gettime(CLOCK_REALTIME, &now);
    return uint32_t((now.tv_sec - up.tv_sec - (now.tv_nsec < up.tv_nsec ? 1 : 0)) / 60 * 60);
}

// Whether a URL takes credentials: http or https, a host part without '@'.  *key
// becomes the URL up to its first '?'.
bool takes_credentials(const std::string &url, std::string *key) {
    size_t colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    if (scheme != "http" && scheme != "https") return false;
    size_t host = colon + 1;
    while (host < url.size() && (url[host] == '/' || url[host] == '\\')) ++host;
    size_t end = url.find('/', host);
    std::string hostPart = url.substr(host, end == std::string::npos ? std::string::npos : end - host);
    if (hostPart.find('@') != std::string::npos || hostPart.empty()) return false;
    *key = url.substr(0, url.find('?'));
    // A key name is one name of the registry: no separator, no longer than it takes.
    return key->find('\\') == std::string::npos && key->size() <= kMaxKeyName;
}

std::string browser_key(const char *service) {
    return std::string(kAuthorizationKey) + "\\Browsers\\" + service;
}

std::string seal_label(const char *service, const std::string &urlKey) {
    std::string label = std::string(service) + "\n" + urlKey;
    for (char &c : label) c = char(std::tolower(static_cast<unsigned char>(c)));
    return label;
}

// Both hives open and the restart check done (pluginMap: that subkey goes too).
// False after a report.
// Opens one hive.  A damaged one, or one that is not the user's own regular file (a
// link), would stop every post until removed by hand: it is set aside (renamed, the
// user told once, since the new one opens) and the work goes on without it.
bool open_hive(pw::reg::Hive &hive, const std::string &path, uint32_t id) {
    pw::Result opened = hive.open(path);
    if (opened) return true;
    struct stat st;
    const bool unusable = opened.status() == pw::Status::kDamaged;
    if (!path.empty() && ::lstat(path.c_str(), &st) == 0 &&
        (unusable || S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode) || st.st_uid != ::getuid())) {
        std::string aside = path + ".damaged";
        if (::rename(path.c_str(), aside.c_str()) == 0) {
            std::string text = "The store of credentials " + path + " could not be used and was set aside as " +
                               aside + "; credentials are kept afresh.";
            TesselURLModuleData *module = su_module();
            if (module && module->services && module->services->browser)
                module->services->browser->tell(text);
            else
                std::fprintf(stderr, "%s\n", text.c_str());
            opened = hive.open(path);
            if (opened) return true;
        }
    }
    // The system's error number only where it says what failed.
    if (opened.code() != 0 && !unusable)
        PWS_REPORTF(TE_OSERROR, opened.code(), id, TE_MSG_NO_MESSAGE, "%s", opened.text().c_str());
    else
        PWS_FAIL_TEXT(id, TE_MSG_CALL_FAILED, ("The stored credentials cannot be read: " + opened.text()).c_str());
    return false;
}

bool open_store(pw::reg::Hive &user, pw::reg::Hive &runtime, bool pluginMap, bool *changed, uint32_t id) {
    if (!open_hive(user, pw::reg::user_hive_path(), id) || !open_hive(runtime, pw::reg::volatile_hive_path(), id))
        return false;
    uint32_t recorded = 0;
    user.get_dword(kCompanyKey, "Last Restart", &recorded);
    uint32_t now = last_restart();
    *changed = false;
    if (recorded != now) {
        runtime.delete_key(kAuthorizationKey);
        if (pluginMap) runtime.delete_key(kPluginMapKey);
        user.set_dword(kCompanyKey, "Last Restart", now);
        pw::Result committed = user.commit();
        if (!committed) {
            PWS_REPORTF(TE_OSERROR, committed.code(), id, TE_MSG_NO_MESSAGE, "%s", committed.text().c_str());
            return false;
        }
        *changed = true;
    }
    return true;
}

// Drops every URL subkey of a browser whose process is not pid any more; true when dropped.
bool drop_other_instance(pw::reg::Hive &runtime, const std::string &key, int32_t pid) {
    uint32_t recorded = 0;
    if (runtime.get_dword(key, "ID", &recorded) && int32_t(recorded) == pid) return false;
    for (const std::string &sub : runtime.subkeys(key)) runtime.delete_key(key + "\\" + sub);
    return true;
}

}  // namespace

int16_t TesselURLAddAuthEntry(const char *service, int32_t pid, const char *url, const char *user,
                              const char *password) {
    if (!service || !*service || !url || !user) return PWS_BAD_ARGS(PWS_FN_TesselURLAddAuthEntry);
    PWS_ENTRY_TRY {
    std::string urlKey;
    if (!takes_credentials(url, &urlKey)) return 0;
    // Without a private memory folder nothing is remembered: credentials never go to lasting storage.
    if (pw::reg::volatile_hive_path().empty()) return 0;
    pw::reg::Hive hive, runtime;
    bool changed = false;
    if (!open_store(hive, runtime, false, &changed, PWS_FN_TesselURLAddAuthEntry)) return -1;
    std::string key = browser_key(service);
    runtime.create_key(key);
    if (drop_other_instance(runtime, key, pid)) runtime.set_dword(key, "ID", uint32_t(pid));
    std::string sealed;
    std::string secret = password ? password : "";
    pw::Result sealing = pw::protect::seal(secret, seal_label(service, urlKey), &sealed);
    std::fill(secret.begin(), secret.end(), '\0');
    if (!sealing)
        return PWS_REPORTF(TE_OSERROR, sealing.code(), PWS_FN_TesselURLAddAuthEntry, TE_MSG_NO_MESSAGE, "%s",
                           sealing.text().c_str());
    std::string entry = key + "\\" + urlKey;
    runtime.delete_key(entry);
    pw::reg::Value name;
    name.type = pw::reg::kString;
    name.data.assign(user, std::strlen(user) + 1);  // with its terminating NUL
    runtime.set(entry, "User Name", name);
    pw::reg::Value locked;
    locked.type = pw::reg::kBinary;
    locked.data = sealed;
    runtime.set(entry, "Password", locked);
    pw::Result committed = runtime.commit();
    if (!committed)
        return PWS_REPORTF(TE_OSERROR, committed.code(), PWS_FN_TesselURLAddAuthEntry, TE_MSG_NO_MESSAGE, "%s",
                           committed.text().c_str());
    return 0;
    } PWS_ENTRY_CATCH(PWS_FN_TesselURLAddAuthEntry)
}

int16_t TesselURLAdjustForAuth(const char *service, int32_t pid, const char *url, std::string *user,
                               std::string *password) {
    if (!url || !user || !password) return PWS_BAD_ARGS(PWS_FN_TesselURLAdjustForAuth);
    PWS_ENTRY_TRY {
    user->clear();
    password->clear();
    std::string urlKey;
    if (!service || !*service || !takes_credentials(url, &urlKey)) return 0;
    if (pw::reg::volatile_hive_path().empty()) return 0;
    pw::reg::Hive hive, runtime;
    bool changed = false;
    if (!open_store(hive, runtime, false, &changed, PWS_FN_TesselURLAdjustForAuth)) return -1;
    std::string key = browser_key(service);
    pw::Result committed;
    if (changed && !(committed = runtime.commit()))
        return PWS_REPORTF(TE_OSERROR, committed.code(), PWS_FN_TesselURLAdjustForAuth, TE_MSG_NO_MESSAGE, "%s",
                           committed.text().c_str());
    if (!runtime.has_key(key)) return 0;
    if (drop_other_instance(runtime, key, pid)) {
        if (!(committed = runtime.commit()))
            return PWS_REPORTF(TE_OSERROR, committed.code(), PWS_FN_TesselURLAdjustForAuth, TE_MSG_NO_MESSAGE, "%s",
                               committed.text().c_str());
        return 0;
    }
    std::string entry = key + "\\" + urlKey;
    pw::reg::Value name, locked;
    if (!runtime.get(entry, "User Name", &name) || !runtime.get(entry, "Password", &locked)) return 0;
    std::string secret;
    pw::Result opened = pw::protect::unseal(locked.data, seal_label(service, urlKey), &secret);
    if (!opened)
        return PWS_REPORTF(TE_OSERROR, opened.code(), PWS_FN_TesselURLAdjustForAuth, TE_MSG_NO_MESSAGE, "%s",
                           opened.text().c_str());
    *user = std::string(name.data.c_str());
    password->swap(secret);
    return 0;
    } PWS_ENTRY_CATCH(PWS_FN_TesselURLAdjustForAuth)
}

int16_t TesselURLGetURLForID(TMInstanceRecord *instance, char **url) {
    if (!instance || !url) return PWS_BAD_ARGS(PWS_FN_TesselURLGetURLForID);
    *url = nullptr;
    PWS_ENTRY_TRY {
    uint32_t pid = 0;
    if (TMGetCallerProcessId(instance, &pid) != 0) return PWS_PASSED_UP(PWS_FN_TesselURLGetURLForID, -1);
    if (pw::reg::volatile_hive_path().empty()) return 0;
    pw::reg::Hive hive, runtime;
    bool changed = false;
    if (!open_store(hive, runtime, true, &changed, PWS_FN_TesselURLGetURLForID)) return -1;
    if (!runtime.has_key(kPluginMapKey)) {
        runtime.create_key(kPluginMapKey);
        changed = true;
    }
    pw::Result committed;
    if (changed && !(committed = runtime.commit()))
        return PWS_REPORTF(TE_OSERROR, committed.code(), PWS_FN_TesselURLGetURLForID, TE_MSG_NO_MESSAGE, "%s",
                           committed.text().c_str());
    pw::reg::Value value;
    if (!runtime.get(kPluginMapKey, std::to_string(int32_t(pid)), &value) || value.type != pw::reg::kString) return 0;
    char *copy = cp_strdup(value.data.c_str());
    if (!copy) return PWS_NO_MEMORY(PWS_FN_TesselURLGetURLForID);
    TURemoveEscapes(copy);
    *url = copy;
    return 0;
    } PWS_ENTRY_CATCH(PWS_FN_TesselURLGetURLForID)
}
