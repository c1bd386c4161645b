/*
 * JavaShapes.cpp - the array and holder shapes of the two frames.
 *
 * Natives: byte[], String[] and short[] arguments become new C copies that the native
 * frees when it returns; out-values go into the caller's holders (a null holder drops
 * its value); what the C function hands over is freed once Java has its copy.
 *
 * Proxy methods: C buffers and lists become new Java arrays; holders are made empty,
 * handed to Java and read back into the caller's out-values.  Every text, buffer or
 * list made for the C caller is new (cp_malloc) and the caller's; when a later step of
 * the same call fails, the call takes it back, so a failure leaves nothing behind.
 */
#include <cstring>

#include "cp_mem.h"
#include "java/java_bridge.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"

namespace {

// Element class for the String arrays that PWSJProxyCall::strings builds. The result can be null,
// so the caller tests it before creating an array.
jclass string_class(JNIEnv *env) { return PWSJ_KeepClass(env, PWSJ_VMKnown().string, "java/lang/String"); }

}  // namespace

/* ---- natives ---- */

void PWSJNative::adopt(void *copy) {
    // A null copy takes no slot. The first four copies go into the fixed array and later ones into
    // the vector, so a fifth adopted copy is the first to need copies_.
    if (!copy) return;
    if (firstCount_ < 4) firstCopies_[firstCount_++] = copy;
    else copies_.push_back(copy);
}

// Takes a copy out of the call's keeping without freeing it; from here on someone else must free
// it. Slots are emptied, not removed, so firstCount_ does not go down and a released slot is not
// used again.
void PWSJNative::release(void *copy) {
    for (void *&held : firstCopies_)
        if (held == copy) held = nullptr;
    for (void *&held : copies_)
        if (held == copy) held = nullptr;
}

// Hands over a list together with its count, since the texts in it have to be freed as well as the
// pointer array. A null list is ignored.
void PWSJNative::adoptList(char **list, int32_t count) {
    if (list) lists_.push_back({list, count});
}

// A null array succeeds with NULL and length 0, while an empty array gives a real buffer holding
// one zero byte, so the C side can tell the two apart. The out-values are filled only after the
// copy is complete.
bool PWSJNative::bytes(jbyteArray in, char **out, int32_t *length) {
    *out = nullptr;
    *length = 0;
    if (!in) return true;
    jsize n = env_->GetArrayLength(in);
    if (env_->ExceptionCheck()) return false;
    // One byte more than the array holds, for the closing zero: a byte[3] takes 4 bytes, copy[3]
    // is 0 and the length reported is still 3. It also keeps the request for an empty array from
    // being of size zero.
    auto *copy = static_cast<char *>(cp_malloc(static_cast<size_t>(n) + 1));
    if (!copy) {
        PWS_NO_MEMORY(id_);
        PWSJThrowException(env_);
        return false;
    }
    // Adopted before the bytes are fetched, so the early return on an exception needs no free of
    // its own.
    adopt(copy);
    if (n > 0) env_->GetByteArrayRegion(in, 0, n, reinterpret_cast<jbyte *>(copy));
    if (env_->ExceptionCheck()) return false;
    copy[n] = 0;
    *out = copy;
    *length = n;
    return true;
}

// Turns a String[] into a NULL-terminated list of C texts. As with bytes, a null array is a
// success with NULL and 0, and a failure part-way leaves both out-values empty.
bool PWSJNative::strings(jobjectArray in, char ***out, int32_t *count) {
    *out = nullptr;
    *count = 0;
    if (!in) return true;
    jsize n = env_->GetArrayLength(in);
    if (env_->ExceptionCheck()) return false;
    auto **list = static_cast<char **>(cp_malloc((static_cast<size_t>(n) + 1) * sizeof(char *)));
    if (!list) {
        PWS_NO_MEMORY(id_);
        PWSJThrowException(env_);
        return false;
    }
    // Zeroing comes before the list is registered and filled: if element 2 of 5 fails, entries 0
    // and 1 are texts to free and the rest are null. It also sets the NULL at index n that ends
    // the list.
    std::memset(list, 0, (static_cast<size_t>(n) + 1) * sizeof(char *));
    lists_.push_back({list, n});
    for (jsize i = 0; i < n; ++i) {
        auto element = static_cast<jstring>(env_->GetObjectArrayElement(in, i));
        if (env_->ExceptionCheck()) return false;
        // A null element is refused by the conversion (107), which raises.
        list[i] = PWSJjstring2charP(env_, element);
        // Dropped on each round, as local references otherwise pile up until the native returns,
        // and a long array could exhaust the VM's table of them.
        if (element) env_->DeleteLocalRef(element);
        if (!list[i]) return false;
    }
    *out = list;
    *count = n;
    return true;
}

