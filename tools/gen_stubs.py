#!/usr/bin/env python3
"""Generate the interface stubs of the core library from the interface catalogue.

The catalogue (core/stubs/catalogue.tbl, format described at its top) lists every
interface the stubs reach and, slot by slot, the stub names, ids, named and typed
arguments, result kinds, contracts and implementing functions, and names each
interface's procedure binder and the copies that carry it.  The reader stops at
anything it cannot read, naming the file and line.  From it this script writes
(into --out):

  include/pws_stubs.h          the prototypes of every stub and binder, each with
                               its contract; those not compiled into the core only
                               under PWS_CLIENT
  stubs/pws_slots.h            the slot of every operation (PWS_SLOT_<Operation>)
                               and the core's class tables (PWS_SLOTS_<Interface>)
  stubs/pws_stub_sites.h       the call sites of the stubs written by hand
  stubs/pws_stubs.cpp          the core's regular method and global stubs and its
                               binders (the "whole" and close shapes are written by
                               hand in core/stubs/ and only declared here)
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

With --implementer MODULE --slots-out FILE it writes only the slot numbers and
class tables of the interfaces marked implemented-by=MODULE: a module's own.

Python 3, standard library only.
"""
import argparse
import os
import re
import sys
import textwrap

from gen_core_tables import c_decl, write_out

PRESETS = {"0": "0", "0h": "0", "-1h": "-1", "0.0": "0.0"}
FLAGS = {"", "internal", "client", "formlib"}
CARRIERS = ("core", "client", "adorner", "formlib")
ROOT_BINDER = "PWSObject_SetObjectProc"
GENERIC_INTERFACE = "com.zyr.GenericInterface"


def fail(msg):
    sys.stderr.write("gen_stubs: %s\n" % msg)
    sys.exit(1)


C_NAME = re.compile(r"^[A-Za-z_]\w*$")
# Names the generated stub bodies use for themselves.
RESERVED = {"site", "proc", "seed", "result", "objectVar"}


# Who owns what an output or a result hands back: the text the header's contract
# line gives for each owner word (what is the argument's name, or "the result").
OWNERS = {
    "own": "the {object}'s own storage, not freed by the caller and valid while the {object} keeps it",
    "copy": "new, freed by the caller with cp_free",
    "copies": "a new array, freed by the caller with cp_free: each entry, then the array",
    "array": "a new array of objects that stay their owners': the caller frees the array only, with cp_free",
    "new": "a new object, deleted by the caller",
    "held": "not handed over: the caller neither frees nor deletes it",
    "placed": "part of the form it is placed in (made without a place, a new form: the caller destroys it)",
    "thread": "the calling thread's own buffer, overwritten by its next call: not freed",
    "lock": "a lock the caller releases with PWXReleaseProperty",
    # The one owner word of an input: a cp_malloc buffer the callee takes over.
    "kept": "handed over: the {object} keeps it (and frees it) when the call answers 0; "
            "on any other answer it stays the caller's",
}


def owner_word(text, where, what):
    """The owner word after a '/' (None when there is none), checked."""
    if text is None:
        return None
    if text not in OWNERS:
        fail("%s: %s: unknown owner %r (known: %s)" % (where, what, text, ", ".join(OWNERS)))
    return text


