#!/usr/bin/env python3
"""Check that no function or message number is written as a literal in the core's
or the client layer's sources: every one lives in its table row and code uses the
generated names of pws_ids.h (PWS_FN_<Name>, PWS_MSG_<SYMBOL>).

A "table number" is the number of any numbered functions*.tbl row or any
strings*.tbl row, or the function number of a stub in an interface catalogue
(catalogue.tbl: the generated names are PWS_FN_<stub name> as well).  In the .cpp and .h files under the given folders the check
refuses exactly these, outside comments and string literals:

  1. a report whose id or message argument is an integer literal that is a table
     number: PWS_REPORT/PWS_REPORTF/PWS_FAIL (id, message), PWS_BAD_ARGS/
     PWS_NO_MEMORY/PWS_UNIMPLEMENTED/PWS_PASSED_UP/PWS_CHECK_ARGS (id),
     TE_REPORT/TE_REPORTF/TE_DEFER/TE_DEFER_TEXT (location, message),
     TERegisterErrorEx (location, message), PWS_FAIL_TEXT (id, message), and the
     entry guards PWS_ENTRY_CATCH/_NULL/_VOID/_VALUE (id);
  2. an integer literal that is a table number passed where a function declared in
     the checked sources takes its id: a parameter named id, location, functionId,
     reportId or callerId;
  3. a braced list of constants whose name or type says it holds ids (kIds,
     dpfilter::Ids) with a literal that is a table number in it;
  4. a named constant whose value is an integer literal that is a table number and
     that is an id by its type or name: `const`/`constexpr` uint32_t, an enumerator
     or a #define whose name has Fn, Loc, Msg or MSG in it, or any enumerator of an
     `enum : uint32_t`.

Other integers (sizes, keys of the globals registry, slot numbers) are not table
numbers by meaning and are left alone even when their value matches one.

    check_numbers.py --tables core modules programs --sources core client modules programs
"""
import argparse
import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_core_tables import read_functions, read_string_rows  # noqa: E402
from gen_stubs import read_catalogue  # noqa: E402

# macro -> (positions of id/message arguments)
REPORTS = {
    "PWS_REPORT": (2, 3), "PWS_REPORTF": (2, 3), "PWS_FAIL": (0, 1), "PWS_BAD_ARGS": (0,),
    "PWS_NO_MEMORY": (0,), "PWS_UNIMPLEMENTED": (0,), "PWS_PASSED_UP": (0,), "PWS_CHECK_ARGS": (0,),
    "TE_REPORT": (2, 3), "TE_REPORTF": (2, 3), "TE_DEFER": (3, 4), "TE_DEFER_TEXT": (3, 4),
    "TERegisterErrorEx": (6, 7), "PWS_FAIL_TEXT": (0, 1),
    "PWS_ENTRY_CATCH": (0,), "PWS_ENTRY_CATCH_NULL": (0,), "PWS_ENTRY_CATCH_VOID": (0,),
    "PWS_ENTRY_CATCH_VALUE": (0,),
}
CALL = re.compile(r"\b(%s)\s*\(" % "|".join(REPORTS))
LITERAL = re.compile(r"^\(?\s*(\d+)[uU]?[lL]*\s*\)?$")
CONST = re.compile(r"\b(?:constexpr|const)\s+uint32_t\s+(\w+)\s*=\s*(\d+)[uU]?\s*[;,]")
DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)[ \t]+\(?(\d+)[uU]?\)?[ \t]*$", re.M)
ENUM = re.compile(r"\benum\b[^{;]*\{([^}]*)\}")
ENUMERATOR = re.compile(r"(\w+)\s*=\s*(\d+)[uU]?\s*(?:,|$)")
ID_NAME = re.compile(r"Fn|Loc|Msg|MSG|_FN_|_LOC_")
# A function declared or defined with a parameter named id: its name and parameters.
SIGNATURE = re.compile(r"\b([A-Za-z_]\w*)\s*\(([^()]*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?[{;]")
ID_PARAMETERS = {"id", "location", "functionId", "reportId", "callerId"}
NOT_FUNCTIONS = {"if", "while", "for", "switch", "return", "sizeof", "catch", "defined", "decltype", "alignof"}
ANY_CALL = re.compile(r"\b([A-Za-z_]\w*)\s*(?:<[^<>;()]*>)?\s*\(")
# A braced list of ids: a constant whose name or type names ids (kIds, dpfilter::Ids).
ID_LIST = re.compile(r"\b(?:const|constexpr)\s+(?:const\s+)?([\w:]+)\s+(\w+)\s*(?:\[\w*\])?\s*=\s*\{([^{}]*)\}")
IDS_NAME = re.compile(r"(?:^|[a-z_:])(?:Ids|ids|IDS)$|^ids$")