bool PWSJNative::shorts(jshortArray in, int16_t **out, int32_t *count) {
    *out = nullptr;
    *count = 0;
    if (!in) return true;
    jsize n = env_->GetArrayLength(in);
    if (env_->ExceptionCheck()) return false;
    // The extra element only keeps the size above zero for an empty array. Unlike in bytes,
    // nothing is written to it, so callers must go by the count.
    auto *copy = static_cast<int16_t *>(cp_malloc((static_cast<size_t>(n) + 1) * sizeof(int16_t)));
    if (!copy) {
        PWS_NO_MEMORY(id_);
        PWSJThrowException(env_);
        return false;
    }
    adopt(copy);
    if (n > 0) env_->GetShortArrayRegion(in, 0, n, copy);
    if (env_->ExceptionCheck()) return false;
    *out = copy;
    *count = n;
    return true;
}

jstring PWSJNative::text(const char *text) { return PWSJcharP2JString(env_, text); }

// Goes through the String holder; storeText does the same for a holder that takes any object. The
// local reference is dropped whether or not the store worked.
bool PWSJNative::storeString(jobject holder, const char *text) {
    jstring s = PWSJcharP2JString(env_, text);
    if (!s) return false;
    bool ok = PWSJStoreIntoJStringHolder(env_, holder, s) == 0;
    env_->DeleteLocalRef(s);
    return ok;
}

bool PWSJNative::storeInt(jobject holder, jint value) { return PWSJStoreIntoJintHolder(env_, holder, value) == 0; }

bool PWSJNative::storeShort(jobject holder, int16_t value) {
    return PWSJStoreIntoJShortHolder(env_, holder, value) == 0;
}

bool PWSJNative::storeDouble(jobject holder, double value) {
    return PWSJStoreIntoJDoubleHolder(env_, holder, value) == 0;
}

// A null object is stored as a null reference and is no error. An object for which no Java peer
// can be had fails before the holder is touched.
bool PWSJNative::storeObject(jobject holder, PWSObject *object) {
    jobject peer = nullptr;
    if (object) {
        peer = PWSJGetSunJavaProxy(env_, object);
        if (!peer) {
            // An exception that is already pending is kept, as it tells more than the general
            // failure would.
            if (!env_->ExceptionCheck()) fail();
            return false;
        }
    }
    return PWSJStoreIntoJObjectHolder(env_, holder, peer) == 0;
}

// C predicates count 0 as yes and anything else as no, the reverse of a Java boolean: 0 becomes
// JNI_TRUE, while -1 and 1 both become JNI_FALSE. PWSJProxyCall::loadFlag is the way back.
bool PWSJNative::storeFlag(jobject holder, int16_t predicate) {
    return PWSJStoreIntoJBooleanHolder(env_, holder, predicate == 0 ? JNI_TRUE : JNI_FALSE) == 0;
}

bool PWSJNative::storeBytes(jobject holder, const void *bytes, int32_t length) {
    jbyteArray array = resultBytes(bytes, length);
    if (!array) return false;
    bool ok = PWSJStoreIntoJByteArrayHolder(env_, holder, array) == 0;
    env_->DeleteLocalRef(array);
    return ok;
}

bool PWSJNative::storeStrings(jobject holder, char **texts, int32_t count) {
    jobjectArray array = resultStrings(texts, count, false);
    if (!array) return false;
    bool ok = PWSJStoreIntoJObjectHolder(env_, holder, array) == 0;
    env_->DeleteLocalRef(array);
    return ok;
}

jbyteArray PWSJNative::resultBytes(const void *bytes, int32_t length) {
    // NULL bytes are accepted with length 0 and give an empty array, not a null one. A negative
    // length, or NULL with a positive length, is refused before JNI sees it.
    if (length < 0 || (length > 0 && !bytes)) {
        fail();
        return nullptr;
    }
    jbyteArray array = env_->NewByteArray(length);
    if (!array || env_->ExceptionCheck()) return nullptr;
    if (length > 0) env_->SetByteArrayRegion(array, 0, length, static_cast<const jbyte *>(bytes));
    if (env_->ExceptionCheck()) return nullptr;
    return array;
}

