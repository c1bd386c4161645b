// Several threads of the VM meet the bridge's first steps at once: the Java classes,
// methods and fields the bridge keeps for its VM are looked up by whichever thread
// comes first, and every thread gets the answers one thread alone gets.  (No step
// fails: the error history a failing native raises from is the process's, one for
// all threads.)
#include <atomic>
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

}  // namespace
}  // namespace javatest
