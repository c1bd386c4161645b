/*
 * FTCheckRec.cpp - "com.zyr.editchecking.FTCheckRec": the check record of one
 * field's format.  A record is made unloaded, loaded once from a format (the
 * keyword text "type<tab>keyword<tab>keyword=arg,arg" or a format option node),
 * then given the user's text and checked any number of times, each check leaving
 * the formatted output, whether it changed, and whether the input was empty.
 *
 * Also here: the shared sequence of checks (fail, ignore, empty, mandatory,
 * optional, templates, length, range) that every value type runs on its
 * formatted value, and the dispatch to the value types.
 */
#include <algorithm>
#include <cstring>
#include <mutex>

#include "cp_mem.h"
#include "ftypes/ft_private.h"
#include "pws_stubs.h"
#include "stubs/pws_slots.h"
#include "tu_string.h"

namespace {

// The position of each word is the checkType number that type_of returns, so the order must agree
// with the FT_TYPE_ constants that ft_setup and ft_check_type switch on. Moving or inserting a
// word changes the type that existing formats load as.
const char *const kTypeWords[] = {"void",  "integer",     "string", "dollar", "float",       "month",
                                  "day_of_week", "year", "time",   "day_of_month", "date"};
// The longest text in bytes that the node and packed-text loads accept for one word or argument:
// 32000 passes, 32001 fails the load. The tab-separated form is not measured against it.
constexpr size_t kMaxNodeText = 32000;

// A keyword that sets one flag and clears others.
struct FlagWord {
    const char *word;
    bool check;  // a check flag, else a format flag
    uint32_t value;
    // Bits taken out of the same flag word before value is put in, so of two contradictory
    // keywords the later one stands.
    uint32_t clears;
};

// Exclusions have to be entered on both rows. After "optional" then "mandatory" only the mandatory
// bit is left, and "numeric" removes the delimiter, bracket, sign and length-style bits just as
// each of those removes numeric.
const FlagWord kFlagWords[] = {
    {"case_insensitive", true, FT_CHECK_CASE_INSENSITIVE, 0},
    {"optional", true, FT_CHECK_OPTIONAL, FT_CHECK_MANDATORY},
    {"mandatory", true, FT_CHECK_MANDATORY, FT_CHECK_OPTIONAL},
    {"fail_checks", true, FT_CHECK_FAIL_CHECKS, FT_CHECK_IGNORE_CHECKS},
    {"ignore_checks", true, FT_CHECK_IGNORE_CHECKS, FT_CHECK_FAIL_CHECKS},
    {"comma_delimit", false, FT_FORMAT_COMMA_DELIMIT, FT_FORMAT_SPACE_DELIMIT | FT_FORMAT_NUMERIC},
    {"space_delimit", false, FT_FORMAT_SPACE_DELIMIT, FT_FORMAT_COMMA_DELIMIT | FT_FORMAT_NUMERIC},
    {"upper_case", false, FT_FORMAT_UPPER_CASE, FT_FORMAT_LOWER_CASE | FT_FORMAT_TITLE_CASE},
    {"lower_case", false, FT_FORMAT_LOWER_CASE, FT_FORMAT_UPPER_CASE | FT_FORMAT_TITLE_CASE},
    {"bracket_negative", false, FT_FORMAT_BRACKET_NEGATIVE, FT_FORMAT_NUMERIC},
    {"add_ds", false, FT_FORMAT_ADD_DS, FT_FORMAT_NUMERIC},
    {"short", false, FT_FORMAT_SHORT, FT_FORMAT_LONG | FT_FORMAT_NUMERIC},
    {"long", false, FT_FORMAT_LONG, FT_FORMAT_SHORT | FT_FORMAT_NUMERIC},
    {"numeric", false, FT_FORMAT_NUMERIC,
     FT_FORMAT_COMMA_DELIMIT | FT_FORMAT_SPACE_DELIMIT | FT_FORMAT_BRACKET_NEGATIVE | FT_FORMAT_ADD_DS |
         FT_FORMAT_SHORT | FT_FORMAT_LONG},
    {"title_case", false, FT_FORMAT_TITLE_CASE, FT_FORMAT_UPPER_CASE | FT_FORMAT_LOWER_CASE},
    {"strip_meridiem", false, FT_FORMAT_STRIP_MERIDIEM, 0},
};

// The comparison is exact, case included, so "Date" gives -1 just as an unknown word does.
int32_t type_of(const std::string &word) {
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof kTypeWords / sizeof kTypeWords[0]); ++i) {
        if (word == kTypeWords[i]) return i;
    }
    return -1;
}

