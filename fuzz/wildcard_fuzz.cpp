// Wildcard matching and the search facility over arbitrary texts: the input is a
// pattern, a zero byte and a text.  A match never covers more than the text, the
// case-insensitive match accepts whatever the case-sensitive one does, and a hit
// found by the search lies inside the text.  A pattern that is the text with its
// special characters escaped matches it whole.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tu_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string input(reinterpret_cast<const char *>(data), size);
    size_t cut = input.find('\0');
    std::string pattern = input.substr(0, cut);
    std::string text = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    text = text.c_str();
    int32_t cs = TUCSMatchWildcards(pattern.c_str(), text.c_str());
    int32_t ci = TUCIMatchWildcards(pattern.c_str(), text.c_str());
    if (cs < 0 || ci < 0 || static_cast<size_t>(cs) > text.size() + 1 || static_cast<size_t>(ci) > text.size() + 1)
        std::abort();
    if (cs && !ci) std::abort();
    if (TUMatchWildcards(pattern.c_str(), text.c_str()) != (cs > 0 ? 1 : 0)) std::abort();
    std::string literal;
    for (char c : text) {
        if (c == '*' || c == '?' || c == '\\') literal += '\\';
        literal += c;
    }
    if (!text.empty() && TUCSMatchWildcards(literal.c_str(), text.c_str()) != static_cast<int32_t>(text.size()))
        std::abort();

    char **words = nullptr;
    int32_t count = TUConvertSearchToList(pattern.c_str(), &words, nullptr, nullptr);
    if (count < 0) std::abort();
    if (count > 0 && !text.empty()) {
        int32_t hit = 0, start = -1;
        const auto length = static_cast<int32_t>(text.size());
        while (start < length) {
            int32_t at = TUFindNextWord(text.c_str(), length, start, words, count, &hit);
            if (at < 0) break;
            if (at <= start || hit < 0 || at + hit > length) std::abort();
            start = at;
        }
    }
    TUFreeList(&words, count);
    return 0;
}
