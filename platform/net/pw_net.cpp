/*
 * pw_net.cpp - the network layer over libcurl's multi interface (see pw_net.h).
 *
 * Each request is one easy handle in the engine's multi handle.  libcurl's
 * callbacks give the phases: the socket it opens (connecting), the moment the
 * request is about to be sent (writing), the first header of the answer (reading),
 * and the transfer counts in between.  A request that ends is taken out of the
 * multi handle before its observer hears of it, so an observer that waits for the
 * user (a password prompt with its own event loop) may step the engine again.
 */
#include "pw_net.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace pw {
namespace net {

namespace {

// Posts a file over HTTP and stores the answer in a file that the observer names. After start,
// post checks an order and launch builds its transfer; the owner then calls step repeatedly, with
// wait_sources telling it what to poll for in between. libcurl's callbacks record what arrives in
// the Request, and finish turns the outcome into a status and errors. running_ lists the requests
// whose handles are in the multi handle, and detach removes a request from both. A 401 with a
// Basic challenge sends the same Request through launch again. The engine takes no locks, so its
// calls must not overlap across threads.
constexpr size_t kUrlLimit = 8192;
constexpr size_t kTypeLimit = 256;
constexpr size_t kRealmLimit = 256;
constexpr int32_t kAuthAttempts = 3;

// libcurl's global start is not thread-safe: done once for the process.
bool global_start() {
    static std::once_flag once;
    static bool ok = false;
    // call_once also makes later callers wait for the first, so ok is settled before anyone reads
    // it. A failed start is remembered and not tried again.
    std::call_once(once, [] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ok;
}

std::string lower(std::string text) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 0x7f can be.
    // The length never changes, so positions found in the result also fit the original text.
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string &text) {
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// Printable text only: what a server says may end up in a message or a dialog.
std::string printable(const std::string &text, size_t limit) {
    // The limit counts bytes kept, not bytes read. Bytes from 0x80 up pass, so UTF-8 text
    // survives.
    std::string out;
    for (char c : text) {
        if (out.size() >= limit) break;
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) out += c;
    }
    return out;
}

bool scheme_ok(const std::string &url) {
    // Eight characters are enough for the longer prefix, and a shorter address simply compares
    // unequal.
    std::string head = lower(url.substr(0, 8));
    return head.compare(0, 7, "http://") == 0 || head.compare(0, 8, "https://") == 0;
}

// Where the user name and password written into an address end: the '@' behind them,
// or npos when there are none.  A password holding '/', '?' or '#' ends the host part
// early for an address parser ("http://user:pa/ss@host" reads as host "user" and port
// "pa"): a port that is no number with an '@' after it is taken for a password and
// what follows up to that '@' for its rest, so it is neither sent nor shown.
size_t user_info_end(const std::string &url) {
    size_t start = url.find("://");
    if (start == std::string::npos) return std::string::npos;
    start += 3;
    const size_t end = url.find_first_of("/?#", start);
    // The last '@' before the path counts, so a password may itself hold one. With an empty host
    // part the search starts before start, which is why the position is checked against it below.
    const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (at != std::string::npos && at >= start) return at;
    if (end == std::string::npos) return std::string::npos;
    // The port follows the host, an IPv6 host's brackets and all.
    size_t host = start;
    // The colons inside an IPv6 host are not port separators, so the search for one starts at the
    // closing bracket. Without that bracket host becomes end and no port is found.
    if (url[host] == '[') host = std::min(url.find(']', host), end);
    const size_t colon = url.find(':', host);
    if (colon == std::string::npos || colon >= end) return std::string::npos;
    for (size_t i = colon + 1; i < end; ++i)
        if (!std::isdigit(static_cast<unsigned char>(url[i]))) return url.find('@', end);
    return std::string::npos;
}

// A user name or password written into the address would travel and show with it
// (in messages, in the status window): such addresses are refused.
bool has_user_info(const std::string &url) { return user_info_end(url) != std::string::npos; }

}  // namespace

std::string without_user_info(const std::string &url) {
    const size_t at = user_info_end(url);
    if (at == std::string::npos) return url;
    return url.substr(0, url.find("://") + 3) + url.substr(at + 1);
}

// Refusing control characters keeps a CR or LF in a value from starting a header line of its own.
// An empty value is refused too, but spaces pass, so post looks for those in the address
// separately.
bool header_value_ok(const std::string &value, size_t limit) {
    if (value.empty() || value.size() > limit) return false;
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    return true;
}

// Cuts the parameters off: "Text/HTML; charset=utf-8" gives "text/html". Anything that is not one
// plain token gives an empty string, which callers read as no known type.
std::string media_type(const std::string &contentType) {
    std::string type = trim(contentType.substr(0, contentType.find(';')));
    if (type.size() > kTypeLimit || !header_value_ok(type, kTypeLimit)) return std::string();
    for (char c : type)
        if (c == ' ' || c == '\t' || c == '"' || c == ',') return std::string();
    return lower(type);
}

bool basic_challenge(const std::string &value, std::string *realm) {
    // Challenges are "scheme param=value, ..."; several may share one header.
    std::string low = lower(value);
    size_t at = 0;
    // Only a whole word counts: in "basicauth" the character after the match is a letter, so the
    // search moves on five places. In 'Negotiate, Basic realm="Forms"' the match at 11 has a space
    // on both sides and ends the loop.
    while ((at = low.find("basic", at)) != std::string::npos) {
        bool startsToken = at == 0 || low[at - 1] == ' ' || low[at - 1] == ',' || low[at - 1] == '\t';
        bool endsToken = at + 5 == low.size() || low[at + 5] == ' ' || low[at + 5] == '\t';
        if (startsToken && endsToken) break;
        at += 5;
    }
    if (at == std::string::npos) return false;
    if (realm) {
        realm->clear();
        // Looks only behind the scheme found, so a realm given for an earlier challenge is not
        // picked up. When there is none, realm stays empty and the answer is still true.
        size_t r = low.find("realm=", at);
        if (r != std::string::npos) {
            // v was found in the lowered copy but indexes value, so the realm keeps its own
            // capitals.
            size_t v = r + 6;
            std::string raw;
            if (v < value.size() && value[v] == '"') {
                for (size_t i = v + 1; i < value.size() && value[i] != '"'; ++i) {
                    // Inside quotes a backslash stands for the character after it, so an escaped
                    // quote neither ends the realm nor loses its place in it.
                    if (value[i] == '\\' && i + 1 < value.size()) ++i;
                    raw += value[i];
                }
            } else {
                size_t end = value.find_first_of(", \t", v);
                raw = value.substr(v, end == std::string::npos ? std::string::npos : end - v);
            }
            *realm = printable(raw, kRealmLimit);
        }
    }
    return true;
}

// Returns the three-digit code, or -1 for a line that is no status line, which is how the header
// callback tells the two apart. For "HTTP/1.1 200 OK" sp is 8, the digits are at 9 to 11 and the
// reason is what follows from 12, trimmed to "OK".
int32_t status_line(const std::string &line, std::string *reason) {
    if (line.size() < 12 || line.compare(0, 5, "HTTP/") != 0) return -1;
    size_t sp = line.find(' ');
    if (sp == std::string::npos || sp + 4 > line.size()) return -1;
    int32_t code = 0;
    for (size_t i = sp + 1; i < sp + 4; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return -1;
        code = code * 10 + (line[i] - '0');
    }
    // A fourth digit or a letter right after the code makes the line invalid, so "2000" is not
    // read as 200.
    if (sp + 4 < line.size() && line[sp + 4] != ' ' && line[sp + 4] != '\r' && line[sp + 4] != '\n') return -1;
    if (reason) *reason = trim(printable(sp + 5 <= line.size() ? line.substr(sp + 4) : std::string(), 200));
    return code;
}

// What one attempt at a request owns: the libcurl handle, its header list and both file
// descriptors. A repeat after a 401 gets a fresh one, while the Request lives on.
struct Request::Transfer {
    CURL *easy = nullptr;
    curl_slist *headers = nullptr;
    int upload = -1;
    int answer = -1;
    // These two flags record why the write callback stopped a transfer; libcurl itself reports
    // just a write error, and finish reads them to choose the message.
    bool answerRefused = false;
    bool answerTooLarge = false;
    bool discardBody = false;
    std::string reason;
    std::vector<std::string> challenges;
    char errorText[CURL_ERROR_SIZE] = {0};