std::string unescaped(std::string text) {
    // The escapes are removed inside the string's own buffer, which does not change its size; the
    // resize then cuts it at the new terminating NUL so that no leftover tail is compared or
    // stored.
    TURemoveEscapes(&text[0]);
    text.resize(std::strlen(text.c_str()));
    return text;
}

/* ---- splitting the keyword form ---- */

struct Field {
    std::string text;
    // True when one pair of enclosing quotes was taken off text. The callers then take the text as
    // one piece and look for no '=' or ',' in it.
    bool quoted;
};

Field make_field(std::string text) {
    ft_clean_ends(text, "\t \n\r");
    int quotes = 0;
    // Counting the unescaped quotes tells one quoted text from a list. "a,b" has two and is peeled
    // to a,b, while "a","b" has four and stays as it is, for split to part at the comma.
    for (size_t i = 0; i < text.size(); ++i) quotes += text[i] == '"' && !ft_escaped(text, i);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"' && quotes == 2)
        return {text.substr(1, text.size() - 2), true};
    return {text, false};
}

// Where the first separator lies that is neither escaped nor inside double quotes.
size_t find_separator(const std::string &text, char separator, size_t from) {
    // The scan assumes that from lies outside quotes. That holds for split, which resumes just
    // after a separator found outside them. A quote that is never closed hides every later
    // separator, so the rest stays one piece.
    bool quoted = false;
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '"' && !ft_escaped(text, i))
            quoted = !quoted;
        else if (text[i] == separator && !quoted && !ft_escaped(text, i))
            return i;
    }
    return std::string::npos;
}

