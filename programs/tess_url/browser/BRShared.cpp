/*
 * BRShared.cpp - what the browser's transports share: the instance's data, the
 * answer's file and its return, and questions for credentials that a worker thread
 * hands to the main thread (the window system's dialogs run there only).
 */
#include <cctype>
#include <cerrno>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "browser/br_private.h"
#include "cp_mem.h"
#include "pw_base.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tess_url_submit_names.h"
#include "tu_idle.h"
#include "tu_misc.h"

namespace {

// One request for credentials, living on the stack of the thread that asks in
// br_ask_on_main_thread. The queue holds only a pointer to it, so that thread must not return
// before answered is true. A false ok means no credentials were obtained.
struct Question {
    std::string host, realm;
    bool plainText = false;
    std::string user, password;
    bool ok = false;
    bool answered = false;
};

// Guards the queue, both flags below and the result fields of a queued Question.
std::mutex g_lock;
std::condition_variable g_answered;
std::deque<Question *> g_questions;
// Zero until br_questions_start runs; while it is zero, br_ask_on_main_thread asks directly on
// whichever thread calls it.
uint64_t g_main_thread = 0;
bool g_stopping = false;

bool is_form_type(const std::string &type) {
    // The lengths cover exactly the literal, so this is a prefix match that ignores case:
    // "application/zyr_form; charset=utf-8" counts as a form too. An empty type does not.
    return cp_strnicmp(type.c_str(), "application/zyr_form", 20) == 0 ||
           cp_strnicmp(type.c_str(), "application/x-xfdl", 18) == 0;
}

}  // namespace

// Null comes back for a null instance, a failed lookup or data not yet set, so callers have to
// check.
TesselURLInstanceData *br_data(TMInstanceRecord *instance) {
    void *raw = nullptr;
    if (!instance || TMGetInstanceData(instance, &raw) != 0) return nullptr;
    return static_cast<TesselURLInstanceData *>(raw);
}

// Called at the module's start and end on the main thread.
void br_questions_start() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_main_thread = pw::thread_id();
    g_stopping = false;
}

void br_questions_stop() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_stopping = true;
    // ok keeps its initial false, so each waiting thread wakes and returns false.
    for (Question *q : g_questions) q->answered = true;  // as if cancelled
    g_questions.clear();
    g_answered.notify_all();
}

// Answers queued questions in order of arrival until none is left, then returns without waiting
// for more.
void br_questions_serve() {
    for (;;) {
        Question *q = nullptr;
        {
            std::lock_guard<std::mutex> hold(g_lock);
            if (g_questions.empty()) return;
            q = g_questions.front();
            g_questions.pop_front();
        }
        std::string user, password;
        // Asked with the lock released, so other threads can queue questions while the user is
        // typing. q stays valid because its owner is still waiting for answered.
        bool ok = TesselURLGetAuth(q->realm, q->plainText, q->host, &user, &password);
        std::lock_guard<std::mutex> hold(g_lock);
        q->ok = ok;
        q->user.swap(user);
        q->password.swap(password);
        std::fill(password.begin(), password.end(), '\0');
        // Set last: once the lock is released the owner may return, and q must not be touched
        // again.
        q->answered = true;
        g_answered.notify_all();
    }
}

bool br_ask_on_main_thread(const std::string &host, const std::string &realm, bool plainText, std::string *user,
                           std::string *password) {
    bool here = false;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        // On the main thread (or with no loop to hand it to) the question is asked at once.
        here = g_main_thread == 0 || g_main_thread == pw::thread_id();
    }
    if (here) return TesselURLGetAuth(realm, plainText, host, user, password);
    Question q;
    q.host = host;
    q.realm = realm;
    q.plainText = plainText;
    {
        std::unique_lock<std::mutex> hold(g_lock);
        // Checked under the same lock as the push; otherwise a question queued just after
        // br_questions_stop emptied the queue would wait forever.
        if (g_stopping) return false;
        g_questions.push_back(&q);
        if (su_init) TMWakeLoop(su_init);
        TUNeedIdle();
        // The wait gives up the lock so the main thread can take the question. All askers share
        // one condition variable, so each tests its own answered flag.
        g_answered.wait(hold, [&] { return q.answered; });
    }
    if (!q.ok) return false;
    user->swap(q.user);
    password->swap(q.password);
    std::fill(q.password.begin(), q.password.end(), '\0');
    return true;
}

std::string br_answer_file(const std::string &type, uint32_t id) {
    std::string suffix = "tmp";
    if (is_form_type(type)) {
        suffix = "frm";
    } else if (TesselURLModuleData *module = su_module()) {
        std::string bound = module->net.suffix_for(pw::net::media_type(type));
        // The suffix becomes part of a file name, so only 1 to 8 letters or digits are accepted:
        // "pdf" is used, while "tar.gz" fails on the dot and leaves "tmp".
        bool plain = !bound.empty() && bound.size() <= 8;
        for (char c : bound) plain = plain && std::isalnum(static_cast<unsigned char>(c));
        if (plain) suffix = bound;
    }
    char *path = TUCreateTempFileWithSuffix(theGlobalSystem, suffix.c_str());
    if (!path) {
        PWS_PASSED_UP(id, -1);
        return std::string();
    }
    std::string out(path);
    cp_free(path);
    return out;
}

// Finishes the instance in one of three ways: a form is copied into output, any other type goes to
// TesselURLSendFile, and "application/zyr_nothing" just deletes the file.
int16_t br_return_answer(TMInstanceRecord *instance, std::string *answerPath, const std::string &answerType,
                         PWSObject *output, char **outputType, uint32_t id) {
    if (answerType != "application/zyr_nothing") {
        if (!is_form_type(answerType)) {
            // Anything else is for the browser (or kept, when no browser should show it).
            std::string path;
            // Taking the path out leaves the caller's string empty, so the caller no longer refers
            // to the file. An empty answerType also lands here and is sent as
            // "application/zyr_form".
            path.swap(*answerPath);
            TMSetInstanceComplete(instance, 0);
            if (path.empty()) return 0;
            int16_t status =
                TesselURLSendFile(instance, path, answerType.empty() ? "application/zyr_form" : answerType);
            return status == 0 ? 0 : PWS_PASSED_UP(id, status);
        }
        if (answerPath->empty()) {
            if (su_set_output_type(outputType, "application/zyr_nothing", id) != 0) return -1;
            return TMSetInstanceComplete(instance, 0);
        }
        if (su_set_output_type(outputType, answerType.c_str(), id) != 0) return -1;
        FILE *in = std::fopen(answerPath->c_str(), "rb");
        if (!in)
            return PWS_REPORTF(TE_OSERROR, errno, id, TE_MSG_NO_MESSAGE, "%s: %s", answerPath->c_str(),
                               std::strerror(errno));
        char buffer[32768];
        bool ok = true;
        // Copies in blocks of up to 32768 bytes, so 70000 bytes go out as 32768, 32768 and 4464. A
        // short write ends the loop.
        for (size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            ok = DPWrite(buffer, 1, int32_t(n), output) == int32_t(n);
        std::fclose(in);
        // Removed before ok is tested, so the temporary file goes away even when writing failed.
        std::remove(answerPath->c_str());
        answerPath->clear();
        if (!ok) return PWS_FAIL(id, TE_MSG_CALL_FAILED);
        return TMSetInstanceComplete(instance, 0);
    }
    if (!answerPath->empty()) std::remove(answerPath->c_str());
    answerPath->clear();
    return TMSetInstanceComplete(instance, 0);
}