/* ---- proxy methods ---- */

bool PWSJProxyCall::cStrings(jobjectArray in, char ***out, int32_t *count) {
    *out = nullptr;
    *count = 0;
    if (!in) return true;
    jsize n = env_->GetArrayLength(in);
    // If reading the length raised, n means nothing and no allocation is tried. Both failures then
    // share the null-list path below.
    auto **list = env_->ExceptionCheck()
                      ? nullptr
                      : static_cast<char **>(cp_malloc((static_cast<size_t>(n) + 1) * sizeof(char *)));
    if (!list) {
        PWSJLogException(env_, nullptr);
        return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
    }
    std::memset(list, 0, (static_cast<size_t>(n) + 1) * sizeof(char *));
    *out = list;
    *count = n;
    // Registered once the list is zeroed and both out-values are set, but before any text is made.
    // A failure at any later element can then take back the list with the texts converted so far.
    madeList(out, count);
    for (jsize i = 0; i < n; ++i) {
        auto element = static_cast<jstring>(env_->GetObjectArrayElement(in, i));
        // A null element fails the whole list, since a NULL among the texts would look like its
        // end.
        if (!element || env_->ExceptionCheck()) {
            PWSJLogException(env_, nullptr);
            return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
        }
        list[i] = PWSJjstring2charP(env_, element);
        env_->DeleteLocalRef(element);
        if (!list[i]) {
            // The caller is C code, so the failure travels as a report and a false answer, and no
            // Java exception may stay pending for the next JNI call to meet.
            env_->ExceptionClear();
            return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
        }
    }
    return true;
}

// Builds a new array of C proxies from a Java object array. Unlike cStrings, it sets the count
// only when every element has been converted, so a failed call leaves 0 there.
bool PWSJProxyCall::cObjects(jobjectArray in, PWSObject ***out, int32_t *count) {
    *out = nullptr;
    *count = 0;
    if (!in) return true;
    jsize n = env_->GetArrayLength(in);
    auto **list = env_->ExceptionCheck()
                      ? nullptr
                      : static_cast<PWSObject **>(cp_malloc((static_cast<size_t>(n) + 1) * sizeof(PWSObject *)));
    if (!list) {
        PWSJLogException(env_, nullptr);
        return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
    }
    std::memset(list, 0, (static_cast<size_t>(n) + 1) * sizeof(PWSObject *));
    *out = list;
    // Only the pointer array is registered to be taken back here, not the objects its entries
    // point to.
    made(reinterpret_cast<void **>(out));
    for (jsize i = 0; i < n; ++i) {
        jobject element = env_->GetObjectArrayElement(in, i);
        if (!element || env_->ExceptionCheck()) {
            PWSJLogException(env_, nullptr);
            return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
        }
        list[i] = PWSJGetCProxy(env_, element);
        env_->DeleteLocalRef(element);
        if (!list[i]) {
            env_->ExceptionClear();
            return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
        }
    }
    *count = n;
    return true;
}

bool PWSJProxyCall::cBytes(jbyteArray in, void **out, int32_t *length) {
    *out = nullptr;
    *length = 0;
    if (!in) return true;
    jsize n = env_->GetArrayLength(in);
    auto *copy = env_->ExceptionCheck() ? nullptr : static_cast<char *>(cp_malloc(static_cast<size_t>(n) + 1));
    if (!copy) {
        PWSJLogException(env_, nullptr);
        return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
    }
    *out = copy;
    // Registered before the copy, so an exception while fetching the bytes does not leave the
    // buffer with the caller.
    made(out);
    if (n > 0) env_->GetByteArrayRegion(in, 0, n, reinterpret_cast<jbyte *>(copy));
    if (env_->ExceptionCheck()) {
        PWSJLogException(env_, nullptr);
        return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
    }
    copy[n] = 0;
    *length = n;
    return true;
}

// The direction opposite to cBytes: a C buffer becomes a new byte[]. NULL with length 0 is valid
// and gives an empty array.
bool PWSJProxyCall::bytes(const void *in, int32_t length, jbyteArray *out) {
    *out = nullptr;
    if (length < 0 || (length > 0 && !in)) return PWS_BAD_ARGS(id_), false;
    *out = env_->NewByteArray(length);
    if (*out && length > 0) env_->SetByteArrayRegion(*out, 0, length, static_cast<const jbyte *>(in));
    // Both tests are needed: a null array means creation failed, and a pending exception means the
    // copy into a good array did.
    if (*out && !env_->ExceptionCheck()) return true;
    PWSJLogException(env_, nullptr);
    return PWS_FAIL(id_, PWS_MSG_CALL_FAILED), false;
}

