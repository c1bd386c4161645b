/*
 * JavaHandles.cpp - the handle table, the process's VM (with the texts kept for it) and the
 * Java configuration.
 *
 * Java holds 32-bit ints where the bridge hands it a C object, a VM, a procedure or a
 * raw pointer.  Those ints are handles: the low 20 bits index a slot of this table,
 * the high 12 bits repeat the slot's generation, which moves every time the slot is
 * retired.  A handle whose slot was retired (its object deleted) or that never was
 * made resolves to nothing, so Java can neither follow a freed object nor forge an
 * address.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cp_mem.h"
#include "java/java_bridge.h"
#include "pws_core_internal.h"
#include "pws_report.h"
#include "pwx_registry.h"
#include "tess_err.h"

namespace {

constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = 0xFFFu;

struct Slot {
    void *pointer;
    uint16_t generation;
    PWSJHandleKind kind;
    bool live;
};

struct Table {
    std::mutex lock;
    std::vector<Slot> slots{Slot{nullptr, 0, PWSJHandleKind::Object, false}};  // index 0 is never used
    std::vector<uint32_t> free;
    std::unordered_map<PWSObject *, uint32_t> objects;
};

Table &table() {
    static Table *t = new Table;  // lives as long as the VM that holds handles
    return *t;
}

uint32_t make_locked(Table &t, PWSJHandleKind kind, void *pointer) {
    uint32_t index;
    if (!t.free.empty()) {
        index = t.free.back();
        t.free.pop_back();
    } else {
        if (t.slots.size() > kIndexMask) return 0;
        t.slots.push_back(Slot{nullptr, 1, kind, false});
        index = static_cast<uint32_t>(t.slots.size() - 1);
    }
    Slot &s = t.slots[index];
    s.pointer = pointer;
    s.kind = kind;
    s.live = true;
    if (s.generation == 0) s.generation = 1;
    return (static_cast<uint32_t>(s.generation) << kIndexBits) | index;
}

Slot *slot_of(Table &t, uint32_t handle) {
    uint32_t index = handle & kIndexMask;
    uint32_t generation = (handle >> kIndexBits) & kGenerationMask;
    if (index == 0 || index >= t.slots.size()) return nullptr;
    Slot &s = t.slots[index];
    if (!s.live || s.generation != generation) return nullptr;
    return &s;
}

void retire_locked(Table &t, uint32_t handle) {
    Slot *s = slot_of(t, handle);
    if (!s) return;
    s->live = false;
    s->pointer = nullptr;
    s->generation = static_cast<uint16_t>((s->generation + 1) & kGenerationMask);
    if (s->generation == 0) s->generation = 1;
    t.free.insert(t.free.begin(), handle & kIndexMask);  // reuse the oldest slot last
}

// The VM this process hosts (JNI cannot start a second one) and what the bridge keeps
// for it.
struct VMRecord {
    std::mutex lock;  // guards vm
    JavaVM *vm = nullptr;
    PWSJTexts texts;
    PWSJKnown known;
};
VMRecord g_vm;

}  // namespace

uint32_t PWSJHandle_Make(PWSJHandleKind kind, void *pointer, uint32_t functionId) {
    Table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    uint32_t h = make_locked(t, kind, pointer);
    if (h == 0) PWS_FAIL(functionId, PWS_MSG_CALL_FAILED);
    return h;
}

void *PWSJHandle_Resolve(uint32_t handle, PWSJHandleKind kind) {
    Table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    Slot *s = slot_of(t, handle);
    return s && s->kind == kind ? s->pointer : nullptr;
}

uint32_t PWSJHandle_OfObject(PWSObject *object, uint32_t functionId) {
    Table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.objects.find(object);
    if (found != t.objects.end()) return found->second;
    uint32_t h = make_locked(t, PWSJHandleKind::Object, object);
    if (h == 0) return PWS_FAIL(functionId, PWS_MSG_CALL_FAILED), 0;
    t.objects.emplace(object, h);
    return h;
}

uint32_t PWSJHandle_FindObject(PWSObject *object) {
    Table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.objects.find(object);
    return found == t.objects.end() ? 0 : found->second;
}

void PWSJHandle_DropObject(PWSObject *object) {
    Table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    auto found = t.objects.find(object);
    if (found == t.objects.end()) return;
    retire_locked(t, found->second);
    t.objects.erase(found);
}

void PWSJHandle_Release(uint32_t handle) {
    Table &t = table();
    std::lock_guard<std::mutex> hold(t.lock);
    retire_locked(t, handle);
}

JavaVM *PWSJ_GetVM(void) {
    std::lock_guard<std::mutex> hold(g_vm.lock);
    return g_vm.vm;
}

void PWSJ_SetVM(JavaVM *vm) {
    std::lock_guard<std::mutex> hold(g_vm.lock);
    g_vm.vm = vm;
}

PWSJTexts &PWSJ_VMTexts(void) { return g_vm.texts; }

PWSJKnown &PWSJ_VMKnown(void) { return g_vm.known; }

JNIEnv *PWSJ_CurrentEnv(JavaVM *vm) {
    if (!vm) return nullptr;
    void *env = nullptr;
    jint got = vm->GetEnv(&env, JNI_VERSION_1_8);
    if (got == JNI_OK) return static_cast<JNIEnv *>(env);
    if (got != JNI_EDETACHED) return nullptr;
    // A C thread that calls into Java stays attached: detaching would drop the Java
    // objects its caller may still hold through local references.
    if (vm->AttachCurrentThreadAsDaemon(&env, nullptr) != JNI_OK) return nullptr;
    return static_cast<JNIEnv *>(env);
}

/* ---- the configuration ---- */

