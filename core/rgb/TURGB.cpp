/*
 * TURGB.cpp - the colour-name table: loading it from a colour file or from the
 * built-in resource 1110, and looking names up.
 *
 * The table is sorted by name ignoring case and searched by halves.  It is made
 * once and kept until the process ends; one lock guards it, so a table read again
 * from a file replaces the old one without disturbing a lookup on another thread,
 * and a load that fails leaves the table as it was.  The built-in table is read
 * through a memory data pool, like any table in its layout.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "pws_stubs.h"
#include "tess_dp.h"
#include "pw_base.h"
#include "pws_report.h"
#include "rgb/rgb_internal.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_rgb.h"

namespace {

constexpr uint32_t kResourceTable = 1110;
constexpr unsigned long kLibVersion = 24;

std::mutex g_lock;
std::vector<TURGBEntry> *g_table = nullptr;  // never freed: lives as long as the process

void freeEntries(std::vector<TURGBEntry> &entries) {
    for (TURGBEntry &e : entries) cp_free(e.name);
    entries.clear();
}

// Entries being loaded: their names are freed unless the table takes them, so a
// failure (or a failed allocation thrown by the vector) leaves nothing behind.
struct Loading {
    std::vector<TURGBEntry> entries;
    ~Loading() { freeEntries(entries); }
};

// Install a loaded table, releasing the one it replaces.
void install(std::vector<TURGBEntry> &&entries) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_table) g_table = new std::vector<TURGBEntry>;
    freeEntries(*g_table);
    *g_table = std::move(entries);
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return isBlank(c) || c == '\n' || c == '\r'; }

// The fields of one colour-file line: red, green, blue and the rest of the line.
// Fewer than four answers a smaller count.
int splitLine(const std::string &line, std::string field[4]) {
    size_t i = 0, n = line.size();
    while (i < n && isSpace(line[i])) ++i;
    for (int f = 0; f < 3; ++f) {
        size_t start = i;
        while (i < n && !isSpace(line[i])) ++i;
        if (i == start) return f;
        field[f] = line.substr(start, i - start);
        if (i >= n || !isBlank(line[i])) return f + 1;
        while (i < n && isBlank(line[i])) ++i;
    }
    size_t start = i;
    while (i < n && line[i] != '\n' && line[i] != '\r') ++i;
    if (i == start) return 3;
    field[3] = line.substr(start, i - start);
    return 4;
}

uint8_t low8(const std::string &number) { return static_cast<uint8_t>(std::atoi(number.c_str())); }

// Load a colour file: 1 when the path is no regular file that can be opened (the
// caller falls back to the built-in table), 0 when loaded, -1 after a report; a file
// that cannot be read to its end leaves the table as it was.
int loadFile(const char *path) {
    FILE *file = std::fopen(path, "r");
    if (!file) return 1;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        std::fclose(file);
        return 1;
    }
    Loading loading;
    std::vector<TURGBEntry> &entries = loading.entries;
    bool sorted = true, failed = false;
    std::string line;
    int c;
    do {
        line.clear();
        while ((c = std::fgetc(file)) != EOF && c != '\n') line += static_cast<char>(c);
        std::string field[4];
        if (splitLine(line, field) < 4 || field[0][0] == '#') continue;
        std::string name = field[3];
        while (!name.empty() && isSpace(name.back())) name.pop_back();
        for (char &ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        TURGBEntry entry{nullptr, low8(field[0]), low8(field[1]), low8(field[2])};
        if (RGBSetName(&entry, name.c_str()) != 0) {
            failed = true;
            break;
        }
        if (!entries.empty() && RGBCompare(&entry, &entries.back()) <= 0) sorted = false;
        try {
            entries.push_back(entry);
        } catch (...) {
            cp_free(entry.name);
            throw;
        }
    } while (c != EOF);
    const bool unreadable = !failed && std::ferror(file);
    const int readError = errno;
    std::fclose(file);
    if (failed) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TURGBInit, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    if (unreadable) {
        PWS_REPORTF(TE_ERROR, readError, PWS_FN_TURGBInit, PWS_MSG_READ_FAILED, "%s", path);
        return -1;
    }
    if (!sorted)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TURGBEntry &a, const TURGBEntry &b) { return RGBCompare(&a, &b) < 0; });
    install(std::move(entries));
    entries.clear();
    return 0;
}

uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The colour file used when TURGBInit is given none: RGB.dat beside the program.
std::string defaultPath() {
    const std::string folder = pw::program_folder();
    return folder.empty() ? "RGB.dat" : folder + "/RGB.dat";
}

bool numericTriple(const char *name) {
    int tabs = 0;
    for (const char *p = name; *p; ++p) {
        if (*p == '\t')
            ++tabs;
        else if (*p < '0' || *p > '9')
            return false;
    }
    return tabs == 2;
}

}  // namespace

int16_t RGBSetName(TURGBEntry *entry, const char *name) {
    if (!entry || !name) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_RGBSetName, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    char *copy = cp_strdup(name);
    if (!copy) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_RGBSetName, TE_MSG_OUT_OF_MEMORY);
        return -1;
    }
    cp_free(entry->name);
    entry->name = copy;
    return 0;
}

int32_t RGBCompare(const TURGBEntry *a, const TURGBEntry *b) { return cp_stricmp(a->name, b->name); }

int16_t TURGBReadResources(PWSObject *pool) PWS_ENTRY_TRY {
    if (!pool) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TURGBReadResources, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_table) return 0;
    }
    auto shortRead = [] { return PWS_REPORT(TE_ERROR, errno, PWS_FN_TURGBReadResources, TE_MSG_CALL_FAILED); };
    // What the pool holds from here on bounds every count and length read from it.
    const int32_t here = DPTell(pool);
    if (here < 0 || DPSeek(pool, 0, 2) != 0) return shortRead();
    const int32_t end = DPTell(pool);
    if (end < here || DPSeek(pool, here, 0) != 0) return shortRead();
    uint64_t remaining = static_cast<uint64_t>(end - here);
    auto readAll = [&](void *to, uint32_t n) {
        if (n > remaining || (n > 0 && DPRead(to, 1, static_cast<int32_t>(n), pool) != static_cast<int32_t>(n)))
            return false;
        remaining -= n;
        return true;
    };

    uint8_t word[4];
    if (!readAll(word, 4)) return shortRead();
    const uint32_t count = le32(word);
    // Every entry takes at least nine bytes: no more entries than the data can hold.
    if (uint64_t(count) * 9 > remaining) return shortRead();
    Loading loading;
    std::vector<TURGBEntry> &entries = loading.entries;
    entries.reserve(count);
    std::string name;
    for (uint32_t i = 0; i < count; ++i) {
        if (!readAll(word, 4)) return shortRead();
        const uint32_t length = le32(word);
        if (length == 0 || length > remaining) return shortRead();
        name.resize(length);
        uint8_t colour[4];
        if (!readAll(&name[0], length) || !readAll(colour, 4)) return shortRead();
        const uint32_t rgb = le32(colour);
        TURGBEntry entry{nullptr, uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)};
        entry.name = cp_strdup(name.c_str());  // stops at the stored NUL
        if (!entry.name) return PWS_REPORT(TE_ERROR, errno, PWS_FN_TURGBReadResources, TE_MSG_OUT_OF_MEMORY);
        entries.push_back(entry);  // room reserved: cannot throw
    }
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_table) return 0;  // another thread was first; ours are freed
    g_table = new std::vector<TURGBEntry>(std::move(entries));
    entries.clear();
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_TURGBReadResources)

char *TURGBGetLibVersion(void) {
    char *text = static_cast<char *>(cp_malloc(40));
    if (!text) {
        PWS_REPORT(TE_ERROR, errno, PWS_FN_TURGBGetLibVersion, TE_MSG_OUT_OF_MEMORY);
        return nullptr;
    }
    std::snprintf(text, 40, "tesselRGB library v%lu", kLibVersion);
    return text;
}

int16_t TURGBInit(const char *path) PWS_ENTRY_TRY {
    const std::string file = path ? std::string(path) : defaultPath();
    int loaded = loadFile(file.c_str());
    if (loaded <= 0) return int16_t(loaded);

    const void *data = nullptr;
    uintptr_t resource = 0;
    if (TGLoadResource(theGlobalSystem, nullptr, kResourceTable, &data, &resource) != 0 || !data) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TURGBInit, PWS_MSG_RGB_NO_RESOURCE);
        return -1;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    // A pool for reading over the resource's table; it never writes through its variable.
    void *table = const_cast<uint8_t *>(bytes + 4);
    PWSObject *pool = DPOpenMem(&table, static_cast<int32_t>(le32(bytes)), "rb");
    if (!pool) {
        const int error = errno;
        TGReleaseResource(theGlobalSystem, &data, &resource);
        PWS_REPORT(TE_ERROR, error, PWS_FN_TURGBInit, TE_MSG_CALL_FAILED);
        return int16_t(error ? error : -1);
    }
    int16_t status = TURGBReadResources(pool);
    DPClose(&pool);
    if (status != 0) {
        TGReleaseResource(theGlobalSystem, &data, &resource);
        PWS_REPORT(TE_ERRORINFO, status, PWS_FN_TURGBInit, TE_MSG_CALL_FAILED);
        return -1;
    }
    status = TGReleaseResource(theGlobalSystem, &data, &resource);
    if (status != 0) {
        PWS_REPORT(TE_ERROR, status, PWS_FN_TURGBInit, TE_MSG_CALL_FAILED);
        return -1;
    }
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_TURGBInit)

int16_t TURGBFind(const char *name, int32_t *red, int32_t *green, int32_t *blue) {
    if (!name || !red || !green || !blue) {
        PWS_REPORT(TE_ERROR, 0, PWS_FN_TURGBFind, TE_MSG_INVALID_PARAMETERS);
        return -1;
    }
    *red = *green = *blue = 255;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (g_table) {
            const std::vector<TURGBEntry> &t = *g_table;
            size_t lo = 0, hi = t.size();
            while (lo < hi) {
                size_t mid = lo + (hi - lo) / 2;
                int32_t cmp = cp_stricmp(t[mid].name, name);
                if (cmp == 0) {
                    *red = t[mid].red;
                    *green = t[mid].green;
                    *blue = t[mid].blue;
                    return 0;
                }
                if (cmp < 0)
                    lo = mid + 1;
                else
                    hi = mid;
            }
        }
        if (!g_table) {
            PWS_REPORT(TE_ERROR, 0, PWS_FN_TURGBFind, PWS_MSG_RGB_NOT_INITIALIZED);
            return -1;
        }
    }
    if (numericTriple(name)) {
        const char *first = std::strchr(name, '\t');
        const char *last = std::strrchr(name, '\t');
        *red = uint8_t(std::atoi(name));
        *green = uint8_t(std::atoi(first + 1));
        *blue = uint8_t(std::atoi(last + 1));
        return 0;
    }
    return -1;
}
