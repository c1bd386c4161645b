/*
 * tr_codes.h - the item and option codes form nodes carry (generated from the form
 * library's vocabulary table) and the few other keys form rendering uses.
 */
#ifndef TR_CODES_H
#define TR_CODES_H

#include <cstdint>

#include "fl_vocabulary_codes.h"

namespace tessform {

/* An option of no known name. */
constexpr uint16_t kOptionUnknown = 0x7FFF;
/* Owner id of the node properties that lead from a node to a viewer's object (the
 * property id is the viewer's own number). */
constexpr uint32_t kViewerPropertyOwner = 7000;
/* Owner id of the form node's property counting the image pixels a viewer decoded for
 * the form (the property id is the viewer's own number). */
constexpr uint32_t kViewerPropertyImagePixels = 7001;

}  // namespace tessform

#endif
