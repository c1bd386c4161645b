/*
 * pw_mail.cpp - handing a message to the user's mail program through xdg-email
 * (an argument vector, never a shell), and the seam tests replace it through.
 */
#include "pw_mail.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

// Turns a Message into an argument vector, starts the mail helper with it and reports how the
// helper ended. client() picks who receives the message: the pointer stored by set_client, or else
// a SystemClient, provided its program can be executed. SystemClient::send takes its arguments
// from xdg_email_arguments and blocks until the child process ends. g_program is guarded by
// g_programLock, while g_client is atomic, so both can be replaced while another thread reads
// them.
extern char **environ;

namespace pw {
namespace mail {

namespace {

constexpr const char *kDefaultProgram = "/usr/bin/xdg-email";
std::mutex g_programLock;
std::string g_program = kDefaultProgram;

std::string program_path() {
    // Returns a copy made under the lock, so the caller's string stays whole if set_program runs
    // meanwhile.
    std::lock_guard<std::mutex> hold(g_programLock);
    return g_program;
}

class SystemClient : public Client {
public:
    Result send(const Message &message, bool) override {
        std::vector<std::string> arguments;
        std::string bad;
        if (!xdg_email_arguments(message, &arguments, &bad))
            return Result(Status::kFailed, "an address that would read as an option: " + bad, EINVAL);
        std::vector<char *> argv;
        std::string program = program_path();
        // argv holds bare pointers into program and arguments, so neither may change or go out of
        // scope before posix_spawn returns.
        argv.push_back(&program[0]);
        for (std::string &a : arguments) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        pid_t pid = 0;
        // posix_spawn returns its error number instead of setting errno, hence rc goes to
        // from_errno.
        int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
        if (rc != 0) return Result::from_errno(rc, program);
        // The caller runs on a worker thread of its own: waiting here blocks nobody.
        int status = 0;
        // A signal can interrupt the wait; it is then repeated, so the child is still reaped.
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return Result::from_errno(errno, program);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Result();
        // A child ended by a signal gets the shell's numbering: signal 9 gives 128 + 9 = 137.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return Result(Status::kFailed, program + " ended with status " + std::to_string(code), code);
    }
};

std::atomic<Client *> g_client{nullptr};

}  // namespace

Client *client() {
    if (Client *c = g_client.load()) return c;
    static SystemClient system;
    return ::access(program_path().c_str(), X_OK) == 0 ? &system : nullptr;
}

void set_client(Client *c) { g_client.store(c); }

void set_program(const std::string &path) {
    std::lock_guard<std::mutex> hold(g_programLock);
    g_program = path.empty() ? std::string(kDefaultProgram) : path;
}

bool xdg_email_arguments(const Message &message, std::vector<std::string> *arguments, std::string *bad) {
    arguments->clear();
    arguments->push_back("--utf8");
    // Plain recipients are held back here and appended after all options. Any class other than kCc
    // or kBcc lands among them.
    std::vector<std::string> to;
    for (const Recipient &r : message.recipients) {
        // xdg-email reads anything that begins with '-' as an option of its own.
        if (r.address.empty() || r.address[0] == '-') {
            if (bad) *bad = r.address;
            // arguments may be partly filled at this point; it is meant for use only after true.
            return false;
        }
        if (r.recipientClass == kCc) {
            arguments->push_back("--cc");
            arguments->push_back(r.address);
        } else if (r.recipientClass == kBcc) {
            arguments->push_back("--bcc");
            arguments->push_back(r.address);
        } else {
            to.push_back(r.address);
        }
    }
    if (!message.subject.empty()) {
        arguments->push_back("--subject");
        arguments->push_back(message.subject);
    }
    if (!message.note.empty()) {
        arguments->push_back("--body");
        arguments->push_back(message.note);
    }
    for (const Attachment &a : message.attachments) {
        arguments->push_back("--attach");
        arguments->push_back(a.path);
    }
    for (const std::string &address : to) arguments->push_back(address);
    return true;
}

}  // namespace mail
}  // namespace pw
