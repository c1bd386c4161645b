/*
 * TUMIMETypes.cpp - the gopher type table, the built-in suffix table, a
 * caller's own suffix list, the mapping between gopher characters and MIME
 * types, and the classification of a file by suffix, folder or first bytes.
 *
 * The tables are constant; a user list is owned by its caller and used by one
 * thread at a time.  Classification never fails: what cannot be classified is
 * the "bad" type.
 */
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tessmime/TUMIMEText.h"
#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tessmime.h"
#include "tu_file.h"
#include "tu_stream.h"

namespace {

// Finds the type that belongs to a file, suffix, gopher character or MIME text, using constant
// tables and a list the caller owns. Files go through classify, which tries the suffix before it
// looks at the file itself. TUMIMEAddSuffix fills the caller's list from configuration lines;
// TUMIMEDeleteSuffix and TUMIMEDestroySuffixList take rows out, and all three keep the list and
// its count in step. The const texts handed back are not copies: they are constants here or belong
// to a row of the caller's list, and then last only until that row is freed.
struct GopherRow {
    char type;
    const char *abbrev;
    const char *name;
    const char *mime;
};

// Searched from the top, so the first of equal rows wins: ';' stands for "video/mpeg" although the
// next row has it too. The rows for '0', '1', '3', '9' and '^' are used without a null test and
// must stay.
const GopherRow kGopher[] = {
    {'1', "DIR ", "Directory", "application/zyr_directory"},
    {'^', "??  ", "Unknown File", "application/zyr_unknown"},
    {'0', "TEXT", "Text File", "text/plain"},
    {'I', "IMAG", "Image File", "application/zyr_genericimage"},
    {'g', "IMG2", "Image File 2", "application/zyr_genericimage"},
    {'7', "INDX", "Index", "application/zyr_index"},
    {'s', "AUD ", "Sound File", "audio/basic"},
    {'9', "BIN ", "Binary File", "application/zyr_bin"},
    {'S', "SCOM", "Shell Command", "application/zyr_shellcommand"},
    {'D', "DCOM", "Data Command", "application/zyr_datacommand"},
    {'f', "FORM", "Zyr Form", "application/zyr_form"},
    {'3', "??  ", "Bad File", "application/zyr_bad"},
    {'8', "TNET", "Telnet Session", "application/zyr_telnet"},
    {'T', "3270", "TN3270 Session", "application/zyr_tn3270"},
    {'2', "CSO ", "CSO Search", "application/zyr_unknown"},
    {';', "MPEG", "MPEG Video File", "video/mpeg"},
    {';', "MOOV", "Quicktime Video File", "video/quicktime"},
};

// A built-in suffix, in lower case. Its type may be one kGopher lacks: '~' has no row there, so
// gopher_row returns null for it.
struct SuffixRow {
    const char *suffix;
    const char *mime;
    char type;
};

// Sorted by suffix in byte order: searched by halves.
const SuffixRow kSuffixes[] = {
    {"a", "application/zyr_bin", '9'},       {"arc", "application/zyr_bin", '9'},
    {"au", "audio/basic", 's'},              {"bat", "text/plain", '0'},
    {"bin", "application/zyr_bin", '9'},     {"bmp", "application/zyr_genericimage", 'I'},
    {"c", "text/plain", '0'},                {"com", "application/zyr_bin", '9'},
    {"cpp", "text/plain", '0'},              {"dll", "application/zyr_bin", '9'},
    {"doc", "application/MSWord", '~'},      {"exe", "application/zyr_bin", '9'},
    {"form", "application/zyr_form", 'f'},   {"frm", "application/zyr_form", 'f'},
    {"gif", "image/gif", 'I'},               {"htm", "text/html", '0'},
    {"html", "text/html", '0'},              {"idx", "application/zyr_index", '7'},
    {"jpeg", "image/jpeg", 'I'},             {"jpg", "image/jpeg", 'I'},
    {"moov", "video/quicktime", ';'},        {"mov", "video/quicktime", ';'},
    {"mpeg", "video/mpeg", ';'},             {"mpg", "video/mpeg", ';'},
    {"o", "application/zyr_bin", '9'},       {"obj", "application/zyr_bin", '9'},
    {"pas", "text/plain", '0'},              {"pdf", "application/pdf", '9'},
    {"png", "image/png", 'I'},               {"ras", "image/rast", 'I'},
    {"rast", "image/rast", 'I'},             {"rtf", "application/rtf", '~'},
    {"snd", "audio/basic", 's'},             {"tif", "image/tiff", 'I'},
    {"tiff", "image/tiff", 'I'},             {"txt", "text/plain", '0'},
    {"wav", "audio/wav", 's'},               {"wp", "application/wordperfect", '~'},
    {"wri", "application/zyr_bin", '~'},     {"xfd", "application/x-xfdl", 'f'},
    {"xfdl", "application/x-xfdl", 'f'},     {"zip", "application/zyr_bin", '9'},
};
const size_t kSuffixCount = sizeof kSuffixes / sizeof kSuffixes[0];

// The answer for what cannot be classified or found; TUMIMEAddSuffix also uses it to mean that no
// gopher type was given.
const char kBadType = '3';
const char kUnknownType = '^';
const char *const kBadMime = "application/zyr_bad";

const GopherRow *gopher_row(char type) {
    for (const auto &row : kGopher)
        if (row.type == type) return &row;
    return nullptr;
}

// Halves the range from low up to but not including high. With 42 rows "gif" is compared with rows
// 21, 10, 16, 13, 15 and found at 14. Case counts, so callers pass lower case; a row out of order
// could be missed.
const SuffixRow *builtin_row(const char *suffix) {
    size_t low = 0, high = kSuffixCount;
    while (low < high) {
        size_t mid = (low + high) / 2;
        int c = std::strcmp(suffix, kSuffixes[mid].suffix);
        if (c == 0) return &kSuffixes[mid];
        if (c < 0)
            high = mid;
        else
            low = mid + 1;
    }
    return nullptr;
}

// classify uses this row without a null test, so "wp" must stay in the table.
const SuffixRow *builtin_wordperfect() { return builtin_row("wp"); }

// The length of the part of a caller's suffix text that is compared: up to its first
// tab, '=' or blank.
size_t suffix_key_length(const char *suffix) { return std::strcspn(suffix, "\t= "); }

// A user list that claims rows but has no array is refused.
bool list_ok(const TUMIMESuffixEntry *list, int16_t count) { return !(count > 0 && !list); }

// Compared in place, ignoring case: these lookups allocate nothing, so they cannot fail.
int16_t find_user_row(const char *suffix, const TUMIMESuffixEntry *list, int16_t count) {
    // suffix may have more text behind it: "TXT=0" has a key of 3 characters and finds the row
    // "txt". Equal lengths are required, so "tx" does not find it.
    const size_t n = suffix_key_length(suffix);
    for (int16_t i = 0; i < count; ++i) {
        const char *own = list[i].suffix ? list[i].suffix : "";
        if (std::strlen(own) == n && cp_strnicmp(own, suffix, static_cast<int32_t>(n)) == 0) return i;
    }
    return -1;
}

// Differs from -1 so that TUMIMEFindSuffixMIMEType can tell bad arguments from a suffix that is
// not listed.
const int16_t kRefused = -2;

// The user row for suffix, -1 when none; kRefused (107 under location) for bad arguments.
int16_t checked_find(const char *suffix, const TUMIMESuffixEntry *list, int16_t count, uint32_t location) {
    if (!suffix || !list_ok(list, count)) {
        PWS_REPORT(TE_ERROR, 0, location, TE_MSG_INVALID_PARAMETERS);
        return kRefused;
    }
    return find_user_row(suffix, list, count);
}

// mime is borrowed from a table or from the caller's list and must not be freed.
struct Classified {
    const char *mime;
    char type;
};

Classified classify(const char *path, const TUMIMESuffixEntry *list, int16_t count, uint32_t location) {
    const Classified bad{kBadMime, kBadType};
    if (!path || !list_ok(list, count)) {
        PWS_REPORT(TE_ERROR, 0, location, TE_MSG_INVALID_PARAMETERS);
        return bad;
    }
    struct stat info;
    // The path must exist even where the suffix alone would decide; a path that cannot be examined
    // gives the bad type without a report.
    if (TUStat(path, &info) != 0) return bad;
    // The suffix belongs to the last part of the path: "forms.d/file" has none.
    const char *name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    // The last dot counts: "a.tar.zip" has the suffix "zip".
    if (const char *dot = std::strrchr(name, '.')) {
        const char *suffix = dot + 1;
        // The caller's rows come first and so override the built-in ones. They are compared with
        // their case: "A.TXT" misses a row "txt" here, but its lower-case copy below finds the
        // built-in one.
        for (int16_t i = 0; i < count; ++i)
            if (list[i].suffix && std::strcmp(list[i].suffix, suffix) == 0) return {list[i].mimeType, list[i].gopherType};
        // The built-in suffixes are short: a longer one is none of them.
        char lower[32];
        const size_t n = std::strlen(suffix);
        if (n < sizeof lower) {
            // The loop runs through n to copy the terminator as well; n is at most 31 here, so it
            // fits.
            for (size_t i = 0; i <= n; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(suffix[i])));
            if (const SuffixRow *row = builtin_row(lower)) return {row->mime, row->type};
        }
    }
    // Tested after the suffixes, so a directory named "notes.txt" is classified as text.
    if (S_ISDIR(info.st_mode)) return {gopher_row('1')->mime, '1'};
    FILE *file = TUFopen(path, "rb");
    if (!file) {
        PWS_REPORTF(TE_ERROR, errno, location, PWS_MSG_OPEN_FAILED, "%s", path);
        return bad;
    }
    unsigned char head[16];
    size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // This must come before the loop below, where the leading 0xFF alone would make the file
    // binary. got is tested first because a short file leaves the rest of head unset.
    if (got >= 4 && head[0] == 0xFF && head[1] == 'W' && head[2] == 'P' && head[3] == 'C') {
        const SuffixRow *wp = builtin_wordperfect();
        return {wp->mime, wp->type};
    }
    // One byte of 0x80 or more among those read makes the file binary. An empty file has none and
    // counts as text.
    for (size_t i = 0; i < got; ++i)
        if (head[i] >= 0x80) return {gopher_row('9')->mime, '9'};
    return {gopher_row('0')->mime, '0'};
}

