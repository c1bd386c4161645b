#!/usr/bin/env python3
"""Check that every failure is reported at the line that detects it.

A report records the file and the line of the report macro, so a function that does
nothing but report (a report macro, perhaps a message formatted into a local buffer,
and a return) makes every record name its own line instead of its caller's.  In the
.cpp and .h files under the given folders the check refuses such a function unless it
takes its caller's place (a parameter named file and one named line), as the report
functions behind the macros do, or is an entry point that fails as itself (it reports
under its own PWS_FN_ id).

    check_reports.py --sources core client modules programs
"""
import argparse
import glob
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_numbers import strip_comments_and_strings  # noqa: E402

REPORTS = ("PWS_REPORT", "PWS_REPORTF", "PWS_FAIL", "PWS_FAIL_TEXT", "PWS_BAD_ARGS", "PWS_NO_MEMORY",
           "PWS_UNIMPLEMENTED", "PWS_PASSED_UP", "TE_REPORT", "TE_REPORTF", "TE_DEFER", "TE_DEFER_TEXT",
           "TERegisterErrorEx", "SLICC_REPORT", "CompilerError", "ReportError")
REPORT = re.compile(r"^(?:return\s+|\(void\)\s*)?(?:%s)\s*\(" % "|".join(REPORTS))
# What may stand beside the report in a function that only reports.
FORMATTING = re.compile(r"^(?:(?:char|std::string)\s+\w+(?:\s*\[[^\]]*\])?(?:\s*=.*)?|va_list\s+\w+(?:\s*,\s*\w+)*|"
                        r"va_(?:start|end|copy)\s*\(.*|(?:std::)?v?snprintf\s*\(.*|"
                        r"return(?:\s+(?:-?\d+|nullptr|NULL|false|true|\w+))?)$", re.S)
DEFINITION = re.compile(r"(?:^|\n)[ \t]*(?:[\w:<>]+[\s*&]+)+?(\w+)\s*\(([^;{}()]*(?:\([^()]*\)[^;{}()]*)*)\)\s*"
                        r"(?:const\s*)?(?:noexcept\s*)?\{")


def body_at(text, start):
    """The text between the brace at start and its match."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[start + 1:i]
    return text[start + 1:]


def only_reports(body):
    if "{" in body:
        return False
    statements = [s.strip() for s in body.split(";") if s.strip()]
    reports = [s for s in statements if REPORT.match(s)]
    return bool(reports) and all(REPORT.match(s) or FORMATTING.match(s) for s in statements)


def check_file(path):
    text = strip_comments_and_strings(open(path, encoding="utf-8").read())
    problems = []
    for m in DEFINITION.finditer(text):
        name, params = m.group(1), m.group(2)
        if name in ("if", "while", "for", "switch", "catch"):
            continue
        names = {re.findall(r"\w+", p.split("=")[0])[-1] for p in params.split(",") if re.findall(r"\w+", p)}
        if {"file", "line"} <= names:
            continue
        body = body_at(text, m.end() - 1)
        # An entry point that fails as itself (a part not built, say) reports at its own
        # line under its own id: that line is the failing line.
        if re.search(r"\bPWS_FN_%s\b" % re.escape(name), body):
            continue
        if only_reports(body):
            line = text.count("\n", 0, m.start(1)) + 1
            problems.append("%s:%d: %s only reports, so its records name its own line; report at the"
                            " failing line instead" % (path, line, name))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sources", nargs="+", required=True, help="folders whose .cpp and .h files are checked")
    args = ap.parse_args()
    problems = []
    for d in args.sources:
        for path in sorted(glob.glob(os.path.join(d, "**", "*"), recursive=True)):
            if path.endswith((".cpp", ".h")):
                problems += check_file(path)
    for p in problems:
        print(p)
    if problems:
        print("check_reports: %d function(s) that only report" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
