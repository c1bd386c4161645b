#!/usr/bin/env python3
"""Check that a build compiles every source with its asserts on.

The sanitizer build is where the suites run with the stated invariants checked: a
source compiled there with NDEBUG defined (by a build type's flags, a package's
flags or a definition of our own) would pass its asserts by silently dropping them.
The check reads the build's compile_commands.json and refuses any command that
defines NDEBUG, and a build that lists no commands at all.

    check_asserts_on.py --build build-asan
"""
import argparse
import json
import os
import re
import shlex
import sys

NDEBUG = re.compile(r"^-D\s*NDEBUG(?:=.*)?$")


def defines_ndebug(arguments):
    """Whether an argument vector defines NDEBUG (as -DNDEBUG, -DNDEBUG=1 or -D NDEBUG)."""
    for i, arg in enumerate(arguments):
        if NDEBUG.match(arg):
            return True
        if arg == "-D" and i + 1 < len(arguments) and re.match(r"^NDEBUG(?:=.*)?$", arguments[i + 1]):
            return True
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the build folder (holds compile_commands.json)")
    args = parser.parse_args()
    path = os.path.join(args.build, "compile_commands.json")
    try:
        with open(path, encoding="utf-8") as f:
            commands = json.load(f)
    except (OSError, ValueError) as e:
        print("%s: cannot be read: %s" % (path, e), file=sys.stderr)
        return 1
    if not commands:
        print("%s: lists no compile commands" % path, file=sys.stderr)
        return 1
    off = []
    for entry in commands:
        arguments = entry.get("arguments") or shlex.split(entry.get("command", ""))
        if defines_ndebug(arguments):
            off.append(entry.get("file", "?"))
    for name in off:
        print("%s: compiled with NDEBUG: its asserts do not run" % name, file=sys.stderr)
    return 1 if off else 0


if __name__ == "__main__":
    sys.exit(main())
