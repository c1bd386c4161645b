/*
 * pw_net.h - the submission program's network layer: HTTP(S) requests that post a
 * file, stepped from the program's idle pass and never blocking, over libcurl's
 * multi interface.
 *
 * A request goes through phases (name look-up, connecting, writing the body,
 * reading the answer) that its observer hears of with the bytes moved; the answer
 * body is saved into a file the observer names; a server that asks for a user name
 * and password (401 with Basic) makes the layer ask the observer and send the
 * request again with them.  The observer hears of the end once, with the status and
 * a list of errors.  Certificates are always checked; only http and https are
 * spoken; redirections are not followed.  Credentials go to libcurl apart from the
 * address and are never logged.
 *
 * Stands for the W3C protocol library the submission program was written against
 * (not packaged for Linux); on Linux it is libcurl's multi interface.  It runs in
 * tess_url, stepped from the idle pass, for every form posted over the module's own
 * network layer; the SMTP mail road reports its failures in the same error list.
 */
#ifndef PW_NET_H
#define PW_NET_H

#include <poll.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pw_result.h"

namespace pw {
namespace net {

/* Progress phases, in the numbers the program's status texts are keyed by. */
enum Phase : int32_t { kPhaseNone = 0, kPhaseLookup = 1, kPhaseConnecting = 2, kPhaseReading = 8, kPhaseWriting = 16 };

/* Severities of an error entry. */
enum Severity : int32_t { kFatal = 1, kNonFatal = 2, kWarning = 4, kInformation = 8 };

/* The index of an entry whose server wants credentials the layer could not give. */
constexpr int16_t kIndexUnauthorized = 401;
/* The index of an entry whose answer grew past the request's limit (the partial
 * answer file is removed). */
constexpr int16_t kIndexAnswerTooLarge = -2;

/* One entry of a request's error list: the index is the HTTP status for an answer
 * that failed, else the transport's own error number; the location says what
 * failed, the parameter on what (the address). */
struct Error {
    int32_t severity = kFatal;
    int16_t index = 0;
    std::string location;
    std::string parameter;
    bool shown = true;  // false: an entry the user need not see
};

/* The end status of a request. */
enum Status : int32_t { kRunning = 1, kSucceeded = 0, kFailed = -1, kInterrupted = -2 };

/* A header value refused: empty, too long, or holding a line break or another
 * control character. */
bool header_value_ok(const std::string &value, size_t limit);

/* The address with any user name and password before its host taken out
 * ("http://user:pw@host/x" gives "http://host/x", as does "http://user:p/w@host/x",
 * whose password ends the host part early): the form an address is shown in. */
std::string without_user_info(const std::string &url);

/* The media type of a Content-Type value: lower case, without parameters or blanks;
 * empty when there is none. */
std::string media_type(const std::string &contentType);

/* From a WWW-Authenticate value: true when it offers Basic, with the realm (unquoted,
 * at most 256 bytes, control characters dropped) in *realm. */
bool basic_challenge(const std::string &value, std::string *realm);

/* The status code of an HTTP status line ("HTTP/1.0 401 Unauthorized"), with the
 * reason phrase (control characters dropped) in *reason; -1 when it is not one. */
int32_t status_line(const std::string &line, std::string *reason);

class Request;
struct Callbacks;

/* What a request tells its owner.  Every call comes from Engine::step on the
 * thread that steps the engine. */
class Observer {
public:
    virtual ~Observer() = default;
    /* The request moved to a phase or moved bytes. */
    virtual void progress(Request &request, int32_t phase) = 0;
    /* The server wants a user name and password for realm (plainText: the request
     * goes over plain http, so they would travel readable).  True with both filled
     * to send again; false gives up (the request fails with kIndexUnauthorized). */
    virtual bool credentials(Request &request, const std::string &realm, bool plainText, std::string *user,
                             std::string *password) = 0;
    /* A file for the answer body: defaultName ends with the suffix the answer's type
     * is bound to.  An empty answer refuses (the request fails). */
    virtual std::string answer_file(Request &request, const std::string &defaultName) = 0;
    /* The request ended (status and errors are set).  Called once. */
    virtual void finished(Request &request) = 0;
};

/* What a POST sends. */
struct PostOrder {
    std::string url;          // http: or https:
    std::string file;         // the body
    std::string contentType;  // its Content-Type
    int64_t maxAnswerBytes = 0;  // the largest answer body kept; 0: no limit
};

class Engine;

class Request {
public:
    ~Request();
    const std::string &url() const { return url_; }
    int32_t phase() const { return phase_; }
    int32_t status() const { return status_; }
    int64_t bytes_written() const { return written_; }
    int64_t upload_length() const { return uploadLength_; }
    int64_t bytes_read() const { return read_; }
    /* The answer's Content-Length, or -1 when not given. */
    int64_t content_length() const { return contentLength_; }
    /* The answer's media type (see media_type); empty before the headers. */
    const std::string &content_type() const { return contentType_; }
    int32_t http_status() const { return httpStatus_; }
    const std::string &answer_path() const { return answerPath_; }
    /* The errors collected; the caller may take them (the list is left empty). */
    std::vector<Error> &errors() { return errors_; }
    void *context = nullptr;  // the owner's

private:
    friend class Engine;
    friend struct Callbacks;
    struct Transfer;
    Request() = default;
    Engine *engine_ = nullptr;
    Observer *observer_ = nullptr;
    std::string url_, file_, postType_;
    int64_t maxAnswer_ = 0;
    int32_t phase_ = kPhaseNone;
    int32_t status_ = kRunning;
    int64_t written_ = 0, uploadLength_ = 0, read_ = 0, contentLength_ = -1;
    std::string contentType_;
    int32_t httpStatus_ = 0;
    std::string answerPath_;
    std::vector<Error> errors_;
    int32_t attempts_ = 0;
    std::unique_ptr<Transfer> transfer_;
};

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    /* Starts libcurl and names the program for the User-Agent header
     * ("<application>/<version> <layer's own name and version>").  Fails
     * (kUnavailable) when libcurl cannot start. */
    Result start(const std::string &application, const std::string &version);
    /* Binds a suffix to a media type for the names of answer files. */
    void bind_suffix(const std::string &suffix, const std::string &type);
    /* The suffix bound to type (the first binding), or empty. */
    std::string suffix_for(const std::string &type) const;
    /* Starts a POST: *request := the request, which belongs to the caller (delete it; a
     * running request is killed first).  Fails, with *request NULL, when the engine is
     * not started (kUnavailable), when the address or type is one the layer does not
     * send (kDenied), when the file cannot be read, or when libcurl refuses. */
    Result post(const PostOrder &desc, Observer *observer, Request **request);
    /* Stops a running request without telling its observer; its status becomes
     * kInterrupted.  False when it was not running. */
    bool kill(Request *request);
    /* One bounded step over every ready socket: at most 20 polls, never waiting.
     * True when sockets were ready (more work may follow at once). */
    bool step();
    /* True when no request runs. */
    bool idle() const;
    /* The descriptors to wait on and the longest wait (ms, -1 none) before the next
     * step is due; at most capacity entries, their number answered. */
    int wait_sources(struct pollfd *fds, int capacity, int *timeoutMs);
    const std::string &user_agent() const { return agent_; }

private:
    friend class Request;
    void detach(Request *request);
    void finish(Request *request, int code);
    Result launch(Request *request, const std::string *user, const std::string *password);
    void *multi_ = nullptr;
    bool started_ = false;
    std::string agent_;
    std::vector<std::pair<std::string, std::string>> suffixes_;
    std::vector<Request *> running_;
};

}  // namespace net
}  // namespace pw

#endif
