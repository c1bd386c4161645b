/*
 * PWSUserData.cpp - the typed value "com.zyr.PWSUserData": one value of a declared
 * kind (text, 16- or 32-bit number, boolean, interface object, raw pointer) in a
 * record kept in the object's level-1 instance word.
 *
 * A text is always the value's own copy and is freed whenever the value changes
 * or goes.  The free-value flag (0 yes, -1 no, the default) decides only whether
 * an interface object held is deleted with the value.  Truth values follow the
 * system's predicates: 0 is true, -1 is false.
 */
#include <cerrno>
#include <type_traits>

#include "cp_mem.h"
#include "pws_class.h"
#include "pws_interfaces.h"
#include "pws_standard_classes.h"
#include "pwx_events.h"
#include "pws_report.h"
#include "stubs/pws_slots.h"
#include "tess_err.h"

namespace {


// Keeps one tagged word for each object: a kind, and a word wide enough for a number or a pointer.
// The start-up listener allocates that record and hangs it on the object, and the delete listener
// releases the last value and frees it. Typed setters all go through set, which releases the old
// value before storing the new one; typed getters go through get, which refuses a kind other than
// their own. No lock is taken here.
const char kClass[] = PWS_IFACE_PWSUserData;

struct Value {
    int32_t kind;
    // Numbers are widened to the full word and pointers kept as they are; only kind tells them
    // apart, so the two must change together.
    uintptr_t value;
    int16_t freeValue;  // 0: the object deletes an interface value it holds; -1: it does not
};

// Null once the delete listener has cleared the word, so callers test the result before using it.
Value *record(PWSObject *object) { return reinterpret_cast<Value *>(object->instance[1]); }

// Give up the value held: the text always, an interface object when owned.
PWSStatus release(Value *v, uint32_t id) {
    if (v->kind == PWUD_KIND_STRING) {
        cp_free(reinterpret_cast<char *>(v->value));
    } else if (v->kind == PWUD_KIND_INTERFACE && v->freeValue == 0 && v->value) {
        // A failed deletion returns with kind and value untouched: the object is still held and a
        // later call can try again.
        PWSStatus s = PWSObject_DeleteObject(reinterpret_cast<PWSObject *>(v->value));
        if (s != 0) {
            return PWS_PASSED_UP(id, s);
        }
    }
    // The free-value flag is not reset, so a flag of 0 also governs the next interface object
    // stored, even after a clear.
    v->kind = PWUD_KIND_NONE;
    v->value = 0;
    return 0;
}

// On failure nothing new is stored, and the caller still owns what it passed in.
PWSStatus set(PWSObject *object, int32_t kind, uintptr_t value, uint32_t id) {
    if (!object) return PWS_BAD_ARGS(id);
    Value *v = record(object);
    if (!v) return PWS_BAD_ARGS(id);
    PWSStatus s = release(v, id);
    if (s != 0) return s;
    v->kind = kind;
    v->value = value;
    return 0;
}

// Getters first give their empty answer, then require their own kind.
template <class T>
PWSStatus get(PWSObject *object, T *out, T empty, int32_t kind, uint32_t id) {
    if (!object || !out) return PWS_BAD_ARGS(id);
    *out = empty;
    Value *v = record(object);
    // The empty answer is already written, so a caller that ignores the status reads 0, for
    // example, when it asks a text for a long.
    if (!v || v->kind != kind) return PWS_FAIL(id, PWS_MSG_TYPE_NOT_VALID);
    // Pointers and integers need different casts, and the branch not taken would not compile for
    // the other sort.
    if constexpr (std::is_pointer_v<T>)
        *out = reinterpret_cast<T>(v->value);
    else
        *out = static_cast<T>(v->value);
    return 0;
}

// Sign-extends to the word: a short of -2 becomes 0xFFFFFFFFFFFFFFFE on a 64-bit system, while an
// unsigned short of 65534 stays 0xFFFE. The typed getters narrow this away, but PWUDGetRaw shows
// it.
uintptr_t signed_word(intptr_t v) { return static_cast<uintptr_t>(v); }

}  // namespace

PWS_BEGIN_DECLS

PWSStatus PWS_PWSUserData_PWUDGetType(PWSObject *object, int32_t *kind) {
    if (!object || !kind) return PWS_BAD_ARGS(PWS_FN_PWS_PWSUserData_PWUDGetType);
    // An object without a record answers as one without a value, where the typed getters fail.
    Value *v = record(object);
    *kind = v ? v->kind : PWUD_KIND_NONE;
    return 0;
}

PWSStatus PWS_PWSUserData_PWUDGetFreeValueFlag(PWSObject *object, int16_t *flag) {
    if (!object || !flag) return PWS_BAD_ARGS(PWS_FN_PWS_PWSUserData_PWUDGetFreeValueFlag);
    Value *v = record(object);
    *flag = v ? v->freeValue : -1;
    return 0;
}

