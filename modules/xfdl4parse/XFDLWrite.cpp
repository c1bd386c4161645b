/*
 * XFDLWrite.cpp - the XFDL writer: a form tree (or one option of it) as XFDL text,
 * one element a line, indented with one tab per level, every line ending in CR LF,
 * with the prolog, epilog and extra attributes the reader kept.
 *
 * Whatever it writes is well-formed XML that reads back as the same tree: values
 * are written as they are, in a CDATA section, or escaped with entity and character
 * references (every character of U+0080 and above by its code point, so the output
 * is ASCII); comment texts are made into legal XML comments; a character or a name
 * that XML cannot hold fails the write instead of spoiling the document.  Only the
 * nodes the transmit or sign filter last applied kept are written.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cp_mem.h"
#include "xfdl4parse/xfdl4parse.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "ufl_node.h"
#include "ufl_names.h"
#include "xfdl4parse_names.h"

namespace {

constexpr size_t kFlushAt = 65536;    // the text is handed to the pool in blocks of about this size
constexpr size_t kFilePiece = 30000;  // large values are read from their file in pieces of this size
constexpr size_t kBase64Line = 50;    // base64 characters on one mimedata line

struct Writer {
    PWSObject *pool;
    XFDLBuffer *out;
    size_t closingBrackets;  // ']' that the text written last ends with, outside CDATA
    int32_t nesting;         // the array elements being written inside one another
    bool mimedataArray;      // the option being written is a mimedata array
};

// Hand what is assembled to the pool; 0, or -1 after a report.
int16_t flush(Writer *w) {
    size_t n = XFDLBufferLength(w->out);
    if (n == 0) return 0;
    if (n > INT32_MAX || DPWrite(XFDLBufferText(w->out), static_cast<int32_t>(n), 1, w->pool) != 1)
        return PWS_REPORT(TE_ERRORINFO, errno, PWS_FN__UFLWriteXMLFormOutput, PWS_MSG_CALL_FAILED);
    XFDLBufferClear(w->out);
    return 0;
}

// Append a text; 0, or -1 after reporting 108 (the out-of-memory buffer) under id.
#define APPEND(w, text, id) (XFDLBufferAppend((w)->out, (text)) == 0 ? 0 : PWS_NO_MEMORY(id))
#define APPEND_TABS(w, n, id) (XFDLBufferAppendTabs((w)->out, static_cast<int32_t>(n)) == 0 ? 0 : PWS_NO_MEMORY(id))

// Report the failure of XFDLAppendEscaped (-1 out of memory, -2 a character XML cannot hold).
#define ESCAPE_FAILED(status, bad, id)                                                                             \
    ((status) == -1 ? PWS_NO_MEMORY(id)                                                                             \
                    : PWS_REPORTF(TE_ERROR, 0, (id), PWS_MSG_XFDL_UNWRITABLE_CHARACTER, "U+%04X",                   \
                                  static_cast<unsigned>(bad)))

bool omitted(PWSObject *node) { return (FNGetFlags(node) & FN_FLAG_OMITTED) != 0; }

// An XML name the writer may use as an element name as it stands (a name the reader
// took from a document may hold letters beyond ASCII, in UTF-8).
bool xml_name(const char *name) { return UFLIsXmlName(name) != 0; }

bool is_global_item(PWSObject *node) {
    const char *type = FNGetType(node);
    return node && type && std::strcmp(type, "global") == 0;
}

// Whether a page's first item is the one its page-level options stand for: a global
// item by the name the reader gives those options.  A global item of another name
// is written as an element of its own, so it reads back under its name.
bool is_page_options_item(PWSObject *node) {
    const char *name = FNGetName(node);
    return is_global_item(node) && name && std::strcmp(name, "global") == 0;
}

// The text of property key of node, or NULL.
const char *stored_text(PWSObject *node, uint32_t key) {
    void *value = nullptr;
    return FNGetProperty(node, 0, key, &value) == 0 ? static_cast<const char *>(value) : nullptr;
}

// " " and the stored attributes of property key, when there are any.
int16_t write_attributes(Writer *w, PWSObject *node, uint32_t key) {
    const char *list = stored_text(node, key);
    if (!list || !*list) return 0;
    if (APPEND(w, " ", PWS_FN__UFLGetXMLAttrList) != 0 || APPEND(w, list, PWS_FN__UFLGetXMLAttrList) != 0)
        return -1;
    return 0;
}

// One comment text as a legal XML comment: a stored XML comment keeps its text, a UFDL
// comment ("// ..." or "/* ... */") its words; "--" and a closing '-' are broken up.
int16_t write_comment_text(Writer *w, const char *comment) {
    size_t n = std::strlen(comment);
    const char *body = comment;
    if (n >= 7 && std::strncmp(comment, "<!--", 4) == 0 && std::strcmp(comment + n - 3, "-->") == 0) {
        body = comment + 4;
        n -= 7;
    } else if (comment[0] != '<' && n >= 2) {
        body = comment + 2;
        n -= 2;
        if (comment[1] == '*' && n >= 2 && std::strcmp(comment + std::strlen(comment) - 2, "*/") == 0) n -= 2;
    }
    if (APPEND(w, "<!--", PWS_FN__UFLWriteXMLOption) != 0) return -1;
    for (size_t i = 0; i < n; ++i) {
        char c = body[i];
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') c = ' ';  // XML cannot hold it even here
        char piece[3] = {c, 0, 0};
        if (c == '-' && (i + 1 == n || body[i + 1] == '-')) piece[1] = ' ';
        if (APPEND(w, piece, PWS_FN__UFLWriteXMLOption) != 0) return -1;
    }
    return APPEND(w, "-->", PWS_FN__UFLWriteXMLOption);
}

