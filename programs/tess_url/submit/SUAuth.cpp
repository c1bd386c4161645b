/*
 * SUAuth.cpp - the network password prompt: when a server wants a user name and
 * password, the user is asked in a modal dialog that starts filled with the last
 * entries.  A password for a plain http address would travel readable, so the user
 * is asked first whether to send it at all.
 */
#include <strings.h>

#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_url_submit_names.h"
#include "submit/su_private.h"
#include "tess_err.h"

namespace {

constexpr size_t kBufferSize = 256;

// The last entries, kept for the next dialog (allocated on first use).
char *g_user = nullptr;
char *g_password = nullptr;

void fill(char *buffer, const std::string &text) {
    size_t n = std::min(text.size(), kBufferSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace

int16_t TesselURLGetUserAndPassword(const char *prompt, char **user, char **password, int16_t *status) {
    if (!user || !password || !status) return PWS_BAD_ARGS(PWS_FN_TesselURLGetUserAndPassword);
    *user = nullptr;
    *password = nullptr;
    *status = -1;
    if (!g_user) g_user = static_cast<char *>(cp_malloc(kBufferSize));
    if (!g_password) g_password = static_cast<char *>(cp_malloc(kBufferSize));
    if (!g_user || !g_password) return PWS_NO_MEMORY(PWS_FN_TesselURLGetUserAndPassword);
    static bool cleared = false;
    if (!cleared) {
        g_user[0] = g_password[0] = '\0';
        cleared = true;
    }
    TesselURLModuleData *module = su_module();
    SUCredentialPrompt *dialog = module && module->services ? module->services->prompt : nullptr;
    if (!dialog) return 0;  // no way to ask: as if cancelled
    if (module->services->view) module->services->view->to_foreground();
    std::string name(g_user), secret(g_password);
    bool ok = dialog->ask(prompt ? prompt : "", &name, &secret);
    explicit_bzero(g_user, kBufferSize);
    explicit_bzero(g_password, kBufferSize);
    if (ok) {
        fill(g_user, name);
        fill(g_password, secret);
    }
    explicit_bzero(&secret[0], secret.size());
    if (g_user[0] || g_password[0]) {
        if (g_user[0]) *user = g_user;
        if (g_password[0]) *password = g_password;
        *status = 0;
    }
    return 0;
}

bool TesselURLGetAuth(const std::string &realm, bool plainText, const std::string &host, std::string *user,
                      std::string *password) {
    TesselURLModuleData *module = su_module();
    if (plainText) {
        SUCredentialPrompt *dialog = module && module->services ? module->services->prompt : nullptr;
        if (!dialog || !dialog->consent_plain_text(host)) return false;
    }
    char *name = nullptr, *secret = nullptr;
    int16_t status = -1;
    if (TesselURLGetUserAndPassword(realm.empty() ? nullptr : realm.c_str(), &name, &secret, &status) != 0) {
        PWS_FAIL(PWS_FN_TesselURLGetAuth, TE_MSG_CALL_FAILED);
        return false;
    }
    if (status != 0) return false;
    try {
        *user = name ? name : "";
        *password = secret ? secret : "";
    } catch (...) {
        return false;
    }
    return true;
}
