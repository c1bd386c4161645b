/*
 * td_spell.h - spell checking of a field: the binding the viewer holds for the whole
 * process (is an engine there, where are its word lists, check one control), and the
 * check itself, a session that walks the words of a control's text (or its selection),
 * asks about each word the engine does not know and edits the control in place.
 *
 * The check dialog (Change, Change All, Ignore, Ignore All, Add, Cancel) is a view that
 * drives the session; tests script it.
 */
#ifndef TD_SPELL_H
#define TD_SPELL_H

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pw_spell.h"

class wxWindow;

namespace tessform {

/* The result of a check the user cancelled (no message follows). */
constexpr int32_t kSpellCancelled = -1000;
/* The result of a check the engine could not run. */
constexpr int32_t kSpellFailed = -1;

/* The edit control a check works on.  Offsets are byte offsets into the UTF-8 text. */
class SpellControl {
public:
    virtual ~SpellControl() = default;
    virtual std::string Text() = 0;
    virtual void Selection(size_t *from, size_t *to) = 0;
    /* Replace the bytes from..to by text (the control then counts as modified). */
    virtual void Replace(size_t from, size_t to, const std::string &text) = 0;
    /* Asked before each change: false refuses it (the text stays, the check goes on). */
    virtual bool MayChange() { return true; }
    virtual void Select(size_t from, size_t to) = 0;
};

enum class SpellAction { Change, ChangeAll, Ignore, IgnoreAll, Add, Cancel };

struct SpellQuestion {
    std::string word;
    std::vector<std::string> suggestions;  // best first
};

struct SpellAnswer {
    SpellAction action = SpellAction::Cancel;
    std::string replacement;  // for Change and Change All
};

class TSpellCheck;

/* One check over a control. */
class SpellCheckSession {
public:
    SpellCheckSession(TSpellCheck &checker, SpellControl &control, bool selectionOnly);
    /* The next word the lists do not hold, selected in the control; false at the end of
     * the text checked or after a cancel. */
    bool Next(SpellQuestion *question);
    /* Acts on the word Next gave. */
    void Answer(const SpellAnswer &answer);
    /* 0 when the text was checked to its end, kSpellCancelled after Cancel. */
    int32_t Result() const { return cancelled_ ? kSpellCancelled : 0; }
    /* What the last answer has to tell the user, once (empty when nothing): a word Add
     * accepted for this process that the user's word list could not keep. */
    std::string TakeNotice() { return std::exchange(notice_, std::string()); }

private:
    void Replace(const std::string &replacement);
    TSpellCheck &checker_;
    SpellControl &control_;
    std::string text_;
    size_t pos_ = 0, end_ = 0;
    size_t wordFrom_ = 0, wordTo_ = 0;
    bool asking_ = false, cancelled_ = false;
    std::vector<std::pair<std::string, std::string>> changeAll_;
    std::string notice_;
};

/* The check dialog's window: runs the session modally (its buttons answer the session's
 * questions) and answers the session's result. */
class SpellDialogView {
public:
    virtual ~SpellDialogView() = default;
    virtual int32_t Run(wxWindow *parent, SpellCheckSession &session) = 0;
};

/* The viewer's binding to the spell engine, one for the process, made before the
 * program starts.  The engine's library is loaded when a check first needs it: until
 * then whether it is available is answered from where the library is installed. */
class TSpellCheck {
public:
    explicit TSpellCheck(const std::vector<std::string> &libraries = pw::spell::Engine::default_libraries());
    /* 0 available, -1 missing (also once a library found proves unusable when loaded). */
    int IsMissing() const;
    /* The folder of the user's word list (the main lists are the system's); nothing
     * when the engine is missing.  The lists are read on the engine's first use. */
    void SetLexiconPath(const std::string &folder);
    /* The folder last set ("" before). */
    const std::string &LexiconPath() const { return lexicon_; }
    /* Check the text of control (only its selection when selectionFlag is 1) in the check
     * dialog over parent: 0 done, kSpellCancelled, or kSpellFailed; 0 without doing
     * anything when the engine is missing. */
    int32_t CheckControl(wxWindow *parent, SpellControl &control, int selectionFlag, SpellDialogView &view);
    /* The same with the installed dialog (SetSpellDialogView). */
    int32_t CheckControl(wxWindow *parent, SpellControl &control, int selectionFlag);

    /* The engine (loaded now, when it was not), with the word lists of the folder last
     * set read. */
    pw::spell::Engine &Engine();
    /* Whether the engine's library has been loaded. */
    bool Loaded() const { return engine_ != nullptr; }
    /* Words ignored for the rest of the process. */
    std::set<std::string> &IgnoredWords() { return ignored_; }

private:
    std::vector<std::string> libraries_;
    std::unique_ptr<pw::spell::Engine> engine_;
    mutable int installed_ = 0;  // before the load: 1 a library is installed, -1 none, 0 not asked yet
    std::set<std::string> ignored_;
    std::string lexicon_;
    bool listsPending_ = false;
};

/* The lexicon folder of the user's word list: $XDG_DATA_HOME/pagewise/ssce (else
 * ~/.local/share/pagewise/ssce). */
std::string DefaultLexiconFolder();

/* The process's binding (none until the program makes one) and the installed dialog. */
TSpellCheck *SpellChecker();
void SetSpellChecker(TSpellCheck *checker);
void SetSpellDialogView(SpellDialogView *view);

}  // namespace tessform

#endif