// The node's comments of kind, each on a line of its own after tabs; the comments
// written after a node stand between two empty line ends.
int16_t write_comments(Writer *w, PWSObject *node, int16_t kind, int32_t tabs) {
    if (!FNGetComment(node, 1, kind)) return 0;
    if (kind == FN_COMMENT_AFTER && APPEND(w, "\r\n", PWS_FN__UFLWriteXMLOption) != 0) return -1;
    for (size_t i = 1; const char *comment = FNGetComment(node, i, kind); ++i) {
        if (APPEND_TABS(w, tabs, PWS_FN__UFLWriteXMLOption) != 0 || write_comment_text(w, comment) != 0 ||
            APPEND(w, "\r\n", PWS_FN__UFLWriteXMLOption) != 0)
            return -1;
    }
    if (kind == FN_COMMENT_AFTER && APPEND(w, "\r\n", PWS_FN__UFLWriteXMLOption) != 0) return -1;
    return 0;
}

// The comments of a simple value's own (kind 1), right after its start tag and with no
// white space around them: anything else there would become part of the value.
int16_t write_inline_comments(Writer *w, PWSObject *node) {
    for (size_t i = 1; const char *comment = FNGetComment(node, i, FN_COMMENT_BEFORE); ++i)
        if (write_comment_text(w, comment) != 0) return -1;
    return 0;
}

// All comments of a node that has no element of its own (the version, which travels
// as the root's attribute, and the global page and items), at level: they stand where
// the enclosing element's content begins and read back as that element's own.
int16_t write_untagged_comments(Writer *w, PWSObject *node, int32_t level) {
    return write_comments(w, node, FN_COMMENT_BEFORE, level) == 0 &&
                   write_comments(w, node, FN_COMMENT_AFTER, level) == 0
               ? 0
               : -1;
}

