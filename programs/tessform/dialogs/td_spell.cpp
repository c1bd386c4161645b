/*
 * td_spell.cpp - the spell-check binding and the check session.  Words are runs of
 * letters (any byte of a multi-byte character counts as a letter) with apostrophes
 * inside; a run holding a digit is not a word to check.
 */
#include "tessform/dialogs/td_spell.h"

#include <cstdlib>

namespace tessform {

namespace {

TSpellCheck *g_checker = nullptr;
SpellDialogView *g_view = nullptr;

bool letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }
bool digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

TSpellCheck *SpellChecker() { return g_checker; }
void SetSpellChecker(TSpellCheck *checker) { g_checker = checker; }
void SetSpellDialogView(SpellDialogView *view) { g_view = view; }

std::string DefaultLexiconFolder() {
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return std::string(data) + "/pagewise/ssce";
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.local/share/pagewise/ssce";
    return "";
}

TSpellCheck::TSpellCheck(const std::vector<std::string> &libraries) : libraries_(libraries) {}

int TSpellCheck::IsMissing() const {
    if (engine_) return engine_->missing() ? -1 : 0;
    if (installed_ == 0) installed_ = pw::spell::library_installed(libraries_) ? 1 : -1;
    return installed_ > 0 ? 0 : -1;
}

void TSpellCheck::SetLexiconPath(const std::string &folder) {
    if (IsMissing() != 0) return;
    lexicon_ = folder;
    // Reading the word lists takes longer than showing a small form: every viewer sets
    // the folder, the lists are read when a check first needs them.
    listsPending_ = true;
}

pw::spell::Engine &TSpellCheck::Engine() {
    if (!engine_) engine_ = std::make_unique<pw::spell::Engine>(libraries_);
    if (listsPending_ && !engine_->missing()) {
        listsPending_ = false;
        (void)engine_->set_lexicon_path(lexicon_);  // without lists a check tries the default folder
    }
    return *engine_;
}

int32_t TSpellCheck::CheckControl(wxWindow *parent, SpellControl &control, int selectionFlag, SpellDialogView &view) {
    if (IsMissing() != 0) return 0;
    // Word lists are opened on first use when nobody set the folder.
    pw::spell::Engine &engine = Engine();
    if (engine.missing()) return 0;
    if (!engine.ready() && !engine.set_lexicon_path(lexicon_.empty() ? DefaultLexiconFolder() : lexicon_))
        return kSpellFailed;
    SpellCheckSession session(*this, control, selectionFlag == 1);
    return view.Run(parent, session);
}

int32_t TSpellCheck::CheckControl(wxWindow *parent, SpellControl &control, int selectionFlag) {
    // Without a window system the check cannot ask anything: it is cancelled.
    if (!g_view) return IsMissing() != 0 ? 0 : kSpellCancelled;
    return CheckControl(parent, control, selectionFlag, *g_view);
}

SpellCheckSession::SpellCheckSession(TSpellCheck &checker, SpellControl &control, bool selectionOnly)
    : checker_(checker), control_(control), text_(control.Text()) {
    end_ = text_.size();
    if (selectionOnly) {
        size_t from = 0, to = 0;
        control_.Selection(&from, &to);
        if (from > to) std::swap(from, to);
        if (to > text_.size()) to = text_.size();
        if (from < to) {
            pos_ = from;
            end_ = to;
        }
    }
}

bool SpellCheckSession::Next(SpellQuestion *question) {
    if (cancelled_) return false;
    asking_ = false;
    while (pos_ < end_) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (!letter(c) && !digit(c)) {
            ++pos_;
            continue;
        }
        size_t to = pos_;
        bool hasDigit = false;
        while (to < end_) {
            const auto d = static_cast<unsigned char>(text_[to]);
            if (letter(d) || digit(d)) {
                hasDigit = hasDigit || digit(d);
                ++to;
            } else if (d == '\'' && to + 1 < end_ && letter(static_cast<unsigned char>(text_[to + 1])) && to > pos_) {
                ++to;
            } else {
                break;
            }
        }
        const size_t from = pos_;
        pos_ = to;
        if (hasDigit) continue;
        const std::string word = text_.substr(from, to - from);
        bool changed = false;
        for (const auto &[was, now] : changeAll_) {
            if (was == word) {
                wordFrom_ = from;
                wordTo_ = to;
                Replace(now);
                changed = true;
                break;
            }
        }
        if (changed) continue;
        if (checker_.IgnoredWords().count(word) || checker_.Engine().check(word)) continue;
        wordFrom_ = from;
        wordTo_ = to;
        asking_ = true;
        control_.Select(from, to);
        if (question) {
            question->word = word;
            question->suggestions = checker_.Engine().suggest(word);
        }
        return true;
    }
    return false;
}

void SpellCheckSession::Replace(const std::string &replacement) {
    if (!control_.MayChange()) return;
    control_.Replace(wordFrom_, wordTo_, replacement);
    text_.replace(wordFrom_, wordTo_ - wordFrom_, replacement);
    const size_t removed = wordTo_ - wordFrom_;
    end_ = end_ - removed + replacement.size();
    pos_ = wordFrom_ + replacement.size();
}

void SpellCheckSession::Answer(const SpellAnswer &answer) {
    if (!asking_) return;
    asking_ = false;
    const std::string word = text_.substr(wordFrom_, wordTo_ - wordFrom_);
    switch (answer.action) {
    case SpellAction::Change:
        if (!answer.replacement.empty() && answer.replacement != word) Replace(answer.replacement);
        break;
    case SpellAction::ChangeAll:
        if (!answer.replacement.empty() && answer.replacement != word) {
            changeAll_.emplace_back(word, answer.replacement);
            Replace(answer.replacement);
        }
        break;
    case SpellAction::Ignore:
        break;
    case SpellAction::IgnoreAll:
        checker_.IgnoredWords().insert(word);
        break;
    case SpellAction::Add:
        // The word is accepted for the session either way; a list that cannot keep it
        // would lose it at exit while the user believes it kept, so the user is told.
        if (const pw::Result added = checker_.Engine().add(word); !added)
            notice_ = "The word \"" + word + "\" could not be added to your word list (" + added.text() +
                      "). It is accepted until the viewer closes.";
        break;
    case SpellAction::Cancel:
        cancelled_ = true;
        break;
    }
}

}  // namespace tessform
