/*
 * FLTItemLocation.cpp - the checker of itemlocation: a list of entries, each a
 * modifier followed by numbers or by references to items placed earlier on the
 * same page.  Besides the shape of each entry it keeps a toolbar's items together:
 * an item "within" a toolbar may be placed only against items within it too, and
 * an item outside only against items outside.
 */
#include <cstring>
#include <vector>

#include "flint/flt_private.h"
#include "pws_report.h"
#include "pws_stubs.h"

namespace {

constexpr uint32_t kId = PWS_FN_FLTCheckForm;
const char kWithin[] = "within";

FLTModifierKind kind_of(const char *word, bool &known) {
    for (size_t i = 0; i < flt_modifier_row_count; ++i) {
        if (std::strcmp(word, flt_modifier_rows[i].word) == 0) {
            known = true;
            return flt_modifier_rows[i].kind;
        }
    }
    known = false;
    return FLT_MODIFIER_SINGLE;
}

// The page a node stands on: the ancestor right below the form.
PWSObject *page_of(PWSObject *node) {
    PWSObject *parent = node ? UFLGetParent(node) : nullptr;
    while (parent && UFLGetParent(parent)) {
        node = parent;
        parent = UFLGetParent(node);
    }
    return parent ? node : nullptr;
}

// An element naming an item: on this page (6289) and before the current item (6290).
// The item, or NULL when it is not on the page.
PWSObject *earlier_item(FLTCheckState &st, const FLTElement &element) {
    int32_t position = 0;
    PWSObject *found = flt_item_on_page(st, element.info.value, &position);
    if (!found)
        flt_report_element(st, PWS_MSG_REFERENCE_NOT_ON_PAGE, element, FLT_SEVERITY_DOUBTFUL);
    else if (position >= st.itemPosition)
        flt_report_element(st, PWS_MSG_REFERENCE_NOT_BEFORE, element, FLT_SEVERITY_DOUBTFUL);
    return found;
}

void whole_number(FLTCheckState &st, const FLTElement &element) {
    int64_t n = 0;
    if (!flt_whole_number(element.info.value, &n))
        flt_report_element(st, PWS_MSG_ELEMENT_NOT_NUMBER, element, FLT_SEVERITY_DOUBTFUL);
}

// Whether item's own first placement is "within": 0 with the answer, or a failing call's status.
int16_t placed_within(PWSObject *item, bool &within) {
    char *first = nullptr;
    const int16_t s = UFLGetLiteralByRef(item, "itemlocation[0][0]", 0, &first);
    if (s != 0) return PWS_PASSED_UP(kId, s);
    within = first && std::strcmp(first, kWithin) == 0;
    return 0;
}

}  // namespace

PWSObject *flt_item_on_page(FLTCheckState &st, const char *reference, int32_t *position) {
    *position = 0;
    PWSObject *found = flt_find_item(st.option, reference);
    if (!found || !st.page || page_of(found) != st.page) return nullptr;
    int32_t n = 0;
    for (PWSObject *item = UFLGetChildren(st.page); item; item = UFLGetNext(item)) {
        ++n;
        if (item == found) {
            *position = n;
            return found;
        }
    }
    return nullptr;
}

int16_t flt_check_item_location_entries(FLTCheckState &st, const FLTElements &entries) {
    bool optionWithin = false;
    FLTElements elements;
    for (size_t e = 0; e < entries.size(); ++e) {
        const FLTElement &entry = entries[e];
        // An entry read as a text is a plain value, without elements of its own.
        int16_t s = 0;
        if (entry.node)
            s = flt_children(entry.node, elements, kId);
        else
            elements.clear();
        if (s != 0) return PWS_PASSED_UP(kId, s);
        if (elements.empty()) {
            flt_report_element(st, PWS_MSG_TWO_DIMENSIONAL_ARRAY, entry, FLT_SEVERITY_ERROR);
            return 0;
        }
        bool known = false;
        const FLTModifierKind kind = kind_of(elements[0].info.value, known);
        if (!known) flt_report_element(st, PWS_MSG_UNKNOWN_MODIFIER, elements[0], FLT_SEVERITY_DOUBTFUL);
        const bool earlierWithin = optionWithin;
        const bool within = std::strcmp(elements[0].info.value, kWithin) == 0;
        if (within) optionWithin = true;
        const bool takesTwo = kind != FLT_MODIFIER_SINGLE;

        if (elements.size() < 2) {
            flt_report_element(st, takesTwo ? PWS_MSG_THREE_ELEMENTS_REQUIRED : PWS_MSG_TWO_ELEMENTS_EXPECTED,
                       entry, FLT_SEVERITY_ERROR);
            continue;
        }
        if (kind == FLT_MODIFIER_NUMERIC) {
            whole_number(st, elements[1]);
        } else if (PWSObject *other = earlier_item(st, elements[1])) {
            if (!within) {
                bool otherWithin = false;
                s = placed_within(other, otherWithin);
                if (s != 0) return s;
                if (earlierWithin && !otherWithin)
                    flt_report_element(st, PWS_MSG_REFERENCE_NOT_WITHIN, elements[1], FLT_SEVERITY_DOUBTFUL);
                else if (!earlierWithin && otherWithin)
                    flt_report_element(st, PWS_MSG_REFERENCE_WITHIN, elements[1], FLT_SEVERITY_DOUBTFUL);
            }
        }
        if (within && e > 0) flt_report_element(st, PWS_MSG_WITHIN_FIRST, entry, FLT_SEVERITY_DOUBTFUL);

        if (elements.size() < 3) {
            if (takesTwo)
                flt_report_element(st, PWS_MSG_THREE_ELEMENTS_REQUIRED, entry, FLT_SEVERITY_ERROR);
            continue;
        }
        if (!takesTwo)
            flt_report(st, PWS_MSG_TWO_ELEMENTS_EXPECTED, FLT_HL_NODE, st.option, FLT_SEVERITY_ERROR);
        else if (kind == FLT_MODIFIER_NUMERIC)
            whole_number(st, elements[2]);
        else
            earlier_item(st, elements[2]);
        if (elements.size() > 3)
            flt_report_element(st, PWS_MSG_THREE_ELEMENTS_REQUIRED, entry, FLT_SEVERITY_ERROR);
    }
    return 0;
}