bool PWSJProxyCall::strings(char **in, int32_t count, jobjectArray *out) {
    *out = nullptr;
    if (count < 0 || (count > 0 && !in)) return PWS_BAD_ARGS(id_), false;
    jclass cls = string_class(env_);
    *out = cls ? env_->NewObjectArray(count, cls, nullptr) : nullptr;
    // When the class or the array could not be had, *out is null, the body never runs and the
    // failure is reported below.
    for (int32_t i = 0; *out && i < count && !env_->ExceptionCheck(); ++i) {
        // A NULL text is an empty String here.
        jstring s = PWSJcharP2JString(env_, in[i]);
        if (!s) break;
        env_->SetObjectArrayElement(*out, i, s);
        env_->DeleteLocalRef(s);
    }
    if (*out && !env_->ExceptionCheck()) return true;
    PWSJLogException(env_, nullptr);
    return PWS_FAIL(id_, PWS_MSG_CALL_FAILED), false;
}

bool PWSJProxyCall::shorts(const int16_t *in, int32_t count, jshortArray *out) {
    *out = nullptr;
    if (count < 0 || (count > 0 && !in)) return PWS_BAD_ARGS(id_), false;
    *out = env_->NewShortArray(count);
    if (*out && count > 0) env_->SetShortArrayRegion(*out, 0, count, in);
    if (*out && !env_->ExceptionCheck()) return true;
    PWSJLogException(env_, nullptr);
    return PWS_FAIL(id_, PWS_MSG_CALL_FAILED), false;
}

bool PWSJProxyCall::holder(const char *className, jobject *out) {
    *out = PWSJCreateEmptyHolder(env_, className);
    if (*out) return true;
    return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
}

// The local variable peer hides the method of that name, hence the explicit this.
bool PWSJProxyCall::intoHolder(jobject holder, PWSObject *object) {
    jobject peer = nullptr;
    if (!this->peer(object, &peer)) return false;
    if (PWSJStoreIntoJObjectHolder(env_, holder, peer) == 0) return true;
    return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false;
}

// Returns from the method that uses it and relies on its id_, so it fits only members that answer
// bool. It expands to a bare if, so it must stand as a statement of its own, never before an else.
#define PWSJ_LOAD_OR_FAIL(call)                                                     \
    if ((call) != 0) return PWS_REPORT(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED), false

bool PWSJProxyCall::loadString(jobject holder, char **out) {
    jobject value = nullptr;
    PWSJ_LOAD_OR_FAIL(PWSJLoadFromJStringHolder(env_, holder, &value));
    // The holder is read even when the caller wants no value, so an unreadable holder still fails;
    // only the making of a C copy is skipped.
    if (!out) return true;
    bool ok = cString(static_cast<jstring>(value), out);
    if (value) env_->DeleteLocalRef(value);
    return ok;
}

bool PWSJProxyCall::loadInt(jobject holder, int32_t *out) {
    jint value = 0;
    PWSJ_LOAD_OR_FAIL(PWSJLoadFromJintHolder(env_, holder, &value));
    if (out) *out = value;
    return true;
}

bool PWSJProxyCall::loadInt(jobject holder, uintptr_t *out) {
    jint value = 0;
    PWSJ_LOAD_OR_FAIL(PWSJLoadFromJintHolder(env_, holder, &value));
    // Widened through uint32_t so the sign is not extended: a Java -1 arrives as 0xFFFFFFFF, not
    // as a word with all 64 bits set.
    if (out) *out = static_cast<uintptr_t>(static_cast<uint32_t>(value));
    return true;
}

bool PWSJProxyCall::loadShort(jobject holder, int16_t *out) {
    jshort value = 0;
    PWSJ_LOAD_OR_FAIL(PWSJLoadFromJShortHolder(env_, holder, &value));
    if (out) *out = value;
    return true;
}

bool PWSJProxyCall::loadDouble(jobject holder, double *out) {
    jdouble value = 0;
    PWSJ_LOAD_OR_FAIL(PWSJLoadFromJDoubleHolder(env_, holder, &value));
    if (out) *out = value;
    return true;
}

