/*
 * CSCertificates.cpp - the certificate work under the signature engine: the two texts
 * of a certificate's subject (the full name, and the signer text "common name, e-mail"
 * by which signers are named everywhere, a component holding a comma or a quote
 * written in double quotes), finding a signer's certificate, an issuer,
 * the chain text, the provider context, and the signer-certificate callback that
 * checks the signer during verification and records its findings as status bits.
 */
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "capisig/cs_private.h"
#include "capisig_names.h"
#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {

constexpr const char *kOidCommonName = "2.5.4.3";
constexpr const char *kOidEmail = "1.2.840.113549.1.9.1";
constexpr const char *kDefaultProvider = "Microsoft Base Cryptographic Provider v1.0";
constexpr uint32_t kDefaultType = 1;
// A chain longer than this is not followed further: the walk must end even when
// certificates keep leading to one another.
constexpr int kMostLinks = 16;

// The store names searched for an issuer, in order.
constexpr const char *kIssuerStores[] = {"CA", "MY", "ROOT"};

struct TypeName {
    const char *name;
    uint32_t type;
};
// The longer "dss_dh" before "dss", which is its prefix.
constexpr TypeName kTypeNames[] = {{"rsa_full", 1}, {"rsa_sig", 2}, {"dss_dh", 13}, {"dss", 3}, {"fortezza", 4}};

bool absent_or_denied(uint32_t code) { return code == PWC_E_FILE_NOT_FOUND || code == PWC_E_ACCESS; }

bool keyset_error(uint32_t code) { return code == PWC_E_BAD_KEYSET || code == PWC_E_KEYSET_NOT_DEF; }

// The room one component of a signer text takes (without its zero byte).  A component
// that holds the separator's comma, a double quote or a backslash is written between
// double quotes, with a backslash before each double quote and backslash inside, so
// that no common name can pass for a name and an address ("Ann Example, ann@example.org"
// as a common name is not Ann's certificate).  Every other component is written as it is.
bool needs_quotes(const char *component) { return std::strpbrk(component, ",\"\\") != nullptr; }

size_t component_length(const char *component) {
    const size_t plain = std::strlen(component);
    if (!needs_quotes(component)) return plain;
    size_t escapes = 0;
    for (const char *p = component; *p; ++p) escapes += *p == '"' || *p == '\\';
    return plain + escapes + 2;
}

// Write component at out (room for component_length); the end of what was written.
char *put_component(char *out, const char *component) {
    if (!needs_quotes(component)) {
        const size_t n = std::strlen(component);
        std::memcpy(out, component, n);
        return out + n;
    }
    *out++ = '"';
    for (const char *p = component; *p; ++p) {
        if (*p == '"' || *p == '\\') *out++ = '\\';
        *out++ = *p;
    }
    *out++ = '"';
    return out;
}

// Open the store name the three ways, in turn: the system store, the user's, the
// machine's.  A way that finds nothing or may not read is passed over.  0 with
// *store (NULL when no way opened it), or -1 after a system error at id.
int16_t open_any_way(PWCProvider *provider, const char *name, PWCStore **store, uint32_t id) {
    const DSCryptFunctions &f = *g_csCrypt;
    *store = f.pwc_open_system_store(provider, name);
    if (*store) return 0;
    if (!absent_or_denied(f.pwc_last_error())) return PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
    for (uint32_t where : {PWC_STORE_CURRENT_USER, PWC_STORE_LOCAL_MACHINE}) {
        *store = f.pwc_open_store(provider, name, where);
        if (*store) return 0;
        if (!absent_or_denied(f.pwc_last_error()))
            return PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
    }
    return 0;
}

}  // namespace

int16_t _DSFindRDNAttr(const char *oid, PWCCert *cert, char **text) {
    const uint32_t id = PWS_FN__DSFindRDNAttr;
    if (!oid || !cert || !text) return PWS_BAD_ARGS(id);
    *text = nullptr;
    const DSCryptFunctions &f = *g_csCrypt;
    size_t needed = 0;
    int found = f.pwc_find_subject_attr(cert, oid, nullptr, 0, &needed);
    if (found < 0) return PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
    if (found == 0) return 0;
    char *value = static_cast<char *>(cp_malloc(needed));
    if (!value) return PWS_NO_MEMORY(id);
    if (f.pwc_find_subject_attr(cert, oid, value, needed, &needed) != 1) {
        cp_free(value);
        return PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
    }
    *text = value;
    return 0;
}

