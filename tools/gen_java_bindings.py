#!/usr/bin/env python3
"""Generate the Java bindings from the method tables (java/methods.tbl and java/tables/*.tbl).

The tables are read as one, in the order given (CMake passes java/methods.tbl, then
every java/tables/*.tbl sorted by name), so each binding keeps its rows in a file of
its own.  The order in which attach registers the bound classes is one more table
(java/attach_order.tbl, one class name a line); a bound class it does not name
follows them, sorted by name.  Three outputs that must agree:

  --c-out DIR      java_bindings.cpp: the C natives (one per row), their JNI
                   registration rows, the C proxy methods and proxy classes of the
                   implementable classes and the class binding list the VM host walks;
                   functions_java.tbl: the rows of the core's function table that
                   number and name all of them, with the Microsoft VM's twins, which
                   keep their numbers and names though that VM does not exist here.
  --java-out DIR   the Java sources that declare the natives: per implementable class
                   the interface, <Class>_NativeProxy and <Class>ImplBase; per
                   natives-only class the class and its <Class>_NativeProxy; per peer
                   class its <Class>_NativeProxy.
  --list-java      print the Java files --java-out writes (relative paths), one a line.
  --catalogue F    the interface catalogue (needed with --c-out): every proxy method is
                   written in the C type of the slot it fills, and a row that does not
                   fit that type, or a text copied for a callee that keeps it, is refused.

The table's head says what every column means.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_core_tables import write_if_changed  # noqa: E402

def fail(path, lineno, msg):
    sys.stderr.write("%s:%d: %s\n" % (path, lineno, msg))
    sys.exit(1)


class Klass:
    def __init__(self, name, shape, attrs, lineno, path):
        self.path = path
        self.name = name
        self.shape = shape
        self.attrs = attrs
        self.lineno = lineno
        self.rows = []

    @property
    def jname(self):
        return self.name.replace(".", "/")

    @property
    def cname(self):
        return self.name.replace(".", "_")

    @property
    def short(self):
        return self.name.rsplit(".", 1)[1]

    @property
    def package(self):
        return self.name.rsplit(".", 1)[0]

    @property
    def level(self):
        return int(self.attrs.get("level", "1"))

    @property
    def version(self):
        return self.attrs.get("version", "0x01000300")

    @property
    def min_version(self):
        return self.attrs.get("min", self.version)

    @property
    def ids(self):
        return int(self.attrs["ids"]) if "ids" in self.attrs else None


class Row:
    pass


# Natives refused to Java code loaded from a form's enclosed archives (program-only
# lines of the tables); checked right after the native's own first steps.
PROGRAM_ONLY = set()


def parse(path):
    classes = []
    current = None
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            if text.startswith("program-only "):
                # A native not offered to code a form brought: CLASS.METHOD ...
                PROGRAM_ONLY.update(text.split()[1:])
                continue
            if text.startswith("class "):
                words = text.split()
                if len(words) < 3:
                    fail(path, lineno, "class NAME SHAPE attributes...")
                attrs = {}
                for w in words[3:]:
                    if "=" not in w:
                        fail(path, lineno, "attribute without a value: %s" % w)
                    k, v = w.split("=", 1)
                    attrs[k] = v
                if words[2] not in ("implementable", "natives", "static", "peer"):
                    fail(path, lineno, "unknown shape %s" % words[2])
                current = Klass(words[1], words[2], attrs, lineno, path)
                classes.append(current)
                continue
            if current is None:
                fail(path, lineno, "a method row before any class")
            cols = [c.strip() for c in text.split("|")]
            if len(cols) != 7:
                fail(path, lineno, "a row has seven columns")
            r = Row()
            r.path = path
            r.lineno = lineno
            r.method, r.sig, r.cfunc, args, r.result, r.call, rid = cols
            r.id = int(rid)
            r.args = [] if args == "none" else [a.strip() for a in args.split(",")]
            r.jargs, r.jret = parse_signature(r.sig, path, lineno)
            if len(r.jargs) != len(java_args(r)):
                fail(path, lineno, "%d Java arguments, %d kinds" % (len(r.jargs), len(r.args)))
            if r.call not in ("status", "seed", "hand"):
                fail(path, lineno, "unknown call %s" % r.call)
            current.rows.append(r)
    return classes


def read_catalogue(path):
    """C stub name -> the owner word (or None) of each argument after the object, from
    the interface catalogue; None for a stub written by hand (whole: ...)."""
    stubs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            text = line.split("#", 1)[0].strip()
            cols = [c.strip() for c in text.split("|")]
            if len(cols) != 6 or not cols[0].isdigit():
                continue
            args = cols[3]
            owners = None
            if not args.startswith("whole:") and args != "close":
                owners = [] if args == "none" else [a.strip().split(" ", 1)[0].partition("/")[2] or None
                                                   for a in args.split(",")]
            for col in (cols[1], cols[2]):
                if col != "-":
                    stubs[col.split()[0]] = owners
    return stubs


# How many C arguments a Java argument kind becomes.
TWO_WIDE = ("bytes", "strings", "shorts", "objects", "out:bytes", "out:strings")


def check_ownership(classes, catalogue):
    """Every Java text a native copies for the call must agree with the callee's
    contract: a copy freed after the call (string) may not go where the catalogue says
    the callee keeps the text (/kept), and a copy handed over (string:given) must go
    only there.  A mismatch frees a text the callee still holds, or leaks one."""
    for k in classes:
        for r in k.rows:
            if r.call == "hand" or r.cfunc not in catalogue or catalogue[r.cfunc] is None:
                continue
            owners = catalogue[r.cfunc]
            placed = any(a.partition(":")[0] in PSEUDO for a in r.args)
            pos = None if placed else 0
            for kind in r.args:
                base, _, ctype = kind.partition(":")
                if base in PSEUDO:
                    pos = 0  # the object's place: what follows is after it
                    continue
                width = 2 if kind.rstrip("!") in TWO_WIDE or base in TWO_WIDE else 1
                if base == "string" and pos is not None:
                    if pos >= len(owners):
                        fail(r.path, r.lineno, "%s has no argument %d in the catalogue" % (r.cfunc, pos + 1))
                    kept = owners[pos] == "kept"
                    if kept and ctype != "given":
                        fail(r.path, r.lineno, "%s keeps its text argument %d (/kept in the catalogue): the "
                             "native must hand its copy over (string:given), not free it" % (r.cfunc, pos + 1))
                    if ctype == "given" and not kept:
                        fail(r.path, r.lineno, "%s does not keep its text argument %d (no /kept in the "
                             "catalogue): string:given would leak the copy" % (r.cfunc, pos + 1))
                if pos is not None:
                    pos += width


# ---- every proxy method has exactly its slot's C type ----
# The stubs call a slot through the type the catalogue gives it; a proxy defined with
# another type is called through a pointer of the wrong type.  The proxy's parameter
# and result types are therefore the catalogue's, and a row whose kinds do not fit
# them is refused: another argument count, a number where the slot passes an address
# (or the reverse), an integer of another width or sign, or an output cell of another
# width (the proxy would write past what the caller gave it).  Only the spelling of an
# address may differ (char ** for a uintptr_t * that holds a text's address, const
# char * for const void *): the proxy's body then sees the same address as its own type.

def read_slots(path):
    """Interface name -> {slot: catalogue row} of every interface of the catalogue."""
    import gen_stubs  # the catalogue's own reader: its types are written there once
    return {i.name: {row.slot: row for row in i.rows} for i in gen_stubs.read_catalogue(path)}


def slot_type(row):
    """The C function pointer type through which the stubs call a regular slot."""
    return "%s (*)(%s)" % (c_norm(row.rtype), ", ".join(["PWSObject *"] + [c_norm(a.ctype) for a in row.args]))


def c_norm(text):
    """A C type written one way ("char **"), with the status type by its width."""
    stars = text.count("*")
    base = " ".join(text.replace("*", " ").split())
    base = "int16_t" if base == "PWSStatus" else base
    return base + (" " + "*" * stars if stars else "")


# Bytes of the C types a proxy reads or writes through an address.
CELL_WIDTH = {"int16_t": 2, "uint16_t": 2, "int32_t": 4, "uint32_t": 4, "uintptr_t": 8, "intptr_t": 8, "double": 8}


def cell(pointer):
    """What an address points at, for the width comparison: 'address', 'bytes' (char or
    void: a buffer of any bytes) or the width of a number."""
    target = c_norm(pointer[:-1].strip().replace("const ", ""))
    if target.endswith("*") or target == "PWSObject":
        return "address" if target.endswith("*") else target
    if target in ("char", "void"):
        return "bytes"
    if target in CELL_WIDTH:
        return CELL_WIDTH[target]
    return target


def same_address(mine, slot):
    """Whether two address types differ only in spelling."""
    a, b = cell(mine), cell(slot)
    if a == b:
        return True
    # A word of the pointer's width holding an address.
    return {a, b} == {"address", 8}


def fit_slot(k, r, rtype, params, slot):
    """(result type, parameters, prelude): the proxy's signature in the slot's types; a
    parameter whose own type is spelled otherwise comes in under another name and is
    seen by the body as its own type.  Refuses a row that does not fit the slot."""
    where = "%s.%s: the slot %d of %s is %s" % (k.name, r.method, slot.slot, k.name, slot_type(slot))
    want = [c_norm(a.ctype) for a in slot.args]
    mine = []
    for p in params[1:]:
        m = re.match(r"^(.*[\s*])(\w+)$", p)
        mine.append((c_norm(m.group(1)), m.group(2)))
    if len(mine) != len(want):
        fail(r.path, r.lineno, "%s: the row makes %d C arguments after the object, the slot passes %d"
             % (where, len(mine), len(want)))
    out = [params[0]]
    prelude = []
    for n, ((own, name), w) in enumerate(zip(mine, want), 1):
        if own == w:
            out.append("%s%s%s" % (own, "" if own.endswith("*") else " ", name))
            continue
        if not (own.endswith("*") and w.endswith("*") and same_address(own, w)):
            fail(r.path, r.lineno, "%s: argument %d is %s, the slot passes %s" % (where, n, own, w))
        out.append("%s%sslot_%s" % (w, "" if w.endswith("*") else " ", name))
        prelude.append("    %s%s%s = pwsj_slot_address<%s>(slot_%s);" % (own, "" if own.endswith("*") else " ",
                                                                           name, own, name))
    check_text_owners(k, r, slot, where)
    own = c_norm(rtype)
    if own != c_norm(slot.rtype):
        if not (own.endswith("*") and slot.rtype.endswith("*") and same_address(own, c_norm(slot.rtype))):
            fail(r.path, r.lineno, "%s: the row answers %s, the slot %s" % (where, own, c_norm(slot.rtype)))
        own = c_norm(slot.rtype)
    return own, out, prelude


def check_text_owners(k, r, slot, where):
    """A text the proxy hands back is the caller's to free exactly when the catalogue
    says /copy: a copy kept on the proxy would be freed twice, a text of Java's own
    handed over would never be freed."""
    texts = []  # (the row's word, handed over, the catalogue's owner)
    base, _, extra = r.result.partition(":")
    if base == "string":
        owner = slot.owner if r.call == "seed" else (slot.args[-1].owner if slot.args else None)
        texts.append((r.result, extra != "own", owner))
    pos = 0  # the kind's first C argument after the object
    for kind in (a for a in r.args if a.partition(":")[0] not in PSEUDO):
        hk = holder_kind(kind)
        if hk and hk[0] in ("string", "copy", "ocopy"):
            texts.append((kind, hk[0] != "string", slot.args[pos].owner))
        pos += 2 if kind.rstrip("!") in TWO_WIDE or kind.partition(":")[0] in TWO_WIDE else 1
    for word, handed, owner in texts:
        if owner is not None and handed != (owner == "copy"):
            fail(r.path, r.lineno, "%s: %s %s the text, the catalogue's caller %s it (/%s)"
                 % (where, word, "hands over" if handed else "keeps", "frees" if owner == "copy" else "does not free",
                    owner))


def slot_of(k, n, r, slots):
    """The catalogue row of the slot the class's n-th proxy method fills (None when the
    class is no interface of the catalogue or the slot is written by hand)."""
    rows = slots.get(k.name)
    if rows is None:
        return None
    row = rows.get(n)
    if row is None:
        fail(r.path, r.lineno, "%s.%s is the class's method %d: %s has no slot %d" % (k.name, r.method, n, k.name, n))
    names = [st.name for st in row.stubs]
    if r.call != "hand" and r.cfunc not in names:
        fail(r.path, r.lineno, "%s.%s fills slot %d of %s, whose stubs are %s, not %s"
             % (k.name, r.method, n, k.name, ", ".join(names), r.cfunc))
    return row if row.shape == "regular" else None


def parse_signature(sig, path, lineno):
    m = re.match(r"^\((.*)\)(.+)$", sig)
    if not m:
        fail(path, lineno, "bad signature %s" % sig)
    args = []
    s = m.group(1)
    i = 0
    while i < len(s):
        j = i
        while s[j] == "[":
            j += 1
        if s[j] == "L":
            j = s.index(";", j)
        args.append(s[i:j + 1])
        i = j + 1
    return args, m.group(2)


JNI_TYPES = {"I": "jint", "S": "jshort", "Z": "jboolean", "V": "void", "C": "jchar", "B": "jbyte",
             "J": "jlong", "F": "jfloat", "D": "jdouble"}


def jni_type(t):
    if t in JNI_TYPES:
        return JNI_TYPES[t]
    if t == "Ljava/lang/String;":
        return "jstring"
    if t.startswith("[L") or t.startswith("[["):
        return "jobjectArray"
    if t.startswith("["):
        return "j%sArray" % {"I": "int", "S": "short", "Z": "boolean", "B": "byte", "C": "char", "J": "long",
                             "F": "float", "D": "double"}[t[1]]
    return "jobject"


def java_type(t):
    prim = {"I": "int", "S": "short", "Z": "boolean", "V": "void", "C": "char", "B": "byte", "J": "long",
            "F": "float", "D": "double"}
    if t in prim:
        return prim[t]
    if t.startswith("["):
        return java_type(t[1:]) + "[]"
    return t[1:-1].replace("/", ".")


def failure_value(jret):
    if jret == "V":
        return ""
    if jret in ("I", "S", "C", "B", "J"):
        return "0"
    if jret in ("F", "D"):
        return "0"
    if jret == "Z":
        return "JNI_FALSE"
    return "nullptr"


def native_name(k, r):
    return "Java_%s_%s" % (k.cname, r.method.replace("_", "_1"))


def proxy_name(k, r):
    return "PWXSunJava_%s_%s" % (k.cname, r.method)


def ms_native_name(k, r):
    return "%s_NativeProxy_%s" % (k.cname, r.method)


def ms_proxy_name(k, r):
    return "PWXMicrosoftJava_%s_%s" % (k.cname, r.method)


PSEUDO = ("self", "selfref")


def java_args(r):
    """The argument kinds that stand for Java arguments (not the placement marks)."""
    return [a for a in r.args if a.partition(":")[0] not in PSEUDO]


# Out-values through a holder argument: kind -> (C declarations, handed over, store call).
HOLDERS = {
    "string": (["char *{o} = nullptr;"], None, "call.storeString({a}, {o})"),
    "copy": (["char *{o} = nullptr;"], "call.adopt({o});", "call.storeString({a}, {o})"),
    "ocopy": (["char *{o} = nullptr;"], "call.adopt({o});", "call.storeText({a}, {o})"),
    "int": (["{ct} {o} = 0;"], None, "call.storeInt({a}, static_cast<jint>({o}))"),
    "short": (["int16_t {o} = 0;"], None, "call.storeShort({a}, {o})"),
    "double": (["double {o} = 0.0;"], None, "call.storeDouble({a}, {o})"),
    "object": (["PWSObject *{o} = nullptr;"], None, "call.storeObject({a}, {o})"),
    "udata": (["uintptr_t {o} = 0;"], None, "call.storeUserData({a}, {o})"),
    "flag": (["int16_t {o} = -1;"], None, "call.storeFlag({a}, {o})"),
    "bytes": (["void *{o} = nullptr;", "int32_t {o}n = 0;"], None, "call.storeBytes({a}, {o}, {o}n)"),
    "strings": (["char **{o} = nullptr;", "int32_t {o}n = 0;"], "call.adoptList({o}, {o}n);",
                "call.storeStrings({a}, {o}, {o}n)"),
}


def holder_kind(kind):
    """(holder kind, C type) of an out:KIND[:CTYPE] argument, or None."""
    parts = kind.rstrip("!").split(":")
    if parts[0] != "out":
        return None
    return parts[1], (parts[2] if len(parts) > 2 else "int32_t")


def c_arg_type(kind):
    base, _, ctype = kind.partition(":")
    if base == "listener":
        return "PWSObject *"
    if base == "object":
        return (ctype or "PWSObject *") + ("" if not ctype else " ")
    if base == "string":
        return (ctype + " ") if ctype else "const char *"
    if base == "int":
        return (ctype or "int32_t") + " "
    if base == "short":
        return (ctype or "int16_t") + " "
    if base == "flag":
        return (ctype or "int16_t") + " "
    if base in ("vmdata", "jref", "raw"):
        return "uintptr_t "
    if base == "callsite":
        return "PWSObject *"
    raise ValueError(kind)


def out_decls(result):
    """(declarations, call arguments, C proxy parameter types) of a status call's result."""
    base, _, extra = result.partition(":")
    if base == "none":
        return [], [], []
    if base == "object":
        return ["PWSObject *out = nullptr;"], ["pwsj_out(&out)"], ["PWSObject **out"]
    if base == "string":
        return ["char *out = nullptr;"], ["pwsj_out(&out)"], ["char **out"]
    if base == "strings":
        return (["char **out = nullptr;", "int32_t count = 0;"], ["pwsj_out(&out)", "&count"],
                ["char ***out", "int32_t *count"])
    if base == "objects":
        return (["PWSObject **out = nullptr;", "int32_t count = 0;"], ["pwsj_out(&out)", "&count"],
                ["PWSObject ***out", "int32_t *count"])
    if base == "flag":
        return ["int16_t out = -1;"], ["&out"], ["int16_t *out"]
    if base == "short":
        return ["%s out = 0;" % (extra or "int16_t")], ["&out"], ["%s *out" % (extra or "int16_t")]
    if base == "raw":
        return ["uintptr_t out = 0;"], ["&out"], ["uintptr_t *out"]
    if base == "int":
        return ["%s out = 0;" % (extra or "int32_t")], ["&out"], ["%s *out" % (extra or "int32_t")]
    if base == "bytes":
        return (["void *out = nullptr;", "int32_t count = 0;"], ["pwsj_out(&out)", "&count"],
                ["void **out", "int32_t *count"])
    if base == "vmdata":
        return ["uintptr_t out = 0;"], ["&out"], ["uintptr_t *out"]
    if base == "proc":
        return ["void *out = nullptr;"], ["&out"], ["void **out"]
    raise ValueError(result)


