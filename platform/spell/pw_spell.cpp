/*
 * pw_spell.cpp - the spell engine layer over hunspell, bound by name with dlopen.
 * The engine's C interface is declared here by the shapes the layer calls.
 */
#include "pw_spell.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <strings.h>

#include "pw_base.h"

namespace pw {
namespace spell {

namespace {

struct Handle;
using CreateFn = Handle *(*)(const char *affix, const char *dictionary);
using DestroyFn = void (*)(Handle *);
using SpellFn = int (*)(Handle *, const char *word);
using EncodingFn = char *(*)(Handle *);
using SuggestFn = int (*)(Handle *, char ***list, const char *word);
using AddFn = int (*)(Handle *, const char *word);
using FreeListFn = void (*)(Handle *, char ***list, int count);

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The language of the user's locale ("de_CH" of "de_CH.UTF-8"), or "".
std::string locale_language() {
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        if (!value || !*value) continue;
        std::string lang(value);
        lang = lang.substr(0, lang.find_first_of(".@"));
        if (lang == "C" || lang == "POSIX") return "";
        return lang;
    }
    return "";
}

// The user's list, read only when it is a regular file of the user that is not a link.
std::vector<std::string> read_user_list(const std::string &path) {
    std::vector<std::string> words;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return words;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        ::close(fd);
        return words;
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(from, end - from);
        if (!word.empty() && word.back() == '\r') word.pop_back();
        if (!word.empty()) words.push_back(word);
        from = end + 1;
    }
    return words;
}

}  // namespace

struct Engine::Binding {
    void *library = nullptr;
    CreateFn create = nullptr;
    DestroyFn destroy = nullptr;
    SpellFn spell = nullptr;
    EncodingFn encoding = nullptr;
    SuggestFn suggest = nullptr;
    AddFn add = nullptr;
    FreeListFn freeList = nullptr;
};

std::vector<std::string> Engine::default_libraries() { return {"libhunspell-1.7.so.0", "libhunspell-1.6.so.0"}; }

std::vector<std::string> system_dictionary_folders() {
    return {"/usr/share/hunspell", "/usr/share/myspell", "/usr/share/myspell/dicts"};
}

bool library_installed(const std::vector<std::string> &libraries) {
    // Read whole, at once (a few dozen KB): cheaper than loading the engine is the point.
    std::string cache;
    if (int fd = ::open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC); fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            cache.resize(static_cast<size_t>(st.st_size));
            size_t got = 0;
            ssize_t n;
            while (got < cache.size() && (n = ::read(fd, &cache[got], cache.size() - got)) > 0) got += size_t(n);
            cache.resize(got);
        }
        ::close(fd);
    }
    std::vector<std::string> folders;
    if (const char *path = std::getenv("LD_LIBRARY_PATH")) {
        std::string list(path);
        size_t from = 0;
        while (from <= list.size()) {
            size_t end = list.find(':', from);
            if (end == std::string::npos) end = list.size();
            // Only absolute folders: the loader would read an empty or relative entry
            // against the current folder, which is never searched here.
            if (end > from && list[from] == '/') folders.push_back(list.substr(from, end - from));
            from = end + 1;
        }
    }
    // The folders the loader searches after its cache.
    for (const char *folder : {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib", "/usr/lib"})
        folders.push_back(folder);
    for (const std::string &name : libraries) {
        if (name.empty() || name.find('/') != std::string::npos) continue;
        // The cache holds each library's name between NULs, beside its path.
        if (cache.find(std::string(1, '\0') + name + std::string(1, '\0')) != std::string::npos) return true;
        for (const std::string &folder : folders)
            if (exists(folder + "/" + name)) return true;
    }
    return false;
}

Engine::Engine(const std::vector<std::string> &libraries) {
    for (const std::string &name : libraries) {
        // A library named without a folder is found by the loader in the system's
        // library folders only (never the current folder: no name holds a '/').
        void *library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) continue;
        auto b = std::make_unique<Binding>();
        b->library = library;
        b->create = reinterpret_cast<CreateFn>(dlsym(library, "Hunspell_create"));
        b->destroy = reinterpret_cast<DestroyFn>(dlsym(library, "Hunspell_destroy"));
        b->spell = reinterpret_cast<SpellFn>(dlsym(library, "Hunspell_spell"));
        b->encoding = reinterpret_cast<EncodingFn>(dlsym(library, "Hunspell_get_dic_encoding"));
        b->suggest = reinterpret_cast<SuggestFn>(dlsym(library, "Hunspell_suggest"));
        b->add = reinterpret_cast<AddFn>(dlsym(library, "Hunspell_add"));
        b->freeList = reinterpret_cast<FreeListFn>(dlsym(library, "Hunspell_free_list"));
        if (b->create && b->destroy && b->spell && b->encoding && b->suggest && b->add && b->freeList) {
            binding_ = std::move(b);
            return;
        }
        // What was loaded stays loaded until the process ends, as the engine's own
        // libraries may not be unloaded safely.
    }
}