// Frees the texts but not the row, which is part of the list's array. The nulls keep a row left in
// place from pointing at freed memory.
void free_row(TUMIMESuffixEntry &row) {
    cp_free(row.suffix);
    cp_free(row.mimeType);
    row.suffix = nullptr;
    row.mimeType = nullptr;
}

// Unlike is_separator this also holds for line ends and the terminator, so a field scan stops
// there and the separator skip after it cannot run into the next line.
bool is_field_end(char c) { return c == '\0' || c == '\t' || c == '=' || c == ' ' || c == '\r' || c == '\n'; }

bool is_separator(char c) { return c == '\t' || c == '=' || c == ' '; }

}  // namespace

// The caller owns the returned copy; null means it could not be made.
char *TUMIMEGetLibVersion(void) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "tesselMIME library v%lu", 35ul);
    char *text = cp_strdup(buffer);
    if (!text) PWS_REPORT(TE_ERROR, errno, PWS_FN_TUMIMEGetLibVersion, TE_MSG_OUT_OF_MEMORY);
    return text;
}

// dest needs room for 5 bytes: every abbreviation is padded to 4 characters. An unknown type gives
// the text of the '3' row.
void TUMIMEGetGopherTypeAbbrev(char *dest, char type) {
    if (!dest) return;
    const GopherRow *row = gopher_row(type);
    std::strcpy(dest, (row ? row : gopher_row(kBadType))->abbrev);
}