def gen_native(k, r, out):
    name = native_name(k, r)
    fn = "PWS_FN_" + name
    ret = jni_type(r.jret)
    fv = failure_value(r.jret)
    params = ["JNIEnv *env", "jclass" if k.shape == "static" else "jobject self"]
    for i, t in enumerate(r.jargs):
        params.append("%s a%d" % (jni_type(t), i))
    out.append("// %s.%s %s" % (k.name, r.method, r.sig))
    if r.call == "hand":
        out.append("PWS_EXTERN_C JNIEXPORT %s JNICALL %s(%s);" % (ret, name, ", ".join(params)))
        out.append("")
        return
    out.append("PWS_EXTERN_C JNIEXPORT %s JNICALL %s(%s) PWS_ENTRY_TRY {" % (ret, name, ", ".join(params)))
    out.append('    PWSJNative call(env, self, %s, "%s.%s");' % (fn, k.name, r.method))
    out.append("    if (!call.begin()) return %s;" % fv)
    if "%s.%s" % (k.name, r.method) in PROGRAM_ONLY:
        out.append("    if (!PWSJ_ProgramOnly(call)) return %s;" % fv)
    placed = any(a.partition(":")[0] in PSEUDO for a in r.args)
    cargs = [] if placed else ["call.self()"]
    adopt = []
    stores = []
    i = -1
    for kind in r.args:
        base, _, ctype = kind.partition(":")
        if base == "self":
            cargs.append("call.self()")
            continue
        if base == "selfref":
            out.append("    PWSObject *selfVar = call.self();")
            cargs.append("&selfVar")
            continue
        i += 1
        if base == "object":
            out.append("    PWSObject *c%d = nullptr;" % i)
            out.append("    if (!call.object(a%d, &c%d)) return %s;" % (i, i, fv))
            cargs.append("reinterpret_cast<%s>(c%d)" % (ctype, i) if ctype else "c%d" % i)
        elif base == "listener":
            # Each registration of a Java listener gets a C object of its own; the event
            # type is the next argument.
            if ctype not in ("add", "remove") or i + 1 >= len(r.jargs) or r.jargs[i + 1] != "I":
                fail(r.path, r.lineno, "listener:add or listener:remove, followed by the event type (int)")
            out.append("    PWSJListenerRegistration l%d(call, %s);" % (i, "true" if ctype == "add" else "false"))
            out.append("    PWSObject *c%d = nullptr;" % i)
            out.append("    if (!l%d.take(a%d, call.self(), static_cast<uint32_t>(a%d), &c%d)) return %s;"
                       % (i, i, i + 1, i, fv))
            cargs.append("c%d" % i)
            adopt.append("l%d.done(status);" % i)
        elif base == "string" and ctype == "given":
            # The C function takes the text over when it succeeds.
            out.append("    char *c%d = nullptr;" % i)
            out.append("    if (!call.string(a%d, &c%d)) return %s;" % (i, i, fv))
            cargs.append("c%d" % i)
            adopt.append("if (%s == 0) call.release(c%d);" % ("value" if r.call == "seed" else "status", i))
        elif base == "string":
            out.append("    char *c%d = nullptr;" % i)
            out.append("    if (!call.string(a%d, &c%d)) return %s;" % (i, i, fv))
            cargs.append("reinterpret_cast<%s>(c%d)" % (ctype, i) if ctype else "c%d" % i)
        elif base in ("int", "short"):
            cargs.append("static_cast<%s>(a%d)" % (c_arg_type(kind).strip(), i))
        elif base == "flag":
            cargs.append("static_cast<%s>(a%d == JNI_TRUE ? 0 : -1)" % (c_arg_type(kind).strip(), i))
        elif base == "truth":
            cargs.append("static_cast<int16_t>(a%d == JNI_TRUE ? 1 : 0)" % i)
        elif base == "vmdata":
            out.append("    uintptr_t c%d = 0;" % i)
            out.append("    if (!call.handle(a%d, PWSJHandleKind::VMData, &c%d)) return %s;" % (i, i, fv))
            cargs.append("c%d" % i)
        elif base == "jref":
            cargs.append("reinterpret_cast<uintptr_t>(a%d)" % i)
        elif base in ("raw", "callsite", "objects"):
            extra_native_arg(base, i, out, cargs, fv)
        elif base == "bytes":
            out.append("    char *c%d = nullptr;" % i)
            out.append("    int32_t n%d = 0;" % i)
            out.append("    if (!call.bytes(a%d, &c%d, &n%d)) return %s;" % (i, i, i, fv))
            cargs += ["c%d" % i, "n%d" % i]
        elif base == "strings":
            out.append("    char **c%d = nullptr;" % i)
            out.append("    int32_t n%d = 0;" % i)
            out.append("    if (!call.strings(a%d, &c%d, &n%d)) return %s;" % (i, i, i, fv))
            cargs += ["c%d" % i, "n%d" % i]
        elif base == "shorts":
            out.append("    int16_t *c%d = nullptr;" % i)
            out.append("    int32_t n%d = 0;" % i)
            out.append("    if (!call.shorts(a%d, &c%d, &n%d)) return %s;" % (i, i, i, fv))
            cargs += ["c%d" % i, "n%d" % i]
        elif base == "out":
            hk, ct = holder_kind(kind)
            if hk not in HOLDERS:
                fail(r.path, r.lineno, "unknown holder kind %s" % kind)
            decls, handed, store = HOLDERS[hk]
            o = "o%d" % i
            for d in decls:
                out.append("    " + d.format(o=o, ct=ct))
            if hk == "udata":
                # The caller's user data goes in through the same holder.
                out.append("    if (a%d && !call.loadUserData(a%d, &%s)) return %s;" % (i, i, o, fv))
            cargs.append("pwsj_out(&%s)" % o)
            if hk in ("bytes", "strings"):
                cargs.append("&%sn" % o)
            if handed:
                adopt.append(handed.format(o=o))
            stores.append("    if (a%d && !%s) return %s;" % (i, store.format(a="a%d" % i, o=o), fv))
        else:
            fail(r.path, r.lineno, "unknown argument kind %s" % kind)
    base, _, extra = r.result.partition(":")
    if r.call == "seed":
        # A value call: failed only when it reported (the error seed moved) and an
        # error is pending.
        if base == "objects16":
            out.append("    int16_t count = 0;")
            cargs.append("&count")
        ctype = {"int": extra or "int32_t", "short": "int16_t", "flag": "int16_t", "truth": "int16_t",
                 "object": "PWSObject *",
                 "string": "const char *", "objects16": "uintptr_t", "none": "auto"}.get(base)
        if ctype is None:
            fail(r.path, r.lineno, "a value call cannot answer %s" % r.result)
        out.append("    call.takeSeed();")
        out.append("    %s value = %s(%s);" % (ctype, r.cfunc, ", ".join(cargs)))
        out += ["    " + a for a in adopt]
        if base == "objects16":
            out.append("    call.adopt(reinterpret_cast<void *>(value));")
        out.append("    if (!call.seedHeld()) return %s;" % fv)
        out += stores
        if base == "none":
            out.append("    (void)value;")
            out.append("    return%s;" % ("" if fv == "" else " " + fv))
        elif base == "int" or base == "short":
            out.append("    return static_cast<%s>(value);" % jni_type(r.jret))
        elif base == "flag":
            out.append("    return value == 0 ? JNI_TRUE : JNI_FALSE;")
        elif base == "truth":
            out.append("    return value != 0 ? JNI_TRUE : JNI_FALSE;")
        elif base == "object":
            out.append("    return call.resultObject(value);")
        elif base == "objects16":
            out.append('    return call.resultObjects(reinterpret_cast<PWSObject **>(value), count, "%s", false);'
                       % extra)
        else:
            out.append("    return call.resultString(const_cast<char *>(value), %s);"
                       % ("false" if extra == "own" else "true"))
    else:
        decls, outs, _ = out_decls(r.result)
        for d in decls:
            out.append("    " + d)
        out.append("    PWSStatus status = %s(%s);" % (r.cfunc, ", ".join(cargs + outs)))
        out += ["    " + a for a in adopt]
        if base in ("strings",):
            out.append("    call.adoptList(out, count);")
        elif base == "bytes" or (base == "string" and extra != "own"):
            out.append("    call.adopt(out);")
        elif base == "objects":
            out.append("    call.adopt(out);")
        out.append("    if (!call.status(status)) return %s;" % fv)
        out += stores
        if base == "none":
            out.append("    return%s;" % ("" if fv == "" else " " + fv))
        elif base == "object":
            out.append("    return call.resultObject(out);")
        elif base == "string":
            out.append("    return call.resultString(out, false);")
        elif base == "strings":
            out.append("    return call.resultStrings(out, count, false);")
        elif base == "objects":
            out.append('    return call.resultObjects(out, count, "%s", false);' % extra)
        elif base == "flag":
            out.append("    return out == 0 ? JNI_TRUE : JNI_FALSE;")
        elif base in ("short", "int"):
            out.append("    return static_cast<%s>(out);" % jni_type(r.jret))
        elif base == "bytes":
            out.append("    return call.resultBytes(out, count);")
        elif base == "vmdata":
            out.append("    return call.resultHandle(reinterpret_cast<void *>(out), PWSJHandleKind::VMData);")
        elif base == "raw":
            out.append("    return PWSJ_ResultRaw(call, out);")
        elif base == "proc":
            out.append("    return call.resultHandle(out, PWSJHandleKind::Procedure);")
    if fv == "":
        out.append("} PWS_ENTRY_CATCH_VOID(%s)" % fn)
    else:
        out.append("} PWS_ENTRY_CATCH_VALUE(%s, %s)" % (fn, fv))
    out.append("")


