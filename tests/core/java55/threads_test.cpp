// Several threads of the VM meet the bridge's first steps at once: the Java classes,
// methods and fields the bridge keeps for its VM are looked up by whichever thread
// comes first, and every thread gets the answers one thread alone gets.  Threads that
// fail at once each raise their own failure: the error history is the process's, one
// for all threads, but a native raises only what its own thread reported.
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "side55.h"

namespace javatest {
namespace {

class JavaThreads : public JavaBridge {};

TEST_F(JavaThreads, ThreadsMeetingTheBridgesFirstStepsTogetherAllAnswerAlike) {
    PWSObject *manager = service(PWS_IFACE_FTManager, PWS_VERSION_FTManager);
    ASSERT_NE(manager, nullptr) << history();
    JNIEnv *e = env();
    jobject managerPeer = e->NewGlobalRef(peer_of(manager));
    jobject registryPeer = e->NewGlobalRef(peer_of(PWSGetGlobalPWX()));
    ASSERT_NE(managerPeer, nullptr);
    ASSERT_NE(registryPeer, nullptr);
    constexpr int kThreads = 4;
    std::atomic<int> attached{0};
    std::vector<std::string> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            JNIEnv *mine = PWSJ_CurrentEnv(PWSJ_GetVM());
            ASSERT_NE(mine, nullptr);
            // All attached before any starts: the first steps then meet.
            attached.fetch_add(1);
            while (attached.load() < kThreads) std::this_thread::yield();
            const std::string name = "pws55.Thread" + std::to_string(t);
            jstring text = mine->NewStringUTF(name.c_str());
            answers[t] = side55("firstSteps", "(Lcom/zyr/pwx/PWX;Lcom/zyr/editchecking/FTManager;Ljava/lang/String;)"
                                "Ljava/lang/String;", registryPeer, managerPeer, text);
            mine->DeleteLocalRef(text);
        });
    for (std::thread &t : threads) t.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(answers[t], "true | none | pws55.Thread" + std::to_string(t) +
                                  " 2 none | -1000 0.0 0 12 -1000");
    e->DeleteGlobalRef(managerPeer);
    e->DeleteGlobalRef(registryPeer);
}

class JavaThreadsFailing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_core(kCurrentConfig, JAVA_TEST_HOME, true); }
    void SetUp() override { TEClearError(theGlobalSystem); }
};

// Two Java threads make failing calls at the same moment, round after round: every call
// raises, a call answering a status and one answering a value alike, and each exception
// carries its own call's report, never the other thread's; a call that succeeds meanwhile
// raises nothing, whatever the other thread reported during it.
TEST_F(JavaThreadsFailing, TwoThreadsFailingAtOnceEachRaiseTheirOwnFailure) {
    PWSObject *xfdl = service(PWS_IFACE_XFDL, PWS_VERSION_XFDL);
    PWSObject *pools = service(PWS_IFACE_DataPoolManager, PWS_VERSION_DataPoolManager);
    ASSERT_NE(xfdl, nullptr) << history();
    ASSERT_NE(pools, nullptr) << history();
    const fs::path root = layout().root->path();
    const std::string folder = (root / "not-there").string(), present = (root / "present.txt").string();
    std::ofstream(present) << "here\n";
    constexpr int kRounds = 300;
    const std::string all = std::to_string(3 * kRounds) + "/" + std::to_string(3 * kRounds);
    JNIEnv *e = env();
    EXPECT_EQ(side55("failTogether", "(Lcom/zyr/xfdl/XFDL;Lcom/zyr/io/DataPoolManager;Ljava/lang/String;"
                                     "Ljava/lang/String;I)Ljava/lang/String;",
                     peer_of(xfdl), peer_of(pools), e->NewStringUTF(folder.c_str()), e->NewStringUTF(present.c_str()),
                     kRounds),
              all + " | " + all);
    EXPECT_EQ(history(), "") << "each raise took its own thread's report";
}

// Two Java threads ask for the Java object of the same C node at the same moment (its
// first crossing), round after round: both get one that serves.
TEST_F(JavaThreadsFailing, TwoThreadsMeetingANodesFirstCrossingBothGetAServingObject) {
    constexpr int kRounds = 1000;
    std::string pages;
    for (int i = 0; i < kRounds; ++i)
        pages += "<page sid=\"p" + std::to_string(i) + "\"><field sid=\"a\"><value>1</value></field></page>";
    // Read here, before the VM's threads start.  It stays until the process ends: its nodes
    // are read on those threads, whose ends this thread does not see.
    PWSObject *form = UFLReadFormFromString(("<?xml version=\"1.0\"?>\n<XFDL version=\"4.0.0\">" + pages +
                                             "</XFDL>\n").c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    const std::string all = std::to_string(kRounds) + "/" + std::to_string(kRounds);
    EXPECT_EQ(side55("peersTogether", "(Lcom/zyr/xfdl/formNodeP;I)Ljava/lang/String;", peer_of(form), kRounds),
              all + " | " + all);
}

}  // namespace
}  // namespace javatest
