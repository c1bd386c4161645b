#!/usr/bin/env python3
"""The Java binding generator against the catalogue's text ownership, row by row.

Every native that copies a Java text for a C call either frees the copy after the
call (string) or hands it over (string:given).  For every such row of the real
method tables this check flips the choice and expects the generator to refuse it:
a copy freed while the callee keeps it is a double free, a copy handed to a callee
that does not keep it a leak.  The tables as they are must pass.

Run: text_ownership_check.py TOOLS_DIR CATALOGUE TABLE...
"""
import contextlib
import io
import sys


def main():
    tools, catalogue_path, tables = sys.argv[1], sys.argv[2], sys.argv[3:]
    sys.path.insert(0, tools)
    import gen_java_bindings as gen

    classes, names = [], {}
    for path in tables:
        for k in gen.parse(path):
            if k.name in names:
                names[k.name].rows += k.rows
            else:
                names[k.name] = k
                classes.append(k)
    catalogue = gen.read_catalogue(catalogue_path)

    def refused():
        err = io.StringIO()
        try:
            with contextlib.redirect_stderr(err):
                gen.check_ownership(classes, catalogue)
        except SystemExit as e:
            return e.code != 0, err.getvalue()
        return False, ""

    failures = []
    ok, why = refused()
    if ok:
        failures.append("the tables as they are were refused: " + why.strip())
    flipped = given = 0
    for k in classes:
        for r in k.rows:
            if r.call == "hand" or catalogue.get(r.cfunc) is None:
                continue
            for i, kind in enumerate(r.args):
                base, _, ctype = kind.partition(":")
                if base != "string" or (ctype and ctype != "given"):
                    continue
                r.args[i] = "string" if ctype == "given" else "string:given"
                ok, why = refused()
                r.args[i] = kind
                flipped += 1
                given += ctype == "given"
                if not ok:
                    failures.append("%s:%d: %s with %s instead of %s was not refused"
                                    % (r.path, r.lineno, r.cfunc, "string" if ctype else "string:given", kind))
    # The check record's and the manager's by-node texts are kept by their callees.
    if given < 2:
        failures.append("only %d rows hand a text over; the check record and the manager's by-node row should" % given)
    if flipped < 50:
        failures.append("only %d text rows were checked against the catalogue" % flipped)
    for f in failures:
        print(f)
    print("%d text rows checked, %d of them handed over" % (flipped, given))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