# ---- raw pointers and call sites as handles, Java arrays of objects as C arrays (their
# helpers are in core/java/java_extra_shapes.h) ----

def extra_native_arg(base, i, out, cargs, fv):
    if base == "raw":
        out.append("    uintptr_t c%d = 0;" % i)
        out.append("    if (!call.handle(a%d, PWSJHandleKind::Raw, &c%d)) return %s;" % (i, i, fv))
        cargs.append("c%d" % i)
    elif base == "callsite":
        out.append("    PWSObject *c%d = nullptr;" % i)
        out.append("    if (!PWSJ_NativeCallSite(call, a%d, &c%d)) return %s;" % (i, i, fv))
        cargs.append("c%d" % i)
    else:
        out.append("    PWSJNativeObjects c%d;" % i)
        out.append("    if (!c%d.take(call, a%d)) return %s;" % (i, i, fv))
        cargs += ["c%d.list" % i, "c%d.count" % i]


def extra_proxy_arg(kb, i, jt, fn, rfail, params, pre, jargs):
    if kb == "objects":
        params += ["PWSObject **a%d" % i, "int32_t n%d" % i]
        pre.append("    jobjectArray j%d = nullptr;" % i)
        pre.append('    if (!PWSJ_ProxyObjects(call, %s, a%d, n%d, "%s", &j%d)) return %s;'
                   % (fn, i, i, jt.lstrip("[")[1:-1], i, rfail))
    else:
        params.append("%sa%d" % ("uintptr_t " if kb == "raw" else "PWSObject *", i))
        pre.append("    jint j%d = 0;" % i)
        pre.append("    if (!PWSJ_ProxyRaw(%s, reinterpret_cast<void *>(a%d), &j%d)) return %s;" % (fn, i, i, rfail))
    jargs.append("j%d" % i)


