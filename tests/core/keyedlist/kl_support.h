// What the keyed-list tests share: reading the last report back, counting the
// values a list gives up, and waiting until another thread is blocked on a list.
#ifndef KL_SUPPORT_H
#define KL_SUPPORT_H

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "tessutil/TULPrivate.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_list.h"

namespace kl {

struct Report {
    int32_t type = 0;
    uint32_t location = 0, message = 0;
    bool operator==(const Report &o) const {
        return type == o.type && location == o.location && message == o.message;
    }
};

inline Report last_report() {
    Report r;
    TERetrieveError(theGlobalSystem, nullptr, &r.type, nullptr, &r.location, &r.message, nullptr);
    return r;
}

inline std::ostream &operator<<(std::ostream &os, const Report &r) {
    return os << "{type " << r.type << ", location " << r.location << ", message " << r.message << "}";
}

// Value-free callback that counts how often each value was given up.
struct Freed {
    static std::mutex &lock() {
        static std::mutex m;
        return m;
    }
    static std::map<void *, int> &counts() {
        static std::map<void *, int> c;
        return c;
    }
    static void callback(TULList *, const char *, uintptr_t, void *value) {
        std::lock_guard<std::mutex> g(lock());
        ++counts()[value];
    }
    static int of(void *value) {
        std::lock_guard<std::mutex> g(lock());
        auto it = counts().find(value);
        return it == counts().end() ? 0 : it->second;
    }
    static void reset() {
        std::lock_guard<std::mutex> g(lock());
        counts().clear();
    }
    static int total() {
        std::lock_guard<std::mutex> g(lock());
        int n = 0;
        for (auto &kv : counts()) n += kv.second;
        return n;
    }
};

// Block until some thread waits for a lock of the list (generous bound).
inline bool wait_for_waiter(TULList *l) {
    for (int i = 0; i < 20000; ++i) {
        {
            std::lock_guard<std::mutex> g(l->guard);
            if (l->waiters > 0) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Every test starts with no report pending and no values counted as given up.
class Fresh : public ::testing::Test {
protected:
    void SetUp() override {
        TEClearError(theGlobalSystem);
        Freed::reset();
    }
};

// A hashed list with text keys whose values are counted when given up.
inline TULList *new_hashed() { return TULCreateHash(0, Freed::callback, TULStringKeyHash); }

inline void *as_value(uintptr_t n) { return reinterpret_cast<void *>(n); }

}  // namespace kl

#endif
