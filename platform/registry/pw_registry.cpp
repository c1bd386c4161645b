/*
 * pw_registry.cpp - the registry hives as files of the user.
 *
 * A hive file is text: "K <path>" opens a key, "V <name> <type> <data>" gives one of
 * its values; paths, names and data are written with %XX for every byte that is not
 * a plain printable one, so a line never breaks inside a field.
 */
#include "pw_registry.h"

#include "pw_base.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace pw {
namespace reg {

namespace {

// Keeps a tree of keys and values in memory and stores it as one text file. open() takes a lock,
// reads the file through read_locked() and holds the lock while the hive stays open; the lookups
// and changes then work on keys_ alone, and only commit() writes them back. Keys and value names
// are found by their folded form, while the spelling given is kept beside it. When the folder does
// not exist yet, open() succeeds without a lock, and the first commit() makes the folder and takes
// the lock.
constexpr size_t kMaxHive = 4u * 1024u * 1024u;

std::string fold(const std::string &text) {
    std::string out(text);
    for (char &c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Removes separators at either end and doubled ones inside.
std::string tidy(const std::string &key) {
    std::string out;
    for (char c : key) {
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

std::string escape(const std::string &text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Blanks and line breaks must go, as the reader splits lines and fields at them; '%' goes
        // too, or it would read as an escape. "a b%" becomes a%20b%25.
        if (c > 0x20 && c < 0x7f && c != '%') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    // An empty field would vanish between the blanks. The lone sign is free for this, since a real
    // '%' is written %25.
    return out.empty() ? std::string("%") : out;  // a lone '%' is the empty text
}

bool unescape(const std::string &text, std::string *out) {
    out->clear();
    if (text == "%") return true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        // Two digits must follow: in "%4" i + 2 is 2, the size, so the text is refused.
        if (i + 2 >= text.size()) return false;
        if (!std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return false;
        *out += char(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
    }
    return true;
}

// Opens a file of the user in a private folder for reading and writing, never
// through a link; -1 when it is anything else.
int open_own(const std::string &path, int flags) {
    int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        // Callers report errno, so it is set after close(), which could change it.
        errno = EPERM;
        return -1;
    }
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    return fd;
}

std::string hive_in(const std::string &base) {
    if (base.empty() || base[0] != '/') return std::string();
    // The base folder is the user's to arrange; only ours must be private.  A base that
    // is not there yet is made when the hive is first written, not when it is read.
    std::string folder = base + "/pagewise";
    struct stat st;
    // With no base folder the path is still answered and nothing is made; read_locked() then finds
    // the folder missing and starts an empty hive.
    if (::stat(base.c_str(), &st) != 0 && errno == ENOENT) return folder + "/registry";
    if (!pw::private_dir(folder).ok()) return std::string();
    return folder + "/registry";
}

std::string folder_of(const std::string &path) { return path.substr(0, path.find_last_of('/')); }

}  // namespace

std::string user_hive_path() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return hive_in(config);
    const char *home = std::getenv("HOME");
    if (!home || home[0] != '/') return std::string();
    return hive_in(std::string(home) + "/.config");
}

std::string volatile_hive_path() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return std::string();
    std::string folder = std::string(runtime) + "/pagewise";
    if (!pw::private_dir(folder).ok()) return std::string();
    return folder + "/registry";
}

Hive::~Hive() {
    if (lock_fd_ >= 0) ::close(lock_fd_);  // closing lets the lock go
}

// The lock outlasts this call, so another Hive opened on the same path waits here until this one
// lets go, even within one process.
Result Hive::open(const std::string &path) {
    Result result = read_locked(path);
    if (result) return result;
    // A hive that could not be read is not held: the lock goes with the failure.
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    keys_.clear();
    return result;
}

Result Hive::read_locked(const std::string &path) {
    keys_.clear();
    // An earlier lock of this object must go first: flock() on a second descriptor of the same
    // file would wait for it forever.
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
    path_ = path;
    madeFrom_.clear();
    if (path.empty()) return Result(Status::kUnavailable, "there is no folder for the registry");
    // No folder yet: an empty hive, which commit() makes the folders for.
    struct stat st;
    const std::string folder = folder_of(path);
    if (::stat(folder.c_str(), &st) != 0 && errno == ENOENT) {
        // Remembered for commit(): a set madeFrom_ without a lock marks a hive whose folders are
        // still to be made.
        madeFrom_ = pw::deepest_existing_dir(folder);
        return Result();
    }
    // The lock is a file of its own because commit() renames a new file over the hive; a lock on
    // the hive would stay with the replaced one.
    lock_fd_ = open_own(path + ".lock", O_RDWR | O_CREAT);
    if (lock_fd_ < 0) return Result::from_errno(errno, path + ".lock");
    while (::flock(lock_fd_, LOCK_EX) != 0)
        if (errno != EINTR) return Result::from_errno(errno, path);
    int fd = open_own(path, O_RDONLY);
    // No hive file yet is an empty hive, with the lock held.
    if (fd < 0) return errno == ENOENT ? Result() : Result::from_errno(errno, path);
    std::string text;
    char buffer[16384];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        // The sign is tested first, as a negative n turned into size_t would be huge.
        if (n < 0 || text.size() + size_t(n) > kMaxHive) {
            ::close(fd);
            return Result(Status::kDamaged, path + ": unreadable or too large");
        }
        text.append(buffer, size_t(n));
    }
    ::close(fd);
    std::istringstream lines(text);
    std::string line;
    Key *current = nullptr;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string tag, a, b, c;
        fields >> tag >> a;
        std::string name;
        if (tag == "K" && unescape(a, &name) && !name.empty()) {
            // A key given twice is merged: its values add up and the last spelling stays.
            Key &k = keys_[fold(name)];
            k.name = name;
            current = &k;
            continue;
        }
        fields >> b >> c;
        Value v;
        std::string data;
        char *end = nullptr;
        // A type such as "4x" leaves end at the x, and the line counts as damaged.
        unsigned long type = std::strtoul(b.c_str(), &end, 10);
        if (tag == "V" && current && end && !*end && unescape(a, &name) && unescape(c, &data)) {
            v.type = uint32_t(type);
            v.data = data;
            current->values[fold(name)] = std::make_pair(name, v);
            continue;
        }
        // One bad line refuses the whole hive, so that a later commit() cannot write back only the
        // part that was understood.
        keys_.clear();
        return Result(Status::kDamaged, path + ": damaged");
    }
    return Result();
}

// Writes the whole hive to a new file and renames it over the old one, so a failed write leaves
// the old hive in place. The lock stays held afterwards, and further changes can be committed.
Result Hive::commit() {
    if (lock_fd_ < 0 && !madeFrom_.empty()) {
        // First write: make the folders, then lock and read as any opening does.  A hive
        // another program wrote meanwhile keeps its keys; ours are set over them.
        Result made = pw::private_dirs_below(madeFrom_, folder_of(path_));
        if (!made) return made;
        std::map<std::string, Key> mine;
        // Set aside because read_locked() empties keys_; the failure path below puts them back.
        mine.swap(keys_);
        Result read = read_locked(path_);
        if (!read || lock_fd_ < 0) {
            keys_.swap(mine);
            if (lock_fd_ >= 0) ::close(lock_fd_);
            lock_fd_ = -1;
            return read ? Result(Status::kNotFound, path_ + ": the registry's folder went away") : read;
        }
        // The merge goes value by value: where both sides have a key, values only the other
        // program wrote stay, and those of the same name take ours.
        for (auto &key : mine) {
            Key &k = keys_[key.first];
            k.name = key.second.name;
            for (auto &value : key.second.values) k.values[value.first] = value.second;
        }
    }
    if (lock_fd_ < 0) return Result(Status::kFailed, "the registry was not opened");
    std::string text;
    for (const auto &kv : keys_) {
        text += "K " + escape(kv.second.name) + "\n";
        for (const auto &value : kv.second.values)
            text += "V " + escape(value.second.first) + " " + std::to_string(value.second.second.type) + " " +
                    escape(value.second.second.data) + "\n";
    }
    std::string fresh = path_ + ".new";
    ::unlink(fresh.c_str());
    // With the lock held, a leftover of this name can only come from a broken-off commit; it is
    // removed above so that O_EXCL can make the file anew.
    int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Result::from_errno(errno, fresh);
    bool ok = true;
    // write() may take only part of the text; done moves on by what it took.
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    // Kept now, because close() and unlink() may change errno before it is reported.
    int code = errno;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(fresh.c_str(), path_.c_str()) != 0) {
        code = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(fresh.c_str());
        return Result::from_errno(code, path_);
    }
    return Result();
}

