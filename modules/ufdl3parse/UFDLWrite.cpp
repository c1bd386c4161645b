/*
 * UFDLWrite.cpp - the UFDL writer: a form tree (or one option of it) back into
 * UFDL text that the parser reads into the same tree.
 *
 * Pages stand at indent 0, their contents at 5, the contents of items at 10, and
 * a statement's continuation lines 5 further in; lines end in CR LF.  Long quoted
 * literals are cut at 73 columns into adjacent literals that the lexer joins (never
 * inside an escape), encoded mimedata is packed into quoted lines of 75 columns, and
 * values too large for memory are copied from their value files piece by piece.
 * From 3.4.0 a computed option also carries the value it held, in a tag before its
 * compute.  Every byte of 0x80 and above is written as \xHH, so the text is ASCII
 * and the reader turns valid UTF-8 back into the same characters.
 *
 * What cannot be written so that it reads back the same is refused with 12305: a
 * page, item or option whose name is not a UFDL identifier, a page or item without
 * a type name.  A comment whose text would end its comment early (an XML comment
 * holding the characters that close a UFDL comment) has those characters kept apart.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "ufdl3parse/ufdl_parser.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tu_misc.h"
#include "tu_stream.h"
#include "ufdl3parse_names.h"
#include "ufdl_formcore_messages.h"
#include "ufl_names.h"
#include "ufl_node.h"

namespace {

constexpr const char *kLineEnd = "\r\n";
constexpr int32_t kIndentStep = 5;
constexpr int32_t kLiteralWidth = 73, kLineWidth = 75, kAlignLimit = 37;
// Values at or above these sizes are written from their value files, in pieces.
constexpr int32_t kLargeValue = 30000, kMimePiece = 30000, kValuePiece = 15000;
constexpr size_t kFlushAt = 1 << 16;

enum class Mode { Compute, Value };

bool is_identifier(const char *name) { return UFLIsUfdlName(name) != 0; }

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The version thresholds that change the text: the cached value of a computed option
// (3.4.0) and mimedata always from its value file (4.1.0).
struct Versions {
    uint32_t tagged = 0, mimeFromFile = 0;
    Versions() {
        TUConvertVersionStringToNumber("3.4.0", &tagged);
        TUConvertVersionStringToNumber("4.1.0", &mimeFromFile);
    }
};

const Versions &versions() {
    static const Versions v;
    return v;
}

// The text being written: held in memory and handed to the pool in large blocks, so
// a form is a few pool writes; the pool position of the next byte is always known.
class Out {
  public:
    Out(PWSObject *pool, uint32_t version) : pool_(pool), version_(version) {
        int32_t at = DPTell(pool);
        base_ = at > 0 ? at : 0;
    }
    uint32_t version() const { return version_; }
    bool tagged() const { return version_ >= versions().tagged; }
    bool mime_from_file() const { return version_ >= versions().mimeFromFile; }
    // Where the next byte lands in the pool.
    uintptr_t position() const { return base_ + buffer_.size(); }

    bool put(const char *text, size_t n, uint32_t id) {
        buffer_.append(text, n);
        return buffer_.size() < kFlushAt || flush(id);
    }
    bool put(const char *text, uint32_t id) { return put(text, std::strlen(text), id); }
    bool put(const std::string &text, uint32_t id) { return put(text.data(), text.size(), id); }
    bool blanks(int32_t n, uint32_t id) {
        if (n > 0) buffer_.append(size_t(n), ' ');
        return buffer_.size() < kFlushAt || flush(id);
    }
    bool line_end(uint32_t id) { return put(kLineEnd, id); }

    // Hand what is held to the pool; a short write reports 12301 under id.
    bool flush(uint32_t id) {
        if (buffer_.empty()) return true;
        errno = 0;
        int32_t n = DPWrite(buffer_.data(), 1, int32_t(buffer_.size()), pool_);
        if (n < 0 || size_t(n) != buffer_.size()) {
            PWS_REPORT(TE_ERROR, errno, id, PWS_MSG_UFDL_WRITE_FAILED);
            return false;
        }
        base_ += buffer_.size();
        buffer_.clear();
        return true;
    }

  private:
    PWSObject *pool_;
    uint32_t version_;
    uintptr_t base_ = 0;
    std::string buffer_;
};

// text escaped for a quoted literal (none counts as empty).
std::string add_escapes(const char *text) {
    std::string escaped(size_t(CNQStringLength(text ? text : "")) + 1, '\0');
    escaped.resize(size_t(CNCopyQString(&escaped[0], text ? text : "")));
    return escaped;
}

// The length of the next piece of text (n bytes) for width: -1 when it is used up, 0
// when nothing fits.  A piece ends after a blank where one lies within reach, else
// at the width, but never inside an escape.
int32_t find_break(const char *text, int32_t n, int32_t width) {
    if (n == 0) return -1;
    if (n <= width) return n;
    if (width < 1) return 0;
    for (int32_t p = width; p >= 1; --p)
        if (text[p] == ' ' || text[p] == '\t') return p + 1;
    // An escape is at most four bytes: one reaching past the width starts at most three
    // before it (or anywhere on a line with less room than that).
    bool escape = false;
    for (int32_t p = width >= 3 ? width - 3 : 0; p <= width; ++p) escape = escape || text[p] == '\\';
    if (!escape) return width;
    int32_t at = 0;
    while (at < n) {
        int32_t unit = text[at] != '\\' ? 1 : at + 1 < n && text[at + 1] == 'x' ? 4 : 2;
        if (at + unit > width) break;
        at += unit;
    }
    return at;
}

// An escaped literal from column, cut into adjacent quoted pieces at 73 columns, later
// pieces on lines of their own at indent.  The column after it, or -1.
int32_t write_literal(Out &out, const std::string &escaped, int32_t column, int32_t indent) {
    const uint32_t id = PWS_FN__UFLWriteLiteral;
    const char *rest = escaped.data();
    int32_t left = int32_t(escaped.size());
    int32_t width = kLiteralWidth - column;
    bool first = true, atLineStart = false;
    for (int32_t n; (n = find_break(rest, left, width)) != -1;) {
        if (n == 0) {
            // No room on this line: continue on the next (the width there always takes a unit).
            if (!out.line_end(id) || !out.blanks(indent, id)) return PWS_PASSED_UP(id, -1);
            column = indent;
            atLineStart = true;
            width = kLiteralWidth - (indent + 1);
            if (width < 4) width = 4;
            continue;
        }
        if (!first && !atLineStart && (!out.line_end(id) || !out.blanks(indent, id))) return PWS_PASSED_UP(id, -1);
        if (!out.put("\"", id) || !out.put(rest, size_t(n), id) || !out.put("\"", id)) return PWS_PASSED_UP(id, -1);
        column = first && !atLineStart ? column + n + 1 : indent + n + 2;
        first = atLineStart = false;
        rest += n;
        left -= n;
        width = kLiteralWidth - (indent + 1);
        if (width < 4) width = 4;
    }
    return column;
}

// Copy the value file at path to the text, fileBytes at a time: encoded mimedata is
// packed into quoted lines of 75 columns without its white space; any other value is
// escaped piece by piece into literals.  The column after it, or -1.
int32_t write_from_file(Out &out, const char *path, bool mimedata, int32_t column, int32_t indent) {
    const uint32_t id = PWS_FN__UFLWriteStatement;
    if (!path) return PWS_PASSED_UP(id, -1);
    FILE *file = TUFopen(path, "rb");
    if (!file) return PWS_REPORTF(TE_ERRORINFO, errno, id, TE_MSG_CALL_FAILED, "%s", path), -1;
    const size_t piece = size_t(mimedata ? kMimePiece : kValuePiece);
    std::string buffer(piece + 100, '\0');
    bool ok = true, pendingCR = false, firstPiece = true;
    if (mimedata) {
        ok = out.put("\"", id);
        ++column;
    }
    for (size_t got; ok && (got = std::fread(&buffer[0], 1, piece, file)) > 0;) {
        if (mimedata) {
            for (size_t i = 0; ok && i < got; ++i) {
                if (is_blank(buffer[i])) continue;
                if (column >= kLineWidth) {
                    ok = out.put("\"", id) && out.line_end(id) && out.blanks(indent, id) && out.put("\"", id);
                    column = indent + 1;
                }
                if (ok) ok = out.put(&buffer[i], 1, id);
                ++column;
            }
            continue;
        }
        // A CR LF cut between two pieces is one line end: the CR already wrote it.
        size_t from = pendingCR && buffer[0] == '\n' ? 1 : 0;
        pendingCR = buffer[got - 1] == '\r';
        buffer[got] = '\0';
        std::string escaped = add_escapes(buffer.c_str() + from);
        if (!firstPiece && !escaped.empty()) ok = out.line_end(id) && out.blanks(indent, id);
        if (ok && !escaped.empty()) {
            column = write_literal(out, escaped, firstPiece ? column : indent, indent);
            ok = column >= 0;
            firstPiece = false;
        }
    }
    if (ok && std::ferror(file)) {
        PWS_REPORTF(TE_ERRORINFO, errno, id, TE_MSG_CALL_FAILED, "%s", path);
        ok = false;
    }
    TUFclose(&file);
    if (ok && mimedata) {
        ok = out.put(" \"", id);
        column += 2;
    }
    if (ok && !mimedata && firstPiece) ok = out.put("\"\"", id);  // the file was empty after all
    if (!mimedata && ok) {
        ok = out.line_end(id) && out.blanks(indent, id);
        column = indent;
    }
    return ok ? column : PWS_PASSED_UP(id, -1);
}

// A plain value: on the line between double quotes when it fits, else as a broken
// literal.  The column after it, or -1.
int32_t write_value(Out &out, const char *text, int32_t column, int32_t indent) {
    std::string escaped = add_escapes(text);
    if (escaped.empty() || column + int32_t(escaped.size()) + 1 <= kLineWidth) {
        if (!out.put("\"", PWS_FN__UFLWriteStatement) || !out.put(escaped, PWS_FN__UFLWriteStatement) ||
            !out.put("\"", PWS_FN__UFLWriteStatement))
            return PWS_PASSED_UP(PWS_FN__UFLWriteStatement, -1);
        return column + int32_t(escaped.size()) + 2;
    }
    return write_literal(out, escaped, column, indent);
}

bool has_comments(PWSObject *node) {
    return FNGetComment(node, 1, FN_COMMENT_BEFORE) || FNGetComment(node, 1, FN_COMMENT_AFTER);
}
bool write_element_comments(Out &out, PWSObject *element, int32_t indent);

struct Target {
    PWSObject *node;
    uintptr_t *start, *end;
};

// The right-hand side of a statement: in compute mode the compute when there is one,
// else (and in value mode) the value or the array.  name is the option's name, passed
// down to the elements of an array (mimedata arrays count too).  The column after
// it, or -1.
int32_t write_statement(Out &out, PWSObject *node, const char *name, int32_t column, int32_t indent, int32_t level,
                        const Target &target, Mode mode) {
    const uint32_t id = PWS_FN__UFLWriteStatement;
    // Deeper arrays than a reader takes would not read back (and each level is a call).
    if (level > FN_MAX_NESTING)
        return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_UFDL_CANNOT_HOLD, "arrays nested more than %d levels deep",
                           FN_MAX_NESTING);
    const char *compute = mode == Mode::Compute ? FNGetComputeString(node) : nullptr;
    // A compute whose text could not be made (a want of memory) must not go as a value.
    if (mode == Mode::Compute && !compute && FNGetComputeNode(node)) return PWS_NO_MEMORY(id);
    // A statement is an array or a compute, never both: neither may be dropped (nor an
    // array put in a value tag, which no reader takes).
    if (compute && FNGetChildren(node))
        return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_UFDL_CANNOT_HOLD,
                           "an option with both array elements and a compute (%s)",
                           FNGetName(node) ? FNGetName(node) : name ? name : "");
    if (mode == Mode::Compute && level > 0) {
        if (const char *own = FNGetName(node)) {
            if (!is_identifier(own)) return PWS_FAIL(id, PWS_MSG_FL_BAD_FORM_STRUCTURE);
            const bool bare = out.tagged() && compute;
            if (!out.put(own, id) || (!bare && !out.put("=", id))) return PWS_PASSED_UP(id, -1);
            column += int32_t(std::strlen(own)) + (bare ? 0 : 1);
        }
    }
    if (node == target.node && target.start) *target.start = out.position();
    if (compute) {
        if (level > 0 && out.tagged()) {
            if (!out.put("<", id)) return PWS_PASSED_UP(id, -1);
            column = write_statement(out, node, name, column + 1, indent, level, Target{}, Mode::Value);
            if (column < 0 || !out.put(">=", id)) return PWS_PASSED_UP(id, -1);
            column += 2;
        }
        if (!out.put(compute, id)) return PWS_PASSED_UP(id, -1);
        column += int32_t(std::strlen(compute));
    } else if (PWSObject *child = FNGetChildren(node)) {
        const int32_t open = column;
        if (!out.put("[", id)) return PWS_PASSED_UP(id, -1);
        column = open + 1;
        if (has_comments(child)) {
            if (!out.put(" ", id) || !write_element_comments(out, child, indent)) return PWS_PASSED_UP(id, -1);
            column = indent;
        }
        for (bool first = true; child; child = FNGetNext(child), first = false) {
            // A later element is laid out from one column further than where it starts,
            // as forms written so far have it (it decides only where a long value breaks).
            const int32_t at = first || column == indent ? column : column + 1;
            if ((column = write_statement(out, child, name, at, indent, level + 1, target, mode)) < 0)
                return PWS_PASSED_UP(id, -1);
            PWSObject *next = FNGetNext(child);
            if (!next) break;
            if (has_comments(next)) {
                if (!out.put(", ", id) || !write_element_comments(out, next, indent)) return PWS_PASSED_UP(id, -1);
                column = indent;
            } else if (level == 0 && FNGetChildren(next)) {
                const int32_t align = open + 1 < kAlignLimit ? open + 1 : indent;
                if (!out.put(",", id) || !out.line_end(id) || !out.blanks(align, id)) return PWS_PASSED_UP(id, -1);
                column = align;
            } else {
                if (!out.put(", ", id)) return PWS_PASSED_UP(id, -1);
                column += 2;
            }
        }
        if (!out.put("]", id)) return PWS_PASSED_UP(id, -1);
        ++column;
    } else if (name && std::strcmp(name, "mimedata") == 0) {
        const int32_t size = FNGetValueSize(node, FN_ENCODING_BASE64);
        if (size == 0) {
            if (!out.put("\"\"", id)) return PWS_PASSED_UP(id, -1);
            column += 2;
        } else if (size < kLargeValue && !out.mime_from_file()) {
            column = write_literal(out, add_escapes(FNGetValue(node, FN_ENCODING_BASE64)), column, indent);
        } else {
            column = write_from_file(out, FNGetFileValue(node, FN_ENCODING_BASE64), true, column, indent);
        }
    } else if (FNGetValueSize(node, FN_ENCODING_PLAIN) > kLargeValue) {
        column = write_from_file(out, FNGetFileValue(node, FN_ENCODING_PLAIN), false, column, indent);
    } else {
        column = write_value(out, FNGetValue(node, FN_ENCODING_PLAIN), column, indent);
    }
    if (column < 0) return PWS_PASSED_UP(id, -1);
    if (node == target.node && target.end) *target.end = out.position();
    return column;
}

// The comment text as it is written: UFDL comments unchanged when they read back as one
// comment, XML comments turned into block comments, anything else into a block comment
// too; the characters that would end a block comment early are kept apart.
std::string comment_text(const char *text) {
    const size_t n = std::strlen(text);
    auto block = [](const std::string &body) {
        std::string out = "/*";
        for (size_t i = 0; i < body.size(); ++i) {
            out += body[i];
            const char next = i + 1 < body.size() ? body[i + 1] : '\0';
            if ((body[i] == '*' && next == '/') || (body[i] == '/' && next == '*')) out += ' ';
        }
        if (!body.empty() && body.back() == '/') out += ' ';
        return out + "*/";
    };
    if (n >= 2 && text[0] == '/' && text[1] == '/') {
        if (!std::strpbrk(text, "\r\n")) return text;
        return block(std::string(text + 2));
    }
    if (n >= 4 && text[0] == '/' && text[1] == '*' && text[n - 2] == '*' && text[n - 1] == '/') {
        // Unchanged when its nesting closes exactly at its end.
        int depth = 0;
        size_t i = 0;
        for (; i + 1 < n; ++i) {
            if (text[i] == '/' && text[i + 1] == '*') ++depth, ++i;
            else if (text[i] == '*' && text[i + 1] == '/' && --depth == 0) break;
            else if (text[i] == '*' && text[i + 1] == '/') ++i;
        }
        if (depth == 0 && i + 2 == n) return text;
        return block(std::string(text + 2, n - 4));
    }
    if (n >= 7 && std::strncmp(text, "<!--", 4) == 0 && std::strcmp(text + n - 3, "-->") == 0)
        return block(std::string(text + 4, n - 7));
    // An include directive kept as a comment by the reader goes back as it was.
    if ((std::strncmp(text, "#include ", 9) == 0 || std::strncmp(text, "#optinclude ", 12) == 0) &&
        !std::strpbrk(text, "\r\n"))
        return text;
    return block(text);
}