// One piece of a text value as element content: escaped when it holds characters of
// U+0080 and above, a carriage return or "]]>"; in a CDATA section when it holds '&'
// or '<'; else as it is.
int16_t write_content_piece(Writer *w, const char *text, size_t n) {
    bool escape = false, markup = false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || c == '\r' || (c == '>' && i >= 2 && text[i - 1] == ']' && text[i - 2] == ']')) escape = true;
        if (c == '&' || c == '<') markup = true;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return PWS_REPORTF(TE_ERROR, 0, PWS_FN__UFLWriteXMLContentString, PWS_MSG_XFDL_UNWRITABLE_CHARACTER,
                               "U+%04X", static_cast<unsigned>(c));
    }
    size_t brackets = 0;
    for (size_t i = n; i > 0 && text[i - 1] == ']'; --i) ++brackets;
    if (escape) {
        uint32_t bad = 0;
        int16_t s = XFDLAppendEscaped(w->out, text, n, kXFDLEscapeContent, &bad);
        if (s != 0) return ESCAPE_FAILED(s, bad, PWS_FN__UFLWriteXMLContentString);
        w->closingBrackets = brackets == n ? w->closingBrackets + n : brackets;
        return 0;
    }
    if (markup) {
        if (APPEND(w, "<![CDATA[", PWS_FN__UFLWriteXMLContentString) != 0 ||
            XFDLBufferAppendN(w->out, text, n) != 0 || APPEND(w, "]]>", PWS_FN__UFLWriteXMLContentString) != 0)
            return PWS_NO_MEMORY(PWS_FN__UFLWriteXMLContentString);
        w->closingBrackets = 0;
        return 0;
    }
    // As it is, but a '>' that would close "]]" begun by the piece before is escaped.
    size_t start = 0, run = w->closingBrackets;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] == '>' && run >= 2) {
            if (XFDLBufferAppendN(w->out, text + start, i - start) != 0 ||
                APPEND(w, "&gt;", PWS_FN__UFLWriteXMLContentString) != 0)
                return PWS_NO_MEMORY(PWS_FN__UFLWriteXMLContentString);
            start = i + 1;
        }
        run = text[i] == ']' ? run + 1 : 0;
    }
    if (XFDLBufferAppendN(w->out, text + start, n - start) != 0) return PWS_NO_MEMORY(PWS_FN__UFLWriteXMLContentString);
    w->closingBrackets = run;
    return 0;
}

// One piece of a base64 value: lines of 50 characters after tabs and four blanks;
// *column counts the characters of the line begun, across pieces.
int16_t write_base64_piece(Writer *w, const char *text, size_t n, int32_t level, size_t *column) {
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (*column == 0 && (APPEND_TABS(w, level, PWS_FN__UFLWriteXMLContentBase64) != 0 ||
                             APPEND(w, "    ", PWS_FN__UFLWriteXMLContentBase64) != 0))
            return -1;
        // A character beyond ASCII (not base64, but a value may hold one) is escaped
        // whole: byte by byte, its UTF-8 sequence would read back as Latin-1 letters.
        size_t length = 1;
        const unsigned char lead = static_cast<unsigned char>(c);
        if (lead >= 0xC0) {
            const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            while (length < want && i + length < n && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
                ++length;
            if (length != want) length = 1;
        }
        uint32_t bad = 0;
        int16_t s = XFDLAppendEscaped(w->out, &text[i], length, kXFDLEscapeContent, &bad);
        if (s != 0) return ESCAPE_FAILED(s, bad, PWS_FN__UFLWriteXMLContentBase64);
        i += length - 1;
        if (++*column == kBase64Line) {
            if (APPEND(w, "\r\n", PWS_FN__UFLWriteXMLContentBase64) != 0) return -1;
            *column = 0;
        }
        if (XFDLBufferLength(w->out) >= kFlushAt && flush(w) != 0) return -1;
    }
    return 0;
}

