/*
 * FLTCheckers.cpp - the option checkers: one function per kind of option value
 * (keywords, colours, numbers, coordinates and sizes, references, fonts, MIME
 * types, delays, formats), each turning what it finds wrong into findings of the
 * run, and the style checks that point out an option restating its default.
 * checkers.tbl says which option gets which checker.
 */
#include <cstring>
#include <string>
#include <vector>

#include "flint/flt_private.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tu_rgb.h"

namespace {

// Failures in these checkers are recorded under the form check's id, because check_option calls
// them as steps of that walk.
constexpr uint32_t kId = PWS_FN_FLTCheckForm;
// MIME special characters (RFC 2045 tspecials).
const char kMimeSpecials[] = "()<>@,;:\\\"/[]?=";

// The option's literal when it is a single value: 1, or 0 after 6273 when it is
// empty but holds an array, or -1 when its elements could not be read.
int16_t single_value(FLTCheckState &st, const char *&literal) {
    // The literal is handed out before the verdict. A result of 1 also covers an option with
    // neither value nor elements, so callers still have to deal with an empty literal.
    literal = st.optionInfo.value;
    if (*literal) return 1;
    // The seed must be taken before the read: a null first element means either that there is none
    // or that the read failed, and only a changed seed tells the two apart.
    const int32_t seed = TEGetErrorSeed();
    if (flt_own_element(st.option, nullptr)) {
        flt_report(st, PWS_MSG_SINGLE_LITERAL_REQUIRED, FLT_HL_NODE, st.option, FLT_SEVERITY_ERROR);
        return 0;
    }
    // None to read, or none made for want of memory (reported).
    return TEGetErrorSeed() == seed ? 1 : PWS_PASSED_UP(kId, -1);
}

// The option's elements: 1 when there are some, 0 after 6260 when there are none,
// or a failing call's status (negative).
int16_t array_value(FLTCheckState &st, FLTElements &elements) {
    // A failing status has already been passed up by flt_children, so it goes back unchanged.
    const int16_t s = flt_children(st.option, elements, kId);
    if (s != 0) return s;
    if (elements.empty()) {
        flt_report(st, PWS_MSG_ARRAY_REQUIRED, FLT_HL_NODE, nullptr, FLT_SEVERITY_ERROR);
        return 0;
    }
    // Callers return at once on 0 or less, so after a 1 they may use elements[0] without testing
    // the size.
    return 1;
}

// A single keyword from list: empty (when emptyOk is false) or another word reports message.
int16_t keyword(FLTCheckState &st, const FLTWords &list, uint32_t message, bool emptyOk) {
    const char *literal = nullptr;
    // A 0 here ends the checker with its finding already reported, while a negative status goes on
    // to end the walk.
    if (const int16_t single = single_value(st, literal); single <= 0) return single;
    if (!*literal && emptyOk) return 0;
    if (!flt_in_list(literal, list)) flt_report(st, message, FLT_HL_NODE, st.option, FLT_SEVERITY_DOUBTFUL);
    return 0;
}

// Report message on element, or on the current option (NULL).
void report_on(FLTCheckState &st, uint32_t message, const FLTElement *element) {
    if (element)
        flt_report_element(st, message, *element, FLT_SEVERITY_DOUBTFUL);
    else
        flt_report(st, message, FLT_HL_NODE, nullptr, FLT_SEVERITY_DOUBTFUL);
}

// A whole number from low to high: not one reports notNumber, outside rangeMessage
// (on element, or on the current option).
void number_in_range(FLTCheckState &st, const char *text, int64_t low, int64_t high, uint32_t notNumber,
                     uint32_t rangeMessage, const FLTElement *element) {
    // Both bounds are inclusive and at most one finding comes out. With 0 to 255, "255" passes,
    // "256" reports rangeMessage and "abc" reports notNumber.
    int64_t n = 0;
    if (!flt_whole_number(text, &n))
        report_on(st, notNumber, element);
    else if (n < low || n > high)
        report_on(st, rangeMessage, element);
}

// Two whole numbers from 0 to high (coordinates, size).
int16_t number_pair(FLTCheckState &st, int64_t high, uint32_t rangeMessage) {
    FLTElements elements;
    const int16_t got = array_value(st, elements);
    if (got <= 0) return got;
    // The first two elements are checked even when the count is wrong. Coordinates of 10, 2000 and
    // 5 report the range on the second element and then the count on the option.
    for (size_t i = 0; i < elements.size() && i < 2; ++i)
        number_in_range(st, elements[i].info.value, 0, high, PWS_MSG_ELEMENT_NOT_NUMBER, rangeMessage, &elements[i]);
    if (elements.size() != 2)
        flt_report(st, PWS_MSG_TWO_ELEMENTS_EXPECTED, FLT_HL_NODE, st.option, FLT_SEVERITY_ERROR);
    return 0;
}

// The characters of a reference (in element, or the current option's literal): from
// version 3.0 a dotted reference is two names.
void reference_chars(FLTCheckState &st, const char *text, const FLTElement *element) {
    // Only the first dot divides the reference: "a.b.c" is tested as "a" and "b.c". Each half
    // reports for itself, so one reference can give two findings.
    const char *dot = std::strchr(text, '.');
    if (dot && flt_version_key(st.version) >= UFL_FORM_VERSION_3_0_0) {
        // The part before the dot needs a terminated copy of its own; the part after it already
        // ends with the text.
        const std::string before(text, dot);
        if (!flt_name_chars_ok(before.c_str())) report_on(st, PWS_MSG_ILLEGAL_IDENTIFIER_CHARACTERS, element);
        if (!flt_name_chars_ok(dot + 1)) report_on(st, PWS_MSG_ILLEGAL_IDENTIFIER_CHARACTERS, element);
    } else if (!flt_name_chars_ok(text)) {
        // Without a dot, or before version 3.0, the whole text is judged as one name, dot
        // included.
        report_on(st, PWS_MSG_ILLEGAL_IDENTIFIER_CHARACTERS, element);
    }
}

// The kind of item a reference must lead to: Help and Data each compare with one item code,
// Visible asks the version rules.
enum class Wanted { Help, Data, Visible };

// help, image, next and previous: a reference to an item of the right kind.
int16_t item_reference(FLTCheckState &st, bool emptyOk, Wanted wanted) {
    const char *literal = nullptr;
    if (const int16_t single = single_value(st, literal); single <= 0) return single;
    if (!*literal) {
        if (!emptyOk) flt_report(st, PWS_MSG_EMPTY_LITERAL, FLT_HL_NODE, st.option, FLT_SEVERITY_DOUBTFUL);
        return 0;
    }
    // Illegal characters do not stop the lookup, so the same reference may also be reported as
    // missing from the form or as the wrong kind.
    reference_chars(st, literal, nullptr);
    PWSObject *found = flt_find_item(st.option, literal);
    // With no item found there is no kind to compare, so the check ends here as a finding and not
    // as a failure.
    if (!found) {
        flt_report(st, PWS_MSG_REFERENCE_NOT_IN_FORM, FLT_HL_NODE, nullptr, FLT_SEVERITY_DOUBTFUL);
        return 0;
    }
    const auto code = static_cast<uint16_t>(UFLGetRefCode(found));
    switch (wanted) {
        case Wanted::Help:
            if (code != st.tables->help)
                flt_report(st, PWS_MSG_REFERENCE_NOT_HELP, FLT_HL_NODE, nullptr, FLT_SEVERITY_DOUBTFUL);
            break;
        case Wanted::Data:
            if (code != st.tables->data)
                flt_report(st, PWS_MSG_REFERENCE_NOT_DATA, FLT_HL_NODE, nullptr, FLT_SEVERITY_DOUBTFUL);
            break;
        case Wanted::Visible:
            // Visibility is judged indirectly: an item counts as visible when the "next" option is
            // valid for it in this form's version. The two tests in front keep an unknown item
            // code or a missing option code from reaching the library, and either one reports the
            // reference.
            if (code == FLT_ITEM_UNKNOWN || st.tables->next == FLT_NO_CODE ||
                UFLValidOptionByVersion(st.version, nullptr, code, nullptr, st.tables->next) != 0)
                flt_report(st, PWS_MSG_REFERENCE_NOT_VISIBLE, FLT_HL_NODE, nullptr, FLT_SEVERITY_DOUBTFUL);
            break;
    }
    return 0;
}

}  // namespace