PWSStatus PWS_PWSUserData_PWUDSetFreeValueFlag(PWSObject *object, int16_t flag) {
    if (!object || (flag != 0 && flag != -1) || !record(object)) return PWS_BAD_ARGS(PWS_FN_PWS_PWSUserData_PWUDSetFreeValueFlag);
    // Takes effect at the next release, so it also decides the fate of an interface object stored
    // earlier.
    record(object)->freeValue = flag;
    return 0;
}

PWSStatus PWS_PWSUserData_PWUDClear(PWSObject *object) {
    if (!object) return PWS_BAD_ARGS(PWS_FN_PWS_PWSUserData_PWUDClear);
    Value *v = record(object);
    // With no record there is nothing to give up, which counts as success.
    return v ? release(v, PWS_FN_PWS_PWSUserData_PWUDClear) : 0;
}

PWSStatus PWS_PWSUserData_PWUDGetString(PWSObject *object, char **text) {
    // Hands out the stored pointer, not a copy: it holds until the next set, clear or deletion,
    // and the caller must not free it. A string set from null gives success with a null text.
    return get<char *>(object, text, nullptr, PWUD_KIND_STRING, PWS_FN_PWS_PWSUserData_PWUDGetString);
}

PWSStatus PWS_PWSUserData_PWUDSetString(PWSObject *object, const char *text) {
    if (!object || !record(object)) return PWS_BAD_ARGS(PWS_FN_PWS_PWSUserData_PWUDSetString);
    char *copy = nullptr;
    // Copied before set releases the old text, so the argument may be the very pointer
    // PWUDGetString returned.
    if (text && !(copy = cp_strdup(text))) {
        // Out of memory: the value is a string with no text.
        PWSStatus s = set(object, PWUD_KIND_STRING, 0, PWS_FN_PWS_PWSUserData_PWUDSetString);
        if (s != 0) return s;
        return PWS_NO_MEMORY(PWS_FN_PWS_PWSUserData_PWUDSetString);
    }
    PWSStatus s =
        set(object, PWUD_KIND_STRING, reinterpret_cast<uintptr_t>(copy), PWS_FN_PWS_PWSUserData_PWUDSetString);
    // The record did not take the copy, so it is still this function's to free.
    if (s != 0) cp_free(copy);
    return s;
}

PWSStatus PWS_PWSUserData_PWUDGetShort(PWSObject *object, int16_t *value) {
    // The empty answer is -1 here, where the other number getters give 0.
    return get<int16_t>(object, value, -1, PWUD_KIND_SHORT, PWS_FN_PWS_PWSUserData_PWUDGetShort);
}

PWSStatus PWS_PWSUserData_PWUDSetShort(PWSObject *object, int16_t value) {
    return set(object, PWUD_KIND_SHORT, signed_word(value), PWS_FN_PWS_PWSUserData_PWUDSetShort);
}

PWSStatus PWS_PWSUserData_PWUD_GetUnsignedShort(PWSObject *object, uint16_t *value) {
    return get<uint16_t>(object, value, 0, PWUD_KIND_UNSIGNED_SHORT, PWS_FN_PWS_PWSUserData_PWUD_GetUnsignedShort);
}

PWSStatus PWS_PWSUserData_PWUD_SetUnsignedShort(PWSObject *object, uint16_t value) {
    return set(object, PWUD_KIND_UNSIGNED_SHORT, value, PWS_FN_PWS_PWSUserData_PWUD_SetUnsignedShort);
}

PWSStatus PWS_PWSUserData_PWUDGetLong(PWSObject *object, int32_t *value) {
    return get<int32_t>(object, value, 0, PWUD_KIND_LONG, PWS_FN_PWS_PWSUserData_PWUDGetLong);
}

PWSStatus PWS_PWSUserData_PWUDSetLong(PWSObject *object, int32_t value) {
    return set(object, PWUD_KIND_LONG, signed_word(value), PWS_FN_PWS_PWSUserData_PWUDSetLong);
}

PWSStatus PWS_PWSUserData_PWUDGetUnsignedLong(PWSObject *object, uint32_t *value) {
    return get<uint32_t>(object, value, 0, PWUD_KIND_UNSIGNED_LONG, PWS_FN_PWS_PWSUserData_PWUDGetUnsignedLong);
}

PWSStatus PWS_PWSUserData_PWUDSetUnsignedLong(PWSObject *object, uint32_t value) {
    return set(object, PWUD_KIND_UNSIGNED_LONG, value, PWS_FN_PWS_PWSUserData_PWUDSetUnsignedLong);
}

PWSStatus PWS_PWSUserData_PWUDGetBoolean(PWSObject *object, int16_t *value) {
    // The empty answer of -1 reads as false.
    return get<int16_t>(object, value, -1, PWUD_KIND_BOOLEAN, PWS_FN_PWS_PWSUserData_PWUDGetBoolean);
}

