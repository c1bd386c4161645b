/*
 * FLSignature.cpp - digital signatures on forms and the locks they hold.
 *
 * A signature covers the form written through the sign filter of its signature
 * item; the bytes come from a signature engine (com.zyr.security.DigitalSignature)
 * found in the registry by the name in the item's signformat option.  While a
 * signature stands, every node it covers carries one lock from it, and a locked node
 * can be neither changed nor destroyed.  Whether a signature item's locks are set is
 * remembered on the item in memory (never read back from the form's text), so that
 * setting and clearing always pair up.
 *
 * A signature that cannot be checked (no engine of its name, or an engine that cannot
 * decide) is never shown as valid: the form's result is -2, a record names the
 * missing engine, and its nodes stay locked so the content it covers cannot change.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cp_mem.h"
#include "fl_vocabulary_codes.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/sign/fl_sign.h"
#include "formcore/fl_slots.h"
#include "pwx_registry.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tessmime.h"

namespace {

constexpr const char *kEngineInterface = PWS_IFACE_DigitalSignature;
constexpr const char *kDefaultEngine = "Generic RSA";
constexpr int16_t kStopQuietly = 10;
constexpr uint32_t kUnavailable = 0x8000u;
constexpr uint32_t kFirstMaintainedVersion = 0x03020000u;

// The property (library owner 0) that remembers that a signature item's locks are set.
constexpr uint32_t kPropLocksSet = 0x5349u;
// The property that remembers that a signature item's last verification (or its
// signing here) succeeded: only such a signature lets a form read as valid.
constexpr uint32_t kPropVerifiedValid = 0x5356u;

// The sign filter options a trigger hands on to its signature item, in this order.
constexpr uint16_t kCopiedOptions[] = {FL_OPTION_SIGNITEMREFS, FL_OPTION_SIGNGROUPS,     FL_OPTION_SIGNDATAGROUPS,
                                       FL_OPTION_SIGNITEMS,    FL_OPTION_SIGNOPTIONREFS, FL_OPTION_SIGNOPTIONS,
                                       FL_OPTION_SIGNPAGEREFS, FL_OPTION_SIGNATUREIMAGE};

// Status bits, each with its messages (second 0 when none), in the order they are told.
struct StatusRow {
    uint32_t bit;
    uint32_t first;
    uint32_t second;
};
constexpr StatusRow kStatusRows[] = {
    {0x0001, PWS_MSG_SIG_HASH_MISMATCH, 0},
    {0x0002, PWS_MSG_SIG_CERT_NOT_FOUND, 0},
    {0x0004, PWS_MSG_SIG_CERT_MISMATCH, 0},
    {0x0008, PWS_MSG_SIG_ISSUER_NOT_FOUND, PWS_MSG_SIG_NOT_TRUSTED},
    {0x0010, PWS_MSG_SIG_ISSUER_UNVERIFIED, PWS_MSG_SIG_NOT_TRUSTED},
    {0x0400, PWS_MSG_SIG_ISSUER_EXPIRED, PWS_MSG_SIG_NOT_TRUSTED},
    {0x0800, PWS_MSG_SIG_ISSUER_INVALID, PWS_MSG_SIG_NOT_TRUSTED},
    {0x0020, PWS_MSG_SIG_CERT_REVOKED, PWS_MSG_SIG_CERT_EXPIRED},
    {0x0040, PWS_MSG_SIG_CERT_EXPIRED, 0},
    {0x1000, PWS_MSG_SIG_INVALID_CRL, 0},
    {0x2000, PWS_MSG_SIG_INVALID_KRL, 0},
    {0x4000, PWS_MSG_SIG_KEY_REVOKED, 0},
    {0x0080, PWS_MSG_SIG_NOT_TRUSTED, 0},
    {0x0200, PWS_MSG_SIG_TAMPERED, 0},
    {0x0100, PWS_MSG_SIG_ALGORITHM_ERROR, 0},
    {0x8000, PWS_MSG_SIG_ALGORITHM_UNAVAILABLE, 0},
};

// Texts a signature engine hands back (cp_malloc), freed with their holder.
struct Owned {
    char *text = nullptr;
    Owned() = default;
    Owned(const Owned &) = delete;
    Owned &operator=(const Owned &) = delete;
    ~Owned() { cp_free(text); }
};

// The engine a signformat text chooses, with the parameters handed to every call.
struct Engine {
    PWSObject *object = nullptr;
    FLMimeParts parts;
    std::string name;
    char **names() { return parts.names; }
    char **values() { return parts.values; }
    int32_t count() const { return parts.count; }
};

const char *value_of(PWSObject *node) { return node ? FNGetValue(node, FN_ENCODING_PLAIN) : nullptr; }

PWSObject *named_child(PWSObject *node, const char *name) {
    for (PWSObject *c = FNGetChildren(node); c; c = FNGetNext(c))
        if (FNGetName(c) && std::strcmp(FNGetName(c), name) == 0) return c;
    return nullptr;
}

const char *option_text(PWSObject *item, const char *name) { return value_of(named_child(item, name)); }

// Whether the last error reported says memory ran out (its message, or the C library's
// error number of a failed write).
bool out_of_memory() {
    int32_t type = TE_ERROR, code = 0;
    uint32_t message = 0;
    TERetrieveError(theGlobalSystem, nullptr, &type, &code, nullptr, &message, nullptr);
    return type == TE_ERROR && (message == PWS_MSG_OUT_OF_MEMORY || code == ENOMEM);
}

std::string signer_of(PWSObject *signature) {
    const char *signer = option_text(signature, "signer");
    return signer ? signer : "";
}

bool is_signature_item(PWSObject *item) {
    const char *type = FNGetType(item);
    return FNGetTypeCode(item) == FL_ITEM_SIGNATURE || (type && std::strcmp(type, "signature") == 0);
}

// Choose the engine text names (NULL: no parameters); none found is not a failure:
// with a report location it is told there (13590 with the engine's name).  0, or -1
// after a report at id.
int16_t choose_engine(PWSObject *anchor, const char *text, Engine &engine, uint32_t reportAt, uint32_t id) {
    if (text && *text && !engine.parts.parse(text)) return PWS_PASSED_UP(id, -1);
    engine.name = kDefaultEngine;
    for (int16_t i = 0; i < engine.parts.count; ++i)
        if (std::strcmp(engine.parts.names[i], "engine") == 0) {
            engine.name = engine.parts.values[i];
            break;
        }
    char *criteria[] = {const_cast<char *>(engine.name.c_str())};
    int16_t quality = PWX_MATCH_NONE;
    PWSObject *found = nullptr;
    if (fl_lookup_interface(anchor, kEngineInterface, criteria, 1, &quality, &found, id) != 0) return -1;
    if (quality == PWX_MATCH_NONE) found = nullptr;
    engine.object = found;
    if (!found && reportAt)
        PWS_REPORTF(TE_ERROR, 0, reportAt, PWS_MSG_SIG_ALGORITHM_UNAVAILABLE, "%s", engine.name.c_str());
    return 0;
}

// Set the option name of item to value (created when missing), through the node
// operations, which refuse what a signature locks: false after a report at id.
bool set_option(PWSObject *item, const char *name, const char *value, uint32_t id) {
    return PWS_formNodeP_UFLSetLiteralByRef(item, name, 0, value) == 0 || (PWS_PASSED_UP(id, -1), false);
}

// What signing changes on a trigger, put back when signing fails part-way.
class TriggerUndo {
public:
    TriggerUndo(PWSObject *item, const char *name) : item_(item), name_(name) {
        PWSObject *option = named_child(item, name);
        existed_ = option != nullptr;
        if (const char *v = value_of(option)) old_ = v;
    }
    void restore() {
        PWSObject *option = named_child(item_, name_);
        if (!existed_) {
            if (option) PWS_formNodeP_UFLDestroy(option);
        } else if (option) {
            PWS_formNodeP_UFLSetLiteralByRef(item_, name_, 0, old_.c_str());
        }
    }

private:
    PWSObject *item_;
    const char *name_;
    bool existed_;
    std::string old_;
};

bool locks_set(PWSObject *signature) {
    void *value = nullptr;
    return FNGetProperty(signature, 0, kPropLocksSet, &value) == 0 && value;
}

void remember_locks(PWSObject *signature, bool set) {
    if (set)
        FNSetProperty(signature, 0, kPropLocksSet, reinterpret_cast<void *>(uintptr_t{1}));
    else
        FNDestroyProperty(signature, 0, kPropLocksSet);
}

void remember_valid(PWSObject *signature, bool valid) {
    if (valid)
        FNSetProperty(signature, 0, kPropVerifiedValid, reinterpret_cast<void *>(uintptr_t{1}));
    else
        FNDestroyProperty(signature, 0, kPropVerifiedValid);
}

bool known_valid(PWSObject *signature) {
    void *value = nullptr;
    return FNGetProperty(signature, 0, kPropVerifiedValid, &value) == 0 && value;
}

// Keep the trigger's signer option current with text, past the locks (the library's
// own bookkeeping, not a change of what was signed); an equal value is left alone.
bool keep_signer(PWSObject *trigger, const char *text, uint32_t id) {
    PWSObject *option = PWS_formNodeP_UFLDereference(trigger, "signer", 0, kScopeOption);
    const char *now = value_of(option);
    if (now && std::strcmp(now, text) == 0) return true;
    if (!option) option = PWS_formNodeP_UFLDereference(trigger, "signer", 0, kScopeOption | kModeCreate);
    char *copy = option ? cp_strdup(text) : nullptr;
    if (!copy) return PWS_PASSED_UP(id, -1), false;
    return fl_set_own_literal(option, copy) == 0 || (PWS_PASSED_UP(id, -1), false);
}

void collect_subtree(PWSObject *node, std::vector<PWSObject *> &out) {
    for (PWSObject *n = node; n; n = fl_next_within(n, node)) out.push_back(n);
}

// Every node the signature covers, each once per lock: true, or false after a report.
bool covered_nodes(PWSObject *form, PWSObject *signature, std::vector<PWSObject *> &out, uint32_t id) {
    // Every element a signature covers is locked: packed ones are made first, so that a
    // want of memory fails the locking instead of leaving them out.
    if (!fl_unpack_within(form)) return PWS_PASSED_UP(id, -1), false;
    FLFilter filter;
    if (UFLGetFilterOptions(form, FL_FILTER_SIGN, nullptr, nullptr, 0, signature, &filter) != 0)
        return PWS_PASSED_UP(id, -1), false;
    auto permitted = [&](PWSObject *node, bool *ok) {
        const int16_t s = fl_filter_permits_node(FL_FILTER_SIGN, signature, &filter, node);
        if (s == FL_UNDECIDED) *ok = false;
        return s == FL_PASS;
    };
    // From 3.2.0 on, the options the library maintains itself (navigation and state)
    // are never written into the signed text, so no signature locks them either: the
    // library must stay free to keep them up to date around signed items.
    const bool maintainedUnsigned = PWS_formNodeP_UFLGetFormVersion(form) >= kFirstMaintainedVersion;
    auto lockable = [&](PWSObject *option) {
        return !(maintainedUnsigned && PWS_formNodeP_UFLIsControlled(option) == 0);
    };
    bool ok = true;
    for (PWSObject *page = FNGetChildren(form); page && ok; page = FNGetNext(page)) {
        for (PWSObject *item = FNGetChildren(page); item && ok; item = FNGetNext(item)) {
            if (item == signature) continue;
            if (permitted(item, &ok)) out.push_back(item);
            for (PWSObject *option = FNGetChildren(item); option && ok; option = FNGetNext(option))
                if (lockable(option) && permitted(option, &ok)) collect_subtree(option, out);
        }
    }
    if (!ok) return PWS_REPORT(TE_ERROR, 0, id, PWS_MSG_CALL_FAILED), false;
    for (PWSObject *option = FNGetChildren(signature); option; option = FNGetNext(option))
        if (FNGetTypeCode(option) != FL_OPTION_MIMEDATA && lockable(option)) collect_subtree(option, out);
    return true;
}

// Raise (delta 1) or lower (-1) the locks of a signature; nothing changes on a failure.
int16_t change_locks(PWSObject *form, PWSObject *signature, int16_t delta, uint32_t id) PWS_ENTRY_TRY {
    if (!form || !signature) return PWS_BAD_ARGS(id);
    if (locks_set(signature) == (delta > 0)) return 0;  // already as asked
    std::vector<PWSObject *> nodes;
    if (!covered_nodes(FNGetTopFormNode(form), signature, nodes, id)) return -1;
    // A lock count needs the node's extra record: every one is made before any count moves.
    if (delta > 0)
        for (PWSObject *n : nodes)
            if (!fl_extra(fl_node(n))) return PWS_NO_MEMORY(id);
    for (PWSObject *n : nodes) FNChangeSigLock(n, delta);
    remember_locks(signature, delta > 0);
    return 0;
}
PWS_ENTRY_CATCH(id)

// The item the signature item's signature option names (its trigger), or NULL.
PWSObject *trigger_of(PWSObject *signature) {
    const char *reference = option_text(signature, "signature");
    if (!reference || !*reference) return nullptr;
    return PWS_formNodeP_UFLDereference(FNGetTopFormNode(signature), reference, 0, kScopeItem);
}

// Whether any signature engine is registered: 0 with *any, or -1 after a report at id.
int16_t any_engine(PWSObject *anchor, bool *any, uint32_t id) {
    int16_t quality = PWX_MATCH_NONE;
    PWSObject *found = nullptr;
    if (fl_lookup_interface(anchor, kEngineInterface, nullptr, 0, &quality, &found, id) != 0) return -1;
    *any = quality != PWX_MATCH_NONE;
    return 0;
}

int16_t result_of(uint32_t mask) { return mask == 0 ? 0 : mask == kUnavailable ? 2 : 1; }

uint32_t first_message(uint32_t mask) {
    for (const StatusRow &row : kStatusRows)
        if (mask & row.bit) return row.first;
    return 0;
}

// The picture of a signature in the data item its signatureimage option names.
int16_t update_image(PWSObject *signature, int16_t *status) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_UFLUpdateSignatureImage;
    *status = 0;
    const char *name = nullptr;
    for (PWSObject *o = FNGetChildren(signature); o; o = FNGetNext(o))
        if (FNGetTypeCode(o) == FL_OPTION_SIGNATUREIMAGE) name = value_of(o);
    if (!name || !*name) return 0;
    PWSObject *data = PWS_formNodeP_UFLDereference(signature, name, 0, kScopeItem);
    if (!data || FNGetTypeCode(data) != FL_ITEM_DATA) {
        *status = -1;
        return 0;
    }
    *status = -10;
    if (FNGetSigLockCount(named_child(data, "mimetype")) > 0 || FNGetSigLockCount(named_child(data, "mimedata")) > 0)
        return 0;
    int32_t length = 0;
    const char *bytes = FNGetBinValue(named_child(signature, "mimedata"), FN_ENCODING_PLAIN, &length);
    if (!bytes || length <= 0) {
        *status = 0;
        return 0;
    }
    *status = -1;
    Engine engine;
    if (choose_engine(signature, option_text(signature, "signformat"), engine, 0, id) != 0) return -1;
    if (!engine.object) return 0;
    int16_t width = 0, height = 0;
    if (PWSObject *trigger = trigger_of(signature)) {
        for (PWSObject *o = FNGetChildren(trigger); o; o = FNGetNext(o)) {
            if (FNGetTypeCode(o) != FL_OPTION_ITEMLOCATION) continue;
            for (PWSObject *e = FNGetChildren(o); e; e = FNGetNext(e)) {
                PWSObject *first = FNGetChildren(e);
                const char *kind = value_of(first);
                if (!kind || std::strcmp(kind, "extent") != 0) continue;
                const char *w = value_of(FNGetNext(first));
                const char *h = value_of(FNGetNext(FNGetNext(first)));
                const long wv = w ? std::strtol(w, nullptr, 10) : 0, hv = h ? std::strtol(h, nullptr, 10) : 0;
                if (wv >= 6 && wv <= 32772 && hv >= 6 && hv <= 32772) {
                    width = static_cast<int16_t>(wv - 5);
                    height = static_cast<int16_t>(hv - 5);
                }
            }
        }
    }
    void *image = nullptr;
    int32_t imageLength = 0;
    int16_t s = DSGetSignatureImage(engine.object, signature, bytes, length, width, height, engine.names(),
                                    engine.count(), engine.values(), engine.count(), &image, &imageLength);
    if (s != 0) return PWS_PASSED_UP(id, s);
    if (!image || imageLength <= 0) {
        cp_free(image);
        *status = 0;
        return 0;
    }
    if (!set_option(data, "mimetype", "image/bmp", id) ||
        PWS_formNodeP_UFLSetBinMemLiteralByRef(data, "mimedata", 0, image, imageLength) != 0) {
        cp_free(image);
        return PWS_PASSED_UP(id, -1);
    }
    *status = 0;
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_UFLUpdateSignatureImage)

// The signature item a trigger makes: 0 with *made, or -1 after a report (the item,
// when it was made, destroyed).  *stop is set when the engine declines quietly.
int16_t make_signature_item(PWSObject *form, PWSObject *trigger, Engine &engine, const char *engineSigner,
                            const char *formSigner, PWSObject **made, bool *stop) {
    const uint32_t id = PWS_FN_UFLCreateSignature;
    *made = nullptr;
    *stop = false;
    if (FNGetSigLockCount(named_child(trigger, "signer")) > 0) return PWS_FAIL(id, PWS_MSG_SIG_TRIGGER_SIGNED);
    const char *type = option_text(trigger, "type");
    if (!type || std::strcmp(type, "signature") != 0) return PWS_FAIL(id, PWS_MSG_SIG_TRIGGER_NOT_SIGNATURE);
    const char *edit = option_text(trigger, "editstate");
    if (edit && std::strcmp(edit, "readonly") == 0) return PWS_FAIL(id, PWS_MSG_SIG_TRIGGER_READONLY);
    const char *name = option_text(trigger, "signature");
    if (!name || !*name) return PWS_FAIL(id, PWS_MSG_SIG_TRIGGER_NO_NAME);
    if (named_child(FNGetParentForm(trigger), name)) return PWS_FAIL(id, PWS_MSG_SIG_ITEM_EXISTS);

    PWSObject *item =
        PWS_XFDL_UFLCreate(fl_xfdl_object(), trigger, UFL_CREATE_AFTER, "signature", nullptr, nullptr, name);
    if (!item) return PWS_PASSED_UP(id, -1);
    auto fail = [&](int16_t status) {
        PWS_formNodeP_UFLDestroy(item);
        return status;
    };
    Owned format, engineText, fullName, reference;
    const char *given = option_text(trigger, "signformat");
    if (given && *given) {
        format.text = cp_strdup(given);
    } else if (PWS_formNodeP_UFLGetReadMIMEType(form, &format.text) != 0) {
        return fail(PWS_PASSED_UP(id, -1));
    }
    if (!format.text) return fail(PWS_NO_MEMORY(id));
    int16_t s = DSGetSigningEngine(engine.object, engineSigner, &engineText.text);
    if (s != 0) return fail(PWS_PASSED_UP(id, s));
    if (!engineText.text) return fail(PWS_FAIL(id, PWS_MSG_SIG_NO_SIGNING_ENGINE));
    // The engine's own record replaces any the format text carried, where it stood.
    if (TUMIMEUpdateKeyValue(&format.text, "signengine", engineText.text) != 0 ||
        PWS_formNodeP_UFLGetReference(trigger, &reference.text) != 0)
        return fail(PWS_PASSED_UP(id, -1));
    if (!set_option(item, "signformat", format.text, id) || !set_option(item, "signer", formSigner, id) ||
        !set_option(item, "signature", reference.text, id))
        return fail(-1);
    for (uint16_t code : kCopiedOptions) {
        for (PWSObject *o = FNGetChildren(trigger); o; o = FNGetNext(o)) {
            if (FNGetTypeCode(o) != code) continue;
            if (!PWS_formNodeP_UFLDuplicate(o, item, UFL_CREATE_LAST_CHILD, nullptr))
                return fail(PWS_PASSED_UP(id, -1));
            break;
        }
    }
    s = DSGetSignerFullName(engine.object, trigger, engineSigner, engine.names(), engine.count(), engine.values(),
                            engine.count(), &fullName.text);
    if (s != 0) return fail(PWS_PASSED_UP(id, s));
    if (!fullName.text) {
        *stop = true;
        return fail(0);
    }
    if (!set_option(item, "fullname", fullName.text, id)) return fail(-1);
    *made = item;
    return 0;
}

int16_t create_signature(PWSObject *form, PWSObject *trigger, const char *signer) {
    const uint32_t id = PWS_FN_UFLCreateSignature;
    if (!form || !trigger || !signer) return PWS_BAD_ARGS(id);
    form = FNGetTopFormNode(form);
    Engine engine;
    if (choose_engine(form, option_text(trigger, "signformat"), engine, id, id) != 0) return -1;
    if (!engine.object) return 0;  // 13590 told

    int16_t status = -1;
    Owned replacement;
    int16_t s = DSUpdateSigner(engine.object, trigger, signer, engine.names(), engine.count(), engine.values(),
                               engine.count(), &status, &replacement.text);
    if (s != 0) return PWS_PASSED_UP(id, s);
    if (status == kStopQuietly) return 0;
    const char *engineSigner = signer, *formSigner = signer;
    if (replacement.text) {
        formSigner = replacement.text;
        if (status == 0) engineSigner = replacement.text;
    }
    int16_t answer = -1;
    s = DSSignerExists(engine.object, trigger, engineSigner, engine.names(), engine.count(), engine.values(),
                       engine.count(), &answer);
    if (s != 0) return PWS_PASSED_UP(id, s);
    if (answer == kStopQuietly) return 0;
    if (answer != 0) return PWS_FAIL_TEXT(id, PWS_MSG_SIG_NO_PRIVATE_KEY, engineSigner);
    if (FNGetSigLockCount(trigger) > 0) return PWS_FAIL(id, PWS_MSG_SIG_TRIGGER_SIGNED);

    // What a failure part-way puts back: the trigger's signer and signature options,
    // and the signature item when this call made it.
    TriggerUndo signerUndo(trigger, "signer"), nameUndo(trigger, "signature");
    PWSObject *signature = nullptr, *made = nullptr;
    if (is_signature_item(trigger)) {
        Owned reference;
        if (PWS_formNodeP_UFLGetReference(trigger, &reference.text) != 0) return PWS_PASSED_UP(id, -1);
        if (!set_option(trigger, "signature", reference.text, id)) return -1;
        signature = trigger;
    } else {
        bool stop = false;
        if (make_signature_item(form, trigger, engine, engineSigner, formSigner, &made, &stop) != 0) return -1;
        if (stop) return 0;
        signature = made;
        if (!set_option(trigger, "signer", formSigner, id)) {
            PWS_formNodeP_UFLDestroy(made);
            return -1;
        }
    }
    // A trigger that is its own signature item keeps its signature bytes in an option
    // of its own: put back as it was too.
    PWSObject *bytesOption = made ? nullptr : named_child(signature, "mimedata");
    const bool hadBytes = made == nullptr && bytesOption != nullptr;
    std::string oldBytes;
    if (hadBytes) {
        int32_t size = 0;
        if (const char *b = FNGetBinValue(bytesOption, FN_ENCODING_PLAIN, &size)) oldBytes.assign(b, size);
    }
    auto undo = [&](bool locked) {
        if (locked) UFLClearSigLocks(form, signature);
        remember_valid(signature, false);
        if (made) {
            PWS_formNodeP_UFLDestroy(made);
        } else if (PWSObject *now = named_child(signature, "mimedata")) {
            if (!hadBytes) {
                PWS_formNodeP_UFLDestroy(now);
            } else {
                void *back = cp_malloc(oldBytes.size() + 1);
                if (back) std::memcpy(back, oldBytes.data(), oldBytes.size());
                if (back && PWS_formNodeP_UFLSetBinMemLiteralByRef(signature, "mimedata", 0, back,
                                                                   static_cast<int32_t>(oldBytes.size())) != 0)
                    cp_free(back);
            }
        }
        signerUndo.restore();
        nameUndo.restore();
    };
    if (UFLSetSigLocks(form, signature) != 0) {
        undo(false);
        return PWS_PASSED_UP(id, -1);
    }
    Owned text;
    if (fl_signed_text(form, signature, &text.text, id) != 0) {
        undo(true);
        return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_SIG_CREATE_FAILED);
    }
    void *bytes = nullptr;
    int32_t length = 0;
    s = DSSignMessage(engine.object, trigger, text.text, -1, engineSigner, engine.names(), engine.count(),
                      engine.values(), engine.count(), &bytes, &length);
    if (s != 0) {
        cp_free(bytes);
        undo(true);
        return PWS_REPORT(TE_ERRORINFO, s, id, PWS_MSG_SIG_CREATE_FAILED);
    }
    if (!bytes || length <= 0) {
        cp_free(bytes);
        undo(true);
        return 0;
    }
    if (PWS_formNodeP_UFLSetBinMemLiteralByRef(signature, "mimedata", 0, bytes, length) != 0) {
        cp_free(bytes);
        undo(true);
        return PWS_REPORT(TE_ERRORINFO, 0, id, PWS_MSG_SIG_CREATE_FAILED);
    }
    int16_t imageStatus = 0;
    if (update_image(signature, &imageStatus) != 0) {
        // Every failure after the signature was stored takes it away again.
        undo(true);
        return PWS_PASSED_UP(id, -1);
    }
    remember_valid(signature, true);
    return 0;
}

int16_t verify_one(PWSObject *form, PWSObject *signature, char **signerText, int16_t quiet, int16_t noLock,
                   int32_t *result, int16_t *message, uint32_t id) PWS_ENTRY_TRY {
    if (message) *message = 0;
    if (signerText) *signerText = nullptr;
    if (!form || !signature || !message || (quiet != 0 && quiet != -1) || (noLock != 0 && noLock != -1))
        return PWS_BAD_ARGS(id);
    form = FNGetTopFormNode(form);
    int32_t ignored = 0;
    if (!result) result = &ignored;
    *result = 1;
    *message = static_cast<int16_t>(PWS_MSG_CALL_FAILED);
    int32_t length = 0;
    const char *bytes = FNGetBinValue(named_child(signature, "mimedata"), FN_ENCODING_PLAIN, &length);
    if (!bytes || length <= 0) {
        *message = static_cast<int16_t>(PWS_MSG_SIG_NO_SIGNATURE);
        return 0;
    }
    Owned text;
    if (fl_signed_text(form, signature, &text.text, id) != 0) {
        // A want of memory decides nothing about the signature: the check fails.
        if (out_of_memory()) return -1;
        // The text the signature covers cannot be written again, so the signature cannot
        // stand for what the form holds: it fails (the records say why), and the form
        // is read or checked as one with a failed signature, never lost for it.
        if (quiet == 0) PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_SIG_HASH_MISMATCH, "%s", signer_of(signature).c_str());
        *message = static_cast<int16_t>(PWS_MSG_SIG_HASH_MISMATCH);
        remember_valid(signature, false);
        PWSObject *trigger = trigger_of(signature);
        if (trigger && !keep_signer(trigger, "INVALID", id)) return -1;
        return UFLClearSigLocks(form, signature) == 0 ? 0 : PWS_PASSED_UP(id, -1);
    }
    // The bytes may move when the text is written (a value read back from its file).
    bytes = FNGetBinValue(named_child(signature, "mimedata"), FN_ENCODING_PLAIN, &length);
    const std::string signer = signer_of(signature);
    Engine engine;
    if (choose_engine(form, option_text(signature, "signformat"), engine, 0, id) != 0) return -1;
    uint32_t mask = kUnavailable;
    if (engine.object) {
        int16_t s = DSVerifySignature(engine.object, signature, text.text, -1, signer.c_str(), bytes, length,
                                      engine.names(), engine.count(), engine.values(), engine.count(), signerText,
                                      &mask);
        if (s != 0) return PWS_PASSED_UP(id, s);
    } else {
        // Never quiet: a form whose signatures nobody can check must say why.
        PWS_REPORTF(TE_ERROR, 0, id, PWS_MSG_SIG_ALGORITHM_UNAVAILABLE, "%s", engine.name.c_str());
    }
    *result = result_of(mask);
    *message = static_cast<int16_t>(first_message(mask));
    if (quiet == 0 && mask != kUnavailable) {
        for (const StatusRow &row : kStatusRows) {
            if (!(mask & row.bit)) continue;
            PWS_REPORTF(TE_ERROR, 0, id, row.first, "%s", signer.c_str());
            if (row.second) PWS_REPORTF(TE_ERROR, 0, id, row.second, "%s", signer.c_str());
        }
    }
    remember_valid(signature, *result == 0);
    // The signer is written only from a verification that decided: an unverifiable
    // signature leaves the form's text as it was (its status and record say why).
    if (PWSObject *trigger = *result == 2 ? nullptr : trigger_of(signature)) {
        if (!keep_signer(trigger, *result == 1 ? "INVALID" : signer.c_str(), id)) return -1;
    }
    if (*result == 1) return UFLClearSigLocks(form, signature) == 0 ? 0 : PWS_PASSED_UP(id, -1);
    if (noLock == -1) return 0;
    return UFLSetSigLocks(form, signature) == 0 ? 0 : PWS_PASSED_UP(id, -1);
}
PWS_ENTRY_CATCH(id)

int16_t delete_signature(PWSObject *form, PWSObject *signature) {
    const uint32_t id = PWS_FN_UFLDeleteSignature;
    if (!form || !signature) return PWS_BAD_ARGS(id);
    form = FNGetTopFormNode(form);
    if (FNGetSigLockCount(signature) > 0) return PWS_FAIL(id, PWS_MSG_SIG_ITEM_SIGNED);
    const bool mine = locks_set(signature);
    for (PWSObject *o = FNGetChildren(signature); o; o = FNGetNext(o)) {
        const bool data = FNGetTypeCode(o) == FL_OPTION_MIMEDATA;
        if (FNGetSigLockCount(o) > ((mine && !data) ? 1 : 0)) {
            PWS_FAIL(id, PWS_MSG_SIG_OPTION_LOCKED);
            return PWS_FAIL(id, PWS_MSG_SIG_ITEM_SIGNED);
        }
    }
    PWSObject *trigger = trigger_of(signature);
    if (trigger == signature) trigger = nullptr;
    if (PWSObject *signerOption = trigger ? named_child(trigger, "signer") : nullptr) {
        const int16_t permits = UFLFilterPermitsNode(FL_FILTER_SIGN, signature, signerOption);
        if (permits == FL_UNDECIDED) return PWS_PASSED_UP(id, -1);
        if (FNGetSigLockCount(signerOption) > ((mine && permits == FL_PASS) ? 1 : 0)) {
            PWS_FAIL(id, PWS_MSG_SIG_TRIGGER_SIGNED);
            return PWS_FAIL(id, PWS_MSG_SIG_SIGNER_LOCKED);
        }
    }
    if (mine && UFLClearSigLocks(form, signature) != 0) return PWS_PASSED_UP(id, -1);
    if (PWS_formNodeP_UFLDestroy(signature) != 0) return PWS_PASSED_UP(id, -1);
    if (trigger && !set_option(trigger, "signer", "", id)) return -1;
    return 0;
}

}  // namespace

int16_t fl_signed_text(PWSObject *form, PWSObject *signature, char **text, uint32_t id) {
    int16_t s = PWS_formNodeP_UFLWriteFormToString(form, text, signature, FL_FILTER_SIGN);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

int16_t UFLSetSigLocks(PWSObject *form, PWSObject *signature) {
    return change_locks(form, signature, 1, PWS_FN_UFLSetSigLocks);
}

int16_t UFLClearSigLocks(PWSObject *form, PWSObject *signature) {
    return change_locks(form, signature, -1, PWS_FN_UFLClearSigLocks);
}

int16_t fl_verify_all_signatures(PWSObject *form, int16_t quiet, int16_t noLock, int16_t *result, uint32_t id) {
    if (result) *result = 0;
    if (!form || !result || (quiet != 0 && quiet != -1) || (noLock != 0 && noLock != -1)) return PWS_BAD_ARGS(id);
    form = FNGetTopFormNode(form);
    bool invalid = false, unverifiable = false;
    std::vector<PWSObject *> signatures;
    try {
        for (PWSObject *page = FNGetChildren(form); page; page = FNGetNext(page))
            for (PWSObject *item = FNGetChildren(page); item; item = FNGetNext(item))
                if (is_signature_item(item)) signatures.push_back(item);
    } catch (const std::bad_alloc &) {
        return PWS_NO_MEMORY(id);
    }
    for (PWSObject *signature : signatures) {
        int32_t one = 0;
        int16_t message = 0;
        if (verify_one(form, signature, nullptr, quiet, noLock, &one, &message, PWS_FN_UFLVerifySignatureAndLock) != 0)
            return PWS_PASSED_UP(id, -1);
        invalid |= one == 1;
        unverifiable |= one == 2;
    }
    for (PWSObject *signature : signatures) {
        int16_t status = 0;
        if (update_image(signature, &status) != 0) return PWS_PASSED_UP(id, -1);
    }
    *result = invalid ? -1 : unverifiable ? -2 : 0;
    return 0;
}

/* ---- com.zyr.xfdl.formNodeP ---- */