class Arg:
    """One argument: its shape (x, o=V, with ! when required, or @ for the object
    of a whole stub; an output that hands back a pointer ends in /OWNER) and its C
    declaration ("const char *name")."""

    def __init__(self, text, where, object_name):
        text = text.strip()
        shape, _, decl = text.partition(" ")
        decl = decl.strip()
        shape, slash, owner = shape.partition("/")
        self.owner = owner_word(owner if slash else None, where, "argument %r" % text)
        self.required = shape.endswith("!")
        if self.required:
            shape = shape[:-1]
        self.is_object = shape == "@"
        self.preset = None
        if self.is_object:
            if decl:
                fail("%s: @ takes no declaration; the interface's object= names it" % where)
            self.ctype, self.name = "PWSObject *", object_name
            self.required = True
            return
        if shape.startswith("o="):
            self.preset = shape[2:]
            if self.preset not in PRESETS:
                fail("%s: unknown preset %r" % (where, self.preset))
        elif shape != "x":
            fail("%s: cannot read argument %r (x, o=V or @, then a C declaration)" % (where, text))
        m = re.match(r"^(.*[\s*])([A-Za-z_]\w*)$", decl)
        if not m or not m.group(1).strip():
            fail("%s: argument %r needs a C type and a name, as in 'x const char *name'" % (where, text))
        self.ctype = c_type(m.group(1))
        self.name = m.group(2)
        if self.name in RESERVED:
            fail("%s: argument name %r is taken by the stub itself" % (where, self.name))
        if self.preset is not None and not self.ctype.endswith("*"):
            fail("%s: an output needs a pointer type" % where)
        if self.preset is not None:
            width = {"double *": "0.0", "int16_t *": "16", "uint16_t *": "16"}.get(self.ctype, "0")
            if width != {"0.0": "0.0", "0h": "16", "-1h": "16"}.get(self.preset, "0"):
                fail("%s: preset %s does not fit %s (0.0: a double, 0h and -1h: a 16-bit number,"
                     " 0: any other pointer)" % (where, self.preset, self.ctype))
        hands = self.preset is not None and self.ctype.count("*") >= 2
        if self.owner == "kept":
            # An input buffer handed over to the callee (read by the Java binding
            # generator, which must not free what the callee keeps).
            if self.preset is not None or not self.ctype.endswith("*") or self.ctype.startswith("const "):
                fail("%s: /kept names an input the callee takes over: 'x/kept char *name'" % where)
            return
        if hands and self.owner is None:
            fail("%s: output %s hands back a pointer: say who owns it (/%s)" % (where, self.name, ", /".join(OWNERS)))
        if self.owner is not None and not hands:
            fail("%s: only an output that hands back a pointer names its owner" % where)


def c_type(text):
    """A C type written the one way the generated code writes it: "char **"."""
    stars = text.count("*")
    base = " ".join(text.replace("*", " ").split())
    return base + (" " + "*" * stars if stars else "")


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


# Interface attributes: name -> required.
ATTRIBUTES = {"level": True, "min": True, "slots": True, "source": True, "object": False,
              "implemented-by": False, "binder": False, "binder-slots": False}


def number(text, where, what, base=10):
    try:
        return int(text, base)
    except ValueError:
        fail("%s: %s is not a number: %r" % (where, what, text))


def read_interface(line, where):
    words = line.split()
    if len(words) < 2 or "=" in words[1]:
        fail("%s: expected 'interface NAME attribute=value ...'" % where)
    fields = {}
    for w in words[2:]:
        key, eq, value = w.partition("=")
        if not eq or not value:
            fail("%s: expected attribute=value, got %r" % (where, w))
        if key not in ATTRIBUTES:
            fail("%s: unknown attribute %r (known: %s)" % (where, key, ", ".join(ATTRIBUTES)))
        if key in fields:
            fail("%s: attribute %r given twice" % (where, key))
        fields[key] = value
    missing = [k for k, required in ATTRIBUTES.items() if required and k not in fields]
    if missing:
        fail("%s: missing attribute%s %s" % (where, "s" if len(missing) > 1 else "", ", ".join(missing)))
    cur = Interface()
    cur.name = words[1]
    cur.where = where
    cur.level = number(fields["level"], where, "level")
    cur.min_version = number(fields["min"], where, "min", 16)
    cur.slot_count = number(fields["slots"], where, "slots")
    cur.source = fields["source"]
    if not re.match(r"^[A-Za-z_]\w*_stub$", cur.source):
        fail("%s: source must be NAME_stub, got %r" % (where, cur.source))
    cur.short = cur.source[:-len("_stub")]
    cur.object_name = fields.get("object", "object")
    if not C_NAME.match(cur.object_name):
        fail("%s: object= must be a C name" % where)
    cur.implementer = fields.get("implemented-by")
    if cur.implementer is not None and not C_NAME.match(cur.implementer):
        fail("%s: implemented-by= must be a plain name (core, or a module)" % where)
    cur.rows = []
    cur.binder = None
    if "binder" in fields:
        cur.binder = Binder(cur, fields["binder"], fields.get("binder-slots"), where)
    elif "binder-slots" in fields:
        fail("%s: binder-slots without a binder" % where)
    return cur


