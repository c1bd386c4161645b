/*
 * LegacyEntry.cpp - the module's entry point, run once by the core's extension scan:
 * the registry goes to the client layer before anything else, so every core function
 * the module calls afterwards reaches the core that loaded it.
 */
#include "legacy/legacy_private.h"
#include "pws_client.h"

extern "C" __attribute__((visibility("default"))) int16_t C_ExtensionInit(PWSObject *extension, PWSObject *registry);

int16_t C_ExtensionInit(PWSObject *extension, PWSObject *registry) {
    PWSClientSetGlobalPWX(registry);
    return legacy::LegacyExtensionInit(extension, registry);
}
