// Keyed lists and the registry against a hash map: finding a text key among 1e3
// to 1e6 (the cost must stay flat as the list grows), a pointer key, and
// PWXLookupInterface with 10 and 1000 interfaces registered.
#include <string>
#include <unordered_map>
#include <vector>

#include "pws_bench.h"
#include "pwx_registry.h"
#include "pwx_object.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tu_list.h"

using pwsbench::Measure;

namespace {

// Lookups walk the keys with a stride prime to every size, so neither side gains from order.
constexpr size_t kStride = 7919;

// "key-0" ... "key-<n-1>": the shape of the form library's node properties.
const std::vector<std::string> &keys(size_t n) {
    static std::unordered_map<size_t, std::vector<std::string>> made;
    auto &k = made[n];
    if (k.empty())
        for (size_t i = 0; i < n; ++i) k.push_back("key-" + std::to_string(i));
    return k;
}

// One list per size, filled once and kept for every run.
TULList *text_list(size_t n) {
    static std::unordered_map<size_t, TULList *> lists;
    TULList *&l = lists[n];
    if (!l) {
        l = TULCreateHash(0, nullptr, TULStringKeyHash);
        for (size_t i = 0; i < n; ++i) TULSetByKey(l, 0, keys(n)[i].c_str(), 0, reinterpret_cast<void *>(i + 1), nullptr);
    }
    return l;
}

const std::unordered_map<std::string, void *> &text_map(size_t n) {
    static std::unordered_map<size_t, std::unordered_map<std::string, void *>> maps;
    auto &m = maps[n];
    if (m.empty())
        for (size_t i = 0; i < n; ++i) m.emplace(keys(n)[i], reinterpret_cast<void *>(i + 1));
    return m;
}

// Pointer keys as the registry files its objects: addresses of 16-byte aligned records.
const std::vector<uintptr_t> &pointers(size_t n) {
    static std::vector<uintptr_t> p;
    static std::vector<std::string> storage;
    if (p.empty()) {
        storage.resize(n);
        for (auto &s : storage) s.reserve(32), p.push_back(reinterpret_cast<uintptr_t>(s.data()));
    }
    return p;
}

void text_pair(size_t n) {
    pwsbench::pair(
        "keyed_list_text_lookup/" + std::to_string(n), Measure::Time, 3.0,
        [n](benchmark::State &state) {
            TULList *l = text_list(n);
            const auto &k = keys(n);
            size_t i = 0;
            for (auto _ : state) {
                void *value = nullptr;
                TULEntry *held = nullptr;
                TULGetByKey(l, 0, k[i].c_str(), 0, &value, &held);
                TULReleaseEntryLock(l, 0, &held);
                benchmark::DoNotOptimize(value);
                i = (i + kStride) % n;
            }
        },
        [n](benchmark::State &state) {
            const auto &m = text_map(n);
            const auto &k = keys(n);
            size_t i = 0;
            for (auto _ : state) {
                auto it = m.find(k[i].c_str());  // from the text, as a C caller has it
                benchmark::DoNotOptimize(it);
                i = (i + kStride) % n;
            }
        });
}

void pointer_pair(size_t n) {
    pwsbench::pair(
        "keyed_list_pointer_lookup/" + std::to_string(n), Measure::Time, 3.0,
        [n](benchmark::State &state) {
            static TULList *l = nullptr;
            const auto &p = pointers(n);
            if (!l) {
                l = TULCreateHash(0, nullptr, TULPointerKeyHash);
                for (size_t i = 0; i < n; ++i) TULSetByKey(l, 0, nullptr, p[i], reinterpret_cast<void *>(i + 1), nullptr);
            }
            size_t i = 0;
            for (auto _ : state) {
                void *value = nullptr;
                TULEntry *held = nullptr;
                TULGetByKey(l, 0, nullptr, p[i], &value, &held);
                TULReleaseEntryLock(l, 0, &held);
                benchmark::DoNotOptimize(value);
                i = (i + kStride) % n;
            }
        },
        [n](benchmark::State &state) {
            static std::unordered_map<uintptr_t, void *> m;
            const auto &p = pointers(n);
            if (m.empty())
                for (size_t i = 0; i < n; ++i) m.emplace(p[i], reinterpret_cast<void *>(i + 1));
            size_t i = 0;
            for (auto _ : state) {
                auto it = m.find(p[i]);
                benchmark::DoNotOptimize(it);
                i = (i + kStride) % n;
            }
        });
}

// The registry with count interfaces named like the system's own, each registered once.
std::vector<std::string> interface_names(size_t count) {
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) names.push_back("com.zyr.bench.Interface" + std::to_string(i));
    return names;
}

PWSObject *registry_with(size_t count) {
    static size_t registered = 0;
    if (PWXInitialize() != 0) return nullptr;
    PWSObject *registry = PWSGetGlobalPWX();
    auto names = interface_names(count);
    for (; registered < count; ++registered) {
        PWSObject *o = PWSObject_AllocateObject("com.zyr.GenericInterface", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
        PWXRegisterInterface(registry, o, names[registered].c_str(), PWS_VERSION_1_0, PWS_VERSION_1_0, 1, 0, nullptr,
                             0, nullptr);
    }
    return registry;
}

void registry_pair(size_t count) {
    pwsbench::pair(
        "registry_lookup/" + std::to_string(count), Measure::Time, 2.0,
        [count](benchmark::State &state) {
            PWSObject *registry = registry_with(count);
            auto names = interface_names(count);
            size_t i = 0;
            for (auto _ : state) {
                int16_t quality = 0;
                PWSObject *found = nullptr;
                PWXLookupInterface(registry, names[i].c_str(), PWS_VERSION_1_0, 0, nullptr, 0, &quality, &found);
                benchmark::DoNotOptimize(found);
                i = (i + kStride) % count;
            }
        },
        [count](benchmark::State &state) {
            auto names = interface_names(count);
            std::unordered_map<std::string, void *> m;
            for (size_t i = 0; i < count; ++i) m.emplace(names[i], &m);
            size_t i = 0;
            for (auto _ : state) {
                auto it = m.find(names[i].c_str());
                benchmark::DoNotOptimize(it);
                i = (i + kStride) % count;
            }
        });
}

const bool registered = [] {
    for (size_t n : {size_t(1000), size_t(1000000)}) text_pair(n);
    pointer_pair(1000000);
    // The registry grows between the two sizes, so the smaller is measured first.
    registry_pair(10);
    registry_pair(1000);
    return true;
}();

}  // namespace