// text with every line end inside it (CR, LF or CR LF) written as CR LF.
std::string with_line_ends(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += kLineEnd;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The node's comments of kind: each at indent on a line of its own, kind 2 between
// blank lines.
bool write_comments(Out &out, PWSObject *node, int16_t kind, int32_t indent) {
    const uint32_t id = PWS_FN__UFLWriteComment;
    const char *text = FNGetComment(node, 1, kind);
    if (!text) return true;
    if (kind == FN_COMMENT_AFTER && !out.line_end(id)) return PWS_PASSED_UP(id, -1), false;
    for (size_t i = 1; (text = FNGetComment(node, i, kind)) != nullptr; ++i)
        if (!out.blanks(indent, id) || !out.put(with_line_ends(comment_text(text)), id) || !out.line_end(id))
            return PWS_PASSED_UP(id, -1), false;
    if (kind == FN_COMMENT_AFTER && !out.line_end(id)) return PWS_PASSED_UP(id, -1), false;
    return true;
}

// The comments of an array element, which stand before it: its own (kind 1) from the
// line of the '[' or ',' on, one a line, those after it (kind 2) after an empty line;
// the element itself then begins on a line of its own at indent.  The reader gives
// them back to the element in the same kinds.
bool write_element_comments(Out &out, PWSObject *element, int32_t indent) {
    const uint32_t id = PWS_FN__UFLWriteComment;
    bool ended = false;  // a line has ended since the '[' or ','
    for (size_t i = 1; const char *text = FNGetComment(element, i, FN_COMMENT_BEFORE); ++i, ended = true)
        if ((ended && !out.blanks(indent, id)) || !out.put(with_line_ends(comment_text(text)), id) || !out.line_end(id))
            return PWS_PASSED_UP(id, -1), false;
    if (FNGetComment(element, 1, FN_COMMENT_AFTER)) {
        if ((!ended && !out.line_end(id)) || !out.line_end(id)) return PWS_PASSED_UP(id, -1), false;
        for (size_t i = 1; const char *text = FNGetComment(element, i, FN_COMMENT_AFTER); ++i)
            if (!out.blanks(indent, id) || !out.put(with_line_ends(comment_text(text)), id) || !out.line_end(id))
                return PWS_PASSED_UP(id, -1), false;
    }
    return out.blanks(indent, id) || (PWS_PASSED_UP(id, -1), false);
}

bool omitted(PWSObject *node) { return (FNGetFlags(node) & FN_FLAG_OMITTED) != 0; }

// Both kinds of comments of a node that has no text of its own to stand by, at indent.
bool write_untagged_comments(Out &out, PWSObject *node, int32_t indent = 0) {
    return write_comments(out, node, FN_COMMENT_BEFORE, indent) && write_comments(out, node, FN_COMMENT_AFTER, indent);
}

// The option statements of an item (or a page's or the form's global item).
bool write_statements(Out &out, PWSObject *item, int32_t indent) {
    const uint32_t id = PWS_FN__UFLWriteStatementList;
    for (PWSObject *option = FNGetChildren(item); option; option = FNGetNext(option)) {
        if (omitted(option)) continue;
        const char *name = FNGetName(option);
        if (!is_identifier(name)) return PWS_FAIL(id, PWS_MSG_FL_BAD_FORM_STRUCTURE), false;
        const int32_t column = indent + int32_t(std::strlen(name)) + 3;
        if (!out.blanks(indent, id) || !out.put(name, id)) return PWS_PASSED_UP(id, -1), false;
        const char *compute = FNGetComputeString(option);
        // A compute whose text could not be made (a want of memory) is no plain value.
        if (!compute && FNGetComputeNode(option)) return PWS_NO_MEMORY(id), false;
        if (out.tagged() && compute) {
            if (!out.put("<", id) ||
                write_statement(out, option, name, column, indent + kIndentStep, 0, Target{}, Mode::Value) < 0 ||
                !out.put(">", id))
                return PWS_PASSED_UP(id, -1), false;
        }
        if (!out.put(" = ", id) ||
            write_statement(out, option, name, column, indent + kIndentStep, 0, Target{}, Mode::Compute) < 0)
            return PWS_PASSED_UP(id, -1), false;
        if (FNGetComment(option, 1, FN_COMMENT_BEFORE)) {
            if (!out.put("; ", id) || !write_comments(out, option, FN_COMMENT_BEFORE, indent))
                return PWS_PASSED_UP(id, -1), false;
        } else if (!out.put(";", id) || !out.line_end(id)) {
            return PWS_PASSED_UP(id, -1), false;
        }
        if (!write_comments(out, option, FN_COMMENT_AFTER, indent)) return PWS_PASSED_UP(id, -1), false;
    }
    return true;
}

bool has_child_named(PWSObject *parent, const char *name) {
    for (PWSObject *c = FNGetChildren(parent); c; c = FNGetNext(c))
        if (FNGetName(c) && std::strcmp(FNGetName(c), name) == 0) return true;
    return false;
}

// The first child of parent named name whose type name is type, or NULL.
PWSObject *child_of_type(PWSObject *parent, const char *name, const char *type) {
    for (PWSObject *c = FNGetChildren(parent); c; c = FNGetNext(c))
        if (FNGetName(c) && FNGetType(c) && std::strcmp(FNGetName(c), name) == 0 && std::strcmp(FNGetType(c), type) == 0)
            return c;
    return nullptr;
}

// The item whose options are written as the page's own: its first child when that is
// of type global and named "global", the name such options read back under.  A first
// global item of another name is written as an item, and reads back as the first item
// under its own name.
PWSObject *page_global(PWSObject *page) {
    PWSObject *first = FNGetChildren(page);
    return first && FNGetType(first) && std::strcmp(FNGetType(first), "global") == 0 && FNGetName(first) &&
                   std::strcmp(FNGetName(first), "global") == 0
               ? first
               : nullptr;
}

bool write_item(Out &out, PWSObject *item, int32_t indent) {
    const uint32_t id = PWS_FN__UFLWriteItem;
    const char *type = FNGetType(item);
    if (!is_identifier(type)) return PWS_FAIL(id, PWS_MSG_FL_BAD_FORM_STRUCTURE), false;
    if (omitted(item)) return true;
    if (!FNGetName(item)) {
        // A name of its own, kept in the tree: the first itemtag_N no sibling has.
        char name[32];
        for (int n = 1; n <= INT16_MAX; ++n) {
            std::snprintf(name, sizeof name, "itemtag_%d", n);
            if (!has_child_named(FNGetParentForm(item), name)) break;
        }
        char *copy = cp_strdup(name);
        if (!copy) return PWS_NO_MEMORY(id), false;
        FNSetName(item, copy);
    }
    const char *name = FNGetName(item);
    if (!is_identifier(name)) return PWS_FAIL(id, PWS_MSG_FL_BAD_FORM_STRUCTURE), false;
    bool ok = out.blanks(indent, id) && out.put(name, id) && out.put(" = new ", id) && out.put(type, id) &&
              out.line_end(id) && out.blanks(indent, id) && out.put("{", id) && out.line_end(id) &&
              write_comments(out, item, FN_COMMENT_BEFORE, indent + kIndentStep) &&
              write_statements(out, item, indent + kIndentStep) && out.blanks(indent, id) && out.put("}", id) &&
              out.line_end(id) && write_comments(out, item, FN_COMMENT_AFTER, indent);
    return ok || (PWS_PASSED_UP(id, -1), false);
}

bool write_page(Out &out, PWSObject *page, int32_t indent) {
    const uint32_t id = PWS_FN__UFLWritePage;
    const char *name = FNGetName(page), *type = FNGetType(page);
    if (!is_identifier(name) || !is_identifier(type)) return PWS_FAIL(id, PWS_MSG_FL_BAD_FORM_STRUCTURE), false;
    if (omitted(page)) return true;
    bool ok = out.put(name, id) && out.put(" = new ", id) && out.put(type, id) && out.line_end(id) &&
              out.put("{", id) && out.line_end(id) &&
              write_comments(out, page, FN_COMMENT_BEFORE, indent + kIndentStep);
    if (ok) {
        // A global item the filter left out takes the page's options with it.
        if (PWSObject *global = page_global(page); global && !omitted(global)) {
            // Its comments stand with the page's own, after '{', and read back as those.
            ok = write_untagged_comments(out, global, indent + kIndentStep) &&
                 write_statements(out, global, indent + kIndentStep);
        }
    }
    // Only the page's own global item stands in the page's statements; any other item,
    // of whatever type, is written as an item.
    const PWSObject *global = page_global(page);
    for (PWSObject *item = FNGetChildren(page); ok && item; item = FNGetNext(item))
        if (item != global) ok = write_item(out, item, indent + kIndentStep);
    ok = ok && out.put("}", id) && out.line_end(id) && write_comments(out, page, FN_COMMENT_AFTER, indent);
    return ok || (PWS_PASSED_UP(id, -1), false);
}

}  // namespace

