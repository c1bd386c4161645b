/*
 * TGResources.cpp - the numbered texts and data blobs compiled into the core and
 * into the running program.
 *
 * A module's resources are tables made at build time (tools/gen_resources.py,
 * and the core string table of tools/gen_core_tables.py).  The core is asked
 * first, then the program, which offers its tables through the exported symbol
 * pws_program_resources.  Resources are constant, so loading hands out the bytes
 * themselves and releasing only forgets them.
 */
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "cp_mem.h"
#include "pws_report.h"
#include "pws_resources.h"
#include "pws_tables.h"
#include "tess_err.h"
#include "tess_glbl.h"

extern const PWSModuleResources pws_core_resources;

namespace {

constexpr uintptr_t kRawDataType = 10;

// The program's tables, looked for once in the running executable.
const PWSModuleResources *program_resources() {
    static const PWSModuleResources *found = [] {
        void *self = dlopen(nullptr, RTLD_NOW);
        if (!self) return static_cast<const PWSModuleResources *>(nullptr);
        auto *table = static_cast<const PWSModuleResources *>(dlsym(self, PWS_PROGRAM_RESOURCES_SYMBOL));
        dlclose(self);
        return table;
    }();
    return found;
}

template <typename Row>
const Row *find_text(const Row *rows, size_t count, uint32_t number) {
    if (!rows) return nullptr;
    const Row *end = rows + count;
    const Row *it = std::lower_bound(rows, end, number, [](const Row &r, uint32_t n) { return r.number < n; });
    return (it != end && it->number == number && it->text) ? it : nullptr;
}

bool same_type(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

const PWSDataResource *find_blob(const PWSModuleResources *module, const char *type, uint32_t number) {
    if (!module || !module->blobs) return nullptr;
    for (size_t i = 0; i < module->blobCount; ++i) {
        const PWSDataResource &row = module->blobs[i];
        if (row.number == number && same_type(row.type, type)) return &row;
    }
    return nullptr;
}

}  // namespace

int16_t _TULoadStringResource(TGRegistry *, uint32_t id, char **text) {
    if (!text) return -1;
    *text = nullptr;
    const char *found = nullptr;
    if (const PWSStringRow *row = find_text(pws_core_strings, pws_core_string_count, id)) {
        found = row->text;
    } else if (const PWSModuleResources *program = program_resources()) {
        if (const PWSTextResource *r = find_text(program->texts, program->textCount, id)) found = r->text;
    }
    if (!found) return -1;
    *text = cp_strdup(found);
    return *text ? 0 : -1;
}

int16_t TGLoadResource(TEHandle, const char *type, uint32_t number, const void **data, uintptr_t *resource) {
    if (data) *data = nullptr;
    if (_TGNotInitialized() || !data || !resource) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TGLoadResource, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *resource = 0;
    // Types may come as numbers in a pointer, as Windows callers pass them; 10 is raw data.
    char numbered[16];
    const char *wanted = type;
    uintptr_t typeNumber = reinterpret_cast<uintptr_t>(type);
    if (typeNumber == 0 || typeNumber == kRawDataType) {
        wanted = TG_RESOURCE_RAW_DATA;
    } else if (typeNumber < 0x10000u) {
        std::snprintf(numbered, sizeof numbered, "#%lu", static_cast<unsigned long>(typeNumber));
        wanted = numbered;
    }
    number &= 0xFFFFu;  // resource numbers are 16-bit
    const PWSDataResource *row = find_blob(&pws_core_resources, wanted, number);
    if (!row) row = find_blob(program_resources(), wanted, number);
    if (row) {
        *data = row->data;
        *resource = reinterpret_cast<uintptr_t>(row);
    }
    return 0;
}

int16_t TGReleaseResource(TEHandle, const void **data, uintptr_t *resource) {
    if (_TGNotInitialized() || !data || !resource) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TGReleaseResource, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *data = nullptr;
    *resource = 0;
    return 0;
}