    ~Transfer() {
        // The handle goes before the list, since libcurl keeps using the caller's header list
        // without copying it.
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
        if (upload >= 0) ::close(upload);
        if (answer >= 0) ::close(answer);
    }
};

namespace {

Request *owner_of(void *data) { return static_cast<Request *>(data); }

}  // namespace

// The callbacks reach the request's private state through this friend-free door.
struct Callbacks {
    static size_t read(char *buffer, size_t size, size_t count, void *data) {
        Request *r = owner_of(data);
        ssize_t n = ::read(r->transfer_->upload, buffer, size * count);
        // A count of 0 tells libcurl the upload is at its end; a failed read has to use the abort
        // value so that it is not taken for one.
        return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
    }

    static size_t header(char *buffer, size_t size, size_t count, void *data) {
        Request *r = owner_of(data);
        size_t length = size * count;
        // libcurl's buffer has no terminating zero, so the line is copied by its length.
        std::string line(buffer, length);
        Request::Transfer *t = r->transfer_.get();
        std::string reason;
        int32_t code = status_line(line, &reason);
        if (code >= 0) {
            // A new answer (after an interim one) starts its headers afresh.
            r->httpStatus_ = code;
            t->reason = reason;
            t->challenges.clear();
            r->contentType_.clear();
            r->contentLength_ = -1;
            if (r->phase_ != kPhaseReading) {
                r->phase_ = kPhaseReading;
                r->observer_->progress(*r, kPhaseReading);
            }
            return length;
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) return length;
        std::string name = lower(trim(line.substr(0, colon)));
        std::string value = trim(line.substr(colon + 1));
        if (name == "content-type") {
            r->contentType_ = media_type(value);
        } else if (name == "content-length") {
            char *end = nullptr;
            long long n = std::strtoll(value.c_str(), &end, 10);
            // The text must be a number to its end: "12x" gives -1. Empty text would parse as 0
            // with end at the terminator, hence the separate test.
            r->contentLength_ = end && *end == '\0' && n >= 0 && !value.empty() ? int64_t(n) : -1;
        } else if (name == "www-authenticate" && t->challenges.size() < 8) {
            t->challenges.push_back(value.substr(0, 4096));
        }
        return length;
    }

