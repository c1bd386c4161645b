/*
 * JavaDataPool.cpp - the natives and proxy methods of a data pool's stream reads and
 * writes, and of a node's transmit marks, whose shapes the method table cannot give.
 *
 * Sizes from Java are checked against the arrays they describe: a read or write of
 * size x count beyond the holder's (or the given) array is refused (107), never run
 * past it.  A Java pool serving a C reader copies what it read into the caller's own
 * buffer, at most the bytes the caller asked for, so C code reads a Java pool as any
 * other (a form read from it, say).
 */
#include <cstring>

#include "cp_mem.h"
#include "java/java_bridge.h"
#include "java/java_hand.h"
#include "pws_report.h"
#include "pws_stubs.h"
#include "tess_err.h"

// A size or list Java handed over that does not fit: reported at the refusing line and
// raised in Java.
#define REFUSE(call) (PWS_BAD_ARGS((call).id()), PWSJThrowException((call).env()))

namespace {

// size x count in bytes; -1 when either is negative or the product leaves 32 bits.
int64_t item_bytes(int32_t size, int32_t count) {
    if (size < 0 || count < 0) return -1;
    int64_t n = static_cast<int64_t>(size) * count;
    return n > INT32_MAX ? -1 : n;
}


// The holder's byte[] (null when the holder holds none); false after the raise.
bool holder_array(PWSJNative &call, jobject holder, jbyteArray *array) {
    jobject value = nullptr;
    if (PWSJLoadFromJByteArrayHolder(call.env(), holder, &value) != 0) {
        call.fail();
        return false;
    }
    *array = static_cast<jbyteArray>(value);
    return true;
}

// Copies what Java left in a ByteArrayHolder into the caller's buffer of room bytes;
// the number of bytes copied, or -1 after the report.
int32_t copy_back(PWSJProxyCall &call, jobject holder, void *buffer, int32_t room, uint32_t id) {
    jobject value = nullptr;
    if (PWSJLoadFromJByteArrayHolder(call.env(), holder, &value) != 0) return PWS_FAIL(id, PWS_MSG_CALL_FAILED), -1;
    if (!value) return 0;
    jsize n = call.env()->GetArrayLength(static_cast<jbyteArray>(value));
    int32_t copied = n < room ? n : room;
    if (copied > 0 && buffer)
        call.env()->GetByteArrayRegion(static_cast<jbyteArray>(value), 0, copied, static_cast<jbyte *>(buffer));
    if (call.env()->ExceptionCheck()) {
        PWSJLogException(call.env(), nullptr);
        return PWS_FAIL(id, PWS_MSG_CALL_FAILED), -1;
    }
    return copied;
}

// A ByteArrayHolder holding a new byte[] of n bytes from buffer (zeros without one).
bool filled_holder(PWSJProxyCall &call, const void *buffer, int32_t n, jobject *holder) {
    jbyteArray array = nullptr;
    if (!call.holder("com/zyr/ByteArrayHolder", holder)) return false;
    if (!call.bytes(nullptr, 0, &array)) return false;
    if (n > 0) {
        array = call.env()->NewByteArray(n);
        if (array && buffer) call.env()->SetByteArrayRegion(array, 0, n, static_cast<const jbyte *>(buffer));
    }
    return array && !call.env()->ExceptionCheck() && PWSJStoreIntoJByteArrayHolder(call.env(), *holder, array) == 0;
}

PWSJMethodCache g_readCache, g_writeCache, g_getsCache, g_bigReadCache, g_markCache;

}  // namespace

/* ---- natives ---- */

PWS_EXTERN_C JNIEXPORT jint JNICALL Java_com_zyr_io_DataPool_DPRead(JNIEnv *env, jobject self, jobject holder,
                                                                    jint size, jint count) PWS_ENTRY_TRY {
    PWSJNative call(env, self, PWS_FN_Java_com_zyr_io_DataPool_DPRead, "com.zyr.io.DataPool.DPRead");
    if (!call.begin()) return 0;
    int64_t wanted = item_bytes(size, count);
    if (wanted < 0) return REFUSE(call), 0;
    jbyteArray array = nullptr;
    if (holder && !holder_array(call, holder, &array)) return 0;
    char *buffer = nullptr;
    int32_t length = 0;
    if (!call.bytes(array, &buffer, &length)) return 0;
    // The data read must fit the holder's array.
    if (holder && wanted > length) return REFUSE(call), 0;
    call.takeSeed();
    int32_t items = DPRead(buffer, size, count, call.self());
    if (!call.seedHeld()) return 0;
    if (holder) {
        jbyteArray fresh = call.resultBytes(buffer, length);
        if (!fresh || PWSJStoreIntoJByteArrayHolder(env, holder, fresh) != 0) return 0;
        env->DeleteLocalRef(fresh);
    }
    return items;
} PWS_ENTRY_CATCH_VALUE(PWS_FN_Java_com_zyr_io_DataPool_DPRead, 0)

