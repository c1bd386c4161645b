// Colours of the tests' forms that say when a page takes input: the viewer turns its
// page's activated option "on" once the page is up and its items answer the pointer,
// and an item whose colour is computed from it shows that colour only from then on
// (pale grey before), so a test that finds the colour knows its click will count.
#ifndef SCREEN_ACTIVE_COLOUR_H
#define SCREEN_ACTIVE_COLOUR_H

#include <cstdint>
#include <string>

namespace screentest {

/* A bgcolor value: colour (0xRRGGBB) while the page is activated, 240 grey before. */
inline std::string ActiveColour(uint32_t colour) {
    std::string text = "[";
    for (int shift : {16, 8, 0}) {
        text += std::string(shift == 16 ? "" : ", ") + "(global.activated == \"on\") ? \"" +
                std::to_string((colour >> shift) & 0xFF) + "\" : \"240\"";
    }
    return text + "]";
}

}  // namespace screentest

#endif
