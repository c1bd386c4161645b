/*
 * tess_err_text.h - the texts of reports as a reader is shown them.
 *
 * A report's line and the history name the source place of every record (for those
 * who trace a failure); a box or standard error tells the reader what failed, never
 * where in our sources.  Header-only, so programs over the client layer use it too.
 */
#ifndef TESS_ERR_TEXT_H
#define TESS_ERR_TEXT_H

/* What a reader is shown of report lines or a history (a box, standard error): every
 * source place ("\tat Function(file:line date) -> code", beginning the text, a line or
 * the part after a line's " : ") is cut out with its line end, and the blanks before
 * each line end go; changed in place, text answered.  The records and the history
 * keep their places for those who trace a failure. */
#ifdef __cplusplus
inline
#else
static inline
#endif
char *TEDropSourcePlaces(char *text) {
    char *w = text;
    const char *r = text;
    if (!text) return text;
    while (*r) {
        const int lineStart =
            w == text || w[-1] == '\n' || (w - text >= 3 && w[-1] == ' ' && w[-2] == ':' && w[-3] == ' ');
        if (lineStart && r[0] == '\t' && r[1] == 'a' && r[2] == 't' && r[3] == ' ') {
            while (*r && *r != '\n') ++r;
            if (*r) ++r;
            continue;
        }
        if (*r == '\n' || (r[0] == '\r' && r[1] == '\n'))
            while (w > text && (w[-1] == ' ' || w[-1] == '\t')) --w;
        *w++ = *r++;
    }
    while (w > text && (w[-1] == ' ' || w[-1] == '\t')) --w;
    *w = '\0';
    return text;
}

#endif
