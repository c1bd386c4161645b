/*
 * pw_registry.h - the registry layer: keys and values of the current user kept in a
 * file, in the shapes its callers use (open a key, query, set, list the subkeys,
 * delete a key with everything below it).
 *
 * Two hives: the user's, which lasts ($XDG_CONFIG_HOME/pagewise/registry, else
 * ~/.config/pagewise/registry), and the volatile one, which holds what must be gone
 * when the computer restarts ($XDG_RUNTIME_DIR/pagewise/registry, a private memory
 * folder; there is none without $XDG_RUNTIME_DIR).  A hive is one file of the user
 * (mode 0600, never opened through a link) read and written whole under a lock file,
 * so two programs never see half a change.
 *
 * Key paths are written with '\' between names; names compare without regard to
 * case, as the callers expect of registry keys.
 *
 * Stands for the Windows registry (the current user's hive and its volatile keys);
 * on Linux it is these files under the XDG configuration and runtime folders, locked
 * with flock.  It runs in tess_url when the browser bridge keeps or reads the
 * credentials a user entered and the time of the browser's last start, and when the
 * network object looks for its program id.
 */
#ifndef PW_REGISTRY_H
#define PW_REGISTRY_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pw_result.h"

namespace pw {
namespace reg {

/* Value types, in the numbers callers know them by. */
enum Type : uint32_t { kString = 1, kBinary = 3, kDword = 4 };

struct Value {
    uint32_t type = kBinary;
    std::string data;
};

/* The files of the two hives; empty when the folder cannot be had. */
std::string user_hive_path();
std::string volatile_hive_path();

/* One hive, opened (locked and read) for a short piece of work and written back by
 * commit().  The lock is held until the object ends. */
class Hive {
public:
    Hive() = default;
    ~Hive();
    Hive(const Hive &) = delete;
    Hive &operator=(const Hive &) = delete;

    /* Locks and reads the hive at path (made empty when missing).  Fails when there is
     * no folder for it (kUnavailable), when the file is not the user's regular file
     * (kDenied), cannot be locked or read, or is damaged (kDamaged); the lock is not
     * kept then.  Two Hives of one process never hold one path at once.
     * When the hive's folder does not exist, nothing is made and the hive is empty
     * (every value not set); commit() makes the folders (mode 0700, never through a
     * link, refusing one that is not the user's). */
    Result open(const std::string &path);
    /* Writes the hive back whole (a new file put in place of the old). */
    Result commit();

    bool has_key(const std::string &key) const;
    /* Makes the key and every key above it. */
    void create_key(const std::string &key);
    /* Removes the key with all its subkeys and values; false when it was missing. */
    bool delete_key(const std::string &key);
    /* The names of the direct subkeys, as they were created. */
    std::vector<std::string> subkeys(const std::string &key) const;

    bool get(const std::string &key, const std::string &name, Value *value) const;
    /* Sets a value, making the key when missing. */
    void set(const std::string &key, const std::string &name, const Value &value);
    bool get_dword(const std::string &key, const std::string &name, uint32_t *out) const;
    void set_dword(const std::string &key, const std::string &name, uint32_t value);

private:
    Result read_locked(const std::string &path);
    struct Key {
        std::string name;  // the full path as created
        std::map<std::string, std::pair<std::string, Value>> values;  // folded name -> (name, value)
    };
    std::map<std::string, Key> keys_;  // folded path -> key
    std::string path_;
    int lock_fd_ = -1;
    std::string madeFrom_;  // the hive's folder is missing below this one until the first commit
};

}  // namespace reg
}  // namespace pw

#endif
