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


def parse(path):
    classes = []
    current = None
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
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
            if len(r.jargs) != len(r.args):
                fail(path, lineno, "%d Java arguments, %d kinds" % (len(r.jargs), len(r.args)))
            if r.call not in ("status", "seed", "hand"):
                fail(path, lineno, "unknown call %s" % r.call)
            current.rows.append(r)
    return classes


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


def c_arg_type(kind):
    base, _, ctype = kind.partition(":")
    if base == "object":
        return "PWSObject *"
    if base == "string":
        return "const char *"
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
    """(declarations, call arguments, C proxy parameter types) of a result kind."""
    base, _, extra = result.partition(":")
    if base == "none":
        return [], [], []
    if base == "object":
        return ["PWSObject *out = nullptr;"], ["&out"], ["PWSObject **out"]
    if base == "string":
        return ["char *out = nullptr;"], ["&out"], ["char **out"]
    if base == "strings":
        return ["char **out = nullptr;", "int32_t count = 0;"], ["&out", "&count"], ["char ***out", "int32_t *count"]
    if base == "objects":
        return (["PWSObject **out = nullptr;", "int32_t count = 0;"], ["&out", "&count"],
                ["PWSObject ***out", "int32_t *count"])
    if base == "flag":
        return ["int16_t out = -1;"], ["&out"], ["int16_t *out"]
    if base == "vmdata":
        return ["uintptr_t out = 0;"], ["&out"], ["uintptr_t *out"]
    if base == "proc":
        return ["void *out = nullptr;"], ["&out"], ["void **out"]
    if base in ("int", "short"):
        ctype = extra or ("int32_t" if base == "int" else "int16_t")
        return ["%s out = 0;" % ctype], ["&out"], ["%s *out" % ctype]
    if base == "raw":
        return ["uintptr_t out = 0;"], ["&out"], ["uintptr_t *out"]
    raise ValueError(result)


