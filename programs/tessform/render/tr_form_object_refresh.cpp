// The form object's colours read again when a computation changed a colour option.
#include <string>

#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_form_object.h"
#include "tessform/render/tr_node_text.h"

namespace tessform {

void TFormObject::ApplyColourOption(uint16_t code, PWSObject *option) {
    const std::string text = OptionText(option);
    // Leaving here keeps the option node and the set flag untouched as well, so a colour never set
    // still counts as unset.
    if (text.empty()) return;
    switch (code) {
    case FL_OPTION_BGCOLOR:
        // The first argument is the colour to fall back on when the text names none: the stored
        // one once an option has set it, until then the default worked out at this moment.
        colours.bg = ParseColor(bgColorSet_ ? colours.bg : DefaultBgColor(), text.c_str());
        colours.bgNode = option;
        // Raised only after the parse, whose choice of fallback reads it.
        bgColorSet_ = true;
        break;
    case FL_OPTION_FONTCOLOR:
        colours.font = ParseColor(fontColorSet_ ? colours.font : DefaultFontColor(), text.c_str());
        colours.fontNode = option;
        fontColorSet_ = true;
        break;
    case FL_OPTION_LABELBGCOLOR:
        // The label has its own record and flag, so the item's own background stays as it is.
        label.colours.bg = ParseColor(labelBgColorSet_ ? label.colours.bg : DefaultLabelBgColor(), text.c_str());
        label.colours.bgNode = option;
        labelBgColorSet_ = true;
        break;
    case FL_OPTION_LABELFONTCOLOR:
        label.colours.font = ParseColor(labelFontColorSet_ ? label.colours.font : DefaultLabelFontColor(), text.c_str());
        label.colours.fontNode = option;
        labelFontColorSet_ = true;
        break;
    default:
        break;
    }
}

}  // namespace tessform
