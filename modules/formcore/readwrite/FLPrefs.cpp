/*
 * FLPrefs.cpp - the "prefs" form handler: references of any form may name the
 * preferences form (prefs.frm in the preferences folder) by its first component
 * "prefs"; the handler keeps that form loaded, looks at the file at most every 3
 * seconds and reads it again when its modification time changed.
 *
 * Other forms may read the preferences form through references but never change
 * it: fl_check_prefs_change is the one question every change path asks.
 *
 * The cache is used under the library's read lock, the lock the read of the file
 * itself takes, so a compute running inside a read may resolve "prefs" on the same
 * thread and two threads never load the file at once.
 */
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore_slots.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/fl_slots.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_glbl.h"
#include "tu_file.h"
#include "tu_platform.h"

namespace {

constexpr uint32_t kVersion = PWS_VERSION_FormHandler;
constexpr uint32_t kPrefsFolderKey = 304;
constexpr time_t kLookEvery = 3;
constexpr const char *kName = "prefs";

// The instance data of a handler object.
struct PrefsCache {
    PWSObject *form;        // the preferences form read last, or NULL
    int64_t fileSeconds;    // its file's modification time when it was read
    int64_t fileNanos;
    time_t checked;         // when the file was last looked at
    PrefsCache *next;       // every live handler's cache, for the change guard
};

time_t system_clock() { return std::time(nullptr); }

std::atomic<time_t (*)(void)> g_clock{system_clock};

// The caches of the live handlers (a handler registered per start of the library).
std::mutex g_cachesLock;
PrefsCache *g_caches = nullptr;

PrefsCache *cache_of(PWSObject *handler) {
    return reinterpret_cast<PrefsCache *>(&handler->instance[handler->vepv->levelCount]);
}

void forget(PrefsCache *cache) {
    std::lock_guard<std::mutex> hold(g_cachesLock);
    for (PrefsCache **link = &g_caches; *link; link = &(*link)->next) {
        if (*link == cache) {
            *link = cache->next;
            break;
        }
    }
}

// The folder under the user's configuration folder where the user's own copy lives.
std::string user_folder() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && *config == '/') {
        base = config;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || *home != '/') return std::string();
        base = std::string(home) + "/.config";
    }
    return base + "/pagewise/" + kName;
}

// The folder of path's parent (path a folder or a file); empty after a report.
std::string folder_of(const char *path) {
    char *folder = TUExtrDirName(path);
    if (!folder) return PWS_PASSED_UP(PWS_FN__UFLGetPrefsDir, -1), std::string();
    std::string out(folder);
    cp_free(folder);
    return out;
}

// The preferences folder: the one a program named (global 304), else the user's own,
// else "prefs" beside the program, else "prefs" beside the program's folder.  Empty
// when there is none.
std::string prefs_folder() {
    uintptr_t named = 0;
    if (TGLookUpGlobal(theGlobalSystem, kPrefsFolderKey, &named) == 0 && named)
        return reinterpret_cast<const char *>(named);
    std::string user = user_folder();
    if (!user.empty() && TUIsDir(user.c_str()) == 0) return user;
    char *self = nullptr;
    if (TUGetPathOfSelf(&self) != 0 || !self) return PWS_PASSED_UP(PWS_FN__UFLGetPrefsDir, -1), std::string();
    std::string program = folder_of(self);
    cp_free(self);
    if (program.empty()) return std::string();
    std::string beside = program + "/" + kName;
    if (TUIsDir(beside.c_str()) == 0) return beside;
    std::string parent = folder_of(program.c_str());
    if (parent.empty()) return std::string();
    std::string above = parent + (parent == "/" ? "" : "/") + kName;
    return TUIsDir(above.c_str()) == 0 ? above : std::string();
}

// The cached form is changed under the guard's lock too, so the guard never sees a
// form half replaced.
void keep_form(PrefsCache *cache, PWSObject *form) {
    std::lock_guard<std::mutex> hold(g_cachesLock);
    cache->form = form;
}

void drop_form(PrefsCache *cache) {
    PWSObject *form = cache->form;
    keep_form(cache, nullptr);
    fl_destroy_form(form);
}