int16_t _DSGetSubjectFromCert(PWCCert *cert, char **text, int mode) {
    const uint32_t id = PWS_FN__DSGetSubjectFromCert;
    if (!cert || !text || (mode != CS_FULL_NAME && mode != CS_SIGNER_TEXT)) return PWS_BAD_ARGS(id);
    *text = nullptr;
    const DSCryptFunctions &f = *g_csCrypt;
    if (mode == CS_FULL_NAME) {
        size_t needed = f.pwc_name_to_str(cert, PWC_NAME_SUBJECT, nullptr, 0);
        if (needed == 0) return PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
        char *name = static_cast<char *>(cp_malloc(needed));
        if (!name) return PWS_NO_MEMORY(id);
        if (f.pwc_name_to_str(cert, PWC_NAME_SUBJECT, name, needed) != needed) {
            cp_free(name);
            return PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
        }
        *text = name;
        return 0;
    }
    char *common = nullptr, *email = nullptr;
    if (_DSFindRDNAttr(kOidCommonName, cert, &common) != 0) return PWS_PASSED_UP(id, -1);
    if (_DSFindRDNAttr(kOidEmail, cert, &email) != 0) {
        cp_free(common);
        return PWS_PASSED_UP(id, -1);
    }
    const size_t a = common && *common ? component_length(common) : 0;
    const size_t b = email && *email ? component_length(email) : 0;
    char *joined = static_cast<char *>(cp_malloc(a + b + 3));
    if (!joined) {
        cp_free(common);
        cp_free(email);
        return PWS_NO_MEMORY(id);
    }
    char *end = joined;
    if (a) end = put_component(end, common);
    if (a && b) {
        std::memcpy(end, ", ", 2);
        end += 2;
    }
    if (b) end = put_component(end, email);
    *end = '\0';
    cp_free(common);
    cp_free(email);
    *text = joined;
    return 0;
}

int16_t _DSFindCertificate(PWCStore *store, const char *signer, PWCCert **cert) {
    const uint32_t id = PWS_FN__DSFindCertificate;
    if (!store || !signer || !cert) return PWS_BAD_ARGS(id);
    *cert = nullptr;
    const DSCryptFunctions &f = *g_csCrypt;
    for (PWCCert *c = f.pwc_enum_certificates(store, nullptr); c; c = f.pwc_enum_certificates(store, c)) {
        if (f.pwc_verify_time_validity(c, 0) != 0) continue;
        char *text = nullptr;
        if (_DSGetSubjectFromCert(c, &text, CS_SIGNER_TEXT) != 0) {
            f.pwc_free_certificate(c);
            return PWS_PASSED_UP(id, -1);
        }
        const bool same = std::strcmp(text, signer) == 0;
        cp_free(text);
        if (same) {
            *cert = c;
            return 0;
        }
    }
    return 0;
}

int16_t _DSGetIssuerCert(PWCCert *cert, DSVerifyContext *context, PWCStore **store, PWCCert **issuer) {
    const uint32_t id = PWS_FN__DSGetIssuerCert;
    if (store) *store = nullptr;
    if (issuer) *issuer = nullptr;
    if (!cert || !context || !issuer) return PWS_BAD_ARGS(id);
    const DSCryptFunctions &f = *g_csCrypt;
    for (const char *name : kIssuerStores) {
        for (int way = 0; way < 3; ++way) {
            PWCStore *s = way == 0 ? f.pwc_open_system_store(context->provider, name)
                                   : f.pwc_open_store(context->provider, name,
                                                      way == 1 ? PWC_STORE_CURRENT_USER : PWC_STORE_LOCAL_MACHINE);
            if (!s) {
                if (absent_or_denied(f.pwc_last_error())) continue;
                return PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
            }
            if (PWCCert *found = f.pwc_get_issuer_from_store(s, cert)) {
                *issuer = found;
                if (store)
                    *store = s;
                else
                    f.pwc_close_store(s);
                return 0;
            }
            f.pwc_close_store(s);
        }
    }
    return 0;
}

int16_t _DSHasPrivateKey(PWCCert *cert) { return cert && g_csCrypt->pwc_has_private_key(cert) == 1 ? 0 : -1; }