// dest needs at least 21 bytes, for "Quicktime Video File" and its terminator.
void TUMIMEGetGopherTypeName(char *dest, char type) {
    if (!dest) return;
    const GopherRow *row = gopher_row(type);
    std::strcpy(dest, (row ? row : gopher_row(kBadType))->name);
}

char TUMIMEGetGopherTypeByName(const char *name) {
    if (name)
        for (const auto &row : kGopher)
            if (std::strcmp(row.name, name) == 0) return row.type;
    return kBadType;
}

char TUMIMEGetGopherTypeByAbbrev(const char *abbrev) {
    if (abbrev)
        for (const auto &row : kGopher)
            if (std::strcmp(row.abbrev, abbrev) == 0) return row.type;
    return kBadType;
}

// Each call examines the path anew, so asking for the MIME type and then the gopher type can open
// the file twice.
const char *TUMIMEFindMIMEType(const char *path, const TUMIMESuffixEntry *list, int16_t count) {
    return classify(path, list, count, PWS_FN_TUMIMEFindMIMEType).mime;
}

char TUMIMEFindGopherType(const char *path, const TUMIMESuffixEntry *list, int16_t count) {
    return classify(path, list, count, PWS_FN_TUMIMEFindGopherType).type;
}

// Looks for a suffix of exactly three characters, the caller's rows first: "image/jpeg" skips
// "jpeg" and gives "jpg". A type that has only longer or shorter suffixes ends at "bin".
const char *TUMIMEFindMIMETypeSuffix(const char *mimeType, const TUMIMESuffixEntry *list, int16_t count) {
    if (!mimeType) return "bin";
    if (list)
        for (int16_t i = 0; i < count; ++i)
            if (cp_strcmp(list[i].mimeType, mimeType) == 0 && cp_strlen(list[i].suffix) == 3) return list[i].suffix;
    // These two types bypass the table because its first three-letter rows for them are "bat" and
    // "arc", not "txt" and "bin".
    if (std::strcmp(mimeType, "text/plain") == 0) return "txt";
    if (std::strcmp(mimeType, "application/zyr_bin") != 0)
        for (const auto &row : kSuffixes)
            if (std::strcmp(row.mime, mimeType) == 0 && std::strlen(row.suffix) == 3) return row.suffix;
    return "bin";
}

