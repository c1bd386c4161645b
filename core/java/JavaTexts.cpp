/*
 * JavaTexts.cpp - the Strings the VM's record keeps for the natives' short text
 * results (PWSJTexts in java_bridge.h): a result equal byte for byte to a kept text
 * answers a new local reference to its String instead of a new String.
 *
 * The general path is PWSJcharP2JString; tests/core/java54/text_result_test.cpp holds
 * both to the same texts, from several threads at once.  The record is the VM's, shared
 * by its threads under its lock; a kept String is a global reference, given back when
 * another text takes its place, so what is kept never grows.
 */
#include <cassert>
#include <cstring>

#include "java/java_bridge.h"

jstring PWSJTexts::answer(JNIEnv *env, const char *text) {
    assert(env != nullptr);
    const size_t length = text ? std::strlen(text) : kLongest;
    if (length >= kLongest) return PWSJcharP2JString(env, text);
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const Kept &k : kept_) {
            // Answered under the lock: another thread may give the global reference back.
            if (k.text && k.length == length && std::memcmp(k.bytes, text, length) == 0)
                return static_cast<jstring>(env->NewLocalRef(k.text));
        }
    }
    jstring made = PWSJcharP2JString(env, text);
    if (!made) return nullptr;
    auto kept = static_cast<jstring>(env->NewGlobalRef(made));
    if (!kept) {
        env->ExceptionClear();
        return made;  // not kept: the String itself is the answer
    }
    jstring replaced = nullptr;
    {
        std::lock_guard<std::mutex> hold(lock_);
        Kept &slot = kept_[next_];
        next_ = (next_ + 1) % kKept;
        replaced = slot.text;
        slot.text = kept;
        slot.length = length;
        std::memcpy(slot.bytes, text, length);
    }
    if (replaced) env->DeleteGlobalRef(replaced);
    return made;
}