def gen_native(k, r, out):
    name = native_name(k, r)
    fn = "PWS_FN_" + name
    ret = jni_type(r.jret)
    fv = failure_value(r.jret)
    params = ["JNIEnv *env", "jclass" if k.shape == "static" else "jobject self"]
    if k.shape == "static":
        params[1] = "jclass"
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
    cargs = ["call.self()"]
    for i, kind in enumerate(r.args):
        base, _, ctype = kind.partition(":")
        if base == "object":
            out.append("    PWSObject *c%d = nullptr;" % i)
            out.append("    if (!call.object(a%d, &c%d)) return %s;" % (i, i, fv))
            cargs.append("c%d" % i)
        elif base == "string":
            out.append("    char *c%d = nullptr;" % i)
            out.append("    if (!call.string(a%d, &c%d)) return %s;" % (i, i, fv))
            cargs.append("c%d" % i)
        elif base in ("int", "short"):
            cargs.append("static_cast<%s>(a%d)" % (c_arg_type(kind).strip(), i))
        elif base in ("raw", "callsite", "strings", "objects", "out", "out?"):
            native_shape_arg(r, i, kind, out, cargs, fv)
        elif base == "flag":
            cargs.append("static_cast<%s>(a%d == JNI_TRUE ? 0 : -1)" % (c_arg_type(kind).strip(), i))
        elif base == "vmdata":
            out.append("    uintptr_t c%d = 0;" % i)
            out.append("    if (!call.handle(a%d, PWSJHandleKind::VMData, &c%d)) return %s;" % (i, i, fv))
            cargs.append("c%d" % i)
        elif base == "jref":
            cargs.append("reinterpret_cast<uintptr_t>(a%d)" % i)
        else:
            fail(r.path, r.lineno, "unknown argument kind %s" % kind)
    base, _, extra = r.result.partition(":")
    if r.call == "seed":
        # A value call: failed only when it reported (the error seed moved) and an
        # error is pending.
        ctype = {"int": extra or "int32_t", "short": "int16_t", "flag": "int16_t", "object": "PWSObject *",
                 "string": "char *"}.get(base)
        if ctype is None:
            fail(r.path, r.lineno, "a value call cannot answer %s" % r.result)
        if base == "string":
            ctype = "const char *"
        out.append("    call.takeSeed();")
        out.append("    %s value = %s(%s);" % (ctype, r.cfunc, ", ".join(cargs)))
        out.append("    if (!call.seedHeld()) return %s;" % fv)
        native_store_outs(r, out, fv)
        if base == "int" or base == "short":
            out.append("    return static_cast<%s>(value);" % jni_type(r.jret))
        elif base == "flag":
            out.append("    return value == 0 ? JNI_TRUE : JNI_FALSE;")
        elif base == "object":
            out.append("    return call.resultObject(value);")
        else:
            out.append("    return call.resultString(const_cast<char *>(value), %s);" % ("false" if extra == "own" else "true"))
    else:
        decls, outs, _ = out_decls(r.result)
        for d in decls:
            out.append("    " + d)
        out.append("    if (!call.status(%s(%s))) return %s;" % (r.cfunc, ", ".join(cargs + outs), fv))
        native_store_outs(r, out, fv)
        if base in ("int", "short"):
            out.append("    return static_cast<%s>(out);" % jni_type(r.jret))
        elif base == "raw":
            out.append("    return PWSJ_ResultRaw(call, out);")
        elif base == "none":
            out.append("    return%s;" % ("" if fv == "" else " " + fv))
        elif base == "object":
            out.append("    return call.resultObject(out);")
        elif base == "string":
            out.append("    return call.resultString(out, %s);" % ("false" if extra == "own" else "true"))
        elif base == "strings":
            out.append("    return call.resultStrings(out, count);")
        elif base == "objects":
            out.append('    return call.resultObjects(out, count, "%s");' % extra)
        elif base == "flag":
            out.append("    return out == 0 ? JNI_TRUE : JNI_FALSE;")
        elif base == "vmdata":
            out.append("    return call.resultHandle(reinterpret_cast<void *>(out), PWSJHandleKind::VMData);")
        elif base == "proc":
            out.append("    return call.resultHandle(out, PWSJHandleKind::Procedure);")
    if fv == "":
        out.append("} PWS_ENTRY_CATCH_VOID(%s)" % fn)
    else:
        out.append("} PWS_ENTRY_CATCH_VALUE(%s, %s)" % (fn, fv))
    out.append("")


def java_call(jret):
    return {"V": "CallVoidMethod", "Z": "CallBooleanMethod", "I": "CallIntMethod",
            "S": "CallShortMethod"}.get(jret, "CallObjectMethod")


# ---- the shapes of arrays, holders, handles (helpers in core/java/java_shapes.h) ----

OUT_CTYPES = {"int": "int32_t", "short": "int16_t", "double": "double", "string": "char *",
              "object": "PWSObject *", "strings": "char **", "shorts": "int16_t *", "objects": "PWSObject **"}


def out_kind(kind):
    """(value kind, C type, optional) of an out:VALUE[:CTYPE] or out?:... argument, else None."""
    head, _, rest = kind.partition(":")
    if head not in ("out", "out?", "inout"):
        return None
    value, _, ctype = rest.partition(":")
    if head == "inout":
        return value, "void *", False
    return value, ctype or OUT_CTYPES[value], head == "out?"


def java_class_of(t):
    """The class name of a Java type descriptor: Lcom/zyr/X; -> com/zyr/X, [Lcom/zyr/X; -> com/zyr/X."""
    return t.lstrip("[")[1:-1]


