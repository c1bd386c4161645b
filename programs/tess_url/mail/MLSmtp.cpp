/*
 * MLSmtp.cpp - the mail road's own SMTP client: one session per mail request, over a
 * non-blocking socket, stepped by the module's network step and never waiting.
 *
 * The dialogue: greeting 220, HELO 250, MAIL FROM 250, RCPT TO 250 or 251 for each
 * recipient, DATA 354, the message (dot-stuffed, the end mark written once, here),
 * 250, QUIT 221 (or the server closing).  A reply is read whole, multi-line ones
 * too, before the next command.  Any other reply fails the request with the reply's
 * code and the server's text.  The server may be named "host:port", so that a
 * server on another port (a test's loopback sink) can stand in for port 25.
 */
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cp_mem.h"
#include "mail/ml_private.h"
#include "mail/ml_text.h"
#include "pws_report.h"
#include "submit/su_private.h"
#include "tess_err.h"
#include "tess_url_submit_names.h"
#include "tu_idle.h"

namespace {

constexpr int32_t kConnectTimeout = 60;
constexpr int32_t kReplyTimeout = 240;
constexpr size_t kBodyChunk = 65536;

// The host name looked up on a thread of its own (a name server may take its time);
// whoever finishes last frees the result.
struct Lookup {
    std::mutex lock;
    bool done = false;
    bool abandoned = false;
    int rc = 0;
    int error = 0;  // errno of an EAI_SYSTEM answer
    addrinfo *result = nullptr;
};

std::vector<MLSmtpSession *> &sessions() {
    static std::vector<MLSmtpSession *> list;
    return list;
}

}  // namespace

class MLSmtpSession {
public:
    enum State { kResolving, kConnecting, kGreeting, kHelo, kMailFrom, kRcpt, kData, kBody, kBodyReply, kQuit, kEnded };

    TMInstanceRecord *instance = nullptr;
    TesselURLWWWStatusRec *record = nullptr;
    std::string url, host, port, mailer, bodyPath, helo;
    std::vector<std::string> recipients;
    size_t next = 0;
    State state = kResolving;
    int fd = -1;
    std::string out;
    MLReplyReader reader;
    FILE *body = nullptr;
    MLDotStuffer stuffer;
    int32_t lastCode = 0;
    std::string lastText;
    std::string lastReason;  // the system's words for a failure without a reply
    int connectError = 0;    // the last address's refusal
    std::shared_ptr<Lookup> lookup;
    addrinfo *addresses = nullptr;
    addrinfo *trying = nullptr;

    ~MLSmtpSession() {
        close_all();
        auto &list = sessions();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }

    void close_all() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        if (body) std::fclose(body);
        body = nullptr;
        if (addresses) freeaddrinfo(addresses);
        addresses = nullptr;
        trying = nullptr;
        if (lookup) {
            std::lock_guard<std::mutex> hold(lookup->lock);
            lookup->abandoned = true;
            if (lookup->done && lookup->result) freeaddrinfo(lookup->result);
            lookup->result = nullptr;
        }
        lookup.reset();
    }

    void start_lookup() {
        lookup = std::make_shared<Lookup>();
        std::shared_ptr<Lookup> l = lookup;
        std::string h = host, p = port;
        std::thread([l, h, p] {
            addrinfo hints{};
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *result = nullptr;
            int rc = getaddrinfo(h.c_str(), p.c_str(), &hints, &result);
            const int error = errno;
            std::lock_guard<std::mutex> hold(l->lock);
            if (l->abandoned) {
                if (result) freeaddrinfo(result);
                return;
            }
            l->rc = rc;
            l->error = error;
            l->result = result;
            l->done = true;
        }).detach();
    }

    // The end of the request: the record hears of it as of an HTTP request's end.
    void end(bool ok) {
        close_all();
        state = kEnded;
        if (!ok) {
            pw::net::Error e;
            e.severity = pw::net::kFatal;
            e.index = int16_t(lastCode);
            e.location = lastText.empty() ? std::string("Sending mail failed.") : lastText;
            e.parameter = lastReason;
            record->errors.push_back(e);
            record->hasErrorList = true;
        }
        ++record->terminations;
        record->answerType = "application/zyr_nothing";
        record->terminationMark = -1;
        record->terminationStatus = int16_t(ok ? 0 : -1);
        TMTriggerInstance(instance);
    }

    void fail(const std::string &text, int32_t code, const std::string &reason = std::string()) {
        lastCode = code;
        if (!text.empty()) lastText = text;
        lastReason = reason;
        end(false);
    }

    // The server as the user named it, with the port tried: "host:port", "[v6]:port".
    std::string server() const {
        return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
    }

    // The request's row in the status window.
    void status(const char *text, int32_t sending) {
        void *raw = nullptr;
        TMGetInstanceData(instance, &raw);
        TesselURLInstanceData *data = static_cast<TesselURLInstanceData *>(raw);
        if (data && data->status && su_init) TesselURLChangeStatus(su_init, data->status, text, -1, sending, -1);
    }

    void send_line(const std::string &line) {
        out += line;
        out += "\r\n";
    }

    bool connect_next() {
        for (; trying; trying = trying->ai_next) {
            fd = ::socket(trying->ai_family, trying->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, trying->ai_protocol);
            if (fd < 0) {
                connectError = errno;
                continue;
            }
            if (::connect(fd, trying->ai_addr, trying->ai_addrlen) == 0 || errno == EINPROGRESS) {
                state = kConnecting;
                status("Connecting to the mail server...", 0);
                trying = trying->ai_next;
                return true;
            }
            connectError = errno;
            ::close(fd);
            fd = -1;
        }
        // The reason the last address gave: the one the user can act on (a server not
        // listening, a network not reachable).
        fail("Connecting to the mail server " + server() + " failed.", 0,
             connectError != 0 ? std::string(std::strerror(connectError)) : std::string());
        return false;
    }

    void reply(const MLReplyReader::Reply &r) {
        lastCode = r.code;
        lastText = r.text;
        if (r.tooLong) return fail("The mail server's reply is too long: " + r.text, r.code);
        TMSetInstanceTimeout(instance, kReplyTimeout);
        switch (state) {
        case kGreeting:
            if (r.code != 220) return end(false);
            send_line("HELO " + helo);
            state = kHelo;
            break;
        case kHelo:
            if (r.code != 250) return end(false);
            send_line("MAIL FROM:<" + mailer + ">");
            state = kMailFrom;
            break;
        case kMailFrom:
        case kRcpt:
            if (state == kMailFrom ? r.code != 250 : (r.code != 250 && r.code != 251)) return end(false);
            if (next < recipients.size()) {
                send_line("RCPT TO:<" + recipients[next++] + ">");
                state = kRcpt;
            } else {
                send_line("DATA");
                state = kData;
            }
            break;
        case kData:
            if (r.code != 354) return end(false);
            body = std::fopen(bodyPath.c_str(), "rb");
            if (!body) return fail("The mail message could not be read: " + std::string(std::strerror(errno)) + ".", 0);
            state = kBody;
            status("Sending the mail message...", 0);
            break;
        case kBodyReply:
            if (r.code != 250) return end(false);
            status("Mail sent.", 10000);
            send_line("QUIT");
            state = kQuit;
            break;
        case kQuit:
            return end(true);  // 221, or whatever a server says as it goes
        default:
            // A reply while the message is still going out: the server gave up on it.
            return end(false);
        }
    }

    // One step: true when bytes moved or the state changed.
    bool step() {
        bool moved = false;
        if (state == kResolving) {
            bool done = false;
            int rc = 0, lookupErrno = 0;
            addrinfo *result = nullptr;
            {
                std::lock_guard<std::mutex> hold(lookup->lock);
                done = lookup->done;
                rc = lookup->rc;
                lookupErrno = lookup->error;
                result = lookup->result;
                lookup->result = nullptr;
            }
            if (!done) return false;
            lookup.reset();
            if (result) addresses = trying = result;
            if (rc != 0 || !addresses) {
                const std::string reason = rc == EAI_SYSTEM ? std::string(std::strerror(lookupErrno))
                                           : rc != 0        ? std::string(gai_strerror(rc))
                                                            : std::string("No address.");
                fail("Looking up the mail server " + server() + " failed.", 0, reason);
                return true;
            }
            if (!connect_next()) return true;
            moved = true;
        }
        if (state == kConnecting) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0) return moved;
            int error = 0;
            socklen_t len = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            if (error != 0) {
                connectError = error;
                ::close(fd);
                fd = -1;
                connect_next();
                return true;
            }
            state = kGreeting;
            TMSetInstanceTimeout(instance, kReplyTimeout);
            moved = true;
        }
        // The message goes out in chunks as the socket takes them.
        if (state == kBody && out.size() < kBodyChunk && body) {
            char buffer[kBodyChunk];
            size_t n = std::fread(buffer, 1, sizeof buffer, body);
            out += stuffer.put(buffer, n);
            if (n < sizeof buffer) {
                bool bad = std::ferror(body) != 0;
                std::fclose(body);
                body = nullptr;
                if (bad) {
                    fail("The mail message could not be read.", 0);
                    return true;
                }
                out += stuffer.finish();
                state = kBodyReply;
            }
            moved = true;
        }
        while (!out.empty()) {
            ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {
                if (state == kQuit) {
                    end(true);
                } else {
                    fail("Writing to the mail server failed: " + std::string(std::strerror(errno)) + ".", lastCode);
                }
                return true;
            }
            out.erase(0, size_t(n));
            TMSetInstanceTimeout(instance, kReplyTimeout);
            moved = true;
        }
        for (;;) {
            char buffer[4096];
            ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {
                // The server closed: the end after QUIT, a failure before it.
                if (state == kQuit) {
                    end(true);
                } else {
                    // Never the last reply's words: the server ended the conversation unfinished.
                    lastCode = 0;
                    lastText = "The mail server closed the connection before the mail was sent.";
                    end(false);
                }
                return true;
            }
            moved = true;
            std::vector<MLReplyReader::Reply> replies;
            reader.feed(buffer, size_t(n), &replies);
            for (const MLReplyReader::Reply &r : replies) {
                reply(r);
                if (state == kEnded) return true;
            }
        }
        return moved;
    }
};

