/*
 * tr_node_text.h - reading form nodes as texts for form rendering: a node's value,
 * name and type name, an option's text (its literal, or its elements joined by
 * tabs), its elements one by one, and an item's option of a given code.  The layout
 * reads most texts where the node keeps them (NodeLiteral, ForEachElement,
 * OptionTextView), without a copy of its own.
 */
#ifndef TR_NODE_TEXT_H
#define TR_NODE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pws_stubs.h"

namespace tessform {

/* The node's value; empty for none. */
std::string NodeValue(PWSObject *node);
/* The same text as the node keeps it ("" for none): good until the node's value changes. */
const char *NodeLiteral(PWSObject *node);
/* The node's identifier; empty for none. */
std::string NodeName(PWSObject *node);
/* The node's type name ("field", "bgcolor", ...); empty for none. */
std::string NodeTypeName(PWSObject *node);
/* An option's text: its literal, or for an option with elements the elements'
 * values joined by tabs. */
std::string OptionText(PWSObject *option);
/* OptionText as a view: the option's own literal, or its elements joined into room
 * (whose earlier text goes); its data() always ends in a zero byte. */
std::string_view OptionTextView(PWSObject *option, std::string &room);
/* The values of an option's elements in order (none: empty). */
std::vector<std::string> OptionElements(PWSObject *option);
/* Calls each(index, value) for the option's elements in order, each value its
 * NodeLiteral; answers how many elements there are. */
template <typename Each>
size_t ForEachElement(PWSObject *option, Each each) {
    size_t index = 0;
    for (PWSObject *e = option ? UFLGetChildren(option) : nullptr; e; e = UFLGetNext(e)) each(index++, NodeLiteral(e));
    return index;
}
/* The element of that identifier, or none. */
PWSObject *ElementNamed(PWSObject *option, const char *name);
/* The item's first option of that code, or none. */
PWSObject *FindOption(PWSObject *item, uint16_t code);
/* The item of that identifier among the page's items, or none. */
PWSObject *FindItem(PWSObject *page, const std::string &name);
/* True for an optional '-' and one or more decimal digits, nothing else. */
bool IsNumericText(std::string_view text);

}  // namespace tessform

#endif
