#!/usr/bin/env python3
"""Generate the client functions: one C function per core function in the
procedure table, with the core function's own name, parameters and result.

A program or extension module never links against the core library.  It calls
cp_malloc, TULGetByKey and the rest by their ordinary names, and what it reaches
is the client function of that name compiled into itself: on its first call the
function fetches the core function's address by procedure number, keeps it, and
from then on forwards every call straight to the core.

Inputs:
  --procs     pws41_procs.txt (NUMBER NAME, written by gen_core_tables.py)
  --headers   the core's public headers: each procedure's prototype is read from
              its 'PWS_API <result> <name>(<parameters>);' declaration
  --table     client/client.tbl: the failure values that the result type
              does not settle, and the procedures without a client function
Output (--out): the C++ source of the client functions.

The failure value (what a function answers when it cannot be bound) follows the
result type: nothing for void, NULL for a pointer, -1 for a 16-bit status, 0 for
any other number; client.tbl overrides it where the number means something else.

Python 3, standard library only.
"""
import argparse
import os
import re
import sys

from gen_core_tables import c_decl, table_rows, write_out

STATUS_TYPES = {"PWSStatus", "int16_t"}


def fail(msg):
    sys.stderr.write("gen_client: %s\n" % msg)
    sys.exit(1)


def read_procs(path):
    return [(int(number), name) for _, (number, name) in table_rows(path)]


def read_table(path):
    """NAME VALUE rows; VALUE is -1, 0 or '-' (no client function)."""
    table = {}
    for lineno, parts in table_rows(path):
        if len(parts) != 2 or parts[1] not in ("-1", "0", "-"):
            fail("%s:%d: expected NAME -1|0|-" % (path, lineno))
        if parts[0] in table:
            fail("%s:%d: %s listed twice" % (path, lineno, parts[0]))
        table[parts[0]] = parts[1]
    return table


DECL = re.compile(r"PWS_API\s+([^;{}]*?)\b([A-Za-z_]\w*)\s*\(([^;{}]*?)\)\s*(?:__attribute__\s*\(\(.*?\)\)\s*)?;", re.S)


def read_headers(paths):
    """name -> (header file name, result type, parameter text)."""
    decls = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
        text = re.sub(r"//[^\n]*", " ", text)
        for m in DECL.finditer(text):
            result = " ".join(m.group(1).split())
            params = " ".join(m.group(3).split())
            decls.setdefault(m.group(2), []).append((os.path.basename(path), result, params))
    return decls


def split_params(params, name):
    """The parameter declarations and the name of each (to forward them)."""
    if params in ("", "void"):
        return []
    parts, depth, cur = [], 0, ""
    for ch in params:
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
            continue
        depth += ch in "(["
        depth -= ch in ")]"
        cur += ch
    parts.append(cur.strip())
    names = []
    qualifiers = {"const", "volatile", "struct", "enum", "union", "signed", "unsigned"}
    for p in parts:
        if p == "...":
            fail("%s: a variable argument list cannot be forwarded; list it in client.tbl with '-'" % name)
        m = re.search(r"\(\s*\*\s*([A-Za-z_]\w*)\s*\)", p)
        if m:
            names.append(m.group(1))
            continue
        tokens = re.findall(r"[A-Za-z_]\w*|\*", re.sub(r"\[[^\]]*\]\s*$", "", p))
        if not tokens or tokens[-1] == "*" or not any(t not in qualifiers and t != "*" for t in tokens[:-1]):
            fail("%s: parameter %r has no name" % (name, p))
        names.append(tokens[-1])
    return names


def failure_value(name, result, table):
    if result == "void":
        if name in table:
            fail("%s: a function without result has no failure value" % name)
        return None
    if name in table:
        return table[name]
    if "*" in result:
        return "0"
    if result in STATUS_TYPES:
        return "-1"
    return "0"


def c_failure(result, value):
    if "*" in result:
        if value != "0":
            fail("a pointer result fails with NULL")
        return "nullptr"
    return "static_cast<%s>(%s)" % (result, value)


def generate(procs, decls, table):
    known = {name for _, name in procs}
    stale = sorted(set(table) - known)
    if stale:
        fail("client.tbl names what the procedure table lacks: %s" % ", ".join(stale))
    headers, slots, bodies = set(), [], []
    for number, name in procs:
        if table.get(name) == "-":
            continue
        found = decls.get(name)
        if not found:
            fail("%s (%d): no PWS_API declaration in the headers given" % (name, number))
        if len(found) > 1:
            fail("%s: declared in %s" % (name, ", ".join(h for h, _, _ in found)))
        header, result, params = found[0]
        headers.add(header)
        args = split_params(params, name)
        value = failure_value(name, result, table)
        slot = "f%d" % number
        slots.append('PWSClientFunction %s{%du, "%s"};' % (slot, number, name.upper()))
        call = "reinterpret_cast<decltype(&%s)>(address)(%s)" % (name, ", ".join(args))
        body = ["%s(%s) {" % (c_decl(result, name), params or "void"),
                "    void *address = pws_client_address(%s);" % slot]
        if value is None:
            body += ["    if (address) %s;" % call, "}"]
        else:
            body += ["    if (!address) return %s;" % c_failure(result, value), "    return %s;" % call, "}"]
        bodies.append("\n".join(body))
    src = ["// Generated by tools/gen_client.py from the procedure table and the core's headers: do not edit.",
           "// One client function per core function: bound by number on its first call, then a",
           "// straight call through the cached address.",
           '#include "pws_client_internal.h"']
    src += ['#include "%s"' % h for h in sorted(headers)]
    src += ["", "namespace {", ""] + slots + ["", "}  // namespace", ""]
    src += [b + "\n" for b in bodies]
    return "\n".join(src)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--procs", required=True)
    ap.add_argument("--table", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--headers", nargs="+", required=True)
    args = ap.parse_args()
    content = generate(read_procs(args.procs), read_headers(args.headers), read_table(args.table))
    write_out(args.out, content)


if __name__ == "__main__":
    main()