PWSStatus PWS_PWSUserData_PWUDSetBoolean(PWSObject *object, int16_t value) {
    return set(object, PWUD_KIND_BOOLEAN, signed_word(value), PWS_FN_PWS_PWSUserData_PWUDSetBoolean);
}

PWSStatus PWS_PWSUserData_PWUDGetInterface(PWSObject *object, PWSObject **value) {
    return get<PWSObject *>(object, value, nullptr, PWUD_KIND_INTERFACE, PWS_FN_PWS_PWSUserData_PWUDGetInterface);
}

PWSStatus PWS_PWSUserData_PWUDSetInterface(PWSObject *object, PWSObject *value) {
    return set(object, PWUD_KIND_INTERFACE, reinterpret_cast<uintptr_t>(value),
               PWS_FN_PWS_PWSUserData_PWUDSetInterface);
}

PWSStatus PWS_PWSUserData_PWUDGetRaw(PWSObject *object, uintptr_t *value) {
    if (!object || !value) return PWS_BAD_ARGS(PWS_FN_PWS_PWSUserData_PWUDGetRaw);
    // No kind is checked: the word comes back whatever it holds, be it a number, a text pointer or
    // an object.
    Value *v = record(object);
    *value = v ? v->value : 0;
    return 0;
}

PWSStatus PWS_PWSUserData_PWUDSetRaw(PWSObject *object, uintptr_t value) {
    // A raw value is never freed by release; a list stored this way goes only through
    // PWUDDeleteList.
    return set(object, PWUD_KIND_RAW, value, PWS_FN_PWS_PWSUserData_PWUDSetRaw);
}

PWSStatus PWS_PWSUserData_StartupListener(PWSObject *object) {
    if (!object) return PWS_BAD_ARGS(PWS_FN_PWS_PWSUserData_StartupListener);
    auto *v = static_cast<Value *>(cp_malloc(sizeof(Value)));
    if (!v) {
        return PWS_NO_MEMORY(PWS_FN_PWS_PWSUserData_StartupListener);
    }
    *v = Value{PWUD_KIND_NONE, 0, -1};
    // Set only once the record is filled in, so the other functions never meet a half-made one.
    object->instance[1] = reinterpret_cast<uintptr_t>(v);
    return 0;
}

PWSStatus PWS_PWSUserData_DeleteListener(PWSObject *object) {
    if (!object) return PWS_BAD_ARGS(PWS_FN_PWS_PWSUserData_DeleteListener);
    Value *v = record(object);
    // No record means it was never made or is already gone, so a repeated call succeeds.
    if (!v) return 0;
    PWSStatus s = release(v, PWS_FN_PWS_PWSUserData_DeleteListener);
    // The record stays attached when its value cannot be released, so the deletion can be repeated
    // with nothing lost.
    if (s != 0) return s;
    cp_free(v);
    object->instance[1] = 0;
    return 0;
}

PWSStatus PWUDDeleteList(PWSObject *value) {
    if (!value) return PWS_BAD_ARGS(PWS_FN_PWUDDeleteList);
    Value *v = record(value);
    // The kind shows only that the value is raw; that the pointer really is a TULList is the
    // caller's promise.
    if (!v || v->kind != PWUD_KIND_RAW) return PWS_FAIL(PWS_FN_PWUDDeleteList, PWS_MSG_TYPE_NOT_VALID);
    auto *list = reinterpret_cast<TULList *>(v->value);
    if (!list) return 0;
    PWSStatus s = TULDestroyList(list, 0);
    if (s != 0) {
        return PWS_PASSED_UP(PWS_FN_PWUDDeleteList, s);
    }
    v->value = 0;  // a deletion tried again must not destroy it twice
    return 0;
}

PWS_END_DECLS

namespace {

PWSStatus register_listeners() {
    // The delete listener comes first and a failure stops the chain, so records are not allocated
    // for the class unless the listener that frees them is in place.
    PWSStatus s = PWSObject_RegisterClassDeleteListener(kClass, PWS_VERSION_1_0, PWS_PWSUserData_DeleteListener, 0);
    if (s == 0) s = PWSObject_RegisterClassStartupListener(kClass, PWS_VERSION_1_0, PWS_PWSUserData_StartupListener, 0);
    return s;
}

PWSClassOnce g_once;

}  // namespace

PWSStatus PWS_PWSUserData_RegisterClass(void) {
    return PWSClass_RegisterStandard(
        g_once, kClass, PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_PWSObject, 1,
        {PWS_SLOTS_PWSUserData},
        PWS_FN_PWS_PWSUserData_RegisterClass, register_listeners);
}

// The caller's function id is passed on in place of one of its own. The new value starts empty
// with flag -1, and the caller deletes it.
PWSObject *PWSUserData_New(uint32_t functionId) {
    return PWSClass_CreateStandard(PWS_PWSUserData_RegisterClass, kClass, functionId);
}
