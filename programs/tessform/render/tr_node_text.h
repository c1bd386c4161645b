/*
 * tr_node_text.h - reading form nodes as texts for form rendering: a node's value,
 * name and type name, an option's text (its literal, or its elements joined by
 * tabs), its elements one by one, and an item's option of a given code.
 */
#ifndef TR_NODE_TEXT_H
#define TR_NODE_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

struct PWSObject;

namespace tessform {

/* The node's value; empty for none. */
std::string NodeValue(PWSObject *node);
/* The node's identifier; empty for none. */
std::string NodeName(PWSObject *node);
/* The node's type name ("field", "bgcolor", ...); empty for none. */
std::string NodeTypeName(PWSObject *node);
/* An option's text: its literal, or for an option with elements the elements'
 * values joined by tabs. */
std::string OptionText(PWSObject *option);
/* The values of an option's elements in order (none: empty). */
std::vector<std::string> OptionElements(PWSObject *option);
/* The element of that identifier, or none. */
PWSObject *ElementNamed(PWSObject *option, const char *name);
/* The item's first option of that code, or none. */
PWSObject *FindOption(PWSObject *item, uint16_t code);
/* The item of that identifier among the page's items, or none. */
PWSObject *FindItem(PWSObject *page, const std::string &name);
/* True for an optional '-' and one or more decimal digits, nothing else. */
bool IsNumericText(const std::string &text);

}  // namespace tessform

#endif
