// Form nodes read as texts for rendering: a node's value, name and type name, an
// option's text and elements, and an item's option by code.  A missing node reads as
// an empty text, never as a failure.
#include "tessform/render/tr_node_text.h"

#include "pws_stubs.h"
#include "ufl_node.h"

namespace tessform {

std::string NodeValue(PWSObject *node) {
    char *value = nullptr;
    if (!node || UFLGetLiteral(node, &value) != 0 || !value) return std::string();
    return value;
}

const char *NodeLiteral(PWSObject *node) {
    char *value = nullptr;
    if (!node || UFLGetLiteral(node, &value) != 0 || !value) return "";
    return value;
}

std::string NodeName(PWSObject *node) {
    char *identifier = nullptr;
    if (!node || UFLGetInfo(node, nullptr, nullptr, nullptr, &identifier) != 0 || !identifier) return std::string();
    return identifier;
}

std::string NodeTypeName(PWSObject *node) {
    char *type = nullptr;
    if (!node || UFLGetInfo(node, &type, nullptr, nullptr, nullptr) != 0 || !type) return std::string();
    return type;
}

std::string_view OptionTextView(PWSObject *option, std::string &room) {
    room.clear();
    if (!option) return std::string_view(room.c_str(), 0);
    PWSObject *first = UFLGetChildren(option);
    if (!first) return NodeLiteral(option);
    // The elements' values with a tab between them, each as the node keeps it (an
    // element without one is passed over); the text ends at a zero byte, as the
    // library's joined list read as a text does.
    bool any = false;
    for (PWSObject *e = first; e; e = UFLGetNext(e)) {
        void *bytes = nullptr;
        int32_t size = 0;
        if (UFLGetLiteralWithEncoding(e, FN_ENCODING_PLAIN, &bytes, &size) != 0 || !bytes) continue;
        if (any) room += '\t';
        room.append(static_cast<const char *>(bytes), size > 0 ? static_cast<size_t>(size) : 0);
        any = true;
    }
    return room.c_str();
}

std::string OptionText(PWSObject *option) {
    std::string room;
    return std::string(OptionTextView(option, room));
}

std::vector<std::string> OptionElements(PWSObject *option) {
    std::vector<std::string> out;
    for (PWSObject *e = option ? UFLGetChildren(option) : nullptr; e; e = UFLGetNext(e)) out.push_back(NodeValue(e));
    return out;
}

PWSObject *ElementNamed(PWSObject *option, const char *name) {
    for (PWSObject *e = option ? UFLGetChildren(option) : nullptr; e; e = UFLGetNext(e))
        if (NodeName(e) == name) return e;
    return nullptr;
}

PWSObject *FindOption(PWSObject *item, uint16_t code) {
    for (PWSObject *o = item ? UFLGetChildren(item) : nullptr; o; o = UFLGetNext(o))
        if (static_cast<uint16_t>(UFLGetRefCode(o)) == code) return o;
    return nullptr;
}

PWSObject *FindItem(PWSObject *page, const std::string &name) {
    if (name.empty()) return nullptr;
    for (PWSObject *i = page ? UFLGetChildren(page) : nullptr; i; i = UFLGetNext(i))
        if (NodeName(i) == name) return i;
    return nullptr;
}

bool IsNumericText(std::string_view text) {
    size_t i = (!text.empty() && text[0] == '-') ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

}  // namespace tessform
