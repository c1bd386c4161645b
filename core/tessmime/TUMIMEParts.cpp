/*
 * TUMIMEParts.cpp - MIME type texts taken apart and built: type, subtype and
 * parameters, validity of tokens and quoted strings, and adding, changing and
 * deleting parameters.
 *
 * Everything works on copies: a caller's text is only ever replaced as a whole
 * through the address it hands in, and only once the new text is complete, so
 * a failure leaves it as it was.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tessmime/TUMIMEText.h"
#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tessmime.h"
#include "tu_string.h"

namespace {


// Characters a quoted value escapes with a backslash.
const char kQuotedEscapes[] = "\\\r\n\"";

// Holds one MIME text between being read and being written again. parse or TUMIMECreateMIME fills
// it, the entry points search or change it, and build checks it and writes a new text, which
// replace_text puts behind the caller's pointer. TUMIMEAddKeyValue and TUMIMEAddMA2MIME go round
// it and append to the text directly. attributes[i] belongs to values[i], so both vectors must
// grow and shrink together. Values are kept without quotes and escapes, which build puts back.
struct Parts {
    std::string type, subtype;
    std::vector<std::string> attributes, values;
};

bool is_token(const std::string &text) { return TUMIMEIntIsValidToken(text.c_str()) == 0; }

// The value of a quoted string or token with its backslash escapes removed.
std::string unescape(const std::string &raw) {
    // TURemoveEscapes works in place on a C string, so it gets a writable copy with its own
    // terminator.
    std::vector<char> buffer(raw.begin(), raw.end());
    buffer.push_back('\0');
    TURemoveEscapes(buffer.data());
    return buffer.data();
}

// Throws std::bad_alloc when the escaped copy cannot be made; the callers' try blocks turn that
// into a report and a failure return.
std::string quoted(const char *value) {
    char *escaped = TUAddEscapes(value ? value : "", kQuotedEscapes);
    if (!escaped) throw std::bad_alloc();
    std::string out = std::string("\"") + escaped + "\"";
    cp_free(escaped);
    return out;
}

// Take mime apart; 0, or the number of the message that says what is wrong.
uint32_t parse(const char *mime, bool withParameters, Parts &out) {
    std::string text = tumime::trim(mime);
    size_t slash = text.find('/');
    if (slash == std::string::npos) return PWS_MSG_NOT_MIME;
    // The type is taken as it stands: build tests it before writing, and TUMIMEIsValidMIME holds
    // it against its own list.
    out.type = text.substr(0, slash);
    // Without a ';' pos is npos: the subtype then runs to the end of the text and the parameter
    // loop is never entered.
    size_t pos = text.find(';', slash + 1);
    out.subtype = text.substr(slash + 1, pos == std::string::npos ? std::string::npos : pos - slash - 1);
    if (!is_token(out.subtype)) return PWS_MSG_BAD_MIME_SUBTYPE;
    if (!withParameters) return 0;
    // Each round starts with pos on a ';' and leaves it on the next one or at npos. In
    // "text/plain; a=1; b=2" pos goes from 10 to the attribute at 12, the value at 14 and the next
    // ';' at 15. A closing ';' with nothing behind it fails for want of an '='.
    while (pos != std::string::npos) {
        ++pos;  // past the ';'
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
        // The search can run past a ';', as in "a; b=1", but the attribute is then "a; b", which
        // is no token and is refused.
        size_t equals = text.find('=', pos);
        if (equals == std::string::npos) return PWS_MSG_BAD_MIME_PARAMETER;
        std::string attribute = text.substr(pos, equals - pos);
        if (!is_token(attribute)) return PWS_MSG_BAD_MIME_ATTRIBUTE;
        pos = equals + 1;
        std::string raw;
        if (pos < text.size() && text[pos] == '"') {
            // i stops on the closing quote. A backslash takes the next character with it, so an
            // escaped quote does not end the value, and a text that ends before the closing quote
            // is refused.
            size_t i = pos + 1;
            for (;; ++i) {
                if (i >= text.size()) return PWS_MSG_BAD_MIME_QUOTED;
                if (text[i] == '\\') {
                    if (++i >= text.size()) return PWS_MSG_BAD_MIME_QUOTED;
                } else if (text[i] == '"') {
                    break;
                }
            }
            raw = text.substr(pos + 1, i - pos - 1);
            pos = i + 1;
            // Only a ';' or the end may follow the closing quote; even a blank in front of the ';'
            // is refused.
            if (pos < text.size() && text[pos] != ';') return PWS_MSG_BAD_MIME_PARAMETER;
            if (pos >= text.size()) pos = std::string::npos;
        } else {
            size_t semi = text.find(';', pos);
            raw = text.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
            // An unquoted value must be a token, so an empty one fails here, while a quoted value
            // may be empty.
            if (!is_token(raw)) return PWS_MSG_BAD_MIME_VALUE;
            pos = semi;
        }
        out.attributes.push_back(attribute);
        out.values.push_back(unescape(raw));
    }
    return 0;
}

// "type/subtype; a=\"v\"..." from parts; 0 or the message of what is wrong.
uint32_t build(const Parts &parts, std::string &text) {
    // The result is appended to text, which lets TUMIMECreateMIME write behind a text already
    // there. After a failure text may be half written, so callers must drop it.
    if (!is_token(parts.type)) return PWS_MSG_BAD_MIME_TYPE;
    if (!is_token(parts.subtype)) return PWS_MSG_BAD_MIME_SUBTYPE;
    text += parts.type + "/" + parts.subtype;
    for (size_t i = 0; i < parts.attributes.size(); ++i) {
        if (!is_token(parts.attributes[i])) return PWS_MSG_BAD_MIME_ATTRIBUTE;
        // Values are written quoted even if they were read as tokens: a=1 comes back as a="1".
        text += "; " + parts.attributes[i] + "=" + quoted(parts.values[i].c_str());
    }
    return 0;
}

// Replace *mime by text; false (108) when the copy cannot be made, *mime left as it was.
bool replace_text(char **mime, const std::string &text, uint32_t location) {
    char *made = cp_strdup(text.c_str());
    if (!made) {
        PWS_REPORT(TE_ERROR, errno, location, TE_MSG_OUT_OF_MEMORY);
        return false;
    }
    // The old block is released here, so it must be one cp_free can take, and pointers into the
    // old text are dead after a success.
    cp_free(*mime);
    *mime = made;
    return true;
}

// Rebuild *mime from parts after a change; -1 (118) leaves it as it was.
int16_t rebuild(char **mime, const Parts &parts, uint32_t location) {
    std::string text;
    uint32_t wrong = 0;
    try {
        wrong = build(parts, text);
    } catch (const std::bad_alloc &) {
        wrong = TE_MSG_OUT_OF_MEMORY;
    }
    // The particular reason is not passed on: a bad token and a lack of memory are both reported
    // as TE_MSG_CALL_FAILED.
    if (wrong) {
        PWS_REPORT(TE_ERRORINFO, 0, location, TE_MSG_CALL_FAILED);
        return -1;
    }
    return replace_text(mime, text, location) ? 0 : -1;
}

// The parts of *mime before a parameter is changed; false after a report (107, or 1620 with
// severity).
bool parts_to_change(char **mime, const char *attribute, Parts &parts, int32_t severity, uint32_t location) {
    if (!mime || !*mime || !attribute) {
        PWS_REPORT(TE_ERROR, 0, location, TE_MSG_INVALID_PARAMETERS);
        return false;
    }
    // Whatever parse found wrong is reported as PWS_MSG_NOT_MIME. parts may be partly filled by
    // then, so a caller must stop on false.
    if (parse(*mime, true, parts)) {
        PWS_REPORTF(severity, 0, location, PWS_MSG_NOT_MIME, "%s", *mime);
        return false;
    }
    return true;
}

}  // namespace

// Returns 0 for a token and -1 for a null or empty text or one with a character below 0x20 or in
// the listed set. Bytes are read as unsigned, so those from 0x80 up are not taken for negative
// numbers and pass.
int16_t TUMIMEIntIsValidToken(const char *text) {
    if (!text || !*text) return -1;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
        if (*p < 0x20 || std::strchr(" \"()<>@,;:\\/[]?=", *p)) return -1;
    return 0;
}

// Releases what TUMIMEBreakIntoParts returned. A null argument leaves that part out, but a count
// above 0 needs both arrays: without them nothing is freed, not even the type and subtype.
void TUMIMECleanUpParts(char **type, char **subtype, char ***attributes, char ***values, int16_t *count) {
    int16_t n = count ? *count : 0;
    if (n > 0 && (!attributes || !values)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMIMECleanUpParts, TE_MSG_INVALID_PARAMETERS);
        return;
    }
    if (type) {
        cp_free(*type);
        *type = nullptr;
    }
    if (subtype) {
        cp_free(*subtype);
        *subtype = nullptr;
    }
    if (attributes) cp_freelist(attributes, n);
    if (values) cp_freelist(values, n);
    if (count) *count = 0;
}

// attributes, values and count are given together or not at all. Without them the parameters go
// unchecked: "text/plain; junk" then succeeds, but fails when they are asked for. On success the
// caller owns the texts and arrays; with no parameters both arrays stay null and the count 0.
int16_t TUMIMEBreakIntoParts(const char *mime, char **type, char **subtype, char ***attributes, char ***values,
                             int16_t *count) {
    bool some = attributes || values || count;
    bool all = attributes && values && count;
    if (!mime || !type || !subtype || (some && !all)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMIMEBreakIntoParts, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *type = *subtype = nullptr;
    if (all) {
        *attributes = *values = nullptr;
        *count = 0;
    }
    Parts parts;
    if (uint32_t wrong = parse(mime, all, parts)) {
        PWS_REPORTF(TE_WARNING, 0, PWS_FN_TUMIMEBreakIntoParts, wrong, "%s", mime);
        return -1;
    }
    size_t n = parts.attributes.size();
    // The count is returned in 16 bits, so more than 32767 parameters cannot be reported.
    if (all && n > INT16_MAX) {
        PWS_REPORTF(TE_WARNING, 0, PWS_FN_TUMIMEBreakIntoParts, PWS_MSG_BAD_MIME_PARAMETER, "%s", mime);
        return -1;
    }
    *type = cp_strdup(parts.type.c_str());
    *subtype = cp_strdup(parts.subtype.c_str());
    bool ok = *type && *subtype;
    if (ok && all && n > 0) {
        *attributes = static_cast<char **>(cp_malloc(n * sizeof(char *)));
        *values = static_cast<char **>(cp_malloc(n * sizeof(char *)));
        ok = *attributes && *values;
        // *count is raised before the two copies are tested, so that a row with only one copy made
        // is still covered by the clean-up.
        for (size_t i = 0; ok && i < n; ++i) {
            (*attributes)[i] = cp_strdup(parts.attributes[i].c_str());
            (*values)[i] = cp_strdup(parts.values[i].c_str());
            *count = static_cast<int16_t>(i + 1);
            ok = (*attributes)[i] && (*values)[i];
        }
    }
    if (!ok) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUMIMEBreakIntoParts, TE_MSG_OUT_OF_MEMORY);
        // With an array missing the loop never ran, so there are no attribute or value texts to
        // free, only the one array that may have been made.
        if (all && (!*attributes || !*values)) {
            cp_free(*attributes);
            cp_free(*values);
            *attributes = *values = nullptr;
            *count = 0;
        }
        TUMIMECleanUpParts(type, subtype, all ? attributes : nullptr, all ? values : nullptr, all ? count : nullptr);
        return -1;
    }
    return 0;
}

// Returns a copy the caller must free, or null. A missing attribute gives null without a report, a
// failure gives null with one. The name is compared with its case, and the first of equal names
// wins. The whole text must parse: asking "text/plain; a=1; b" for a fails because of b.
char *TUMIMEGetParam(const char *mime, const char *attribute) {
    if (!mime || !attribute) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMIMEGetParam, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    Parts parts;
    if (parse(mime, true, parts)) {
        PWS_REPORTF(TE_WARNING, 0, PWS_FN_TUMIMEGetParam, PWS_MSG_NOT_MIME, "%s", mime);
        return nullptr;
    }
    for (size_t i = 0; i < parts.attributes.size(); ++i)
        if (parts.attributes[i] == attribute) {
            char *value = cp_strdup(parts.values[i].c_str());
            if (!value) PWS_REPORT(TE_ERROR, errno, PWS_FN_TUMIMEGetParam, TE_MSG_OUT_OF_MEMORY);
            return value;
        }
    return nullptr;
}

// *out is read on entry: it must be null for a fresh text, or hold a text that the new one is
// appended to. Pairs with a null attribute or value are left out.
int16_t TUMIMECreateMIME(char **out, const char *type, const char *subtype, char **attributes, char **values,
                         int16_t count) {
    if (!out || !type || !subtype || (count > 0 && (!attributes || !values))) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMIMECreateMIME, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    Parts parts;
    parts.type = type;
    parts.subtype = subtype;
    for (int16_t i = 0; i < count; ++i)
        if (attributes[i] && values[i]) {
            parts.attributes.push_back(attributes[i]);
            parts.values.push_back(values[i]);
        }
    std::string text = *out ? *out : "";
    uint32_t wrong = 0;
    try {
        wrong = build(parts, text);
    } catch (const std::bad_alloc &) {
        wrong = TE_MSG_OUT_OF_MEMORY;
    }
    // replace_text reports its own failure, so only a reason found in wrong is reported here.
    // Either way *out is freed and set to null, unlike in the functions that change a parameter.
    if (wrong || !replace_text(out, text, PWS_FN_TUMIMECreateMIME)) {
        if (wrong) PWS_REPORT(TE_ERROR, wrong == TE_MSG_OUT_OF_MEMORY ? ENOMEM : 0, PWS_FN_TUMIMECreateMIME, wrong);
        cp_free(*out);
        *out = nullptr;
        return -1;
    }
    return 0;
}

// Appends without parsing *mime or looking for the attribute. A name already there is thus added a
// second time, and TUMIMEGetParam keeps finding the first. With a and x"y, "text/plain" becomes
// text/plain; a="x\"y".
int16_t TUMIMEAddKeyValue(char **mime, const char *attribute, const char *value) {
    if (!mime || !*mime || !attribute) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMIMEAddKeyValue, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    if (!is_token(attribute)) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_TUMIMEAddKeyValue, PWS_MSG_BAD_MIME_ATTRIBUTE, "%s", attribute);
        return -1;
    }
    try {
        return replace_text(mime, std::string(*mime) + "; " + attribute + "=" + quoted(value), PWS_FN_TUMIMEAddKeyValue)
                   ? 0
                   : -1;
    } catch (const std::bad_alloc &) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_TUMIMEAddKeyValue, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
}

// Removes the first parameter of that name. If there is none, the text is still rebuilt and 0
// returned. Deleting a from "text/plain;a=1;b=2" leaves text/plain; b="2".
int16_t TUMIMEDeleteKeyValue(char **mime, const char *attribute) {
    Parts parts;
    if (!parts_to_change(mime, attribute, parts, TE_WARNING, PWS_FN_TUMIMEDeleteKeyValue)) return -1;
    for (size_t i = 0; i < parts.attributes.size(); ++i)
        if (parts.attributes[i] == attribute) {
            // Both vectors lose the same index, or later values would move to the wrong
            // attributes.
            parts.attributes.erase(parts.attributes.begin() + static_cast<long>(i));
            parts.values.erase(parts.values.begin() + static_cast<long>(i));
            break;
        }
    return rebuild(mime, parts, PWS_FN_TUMIMEDeleteKeyValue);
}

// Changes the first parameter of that name or adds a new one at the end. The new name is not
// tested here; build refuses one that is no token, and *mime then stays.
int16_t TUMIMEUpdateKeyValue(char **mime, const char *attribute, const char *value) {
    Parts parts;
    if (!parts_to_change(mime, attribute, parts, TE_ERROR, PWS_FN_TUMIMEUpdateKeyValue)) return -1;
    bool replaced = false;
    for (size_t i = 0; i < parts.attributes.size() && !replaced; ++i)
        if (parts.attributes[i] == attribute) {
            parts.values[i] = value ? value : "";
            replaced = true;
        }
    if (!replaced) {
        parts.attributes.push_back(attribute);
        parts.values.push_back(value ? value : "");
    }
    return rebuild(mime, parts, PWS_FN_TUMIMEUpdateKeyValue);
}

// Appends two parameters without parsing *mime or looking for earlier ones. Null names count as
// empty, but the '.' and '@' are still written: mail, host and R give service="mail.host@R".
int16_t TUMIMEAddMA2MIME(char **mime, const char *service, const char *instance, const char *realm) {
    if (!mime || !*mime) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMIMEAddMA2MIME, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // Each part is escaped: a '"' in a name must not end the quoted string early.
    try {
        std::string names = std::string(service ? service : "") + "." + (instance ? instance : "") + "@" +
                            (realm ? realm : "");
        std::string text = std::string(*mime) + "; security=\"KERBEROSV4 MA\"; service=" + quoted(names.c_str());
        return replace_text(mime, text, PWS_FN_TUMIMEAddMA2MIME) ? 0 : -1;
    } catch (const std::bad_alloc &) {
        PWS_REPORT(TE_ERROR, ENOMEM, PWS_FN_TUMIMEAddMA2MIME, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
}

// The return value only says whether the arguments could be used; the verdict is in *answer, 0 for
// valid and -1 for not. A text that does not parse is an ordinary answer and is not reported.
int16_t TUMIMEIsValidMIME(const char *mime, int16_t *answer) {
    if (!mime || !answer) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMIMEIsValidMIME, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *answer = -1;
    Parts parts;
    if (parse(mime, true, parts)) return 0;
    static const char *const kTypes[] = {"application", "audio", "image", "message", "multipart", "text", "video"};
    bool known = false;
    for (const char *t : kTypes) known = known || cp_stricmp(parts.type.c_str(), t) == 0;
    // Other types need "x-" and at least one more character, with a token after the prefix:
    // "x-foo" passes, "x-" does not.
    if (!known && parts.type.size() >= 3 && (parts.type[0] == 'x' || parts.type[0] == 'X') && parts.type[1] == '-')
        known = is_token(parts.type.substr(2));
    if (known) *answer = 0;
    return 0;
}