// How many bytes at the end of text[0, n) begin a UTF-8 sequence that the text cuts
// short (0 when it ends on a whole character).
size_t cut_sequence(const char *text, size_t n) {
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char b = static_cast<unsigned char>(text[n - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: its lead is further back
        const size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return want > back ? back : 0;
    }
    return 0;
}

// A value held in a file, read in pieces (opened without following links, and only
// when it is a regular file of this user).  A character that a piece boundary cuts
// in two waits for the next piece: escaped in halves, each half would read back as a
// Latin-1 letter of its own.
int16_t write_file_value(Writer *w, const char *path, bool base64, int32_t level, size_t *column) {
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        int saved = errno;
        if (fd >= 0) close(fd);
        return PWS_REPORTF(TE_ERRORINFO, saved, PWS_FN__UFLWriteXMLContent, PWS_MSG_CALL_FAILED, "%s", path);
    }
    char *piece = static_cast<char *>(cp_malloc(kFilePiece));
    if (!piece) {
        close(fd);
        return PWS_NO_MEMORY(PWS_FN__UFLWriteXMLContent);
    }
    int16_t status = 0;
    size_t kept = 0;  // the start of a character cut by the last piece, at piece[0]
    auto write_piece = [&](size_t n) {
        return base64 ? write_base64_piece(w, piece, n, level, column) : write_content_piece(w, piece, n);
    };
    for (;;) {
        ssize_t got = read(fd, piece + kept, kFilePiece - kept);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) status = PWS_REPORTF(TE_ERRORINFO, errno, PWS_FN__UFLWriteXMLContent, PWS_MSG_CALL_FAILED, "%s",
                                          path);
        if (got <= 0) break;
        const size_t n = kept + static_cast<size_t>(got), whole = n - cut_sequence(piece, n);
        status = whole > 0 ? write_piece(whole) : 0;
        if (status == 0 && XFDLBufferLength(w->out) >= kFlushAt) status = flush(w);
        if (status != 0) break;
        kept = n - whole;
        std::memmove(piece, piece + whole, kept);
    }
    // What the file ends with goes as it is, a character cut short or not.
    if (status == 0 && kept > 0) status = write_piece(kept);
    cp_free(piece);
    close(fd);
    return status;
}

// The option's value as content: a mimedata option's in base64 lines, any other's as
// text; encodedText writes the base64 text as text (a mimedata array's element).
int16_t write_value(Writer *w, PWSObject *node, bool base64, int32_t level, bool encodedText = false) {
    int16_t encoding = base64 || encodedText ? FN_ENCODING_BASE64 : FN_ENCODING_PLAIN;
    size_t column = 0;
    w->closingBrackets = 0;
    int16_t status = 0;
    if (FNGetValueSize(node, encoding) > FN_VALUE_MEMORY_LIMIT) {
        const char *path = FNGetFileValue(node, encoding);
        if (!path) return PWS_PASSED_UP(PWS_FN__UFLWriteXMLContent, -1);
        status = write_file_value(w, path, base64, level, &column);
    } else {
        int32_t size = 0;
        const char *value = FNGetBinValue(node, encoding, &size);
        if (value && size > 0) {
            status = base64 ? write_base64_piece(w, value, static_cast<size_t>(size), level, &column)
                            : write_content_piece(w, value, static_cast<size_t>(size));
        }
    }
    if (status == 0 && column > 0 && APPEND(w, "\r\n", PWS_FN__UFLWriteXMLContentBase64) != 0) status = -1;
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN__UFLWriteXMLContent, status);
}

