// The form object's colours read again when a computation changed a colour option.
#include <string>

#include "tessform/render/tr_codes.h"
#include "tessform/render/tr_form_object.h"
#include "tessform/render/tr_node_text.h"

namespace tessform {

void TFormObject::ApplyColourOption(uint16_t code, PWSObject *option) {
    const std::string text = OptionText(option);
    if (text.empty()) return;
    switch (code) {
    case FL_OPTION_BGCOLOR:
        bgColor = ParseColor(bgColorSet_ ? bgColor : DefaultBgColor(), text.c_str());
        bgColorNode = option;
        bgColorSet_ = true;
        break;
    case FL_OPTION_FONTCOLOR:
        fontColor = ParseColor(fontColorSet_ ? fontColor : DefaultFontColor(), text.c_str());
        fontColorNode = option;
        fontColorSet_ = true;
        break;
    case FL_OPTION_LABELBGCOLOR:
        labelBgColor = ParseColor(labelBgColorSet_ ? labelBgColor : DefaultLabelBgColor(), text.c_str());
        labelBgColorNode = option;
        labelBgColorSet_ = true;
        break;
    case FL_OPTION_LABELFONTCOLOR:
        labelFontColor = ParseColor(labelFontColorSet_ ? labelFontColor : DefaultLabelFontColor(), text.c_str());
        labelFontColorNode = option;
        labelFontColorSet_ = true;
        break;
    default:
        break;
    }
}

}  // namespace tessform