int16_t PWS_formNodeP_UFLCreateSignature(PWSObject *form, PWSObject *trigger, const char *signer) PWS_ENTRY_TRY {
    return create_signature(form, trigger, signer);
}
PWS_ENTRY_CATCH(PWS_FN_UFLCreateSignature)

int16_t PWS_formNodeP_UFLDeleteSignature(PWSObject *form, PWSObject *signature) PWS_ENTRY_TRY {
    return delete_signature(form, signature);
}
PWS_ENTRY_CATCH(PWS_FN_UFLDeleteSignature)

int16_t PWS_formNodeP_UFLVerifySignatureAndLock(PWSObject *form, PWSObject *signature, char **signer, int16_t quiet,
                                                int16_t noLock, int32_t *result, int16_t *message) {
    return verify_one(form, signature, signer, quiet, noLock, result, message, PWS_FN_UFLVerifySignatureAndLock);
}

int16_t PWS_formNodeP_UFLVerifySignature(PWSObject *form, PWSObject *signature, char **signer, int16_t quiet,
                                         int16_t *message) {
    int32_t result = 0;
    int16_t s = verify_one(form, signature, signer, quiet, -1, &result, message, PWS_FN_UFLVerifySignature);
    if (s != 0 || *message != 0) return s;
    int16_t status = 0;
    return update_image(signature, &status) == 0 ? 0 : PWS_PASSED_UP(PWS_FN_UFLVerifySignature, -1);
}

