/*
 * IdentifierFactory.cpp - "com.zyr.util.IdentifierFactory": new UUIDs as text.
 *
 * A UUID is 16 bytes from the kernel's random source marked as a random (version 4,
 * RFC 4122 variant) identifier, written in the usual 36-character form with four
 * hyphens.
 */
#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "cp_mem.h"
#include "pws_class.h"
#include "pws_interfaces.h"
#include "pws_report.h"
#include "pws_voting.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace {


const char kClass[] = PWS_IFACE_IdentifierFactory;

PWSClassOnce g_once;

// Fill bytes from the kernel; false (errno set) when it cannot.
bool random_bytes(unsigned char *bytes, size_t count) {
    size_t got = 0;
    while (got < count) {
        ssize_t n = getrandom(bytes + got, count - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

PWSStatus PWS_IdentifierFactory_IDFGetUUID(PWSObject *factory, uintptr_t, char **text) {
    if (!factory || !text) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_PWS_IdentifierFactory_IDFGetUUID, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *text = nullptr;
    unsigned char b[16];
    if (!random_bytes(b, sizeof b)) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_PWS_IdentifierFactory_IDFGetUUID, TE_MSG_CALL_FAILED);
        return -1;
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char *out = static_cast<char *>(cp_malloc(37));
    if (!out) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_PWS_IdentifierFactory_IDFGetUUID, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    std::snprintf(out, 37, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2],
                  b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    *text = out;
    return 0;
}

PWSStatus PWS_IdentifierFactory_RegisterClass(void) {
    return PWSClass_RegisterStandard(g_once, kClass, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_PWSObject, 1,
                                     {PWS_SLOTS_IdentifierFactory}, PWS_FN_PWS_IdentifierFactory_RegisterClass, nullptr);
}

PWSObject *PWS_IdentifierFactory_CreateObject(void) {
    return PWSClass_CreateStandard(PWS_IdentifierFactory_RegisterClass, kClass, PWS_FN_PWS_IdentifierFactory_CreateObject);
}