def read_row(cur, line, where):
    cells = line.split("|")
    if len(cells) != 6:
        fail("%s: expected 6 columns (SLOT | METHOD | GLOBAL | ARGUMENTS | RESULT | IMPLEMENTATION)" % where)
    row = Row()
    row.slot = number(cells[0].strip(), where, "the slot")
    row.where = where
    row.contract = None
    if not 0 <= row.slot < cur.slot_count:
        fail("%s: slot outside the interface" % where)
    args = cells[3].strip()
    row.shape = "regular"
    if args == "close":
        row.shape = "close"
        row.args = []
    elif args.startswith("whole:"):
        row.shape = "whole"
        row.args = [Arg(a, where, cur.object_name) for a in args[6:].split(",")]
        if sum(a.is_object for a in row.args) != 1:
            fail("%s: a whole stub marks its object with one @" % where)
    elif args == "none":
        row.args = []
    else:
        row.args = [Arg(a, where, cur.object_name) for a in args.split(",")]
        if any(a.is_object for a in row.args):
            fail("%s: @ belongs to whole stubs only" % where)
    names = [a.name for a in row.args if not a.is_object]
    if len(set(names)) != len(names) or cur.object_name in names:
        fail("%s: two arguments share a name (the object is %r)" % (where, cur.object_name))
    result = cells[4].strip()
    kind, _, rtype = result.partition(":")
    row.kind = kind.strip()
    if row.kind not in ("status", "value", "value16", "made"):
        fail("%s: unknown result %r" % (where, result))
    rtype, slash, owner = rtype.partition("/")
    row.owner = owner_word(owner.strip() if slash else None, where, "result")
    if row.owner == "kept":
        fail("%s: /kept names an input the callee takes over, not a result" % where)
    row.rtype = {"status": "int16_t", "value16": "int16_t"}.get(row.kind) or c_type(rtype or "uintptr_t")
    if row.rtype.endswith("*") and row.owner is None:
        fail("%s: the result is a pointer: say who owns it (value:TYPE/OWNER)" % where)
    if row.owner is not None and not row.rtype.endswith("*"):
        fail("%s: only a pointer result names its owner" % where)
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
    row.plain = next((s for s in row.stubs if s.is_global), row.stubs[0])
    impl = cells[5].strip()
    row.impl = None if impl == "-" else impl
    if row.impl is not None and not C_NAME.match(row.impl):
        fail("%s: the implementation is a C function name or -, got %r" % (where, impl))
    return row


class NamedClass:
    """A class the code names that no stub reaches: only its name and version."""


def read_class(line, where):
    words = line.split()
    fields = {}
    for w in words[2:]:
        key, eq, value = w.partition("=")
        if not eq or not value or key not in ("as", "version") or key in fields:
            fail("%s: expected 'class NAME as=SHORT version=VERSION'" % where)
        fields[key] = value
    if len(words) < 2 or "=" in words[1] or set(fields) != {"as", "version"}:
        fail("%s: expected 'class NAME as=SHORT version=VERSION'" % where)
    cls = NamedClass()
    cls.name = words[1]
    cls.where = where
    cls.short = fields["as"]
    if not C_NAME.match(cls.short):
        fail("%s: as= must be a C name" % where)
    cls.min_version = number(fields["version"], where, "version", 16)
    return cls