PWS_EXTERN_C JNIEXPORT jint JNICALL Java_com_zyr_io_DataPool_DPWrite(JNIEnv *env, jobject self, jbyteArray bytes,
                                                                     jint size, jint count) PWS_ENTRY_TRY {
    PWSJNative call(env, self, PWS_FN_Java_com_zyr_io_DataPool_DPWrite, "com.zyr.io.DataPool.DPWrite");
    if (!call.begin()) return 0;
    int64_t wanted = item_bytes(size, count);
    char *buffer = nullptr;
    int32_t length = 0;
    if (!call.bytes(bytes, &buffer, &length)) return 0;
    if (wanted < 0 || (bytes && wanted > length)) return REFUSE(call), 0;
    call.takeSeed();
    int32_t items = DPWrite(buffer, size, count, call.self());
    if (!call.seedHeld()) return 0;
    return items;
} PWS_ENTRY_CATCH_VALUE(PWS_FN_Java_com_zyr_io_DataPool_DPWrite, 0)

PWS_EXTERN_C JNIEXPORT jstring JNICALL Java_com_zyr_io_DataPool_DPGets(JNIEnv *env, jobject self, jobject holder,
                                                                       jshort limit) PWS_ENTRY_TRY {
    PWSJNative call(env, self, PWS_FN_Java_com_zyr_io_DataPool_DPGets, "com.zyr.io.DataPool.DPGets");
    if (!call.begin()) return nullptr;
    if (limit < 1) return REFUSE(call), nullptr;
    // The line buffer is the native's own, limit bytes long: a short or missing holder
    // text can never be run past.
    auto *buffer = static_cast<char *>(cp_malloc(static_cast<size_t>(limit) + 1));
    if (!buffer) {
        PWS_NO_MEMORY(call.id());
        PWSJThrowException(env);
        return nullptr;
    }
    call.adopt(buffer);
    buffer[0] = 0;
    call.takeSeed();
    char *line = DPGets(buffer, limit, call.self());
    if (!call.seedHeld()) return nullptr;
    if (holder && !call.storeString(holder, line ? buffer : "")) return nullptr;
    return call.text(line ? buffer : "");
} PWS_ENTRY_CATCH_VALUE(PWS_FN_Java_com_zyr_io_DataPool_DPGets, nullptr)

PWS_EXTERN_C JNIEXPORT void JNICALL Java_com_zyr_io_DataPool_DPBigRead(JNIEnv *env, jobject self,
                                                                       jobject holder) PWS_ENTRY_TRY {
    PWSJNative call(env, self, PWS_FN_Java_com_zyr_io_DataPool_DPBigRead, "com.zyr.io.DataPool.DPBigRead");
    if (!call.begin()) return;
    jbyteArray array = nullptr;
    if (holder && !holder_array(call, holder, &array)) return;
    char *buffer = nullptr;
    int32_t length = 0;
    if (!call.bytes(array, &buffer, &length)) return;
    if (!call.status(DPBigRead(buffer, length, call.self()))) return;
    if (holder) {
        jbyteArray fresh = call.resultBytes(buffer, length);
        if (!fresh || PWSJStoreIntoJByteArrayHolder(env, holder, fresh) != 0) return;
        env->DeleteLocalRef(fresh);
    }
} PWS_ENTRY_CATCH_VOID(PWS_FN_Java_com_zyr_io_DataPool_DPBigRead)

