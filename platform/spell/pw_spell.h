/*
 * pw_spell.h - the spell engine layer: word checks, suggestions and the user's own
 * word list, over hunspell, which is loaded by name at run time so that a system
 * without it runs and simply has no spell checking.
 *
 * The main word lists are the system's hunspell dictionaries (<language>.aff and
 * <language>.dic), looked for first in the lexicon folder and then in the system's
 * dictionary folders; the user's list is "user.dic" in the lexicon folder, one word a
 * line, read when the folder is set and extended by Add.  Words are UTF-8.
 *
 * Stands for the spell engine of the Windows viewer; on Linux it is hunspell, loaded
 * with dlopen.  It runs in tessform when a field's text is checked for spelling.
 *
 * What can fail answers a pw::Result (pw_result.h); questions answer their value.
 */
#ifndef PW_SPELL_H
#define PW_SPELL_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pw_result.h"

namespace pw {
namespace spell {

class Engine {
public:
    /* The libraries tried, in order, when none are named. */
    static std::vector<std::string> default_libraries();

    /* Load the first of libraries that offers every entry point the layer needs;
     * missing when none does (nothing is reported: spell checking is optional). */
    explicit Engine(const std::vector<std::string> &libraries = default_libraries());
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    /* True when no library offered the engine. */
    bool missing() const;

    /* Open the word lists for language (empty: the user's locale, else en_US) with
     * folder as the lexicon folder.  Does nothing when the engine is missing
     * (kUnavailable); kNotFound when no dictionary in UTF-8 for the language is found. */
    Result set_lexicon_path(const std::string &folder, const std::string &language = "");
    /* True once word lists are open. */
    bool ready() const;
    const std::string &language() const { return language_; }
    const std::string &user_list_path() const { return userList_; }

    /* Whether word is spelt right (true when no lists are open: nothing to object to). */
    bool check(std::string_view word);
    /* The engine's suggestions for word, best first. */
    std::vector<std::string> suggest(std::string_view word);
    /* Accept word from now on and add it to the user's list.  kUnavailable without
     * open lists, kFailed for a word the list cannot hold (empty, or with a line end),
     * kNotFound without a lexicon folder; otherwise why the list could not be written
     * (kDenied for one that is a link or not the user's file), the word still being
     * accepted for this process. */
    Result add(std::string_view word);

private:
    struct Binding;
    std::unique_ptr<Binding> binding_;
    void *handle_ = nullptr;  // the open word lists
    std::string language_, userList_;
};

/* The dictionary folders of the system, in the order searched. */
std::vector<std::string> system_dictionary_folders();

/* Whether the loader would find one of libraries, answered without loading any: the
 * loader's cache of the system's libraries, and a regular file of the name in a folder
 * of LD_LIBRARY_PATH or one of the loader's own folders.  Loading the engine takes longer than the question; an Engine
 * made later may still find that a library lacks an entry point (then it is missing). */
bool library_installed(const std::vector<std::string> &libraries);

}  // namespace spell
}  // namespace pw

#endif
