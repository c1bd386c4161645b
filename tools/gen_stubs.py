#!/usr/bin/env python3
"""Generate the interface stubs of the core library from the interface catalogue.

The catalogue (lib/stubs/catalogue.tbl, format described at its top) lists every
interface the stubs reach and, slot by slot, the stub names, ids, argument shapes
and result kinds, and names each interface's procedure binder and the copies that
carry it.  From it this script writes (into --out):

  include/pws_stubs.h          the prototypes of every stub and binder; those not
                               compiled into the core only under PWS_CLIENT
  stubs/pws_stubs.cpp          the core's regular method and global stubs and its
                               binders (the "whole" and close shapes are written by
                               hand in lib/stubs/ and only declared here)
  stubs/pws_stubs_client.cpp   the client copy of the regular stubs: the core's and
                               the client-only ones
  stubs/pws_binders_CARRIER.cpp  the binders of the client copy, the print-decoration
                               extension's copy and the form library's copy
  stubs/functions_stubs.tbl    a functions table fragment (NUMBER NAME FLAGS) that
                               tools/gen_core_tables.py joins with the components'
                               tables, so the export list comes from the catalogue
  stubs/pws_stub_rows.inc      one row per stub for the table-driven stub tests
  stubs/pws_binder_rows.inc    one row per binder, with its derived slot map

A binder's map is derived from the rows, never written: slot k is named by the id
of the plain-named stub of row k (the global stub where the row has one).

Python 3, standard library only.
"""
import argparse
import os
import re
import sys

from gen_core_tables import c_decl, write_out

PRESETS = {"0": "0", "0h": "0", "-1h": "-1", "0.0": "0.0"}
DEFAULT_OUT_TYPE = {"0": "uintptr_t *", "0h": "int16_t *", "-1h": "int16_t *", "0.0": "double *"}
FLAGS = {"", "internal", "client", "formlib"}
CARRIERS = ("core", "client", "adorner", "formlib")
ROOT_BINDER = "PWSObject_SetObjectProc"
GENERIC_INTERFACE = "com.zyr.GenericInterface"


def fail(msg):
    sys.stderr.write("gen_stubs: %s\n" % msg)
    sys.exit(1)


class Arg:
    def __init__(self, text, where):
        text = text.strip()
        self.ctype = None
        if ":" in text:
            text, self.ctype = [t.strip() for t in text.split(":", 1)]
        self.required = text.endswith("!")
        if self.required:
            text = text[:-1]
        self.is_object = text == "@"
        self.preset = None
        if self.is_object:
            self.ctype = "PWSObject *"
            self.required = True
        elif text == "x":
            self.ctype = self.ctype or "uintptr_t"
        elif text.startswith("o="):
            self.preset = text[2:]
            if self.preset not in PRESETS:
                fail("%s: unknown preset %r" % (where, self.preset))
            self.ctype = self.ctype or DEFAULT_OUT_TYPE[self.preset]
            if not self.ctype.endswith("*"):
                fail("%s: an output needs a pointer type" % where)
        else:
            fail("%s: cannot read argument %r" % (where, text))


class Stub:
    """One C stub: a method stub or a global stub of one slot."""

    def __init__(self, iface, row, name, ident, flag, is_global):
        self.iface = iface
        self.row = row
        self.name = name
        self.id = ident
        self.flag = flag
        self.is_global = is_global

    @property
    def in_core(self):
        return self.flag in ("", "internal")

    @property
    def exported(self):
        return self.flag == ""


class Row:
    pass


class Binder:
    """The procedure binder of one interface, with the map derived from its rows."""

    def __init__(self, iface, attribute, slots, where):
        parts = attribute.split(":")
        if len(parts) != 3 or not re.match(r"^[A-Za-z_]\w*$", parts[0]):
            fail("%s: expected binder=NAME:ID:CARRIERS, got %r" % (where, attribute))
        self.iface = iface
        self.name = parts[0]
        self.id = int(parts[1])
        self.carriers = parts[2].split(",")
        if set(self.carriers) - set(CARRIERS):
            fail("%s: carriers are a comma list of %s" % (where, ", ".join(CARRIERS)))
        self.slot_count = int(slots) if slots is not None else iface.slot_count
        if not 0 < self.slot_count <= iface.slot_count:
            fail("%s: binder-slots outside the interface" % where)
        self.parent = None
        self.ids = []


class Interface:
    pass


