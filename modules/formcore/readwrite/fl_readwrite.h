/*
 * fl_readwrite.h - what the form library's reading, writing and preferences-form
 * sources share: the three process-wide locks, the parser and filter lookups, the
 * form events and the preferences-form guard.  A freshly read form reaches item
 * behaviour, signatures and computes by calling them directly.
 */
#ifndef FL_READWRITE_H
#define FL_READWRITE_H

#include <ctime>
#include <mutex>
#include <vector>

#include "pwx_object.h"
#include "ufl_node.h"

/* Events the form library sends (data: a com.zyr.PWSUserData holding the node); the
 * numbers are public (ufl_node.h), the library calls them by these names. */
#define FL_EVENT_FORM_READ UFL_EVENT_FORM_READ
#define FL_EVENT_FORM_COMPUTED UFL_EVENT_FORM_COMPUTED
#define FL_EVENT_FORM_DESTROYING UFL_EVENT_FORM_DESTROYING
#define FL_EVENT_FORM_WRITING UFL_EVENT_FORM_WRITING
#define FL_EVENT_WRITE_FAILED UFL_EVENT_WRITE_FAILED
#define FL_EVENT_FORM_WRITTEN UFL_EVENT_FORM_WRITTEN
#define FL_EVENT_NODE_DESTROYING UFL_EVENT_NODE_DESTROYING
#define FL_EVENT_CHILD_DESTROYING UFL_EVENT_CHILD_DESTROYING
#define FL_EVENT_NODE_CREATED UFL_EVENT_NODE_CREATED
#define FL_EVENT_CHILD_CREATED UFL_EVENT_CHILD_CREATED

/* The property of the 24100 event's user data that holds the form's signature
 * verification result (a com.zyr.PWSUserData of the short kind). */
#define FL_EVENT_VERIFY_PROPERTY "verifyResult"

/* Read flags that keep a form's computes off. */
#define FL_READ_COMPUTES_OFF (0x8u | 0x10000u)

/* The process-wide locks, made on first use: one around every read, one around every
 * write, one around every node duplication.  Recursive: computes run inside a read and
 * may read the preferences form on the same thread. */
std::recursive_mutex &fl_read_lock(void);
std::recursive_mutex &fl_write_lock(void);
std::recursive_mutex &fl_duplicate_lock(void);

/* The parser registered for a MIME type and subtype, or for a UFDL version text: the
 * object, or NULL (nothing reported) when none is registered or the lookup failed
 * (reported at id).  anchor is any interface object (NULL: the XFDL object), through
 * which the registry is found. */
PWSObject *fl_find_parser_by_mime(PWSObject *anchor, const char *type, const char *subtype, uint32_t id);
PWSObject *fl_find_parser_by_version(PWSObject *anchor, const char *version, uint32_t id);
/* Look up interface name (version 0x01000300) with criteria: 0 with the match kind in
 * *quality (PWX_MATCH_NONE when nothing is registered) and the object, or the failing
 * status after a report at id. */
int16_t fl_lookup_interface(PWSObject *anchor, const char *name, char **criteria, int32_t count, int16_t *quality,
                            PWSObject **object, uint32_t id);
/* The object registered for the interface name with no criteria: the object, or NULL
 * (nothing reported) when none is registered or the lookup failed (reported at id). */
PWSObject *fl_find_interface(PWSObject *anchor, const char *name, uint32_t id);
/* The content-encoding filter registered for encoding; NULL after reporting 12486 with
 * the encoding's name at id. */
PWSObject *fl_find_filter(PWSObject *anchor, const char *encoding, uint32_t id);

/* The parts of a MIME text (type, subtype, parameter names and values), freed with it. */
struct FLMimeParts {
    char *type = nullptr;
    char *subtype = nullptr;
    char **names = nullptr;
    char **values = nullptr;
    int16_t count = 0;
    FLMimeParts() = default;
    FLMimeParts(const FLMimeParts &) = delete;
    FLMimeParts &operator=(const FLMimeParts &) = delete;
    ~FLMimeParts();
    /* Take mime apart: true, or false after the MIME functions' warning. */
    bool parse(const char *mime);
    /* Whether parameter i is a content-encoding (the name compared without case). */
    bool is_content_encoding(int16_t i) const;
};

