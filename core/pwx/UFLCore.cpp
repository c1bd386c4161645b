/*
 * UFLCore.cpp - the form functions the core offers itself.  They reach forms only
 * through the node interface's stubs (children, siblings, values, properties, the
 * top node), so they serve whatever form library is registered.
 *
 * User data is a typed value holding a raw pointer, kept as the node property
 * (12006, 12006); form data the same under (12024, key) on the form's top node.
 */
#include <cerrno>
#include <cstring>
#include <mutex>

#include "cp_mem.h"
#include "pwx/pws_global_pwx.h"
#include "pws_report.h"
#include "pws_standard_classes.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tessmime.h"
#include "pwx_registry.h"
#include "ufl_core.h"

namespace {

// The copy of the application's version text that UFLSetGlobalData stored last.
std::mutex g_app_version_lock;
char *g_app_version_copy = nullptr;

PWSObject *as_node(uintptr_t word) { return reinterpret_cast<PWSObject *>(word); }
PWSObject *as_node(PWSObject *node) { return node; }

// Store pointer in a new typed value set as node's property (owner, key).
PWSStatus set_pointer(PWSObject *node, uint32_t owner, uint32_t key, void *pointer, uint32_t id) {
    PWSObject *value = PWSUserData_New(id);
    if (!value) return -1;
    PWSStatus s = PWUDSetRaw(value, reinterpret_cast<uintptr_t>(pointer));
    if (s == 0) s = UFLSetProperty(node, owner, key, reinterpret_cast<uintptr_t>(value));
    if (s != 0) {
        PWSObject_DeleteObject(value);
        return PWS_PASSED_UP(id, s);
    }
    return 0;
}

// *pointer := the raw pointer of node's property (owner, key); 150 without a report.
PWSStatus get_pointer(PWSObject *node, uint32_t owner, uint32_t key, void **pointer, uint32_t id) {
    *pointer = nullptr;
    uintptr_t value = 0;
    PWSStatus s = UFLGetProperty(node, owner, key, &value);
    if (s == TE_MSG_NO_ENTRY) return s;
    if (s != 0 || !value) return PWS_PASSED_UP(id, s ? s : -1);
    uintptr_t raw = 0;
    if ((s = PWUDGetRaw(as_node(value), &raw)) != 0) return PWS_PASSED_UP(id, s);
    *pointer = reinterpret_cast<void *>(raw);
    return 0;
}

}  // namespace

PWSObject *UFLVGetByNumber(PWSObject *node, va_list indexes) {
    if (!node) {
        PWS_BAD_ARGS(PWS_FN_UFLGetByNumber);
        return nullptr;
    }
    for (;;) {
        const auto index = static_cast<int16_t>(va_arg(indexes, int32_t));
        if (index == -1) return node;
        node = as_node(UFLGetChildren(node));
        for (int16_t i = index; node && i > 0; --i) node = as_node(UFLGetNext(node));
        if (!node) return nullptr;
    }
}

PWSObject *UFLGetByNumber(PWSObject *node, ...) {
    va_list indexes;
    va_start(indexes, node);
    PWSObject *found = UFLVGetByNumber(node, indexes);
    va_end(indexes);
    return found;
}

void *UFLGetUserData(PWSObject *node) {
    if (!node) {
        PWS_BAD_ARGS(PWS_FN_UFLGetUserData);
        return nullptr;
    }
    void *pointer = nullptr;
    get_pointer(node, PWS_FN_UFLGetUserData, PWS_FN_UFLGetUserData, &pointer, PWS_FN_UFLGetUserData);
    return pointer;
}

void UFLSetUserData(PWSObject *node, void *pointer) {
    if (!node) {
        PWS_BAD_ARGS(PWS_FN_UFLSetUserData);
        return;
    }
    set_pointer(node, PWS_FN_UFLGetUserData, PWS_FN_UFLGetUserData, pointer, PWS_FN_UFLSetUserData);
}