def java_call(jret):
    return {"V": "CallVoidMethod", "Z": "CallBooleanMethod", "I": "CallIntMethod",
            "S": "CallShortMethod", "D": "CallDoubleMethod"}.get(jret, "CallObjectMethod")


# A value slot's C result type and failure value, by result kind.
VALUE_RESULTS = {"object": ("PWSObject *", "nullptr"), "string": ("char *", "nullptr"), "short": ("int16_t", "0"),
                 "flag": ("int16_t", "-1"), "truth": ("int16_t", "-1"), "objects16": ("uintptr_t", "0"), "none": ("int16_t", "-1")}


def gen_proxy(k, r, out, slot=None):
    name = proxy_name(k, r)
    fn = "PWS_FN_" + name
    if r.call == "hand":
        return  # written by hand, declared in java/java_hand.h
    base, _, extra = r.result.partition(":")
    if r.call == "seed":
        if base == "int":
            rtype, rfail = (extra or "int32_t"), "0"
        elif base in VALUE_RESULTS:
            rtype, rfail = VALUE_RESULTS[base]
        else:
            fail(r.path, r.lineno, "a value slot cannot answer %s" % r.result)
    else:
        rtype, rfail = "PWSStatus", "-1"
    params = ["PWSObject *object"]
    required = []
    jargs = []
    pre = []
    post = []
    i = -1
    for kind in r.args:
        kb, _, ctype = kind.partition(":")
        if kb in PSEUDO:
            continue
        i += 1
        jt = r.jargs[i]
        if kb in ("vmdata", "jref"):
            fail(r.path, r.lineno, "a proxy method cannot pass %s" % kind)
        if kb in ("object", "listener"):
            params.append("%sa%d" % (c_arg_type(kind), i))
            pre.append("    jobject j%d = nullptr;" % i)
            pre.append("    if (!call.peer(reinterpret_cast<PWSObject *>(a%d), &j%d)) return %s;" % (i, i, rfail))
            jargs.append("j%d" % i)
        elif kb == "string" and ctype == "given":
            params.append("char *a%d" % i)
            pre.append("    jstring j%d = nullptr;" % i)
            pre.append("    if (!call.string(a%d, &j%d)) return %s;" % (i, i, rfail))
            if r.call == "seed":
                # A value call keeps the text only when it answers 0; otherwise the
                # caller still owns it.
                post.append("    if (r == 0) cp_free(a%d);  // handed over by the caller, now Java's" % i)
            else:
                post.append("    cp_free(a%d);  // handed over by the caller, now Java's" % i)
            jargs.append("j%d" % i)
        elif kb == "string":
            params.append("%sa%d" % (c_arg_type(kind), i))
            pre.append("    jstring j%d = nullptr;" % i)
            pre.append("    if (!call.string(reinterpret_cast<const char *>(a%d), &j%d)) return %s;" % (i, i, rfail))
            jargs.append("j%d" % i)
        elif kb in ("int", "short"):
            params.append("%sa%d" % (c_arg_type(kind), i))
            jargs.append("static_cast<%s>(a%d)" % (jni_type(jt), i))
        elif kb == "flag":
            params.append("%sa%d" % (c_arg_type(kind), i))
            pre.append("    jboolean j%d = JNI_FALSE;" % i)
            pre.append("    if (!call.flag(static_cast<intptr_t>(static_cast<int16_t>(a%d)), &j%d)) return %s;"
                       % (i, i, rfail))
            jargs.append("j%d" % i)
        elif kb == "truth":
            params.append("int16_t a%d" % i)
            jargs.append("static_cast<jboolean>(a%d != 0 ? JNI_TRUE : JNI_FALSE)" % i)
        elif kb == "bytes":
            params += ["const void *a%d" % i, "int32_t n%d" % i]
            pre.append("    jbyteArray j%d = nullptr;" % i)
            pre.append("    if (!call.bytes(a%d, n%d, &j%d)) return %s;" % (i, i, i, rfail))
            jargs.append("j%d" % i)
        elif kb == "strings":
            params += ["char **a%d" % i, "int32_t n%d" % i]
            pre.append("    jobjectArray j%d = nullptr;" % i)
            pre.append("    if (!call.strings(a%d, n%d, &j%d)) return %s;" % (i, i, i, rfail))
            jargs.append("j%d" % i)
        elif kb in ("raw", "callsite", "objects"):
            extra_proxy_arg(kb, i, jt, fn, rfail, params, pre, jargs)
        elif kb == "shorts":
            params += ["int16_t *a%d" % i, "int32_t n%d" % i]
            pre.append("    jshortArray j%d = nullptr;" % i)
            pre.append("    if (!call.shorts(a%d, n%d, &j%d)) return %s;" % (i, i, i, rfail))
            jargs.append("j%d" % i)
        elif kb == "out":
            hk, ct = holder_kind(kind)
            holder_class = jt[1:-1]
            ptype = {"string": "char **", "copy": "char **", "ocopy": "char **", "int": ct + " *", "short": "int16_t *",
                     "double": "double *", "object": "PWSObject **", "udata": "uintptr_t *", "flag": "int16_t *",
                     "bytes": "void **", "strings": "char ***"}[hk]
            params.append("%sa%d" % (ptype, i))
            if kind.endswith("!"):
                required.append("a%d" % i)
            if hk in ("bytes", "strings"):
                params.append("int32_t *n%d" % i)
            pre.append("    jobject j%d = nullptr;" % i)
            pre.append('    if (!call.holder("%s", &j%d)) return %s;' % (holder_class, i, rfail))
            if hk == "udata":
                pre.append("    if (a%d && *a%d && !call.userDataIntoHolder(j%d, *a%d)) return %s;" % (i, i, i, i, rfail))
            jargs.append("j%d" % i)
            load = {"string": "loadString(j{i}, a{i})", "copy": "loadString(j{i}, a{i})",
                    "ocopy": "loadString(j{i}, a{i})",
                    "int": "loadInt(j{i}, a{i})", "short": "loadShort(j{i}, a{i})",
                    "double": "loadDouble(j{i}, a{i})", "object": "loadObject(j{i}, a{i})",
                    "udata": "loadUserData(j{i}, a{i})", "flag": "loadFlag(j{i}, a{i})",
                    "bytes": "loadBytes(j{i}, a{i}, n{i})", "strings": "loadStrings(j{i}, a{i}, n{i})"}[hk]
            post.append("    if (!call.%s) return %s;" % (load.format(i=i), rfail))
            if hk in ("string", "bytes"):
                # The node's own storage by the C contract: kept on the proxy object.
                post.append("    if (a%d) call.own(reinterpret_cast<void **>(a%d));" % (i, i))
        else:
            fail(r.path, r.lineno, "a proxy method cannot pass %s" % kind)
    if r.call == "seed":
        if base == "objects16":
            params.append("int16_t *count")
            required.append("count")
    else:
        _, _, outparams = out_decls(r.result)
        params += outparams
        if outparams:
            required += ["out"] + (["count"] if len(outparams) > 1 else [])
    prelude = []
    if slot is not None:
        rtype, params, prelude = fit_slot(k, r, rtype, params, slot)
    out.append("PWSJMethodCache g_cache_%s;" % name)
    out.append("%s%s%s(%s) PWS_ENTRY_TRY {" % (rtype, "" if rtype.endswith("*") else " ", name, ", ".join(params)))
    out += prelude
    checks = ["!object"] + ["!" + q for q in required]
    out.append("    if (%s) return PWS_BAD_ARGS(%s), %s;" % (" || ".join(checks), fn, rfail))
    if r.call != "seed" and base != "none":
        out.append("    *out = {};")
        if base == "flag":
            out.append("    *out = -1;")
        if "count" in required:
            out.append("    *count = 0;")
    if r.call == "seed" and base == "objects16":
        out.append("    *count = 0;")
    for kind_i, kind in enumerate([a for a in r.args if a.partition(":")[0] not in PSEUDO]):
        hk = holder_kind(kind)
        if hk and hk[0] != "udata":
            out.append("    if (a%d) *a%d = {};" % (kind_i, kind_i))
            if hk[0] in ("bytes", "strings"):
                out.append("    if (n%d) *n%d = 0;" % (kind_i, kind_i))
    # What the call makes for its caller lives longer than the call (which takes it
    # back when a later step fails).
    if r.call == "seed" and base == "object":
        out.append("    PWSObject *value = nullptr;")
    elif r.call == "seed" and base == "string":
        out.append("    char *value = nullptr;")
    elif r.call == "seed" and base == "objects16":
        out.append("    PWSObject **value = nullptr;")
        out.append("    int32_t n = 0;")
    out.append("    PWSJProxyCall call(object, %s);" % fn)
    out.append('    if (!call.begin(g_cache_%s, "%s", "%s", "%s")) return %s;'
               % (name, k.jname, r.method, r.sig, rfail))
    out += pre
    callargs = ", ".join(["call.target()", "call.method()"] + jargs)
    if r.jret == "V":
        out.append("    call.env()->CallVoidMethod(%s);" % callargs)
    else:
        out.append("    auto r = call.env()->%s(%s);" % (java_call(r.jret), callargs))
    out.append("    if (!call.returned()) return %s;" % rfail)
    out += post
    if r.call == "seed":
        if base == "object":
            out.append("    if (!call.cObject(r, &value)) return nullptr;")
            out.append("    return call.commit(value);")
        elif base == "string":
            out.append("    if (!call.cString(static_cast<jstring>(r), &value)) return nullptr;")
            if extra == "own":
                out.append("    call.own(reinterpret_cast<void **>(&value));")
            out.append("    return call.commit(value);")
        elif base == "flag":
            out.append("    return call.commit(static_cast<int16_t>(r == JNI_TRUE ? 0 : -1));")
        elif base == "truth":
            out.append("    return call.commit(static_cast<int16_t>(r == JNI_TRUE ? 1 : 0));")
        elif base == "objects16":
            out.append("    if (!call.cObjects(static_cast<jobjectArray>(r), &value, &n)) return 0;")
            out.append("    *count = static_cast<int16_t>(n);")
            out.append("    return call.commit(reinterpret_cast<uintptr_t>(value));")
        elif base == "none":
            out.append("    return call.commit(static_cast<int16_t>(0));")
        else:
            out.append("    return call.commit(static_cast<%s>(r));" % rtype)
    else:
        if base == "object":
            out.append("    if (!call.cObject(r, out)) return -1;")
        elif base == "string":
            out.append("    if (!call.cString(static_cast<jstring>(r), out)) return -1;")
            if extra == "own":
                out.append("    call.own(reinterpret_cast<void **>(out));")
        elif base == "flag":
            out.append("    *out = r == JNI_TRUE ? 0 : -1;")
        elif base in ("short", "int"):
            out.append("    *out = r;")
        elif base == "raw":
            out.append("    if (!PWSJ_ProxyRawBack(%s, r, out)) return -1;" % fn)
        elif base == "strings":
            out.append("    if (!call.cStrings(static_cast<jobjectArray>(r), out, count)) return -1;")
        elif base == "objects":
            out.append("    if (!call.cObjects(static_cast<jobjectArray>(r), out, count)) return -1;")
        elif base == "bytes":
            out.append("    if (!call.cBytes(static_cast<jbyteArray>(r), out, count)) return -1;")
        elif base != "none":
            fail(r.path, r.lineno, "a proxy method cannot answer %s" % r.result)
        out.append("    return call.commit(static_cast<PWSStatus>(0));")
    out.append("} PWS_ENTRY_CATCH_VALUE(%s, %s)" % (fn, rfail))
    out.append("")