def parse_stub_cell(cell, where):
    cell = cell.strip()
    if cell == "-":
        return None
    parts = cell.split()
    if len(parts) not in (2, 3):
        fail("%s: expected 'Name id [flag]', got %r" % (where, cell))
    flag = parts[2] if len(parts) == 3 else ""
    if flag not in FLAGS:
        fail("%s: unknown flag %r" % (where, flag))
    if not re.match(r"^[A-Za-z_]\w*$", parts[0]):
        fail("%s: bad stub name %r" % (where, parts[0]))
    return parts[0], int(parts[1]), flag


def read_catalogue(path):
    interfaces = []
    cur = None
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            where = "%s:%d" % (path, lineno)
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line.startswith("interface "):
                words = line.split()
                cur = Interface()
                cur.name = words[1]
                fields = dict(w.split("=", 1) for w in words[2:])
                cur.level = int(fields["level"])
                cur.min_version = int(fields["min"], 16)
                cur.slot_count = int(fields["slots"])
                cur.source = fields["source"]
                cur.rows = []
                cur.binder = None
                if "binder" in fields:
                    cur.binder = Binder(cur, fields["binder"], fields.get("binder-slots"), where)
                elif "binder-slots" in fields:
                    fail("%s: binder-slots without a binder" % where)
                interfaces.append(cur)
                continue
            if cur is None:
                fail("%s: row before any interface" % where)
            cells = line.split("|")
            if len(cells) != 5:
                fail("%s: expected 5 columns" % where)
            row = Row()
            row.slot = int(cells[0])
            row.where = where
            if not 0 <= row.slot < cur.slot_count:
                fail("%s: slot outside the interface" % where)
            args = cells[3].strip()
            row.shape = "regular"
            if args == "close":
                row.shape = "close"
                row.args = []
            elif args.startswith("whole:"):
                row.shape = "whole"
                row.args = [Arg(a, where) for a in args[6:].split(",")]
                if sum(a.is_object for a in row.args) != 1:
                    fail("%s: a whole stub marks its object with one @" % where)
            elif args == "none":
                row.args = []
            else:
                row.args = [Arg(a, where) for a in args.split(",")]
            result = cells[4].strip()
            kind, _, rtype = result.partition(":")
            row.kind = kind.strip()
            if row.kind not in ("status", "value", "value16"):
                fail("%s: unknown result %r" % (where, result))
            row.rtype = {"status": "int16_t", "value16": "int16_t"}.get(row.kind) or (rtype.strip() or "uintptr_t")
            row.stubs = []
            m = parse_stub_cell(cells[1], where)
            if m:
                row.stubs.append(Stub(cur, row, m[0], m[1], m[2], False))
            g = parse_stub_cell(cells[2], where)
            if g:
                if row.shape != "regular":
                    fail("%s: only regular shapes have global stubs" % where)
                row.stubs.append(Stub(cur, row, g[0], g[1], g[2], True))
            if not row.stubs:
                fail("%s: a row needs a stub" % where)
            cur.rows.append(row)
    return interfaces


def check(interfaces):
    names, ids = {}, {}
    for iface in interfaces:
        slots = [r.slot for r in iface.rows]
        if sorted(slots) != list(range(iface.slot_count)):
            fail("%s: slots must be 0..%d once each" % (iface.name, iface.slot_count - 1))
        for row in iface.rows:
            for s in row.stubs:
                if s.name in names:
                    fail("%s: stub %s already at %s" % (row.where, s.name, names[s.name]))
                if s.id in ids:
                    fail("%s: id %d already names %s" % (row.where, s.id, ids[s.id]))
                names[s.name] = row.where
                ids[s.id] = s.name


def derive_binders(interfaces):
    """Fill in each binder's map and parent; answer the binders in catalogue order."""
    binders = [i.binder for i in interfaces if i.binder]
    generic = next((i.binder for i in interfaces if i.name == GENERIC_INTERFACE and i.binder), None)
    ids = {s.id: s.name for i in interfaces for r in i.rows for s in r.stubs}
    names = set(s.name for i in interfaces for r in i.rows for s in r.stubs)
    for b in binders:
        iface = b.iface
        if iface.level not in (1, 2):
            fail("%s: a binder fills level 1 or 2, not %d" % (iface.name, iface.level))
        b.parent = generic if iface.level == 2 else None
        if iface.level == 2 and not b.parent:
            fail("%s: a level-2 binder needs the binder of %s" % (iface.name, GENERIC_INTERFACE))
        # The parent must be there wherever this binder is: in the core itself, and
        # for every other copy in the client copy that each module compiles in.
        if b.parent:
            for c in b.carriers:
                need = "core" if c == "core" else "client"
                if need not in b.parent.carriers:
                    fail("%s: its %s copy needs %s in the %s copy" % (b.name, c, b.parent.name, need))
        if b.id in ids or b.name in names:
            fail("%s: binder %s (%d) clashes with a stub" % (iface.name, b.name, b.id))
        rows = sorted(iface.rows, key=lambda r: r.slot)[:b.slot_count]
        b.ids = [next((s for s in r.stubs if s.is_global), r.stubs[0]).id for r in rows]
        ids[b.id] = b.name
        names.add(b.name)
    return binders


