/*
 * TUScan.cpp - a scanf work-alike whose string and scan-set conversions
 * allocate their own texts, and the key/value configuration reader built on it.
 *
 * Conversions that do not allocate are handed one at a time to the C run time's
 * scanner, so their behaviour is exactly the library's.
 */
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_stream.h"
#include "tu_string.h"

namespace {

enum : int32_t { kNoMemory = -2, kTargetNotEmpty = -3, kBadFormat = -4 };

// Every conversion letter of the C scanner; a conversion ends at the first of them.  (Stopping at
// fewer letters would hand two conversions to the C scanner with one argument.)
const char kConversionLetters[] = "diouxXeEfFgGaAscpn";

bool is_stop_space(int c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\v'; }

// The end of a scan set whose '[' is at open: the ']' that closes it (a ']' first in the set, or
// right after '^', belongs to it), or npos.
size_t scan_set_end(const std::string &text, size_t open) {
    size_t i = open + 1;
    if (i < text.size() && text[i] == '^') ++i;
    if (i < text.size() && text[i] == ']') ++i;
    return text.find(']', i);
}

// Expand a scan set into a membership table; a '-' between two characters stands for the range.
void expand_set(const std::string &set, bool member[256]) {
    std::memset(member, 0, 256);
    for (size_t i = 0; i < set.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(set[i]);
        if (i + 2 < set.size() && set[i + 1] == '-') {
            unsigned char to = static_cast<unsigned char>(set[i + 2]);
            for (unsigned v = c; v <= to; ++v) member[v] = true;
            i += 2;
        } else {
            member[c] = true;
        }
    }
}

// Read one allocating conversion (already recognised) into *target.
int32_t read_allocating(FILE *stream, size_t maxLength, bool isSet, bool negate, const bool member[256],
                        char **target) {
    std::string collected;
    int c = std::getc(stream);
    if (c == EOF) return -1;
    for (;;) {
        bool take = isSet ? (member[static_cast<unsigned char>(c)] != negate) : !is_stop_space(c);
        if (!take) {
            std::ungetc(c, stream);
            break;
        }
        collected.push_back(static_cast<char>(c));
        if (maxLength && collected.size() >= maxLength) break;
        c = std::getc(stream);
        if (c == EOF) break;
    }
    char *copy = static_cast<char *>(cp_malloc(collected.size() + 1));
    if (!copy) return kNoMemory;
    std::memcpy(copy, collected.c_str(), collected.size() + 1);
    *target = copy;
    return 1;
}

// One conversion handed to the C scanner (with its one argument, or none when suppressed).
int32_t c_scan(FILE *stream, const std::string &conversion, void *argument) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    return argument ? std::fscanf(stream, conversion.c_str(), argument) : std::fscanf(stream, conversion.c_str());
#pragma GCC diagnostic pop
}

}  // namespace

int32_t TUGetOneLine(FILE *stream, const char *conversion, char **target) PWS_ENTRY_TRY {
    if (!target || *target) return kTargetNotEmpty;
    if (!stream || !conversion || conversion[0] != '%') return 0;
    std::string text(conversion);
    size_t i = 1;
    size_t maxLength = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        maxLength = maxLength * 10 + static_cast<size_t>(text[i++] - '0');
    bool member[256] = {};
    if (i + 1 == text.size() && text[i] == 's') return read_allocating(stream, maxLength, false, false, member, target);
    if (i >= text.size() || text[i] != '[') return 0;
    size_t close = scan_set_end(text, i);
    if (close == std::string::npos || close + 1 != text.size()) return 0;
    bool negate = text[i + 1] == '^';
    size_t first = i + 1 + (negate ? 1 : 0);
    expand_set(text.substr(first, close - first), member);
    return read_allocating(stream, maxLength, true, negate, member, target);
}
PWS_ENTRY_CATCH(PWS_FN_TUGetOneLine)

int32_t TUVFscanf(FILE *stream, const char *format, va_list args) PWS_ENTRY_TRY {
    if (!format || !stream) return kBadFormat;
    std::string work(format);
    int32_t assigned = 0;
    int32_t step = 0;
    size_t i = 0;
    while (i < work.size()) {
        char f = work[i];
        if (std::isspace(static_cast<unsigned char>(f))) {
            int c;
            while ((c = std::getc(stream)) != EOF && std::isspace(c)) {
            }
            if (c != EOF) std::ungetc(c, stream);
            ++i;
            continue;
        }
        if (f != '%' || (i + 1 < work.size() && work[i + 1] == '%')) {
            int c = std::getc(stream);
            if (c == EOF) {
                step = -1;
                break;
            }
            if (c != f) {
                std::ungetc(c, stream);
                step = 0;
                break;
            }
            i += f == '%' ? 2 : 1;
            continue;
        }
        size_t end = work.find_first_of(std::string(kConversionLetters) + "[", i + 1);
        if (end != std::string::npos && work[end] == '[') end = scan_set_end(work, end);
        if (end == std::string::npos) return kBadFormat;
        std::string conversion = work.substr(i, end - i + 1);
        i = end + 1;
        if (conversion[1] == '*') {
            if (c_scan(stream, conversion, nullptr) == EOF) {
                step = -1;
                break;
            }
            continue;
        }
        char last = conversion.back();
        if (last == 's' || last == ']')
            step = TUGetOneLine(stream, conversion.c_str(), va_arg(args, char **));
        else
            step = c_scan(stream, conversion, va_arg(args, void *));
        if (step <= 0) break;
        ++assigned;
    }
    if (step == -1) return assigned ? assigned : -1;
    if (step < -1) return step;
    return assigned;
}
PWS_ENTRY_CATCH(PWS_FN_TUVFscanf)

int32_t TUFscanf(FILE *stream, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int32_t result = TUVFscanf(stream, format, args);
    va_end(args);
    return result;
}

char *TUReadConfig(FILE *stream, const char *key) {
    if (!stream || !key) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUReadConfig, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    for (;;) {
        char *name = nullptr;
        char *value = nullptr;
        int32_t got = TUFscanf(stream, "%[^\t= \n\r]%*[\t= ]%[^\r\n]%*[\n\r]", &name, &value);
        if (got >= 0 && name && value && name[0] != '#') {
            cp_strlwr(name);
            TUKillTrailingWhitespace(value);
            if (cp_stricmp(name, key) == 0) {
                cp_free(name);
                return value;
            }
        }
        cp_free(name);
        cp_free(value);
        if (got < 0) return nullptr;
    }
}

char *TUReadConfigByFileName(const char *path, const char *key) {
    if (!path || !key) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TUReadConfig, TE_MSG_INVALID_PARAMETERS);
        return nullptr;
    }
    FILE *stream = TUFopen(path, "rt");
    if (!stream) {
        PWS_REPORTF(TE_ERROR, errno, PWS_FN_TUReadConfig, PWS_MSG_OPEN_FAILED, "%s", path);
        return nullptr;
    }
    char *value = TUReadConfig(stream, key);
    std::fclose(stream);
    return value;
}
