/*
 * java_text_cache.h - a native's text result through the per-thread String cache
 * (JavaTextCache.cpp): the same String as PWSJcharP2JString would make, made once for
 * a run of equal texts.
 */
#ifndef JAVA_TEXT_CACHE_H
#define JAVA_TEXT_CACHE_H

#include <jni.h>

/* A Java String of text (NULL gives ""), a local reference; NULL with a Java exception
 * pending when it cannot be made. */
jstring PWSJ_CachedText(JNIEnv *env, const char *text);

#endif