def parent_name(binder):
    return binder.parent.name if binder.parent else ROOT_BINDER


def core_stubs(interfaces):
    return [s for i in interfaces for r in i.rows for s in r.stubs if s.in_core]


def fail_value(row):
    return "-1" if row.kind in ("status", "value16") else "0"


def param_list(stub):
    row = stub.row
    if row.shape == "close":
        return ["PWSObject **objectVar"]
    if row.shape == "whole":
        out = []
        n = 0
        for a in row.args:
            if a.is_object:
                out.append("PWSObject *object")
            else:
                n += 1
                out.append(c_decl(a.ctype, "a%d" % n))
        return out
    out = [] if stub.is_global else ["PWSObject *object"]
    out += [c_decl(a.ctype, "a%d" % (i + 1)) for i, a in enumerate(row.args)]
    return out or ["void"]


def doc_lines(stub):
    row = stub.row
    iface = stub.iface
    what = "looks %s up in the registry and calls" % iface.name if stub.is_global else "calls"
    first = "/* %s slot %d at level %d of %s (id %d)." % (what, row.slot, iface.level, iface.name, stub.id)
    first = first[0:3] + first[3].upper() + first[4:]
    fails = {"status": "0, or -1 after a report",
             "value": "the slot's value, or 0 after a report",
             "value16": "the slot's 16-bit value, or -1 after a report"}[row.kind]
    return [first, "   Answers %s (107, 749, 144, 118%s). */" % (fails, ", 550" if stub.is_global else "")]


def binder_doc(b):
    return ["/* Stores procedure in the slot of the object's level-%d table that functionId" % b.iface.level,
            "   names; other ids go to %s.  Answers 0, -1 after a report" % parent_name(b),
            "   at %d (107, 749), or the parent's failure (then 118). */" % b.id]


def binder_params():
    return "PWSObject *object, PWSProc procedure, uint32_t functionId"


def write_header(interfaces):
    lines = ["/*",
             " * pws_stubs.h - the interface stubs: one C function per interface operation,",
             " * and the binders that fill an object's own table slot by slot.",
             " *",
             " * Generated by tools/gen_stubs.py from lib/stubs/catalogue.tbl: do not edit.",
             " * A method stub takes the interface object (first, or where its shape says);",
             " * a global stub finds the object in the registry on every call.  Output",
             " * pointers are preset before the call; failures are reported at the stub's id.",
             " * What the core does not compile is declared only for the client copies",
             " * (PWS_CLIENT).",
             " */",
             "#ifndef PWS_STUBS_H", "#define PWS_STUBS_H", "",
             "#include \"pwx_object.h\"", "", "PWS_BEGIN_DECLS", ""]
    for iface in interfaces:
        core, client = [], []
        for s in (s for r in iface.rows for s in r.stubs):
            (core if s.in_core else client).extend(
                doc_lines(s) + ["PWS_API %s(%s);" % (c_decl(s.row.rtype, s.name), ", ".join(param_list(s)))])
        b = iface.binder
        if b:
            (core if "core" in b.carriers else client).extend(
                binder_doc(b) + ["PWS_API PWSStatus %s(%s);" % (b.name, binder_params())])
        if not core and not client:
            continue
        lines.append("/* %s: level %d, minimum version 0x%08X, %d slots. */" %
                     (iface.name, iface.level, iface.min_version, iface.slot_count))
        lines += core
        if client:
            lines += ["#ifdef PWS_CLIENT"] + client + ["#endif"]
        lines.append("")
    lines += ["PWS_END_DECLS", "", "#endif", ""]
    return "\n".join(lines)


def proc_type(row):
    types = ["PWSObject *"] + [a.ctype for a in row.args]
    return "%s (*)(%s)" % (row.rtype, ", ".join(types))