PWSStatus UFLSetFormData(PWSObject *node, uint32_t key, void *pointer) {
    if (!node || !key) return PWS_BAD_ARGS(PWS_FN_UFLSetFormData);
    PWSObject *top = as_node(UFLGetTopNode(node));
    if (!top) return PWS_PASSED_UP(PWS_FN_UFLSetFormData, -1), -1;
    return set_pointer(top, PWS_FN_UFLSetFormData, key, pointer, PWS_FN_UFLSetFormData) == 0 ? 0 : -1;
}

PWSStatus UFLGetFormData(PWSObject *node, uint32_t key, void **pointer) {
    if (!node || !key || !pointer) return PWS_BAD_ARGS(PWS_FN_UFLGetFormData);
    *pointer = nullptr;
    PWSObject *top = as_node(UFLGetTopNode(node));
    if (!top) return PWS_PASSED_UP(PWS_FN_UFLGetFormData, -1), -1;
    PWSStatus s = get_pointer(top, PWS_FN_UFLSetFormData, key, pointer, PWS_FN_UFLGetFormData);
    return s == 0 || s == TE_MSG_NO_ENTRY ? s : -1;
}

PWSStatus UFLSetGlobalData(uint32_t key, uintptr_t value) {
    if (!key) return PWS_BAD_ARGS(PWS_FN_UFLSetGlobalData);
    if (key != UFL_GLOBAL_APP_VERSION) {
        PWSStatus s = TGRegisterGlobal(theGlobalSystem, key, value);
        return s == 0 ? 0 : PWS_PASSED_UP(PWS_FN_UFLSetGlobalData, s);
    }
    // The caller may free its text: the globals keep a copy of their own, and the
    // copy it replaces is freed once the new value is in place (never a value that
    // somebody else stored under the key).
    char *copy = nullptr;
    if (value) {
        copy = cp_strdup(reinterpret_cast<const char *>(value));
        if (!copy) return PWS_NO_MEMORY(PWS_FN_UFLSetGlobalData);
    }
    std::lock_guard<std::mutex> lock(g_app_version_lock);
    uintptr_t current = 0;
    const bool replacing_own =
        g_app_version_copy && TGLookUpGlobal(theGlobalSystem, key, &current) == 0 &&
        current == reinterpret_cast<uintptr_t>(g_app_version_copy);
    PWSStatus s = TGRegisterGlobal(theGlobalSystem, key, reinterpret_cast<uintptr_t>(copy));
    if (s != 0) {
        cp_free(copy);
        return PWS_PASSED_UP(PWS_FN_UFLSetGlobalData, s);
    }
    if (replacing_own) cp_free(g_app_version_copy);
    g_app_version_copy = copy;
    return 0;
}

PWSStatus UFLGetGlobalData(uint32_t key, uintptr_t *value) {
    if (!key || !value) return PWS_BAD_ARGS(PWS_FN_UFLGetGlobalData);
    *value = 0;
    PWSStatus s = TGLookUpGlobal(theGlobalSystem, key, value);
    if (s == 0 || s == 111) return s;
    return PWS_PASSED_UP(PWS_FN_UFLGetGlobalData, s);
}

PWSStatus UFLLiteralInList(PWSObject *node, const char *literal, int16_t skip) {
    if (!node || !literal) return PWS_BAD_ARGS(PWS_FN_UFLLiteralInList);
    PWSObject *child = as_node(UFLGetChildren(node));
    for (int16_t i = skip; child && i > 0; --i) child = as_node(UFLGetNext(child));
    // The elements from there on in document order, nested lists searched too: lists
    // built through the node functions may nest without bound, so the walk goes down
    // through the children and back up through the parents rather than recursing.
    while (child) {
        if (PWSObject *first = as_node(UFLGetChildren(child))) {
            child = first;
            continue;
        }
        char *value = nullptr;
        if (UFLGetLiteral(child, &value) == 0 && value && std::strcmp(value, literal) == 0) return 0;
        while (child && child != node && !UFLGetNext(child)) child = UFLGetParent(child);
        child = !child || child == node ? nullptr : as_node(UFLGetNext(child));
    }
    return -1;
}

