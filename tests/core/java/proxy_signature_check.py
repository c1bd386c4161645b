#!/usr/bin/env python3
"""The Java binding generator against the catalogue's slot types, row by row.

The stubs call a Java proxy method through the C type the catalogue gives its slot,
so the generator writes each proxy in exactly that type and refuses a row whose
argument kinds do not fit it.  For every proxy row of the real method tables this
check spoils the row one way at a time and expects the generator to refuse it:

  an integer argument of another width        (the proxy reads a different number)
  a text argument passed as a number          (a number where the slot passes an address)
  an integer output cell of another width     (the proxy writes past the caller's cell)
  a text kept where the caller frees it, or    (freed twice, or never)
  handed over where the caller does not
  one argument more than the slot passes
  two proxy methods in each other's slot      (a caller reaches the wrong method)

The tables as they are must pass.

Run: proxy_signature_check.py TOOLS_DIR CATALOGUE TABLE...
"""
import contextlib
import io
import sys


def refuses(step, *args):
    """Whether the generator stops (as it stops the build) at step(*args)."""
    with contextlib.redirect_stderr(io.StringIO()) as said:
        try:
            step(*args)
        except SystemExit as stop:
            return stop.code != 0, said.getvalue()
    return False, ""


def main():
    tools, catalogue_path, tables = sys.argv[1], sys.argv[2], sys.argv[3:]
    sys.path.insert(0, tools)
    import gen_java_bindings as gen

    slots = gen.read_slots(catalogue_path)
    proxied = [k for k in gen.read_tables(tables) if k.shape == "implementable" and k.rows]

    def whole_class(k):
        for n, r in enumerate(k.rows):
            gen.gen_proxy(k, r, [], gen.slot_of(k, n, r, slots))

    failures = []
    for k in proxied:
        ok, why = refuses(whole_class, k)
        if ok:
            failures.append("%s as it is was refused: %s" % (k.name, why.strip()))

    def other_width(ctype):
        return "int32_t" if gen.c_norm(ctype) in ("int16_t", "uint16_t") else "int16_t"

    counts = {"width": 0, "address": 0, "cell": 0, "owner": 0, "extra": 0, "order": 0}
    for k in proxied:
        for n, r in enumerate(k.rows):
            slot = gen.slot_of(k, n, r, slots)
            if slot is None or r.call == "hand":
                continue
            spoiled = []
            for i, kind in enumerate(r.args):
                base, _, ctype = kind.partition(":")
                if base in ("int", "short", "flag"):
                    natural = ctype or {"int": "int32_t"}.get(base, "int16_t")
                    spoiled.append(("width", i, "%s:%s" % (base, other_width(natural))))
                elif base == "string" and ctype in ("", "given"):
                    spoiled.append(("address", i, "string:int32_t"))
                elif base == "out" and gen.holder_kind(kind)[0] == "int":
                    spoiled.append(("cell", i, "out:int:%s" % other_width(gen.holder_kind(kind)[1])))
                elif kind.rstrip("!") in ("out:string", "out:copy"):
                    spoiled.append(("owner", i, "out:copy" if kind.startswith("out:string") else "out:string"))
            # (a word the catalogue names no owner of, DPGetOption's, is not a text)
            if r.result.partition(":")[0] == "string" and (slot.owner if r.call == "seed" else slot.args[-1].owner):
                spoiled.append(("owner", None, "string" if r.result == "string:own" else "string:own"))
            for what, i, kind in spoiled:
                was = r.result if i is None else r.args[i]
                if i is None:
                    r.result = kind
                else:
                    r.args[i] = kind
                ok, _ = refuses(gen.gen_proxy, k, r, [], slot)
                if i is None:
                    r.result = was
                else:
                    r.args[i] = was
                counts[what] += 1
                if not ok:
                    failures.append("%s:%d: %s with %s instead of %s was not refused"
                                    % (r.path, r.lineno, r.method, kind, was))
            # One argument more than the slot passes.
            r.args.append("int")
            r.jargs.append("I")
            ok, _ = refuses(gen.gen_proxy, k, r, [], slot)
            r.args.pop()
            r.jargs.pop()
            counts["extra"] += 1
            if not ok:
                failures.append("%s:%d: %s with an argument more was not refused" % (r.path, r.lineno, r.method))
        # Each pair of neighbouring generated rows in each other's place.
        for n in range(len(k.rows) - 1):
            a, b = k.rows[n], k.rows[n + 1]
            if a.call == "hand" or b.call == "hand" or a.cfunc == b.cfunc:
                continue
            k.rows[n], k.rows[n + 1] = b, a
            ok, _ = refuses(gen.slot_of, k, n, b, slots)
            k.rows[n], k.rows[n + 1] = a, b
            counts["order"] += 1
            if not ok:
                failures.append("%s:%d: %s in slot %d was not refused" % (b.path, b.lineno, b.method, n))
    # The tables hold well over these many of each: a check that reached fewer missed rows.
    least = {"width": 40, "address": 40, "cell": 5, "owner": 20, "extra": 100, "order": 80}
    for what, n in counts.items():
        if n < least[what]:
            failures.append("only %d rows were spoiled with %s" % (n, what))
    for f in failures:
        print(f)
    print(", ".join("%d %s" % (n, what) for what, n in counts.items()) + " spoiled rows checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