// The text of a compute as content.
int16_t write_compute(Writer *w, PWSObject *node, int32_t level) {
    const char *expression = FNGetComputeString(node);
    if (!expression) return PWS_PASSED_UP(PWS_FN__UFLWriteXMLCompute, -1);
    w->closingBrackets = 0;
    if (APPEND_TABS(w, level + 1, PWS_FN__UFLWriteXMLCompute) != 0 ||
        APPEND(w, "<compute", PWS_FN__UFLWriteXMLCompute) != 0 ||
        write_attributes(w, node, kXFDLPropertyComputeAttrsKey) != 0 ||
        APPEND(w, ">\r\n", PWS_FN__UFLWriteXMLCompute) != 0 ||
        APPEND_TABS(w, level + 2, PWS_FN__UFLWriteXMLCompute) != 0 ||
        write_content_piece(w, expression, std::strlen(expression)) != 0 ||
        APPEND(w, "\r\n", PWS_FN__UFLWriteXMLCompute) != 0 || APPEND_TABS(w, level + 1, PWS_FN__UFLWriteXMLCompute) != 0 ||
        APPEND(w, "</compute>\r\n", PWS_FN__UFLWriteXMLCompute) != 0)
        return PWS_PASSED_UP(PWS_FN__UFLWriteXMLCompute, -1);
    return 0;
}

int16_t write_option(Writer *w, PWSObject *node, int32_t level) {
    const char *name = FNGetName(node);
    if (!name || !*name) name = "ae";
    if (!xml_name(name)) return PWS_FAIL_TEXT(PWS_FN__UFLWriteXMLOption, PWS_MSG_XFDL_BAD_XML_NAME, name);
    PWSObject *children = FNGetChildren(node);
    // Deeper arrays than the reader takes would not read back (and each level is a call).
    if (children && w->nesting >= FN_MAX_NESTING)
        return PWS_REPORTF(TE_ERROR, 0, PWS_FN__UFLWriteXMLOption, PWS_MSG_XFDL_CANNOT_HOLD,
                           "arrays nested more than %d levels deep (%s)", FN_MAX_NESTING, name);
    bool computed = !children && FNHasComputation(node) == 0;
    bool base64 = std::strcmp(name, "mimedata") == 0;
    // The elements of a mimedata array (at any depth) are base64 texts, held encoded by
    // both readers: written as the text they hold, not decoded.
    if (w->nesting == 0) w->mimedataArray = base64 && children;
    const bool encodedText = w->nesting > 0 && w->mimedataArray;
    // An element is an array or a computed value, never both: neither the compute nor
    // the elements may be dropped without a word.
    if (children && FNGetComputeString(node))
        return PWS_REPORTF(TE_ERROR, 0, PWS_FN__UFLWriteXMLOption, PWS_MSG_XFDL_CANNOT_HOLD,
                           "an option with both array elements and a compute (%s)", name);
    // The reader drops white space in mimedata as line layout: blanks that are part of
    // the value (it may be signed as it stands) would not come back.  Line ends are
    // the encoder's own layout and go as layout.
    if (base64 && !children && !computed && FNGetValueSize(node, FN_ENCODING_BASE64) <= FN_VALUE_MEMORY_LIMIT) {
        int32_t size = 0;
        const char *value = FNGetBinValue(node, FN_ENCODING_BASE64, &size);
        for (int32_t i = 0; value && i < size; ++i)
            if (value[i] == ' ' || value[i] == '\t')
                return PWS_REPORTF(TE_ERROR, 0, PWS_FN__UFLWriteXMLOption, PWS_MSG_XFDL_CANNOT_HOLD,
                                   "blanks inside a mimedata value");
    }
    // An option with neither value nor elements is written as an empty value: only
    // elements make an array.
    bool simple = !children && !computed && !base64;
    if (APPEND_TABS(w, level, PWS_FN__UFLWriteXMLStartTag) != 0 || APPEND(w, "<", PWS_FN__UFLWriteXMLStartTag) != 0 ||
        APPEND(w, name, PWS_FN__UFLWriteXMLStartTag) != 0 ||
        (children && APPEND(w, " content=\"array\"", PWS_FN__UFLWriteXMLStartTag) != 0) ||
        (computed && APPEND(w, " content=\"compute\"", PWS_FN__UFLWriteXMLStartTag) != 0) ||
        write_attributes(w, node, kXFDLPropertyAttrsKey) != 0 || APPEND(w, ">", PWS_FN__UFLWriteXMLStartTag) != 0 ||
        (!simple && APPEND(w, "\r\n", PWS_FN__UFLWriteXMLStartTag) != 0))
        return PWS_PASSED_UP(PWS_FN__UFLWriteXMLOption, -1);
    // A simple value follows its start tag on the same line, its own comments between.
    if (simple ? write_inline_comments(w, node) != 0 : write_comments(w, node, FN_COMMENT_BEFORE, level + 1) != 0)
        return -1;
    int16_t status = 0;
    if (children) {
        ++w->nesting;
        for (PWSObject *element = children; element && status == 0; element = FNGetNext(element)) {
            if (omitted(element)) continue;
            // An element without a name of its own is written as <ae>, and <ae> reads back
            // as an element without a name: an element named "ae" would lose its name.
            const char *own = FNGetName(element);
            status = own && std::strcmp(own, "ae") == 0
                         ? PWS_REPORTF(TE_ERROR, 0, PWS_FN__UFLWriteXMLOption, PWS_MSG_XFDL_CANNOT_HOLD,
                                       "an array element named ae (%s)", name)
                         : write_option(w, element, level + 1);
        }
        --w->nesting;
    } else if (computed) {
        // The current value of a compiled compute, when it has one.
        if (FNGetComputeNode(node) && FNGetBinValue(node, FN_ENCODING_PLAIN, nullptr)) {
            status = APPEND_TABS(w, level + 1, PWS_FN__UFLWriteXMLCurrentValue) != 0 ||
                             APPEND(w, "<cval", PWS_FN__UFLWriteXMLCurrentValue) != 0 ||
                             write_attributes(w, node, kXFDLPropertyCvalAttrsKey) != 0 ||
                             APPEND(w, ">", PWS_FN__UFLWriteXMLCurrentValue) != 0 ||
                             write_value(w, node, false, level + 1) != 0 ||
                             APPEND(w, "</cval>\r\n", PWS_FN__UFLWriteXMLCurrentValue) != 0
                         ? -1
                         : 0;
        }
        if (status == 0) status = write_compute(w, node, level);
    } else {
        status = write_value(w, node, base64, level, encodedText);
    }
    if (status != 0) return PWS_PASSED_UP(PWS_FN__UFLWriteXMLOption, status);
    if ((!simple && APPEND_TABS(w, level, PWS_FN__UFLWriteXMLEndTag) != 0) ||
        APPEND(w, "</", PWS_FN__UFLWriteXMLEndTag) != 0 || APPEND(w, name, PWS_FN__UFLWriteXMLEndTag) != 0 ||
        APPEND(w, ">\r\n", PWS_FN__UFLWriteXMLEndTag) != 0 ||
        write_comments(w, node, FN_COMMENT_AFTER, simple ? 0 : level) != 0)
        return PWS_PASSED_UP(PWS_FN__UFLWriteXMLOption, -1);
    if (XFDLBufferLength(w->out) >= kFlushAt && flush(w) != 0) return -1;
    return 0;
}

