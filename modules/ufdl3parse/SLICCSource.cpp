/*
 * SLICCSource.cpp - the input below the UFDL lexer: characters from a data pool or
 * a named file through a buffer, every line end read as one line feed, line
 * counts, a push-back store deep enough to undo any failed token match, and the
 * skipping of blanks, comments and include directives.
 *
 * Comments are handed to the source's callback (the parser hangs them on the
 * token shifted last).  Include directives are dropped, handed over as texts to
 * store, or opened and read in place; an opened include must be a plain relative
 * name that the qualifier puts under the program's include folder (without one,
 * nothing is opened), must still lie inside that folder once every link on its way
 * is resolved, may not include a file already being read and nests at most
 * SLICC_INCLUDE_DEPTH deep.
 */
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cp_mem.h"
#include "ufdl3parse/slicc.h"
#include "pws_stubs.h"
#include "tu_file.h"

namespace {

const char *const kMemoryName = "Memory";

/* Longest one-line comment text with its closing NUL, plus one. */
const int32_t kStrcatLimit = 32401;

bool tag_is(const char *tag, const char *expected) {
    return std::strncmp(tag, expected, 4) == 0;
}

void free_sfile(SourceFile *file) {
    if (!file) return;
    if (file->closeAtEnd && file->pool) DPClose(&file->pool);
    cp_free(file->name);
    cp_free(file->buffer);
    cp_free(file);
}

/* Close the current file and go on with the one that included it. */
void pop_file(Source *source) {
    SourceFile *done = source->file;
    source->lastLine = done->line;
    source->file = done->next;
    free_sfile(done);
}

/* The next byte from the store or the files, without line-end handling. */
int32_t raw_getc(Source *source) {
    if (source->ungetCount > 0) return source->unget[--source->ungetCount];
    while (source->file) {
        SourceFile *f = source->file;
        if (f->position < f->count) return f->buffer[f->position++];
        if (f->remaining > 0) {
            int32_t want = f->remaining < f->capacity ? f->remaining : f->capacity;
            // The piece in one item: one copy out of a memory pool.  A pool that holds
            // less than it measured goes back to where the piece began and gives what it
            // has byte by byte.
            int32_t got = want;
            if (DPRead(f->buffer, want, 1, f->pool) != 1) {
                got = DPSeek(f->pool, f->end - f->remaining, 0) == 0 ? DPRead(f->buffer, 1, want, f->pool) : 0;
            }
            if (got > 0) {
                f->count = got;
                f->position = 0;
                f->remaining -= got;
                f->buffer[got] = SLICC_BUFFER_STOP;
                continue;
            }
            f->remaining = 0;  // a pool that gives less than it measured ends here
        }
        pop_file(source);
    }
    return -1;
}

int16_t handle_comment(Source *source) {
    int32_t line = S_GetLine(source);
    char *text = nullptr;
    if (UTstrcat(&text, "//") != 0) return -1;
    char piece[256];
    int32_t used = 0;
    for (;;) {
        int32_t c = S_getc(source);
        if (c == -1 || c == '\n' || used == int32_t(sizeof piece) - 1) {
            piece[used] = 0;
            if (used > 0 && UTstrcat(&text, piece) != 0) {
                cp_free(text);
                return -1;
            }
            used = 0;
            if (c == -1 || c == '\n') break;
        }
        piece[used++] = char(c);
    }
    if (source->dropComments || !source->func) {
        cp_free(text);
        return 0;
    }
    return source->func(source->user, SLICC_CB_COMMENT, text, line) ? 0 : -1;
}

int16_t handle_multiline_comment(Source *source) {
    int32_t line = S_GetLine(source);
    int32_t capacity = 64, length = 2, depth = 1;
    char *text = static_cast<char *>(cp_malloc(size_t(capacity)));
    if (!text) return SLICC_REPORT("s_handlemultilinecomment", "Out of memory");
    text[0] = '/';
    text[1] = '*';
    int32_t previous = 0;
    while (depth > 0) {
        int32_t c = S_getc(source);
        if (c == -1) {
            // A fault of the form's text, not of the reader: the parse reports it as its
            // language error (the file, the line) when the failure reaches it.
            cp_free(text);
            std::snprintf(source->fault, sizeof source->fault, "Comment never closed on line %ld of %s", long(line),
                          S_GetName(source));
            return -1;
        }
        if (length + 2 > capacity) {
            char *grown = static_cast<char *>(cp_realloc(text, size_t(capacity) * 2, size_t(capacity)));
            if (!grown) {
                cp_free(text);
                return SLICC_REPORT("s_handlemultilinecomment", "Out of memory");
            }
            text = grown;
            capacity *= 2;
        }
        text[length++] = char(c);
        if (previous == '/' && c == '*') {
            ++depth;
            c = 0;  // "/*/" does not close what it opened
        } else if (previous == '*' && c == '/') {
            --depth;
            c = 0;
        }
        previous = c;
    }
    text[length] = 0;
    if (source->dropComments || !source->func) {
        cp_free(text);
        return 0;
    }
    char *trimmed = static_cast<char *>(cp_realloc(text, size_t(length) + 1, size_t(capacity)));
    if (!trimmed) {
        cp_free(text);
        return SLICC_REPORT("s_handlemultilinecomment", "Final realloc() failed");
    }
    return source->func(source->user, SLICC_CB_COMMENT, trimmed, line) ? 0 : -1;
}

/* The name as written without its quotes or angle brackets. */
std::string include_inner(const char *name) {
    std::string inner(name);
    if (!inner.empty() && (inner[0] == '"' || inner[0] == '<')) inner.erase(0, 1);
    if (!inner.empty() && (inner.back() == '"' || inner.back() == '>')) inner.pop_back();
    return inner;
}

/* A name as written may be opened only when it is relative and stays below the folder
 * it is looked up in: no leading separator, no ".." part, not empty. */
bool include_name_allowed(const char *name) {
    std::string inner = include_inner(name);
    if (inner.empty() || inner[0] == '/' || inner[0] == '\\') return false;
    size_t start = 0;
    while (start <= inner.size()) {
        size_t end = inner.find_first_of("/\\", start);
        if (end == std::string::npos) end = inner.size();
        if (inner.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return inner.find('\0') == std::string::npos;
}

enum class Placement { Missing, Inside, Outside };

/* Where the qualified path of an include really lies: a link inside the include
 * folder may point anywhere, so both the folder and the file are resolved before
 * the one is compared with the other.  *resolved receives the file's resolved path
 * when it exists (the path that is then opened). */
Placement place_include(const char *path, const std::string &inner, std::string *resolved) {
    std::string qualified(path);
    std::string folder;
    if (qualified.size() > inner.size() + 1 &&
        qualified.compare(qualified.size() - inner.size(), inner.size(), inner) == 0 &&
        qualified[qualified.size() - inner.size() - 1] == '/')
        folder = qualified.substr(0, qualified.size() - inner.size() - 1);
    else
        folder = qualified.substr(0, qualified.find_last_of('/') == std::string::npos ? 0 : qualified.find_last_of('/'));
    char real[PATH_MAX];
    if (!realpath(path, real)) return Placement::Missing;
    *resolved = real;
    char realFolder[PATH_MAX];
    if (folder.empty() || !realpath(folder.c_str(), realFolder)) return Placement::Outside;
    std::string base(realFolder);
    if (base != "/") base += '/';
    return resolved->compare(0, base.size(), base) == 0 && resolved->size() > base.size() ? Placement::Inside
                                                                                           : Placement::Outside;
}

/* A refused include, told as a fault of the text at the directive (text formatted with
 * the name as written): -1, the source marked so that nothing after adds its words. */
int16_t refuse_include(Source *source, const char *text, const char *name) {
    source->faultTold = true;
    return CompilerErrorF(source, text, name);
}

int16_t open_include(Source *source, const char *name, bool optional) {
    if (!include_name_allowed(name)) return refuse_include(source, "Include name not allowed: %.120s", name);
    int32_t depth = 0;
    for (SourceFile *f = source->file; f; f = f->next) ++depth;
    if (depth > SLICC_INCLUDE_DEPTH) return refuse_include(source, "Includes nested too deeply at %.120s", name);
    // Only a qualifier knows the folder includes live in: a name as written would be
    // looked up in the current folder, which is never read from.
    if (!source->func) return refuse_include(source, "No include folder for %.120s", name);
    char *path = static_cast<char *>(
        source->func(source->user, SLICC_CB_QUALIFY_INCLUDE, cp_strdup(name), S_GetLine(source)));
    if (!path) return SLICC_REPORT("s_handleinclude", "User function failed to qualify include");
    std::string resolved;
    Placement where = place_include(path, include_inner(name), &resolved);
    if (where == Placement::Outside) {
        int16_t s = refuse_include(source, "Include outside the include folder: %.120s", name);
        cp_free(path);
        return s;
    }
    if (where == Placement::Inside) {
        // The resolved path is the one opened, so a link changed after the check
        // above is not followed out of the folder either.
        char *real = cp_strdup(resolved.c_str());
        if (!real) {
            cp_free(path);
            return SLICC_REPORT("s_handleinclude", "Out of memory");
        }
        cp_free(path);
        path = real;
        // A file is named by its resolved path while it is read: another name for a
        // file being read (a link, a folder spelt otherwise) is found too.
        for (SourceFile *f = source->file; f; f = f->next) {
            if (f->name && std::strcmp(f->name, path) == 0) {
                int16_t s = refuse_include(source, "Include of a file being read: %.120s", name);
                cp_free(path);
                return s;
            }
        }
    }
    if (optional) {
        struct stat info;
        if (TUStat(path, &info) != 0 || !S_ISREG(info.st_mode) || access(path, R_OK) != 0) {
            cp_free(path);
            return 0;
        }
    }
    SourceFile *file = S_NewSFile(path, nullptr, source->bufferSize);
    cp_free(path);
    if (!file) {
        // What the file could not be opened for (a missing file most often) is told.
        source->faultTold = true;
        return -1;
    }
    file->next = source->file;
    source->file = file;
    return 0;
}

int16_t handle_include(Source *source, bool optional) {
    int32_t line = S_GetLine(source);
    int32_t c = S_getc(source);
    // Line ends are white space too: the name may stand on the next line.
    while (c >= 0 && S_IsSpace(c)) c = S_getc(source);
    if (c != '"' && c != '<') {
        S_ungetc(source, c);
        return SLICC_REPORT("s_handleinclude", "Failed to find open quote or angle bracket for #include");
    }
    const int32_t close = c == '"' ? '"' : '>';
    std::string name(1, char(c));
    for (;;) {
        c = S_getc(source);
        if (c == close) break;
        if (c == -1 || c == '\n') {
            S_ungetc(source, c);
            break;
        }
        name += char(c);
    }
    name += char(close);
    if (!source->openIncludes) {
        if (!source->func) return 0;
        std::string stored = std::string("#") + (optional ? "optinclude" : "include") + " " + name;
        char *text = cp_strdup(stored.c_str());
        if (!text) return SLICC_REPORT("s_handleinclude", "Out of memory");
        if (!source->func(source->user, SLICC_CB_STORE_INCLUDE, text, line))
            return SLICC_REPORT("s_handleinclude", "User function failed to store include");
        return 0;
    }
    return open_include(source, name.c_str(), optional);
}

/* Push back the characters of text, last first. */
void unget_text(Source *source, const char *text, int32_t length) {
    for (int32_t i = length - 1; i >= 0; --i) S_ungetc(source, static_cast<unsigned char>(text[i]));
}

/* Read exactly n characters into out (fewer at the end of input); the count read. */
int32_t read_chars(Source *source, char *out, int32_t n) {
    int32_t i = 0;
    for (; i < n; ++i) {
        int32_t c = S_getc(source);
        if (c == -1) break;
        out[i] = char(c);
    }
    return i;
}

/* After a '#': handle an include directive (1) or restore the input (0); -1 failure. */
int16_t try_directive(Source *source) {
    char opt[3], word[7];
    int32_t nopt = read_chars(source, opt, 3);
    bool optional = nopt == 3 && std::memcmp(opt, "opt", 3) == 0;
    if (!optional) unget_text(source, opt, nopt);
    int32_t nword = read_chars(source, word, 7);
    if (nword == 7 && std::memcmp(word, "include", 7) == 0) {
        if (handle_include(source, optional) != 0)
            return SLICC_PASS_UP(source, "S_SkipWhiteSpace", "Failed to include file");
        return 1;
    }
    unget_text(source, word, nword);
    if (optional) unget_text(source, opt, 3);
    return 0;
}

}  // namespace

namespace {

// What a source reads by: its flags, and the first line.
void start_reading(Source *source, int32_t flags) {
    source->dropComments = (flags & SLICC_DROP_COMMENTS) != 0;
    source->generalLexing = (flags & SLICC_GENERAL_LEXING) != 0;
    source->openIncludes = (flags & SLICC_OPEN_INCLUDES) != 0;
    source->lastLine = 1;
    source->faultTold = false;
}

}  // namespace

namespace {

/* A source with no file yet, named name (or "Memory"): NULL after a report. */
Source *new_source(const char *name, const char *lineEnd, int32_t bufferSize, int32_t flags) {
    Source *source = static_cast<Source *>(cp_malloc(sizeof(Source)));
    if (!source) {
        SLICC_REPORT("S_NewSource", "Out of memory");
        return nullptr;
    }
    std::memset(source, 0, sizeof(Source));
    std::memcpy(source->tag, "SRC", 4);
    source->bufferSize = bufferSize == 0 ? 4096 : bufferSize < 512 ? 512 : bufferSize > 32768 ? 32768 : bufferSize;
    start_reading(source, flags);
    source->unget = source->ungetSmall;
    source->ungetCapacity = SLICC_UNGET_SMALL;
    source->name = cp_strdup(name ? name : kMemoryName);
    source->lineEnd = cp_strdup(lineEnd);
    if (!source->name || !source->lineEnd) {
        SLICC_REPORT("S_NewSource", "Out of memory");
        S_FreeSource(&source);
        return nullptr;
    }
    return source;
}

}  // namespace

Source *S_NewSource(const char *name, PWSObject *pool, const char *lineEnd, int32_t bufferSize, int32_t flags) {
    if ((!name && !pool) || !lineEnd ||
        (std::strcmp(lineEnd, "\r\n") != 0 && std::strcmp(lineEnd, "\r") != 0 && std::strcmp(lineEnd, "\n") != 0)) {
        SLICC_REPORT("S_NewSource", "Invalid Parameters");
        return nullptr;
    }
    Source *source = new_source(name, lineEnd, bufferSize, flags);
    if (!source) return nullptr;
    source->file = S_NewSFile(name, pool, source->bufferSize);
    if (!source->file) {
        SLICC_REPORT("S_NewSource", "Couldn't create file management structure");
        S_FreeSource(&source);
        return nullptr;
    }
    return source;
}

Source *S_NewTextSource(int32_t flags) {
    return new_source(nullptr, "\r\n", 0, flags);
}

int16_t S_SetText(Source *source, const char *text, size_t length, const char *tail, int32_t flags) {
    if (!source || !tag_is(source->tag, "SRC") || (!text && length) || !tail)
        return SLICC_REPORT("S_SetText", "Invalid Parameters");
    const size_t tailLength = std::strlen(tail);
    if (length > size_t(INT32_MAX) - SLICC_BUFFER_PAD - tailLength)
        return SLICC_REPORT("S_SetText", "Text too long");
    const int32_t count = int32_t(length + tailLength);
    // The text's file is kept from text to text (a text read to its end has closed it);
    // any other file (an include left open) goes.
    SourceFile *f = source->file;
    while (f && (f->name || f->pool || f->next)) {
        pop_file(source);
        f = source->file;
    }
    if (!f) {
        f = static_cast<SourceFile *>(cp_malloc(sizeof(SourceFile)));
        if (!f) return SLICC_REPORT("S_SetText", "Out of memory");
        std::memset(f, 0, sizeof(SourceFile));
        std::memcpy(f->tag, "SF", 3);
        source->file = f;
    }
    if (!f->buffer || f->capacity < count) {
        // The buffer's padding stays defined: zeroes, the stop byte after the text.
        const int32_t capacity = count < 1 ? 1 : count;
        unsigned char *bigger = static_cast<unsigned char *>(cp_malloc(size_t(capacity) + SLICC_BUFFER_PAD));
        if (!bigger) return SLICC_REPORT("S_SetText", "Out of memory");
        cp_free(f->buffer);
        f->buffer = bigger;
        f->capacity = capacity;
    }
    if (length) std::memcpy(f->buffer, text, length);
    std::memcpy(f->buffer + length, tail, tailLength);
    std::memset(f->buffer + count, 0, SLICC_BUFFER_PAD);
    f->buffer[count] = SLICC_BUFFER_STOP;
    f->count = count;
    f->position = 0;
    f->remaining = 0;
    f->end = count;
    f->line = 1;
    source->ungetCount = 0;
    start_reading(source, flags);
    return 0;
}

int16_t S_SetUserFunc(Source *source, void *user, SLICCSourceFunc func) {
    if (!source || !tag_is(source->tag, "SRC")) return SLICC_REPORT("S_SetUserFunc", "Invalid Parameters");
    source->user = user;
    source->func = func;
    return 0;
}

int16_t S_FreeSource(Source **source) {
    if (!source) return SLICC_REPORT("S_FreeSource", "NULL address passed");
    if (!*source) return 0;
    if (!tag_is((*source)->tag, "SRC")) return SLICC_REPORT("S_FreeSource", "Bad object passed");
    while ((*source)->file) pop_file(*source);
    if ((*source)->unget != (*source)->ungetSmall) cp_free((*source)->unget);
    cp_free((*source)->scratchText);
    cp_free((*source)->scratchUnits);
    cp_free((*source)->name);
    cp_free((*source)->lineEnd);
    cp_free(*source);
    *source = nullptr;
    return 0;
}

SourceFile *S_NewSFile(const char *name, PWSObject *pool, int32_t bufferSize) {
    if (!name && !pool) {
        SLICC_REPORT("S_NewSFile", "Invalid Parameters");
        return nullptr;
    }
    SourceFile *file = static_cast<SourceFile *>(cp_malloc(sizeof(SourceFile)));
    if (!file) {
        SLICC_REPORT("S_NewSFile", "Out of memory");
        return nullptr;
    }
    std::memset(file, 0, sizeof(SourceFile));
    std::memcpy(file->tag, "SF", 3);
    file->line = 1;
    file->name = name ? cp_strdup(name) : nullptr;
    if (name && !file->name) {
        SLICC_REPORT("S_NewSFile", "Out of memory");
        free_sfile(file);
        return nullptr;
    }
    if (pool) {
        file->pool = pool;
    } else {
        file->pool = DPOpenFile(name, "rb");
        file->closeAtEnd = 1;
        if (!file->pool) {
            char message[300];
            std::snprintf(message, sizeof message, "Couldn't open source %.250s", name);
            SLICC_REPORT("S_NewSFile", message);
            free_sfile(file);
            return nullptr;
        }
    }
    int32_t start = DPTell(file->pool);
    int32_t end = -1;
    if (start >= 0 && DPSeek(file->pool, 0, 2) == 0) end = DPTell(file->pool);
    if (start < 0 || end < start || DPSeek(file->pool, start, 0) != 0) {
        SLICC_REPORT("S_NewSFile", "Couldn't measure source");
        free_sfile(file);
        return nullptr;
    }
    file->remaining = end - start;
    file->end = end;
    // A short text (a compute, a small form) needs no more buffer than its own length.
    file->capacity = bufferSize < 1 ? 1 : bufferSize;
    if (file->remaining < file->capacity) file->capacity = file->remaining < 1 ? 1 : file->remaining;
    file->buffer = static_cast<unsigned char *>(cp_malloc(size_t(file->capacity) + SLICC_BUFFER_PAD));
    if (!file->buffer) {
        SLICC_REPORT("S_NewSFile", "Out of memory");
        free_sfile(file);
        return nullptr;
    }
    std::memset(file->buffer, 0, size_t(file->capacity) + SLICC_BUFFER_PAD);
    file->buffer[0] = SLICC_BUFFER_STOP;
    return file;
}

int32_t S_getc(Source *source) {
    int32_t c = raw_getc(source);
    if (c != '\r' && c != '\n') return c;
    SourceFile *file = source->file;
    if (file) file->line++;
    if (c == '\r') {
        // CR LF is one line end, but only within one file: the look-ahead may have
        // ended the file, and the line feed then belongs to the including one.  The
        // next character is looked at in place where it is at hand, so the push-back
        // store is used only with nothing in it (it always has room then).
        if (source->ungetCount > 0) {
            if (source->unget[source->ungetCount - 1] == '\n') --source->ungetCount;
        } else if (file && file->position < file->count) {
            if (file->buffer[file->position] == '\n') ++file->position;
        } else {
            int32_t after = raw_getc(source);
            if ((after != '\n' || source->file != file) && after != -1) source->unget[source->ungetCount++] = after;
        }
    }
    return '\n';
}

int16_t S_ungetc(Source *source, int32_t c) {
    if (c == -1) return 0;
    if (source->ungetCount >= SLICC_UNGET_DEPTH) return SLICC_REPORT("S_ungetc", "Ungetc buffer full");
    if (source->ungetCount == source->ungetCapacity) {
        int32_t capacity = source->ungetCapacity * 4 < SLICC_UNGET_DEPTH ? source->ungetCapacity * 4 : SLICC_UNGET_DEPTH;
        int32_t *grown = static_cast<int32_t *>(cp_malloc(size_t(capacity) * sizeof(int32_t)));
        if (!grown) return SLICC_REPORT("S_ungetc", "Out of memory");
        std::memcpy(grown, source->unget, size_t(source->ungetCount) * sizeof(int32_t));
        if (source->unget != source->ungetSmall) cp_free(source->unget);
        source->unget = grown;
        source->ungetCapacity = capacity;
    }
    source->unget[source->ungetCount++] = c;
    if (c == '\n' && source->file) source->file->line--;
    return 0;
}

const char *S_GetName(Source *source) {
    if (source->file && source->file->name) return source->file->name;
    return source->name ? source->name : kMemoryName;
}

int16_t S_SkipWhiteSpace(Source *source) {
    for (;;) {
        if (!source->generalLexing && S_SkipBlanksInPlace(source)) return 0;
        int32_t c = S_getc(source);
        if (c == 0 || c == 1 || (c >= 0 && S_IsSpace(c))) continue;
        if (c == '#') {
            int16_t r = try_directive(source);
            if (r < 0) return -1;
            if (r == 1) continue;
            return S_ungetc(source, '#');
        }
        if (c == '/') {
            int32_t next = S_getc(source);
            if (next == '/') {
                if (handle_comment(source) != 0) return SLICC_REPORT("S_SkipWhiteSpace", "Failed to handle comment");
                continue;
            }
            if (next == '*') {
                if (handle_multiline_comment(source) != 0)
                    return SLICC_REPORT("S_SkipWhiteSpace", "Failed to handle multiline comment");
                continue;
            }
            S_ungetc(source, next);
            return S_ungetc(source, '/');
        }
        return S_ungetc(source, c);
    }
}

/* ---- comment lists ---- */

SLICCComment *SLICC_AppendComment(SLICCComment *list, char *text, int32_t line) {
    if (!text) return list;
    SLICCComment *record = static_cast<SLICCComment *>(cp_malloc(sizeof(SLICCComment)));
    if (!record) {
        cp_free(text);
        SLICC_REPORT("SLICC_AppendComment", "Out of memory");
        return nullptr;
    }
    record->line = line;
    record->text = text;
    if (!list) {
        record->prev = record->next = record;
        return record;
    }
    record->prev = list->prev;
    record->next = list;
    list->prev->next = record;
    list->prev = record;
    return list;
}

int32_t SLICC_CommentCount(const SLICCComment *list) {
    if (!list) return 0;
    int32_t n = 1;
    for (const SLICCComment *c = list->next; c != list; c = c->next) ++n;
    return n;
}

namespace {

/* Free the records of a list and their texts, and clear the list.  Apart, so that the
 * call for a node without comments (nearly every one) costs only its two tests. */
__attribute__((noinline)) int16_t free_comment_records(SLICCComment **list) {
    SLICCComment *first = *list;
    first->prev->next = nullptr;
    while (first) {
        SLICCComment *next = first->next;
        cp_free(first->text);
        cp_free(first);
        first = next;
    }
    *list = nullptr;
    return 0;
}

}  // namespace

int16_t SLICC_FreeComments(SLICCComment **list) {
    if (!list) return SLICC_REPORT("SLICC_FreeComments", "NULL address passed");
    if (!*list) return 0;
    return free_comment_records(list);
}

int16_t UTstrcat(char **text, const char *piece) {
    if (!text || !piece) return SLICC_REPORT("UTstrcat", "Invalid parameters");
    size_t add = std::strlen(piece);
    if (add == 0) return 0;
    size_t have = *text ? std::strlen(*text) : 0;
    if (have + add + 1 >= size_t(kStrcatLimit)) return SLICC_REPORT("UTstrcat", "Out of memory");
    char *joined = static_cast<char *>(cp_malloc(have + add + 1));
    if (!joined) return SLICC_REPORT("UTstrcat", "Out of memory");
    if (have) std::memcpy(joined, *text, have);
    std::memcpy(joined + have, piece, add + 1);
    cp_free(*text);
    *text = joined;
    return 0;
}