def stub_body(stub):
    row = stub.row
    iface = stub.iface
    fv = fail_value(row)
    args = ["a%d" % (i + 1) for i in range(len(row.args))]
    src = []
    src.append("%s(%s) {" % (c_decl(row.rtype, stub.name), ", ".join(param_list(stub))))
    src.append("    static const PWSStubSite site = {kSource_%s, %du, %d, 0x%08Xu, %d, %s};" %
               (iface.source, stub.id, iface.level, iface.min_version, row.slot,
                '"%s"' % iface.name if stub.is_global else "nullptr"))
    required = ([] if stub.is_global else ["!object"]) + ["!" + a for a, x in zip(args, row.args) if x.required]
    if required:
        src.append("    if (%s) {\n        PWSStub_BadArgs(&site, __LINE__);\n        return %s;\n    }" % (" || ".join(required), fv))
    for a, x in zip(args, row.args):
        if x.preset is not None:
            guard = "" if x.required else "if (%s) " % a
            src.append("    %s*%s = %s;" % (guard, a, PRESETS[x.preset]))
    if stub.is_global:
        src.append("    PWSObject *object = PWSStub_Lookup(&site, __LINE__);")
        src.append("    if (!object) return %s;" % fv)
    src.append("    auto proc = reinterpret_cast<%s>(PWSStub_Slot(&site, object, __LINE__));" % proc_type(row))
    src.append("    if (!proc) return %s;" % fv)
    call = "proc(%s)" % ", ".join(["object"] + args)
    if row.kind == "status":
        src.append("    return PWSStub_Status(&site, %s, __LINE__);" % call)
    else:
        src.append("    const int32_t seed = TEGetErrorSeed();")
        src.append("    %s = %s;" % (c_decl(row.rtype, "result"), call))
        src.append("    if (PWSStub_ValueFailed(&site, seed, __LINE__)) return %s;" % fv)
        src.append("    return result;")
    src.append("}")
    return src


def binder_ids(b, indent):
    chunks = [", ".join("%du" % i for i in b.ids[k:k + 12]) for k in range(0, len(b.ids), 12)]
    return (",\n" + indent).join(chunks)


def binder_body(b):
    return ["PWSStatus %s(%s) {" % (b.name, binder_params()),
            "    static const uint32_t ids[] = {%s};" % binder_ids(b, " " * 35),
            "    static const PWSBinderSite site = {kSource_%s, %du, %d, ids, %d, &%s};" %
            (b.iface.source, b.id, b.iface.level, len(b.ids), parent_name(b)),
            "    return PWSStub_Bind(&site, object, procedure, functionId, __LINE__);",
            "}"]


def write_source(interfaces, intro, stub_wanted, carrier):
    """The regular stubs that stub_wanted accepts and the binders that carrier carries."""
    src = ["// Generated by tools/gen_stubs.py from lib/stubs/catalogue.tbl: do not edit."]
    src += ["// " + line for line in intro]
    src += ["#include \"pws_stubs.h\"", "#include \"stubs/pws_stub_call.h\"", "#include \"tess_err.h\"", ""]
    for iface in interfaces:
        stubs = [s for r in iface.rows for s in r.stubs if r.shape == "regular" and stub_wanted(s)]
        binder = iface.binder if iface.binder and carrier in iface.binder.carriers else None
        if not stubs and not binder:
            continue
        src.append("// %s" % iface.name)
        src.append("static const char kSource_%s[] = \"%s\";" % (iface.source, iface.source))
        src.append("")
        for s in stubs:
            src += stub_body(s)
            src.append("")
        if binder:
            src += binder_body(binder)
            src.append("")
    return "\n".join(src)


def write_functions(interfaces, binders):
    lines = ["# Generated by tools/gen_stubs.py from lib/stubs/catalogue.tbl: do not edit."]
    for s in core_stubs(interfaces):
        lines.append("%d %s %s" % (s.id, s.name, "export" if s.exported else "none"))
    # The core's binders serve the core itself: neither exported nor offered by number.
    for b in binders:
        if "core" in b.carriers:
            lines.append("%d %s none" % (b.id, b.name))
    return "\n".join(lines) + "\n"


def arg_spec(a):
    if a.is_object:
        return "{PWS_ARG_OBJECT, 1, PWS_PRESET_NONE, 0}"
    if a.preset is None:
        return "{PWS_ARG_IN, %d, PWS_PRESET_NONE, 0}" % a.required
    preset = {"0": "PWS_PRESET_ZERO", "0h": "PWS_PRESET_ZERO", "-1h": "PWS_PRESET_MINUS1",
              "0.0": "PWS_PRESET_ZERO"}[a.preset]
    return "{PWS_ARG_OUT, %d, %s, sizeof(*static_cast<%s>(nullptr))}" % (a.required, preset, a.ctype)