bool PWSJProxyCall::loadObject(jobject holder, PWSObject **out) {
    jobject value = nullptr;
    PWSJ_LOAD_OR_FAIL(PWSJLoadFromJObjectHolder(env_, holder, &value));
    if (!out) return true;
    bool ok = cObject(value, out);
    if (value) env_->DeleteLocalRef(value);
    return ok;
}

// The object's C proxy pointer itself becomes the user data word. *out is written only after the
// conversion succeeds, so a failure too leaves the old word in place.
bool PWSJProxyCall::loadUserData(jobject holder, uintptr_t *out) {
    jobject value = nullptr;
    PWSJ_LOAD_OR_FAIL(PWSJLoadFromJObjectHolder(env_, holder, &value));
    // A holder left empty leaves the caller's user data as it was.
    if (!out || !value) return true;
    PWSObject *object = nullptr;
    bool ok = cObject(value, &object);
    env_->DeleteLocalRef(value);
    if (ok) *out = reinterpret_cast<uintptr_t>(object);
    return ok;
}

bool PWSJProxyCall::loadFlag(jobject holder, int16_t *out) {
    jboolean value = JNI_FALSE;
    PWSJ_LOAD_OR_FAIL(PWSJLoadFromJBooleanHolder(env_, holder, &value));
    // Back to the C convention: true becomes 0 and false becomes -1.
    if (out) *out = value == JNI_TRUE ? 0 : -1;
    return true;
}

bool PWSJProxyCall::loadBytes(jobject holder, void **out, int32_t *length) {
    jobject value = nullptr;
    PWSJ_LOAD_OR_FAIL(PWSJLoadFromJByteArrayHolder(env_, holder, &value));
    bool ok = true;
    // A buffer without its length is of no use, so unless both out-values are given nothing is
    // copied and the call still succeeds.
    if (out && length) ok = cBytes(static_cast<jbyteArray>(value), out, length);
    if (value) env_->DeleteLocalRef(value);
    return ok;
}

bool PWSJProxyCall::loadStrings(jobject holder, char ***out, int32_t *count) {
    jobject value = nullptr;
    PWSJ_LOAD_OR_FAIL(PWSJLoadFromJObjectHolder(env_, holder, &value));
    if (!out || !count) {
        if (value) env_->DeleteLocalRef(value);
        return true;
    }
    bool ok = cStrings(static_cast<jobjectArray>(value), out, count);
    if (value) env_->DeleteLocalRef(value);
    return ok;
}
#undef PWSJ_LOAD_OR_FAIL

bool PWSJNative::storeText(jobject holder, const char *text) {
    jstring s = PWSJcharP2JString(env_, text);
    if (!s) return false;
    bool ok = PWSJStoreIntoJObjectHolder(env_, holder, s) == 0;
    env_->DeleteLocalRef(s);
    return ok;
}

// Unlike the proxy method's loadUserData, this clears the word first, so an empty holder gives 0
// and not the earlier value.
bool PWSJNative::loadUserData(jobject holder, uintptr_t *out) {
    *out = 0;
    jobject value = nullptr;
    if (PWSJLoadFromJObjectHolder(env_, holder, &value) != 0) {
        fail();
        return false;
    }
    if (!value) return true;
    PWSObject *object = nullptr;
    // The local variable object hides the method, hence this.
    bool ok = this->object(value, &object);
    env_->DeleteLocalRef(value);
    *out = reinterpret_cast<uintptr_t>(object);
    return ok;
}

bool PWSJNative::storeUserData(jobject holder, uintptr_t word) {
    auto *object = reinterpret_cast<PWSObject *>(word);
    // The word is only a number until it is found among the known objects, so the lookup comes
    // before storeObject uses it as one. A word of 0 skips the lookup and is stored as null.
    if (object && !PWSJHandle_FindObject(object)) {
        PWS_REPORTF(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED, "user data %p is no object known to Java",
                    reinterpret_cast<void *>(word));
        // A native answers to Java, so the report is followed by an exception; userDataIntoHolder
        // makes the same check for a C caller and only reports.
        PWSJThrowException(env_);
        return false;
    }
    return storeObject(holder, object);
}

bool PWSJProxyCall::userDataIntoHolder(jobject holder, uintptr_t word) {
    auto *object = reinterpret_cast<PWSObject *>(word);
    if (object && !PWSJHandle_FindObject(object)) {
        return PWS_REPORTF(TE_ERRORINFO, 0, id_, PWS_MSG_CALL_FAILED, "user data %p is no object known to Java",
                           reinterpret_cast<void *>(word)),
               false;
    }
    return intoHolder(holder, object);
}