int16_t PWS_formNodeP_UFLVerifyAllSignaturesAndLock(PWSObject *form, int16_t quiet, int16_t noLock,
                                                    int16_t *formResult) {
    return fl_verify_all_signatures(form, quiet, noLock, formResult, PWS_FN_UFLVerifyAllSignaturesAndLock);
}

int16_t PWS_formNodeP_UFLVerifyAllSignatures(PWSObject *form, int16_t quiet, int16_t *formResult) {
    return fl_verify_all_signatures(form, quiet, -1, formResult, PWS_FN_UFLVerifyAllSignatures);
}

int16_t PWS_formNodeP_UFLGetSigLockCount(PWSObject *node) { return FNGetSigLockCount(node); }

int16_t PWS_formNodeP_UFLGetSignatureVerificationStatus(PWSObject *form, int16_t *status) {
    const uint32_t id = PWS_FN_UFLGetSignatureVerificationStatus;
    if (status) *status = -1;
    if (!form || !status) return PWS_BAD_ARGS(id);
    // Whether or not any engine is registered, a signature nobody checked is never
    // valid: the form's result stands, and a form that says valid while one of its
    // signatures has no successful check behind it is unverifiable.
    FormLibData *data = FNGetGlobal(form);
    if (!data) return PWS_PASSED_UP(id, -1);
    *status = data->verifyResult;
    if (*status != 0) return 0;
    for (PWSObject *page = FNGetChildren(FNGetTopFormNode(form)); page; page = FNGetNext(page))
        for (PWSObject *item = FNGetChildren(page); item; item = FNGetNext(item))
            if (is_signature_item(item) && named_child(item, "mimedata") && !known_valid(item)) {
                *status = -2;
                return 0;
            }
    return 0;
}

