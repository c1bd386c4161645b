// Shared by the registry tests: the registry started for each test and shut down
// after it, a reader of error records, and callback objects (criteria handlers,
// interface and event listeners, voting members) whose one procedure is the test's.
#ifndef REGISTRY_FIXTURE_H
#define REGISTRY_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../../support/pws_test_records.h"
#include "cp_mem.h"
#include "pws_class.h"
#include "pws_display.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "pws_voting.h"
#include "pwx_events.h"
#include "pwx_registry.h"
#include "pwx/pwx_registry_private.h"
#include "tess_err.h"

namespace regtest {

using pwstest::last_record;
using pwstest::Record;

// An object of a standard class whose slot 0 at level is proc, with a private table and
// one extra word holding the test's context.
inline PWSObject *callback_object(const char *className, int32_t level, PWSProc proc, void *context) {
    PWSObject *object = PWSObject_AllocateObject(className, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, sizeof(void *));
    if (!object) return nullptr;
    object->vepv->tables[level]->procs[0] = proc;
    object->instance[level + 1] = reinterpret_cast<uintptr_t>(context);
    return object;
}

template <class T>
T *context_of(PWSObject *object, int32_t level) {
    return reinterpret_cast<T *>(object->instance[level + 1]);
}

// A criteria handler answering what the test sets.
struct HandlerAnswer {
    int16_t answer = 0;
    uint32_t score = 0;
    PWSStatus status = 0;
    int calls = 0;
};

inline PWSStatus handler_proc(PWSObject *self, PWSObject *, uint32_t, int32_t, char **, int32_t, uint32_t *score,
                              int16_t *answer) {
    auto *a = context_of<HandlerAnswer>(self, 2);
    ++a->calls;
    *score = a->score;
    *answer = a->answer;
    return a->status;
}

inline PWSObject *criteria_handler(HandlerAnswer *a) {
    return callback_object("com.zyr.pwx.PWXCriteriaMatchingHandler", 2, PWSSlot(handler_proc), a);
}

// An interface listener offering one object.
struct Offer {
    PWSObject *object = nullptr;
    uint32_t version = 0, score = 0;
    int16_t answer = 0;
    PWSStatus status = 0;
    int calls = 0;
};

inline PWSStatus offer_proc(PWSObject *self, const char *, uint32_t, int32_t, char **, int32_t, PWSObject **object,
                            uint32_t *version, uint32_t *score, int16_t *answer) {
    auto *o = context_of<Offer>(self, 2);
    ++o->calls;
    *object = o->object;
    *version = o->version;
    *score = o->score;
    *answer = o->answer;
    return o->status;
}

inline PWSObject *interface_listener(Offer *o) {
    return callback_object("com.zyr.pwx.PWXInterfaceListener", 2, PWSSlot(offer_proc), o);
}

// An event listener that writes its name into a shared log.
struct Heard {
    std::string name;
    std::vector<std::string> *log;
    PWSStatus status = 0;
};

inline PWSStatus heard_proc(PWSObject *self, PWSObject *event) {
    auto *h = context_of<Heard>(self, 2);
    uint32_t type = 0;
    PWXGetEventType(event, &type);
    h->log->push_back(h->name + ":" + std::to_string(type));
    return h->status;
}

inline PWSObject *event_listener(Heard *h) {
    return callback_object("com.zyr.pwx.PWXListener", 2, PWSSlot(heard_proc), h);
}

// Counts the deletions of objects it is registered on.
inline int g_deleted = 0;
inline PWSStatus count_delete(PWSObject *) {
    ++g_deleted;
    return 0;
}

// A plain object the registry can own; its deletion is counted.
inline PWSObject *plain_object() {
    PWSObject *object = PWSObject_AllocateObject("com.zyr.GenericInterface", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    if (object) PWSObject_RegisterDeleteListener(object, count_delete, 0, 0);
    return object;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        PWSSetDisplayHook([](void *, const char *, const char *, uint32_t) { return int32_t{PWS_IDOK}; }, nullptr);
        ASSERT_EQ(PWXInitialize(), 0);
        registry = PWSGetGlobalPWX();
        ASSERT_NE(registry, nullptr);
        g_deleted = 0;
        TEClearError(theGlobalSystem);
    }
    void TearDown() override { EXPECT_EQ(PWXShutdown(), 0); }

    // Register object under name with versions [minVersion, version].
    PWSStatus reg(PWSObject *object, const char *name, uint32_t version, uint32_t minVersion, uint32_t impl,
                  std::vector<const char *> criteria = {}, PWSObject *handler = nullptr) {
        return PWXRegisterInterface(registry, object, name, version, minVersion, impl, 0,
                                    const_cast<char **>(criteria.empty() ? nullptr : criteria.data()),
                                    static_cast<int32_t>(criteria.size()), handler);
    }

    // Lookup: the object found (NULL for none) and its quality.
    PWSObject *find(const char *name, uint32_t version, std::vector<const char *> criteria = {},
                    int16_t *quality = nullptr) {
        int16_t q = -1;
        PWSObject *object = nullptr;
        EXPECT_EQ(PWXLookupInterface(registry, name, version, 0,
                                     const_cast<char **>(criteria.empty() ? nullptr : criteria.data()),
                                     static_cast<int32_t>(criteria.size()), &q, &object),
                  0);
        if (quality) *quality = q;
        if (!object) {
            EXPECT_EQ(q, PWX_MATCH_NONE);
        }
        return object;
    }

    PWSObject *registry = nullptr;
};

}  // namespace regtest

#endif
