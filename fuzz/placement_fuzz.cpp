// The viewer's placement arithmetic over arbitrary numbers: itemlocation entries
// (absolute, offset, extent and the keywords that tie an item to another) moving and
// sizing rectangles, and the sheet plan of a printed page from any page size, printer
// resolution, printable area, header and footer and layout.  Under the undefined
// behaviour sanitizer no sum or product may wrap; every rectangle stays within the
// coordinate bound and every plan is refused or small enough to print.
#include <cstdint>
#include <cstring>
#include <string>

#include "driver/fuzz_core.h"
#include "tessform/print/tp_sheet_plan.h"
#include "tessform/render/tr_layout_rect.h"

namespace {

using fuzzcore::check;

struct Reader {
    const uint8_t *data;
    size_t size, at = 0;
    bool more() const { return at < size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int32_t number() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return static_cast<int32_t>(v);
    }
};

const char *const kKeywords[] = {"absolute", "offset", "extent", "below", "after", "before", "above",
                                 "alignl2l", "alignl2c", "alignl2r", "alignr2l", "alignr2c", "alignr2r",
                                 "alignt2t", "alignt2c", "alignt2b", "alignb2t", "alignb2c", "alignb2b",
                                 "alignc2l", "alignc2r", "alignc2t", "alignc2b", "alignhorizc2c",
                                 "alignvertc2c", "expandl2l", "expandl2c", "expandl2r", "expandr2l",
                                 "expandr2c", "expandr2r", "expandt2t", "expandt2c", "expandt2b",
                                 "expandb2t", "expandb2c", "expandb2b", "nonsense"};

bool within_bound(const tessform::LayoutRect &r) {
    auto ok = [](int32_t v) { return v >= -tessform::kMaxCoordinate && v <= tessform::kMaxCoordinate; };
    return ok(r.x) && ok(r.y) && ok(r.width) && ok(r.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzzcore::start();
    Reader in{data, size};

    // Rectangles placed one after another, each against the one before.
    tessform::LayoutRect previous, current;
    for (int step = 0; step < 64 && in.more(); ++step) {
        const char *keyword = kKeywords[in.byte() % (sizeof kKeywords / sizeof kKeywords[0])];
        // Numbers as a form writes them: decimal text of any length and sign.
        const std::string entry = std::string(keyword) + "\t" + std::to_string(in.number()) +
                                  (in.byte() & 1 ? "999999999999" : "") + "\t" + std::to_string(in.number());
        if (tessform::ApplyLocationModifier(current, entry.c_str(), &previous) == 0) check(within_bound(current));
        if (in.byte() % 4 == 0) {
            const char *between = in.byte() & 1 ? "alignhorizbetween" : "alignvertbetween";
            tessform::ApplyBetweenModifier(current, between, previous, current);
            check(within_bound(current));
        }
        if (in.byte() % 3 == 0) previous = current;
    }

    // The sheet plan of a page, from numbers a form and a printer could give.
    tessform::SheetPlanInput plan;
    plan.unitsPerInch = in.byte() & 1 ? 72 : 120;
    plan.pageWidth = in.number();
    plan.pageHeight = in.number();
    plan.dotsX = in.number();
    plan.dotsY = in.number();
    plan.printableWidth = in.number();
    plan.printableHeight = in.number();
    plan.headerHeight = in.number();
    plan.footerHeight = in.number();
    plan.layoutMode = in.byte() % 3;
    plan.integralDotRatio = in.byte() & 1;
    const tessform::SheetPlan made = tessform::MakeSheetPlan(plan);
    if (made.status == 0) {
        check(made.sheets.size() <= size_t(tessform::kMaxSheetsPerPage));
        check(made.Scale() > 0);
        for (const tessform::PlannedSheet &sheet : made.sheets)
            tessform::ItemOnSheet(made, sheet, in.number(), in.number(), in.number(), in.number());
    }
    tessform::TileCount(in.number(), in.number());
    return 0;
}
