/*
 * TUMIMEText.h - small text helpers shared by the MIME sources.
 */
#ifndef TU_MIME_TEXT_H
#define TU_MIME_TEXT_H

#include <string>

namespace tumime {

/* text without its leading and trailing white space. */
inline std::string trim(const std::string &text) {
    const char *space = " \t\r\n\f\v";
    size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace tumime

#endif
