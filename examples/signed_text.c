/*
 * signed_text.c - a small program of one's own over the core library: it prints the
 * text a form's signature signs, and writes the signature itself, so that the pair can
 * be checked with any CMS tool (openssl cms -verify).
 *
 *     signed_text FORM SIGNATURE [SIGNATURE-FILE]
 *
 * SIGNATURE is the reference of the signature item (PAGE.ITEM, "P1.sig1").  The signed
 * text goes to standard output; with SIGNATURE-FILE, the signature (the item's mimedata,
 * decoded: a DER CMS signature) is written there too.  The program ends with status 0,
 * or 1 after saying on standard error what went wrong.
 *
 * It builds against the staged kit (see "A program of your own" in the README) and finds
 * the core library at run time in PAGEWISE_SYSTEM_DIR, else in ../lib beside itself.
 */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cp_mem.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "ufl_node.h"

/* The program's own words; what the core found is already told (its message box writes
 * to standard error in a program without a window) and kept in the error history. */
static int fail(const char *what, const char *name) {
    fprintf(stderr, "signed_text: %s %s\n", what, name);
    return 1;
}

/* Writes the bytes to path: a file of the user's own, never through a link, and never
 * anything but a regular file (a name others may have placed is not followed). */
static int write_file(const char *path, const void *bytes, size_t size) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    struct stat st;
    int ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && ftruncate(fd, 0) == 0;
    for (const char *at = bytes; ok && size > 0;) {
        const ssize_t n = write(fd, at, size);
        ok = n > 0;
        if (ok) at += n, size -= (size_t)n;
    }
    return close(fd) == 0 && ok ? 0 : -1;
}

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        fprintf(stderr, "usage: signed_text FORM SIGNATURE [SIGNATURE-FILE]\n");
        return 2;
    }
    const char *formPath = argv[1], *reference = argv[2], *signaturePath = argc == 4 ? argv[3] : NULL;
    if (InitPWS("signed_text", 0) != 0) return fail("cannot start the core library for", formPath);

    PWSObject *form = UFLReadForm(formPath, 0);
    if (!form) return fail("cannot read", formPath);
    PWSObject *signature = UFLDereference(form, reference, 0, UFL_SCOPE_ITEM);
    if (!signature) return fail("no signature item", reference);

    /* A signature item that holds a signature keeps it in its mimedata option (base64 in
     * the form file; the library shows its own decoded bytes, encoding 0, which stay the
     * node's). */
    char mimedata[512];
    void *signatureBytes = NULL;
    int32_t signatureSize = 0;
    if (snprintf(mimedata, sizeof mimedata, "%s.mimedata", reference) >= (int)sizeof mimedata)
        return fail("the reference is too long:", reference);
    PWSObject *kept = UFLDereference(form, mimedata, 0, UFL_SCOPE_OPTION);
    if (!kept || UFLGetLiteralWithEncoding(kept, 0, &signatureBytes, &signatureSize) != 0 || !signatureBytes ||
        signatureSize <= 0)
        return fail("no signature kept in", reference);

    char *text = NULL;
    if (UFLWriteFormToString(form, &text, signature, UFL_WRITE_SIGNED_TEXT) != 0 || !text)
        return fail("cannot write the signed text of", reference);
    const size_t length = strlen(text);
    const int printed = fwrite(text, 1, length, stdout) == length && fflush(stdout) == 0;
    cp_free(text);
    if (!printed) return fail("cannot print the signed text of", reference);

    const int written = !signaturePath || write_file(signaturePath, signatureBytes, (size_t)signatureSize) == 0;
    UFLDestroy(form);
    return written ? 0 : fail("cannot write", signaturePath);
}
