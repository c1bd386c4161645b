/*
 * UFLDereference.cpp - reference texts such as "page2.total.value", "choices[3]"
 * or "target->value" turned into the node they name, read relative to a start
 * node.
 *
 * A reference is split into name components (at most one per level: form, page,
 * item, option), bracket parts (array elements by index or by name) and a rest
 * after "->", which is resolved again from the value of the node found.  The
 * scope in the high half of the flags says what the last component names; the
 * mode in the low half says whether a missing last option and missing elements
 * are made.  A reference that names another form is handed to the registered
 * form handlers.  Not finding a node is no error: callers decide what that means.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "pws_stubs.h"
#include "pws_report.h"
#include "pwx_registry.h"
#include "ufl_names.h"

namespace {

constexpr size_t kMostNewElements = 1000;

constexpr int32_t kLongestIndirection = 32000;
// A value may name itself through "->" (directly or round a ring of options): past
// this many indirections in one resolution the reference is refused, not followed
// until the stack runs out.
constexpr int kMostIndirections = 32;

struct Reference {
    std::vector<std::string> names;
    std::vector<std::string> brackets;
    bool hasRest = false;
    std::string rest;
    bool wildcard = false;
};

// Split text into its parts; false when it is not a reference.
bool split(const std::string &text, Reference &ref) {
    std::string current;
    bool inBrackets = false;  // past the names: only bracket parts or "->" may follow
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '>') {
            ref.hasRest = true;
            ref.rest = text.substr(i + 2);
            break;
        }
        if (!inBrackets) {
            if (c == '.') {
                if (current.empty()) return false;
                ref.names.push_back(current);
                current.clear();
                ++i;
            } else if (c == '[') {
                if (!current.empty() || !ref.names.empty()) {
                    if (current.empty()) return false;  // "a.[0]"
                    ref.names.push_back(current);
                    current.clear();
                }
                inBrackets = true;
            } else if (c == ']') {
                return false;
            } else {
                current += c;
                ++i;
            }
            continue;
        }
        if (c != '[') return false;  // "a[1]c", "a[1].b", "a[1]]"
        size_t depth = 0, close = i;
        for (; close < text.size(); ++close) {
            if (text[close] == '[') ++depth;
            if (text[close] == ']' && --depth == 0) break;
        }
        if (close == text.size()) return false;
        ref.brackets.push_back(text.substr(i + 1, close - i - 1));
        i = close + 1;
    }
    if (!inBrackets) {
        if (!current.empty())
            ref.names.push_back(current);
        else if (!ref.names.empty())
            return false;  // "a."
    }
    for (const std::string &name : ref.names)
        if (name == "*") ref.wildcard = true;
    return true;
}

// The node one level up: the parent, or for an argument of a function call the
// node whose compute holds it.
PWSObject *up(PWSObject *node) {
    PWSObject *parent = FNGetParentForm(node);
    if (parent) return parent;
    ComputeNode *compute = FNGetParentCompute(node);
    return compute ? CNBypassComputeNode(compute) : nullptr;
}

bool same(const char *a, const std::string &b) { return a && b == a; }

// Whether a name a reference would give a new option or element of parent can be
// written in the language parent's form is saved in: an XML name (a letter, '_' or ':'
// first, then also digits, '-' and '.'; bytes beyond ASCII as letters), or a UFDL
// identifier (an ASCII letter first, then letters, digits, '_' and '$').  A reference
// such as "0" finds such a node where a form has one, but never makes one that leaves
// the form unsavable.
bool writable_name(PWSObject *parent, const char *name) {
    const FormLibData *data = fl_existing_global(parent);
    const char *language = data && data->readMIMEType ? data->readMIMEType : "application/x-xfdl";
    return std::strstr(language, "xfdl") ? UFLIsXmlName(name) != 0 : UFLIsUfdlName(name) != 0;
}

uint32_t name_hash(const char *text) {
    uint32_t h = 2166136261u;
    for (; *text; ++text) h = (h ^ static_cast<unsigned char>(*text)) * 16777619u;
    return h;
}

// The children of the few parents last searched at length, by name hash, while the
// form keeps its shape: the references of a page's computes name its items again and
// again, and each would otherwise walk the page from its first item.
class NameIndex {
public:
    PWSObject *find(PWSObject *parent, const char *name) {
        const uint64_t shape = fl_shape();
        if (shape != shape_) {
            for (Slot &slot : slots_) slot.parent = nullptr;
            shape_ = shape;
        }
        for (Slot &slot : slots_)
            if (slot.parent == parent) return slot.find(name);
        size_t steps = 0;
        PWSObject *found = nullptr;
        for (PWSObject *n = fl_node(parent)->children(); n && !found; n = fl_node(n)->next(), ++steps) {
            const char *id = fl_name(fl_node(n));
            if (id && std::strcmp(id, name) == 0) found = n;
        }
        if (steps > kLongSearch) slots_[next_++ % kSlots].fill(parent);
        return found;
    }

private:
    static constexpr size_t kLongSearch = 16;
    static constexpr size_t kSlots = 4;
    struct Entry {
        uint32_t hash;
        PWSObject *node;
    };
    struct Slot {
        PWSObject *parent = nullptr;
        std::vector<Entry> names;  // by hash; equal hashes in sibling order

        void fill(PWSObject *of) {
            names.clear();
            for (PWSObject *n = fl_node(of)->children(); n; n = fl_node(n)->next())
                if (const char *id = fl_name(fl_node(n))) names.push_back({name_hash(id), n});
            std::stable_sort(names.begin(), names.end(),
                             [](const Entry &a, const Entry &b) { return a.hash < b.hash; });
            parent = of;
        }
        PWSObject *find(const char *name) const {
            const uint32_t hash = name_hash(name);
            auto at = std::lower_bound(names.begin(), names.end(), hash,
                                       [](const Entry &e, uint32_t h) { return e.hash < h; });
            for (; at != names.end() && at->hash == hash; ++at)
                if (std::strcmp(fl_name(fl_node(at->node)), name) == 0) return at->node;
            return nullptr;
        }
    };
    uint64_t shape_ = 0;
    Slot slots_[kSlots];
    size_t next_ = 0;
};

PWSObject *child_named(PWSObject *parent, const std::string &name) {
    if (!parent) return nullptr;
    thread_local NameIndex index;
    PWSObject *found = index.find(parent, name.c_str());
    // The name of a built option not among an item's options may be one its page has
    // still to make: made, it is looked for again (the new options change the shape, so
    // the index starts over).
    if (!found && fl_unbuilt_page_count.load(std::memory_order_relaxed) != 0 && FNGetDepth(parent) == FN_DEPTH_ITEM &&
        fl_is_built_option(CDFindOptionTypeCode(name.c_str()))) {
        const uint64_t shape = fl_shape();
        fl_build_page_of(parent);
        if (fl_shape() != shape) found = index.find(parent, name.c_str());
    }
    return found;
}

PWSObject *child_coded(PWSObject *parent, uint16_t code) {
    for (PWSObject *n = FNGetChildren(parent); n; n = FNGetNext(n))
        if (FNGetTypeCode(n) == code) return n;
    return nullptr;
}

std::string unquoted(const std::string &text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

PWSObject *dereference(PWSObject *start, const char *reference, uint16_t typeCode, uint32_t flags, int hops,
                       bool *plainMiss = nullptr);

// Set while a setter resolves the option it sets: what it makes is a change of the form.
thread_local bool t_settingValue = false;
// Set while a compute resolves one of its references.
thread_local bool t_computeRead = false;
// Set while the library makes the options a build left for later: they go where the
// build would have put them before any signature locked the item.
thread_local bool t_buildingLater = false;

// Sets a thread's flag for the life of the holder, putting back what it was.
struct FlagHold {
    bool &flag;
    bool was;
    explicit FlagHold(bool &f) : flag(f), was(f) { flag = true; }
    ~FlagHold() { flag = was; }
};

class Resolver {
public:
    Resolver(const char *text, uint16_t typeCode, uint32_t flags, int hops)
        : text_(text ? text : ""), typeCode_(typeCode), callerCode_(typeCode), scope_(flags & 0xFFFF0000u),
          mode_(flags & 0xFFFFu), hops_(hops) {}

    PWSObject *run(PWSObject *start) {
        if (!split(text_, ref_)) return bad(PWS_MSG_FL_BAD_REFERENCE);
        uint32_t scope = scope_;
        if (ref_.hasRest) {
            // The part before "->" names an option whose value names the target.
            if (scope != kScopeOption && scope != kScopeItem && scope != kScopeFormOption)
                return bad(PWS_MSG_FL_BAD_REFERENCE);
            if (scope == kScopeFormOption && ref_.names.size() < 3) return bad(PWS_MSG_FL_BAD_REFERENCE);
            if (hops_ >= kMostIndirections) return bad(PWS_MSG_FL_BAD_REFERENCE);
            scope = kScopeOption;
            typeCode_ = 0;
            mode_ = 0;  // nothing is made through an indirection
        }
        if (ref_.hasRest) plain_ = false;
        PWSObject *found = resolve(start, scope);
        if (!found || !ref_.hasRest) return found;
        int32_t size = 0;
        const char *value = FNGetBinValue(found, FN_ENCODING_PLAIN, &size);
        if (size > kLongestIndirection) return nullptr;
        // A pointer that holds nothing points nowhere: say so rather than answer an
        // empty search.
        if (!value || !*value) return bad(PWS_MSG_FL_BAD_REFERENCE);
        std::string next = ref_.rest.empty() ? std::string(value) : std::string(value) + "." + ref_.rest;
        uint32_t flags = (scope_ == kScopeFormOption ? kScopeOption : scope_) | mode_;
        // The caller's type code names what the target reference ends in.
        return dereference(found, next.c_str(), callerCode_, flags, hops_ + 1);
    }

    // Nothing reported, no other form asked and no indirection followed so far.
    bool plain() const { return plain_; }

private:
    PWSObject *bad(uint32_t message) {
        plain_ = false;
        PWS_FAIL_TEXT(PWS_FN_UFLDereference, message, text_.c_str());
        return nullptr;
    }

    // The message for a start node shallower than the base the reference needs.
    uint32_t base_message(uint32_t scope, int base, int depth) const {
        if (scope == kScopeOption || scope == kScopeFormOption) {
            if (base == 1 && depth == 0) return PWS_MSG_FL_REF_ITEM_OPTION_ON_FORM;
            if (base == 2) return depth == 0 ? PWS_MSG_FL_REF_OPTION_ON_FORM : PWS_MSG_FL_REF_OPTION_ON_PAGE;
            if (base == 3)
                return depth == 2 ? PWS_MSG_FL_REF_ELEMENT_ON_ITEM
                                  : depth == 1 ? PWS_MSG_FL_REF_ELEMENT_ON_PAGE : PWS_MSG_FL_REF_ELEMENT_ON_FORM;
        } else if (base == 1 && depth == 0) {
            if (scope == kScopeItem) return PWS_MSG_FL_REF_ITEM_ON_FORM;
            if (scope == kScopeGroup) return PWS_MSG_FL_REF_GROUP_ON_FORM;
            if (scope == kScopeDatagroup) return PWS_MSG_FL_REF_DATAGROUP_ON_FORM;
            if (scope == kScopeType) return PWS_MSG_FL_REF_TYPE_ON_FORM;
        }
        return PWS_MSG_FL_BAD_REFERENCE;
    }

    PWSObject *resolve(PWSObject *start, uint32_t scope) {
        int names = static_cast<int>(ref_.names.size());
        int depth = FNGetDepth(start);
        bool codeAsLast = typeCode_ != 0 && (scope == kScopeOption || scope == kScopeItem || scope == kScopePage);
        int g = names + (codeAsLast ? 1 : 0);
        int base = 0;
        bool afterStart = false;  // group, datagroup, type: search the items after the start item
        switch (scope) {
        case kScopeOption: base = 3 - g; break;
        case kScopeItem: base = 2 - g; break;
        case kScopePage: base = 1 - g; break;
        case kScopeFormOption: base = 0; break;
        case kScopeForm: base = -1; break;
        case kScopeGroup:
        case kScopeDatagroup:
            if (mode_ > kModeCreate) return bad(PWS_MSG_FL_BAD_REFERENCE);
            base = 2 - g;
            if (depth >= 2 && mode_ == 0) {
                base = 2;
                afterStart = true;
            }
            break;
        case kScopeType:
            if (mode_ > kModeCreate || (names == 1) == (typeCode_ != 0) || names > 1)
                return bad(PWS_MSG_FL_BAD_REFERENCE);
            base = 1;
            if (depth >= 2 && mode_ == 0) {
                base = 2;
                afterStart = true;
            }
            break;
        default: return bad(PWS_MSG_FL_BAD_REFERENCE);
        }
        if (base < -1 || base > 3) return bad(PWS_MSG_FL_BAD_REFERENCE);
        if (base >= 0 && depth < base) return bad(base_message(scope, base, depth));

        // Climb to the base; a base of -1 is the form, where another form is asked for.
        PWSObject *at = start;
        int target = base < 0 ? 0 : base;
        while (at && FNGetDepth(at) > target) at = up(at);
        if (!at || FNGetDepth(at) != target) return nullptr;
        size_t first = 0;  // the first name component still to resolve
        int level = base;  // the depth of at
        if (base < 0) {
            at = other_form(at, level);
            if (!at) return nullptr;
            if (level < 0) {
                level = FNGetDepth(at);  // the handler gave a node to go on from with every component
            } else {
                first = 1;
            }
            if (scope == kScopeForm) return first == 1 ? at : nullptr;
        }

        PWSObject *found = nullptr;
        switch (scope) {
        case kScopeOption:
        case kScopeFormOption:
        case kScopeItem:
        case kScopePage: found = walk(at, level, first, scope); break;
        case kScopeGroup:
        case kScopeDatagroup:
        case kScopeType: found = search(at, level, first, scope, afterStart ? start_item(start) : nullptr); break;
        default: break;
        }
        return found;
    }

    PWSObject *start_item(PWSObject *start) {
        PWSObject *item = start;
        while (item && FNGetDepth(item) > 2) item = up(item);
        return item;
    }

    // The form the first component names, through the registered form handlers;
    // *level becomes 0 when the handler gives that form, -1 when it gives a node to go
    // on from with every component.
    PWSObject *other_form(PWSObject *form, int &level) {
        plain_ = false;
        PWSObject *registry = nullptr;
        if (GIGetPWX(form, &registry) != 0 || !registry) {
            PWS_PASSED_UP(PWS_FN_UFLDereference, -1);
            return nullptr;
        }
        const char *criterion = ref_.names.empty() ? "" : ref_.names[0].c_str();
        char *criteria[1] = {const_cast<char *>(criterion)};
        int16_t quality = PWX_MATCH_NONE;
        PWSObject *handler = nullptr;
        if (PWXLookupInterface(registry, PWS_IFACE_FormHandler, PWS_VERSION_FormHandler, 0, criteria, 1, &quality,
                               &handler) != 0) {
            PWS_PASSED_UP(PWS_FN_UFLDereference, -1);
            return nullptr;
        }
        if (!handler) return nullptr;
        std::vector<char *> names, brackets;
        for (std::string &n : ref_.names) names.push_back(&n[0]);
        for (std::string &b : ref_.brackets) brackets.push_back(&b[0]);
        PWSObject *out = nullptr;
        int16_t answer = 2;
        if (UFLLocateForm(handler, form, names.data(), static_cast<int32_t>(names.size()), brackets.data(),
                          static_cast<int32_t>(brackets.size()), typeCode_, scope_ | mode_, &out, &answer) != 0) {
            PWS_FAIL_TEXT(PWS_FN_UFLDereference, PWS_MSG_FL_BAD_FORM_STRUCTURE, text_.c_str());
            return nullptr;
        }
        if (answer == 2 || !out) return nullptr;
        // Another form may be read through a reference, not changed through one: the
        // resolution goes on, and only a node it would make there is refused.
        if (mode_ == kModeCreate) guardedFrom_ = form;
        level = answer == 1 ? 0 : -1;
        return out;
    }

    // Option, item and page scopes: one component per level below at (the last one may
    // be the type code), then the brackets.
    PWSObject *walk(PWSObject *at, int level, size_t next, uint32_t scope) {
        bool create = mode_ == kModeCreate && (scope == kScopeOption || scope == kScopeFormOption);
        bool codeLast = typeCode_ != 0 && scope != kScopeFormOption;
        size_t total = ref_.names.size() + (codeLast ? 1 : 0);
        for (size_t k = next; k < total; ++k, ++level) {
            bool byCode = codeLast && k == ref_.names.size();
            if (!byCode && ref_.names[k] == "*" && level < 2) {
                // Any page, or any item: the first under which the rest is found (made, in
                // create mode, where only its last option or elements are missing).
                PWSObject *found = nullptr;
                for (PWSObject *candidate = FNGetChildren(at); candidate && !found; candidate = FNGetNext(candidate))
                    found = walk(candidate, level + 1, k + 1, scope);
                return found;
            }
            PWSObject *found = byCode ? child_coded(at, typeCode_) : child_named(at, ref_.names[k]);
            if (!found) {
                // Only a missing last option is made, under its item.
                if (!create || k + 1 != total || level != 2) return nullptr;
                found = make_option(at, byCode ? nullptr : ref_.names[k].c_str());
                if (!found) return nullptr;
            }
            at = found;
        }
        return elements(at);
    }

    // Whether a node may be made under parent: never in a form that only reads through
    // this reference (12690 reported), nor, for a value being set, inside what a
    // signature covers (12730).
    bool may_make(PWSObject *parent) {
        // A compute only reads: what it does not find in such a form is simply not there.
        if (guardedFrom_ && t_computeRead && fl_prefs_guards(parent, guardedFrom_)) {
            plain_ = false;
            return false;
        }
        if ((!guardedFrom_ || fl_check_prefs_change(parent, guardedFrom_, PWS_FN_UFLDereference) == 0) &&
            (!t_settingValue || t_buildingLater || fl_check_may_add_under(parent, PWS_FN_UFLDereference) == 0))
            return true;
        plain_ = false;
        return false;
    }

    PWSObject *make_option(PWSObject *item, const char *name) {
        if (name && !writable_name(item, name)) return nullptr;
        if (!may_make(item)) return nullptr;
        const char *typeName = name ? nullptr : CDFindOptionTypeName(typeCode_);
        char *copy = cp_strdup(name ? name : typeName);
        // While the library builds the form, its new options come from the build's arena.
        const FormLibData *data = fl_existing_global(item);
        PWSObject *option = copy ? FNNewIn(data ? data->buildArena : nullptr) : nullptr;
        if (!option) {
            plain_ = false;
            cp_free(copy);
            PWS_PASSED_UP(PWS_FN_UFLDereference, -1);
            return nullptr;
        }
        FNSetName(option, copy);
        FNSetTypeCode(option, name ? CDFindOptionTypeCode(name) : typeCode_);
        FNAppendChild(item, option);
        return option;
    }

    // The bracket parts, each from the node found so far.
    PWSObject *elements(PWSObject *at) {
        for (const std::string &part : ref_.brackets) {
            if (!at) return nullptr;
            const char *p = part.c_str();
            if (*p == '"') ++p;
            if (*p >= '0' && *p <= '9') {
                long index = std::strtol(p, nullptr, 0);
                at = element_at(at, index < 0 ? 0 : index);
            } else {
                std::string name = unquoted(part);
                PWSObject *found = child_named(at, name);
                if (!found && mode_ == kModeCreate) found = new_element(at, name.c_str());
                at = found;
            }
        }
        return at;
    }

    PWSObject *new_element(PWSObject *parent, const char *name) {
        // Brackets make the elements of an option or the options of an item.  Reached
        // from the form or a page (the form scope's "[x]" or "p1[x]") they make nothing:
        // a page or an item made so would have no name a form could be written with.
        if (FNGetDepth(parent) < FN_DEPTH_ITEM) return nullptr;
        if (name && !writable_name(parent, name)) return nullptr;
        if (!may_make(parent)) return nullptr;
        // A reference such as x[99999999] must not make a form of a hundred million
        // nodes: one resolution creates at most kMostNewElements.
        if (++created_ > kMostNewElements) {
            plain_ = false;
            PWS_FAIL(PWS_FN_UFLDereference, PWS_MSG_FL_BAD_REFERENCE);
            return nullptr;
        }
        PWSObject *element = FNNew();
        if (!element || FNSetNameCopy(element, name) != 0) {
            plain_ = false;
            FNDestroy(element);
            PWS_PASSED_UP(PWS_FN_UFLDereference, -1);
            return nullptr;
        }
        FNAppendChild(parent, element);
        return element;
    }

    // Child number index + 1 of parent, made with the ones before it in create mode.
    PWSObject *element_at(PWSObject *parent, long index) {
        // Packed elements are made first: a want of memory then is a failure, not an
        // array without elements to add to.
        if (!fl_unpack(parent)) {
            PWS_PASSED_UP(PWS_FN_UFLDereference, -1);
            return nullptr;
        }
        PWSObject *n = FNGetChildren(parent);
        if (!n) {
            if (mode_ != kModeCreate || !(n = new_element(parent, nullptr))) return nullptr;
        }
        for (long i = 0; i < index; ++i) {
            PWSObject *next = FNGetNext(n);
            if (!next) {
                if (mode_ != kModeCreate || !(next = new_element(parent, nullptr))) return nullptr;
            }
            n = next;
        }
        return n;
    }

    // Group, datagroup and type scopes: the first matching item in sibling order.
    PWSObject *search(PWSObject *at, int level, size_t next, uint32_t scope, PWSObject *startItem) {
        const std::string name = ref_.names.empty() ? std::string() : ref_.names.back();
        PWSObject *item = nullptr;
        if (startItem) {
            item = FNGetNext(startItem);
        } else {
            // A leading page component names the page to search.
            for (; level < 1 && next + 1 < ref_.names.size(); ++level, ++next) {
                at = child_named(at, ref_.names[next]);
                if (!at) return nullptr;
            }
            if (level != 1) return nullptr;
            item = FNGetChildren(at);
        }
        for (; item; item = FNGetNext(item))
            if (matches(item, scope, name)) return elements(item);
        return nullptr;
    }

    bool matches(PWSObject *item, uint32_t scope, const std::string &name) {
        if (scope == kScopeType)
            return typeCode_ ? FNGetTypeCode(item) == typeCode_ : same(FNGetType(item), name);
        if (scope == kScopeGroup) {
            PWSObject *group = child_coded(item, FL_OPTION_GROUP);
            return group && same(FNGetValue(group, FN_ENCODING_PLAIN), name);
        }
        PWSObject *groups = child_coded(item, FL_OPTION_DATAGROUP);
        for (PWSObject *e = FNGetChildren(groups); e; e = FNGetNext(e)) {
            const char *value = FNGetValue(e, FN_ENCODING_PLAIN);
            if (!value) continue;
            size_t length = std::strlen(value);
            if (name == value) return true;
            if (length > name.size() && value[length - name.size() - 1] == '.' &&
                name == value + (length - name.size()))
                return true;
        }
        return false;
    }

    std::string text_;
    uint16_t typeCode_;
    const uint16_t callerCode_;  // as given: typeCode_ is dropped for the part before "->"
    uint32_t scope_;
    uint32_t mode_;
    size_t created_ = 0;
    int hops_;
    bool plain_ = true;
    PWSObject *guardedFrom_ = nullptr;  // the form asking, when the target form is only read
    Reference ref_;
};

PWSObject *dereference(PWSObject *start, const char *reference, uint16_t typeCode, uint32_t flags, int hops,
                       bool *plainMiss) {
    uint32_t scope = flags & 0xFFFF0000u;
    if (!start || scope < kScopeOption || scope > kScopeFormOption || (scope & 0xFFFFu)) {
        PWS_FAIL_TEXT(PWS_FN_UFLDereference, TE_MSG_INVALID_PARAMETERS, reference);
        return nullptr;
    }
    if ((!reference || !*reference) && typeCode == 0) return start;
    Resolver resolver(reference, typeCode, flags, hops);
    PWSObject *found = resolver.run(start);
    if (plainMiss) *plainMiss = !found && resolver.plain();
    return found;
}

}  // namespace

PWSObject *PWS_formNodeP_UFLDereference(PWSObject *start, const char *reference, uint32_t typeCode, uint32_t flags) {
    try {
        return dereference(start, reference, static_cast<uint16_t>(typeCode), flags, 0);
    } catch (const std::bad_alloc &) {
        PWS_NO_MEMORY(PWS_FN_UFLDereference);
        return nullptr;
    }
}

PWSObject *fl_dereference(PWSObject *start, const char *reference, uint32_t typeCode, uint32_t flags,
                          bool *plainMiss) {
    *plainMiss = false;
    FlagHold reading(t_computeRead);
    try {
        return dereference(start, reference, static_cast<uint16_t>(typeCode), flags, 0, plainMiss);
    } catch (const std::bad_alloc &) {
        *plainMiss = false;
        PWS_NO_MEMORY(PWS_FN_UFLDereference);
        return nullptr;
    }
}

bool fl_set_building_later(bool building) {
    const bool was = t_buildingLater;
    t_buildingLater = building;
    return was;
}

bool fl_is_building_later(void) { return t_buildingLater; }

PWSObject *fl_option_to_set(PWSObject *node, const char *reference, uint32_t typeCode) {
    FlagHold setting(t_settingValue);
    FlagHold notReading(t_computeRead);
    t_computeRead = false;
    return PWS_formNodeP_UFLDereference(node, reference, typeCode, kScopeOption | kModeCreate);
}
