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
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "cp_mem.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "ufl_node.h"

/* The write filter that gives the text exactly as a signature signs it. */
#define SIGNED_TEXT_FILTER 0x20u

/* The program's own words; what the core found is already told (its message box writes
 * to standard error in a program without a window) and kept in the error history. */
static int fail(const char *what, const char *name) {
    fprintf(stderr, "signed_text: %s %s\n", what, name);
    return 1;
}

static int write_file(const char *path, const void *bytes, size_t size) {
    FILE *out = fopen(path, "wb");
    if (!out) return -1;
    const int written = fwrite(bytes, 1, size, out) == size;
    return fclose(out) == 0 && written ? 0 : -1;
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
     * the form file; the library hands the bytes over decoded, encoding 0). */
    char mimedata[512];
    void *signatureBytes = NULL;
    int32_t signatureSize = 0;
    snprintf(mimedata, sizeof mimedata, "%s.mimedata", reference);
    PWSObject *kept = UFLDereference(form, mimedata, 0, UFL_SCOPE_OPTION);
    if (!kept || UFLGetLiteralWithEncoding(kept, 0, &signatureBytes, &signatureSize) != 0 || !signatureBytes ||
        signatureSize <= 0)
        return fail("no signature kept in", reference);

    char *text = NULL;
    if (UFLWriteFormToString(form, &text, signature, SIGNED_TEXT_FILTER) != 0 || !text)
        return fail("cannot write the signed text of", reference);
    const size_t length = strlen(text);
    const int printed = fwrite(text, 1, length, stdout) == length && fflush(stdout) == 0;
    cp_free(text);
    if (!printed) return fail("cannot print the signed text of", reference);

    if (signaturePath && write_file(signaturePath, signatureBytes, (size_t)signatureSize) != 0)
        return fail("cannot write", signaturePath);
    UFLDestroy(form);
    return 0;
}
