// A stand-in for the submission program on the event channel: it serves TESS_URL,
// writes every event it receives into a log file (one line each) and answers
// requests as its mode says.
//
//   ta_fake_peer LOG MODE [FILE]
//     form     reply with a copy of FILE as the result (MIME application/zyr_form)
//     tmp      reply with a ".tmp" file of plain text (MIME text/plain)
//     nothing  reply without a result file (MIME application/zyr_nothing)
//     empty    reply without a result file (MIME application/zyr_form)
//     error    reply with the error flag and a copy of FILE as the error file
//     silent   never reply
//     late     reply as "form" once the file LOG.go exists
//     ping     once LOG.go exists, ping the sender for the request and for number 999999
//     badping  as ping, with a selector that lacks the blank
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "pws_startup.h"
#include "tec.h"
#include "tess_err.h"
#include "tu_misc.h"

namespace {

volatile sig_atomic_t g_stop = 0;
void on_stop(int) { g_stop = 1; }

std::string text(const char *t) { return t ? t : ""; }

std::string temp_copy(const std::string &source, const char *suffix, const std::string &fallback) {
    char *name = TUCreateTempFileWithSuffix(theGlobalSystem, suffix);
    if (!name) return std::string();
    std::string path = name;
    cp_free(name);
    std::ifstream in(source, std::ios::binary);
    std::stringstream bytes;
    if (in) bytes << in.rdbuf();
    std::ofstream(path, std::ios::binary) << (in ? bytes.str() : fallback);
    return path;
}

struct Pending {
    std::string sender;
    int32_t number;
};

void ping(const Pending &p, int32_t number, const char *selector) {
    TECEventRecord *r = nullptr;
    if (TECCreateEventRecord(theGlobalSystem, &r) != 0) return;
    r->type = TEC_EVENT_REQUEST;
    r->requestNumber = number;
    r->u.request.selector = cp_strdup(selector);
    if (TECSendEvent(theGlobalSystem, p.sender.c_str(), r) != 0) TEClearError(theGlobalSystem);
    TECFreeEventRecord(theGlobalSystem, &r);
}

void reply(const std::string &mode, const std::string &file, const Pending &p) {
    TECEventRecord *r = nullptr;
    if (TECCreateEventRecord(theGlobalSystem, &r) != 0) return;
    r->type = TEC_EVENT_REPLY;
    r->requestNumber = p.number;
    std::string result, type = "application/zyr_form";
    if (mode == "form" || mode == "late") result = temp_copy(file, "frm", "");
    if (mode == "tmp") {
        result = temp_copy("", "tmp", "plain text\n");
        type = "text/plain";
    }
    if (mode == "nothing") type = "application/zyr_nothing";
    if (mode == "error") {
        result = temp_copy(file, "frm", "");
        r->u.reply.errorFlag = -1;
    }
    r->u.reply.resultFile = result.empty() ? nullptr : cp_strdup(result.c_str());
    r->u.reply.deleteResult = result.empty() ? 0 : -1;
    r->u.reply.resultType = cp_strdup(type.c_str());
    if (TECSendEvent(theGlobalSystem, p.sender.c_str(), r) != 0) TEClearError(theGlobalSystem);
    TECFreeEventRecord(theGlobalSystem, &r);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    const std::string log = argv[1], mode = argv[2], file = argc > 3 ? argv[3] : "";
    signal(SIGTERM, on_stop);
    signal(SIGINT, on_stop);
    if (InitPWS("tess_url", 0) != 0 || TECInitialize(theGlobalSystem) != 0 ||
        TECSetIdentifier(theGlobalSystem, uintptr_t(getpid()), "TESS_URL") != 0)
        return 1;
    std::vector<Pending> late;
    for (int rounds = 0; !g_stop && rounds < 1200; ++rounds) {
        struct pollfd p = {TECGetChannelDescriptor(theGlobalSystem), POLLIN, 0};
        poll(&p, 1, 50);
        uint32_t message = 0;
        uintptr_t wParam = 0, lParam = 0;
        while (TECNextChannelMessage(theGlobalSystem, &message, &wParam, &lParam) == 0) {
            TECEventRecord *r = nullptr;
            if (TECReceiveEvent(theGlobalSystem, message, wParam, lParam, &r) != 0 || !r) {
                TEClearError(theGlobalSystem);
                continue;
            }
            std::ofstream out(log, std::ios::app);
            if (r->type == TEC_EVENT_REQUEST) {
                out << "3 key=" << r->requestNumber << " selector=" << text(r->u.request.selector)
                    << " file=" << text(r->u.request.inputFile) << " mime=" << text(r->u.request.inputType)
                    << " sender=" << text(r->senderId) << "\n";
                out.flush();  // the line is there before the answer is
                Pending pending{text(r->senderId), r->requestNumber};
                if (mode == "late" || mode == "ping" || mode == "badping")
                    late.push_back(pending);
                else if (mode != "silent")
                    reply(mode, file, pending);
            } else if (r->type == TEC_EVENT_DISPLAY) {
                std::ifstream shown(text(r->u.display.displayFile), std::ios::binary);
                std::stringstream bytes;
                bytes << shown.rdbuf();
                out << "5 file=" << text(r->u.display.displayFile) << " mime=" << text(r->u.display.displayType)
                    << " delete=" << r->u.display.deleteDisplay << " bytes=" << bytes.str().size() << "\n";
            } else if (r->type == TEC_EVENT_DISPLAY_ANSWER) {
                out << "6 key=" << r->requestNumber << " status=" << r->u.answer.status << "\n";
            } else {
                out << r->type << " key=" << r->requestNumber << "\n";
            }
            TECFreeEventRecord(theGlobalSystem, &r);
        }
        if (!late.empty() && access((log + ".go").c_str(), F_OK) == 0) {
            for (const Pending &p : late) {
                if (mode == "late") reply("late", file, p);
                if (mode == "ping") {
                    ping(p, p.number, "application/zyr_ping; item=\"\"");
                    ping(p, 999999, "application/zyr_ping; item=\"\"");
                }
                if (mode == "badping") ping(p, p.number, "application/zyr_ping;item=\"\"");
            }
            late.clear();
        }
    }
    TECShutdown(theGlobalSystem);
    return 0;
}
