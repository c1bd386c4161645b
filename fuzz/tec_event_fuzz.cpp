// The event path of tess_url as the program meets it: any bytes a peer pokes into
// the channel are taken as the loop takes them (the block's frame, the
// acknowledgement, the event's decoding) and an event that comes out of them is
// handled by the event-channel environment (requests start instances, replies and
// display requests run their entry points, a shutdown asks the loop to stop).  A bad
// message leaves a report and nothing else: no crash, and afterwards the service is
// running, holds no instance and has nothing pending.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "cp_mem.h"
#include "driver/fuzz_core.h"
#include "external/tec_internal.h"
#include "pw_channel.h"
#include "pws_core_start.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_dp.h"
#include "tess_url/tm_environments.h"

namespace {

// The module's answer to a request: the input copied back, complete at once.
int16_t echo(TMInstanceRecord *, PWSObject *input, const char *, PWSObject *output, char **) {
    char piece[512];
    for (int32_t got; input && (got = DPRead(piece, 1, sizeof piece, input)) > 0;)
        if (DPWrite(piece, 1, got, output) != got) return -1;
    return 0;
}

struct Service {
    TMInitRecord *init = nullptr;
    std::string input;  // the one file a fuzzed request may name
};

Service &service() {
    static Service s = [] {
        Service made;
        char folder[] = "/tmp/pws_tec_fuzz_XXXXXX";
        fuzzcore::check(mkdtemp(folder) != nullptr);
        setenv("XDG_RUNTIME_DIR", folder, 1);
        setenv("TMPDIR", folder, 1);
        fuzzcore::check(PWXInitialize() == 0 && DPInitialize() == 0);
        fuzzcore::check(TECInitialize(0) == 0 && TECSetIdentifier(0, 0x61, "TMFUZZ") == 0);
        made.input = std::string(folder) + "/input";
        std::ofstream(made.input, std::ios::binary) << "request body";
        made.init = new TMInitRecord;
        fuzzcore::check(TMRegisterModule(made.init, -1, nullptr, &TMTECEnvironment) == 0);
        fuzzcore::check(TMSetBasicEntryPoint(made.init, echo) == 0);
        return made;
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    Service &s = service();
    TMSetAppState(TMAppRunning);
    pw::chan::Message message;
    message.kind = pw::chan::kPoke;
    message.peer = 1;  // a peer already gone: the acknowledgement finds no one
    message.data.assign(data, data + size);
    TECEventRecord *record = nullptr;
    if (TECReceiveEvent(0, TEC_MSG_POKE, message.peer, reinterpret_cast<uintptr_t>(&message), &record) == 0 &&
        record) {
        // The files an event names are the peer's (of the same user); here only the
        // fuzz's own file is opened, never a path out of the bytes.
        char **path = record->type == TEC_EVENT_REQUEST ? &record->u.request.inputFile
                      : record->type == TEC_EVENT_REPLY ? &record->u.reply.resultFile
                      : record->type == TEC_EVENT_DISPLAY ? &record->u.display.displayFile
                                                          : nullptr;
        cp_free(record->configFile);  // nor a configuration file the bytes name
        record->configFile = nullptr;
        if (path && *path) {
            cp_free(*path);
            *path = cp_strdup(s.input.c_str());
        }
        if (path && record->type == TEC_EVENT_REQUEST) record->u.request.deleteInput = 0;
        if (path && record->type == TEC_EVENT_REPLY) record->u.reply.deleteResult = 0;
        if (path && record->type == TEC_EVENT_DISPLAY) record->u.display.deleteDisplay = 0;
        TMTECEnvironment.handleEvent(s.init, record);
    }
    // Whatever the event started is finished, as the stop path would.
    while (!s.init->instances.empty()) {
        TMInstanceRecord *instance = s.init->instances.front();
        TMShutdownInstance(instance, 0);
        fuzzcore::check(TMFreeInstanceRecord(s.init, &instance) == 0);
    }
    TEClearError(theGlobalSystem);
    return 0;
}
