/*
 * pw_result.h - how a platform layer answers a call that can fail: a small result
 * returned by value, with a status a caller can act on, the system's error number
 * where there is one, and a text for the report the caller makes.
 *
 * The layers never report through the core (they sit below it) and keep no last
 * error of their own: whatever went wrong travels back in the result, and the caller
 * reports it at its failing line with the core's macros.  Only the certificate
 * layer keeps a last error: its callers bind it by name over a C interface, which a
 * Result cannot cross.
 */
#ifndef PW_RESULT_H
#define PW_RESULT_H

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

// Xlib defines Status as a macro; a file that includes it first still reads this
// header, and keeps Xlib's meaning after it.
#pragma push_macro("Status")
#undef Status

namespace pw {

enum class Status {
    kOk,
    kNotFound,     // what was asked for is not there
    kDenied,       // not the user's, a link, or no permission
    kDamaged,      // there, but not in a shape the layer can read
    kUnavailable,  // the service or its folder is missing on this system
    kCancelled,    // the user chose not to go on
    kFailed,       // anything else: the text says what
};

class [[nodiscard]] Result {
public:
    /* Success. */
    Result() = default;
    Result(Status status, std::string text, int code = 0) : status_(status), code_(code), text_(std::move(text)) {}

    /* A failure of a system call: the status its errno means, and "what: the system's text". */
    static Result from_errno(int code, const std::string &what) {
        Status status = code == ENOENT                                    ? Status::kNotFound
                        : code == EPERM || code == EACCES || code == ELOOP ? Status::kDenied
                                                                           : Status::kFailed;
        char buffer[256];
        return Result(status, what + ": " + describe(code, buffer, sizeof buffer), code);
    }

    bool ok() const { return status_ == Status::kOk; }
    explicit operator bool() const { return ok(); }
    Status status() const { return status_; }
    /* The system's error number (errno, or the service's own), 0 when there is none. */
    int code() const { return code_; }
    /* What failed, for a report; empty on success. */
    const std::string &text() const { return text_; }

private:
    // strerror_r comes in two shapes; either gives the text.
    static const char *describe(int code, char *buffer, size_t size) {
        return pick(strerror_r(code, buffer, size), buffer);
    }
    static const char *pick(int, const char *buffer) { return buffer; }
    static const char *pick(const char *text, const char *) { return text; }

    Status status_ = Status::kOk;
    int code_ = 0;
    std::string text_;
};

}  // namespace pw

#pragma pop_macro("Status")

#endif