// Searches the caller's list only: "gif" is not found in an empty list although it is built in.
// Null means bad arguments, the bad type means no such row.
const char *TUMIMEFindSuffixMIMEType(const char *suffix, const TUMIMESuffixEntry *list, int16_t count) {
    int16_t at = checked_find(suffix, list, count, PWS_FN_TUMIMEFindSuffixMIMEType);
    if (at == kRefused) return nullptr;
    return at < 0 ? kBadMime : list[at].mimeType;
}

char TUMIMEFindSuffixGopherType(const char *suffix, const TUMIMESuffixEntry *list, int16_t count) {
    int16_t at = checked_find(suffix, list, count, PWS_FN_TUMIMEFindSuffixGopherType);
    return at < 0 ? kBadType : list[at].gopherType;
}

// The position holds only until the list changes: adding or deleting a suffix can move rows.
int16_t TUMIMEFindSuffixPos(const char *suffix, const TUMIMESuffixEntry *list, int16_t count) {
    int16_t at = checked_find(suffix, list, count, PWS_FN_TUMIMEFindSuffixPos);
    return at < 0 ? -1 : at;
}

// Afterwards the list is null and the count 0, a state from which TUMIMEAddSuffix can start again.
void TUMIMEDestroySuffixList(TUMIMESuffixEntry **list, int16_t *count) {
    if (!list || !count) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMIMEDestroySuffixList, TE_MSG_INVALID_PARAMETERS);
        return;
    }
    if (!*list) return;
    for (int16_t i = 0; i < *count; ++i) free_row((*list)[i]);
    cp_free(*list);
    *list = nullptr;
    *count = 0;
}