    static size_t write(char *buffer, size_t size, size_t count, void *data) {
        Request *r = owner_of(data);
        Request::Transfer *t = r->transfer_.get();
        size_t length = size * count;
        // The body of a failed answer is not kept: the error list says what failed.
        if (r->httpStatus_ >= 400) return length;
        // The file is created when the first body bytes arrive, so an answer without a body asks
        // the observer for no name and leaves answerPath_ alone. By now the headers are in, and
        // contentType_ can choose the suffix.
        if (t->answer < 0) {
            std::string suffix = r->engine_->suffix_for(r->contentType_);
            std::string name = suffix.empty() ? std::string("answer") : "answer." + suffix;
            std::string path = r->observer_->answer_file(*r, name);
            if (path.empty()) {
                t->answerRefused = true;
                // Returning fewer bytes than were given makes libcurl end the transfer with an
                // error, which then reaches finish.
                return 0;
            }
            // A symbolic link in the last path component is refused, an existing file is emptied,
            // and a new one is readable by its owner alone.
            t->answer = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (t->answer < 0) {
                t->answerRefused = true;
                return 0;
            }
            r->answerPath_ = path;
        }
        // An answer past the limit is refused before it reaches the disk.
        if (r->maxAnswer_ > 0 && r->read_ + int64_t(length) > r->maxAnswer_) {
            t->answerTooLarge = true;
            return 0;
        }
        // write may take only part of the block, so the rest is offered again until all of it is
        // on disk.
        for (size_t done = 0; done < length;) {
            ssize_t n = ::write(t->answer, buffer + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                t->answerRefused = true;
                return 0;
            }
            done += size_t(n);
        }
        r->read_ += int64_t(length);
        r->observer_->progress(*r, kPhaseReading);
        return length;
    }