namespace {

// A setting of the module changed or read whole under the settings' lock.  Without the
// module there is nothing to keep it in, and no mail goes out: -1, or the empty text.
int16_t set_setting(std::string SUSmtpSettings::*setting, const char *value) {
    TesselURLModuleData *module = su_module();
    if (!module) return -1;
    std::lock_guard<std::mutex> hold(module->smtp.lock);
    module->smtp.*setting = value ? value : "";
    return 0;
}
std::string setting(std::string SUSmtpSettings::*setting) {
    TesselURLModuleData *module = su_module();
    if (!module) return std::string();
    std::lock_guard<std::mutex> hold(module->smtp.lock);
    return module->smtp.*setting;
}

}  // namespace

int16_t SMTP_setSMTPHost(const char *host) { return set_setting(&SUSmtpSettings::host, host); }
int16_t SMTP_setMailerAddress(const char *address) { return set_setting(&SUSmtpSettings::mailer, address); }
std::string SMTP_getSMTPHost() { return setting(&SUSmtpSettings::host); }
std::string SMTP_getMailerAddress() { return setting(&SUSmtpSettings::mailer); }

namespace {

// An address as it goes into a command: a plain address, the rule of every mail road.
bool address_ok(const std::string &address) { return ml_plain_address(address); }

// The local host's name for HELO: letters, digits, '-' and '.' only.
std::string helo_name() {
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0) return "UNKNOWN";
    std::string clean;
    for (const char *c = name; *c; ++c)
        if (std::isalnum(uint8_t(*c)) || *c == '-' || *c == '.') clean += *c;
    return clean.empty() ? "UNKNOWN" : clean;
}

// "host", "host:port" or "[v6]:port".
void split_host(const std::string &server, std::string *host, std::string *port) {
    *port = "25";
    *host = server;
    if (!server.empty() && server[0] == '[') {
        size_t close = server.find(']');
        if (close != std::string::npos) {
            *host = server.substr(1, close - 1);
            if (close + 1 < server.size() && server[close + 1] == ':') *port = server.substr(close + 2);
        }
        return;
    }
    size_t colon = server.find(':');
    if (colon != std::string::npos && server.find(':', colon + 1) == std::string::npos) {
        *host = server.substr(0, colon);
        *port = server.substr(colon + 1);
    }
}