int16_t UFDLWriteData(PWSObject *parser, PWSObject *form, PWSObject *pool, uint32_t, PWSObject *) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_UFDLWriteData;
    if (!parser || !form || !pool) return PWS_BAD_ARGS(id);
    PWSObject *globalPage = child_of_type(form, "global", "page");
    PWSObject *global = child_of_type(globalPage, "global", "global");
    if (!global) return PWS_FAIL(id, PWS_MSG_UFDL_NO_GLOBAL_ITEM);
    // A UFDL form has no name of its own (an XFDL root's sid).
    if (FNGetName(form) && *FNGetName(form))
        return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_UFDL_CANNOT_HOLD, "the form's name %.100s", FNGetName(form));
    // A UFDL form has one page at least: text without one would not read back (an XFDL
    // form may have none).
    bool hasPage = false;
    for (PWSObject *page = FNGetChildren(form); page && !hasPage; page = FNGetNext(page))
        hasPage = page != globalPage;
    if (!hasPage) return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_UFDL_CANNOT_HOLD, "%s", "a form without a page");
    // The global page's statements are its global item's: nothing else in it has a
    // place in the text, and nothing is dropped without a word.
    for (PWSObject *item = FNGetChildren(globalPage); item; item = FNGetNext(item))
        if (item != global && !omitted(item))
            return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_UFDL_CANNOT_HOLD, "the item %.100s of the form's global page",
                               FNGetName(item) ? FNGetName(item) : "");
    Out out(pool, UFLGetFormVersion(global));
    // The global page and item have no text of their own: their comments stand with the
    // form's, before the first statement, and read back as the form's.
    bool ok = write_untagged_comments(out, form) && write_untagged_comments(out, globalPage) &&
              write_untagged_comments(out, global) && write_statements(out, global, 0);
    for (PWSObject *page = FNGetChildren(form); ok && page; page = FNGetNext(page))
        if (page != globalPage) ok = write_page(out, page, 0);
    if (!ok || !out.flush(id)) {
        out.flush(id);  // what was written stays in the pool
        return PWS_PASSED_UP(id, -1);
    }
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_UFDLWriteData)

int16_t UFDLWriteOption(PWSObject *parser, PWSObject *option, PWSObject *pool, uintptr_t column, uintptr_t indent,
                        uintptr_t target, uintptr_t *start, uintptr_t *end) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_UFDLWriteOption;
    if (start) *start = 0;
    if (end) *end = 0;
    if (!parser || !option || !pool) return PWS_BAD_ARGS(id);
    Out out(pool, UFLGetFormVersion(option));
    const Target wanted{reinterpret_cast<PWSObject *>(target), start, end};
    if (write_statement(out, option, nullptr, int16_t(column), int16_t(indent), 0, wanted, Mode::Compute) < 0 ||
        !out.flush(id)) {
        out.flush(id);
        return PWS_PASSED_UP(id, -1);
    }
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_UFDLWriteOption)