// Returns 1 when a row was removed and 0 otherwise, bad arguments included.
int16_t TUMIMEDeleteSuffix(const char *suffix, TUMIMESuffixEntry **list, int16_t *count) {
    if (!list || !count) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMIMEDeleteSuffix, TE_MSG_INVALID_PARAMETERS);
        return 0;
    }
    int16_t at = TUMIMEFindSuffixPos(suffix, *list, *count);
    if (at < 0) return 0;
    // The last row goes with the whole list, so the block is never resized to 0 bytes below.
    if (*count == 1) {
        TUMIMEDestroySuffixList(list, count);
        return 1;
    }
    free_row((*list)[at]);
    // Closes the gap: with 5 rows and at = 1, the 3 rows behind it move down by one.
    std::memmove(*list + at, *list + at + 1, sizeof(TUMIMESuffixEntry) * static_cast<size_t>(*count - at - 1));
    --*count;
    // Shrinking cannot lose the rows: when the smaller block is refused the larger one stays.
    void *smaller = cp_realloc(*list, sizeof(TUMIMESuffixEntry) * static_cast<size_t>(*count), 0);
    if (smaller) *list = static_cast<TUMIMESuffixEntry *>(smaller);
    return 1;
}

// The gopher table comes first, so a caller's row counts only for a type that table lacks. '~' is
// such a type: with no row of the caller's it gives the MIME type of the first '~' row in
// kSuffixes, "doc".
const char *TUMIMEConvertGopher2MIME(char type, const TUMIMESuffixEntry *list, int16_t count) {
    if (const GopherRow *row = gopher_row(type)) return row->mime;
    if (list)
        for (int16_t i = 0; i < count; ++i)
            if (list[i].gopherType == type) return list[i].mimeType;
    for (const auto &row : kSuffixes)
        if (row.type == type) return row.mime;
    return gopher_row(kUnknownType)->mime;
}

// The caller's rows come first here, so they can override the tables. For "text/plain; a=1" n is
// 10 and only "text/plain" is compared, with its case; a blank before the ';' would count as part
// of the type.
char TUMIMEConvertMIME2Gopher(const char *mimeType, const TUMIMESuffixEntry *list, int16_t count) {
    if (!mimeType) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMIMEConvertMIME2Gopher, TE_MSG_INVALID_PARAMETERS);
        return kBadType;
    }
    // The type before any parameters, compared in place: the caller's text is never cut.
    const size_t n = std::strcspn(mimeType, ";");
    auto same = [&](const char *known) {
        return known && std::strlen(known) == n && std::strncmp(known, mimeType, n) == 0;
    };
    if (list)
        for (int16_t i = 0; i < count; ++i)
            if (same(list[i].mimeType ? list[i].mimeType : "")) return list[i].gopherType;
    for (const auto &row : kSuffixes)
        if (same(row.mime)) return row.type;
    for (const auto &row : kGopher)
        if (same(row.mime)) return row.type;
    return kUnknownType;
}

