/*
 * tv_texts.h - the viewer window's numbered texts (its string table, compiled in).
 */
#ifndef TV_TEXTS_H
#define TV_TEXTS_H

#include <cstdint>
#include <string>

namespace tessform {

/* The text of one of the viewer window's message numbers; "" for another number. */
std::string ViewerText(uint32_t id);

}  // namespace tessform

#endif