def read_catalogue(path, classes=None):
    interfaces = []
    cur = None
    last = None
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            where = "%s:%d" % (path, lineno)
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            if line.lstrip().startswith(">"):
                if last is None or last.contract is not None:
                    fail("%s: a contract line follows its row, one per row" % where)
                last.contract = line.lstrip()[1:].strip()
                if not last.contract:
                    fail("%s: empty contract" % where)
                continue
            if last is not None and last.contract is None:
                fail("%s: the row has no contract line ('> what it does; what it answers')" % last.where)
            last = None
            if line.startswith("class "):
                named = read_class(line, where)
                if classes is not None:
                    classes.append(named)
                cur = None
                continue
            if line.startswith("interface"):
                cur = read_interface(line, where)
                interfaces.append(cur)
                continue
            if cur is None:
                fail("%s: row before any interface" % where)
            last = read_row(cur, line, where)
            cur.rows.append(last)
    if last is not None and last.contract is None:
        fail("%s: the row has no contract line ('> what it does; what it answers')" % last.where)
    for iface in interfaces:
        named = [r for r in iface.rows if r.impl]
        if iface.implementer and not named:
            fail("%s: implemented-by=%s, but no row names its function" % (iface.where, iface.implementer))
        if named and not iface.implementer:
            fail("%s: rows name implementations; say whose with implemented-by=" % named[0].where)
    return interfaces


def check(interfaces):
    names, ids = {}, {}
    for iface in interfaces:
        slots = [r.slot for r in iface.rows]
        if sorted(slots) != list(range(iface.slot_count)):
            fail("%s: the rows of %s must hold slots 0..%d once each" % (iface.where, iface.name, iface.slot_count - 1))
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
    obj = "PWSObject *" + stub.iface.object_name
    if row.shape == "close":
        return ["PWSObject **%sVar" % stub.iface.object_name]
    if row.shape == "whole":
        return [c_decl(a.ctype, a.name) for a in row.args]
    out = [] if stub.is_global else [obj]
    out += [c_decl(a.ctype, a.name) for a in row.args]
    return out or ["void"]


def doc_lines(stub):
    """The contract, then where the stub calls and what it answers on failure."""
    row = stub.row
    iface = stub.iface
    how = "Finds %s in the registry, then calls" % iface.name if stub.is_global else "Calls"
    fails = {"status": "-1", "value": "0", "value16": "-1", "made": "0"}[row.kind]
    # Who owns what the stub hands back, one sentence per kind of owner.
    owned = [(a.name, a.owner) for a in row.args if getattr(a, "owner", None)]
    if row.owner:
        owned.append(("result", row.owner))
    text = textwrap.wrap(row.contract, 90)
    for owner in dict.fromkeys(o for _, o in owned):
        names = [n for n, o in owned if o == owner]
        what = OWNERS[owner].replace("{object}", iface.object_name)
        text += textwrap.wrap("%s: %s." % (", ".join(names), what), 90)
    text += ["%s slot %d of %s (id %d); %s after a report on failure." % (how, row.slot, iface.name, stub.id, fails)]
    return ["/* " + text[0]] + ["   " + t for t in text[1:-1]] + ["   " + text[-1] + " */"]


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
             " * Generated by tools/gen_stubs.py from core/stubs/catalogue.tbl: do not edit.",
             " * A method stub takes the interface object (first, or where its shape says);",
             " * a global stub finds the object in the registry on every call.  Output",
             " * pointers are preset before the call.  A stub refuses a NULL object or a NULL",
             " * required pointer (107), a table older than the interface's minimum version",
             " * (749) and, for a global stub, an interface nobody registered (550); a failing",
             " * slot is reported as 118.  Every report is made at the stub's id.  What the",
             " * core does not compile is declared only for the client copies (PWS_CLIENT).",
             " */",
             "#ifndef PWS_STUBS_H", "#define PWS_STUBS_H", "",
             "#include \"pws_interfaces.h\"", "#include \"pwx_object.h\"", "", "PWS_BEGIN_DECLS", ""]
    for iface in interfaces:
        core, client = [], []
        for s in (s for r in iface.rows for s in r.stubs):
            (core if s.in_core else client).extend(
                [""] + doc_lines(s) + ["PWS_API %s(%s);" % (c_decl(s.row.rtype, s.name), ", ".join(param_list(s)))])
        b = iface.binder
        if b:
            (core if "core" in b.carriers else client).extend(
                [""] + binder_doc(b) + ["PWS_API PWSStatus %s(%s);" % (b.name, binder_params())])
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