    static int transfer_info(void *data, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
        Request *r = owner_of(data);
        // Only real movement counts as progress: a stalled peer must reach its time-out.
        if (ulnow > r->written_ && r->phase_ != kPhaseReading) {
            r->written_ = int64_t(ulnow);
            r->phase_ = kPhaseWriting;
            r->observer_->progress(*r, kPhaseWriting);
        }
        return 0;
    }

    static curl_socket_t open_socket(void *data, curlsocktype, struct curl_sockaddr *address) {
        Request *r = owner_of(data);
        curl_socket_t s = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        // libcurl may try several addresses of a host, each with its own socket; the phase is
        // announced only on the first.
        if (s != CURL_SOCKET_BAD && r->phase_ != kPhaseConnecting) {
            r->phase_ = kPhaseConnecting;
            r->observer_->progress(*r, kPhaseConnecting);
        }
        return s;
    }

    static int pre_request(void *data, char *, char *, int) {
        Request *r = owner_of(data);
        r->phase_ = kPhaseWriting;
        // This announces the writing phase once the connection stands, before transfer_info has
        // seen any bytes move.
        r->observer_->progress(*r, kPhaseWriting);
        return CURL_PREREQFUNC_OK;
    }
};

Request::~Request() {
    // Takes the request out of the multi handle before its memory goes, because libcurl holds this
    // pointer for every callback. engine_ is null after a failed first launch, and nothing is left
    // to undo then.
    if (engine_) engine_->kill(this);
}

Engine::Engine() = default;

Engine::~Engine() {
    // Works on a copy because kill erases from running_ during the loop. All handles have to leave
    // the multi handle before it is cleaned up.
    for (Request *r : std::vector<Request *>(running_)) kill(r);
    if (multi_) curl_multi_cleanup(static_cast<CURLM *>(multi_));
}

Result Engine::start(const std::string &application, const std::string &version) {
    // A second start changes nothing and keeps the agent text of the first.
    if (started_) return Result();
    if (!global_start()) return Result(pw::Status::kUnavailable, "libcurl could not start");
    multi_ = curl_multi_init();
    if (!multi_) return Result(pw::Status::kUnavailable, "libcurl could not start");
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    agent_ = application + "/" + version + " libcurl/" + (info && info->version ? info->version : "");
    started_ = true;
    return Result();
}

void Engine::bind_suffix(const std::string &suffix, const std::string &type) {
    // Bindings are searched in the order they were added, so the first suffix bound to a type wins
    // over later ones.
    suffixes_.emplace_back(suffix, lower(type));
}

std::string Engine::suffix_for(const std::string &type) const {
    std::string low = lower(type);
    for (const auto &binding : suffixes_)
        if (binding.second == low) return binding.first;
    return std::string();
}

// On success the caller owns *made, and the observer must outlive the request. Refused orders come
// back as a Result without the observer being told, and *made stays null.
Result Engine::post(const PostOrder &desc, Observer *observer, Request **made) {
    *made = nullptr;
    if (!started_ || !observer) return Result(pw::Status::kUnavailable, "the network layer is not started");
    if (!header_value_ok(desc.url, kUrlLimit) || desc.url.find(' ') != std::string::npos || !scheme_ok(desc.url))
        return Result(pw::Status::kDenied, "the address is not an http or https address");
    if (has_user_info(desc.url))
        return Result(pw::Status::kDenied, "an address holding a user name or password is not sent");
    if (!header_value_ok(desc.contentType, kTypeLimit))
        return Result(pw::Status::kDenied, "the content type cannot be sent as a header");
    std::unique_ptr<Request> request(new Request);
    request->engine_ = this;
    request->observer_ = observer;
    request->url_ = desc.url;
    request->file_ = desc.file;
    request->postType_ = desc.contentType;
    request->maxAnswer_ = desc.maxAnswerBytes;
    // The observer already hears of the lookup phase inside launch, before *made is set.
    Result launched = launch(request.get(), nullptr, nullptr);
    if (!launched) {
        // Clearing engine_ keeps the destructor from calling back into the engine for a request
        // that never ran.
        request->engine_ = nullptr;
        return launched;
    }
    *made = request.release();
    return Result();
}

// Starts one attempt: first from post without credentials, later from finish with them. Everything
// is held by the local t until the end, so an early return frees it and leaves the request's own
// state as it was.
Result Engine::launch(Request *r, const std::string *user, const std::string *password) {
    std::unique_ptr<Request::Transfer> t(new Request::Transfer);
    // Opened anew for each attempt, so a repeat sends the file from its beginning. Only a regular
    // file will do, because its size is announced as the length of the body.
    t->upload = ::open(r->file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (t->upload < 0 || fstat(t->upload, &st) != 0 || !S_ISREG(st.st_mode))
        return Result::from_errno(errno ? errno : EINVAL, "the file to send cannot be read");
    t->easy = curl_easy_init();
    std::string type = "Content-Type: " + r->postType_;
    t->headers = curl_slist_append(nullptr, type.c_str());
    // A name with nothing after the colon removes that header, so libcurl does not hold the body
    // back waiting for an interim answer. Appending keeps the head of the list, so t->headers
    // still owns both entries.
    curl_slist *more = t->headers ? curl_slist_append(t->headers, "Expect:") : nullptr;
    if (!t->easy || !more) return Result(pw::Status::kFailed, "out of memory", ENOMEM);
    CURL *e = t->easy;
    bool ok = curl_easy_setopt(e, CURLOPT_URL, r->url_.c_str()) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    if (!ok) return Result(pw::Status::kFailed, "the address cannot be used");
    // Keeps libcurl from using signals, which would affect the whole process.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // A redirect is not followed: a 302 ends the request, and finish counts it as succeeded
    // because it lies below 400.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(st.st_size));
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Callbacks::read);
    curl_easy_setopt(e, CURLOPT_READDATA, r);
    // Forms can be large: a bigger upload buffer means fewer reads and sends per step.
    curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent_.c_str());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Callbacks::header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, r);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Callbacks::write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Callbacks::transfer_info);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, r);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &Callbacks::open_socket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, r);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Callbacks::pre_request);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, r);
    // libcurl writes into this buffer as long as the handle lives. It sits in the heap object t
    // points to, so moving the unique_ptr later does not move it.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->errorText);
    // step reads this pointer back to find which request an ended handle belongs to.
    curl_easy_setopt(e, CURLOPT_PRIVATE, r);
    if (user && password) {
        // Given to libcurl apart from the address, so they never show in it.
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(e, CURLOPT_USERNAME, user->c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, password->c_str());
    }
    if (curl_multi_add_handle(static_cast<CURLM *>(multi_), e) != CURLM_OK)
        return Result(pw::Status::kFailed, "the request cannot be started");
    try {
        running_.push_back(r);
    } catch (...) {
        // The handle must be out of the multi handle before t's destructor cleans it up.
        curl_multi_remove_handle(static_cast<CURLM *>(multi_), e);
        return Result(pw::Status::kFailed, "out of memory", ENOMEM);
    }
    // From here the request owns the transfer. The callbacks need it, and they run only once step
    // performs.
    r->transfer_ = std::move(t);
    r->status_ = kRunning;
    r->phase_ = kPhaseLookup;
    // Counters and headers of an earlier attempt are cleared here; attempts_ is left alone so that
    // the limit on password prompts holds across repeats.
    r->written_ = 0;
    r->read_ = 0;
    r->httpStatus_ = 0;
    r->contentLength_ = -1;
    r->contentType_.clear();
    r->uploadLength_ = int64_t(st.st_size);
    r->observer_->progress(*r, kPhaseLookup);
    return Result();
}

