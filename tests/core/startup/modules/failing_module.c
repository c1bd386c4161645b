/*
 * failing_module.c - an extension module whose start-up fails with 7, so that the
 * start-up tests can make the core's start-up fail near its end.  It links against
 * nothing of the core.
 */
#include <stdint.h>

__attribute__((visibility("default"))) int16_t C_ExtensionInit(void *extension, void *registry) {
    (void)extension;
    (void)registry;
    return 7;
}