PWS_EXTERN_C JNIEXPORT void JNICALL Java_com_zyr_xfdl_formNodeP_UFLMarkTransmitFlags(JNIEnv *env, jobject self,
                                                                                    jobject source, jint flags,
                                                                                    jshortArray codes,
                                                                                    jobjectArray refs) PWS_ENTRY_TRY {
    PWSJNative call(env, self, PWS_FN_Java_com_zyr_xfdl_formNodeP_UFLMarkTransmitFlags,
                    "com.zyr.xfdl.formNodeP.UFLMarkTransmitFlags");
    if (!call.begin()) return;
    PWSObject *cSource = nullptr;
    if (!call.object(source, &cSource)) return;
    int16_t *shortCodes = nullptr;
    int32_t codeCount = 0;
    if (!call.shorts(codes, &shortCodes, &codeCount)) return;
    char **texts = nullptr;
    int32_t textCount = 0;
    // A null element is refused here, before anything is marked.
    if (!call.strings(refs, &texts, &textCount)) return;
    // The codes go with the references one for one.
    if (codes && codeCount < textCount) return REFUSE(call);
    int32_t *wide = nullptr;
    if (codes) {
        wide = static_cast<int32_t *>(cp_malloc((static_cast<size_t>(codeCount) + 1) * sizeof(int32_t)));
        if (!wide) {
            PWS_NO_MEMORY(call.id());
            PWSJThrowException(env);
            return;
        }
        call.adopt(wide);
        for (int32_t i = 0; i < codeCount; ++i) wide[i] = shortCodes[i];
    }
    call.status(UFLMarkTransmitFlags(call.self(), cSource, static_cast<uint32_t>(flags),
                                     reinterpret_cast<uintptr_t>(wide), static_cast<uintptr_t>(codeCount),
                                     reinterpret_cast<uintptr_t>(texts), static_cast<uintptr_t>(textCount)));
} PWS_ENTRY_CATCH_VOID(PWS_FN_Java_com_zyr_xfdl_formNodeP_UFLMarkTransmitFlags)

/* ---- proxy methods ---- */

int32_t PWXSunJava_com_zyr_io_DataPool_DPRead(PWSObject *object, void **buffer, int32_t, int32_t size,
                                              int32_t count) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWXSunJava_com_zyr_io_DataPool_DPRead;
    // The length word is a number the stubs pass as 0, never an address to read or
    // write: the room is size x count bytes of the caller's buffer, as the C pools read.
    int64_t room = item_bytes(size, count);
    if (!object || !buffer || room < 0 || (room > 0 && !*buffer) || size < 0 || count < 0)
        return PWS_BAD_ARGS(id), 0;
    PWSJProxyCall call(object, id);
    if (!call.begin(g_readCache, "com/zyr/io/DataPool", "DPRead", "(Lcom/zyr/ByteArrayHolder;II)I")) return 0;
    jobject holder = nullptr;
    if (!filled_holder(call, *buffer, static_cast<int32_t>(room), &holder)) return PWS_FAIL(id, PWS_MSG_CALL_FAILED), 0;
    jint items = call.env()->CallIntMethod(call.target(), call.method(), holder, size, count);
    if (!call.returned()) return 0;
    int32_t copied = copy_back(call, holder, *buffer, static_cast<int32_t>(room), id);
    if (copied < 0) return 0;
    // Never more whole items than the bytes that arrived.
    int32_t most = size > 0 ? copied / size : items;
    return items < 0 ? 0 : (items > most ? most : items);
} PWS_ENTRY_CATCH_VALUE(PWS_FN_PWXSunJava_com_zyr_io_DataPool_DPRead, 0)

int32_t PWXSunJava_com_zyr_io_DataPool_DPWrite(PWSObject *object, const void *buffer, int32_t length, int32_t size,
                                               int32_t count) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWXSunJava_com_zyr_io_DataPool_DPWrite;
    int64_t n = length > 0 ? length : item_bytes(size, count);
    if (!object || n < 0 || (n > 0 && !buffer)) return PWS_BAD_ARGS(id), 0;
    PWSJProxyCall call(object, id);
    if (!call.begin(g_writeCache, "com/zyr/io/DataPool", "DPWrite", "([BII)I")) return 0;
    jbyteArray bytes = nullptr;
    if (!call.bytes(buffer, static_cast<int32_t>(n), &bytes)) return 0;
    jint items = call.env()->CallIntMethod(call.target(), call.method(), bytes, size, count);
    if (!call.returned()) return 0;
    return items;
} PWS_ENTRY_CATCH_VALUE(PWS_FN_PWXSunJava_com_zyr_io_DataPool_DPWrite, 0)