// The options of item that the filter keeps, at level; skip is left out (the version).
int16_t write_options(Writer *w, PWSObject *item, int32_t level, PWSObject *skip) {
    for (PWSObject *option = FNGetChildren(item); option; option = FNGetNext(option)) {
        if (option == skip || omitted(option)) continue;
        if (write_option(w, option, level) != 0) return -1;
    }
    return 0;
}

// <tag sid="name" attributes> or </tag>, at level, with its line end.
int16_t write_tag(Writer *w, const char *tag, PWSObject *node, int32_t level, bool end, uint32_t id) {
    const char *sid = FNGetName(node);
    if (!xml_name(tag)) return PWS_FAIL_TEXT(id, PWS_MSG_XFDL_BAD_XML_NAME, tag ? tag : "");
    if (APPEND_TABS(w, level, id) != 0 || APPEND(w, end ? "</" : "<", id) != 0 || APPEND(w, tag, id) != 0) return -1;
    if (!end) {
        if (!XFDLValidSid(sid))
            return PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_XFDL_CANNOT_HOLD, "the identifier \"%.100s\"", sid ? sid : "");
        uint32_t bad = 0;
        int16_t s = APPEND(w, " sid=\"", id);
        if (s == 0 && sid && (s = XFDLAppendEscaped(w->out, sid, std::strlen(sid), kXFDLEscapeAttribute, &bad)) != 0)
            return ESCAPE_FAILED(s, bad, id);
        if (s != 0 || APPEND(w, "\"", id) != 0 || write_attributes(w, node, kXFDLPropertyAttrsKey) != 0) return -1;
    }
    return APPEND(w, ">\r\n", id);
}

