// The viewer window's texts: looked up in the table the build compiles in from
// strings.tbl (sorted by number).
#include "tessform/viewer/tv_texts.h"

#include <algorithm>

#include "tess_glbl.h"

extern const TGStaticRow tessform_viewer_strings[];
extern const int32_t tessform_viewer_string_count;

namespace tessform {

std::string ViewerText(uint32_t id) {
    const TGStaticRow *first = tessform_viewer_strings;
    const TGStaticRow *last = first + tessform_viewer_string_count;
    const TGStaticRow *row =
        std::lower_bound(first, last, id, [](const TGStaticRow &r, uint32_t n) { return r.id < n; });
    return row != last && row->id == id && row->text ? std::string(row->text) : std::string();
}

}  // namespace tessform
