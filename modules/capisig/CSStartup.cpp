/*
 * CSStartup.cpp - the start-up of capisig.pwx: when every function of the
 * certificate layer binds, a listener waits for event 24003 (every system extension loaded) and then
 * registers one engine object of class com.zyr.security.DSCryptoAPI under
 * com.zyr.security.DigitalSignature for the criterion "CryptoAPI".  Without the
 * layer, or with one that lacks a function, the module loads, succeeds and registers
 * nothing.
 */
#include <vector>

#include "capisig/cs_private.h"
#include "capisig_names.h"
#include "core_slots.h"
#include "formcore_slots.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "tess_glbl.h"

extern const TGStaticRow capisig_strings[];
extern const int32_t capisig_string_count;

namespace {

constexpr uint32_t kVersion = PWS_VERSION_DSCryptoAPI;
constexpr const char *kClass = PWS_IFACE_DSCryptoAPI;
constexpr const char *kInterface = PWS_IFACE_DigitalSignature;
constexpr const char *kListenerClass = PWS_IFACE_PWXListener;
constexpr int32_t kLevels = 4;
constexpr int32_t kInterfaceLevel = 2;
constexpr int32_t kListenerLevel = 2;
// After the parsers, the Java support and the compatibility layer.
constexpr int32_t kListenerPriority = 10000;

int16_t DSCryptoAPI_ListenerOnStartup(PWSObject *listener, PWSObject *event) {
    const uint32_t id = PWS_FN_DSCryptoAPI_ListenerOnStartup;
    if (!listener || !event) return PWS_BAD_ARGS(id);
    uint32_t type = 0;
    int16_t s = PWXGetEventType(event, &type);
    if (s != 0) return PWS_PASSED_UP(id, s);
    if (type != PWX_EVENT_SYSTEM_EXTENSIONS_LOADED) return 0;
    PWSObject *engine = PWS_DSCryptoAPI_CreateObject();
    if (!engine) return PWS_PASSED_UP(id, -1);
    PWSObject *registry = nullptr;
    char *criteria[] = {const_cast<char *>("CryptoAPI")};
    if ((s = GIGetPWX(listener, &registry)) != 0 ||
        (s = PWXRegisterInterface(registry, engine, kInterface, kVersion, kVersion, kVersion, 0, criteria, 1,
                                  nullptr)) != 0) {
        PWSObject_DeleteObject(engine);
        return PWS_PASSED_UP(id, s);
    }
    return 0;
}

}  // namespace

int16_t PWS_DSCryptoAPI_RegisterClass(void) {
    const uint32_t id = PWS_FN_PWS_DSCryptoAPI_RegisterClass;
    // The class registry is asked rather than a flag of the module's own: a core that
    // is started again has forgotten its classes.
    uint32_t known = 0;
    if (PWSObject_LookupHighestClassVersion(kClass, &known) == 0) return 0;
    try {
        std::vector<unsigned char> setBytes(PWS_VEPV_SIZE(kLevels), 0);
        std::vector<unsigned char> tableBytes(PWS_EPV_SIZE(PWS_SLOT_COUNT_DigitalSignature), 0);
        std::vector<unsigned char> ownBytes(PWS_EPV_SIZE(0), 0);
        auto *set = reinterpret_cast<VEPV *>(setBytes.data());
        auto *table = reinterpret_cast<EPV *>(tableBytes.data());
        auto *own = reinterpret_cast<EPV *>(ownBytes.data());
        table->slotCount = PWS_SLOT_COUNT_DigitalSignature;
        table->version = kVersion;
        PWSProc *p = table->procs;
        p[PWS_SLOT_DSSignMessage] = reinterpret_cast<PWSProc>(&CAPI_DigitalSignature_DSSignMessage);
        p[PWS_SLOT_DSGetSignerFullName] = reinterpret_cast<PWSProc>(&CAPI_DigitalSignature_DSGetSignerFullname);
        p[PWS_SLOT_DSVerifySignature] = reinterpret_cast<PWSProc>(&CAPI_DigitalSignature_DSVerifySignature);
        p[PWS_SLOT_DSSignerExists] = reinterpret_cast<PWSProc>(&CAPI_DigitalSignature_DSSignerExists);
        p[PWS_SLOT_DSGetIdentityList] = reinterpret_cast<PWSProc>(&CAPI_DigitalSignature_DSGetIdentityList);
        p[PWS_SLOT_DSGetSignatureDemographics] =
            reinterpret_cast<PWSProc>(&CAPI_DigitalSignature_DSGetSignatureDemographics);
        p[PWS_SLOT_DSGetSignatureImage] = reinterpret_cast<PWSProc>(&CAPI_DigitalSignature_DSGetSignatureImage);
        p[PWS_SLOT_DSUpdateSigner] = reinterpret_cast<PWSProc>(&CAPI_DigitalSignature_DSUpdateSigner);
        p[PWS_SLOT_DSGetInfo] = reinterpret_cast<PWSProc>(&CAPI_DigitalSignature_DSGetInfo);
        p[PWS_SLOT_DSGetParamInfo] = reinterpret_cast<PWSProc>(&CAPI_DigitalSignature_DSGetParamInfo);
        p[PWS_SLOT_DSGetSigningEngine] = reinterpret_cast<PWSProc>(&CAPI_DigitalSignature_DSGetSigningEngine);
        own->version = kVersion;
        set->levelCount = kLevels;
        set->tables[kInterfaceLevel] = table;
        set->tables[kLevels - 1] = own;
        int16_t s = PWSObject_RegisterClass(kClass, kVersion, kVersion, kInterface, kVersion, 0, set);
        if (s != 0 && s != PWS_MSG_CLASS_REGISTERED) return PWS_PASSED_UP(id, s);
        return 0;
    } catch (...) {
        return PWS_NO_MEMORY(id);
    }
}

PWSObject *PWS_DSCryptoAPI_CreateObject(void) {
    const uint32_t id = PWS_FN_PWS_DSCryptoAPI_CreateObject;
    int16_t s = PWS_DSCryptoAPI_RegisterClass();
    if (s != 0) {
        PWS_PASSED_UP(id, s);
        return nullptr;
    }
    PWSObject *engine = PWSObject_AllocateObject(kClass, kVersion, PWS_VEPV_SHARED, 0);
    if (!engine) PWS_PASSED_UP(id, -1);
    return engine;
}

int16_t ExtensionInit(PWSObject *registry) {
    const uint32_t id = PWS_FN_C_ExtensionInit;
    if (!registry) return PWS_BAD_ARGS(id);
    // The engine is offered only when the whole layer binds: one missing or damaged
    // means simply no engine in this process, said nowhere.
    if (DSPrepCryptEnv() != 0) return 0;
    TGRegisterStaticTable(theGlobalSystem, capisig_strings, capisig_string_count);
    PWSObject *listener = PWSObject_AllocateObject(kListenerClass, kVersion, PWS_VEPV_PRIVATE, 0);
    if (!listener) return PWS_PASSED_UP(id, -1);
    listener->vepv->tables[kListenerLevel]->procs[PWS_SLOT_PWXHandleEvent] =
        reinterpret_cast<PWSProc>(&DSCryptoAPI_ListenerOnStartup);
    int16_t s = PWXRegisterListener(registry, listener, PWX_EVENT_SYSTEM_EXTENSIONS_LOADED, kListenerPriority);
    if (s != 0) {
        PWSObject_DeleteObject(listener);
        return PWS_PASSED_UP(id, s);
    }
    return 0;
}