// Leaves the Transfer itself in place, so finish can still read its flags and texts. Calling it
// for a request that is no longer listed does no harm.
void Engine::detach(Request *r) {
    if (r->transfer_ && r->transfer_->easy && multi_)
        curl_multi_remove_handle(static_cast<CURLM *>(multi_), r->transfer_->easy);
    running_.erase(std::remove(running_.begin(), running_.end(), r), running_.end());
}

// Stops a request without calling finished on its observer. An ended request keeps the status it
// reached, and the answer is false because it was no longer running.
bool Engine::kill(Request *r) {
    if (!r || r->engine_ != this) return false;
    bool wasRunning = std::find(running_.begin(), running_.end(), r) != running_.end();
    detach(r);
    r->transfer_.reset();
    if (r->status_ == kRunning) r->status_ = kInterrupted;
    return wasRunning;
}

void Engine::finish(Request *r, int code) {
    Request::Transfer *t = r->transfer_.get();
    // t stays valid after this; only the handle's place in the multi handle is given up.
    detach(r);
    if (t->answer >= 0) {
        ::close(t->answer);
        t->answer = -1;
    }
    std::string where = r->url_;
    if (code != CURLE_OK) {
        Error e;
        // The index says where a failure came from: a libcurl code here, the HTTP status for a
        // refused request, or a constant of its own for the special cases.
        e.index = int16_t(code);
        e.parameter = where;
        if (t->answerTooLarge) {
            e.index = kIndexAnswerTooLarge;
            e.location = "The answer is larger than the limit of " + std::to_string(r->maxAnswer_) + " bytes";
            // What came of it is not kept.
            if (!r->answerPath_.empty()) ::unlink(r->answerPath_.c_str());
            r->answerPath_.clear();
        } else if (t->answerRefused) {
            e.location = "The answer could not be saved";
        } else {
            e.location = printable(t->errorText[0] ? t->errorText : curl_easy_strerror(CURLcode(code)), 300);
        }
        r->errors_.push_back(e);
        r->status_ = kFailed;
    } else if (r->httpStatus_ == 401) {
        std::string realm;
        bool basic = false;
        for (const std::string &c : t->challenges)
            if (basic_challenge(c, &realm)) {
                basic = true;
                break;
            }
        // The counter rises only for Basic challenges. Once it passes 3 the user is not asked
        // again, and the request ends as unauthorized.
        if (basic && ++r->attempts_ <= kAuthAttempts) {
            std::string user, password;
            // Tells the observer that the password would travel over an unencrypted connection.
            bool plain = lower(r->url_.substr(0, 7)) == "http://";
            bool answered = r->observer_->credentials(*r, realm, plain, &user, &password);
            if (answered) {
                // This frees what t points to, so t must not be used on this path any more; where
                // is a copy for the same reason.
                r->transfer_.reset();
                Result again = launch(r, &user, &password);
                // libcurl has made its own copy of the password by now, so this one can be wiped.
                explicit_bzero(&password[0], password.size());
                // The request is running again and will come back to finish later, so finished is
                // not called yet.
                if (again) return;
                Error e;
                e.index = 0;
                e.location = again.text();
                e.parameter = where;
                r->errors_.push_back(e);
                r->status_ = kFailed;
                r->observer_->finished(*r);
                return;
            }
            explicit_bzero(&password[0], password.size());
        }
        Error e;
        e.index = kIndexUnauthorized;
        e.location = "Unauthorized";
        e.parameter = where;
        r->errors_.push_back(e);
        r->status_ = kFailed;
    } else if (r->httpStatus_ >= 400 || r->httpStatus_ < 100) {
        // A status below 100 means no valid status line came, as httpStatus_ starts at 0 for each
        // attempt.
        Error e;
        e.index = int16_t(r->httpStatus_);
        e.location = t->reason.empty() ? std::string("The server refused the request") : t->reason;
        e.parameter = where;
        r->errors_.push_back(e);
        r->status_ = kFailed;
    } else {
        r->status_ = kSucceeded;
    }
    // The transfer goes before the last call, so an observer may destroy the request from
    // finished; nothing touches r after it.
    r->transfer_.reset();
    r->observer_->finished(*r);
}