def native_shape_arg(r, i, kind, out, cargs, fv):
    base = kind.partition(":")[0]
    if base == "raw":
        out.append("    uintptr_t c%d = 0;" % i)
        out.append("    if (!call.handle(a%d, PWSJHandleKind::Raw, &c%d)) return %s;" % (i, i, fv))
        cargs.append("c%d" % i)
    elif base == "callsite":
        out.append("    PWSObject *c%d = nullptr;" % i)
        out.append("    if (!PWSJ_NativeCallSite(call, a%d, &c%d)) return %s;" % (i, i, fv))
        cargs.append("c%d" % i)
    elif base in ("strings", "objects"):
        out.append("    PWSJNative%s c%d;" % ("Strings" if base == "strings" else "Objects", i))
        out.append("    if (!c%d.take(call, a%d)) return %s;" % (i, i, fv))
        cargs += ["c%d.list" % i, "c%d.count" % i]
    else:
        value, ctype, _ = out_kind(kind)
        if value == "string":
            out.append("    PWSJCText o%d;" % i)
            cargs.append("&o%d.text" % i)
        elif value in ("int", "short", "double", "object"):
            out.append("    %s o%d = %s;" % (ctype, i, "nullptr" if value == "object" else "0"))
            cargs.append("&o%d" % i)
        else:
            fail(r.path, r.lineno, "a generated native cannot take %s" % kind)


def native_store_outs(r, out, fv):
    for i, kind in enumerate(r.args):
        ok = out_kind(kind)
        if not ok:
            continue
        value = ok[0]
        expr = {"int": "PWSJ_StoreInt(call, a%d, static_cast<jint>(o%d))",
                "short": "PWSJ_StoreShort(call, a%d, static_cast<jshort>(o%d))",
                "double": "PWSJ_StoreDouble(call, a%d, o%d)",
                "string": "PWSJ_StoreString(call, a%d, o%d.text)",
                "object": "PWSJ_StoreObject(call, a%d, o%d)"}[value] % (i, i)
        out.append("    if (!%s) return %s;" % (expr, fv))


def proxy_params(k, r):
    """The C parameters of a row's proxy method, after the object."""
    params = []
    for i, kind in enumerate(r.args):
        base = kind.partition(":")[0]
        ok = out_kind(kind)
        if base in ("vmdata", "jref"):
            fail(r.path, r.lineno, "a proxy method cannot pass %s" % kind)
        if ok:
            value, ctype, _ = ok
            if value in ("strings", "shorts", "objects"):
                params += ["%s *a%d" % (ctype, i), "int32_t *a%dn" % i]
            else:
                params.append("%s *a%d" % (ctype, i))
        elif base == "strings":
            params += ["char **a%d" % i, "int32_t a%dn" % i]
        elif base == "objects":
            params += ["PWSObject **a%d" % i, "int32_t a%dn" % i]
        else:
            params.append("%sa%d" % (c_arg_type(kind), i))
    if r.call == "status":
        params += out_decls(r.result)[2]
    return params


def proxy_return(r):
    """(C return type, failure value) of a row's proxy method."""
    if r.call != "seed":
        return "PWSStatus", "-1"
    base, _, extra = r.result.partition(":")
    if base == "short":
        return extra or "int16_t", "0"
    if base == "int":
        return extra or "int32_t", "0"
    if base == "object":
        return "PWSObject *", "nullptr"
    if base == "string":
        return "char *", "nullptr"
    fail(r.path, r.lineno, "a value proxy cannot answer %s" % r.result)


