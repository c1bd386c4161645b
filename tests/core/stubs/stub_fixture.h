// Test doubles for the stub tests: objects built by hand with a table at every
// level, a slot procedure that records its calls, and a registry double whose
// lookup slot answers what the test tells it to.
#ifndef STUB_FIXTURE_H
#define STUB_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../support/pws_quiet_display.h"
#include "cp_mem.h"
#include "pwx/pws_global_pwx.h"
#include "pwx_object.h"
#include "stub_slot.h"
#include "tess_err.h"

namespace stubtest {

// What the recording slot does when called (recording_slot.c).
using SlotBehaviour = StubSlotBehaviour;
inline SlotBehaviour &g_slot = stub_slot_behaviour;

// An object with levels tables; table `level` holds `slots` slots all set to proc
// (NULL-proc tables elsewhere, so a stub reading the wrong level meets 144).
class FakeObject {
public:
    FakeObject(int levels, int level, int slots, uint32_t version, PWSProc proc) {
        vepv_ = static_cast<VEPV *>(std::calloc(1, PWS_VEPV_SIZE(levels)));
        vepv_->levelCount = levels;
        for (int i = 0; i < levels; ++i) {
            EPV *t = static_cast<EPV *>(std::calloc(1, PWS_EPV_SIZE(slots)));
            t->slotCount = slots;
            t->version = version;
            if (i == level)
                for (int j = 0; j < slots; ++j) t->procs[j] = proc;
            vepv_->tables[i] = t;
        }
        object_ = static_cast<PWSObject *>(std::calloc(1, sizeof(PWSObject) + 4 * sizeof(uintptr_t)));
        object_->vepv = vepv_;
    }
    ~FakeObject() {
        for (int i = 0; i < vepv_->levelCount; ++i) std::free(vepv_->tables[i]);
        std::free(vepv_);
        std::free(object_);
    }
    FakeObject(const FakeObject &) = delete;
    FakeObject &operator=(const FakeObject &) = delete;

    PWSObject *get() { return object_; }
    EPV *table(int level) { return vepv_->tables[level]; }
    VEPV *vepv() { return vepv_; }

private:
    VEPV *vepv_;
    PWSObject *object_;
};

// The registry double: a level-1 object whose lookup slot (4) answers from here.
struct LookupBehaviour {
    int16_t status = 0;
    int16_t quality = 3;
    PWSObject *object = nullptr;
    int calls = 0;
    std::string name;
    uint32_t version = 0;
};

inline LookupBehaviour g_lookup;

inline int16_t lookup_slot(PWSObject *, const char *name, uint32_t version, int32_t, char **, int32_t,
                           int16_t *quality, PWSObject **object) {
    ++g_lookup.calls;
    g_lookup.name = name ? name : "";
    g_lookup.version = version;
    *quality = g_lookup.quality;
    *object = g_lookup.object;
    return g_lookup.status;
}

class RegistryDouble {
public:
    RegistryDouble() : registry_(2, 1, 28, PWS_VERSION_1_0, nullptr) {
        registry_.table(1)->procs[4] = reinterpret_cast<PWSProc>(&lookup_slot);
        g_lookup = LookupBehaviour{};
        PWSSetGlobalPWX(registry_.get());
    }
    ~RegistryDouble() { PWSSetGlobalPWX(nullptr); }

private:
    FakeObject registry_;
};



// The last record of the error system.
struct Record {
    int32_t type = 0, code = 0;
    uint32_t location = 0, message = 0;
    std::string text;
};

inline Record last_record() {
    Record r;
    char *text = nullptr;
    TERetrieveError(theGlobalSystem, nullptr, &r.type, &r.code, &r.location, &r.message, &text);
    if (text) r.text = text;
    cp_free(text);
    return r;
}

}  // namespace stubtest

#endif