def write_rows(interfaces):
    src = ["// Generated by tools/gen_stubs.py from lib/stubs/catalogue.tbl: do not edit.",
           "// One row per stub compiled into the core, with an invoker that calls the stub",
           "// from words.  Included by the stub tests after they define PWSStubRow,",
           "// stub_arg<T>() and stub_word().", ""]
    rows = []
    for i, s in enumerate(core_stubs(interfaces)):
        row = s.row
        inv = "invoke_%d" % i
        if row.shape == "close":
            call = "%s(objectVar)" % s.name
        else:
            parts = []
            n = 0
            if not s.is_global and row.shape == "regular":
                parts.append("object")
            for a in row.args:
                if a.is_object:
                    parts.append("object")
                else:
                    parts.append("stub_arg<%s>(w[%d])" % (a.ctype, n))
                    n += 1
            call = "%s(%s)" % (s.name, ", ".join(parts))
        src.append("static uintptr_t %s(PWSObject *object, PWSObject **objectVar, const uintptr_t *w) {" % inv)
        src.append("    (void)object; (void)objectVar; (void)w;")
        src.append("    return stub_word(%s);" % call)
        src.append("}")
        specs = [arg_spec(a) for a in row.args]
        shape = {"regular": "PWS_SHAPE_GLOBAL" if s.is_global else "PWS_SHAPE_METHOD",
                 "whole": "PWS_SHAPE_WHOLE", "close": "PWS_SHAPE_CLOSE"}[row.shape]
        kind = {"status": "PWS_RESULT_STATUS", "value": "PWS_RESULT_VALUE", "value16": "PWS_RESULT_VALUE16"}[row.kind]
        rows.append('    {"%s", "%s", %du, %s, %s, %d, 0x%08Xu, %d, %d, %d, {%s}, %s},' %
                    (s.name, s.iface.name, s.id, shape, kind, s.iface.level, s.iface.min_version, row.slot,
                     int(s.exported), len(specs), ", ".join(specs), inv))
    src.append("")
    src.append("static const PWSStubRow kStubRows[] = {")
    src += rows
    src.append("};")
    return "\n".join(src) + "\n"


def write_binder_rows(binders):
    src = ["// Generated by tools/gen_stubs.py from lib/stubs/catalogue.tbl: do not edit.",
           "// One row per binder of every copy, with its derived slot map and, for the",
           "// core's binders, the binder itself.  Included by the binder tests after they",
           "// define PWSBinderRow.", ""]
    for b in binders:
        src.append("static const uint32_t kBinderIds_%s[] = {%s};" % (b.name, binder_ids(b, "    ")))
    src += ["", "static const PWSBinderRow kBinderRows[] = {"]
    for b in binders:
        src.append('    {"%s", "%s", "%s", {"%s", %du, %d, kBinderIds_%s, %d, &%s}, %s},' %
                   (b.name, b.iface.name, ",".join(b.carriers), b.iface.source, b.id, b.iface.level, b.name,
                    len(b.ids), parent_name(b), "&" + b.name if "core" in b.carriers else "nullptr"))
    src.append("};")
    return "\n".join(src) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--catalogue", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    interfaces = read_catalogue(args.catalogue)
    check(interfaces)
    binders = derive_binders(interfaces)
    stubs = os.path.join(args.out, "stubs")
    write_out(os.path.join(args.out, "include", "pws_stubs.h"), write_header(interfaces))
    write_out(os.path.join(stubs, "pws_stubs.cpp"), write_source(
        interfaces, ["The core's regular method and global stubs of every interface and its",
                     "binders; the shapes that differ are written by hand in lib/stubs/."],
        lambda s: s.in_core, "core"))
    write_out(os.path.join(stubs, "pws_stubs_client.cpp"), write_source(
        interfaces, ["The client copy of the regular stubs: the core's and the client-only ones.",
                     "Compiled with PWS_CLIENT, next to lib/stubs/*.cpp."],
        lambda s: s.flag != "formlib", None))
    for carrier in CARRIERS[1:]:
        write_out(os.path.join(stubs, "pws_binders_%s.cpp" % carrier), write_source(
            interfaces, ["The binders of the %s copy; compiled with PWS_CLIENT." % carrier],
            lambda s: False, carrier))
    write_out(os.path.join(stubs, "functions_stubs.tbl"), write_functions(interfaces, binders))
    write_out(os.path.join(stubs, "pws_stub_rows.inc"), write_rows(interfaces))
    write_out(os.path.join(stubs, "pws_binder_rows.inc"), write_binder_rows(binders))


if __name__ == "__main__":
    main()