// Fills out with the elements of node, either from packed texts or from element nodes, and returns
// 0 even when there are none. After a failure out may hold the elements read so far, so its
// contents count only when the status is 0.
int16_t flt_children(PWSObject *node, FLTElements &out, uint32_t id) {
    // Both parts are emptied because callers reuse one list, as the loop over location entries
    // does.
    out.clear();
    out.texts.clear();
    // The library may hand the texts of elements it keeps packed, or make the elements
    // for this read: without the memory for them it reports and answers none.
    const int32_t seed = TEGetErrorSeed();
    FLTElementTexts texts;
    PWSObject *first = flt_own_elements(node, texts);
    // Packed texts come with a null first element, so this case must be settled before a null is
    // taken for an empty list or a failure.
    if (!first && texts.count > 0) {
        // Elements the library keeps packed are plain values: no type, compute or name.
        const char *end = texts.texts;
        // The texts lie end to end, each with its terminator. For "a", "bc" and an empty text, end
        // moves by 2, 3 and 1, which gives 6 bytes to copy.
        for (int32_t i = 0; i < texts.count; ++i) end += std::strlen(end) + 1;
        // The values below point into this copy and not into the library's block, so they stay
        // good for as long as out keeps its texts unchanged.
        out.texts.assign(texts.texts, end);
        // The pointer is taken after the assignment, since assigning may move the string's buffer.
        const char *text = out.texts.c_str();
        for (int32_t i = 0; i < texts.count; ++i, text += std::strlen(text) + 1) {
            // A null node marks an element known only by its text; the option and the index are
            // kept so that flt_element_node can find its node later.
            FLTElement element{nullptr, FLTNodeInfo(), node, static_cast<size_t>(i)};
            element.info.value = text;
            out.push_back(element);
        }
        return 0;
    }
    // A null with an unchanged seed falls through to the loop, which then adds nothing and leaves
    // an empty list.
    if (!first && TEGetErrorSeed() != seed) return PWS_PASSED_UP(id, -1);
    size_t index = 0;
    // Each step goes through flt_own_element, so it is marked as the checker's own read, while
    // flt_node_info runs between the steps without that mark.
    for (PWSObject *child = first; child; child = flt_own_element(node, child)) {
        FLTElement element{child, FLTNodeInfo(), node, index++};
        const int16_t s = flt_node_info(child, element.info, id);
        if (s != 0) return PWS_PASSED_UP(id, s);
        out.push_back(element);
    }
    return 0;
}

