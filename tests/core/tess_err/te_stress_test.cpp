// Eight threads reporting at once: every report is counted, handled, logged and
// kept in its system's history whole.
#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "te_fixture.h"

namespace {

// Handlers run on the reporting threads, so eight of them may add to this at the same time.
std::atomic<int> g_calls{0};

// Only a text that still has its location part is counted, so a text cut short would show up as a
// missing call in the total.
void count_call(TEHandle, int32_t, const char *text) {
    if (text && std::string(text).find("\n\tat ") != std::string::npos) g_calls.fetch_add(1);
}

using StressTest = ErrorSystemTest;

TEST_F(StressTest, EightThreadsLoseNothing) {
    constexpr int kThreads = 8, kReports = 400;
    g_calls = 0;
    std::string log = dir_ + "/stress.log";
    ASSERT_EQ(0, TERegisterErrorHandler(0, TE_HANDLER_FUNCTION, nullptr, count_call, 0, 0, 0, 0, nullptr));
    ASSERT_EQ(0, TERegisterErrorHandlerByConfig(0, ("ALL\tLOGFILE\t" + log).c_str(), nullptr));
    // Two threads report into a system of their own.
    int32_t own = -1;
    ASSERT_EQ(0, TECreateSystem(&own));
    // The counting handler is set on both systems, so its total covers all eight threads. The log
    // file is set on system 0 alone and gets the lines of six.
    ASSERT_EQ(0, TERegisterErrorHandlerBySystem(own, TE_HANDLER_FUNCTION, nullptr, count_call, 0, 0, 0, 0, nullptr,
                                                nullptr));

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, own] {
            if (t < 2) TEAttachThreadToSystem(own, this_thread());
            for (int i = 0; i < kReports; ++i) {
                TERegisterErrorEx(0, "stress.cpp", "today", i, i % 3 == 0 ? TE_WARNING : TE_ERROR, t, 1017, 108,
                                  "thread %d report %d", t, i);
                // Reading the history, flag and seed now and then makes readers compete with the
                // writers for the same system.
                if (i % 50 == 0) {
                    char *h = TEGetErrorStack(0);
                    cp_free(h);
                    TEIsError();
                    TEGetErrorSeed();
                }
            }
        });
    for (auto &th : threads) th.join();

    // Six threads make 2400 reports in system 0, two make 800 in the other, and the handler sees
    // all 3200.
    EXPECT_EQ((kThreads - 2) * kReports, TEGetErrorSeed());
    EXPECT_EQ(2 * kReports, TEGetErrorSeedBySystem(own));
    EXPECT_EQ(kThreads * kReports, g_calls.load());
    EXPECT_EQ(0u, shown_.count());

    std::ifstream in(log, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string written = ss.str();
    // A record holds a line feed inside it, before "at", but just one carriage return, at its end.
    // Counting the latter counts records.
    EXPECT_EQ((kThreads - 2) * kReports, std::count(written.begin(), written.end(), '\r'));

    for (int32_t system : {0, own}) {
        char *h = TEGetErrorStackBySystem(system);
        ASSERT_NE(nullptr, h);
        std::string history = h;
        cp_free(h);
        // The reports are far more than this size can hold, so some have gone. The walk below
        // shows that what is left starts and ends on whole records.
        EXPECT_LE(history.size(), 31996u);
        for (size_t at = 0; at < history.size();) {
            size_t end = history.find("\r\n", at);
            ASSERT_NE(std::string::npos, end);
            std::string rec = history.substr(at, end - at);
            ASSERT_EQ(0u, rec.find("Out of memory. thread ")) << rec;
            ASSERT_NE(std::string::npos, rec.find("\n\tat TEGetLibVersion(stress.cpp:")) << rec;
            at = end + 2;
        }
    }
}

}  // namespace
