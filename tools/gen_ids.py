#!/usr/bin/env python3
"""Generate <name>_ids.h for an extension module from its own tables.

A module keeps functions*.tbl and strings*.tbl rows in the core's form (see
tools/gen_core_tables.py); this writes the same names the core's pws_ids.h
gives: PWS_FN_<Name> for every numbered function row and PWS_MSG_<SYMBOL> for
every string row with a symbol.  CMake calls it through pws_module_ids().

    gen_ids.py --header OUT/formcore_ids.h --functions a.tbl ... --strings b.tbl ...
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_core_tables import fail, ids_header, read_functions, read_string_rows, read_strings, write_out  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--header", required=True)
    ap.add_argument("--functions", nargs="*", default=[])
    ap.add_argument("--strings", nargs="*", default=[])
    args = ap.parse_args()
    base = os.path.basename(args.header)
    if not re.match(r"^[A-Za-z][A-Za-z0-9_]*\.h$", base):
        fail("%s: the header's name must be a C identifier ending in .h" % base)
    read_strings(args.strings)  # refuses a number given two texts
    guard = re.sub(r"[^A-Za-z0-9]", "_", base).upper()
    write_out(args.header, ids_header(guard, read_functions(args.functions), read_string_rows(args.strings),
                                      "tools/gen_ids.py"))


if __name__ == "__main__":
    main()
