// The submission module in one process, reached as the viewer reaches it (a type 3
// request over the event channel, answered by a type 4 reply), with a browser double
// that speaks the remote-control conversation for real over the event channel: it
// answers the version and window questions, takes addresses and files, and reports
// progress, results and alerts back to the module's "tessForm" service.
#ifndef BR_FIXTURE_H
#define BR_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../support/pws_channel_peer.h"
#include "../../support/pws_temp_dir.h"
#include "browser/br_private.h"
#include "cp_mem.h"
#include "pw_base.h"
#include "pw_registry.h"
#include "pw_sdi.h"
#include "pws_startup.h"
#include "su_doubles.h"
#include "su_loopback.h"
#include "su_module_fixture.h"
#include "su_requests.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tess_url/tm_environments.h"
#include "tu_idle.h"
#include "tu_list.h"

namespace brtest {

inline std::string le32(int32_t value) {
    uint32_t v = uint32_t(value);
    return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
}

inline int32_t from_le32(const std::string &data) {
    if (data.size() < 4) return 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data.data());
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// The body of a raw HTTP request.
inline std::string body_of(const std::string &raw) {
    size_t end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

// One transaction the double served or sent.
struct Seen {
    std::string topic, item;
};

// A web browser under remote control, in a thread of its own.
class BrowserDouble {
public:
    std::string name;
    // What it answers.
    bool answersVersion = true;
    int32_t version = 0x00040002;
    bool answersQueryVersion = true;
    int32_t openAnswer = 77;    // its transaction id for an address
    std::atomic<bool> reportProgress{true};  // begin, range, progress, end and result after an address
    int32_t resultWindow = 5;    // the result of the address (0: it failed)
    std::string alert;           // non-empty: an alert instead of the result ("text,0,0")
    bool showsFiles = true;
    std::vector<int32_t> windows;                      // WWW_ListWindows
    std::vector<std::pair<int32_t, std::string>> urls;  // WWW_GetWindowInfo: window -> page
    // What it saw and sent, with the times (tick ms) of the addresses.
    std::vector<Seen> served, sent;
    std::vector<uint64_t> openTimes;
    std::vector<std::string> progressReplies;

    explicit BrowserDouble(const std::string &service) : name(service) {}
    ~BrowserDouble() { finish(); }

    bool start() {
        thread_ = std::thread([this] { run(); });
        for (uint64_t end = pw::tick_ms() + 60000; !ready_ && pw::tick_ms() < end;) usleep(1000);
        return ready_ && served_ok_;
    }
    void finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::vector<Seen> seen(const std::string &topic) {
        std::lock_guard<std::mutex> hold(lock_);
        std::vector<Seen> out;
        for (const Seen &s : served)
            if (s.topic == topic) out.push_back(s);
        return out;
    }
    std::vector<Seen> reported() {
        std::lock_guard<std::mutex> hold(lock_);
        return sent;
    }
    std::vector<std::string> replies() {
        std::lock_guard<std::mutex> hold(lock_);
        return progressReplies;
    }
    std::vector<uint64_t> open_times() {
        std::lock_guard<std::mutex> hold(lock_);
        return openTimes;
    }

private:
    pw::sdi::Reply answer(const pw::sdi::Transaction &t) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            served.push_back(Seen{t.topic, t.item});
        }
        pw::sdi::Reply r;
        if (t.topic == "WWW_Version") {
            r.processed = answersVersion;
            r.data = le32(version);
        } else if (t.topic == "WWW_QueryVersion") {
            r.processed = answersQueryVersion;
            r.data = "3,0";
        } else if (t.topic == "WWW_OpenURL") {
            r.processed = true;
            r.data = le32(openAnswer);
            {
                std::lock_guard<std::mutex> hold(lock_);
                openTimes.push_back(pw::tick_ms());
            }
            if (reportProgress) due_ = true;
        } else if (t.topic == "WWW_ShowFile") {
            r.processed = showsFiles;
            r.data = le32(1);
        } else if (t.topic == "WWW_Activate") {
            r.processed = true;
            r.data = le32(1);
        } else if (t.topic == "WWW_ListWindows") {
            r.processed = true;
            for (int32_t w : windows) r.data += le32(w);
            r.data += le32(0);
        } else if (t.topic == "WWW_GetWindowInfo") {
            for (const auto &u : urls) {
                char id[16];
                std::snprintf(id, sizeof id, "%#08X", uint32_t(u.first));
                if (t.item == id) {
                    r.processed = true;
                    r.data = "\"" + u.second + "\",\"title\"";
                }
            }
        } else if (t.topic == "WWW_ListFrameChildren") {
            r.processed = true;
            r.data = le32(0);
        }
        return r;
    }

    // Talks to the module's "tessForm" service as a browser reports its work.
    void tell(const std::string &topic, const std::string &item) {
        pw::sdi::Conv conv = 0;
        std::string reply;
        if (sdi_->connect("tessForm", topic, &conv) == pw::sdi::kOk) {
            sdi_->request(conv, item, 5000, &reply);
            sdi_->disconnect(conv);
        }
        std::lock_guard<std::mutex> hold(lock_);
        sent.push_back(Seen{topic, item});
        progressReplies.push_back(reply);
    }

    void report() {
        bool netscape = name == "NETSCAPE";
        std::string id = std::to_string(openAnswer);
        if (netscape) {
            tell("WWW_BeginProgress", "0x00000005,\"Loading the page\"");
            std::string txn;
            {
                std::lock_guard<std::mutex> hold(lock_);
                txn = std::to_string(from_le32(progressReplies.back()));
            }
            tell("WWW_EndProgress", txn);
            return;
        }
        tell("WWW_BeginProgress", id + ",\"Loading the page\"");
        tell("WWW_SetProgressRange", id + ",200");
        tell("WWW_MakingProgress", id + ",\"Half, or so\",100");
        tell("WWW_EndProgress", id);
        if (!alert.empty())
            tell("WWW_Alert", alert);
        else
            tell("WWW_OpenURLResult", id + "," + std::to_string(resultWindow));
    }

    void run() {
        pw::sdi::Instance sdi;
        sdi_ = &sdi;
        served_ok_ = bool(sdi.serve(
            name,
            {"WWW_Version", "WWW_QueryVersion", "WWW_OpenURL", "WWW_ShowFile", "WWW_Activate", "WWW_ListWindows",
             "WWW_GetWindowInfo", "WWW_ListFrameChildren"},
            [](const std::string &, const std::string &) { return true; },
            [this](const pw::sdi::Transaction &t) { return answer(t); }));
        ready_ = true;
        while (!stop_) {
            pollfd fds[16];
            int n = sdi.descriptors(fds, 16);
            ::poll(fds, nfds_t(n), 5);
            sdi.pump();
            if (due_) {
                due_ = false;
                report();
            }
        }
        sdi_ = nullptr;
    }

    std::thread thread_;
    std::atomic<bool> stop_{false}, ready_{false}, served_ok_{false}, due_{false};
    pw::sdi::Instance *sdi_ = nullptr;
    std::mutex lock_;
};

using Module = sutest::ModuleTest;
inline uint32_t &now() { return sutest::test_now(); }

}  // namespace brtest

#endif