PWSObject *flt_element_node(const FLTElement &element) {
    if (element.node) return element.node;
    // Asked outside the walk, the elements are made for good.
    PWSObject *node = UFLGetChildren(element.option);
    // Index 0 is the first child and index 2 takes two steps. If the list is shorter than the
    // index, the result is null.
    for (size_t i = 0; node && i < element.index; ++i) node = UFLGetNext(node);
    return node;
}

PWSObject *flt_find_item(PWSObject *node, const char *reference) {
    return UFLDereference(node, reference, 0, UFL_SCOPE_ITEM);
}

int16_t flt_check_toggle(FLTCheckState &st) {
    // An empty value gets no exemption here; it is looked up in the list like any other word.
    return keyword(st, flt_words_toggles, PWS_MSG_TOGGLE_VALUES, false);
}

int16_t flt_check_edit_state(FLTCheckState &st) {
    // An empty value is accepted, unlike in the toggle check.
    return keyword(st, flt_words_edit_states, PWS_MSG_EDIT_STATE_VALUES, true);
}

int16_t flt_check_justification(FLTCheckState &st) {
    return keyword(st, flt_words_justifications, PWS_MSG_JUSTIFY_VALUES, true);
}

int16_t flt_check_scroll(FLTCheckState &st) {
    return keyword(st, flt_words_scroll_values, PWS_MSG_SCROLL_VALUES, false);
}

int16_t flt_check_transmit(FLTCheckState &st) {
    return keyword(st, flt_words_transmit_values, PWS_MSG_TRANSMIT_VALUES, false);
}

int16_t flt_check_type(FLTCheckState &st) {
    // The allowed words depend on the item: an action has a list of its own, and any other item is
    // held to the button list.
    if (st.itemCode == st.tables->action) return keyword(st, flt_words_action_types, PWS_MSG_ACTION_TYPES, false);
    return keyword(st, flt_words_button_types, PWS_MSG_BUTTON_TYPES, false);
}