int16_t _DSGetCertChain(PWCCert *cert, DSVerifyContext *context) {
    const uint32_t id = PWS_FN__DSGetCertChain;
    if (!cert || !context) return PWS_BAD_ARGS(id);
    cp_free(context->chain);
    context->chain = nullptr;
    const DSCryptFunctions &f = *g_csCrypt;
    char *text = nullptr;
    if (_DSGetSubjectFromCert(cert, &text, CS_FULL_NAME) != 0) return PWS_PASSED_UP(id, -1);

    // The walk goes up from the signer's certificate, looking for each issuer first in
    // "CA", then "MY" (only while nothing was added) and "ROOT".  A store that no way
    // opens holds nothing.  Every certificate met is remembered, so a certificate met
    // again (a loop of issuers) ends the walk.
    PWCCert *visited[kMostLinks + 1] = {cert};
    int links = 0;
    PWCCert *current = cert;
    bool added = false;
    int16_t status = 0;
    const char *storeName = "CA";
    PWCStore *store = nullptr;
    if (open_any_way(context->provider, storeName, &store, id) != 0) status = -1;
    while (status == 0 && storeName) {
        PWCCert *found = store ? f.pwc_get_issuer_from_store(store, current) : nullptr;
        if (!found) {
            if (store) f.pwc_close_store(store);
            store = nullptr;
            if (std::strcmp(storeName, "CA") == 0)
                storeName = added ? "ROOT" : "MY";
            else if (std::strcmp(storeName, "MY") == 0)
                storeName = "ROOT";
            else
                storeName = nullptr;
            if (storeName && open_any_way(context->provider, storeName, &store, id) != 0) status = -1;
            continue;
        }
        bool seen = false;
        for (int i = 0; i <= links && !seen; ++i) seen = f.pwc_same_certificate(found, visited[i]) == 1;
        if (seen || links == kMostLinks) {
            f.pwc_free_certificate(found);
            break;
        }
        if (f.pwc_compare_serial(found, current) != 1) {
            char *name = nullptr;
            if (_DSGetSubjectFromCert(found, &name, CS_FULL_NAME) != 0) {
                f.pwc_free_certificate(found);
                status = PWS_PASSED_UP(id, -1);
                break;
            }
            const size_t have = std::strlen(text), more = std::strlen(name);
            char *longer = static_cast<char *>(cp_realloc(text, have + 4 + more + 1, have + 1));
            if (!longer) {
                cp_free(name);
                f.pwc_free_certificate(found);
                status = PWS_NO_MEMORY(id);
                break;
            }
            text = longer;
            std::memcpy(text + have, "\r\n\r\n", 4);
            std::memcpy(text + have + 4, name, more + 1);
            cp_free(name);
            added = true;
        }
        visited[++links] = found;
        current = found;
    }
    for (int i = 1; i <= links; ++i) f.pwc_free_certificate(visited[i]);
    if (store) f.pwc_close_store(store);
    if (status != 0) {
        cp_free(text);
        return status;
    }
    context->chain = text;
    return 0;
}

int16_t DSCryptAcquireContext(PWCProvider **provider, const char *container, const char *request, uint32_t flags) {
    const uint32_t id = PWS_FN_DSCryptAcquireContext;
    if (!provider) return PWS_BAD_ARGS(id);
    *provider = nullptr;
    // Every method that works with certificates starts here.  The module's start bound
    // the layer before it offered the engine; an engine made without that start (the
    // engine's code linked into a program of its own) binds it here, and one that cannot
    // be bound leaves the method unable to work, which it reports.
    if (DSPrepCryptEnv() != 0) return PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    const DSCryptFunctions &f = *g_csCrypt;
    const char *name = kDefaultProvider;
    uint32_t type = kDefaultType;
    if (request && std::strncmp(request, "csptype=", 8) != 0) {
        name = request;
    } else if (request) {
        const char *p = request + 8;
        bool known = false;
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            char *end = nullptr;
            unsigned long n = std::strtoul(p, &end, 10);
            if (n != 0 && n <= UINT32_MAX) {
                type = static_cast<uint32_t>(n);
                p = end;
                known = true;
            }
        } else {
            for (const TypeName &t : kTypeNames)
                if (std::strncmp(p, t.name, std::strlen(t.name)) == 0) {
                    type = t.type;
                    p += std::strlen(t.name);
                    known = true;
                    break;
                }
        }
        if (!known) {
            type = kDefaultType;
            while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
        }
        if (std::isspace(static_cast<unsigned char>(*p))) ++p;
        name = p;
    }
    if (f.pwc_acquire_context(provider, container, name, type, flags) == 0) return 0;
    if (!keyset_error(f.pwc_last_error())) return PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
    // No key container: make the default one, then try the machine's, then contexts
    // that need none; each group's failure must still be a key-set failure to go on.
    static const uint32_t kRetries[][2] = {{PWC_NEWKEYSET, PWC_MACHINE_KEYSET},
                                           {PWC_NEWKEYSET | PWC_MACHINE_KEYSET, PWC_VERIFYCONTEXT},
                                           {PWC_VERIFYCONTEXT | PWC_NEWKEYSET, PWC_VERIFYCONTEXT | PWC_MACHINE_KEYSET},
                                           {PWC_VERIFYCONTEXT | PWC_NEWKEYSET | PWC_MACHINE_KEYSET, 0}};
    for (const auto &group : kRetries) {
        for (uint32_t extra : group) {
            if (extra == 0) continue;
            if (f.pwc_acquire_context(provider, container, name, type, flags | extra) == 0) return 0;
        }
        if (!keyset_error(f.pwc_last_error())) break;
    }
    return PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
}

