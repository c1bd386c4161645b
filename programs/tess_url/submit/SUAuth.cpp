/*
 * SUAuth.cpp - the network password prompt: when a server wants a user name and
 * password, the user is asked in a modal dialog.  The dialog starts filled with the
 * last entries only when they were given for the same host and realm, so one
 * server's password is never offered to another.  A password for a plain http
 * address would travel readable, so the user is asked first whether to send it.
 * The entries are handed out as the caller's own copies; every buffer that held a
 * password is cleared once used.
 */
#include <strings.h>

#include <cstring>
#include <mutex>
#include <string>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_url_submit_names.h"
#include "submit/su_private.h"
#include "tess_err.h"

namespace {

void clear(std::string *text) {
    if (!text->empty()) explicit_bzero(&(*text)[0], text->size());
    text->clear();
}

}  // namespace

int16_t TesselURLGetUserAndPassword(const char *prompt, const char *host, char **user, char **password,
                                    int16_t *status) {
    if (!user || !password || !status) return PWS_BAD_ARGS(PWS_FN_TesselURLGetUserAndPassword);
    *user = nullptr;
    *password = nullptr;
    *status = -1;
    TesselURLModuleData *module = su_module();
    SUCredentialPrompt *dialog = module && module->services ? module->services->prompt : nullptr;
    if (!dialog) return 0;  // no way to ask: as if cancelled
    PWS_ENTRY_TRY {
        SULastEntries &last = module->lastEntries;
        std::string where = host ? host : "", realm = prompt ? prompt : "";
        std::string name, secret;
        {
            std::lock_guard<std::mutex> hold(last.lock);
            if (last.host == where && last.realm == realm) {
                name = last.user;
                secret = last.password;
            }
        }
        if (module->services->view) module->services->view->to_foreground();
        bool ok = dialog->ask(realm, &name, &secret);
        if (ok && (!name.empty() || !secret.empty())) {
            *user = cp_strdup(name.c_str());
            *password = cp_strdup(secret.c_str());
            if (!*user || !*password) {
                if (*password) explicit_bzero(*password, std::strlen(*password));
                cp_free(*user);
                cp_free(*password);
                *user = *password = nullptr;
                clear(&secret);
                return PWS_NO_MEMORY(PWS_FN_TesselURLGetUserAndPassword);
            }
            std::lock_guard<std::mutex> hold(last.lock);
            clear(&last.password);
            last.host = where;
            last.realm = realm;
            last.user = name;
            last.password = secret;
            *status = 0;
        } else {
            // After Cancel the next dialog starts empty.
            std::lock_guard<std::mutex> hold(last.lock);
            clear(&last.password);
            last.user.clear();
        }
        clear(&secret);
        return 0;
    }
    PWS_ENTRY_CATCH(PWS_FN_TesselURLGetUserAndPassword)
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
    if (TesselURLGetUserAndPassword(realm.empty() ? nullptr : realm.c_str(), host.c_str(), &name, &secret,
                                    &status) != 0) {
        PWS_FAIL(PWS_FN_TesselURLGetAuth, TE_MSG_CALL_FAILED);
        return false;
    }
    bool ok = status == 0;
    try {
        if (ok) {
            *user = name ? name : "";
            *password = secret ? secret : "";
        }
    } catch (...) {
        ok = false;
    }
    if (secret) explicit_bzero(secret, std::strlen(secret));
    cp_free(name);
    cp_free(secret);
    return ok;
}
