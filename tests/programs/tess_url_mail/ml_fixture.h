// The submission module in one process with the real form library: requests arrive
// as the viewer sends them (type 3 over the event channel), replies go to a channel
// peer of the test, the preferences form is the test's, and the viewer that shows
// the queue's question is a small program of the test that keeps what it was given.
#ifndef ML_FIXTURE_H
#define ML_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../../support/pws_channel_peer.h"
#include "../../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "pw_base.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "su_doubles.h"
#include "su_requests.h"
#include "tec.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tess_url/tm_environments.h"
#include "tu_idle.h"
#include "ufl_node.h"

namespace mltest {

// Option codes of the form library: value, filename, mimetype.
constexpr uint32_t kValue = 0x4036;
constexpr uint32_t kFileName = 0x400A;
constexpr uint32_t kMimeType = 0x4020;

inline uint32_t &now() {
    static uint32_t value = 10000;
    return value;
}
inline uint32_t test_clock() { return now(); }

// The value of an option a reference from the form names ("" when none).
inline std::string option_of(PWSObject *form, const char *reference, uint32_t option) {
    char *text = nullptr;
    if (UFLGetLiteralByRef(form, reference, option, &text) != 0 || !text) return std::string();
    return text;
}

inline std::string base64_decode(const std::string &text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) continue;
        bits = bits << 6 | uint32_t(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += char((bits >> count) & 0xFF);
        }
    }
    return out;
}

class MailFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path();
        ASSERT_FALSE(root_.empty());
        for (const char *sub : {"/run", "/tmp", "/data", "/viewer"}) ASSERT_EQ(mkdir((root_ + sub).c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        setenv("PAGEWISE_SYSTEM_DIR", PWS_STAGE_LIB, 1);
        setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ + "/data").c_str(), 1);
        TEShutdown(theGlobalSystem);
        TGShutdown();
        ASSERT_EQ(InitPWS("ml_test", 0), 0);
        TGDeRegisterGlobal(0, TG_KEY_APP_CONFIG_FILE);
        ASSERT_EQ(TECInitialize(0), 0);
        ASSERT_EQ(TECSetIdentifier(0, 0x61, "TESS_URL"), 0);
        ASSERT_TRUE(viewer_.start("TFVIEW"));
        // The viewer the queue's question goes to keeps a copy of what it shows.
        std::string program = root_ + "/viewer/tessform";
        std::ofstream(program) << "#!/bin/sh\ncp \"$2\" '" << root_ << "/shown.frm'\n";
        chmod(program.c_str(), 0700);
        TECSetApplicationDirPath(0, (root_ + "/viewer").c_str());
        remove_prefs();
        now() = 10000;
        TMSetClock(test_clock);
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
        remove_prefs();
        TMSetClock(nullptr);
        TMSetAppState(0);
        TECShutdown(0);
        int16_t status = 0;
        tesselShutdown(theGlobalSystem, &status);
        TGInitialize();
        TEInitialize(theGlobalSystem);
        for (const char *name : {"PAGEWISE_SYSTEM_DIR", "TMPDIR", "XDG_DATA_HOME"}) unsetenv(name);
        dir_.remove();
    }

    // The program's preferences form: prefs/prefs.frm in the folder above the program's.
    static std::string prefs_path() {
        std::string self = pw::program_folder();
        return self.substr(0, self.rfind('/')) + "/prefs/prefs.frm";
    }
    static void remove_prefs() { std::remove(prefs_path().c_str()); }
    void write_prefs(const std::map<std::string, std::string> &fields) {
        std::string folder = prefs_path().substr(0, prefs_path().rfind('/'));
        mkdir(folder.c_str(), 0700);
        std::string text = "<XFDL version=\"4.1.0\"><page sid=\"PAGE1\"><global sid=\"global\"/>";
        for (const auto &f : fields) text += "<field sid=\"" + f.first + "\"><value>" + f.second + "</value></field>";
        text += "</page></XFDL>\n";
        std::ofstream(prefs_path()) << text;
    }

    void request(int32_t number, const char *selector, const std::string &input,
                 const char *type = "application/x-xfdl") {
        TECEventRecord *r = sutest::new_request(root_, number, selector, input, type);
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
    // The reply's form, read by the form library (UFLDestroy it), or NULL.
    PWSObject *form_of(int32_t number) { return UFLReadFormFromString(result_of(number).c_str(), 0); }
    std::string archive() const { return root_ + "/data/pagewise/archive"; }
    bool exists(const std::string &path) const { return access(path.c_str(), F_OK) == 0; }

    pwstest::TempDir dir_{"ml_mail"};
    std::string root_;
    pwstest::ChannelPeer viewer_;
    TMInitRecord *init_ = nullptr;
};

// A small XFDL form whose field holds text.
inline std::string sample_form(const std::string &text) {
    return "<XFDL version=\"4.1.0\"><page sid=\"P\"><global sid=\"global\"/><field sid=\"F\"><value>" + text +
           "</value></field></page></XFDL>\n";
}

}  // namespace mltest

#endif
