#!/usr/bin/env python3
"""Check that private headers stay private and that the deliverables stay apart.

Each of core/, modules/ and programs/ is an include root: a header in
core/<component>/, modules/<module>/ or programs/<program>/ (at any depth) belongs to
that component and is included qualified ("tess_dp/dp_internal.h",
"formcore/nodes/fl_node.h", "tess_url/tm_framework.h"); a header directly in core/
is core-internal, for any core component.  The check refuses, in the .cpp/.c/.h
files:

  - an include of another component's private header ("<other>/x.h"; a qualified
    name with no file in the tree is a generated header such as "stubs/pws_slots.h",
    and is allowed), or an unqualified include of a component's header;
  - under core/: anything from modules/ or programs/; under modules/: anything from
    programs/;
  - under client/: any header of core/, modules/ or programs/ (the client layer uses
    include/, the generated headers and its own);
  - under tests/: a private header of a component other than the one the suite tests
    (tests/core/<c> tests the core library as a whole, so any core component's;
    tests/modules/<m> and tests/programs/<p> test <m> and <p>), except the few
    headers of TEST_ALLOWED;
  - inside a program of LAYERS: an include of a header of a later (upper) part from an
    earlier (lower) one, at any depth of the part's folder, named from the include
    root ("tessform/dialogs/x.h") or from the program's folder ("browser/x.h").  The program's
    CMakeLists.txt adds its parts' folders in the same order, and the check holds the
    two to each other, so the order is declared once in each and cannot drift.

tests/data/ holds fixtures, not sources: the check is tried there on a tree whose
lower part includes an upper part's header from a wx/ folder.

ALLOWED lists the crossings still left, each with its reason.

    check_includes.py --root .
"""
import argparse
import glob
import os
import re
import sys

