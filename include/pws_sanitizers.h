/*
 * pws_sanitizers.h - which sanitizer this translation unit is built with, asked the
 * same way whatever the compiler: g++ says so with __SANITIZE_ADDRESS__ and
 * __SANITIZE_THREAD__, clang only through __has_feature.  Code that works differently
 * under a sanitizer (poisoning the arena's free bytes, pointers the leak checker must
 * see) tests these, so the sanitizer builds check the same things with either compiler.
 */
#ifndef PWS_SANITIZERS_H
#define PWS_SANITIZERS_H

#if defined(__SANITIZE_ADDRESS__)
#define PWS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PWS_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef PWS_ADDRESS_SANITIZER
#define PWS_ADDRESS_SANITIZER 0
#endif

#if defined(__SANITIZE_THREAD__)
#define PWS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PWS_THREAD_SANITIZER 1
#endif
#endif
#ifndef PWS_THREAD_SANITIZER
#define PWS_THREAD_SANITIZER 0
#endif

#endif /* PWS_SANITIZERS_H */
