/*
 * br_items.h - the texts of the browser conversation: the items a browser sends with
 * its progress, results and alerts (comma-separated fields, quoted texts, decimal or
 * 0x-hexadecimal numbers) and the 32-bit values of its answers.  Plain data in,
 * plain data out, so the readers of what a browser sends can be fuzzed on their own.
 */
#ifndef BR_ITEMS_H
#define BR_ITEMS_H

#include <cstdint>
#include <string>
#include <vector>

namespace bri {

/* A 32-bit value as the conversation carries it (little-endian). */
std::string le32(int32_t value);
/* The 32-bit value at at; false when data is too short. */
bool read32(const std::string &data, size_t at, int32_t *value);
/* Blanks and tabs taken off both ends. */
std::string trim(const std::string &text);
/* Trimmed, and one pair of enclosing double quotes taken off. */
std::string unquote(std::string text);
/* A decimal number (0 when there is none). */
int32_t decimal(const std::string &text);
/* Window ids and results: hexadecimal when written 0x..., else decimal. */
int32_t window_number(const std::string &text);
/* An item's fields, split at every comma (empty ones kept). */
std::vector<std::string> split(const std::string &item);
/* Fields from..to-1 joined by commas again. */
std::string join(const std::vector<std::string> &fields, size_t from, size_t to);
/* The URL in the first double-quoted text of an answer, its backslash escapes removed. */
std::string quoted_url(const std::string &answer);
/* The window ids of an answer: 32-bit values up to the first 0. */
std::vector<int32_t> window_list(const std::string &data);
/* Progress in parts of full: amount of range, clamped to 0..full (range above 0). */
int32_t br_progress(int64_t amount, int32_t range, int32_t full);

}  // namespace bri

#endif
