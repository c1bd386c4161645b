/*
 * pw_netobject.cpp - the network object over libcurl's multi interface.
 */
#include "pw_netobject.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "pw_base.h"
#include "pw_net.h"
#include "pw_registry.h"

namespace pw {
namespace netobj {

namespace {

// How long "Open" waits for the answer's headers.
constexpr uint64_t kOpenWaitMs = 10000;

enum Method : int32_t { kOpen = 1, kRead, kGetStatus, kGetErrorMessage, kGetServerStatus, kGetContentLength,
                        kGetContentType, kIsFinished, kClose };

const struct {
    const char *name;
    int32_t id;
} kMethods[] = {
    {"Open", kOpen},
    {"Read", kRead},
    {"GetStatus", kGetStatus},
    {"GetErrorMessage", kGetErrorMessage},
    {"GetServerStatus", kGetServerStatus},
    {"GetContentLength", kGetContentLength},
    {"GetContentType", kGetContentType},
    {"IsFinished", kIsFinished},
    {"Close", kClose},
};

// One POST transfer and its answer. No thread works behind it: libcurl moves data only inside
// open() and step(), so a caller that stops calling Read or IsFinished also stops the transfer.
class Network : public Object {
public:
    ~Network() override { close(); }

    // On an unknown name *id is left as it was, so the caller must test the result before using
    // it.
    int32_t id_of(const std::string &name, int32_t *id) override {
        for (const auto &m : kMethods)
            if (strcasecmp(m.name, name.c_str()) == 0) {
                *id = m.id;
                return kOk;
            }
        return kUnknownName;
    }

    // Argument faults return before *result is written; a call that gets through writes it, with
    // an empty Variant for Close.
    int32_t invoke(int32_t id, std::vector<Variant> &args, Variant *result) override {
        Variant out;
        switch (id) {
        case kOpen: {
            // Five arguments: URL, method, data, data length, headers. The length may be shorter
            // than the data, which is then cut (3 with "a=1&b" posts "a=1"), but a longer one is
            // refused.
            if (args.size() != 5 || args[0].type != Variant::kString || args[2].type != Variant::kString ||
                args[4].type != Variant::kString)
                return kBadArguments;
            int32_t length = int32_t(args[3].number);
            if (length < 0 || size_t(length) > args[2].text.size()) return kBadArguments;
            out = Variant::boolean(open(args[0].text, int32_t(args[1].number), args[2].text.substr(0, size_t(length)),
                                        args[4].text));
            break;
        }
        case kRead: {
            if (args.size() != 2 || args[0].type != Variant::kStringRef || !args[0].ref) return kBadArguments;
            // One step without waiting, so Read hands over what has arrived and may give 0
            // characters while the transfer still runs; IsFinished tells that apart from the end.
            step();
            size_t amount = size_t(std::max<int64_t>(0, args[1].number));
            // With 10 bytes in answer_, readAt_ at 6 and an amount of 8, n is 4 and readAt_
            // becomes 10. A negative amount counts as 0.
            size_t n = std::min(amount, answer_.size() - readAt_);
            args[0].ref->assign(answer_, readAt_, n);
            readAt_ += n;
            out = Variant::int16(int16_t(n));
            break;
        }
        // Reads the state without stepping, so a transport failure shows here only after a Read or
        // IsFinished has picked it up.
        case kGetStatus:
            out = Variant::int32(int32_t(flags()));
            break;
        case kGetErrorMessage:
            out = Variant::string(failed_ ? message_ : reason_);
            break;
        case kGetServerStatus:
            out = Variant::int16(int16_t(status_));
            break;
        case kGetContentLength:
            out = Variant::int32(contentLength_);
            break;
        case kGetContentType:
            out = Variant::string(contentType_);
            break;
        case kIsFinished:
            step();
            // Both halves are needed: the transfer can be over while part of answer_ is still
            // waiting for Read.
            out = Variant::boolean(done_ && readAt_ >= answer_.size());
            break;
        case kClose:
            close();
            break;
        default:
            return kUnknownName;
        }
        if (result) *result = out;
        return kOk;
    }

private:
    // libcurl calls this once per header line, for every answer in the exchange. A status line
    // starts the fields afresh, so after "HTTP/1.1 100 Continue" and then "HTTP/1.1 200 OK" the
    // values kept are those of the second.
    static size_t header_line(char *buffer, size_t size, size_t count, void *user) {
        Network *self = static_cast<Network *>(user);
        std::string line(buffer, size * count);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.compare(0, 5, "HTTP/") == 0) {
            std::string reason;
            self->status_ = net::status_line(line, &reason);
            self->reason_ = reason;
            self->contentType_.clear();
            self->contentLength_ = -1;
            self->headersIn_ = false;
        } else if (line.empty()) {
            if (self->status_ >= 200) self->headersIn_ = true;  // interim answers are not the answer
        } else if (strncasecmp(line.c_str(), "Content-Type:", 13) == 0) {
            std::string value = line.substr(13);
            size_t start = value.find_first_not_of(" \t");
            self->contentType_ = start == std::string::npos ? std::string() : value.substr(start);
        } else if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
            long long n = std::atoll(line.c_str() + 15);
            // A length of zero, one that does not parse or one too large for the result gives -1,
            // the same as no header at all.
            self->contentLength_ = n > 0 && n < INT32_MAX ? int32_t(n) : -1;
        }
        // Any other count would make libcurl abort the transfer with a write error.
        return size * count;
    }
    static size_t write_answer(char *buffer, size_t size, size_t count, void *user) {
        static_cast<Network *>(user)->answer_.append(buffer, size * count);
        return size * count;
    }