int16_t write_item(Writer *w, PWSObject *item) {
    if (write_tag(w, FNGetType(item), item, 2, false, PWS_FN__UFLWriteXMLItem) != 0 ||
        write_comments(w, item, FN_COMMENT_BEFORE, 3) != 0 || write_options(w, item, 3, nullptr) != 0 ||
        write_tag(w, FNGetType(item), item, 2, true, PWS_FN__UFLWriteXMLItem) != 0 ||
        write_comments(w, item, FN_COMMENT_AFTER, 2) != 0)
        return PWS_PASSED_UP(PWS_FN__UFLWriteXMLItem, -1);
    return 0;
}

int16_t write_page(Writer *w, PWSObject *page) {
    if (write_tag(w, "page", page, 1, false, PWS_FN__UFLWriteXMLPage) != 0 ||
        write_comments(w, page, FN_COMMENT_BEFORE, 2) != 0)
        return PWS_PASSED_UP(PWS_FN__UFLWriteXMLPage, -1);
    PWSObject *item = FNGetChildren(page);
    if (is_page_options_item(item)) {
        if ((!omitted(item) && (write_untagged_comments(w, item, 2) != 0 || write_options(w, item, 2, nullptr) != 0)))
            return PWS_PASSED_UP(PWS_FN__UFLWriteXMLPage, -1);
        item = FNGetNext(item);
    }
    for (; item; item = FNGetNext(item))
        if (!omitted(item) && write_item(w, item) != 0) return PWS_PASSED_UP(PWS_FN__UFLWriteXMLPage, -1);
    if (write_tag(w, "page", page, 1, true, PWS_FN__UFLWriteXMLPage) != 0 ||
        write_comments(w, page, FN_COMMENT_AFTER, 1) != 0)
        return PWS_PASSED_UP(PWS_FN__UFLWriteXMLPage, -1);
    return flush(w);
}

// The form's version option: in its global page's global item.
PWSObject *version_option(PWSObject *form) {
    PWSObject *item = FNGetChildren(FNGetChildren(form));
    for (PWSObject *option = FNGetChildren(item); option; option = FNGetNext(option)) {
        const char *name = FNGetName(option);
        if (name && std::strcmp(name, "version") == 0) return option;
    }
    return nullptr;
}