int16_t PWS_formNodeP_UFLGetIdentityList(PWSObject *node, const char *text, char ***identities, int32_t *count) {
    const uint32_t id = PWS_FN_UFLGetIdentityList;
    if (identities) *identities = nullptr;
    if (count) *count = 0;
    if (!node || !identities || !count) return PWS_BAD_ARGS(id);
    Engine engine;
    if (choose_engine(node, option_text(node, "signformat"), engine, id, id) != 0) return -1;
    if (!engine.object) return -1;
    int16_t s = DSGetIdentityList(engine.object, node, text, engine.names(), engine.count(), engine.values(),
                                  engine.count(), identities, count);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

int16_t PWS_formNodeP_UFLDoesSignerExist(PWSObject *node, const char *signer, int16_t *exists) {
    const uint32_t id = PWS_FN_UFLDoesSignerExist;
    if (exists) *exists = -1;
    if (!node || !signer || !exists) return PWS_BAD_ARGS(id);
    Engine engine;
    if (choose_engine(node, option_text(node, "signformat"), engine, id, id) != 0) return -1;
    if (!engine.object) return -1;
    int16_t s = DSSignerExists(engine.object, node, signer, engine.names(), engine.count(), engine.values(),
                               engine.count(), exists);
    if (s != 0) return PWS_PASSED_UP(id, s);
    if (*exists == kStopQuietly) *exists = -1;
    return 0;
}

int16_t PWS_formNodeP_UFLGetSignatureDemographics(PWSObject *form, PWSObject *signature, int16_t quiet,
                                                  int16_t *message, char **text) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_UFLGetSignatureDemographics;
    if (text) *text = nullptr;
    if (message) *message = -1;
    if (!form || !signature || !text) return PWS_BAD_ARGS(id);
    const std::string signer = option_text(signature, "signer") ? option_text(signature, "signer") : "";
    Owned verified, details;
    int32_t result = 1;
    int16_t found = 0;
    if (verify_one(form, signature, &verified.text, quiet, -1, &result, &found, id) != 0) return PWS_PASSED_UP(id, -1);
    Engine engine;
    if (choose_engine(form, option_text(signature, "signformat"), engine, 0, id) != 0) return -1;
    if (engine.object) {
        int16_t s = DSGetSignatureDemographics(engine.object, signature, verified.text, engine.names(), engine.count(),
                                               engine.values(), engine.count(), &details.text);
        if (s != 0) return PWS_PASSED_UP(id, s);
    }
    const char *word = result == 0 ? "VALID" : result == 2 ? "UNVERIFIABLE" : "INVALID";
    const std::string description = std::string("*** Signature is ") + word + " ***\r\n\r\nSigner:   " + signer +
                                    "\r\n\r\n" + (details.text ? details.text : "");
    *text = cp_strdup(description.c_str());
    if (!*text) return PWS_NO_MEMORY(id);
    if (message) *message = found;
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_UFLGetSignatureDemographics)