// Never blocks: it does what is possible now, in at most 20 rounds, so that one busy transfer
// cannot hold up the caller's loop. True means that something happened.
bool Engine::step() {
    if (!multi_ || running_.empty()) return false;
    CURLM *multi = static_cast<CURLM *>(multi_);
    bool activity = false;
    for (int poll = 0; poll < 20; ++poll) {
        int ready = 0;
        if (curl_multi_wait(multi, nullptr, 0, 0, &ready) != CURLM_OK) ready = 0;
        int still = 0;
        // Performed even when no socket is ready, because libcurl also has timers and new handles
        // to serve.
        curl_multi_perform(multi, &still);
        // Ended transfers are taken out first: their observers may step the engine.
        std::vector<std::pair<Request *, int>> ended;
        int left = 0;
        while (CURLMsg *m = curl_multi_info_read(multi, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            char *owner = nullptr;
            curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &owner);
            // Copied out of the message, which libcurl drops once the handle is removed from the
            // multi handle.
            ended.emplace_back(reinterpret_cast<Request *>(owner), int(m->data.result));
        }
        for (auto &done : ended)
            if (std::find(running_.begin(), running_.end(), done.first) != running_.end())
                finish(done.first, done.second);
        if (!ended.empty()) activity = true;
        // With no socket ready, further rounds would just spin; the caller is expected to poll
        // first.
        if (ready <= 0) break;
        activity = true;
        if (running_.empty()) break;
    }
    return activity;
}

