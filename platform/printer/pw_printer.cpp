/*
 * pw_printer.cpp - the default printer through libcups, bound by name (see
 * pw_printer.h).
 */
#include "pw_printer.h"

#include <dlfcn.h>

namespace pw {
namespace printer {

namespace {

// The public layout of a destination and the entry points used, as libcups 2 exports
// them.
struct Dest {
    char *name;
    char *instance;
    int isDefault;
    int numOptions;
    void *options;
};
using SetServer = void (*)(const char *);
using GetDests = int (*)(Dest **);
using GetDest = Dest *(*)(const char *, const char *, int, Dest *);
using FreeDests = void (*)(int, Dest *);
using LastError = int (*)();
using LastErrorString = const char *(*)();

// Statuses from "redirection to another site" on are failures, except "not found",
// which the service gives when it merely has no printer.
constexpr int kFirstFailure = 0x0200;
constexpr int kNotFound = 0x0406;
// What the library says when nothing answers where the service should be: a
// connection that failed ("device error") or a service that is not available.
constexpr int kDeviceError = 0x0502;
constexpr int kServiceUnavailable = 0x0503;

// The print service's library, loaded at the first question and kept for the process:
// it keeps connections and buffers of its own between calls, which unloading it would
// strand.
class Library {
public:
    Library() {
        static void *const loaded = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        handle_ = loaded;
    }
    template <typename F>
    F get(const char *name) const {
        return handle_ ? reinterpret_cast<F>(dlsym(handle_, name)) : nullptr;
    }

private:
    void *handle_ = nullptr;
};

}  // namespace

void preload() { Library cups; }

Result query_default_printer(DefaultPrinter *found) {
    *found = DefaultPrinter();
    Library cups;
    auto setServer = cups.get<SetServer>("cupsSetServer");
    auto getDests = cups.get<GetDests>("cupsGetDests");
    auto getDest = cups.get<GetDest>("cupsGetDest");
    auto freeDests = cups.get<FreeDests>("cupsFreeDests");
    auto lastError = cups.get<LastError>("cupsLastError");
    auto lastErrorString = cups.get<LastErrorString>("cupsLastErrorString");
    if (!setServer || !getDests || !getDest || !freeDests || !lastError || !lastErrorString)
        return Result(Status::kUnavailable, "no print service library on this system");
    // Forget the server a former question settled on: the environment is read again.
    setServer(nullptr);
    Dest *dests = nullptr;
    const int count = getDests(&dests);
    found->destinations = count > 0 ? count : 0;
    if (count <= 0) {
        const int status = lastError();
        const char *words = lastErrorString();
        const std::string text = words && *words ? words : "the print service failed";
        Result answer;
        if (status == kDeviceError || status == kServiceUnavailable)
            answer = Result(Status::kUnavailable, text, status);
        else if (status >= kFirstFailure && status != kNotFound)
            answer = Result(Status::kFailed, text, status);
        else
            answer = Result(Status::kNotFound, "the print service knows no printer");
        if (dests) freeDests(count > 0 ? count : 0, dests);
        return answer;
    }
    const Dest *chosen = getDest(nullptr, nullptr, count, dests);
    Result answer;
    if (chosen && chosen->name)
        found->name = chosen->name;
    else
        answer = Result(Status::kNotFound, "the print service names no default printer", kNoDefaultCode);
    freeDests(count, dests);
    return answer;
}

}  // namespace printer
}  // namespace pw
