// Threads sharing the class registry: first allocations that race to merge a
// class's vector, objects made and deleted on many threads, listeners added to a
// class while other threads allocate its objects, and classes registered while other
// threads make objects of those registered before.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "pwx_fixture.h"

using namespace pwxtest;

namespace {

std::atomic<int> g_started{0};

int16_t count_start(PWSObject *) {
    ++g_started;
    return 0;
}

int16_t slot_proc(PWSObject *) { return 0; }

using Threads = ObjectTest;

TEST_F(Threads, ManyThreadsAllocateDeleteAndRegisterListenersTogether) {
    ASSERT_EQ(register_class("th.Base", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1,
                             {PWSSlot(slot_proc)}),
              0);
    ASSERT_EQ(register_class("th.Leaf", PWS_VERSION_1_0, PWS_VERSION_1_0, "th.Base", 2, {}), 0);
    ASSERT_EQ(PWS_PWSUserData_RegisterClass(), 0);
    g_started = 0;
    constexpr int kThreads = 8, kRounds = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                if (t == 0 && i % 20 == 0 &&
                    PWSObject_RegisterClassStartupListener("th.Base", PWS_VERSION_1_0, count_start, i) != 0)
                    ++failures;
                PWSObject *leaf = PWSObject_AllocateObject("th.Leaf", PWS_VERSION_1_0,
                                                           i % 2 ? PWS_VEPV_PRIVATE : PWS_VEPV_SHARED, 8);
                PWSObject *value = PWSUserData_New(0);
                if (!leaf || !value || leaf->vepv->tables[1]->procs[0] != PWSSlot(slot_proc)) {
                    ++failures;
                    continue;
                }
                if (PWUDSetString(value, "text") != 0 || PWSObject_SetProperty(leaf, "p", value) != 0) ++failures;
                if (PWSObject_DeleteObject(leaf) != 0) ++failures;
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(g_started.load(), 0);
}

// One thread registers hundreds of classes (the registry's index grows twice meanwhile)
// while others make and delete objects of the classes registered so far: every object
// gets its own class's vector, whichever way its class was found.
TEST_F(Threads, ObjectsAreMadeWhileTheIndexOfClassesGrows) {
    constexpr int kClasses = 600, kMakers = 4;
    const auto name_of = [](int i) { return "th.Grown" + std::to_string(i); };
    std::atomic<int> registered{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kClasses; ++i) {
            if (register_class(name_of(i), PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.PWSObject", 1,
                               {PWSSlot(slot_proc)}) != 0)
                ++failures;
            registered.store(i + 1);
        }
    });
    for (int t = 0; t < kMakers; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; registered.load() < kClasses || round < 2; ++round) {
                const int known = registered.load();
                for (int i = t; i < known; i += kMakers) {
                    const std::string name = name_of(i);
                    PWSObject *object = PWSObject_AllocateObject(name.c_str(), PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
                    if (!object || std::strcmp(object->vepv->className, name.c_str()) != 0 ||
                        object->vepv->tables[1]->procs[0] != PWSSlot(slot_proc) || PWSObject_DeleteObject(object) != 0)
                        ++failures;
                }
            }
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
