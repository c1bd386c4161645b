/*
 * cp_mem.cpp - the shared allocator and NULL-tolerant text routines.
 *
 * Blocks come straight from the C library heap, so a block from cp_malloc and one
 * the core got from malloc are interchangeable.  A NULL text reads as the empty
 * text everywhere; none of these routines reports an error.
 */
#include "cp_mem.h"
#include "tessutil/cp_mem_hook.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

const char *nz(const char *text) { return text ? text : ""; }

// std::toupper is only defined for EOF and unsigned char values, so the cast is needed for bytes
// above 0x7F. Case-blind comparisons built on this see such bytes as large positive values, while
// sc makes them negative.
int up(char c) { return std::toupper(static_cast<unsigned char>(c)); }

// Characters compare as signed 8-bit values, as the routines always have.
int sc(char c) { return static_cast<signed char>(c); }

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

// The allocation-failure hook of the tests: allocations still to go before the one
// that fails (0: none will), and whether it has failed since the hook was armed.
static std::atomic<uint32_t> g_failCountdown{0};
static std::atomic<bool> g_failed{false};

void cp_mem_fail_nth(uint32_t n) {
    // The flag is cleared before the countdown is armed, so a failure that another thread meets
    // right after arming is not wiped out.
    g_failed.store(false);
    g_failCountdown.store(n);
}

bool cp_mem_failed(void) { return g_failed.load(); }

const uint32_t *cp_mem_fail_countdown(void) {
    // Readers load the word through a plain pointer, which only works while the atomic holds
    // nothing but its 32 bits and needs no lock.
    static_assert(sizeof(g_failCountdown) == sizeof(uint32_t) && decltype(g_failCountdown)::is_always_lock_free,
                  "the countdown is a plain 32-bit word");
    return reinterpret_cast<const uint32_t *>(&g_failCountdown);
}

bool cp_mem_count_allocation(void) {
    uint32_t left = g_failCountdown.load(std::memory_order_relaxed);
    while (left != 0) {
        // A failed exchange reloads left, so a racing thread retries with the current count and
        // stops at 0. Armed with 3, successive calls see 3, 2 and 1: two return false, the third
        // returns true and leaves 0, so later allocations go through.
        if (g_failCountdown.compare_exchange_weak(left, left - 1)) {
            if (left != 1) return false;
            g_failed.store(true);
            return true;
        }
    }
    return false;
}

void *cp_malloc(size_t size) {
    if (cp_mem_count_allocation()) return nullptr;
    // malloc(0) may return null; asking for one byte keeps null as the sign of failure alone.
    return std::malloc(size ? size : 1);
}

void *cp_realloc(void *block, size_t newSize, size_t /*oldSize*/) {
    // A size of 0 frees the block and is not counted as an allocation, so this null is no failure
    // and the old pointer is dead.
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    // The forced failure leaves the block untouched and still the caller's, just as a failing
    // realloc does.
    if (cp_mem_count_allocation()) return nullptr;
    return std::realloc(block, newSize);
}

void cp_free(void *block) { std::free(block); }

int32_t cp_strlen(const char *text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

char *cp_strcpy(char *dest, const char *source) {
    if (!dest) return nullptr;
    return std::strcpy(dest, nz(source));
}

char *cp_strcat(char *dest, const char *source) {
    if (!dest) return nullptr;
    if (source) std::strcat(dest, source);
    return dest;
}

int32_t cp_strcmp(const char *a, const char *b) {
    // Null equals both null and the empty text, and sorts before any other text.
    if (!a) return (b && *b) ? -1 : 0;
    if (!b) return *a ? 1 : 0;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // The raw difference is returned, not just -1, 0 or 1. Byte 0xE9 against 'a' gives -23 - 97 =
    // -120, so it sorts before ASCII letters.
    return sc(*a) - sc(*b);
}

char *cp_strdup(const char *text) {
    const char *s = nz(text);
    size_t n = std::strlen(s) + 1;
    char *copy = static_cast<char *>(cp_malloc(n));
    if (copy) std::memcpy(copy, s, n);
    return copy;
}

char *cp_strchr(const char *text, int c) {
    if (!text) return nullptr;
    return const_cast<char *>(std::strchr(text, c));
}

void *cp_memcpy(void *dest, const void *source, int32_t count) {
    if (!dest) return nullptr;
    if (!source || count <= 0) return dest;
    auto *d = static_cast<unsigned char *>(dest);
    auto *s = static_cast<const unsigned char *>(source);
    // With dest one byte above source, copying 3 bytes of "abcd" gives "aaaa", because each step
    // reads what the last one wrote.
    for (int32_t i = 0; i < count; ++i) d[i] = s[i];  // front to back, overlap included
    return dest;
}

int32_t cp_strncmp(const char *a, const char *b, int32_t count) {
    if (!a) return (b && *b) ? -1 : 0;
    if (!b) return *a ? 1 : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return sign(sc(a[i]) - sc(b[i]));
        // The bytes are equal here, so a zero means both texts have ended and nothing beyond them
        // may be read.
        if (!a[i]) break;
    }
    return 0;
}

