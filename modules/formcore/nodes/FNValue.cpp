/*
 * FNValue.cpp - a node's value: held in memory, in a temporary file, or in both,
 * plain or base64-encoded, converted on demand.
 *
 * Values of more than 65000 bytes (enclosed files, images, signatures) live in a
 * temporary file of the library and come into memory only when asked for, in
 * pieces of 1024 bytes.  Where both copies exist they hold the same bytes in the
 * same encoding.  The library deletes only files it made itself: a caller's file
 * given as a value is copied first, so the caller keeps it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cp_mem.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "pws_report.h"
#include "tu_b64.h"
#include "tu_misc.h"

namespace {

constexpr size_t kPiece = 1024;

FLNode *rec(PWSObject *node) { return fl_node(node); }

// Open a file of the library's temporary folder, or a caller's file for reading,
// without following a link and only when it is a regular file.
FILE *open_file(const char *path, bool write) {
    int fd = open(path, (write ? O_WRONLY | O_TRUNC : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE *f = fdopen(fd, write ? "wb" : "rb");
    if (!f) close(fd);
    return f;
}

void delete_file(char *&path) {
    if (path) unlink(path);
    cp_free(path);
    path = nullptr;
}

// Copy everything from in to out in pieces; false after reporting 13173 or 13172.
bool copy_stream(FILE *in, FILE *out, uint32_t location) {
    char buffer[kPiece];
    for (;;) {
        size_t n = std::fread(buffer, 1, sizeof buffer, in);
        if (n == 0) {
            if (std::ferror(in)) {
                PWS_FAIL(location, PWS_MSG_FL_CANNOT_READ);
                return false;
            }
            return true;
        }
        if (std::fwrite(buffer, 1, n, out) != n) {
            PWS_FAIL(location, PWS_MSG_FL_CANNOT_WRITE);
            return false;
        }
    }
}

// Write the memory value to a new temporary file and keep the file beside it.
bool write_value_file(FLNode *r, uint32_t location) {
    FLNodeExtra *x = fl_extra(r);
    if (!x) {
        PWS_NO_MEMORY(location);
        return false;
    }
    char *path = fl_temp_file(location);
    if (!path) return false;
    FILE *f = open_file(path, true);
    if (!f) {
        PWS_FAIL_TEXT(location, PWS_MSG_FL_CANNOT_OPEN, path);
        delete_file(path);
        return false;
    }
    bool ok = true;
    const char *value = fl_value(r);
    const int32_t size = fl_value_size(r);
    for (int32_t at = 0; ok && at < size; at += static_cast<int32_t>(kPiece)) {
        size_t n = static_cast<size_t>(size - at) < kPiece ? static_cast<size_t>(size - at) : kPiece;
        ok = std::fwrite(value + at, 1, n, f) == n;
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        PWS_FAIL(location, PWS_MSG_FL_CANNOT_WRITE);
        delete_file(path);
        return false;
    }
    x->valueFile = path;
    return true;
}

// Bring a value held only in its file into memory, NUL-terminated.
void read_value_file(FLNode *r, uint32_t location) {
    const char *file = fl_value_file(r);
    if (fl_value(r) || !file) return;
    FILE *f = open_file(file, false);
    if (!f) {
        // The file is of no use any more: forget it, and the value with it.
        PWS_FAIL_TEXT(location, PWS_MSG_FL_CANNOT_OPEN, file);
        fl_drop_value_file(r);
        r->cell.heap.size = 0;
        return;
    }
    const int32_t size = r->cell.heap.size;
    auto *buffer = static_cast<char *>(cp_malloc(static_cast<size_t>(size) + 1));
    if (!buffer) {
        PWS_NO_MEMORY(location);
        std::fclose(f);
        return;
    }
    std::memset(buffer, 0, static_cast<size_t>(size) + 1);
    for (int32_t at = 0; at < size; at += static_cast<int32_t>(kPiece)) {
        size_t n = static_cast<size_t>(size - at) < kPiece ? static_cast<size_t>(size - at) : kPiece;
        if (std::fread(buffer + at, 1, n, f) != n) {
            PWS_FAIL(location, PWS_MSG_FL_CANNOT_READ);
            cp_free(buffer);
            std::fclose(f);
            return;
        }
    }
    std::fclose(f);
    // Beside its file the value stays in its own block (the file's copy is large).
    r->set_heap_bytes(buffer);
}

// Re-code the memory value into encoding; on failure it stays as it was.
void convert_memory(PWSObject *node, int16_t encoding, uint32_t location) {
    FLNode *r = rec(node);
    const char *value = fl_value(r);
    const int32_t size = fl_value_size(r);
    if (!value || size == 0 || fl_encoding(r) == encoding) return;
    char *out = nullptr;
    int32_t outSize = 0;
    if (encoding == FN_ENCODING_PLAIN) {
        void *decoded = nullptr;
        if (B64DecodeFromMemory(value, size, &decoded, &outSize) != 0 || (!decoded && outSize)) {
            PWS_FAIL(location, PWS_MSG_FL_B64_DECODE);
            return;
        }
        out = static_cast<char *>(decoded);
    } else {
        if (B64EncodeFromMemory(value, size, &out, &outSize) != 0 || (!out && outSize)) {
            PWS_FAIL(location, PWS_MSG_FL_B64_ENCODE);
            return;
        }
    }
    // Every value in memory is kept NUL-terminated past its size.
    auto *terminated = static_cast<char *>(cp_realloc(out, static_cast<size_t>(outSize) + 1, static_cast<size_t>(outSize)));
    if (!terminated) {
        cp_free(out);
        PWS_NO_MEMORY(location);
        return;
    }
    terminated[outSize] = '\0';
    FNSetBinValue(node, terminated, encoding, outSize);
}

// Re-code the value file into encoding through a new file.
void convert_file(PWSObject *node, int16_t encoding, uint32_t location) {
    FLNode *r = rec(node);
    const char *file = fl_value_file(r);
    if (!file || fl_value_size(r) == 0 || fl_encoding(r) == encoding) return;
    char *path = fl_temp_file(location);
    if (!path) return;
    bool decode = encoding == FN_ENCODING_PLAIN;
    int16_t s = decode ? B64DecodeFromFile(file, path) : B64EncodeFromFile(file, path);
    if (s != 0) {
        PWS_FAIL(location, decode ? PWS_MSG_FL_FILE_B64_DECODE : PWS_MSG_FL_FILE_B64_ENCODE);
        delete_file(path);
        return;
    }
    fl_adopt_value_file(node, path, encoding);
}

}  // namespace

char *fl_temp_file(uint32_t location) {
    char *path = TUCreateTempFileWithSuffix(theGlobalSystem, "tmp");
    if (!path) PWS_FAIL(location, PWS_MSG_FL_NO_TEMP_NAME);
    return path;
}

void fl_drop_value_file(FLNode *r) {
    if (fl_extra_of(r)) delete_file(fl_extra_of(r)->valueFile);
}

void fl_drop_value(FLNode *r) {
    // Most nodes given a value had none: no call to free nothing.
    if (!r->valueInline)
        if (char *bytes = r->heap_bytes()) cp_free(bytes);
    r->valueInline = 0;
    r->set_heap_bytes(nullptr);
    r->cell.heap.size = 0;
}

namespace {

// Copy size bytes (at most kInlineValue) into the record as its value, whose memory the
// caller has let go of.
void inline_value(FLNode *r, const char *bytes, size_t size) {
    std::memcpy(r->cell.inlined, bytes, size);
    r->cell.inlined[size] = '\0';
    r->cell.inlined[kInlineValue] = static_cast<char>(kInlineValue - size);
    r->valueInline = 1;
}

}  // namespace

void fl_take_value(FLNode *r, char *bytes, int32_t size) {
    fl_drop_value(r);
    if (!bytes) return;
    if (size >= 0 && static_cast<size_t>(size) <= kInlineValue) {
        inline_value(r, bytes, static_cast<size_t>(size));
        cp_free(bytes);
        return;
    }
    r->set_heap_bytes(bytes);
    r->cell.heap.size = size;
}

void fl_adopt_value_file(PWSObject *node, char *path, int16_t encoding) {
    FLNode *r = rec(node);
    fl_drop_value_file(r);
    fl_drop_value(r);
    FLNodeExtra *x = fl_extra(r);
    struct stat info;
    if (!x || stat(path, &info) != 0 || info.st_size > INT32_MAX) {
        if (x)
            PWS_FAIL_TEXT(PWS_FN_FNSetFileValue, PWS_MSG_FL_CANNOT_OPEN, path);
        else
            PWS_NO_MEMORY(PWS_FN_FNSetFileValue);
        delete_file(path);
        fl_set_encoding(r, FN_ENCODING_PLAIN);
        return;
    }
    fl_set_encoding(r, encoding);  // the extra record is there for any encoding
    x->valueFile = path;
    r->cell.heap.size = static_cast<int32_t>(info.st_size);
}

bool fl_encoding_room(FLNode *r, int16_t encoding) {
    return encoding == FN_ENCODING_PLAIN || encoding == FN_ENCODING_BASE64 || fl_extra(r) != nullptr;
}

void fl_set_encoding(FLNode *r, int16_t encoding) {
    const bool kept = encoding == FN_ENCODING_PLAIN || encoding == FN_ENCODING_BASE64;
    assert(kept || fl_extra_of(r));
    r->encodingBase64 = encoding == FN_ENCODING_BASE64;
    r->encodingElsewhere = !kept;
    if (!kept) fl_extra_of(r)->encoding = encoding;
}

const char *FNGetValue(PWSObject *node, int16_t encoding) { return FNGetBinValue(node, encoding, nullptr); }

void FNSetValue(PWSObject *node, char *text, int16_t encoding) {
    FNSetBinValue(node, text, encoding, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

const char *FNGetBinValue(PWSObject *node, int16_t encoding, int32_t *size) {
    if (size) *size = 0;
    if (!node) return nullptr;
    FLNode *r = rec(node);
    read_value_file(r, PWS_FN_FNGetBinValue);
    convert_memory(node, encoding, PWS_FN_FNGetBinValue);
    // A converted value too large for memory went to its file: bring it back.
    read_value_file(r, PWS_FN_FNGetBinValue);
    const char *value = fl_value(r);
    if (!value) return nullptr;
    if (size) *size = fl_value_size(r);
    return value;
}

namespace {

// The value copied from size bytes of text (NULL: none), reported under id.
int16_t set_value_copy(PWSObject *node, const char *text, size_t size, int16_t encoding, uint32_t id) {
    fl_settle_owed_check_within(node);
    FLNode *r = rec(node);
    if (!fl_encoding_room(r, encoding)) return PWS_NO_MEMORY(id);
    if (!text || size > kInlineValue) {
        char *copy = nullptr;
        if (text) {
            if (!(copy = static_cast<char *>(cp_malloc(size + 1)))) return PWS_NO_MEMORY(id);
            std::memcpy(copy, text, size);
            copy[size] = 0;
        }
        FNSetBinValue(node, copy, encoding, static_cast<int32_t>(size));
        return 0;
    }
    // Short: straight into the record, where a block's bytes would be copied.
    fl_drop_value_file(r);
    fl_drop_value(r);
    inline_value(r, text, size);
    fl_set_encoding(r, encoding);
    return 0;
}

}  // namespace

int16_t FNSetValueCopy(PWSObject *node, const char *text, int16_t encoding) {
    if (!node) return PWS_BAD_ARGS(PWS_FN_FNSetValueCopy);
    return set_value_copy(node, text, text ? std::strlen(text) : 0, encoding, PWS_FN_FNSetValueCopy);
}

int16_t FNSetValueCopyN(PWSObject *node, const char *text, size_t length, int16_t encoding) {
    if (!node || (text && length > static_cast<size_t>(INT32_MAX) - 1)) return PWS_BAD_ARGS(PWS_FN_FNSetValueCopyN);
    return set_value_copy(node, text, text ? length : 0, encoding, PWS_FN_FNSetValueCopyN);
}

void FNSetBinValue(PWSObject *node, char *bytes, int16_t encoding, int32_t size) {
    if (!node) {
        cp_free(bytes);
        return;
    }
    fl_settle_owed_check_within(node);
    FLNode *r = rec(node);
    // An encoding the record cannot keep itself needs the extra record, made before
    // anything changes: without it the node stays as it was.
    if (!fl_encoding_room(r, encoding)) {
        PWS_NO_MEMORY(PWS_FN_FNSetBinValue);
        cp_free(bytes);
        return;
    }
    fl_drop_value_file(r);
    fl_take_value(r, bytes, size);
    fl_set_encoding(r, encoding);
    // Large values live in a file; when the file cannot be written the value stays in memory.
    if (bytes && size > FN_VALUE_MEMORY_LIMIT && write_value_file(r, PWS_FN_FNSetBinValue)) {
        cp_free(r->heap_bytes());
        r->set_heap_bytes(nullptr);
    }
}

const char *FNGetFileValue(PWSObject *node, int16_t encoding) {
    if (!node) return nullptr;
    FLNode *r = rec(node);
    if (!fl_value_file(r)) {
        if (!fl_value(r)) return nullptr;
        if (!write_value_file(r, PWS_FN_FNGetFileValue)) return nullptr;
    }
    convert_file(node, encoding, PWS_FN_FNGetFileValue);
    if (!r->valueInline && r->heap_bytes() && r->cell.heap.size > FN_VALUE_MEMORY_LIMIT) {
        cp_free(r->heap_bytes());
        r->set_heap_bytes(nullptr);
    }
    return fl_value_file(r);
}

void FNSetFileValue(PWSObject *node, const char *path, int16_t encoding) {
    if (!node) return;
    fl_settle_owed_check_within(node);
    FLNode *r = rec(node);
    if (!path) {
        fl_drop_value(r);
        fl_drop_value_file(r);
        fl_set_encoding(r, FN_ENCODING_PLAIN);
        return;
    }
    // The node deletes its value file when done with it, so it keeps a copy of its own.
    FILE *in = open_file(path, false);
    if (!in) {
        PWS_FAIL_TEXT(PWS_FN_FNSetFileValue, PWS_MSG_FL_CANNOT_OPEN, path);
        return;
    }
    char *copy = fl_temp_file(PWS_FN_FNSetFileValue);
    FILE *out = copy ? open_file(copy, true) : nullptr;
    if (copy && !out) PWS_FAIL_TEXT(PWS_FN_FNSetFileValue, PWS_MSG_FL_CANNOT_OPEN, copy);
    bool ok = out && copy_stream(in, out, PWS_FN_FNSetFileValue);
    std::fclose(in);
    if (out && std::fclose(out) != 0 && ok) {
        PWS_FAIL(PWS_FN_FNSetFileValue, PWS_MSG_FL_CANNOT_WRITE);
        ok = false;
    }
    if (!ok) {
        delete_file(copy);
        return;
    }
    fl_adopt_value_file(node, copy, encoding);
}

int32_t FNGetValueSize(PWSObject *node, int16_t encoding) {
    if (!node) return 0;
    FLNode *r = rec(node);
    if (fl_encoding(r) != encoding) {
        if (fl_value_file(r) && fl_value_size(r) > FN_VALUE_MEMORY_LIMIT) {
            convert_file(node, encoding, PWS_FN_FNGetValueSize);
        } else {
            read_value_file(r, PWS_FN_FNGetValueSize);
            convert_memory(node, encoding, PWS_FN_FNGetValueSize);
        }
    }
    return fl_value_size(r);
}

int16_t FNGetValueEncoding(PWSObject *node) { return node ? fl_encoding(rec(node)) : 0; }
