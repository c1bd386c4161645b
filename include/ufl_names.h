/*
 * ufl_names.h - the names each form language writes as they stand.
 *
 * The XFDL writer gives a node's name as an XML element name, the UFDL writer as a
 * statement's identifier; a reference that makes a node makes none whose name its form's
 * language could not write.  Header-only, so the library and both writers share one rule.
 */
#ifndef UFL_NAMES_H
#define UFL_NAMES_H

#ifdef __cplusplus
#define UFL_NAMES_INLINE inline
#else
#define UFL_NAMES_INLINE static inline
#endif

/* 1 when name is an XML name as it stands: a letter, '_', ':' or a byte of a UTF-8
 * character beyond ASCII first, then those, digits, '-' and '.'; 0 otherwise (NULL too). */
UFL_NAMES_INLINE int UFLIsXmlName(const char *name) {
    const char *p;
    if (!name) return 0;
    for (p = name; *p; ++p) {
        const char c = *p;
        const int start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || (c & 0x80) != 0;
        if (!start && (p == name || !((c >= '0' && c <= '9') || c == '-' || c == '.'))) return 0;
    }
    return p != name;
}

/* 1 when name is a UFDL identifier: an ASCII letter first, then letters, digits, '_' and
 * '$'; 0 otherwise (NULL too). */
UFL_NAMES_INLINE int UFLIsUfdlName(const char *name) {
    const char *p;
    if (!name) return 0;
    for (p = name; *p; ++p) {
        const char c = *p;
        const int letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && (p == name || !((c >= '0' && c <= '9') || c == '_' || c == '$'))) return 0;
    }
    return p != name;
}

#undef UFL_NAMES_INLINE

#endif