int16_t smtp_timeout(TMInstanceRecord *instance, PWSObject *, const char *, PWSObject *, char **) {
    void *raw = nullptr;
    TMGetInstanceData(instance, &raw);
    TesselURLInstanceData *data = static_cast<TesselURLInstanceData *>(raw);
    TMSetInstanceComplete(instance, 0);
    TesselURLWWWStatusRec *record =
        data && data->recordKind == SU_RECORD_WWW ? static_cast<TesselURLWWWStatusRec *>(data->record) : nullptr;
    if (record && record->smtp) {
        delete record->smtp;
        record->smtp = nullptr;
    }
    return PWS_FAIL_TEXT(PWS_FN_TesselURLPerformNetwork, PWS_MSG_CONNECTION_TIMED_OUT,
                         data ? data->url.c_str() : "mailto:");
}

}  // namespace

int16_t ml_smtp_start(TMInstanceRecord *instance, TesselURLWWWStatusRec *record, const char *url) {
    const uint32_t id = PWS_FN_TesselURLPerformNetwork;
    if (!instance || !record || !url || !su_begins(url, "mailto:")) return PWS_BAD_ARGS(id);
    std::string server = SMTP_getSMTPHost(), mailer = SMTP_getMailerAddress();
    if (server.empty() || mailer.empty()) return PWS_FAIL(id, PWS_MSG_PREFERENCES_FOR_MAIL);
    std::vector<std::string> recipients = ml_addresses(url + 7);
    if (recipients.empty()) return PWS_FAIL(id, PWS_MSG_MAIL_TO_EMPTY);
    if (!address_ok(mailer))
        return PWS_FAIL_TEXT(id, TE_MSG_INVALID_PARAMETERS, "The return address is not a mail address.");
    for (const std::string &r : recipients)
        if (!address_ok(r))
            return PWS_FAIL_TEXT(id, TE_MSG_INVALID_PARAMETERS, ("Not a mail address: " + ml_header_text(r)).c_str());
    delete record->smtp;
    record->smtp = nullptr;
    MLSmtpSession *s = new (std::nothrow) MLSmtpSession;
    if (!s) return PWS_NO_MEMORY(id);
    try {
        s->instance = instance;
        s->record = record;
        s->url = url;
        split_host(server, &s->host, &s->port);
        s->mailer = mailer;
        s->recipients = recipients;
        s->bodyPath = record->uploadPath;
        s->helo = helo_name();
        sessions().push_back(s);
    } catch (...) {
        delete s;
        return PWS_NO_MEMORY(id);
    }
    record->smtp = s;
    record->errors.clear();
    record->terminationStatus = 1;
    record->answerType.clear();
    // A numeric address connects at once; a name is looked up without holding the loop.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *numeric = nullptr;
    if (getaddrinfo(s->host.c_str(), s->port.c_str(), &hints, &numeric) == 0) {
        s->addresses = s->trying = numeric;
        s->lookup = std::make_shared<Lookup>();
        s->lookup->done = true;
    } else {
        s->start_lookup();
    }
    TMSetInstanceTimeoutEntryPoint(instance, smtp_timeout);
    TMSetInstanceTimeout(instance, kConnectTimeout);
    TMSetInstanceComplete(instance, -1);
    TUNeedIdle();
    return 0;
}

bool ml_smtp_step() {
    bool moved = false;
    // A session that ends is kept by its record until the record goes.
    std::vector<MLSmtpSession *> list = sessions();
    for (MLSmtpSession *s : list)
        if (s->state != MLSmtpSession::kEnded && s->step()) moved = true;
    return moved;
}

int ml_smtp_wait_sources(struct pollfd *fds, int capacity, int *timeoutMs) {
    int n = 0;
    for (MLSmtpSession *s : sessions()) {
        if (s->state == MLSmtpSession::kEnded) continue;
        if (s->state == MLSmtpSession::kResolving || s->fd < 0) {
            // A look-up in progress: come back soon.
            if (timeoutMs && (*timeoutMs < 0 || *timeoutMs > 20)) *timeoutMs = 20;
            continue;
        }
        if (n >= capacity) break;
        short events = POLLIN;
        if (s->state == MLSmtpSession::kConnecting || !s->out.empty() || s->state == MLSmtpSession::kBody)
            events |= POLLOUT;
        fds[n++] = pollfd{s->fd, events, 0};
    }
    return n;
}

bool ml_smtp_idle() {
    for (MLSmtpSession *s : sessions())
        if (s->state != MLSmtpSession::kEnded) return false;
    return true;
}

void ml_smtp_release(MLSmtpSession *session) { delete session; }
