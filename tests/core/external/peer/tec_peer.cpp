// A small program on the event channel for the tests: it serves an identifier,
// sends every event it receives back to its sender (request number + 1000, its
// own identifier as sender) and ends on a shutdown event or after a quiet spell.
// Each start appends its arguments to starts.log beside the program.
//
//   tec_peer [--id IDENTIFIER] [--idle MS] [-R-]
// Without --id the name of the program decides: tess_url serves "TESS_URL",
// tessform serves "TESSFORM" when given -R-, else "TF" and the process id.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "tec.h"
#include "external/tec_internal.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "pw_base.h"

int main(int argc, char **argv) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 2;
    std::string path(self, size_t(n));
    std::string folder = path.substr(0, path.rfind('/'));
    std::string name = path.substr(path.rfind('/') + 1);

    std::string id, args;
    long idle = 15000;
    bool resident = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        args += (args.empty() ? "" : " ") + a;
        if (a == "--id" && i + 1 < argc) id = argv[++i];
        else if (a == "--idle" && i + 1 < argc) idle = std::atol(argv[++i]);
        else if (a == "-R-") resident = true;
    }
    if (id.empty()) {
        if (name == "tess_url") id = "TESS_URL";
        else if (name == "tessform" && resident) id = "TESSFORM";
        else id = "TF" + std::to_string(getpid());
    }
    int log = open((folder + "/starts.log").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (log >= 0) {
        std::string line = args + "\n";
        if (write(log, line.data(), line.size()) < 0) return 2;
        close(log);
    }

    // The parts of the core start-up the channel stands on.
    if (TGInitialize() != 0 || TEInitialize(0) != 0) return 3;
    if (TECInitialize(0) != 0 || TECSetIdentifier(0, uintptr_t(getpid()), id.c_str()) != 0) return 3;
    uint64_t quiet_since = pw::tick_ms();
    bool done = false;
    while (!done && pw::tick_ms() - quiet_since < uint64_t(idle)) {
        struct pollfd p = {tec_channel_descriptor(), POLLIN, 0};
        poll(&p, 1, 100);
        pw::chan::Message m;
        while (!done && tec_channel_next(&m)) {
            quiet_since = pw::tick_ms();
            TECEventRecord *rec = nullptr;
            if (TECReceiveEvent(0, m.kind, m.peer, reinterpret_cast<uintptr_t>(&m), &rec) != 0 || !rec) continue;
            if (rec->type == TEC_EVENT_SHUTDOWN) {
                done = true;
            } else {
                char *to = rec->senderId;
                rec->senderId = cp_strdup(id.c_str());
                rec->requestNumber += 1000;
                TECSendEvent(0, to, rec);
                cp_free(to);
            }
            TECFreeEventRecord(0, &rec);
        }
    }
    TECShutdown(0);
    TEShutdown(0);
    TGShutdown();
    return 0;
}