def strip_comments_and_strings(text):
    """The text with comments and string/char literals blanked (newlines kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (min(j, n) - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def arguments(text, start):
    """The top-level arguments of the call whose '(' is at start."""
    depth, cur, out = 0, [], []
    for ch in text[start:]:
        if ch in "([{":
            depth += 1
            if depth == 1:
                continue
        elif ch in ")]}":
            depth -= 1
            if depth == 0:
                out.append("".join(cur).strip())
                return out
        elif ch == "," and depth == 1:
            out.append("".join(cur).strip())
            cur = []
            continue
        cur.append(ch)
    return out


def id_parameters(text):
    """name -> the positions of the parameters named id, over the functions the text
    declares or defines."""
    found = {}
    for m in SIGNATURE.finditer(text):
        if m.group(1) in NOT_FUNCTIONS:
            continue
        for k, param in enumerate(m.group(2).split(",")):
            words = re.findall(r"[A-Za-z_]\w*", param.split("=")[0])
            typed = len(words) >= 2 or "*" in param or "&" in param
            if typed and words and words[-1] in ID_PARAMETERS:
                found.setdefault(m.group(1), set()).add(k)
    return found


def check_file(path, numbers, id_calls):
    text = strip_comments_and_strings(open(path, encoding="utf-8").read())
    problems = []

    def where(pos):
        return "%s:%d" % (path, text.count("\n", 0, pos) + 1)

    for m in CALL.finditer(text):
        args = arguments(text, m.end() - 1)
        for k in REPORTS[m.group(1)]:
            lit = LITERAL.match(args[k]) if k < len(args) else None
            if lit and int(lit.group(1)) in numbers:
                problems.append("%s: %s with the literal %s; use its PWS_FN_/PWS_MSG_ name"
                                % (where(m.start()), m.group(1), lit.group(1)))
    for m in ANY_CALL.finditer(text):
        positions = id_calls.get(m.group(1))
        if not positions or m.group(1) in REPORTS:
            continue
        args = arguments(text, m.end() - 1)
        for k in sorted(positions):
            lit = LITERAL.match(args[k]) if k < len(args) else None
            if lit and int(lit.group(1)) in numbers:
                problems.append("%s: %s with the literal %s as its id; use its PWS_FN_/PWS_MSG_ name"
                                % (where(m.start()), m.group(1), lit.group(1)))
    for m in ID_LIST.finditer(text):
        if not (IDS_NAME.search(m.group(1)) or IDS_NAME.search(m.group(2))):
            continue
        for item in m.group(3).split(","):
            lit = LITERAL.match(item.strip())
            if lit and int(lit.group(1)) in numbers:
                problems.append("%s: the id list %s holds the literal %s; use its PWS_FN_ name"
                                % (where(m.start()), m.group(2), lit.group(1)))
    for m in CONST.finditer(text):
        if int(m.group(2)) in numbers:
            problems.append("%s: constant %s = %s repeats a table number" % (where(m.start()), m.group(1), m.group(2)))
    for m in DEFINE.finditer(text):
        if int(m.group(2)) in numbers and ID_NAME.search(m.group(1)):
            problems.append("%s: #define %s %s repeats a table number" % (where(m.start()), m.group(1), m.group(2)))
    for m in ENUM.finditer(text):
        typed = re.search(r":\s*uint32_t", text[m.start():m.start(1)])
        for e in ENUMERATOR.finditer(m.group(1)):
            if int(e.group(2)) in numbers and (typed or ID_NAME.search(e.group(1))):
                problems.append("%s: enumerator %s = %s repeats a table number"
                                % (where(m.start(1) + e.start()), e.group(1), e.group(2)))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tables", nargs="+", required=True, help="folders searched for functions*.tbl, strings*.tbl")
    ap.add_argument("--sources", nargs="+", required=True, help="folders whose .cpp and .h files are checked")
    args = ap.parse_args()
    # The tables are read folder by folder: a name is listed once within one component's
    # or module's tables, but a module may give a name the core also lists a row of its
    # own (the form library's UFLDereference beside the stub's).
    by_folder = {}
    for d in args.tables:
        for path in sorted(glob.glob(os.path.join(d, "**", "*.tbl"), recursive=True)):
            if os.path.basename(path).startswith(("functions", "strings")):
                by_folder.setdefault(os.path.dirname(path), []).append(path)
    numbers = set()
    for paths in by_folder.values():
        fns = [p for p in paths if os.path.basename(p).startswith("functions")]
        strs = [p for p in paths if os.path.basename(p).startswith("strings")]
        numbers |= {n for n, _, _, _ in read_functions(fns) if n is not None}
        numbers |= {n for n, _, _, _ in read_string_rows(strs)}
    for d in args.tables:
        for path in sorted(glob.glob(os.path.join(d, "**", "catalogue.tbl"), recursive=True)):
            numbers |= {stub.id for iface in read_catalogue(path) for row in iface.rows for stub in row.stubs}
    paths = []
    for d in args.sources:
        paths += [p for p in sorted(glob.glob(os.path.join(d, "**", "*"), recursive=True))
                  if p.endswith((".cpp", ".h"))]
    # Every function that takes an id by that name, wherever it is declared: a literal
    # passed in its place is a table number written twice.
    id_calls = {}
    for path in paths:
        for name, positions in id_parameters(strip_comments_and_strings(open(path, encoding="utf-8").read())).items():
            id_calls.setdefault(name, set()).update(positions)
    problems = []
    for path in paths:
        problems += check_file(path, numbers, id_calls)
    for p in problems:
        print(p)
    if problems:
        print("check_numbers: %d literal table number(s); the table row is the one place a number is written"
              % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