def gen_proxy(k, r, out):
    name = proxy_name(k, r)
    fn = "PWS_FN_" + name
    params = ["PWSObject *object"] + proxy_params(k, r)
    ret, fv = proxy_return(r)
    if r.call == "hand":
        return
    base = r.result.partition(":")[0]
    if r.call == "status" and base not in ("none", "object", "string", "flag", "int", "short", "raw", "strings",
                                           "objects"):
        fail(r.path, r.lineno, "a proxy method cannot answer %s" % r.result)
    bail = "return %s;" % fv
    out.append("PWSJMethodCache g_cache_%s;" % name)
    out.append("%s %s(%s) PWS_ENTRY_TRY {" % (ret, name, ", ".join(params)))
    status_out = r.call == "status" and base != "none"
    required = ["!object"] + (["!out"] if status_out else [])
    required += ["!a%d" % i for i, kind in enumerate(r.args) if out_kind(kind) and not out_kind(kind)[2]]
    out.append("    if (%s) return PWS_BAD_ARGS(%s)%s;" % (" || ".join(required), fn, "" if fv == "-1" else ", " + fv))
    if status_out:
        if base == "flag":
            out.append("    *out = -1;")
        elif base in ("int", "short", "raw"):
            out.append("    *out = 0;")
        else:
            out.append("    *out = nullptr;")
        if base in ("strings", "objects"):
            out.append("    *count = 0;")
    for i, kind in enumerate(r.args):
        if out_kind(kind):
            out.append("    if (a%d) *a%d = {};" % (i, i))
    out.append("    PWSJProxyCall call(object, %s);" % fn)
    out.append('    if (!call.begin(g_cache_%s, "%s", "%s", "%s")) %s' % (name, k.jname, r.method, r.sig, bail))
    if len(r.args) > 4:
        out.append("    call.env()->EnsureLocalCapacity(%d);" % (4 * len(r.args) + 8))
    jargs = []
    for i, kind in enumerate(r.args):
        base_i = kind.partition(":")[0]
        ok = out_kind(kind)
        if ok:
            out.append("    jobject j%d = nullptr;" % i)
            out.append('    if (!PWSJ_ProxyHolder(call, %s, "%s", &j%d)) %s' % (fn, java_class_of(r.jargs[i]), i, bail))
        elif base_i == "object":
            out.append("    jobject j%d = nullptr;" % i)
            out.append("    if (!call.peer(a%d, &j%d)) %s" % (i, i, bail))
        elif base_i == "string":
            out.append("    jstring j%d = nullptr;" % i)
            out.append("    if (!call.string(a%d, &j%d)) %s" % (i, i, bail))
        elif base_i == "int":
            out.append("    jint j%d = static_cast<jint>(a%d);" % (i, i))
        elif base_i == "short":
            out.append("    jshort j%d = static_cast<jshort>(a%d);" % (i, i))
        elif base_i == "flag":
            out.append("    jboolean j%d = JNI_FALSE;" % i)
            out.append("    if (!call.flag(static_cast<intptr_t>(static_cast<int16_t>(a%d)), &j%d)) %s" % (i, i, bail))
        elif base_i in ("raw", "callsite"):
            out.append("    jint j%d = 0;" % i)
            out.append("    if (!PWSJ_ProxyRaw(%s, reinterpret_cast<void *>(a%d), &j%d)) %s" % (fn, i, i, bail))
        elif base_i == "strings":
            out.append("    jobjectArray j%d = nullptr;" % i)
            out.append("    if (!PWSJ_ProxyStrings(call, %s, a%d, a%dn, &j%d)) %s" % (fn, i, i, i, bail))
        elif base_i == "objects":
            out.append("    jobjectArray j%d = nullptr;" % i)
            out.append('    if (!PWSJ_ProxyObjects(call, %s, a%d, a%dn, "%s", &j%d)) %s'
                       % (fn, i, i, java_class_of(r.jargs[i]), i, bail))
        else:
            fail(r.path, r.lineno, "a proxy method cannot pass %s" % kind)
        jargs.append("j%d" % i)
    callargs = ", ".join(["call.target()", "call.method()"] + jargs)
    if r.jret == "V":
        out.append("    call.env()->CallVoidMethod(%s);" % callargs)
    else:
        out.append("    auto r = call.env()->%s(%s);" % (java_call(r.jret), callargs))
    out.append("    if (!call.returned()) %s" % bail)
    for i, kind in enumerate(r.args):
        ok = out_kind(kind)
        if not ok:
            continue
        value, ctype, _ = ok
        load = {"int": "PWSJ_LoadInt(call, %s, j%d, a%d)", "short": "PWSJ_LoadShort(call, %s, j%d, a%d)",
                "double": "PWSJ_LoadDouble(call, %s, j%d, a%d)", "string": "PWSJ_LoadString(call, %s, j%d, a%d)",
                "object": "PWSJ_LoadObject(call, %s, j%d, a%d)"}.get(value)
        if not load:
            fail(r.path, r.lineno, "a generated proxy cannot read back %s" % kind)
        out.append("    if (a%d && !%s) %s" % (i, load % (fn, i, i), bail))
    if r.call == "seed":
        if base in ("short", "int"):
            out.append("    return static_cast<%s>(r);" % ret)
        elif base == "object":
            out.append("    PWSObject *value = nullptr;")
            out.append("    if (!call.cObject(r, &value)) return nullptr;")
            out.append("    return value;")
        else:
            out.append("    char *value = nullptr;")
            out.append("    if (!call.cString(static_cast<jstring>(r), &value)) return nullptr;")
            if r.result.endswith(":own"):
                out.append("    return PWSJ_KeepText(object, %s, value);" % fn)
            else:
                out.append("    return value;")
        out.append("} PWS_ENTRY_CATCH_VALUE(%s, %s)" % (fn, fv))
        out.append("")
        return
    if base == "object":
        out.append("    if (!call.cObject(r, out)) return -1;")
    elif base == "string":
        out.append("    if (!call.cString(static_cast<jstring>(r), out)) return -1;")
        if r.result.endswith(":own"):
            out.append("    *out = PWSJ_KeepText(object, %s, *out);" % fn)
    elif base == "flag":
        out.append("    *out = r == JNI_TRUE ? 0 : -1;")
    elif base in ("int", "short"):
        out.append("    *out = static_cast<%s>(r);" % out_decls(r.result)[2][0].rsplit(" *", 1)[0])
    elif base == "raw":
        out.append("    if (!PWSJ_ProxyRawBack(%s, r, out)) return -1;" % fn)
    elif base == "strings":
        out.append("    if (!PWSJ_ProxyStringsBack(call, %s, static_cast<jobjectArray>(r), out, count)) return -1;" % fn)
    elif base == "objects":
        out.append("    if (!PWSJ_ProxyObjectsBack(call, %s, static_cast<jobjectArray>(r), out, count)) return -1;" % fn)
    out.append("    return 0;")
    out.append("} PWS_ENTRY_CATCH(%s)" % fn)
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