// There is always at least one field, even for an empty text, so a caller may read the first
// without a test. Two separators in a row, or one at the end, give an empty field rather than
// being skipped.
std::vector<Field> split(const std::string &text, char separator) {
    std::vector<Field> out;
    size_t start = 0;
    for (;;) {
        size_t at = find_separator(text, separator, start);
        out.push_back(make_field(text.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

/* ---- applying keywords ---- */

int16_t set_text(char **slot, const std::string &text) {
    return ft_set_text(slot, text, PWS_FN_FTLoad) ? kValid : kFailure;
}

// Applies one keyword to the record's format, which must already be its own (refuse_load sees to
// that), since other records may use a shared one. kInvalid means the keyword or its arguments are
// not acceptable; kFailure means a value could not be converted or stored.
int16_t apply_keyword(FTRec *rec, const std::string &word, const std::vector<std::string> &args) {
    for (const FlagWord &f : kFlagWords) {
        if (word != f.word) continue;
        // A flag keyword takes no arguments, and even "optional=" is refused, because splitting
        // the empty text after '=' yields one empty argument.
        if (!args.empty()) return kInvalid;
        uint32_t &flags = f.check ? rec->format->checkFlags : rec->format->formatFlags;
        flags = (flags & ~f.clears) | f.value;
        return kValid;
    }
    if (word == "void") return kValid;
    if (word == "range") {
        // Arguments past the second are ignored. The bounds are kept as text here, and the flag is
        // set only once both are stored, so a range check never runs with one bound missing.
        if (args.size() < 2) return kInvalid;
        if (set_text(&rec->format->rangeLowText, args[0]) != kValid ||
            set_text(&rec->format->rangeHighText, args[1]) != kValid)
            return kFailure;
        rec->format->checkFlags |= FT_CHECK_RANGE;
        return kValid;
    }
    if (word == "length") {
        if (args.size() < 2) return kInvalid;
        int32_t low = 0, high = 0;
        // A bound that does not convert is kFailure, while a reversed pair is kInvalid:
        // "length=5,2" is refused, and "length=3,3" asks for exactly one length.
        if (ft_int_to_long(args[0], low) != kValid || ft_int_to_long(args[1], high) != kValid) return kFailure;
        if (low > high) return kInvalid;
        rec->format->minLength = low;
        rec->format->maxLength = high;
        rec->format->checkFlags |= FT_CHECK_LENGTH;
        return kValid;
    }
    if (word == "template") {
        if (args.empty()) return kInvalid;
        // The new list is filled completely before the old one is released, so a failure midway
        // leaves the record's templates as they were. The extra zeroed entry is the NULL that ends
        // the list, which the count below and derive_field_template rely on.
        auto **list = static_cast<char **>(cp_malloc(sizeof(char *) * (args.size() + 1)));
        if (!list) return PWS_NO_MEMORY(PWS_FN_FTLoad), kFailure;
        std::memset(list, 0, sizeof(char *) * (args.size() + 1));
        for (size_t i = 0; i < args.size(); ++i) {
            if (!ft_set_text(&list[i], args[i], PWS_FN_FTLoad)) {
                cp_freelist(&list, static_cast<int32_t>(i));
                return kFailure;
            }
        }
        // A second "template" keyword replaces the first list instead of adding to it. The old
        // list carries no count, so its entries are counted up to the closing NULL.
        cp_freelist(&rec->format->templates, [rec] {
            int32_t n = 0;
            while (rec->format->templates && rec->format->templates[n]) ++n;
            return n;
        }());
        rec->format->templates = list;
        rec->format->checkFlags |= FT_CHECK_TEMPLATE;
        return kValid;
    }
    if (word == "message" || word == "presentation") {
        if (args.empty()) return kInvalid;
        return set_text(word == "message" ? &rec->format->message : &rec->format->presentation, args[0]);
    }
    // An unknown keyword, the empty one included, ends the load instead of being passed over.
    return kInvalid;
}

int16_t apply_field(FTRec *rec, const Field &field) {
    // A field wholly in quotes is a keyword without arguments, taken as it stands with no escapes
    // removed.
    if (field.quoted) return apply_keyword(rec, field.text, {});
    const size_t eq = find_separator(field.text, '=', 0);
    std::vector<std::string> args;
    if (eq != std::string::npos) {
        const Field rest = make_field(field.text.substr(eq + 1));
        // With message="a,b" the quotes enclose the whole value, giving the single argument a,b.
        // With range="1,000","5" the value is not one quoted text, so it is split at the comma
        // outside the quotes into 1,000 and 5.
        if (rest.quoted) {
            args.push_back(unescaped(rest.text));
        } else {
            for (const Field &a : split(rest.text, ',')) args.push_back(unescaped(a.text));
        }
    }
    return apply_keyword(rec, unescaped(make_field(field.text.substr(0, eq)).text), args);
}

/* ---- the field template ---- */

// The single template with unescaped '#' and '@' shown as '?'; none with a run wildcard.
bool derive_field_template(FTRec *rec) {
    FTFormat *f = rec->format;
    // Nothing is derived when a field template is already there, for the void type, or unless
    // there is exactly one template. These cases return true, since having no field template is
    // not an error.
    if (f->fieldTemplate || f->checkType == FT_TYPE_VOID || !f->templates || !f->templates[0] || f->templates[1])
        return true;
    const std::string t = f->templates[0];
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        // An escaped character is copied together with its backslash, so \# stays a literal '#'
        // and matches_field_template can step over the backslash later.
        if (c == '\\') {
            out += c;
            if (i + 1 < t.size()) out += t[++i];
        } else if (c == '!' || c == '%' || c == '*') {
            return true;
        } else {
            out += c == '#' || c == '@' ? '?' : c;
        }
    }
    return ft_set_text(&f->fieldTemplate, out, PWS_FN_FTGetFieldTemplate);
}

bool matches_field_template(const FTRec *rec, const std::string &value) {
    if (!rec->format->fieldTemplate) return false;
    const std::string t = rec->format->fieldTemplate;
    size_t j = 0;
    for (char c : value) {
        if (j < t.size() && t[j] == '\\') ++j;
        if (j >= t.size() || t[j] != c) return false;
        ++j;
    }
    return true;
}

// The order matters: the type's setup may still refuse the format, the field template has to be
// written while the format is the record's own, and only then is the format shared. state becomes
// 0 last, so a load that stops anywhere leaves a record that checks still refuse.
int16_t finish_load(FTRec *rec, PWSObject *record, uint32_t id) {
    int16_t r = ft_setup(rec, record);
    if (r != kValid) return r;
    if (!derive_field_template(rec) || !ft_share_format(rec, id)) return kFailure;
    rec->state = 0;
    return kValid;
}

// A record to load: one given, not loaded yet, with a format of its own to load into.
int16_t refuse_load(FTRec *rec, bool argument, uint32_t id) {
    // state 0 marks a loaded record, and a record is loaded once only; a different format needs a
    // new record.
    if (!rec || !argument || rec->state == 0) return PWS_BAD_ARGS(id), kFailure;
    return ft_own_format(rec, id) ? kValid : kFailure;
}

/* ---- class procedures, in the catalogue's slot order ---- */

int16_t PWS_FTCheckRec_FTDestroy(PWSObject *record) { return ft_destroy(record); }

int16_t PWS_FTCheckRec_FTLoad(PWSObject *record, const char *format) { return ft_load_text(record, format); }

// The node's literal into out; false when it has none or it is too long.
bool literal_of(PWSObject *node, std::string &out, bool *tooLong) {
    char *value = nullptr;
    if (UFLGetLiteral(node, &value) != 0 || !value) return false;
    out = value;
    // An over-long text still returns true and is reported through the flag alone. The flag is
    // never cleared here, so a caller can read several literals and test it once at the end.
    if (out.size() > kMaxNodeText) *tooLong = true;
    return true;
}

// The first element's word, the value type: kValid, or kFailure for a word that names none.
int16_t load_type(FTRec *rec, const std::string &word) {
    const int32_t type = type_of(word);
    if (type < 0) return kFailure;
    rec->format->checkType = type;
    return kValid;
}

// Loads from an option node whose first child gives the type word and whose later children give
// the keywords. A named child such as range with the children 1 and 10 becomes the keyword "range"
// with those two arguments. Unlike the text form, literals are used as they are, without splitting
// at commas or removing escapes.
int16_t PWS_FTCheckRec_FTLoadNode(PWSObject *record, PWSObject *node) {
    return ft_guard<int16_t>(PWS_FN_FTLoadNode, kFailure, [&]() -> int16_t {
        FTRec *rec = ft_rec(record);
        if (refuse_load(rec, node != nullptr, PWS_FN_FTLoadNode) != kValid) return kFailure;
        auto *first = reinterpret_cast<PWSObject *>(UFLGetChildren(node));
        std::string word;
        bool tooLong = false;
        if (!first || !literal_of(first, word, &tooLong) || tooLong || load_type(rec, word) != kValid)
            return kFailure;
        for (auto *child = reinterpret_cast<PWSObject *>(UFLGetNext(first)); child;
             child = reinterpret_cast<PWSObject *>(UFLGetNext(child))) {
            char *name = nullptr;
            if (UFLGetInfo(child, nullptr, nullptr, nullptr, &name) != 0)
                return PWS_PASSED_UP(PWS_FN_FTLoadNode, -1), kFailure;
            std::vector<std::string> args;
            std::string keyword, text;
            if (name && *name) {
                keyword = name;
                if (keyword.size() > kMaxNodeText) return kFailure;
                // Its own literal, empty or not, comes first when it has one.
                if (literal_of(child, text, &tooLong)) args.push_back(text);
                for (auto *g = reinterpret_cast<PWSObject *>(UFLGetChildren(child)); g;
                     g = reinterpret_cast<PWSObject *>(UFLGetNext(g))) {
                    if (literal_of(g, text, &tooLong)) args.push_back(text);
                }
            } else {
                // The result can be ignored: without a literal keyword stays empty, and
                // apply_keyword refuses that as kInvalid.
                literal_of(child, keyword, &tooLong);
            }
            // One test covers the child's own literal and all its arguments, before any of them
            // reaches the format.
            if (tooLong) return kFailure;
            int16_t r = apply_keyword(rec, keyword, args);
            if (r != kValid) return r;
        }
        return finish_load(rec, record, PWS_FN_FTLoadNode);
    });
}

}  // namespace

// Loads from count texts laid end to end, each ended by a NUL: "string\0optional\0" with count 2
// is an optional string. The caller must make sure that count texts are really there, as the walk
// relies on the NULs alone.
int16_t FTLoadTexts(PWSObject *record, const char *texts, int32_t count) {
    return ft_guard<int16_t>(PWS_FN_FTLoadTexts, kFailure, [&]() -> int16_t {
        FTRec *rec = ft_rec(record);
        if (refuse_load(rec, texts != nullptr && count >= 0, PWS_FN_FTLoadTexts) != kValid) return kFailure;
        // As FTLoadNode reads elements that are plain values: the first the type word,
        // each next one a keyword without arguments.
        const char *text = texts;
        for (int32_t i = 0; i < count; ++i, text += std::strlen(text) + 1) {
            const std::string word = text;
            if (word.size() > kMaxNodeText) return kFailure;
            const int16_t r = i == 0 ? load_type(rec, word) : apply_keyword(rec, word, {});
            if (r != kValid) return r;
        }
        // With no texts there is no type word, so an empty option fails to load rather than giving
        // a default type.
        if (count == 0) return kFailure;
        return finish_load(rec, record, PWS_FN_FTLoadTexts);
    });
}

namespace {

// The record of a check or getter: NULL after 107 when it is missing or unloaded.
FTRec *loaded(PWSObject *record, uint32_t id) {
    FTRec *rec = ft_rec(record);
    if (!rec || rec->state != 0) {
        (void)PWS_BAD_ARGS(id);
        return nullptr;
    }
    return rec;
}

int16_t PWS_FTCheckRec_FTGetCheckType(PWSObject *record) {
    FTRec *rec = loaded(record, PWS_FN_FTGetCheckType);
    return rec ? static_cast<int16_t>(rec->format->checkType) : kFailure;
}

int16_t PWS_FTCheckRec_FTCheckRunningValue(PWSObject *record) { return ft_check_value(record, FT_MODE_RUNNING); }

// A final check has no later keystroke to wait for, so kIncomplete, for instance from a mandatory
// field left empty, is turned into kInvalid. FTCheckValue with the final mode does not do this and
// can still return kIncomplete.
int16_t PWS_FTCheckRec_FTCheckFinalValue(PWSObject *record) {
    int16_t r = ft_check_value(record, FT_MODE_FINAL);
    return r == kIncomplete ? kInvalid : r;
}

int16_t PWS_FTCheckRec_FTCheckValue(PWSObject *record, int16_t mode) { return ft_check_value(record, mode); }

// The record takes over the caller's block instead of copying it and releases it when another
// input is set or the record is deleted, so the caller must not free it afterwards.
int16_t PWS_FTCheckRec_FTSetInputString(PWSObject *record, char *text) {
    FTRec *rec = loaded(record, PWS_FN_FTSetInputString);
    if (!rec) return kFailure;
    if (!text) return PWS_BAD_ARGS(PWS_FN_FTSetInputString), kFailure;
    // Setting the same pointer again must not release it, or the record would keep a freed block.
    // The old input can also be the block outputString points to, so it must not go through a
    // plain cp_free here.
    if (text != rec->inputString) ft_release_text(rec, &rec->inputString);
    rec->inputString = text;
    return kValid;
}

int16_t PWS_FTCheckRec_FTSetUserPrefs(PWSObject *record, int16_t prefs) {
    FTRec *rec = ft_rec(record);
    if (!rec) return PWS_BAD_ARGS(PWS_FN_FTSetUserPrefs), kFailure;
    // At most one of the date order bits may be set: none is accepted, two give kInvalid and leave
    // the earlier preference in place. The record need not be loaded yet.
    const int bits = (prefs & FT_ORDER_MDY ? 1 : 0) + (prefs & FT_ORDER_DMY ? 1 : 0) + (prefs & FT_ORDER_YMD ? 1 : 0);
    if (bits > 1) return PWS_BAD_ARGS(PWS_FN_FTSetUserPrefs), kInvalid;
    rec->userPrefs = prefs;
    return kValid;
}

const char *PWS_FTCheckRec_FTGetFieldTemplate(PWSObject *record) {
    FTRec *rec = ft_rec(record);
    if (!rec) return PWS_BAD_ARGS(PWS_FN_FTGetFieldTemplate), nullptr;
    if (rec->format->checkType == FT_TYPE_VOID) return nullptr;
    return ft_guard<const char *>(PWS_FN_FTGetFieldTemplate, nullptr, [rec]() -> const char * {
        // On a loaded record finish_load has already run this derivation, so the call finds its
        // result or again finds none to make, and does not write to a format that may be shared.
        // The text returned belongs to the format.
        return derive_field_template(rec) ? rec->format->fieldTemplate : nullptr;
    });
}

// The flag is in status terms: kValid means the last check changed the output, and kInvalid that
// it did not or that no check has run.
int16_t PWS_FTCheckRec_FTGetChangedFlag(PWSObject *record) {
    FTRec *rec = loaded(record, PWS_FN_FTGetChangedFlag);
    return rec ? static_cast<int16_t>(rec->changedFlag) : kFailure;
}

int16_t PWS_FTCheckRec_FTGetInputEmptyFlag(PWSObject *record) {
    FTRec *rec = loaded(record, PWS_FN_FTGetInputEmptyFlag);
    return rec ? static_cast<int16_t>(rec->inputEmptyFlag) : kFailure;
}

const char *PWS_FTCheckRec_FTGetMessage(PWSObject *record) {
    FTRec *rec = loaded(record, PWS_FN_FTGetMessage);
    return rec ? rec->format->message : nullptr;
}

const char *PWS_FTCheckRec_FTGetOutputString(PWSObject *record) {
    FTRec *rec = loaded(record, PWS_FN_FTGetOutputString);
    // The text stays the record's and may be the very block of the input. The next check or a
    // deletion can free it, so a caller that needs it longer must copy it.
    return rec ? rec->outputString : nullptr;
}

// The class's procedure table, in slot order, from the catalogue's implementation column.
#define PWSSlot(procedure) reinterpret_cast<PWSProc>(procedure)
const PWSProc kRecordProcs[] = {PWS_SLOTS_FTCheckRec};
#undef PWSSlot

void free_fields(FTRec *rec) {
    // After a check both pointers may name one block, which two plain cp_free calls would free
    // twice; ft_release_text is given the record along with the slot.
    for (char **text : {&rec->inputString, &rec->outputString}) ft_release_text(rec, text);
    ft_release_format(rec);
}

// Whoever deletes a record, through FTDestroy or directly, frees what it owns.
int16_t record_deleted(PWSObject *record) {
    if (FTRec *rec = ft_rec(record)) free_fields(rec);
    return 0;
}

// Makes the version lookup and the registration one step, so that two threads creating their first
// records do not both register the class.
std::mutex g_registerLock;

}  // namespace

namespace {

// Whether object's class leaves a record room in its instance words and extra bytes.
bool has_room(const PWSObject *object) {
    // The record is laid directly over the object's instance words, so an object with fewer levels
    // would be read and written past its end.
    return !(object->flags & PWS_OBJECT_FLAG_JAVA) && object->vepv->levelCount >= kRecordLevels;
}

}  // namespace

FTRec *ft_rec(PWSObject *record) {
    // The room test has to come before the cast, because reading format is only valid once the
    // object is known to hold a record. A non-NULL result does not mean the record is loaded;
    // loaded() tests that as well.
    if (!record || !has_room(record)) return nullptr;
    auto *rec = reinterpret_cast<FTRec *>(&record->instance[0]);
    // A record always has a format (at first the shared unloaded one): an object of the
    // class made otherwise than by ft_new_record has none, and no record.
    return rec->format ? rec : nullptr;
}

PWSStatus ft_register_class(const char *name, uint32_t version, const PWSProc *procs, int32_t count,
                            PWSListenerProc deleted, uint32_t id) {
    std::lock_guard<std::mutex> hold(g_registerLock);
    uint32_t have = 0;
    // ft_new_record comes through here for every record, so a class already registered at this
    // version or a higher one counts as success and is left alone.
    if (PWSObject_LookupHighestClassVersion(name, &have) == 0 && have >= version) return 0;
    auto *vepv = static_cast<VEPV *>(cp_malloc(PWS_VEPV_SIZE(kRecordLevels)));
    auto *table = static_cast<EPV *>(cp_malloc(PWS_EPV_SIZE(count)));
    if (!vepv || !table) {
        cp_free(vepv);
        cp_free(table);
        return PWS_NO_MEMORY(id);
    }
    // Zeroing leaves the levels that are not filled in below as NULL. kRecordLevels must be above
    // 2 for the table's index to lie inside the block.
    std::memset(vepv, 0, PWS_VEPV_SIZE(kRecordLevels));
    vepv->levelCount = kRecordLevels;
    table->staticProperties = nullptr;
    table->slotCount = count;
    table->version = version;
    std::memcpy(table->procs, procs, sizeof(PWSProc) * static_cast<size_t>(count));
    vepv->tables[2] = table;
    PWSStatus s = PWSObject_RegisterClass(name, version, PWS_VERSION_1_0, PWS_IFACE_GenericInterface,
                                          PWS_VERSION_1_0, 0, vepv);
    // Both blocks serve only to describe the class to the registration call and are freed whether
    // or not it succeeded.
    cp_free(table);
    cp_free(vepv);
    if (s == 0 && deleted) s = PWSObject_RegisterClassDeleteListener(name, version, deleted, 0);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

PWSStatus ft_register_record_class(void) {
    return ft_register_class(FT_CHECKREC_CLASS, PWS_VERSION_1_0, kRecordProcs,
                             static_cast<int32_t>(sizeof kRecordProcs / sizeof kRecordProcs[0]), record_deleted,
                             PWS_FN_FTNewRec);
}

PWSObject *ft_new_record(void) {
    if (ft_register_record_class() != 0) return PWS_PASSED_UP(PWS_FN_FTNewRec, -1), nullptr;
    // The instance words hold the record's first bytes, the extra bytes the rest.
    constexpr int32_t kExtra = static_cast<int32_t>(sizeof(FTRec) - kRecordLevels * sizeof(uintptr_t));
    PWSObject *object = PWSObject_AllocateObject(FT_CHECKREC_CLASS, PWS_VERSION_1_0, PWS_VEPV_SHARED, kExtra);
    if (!object) return PWS_PASSED_UP(PWS_FN_FTNewRec, -1), nullptr;
    if (!has_room(object)) {
        // A class of that name with fewer levels, registered before this one.
        PWSObject_DeleteObject(object);
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_FTNewRec, PWS_MSG_NO_CLASS, "%s", FT_CHECKREC_CLASS);
        return nullptr;
    }
    auto *rec = reinterpret_cast<FTRec *>(&object->instance[0]);  // its bytes zero-filled
    // Setting format is what makes ft_rec accept the object as a record. The zero fill already
    // gives NULL input and output texts, so a record deleted before any use has no texts to
    // release.
    rec->format = ft_unloaded_format();
    // Any state other than 0 means not loaded, so checks are refused until finish_load succeeds.
    rec->state = kInvalid;
    rec->changedFlag = kInvalid;
    rec->inputEmptyFlag = kInvalid;
    rec->userPrefs = FT_ORDER_MDY;
    return object;
}

int16_t ft_destroy(PWSObject *record) {
    if (!ft_rec(record)) return PWS_BAD_ARGS(PWS_FN_FTDestroy), kFailure;
    // The contents are not freed here: deleting the object runs record_deleted, and freeing them
    // in both places would release them twice.
    PWSStatus s = PWSObject_DeleteObject(record);
    return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_FTDestroy, s);
}

int16_t ft_load_text(PWSObject *record, const char *format) {
    return ft_guard<int16_t>(PWS_FN_FTLoad, kFailure, [&]() -> int16_t {
        FTRec *rec = ft_rec(record);
        if (refuse_load(rec, format != nullptr, PWS_FN_FTLoad) != kValid) return kFailure;
        // For "string<tab>mandatory<tab>length=1,5" the first field sets the type and the other
        // two go through apply_field in order. An empty field, as a trailing tab leaves, is
        // refused as an unknown keyword.
        const std::vector<Field> fields = split(format, '\t');
        const int32_t type = type_of(unescaped(fields[0].text));
        if (type < 0) return kFailure;
        rec->format->checkType = type;
        for (size_t i = 1; i < fields.size(); ++i) {
            int16_t r = apply_field(rec, fields[i]);
            if (r != kValid) return r;
        }
        return finish_load(rec, record, PWS_FN_FTLoad);
    });
}

int16_t ft_setup(FTRec *rec, PWSObject *record) {
    switch (rec->format->checkType) {
    case FT_TYPE_VOID:
        return kValid;
    case FT_TYPE_INTEGER:
    case FT_TYPE_STRING:
    case FT_TYPE_DOLLAR:
    case FT_TYPE_FLOAT:
        return ft_setup_numeric(rec);
    case FT_TYPE_DATE:
        return ft_setup_date(rec, record);
    // Takes month, day_of_week, year, time and day_of_month. A word added to kTypeWords would land
    // here, and in the default of ft_check_type, unless it gets a case of its own.
    default:
        return ft_setup_calendar(rec);
    }
}

int16_t ft_check_type(FTRec *rec) {
    switch (rec->format->checkType) {
    // Void needs no setup but is still checked, through the numeric path.
    case FT_TYPE_VOID:
    case FT_TYPE_INTEGER:
    case FT_TYPE_STRING:
    case FT_TYPE_DOLLAR:
    case FT_TYPE_FLOAT:
        return ft_check_numeric(rec);
    case FT_TYPE_DATE:
        return ft_check_date(rec);
    default:
        return ft_check_calendar(rec);
    }
}

int16_t ft_check_value(PWSObject *record, int16_t mode) {
    FTRec *rec = ft_rec(record);
    if (!rec || rec->state != 0 || !rec->inputString) return PWS_BAD_ARGS(PWS_FN_FTCheckValue), kFailure;
    // The output before this check only tells whether this one changed it: it goes
    // once the check is done, whatever its end.
    char *previous = rec->outputString;
    // Clearing the slot keeps the type's check from releasing the old output, which
    // ft_format_and_check would otherwise do before the two can be compared.
    rec->outputString = nullptr;
    const int16_t result = ft_guard<int16_t>(PWS_FN_FTCheckValue, kFailure, [&]() -> int16_t {
        // Only FT_MODE_RUNNING counts as running; any other mode value is checked as final.
        rec->running = mode == FT_MODE_RUNNING;
        rec->inputEmptyFlag = kInvalid;
        int16_t r = ft_check_type(rec);
        rec->changedFlag = cp_strcmp(previous, rec->outputString) == 0 ? kInvalid : kValid;
        // Most outputs are their input as typed: the record keeps one block for both.
        if (rec->outputString && rec->outputString != rec->inputString &&
            std::strcmp(rec->outputString, rec->inputString) == 0) {
            // The new block is released and the slot pointed at the input, so equal pointers now
            // mean one block with two users. Code that frees either text has to allow for this.
            ft_release_text(rec, &rec->outputString);
            rec->outputString = rec->inputString;
        }
        return r;
    });
    // The earlier output may itself have been the input's block, or be in use again as the new
    // output, so it is freed only when neither slot points to it. Standing outside the guard, this
    // also runs when the check fails by an exception.
    if (previous && previous != rec->inputString && previous != rec->outputString) cp_free(previous);
    return result;
}

int16_t ft_shared_checks(FTRec *rec, const char *value, const FTTypeChecks &checks) {
    const uint32_t f = rec->format->checkFlags;
    // These two flags decide the result before the value is looked at, so inputEmptyFlag stays
    // kInvalid even for an empty field.
    if (f & FT_CHECK_FAIL_CHECKS) return kInvalid;
    if (f & FT_CHECK_IGNORE_CHECKS) return kValid;
    const std::string v = value ? value : "";
    if (v.empty() || matches_field_template(rec, v)) {
        rec->inputEmptyFlag = 0;
        if (f & FT_CHECK_OPTIONAL) return kValid;
        if (f & FT_CHECK_MANDATORY) return kIncomplete;
    }
    int16_t r = kValid;
    if (f & FT_CHECK_TEMPLATE) {
        int16_t t = checks.templates ? checks.templates(rec, v, checks.context)
                                     : ft_templates_check(rec, v, (f & FT_CHECK_CASE_INSENSITIVE) != 0);
        // Results are combined by taking the lowest status, so one failing check does not stop the
        // later ones and none of them can raise the result again. This relies on kValid being the
        // highest of the statuses.
        r = std::min<int16_t>(r, std::min<int16_t>(t, kValid));
    }
    if (f & FT_CHECK_LENGTH) r = std::min(r, ft_length_check(v, rec->format->minLength, rec->format->maxLength));
    // A type that supplies no range function ignores the range keyword here, without an error.
    if ((f & FT_CHECK_RANGE) && checks.range) r = std::min(r, checks.range(rec, v, checks.context));
    if (checks.yearCompletion) r = std::min(r, ft_year_complete(v, rec->format->formatFlags));
    return r;
}

// The checks see the formatted text, not what was typed, so length and templates must allow for
// anything the formatting adds. The output is kept only when the result is kValid; an incomplete
// value loses it as well as an invalid one.
int16_t ft_format_and_check(FTRec *rec, int16_t (*format)(FTRec *rec, std::string &out), const FTTypeChecks &checks) {
    ft_release_text(rec, &rec->outputString);
    std::string out;
    int16_t r = format(rec, out);
    if (r != kValid) return r;
    if (!ft_set_text(&rec->outputString, out, PWS_FN_FTCheckValue)) return kFailure;
    r = ft_shared_checks(rec, rec->outputString, checks);
    if (r != kValid) ft_release_text(rec, &rec->outputString);
    return r;
}
