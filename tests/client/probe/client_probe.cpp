// A program that reaches the core only through the client layer: it never links
// against the core.  The client tests run it with a folder of core libraries of
// their choosing and read what it prints.  Each argument is one step:
//   locate    find the core: "registry: <library file>|core|none"
//   set       hand the layer a registry of the program's own, then ask for it
//   calls     a dozen core functions through client functions, "name=value" lines
//   lookups   how many PWS_API lookups the layer has made
//   failures  what some client functions answer when they cannot bind
//   unknown   bind a client function whose number the core does not know
//   binders   bind procedures into objects and call them through the client stubs
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pws_client_internal.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_b64.h"
#include "tu_list.h"
#include "tu_rgb.h"
#include "tu_string.h"
#include "tu_misc.h"

namespace {

void locate() {
    PWSObject *registry = PWSClientGetGlobalPWX();
    Dl_info info;
    const char *where = "none";
    if (registry) {
        where = "core";
        if (dladdr(registry, &info) && info.dli_fname) {
            const char *slash = std::strrchr(info.dli_fname, '/');
            where = slash ? slash + 1 : info.dli_fname;
        }
    }
    std::printf("registry: %s\n", where);
}

void set_registry() {
    static PWSObject *mine = reinterpret_cast<PWSObject *>(&mine);
    PWSObject *answer = PWSClientSetGlobalPWX(mine);
    std::printf("set: %s\n", answer == mine && PWSClientGetGlobalPWX() == mine ? "kept" : "lost");
}

// The last record of the default error system: "type code location message [text]".
void print_last_record(const char *label) {
    int32_t line = 0, type = 0, code = 0;
    uint32_t location = 0, message = 0;
    char *text = nullptr;
    TERetrieveError(theGlobalSystem, &line, &type, &code, &location, &message, &text);
    std::printf("%s: %d %d %u %u %s\n", label, type, code, location, message, text ? text : "-");
    cp_free(text);
}

void calls() {
    char *copy = cp_strdup("pagewise");
    std::printf("cp_strdup=%s\n", copy ? copy : "(null)");
    std::printf("cp_strlen=%d\n", cp_strlen(copy));
    cp_free(copy);
    std::printf("TUStrNumeric=%d\n", TUStrNumeric("12345"));
    std::printf("TUCIMatchWildcards=%d\n", TUCIMatchWildcards("*.FRM", "order.frm"));
    char *version = nullptr;
    int16_t s = TUConvertVersionNumberToString(0x04015300u, &version);
    std::printf("TUConvertVersionNumberToString=%d %s\n", s, version ? version : "(null)");
    cp_free(version);
    std::printf("PWSGetVEKVersion=%08x\n", PWSGetVEKVersion());
    std::printf("PWSGetRunningState=%d\n", PWSGetRunningState());
    std::printf("InitPWS=%d\n", InitPWS("client_probe", 0));
    std::printf("PWSGetRunningState=%d\n", PWSGetRunningState());
    uintptr_t value = 0;
    std::printf("TGRegisterGlobal=%d\n", TGRegisterGlobal(theGlobalSystem, 424242u, 77u));
    s = TGLookUpGlobal(theGlobalSystem, 424242u, &value);
    std::printf("TGLookUpGlobal=%d %lu\n", s, static_cast<unsigned long>(value));
    std::printf("TULStringKeyHash=%08x\n", TULStringKeyHash("abc", 0));
    // The core calls back into this program's client function for every hash.
    TULList *list = TULCreateHash(0, nullptr, TULStringKeyHash);
    TULEntry *entry = nullptr;
    void *found = nullptr;
    int32_t size = -1;
    TULSetByKey(list, 0, "form", 0, const_cast<char *>("order.frm"), nullptr);
    s = TULGetByKey(list, 0, "form", 0, &found, &entry);
    TULReleaseEntryLock(list, 0, &entry);
    TULGetSize(list, 0, &size);
    std::printf("TULGetByKey=%d %s %d\n", s, found ? static_cast<const char *>(found) : "(null)", size);
    std::printf("TULDestroyList=%d\n", TULDestroyList(list, 0));
    char *encoded = nullptr;
    int32_t encodedLength = 0;
    s = B64EncodeFromMemory("forms", 5, &encoded, &encodedLength);
    std::printf("B64EncodeFromMemory=%d %.*s\n", s, static_cast<int>(encodedLength), encoded ? encoded : "");
    cp_free(encoded);
    int32_t red = 0, green = 0, blue = 0;
    std::printf("TURGBInit=%d\n", TURGBInit(nullptr));
    s = TURGBFind("navy", &red, &green, &blue);
    std::printf("TURGBFind=%d %d %d %d\n", s, red, green, blue);
    TEClearError(theGlobalSystem);
    TERegisterStrError(theGlobalSystem, 12, TE_ERROR, 5, 2000u, 107u, "from the probe");
    print_last_record("record");
}

void failures() {
    std::printf("cp_malloc=%s\n", cp_malloc(16) ? "block" : "NULL");
    std::printf("cp_strlen=%d\n", cp_strlen("abc"));
    std::printf("cp_strcmp=%d\n", cp_strcmp("a", "a"));
    int32_t size = 0;
    std::printf("TULGetSize=%d\n", TULGetSize(nullptr, 5, &size));
    std::printf("TGRegisterGlobal=%d\n", TGRegisterGlobal(theGlobalSystem, 5u, 1u));
    char *grown = nullptr;
    std::printf("TUStrcat=%d\n", TUStrcat(&grown, "x", 0));
    TEClearError(theGlobalSystem);
    std::printf("TEClearError=returned\n");
}

void unknown() {
    static PWSClientFunction missing{65000u, "PROBEMISSINGFUNCTION"};
    TEClearError(theGlobalSystem);
    std::printf("bound: %s\n", pws_client_address(missing) ? "yes" : "no");
    print_last_record("record");
}

// A procedure the probe binds into its objects: answers 0 and leaves a mark.
int16_t create_form(PWSObject *, const char *, const char *, PWSObject **form) {
    *form = reinterpret_cast<PWSObject *>(0xF0F0u);
    return 0;
}

int16_t get_procedure(PWSObject *, uint32_t number, void **out) {
    *out = reinterpret_cast<void *>(static_cast<uintptr_t>(number));
    return 0;
}

PWSProc slot_of(PWSObject *object, int level, int slot) { return object->vepv->tables[level]->procs[slot]; }

// A class of the form interface, registered by the probe (the form library is not loaded).
PWSStatus register_form_class() {
    const int32_t slots = 25;
    EPV *table = static_cast<EPV *>(std::calloc(1, PWS_EPV_SIZE(slots)));
    table->slotCount = slots;
    table->version = PWS_VERSION_1_0;
    VEPV *set = static_cast<VEPV *>(std::calloc(1, PWS_VEPV_SIZE(3)));
    set->levelCount = 3;
    set->className = const_cast<char *>("com.zyr.xfdl.XFDL");
    set->tables[2] = table;
    PWSStatus s = PWSObject_RegisterClass("com.zyr.xfdl.XFDL", PWS_VERSION_1_0, PWS_VERSION_1_0,
                                          "com.zyr.GenericInterface", PWS_VERSION_1_0, 0, set);
    std::free(table);
    std::free(set);
    return s;
}

void binders() {
    const auto proc = reinterpret_cast<PWSProc>(&create_form);
    // The client global stub refuses a missing output before looking anything up.
    TEClearError(theGlobalSystem);
    std::printf("UFLCreateForm(NULL)=%d\n", UFLCreateForm("4.0.0", "PAGE1", nullptr));
    print_last_record("record");
    PWSObject *form = reinterpret_cast<PWSObject *>(7);
    int16_t s = UFLCreateForm("4.0.0", "PAGE1", &form);
    std::printf("UFLCreateForm(unregistered)=%d %lu\n", s,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(form)));
    print_last_record("record");
    char *stack = TEGetErrorStack(theGlobalSystem);
    std::printf("stub source: %s\n", stack && std::strstr(stack, "../stubs/xfdl_stub") ? "../stubs/xfdl_stub" : "?");
    cp_free(stack);