char *cp_strrchr(const char *text, int c) {
    if (!text) return nullptr;
    const char *p = text + std::strlen(text);
    for (;;) {
        // The scan starts on the terminator, so c = 0 finds the end of the text; testing before
        // stepping back keeps p from passing the start.
        if (*p == static_cast<char>(c)) return const_cast<char *>(p);
        if (p == text) return nullptr;
        --p;
    }
}

char *cp_strstr(const char *text, const char *pattern) {
    if (!text || !pattern) return nullptr;
    int32_t n = cp_strlen(pattern);
    for (const char *p = text;; ++p) {
        // An empty pattern gives n = 0 and matches at once. The comparison stops at the first
        // difference, so it doesn't run past the end of text.
        if (cp_strncmp(p, pattern, n) == 0) return const_cast<char *>(p);
        if (!*p) return nullptr;
    }
}

void cp_freelist(char ***list, int32_t count) {
    if (!list || !*list) return;
    // An empty list handed over is still a block of its own (an array made for none, or
    // one whose first text could not be copied): a count of 0 frees the array alone.
    for (int32_t i = 0; i < count; ++i) cp_free((*list)[i]);
    // The array goes last because it holds the pointers just freed; clearing the caller's pointer
    // makes a repeated call do nothing.
    cp_free(*list);
    *list = nullptr;
}

void *cp_memset(void *block, int value, int32_t count) {
    if (count > 0 && block) std::memset(block, value, static_cast<size_t>(count));
    return block;
}

char *cp_strupr(char *text) {
    for (char *p = text; p && *p; ++p) *p = static_cast<char>(up(*p));
    return text;
}

char *cp_strlwr(char *text) {
    for (char *p = text; p && *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

char *cp_strncpy(char *dest, const char *source, int32_t count) {
    if (!dest) return nullptr;
    const char *s = nz(source);
    int32_t i = 0;
    for (; i < count && s[i]; ++i) dest[i] = s[i];
    // The terminator comes on top of count, so dest may need count + 1 bytes: "abcdef" with count
    // 3 fills dest[0] to dest[2] and ends at dest[3]. Unlike strncpy, nothing is padded.
    dest[i] = '\0';
    return dest;
}

char *cp_strncat(char *dest, const char *source, int32_t count) {
    if (!dest) return nullptr;
    if (!source) return dest;
    char *end = dest + std::strlen(dest);
    int32_t i = 0;
    for (; i < count && source[i]; ++i) end[i] = source[i];
    end[i] = '\0';
    return dest;
}

int32_t cp_stricmp(const char *a, const char *b) {
    if (!a) return (b && *b) ? -1 : 0;
    if (!b) return *a ? 1 : 0;
    // Testing only a is enough: if b ends first, its zero differs from a's character and stops the
    // loop. "AB" against "abc" ends with 0 - 'C' = -67.
    while (*a && up(*a) == up(*b)) {
        ++a;
        ++b;
    }
    if (!*a) return 0 - up(*b);
    return up(*a) - up(*b);
}

int32_t cp_strnicmp(const char *a, const char *b, int32_t count) {
    if (!a) return (b && *b) ? -1 : 0;
    if (!b) return *a ? 1 : 0;
    for (int32_t i = 0; i < count; ++i) {
        if (up(a[i]) != up(b[i])) return sign(up(a[i]) - up(b[i]));
        if (!a[i]) break;
    }
    return 0;
}

char *cp_stristr(const char *text, const char *pattern) {
    if (!text || !pattern) return nullptr;
    int32_t n = cp_strlen(pattern);
    for (const char *p = text;; ++p) {
        if (cp_strnicmp(p, pattern, n) == 0) return const_cast<char *>(p);
        if (!*p) return nullptr;
    }
}

char *cp_strpbrk(const char *text, const char *set) {
    if (!text || !set) return nullptr;
    return const_cast<char *>(std::strpbrk(text, set));
}

int16_t cp_append(char **textp, const char *text, char c) {
    if (!textp || !text) return -1;
    size_t oldLen = *textp ? std::strlen(*textp) : 0;
    size_t addLen = std::strlen(text);
    // The two extra bytes hold c and the terminator: "ab" plus "cd" and ';' takes 6 bytes, with
    // ';' at index 4. On failure *textp keeps its old text.
    char *joined = static_cast<char *>(cp_malloc(oldLen + addLen + 2));
    if (!joined) return -1;
    if (oldLen) std::memcpy(joined, *textp, oldLen);
    std::memcpy(joined + oldLen, text, addLen);
    joined[oldLen + addLen] = c;
    joined[oldLen + addLen + 1] = '\0';
    // The old text is freed only after both copies, so text may point into it. *textp must
    // therefore be null or a heap block.
    cp_free(*textp);
    *textp = joined;
    return 0;
}
