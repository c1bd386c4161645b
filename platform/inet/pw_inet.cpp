/*
 * pw_inet.cpp - the Internet library over libcurl: a request handle keeps what its
 * send needs, send_request runs the whole exchange with curl_easy_perform (status
 * callbacks from curl's socket, pre-request, read and header callbacks) and keeps
 * the answer for read_file.
 */
#include "pw_inet.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "pw_net.h"

namespace pw {
namespace inet {

// One type serves all three handles; kind tells which fields are in use, and the functions check
// it before relying on them. A request points to its connection and that to its session, without
// owning them: sending, status reports and the credential dialog read through these pointers, so a
// parent must stay open as long as its children are used.
struct Object {
    enum Kind { kSession, kConnection, kRequest } kind = kSession;
    Object *parent = nullptr;
    // The caller's own value, handed back unchanged with each status report.
    uintptr_t context = 0;
    // Null means that the nearest parent with a callback gets the reports instead.
    StatusCallback callback = nullptr;
    // Session.
    std::string agent;
    // Connection.
    std::string host, user, password;
    // 0 stands for the scheme's usual port, filled in by send_request.
    uint16_t port = 0;
    bool secure = false;
    // Request.
    std::string verb, path, version, accept;
    // Set when an exchange completes, whatever the HTTP status; read_file refuses to work before
    // that.
    bool sent = false;
    // 0 as long as no status line has arrived. It can be set although the send failed later, while
    // the body was coming in.
    long status = 0;
    std::string statusText;
    // In order of arrival, repeated names included; header() finds the first.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string answer;
    // Never goes beyond answer.size(), so the unsigned subtractions in read_file and
    // query_data_available cannot wrap around.
    size_t readAt = 0;
    // From the latest Basic challenges of the server and the proxy; error_dialog shows them to the
    // user.
    std::string realm, proxyRealm;
    std::string promptUser, promptPassword;  // what the dialog took
    std::string promptProxyUser, promptProxyPassword;
    // During a send.
    bool receiving = false;
    // Keeps kConnected to a single report per send.
    bool connected = false;
    // The caller's memory, not a copy: set just for the duration of send_request and nulled
    // afterwards.
    const char *body = nullptr;
    size_t bodyLength = 0, bodySent = 0;
};

namespace {

// Guards g_prompt, which one thread may set while another is about to ask for credentials.
std::mutex g_prompt_lock;
CredentialPrompt g_prompt;

// A failure in the library's numbers; text, when given, is the server's own words.
Result fail(uint32_t code, const std::string &text = std::string()) {
    // A missing header gets a status of its own, so that callers can tell it from a real failure.
    const Status status = code == kErrorHeaderNotFound ? Status::kNotFound : Status::kFailed;
    return Result(status, text.empty() ? "Internet library error " + std::to_string(code) : text, int(code));
}

// Looks for a callback on the object itself, then up through its parents. The callback still gets
// the object the event is about and that object's context: one set on the session alone sees a
// request's events with the request's handle.
void notify(Object *o, uint32_t status, const void *info, uint32_t length) {
    StatusCallback cb = o->callback;
    for (Object *p = o->parent; !cb && p; p = p->parent) cb = p->callback;
    if (cb) cb(o, o->context, status, info, length);
}

// The length includes the terminating null character, so "abc" is reported with 4. The text is
// only lent for the duration of the callback.
void notify_text(Object *o, uint32_t status, const std::string &text) {
    notify(o, status, text.c_str(), uint32_t(text.size() + 1));
}

// curl calls this when it is about to connect, once for each address it tries, so a host with
// several addresses can produce several kResolved and kConnecting reports. It is the first point
// where the resolved address is known. An address that is neither IPv4 nor IPv6 is reported as
// empty text.
curl_socket_t open_socket(void *user, curlsocktype, struct curl_sockaddr *address) {
    Object *o = static_cast<Object *>(user);
    char ip[64] = "";
    if (address->family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in *>(&address->addr)->sin_addr, ip, sizeof ip);
    else if (address->family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<struct sockaddr_in6 *>(&address->addr)->sin6_addr, ip, sizeof ip);
    notify_text(o, kResolved, ip);
    notify_text(o, kConnecting, ip);
    // SOCK_CLOEXEC keeps the socket from being inherited by programs started meanwhile.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// curl calls this once the connection stands and before the request goes out, which makes it the
// place for both kConnected and kSending.
int before_request(void *user, char *, char *, int, int) {
    Object *o = static_cast<Object *>(user);
    if (!o->connected) {
        o->connected = true;
        notify_text(o, kConnected, o->host);
    }
    notify_text(o, kSending, o->host);
    return CURL_PREREQFUNC_OK;
}

// Hands curl the next piece of the body. With 10 bytes and a buffer of 16 the first call gives 10
// and the next 0, which tells curl that the body is complete; the final 0 is not reported as sent.
size_t read_body(char *buffer, size_t size, size_t count, void *user) {
    Object *o = static_cast<Object *>(user);
    size_t n = std::min(size * count, o->bodyLength - o->bodySent);
    std::memcpy(buffer, o->body + o->bodySent, n);
    o->bodySent += n;
    if (n > 0) {
        uint32_t sent = uint32_t(n);
        notify(o, kSent, &sent, sizeof sent);
    }
    return n;
}

// Gets one complete line per call, the status line and the closing empty line included. The buffer
// has no terminating null, hence the copy by length. Any return value other than the full size
// would make curl abort the transfer.
size_t header_line(char *buffer, size_t size, size_t count, void *user) {
    Object *o = static_cast<Object *>(user);
    std::string line(buffer, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // The first line of the answer is the sign that receiving has begun; reported once per send.
    if (!o->receiving) {
        o->receiving = true;
        notify(o, kReceiving, nullptr, 0);
    }
    if (line.compare(0, 5, "HTTP/") == 0) {
        // A new answer (after an interim one): its headers replace the earlier ones.
        o->headers.clear();
        // The whole line is kept, such as "HTTP/1.1 404 Not Found", for use as message text.
        o->statusText = line;
        return size * count;
    }
    size_t colon = line.find(':');
    // The empty line that ends the headers comes through here: it is accepted and ignored.
    if (colon == std::string::npos) return size * count;
    std::string name = line.substr(0, colon);
    std::string value = line.substr(colon + 1);
    // Drops blanks after the colon: "Content-Length: 12" is stored as "Content-Length" and "12". A
    // value of nothing but blanks becomes empty, because find_first_not_of then finds no position.
    size_t start = value.find_first_not_of(" \t");
    value = start == std::string::npos ? std::string() : value.substr(start);
    o->headers.emplace_back(name, value);
    std::string realm;
    // The challenge is read into a local first, so one that basic_challenge turns down leaves the
    // stored realm as it was.
    if (strcasecmp(name.c_str(), "WWW-Authenticate") == 0 && net::basic_challenge(value, &realm)) o->realm = realm;
    if (strcasecmp(name.c_str(), "Proxy-Authenticate") == 0 && net::basic_challenge(value, &realm))
        o->proxyRealm = realm;
    return size * count;
}

// Collects the body in memory, however many pieces it comes in; read_file hands it out later.
// Returning less than the full size would make curl fail the transfer.
size_t write_answer(char *buffer, size_t size, size_t count, void *user) {
    static_cast<Object *>(user)->answer.append(buffer, size * count);
    return size * count;
}

// Header names are compared without regard to case, as HTTP requires. The first match wins, and
// *value is left alone when there is none.
bool header(const Object *o, const char *name, std::string *value) {
    for (const auto &h : o->headers)
        if (strcasecmp(h.first.c_str(), name) == 0) {
            *value = h.second;
            return true;
        }
    return false;
}

// Function addresses lose their type here, so whoever gets one from lookup must cast it back to
// the exact signature before calling it.
struct Row {
    const char *name;
    void *function;
};

const Row kTable[] = {
    {"open", reinterpret_cast<void *>(&open)},
    {"connect", reinterpret_cast<void *>(&connect)},
    {"close_handle", reinterpret_cast<void *>(&close_handle)},
    {"open_request", reinterpret_cast<void *>(&open_request)},
    {"send_request", reinterpret_cast<void *>(&send_request)},
    {"crack_url", reinterpret_cast<void *>(&crack_url)},
    {"set_status_callback", reinterpret_cast<void *>(&set_status_callback)},
    {"query_data_available", reinterpret_cast<void *>(&query_data_available)},
    {"read_file", reinterpret_cast<void *>(&read_file)},
    {"query_info", reinterpret_cast<void *>(&query_info)},
    {"error_dialog", reinterpret_cast<void *>(&error_dialog)},
    {"query_option", reinterpret_cast<void *>(&query_option)},
};

}  // namespace

// An unknown name gives null, and so does a null name, which the loop tests before comparing.
void *lookup(const char *name) {
    for (const Row &row : kTable)
        if (name && std::strcmp(row.name, name) == 0) return row.function;
    return nullptr;
}

// Ends with a null pointer, so callers need no count. The names repeat those of kTable by hand: a
// function added there has to be added here too.
const char *const *names() {
    static const char *const list[] = {"open", "connect", "close_handle", "open_request", "send_request",
                                       "crack_url", "set_status_callback", "query_data_available", "read_file",
                                       "query_info", "error_dialog", "query_option", nullptr};
    return list;
}

// Replaces the earlier prompt. Without one, error_dialog answers as if the user had cancelled.
void set_prompt(CredentialPrompt prompt) {
    std::lock_guard<std::mutex> hold(g_prompt_lock);
    g_prompt = prompt;
}

// Turns curl's result into the library's numbers. Some causes share a number, for instance an
// unresolved host and an unresolved proxy, and a code not listed becomes kErrorInternal.
uint32_t error_for_curl(int code) {
    switch (code) {
    case CURLE_OK: return 0;
    case CURLE_UNSUPPORTED_PROTOCOL: return 12006;
    case CURLE_URL_MALFORMAT: return 12005;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST: return 12007;
    case CURLE_COULDNT_CONNECT: return 12029;
    case CURLE_OPERATION_TIMEDOUT: return 12002;
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return 12030;
    case CURLE_RECV_ERROR: return 12031;
    case CURLE_GOT_NOTHING: return 12151;
    case CURLE_WEIRD_SERVER_REPLY: return 12152;
    case CURLE_SSL_CONNECT_ERROR: return 12157;
    case CURLE_PEER_FAILED_VERIFICATION: return 12045;
    case CURLE_SSL_CACERT_BADFILE: return 12045;
    case CURLE_SSL_CERTPROBLEM: return 12044;
    case CURLE_ABORTED_BY_CALLBACK: return 12017;
    case CURLE_OUT_OF_MEMORY: return 12001;
    case CURLE_TOO_MANY_REDIRECTS: return 12156;
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED: return 12015;
    default: return kErrorInternal;
    }
}

Result open(const char *agent, Handle *session) {
    if (!session) return fail(kErrorInvalidHandle);
    static std::once_flag once;
    // curl's global set-up must run before its other calls and not twice at the same time;
    // call_once sees to that when several threads open their first session together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Object *o = new Object;
    o->kind = Object::kSession;
    o->agent = agent ? agent : "";
    *session = o;
    return Result();
}

// Only records where to connect and as whom. No network traffic happens before send_request, so a
// wrong host or port shows up there.
Result connect(Handle session, const char *host, uint16_t port, const char *user, const char *password,
               uint32_t flags, uintptr_t context, Handle *connection) {
    if (!connection) return fail(kErrorInvalidHandle);
    *connection = nullptr;
    // *connection is already null at this point, so after a refusal the caller holds no stale
    // handle.
    if (!session || session->kind != Object::kSession || !host || !*host) return fail(kErrorInvalidHandle);
    Object *o = new Object;
    o->kind = Object::kConnection;
    o->parent = session;
    o->context = context;
    o->host = host;
    o->port = port;
    o->user = user ? user : "";
    o->password = password ? password : "";
    o->secure = (flags & kFlagSecure) != 0;
    *connection = o;
    return Result();
}

// Frees this one object and leaves its parent and children alone. As children keep plain pointers
// to their parent, requests are closed before their connection and connections before their
// session.
Result close_handle(Handle handle) {
    if (!handle) return fail(kErrorInvalidHandle);
    std::fill(handle->password.begin(), handle->password.end(), '\0');
    std::fill(handle->promptPassword.begin(), handle->promptPassword.end(), '\0');
    std::fill(handle->promptProxyPassword.begin(), handle->promptProxyPassword.end(), '\0');
    delete handle;
    return Result();
}

Result open_request(Handle connection, const char *verb, const char *path, const char *version, const char *accept,
                    uint32_t, uintptr_t context, Handle *request) {
    if (!request) return fail(kErrorInvalidHandle);
    *request = nullptr;
    if (!connection || connection->kind != Object::kConnection) return fail(kErrorInvalidHandle);
    // A null or empty path means the root.
    std::string p = path && *path ? path : "/";
    // Blanks and control characters would break up the request line, so they are refused, not
    // escaped: "/a b" fails, "/a%20b" passes. The cast keeps bytes from 0x80 up from counting as
    // negative and being refused as well.
    for (char c : p)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return fail(12005);
    Object *o = new Object;
    o->kind = Object::kRequest;
    o->parent = connection;
    o->context = context;
    o->verb = verb ? verb : "GET";
    o->path = p;
    o->version = version ? version : "HTTP/1.1";
    o->accept = accept ? accept : "";
    // Copied so that the status reports and the credential prompt have the name at hand.
    o->host = connection->host;
    *request = o;
    return Result();
}

// Runs the complete exchange on the calling thread and returns when it is over; the status
// callbacks run inside this call. An answer such as 404 or 401 still counts as success: the caller
// learns the status from query_info.
Result send_request(Handle request, const char *headers, const void *body, uint32_t length) {
    if (!request || request->kind != Object::kRequest) return fail(kErrorInvalidHandle);
    Object *connection = request->parent;
    Object *session = connection->parent;
    if (headers && !net::header_value_ok(headers, 4096) && *headers) return fail(12153);
    CURL *curl = curl_easy_init();
    if (!curl) return fail(12001);
    std::string host = connection->host;
    // A colon in the host marks an IPv6 address, which a URL needs in brackets so that the port's
    // colon can be told apart. One already in brackets stays as it is.
    if (host.find(':') != std::string::npos && host[0] != '[') host = "[" + host + "]";
    // The port is written out in any case: 0 becomes 443 on a secure connection and 80 on a plain
    // one.
    std::string url = std::string(connection->secure ? "https://" : "http://") + host + ":" +
                      std::to_string(connection->port ? connection->port : (connection->secure ? 443 : 80)) +
                      request->path;
    // The same request can be sent again, for instance after error_dialog has taken a password.
    // Without this reset the new answer would be appended to the old one and reading would go on
    // from the old position.
    request->answer.clear();
    request->readAt = 0;
    request->headers.clear();
    request->status = 0;
    request->receiving = false;
    request->connected = false;
    request->body = static_cast<const char *>(body);
    request->bodyLength = body ? length : 0;
    request->bodySent = 0;
    struct curl_slist *list = nullptr;
    if (headers && *headers) list = curl_slist_append(list, headers);
    if (!request->accept.empty()) list = curl_slist_append(list, ("Accept: " + request->accept).c_str());
    // A header with nothing after the colon takes out the one curl would add itself. Otherwise
    // curl may announce a larger body with "Expect: 100-continue" and hold it back while it waits
    // for the server's go-ahead.
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, session->agent.c_str());
    // Only the exact text "HTTP/1.0" selects the old version; anything else goes out as 1.1.
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION,
                     request->version == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    if (request->verb == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // With the size known, curl sends a Content-Length and fetches the bytes through
        // read_body.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request->bodyLength));
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_body);
        curl_easy_setopt(curl, CURLOPT_READDATA, request);
    } else if (request->verb != "GET") {
        // Changes just the word on the request line; GET is curl's default and needs no setting.
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request->verb.c_str());
    }
    // What the user typed into the prompt takes precedence over the connection's credentials. Both
    // lines test promptUser, so name and password always come from the same source, even when the
    // typed password is empty.
    std::string user = !request->promptUser.empty() ? request->promptUser : connection->user;
    std::string password = !request->promptUser.empty() ? request->promptPassword : connection->password;
    if (!user.empty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }
    if (!request->promptProxyUser.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, request->promptProxyUser.c_str());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, request->promptProxyPassword.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes curl compare the certificate's name with the host, in addition to the check of its
    // issuer above.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // A redirect is returned like any other answer, and the caller decides whether to follow it.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, open_socket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, request);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, before_request);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, request);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header_line);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, request);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_answer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, request);
    // Connecting may take 60 seconds. After that there is no limit on the total time: the transfer
    // is given up only when it stays below 1 byte per second for 240 seconds, so a slow but moving
    // one may finish.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 240L);
    // Reported by hand, because the first of the callbacks set above runs only after the name has
    // been resolved.
    notify_text(request, kResolving, connection->host);
    CURLcode rc = curl_easy_perform(curl);
    std::fill(password.begin(), password.end(), '\0');
    long status = 0;
    // Must be read before the cleanup frees the handle; stays 0 when no answer came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // curl uses the list without copying it, so it can be freed only after the transfer.
    curl_slist_free_all(list);
    request->body = nullptr;
    request->status = status;
    // The status is already stored by now, so query_info can still report it when the transfer
    // broke off after the headers.
    if (rc != CURLE_OK) return fail(error_for_curl(rc), request->statusText);
    request->sent = true;
    return Result();
}

// Splits a URL with curl's own parser. The parts are reset first, so whatever the URL does not
// contain stays at its default.
Result crack_url(const char *url, UrlParts *parts) {
    if (!url || !parts) return fail(12005);
    *parts = UrlParts();
    CURLU *u = curl_url();
    if (!u) return fail(12001);
    // Frees the parser's handle on every way out of the function.
    struct Free {
        CURLU *u;
        ~Free() { curl_url_cleanup(u); }
    } hold{u};
    // The flag lets schemes curl does not know pass the parser; they are reported as kSchemeOther
    // below instead of failing as malformed.
    if (curl_url_set(u, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return fail(12005);
    // Copies one part out and frees curl's string; a part that is absent leaves the target
    // unchanged.
    auto part = [&](CURLUPart which, std::string *out, unsigned flags = 0) {
        char *value = nullptr;
        if (curl_url_get(u, which, &value, flags) == CURLUE_OK && value) *out = value;
        curl_free(value);
    };
    std::string scheme, port, query;
    part(CURLUPART_SCHEME, &scheme);
    part(CURLUPART_HOST, &parts->host);
    // User and password are decoded for direct use. The path keeps its escapes, which open_request
    // needs, as it refuses blanks.
    part(CURLUPART_USER, &parts->user, CURLU_URLDECODE);
    part(CURLUPART_PASSWORD, &parts->password, CURLU_URLDECODE);
    part(CURLUPART_PATH, &parts->path);
    part(CURLUPART_QUERY, &query);
    // The flag supplies the scheme's usual port when the URL names none, such as 443 for https.
    part(CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
    // The query travels with the path: "/a" and "b=1" become "/a?b=1".
    if (!query.empty()) parts->path += "?" + query;
    parts->scheme = strcasecmp(scheme.c_str(), "http") == 0    ? kSchemeHttp
                    : strcasecmp(scheme.c_str(), "https") == 0 ? kSchemeHttps
                                                               : kSchemeOther;
    // An unknown scheme without a port leaves the text empty, which gives 0.
    parts->port = uint16_t(std::atoi(port.c_str()));
    return Result();
}

// Returns the callback it replaces, so that a caller can put it back later. Setting null makes the
// handle use its parent's again.
StatusCallback set_status_callback(Handle handle, StatusCallback callback) {
    if (!handle) return nullptr;
    StatusCallback before = handle->callback;
    handle->callback = callback;
    return before;
}

Result query_data_available(Handle request, uint32_t *bytes) {
    if (!request || request->kind != Object::kRequest || !bytes) return fail(kErrorInvalidHandle);
    *bytes = uint32_t(std::min<size_t>(request->answer.size() - request->readAt, UINT32_MAX));
    return Result();
}

// Copies the next piece of the stored answer. With 10 bytes and a buffer of 8, successive calls
// give 8, 2 and then 0; success with 0 bytes marks the end.
Result read_file(Handle request, void *buffer, uint32_t size, uint32_t *read) {
    if (!request || request->kind != Object::kRequest || !read || (!buffer && size)) return fail(kErrorInvalidHandle);
    if (!request->sent) return fail(12019);
    size_t n = std::min<size_t>(size, request->answer.size() - request->readAt);
    if (n) std::memcpy(buffer, request->answer.data() + request->readAt, n);
    request->readAt += n;
    *read = uint32_t(n);
    return Result();
}

Result query_info(Handle request, uint32_t what, std::string *value) {
    if (!request || request->kind != Object::kRequest || !value) return fail(kErrorInvalidHandle);
    // A send that failed after the status line arrived may still be asked about; refused is only a
    // request without any answer.
    if (!request->sent && request->status == 0) return fail(12019);
    switch (what) {
    case kInfoStatusCode:
        *value = std::to_string(request->status);
        return Result();
    case kInfoContentType:
        if (header(request, "Content-Type", value)) return Result();
        return fail(kErrorHeaderNotFound);
    case kInfoContentLength:
        if (header(request, "Content-Length", value)) return Result();
        return fail(kErrorHeaderNotFound);
    default:
        return fail(12154);
    }
}

// Asks for a name and password after a 401 from the server or a 407 from the proxy. 0 means there
// was nothing to ask, and kErrorForceRetry tells the caller to call send_request again, which then
// uses what was typed.
uint32_t error_dialog(Handle request, uint32_t, uint32_t) {
    if (!request || request->kind != Object::kRequest) return kErrorInvalidHandle;
    bool proxy = request->status == 407;
    if (request->status != 401 && !proxy) return 0;
    CredentialPrompt prompt;
    {
        // The lock is held just for the copy. The prompt may wait for the user a long time, and
        // holding on would block set_prompt until it is answered.
        std::lock_guard<std::mutex> hold(g_prompt_lock);
        prompt = g_prompt;
    }
    std::string user, password;
    if (!prompt || !prompt(request->host, proxy ? request->proxyRealm : request->realm, proxy,
                           request->parent->secure, &user, &password))
        return kErrorCancelled;
    // Server and proxy credentials are kept apart, so a request that meets a 407 and then a 401
    // can carry both.
    if (proxy) {
        request->promptProxyUser = user;
        request->promptProxyPassword = password;
    } else {
        request->promptUser = user;
        request->promptPassword = password;
    }
    std::fill(password.begin(), password.end(), '\0');
    return kErrorForceRetry;
}

Result query_option(Handle request, uint32_t option, std::string *value) {
    if (!request || !value) return fail(kErrorInvalidHandle);
    // Credentials live on the connection; for any other handle its own fields are read.
    Object *connection = request->kind == Object::kRequest ? request->parent : request;
    switch (option) {
    // The same precedence as in send_request, so the caller sees the name that a send would use.
    case kOptionUserName:
        *value = !request->promptUser.empty() ? request->promptUser : connection->user;
        return Result();
    case kOptionPassword:
        *value = !request->promptUser.empty() ? request->promptPassword : connection->password;
        return Result();
    case kOptionProxyUserName:
        *value = request->promptProxyUser;
        return Result();
    case kOptionProxyPassword:
        *value = request->promptProxyPassword;
        return Result();
    default:
        return fail(12009);
    }
}

}  // namespace inet
}  // namespace pw
