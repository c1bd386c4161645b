#!/usr/bin/env python3
"""The catalogue reader refuses what it cannot read with the file and line, and a
module's slot table comes out in catalogue order.

Runs tools/gen_stubs.py as the build does, on small catalogues written here: one
good catalogue, and for each fault a copy with one line changed.  Run by ctest;
standard library only.
"""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "gen_stubs.py")

GOOD = """\
# A small catalogue: one interface of the core, one a module implements.
interface com.zyr.GenericInterface level=1 min=0x01000300 slots=1 source=GenericInterface_stub implemented-by=core binder=GenericInterface_SetObjectProc:648:core
0 | GIGetPWX 535 | - | o=0!/held PWSObject **registry | status | PWS_GenericInterface_GIGetPWX
  > Gives the registry; 0, or -1.

interface com.zyr.test.Sample level=2 min=0x01000300 slots=3 source=Sample_stub object=sample implemented-by=samplemod
0 | SampleGet 9001 | - | x const char *name, o=0!/copy char **value | status | Sample_Get
  > Gives the value of name; 0, or -1.
1 | SampleCountByObject 9002 | SampleCount 9003 | none | value16 | -
  > Gives the count.
2 | SampleSet 9004 | - | x const char *name, x int16_t flag | status | Sample_Set
  > Sets name; 0, or -1.

class com.zyr.test.SampleImpl as=SampleImpl version=0x01010300
"""

GOOD_LINES = GOOD.splitlines(True)


def with_line(lineno, text):
    """GOOD with line lineno (1-based) replaced by text (None: removed)."""
    lines = list(GOOD_LINES)
    lines[lineno - 1] = "" if text is None else text + "\n"
    return "".join(lines)


def run(catalogue_text, *args):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "catalogue.tbl")
        with open(path, "w", encoding="utf-8") as f:
            f.write(catalogue_text)
        out = os.path.join(tmp, "out")
        extra = [a.replace("{tmp}", tmp) for a in args] or ["--out", out]
        proc = subprocess.run([sys.executable, GENERATOR, "--catalogue", path] + extra,
                              capture_output=True, text=True)
        files = {}
        for base, _, names in os.walk(tmp):
            for n in names:
                if n != "catalogue.tbl":
                    with open(os.path.join(base, n), encoding="utf-8") as f:
                        files[os.path.relpath(os.path.join(base, n), tmp)] = f.read()
        return proc, path, files


