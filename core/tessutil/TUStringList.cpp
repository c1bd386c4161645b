/*
 * TUStringList.cpp - splitting texts into arrays of texts: pieces between
 * separators (configuration values, version texts, range lists) and command-line
 * arguments, either as pointers into the caller's text or as copies.
 *
 * Arrays handed out are cp_malloc'd arrays of cp_malloc'd texts, freed with
 * TUFreeList.  A failure frees whatever was built, so the caller's array is left
 * holding NULL.
 */
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tessutil/TUStringList.h"
#include "cp_mem.h"
#include "tu_string.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One command-line argument: where it starts and how long it is.  The walk is
// shared by the in-place and the copying forms.
struct Arg {
    size_t start, length, end;  // end: where the ending quote or blank sits (or the text end)
};

std::vector<Arg> split_args(const char *text) {
    std::vector<Arg> args;
    size_t i = 0;
    while (is_blank(text[i])) ++i;
    while (text[i]) {
        Arg a{};
        if (text[i] == '"') {
            a.start = ++i;
            while (text[i] && text[i] != '"') ++i;
        } else {
            a.start = i;
            while (text[i] && !is_blank(text[i])) ++i;
        }
        a.length = i - a.start;
        a.end = i;
        args.push_back(a);
        if (text[i]) ++i;  // past the ending character
        while (is_blank(text[i])) ++i;
    }
    return args;
}

}  // namespace

namespace tu {

char **list_from(const std::vector<std::string> &pieces) {
    if (pieces.empty()) return nullptr;
    char **list = static_cast<char **>(cp_malloc(pieces.size() * sizeof(char *)));
    if (!list) return nullptr;
    for (size_t i = 0; i < pieces.size(); ++i) {
        list[i] = static_cast<char *>(cp_malloc(pieces[i].size() + 1));
        if (!list[i]) {
            TUFreeList(&list, static_cast<int32_t>(i));
            return nullptr;
        }
        std::memcpy(list[i], pieces[i].c_str(), pieces[i].size() + 1);
    }
    return list;
}

}  // namespace tu

void TUFreeList(char ***list, int32_t count) {
    if (!list || !*list) return;
    for (int32_t i = 0; i < count; ++i) cp_free((*list)[i]);
    cp_free(*list);
    *list = nullptr;
}

int32_t TUBuildList(const char *text, char separator, char ***list) try {
    if (!text || !separator || !list || *list) return -1;
    std::vector<std::string> pieces;
    const char *from = text;
    for (const char *p = text;; ++p) {
        if (*p == separator || !*p) {
            pieces.emplace_back(from, static_cast<size_t>(p - from));
            if (!*p) break;
            from = p + 1;
        }
    }
    char **made = tu::list_from(pieces);
    if (!made) return -1;
    *list = made;
    return static_cast<int32_t>(pieces.size());
} catch (const std::bad_alloc &) {
    return -1;
}

int16_t TUBuildArgs(char *text, int32_t *count, char ***vector) try {
    if (!text || !count || !vector || *vector) return -1;
    *count = 0;
    std::vector<Arg> args = split_args(text);
    if (args.empty()) return 1;
    // The vector grows four entries at a time, as callers that append to it expect.
    size_t capacity = (args.size() + 3) / 4 * 4;
    char **made = static_cast<char **>(cp_malloc(capacity * sizeof(char *)));
    if (!made) return 0;
    for (size_t i = 0; i < args.size(); ++i) {
        text[args[i].end] = '\0';
        made[i] = text + args[i].start;
    }
    *vector = made;
    *count = static_cast<int32_t>(args.size());
    return 1;
} catch (const std::bad_alloc &) {
    return 0;
}

int32_t TUBuildArgsList(const char *text, char ***list) try {
    if (!text || !list || *list) return -1;
    std::vector<std::string> pieces;
    for (const Arg &a : split_args(text)) pieces.emplace_back(text + a.start, a.length);
    if (pieces.empty()) return 0;
    char **made = tu::list_from(pieces);
    if (!made) return -1;
    *list = made;
    return static_cast<int32_t>(pieces.size());
} catch (const std::bad_alloc &) {
    return -1;
}
