/*
 * TUStringChars.h - the character classes of the text utilities.
 *
 * Fixed to the "C" classes whatever locale the program has set, so that a byte
 * with the high bit set is never white space, a letter or a digit and keeps its
 * case.
 */
#ifndef TU_STRING_CHARS_H
#define TU_STRING_CHARS_H

namespace tu {

inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
inline int lower(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : static_cast<unsigned char>(c); }
inline int upper(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<unsigned char>(c); }

}  // namespace tu

#endif
