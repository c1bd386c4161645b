/*
 * pw_inet.h - the system's Internet library as the submission program's upload
 * through the browser's settings knows it: sessions, connections and HTTP requests
 * as handles, a synchronous send, reading the answer in blocks, status callbacks,
 * the numbers of the answer's headers, and the dialog that asks for a user name and
 * password.  Built on a libcurl easy handle per request; meant for a worker thread.
 *
 * The functions are reached by name (lookup), as a program binds a library it loads
 * at run time.  A call that can fail answers a pw::Result (pw_result.h) whose code is
 * the library's error number 12000..12159 (libcurl's errors are mapped to them), or 6
 * for a handle of the wrong kind; nothing is kept per thread.  Certificates are
 * always checked; only http and https are spoken; credentials go to libcurl apart from
 * the address.
 *
 * Stands for the Windows Internet library (WinINet); on Linux it is libcurl's easy
 * interface.  It runs in tess_url, on a worker thread, when a form is posted through
 * the browser that answers the remote-control conversation as "IEXPLORE".
 */
#ifndef PW_INET_H
#define PW_INET_H

#include <cstdint>
#include <functional>
#include <string>

#include "pw_result.h"

namespace pw {
namespace inet {

struct Object;
using Handle = Object *;

/* Status numbers of the callback. */
enum : uint32_t {
    kResolving = 10,
    kResolved = 11,
    kConnecting = 20,
    kConnected = 21,
    kSending = 30,
    kSent = 31,
    kReceiving = 40,
};

/* Schemes of crack_url. */
enum : int32_t { kSchemeUnknown = -1, kSchemeOther = 1, kSchemeHttp = 3, kSchemeHttps = 4 };

/* Request flags. */
enum : uint32_t { kFlagReload = 0x80000000u, kFlagKeepConnection = 0x00400000u, kFlagSecure = 0x00800000u };

/* What query_info answers. */
enum : uint32_t { kInfoContentType = 1, kInfoContentLength = 5, kInfoStatusCode = 19 };

/* Options of query_option. */
enum : uint32_t { kOptionUserName = 28, kOptionPassword = 29, kOptionProxyUserName = 43, kOptionProxyPassword = 44 };

/* Error numbers used by name. */
enum : uint32_t {
    kErrorCancelled = 1223,
    kErrorExtended = 12003,  // the server's own text says what failed (the result's text)
    kErrorInternal = 12004,
    kErrorForceRetry = 12032,
    kErrorHeaderNotFound = 12150,
    kErrorInvalidHandle = 6,
};

/* The status callback: handle, the context given when the handle was made, status, information. */
using StatusCallback = void (*)(Handle handle, uintptr_t context, uint32_t status, const void *info, uint32_t length);

/* The question for credentials that error_dialog asks (host, realm, proxy, whether the
 * request goes over https); true with both filled. */
using CredentialPrompt = std::function<bool(const std::string &host, const std::string &realm, bool proxy,
                                            bool secure, std::string *user, std::string *password)>;

struct UrlParts {
    int32_t scheme = kSchemeUnknown;
    std::string host, user, password, path;
    uint16_t port = 0;
};

/* The twelve functions.  A handle made is given in the last argument (NULL on failure). */
Result open(const char *agent, Handle *session);
Result connect(Handle session, const char *host, uint16_t port, const char *user, const char *password,
               uint32_t flags, uintptr_t context, Handle *connection);
Result close_handle(Handle handle);
Result open_request(Handle connection, const char *verb, const char *path, const char *version, const char *accept,
                    uint32_t flags, uintptr_t context, Handle *request);
Result send_request(Handle request, const char *headers, const void *body, uint32_t length);
Result crack_url(const char *url, UrlParts *parts);
StatusCallback set_status_callback(Handle handle, StatusCallback callback);
Result query_data_available(Handle request, uint32_t *bytes);
Result read_file(Handle request, void *buffer, uint32_t size, uint32_t *read);
/* A header the answer does not have is kNotFound (kErrorHeaderNotFound). */
Result query_info(Handle request, uint32_t what, std::string *value);
/* The dialog's answer, in the library's numbers, not a failure: kErrorForceRetry when
 * credentials were given (send again), kErrorCancelled when the user gave up, 0 when
 * the answer asked for none. */
uint32_t error_dialog(Handle request, uint32_t error, uint32_t flags);
Result query_option(Handle request, uint32_t option, std::string *value);

/* The function of that name (one of the twelve above, by the names the layer
 * publishes in its table), or NULL. */
void *lookup(const char *name);
/* The names published, in table order (NULL-terminated). */
const char *const *names();

/* The question error_dialog asks; the program sets it once (it runs on the caller's thread). */
void set_prompt(CredentialPrompt prompt);

/* The library's error number for a libcurl result. */
uint32_t error_for_curl(int code);

}  // namespace inet
}  // namespace pw

#endif
