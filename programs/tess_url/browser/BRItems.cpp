/*
 * BRItems.cpp - the texts of the browser conversation (see br_items.h).
 */
#include "browser/br_items.h"

#include <algorithm>
#include <cstdlib>

namespace bri {

// Converts between the raw data of the browser conversation and plain values: 32-bit numbers
// stored low byte first, and text items with comma-separated fields. split cuts at each comma
// without regard to quotes, so a message that contains commas has to be put together again with
// join before unquote strips it. Malformed text gives an empty string, a zero or a shorter list;
// read32 is the one that reports a failure.
std::string le32(int32_t value) {
    uint32_t v = uint32_t(value);
    return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
}

bool read32(const std::string &data, size_t at, int32_t *value) {
    // A number at offset 3 needs 7 bytes. On a short buffer *value keeps what it held.
    if (data.size() < at + 4) return false;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(data.data()) + at;
    *value = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    return true;
}

std::string trim(const std::string &text) {
    size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    size_t b = text.find_last_not_of(" \t");
    return text.substr(a, b - a + 1);
}

std::string unquote(std::string text) {
    text = trim(text);
    // The size check leaves a lone quote as it is, since there it is both first and last
    // character.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

int32_t decimal(const std::string &text) { return int32_t(std::strtol(trim(text).c_str(), nullptr, 10)); }

int32_t window_number(const std::string &text) {
    std::string t = trim(text);
    // Read as unsigned, so 0X00001F gives 31 and 0xFFFFFFFF becomes -1.
    if (t.size() >= 3 && (t[1] == 'x' || t[1] == 'X')) return int32_t(std::strtoul(t.c_str() + 2, nullptr, 16));
    return int32_t(std::strtol(t.c_str(), nullptr, 10));
}

std::vector<std::string> split(const std::string &item) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = item.find(',', start);
        fields.push_back(item.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

std::string join(const std::vector<std::string> &fields, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to && i < fields.size(); ++i) out += (i > from ? "," : "") + fields[i];
    return out;
}

std::string quoted_url(const std::string &answer) {
    size_t open = answer.find('"');
    if (open == std::string::npos) return std::string();
    std::string out;
    for (size_t i = open + 1; i < answer.size(); ++i) {
        // A backslash makes the next character ordinary, so an escaped quote does not end the
        // address.
        if (answer[i] == '\\' && i + 1 < answer.size()) {
            out += answer[++i];
            continue;
        }
        if (answer[i] == '"') break;
        out += answer[i];
    }
    return out;
}

std::vector<int32_t> window_list(const std::string &data) {
    std::vector<int32_t> ids;
    int32_t id = 0;
    // The list ends at a zero number or at a tail shorter than four bytes.
    for (size_t at = 0; read32(data, at, &id) && id != 0; at += 4) ids.push_back(id);
    return ids;
}

int32_t br_progress(int64_t amount, int32_t range, int32_t full) {
    if (range <= 0) return 0;
    // Whatever the browser says, the product is formed in 64 bits and the result stays in 0..full.
    int64_t clamped = std::max<int64_t>(0, std::min<int64_t>(amount, range));
    // An amount of 50 in a range of 200, with full 10000, gives 2500.
    return int32_t(clamped * full / range);
}

}  // namespace bri
