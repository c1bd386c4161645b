/*
 * TUVersion.cpp - the system's version word and its text form.
 *
 * A version word packs major << 24 | minor << 16 | patch << 12 | kind << 8 |
 * sub << 4 | build; kind 0 is a development build ('D'), 1 alpha ('A'), 2 beta
 * ('B') and 3 a release, which prints without the kind, sub and build parts.
 * The parts are added after shifting and not masked, so version words compare
 * the way the texts were always read.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"
#include "tu_misc.h"
#include "tu_string.h"

namespace {

constexpr uint32_t kRelease = 3;

// A decimal part read the way atoi does, without its undefined overflow.
uint32_t part_value(const char *text) { return static_cast<uint32_t>(std::strtol(text, nullptr, 10)); }

int kind_of(char c) {
    switch (c) {
    case 'D': return 0;
    case 'A': return 1;
    case 'B': return 2;
    default: return -1;
    }
}

}  // namespace

int16_t TUConvertVersionStringToNumber(const char *text, uint32_t *number) {
    if (!text || !number) return PWS_BAD_ARGS(PWS_FN_TUConvertVersionStringToNumber);
    char **parts = nullptr;
    int32_t count = TUBuildList(text, '.', &parts);
    if (count < 0) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUConvertVersionStringToNumber, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    uint32_t major = 0, minor = 0, patch = 0, kind = kRelease, sub = 0, build = 0;
    if (count > 0) major = part_value(parts[0]);
    if (count > 1) minor = part_value(parts[1]);
    if (count > 2) {
        const char *p = parts[2];
        size_t length = std::strlen(p);
        size_t letter = 0;  // where the kind letter sits, 0 for none
        if (length > 2) {
            if (kind_of(p[1]) >= 0)
                letter = 1;
            else if (length > 3 && kind_of(p[2]) >= 0)
                letter = 2;
        }
        patch = part_value(p);  // stops at the kind letter
        if (letter) {
            kind = static_cast<uint32_t>(kind_of(p[letter]));
            sub = part_value(p + letter + 1);
        }
    }
    if (count > 3) build = part_value(parts[3]);
    TUFreeList(&parts, count);
    *number = (major << 24) + (minor << 16) + (patch << 12) + (kind << 8) + (sub << 4) + build;
    return 0;
}

int16_t TUConvertVersionNumberToString(uint32_t number, char **text) {
    if (!number || !text) return PWS_BAD_ARGS(PWS_FN_TUConvertVersionNumberToString);
    *text = nullptr;
    constexpr size_t kSize = 20;
    char *out = static_cast<char *>(cp_malloc(kSize));
    if (!out) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TUConvertVersionNumberToString, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    auto major = static_cast<unsigned short>(number >> 24);
    auto minor = static_cast<unsigned short>((number >> 16) & 0xFF);
    auto patch = static_cast<unsigned short>((number >> 12) & 0xF);
    uint32_t kind = (number >> 8) & 0xF;
    if (kind == kRelease) {
        std::snprintf(out, kSize, "%hu.%hu.%hu", major, minor, patch);
    } else {
        static const char kLetters[] = "DAB";
        char letter = kind < 3 ? kLetters[kind] : 'U';
        std::snprintf(out, kSize, "%hu.%hu.%hu%c%hu.%hu", major, minor, patch, letter,
                      static_cast<unsigned short>((number >> 4) & 0xF), static_cast<unsigned short>(number & 0xF));
    }
    *text = out;
    return 0;
}
