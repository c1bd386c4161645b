/*
 * pw_netobject.h - the browser's network object: an automation object reached by
 * late-bound calls (a method's number looked up by its name, then invoked with a
 * list of arguments), which posts to a web server and hands the answer back in
 * pieces.  Built on libcurl's multi interface, stepped by the calls themselves, so
 * no call waits long: "Open" waits at most until the answer's headers are in.
 *
 * Methods: "Open" (URL, method (1 POST), post data, its length, post headers) ->
 * boolean; "Read" (buffer by reference, amount) -> characters read; "GetStatus" ->
 * flags (0x200: the server answered with an error status; 0x800: there is an error
 * message and a server status, for a transport failure or an answer other than 200
 * that is not an error); "GetErrorMessage" -> text; "GetServerStatus" -> HTTP status;
 * "GetContentLength" -> length or -1; "GetContentType" -> text; "IsFinished" ->
 * boolean; "Close".
 *
 * The object is made only for a program id that is registered in the user's
 * registry hive (key "Software\Classes\<program id>"), as the browser that brings it
 * registers it.  Only http and https are spoken; certificates are always checked.
 *
 * Stands for the browser's automation object of Windows; on Linux it is libcurl's
 * multi interface, with the program id looked up in the registry layer.  It runs in
 * tess_url, stepped from the idle pass, when a form is posted through the browser
 * that answers as "NETSCAPE".
 */
#ifndef PW_NETOBJECT_H
#define PW_NETOBJECT_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pw {
namespace netobj {

/* Result codes of the automation calls. */
constexpr int32_t kOk = 0;
constexpr int32_t kClassNotRegistered = int32_t(0x80040154u);
constexpr int32_t kUnknownName = int32_t(0x80020006u);
constexpr int32_t kBadArguments = int32_t(0x8002000Eu);
constexpr int32_t kTypeMismatch = int32_t(0x80020005u);
constexpr int32_t kFailed = int32_t(0x80004005u);

constexpr uint32_t kStatusServerError = 0x200;
constexpr uint32_t kStatusMessage = 0x800;

/* One argument or result. */
struct Variant {
    enum Type { kEmpty, kBool, kInt16, kInt32, kString, kStringRef } type = kEmpty;
    int64_t number = 0;
    std::string text;
    std::string *ref = nullptr;  // kStringRef: the caller's string, filled by the call
    static Variant boolean(bool b) { Variant v; v.type = kBool; v.number = b ? -1 : 0; return v; }
    static Variant int16(int16_t n) { Variant v; v.type = kInt16; v.number = n; return v; }
    static Variant int32(int32_t n) { Variant v; v.type = kInt32; v.number = n; return v; }
    static Variant string(const std::string &s) { Variant v; v.type = kString; v.text = s; return v; }
    static Variant string_ref(std::string *s) { Variant v; v.type = kStringRef; v.ref = s; return v; }
};

class Object {
public:
    virtual ~Object() = default;
    /* The number of a method by its name (case ignored); kUnknownName when there is none. */
    virtual int32_t id_of(const std::string &name, int32_t *id) = 0;
    /* Invokes method id with args in order; the result in *result. */
    virtual int32_t invoke(int32_t id, std::vector<Variant> &args, Variant *result) = 0;
};

/* Makes the object registered under program_id; kClassNotRegistered when there is none. */
int32_t create(const std::string &program_id, std::unique_ptr<Object> *object);

}  // namespace netobj
}  // namespace pw

#endif
