// The second bindings suite: the shared fixture of the bridge's suite, and calls of
// the tests' Java side (pws55.Side55), whose answers are texts.
#ifndef SIDE55_H
#define SIDE55_H

#include <cstdarg>

#include "../java/java_fixture.h"

namespace javatest {

inline std::string side55(const char *method, const char *signature, ...) {
    va_list args;
    va_start(args, signature);
    std::string out = class_text_v("pws55/Side55", method, signature, args);
    va_end(args);
    return out;
}

// A new object of a tests' Java class (constructor without arguments, or one int).
inline jobject make55(const char *cls, int arg = -1) {
    JNIEnv *e = env();
    jclass c = e->FindClass(cls);
    EXPECT_NE(c, nullptr) << cls;
    if (!c) return nullptr;
    if (arg < 0) return e->NewObject(c, e->GetMethodID(c, "<init>", "()V"));
    return e->NewObject(c, e->GetMethodID(c, "<init>", "(I)V"), arg);
}

inline jobject make_service(const char *name) {
    JNIEnv *e = env();
    jclass c = e->FindClass("pws55/JService");
    return e->NewObject(c, e->GetMethodID(c, "<init>", "(Ljava/lang/String;)V"), e->NewStringUTF(name));
}

inline int int_field(jobject o, const char *name) {
    JNIEnv *e = env();
    return e->GetIntField(o, e->GetFieldID(e->GetObjectClass(o), name, "I"));
}

inline std::string string_field(jobject o, const char *name) {
    JNIEnv *e = env();
    auto s = static_cast<jstring>(e->GetObjectField(o, e->GetFieldID(e->GetObjectClass(o), name, "Ljava/lang/String;")));
    if (!s) return "<null>";
    char *text = PWSJjstring2charP(e, s);
    std::string out = text ? text : "";
    cp_free(text);
    return out;
}

inline void set_object_field(jobject o, const char *name, const char *type, jobject value) {
    JNIEnv *e = env();
    e->SetObjectField(o, e->GetFieldID(e->GetObjectClass(o), name, type), value);
}

}  // namespace javatest

#endif
