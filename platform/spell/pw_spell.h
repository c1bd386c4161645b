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
 */
#ifndef PW_SPELL_H
#define PW_SPELL_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pwspell {

class Engine {
public:
    /* The libraries tried, in order, when none are named. */
    static std::vector<std::string> DefaultLibraries();

    /* Load the first of libraries that offers every entry point the layer needs;
     * missing when none does (nothing is reported: spell checking is optional). */
    explicit Engine(const std::vector<std::string> &libraries = DefaultLibraries());
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    /* 0 when the engine is there, -1 when it is missing. */
    int IsMissing() const;

    /* Open the word lists for language (empty: the user's locale, else en_US) with
     * folder as the lexicon folder.  Does nothing when the engine is missing; false
     * when no dictionary for the language is found. */
    bool SetLexiconPath(const std::string &folder, const std::string &language = "");
    /* True once word lists are open. */
    bool Ready() const;
    const std::string &Language() const { return language_; }
    const std::string &UserListPath() const { return userList_; }

    /* Whether word is spelt right (true when no lists are open: nothing to object to). */
    bool Check(std::string_view word);
    /* The engine's suggestions for word, best first. */
    std::vector<std::string> Suggest(std::string_view word);
    /* Accept word from now on and add it to the user's list; false when the list could
     * not be written (the word is still accepted for this process). */
    bool Add(std::string_view word);

private:
    struct Binding;
    std::unique_ptr<Binding> binding_;
    void *handle_ = nullptr;  // the open word lists
    std::string language_, userList_;
};

/* The dictionary folders of the system, in the order searched. */
std::vector<std::string> SystemDictionaryFolders();

}  // namespace pwspell

#endif