bool Engine::idle() const { return running_.empty(); }

// Fills fds for the caller's own poll and returns how many entries were set. Without a running
// request it returns 0 with a time-out of -1, which lets poll wait for other events alone.
int Engine::wait_sources(struct pollfd *fds, int capacity, int *timeoutMs) {
    if (timeoutMs) *timeoutMs = -1;
    if (!multi_ || running_.empty() || capacity <= 0) return 0;
    CURLM *multi = static_cast<CURLM *>(multi_);
    fd_set readSet, writeSet, exceptSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_ZERO(&exceptSet);
    int highest = -1;
    curl_multi_fdset(multi, &readSet, &writeSet, &exceptSet, &highest);
    int count = 0;
    // libcurl gives its sockets as sets, so every number up to the highest is tested. Those beyond
    // capacity are left out.
    for (int fd = 0; fd <= highest && count < capacity; ++fd) {
        short events = 0;
        if (FD_ISSET(fd, &readSet)) events |= POLLIN;
        if (FD_ISSET(fd, &writeSet)) events |= POLLOUT;
        if (FD_ISSET(fd, &exceptSet)) events |= POLLPRI;
        if (events) fds[count++] = {fd, events, 0};
    }
    // libcurl's own timer: 0 asks for a step at once, and -1 means that none is set.
    long wait = -1;
    curl_multi_timeout(multi, &wait);
    // Without sockets libcurl is between steps (resolving, backing off): come back soon.
    if (highest < 0 && (wait < 0 || wait > 50)) wait = 50;
    if (timeoutMs) *timeoutMs = int(wait);
    return count;
}

}  // namespace net
}  // namespace pw