namespace {

std::string trim(const std::string &text) {
    size_t b = text.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    size_t e = text.find_last_not_of(" \t\r\n");
    return text.substr(b, e - b + 1);
}

// The file's text when it is a regular file of the user (or of root) that nobody
// else may change; empty otherwise.
bool read_private(const std::string &path, std::string &out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && pws_trusted_entry(st) && st.st_size < (1 << 20);
    if (ok) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
        ok = n == 0;
    }
    ::close(fd);
    return ok;
}

struct Config {
    std::vector<std::pair<std::string, std::string>> entries;
};

// Read every time: tests and programs may change the configuration between starts,
// and the file is read only when factories are built or a VM starts.
Config load_config() {
    Config c;
    std::string text;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    const char *home = std::getenv("HOME");
    std::string user = xdg && *xdg ? std::string(xdg) : home && *home ? std::string(home) + "/.config" : std::string();
    bool found = !user.empty() && read_private(user + "/pagewise/java.conf", text);
    if (!found) {
        char *system = PWXGetSystemDirectory();
        if (system) {
            // The core's copy goes back before anything here can throw.
            std::unique_ptr<char, void (*)(void *)> held(system, cp_free);
            const std::string path = std::string(system) + "/pws/java/java.conf";
            held.reset();
            found = read_private(path, text);
        }
    }
    if (!found) return c;
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq));
        if (!key.empty()) c.entries.emplace_back(key, trim(line.substr(eq + 1)));
    }
    return c;
}

bool reserved_key(const std::string &key) {
    return key == "current" || key == "options" || key == "classpath" || key == "use-environment-classpath" ||
           key == "enclosed-archives";
}

}  // namespace

std::string PWSJ_ConfigValue(const char *key) {
    Config c = load_config();
    std::string value;
    for (auto &e : c.entries) {
        if (e.first == key) value = e.second;
    }
    return value;
}

void PWSJ_ConfigVersions(std::vector<std::pair<std::string, std::string>> &out) {
    Config c = load_config();
    for (auto &e : c.entries) {
        if (!reserved_key(e.first)) out.push_back(e);
    }
}