PWCCert *_DSGetVerificationCertificate(void *argument, PWCStore *messageStore, const PWCSignerId *signer) {
    const uint32_t id = PWS_FN__DSGetVerificationCertificate;
    auto *context = static_cast<DSVerifyContext *>(argument);
    if (!context) return PWS_BAD_ARGS(id), nullptr;
    context->status = 0;
    if (!messageStore || !signer) return PWS_BAD_ARGS(id), nullptr;
    const DSCryptFunctions &f = *g_csCrypt;
    PWCCert *cert = f.pwc_get_subject_from_store(messageStore, signer);
    if (!cert) {
        if (f.pwc_last_error() == PWC_E_NOT_FOUND)
            context->status |= CS_STATUS_NO_CERTIFICATE;
        else
            PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
        return nullptr;
    }
    char *text = nullptr;
    if (_DSGetSubjectFromCert(cert, &text, CS_SIGNER_TEXT) != 0) {
        PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
        f.pwc_free_certificate(cert);
        return nullptr;
    }
    const bool same = context->signer && std::strcmp(text, context->signer) == 0;
    cp_free(text);
    if (!same) {
        context->status |= CS_STATUS_WRONG_SIGNER;
        f.pwc_free_certificate(cert);
        return nullptr;
    }
    PWCStore *issuerStore = nullptr;
    PWCCert *issuer = nullptr;
    if (_DSGetIssuerCert(cert, context, &issuerStore, &issuer) != 0) {
        PWS_PASSED_UP(id, -1);
        f.pwc_free_certificate(cert);
        return nullptr;
    }
    if (!issuer) {
        context->status |= CS_STATUS_NO_ISSUER;
        f.pwc_free_certificate(cert);
        return nullptr;
    }
    f.pwc_free_certificate(issuer);
    f.pwc_close_store(issuerStore);
    // Trust is a whole path to a root of "ROOT", not the one issuer found above.
    uint32_t findings = 0;
    if (f.pwc_verify_certificate(context->provider, cert, messageStore, &findings) != 0) {
        PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE);
        f.pwc_free_certificate(cert);
        return nullptr;
    }
    if (findings & PWC_CHECK_SIGNATURE)
        context->status |= CS_STATUS_UNTRUSTED;
    else if (findings & PWC_CHECK_REVOKED)
        context->status |= CS_STATUS_REVOKED;
    else if (findings & PWC_CHECK_TIME)
        context->status |= CS_STATUS_OUT_OF_TIME;
    if (f.pwc_verify_time_validity(cert, 0) != 0) context->status |= CS_STATUS_OUT_OF_TIME;
    // A path without revocation lists is the everyday case, so it is a trace for those who
    // follow the check (a debug handler, the debug log), never a box in a program that only
    // reads a form; the check's result does not depend on it.
    if ((findings & PWC_CHECK_NO_CRL) && !(findings & PWC_CHECK_REVOKED))
        PWS_REPORT(TE_DEBUG, 0, id, PWS_MSG_CAPI_REVOCATION_UNKNOWN);
    if (_DSGetCertChain(cert, context) != 0) {
        PWS_PASSED_UP(id, -1);
        f.pwc_free_certificate(cert);
        return nullptr;
    }
    return cert;
}
