/*
 * ufl_compute_wrap.h - the UFDL document a compute expression is compiled in.
 *
 * An expression C is read as the value of the first form-level statement of
 *     version="V"; xfdl_compute=C UFL_COMPUTE_WRAP_TAIL
 * where the tail closes the statement on a line of its own (a trailing line comment in
 * C cannot swallow it) and adds the one page a UFDL form needs.
 *
 * Building the form, its global page and item, and the page only to throw them away
 * is most of the work of such a read.  A reader asked with UFL_READ_FIRST_STATEMENT
 * may therefore stop once the first form-level statement is read, when nothing but
 * UFL_COMPUTE_WRAP_PAGE follows its ';' (the rest of the read could then only add that
 * page): the tree it gives back is then that statement's option node (depth 3), not a
 * form.  In every other case it reads to the end and gives the form as usual.
 */
#ifndef UFL_COMPUTE_WRAP_H
#define UFL_COMPUTE_WRAP_H

/* What follows the ';' that closes the expression's statement. */
#define UFL_COMPUTE_WRAP_PAGE "\np1 = new page {}"
/* The text after the expression. */
#define UFL_COMPUTE_WRAP_TAIL "\n;" UFL_COMPUTE_WRAP_PAGE

/* Read flag of a UFDL read: the early stop described above.  For compute compilation
 * only; a reader of whole forms never sets it. */
#define UFL_READ_FIRST_STATEMENT 0x40000000u

#endif