def parse_order(path):
    """The class names of the attach order table, in their order."""
    names = []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            if len(text.split()) != 1:
                fail(path, lineno, "one class name a line")
            if text in names:
                fail(path, lineno, "%s is named twice" % text)
            names.append(text)
    return names


def slot_cell(k, r, slot):
    """The proxy as a slot: through the slot's own type where the catalogue gives it, so
    a proxy written by hand with another type does not compile."""
    if slot is None:
        return "PWSSlot(&%s)" % proxy_name(k, r)
    return "PWSSlot(static_cast<%s>(&%s))" % (slot_type(slot), proxy_name(k, r))


def gen_c(classes, outdir, attach_order, slots):
    out = ["// Generated by tools/gen_java_bindings.py from the Java method tables: do not edit.",
           "#include <jni.h>", "", '#include "java/java_bridge.h"', '#include "pws_ids.h"',
           '#include "cp_mem.h"', '#include "java/java_hand.h"', '#include "java/java_extra_shapes.h"',
           '#include "pws_report.h"', '#include "pws_stubs.h"', "", "namespace {",
           "// An address the slot passes as one type, seen by the proxy as another (the same",
           "// address: a text's address in a word, bytes as characters).",
           "template <class T, class U>",
           "T pwsj_slot_address(U *p) {",
           "    return reinterpret_cast<T>(const_cast<void *>(static_cast<const void *>(p)));",
           "}",
           "}  // namespace", ""]
    tbl = ["# Generated by tools/gen_java_bindings.py from the Java method tables: do not edit."]
    bound = {}
    for k in classes:
        if not k.rows:
            continue
        exported = k.shape in ("natives", "static")
        for r in k.rows:
            tbl.append("%d %s %s" % (r.id, native_name(k, r), "export" if exported else "none"))
            gen_native(k, r, out)
            if k.shape != "static":
                tbl.append("%d %s none" % (r.id + 1, ms_native_name(k, r)))
        rows_name = "kRows_%s" % k.cname
        if k.shape in ("implementable", "natives", "static"):
            out.append("const JNINativeMethod %s[] = {" % rows_name)
            for r in k.rows:
                out.append('    {const_cast<char *>("%s"), const_cast<char *>("%s"), reinterpret_cast<void *>(&%s)},'
                           % (r.method, r.sig, native_name(k, r)))
            out.append("};")
            out.append("")
        if k.shape == "implementable":
            if k.ids is None:
                fail(k.path, k.lineno, "an implementable class with rows needs ids=")
            n = k.ids
            out.append("namespace {")
            row_slots = [slot_of(k, n, r, slots) for n, r in enumerate(k.rows)]
            for r, slot in zip(k.rows, row_slots):
                tbl.append("%d %s none" % (r.id + 2, proxy_name(k, r)))
                tbl.append("%d %s none" % (r.id + 3, ms_proxy_name(k, r)))
                gen_proxy(k, r, out, slot)
            out.append("PWSClassOnce g_once_%s;" % k.cname)
            out.append("const PWSProc kProcs_%s[] = {" % k.cname)
            for r, slot in zip(k.rows, row_slots):
                out.append("    %s," % slot_cell(k, r, slot))
            out.append("};")
            out.append("}  // namespace")
            reg = "PWX_%sSunJavaProxy_RegisterClass" % k.cname
            nat = "PWXSunJava_%s_RegisterNatives" % k.cname
            start = "PWX_%sSunJavaProxy_StartupListener" % k.cname
            dele = "PWX_%sSunJavaProxy_DeleteListener" % k.cname
            for num, nm, flags in ((n, reg, "none"), (n + 1, "PWX_%sMicrosoftJavaProxy_RegisterClass" % k.cname, "none"),
                                   (n + 2, nat, "none"),
                                   (n + 3, "PWX_%sMicrosoftJavaProxy_StartupListener" % k.cname, "none"),
                                   (n + 4, start, "none"),
                                   (n + 5, "PWX_%sMicrosoftJavaProxy_DeleteListener" % k.cname, "none"),
                                   (n + 6, dele, "none")):
                tbl.append("%d %s %s" % (num, nm, flags))
            out.append("PWSStatus %s(PWSObject *object) { return PWSJ_ProxyStartup(object, PWS_FN_%s); }" % (start, start))
            out.append("PWSStatus %s(PWSObject *object) { return PWSJ_ProxyDelete(object, PWS_FN_%s); }" % (dele, dele))
            out.append("PWSStatus %s(void) {" % reg)
            out.append('    static const PWSJProxyClass proxy = {"%sSunJavaProxy", "%s", %s, %s, %d, kProcs_%s, %d, '
                       'PWS_FN_%s, %s, %s};' % (k.name, k.name, k.version, k.min_version, k.level, k.cname,
                                                  len(k.rows), reg, start, dele))
            out.append("    return PWSJ_RegisterProxyClass(proxy, g_once_%s);" % k.cname)
            out.append("}")
            out.append("PWSStatus %s(JNIEnv *env) {" % nat)
            out.append("    PWSStatus s = %s();" % reg)
            out.append("    if (s != 0) return PWS_PASSED_UP(PWS_FN_%s, s);" % nat)
            out.append('    return PWSJ_RegisterRows(env, {"%s_NativeProxy", %s, %d}, PWS_FN_%s);'
                       % (k.jname, rows_name, len(k.rows), nat))
            out.append("}")
            out.append("")
            bound[k.name] = (nat, "%s_NativeProxy" % k.jname, rows_name, len(k.rows))
        elif k.shape in ("natives", "static"):
            bound[k.name] = (None, k.jname, rows_name, len(k.rows))
    # The classes in the host's order, then the natives-only classes.
    out.append("const PWSJBinding kPWSJBindings[] = {")
    order = [n for n in attach_order if n in bound] + sorted(n for n in bound if n not in attach_order)
    for n in order:
        nat, jcls, rows, count = bound[n]
        out.append('    {"%s", %s, {"%s", %s, %d}},' % (n, "&" + nat if nat else "nullptr", jcls, rows, count))
    if not order:
        out.append("    {nullptr, nullptr, {nullptr, nullptr, 0}},")
    out.append("};")
    out.append("const int32_t kPWSJBindingCount = %d;" % len(order))
    # The generic-interface proxy methods serve every level-2 proxy class.
    gi = [k for k in classes if k.name == "com.zyr.GenericInterface" and k.rows]
    if gi:
        out.append("const PWSProc kPWSJGenericInterfaceProxies[4] = {")
        for n, r in enumerate(gi[0].rows):
            out.append("    %s," % slot_cell(gi[0], r, slot_of(gi[0], n, r, slots)))
        out.append("};")
    os.makedirs(outdir, exist_ok=True)
    write(os.path.join(outdir, "java_bindings.cpp"), "\n".join(out) + "\n")
    write(os.path.join(outdir, "functions_java.tbl"), "\n".join(tbl) + "\n")


