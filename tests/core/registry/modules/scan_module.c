/*
 * scan_module.c - an extension module for the scan tests.  It links against nothing
 * of the core: its start-up writes the module's own file path as one line to the
 * file named by PWS_SCAN_LOG and answers SCAN_MODULE_STATUS.  Built without the
 * entry point when SCAN_MODULE_NO_ENTRY is defined.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#ifndef SCAN_MODULE_NO_ENTRY
__attribute__((visibility("default"))) int16_t C_ExtensionInit(void *extension, void *registry) {
    Dl_info info;
    const char *log = getenv("PWS_SCAN_LOG");
    if (extension && registry && log && dladdr((void *)&C_ExtensionInit, &info) && info.dli_fname) {
        FILE *f = fopen(log, "a");
        if (f) {
            fprintf(f, "%s\n", info.dli_fname);
            fclose(f);
        }
    }
    return SCAN_MODULE_STATUS;
}
#else
__attribute__((visibility("default"))) int scan_module_has_no_entry = 1;
#endif