/* ---- com.zyr.xfdl.XFDL ---- */

int16_t PWS_XFDL_UFLIsDigitalSignaturesAvailable(PWSObject *xfdl, int16_t *available) {
    const uint32_t id = PWS_FN_UFLIsDigitalSignaturesAvailable;
    if (available) *available = -1;
    if (!xfdl || !available) return PWS_BAD_ARGS(id);
    bool any = false;
    if (any_engine(xfdl, &any, id) != 0) return -1;
    *available = any ? 0 : -1;
    return 0;
}

int16_t PWS_XFDL_UFLDigitalSignatureEngineAvailable(PWSObject *xfdl, const char *signFormat, char **name,
                                                    int16_t *available) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_UFLDigitalSignatureEngineAvailable;
    if (available) *available = -1;
    if (name) *name = nullptr;
    if (!xfdl || !available) return PWS_BAD_ARGS(id);
    Engine engine;
    if (choose_engine(xfdl, signFormat, engine, 0, id) != 0) return -1;
    if (!engine.object) return 0;
    if (name && !(*name = cp_strdup(engine.name.c_str()))) return PWS_NO_MEMORY(id);
    *available = 0;
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_UFLDigitalSignatureEngineAvailable)

int16_t PWS_XFDL_UFLSignerExists(PWSObject *xfdl, const char *provider, const char *signer,
                                 int16_t *exists) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_UFLSignerExists;
    if (exists) *exists = -1;
    if (!xfdl || !provider || !signer || !exists) return PWS_BAD_ARGS(id);
    std::string csp = provider;
    const char *marker = std::strstr(provider, " (csptype=");
    if (marker) {
        const std::string name(provider, static_cast<size_t>(marker - provider));
        const char *start = marker + 2;
        const char *end = std::strchr(start, ')');
        csp = std::string(start, end ? static_cast<size_t>(end - start) : std::strlen(start)) + "\n" + name;
    }
    Engine engine;
    if (choose_engine(xfdl, "xxx/xxx; engine=\"CryptoAPI\"; csp=\"x\"", engine, 0, id) != 0) return -1;
    if (!engine.object) return 0;
    for (int16_t i = 0; i < engine.parts.count; ++i) {
        if (std::strcmp(engine.parts.names[i], "csp") != 0) continue;
        char *copy = cp_strdup(csp.c_str());
        if (!copy) return PWS_NO_MEMORY(id);
        cp_free(engine.parts.values[i]);
        engine.parts.values[i] = copy;
    }
    int16_t s = DSSignerExists(engine.object, nullptr, signer, engine.names(), engine.count(), engine.values(),
                               engine.count(), exists);
    if (s != 0) return PWS_PASSED_UP(id, s);
    if (*exists == kStopQuietly) *exists = -1;
    return 0;
}
PWS_ENTRY_CATCH(PWS_FN_UFLSignerExists)