PWSStatus FCMBulkRegisterFunctionCalls(PWSObject *manager, PWSObject *package, const char *packageName,
                                       const FCIFunctionDescriptor *rows, int32_t count) {
    if (!manager || !package || !packageName || !rows || count <= 0) return PWS_BAD_ARGS(PWS_FN_FCMBulkRegisterFunctionCalls);
    // The manager's own listener answers lookups of the package's functions.
    PWSObject *const listener = FCMGetDefaultListener();
    if (!listener) return PWS_PASSED_UP(PWS_FN_FCMBulkRegisterFunctionCalls, 0), -1;
    PWSStatus s = PWXSetInterfaceCriteriaHandler(PWSGetGlobalPWX(), package, as_node(listener));
    if (s != 0) return PWS_PASSED_UP(PWS_FN_FCMBulkRegisterFunctionCalls, s);
    for (int32_t i = 0; i < count; ++i) {
        const FCIFunctionDescriptor &r = rows[i];
        s = FCMRegisterFunctionCall(package, packageName, reinterpret_cast<const char *>(r.name),
                                    static_cast<uint32_t>(r.functionId), static_cast<uint32_t>(r.flags),
                                    reinterpret_cast<const char *>(r.arguments), static_cast<uint32_t>(r.version),
                                    reinterpret_cast<const char *>(r.description));
        if (s != 0) return PWS_PASSED_UP(PWS_FN_FCMBulkRegisterFunctionCalls, s);
    }
    return 0;
}

PWSStatus UFLWriteStatement(PWSObject *node, PWSObject *pool, uintptr_t, uintptr_t s1, uintptr_t s2, uintptr_t,
                            uintptr_t, PWSObject *node2, uintptr_t *out1, uintptr_t *out2, uintptr_t, uintptr_t) {
    if (!node || !pool) return PWS_BAD_ARGS(PWS_FN_UFLWriteStatement);
    if (out1) *out1 = 0;
    if (out2) *out2 = 0;
    char *mime = nullptr;
    PWSStatus s = UFLGetReadMIMEType(node, &mime);
    if (s != 0) return PWS_PASSED_UP(PWS_FN_UFLWriteStatement, s);
    char *type = nullptr, *subtype = nullptr;
    s = TUMIMEBreakIntoParts(mime, &type, &subtype, nullptr, nullptr, nullptr);
    if (s != 0) {
        cp_free(mime);
        return PWS_PASSED_UP(PWS_FN_UFLWriteStatement, s);
    }
    // The parser that reads the form's type also writes it.
    char *criteria[] = {const_cast<char *>("MIME"), type, subtype};
    int16_t quality = PWX_MATCH_NONE;
    PWSObject *parser = nullptr;
    s = PWXLookupInterface(PWSGetGlobalPWX(), PWS_IFACE_Parser, PWS_VERSION_1_0, 0, criteria, 3, &quality,
                           &parser);
    if (s != 0) {
        s = PWS_PASSED_UP(PWS_FN_UFLWriteStatement, s);
    } else if (quality == PWX_MATCH_NONE || !parser) {
        PWS_REPORTF(TE_ERROR, 0, PWS_FN_UFLWriteStatement, PWS_MSG_NO_PARSER, "%s", mime);
        s = -1;
    } else if ((s = ParserWriteOption(parser, node, pool, s1, s2, reinterpret_cast<uintptr_t>(node2), out1, out2)) !=
               0) {
        s = PWS_PASSED_UP(PWS_FN_UFLWriteStatement, s);
    }
    TUMIMECleanUpParts(&type, &subtype, nullptr, nullptr, nullptr);
    cp_free(mime);
    return s;
}