def write(path, text):
    write_if_changed(path, text)


# The generic interface's four methods, written once for every Java implementation
# (each ImplBase of a level-2 interface extends GenericInterfaceImplBase): the registry
# is the process's, and listeners are kept per event type, highest priority first, one
# entry per listener and type; an event goes to the listeners of its type, then to those
# of type 0 (a listener that throws stops the walk, as a failing one does in C).
GENERIC_INTERFACE_BODY = """\
    private static final class Listening {
        final com.zyr.pwx.PWXListener listener;
        final int priority;

        Listening(com.zyr.pwx.PWXListener listener, int priority) {
            this.listener = listener;
            this.priority = priority;
        }
    }

    private final java.util.Map<Integer, java.util.List<Listening>> listeners = new java.util.HashMap<>();

    public com.zyr.pwx.PWX GIGetPWX() {
        return com.zyr.vek.PWSGetGlobalPWX();
    }

    public synchronized void GIRegisterListener(com.zyr.pwx.PWXListener listener, int eventType, int priority) {
        java.util.List<Listening> list = listeners.computeIfAbsent(eventType, t -> new java.util.ArrayList<>());
        list.removeIf(l -> l.listener == listener);
        int at = 0;
        while (at < list.size() && list.get(at).priority >= priority) ++at;
        list.add(at, new Listening(listener, priority));
    }

    public synchronized void GIDeregisterListener(com.zyr.pwx.PWXListener listener, int eventType) {
        java.util.List<Listening> list = listeners.get(eventType);
        if (list != null) list.removeIf(l -> l.listener == listener);
    }

    public void GINotifyListeners(com.zyr.pwx.PWXEvent event) {
        int type = event.PWXGetEventType();
        notifyOf(type, event);
        if (type != 0) notifyOf(0, event);
    }

    private void notifyOf(int type, com.zyr.pwx.PWXEvent event) {
        java.util.List<Listening> now;
        synchronized (this) {
            java.util.List<Listening> list = listeners.get(type);
            if (list == null) return;
            now = new java.util.ArrayList<>(list);  // a listener may register or leave meanwhile
        }
        for (Listening l : now)
            if (l.listener != null) l.listener.PWXHandleEvent(event);
    }
"""


