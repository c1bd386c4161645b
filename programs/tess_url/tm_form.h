/*
 * tm_form.h - the forms the framework builds itself (the translated HTML form data
 * and the launch information): pages of items of options, an option holding a value
 * or an array of elements.  A small tree of the framework's own, written out as text
 * for the module, until the form library's nodes take its place.
 */
#ifndef TM_FORM_H
#define TM_FORM_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "pwx_object.h"

struct TMFormOption {
    std::string name;
    std::string value;
    std::vector<std::string> elements;  // non-empty: the option is an array
};

struct TMFormItem {
    std::string type;
    std::string id;
    std::vector<TMFormOption> options;
    /* The option called name (the first of that name), or NULL.  May throw bad_alloc. */
    TMFormOption *find(const std::string &name);

    /* find's index of the options by name: a request may name a hundred thousand fields,
     * and each is looked up once.  Options are appended, never renamed: the index takes
     * the new ones in at the next find. */
    std::unordered_map<std::string, size_t> byName = {};
    size_t indexed = 0;
};

struct TMFormPage {
    std::string id;
    std::vector<TMFormItem> items;
};

struct TMForm {
    std::vector<TMFormPage> pages;
};

/* A new form whose page "global" holds the item "global" with the option version;
 * NULL when memory fails (reported under id). */
TMForm *TMNewForm(const char *version, uint32_t id);
/* Frees *form and clears it; NULL does nothing. */
void TMFreeForm(TMForm **form);
/* Writes form into pool as text: "page P", "item TYPE ID", "option NAME = VALUE" and
 * "element N = VALUE" lines, each text on its line with line ends, tabs, backslashes
 * and other control bytes as C escapes ("\n", "\\", "\x01").  0, or -1 after a report (118 under id). */
int16_t TMWriteForm(const TMForm *form, PWSObject *pool, uint32_t id);

#endif