    std::printf("register class=%d\n", register_form_class());
    PWSObject *xfdl = PWSObject_AllocateObject("com.zyr.xfdl.XFDL", PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    s = XFDL_SetObjectProc(xfdl, proc, 12662);
    std::printf("XFDL 12662=%d slot23=%s\n", s, slot_of(xfdl, 2, 23) == proc ? "bound" : "empty");
    s = XFDL_SetObjectProc(xfdl, proc, 12001);
    std::printf("XFDL 12001=%d slot1=%s\n", s, slot_of(xfdl, 2, 1) == proc ? "bound" : "empty");
    s = XFDL_SetObjectProc(xfdl, nullptr, 12538);
    std::printf("XFDL 12538=%d slot1=%s\n", s, slot_of(xfdl, 2, 1) == proc ? "bound" : "empty");
    s = XFDL_SetObjectProc(xfdl, proc, 640);
    std::printf("XFDL 640=%d level1slot1=%s\n", s, slot_of(xfdl, 1, 1) == proc ? "bound" : "empty");
    TEClearError(theGlobalSystem);
    std::printf("XFDL NULL=%d\n", XFDL_SetObjectProc(nullptr, proc, 12001));
    print_last_record("record");
    PWSObject *other = PWSObject_AllocateObject("com.zyr.xfdl.XFDL", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    std::printf("shared table slot23=%s\n", slot_of(other, 2, 23) ? "bound" : "empty");
    PWSObject_DeleteObject(other);

    std::printf("register=%d\n", PWXRegisterInterface(PWSClientGetGlobalPWX(), xfdl, "com.zyr.xfdl.XFDL",
                                                       PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_VERSION_1_0, 0,
                                                       nullptr, 0, nullptr));
    form = nullptr;
    s = UFLCreateForm("4.0.0", "PAGE1", &form);
    std::printf("UFLCreateForm=%d %lx\n", s, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(form)));

    PWSObject *api = PWSObject_AllocateObject("com.zyr.PWS_API", PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    std::printf("PWS_API 695=%d\n", PWS_API_SetObjectProc(api, reinterpret_cast<PWSProc>(&get_procedure), 695));
    void *fetched = nullptr;
    s = PWSCoreGetProcedure(api, 4321u, &fetched);
    std::printf("PWSCoreGetProcedure=%d %lu\n", s, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(fetched)));
    PWSObject_DeleteObject(api);
}

}  // namespace

int main(int argc, char **argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // keep the order of stdout and stderr lines
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step == "locate") locate();
        else if (step == "set") set_registry();
        else if (step == "calls") calls();
        else if (step == "lookups") std::printf("lookups: %u\n", pws_client_lookups());
        else if (step == "failures") failures();
        else if (step == "unknown") unknown();
        else if (step == "binders") binders();
        else {
            std::fprintf(stderr, "client_probe: unknown step %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