int16_t flt_check_colour(FLTCheckState &st) {
    FLTElements elements;
    const int16_t got = array_value(st, elements);
    if (got <= 0) return got;
    // A single element is read as a colour name; any other count is read as numbers.
    if (elements.size() == 1) {
        const FLTNodeInfo &info = elements[0].info;
        if (!*info.value) {
            // An empty name is accepted when the element has a compute, and either way there is no
            // name left to look up.
            if (!*info.compute) flt_report(st, PWS_MSG_EMPTY_ELEMENT, FLT_HL_NODE, nullptr, FLT_SEVERITY_DOUBTFUL);
            return 0;
        }
        int32_t red = 0, green = 0, blue = 0;
        // "transparent" is accepted before the colour lookup is tried, and only in exactly this
        // spelling.
        if (std::strcmp(info.value, "transparent") != 0 && TURGBFind(info.value, &red, &green, &blue) != 0)
            flt_report(st, PWS_MSG_UNKNOWN_COLOR_NAME, FLT_HL_NODE, nullptr, FLT_SEVERITY_DOUBTFUL);
        return 0;
    }
    // Up to three elements are checked whatever the count. Two elements are each tested against 0
    // to 255 and then the shape is reported as well.
    for (size_t i = 0; i < elements.size() && i < 3; ++i) {
        const FLTNodeInfo &info = elements[i].info;
        // An element with a compute but no value has no number to test yet.
        if (!*info.value && *info.compute) continue;
        int64_t n = 0;
        if (!flt_whole_number(info.value, &n) || n < 0 || n > 255)
            flt_report_element(st, PWS_MSG_COLOR_ELEMENT_RANGE, elements[i], FLT_SEVERITY_DOUBTFUL);
    }
    if (elements.size() != 3) flt_report(st, PWS_MSG_COLOR_ARRAY_SHAPE, FLT_HL_NODE, st.option, FLT_SEVERITY_ERROR);
    return 0;
}

int16_t flt_check_small_number(FLTCheckState &st) {
    const char *literal = nullptr;
    if (const int16_t single = single_value(st, literal); single <= 0) return single;
    // An empty literal is not singled out here, so it goes through the number test like any other
    // text.
    number_in_range(st, literal, 0, 255, PWS_MSG_NOT_A_NUMBER, PWS_MSG_NUMBER_RANGE, nullptr);
    return 0;
}

int16_t flt_check_coordinates(FLTCheckState &st) {
    return number_pair(st, 1000, PWS_MSG_COORDINATE_RANGE);
}

int16_t flt_check_size(FLTCheckState &st) {
    return number_pair(st, 255, PWS_MSG_SIZE_RANGE);
}

int16_t flt_check_data_group(FLTCheckState &st) {
    FLTElements elements;
    const int16_t got = array_value(st, elements);
    if (got <= 0) return got;
    // Group names are tested only for emptiness and characters; unlike in item_reference, nothing
    // is looked up in the form.
    for (const FLTElement &element : elements) {
        if (!*element.info.value)
            flt_report_element(st, PWS_MSG_EMPTY_ELEMENT, element, FLT_SEVERITY_DOUBTFUL);
        else
            reference_chars(st, element.info.value, &element);
    }
    return 0;
}