int16_t write_form(Writer *w, PWSObject *form) {
    PWSObject *globalPage = FNGetChildren(form);
    PWSObject *globalItem = FNGetChildren(globalPage);
    PWSObject *version = version_option(form);
    const char *versionText = version ? FNGetValue(version, FN_ENCODING_PLAIN) : nullptr;
    if (!versionText) return PWS_PASSED_UP(PWS_FN__UFLWriteXMLStartTag, -1);
    const int valid = XFDLValidVersion(versionText, nullptr);
    if (valid < 0) return PWS_PASSED_UP(PWS_FN__UFLWriteXMLStartTag, -1);
    if (valid == 0)
        return PWS_REPORTF(TE_ERROR, 0, PWS_FN__UFLWriteXMLStartTag, PWS_MSG_XFDL_CANNOT_HOLD, "the version %.100s",
                           versionText);
    // The global page's options are its global item's, written in the root: nothing
    // else in it has a place in the text, and nothing is dropped without a word.
    for (PWSObject *item = FNGetNext(globalItem); item; item = FNGetNext(item))
        if (!omitted(item))
            return PWS_REPORTF(TE_ERROR, 0, PWS_FN__UFLWriteXMLStartTag, PWS_MSG_XFDL_CANNOT_HOLD,
                               "the item %.100s of the form's global page", FNGetName(item) ? FNGetName(item) : "");
    const char *prolog = stored_text(form, kXFDLPropertyPrologKey);
    uint32_t bad = 0;
    int16_t s = APPEND(w, prolog && *prolog ? prolog : "<?xml version=\"1.0\"?>\r\n", PWS_FN__UFLGetXMLProlog);
    if (s == 0) s = APPEND(w, "<XFDL version=\"", PWS_FN__UFLWriteXMLStartTag);
    if (s == 0 && (s = XFDLAppendEscaped(w->out, versionText, std::strlen(versionText), kXFDLEscapeAttribute, &bad)) != 0)
        return ESCAPE_FAILED(s, bad, PWS_FN__UFLWriteXMLStartTag);
    if (s != 0 || APPEND(w, "\"", PWS_FN__UFLWriteXMLStartTag) != 0 ||
        write_attributes(w, form, kXFDLPropertyAttrsKey) != 0 || APPEND(w, ">\r\n", PWS_FN__UFLWriteXMLStartTag) != 0 ||
        write_untagged_comments(w, form, 1) != 0 || write_untagged_comments(w, version, 1) != 0 ||
        write_untagged_comments(w, globalPage, 1) != 0 || write_untagged_comments(w, globalItem, 1) != 0 ||
        write_options(w, globalItem, 1, version) != 0 || flush(w) != 0)
        return -1;
    for (PWSObject *page = FNGetNext(globalPage); page; page = FNGetNext(page))
        if (!omitted(page) && write_page(w, page) != 0) return -1;
    const char *epilog = stored_text(form, kXFDLPropertyEpilogKey);
    if (APPEND(w, "</XFDL>", PWS_FN__UFLWriteXMLEndTag) != 0 ||
        (epilog && APPEND(w, epilog, PWS_FN__UFLGetXMLEpilog) != 0))
        return -1;
    return flush(w);
}

}  // namespace

int16_t _UFLWriteXMLFormOutput(PWSObject *parser, PWSObject *form, PWSObject *pool, uint32_t, PWSObject *) {
    if (!parser || !form || !pool) return PWS_BAD_ARGS(PWS_FN__UFLWriteXMLFormOutput);
    Writer w{pool, XFDLBufferCreate(), 0, 0, false};
    if (!w.out) return PWS_NO_MEMORY(PWS_FN__UFLWriteXMLFormOutput);
    int16_t status = write_form(&w, form);
    XFDLBufferFree(w.out);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN__UFLWriteXMLFormOutput, -1);
}

int16_t XMLWriteOption(PWSObject *parser, PWSObject *option, PWSObject *pool, uintptr_t, uintptr_t level, uintptr_t,
                       uintptr_t *out1, uintptr_t *out2) {
    if (out1) *out1 = 0;
    if (out2) *out2 = 0;
    if (!parser || !option || !pool) return PWS_BAD_ARGS(PWS_FN_XMLWriteOption);
    Writer w{pool, XFDLBufferCreate(), 0, 0, false};
    if (!w.out) return PWS_NO_MEMORY(PWS_FN_XMLWriteOption);
    int32_t tabs = level > 32767 ? 32767 : static_cast<int32_t>(level);
    int16_t status = write_option(&w, option, tabs);
    if (status == 0) status = flush(&w);
    XFDLBufferFree(w.out);
    return status == 0 ? 0 : PWS_PASSED_UP(PWS_FN_XMLWriteOption, -1);
}
