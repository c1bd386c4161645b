/*
 * vw_help.h - the help records of the package "viewer" (the layout of the built-in
 * package's records) and the copies the help method hands out.
 */
#ifndef VW_HELP_H
#define VW_HELP_H

#include <cstdint>

namespace viewerpkg {

struct HelpParameter {
    const char *name;
    const char *text;
    int16_t flags;
};

struct HelpRecord {
    uint32_t functionId;
    const char *description;
    const char *example;
    int16_t parameterCount;
    HelpParameter parameters[8];
    const char *result;
    int16_t resultFlags;
};

/* The record of functionId, or NULL (dirOpen has none). */
const HelpRecord *help_record(uint32_t functionId);

/* New cp_malloc copies of the parts of a record that were asked for; what is not taken
 * is freed with the object. */
struct HelpCopies {
    char *description = nullptr, *example = nullptr, *result = nullptr;
    char **names = nullptr, **texts = nullptr;
    int16_t *flags = nullptr;
    int32_t count = 0;

    /* false when memory ran out (everything made so far is freed with the object). */
    bool fill(const HelpRecord &record, bool description, bool example, bool result, bool names, bool texts,
              bool flags);
    template <typename T>
    T take(T &part) {
        T out = part;
        part = nullptr;
        return out;
    }
    ~HelpCopies();
};

}  // namespace viewerpkg

#endif