/* Content-encoding filter pools stacked over a base pool, each opened over the one
 * below; closing closes the top first, so each encoder or decoder is done before the
 * pool beneath it goes.  The base pool stays the caller's. */
class FLFilterChain {
public:
    explicit FLFilterChain(PWSObject *base) : base_(base), top_(base) {}
    FLFilterChain(const FLFilterChain &) = delete;
    FLFilterChain &operator=(const FLFilterChain &) = delete;
    ~FLFilterChain() { close(); }

    PWSObject *top() const { return top_; }
    bool empty() const { return pools_.empty(); }
    /* Stack the filter registered for encoding, opened in mode ("rb" decodes, "wb"
     * encodes), over the top: true, or false after a report at id (12486 when no filter
     * is registered).  May throw std::bad_alloc. */
    bool push(PWSObject *anchor, const char *encoding, const char *mode, uint32_t id);
    /* Close every filter pool: 0, or -1 when one failed (reported by the pool). */
    int16_t close();

private:
    PWSObject *base_;
    PWSObject *top_;
    std::vector<PWSObject *> pools_;
};

/* Notify source's listeners of event type with a user-data object holding node; the
 * listeners' failure is answered (reported by the core). */
int16_t fl_send_event(PWSObject *source, PWSObject *node, uint32_t type);

/* Destroy a whole form: its node listeners hear 24108 and 24102 first.  NULL ignored. */
void fl_destroy_form(PWSObject *form);

/* The reading engine, for callers inside the library that hold no XFDL object (the
 * preferences handler, compute wrappers): as the XFDL method UFLReadDocumentPool. */
int16_t fl_read_document_pool(PWSObject *xfdl, PWSObject *pool, uint32_t readFlags, char **mimeType,
                              PWSObject **form, uint32_t id);

/* Read the form file at path with the read flags: 0 with *form, or -1 after a report
 * at id (the XFDL object's listeners hear of the read as for UFLReadForm). */
int16_t fl_read_form_file(const char *path, uint32_t readFlags, PWSObject **form, uint32_t id);
/* Whether page's first child is its global item. */
bool fl_starts_with_global_item(PWSObject *page);
/* Give every page of a freshly read form that does not start with one a global item, as
 * UFLCreate makes it (first child, linked to its neighbours), page by page in order.
 * fl_add_page_globals_in_order does the same with the pages beside each one known from
 * one look at the form, where the general way walks the pages still without one for
 * each page.  0, or -1 after a report at id. */
int16_t fl_add_page_globals(PWSObject *xfdl, PWSObject *form, uint32_t id);
int16_t fl_add_page_globals_in_order(PWSObject *xfdl, PWSObject *form, uint32_t id);
/* Bring a freshly read form into the library's state: defaults, navigation options and
 * check records of every page and item; 0, or the failure after a report. */
int16_t UFLBuildLibData(PWSObject *form);

/* Refuse a change to node when node belongs to the preferences form the library keeps
 * loaded and origin (the form or node the change comes from, NULL for a caller outside
 * any form) does not: 0 when the change may go ahead, else -1 after an error record
 * at id.  Every path that sets, creates, copies into or destroys nodes asks this. */
int16_t fl_check_prefs_change(PWSObject *node, PWSObject *origin, uint32_t id);
/* The same question without a record: true when the change would be refused. */
bool fl_prefs_guards(PWSObject *node, PWSObject *origin);

/* Register the "prefs" form handler with the registry: 0, or the failing step's status
 * after reporting 118. */
int16_t UFLPrefsInit(PWSObject *registry);
/* The clock the preferences handler reads (seconds); NULL restores the C library's. */
void fl_prefs_set_clock(time_t (*clock)(void));

#endif
