// MIME type texts from outside: taking them apart never fails unsafely, and a
// text rebuilt from its parts takes apart into the same parts.  A text the check calls
// valid takes apart; a parameter asked for gives its value, and one set to a new value
// gives that; a suffix line added is found by its suffix and replaced by itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cp_mem.h"
#include "tess_err.h"
#include "tessmime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    input = input.substr(0, input.find('\0'));
    char *type = nullptr, *subtype = nullptr, **attributes = nullptr, **values = nullptr;
    int16_t count = 0;
    int16_t answer = 0;
    TUMIMEIsValidMIME(input.c_str(), &answer);
    const int16_t broken = TUMIMEBreakIntoParts(input.c_str(), &type, &subtype, &attributes, &values, &count);
    if (answer == 0 && broken != 0) std::abort();
    if (broken == 0 && count > 0) {
        char *first = TUMIMEGetParam(input.c_str(), attributes[0]);
        if (!first || std::strcmp(first, values[0]) != 0) std::abort();
        cp_free(first);
        char *changed = cp_strdup(input.c_str());
        const std::string fresh = std::string(values[count - 1]) + "\\\"\r\n;x";
        if (TUMIMEUpdateKeyValue(&changed, attributes[count - 1], fresh.c_str()) == 0) {
            char *now = TUMIMEGetParam(changed, attributes[count - 1]);
            // the first parameter of that name is the one set
            if (!now || fresh != now) std::abort();
            cp_free(now);
        }
        cp_free(changed);
    }
    if (broken == 0) {
        char *rebuilt = nullptr;
        if (TUMIMECreateMIME(&rebuilt, type, subtype, attributes, values, count) == 0) {
            char *type2 = nullptr, *subtype2 = nullptr, **attributes2 = nullptr, **values2 = nullptr;
            int16_t count2 = 0;
            if (TUMIMEBreakIntoParts(rebuilt, &type2, &subtype2, &attributes2, &values2, &count2) != 0) std::abort();
            if (count2 != count || std::strcmp(type, type2) != 0 || std::strcmp(subtype, subtype2) != 0) std::abort();
            for (int16_t i = 0; i < count; ++i)
                if (std::strcmp(attributes[i], attributes2[i]) != 0 || std::strcmp(values[i], values2[i]) != 0)
                    std::abort();
            TUMIMECleanUpParts(&type2, &subtype2, &attributes2, &values2, &count2);
        }
        cp_free(rebuilt);
        TUMIMECleanUpParts(&type, &subtype, &attributes, &values, &count);
    }
    TUMIMESuffixEntry *list = nullptr;
    int16_t rows = 0;
    if (TUMIMEAddSuffix(input.c_str(), &list, &rows) == 0) {
        // The row is found by its suffix, and the same line again replaces it.
        const std::string suffix = input.substr(0, input.find_first_of("\t= \r\n"));
        if (rows != 1 || TUMIMEFindSuffixPos(suffix.c_str(), list, rows) != 0) std::abort();
        if (TUMIMEAddSuffix(input.c_str(), &list, &rows) != 0 || rows != 1) std::abort();
    }
    TUMIMEDestroySuffixList(&list, &rows);
    TEClearError(0);
    return 0;
}
