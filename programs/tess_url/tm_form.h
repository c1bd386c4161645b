/*
 * tm_form.h - the forms the framework builds itself (the translated HTML form data
 * and the launch information): real forms of the form library, made through its
 * interface, which a module reads, changes, writes and destroys (UFLDestroy) like any
 * form it has read.  An option that holds several values is an array: its values are
 * its elements, and an element may itself be an array.
 */
#ifndef TM_FORM_H
#define TM_FORM_H

#include <cstdint>
#include <string>
#include <unordered_map>

#include "pwx_object.h"

/* A new form of version: the page "global" with the item "global" and its option
 * version, and the page pageName holding its own "global" item (as every page the form
 * library reads does) and one item of itemType named itemId.  *item := that item.
 * Its computes wait until tm_finish_form.  NULL after a report under id. */
PWSObject *tm_new_form(const char *version, const char *pageName, const char *itemType, const char *itemId,
                       PWSObject **item, uint32_t id);
/* The form built by tm_new_form complete: its computes active again and run.  0, or -1
 * after a report under id. */
int16_t tm_finish_form(PWSObject *form, uint32_t id);

/* Adds options and elements to one item at the end of its lists, in constant time
 * each, and finds its options by name: a request may name a hundred thousand fields,
 * and each is looked up once.  Loads what the item already holds. */
class TMItemBuilder {
public:
    explicit TMItemBuilder(PWSObject *item);
    /* The option called name (the first of that name), or NULL. */
    PWSObject *option(const std::string &name) const;
    /* A new last option name with value (NULL: none).  NULL after a report under id. */
    PWSObject *add_option(const std::string &name, const char *value, uint32_t id);
    /* A new last element of parent (an option or an element) with value (NULL: none). */
    PWSObject *add_element(PWSObject *parent, const char *value, uint32_t id);
    /* Element number index of parent, made (empty, with any missing before it) when
     * parent has fewer elements.  NULL after a report under id. */
    PWSObject *element_at(PWSObject *parent, size_t index, uint32_t id);

private:
    struct Elements {
        PWSObject *last = nullptr;
        size_t count = 0;
    };
    PWSObject *item_;
    PWSObject *lastOption_ = nullptr;
    std::unordered_map<std::string, PWSObject *> byName_;
    std::unordered_map<PWSObject *, Elements> elements_;  // parents elements were added to
    Elements &elements_of(PWSObject *parent);
};

#endif