def write_names(interfaces, classes):
    """The name and version of every interface and named class, for the code that
    registers, looks up or allocates them."""
    lines = ["/*",
             " * pws_interfaces.h - the name and the version of every interface and class the",
             " * code names: PWS_IFACE_<Interface> is the registered name, PWS_VERSION_<Interface>",
             " * the version an implementation registers at and a lookup asks for.",
             " *",
             " * Generated by tools/gen_stubs.py from the interface catalogue: do not edit.",
             " */",
             "#ifndef PWS_INTERFACES_H", "#define PWS_INTERFACES_H", ""]
    for item in list(interfaces) + list(classes):
        lines.append("#define PWS_IFACE_%s \"%s\"" % (item.short, item.name))
        lines.append("#define PWS_VERSION_%s 0x%08Xu" % (item.short, item.min_version))
    lines += ["",
              "/* Every interface's number, in the catalogue's order: the registry keeps what a",
              " * global stub's lookup of an interface answers under its number. */",
              "enum PWSInterfaceNumber {",
              "    PWS_IFACE_NUMBER_NONE = -1, /* a stub that looks nothing up */"]
    lines += ["    PWS_IFACE_NUMBER_%s," % i.short for i in interfaces]
    lines += ["    PWS_IFACE_NUMBERS /* how many there are */", "};"]
    lines += ["", "#endif", ""]
    return "\n".join(lines)


def check_names(interfaces, classes):
    shorts, names = {}, {}
    for item in list(interfaces) + list(classes):
        if item.short in shorts:
            fail("%s: %s already names %s" % (item.where, item.short, shorts[item.short]))
        if item.name in names:
            fail("%s: %s already listed at %s" % (item.where, item.name, names[item.name]))
        shorts[item.short] = item.name
        names[item.name] = item.where


def proc_type(row):
    types = ["PWSObject *"] + [a.ctype for a in row.args]
    return "%s (*)(%s)" % (row.rtype, ", ".join(types))


def looked_up(stub):
    """The end of a stub's site: the interface a global stub looks up, by name and by
    number; nothing for the others."""
    if stub.is_global:
        return "PWS_IFACE_%s, PWS_IFACE_NUMBER_%s" % (stub.iface.short, stub.iface.short)
    return "nullptr, PWS_IFACE_NUMBER_NONE"