Engine::~Engine() {
    if (binding_ && handle_) binding_->destroy(static_cast<Handle *>(handle_));
}

bool Engine::missing() const { return !binding_; }

bool Engine::ready() const { return binding_ && handle_; }

Result Engine::set_lexicon_path(const std::string &folder, const std::string &language) {
    if (!binding_) return Result(Status::kUnavailable, "no spell engine on this system");
    std::vector<std::string> languages;
    if (!language.empty()) {
        languages.push_back(language);
    } else {
        const std::string own = locale_language();
        if (!own.empty()) languages.push_back(own);
        languages.push_back("en_US");
    }
    std::vector<std::string> folders;
    if (!folder.empty()) folders.push_back(folder);
    for (const std::string &f : system_dictionary_folders()) folders.push_back(f);
    for (const std::string &lang : languages) {
        for (const std::string &f : folders) {
            const std::string aff = f + "/" + lang + ".aff", dic = f + "/" + lang + ".dic";
            if (!exists(aff) || !exists(dic)) continue;
            Handle *made = binding_->create(aff.c_str(), dic.c_str());
            if (!made) continue;
            const char *encoding = binding_->encoding(made);
            // Words travel as UTF-8; a list in another encoding would misread them.
            if (!encoding || strcasecmp(encoding, "UTF-8") != 0) {
                binding_->destroy(made);
                continue;
            }
            if (handle_) binding_->destroy(static_cast<Handle *>(handle_));
            handle_ = made;
            language_ = lang;
            userList_ = folder.empty() ? std::string() : folder + "/user.dic";
            for (const std::string &w : read_user_list(userList_)) binding_->add(made, w.c_str());
            return Result();
        }
    }
    std::string tried;
    for (const std::string &lang : languages) tried += (tried.empty() ? "" : ", ") + lang;
    return Result(Status::kNotFound, "no word lists in UTF-8 for " + tried);
}

bool Engine::check(std::string_view word) {
    if (!ready()) return true;
    const std::string w(word);
    return binding_->spell(static_cast<Handle *>(handle_), w.c_str()) != 0;
}

std::vector<std::string> Engine::suggest(std::string_view word) {
    std::vector<std::string> out;
    if (!ready()) return out;
    const std::string w(word);
    char **list = nullptr;
    const int n = binding_->suggest(static_cast<Handle *>(handle_), &list, w.c_str());
    for (int i = 0; i < n && list; ++i)
        if (list[i]) out.emplace_back(list[i]);
    if (list) binding_->freeList(static_cast<Handle *>(handle_), &list, n);
    return out;
}

Result Engine::add(std::string_view word) {
    if (!ready()) return Result(Status::kUnavailable, "no word lists are open");
    if (word.empty() || word.find('\n') != std::string_view::npos)
        return Result(Status::kFailed, "a word of the user's list is one line of text");
    const std::string w(word);
    binding_->add(static_cast<Handle *>(handle_), w.c_str());
    if (userList_.empty()) return Result(Status::kNotFound, "no lexicon folder for the user's list");
    Result folder = pw::private_dir(userList_.substr(0, userList_.rfind('/')));
    if (!folder) return folder;
    // Appended without following a link, and only to a regular file of the user.
    int fd = ::open(userList_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return Result::from_errno(errno, userList_);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
        ::close(fd);
        return Result::from_errno(EPERM, userList_);
    }
    const std::string line = w + "\n";
    const ssize_t written = ::write(fd, line.data(), line.size());
    const int code = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(line.size())) return Result::from_errno(written < 0 ? code : EIO, userList_);
    return Result();
}

}  // namespace spell
}  // namespace pw