    bool open(const std::string &url, int32_t method, const std::string &data, const std::string &headers) {
        // Comes before the checks, so even an Open that is refused ends the transfer before it.
        close();
        if (method != 1) return false;
        if (strncasecmp(url.c_str(), "http://", 7) != 0 && strncasecmp(url.c_str(), "https://", 8) != 0) return false;
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi_ = curl_multi_init();
        easy_ = curl_easy_init();
        if (!multi_ || !easy_) {
            close();
            return false;
        }
        // libcurl does not copy CURLOPT_POSTFIELDS, so the data must live in a member until the
        // handle is gone.
        body_ = data;
        // The post headers are lines of their own; each must be a clean header.
        size_t start = 0;
        // Splits at CRLF and skips empty pieces: "A: 1\r\n\r\nB: 2" gives two headers. The last
        // line needs no CRLF.
        while (start < headers.size()) {
            size_t end = headers.find("\r\n", start);
            std::string line = headers.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? headers.size() : end + 2;
            if (line.empty()) continue;
            if (!net::header_value_ok(line, 8192)) {
                close();
                return false;
            }
            list_ = curl_slist_append(list_, line.c_str());
        }
        // A name with nothing after the colon removes libcurl's own header, so a large post does
        // not pause for a 100 answer.
        list_ = curl_slist_append(list_, "Expect:");
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, body_.data());
        // The explicit size lets the data contain zero bytes; without it libcurl would take
        // strlen.
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body_.size()));
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, list_);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, header_line);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, write_answer);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
        // A redirect is not followed but handed to the caller as the answer, so a finished 302
        // makes flags() give kStatusMessage.
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, "Mozilla/4.0 (network object)");
        curl_multi_add_handle(multi_, easy_);
        // Until the headers are in; how the transfer ended is taken up by the next
        // Read or IsFinished, so the status after Open tells only of the headers.
        uint64_t end = pw::tick_ms() + kOpenWaitMs;
        int running = 1;
        // Ends when the headers are in, the transfer is over or the time is up. Each poll waits at
        // most 50 ms, so the deadline is looked at regularly. All three ways out return true: the
        // result says the transfer was started, not that it succeeded.
        while (!headersIn_ && running && pw::tick_ms() < end) {
            curl_multi_perform(multi_, &running);
            if (!headersIn_ && running) curl_multi_poll(multi_, nullptr, 0, 50, nullptr);
        }
        return true;
    }

    // Does the work that is ready and returns. The message queue is read only here, so a transfer
    // that already ended within open() is noticed at the first step().
    void step() {
        if (!multi_ || done_) return;
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg *m = curl_multi_info_read(multi_, &left)) {
            if (m->msg != CURLMSG_DONE) continue;
            done_ = true;
            if (m->data.result != CURLE_OK) {
                failed_ = true;
                message_ = curl_easy_strerror(m->data.result);
            }
        }
    }

    // The order decides: a transport failure wins over any HTTP status. Otherwise 404 gives
    // kStatusServerError at once, 302 gives kStatusMessage only when done, and 200 gives 0.
    uint32_t flags() const {
        if (failed_) return kStatusMessage;
        if (status_ >= 400) return kStatusServerError;
        if (done_ && status_ != 200) return kStatusMessage;
        return 0;
    }

    // Safe to repeat, since the pointers are cleared. The easy handle must leave the multi handle
    // before either is cleaned up, and the header list is freed last because the easy handle
    // refers to it.
    void close() {
        if (multi_ && easy_) curl_multi_remove_handle(multi_, easy_);
        if (easy_) curl_easy_cleanup(easy_);
        if (multi_) curl_multi_cleanup(multi_);
        if (list_) curl_slist_free_all(list_);
        easy_ = nullptr;
        multi_ = nullptr;
        list_ = nullptr;
        // clear() only sets the length to zero, so the posted data is overwritten first.
        std::fill(body_.begin(), body_.end(), '\0');
        body_.clear();
        // What the answer said stays readable after Close.
    }

    CURLM *multi_ = nullptr;
    CURL *easy_ = nullptr;
    struct curl_slist *list_ = nullptr;
    std::string body_;
    std::string answer_;
    // Never beyond answer_.size(); Read moves it forward but does not remove what was read.
    size_t readAt_ = 0;
    int32_t status_ = 0;
    std::string reason_;
    std::string contentType_;
    int32_t contentLength_ = -1;
    bool headersIn_ = false;
    bool done_ = false;
    bool failed_ = false;
    std::string message_;
};

}  // namespace

int32_t create(const std::string &program_id, std::unique_ptr<Object> *object) {
    // Emptied first, so the caller holds no object when a check below fails.
    object->reset();
    // A backslash would make the id a path of several keys instead of a single one under Classes.
    if (program_id.empty() || program_id.find('\\') != std::string::npos) return kClassNotRegistered;
    reg::Hive hive;
    if (!hive.open(reg::user_hive_path()) || !hive.has_key("Software\\Classes\\" + program_id))
        return kClassNotRegistered;
    object->reset(new Network);
    return kOk;
}

}  // namespace netobj
}  // namespace pw