int16_t flt_check_delay(FLTCheckState &st) {
    FLTElements elements;
    const int16_t got = array_value(st, elements);
    if (got <= 0) return got;
    const char *factor = elements[0].info.value;
    if (!flt_in_list(factor, flt_words_repeat_factors))
        flt_report_element(st, PWS_MSG_REPEAT_FACTOR, elements[0], FLT_SEVERITY_ERROR);
    // Without a second element there is no interval to test, so the check stops after the finding
    // on the count.
    if (elements.size() < 2) {
        flt_report(st, PWS_MSG_TWO_ELEMENTS_EXPECTED, FLT_HL_NODE, st.option, FLT_SEVERITY_ERROR);
        return 0;
    }
    int64_t interval = 0;
    const bool isNumber = flt_whole_number(elements[1].info.value, &interval);
    if (!isNumber)
        flt_report_element(st, PWS_MSG_ELEMENT_NOT_NUMBER, elements[1], FLT_SEVERITY_DOUBTFUL);
    else if (interval < -1 || interval > 32767)
        flt_report_element(st, PWS_MSG_DELAY_INTERVAL_RANGE, elements[1], FLT_SEVERITY_DOUBTFUL);
    if (elements.size() > 2)
        flt_report(st, PWS_MSG_TWO_ELEMENTS_EXPECTED, FLT_HL_NODE, st.option, FLT_SEVERITY_ERROR);
    // This rule joins the two elements: an interval of -1 goes only with the factor "once". It is
    // tested even when surplus elements have been reported.
    if (isNumber && interval == -1 && std::strcmp(factor, "once") != 0)
        flt_report(st, PWS_MSG_DELAY_ONCE_REQUIRED, FLT_HL_NODE, st.option, FLT_SEVERITY_ERROR);
    return 0;
}

int16_t flt_check_font(FLTCheckState &st) {
    FLTElements elements;
    const int16_t got = array_value(st, elements);
    if (got <= 0) return got;
    // Elements are taken by position: the first is not examined here, the second is the size, and
    // the third to fifth are styles.
    if (elements.size() < 2) {
        flt_report(st, PWS_MSG_TWO_ELEMENTS_REQUIRED, FLT_HL_NODE, st.option, FLT_SEVERITY_ERROR);
        return 0;
    }
    int64_t size = 0;
    // Sizes from 4 to 48 are accepted, both ends included.
    if (!flt_whole_number(elements[1].info.value, &size) || size < 4 || size > 48)
        flt_report_element(st, PWS_MSG_FONT_SIZES, elements[1], FLT_SEVERITY_DOUBTFUL);
    // With six elements, indexes 2, 3 and 4 are checked as styles, while index 5 only leads to the
    // finding on the count below.
    for (size_t i = 2; i < elements.size() && i < 5; ++i)
        if (!flt_in_list(elements[i].info.value, flt_words_font_styles))
            flt_report_element(st, PWS_MSG_FONT_STYLES, elements[i], FLT_SEVERITY_DOUBTFUL);
    if (elements.size() > 5)
        flt_report(st, PWS_MSG_FIVE_ELEMENTS_AT_MOST, FLT_HL_NODE, st.option, FLT_SEVERITY_ERROR);
    return 0;
}

int16_t flt_check_format(FLTCheckState &st) {
    // A format is reported when its item has no check record and it does not load.  The
    // question is the checker's own step: a record the library makes only when first
    // asked for is there, and not made for it.
    PWSObject *record = nullptr;
    bool owed = false;
    const int16_t s = flt_own_check_record(st.option, &record, &owed);
    if (s != 0) return PWS_PASSED_UP(kId, s);
    // A record that exists, or one that is owed, settles the question without a trial load.
    if (record || owed) return 0;
    // The trial load uses a record of its own, so nothing is attached to the item. Lack of memory
    // for it ends the walk, whereas a format that does not load is only a finding.
    record = FTNewRec();
    if (!record) return PWS_NO_MEMORY(kId);
    const int16_t loaded = FTLoadNode(record, st.option);
    // The record is released before the finding is reported, so it is gone on every path and is
    // not held while the caller's callback runs.
    FTDestroy(&record);
    if (loaded != 0) flt_report(st, PWS_MSG_INVALID_FORMAT, FLT_HL_NODE, st.option, FLT_SEVERITY_ERROR);
    return 0;
}

int16_t flt_check_group(FLTCheckState &st) {
    const char *literal = nullptr;
    if (const int16_t single = single_value(st, literal); single <= 0) return single;
    if (!*literal)
        flt_report(st, PWS_MSG_EMPTY_LITERAL, FLT_HL_NODE, st.option, FLT_SEVERITY_DOUBTFUL);
    else
        reference_chars(st, literal, nullptr);
    return 0;
}

int16_t flt_check_help_reference(FLTCheckState &st) {
    // An option without a help reference is fine, so an empty literal passes.
    return item_reference(st, true, Wanted::Help);
}

int16_t flt_check_image_reference(FLTCheckState &st) {
    // An image must name something: an empty literal is reported, and the item found must have the
    // data item code.
    return item_reference(st, false, Wanted::Data);
}