int16_t prefs_locate(PWSObject *handler, PWSObject *base, char **names, int32_t nameCount, char **, int32_t,
                     uint32_t, uint32_t, PWSObject **found, int16_t *answer) PWS_ENTRY_TRY {
    if (!handler || !names || nameCount < 1 || !names[0] || std::strcmp(names[0], kName) != 0 || !found || !answer)
        return PWS_BAD_ARGS(PWS_FN_UFLLocateForm);
    *found = nullptr;
    *answer = 2;
    const time_t now = g_clock.load()();
    std::lock_guard<std::recursive_mutex> hold(fl_read_lock());
    PrefsCache *cache = cache_of(handler);
    if (cache->form && (FNGetTopFormNode(base) == cache->form || cache->checked + kLookEvery >= now)) {
        *found = cache->form;
        *answer = 1;
        return 0;
    }
    const std::string folder = prefs_folder();
    if (folder.empty()) return 0;
    const std::string path = folder + "/" + names[0] + ".frm";
    struct stat info;
    if (TUStat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    if (cache->form && cache->fileSeconds == info.st_mtim.tv_sec && cache->fileNanos == info.st_mtim.tv_nsec) {
        cache->checked = now;
        *found = cache->form;
        *answer = 1;
        return 0;
    }
    drop_form(cache);
    PWSObject *form = nullptr;
    if (fl_read_form_file(path.c_str(), 0, &form, PWS_FN_UFLLocateForm) != 0)
        return PWS_PASSED_UP(PWS_FN_UFLLocateForm, -1);
    keep_form(cache, form);
    cache->fileSeconds = info.st_mtim.tv_sec;
    cache->fileNanos = info.st_mtim.tv_nsec;
    cache->checked = now;
    *found = form;
    *answer = 1;
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_UFLLocateForm)

// The handler object goes: so does the form it kept.
int16_t prefs_deleted(PWSObject *handler) {
    PrefsCache *cache = cache_of(handler);
    forget(cache);
    std::lock_guard<std::recursive_mutex> hold(fl_read_lock());
    drop_form(cache);
    return 0;
}

}  // namespace

void fl_prefs_set_clock(time_t (*clock)(void)) { g_clock.store(clock ? clock : system_clock); }

bool fl_prefs_guards(PWSObject *node, PWSObject *origin) {
    PWSObject *form = FNGetTopFormNode(node);
    if (!form || (origin && FNGetTopFormNode(origin) == form)) return false;
    std::lock_guard<std::mutex> hold(g_cachesLock);
    for (PrefsCache *c = g_caches; c; c = c->next)
        if (c->form == form) return true;
    return false;
}

int16_t fl_check_prefs_change(PWSObject *node, PWSObject *origin, uint32_t id) {
    return fl_prefs_guards(node, origin) ? PWS_FAIL(id, PWS_MSG_FL_PREFS_READ_ONLY) : 0;
}

int16_t UFLPrefsInit(PWSObject *registry) {
    if (!registry) return PWS_BAD_ARGS(PWS_FN_UFLPrefsInit);
    PWSObject *handler = PWSObject_AllocateObject(PWS_IFACE_FormHandler, kVersion, PWS_VEPV_PRIVATE,
                                                  sizeof(PrefsCache));
    if (!handler) return PWS_PASSED_UP(PWS_FN_UFLPrefsInit, -1);
    // The routine goes into this object's own copy of the handler table.
    VEPV *set = handler->vepv;
    EPV *table = set && set->levelCount > 2 ? set->tables[2] : nullptr;
    if (!table || table->slotCount <= PWS_SLOT_UFLLocateForm) {
        PWSObject_DeleteObject(handler);
        return PWS_FAIL(PWS_FN_UFLPrefsInit, PWS_MSG_OBJECT_TOO_OLD);
    }
    table->procs[PWS_SLOT_UFLLocateForm] = PWSSlot(prefs_locate);
    int16_t s = PWSObject_RegisterDeleteListener(handler, prefs_deleted, 0, 0);
    if (s != 0) {
        PWSObject_DeleteObject(handler);
        return PWS_PASSED_UP(PWS_FN_UFLPrefsInit, s);
    }
    {
        std::lock_guard<std::mutex> hold(g_cachesLock);
        PrefsCache *cache = cache_of(handler);
        cache->next = g_caches;
        g_caches = cache;
    }
    char name[] = "prefs";
    char *criteria[1] = {name};
    s = PWXRegisterInterface(registry, handler, PWS_IFACE_FormHandler, kVersion, kVersion, kVersion, 0, criteria,
                             1, nullptr);
    if (s != 0) {
        PWSObject_DeleteObject(handler);
        return PWS_PASSED_UP(PWS_FN_UFLPrefsInit, s);
    }
    return 0;
}
