// The registry shared by threads: a registration's criteria changed on one thread while
// other threads look the name up by those criteria, and a registration renamed and then
// deregistered.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "pws_class.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pwx_registry.h"

namespace {

class RegistryThreads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PWXInitialize(), 0);
        registry_ = PWSGetGlobalPWX();
        ASSERT_NE(registry_, nullptr);
    }
    void TearDown() override { EXPECT_EQ(PWXShutdown(), 0); }

    PWSObject *make_object() {
        return PWSObject_AllocateObject("com.zyr.GenericInterface", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    }

    // Waits until a reader has found the object (the changes may all be over before one
    // met a matching moment), stops the readers and checks what they met.
    static void stop_readers(std::vector<std::thread> &readers, std::atomic<bool> &done, const std::atomic<int> &wrong,
                             const std::atomic<int> &found) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (found.load() == 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        done = true;
        for (auto &th : readers) th.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_GT(found.load(), 0);
    }

    PWSObject *registry_ = nullptr;
};

// The criteria texts a lookup compares are replaced (the old ones freed) while lookups run:
// every lookup answers the object or nothing, and the sanitizer builds see no race.
TEST_F(RegistryThreads, CriteriaChangedWhileOtherThreadsLookTheNameUp) {
    PWSObject *object = make_object();
    ASSERT_NE(object, nullptr);
    char lang[] = "lang=en", region[] = "region=ca";
    char *criteria[] = {lang, region};
    ASSERT_EQ(PWXRegisterInterface(registry_, object, "rt.criteria", PWS_VERSION_1_0, PWS_VERSION_1_0, 1, 0, criteria,
                                   2, nullptr),
              0);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, found{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            // The asked texts are the patterns.
            char askLang[] = "lang=*", askRegion[] = "region=c?";
            char *asked[] = {askLang, askRegion};
            while (!done.load()) {
                int16_t quality = 0;
                PWSObject *answer = nullptr;
                if (PWXLookupInterface(registry_, "rt.criteria", PWS_VERSION_1_0, 0, asked, 2, &quality, &answer) != 0 ||
                    (answer && answer != object))
                    ++wrong;
                if (answer) ++found;
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        // Texts of changing length, so each change frees and makes new ones.
        std::string a = "lang=" + std::string(1 + i % 7, 'e') + "n", b = i % 2 ? "region=ca" : "region=cab";
        char *next[] = {&a[0], &b[0]};
        ASSERT_EQ(PWXSetInterfaceCriteriaList(registry_, object, next, 2), 0);
        ASSERT_EQ(PWXSetInterfaceVersion(registry_, object, i % 2 ? PWS_VERSION_1_0 : PWS_VERSION_1_0 + 1), 0);
    }
    // On a busy machine the changes may all be over before a reader met a matching
    // moment: leave a match standing until one has found it.
    ASSERT_EQ(PWXSetInterfaceCriteriaList(registry_, object, criteria, 2), 0);
    ASSERT_EQ(PWXSetInterfaceVersion(registry_, object, PWS_VERSION_1_0), 0);
    stop_readers(readers, done, wrong, found);
}

// A registration renamed keeps its place under the name it was registered with, and its
// deregistration takes it from there: the old name finds nothing afterwards.
TEST_F(RegistryThreads, RenamedRegistrationIsDeregisteredFromItsOwnName) {
    PWSObject *other = make_object(), *renamed = make_object();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(renamed, nullptr);
    ASSERT_EQ(PWXRegisterInterface(registry_, other, "rt.second", PWS_VERSION_1_0, PWS_VERSION_1_0, 1, 0, nullptr, 0,
                                   nullptr),
              0);
    ASSERT_EQ(PWXRegisterInterface(registry_, renamed, "rt.first", PWS_VERSION_1_0, PWS_VERSION_1_0, 1, 0, nullptr, 0,
                                   nullptr),
              0);
    ASSERT_EQ(PWXSetInterfaceName(registry_, renamed, "rt.second"), 0);
    ASSERT_EQ(PWXDeregisterInterface(registry_, renamed), 0);
    for (const char *name : {"rt.first", "rt.second"}) {
        int16_t quality = 0;
        PWSObject *answer = nullptr;
        ASSERT_EQ(PWXLookupInterface(registry_, name, PWS_VERSION_1_0, 0, nullptr, 0, &quality, &answer), 0) << name;
        EXPECT_EQ(answer, std::string(name) == "rt.second" ? other : nullptr) << name;
    }
}


// Lookups without criteria, which read a name's records without holding its entry,
// while another thread registers records under the name, registers them again in place,
// changes their versions, deregisters them and gives the name a listener now and then:
// every lookup answers one of the name's objects, or nothing, and the sanitizer builds
// see no race.
TEST_F(RegistryThreads, LookupsWithoutCriteriaWhileTheNamesRecordsChange) {
    constexpr int kObjects = 6;
    std::vector<PWSObject *> objects;
    std::atomic<PWSObject *> ever[kObjects * 40 + 1] = {};
    std::atomic<int> made{0};
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, found{0};
    auto known = [&](PWSObject *o) {
        for (int i = 0; i < made.load(); ++i)
            if (ever[i].load() == o) return true;
        return false;
    };
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                int16_t quality = 0;
                PWSObject *answer = nullptr;
                // A text of its own each time, as a caller building names would pass.
                std::string name = "rt.changing";
                if (PWXLookupInterface(registry_, name.c_str(), PWS_VERSION_1_0, 0, nullptr, 0, &quality, &answer) != 0 ||
                    (answer && !known(answer)))
                    ++wrong;
                if (answer) ++found;
            }
        });
    }
    // A listener that offers nothing: while it listens, lookups take the held way.
    PWSObject *listener = PWSObject_AllocateObject("com.zyr.pwx.PWXInterfaceListener", PWS_VERSION_1_0,
                                                   PWS_VEPV_PRIVATE, 0);
    ASSERT_NE(listener, nullptr);
    listener->vepv->tables[2]->procs[0] = PWSSlot(+[](PWSObject *, const char *, uint32_t, int32_t, char **, int32_t,
                                                      PWSObject **object, uint32_t *version, uint32_t *score,
                                                      int16_t *answer) {
        *object = nullptr;
        *version = *score = 0;
        *answer = 0;
        return PWSStatus{0};
    });
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < kObjects; ++i) {
            PWSObject *o = make_object();
            ASSERT_NE(o, nullptr);
            ever[made.load()].store(o);
            ++made;
            ASSERT_EQ(PWXRegisterInterface(registry_, o, "rt.changing", PWS_VERSION_1_0 + uint32_t(i % 3),
                                           PWS_VERSION_1_0, 1, 0, nullptr, 0, nullptr),
                      0);
            objects.push_back(o);
        }
        ASSERT_EQ(PWXRegisterInterface(registry_, objects[0], "rt.changing", PWS_VERSION_1_0 + 2, PWS_VERSION_1_0, 2,
                                       0, nullptr, 0, nullptr),
                  0);
        ASSERT_EQ(PWXSetInterfaceVersion(registry_, objects[1], PWS_VERSION_1_0 + 1), 0);
        ASSERT_EQ(PWXSetMinInterfaceVersion(registry_, objects[2], PWS_VERSION_1_0 + 1), 0);
        if (round % 4 == 0) {
            ASSERT_EQ(PWXRegisterInterfaceListener(registry_, "rt.changing", 0, listener), 0);
        }
        if (round % 4 == 2) {
            ASSERT_EQ(PWXDeregisterInterfaceListener(registry_, "rt.changing", listener), 0);
        }
        for (PWSObject *o : objects) ASSERT_EQ(PWXDeregisterInterface(registry_, o), 0);
        objects.clear();
    }
    // Something for the readers to find, however the threads were scheduled.
    PWSObject *last = make_object();
    ever[made.load()].store(last);
    ++made;
    ASSERT_EQ(PWXRegisterInterface(registry_, last, "rt.changing", PWS_VERSION_1_0, PWS_VERSION_1_0, 1, 0, nullptr, 0,
                                   nullptr),
              0);
    stop_readers(readers, done, wrong, found);
    PWXDeregisterInterfaceListener(registry_, "rt.changing", listener);
    PWSObject_DeleteObject(listener);
}

}  // namespace