class RefusesWithFileAndLine(unittest.TestCase):
    # (what, line changed, its new text or None, the line the message names, words of the message)
    CASES = [
        ("misspelt attribute", 2,
         GOOD_LINES[1].rstrip("\n").replace("implemented-by=", "implemented_by="), 2, "unknown attribute"),
        ("misspelt binder attribute", 2, GOOD_LINES[1].rstrip("\n").replace("binder=", "bindr="), 2,
         "unknown attribute 'bindr'"),
        ("missing required attribute", 6, GOOD_LINES[5].rstrip("\n").replace(" slots=3", ""), 6,
         "missing attribute slots"),
        ("attribute given twice", 6, GOOD_LINES[5].rstrip("\n") + " level=2", 6, "given twice"),
        ("attribute without a value", 6, GOOD_LINES[5].rstrip("\n") + " object", 6, "attribute=value"),
        ("level not a number", 6, GOOD_LINES[5].rstrip("\n").replace("level=2", "level=two"), 6, "not a number"),
        ("row without its contract", 8, None, 7, "no contract line"),
        ("argument without a name", 7, GOOD_LINES[6].replace("char **value", "char **").rstrip("\n"), 7,
         "needs a C type and a name"),
        ("argument without a type", 7, GOOD_LINES[6].replace("x const char *name", "x name").rstrip("\n"), 7,
         "needs a C type and a name"),
        ("preset that does not fit the type", 7, GOOD_LINES[6].replace("o=0!/copy char", "o=-1h!/copy char").rstrip("\n"), 7,
         "does not fit"),
        ("five columns", 11, "2 | SampleSet 9004 | - | x const char *name | status", 11, "expected 6 columns"),
        ("output without its owner", 7, GOOD_LINES[6].replace("o=0!/copy", "o=0!").rstrip("\n"), 7,
         "say who owns it"),
        ("unknown owner", 7, GOOD_LINES[6].replace("/copy", "/mine").rstrip("\n"), 7, "unknown owner 'mine'"),
        ("owner of an input", 7, GOOD_LINES[6].replace("x const char *name", "x/copy const char *name").rstrip("\n"),
         7, "only an output that hands back a pointer"),
        ("pointer result without its owner", 9, GOOD_LINES[8].replace("| value16 |", "| value:char * |").rstrip("\n"),
         9, "say who owns it"),
        ("class without its short name", 14, "class com.zyr.test.SampleImpl version=0x01010300", 14,
         "class NAME as=SHORT version=VERSION"),
        ("class sharing an interface's short name", 14, "class com.zyr.test.Other as=Sample version=0x01000300", 14,
         "Sample already names com.zyr.test.Sample"),
        ("class naming an interface again", 14, "class com.zyr.test.Sample as=Other version=0x01000300", 14,
         "com.zyr.test.Sample already listed"),
    ]

    def test_each_fault_names_its_file_and_line(self):
        for what, lineno, text, named, words in self.CASES:
            with self.subTest(what):
                proc, path, _ = run(with_line(lineno, text))
                self.assertNotEqual(proc.returncode, 0, proc.stderr)
                self.assertIn("%s:%d:" % (path, named), proc.stderr)
                self.assertIn(words, proc.stderr)
                self.assertNotIn("Traceback", proc.stderr)

    def test_implementation_needs_its_implementer(self):
        text = GOOD.replace(" implemented-by=samplemod", "")
        proc, path, _ = run(text)
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn("%s:7:" % path, proc.stderr)
        self.assertIn("implemented-by=", proc.stderr)

    def test_good_catalogue(self):
        proc, _, files = run(GOOD)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        header = files[os.path.join("out", "include", "pws_stubs.h")]
        # Named, typed parameters with the contract above the declaration.
        self.assertIn("/* Gives the value of name; 0, or -1.\n", header)
        self.assertIn("int16_t SampleGet(PWSObject *sample, const char *name, char **value);", header)
        self.assertIn("int16_t SampleCount(void);", header)
        slots = files[os.path.join("out", "stubs", "pws_slots.h")]
        self.assertIn("PWS_SLOT_SampleCount = 1,", slots)
        self.assertIn("#define PWS_SLOTS_GenericInterface \\\n"
                      "    reinterpret_cast<PWSProc>(PWS_GenericInterface_GIGetPWX)", slots)
        # The module's table is not the core's to compile.
        self.assertNotIn("PWS_SLOTS_Sample ", slots)
        # Every interface's and named class's name and version, written once here.
        names = files[os.path.join("out", "include", "pws_interfaces.h")]
        self.assertIn('#define PWS_IFACE_Sample "com.zyr.test.Sample"\n#define PWS_VERSION_Sample 0x01000300u\n', names)
        self.assertIn('#define PWS_IFACE_SampleImpl "com.zyr.test.SampleImpl"\n'
                      '#define PWS_VERSION_SampleImpl 0x01010300u\n', names)
        self.assertIn('#include "pws_interfaces.h"', header)
        # Who owns what an output hands back is in the contract lines.
        self.assertIn("   value: new, freed by the caller with cp_free.\n", header)


class ModuleSlotTable(unittest.TestCase):
    def test_module_table_in_slot_order_with_inherited_slots_null(self):
        proc, _, files = run(GOOD, "--implementer", "samplemod", "--slots-out", "{tmp}/samplemod_slots.h")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        table = files["samplemod_slots.h"]
        self.assertIn("#define PWS_SLOTS_Sample \\\n    reinterpret_cast<PWSProc>(Sample_Get), \\\n"
                      "    nullptr, \\\n    reinterpret_cast<PWSProc>(Sample_Set)\n", table)
        self.assertIn("PWS_SLOT_COUNT_Sample = 3", table)
        self.assertNotIn("GenericInterface", table)

    def test_unknown_implementer_is_refused(self):
        proc, path, _ = run(GOOD, "--implementer", "nobody", "--slots-out", "{tmp}/x.h")
        self.assertNotEqual(proc.returncode, 0)
        self.assertIn("implemented-by=nobody", proc.stderr)


if __name__ == "__main__":
    unittest.main()
