// The plain control, note and item actions (see tv_plain.h).
#include "tessform/viewer/tv_plain.h"

#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_fonts.h"

namespace tessform {

int TPlainControl::CommitEdit(bool) {
    // An unmodified control has nothing to commit: what it shows may be a value it
    // could not hold in full.
    if (!modified || !host || !item) return 0;
    const int result = host->CommitValue(item);
    modified = false;
    return result;
}

bool ItemHasWindow(TFormObject *item) {
    if (!item) return false;
    switch (item->typeCode) {
    case FL_ITEM_ACTION: case FL_ITEM_GLOBAL: case FL_ITEM_SPACER: case FL_ITEM_CELL:
        return false;
    case FL_ITEM_BOX:
        return !item->FormVersionAtLeast(kVersion401);
    default:
        return true;
    }
}

std::unique_ptr<TItemControl> MakePlainControl(const TControlCreateArgs &args) {
    if (!ItemHasWindow(args.item)) return nullptr;
    auto control = std::make_unique<TPlainControl>(args.id);
    control->host = args.host;
    control->item = args.item;
    return control;
}

int TPlainActions::Activate(TControlHost &host, TFormObject *item, int32_t *) {
    if (!item) return -1;
    switch (item->actionKind) {
    case 1:  // cancel
        return host.QueryClose(kCloseCommand) != 0 ? 1 : 0;
    case 7:  // print
        host.PrintForm(item);
        return 0;
    case 8:  // save
        return host.SaveForm(item) > 0 ? 1 : 0;
    default:
        return -1;
    }
}

}  // namespace tessform
