/*
 * JavaTextCache.cpp - the fast path of a native's text result.
 *
 * A Java program that reads the same value again and again (a field polled in a loop,
 * the same option of every node of a walk) would have the VM make a new String each
 * time, which costs more than the whole C call.  Java strings cannot change, so a
 * String made for a text can stand for any later text with the same bytes: each thread
 * keeps the Strings of its last few short results, and a result equal byte for byte
 * to one of them answers that String again (a new local reference to it).
 *
 * The general path is PWSJcharP2JString; tests/core/java54 compares both over a table
 * of texts.  Only short texts are kept, and only per thread, so nothing is shared and
 * nothing grows.
 */
#include <cassert>
#include <cstring>

#include "java/java_bridge.h"
#include "java/java_text_cache.h"

namespace {

const size_t kLongest = 256;  // longer texts always take the general path
const int kEntries = 4;

struct Entry {
    JNIEnv *env;     // the environment the String was made in (one VM, one thread)
    jstring text;    // a global reference
    size_t length;
    char bytes[kLongest];
};

struct Cache {
    Entry entries[kEntries] = {};
    int next = 0;
};

thread_local Cache t_cache;

}  // namespace

jstring PWSJ_CachedText(JNIEnv *env, const char *text) {
    assert(env != nullptr);
    if (!text) return PWSJcharP2JString(env, text);
    size_t length = std::strlen(text);
    if (length >= kLongest) return PWSJcharP2JString(env, text);
    Cache &cache = t_cache;
    for (Entry &e : cache.entries) {
        if (e.text && e.env == env && e.length == length && std::memcmp(e.bytes, text, length) == 0)
            return static_cast<jstring>(env->NewLocalRef(e.text));
    }
    jstring made = PWSJcharP2JString(env, text);
    if (!made) return nullptr;
    jstring kept = static_cast<jstring>(env->NewGlobalRef(made));
    if (!kept) {
        env->ExceptionClear();
        return made;  // not kept: the String itself is the answer
    }
    Entry &slot = cache.entries[cache.next];
    cache.next = (cache.next + 1) % kEntries;
    if (slot.text && slot.env == env) env->DeleteGlobalRef(slot.text);
    slot.env = env;
    slot.text = kept;
    slot.length = length;
    std::memcpy(slot.bytes, text, length);
    assert(slot.length < kLongest);
    return made;
}
