/*
 * FLShared.cpp - what reading and writing forms share: the three process-wide
 * locks, finding a parser or a content-encoding filter in the registry, sending
 * the form events, and destroying a whole form.
 *
 * Parsers are registered under com.zyr.xfdl.Parser with the criteria ("MIME",
 * type, subtype) or ("UFDL_VERSION", version); filters under com.zyr.io.DataPoolFilter
 * with ("content-encoding", name).
 */
#include <strings.h>

#include <cstring>

#include "formcore_names.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/fl_slots.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "pwx_events.h"
#include "pwx_registry.h"
#include "tessmime.h"

namespace {

constexpr const char *kParser = PWS_IFACE_Parser;
constexpr const char *kFilter = PWS_IFACE_DataPoolFilter;

// The registry, reached through an interface object (anchor, else the XFDL object).
PWSObject *registry(PWSObject *anchor, uint32_t id) {
    if (!anchor) anchor = fl_xfdl_object();
    PWSObject *found = nullptr;
    if (anchor && GIGetPWX(anchor, &found) == 0 && found) return found;
    PWS_PASSED_UP(id, -1);
    return nullptr;
}

// The best full match of name with criteria; NULL when none (a failed lookup reported).
PWSObject *lookup(PWSObject *anchor, const char *name, char **criteria, int32_t count, uint32_t id) {
    int16_t quality = PWX_MATCH_NONE;
    PWSObject *object = nullptr;
    if (fl_lookup_interface(anchor, name, criteria, count, &quality, &object, id) != 0) return nullptr;
    return quality == PWX_MATCH_FULL ? object : nullptr;
}

}  // namespace

int16_t fl_lookup_interface(PWSObject *anchor, const char *name, char **criteria, int32_t count, int16_t *quality,
                            PWSObject **object, uint32_t id) {
    *quality = PWX_MATCH_NONE;
    *object = nullptr;
    PWSObject *pwx = registry(anchor, id);
    if (!pwx) return -1;
    int16_t s = PWXLookupInterface(pwx, name, PWS_VERSION_1_0, 0, criteria, count, quality, object);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

std::recursive_mutex &fl_read_lock(void) {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex &fl_write_lock(void) {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex &fl_duplicate_lock(void) {
    static std::recursive_mutex lock;
    return lock;
}

PWSObject *fl_find_parser_by_mime(PWSObject *anchor, const char *type, const char *subtype, uint32_t id) {
    char key[] = "MIME";
    char *criteria[3] = {key, const_cast<char *>(type), const_cast<char *>(subtype)};
    return lookup(anchor, kParser, criteria, 3, id);
}

PWSObject *fl_find_parser_by_version(PWSObject *anchor, const char *version, uint32_t id) {
    char key[] = "UFDL_VERSION";
    char *criteria[2] = {key, const_cast<char *>(version)};
    return lookup(anchor, kParser, criteria, 2, id);
}

PWSObject *fl_find_filter(PWSObject *anchor, const char *encoding, uint32_t id) {
    char key[] = "content-encoding";
    char *criteria[2] = {key, const_cast<char *>(encoding)};
    PWSObject *filter = lookup(anchor, kFilter, criteria, 2, id);
    if (!filter) PWS_FAIL_TEXT(id, PWS_MSG_NO_FILTER, encoding);
    return filter;
}

FLMimeParts::~FLMimeParts() { TUMIMECleanUpParts(&type, &subtype, &names, &values, &count); }

bool FLMimeParts::parse(const char *mime) {
    TUMIMECleanUpParts(&type, &subtype, &names, &values, &count);
    return TUMIMEBreakIntoParts(mime, &type, &subtype, &names, &values, &count) == 0;
}

bool FLMimeParts::is_content_encoding(int16_t i) const {
    return i >= 0 && i < count && names[i] && strcasecmp(names[i], "content-encoding") == 0;
}

bool FLFilterChain::push(PWSObject *anchor, const char *encoding, const char *mode, uint32_t id) {
    PWSObject *filter = fl_find_filter(anchor, encoding, id);
    if (!filter) return false;
    pools_.reserve(pools_.size() + 1);  // so the push below cannot lose an open pool
    PWSObject *pool = nullptr;
    int16_t s = DPOpenFilter(filter, top_, mode, &pool);
    if (s != 0 || !pool) {
        PWS_PASSED_UP(id, s ? s : -1);
        return false;
    }
    pools_.push_back(pool);
    top_ = pool;
    return true;
}

int16_t FLFilterChain::close() {
    int16_t status = 0;
    while (!pools_.empty()) {
        PWSObject *pool = pools_.back();
        pools_.pop_back();
        top_ = pools_.empty() ? base_ : pools_.back();
        if (DPClose(&pool) != 0) {
            // A filter pool whose close failed has given up its state: let the object go.
            status = -1;
            PWSObject_DeleteObject(pool);
        }
    }
    return status;
}

PWSObject *fl_find_interface(PWSObject *anchor, const char *name, uint32_t id) {
    return lookup(anchor, name, nullptr, 0, id);
}

int16_t fl_send_event(PWSObject *source, PWSObject *node, uint32_t type) {
    if (!source) return 0;  // no object, no listeners
    return PWSNotifyListenersOfObject(source, node, type);
}

void fl_destroy_form(PWSObject *form) {
    if (!form) return;
    // Listeners hear of it while the tree is still whole; what they answer cannot
    // keep the form.
    fl_send_event(form, form, FL_EVENT_NODE_DESTROYING);
    fl_send_event(form, form, FL_EVENT_FORM_DESTROYING);
    FNDestroy(form);
}