def java_files(classes):
    """{relative path: text} of every Java source the table declares."""
    files = {}
    by_name = {k.name: k for k in classes}
    head = "// Generated by tools/gen_java_bindings.py from the Java method tables: do not edit.\n"
    for k in classes:
        pkg = k.package
        path = k.jname
        methods = []
        for r in k.rows:
            params = ", ".join("%s a%d" % (java_type(t), i) for i, t in enumerate(r.jargs))
            methods.append((java_type(r.jret), r.method, params))
        if k.shape == "implementable":
            parent = " extends com.zyr.GenericInterface" if k.level == 2 else ""
            body = "".join("    %s %s(%s);\n" % m for m in methods)
            files[path + ".java"] = "%spackage %s;\n\npublic interface %s%s {\n%s}\n" % (head, pkg, k.short, parent, body)
            base = "com.zyr.GenericInterface_NativeProxy" if k.level == 2 else "com.zyr.PWSObject_NativeProxy"
            body = "".join("    public native %s %s(%s);\n" % m for m in methods)
            files[path + "_NativeProxy.java"] = ("%spackage %s;\n\n/** Stands in Java for a C object of %s. */\n"
                                                 "public class %s_NativeProxy extends %s implements %s {\n%s}\n"
                                                 % (head, pkg, k.name, k.short, base, k.name, body))
            base = "com.zyr.GenericInterfaceImplBase" if k.level == 2 else "com.zyr.PWSObjectImplBase"
            files[path + "ImplBase.java"] = ("%spackage %s;\n\n/** The base of a Java implementation of %s. */\n"
                                             "public abstract class %sImplBase extends %s implements %s {\n%s}\n"
                                             % (head, pkg, k.name, k.short, base, k.name,
                                                GENERIC_INTERFACE_BODY if k.name == "com.zyr.GenericInterface" else ""))
        elif k.shape in ("natives", "static"):
            static = " static" if k.shape == "static" else ""
            base = "" if k.shape == "static" else " extends com.zyr.PWSObject_NativeProxy"
            body = "".join("    public%s native %s %s(%s);\n" % ((static,) + m) for m in methods)
            files[path + ".java"] = "%spackage %s;\n\npublic class %s%s {\n%s}\n" % (head, pkg, k.short, base, body)
            if k.shape == "natives":
                files[path + "_NativeProxy.java"] = ("%spackage %s;\n\npublic class %s_NativeProxy extends %s {\n}\n"
                                                     % (head, pkg, k.short, k.short))
        elif k.shape == "peer":
            of = by_name.get(k.attrs.get("of", ""))
            if of is None:
                fail(k.path, k.lineno, "a peer class names the class it stands for: of=NAME")
            if of.shape == "natives":
                ext = "extends %s" % of.name
            elif of.rows:
                ext = "extends %s_NativeProxy" % of.name
            else:
                base = "com.zyr.GenericInterface_NativeProxy" if of.level == 2 else "com.zyr.PWSObject_NativeProxy"
                ext = "extends %s implements %s" % (base, of.name)
            files[path + "_NativeProxy.java"] = ("%spackage %s;\n\npublic class %s_NativeProxy %s {\n}\n"
                                                 % (head, pkg, k.short, ext))
    return files


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--table", required=True, nargs="+", help="the method tables, read in this order")
    ap.add_argument("--order", help="the attach order table (needed with --c-out)")
    ap.add_argument("--c-out")
    ap.add_argument("--java-out")
    ap.add_argument("--list-java", action="store_true")
    ap.add_argument("--catalogue", help="the interface catalogue: the slots' C types, and the texts the callee "
                    "keeps (handed over)")
    a = ap.parse_args()
    classes = read_tables(a.table)
    if a.catalogue:
        check_ownership(classes, read_catalogue(a.catalogue))
    if a.c_out:
        if not a.order or not a.catalogue:
            fail("gen_java_bindings", 0, "--c-out needs --order and --catalogue")
        gen_c(classes, a.c_out, parse_order(a.order), read_slots(a.catalogue))
    files = java_files(classes)
    if a.java_out:
        for rel, text in files.items():
            p = os.path.join(a.java_out, rel)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            write(p, text)
    if a.list_java:
        print("\n".join(sorted(files)))


def read_tables(paths):
    """The bound classes of the method tables, read in the order given."""
    classes = []
    names = {}
    for path in paths:
        for k in parse(path):
            # A class named again (in its binding's own table) adds its rows and
            # attributes to the first declaration; a differing shape or value is refused.
            first = names.get(k.name)
            if first is None:
                names[k.name] = k
                classes.append(k)
                continue
            if first.shape != k.shape:
                fail(k.path, k.lineno, "%s is %s at %s:%d" % (k.name, first.shape, first.path, first.lineno))
            for key, value in k.attrs.items():
                if first.attrs.setdefault(key, value) != value:
                    fail(k.path, k.lineno, "%s=%s, but %s at %s:%d" % (key, value, first.attrs[key], first.path,
                                                                        first.lineno))
            first.rows += k.rows
    seen = {}
    for k in classes:
        for r in k.rows:
            if r.id in seen:
                fail(r.path, r.lineno, "id %d also at %s" % (r.id, seen[r.id]))
            seen[r.id] = "%s:%d" % (r.path, r.lineno)
    return classes


if __name__ == "__main__":
    main()
