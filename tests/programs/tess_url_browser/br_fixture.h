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
#include "su_requests.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tess_url/tm_environments.h"
#include "tu_idle.h"

namespace brtest {

inline uint32_t &now() {
    static uint32_t value = 10000;
    return value;
}
inline uint32_t fake_clock() { return now(); }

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
        for (int i = 0; i < 2000 && !ready_; ++i) usleep(1000);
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
        std::string error;
        served_ok_ = sdi.serve(
            name,
            {"WWW_Version", "WWW_QueryVersion", "WWW_OpenURL", "WWW_ShowFile", "WWW_Activate", "WWW_ListWindows",
             "WWW_GetWindowInfo", "WWW_ListFrameChildren"},
            [](const std::string &, const std::string &) { return true; },
            [this](const pw::sdi::Transaction &t) { return answer(t); }, &error);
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

class Module : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path();
        ASSERT_FALSE(root_.empty());
        for (const char *sub : {"/run", "/system", "/tmp", "/data", "/config"})
            ASSERT_EQ(mkdir((root_ + sub).c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        setenv("PAGEWISE_SYSTEM_DIR", (root_ + "/system").c_str(), 1);
        setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
        TEShutdown(theGlobalSystem);
        TGShutdown();
        ASSERT_EQ(InitPWS("br_test", 0), 0);
        TGDeRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE);
        ASSERT_EQ(TECInitialize(0), 0);
        ASSERT_EQ(TECSetIdentifier(0, 0x61, "TESS_URL"), 0);
        ASSERT_TRUE(viewer_.start("TFVIEW"));
        now() = 10000;
        TMSetClock(fake_clock);
        sutest::reset_doubles();
        init_ = new TMInitRecord;
        init_->idleClock = now();
        ASSERT_EQ(TMRegisterModule(init_, 0, nullptr, &TMTECEnvironment), 0);
        ASSERT_EQ(TMInit(init_), 0);
        TMSetAppState(TMAppRunning);
    }
    void TearDown() override {
        TMSetAppState(TMAppStopping);
        while (!init_->instances.empty()) {
            TMInstanceRecord *instance = init_->instances.front();
            TMShutdownInstance(instance, 0);
            TMFreeInstanceRecord(init_, &instance);
        }
        if (init_->appShutdown) init_->appShutdown(init_, 0);
        TMFreeInitRecord(&init_);
        {
            std::lock_guard<std::mutex> hold(viewer_.lock);
            for (TECEventRecord &r : viewer_.events)
                if (r.type == TEC_EVENT_REPLY && r.u.reply.resultFile) std::remove(r.u.reply.resultFile);
        }
        viewer_.finish();
        TMSetClock(nullptr);
        TMSetAppState(0);
        TECShutdown(0);
        int16_t status = 0;
        tesselShutdown(theGlobalSystem, &status);
        TGInitialize();
        TEInitialize(theGlobalSystem);
        for (const char *name : {"PAGEWISE_SYSTEM_DIR", "TMPDIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
        dir_.remove();
    }

    // A type 3 request as the viewer sends it; no input (nullptr) asks for an address to be opened.
    void request(int32_t number, const std::string &selector, const char *input,
                 const char *type = "application/x-xfdl") {
        TECEventRecord *r = nullptr;
        if (input) {
            r = sutest::new_request(root_, number, selector.c_str(), input, type);
        } else {
            ASSERT_EQ(TECCreateEventRecord(0, &r), 0);
            r->type = TEC_EVENT_REQUEST;
            r->requestNumber = number;
            r->u.request.selector = cp_strdup(selector.c_str());
        }
        ASSERT_NE(r, nullptr);
        cp_free(r->senderId);
        r->senderId = cp_strdup("TFVIEW");
        ASSERT_EQ(TMTECEnvironment.handleEvent(init_, r), 0);
    }
    bool serve_until(int32_t number, int ms = 15000) {
        for (uint64_t end = pw::tick_ms() + uint64_t(ms); pw::tick_ms() < end;) {
            TMIdle(init_);
            if (has(number)) return true;
            usleep(500);
        }
        return has(number);
    }
    void serve_for(int ms) {
        for (uint64_t end = pw::tick_ms() + uint64_t(ms); pw::tick_ms() < end;) {
            TMIdle(init_);
            usleep(500);
        }
    }
    bool has(int32_t number) {
        TECEventRecord r;
        return viewer_.find(TEC_EVENT_REPLY, number, &r);
    }
    TECEventRecord reply(int32_t number) {
        TECEventRecord r = {};
        viewer_.find(TEC_EVENT_REPLY, number, &r);
        return r;
    }
    std::string result_of(int32_t number) {
        TECEventRecord r = reply(number);
        return r.u.reply.resultFile ? sutest::file_text(r.u.reply.resultFile) : std::string();
    }

    pwstest::TempDir dir_{"br_module"};
    std::string root_;
    pwstest::ChannelPeer viewer_;
    TMInitRecord *init_ = nullptr;
};

}  // namespace brtest

#endif
