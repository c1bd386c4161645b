#!/usr/bin/env python3
"""Check that private headers stay private.

lib/ is the include root.  A header in lib/<component>/ is that component's own and
is included qualified ("tess_dp/dp_internal.h"); a header directly in lib/ is
core-internal, for any core component.  The check refuses, in the .cpp/.c/.h files:

  - under lib/<component>/: an include of another component's header
    ("<other>/x.h"; a generated header of the core such as "stubs/pws_slots.h" is
    core-internal), or an unqualified include of a component header;
  - under formviewer/: any include of a header in lib/ (the client layer uses
    include/, the generated headers and its own).

ALLOWED lists the crossings still left, each with its reason.

    check_includes.py --root .
"""
import argparse
import glob
import os
import re
import sys

# (including component, included header): why it may cross.
ALLOWED = {}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    root = ap.parse_args().root
    lib = os.path.join(root, "lib")
    components = {d for d in os.listdir(lib) if os.path.isdir(os.path.join(lib, d))}
    private = {}  # base name -> components that have it
    for c in components:
        for h in glob.glob(os.path.join(lib, c, "*.h")):
            private.setdefault(os.path.basename(h), set()).add(c)
    core_internal = {os.path.basename(h) for h in glob.glob(os.path.join(lib, "*.h"))}
    problems = []

    def sources(folder):
        for path in sorted(glob.glob(os.path.join(root, folder, "**", "*"), recursive=True)):
            if path.endswith((".cpp", ".c", ".h")):
                yield path, open(path, encoding="utf-8").read()

    for path, text in sources("lib"):
        rel = os.path.relpath(path, lib).split(os.sep)
        if len(rel) < 2:
            continue
        me = rel[0]
        for m in INCLUDE.finditer(text):
            name = m.group(1)
            line = text.count("\n", 0, m.start()) + 1
            first = name.split("/")[0]
            # A qualified name with no file under lib/ is a generated header of the core
            # ("stubs/pws_slots.h", from the build's generated folder): core-internal.
            generated = not os.path.exists(os.path.join(lib, name))
            if "/" in name and first in components and first != me and not generated and (me, name) not in ALLOWED:
                problems.append("%s:%d: %s includes %s, private to %s" % (path, line, me, name, first))
            elif "/" not in name and name in private and name not in core_internal:
                problems.append("%s:%d: write the private header %s qualified (%s/%s)"
                                % (path, line, name, sorted(private[name])[0], name))
    for path, text in sources("formviewer"):
        for m in INCLUDE.finditer(text):
            name = m.group(1)
            first = name.split("/")[0]
            if ("/" in name and first in components) or name in core_internal or (
                    "/" not in name and name in private):
                line = text.count("\n", 0, m.start()) + 1
                problems.append("%s:%d: the client layer includes the core's private %s" % (path, line, name))
    for p in problems:
        print(p)
    if problems:
        print("check_includes: %d include(s) of another component's private header" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
