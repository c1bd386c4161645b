#!/usr/bin/env python3
"""Generate the core library's export list, procedure table and string table.

Every component of the core keeps two small data files next to its sources:

  functions.tbl   one row per C function or exported datum:
                      NUMBER  NAME  FLAGS
                  NUMBER is the function id ('-' for none); FLAGS is a comma list of
                  'export' (exported by name from libpws41.so), 'proc' (reachable
                  through the procedure interface by its number) and 'data'
                  (an exported variable, never in the procedure table).
  strings.tbl     one row per numbered text:  NUMBER <tab> SYMBOL <tab> TEXT
                  SYMBOL is an upper-case C identifier naming the message in code
                  (PWS_MSG_<SYMBOL>), or '-' when code never names it; \\n, \\t and
                  \\\\ in TEXT are escapes.

A function's number also names it in the string table, so its name never has to
be written twice.  All fragments together form the one table of the core; the
generator refuses a number or a name that two rows give different meanings.

Outputs (into --out):
  pws41.map              linker version script
  pws41_exports.txt      the exported names, sorted, one a line
  pws41_procs.txt        NUMBER NAME of every procedure-table row
  pws_proc_table.cpp     the constant number -> address table
  pws_core_strings.cpp   the constant number -> text table
  include/pws_ids.h      PWS_FN_<Name> for every numbered function row and
                         PWS_MSG_<SYMBOL> for every string row with a symbol (see
                         ids_header; tools/gen_module_tables.py writes the same for a module)
"""
import argparse
import os
import re
import sys


def fail(msg):
    sys.stderr.write("gen_core_tables: %s\n" % msg)
    sys.exit(1)


def unescape(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(n, "\\" + n))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def c_literal(text):
    out = ['"']
    for ch in text.encode("utf-8"):
        if ch == 0x22:
            out.append('\\"')
        elif ch == 0x5C:
            out.append("\\\\")
        elif 0x20 <= ch < 0x7F and ch != 0x3F:  # '?' escaped to dodge trigraphs
            out.append(chr(ch))
        else:
            out.append('\\%03o' % ch)
    out.append('"')
    return "".join(out)


def table_rows(path):
    """(line number, words) of every row of a table file; '#' starts a comment."""
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            words = line.split("#", 1)[0].split()
            if words:
                yield lineno, words


def read_functions(paths):
    rows = []
    for path in paths:
        for lineno, parts in table_rows(path):
            if len(parts) != 3:
                fail("%s:%d: expected NUMBER NAME FLAGS" % (path, lineno))
            num, name, flags = parts
            flags = set(flags.split(","))
            bad = flags - {"export", "proc", "data", "none"}
            if bad:
                fail("%s:%d: unknown flags %s" % (path, lineno, ",".join(sorted(bad))))
            number = None if num == "-" else int(num)
            if "proc" in flags and (number is None or "data" in flags):
                fail("%s:%d: a procedure needs a number and cannot be data" % (path, lineno))
            rows.append((number, name, flags, "%s:%d" % (path, lineno)))
    names = {}
    numbers = {}
    for number, name, flags, where in rows:
        if name in names:
            fail("%s: %s already listed at %s" % (where, name, names[name]))
        names[name] = where
        if number is not None:
            if number in numbers:
                fail("%s: number %d already names %s" % (where, number, numbers[number]))
            numbers[number] = name
    return rows


SYMBOL = re.compile(r"^[A-Z][A-Z0-9_]*$")


def text_lines(path):
    """(line number, line) of every line of a string table that holds a row: tabs
    are significant there, so only whole-line comments and blank lines are skipped."""
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n").rstrip("\r")
            if line.strip() and not line.lstrip().startswith("#"):
                yield lineno, line


def read_string_rows(paths):
    """(number, symbol or None, text, where) of every row of the string tables."""
    rows = []
    for path in paths:
        for lineno, line in text_lines(path):
            parts = line.split("\t", 2)
            if len(parts) != 3 or not parts[0].strip().isdigit():
                fail("%s:%d: expected NUMBER<tab>SYMBOL<tab>TEXT (SYMBOL '-' for none)" % (path, lineno))
            num, symbol, text = parts
            symbol = symbol.strip()
            if symbol == "-":
                symbol = None
            elif not SYMBOL.match(symbol) or "__" in symbol:
                fail("%s:%d: the symbol %r is not an upper-case C identifier" % (path, lineno, symbol))
            rows.append((int(num), symbol, unescape(text), "%s:%d" % (path, lineno)))
    return rows


def read_strings(paths):
    """number -> text of the string tables; a number given two texts is refused."""
    texts = {}
    for number, _, text, where in read_string_rows(paths):
        if number in texts and texts[number] != text:
            fail("%s: number %d already has another text" % (where, number))
        texts[number] = text
    return texts


def string_symbols(rows):
    """number -> symbol of the string rows that have one; a symbol names one number, a
    number has one symbol."""
    by_symbol = {}
    by_number = {}
    for number, symbol, _, where in rows:
        if symbol is None:
            continue
        if symbol in by_symbol and by_symbol[symbol][0] != number:
            fail("%s: symbol %s already names %d at %s" % (where, symbol, by_symbol[symbol][0], by_symbol[symbol][1]))
        if number in by_number and by_number[number] != symbol:
            fail("%s: number %d is already %s" % (where, number, by_number[number]))
        by_symbol[symbol] = (number, where)
        by_number[number] = symbol
    return by_number