def hand_proxy_declarations(k, out):
    """Declarations of the proxy methods written by hand (core/java/), in the global namespace."""
    for r in k.rows:
        if r.call == "hand":
            ret, _ = proxy_return(r)
            out.append("%s %s(%s);" % (ret, proxy_name(k, r), ", ".join(["PWSObject *object"] + proxy_params(k, r))))


def gen_c(classes, outdir, attach_order):
    out = ["// Generated by tools/gen_java_bindings.py from the Java method tables: do not edit.",
           "#include <jni.h>", "", '#include "java/java_bridge.h"', '#include "pws_ids.h"',
           '#include "java/java_shapes.h"', '#include "pws_report.h"', '#include "pws_stubs.h"', "", "namespace {",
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
            hand_proxy_declarations(k, out)
            out.append("namespace {")
            for r in k.rows:
                tbl.append("%d %s none" % (r.id + 2, proxy_name(k, r)))
                tbl.append("%d %s none" % (r.id + 3, ms_proxy_name(k, r)))
                gen_proxy(k, r, out)
            out.append("PWSClassOnce g_once_%s;" % k.cname)
            out.append("const PWSProc kProcs_%s[] = {" % k.cname)
            for r in k.rows:
                out.append("    PWSSlot(&%s)," % proxy_name(k, r))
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
        for r in gi[0].rows:
            out.append("    PWSSlot(&%s)," % proxy_name(gi[0], r))
        out.append("};")
    os.makedirs(outdir, exist_ok=True)
    write(os.path.join(outdir, "java_bindings.cpp"), "\n".join(out) + "\n")
    write(os.path.join(outdir, "functions_java.tbl"), "\n".join(tbl) + "\n")


def write(path, text):
    write_if_changed(path, text)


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
                                             "public abstract class %sImplBase extends %s implements %s {\n}\n"
                                             % (head, pkg, k.name, k.short, base, k.name))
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
    a = ap.parse_args()
    classes = []
    names = {}
    for path in a.table:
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
    if a.c_out:
        if not a.order:
            fail("gen_java_bindings", 0, "--c-out needs --order")
        gen_c(classes, a.c_out, parse_order(a.order))
    files = java_files(classes)
    if a.java_out:
        for rel, text in files.items():
            p = os.path.join(a.java_out, rel)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            write(p, text)
    if a.list_java:
        print("\n".join(sorted(files)))


if __name__ == "__main__":
    main()