def stub_body(stub):
    row = stub.row
    iface = stub.iface
    fv = fail_value(row)
    args = [a.name for a in row.args]
    obj = iface.object_name
    src = []
    src.append("%s(%s) {" % (c_decl(row.rtype, stub.name), ", ".join(param_list(stub))))
    src.append("    static const PWSStubSite site = {kSource_%s, %du, %d, 0x%08Xu, %d, %s};" %
               (iface.source, stub.id, iface.level, iface.min_version, row.slot, looked_up(stub)))
    required = ([] if stub.is_global else ["!" + obj]) + ["!" + a for a, x in zip(args, row.args) if x.required]
    if required:
        src.append("    if (%s) {\n        PWSStub_BadArgs(&site, __LINE__);\n        return %s;\n    }" % (" || ".join(required), fv))
    for a, x in zip(args, row.args):
        if x.preset is not None:
            guard = "" if x.required else "if (%s) " % a
            src.append("    %s*%s = %s;" % (guard, a, PRESETS[x.preset]))
    if stub.is_global:
        src.append("    PWSObject *%s = PWSStub_Find(&site, __LINE__);" % obj)
        src.append("    if (!%s) return %s;" % (obj, fv))
    src.append("    auto proc = reinterpret_cast<%s>(PWSStub_Slot(&site, %s, __LINE__));" % (proc_type(row), obj))
    src.append("    if (!proc) return %s;" % fv)
    call = "proc(%s)" % ", ".join([obj] + args)
    if row.kind == "status":
        src.append("    return PWSStub_Status(&site, %s, __LINE__);" % call)
    else:
        src.append("    const int64_t seed = PWSStub_Seed();")
        src.append("    %s = %s;" % (c_decl(row.rtype, "result"), call))
        if row.kind == "made":
            src.append("    if (result) return result;  // what the call made is the caller's, whatever it reported")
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
    src = ["// Generated by tools/gen_stubs.py from core/stubs/catalogue.tbl: do not edit."]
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
    lines = ["# Generated by tools/gen_stubs.py from core/stubs/catalogue.tbl: do not edit."]
    for s in core_stubs(interfaces):
        lines.append("%d %s %s" % (s.id, s.name, "export" if s.exported else "none"))
    # A stub compiled only into a module still has its id, and the core's implementation
    # of the slot reports under it: the id is named, never exported.
    for s in (s for i in interfaces for r in i.rows for s in r.stubs if not s.in_core):
        lines.append("%d %s none" % (s.id, s.name))
    # Every binder reports under its id wherever it is compiled (the core, the client
    # copies), so each id is named in the core's string table; none is exported or
    # offered by number.
    for b in binders:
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
    src = ["// Generated by tools/gen_stubs.py from core/stubs/catalogue.tbl: do not edit.",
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
        kind = {"status": "PWS_RESULT_STATUS", "value": "PWS_RESULT_VALUE", "value16": "PWS_RESULT_VALUE16",
                "made": "PWS_RESULT_MADE"}[row.kind]
        rows.append('    {"%s", "%s", %du, %s, %s, %d, 0x%08Xu, %d, %d, %d, {%s}, %s},' %
                    (s.name, s.iface.name, s.id, shape, kind, s.iface.level, s.iface.min_version, row.slot,
                     int(s.exported), len(specs), ", ".join(specs), inv))
    src.append("")
    src.append("static const PWSStubRow kStubRows[] = {")
    src += rows
    src.append("};")
    return "\n".join(src) + "\n"


def write_binder_rows(binders):
    src = ["// Generated by tools/gen_stubs.py from core/stubs/catalogue.tbl: do not edit.",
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


def slot_enum(iface):
    lines = ["/* %s: level %d, %d slots. */" % (iface.name, iface.level, iface.slot_count), "enum {"]
    for r in sorted(iface.rows, key=lambda r: r.slot):
        lines.append("    PWS_SLOT_%s = %d," % (r.plain.name, r.slot))
    lines += ["    PWS_SLOT_COUNT_%s = %d," % (iface.short, iface.slot_count),
              "    PWS_LEVEL_%s = %d" % (iface.short, iface.level), "};"]
    return lines


def slot_list(iface):
    """The implementer's procedures in slot order, for PWSClass_RegisterStandard."""
    rows = sorted(iface.rows, key=lambda r: r.slot)
    cells = ["reinterpret_cast<PWSProc>(%s)" % r.impl if r.impl else "nullptr" for r in rows]
    return ["#define PWS_SLOTS_%s \\" % iface.short] + \
        ["    %s%s" % (c, ", \\" if i + 1 < len(cells) else "") for i, c in enumerate(cells)]


def write_slots(interfaces, implementer, guard, enums_for_all):
    """The slot numbers and the implementer's class tables, in catalogue order.
    The tables are macros: they expand where the class registers, which declares
    the procedures (and PWSProc, from pwx_object.h)."""
    mine = [i for i in interfaces if i.implementer == implementer]
    lines = ["/*",
             " * Generated by tools/gen_stubs.py from core/stubs/catalogue.tbl: do not edit.",
             " * PWS_SLOT_<Operation> is the slot of an operation (named by its plain stub);",
             " * PWS_SLOTS_<Interface> is %s's procedure table of the interface in slot" % implementer,
             " * order, from the catalogue's implementation column (nullptr where the row",
             " * names none: the slot is inherited).",
             " */",
             "#ifndef %s" % guard, "#define %s" % guard, ""]
    for iface in (interfaces if enums_for_all else mine):
        lines += slot_enum(iface)
        if iface in mine:
            lines += slot_list(iface)
        lines.append("")
    lines += ["#endif", ""]
    return "\n".join(lines)


def write_sites(interfaces):
    """The call sites of the stubs written by hand (whole and close shapes)."""
    lines = ["/*",
             " * Generated by tools/gen_stubs.py from core/stubs/catalogue.tbl: do not edit.",
             " * The call site (source, id, level, minimum version, slot) of each stub that",
             " * core/stubs/ writes by hand; include after pws_stub_call.h.",
             " */",
             "#ifndef PWS_STUB_SITES_H", "#define PWS_STUB_SITES_H", ""]
    for iface in interfaces:
        for r in iface.rows:
            if r.shape == "regular":
                continue
            s = r.stubs[0]
            lines.append('inline constexpr PWSStubSite kStubSite_%s = {"%s", %du, %d, 0x%08Xu, %d, %s};' %
                         (s.name, iface.source, s.id, iface.level, iface.min_version, r.slot, looked_up(s)))
    lines += ["", "#endif", ""]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--catalogue", required=True)
    ap.add_argument("--out", help="the build's generated folder: every file the core and the clients need")
    ap.add_argument("--implementer", help="with --slots-out: write only this module's slot tables")
    ap.add_argument("--slots-out", help="the header of the module's slot tables")
    args = ap.parse_args()
    if bool(args.implementer) != bool(args.slots_out) or bool(args.out) == bool(args.slots_out):
        ap.error("give --out, or --implementer with --slots-out")
    classes = []
    interfaces = read_catalogue(args.catalogue, classes)
    check(interfaces)
    check_names(interfaces, classes)
    binders = derive_binders(interfaces)
    if args.slots_out:
        if not any(i.implementer == args.implementer for i in interfaces):
            fail("%s: no interface is implemented-by=%s" % (args.catalogue, args.implementer))
        guard = "PWS_SLOTS_%s_H" % re.sub(r"\W", "_", args.implementer).upper()
        write_out(args.slots_out, write_slots(interfaces, args.implementer, guard, False))
        return
    stubs = os.path.join(args.out, "stubs")
    write_out(os.path.join(args.out, "include", "pws_interfaces.h"), write_names(interfaces, classes))
    write_out(os.path.join(args.out, "include", "pws_stubs.h"), write_header(interfaces))
    write_out(os.path.join(stubs, "pws_slots.h"), write_slots(interfaces, "core", "PWS_SLOTS_H", True))
    write_out(os.path.join(stubs, "pws_stub_sites.h"), write_sites(interfaces))
    write_out(os.path.join(stubs, "pws_stubs.cpp"), write_source(
        interfaces, ["The core's regular method and global stubs of every interface and its",
                     "binders; the shapes that differ are written by hand in core/stubs/."],
        lambda s: s.in_core, "core"))
    write_out(os.path.join(stubs, "pws_stubs_client.cpp"), write_source(
        interfaces, ["The client copy of the regular stubs: the core's and the client-only ones.",
                     "Compiled with PWS_CLIENT, next to core/stubs/*.cpp."],
        lambda s: s.flag != "formlib", None))
    for carrier in CARRIERS[1:]:
        # The form library's copy also carries the stubs flagged formlib, which no
        # other copy has.
        write_out(os.path.join(stubs, "pws_binders_%s.cpp" % carrier), write_source(
            interfaces, ["The binders of the %s copy; compiled with PWS_CLIENT." % carrier],
            (lambda s: s.flag == "formlib") if carrier == "formlib" else (lambda s: False), carrier))
    write_out(os.path.join(stubs, "functions_stubs.tbl"), write_functions(interfaces, binders))
    write_out(os.path.join(stubs, "pws_stub_rows.inc"), write_rows(interfaces))
    write_out(os.path.join(stubs, "pws_binder_rows.inc"), write_binder_rows(binders))


if __name__ == "__main__":
    main()
