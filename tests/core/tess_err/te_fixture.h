// A started core as far as the error systems need it: the globals registry with the
// core's string table, the program name, the error-system table, and a message-box
// hook that records what would have been shown.
#ifndef TE_FIXTURE_H
#define TE_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "../../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "pw_base.h"
#include "pws_display.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_thread.h"

// The calling thread's id as reports record it.
inline uint32_t this_thread() {
    uint32_t id = 0;
    TUGetCurrentThreadID(&id);
    return id;
}

struct Shown {
    std::mutex lock;
    std::vector<std::string> texts;
    std::vector<std::string> captions;

    size_t count() {
        std::lock_guard<std::mutex> g(lock);
        return texts.size();
    }
};

inline int32_t record_display(void *context, const char *caption, const char *text, uint32_t) {
    auto *shown = static_cast<Shown *>(context);
    std::lock_guard<std::mutex> g(shown->lock);
    shown->texts.push_back(text ? text : "");
    shown->captions.push_back(caption ? caption : "");
    return PWS_IDOK;
}

// What a handler function saw.
struct Seen {
    std::mutex lock;
    std::vector<std::pair<int32_t, std::string>> calls;
};

class ErrorSystemTest : public ::testing::Test {
protected:
    // Each test starts from a fresh core and leaves a started one behind (the test main
    // starts it for the whole binary).
    static void restart() {
        TEShutdown(0);
        TGShutdown();
        ASSERT_EQ(0, TGInitialize());
        ASSERT_EQ(0, TEInitialize(0));
    }

    void SetUp() override {
        PWSSetDisplayHook(record_display, &shown_);
        restart();
        ASSERT_EQ(0, TGRegisterUserTable(0, "0-49152", _TULoadStringResource));
        program_ = cp_strdup("UNKNOWN");
        ASSERT_EQ(0, TGRegisterGlobal(0, TG_KEY_PROGRAM_NAME, reinterpret_cast<uintptr_t>(program_)));
        ASSERT_FALSE(temp_.path().empty());
        dir_ = temp_.path();
    }

    void TearDown() override {
        EXPECT_EQ(0, TEShutdown(0));
        TGDeRegisterGlobal(0, TG_KEY_PROGRAM_NAME);
        cp_free(program_);
        restart();
        PWSSetDisplayHook(nullptr, nullptr);
        temp_.remove();
    }

    static std::string stack() {
        char *s = TEGetErrorStack(0);
        std::string out = s ? s : "";
        cp_free(s);
        return out;
    }

    static std::string last_line(int32_t system = 0) {
        char *s = TEConvertErrorToString(0, system);
        std::string out = s ? s : "";
        cp_free(s);
        return out;
    }

    Shown shown_;
    char *program_ = nullptr;
    pwstest::TempDir temp_{"te_test"};
    std::string dir_;
};

#endif