char *PWXSunJava_com_zyr_io_DataPool_DPGets(PWSObject *object, char **buffer, int32_t size) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWXSunJava_com_zyr_io_DataPool_DPGets;
    if (!object || !buffer || !*buffer || size < 1) return PWS_BAD_ARGS(id), nullptr;
    char *text = nullptr;  // outlives the call, which takes it back on a failure
    PWSJProxyCall call(object, id);
    if (!call.begin(g_getsCache, "com/zyr/io/DataPool", "DPGets", "(Lcom/zyr/StringHolder;S)Ljava/lang/String;"))
        return nullptr;
    jobject holder = nullptr;
    if (!call.holder("com/zyr/StringHolder", &holder)) return nullptr;
    auto line = static_cast<jstring>(call.env()->CallObjectMethod(
        call.target(), call.method(), holder, static_cast<jshort>(size > INT16_MAX ? INT16_MAX : size)));
    if (!call.returned()) return nullptr;
    if (!line) return nullptr;  // the end
    if (!call.cString(line, &text)) return nullptr;
    // At most size - 1 bytes, in the caller's buffer, with the closing zero.
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    std::memcpy(*buffer, text, n);
    (*buffer)[n] = 0;
    cp_free(call.commit(text));
    return *buffer;
} PWS_ENTRY_CATCH_VALUE(PWS_FN_PWXSunJava_com_zyr_io_DataPool_DPGets, nullptr)

int16_t PWXSunJava_com_zyr_io_DataPool_DPBigRead(PWSObject *object, void **buffer, int32_t *length) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWXSunJava_com_zyr_io_DataPool_DPBigRead;
    if (!object || !buffer || !length || *length < 0 || (*length > 0 && !*buffer)) return PWS_BAD_ARGS(id);
    PWSJProxyCall call(object, id);
    if (!call.begin(g_bigReadCache, "com/zyr/io/DataPool", "DPBigRead", "(Lcom/zyr/ByteArrayHolder;)V")) return -1;
    jobject holder = nullptr;
    if (!filled_holder(call, *buffer, *length, &holder)) return PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    call.env()->CallVoidMethod(call.target(), call.method(), holder);
    if (!call.returned()) return -1;
    int32_t copied = copy_back(call, holder, *buffer, *length, id);
    if (copied < 0) return -1;
    *length = copied;
    return 0;
} PWS_ENTRY_CATCH(PWS_FN_PWXSunJava_com_zyr_io_DataPool_DPBigRead)

int16_t PWXSunJava_com_zyr_xfdl_formNodeP_UFLMarkTransmitFlags(PWSObject *object, PWSObject *source, uint32_t mode,
                                                              uintptr_t codes, uintptr_t, uintptr_t refs,
                                                              uintptr_t count) PWS_ENTRY_TRY {
    const uint32_t id = PWS_FN_PWXSunJava_com_zyr_xfdl_formNodeP_UFLMarkTransmitFlags;
    if (!object || count > INT16_MAX) return PWS_BAD_ARGS(id);
    PWSJProxyCall call(object, id);
    if (!call.begin(g_markCache, "com/zyr/xfdl/formNodeP", "UFLMarkTransmitFlags",
                    "(Lcom/zyr/xfdl/formNodeP;I[S[Ljava/lang/String;)V"))
        return -1;
    jobject jSource = nullptr;
    if (!call.peer(source, &jSource)) return -1;
    auto n = static_cast<int32_t>(count);
    jshortArray jCodes = nullptr;
    if (codes) {
        const auto *wide = reinterpret_cast<const int32_t *>(codes);
        std::vector<int16_t> narrow(wide, wide + n);
        if (!call.shorts(narrow.data(), n, &jCodes)) return -1;
    }
    jobjectArray jRefs = nullptr;
    if (refs && !call.strings(reinterpret_cast<char **>(refs), n, &jRefs)) return -1;
    call.env()->CallVoidMethod(call.target(), call.method(), jSource, static_cast<jint>(mode), jCodes, jRefs);
    if (!call.returned()) return -1;
    return 0;
} PWS_ENTRY_CATCH(PWS_FN_PWXSunJava_com_zyr_xfdl_formNodeP_UFLMarkTransmitFlags)