ROOTS = ("core", "modules", "programs")
# (including component, included component): why it may cross.
ALLOWED = {
    ("xfdl4parse", "ufdl3parse"): "the XFDL reader compiles its computes through the UFDL parser's expression entry, "
    "which is private to the two parser modules (ufdl_expression.h)",
}
# (tested component, included component) for suites: why a test may look inside.
TEST_CROSSINGS = {
    ("ufdl3parse", "formcore"): "the parser's tests inspect the compute trees it builds, which are formcore's nodes",
    ("xfdl4parse", "formcore"): "the quick compile's test compares the compute trees it builds with the UFDL parser's, "
    "node for node, which are formcore's nodes",
    ("formcore_alloc", "formcore"): "the form library's walks with the allocator's failure hook on standard containers too (its folder name must be unique)",
    ("tessform_render", "tessform"): "the suite of the viewer's form rendering (its folder name must be unique)",
    ("tessform_app", "tessform"): "the suite of the viewer program itself (its folder name must be unique)",
    ("tessform_app_gui", "tessform"): "the viewer program's windowed suite (its folder name must be unique)",
    ("tessform_viewer", "tessform"): "the suite of the viewer window (its folder name must be unique)",
    ("tessform_viewer_gui", "tessform"): "the viewer window's windowed suite (its folder name must be unique)",
    ("tessform_controls", "tessform"): "the suite of the viewer's item controls (its folder name must be unique)",
    ("tessform_print", "tessform"): "the suite of the viewer's printing (its folder name must be unique)",
    ("tessform_print_wx", "tessform"): "the suite of the viewer's printing on wxWidgets (its folder name must be unique)",
    ("tess_url_submit", "tess_url"): "the submission module's tests run it inside the module framework it plugs into",
    ("tess_url_mail", "tess_url"): "the mail road's tests run the submission module inside the module framework",
    ("tess_url_browser", "tess_url"): "the browser bridge's tests run the submission module inside the framework too",
    ("viewer_module", "viewer"): "the suite of the viewer function package (its folder name must be unique)",
    ("tessform_dialogs", "tessform"): "the suite of the viewer's dialogs and toolbar (its folder name must be unique)",
    ("tessform_dialogs_wx", "tessform"): "the suite of the views of the viewer's dialogs and toolbar",
    ("tessform_wiring", "tessform"): "the suite of the viewer program's parts wired together as the program wires them",
    ("tessform_print_window", "tessform"): "printing from the viewer's window, wired as the program wires it",
}
# Private headers any test may include, each with its reason.
TEST_ALLOWED = {
    "tessutil/cp_mem_hook.h": "the allocator's failure hook exists for the tests",
    "ufdl3parse/ufdl_parser.h": "tests link the parsers statically and register them themselves",
    "ufdl3parse/ufdl_read.h": "tests link the parsers statically and register them themselves",
    "ufdl3parse/ufdl_expression.h": "tests reach the UFDL parser's expression entry as the XFDL reader does",
    "xfdl4parse/xfdl4parse.h": "tests link the parsers statically and register them themselves",
    "external/tec_internal.h": "channel tests speak the event wire format through the core's codec",
}
# The parts of a program, lowest first: a part includes its own headers and those of
# the parts before it, never of one after it.  Upper parts reach lower ones through the
# seams the lower ones offer (factories and hooks registered at start-up).  Parts the
# program's CMakeLists.txt builds itself (not through add_subdirectory) come first.
LAYERS = {
    "tessform": ("render", "app", "viewer", "controls", "print", "dialogs"),
    # The submission module: its start, dispatch and shared records (submit/) at the
    # bottom, declaring the hooks the roads above define; the mail road and off-line
    # queue over it; the web browser over both.
    "tess_url": ("submit", "mail", "browser"),
}
SUBDIRECTORY = re.compile(r'^[ \t]*add_subdirectory\([ \t]*([A-Za-z0-9_]+)[ \t]*\)', re.M)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    root = ap.parse_args().root
    owner = {}    # component name -> its root (core, modules, programs)
    private = {}  # base name of a component header -> components that have it
    for r in ROOTS:
        base = os.path.join(root, r)
        if not os.path.isdir(base):
            continue
        for c in sorted(os.listdir(base)):
            if not os.path.isdir(os.path.join(base, c)):
                continue
            owner[c] = r
            for h in glob.glob(os.path.join(base, c, "**", "*.h"), recursive=True):
                private.setdefault(os.path.basename(h), set()).add(c)
    core_internal = {os.path.basename(h) for h in glob.glob(os.path.join(root, "core", "*.h"))}
    problems = []

    def sources(folder):
        for path in sorted(glob.glob(os.path.join(root, folder, "**", "*"), recursive=True)):
            if path.endswith((".cpp", ".c", ".h")):
                yield path, open(path, encoding="utf-8").read()

    def includes(text):
        for m in INCLUDE.finditer(text):
            yield m.group(1), text.count("\n", 0, m.start()) + 1

    def target(name):
        """The component a qualified include names, or None (public or generated)."""
        first = name.split("/")[0]
        if "/" not in name or first not in owner:
            return None
        if not os.path.exists(os.path.join(root, owner[first], name)):
            return None  # generated in the build's folder
        return first

    # What each root may include from the others.
    may_reach = {"core": {"core"}, "modules": {"core", "modules"}, "programs": set(ROOTS)}
    for r in ROOTS:
        for path, text in sources(r):
            rel = os.path.relpath(path, os.path.join(root, r)).split(os.sep)
            if len(rel) < 2:
                continue
            me = rel[0]
            for name, line in includes(text):
                other = target(name)
                if other is not None and other != me and (me, other) not in ALLOWED:
                    if owner[other] not in may_reach[r]:
                        problems.append("%s:%d: %s/ includes %s from %s/" % (path, line, r, name, owner[other]))
                    else:
                        problems.append("%s:%d: %s includes %s, private to %s" % (path, line, me, name, other))
                elif "/" not in name and name in private and name not in core_internal:
                    problems.append("%s:%d: write the private header %s qualified (%s/...)"
                                    % (path, line, name, sorted(private[name])[0]))
    for path, text in sources("client"):
        for name, line in includes(text):
            if target(name) is not None or name in core_internal or ("/" not in name and name in private):
                problems.append("%s:%d: the client layer includes the private %s" % (path, line, name))
    for path, text in sources("tests"):
        rel = os.path.relpath(path, os.path.join(root, "tests")).split(os.sep)
        if rel[0] == "data":
            continue  # fixtures (trees this check is tried on), never compiled
        me = rel[1] if len(rel) > 2 and rel[0] in ROOTS else None
        mine = {c for c in owner if owner[c] == "core"} if rel[0] == "core" else {me}
        for name, line in includes(text):
            other = target(name)
            if other is not None and other not in mine and name not in TEST_ALLOWED and (me, other) not in TEST_CROSSINGS:
                problems.append("%s:%d: a test of %s includes %s, private to %s" % (path, line, me, name, other))
    for program, parts in LAYERS.items():
        folder = os.path.join(root, "programs", program)
        listed = os.path.join(folder, "CMakeLists.txt")
        added = SUBDIRECTORY.findall(open(listed, encoding="utf-8").read()) if os.path.exists(listed) else []
        if tuple(added) != parts[len(parts) - len(added):]:
            problems.append("%s: adds %s, but the parts' order is %s" % (listed, " ".join(added), " ".join(parts)))
        for part in sorted(os.listdir(folder)) if os.path.isdir(folder) else ():
            if os.path.isdir(os.path.join(folder, part)) and part not in parts:
                problems.append("%s: the part %s/ has no place in the parts' order" % (folder, part))
        rank = {part: i for i, part in enumerate(parts)}
        for path, text in sources(os.path.join("programs", program)):
            me = os.path.relpath(path, folder).split(os.sep)[0]
            if me not in rank:
                continue
            for name, line in includes(text):
                bits = name.split("/")
                if len(bits) > 2 and bits[0] == program:
                    part = bits[1]
                elif len(bits) > 1 and os.path.exists(os.path.join(folder, name)):
                    part = bits[0]
                else:
                    continue
                if part in rank and rank[part] > rank[me]:
                    problems.append("%s:%d: %s/ includes %s from %s/, a part above it" % (path, line, me, name, part))
    for p in problems:
        print(p)
    if problems:
        print("check_includes: %d include(s) across a private boundary" % len(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
