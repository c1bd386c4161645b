/*
 * UFDLInclude.cpp - how a UFDL read treats include directives: the read flags
 * chosen by the caller become the source's flags, and an include that is opened
 * is looked up in the running program's include folder (the one it registered as the
 * core's, else the folder include beside it), never in the current folder.  The source has already refused absolute names and names with
 * ".." by then, so the qualified path stays inside that folder.
 */
#include <cstring>

#include "cp_mem.h"
#include "ufdl3parse/slicc.h"
#include "ufdl3parse/ufdl_read.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_file.h"
#include "tu_platform.h"
#include "tu_string.h"

int32_t UFDLSourceFlags(uint32_t readFlags) {
    int32_t flags = 0;
    switch (readFlags & UFDL_READ_INCLUDES_MASK) {
        case 0: flags = SLICC_DROP_INCLUDES; break;
        case UFDL_READ_OPEN_INCLUDES: flags = SLICC_OPEN_INCLUDES; break;
        default: break;  // stored as comments
    }
    if (readFlags & UFDL_READ_DROP_COMMENTS) flags |= SLICC_DROP_COMMENTS;
    return flags;
}

namespace {

// The folder include files are looked up in (cp_malloc), or NULL: the one the running
// program keeps them in (the viewer's, in the user's data folder), else the folder
// include beside the running program.
char *include_folder() {
    uintptr_t registered = 0;
    if (TGLookUpGlobal(theGlobalSystem, TG_KEY_INCLUDE_FOLDER, &registered) == 0 && registered &&
        *reinterpret_cast<const char *>(registered))
        return cp_strdup(reinterpret_cast<const char *>(registered));
    char *self = nullptr;
    if (TUGetPathOfSelf(&self) != 0 || !self) return nullptr;
    char *folder = TUExtrDirName(self);
    cp_free(self);
    char *path = nullptr;
    const bool made = folder && TUStrcat(&path, folder, '/') && TUStrcat(&path, "include", 0);
    cp_free(folder);
    if (!made) {
        cp_free(path);
        return nullptr;
    }
    return path;
}

}  // namespace

char *UFDLQualifyInclude(const char *name) {
    if (!name) return nullptr;
    char *copy = cp_strdup(name);
    if (!copy) return nullptr;
    char *inner = copy;
    size_t n = std::strlen(inner);
    if (n > 0 && (inner[0] == '"' || inner[0] == '<')) {
        char close = inner[0] == '"' ? '"' : '>';
        ++inner;
        --n;
        if (n > 0 && inner[n - 1] == close) inner[n - 1] = 0;
    }
    char *folder = include_folder();
    if (!folder) {
        cp_free(copy);
        return nullptr;
    }
    char *path = nullptr;
    bool made = TUStrcat(&path, folder, '/') && TUStrcat(&path, inner, 0);
    cp_free(folder);
    cp_free(copy);
    if (!made) {
        cp_free(path);
        return nullptr;
    }
    return path;
}