def function_id_name(name):
    """The code name of a function's number: PWS_FN_ and its name as the table spells it
    (an internal "_Name" becomes PWS_FN__Name, apart from a public "Name")."""
    return "PWS_FN_" + name


def ids_header(guard, function_rows, string_rows, source):
    """A C/C++ header naming every numbered function (PWS_FN_<Name>) and every string
    row with a symbol (PWS_MSG_<SYMBOL>): constexpr uint32_t in C++ (so they mix with
    uint32_t ids exactly as a hand constant would), enumerators in C."""
    fns = {}
    for number, name, _, where in function_rows:
        if number is None:
            continue
        ident = function_id_name(name)
        if ident in fns and fns[ident][0] != number:
            fail("%s: %s is also the name of %d at %s" % (where, ident, fns[ident][0], fns[ident][1]))
        fns[ident] = (number, where)
    msgs = {"PWS_MSG_" + s: n for n, s in string_symbols(string_rows).items()}
    groups = [("Function numbers, one per numbered functions*.tbl row.",
               sorted(((n, i) for i, (n, _) in fns.items()))),
              ("Message numbers, one per strings*.tbl row with a symbol.",
               sorted(((n, i) for i, n in msgs.items())))]
    out = ["/* Generated by %s from the function and string tables: do not edit. */" % source,
           "#ifndef %s" % guard, "#define %s" % guard, "", "#ifdef __cplusplus", "#include <cstdint>", ""]
    for title, names in groups:
        if names:
            out.append("/* %s */" % title)
            out.extend("constexpr uint32_t %s = %du;" % (ident, number) for number, ident in names)
            out.append("")
    out.extend(["#else", ""])
    for title, names in groups:
        if names:
            out.append("/* %s */" % title)
            out.append("enum {")
            out.extend("    %s = %d," % (ident, number) for number, ident in names)
            out.extend(["};", ""])
    out.extend(["#endif", "", "#endif"])
    return "\n".join(out) + "\n"


def c_decl(ctype, name):
    """A C declaration of name with type ctype ("char *name", "int name")."""
    return ctype + name if ctype.endswith("*") else ctype + " " + name


def write_out(path, content):
    """write_if_changed, making the file's folder first."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    write_if_changed(path, content)


def write_if_changed(path, content):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == content:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(content)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--functions", nargs="*", default=[])
    ap.add_argument("--strings", nargs="*", default=[])
    args = ap.parse_args()

    rows = read_functions(args.functions)
    string_rows = read_string_rows(args.strings)
    texts = read_strings(args.strings)
    for number, name, flags, where in rows:
        if number is None:
            continue
        if number in texts and texts[number] != name:
            fail("%s: number %d is the text %r in a string table" % (where, number, texts[number]))
        texts[number] = name

    exported = sorted(name for _, name, flags, _ in rows if "export" in flags)
    procs = sorted((n, name) for n, name, flags, _ in rows if "proc" in flags)

    os.makedirs(args.out, exist_ok=True)
    write_if_changed(os.path.join(args.out, "pws41.map"),
                     "{\n  global:\n" + "".join("    %s;\n" % n for n in exported) +
                     "  local:\n    *;\n};\n")
    write_if_changed(os.path.join(args.out, "pws41_exports.txt"),
                     "".join(n + "\n" for n in exported))
    write_if_changed(os.path.join(args.out, "pws41_procs.txt"),
                     "".join("%d %s\n" % p for p in procs))

    src = ["// Generated by tools/gen_core_tables.py: do not edit.",
           "// The declarations only take addresses; the real prototypes live in include/.",
           "#include <cstddef>", "#include <cstdint>", "#include \"pws_tables.h\"", ""]
    for _, name in procs:
        src.append('extern "C" void %s(void);' % name)
    src.append("")
    src.append("const PWSProcRow pws_proc_table[] = {")
    for number, name in procs:
        src.append("    {%du, reinterpret_cast<void *>(&%s)}," % (number, name))
    if not procs:
        src.append("    {0u, nullptr},")
    src.append("};")
    src.append("const size_t pws_proc_table_count = %d;" % len(procs))
    write_if_changed(os.path.join(args.out, "pws_proc_table.cpp"), "\n".join(src) + "\n")

    src = ["// Generated by tools/gen_core_tables.py: do not edit.",
           "#include <cstddef>", "#include <cstdint>", "#include \"pws_tables.h\"", "",
           "const PWSStringRow pws_core_strings[] = {"]
    for number in sorted(texts):
        src.append("    {%du, %s}," % (number, c_literal(texts[number])))
    if not texts:
        src.append("    {0u, nullptr},")
    src.append("};")
    src.append("const size_t pws_core_string_count = %d;" % len(texts))
    write_if_changed(os.path.join(args.out, "pws_core_strings.cpp"), "\n".join(src) + "\n")
    write_out(os.path.join(args.out, "include", "pws_ids.h"),
              ids_header("PWS_IDS_H", rows, string_rows, "tools/gen_core_tables.py"))


if __name__ == "__main__":
    main()