bool Hive::has_key(const std::string &key) const { return keys_.count(fold(tidy(key))) != 0; }

void Hive::create_key(const std::string &key) {
    std::string whole = tidy(key);
    // Makes the parents too: for A\B\C the parts are A, A\B and, when no separator is left and at
    // is npos, the whole key.
    for (size_t at = 0; at != std::string::npos;) {
        at = whole.find('\\', at + 1);
        std::string part = whole.substr(0, at);
        Key &k = keys_[fold(part)];
        // A key that is already there keeps its first spelling.
        if (k.name.empty()) k.name = part;
    }
}

bool Hive::delete_key(const std::string &key) {
    std::string folded = fold(tidy(key));
    if (folded.empty()) return false;
    bool found = false;
    for (auto it = keys_.begin(); it != keys_.end();) {
        // The added separator limits this to the key and what lies below it: deleting A\B takes
        // A\B\C but leaves A\BC.
        if (it->first == folded || it->first.compare(0, folded.size() + 1, folded + "\\") == 0) {
            it = keys_.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

std::vector<std::string> Hive::subkeys(const std::string &key) const {
    std::vector<std::string> out;
    std::string prefix = fold(tidy(key)) + "\\";
    for (const auto &kv : keys_) {
        if (kv.first.compare(0, prefix.size(), prefix) != 0) continue;
        // Only direct children count: for A, A\B is listed as B and A\B\C is passed over.
        if (kv.first.find('\\', prefix.size()) != std::string::npos) continue;
        // Folding works byte for byte, so the folded prefix's length also fits the spelled name.
        out.push_back(kv.second.name.substr(prefix.size()));
    }
    return out;
}

bool Hive::get(const std::string &key, const std::string &name, Value *value) const {
    auto k = keys_.find(fold(tidy(key)));
    if (k == keys_.end()) return false;
    auto v = k->second.values.find(fold(name));
    if (v == k->second.values.end()) return false;
    // A null value only asks whether the entry exists.
    if (value) *value = v->second.second;
    return true;
}

void Hive::set(const std::string &key, const std::string &name, const Value &value) {
    // Must come first: keys_[] alone would add a key without its spelled name or its parents.
    create_key(key);
    keys_[fold(tidy(key))].values[fold(name)] = std::make_pair(name, value);
}

bool Hive::get_dword(const std::string &key, const std::string &name, uint32_t *out) const {
    Value v;
    // A value of another type or length is refused and *out left alone. The bytes are read lowest
    // first: 01 02 00 00 gives 513.
    if (!get(key, name, &v) || v.type != kDword || v.data.size() != 4) return false;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(v.data.data());
    *out = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
}

void Hive::set_dword(const std::string &key, const std::string &name, uint32_t value) {
    Value v;
    v.type = kDword;
    // Lowest byte first whatever the machine's own order, as get_dword() reads it: 258 is stored
    // as 02 01 00 00.
    v.data = std::string{char(value & 0xff), char((value >> 8) & 0xff), char((value >> 16) & 0xff),
                         char((value >> 24) & 0xff)};
    set(key, name, v);
}

}  // namespace reg
}  // namespace pw