int16_t flt_check_next_reference(FLTCheckState &st) {
    // An empty literal is reported, and the item found must be one that can take the "next"
    // option.
    return item_reference(st, false, Wanted::Visible);
}

int16_t flt_check_mime_type(FLTCheckState &st) {
    const char *literal = nullptr;
    if (const int16_t single = single_value(st, literal); single <= 0) return single;
    if (!*literal) {
        flt_report(st, PWS_MSG_EMPTY_LITERAL, FLT_HL_NODE, st.option, FLT_SEVERITY_DOUBTFUL);
        return 0;
    }
    const char *slash = std::strchr(literal, '/');
    // Without a slash the type fails at once, and none of the later tests run.
    bool ok = slash != nullptr;
    if (ok) {
        const std::string top(literal, slash);
        // The part before the slash must pass both tests, for its characters and for being a
        // listed top type.
        ok = flt_name_chars_ok(top.c_str()) && flt_in_list(top.c_str(), flt_words_mime_top_types);
        // The scan stops at a semicolon, so parameters are not examined: in "text/plain;
        // charset=x" only "plain" is scanned.
        for (const char *p = slash + 1; ok && *p && *p != ';'; ++p) {
            // Read as unsigned, bytes from 0x80 up are not mistaken for control characters where
            // char is signed.
            const auto c = static_cast<unsigned char>(*p);
            if (c <= ' ' || c == 0x7F || std::strchr(kMimeSpecials, c)) ok = false;
        }
    }
    if (!ok) flt_report(st, PWS_MSG_MIME_TYPE_UNKNOWN, FLT_HL_NODE, nullptr, FLT_SEVERITY_DOUBTFUL);
    return 0;
}

int16_t flt_check_transmit_flags(FLTCheckState &st) {
    FLTElements elements;
    const int16_t got = array_value(st, elements);
    if (got <= 0) return got;
    // Only the first element is compared with the list; any further ones are left alone.
    if (!flt_in_list(elements[0].info.value, flt_words_transmit_flags))
        flt_report_element(st, PWS_MSG_TRANSMIT_FLAGS, elements[0], FLT_SEVERITY_DOUBTFUL);
    return 0;
}

int16_t flt_check_item_location(FLTCheckState &st) {
    FLTElements entries;
    const int16_t got = array_value(st, entries);
    if (got <= 0) return got;
    // The outer list is read here and each entry's own elements are read there, so an option
    // without entries never reaches the entry rules.
    return flt_check_item_location_entries(st, entries);
}

// check_option calls this at level 0 only, after the option's own checker has returned without a
// failure.
int16_t flt_style_check(FLTCheckState &st) {
    const size_t index = st.optionCode - FLT_OPTION_BASE;
    // The code itself is compared with the base because a smaller code would make index
    // meaningless.
    if (st.optionCode < FLT_OPTION_BASE || index >= st.tables->styles.size()) return 0;
    const uint32_t version = flt_version_key(st.version);
    for (const FLTStyleRow *row : st.tables->styles[index]) {
        // The item codes run parallel to flt_style_rows, so the row's position in that array is
        // the index; the row pointers must therefore point into it.
        const uint16_t itemCode = st.tables->styleItemCodes[static_cast<size_t>(row - flt_style_rows)];
        // A row without an item type applies to every item that has the option.
        if (row->itemType && itemCode != st.itemCode) continue;
        // The version span includes from and excludes before, and a zero on either side leaves
        // that side open.
        if (row->from && version < row->from) continue;
        if (row->before && version >= row->before) continue;
        const char *literal = st.optionInfo.value;
        bool restated = false;
        if (row->number) {
            int64_t value = 0, wanted = 0;
            // Numbers are compared by value and other defaults character by character. A literal
            // that is not a whole number never counts as restating a numeric default.
            restated = flt_whole_number(literal, &value) && flt_whole_number(row->value, &wanted) && value == wanted;
        } else {
            restated = std::strcmp(literal, row->value) == 0;
        }
        if (restated) flt_report(st, row->message, FLT_HL_NODE, st.option, FLT_SEVERITY_STYLE);
        // The first row that fits the item and version decides, even when the value differs from
        // its default, so the order of the rows matters and at most one style finding is made.
        break;
    }
    return 0;
}