// Takes lines such as "txt 0 text/plain", "txt 0" or "txt text/plain". A middle field of one
// character is a gopher type, a longer one the MIME type; what is left out comes from the suffix's
// existing row or the conversion functions. A line for a listed suffix replaces its row.
int16_t TUMIMEAddSuffix(const char *line, TUMIMESuffixEntry **list, int16_t *count) PWS_ENTRY_TRY {
    if (!line || !list || !count || !list_ok(*list, *count)) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUMIMEAddSuffix, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    // suffix, separator run, type, separator run, MIME type to the end of the line.
    const char *p = line;
    const char *start = p;
    while (!is_field_end(*p)) ++p;
    std::string suffix(start, static_cast<size_t>(p - start));
    while (is_separator(*p)) ++p;
    start = p;
    while (!is_field_end(*p)) ++p;
    std::string type(start, static_cast<size_t>(p - start));
    while (is_separator(*p)) ++p;
    // The last field may contain blanks and '=', since only a tab or the line's end stops it.
    std::string mime(p, std::strcspn(p, "\r\n\t"));
    if (suffix.empty() || type.empty() || (!mime.empty() && mime.size() < 3)) return PWS_REPORTF(TE_ERROR, 0, PWS_FN_TUMIMEAddSuffix, PWS_MSG_BAD_MIME_CONFIG_LINE, "%s", line);

    bool twoFields = mime.empty();
    char gopher = kBadType;
    if (type.size() > 1)
        mime = type;
    else
        gopher = type[0];

    // Work out the whole new row before the old one is touched, so a refused line loses nothing.
    int16_t old = find_user_row(suffix.c_str(), *list, *count);
    char oldGopher = old >= 0 ? (*list)[old].gopherType : kBadType;
    // Reached for a line such as "txt 0" when txt is listed: the gopher type changes and the MIME
    // type stays.
    if (old >= 0 && mime.empty() && (*list)[old].mimeType) mime = (*list)[old].mimeType;
    bool gopherFromOld = old >= 0 && gopher == kBadType;
    // A new "txt 0" gets "text/plain" from its gopher type, and a new "txt text/plain" gets '0'
    // from its MIME type. An unknown MIME type gives '^' and is accepted; one that leads to '3' is
    // refused.
    if (twoFields) {
        if (gopher != kBadType && old < 0)
            mime = TUMIMEConvertGopher2MIME(gopher, *list, *count);
        else if (gopher == kBadType && !gopherFromOld) {
            if (mime.empty()) return PWS_REPORTF(TE_ERROR, 0, PWS_FN_TUMIMEAddSuffix, PWS_MSG_BAD_MIME_CONFIG_LINE, "%s", line);
            gopher = TUMIMEConvertMIME2Gopher(mime.c_str(), *list, *count);
            if (gopher == kBadType) return PWS_REPORTF(TE_ERROR, 0, PWS_FN_TUMIMEAddSuffix, PWS_MSG_BAD_MIME_CONFIG_LINE, "%s", line);
        }
    }
    mime = tumime::trim(mime);
    if (mime.empty()) return PWS_REPORTF(TE_ERROR, 0, PWS_FN_TUMIMEAddSuffix, PWS_MSG_BAD_MIME_CONFIG_LINE, "%s", line);
    // A new row gets '3' for a type without a row in kGopher, such as the '~' of
    // "application/rtf". A replacing row keeps its old type when the line gives none.
    char rowGopher;
    if (old < 0)
        rowGopher = gopher_row(gopher) ? gopher : kBadType;
    else
        rowGopher = gopher != kBadType ? gopher : oldGopher;

    // Holds for replacements too: the new row is appended before the old one goes, so the count
    // rises by one for a moment.
    if (*count == INT16_MAX) return PWS_REPORTF(TE_ERROR, 0, PWS_FN_TUMIMEAddSuffix, PWS_MSG_BAD_MIME_CONFIG_LINE, "%s", line);
    TUMIMESuffixEntry row{cp_strdup(suffix.c_str()), cp_strdup(mime.c_str()), rowGopher};
    auto *grown = static_cast<TUMIMESuffixEntry *>(
        cp_realloc(*list, sizeof(TUMIMESuffixEntry) * (static_cast<size_t>(*count) + 1), 0));
    if (!row.suffix || !row.mimeType || !grown) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUMIMEAddSuffix, TE_MSG_OUT_OF_MEMORY);
        free_row(row);
        // A resize that worked has already given up the old block, so the caller must get the new
        // address even though the row is not added. *count is unchanged.
        if (grown) *list = grown;
        return -1;
    }
    *list = grown;
    (*list)[(*count)++] = row;
    if (old >= 0) {
        // The old row goes; its texts were copied above where they were taken over.
        free_row((*list)[old]);
        // The new row moves down with the others and ends up last, so a replaced suffix changes
        // its position.
        std::memmove(*list + old, *list + old + 1, sizeof(TUMIMESuffixEntry) * static_cast<size_t>(*count - old - 1));
        --*count;
    }
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_TUMIMEAddSuffix)
