/*
 * CSEngine.cpp - the signature engine "CryptoAPI": the methods of
 * com.zyr.security.DigitalSignature over the certificate layer.
 *
 * It signs with the user's personal certificates (store "MY") and makes detached DER
 * PKCS #7 signatures without authenticated attributes, carrying the signer's
 * certificate, so any standard CMS tool can check them.  A signer is named by its
 * signer text ("common name, e-mail"); the identity texts it offers are "CryptoAPI: "
 * followed by that text.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "capisig/cs_private.h"
#include "capisig_names.h"
#include "capisig_formcore_ids.h"
#include "cp_mem.h"
#include "pws_report.h"
#include "tess_err.h"

namespace {

// Implements the DigitalSignature methods on top of the function table g_csCrypt, which
// DSPrepCryptEnv must have bound before a method uses the layer. Name/value parameters go through
// DSParseSignFormatParams to become a provider request, and acquire turns that into a provider
// context. Signing, name lookup and identity listing also open the store "MY", while verification
// works from the provider context and a callback. The opened handles live in a Handles object on
// the stack, so early returns release them. Results go out through pointer arguments as copies the
// caller must free, and the return value tells only whether the call itself worked.
constexpr const char *kEngineName = "CryptoAPI";
constexpr const char *kIdentityPrefix = "CryptoAPI: ";
// Length without the terminating NUL: "CryptoAPI" is 9 characters and ": " is 2, giving 11. It
// must change together with kIdentityPrefix, because it is used both to build identities and to
// step over the prefix.
constexpr size_t kIdentityPrefixLength = 11;
// Serves as the advertised default of "csp" and fills in the provider name when
// DSParseSignFormatParams has to write a text but was given no "csp".
constexpr const char *kDefaultProvider = "Microsoft Base Cryptographic Provider v1.0";
constexpr const char *kSha1RsaOid = "1.2.840.113549.1.1.5";
// Below this strength (that of a 2048-bit RSA key) no new signature is made.
constexpr int kLeastSecurityBits = 112;

// One row of the parameter table that DSGetParamInfo reports. The texts are static and are copied
// before they leave the engine; kind and extra are passed on unchanged.
struct ParamRow {
    const char *name;
    const char *description;
    int32_t kind;
    // NULL when the parameter has no fixed choices, and then valueCount is 0.
    const char *const *values;
    int32_t valueCount;
    const char *defaultValue;
    int32_t extra;
};
// The lengths of this array and of kHashValues are written by hand in kParams (5 and 2), so adding
// or removing a value means changing the count there too.
constexpr const char *kTypeValues[] = {"rsa_full", "rsa_sig", "dss", "dss_dh", "fortezza"};
constexpr const char *kHashValues[] = {"sha1", "md5"};
// The position in this table is the index callers pass to DSGetParamInfo. The row count, 3, is
// repeated in DSGetInfo and in the index check of DSGetParamInfo.
constexpr ParamRow kParams[] = {
    {"csp", "Identifies the Cryptographic Service Provider", 1, nullptr, 0, kDefaultProvider, 2},
    {"csptype", "Further identifies the capabilities of the csp", 3, kTypeValues, 5, "rsa_full", 6},
    {"hashalg", "Identifies the hash algorithm to use", 2, kHashValues, 2, "sha1", 2},
};

// The opened handles of one method call, released on every path.
struct Handles {
    PWCProvider *provider = nullptr;
    PWCStore *store = nullptr;
    PWCCert *cert = nullptr;
    Handles() = default;
    // A copy would release the same handles a second time, so copying is ruled out.
    Handles(const Handles &) = delete;
    Handles &operator=(const Handles &) = delete;
    // Releases in the reverse order of opening: the certificate came from the store, and the store
    // was opened with the provider. A member that is still NULL is skipped, so a Handles that was
    // only partly filled, or emptied by hand, is fine here.
    ~Handles() {
        if (cert) g_csCrypt->pwc_free_certificate(cert);
        if (store) g_csCrypt->pwc_close_store(store);
        if (provider) g_csCrypt->pwc_release_context(provider, 0);
    }
};

// The provider context for the parameters (flags: the layer's acquisition flags).
int16_t acquire(char **names, char **values, int32_t count, uint32_t flags, Handles &h, uint32_t id) {
    // Stays NULL when neither "csp" nor "csptype" is given, and DSCryptAcquireContext then picks
    // the default provider.
    char *request = nullptr;
    // The parser has already reported under the same id, so its failure is returned without a
    // second report.
    if (DSParseSignFormatParams(names, values, count, &request, nullptr, CS_FULL_NAME, id) != 0) return -1;
    int16_t s = DSCryptAcquireContext(&h.provider, nullptr, request, flags);
    cp_free(request);
    return s == 0 ? 0 : PWS_PASSED_UP(id, s);
}

// The provider context and the store "MY".
int16_t open_personal(char **names, char **values, int32_t count, Handles &h, uint32_t id) {
    // If the store fails to open after this succeeds, the provider stays in h and is released by
    // the caller's Handles.
    if (acquire(names, values, count, 0, h, id) != 0) return -1;
    h.store = g_csCrypt->pwc_open_system_store(h.provider, "MY");
    if (!h.store) return PWS_REPORT(TE_OSERROR, g_csCrypt->pwc_last_error(), id, TE_MSG_NO_MESSAGE);
    return 0;
}

// The signer's certificate in "MY" (none: 118 with severity 8).
int16_t find_signer(const char *signer, Handles &h, uint32_t id) {
    // Two outcomes are kept apart: a non-zero status means the search itself failed, while status
    // 0 with a NULL certificate means that nobody matched.
    if (_DSFindCertificate(h.store, signer, &h.cert) != 0) return PWS_PASSED_UP(id, -1);
    if (!h.cert) return PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    return 0;
}

char *copy_text(const char *text) { return cp_strdup(text); }

void free_list(char **list, int32_t count) {
    // Needed even when count is positive: identities only counts when it is given no list, so its
    // failure path can come here with a NULL array and n above 0.
    if (!list) return;
    for (int32_t i = 0; i < count; ++i) cp_free(list[i]);
    cp_free(list);
}

// The identity texts of "MY" that contain filter (NULL or empty: all), each currently
// valid certificate with a private key; with list, each text once.
int16_t identities(char **names, char **values, int32_t count, const char *filter, char ***list, int32_t *found,
                   uint32_t id) {
    *found = 0;
    Handles h;
    if (open_personal(names, values, count, h, id) != 0) return -1;
    const DSCryptFunctions &f = *g_csCrypt;
    char **collected = nullptr;
    int32_t n = 0;
    // Captures by reference, so it frees whatever has been collected at the moment of the failure
    // and hands back the status it was given.
    auto fail = [&](int16_t status) {
        free_list(collected, n);
        return status;
    };
    // Each certificate is passed back to get the next one, and the loop leaves its release to that
    // call. Only the paths that leave the loop early free c themselves, so a new early exit must
    // do the same.
    for (PWCCert *c = f.pwc_enum_certificates(h.store, nullptr); c; c = f.pwc_enum_certificates(h.store, c)) {
        if (f.pwc_verify_time_validity(c, 0) != 0) continue;
        char *signer = nullptr;
        if (_DSGetSubjectFromCert(c, &signer, CS_SIGNER_TEXT) != 0) {
            f.pwc_free_certificate(c);
            return fail(PWS_PASSED_UP(id, -1));
        }
        // For a signer text of 20 characters, length is 31 and 32 bytes are allocated; the second
        // memcpy below copies 21 bytes, which brings the terminating NUL along.
        const size_t length = kIdentityPrefixLength + std::strlen(signer);
        char *identity = static_cast<char *>(cp_malloc(length + 1));
        if (!identity) {
            cp_free(signer);
            f.pwc_free_certificate(c);
            return fail(PWS_NO_MEMORY(id));
        }
        std::memcpy(identity, kIdentityPrefix, kIdentityPrefixLength);
        std::memcpy(identity + kIdentityPrefixLength, signer, length - kIdentityPrefixLength + 1);
        cp_free(signer);
        // The filter is matched against the whole identity, prefix included, so "Crypto" selects
        // every one. The private key is looked up last, only for texts that passed the filter.
        bool keep = (!filter || !*filter || std::strstr(identity, filter)) && _DSHasPrivateKey(c) == 0;
        // Duplicates are dropped only when a list is built. Two usable certificates with the same
        // signer text therefore count as 1 with a list and as 2 without one.
        for (int32_t i = 0; keep && list && i < n; ++i) keep = std::strcmp(collected[i], identity) != 0;
        // Reached for rejected texts and, in count-only mode, for accepted ones too; there the
        // text has served its purpose once it is counted.
        if (!keep || !list) {
            if (keep) ++n;
            cp_free(identity);
            continue;
        }
        // Grows the array by one slot, passing the new size and then the old one. The result is
        // held in its own variable so that on failure collected still points to the entries that
        // fail must free.
        auto **longer = static_cast<char **>(cp_realloc(collected, sizeof(char *) * static_cast<size_t>(n + 1), sizeof(char *) * static_cast<size_t>(n)));
        if (!longer) {
            cp_free(identity);
            f.pwc_free_certificate(c);
            return fail(PWS_NO_MEMORY(id));
        }
        collected = longer;
        collected[n++] = identity;
    }
    // The handles are closed by hand here, store before provider, because the result of releasing
    // the provider is checked. Each member is set to NULL so that the destructor does not release
    // it again.
    f.pwc_close_store(h.store);
    h.store = nullptr;
    PWCProvider *provider = h.provider;
    h.provider = nullptr;
    if (f.pwc_release_context(provider, 0) != 0)
        return fail(PWS_REPORT(TE_OSERROR, f.pwc_last_error(), id, TE_MSG_NO_MESSAGE));
    // The list is handed over only after the last step that can fail. With no match it is NULL and
    // the count is 0, which is still a success.
    if (list) *list = collected;
    *found = n;
    return 0;
}

}  // namespace

// Turns the parameter arrays into one provider text and a hash name. CS_FULL_NAME gives the
// request form, for example "csptype=rsa_full", a newline and the provider name; the other mode
// gives a readable form, the provider name followed by " (csptype=rsa_full)". One count covers
// both arrays, so the methods compare nameCount with valueCount before they call it.
int16_t DSParseSignFormatParams(char **names, char **values, int32_t count, char **text, const char **hash, int mode,
                                uint32_t id) {
    if (text) *text = nullptr;
    if (hash) *hash = nullptr;
    const char *csp = nullptr, *type = nullptr, *hashalg = nullptr;
    // A NULL array counts as no parameters, and a pair with a NULL half is skipped. The first
    // value found for a name wins, names match case-sensitively, and unknown names are ignored.
    for (int32_t i = 0; names && values && i < count; ++i) {
        if (!names[i] || !values[i]) continue;
        if (!csp && std::strcmp(names[i], "csp") == 0) csp = values[i];
        if (!type && std::strcmp(names[i], "csptype") == 0) type = values[i];
        if (!hashalg && std::strcmp(names[i], "hashalg") == 0) hashalg = values[i];
    }
    // Points into the caller's values array and is not a copy: it must not be freed, and it lasts
    // only as long as that array. It is NULL when no hash was named.
    if (hash) *hash = hashalg;
    if (!text) return 0;
    // Success with a NULL text, meaning "use the default provider". The readable mode does not
    // stop here, so there a success always brings a text.
    if (mode == CS_FULL_NAME && !csp && !type) return 0;
    const char *provider = csp ? csp : kDefaultProvider;
    // The 12 extra bytes cover the longer decoration: " (csptype=" is 10 characters and ")" is 1,
    // against 9 for "csptype=" with its newline. The final 1 is for the NUL.
    const size_t size = std::strlen(provider) + (type ? std::strlen(type) + 12 : 0) + 1;
    char *out = static_cast<char *>(cp_malloc(size));
    if (!out) return PWS_NO_MEMORY(id);
    if (mode == CS_FULL_NAME)
        std::snprintf(out, size, "%s%s%s%s", type ? "csptype=" : "", type ? type : "", type ? "\n" : "", provider);
    else
        std::snprintf(out, size, "%s%s%s%s", provider, type ? " (csptype=" : "", type ? type : "", type ? ")" : "");
    *text = out;
    return 0;
}

// Finds the signer in "MY", checks hash and key strength, and only then lets the layer sign. An
// unknown signer is therefore reported before an unacceptable hash. Both outputs are cleared first
// and filled only on success.
int16_t CAPI_DigitalSignature_DSSignMessage(PWSObject *engine, PWSObject *node, const char *text, int32_t length,
                                            const char *signer, char **names, int32_t nameCount, char **values,
                                            int32_t valueCount, void **signature, int32_t *signatureLength) {
    const uint32_t id = PWS_FN_CAPI_DigitalSignature_DSSignMessage;
    if (!engine || !node || !text || !signer || !signature || !signatureLength || nameCount != valueCount)
        return PWS_BAD_ARGS(id);
    *signature = nullptr;
    *signatureLength = 0;
    // A length of 0 or less means NUL-terminated text, so length 0 with "abc" signs 3 bytes.
    // DSVerifySignature uses the same rule; the two must stay alike or signatures stop matching
    // their text.
    const size_t size = length > 0 ? static_cast<size_t>(length) : std::strlen(text);
    Handles h;
    if (open_personal(names, values, nameCount, h, id) != 0) return -1;
    if (find_signer(signer, h, id) != 0) return -1;
    const char *hashalg = nullptr;
    if (DSParseSignFormatParams(names, values, nameCount, nullptr, &hashalg, CS_FULL_NAME, id) != 0) return -1;
    // No hash parameter passes both tests and means SHA-1. The comparison is exact, so "SHA1" in
    // capitals is turned down as invalid.
    if (hashalg && std::strcmp(hashalg, "md5") == 0) return PWS_FAIL(id, PWS_MSG_CAPI_MD5_REFUSED);
    if (hashalg && std::strcmp(hashalg, "sha1") != 0) return PWS_FAIL_TEXT(id, TE_MSG_NO_MESSAGE, "Invalid hash algorithm");
    int strength = 0;
    // The return value only has to be positive; what is held against the limit is the figure
    // written to strength. It starts at 0, so an unset strength is refused as well.
    if (g_csCrypt->pwc_get_public_key_bits(h.cert, &strength) <= 0 || strength < kLeastSecurityBits)
        return PWS_FAIL(id, PWS_MSG_CAPI_KEY_TOO_SHORT);
    unsigned char *der = nullptr;
    size_t derLength = 0;
    if (g_csCrypt->pwc_sign_message(h.provider, h.cert, kSha1RsaOid, text, size, &der, &derLength) != 0) {
        // Read straight after the failed call, before the Handles destructor calls into the layer
        // again on return.
        const uint32_t code = g_csCrypt->pwc_last_error();
        if (code == PWC_E_BAD_KEYSET) return PWS_FAIL(id, PWS_MSG_CAPI_KEY_UNAVAILABLE);
        return PWS_REPORT(TE_OSERROR, code, id, TE_MSG_NO_MESSAGE);
    }
    // Success must mean a signature: a call that made none is a failure, never an
    // unsigned form taken as signed.
    if (!der || derLength == 0 || derLength > INT32_MAX) {
        // The upper limit in this test exists because the length goes back to the caller as an
        // int32_t.
        g_csCrypt->pwc_free_buffer(der);
        return PWS_FAIL(id, PWS_MSG_SIG_CREATE_FAILED);
    }
    // The layer's buffer has to go back through pwc_free_buffer, so the caller gets a copy from
    // the module's own allocator instead.
    void *bytes = cp_malloc(derLength);
    if (!bytes) {
        g_csCrypt->pwc_free_buffer(der);
        return PWS_NO_MEMORY(id);
    }
    std::memcpy(bytes, der, derLength);
    g_csCrypt->pwc_free_buffer(der);
    *signature = bytes;
    *signatureLength = static_cast<int32_t>(derLength);
    return 0;
}

// Looks the signer up in "MY" by signer text and returns the subject in its CS_FULL_NAME form.
int16_t CAPI_DigitalSignature_DSGetSignerFullname(PWSObject *engine, PWSObject *node, const char *signer,
                                                  char **names, int32_t nameCount, char **values, int32_t valueCount,
                                                  char **fullName) {
    const uint32_t id = PWS_FN_CAPI_DigitalSignature_DSGetSignerFullname;
    if (!engine || !node || !fullName || nameCount != valueCount) return PWS_BAD_ARGS(id);
    *fullName = nullptr;
    // Tested apart from the other arguments so that *fullName is already NULL when a missing
    // signer is refused.
    if (!signer) return PWS_BAD_ARGS(id);
    Handles h;
    if (open_personal(names, values, nameCount, h, id) != 0) return -1;
    if (find_signer(signer, h, id) != 0) return -1;
    if (_DSGetSubjectFromCert(h.cert, fullName, CS_FULL_NAME) != 0) return PWS_FAIL(id, PWS_MSG_CALL_FAILED);
    return 0;
}

// Returns 0 whenever the check could be carried out, even if the signature is bad; the findings
// are the bits in *status. On -1 *status can still be 0, the same as "no findings", so the return
// value must be looked at first.
int16_t CAPI_DigitalSignature_DSVerifySignature(PWSObject *engine, PWSObject *node, const char *text, int32_t length,
                                                const char *signer, const void *signature, int32_t signatureLength,
                                                char **names, int32_t nameCount, char **values, int32_t valueCount,
                                                char **chain, uint32_t *status) {
    const uint32_t id = PWS_FN_CAPI_DigitalSignature_DSVerifySignature;
    if (!engine || !node || !text || !signer || !signature || !status || signatureLength <= 0 ||
        nameCount != valueCount)
        return PWS_BAD_ARGS(id);
    *status = 0;
    if (chain) *chain = nullptr;
    // Verification needs no key container and never makes one.
    Handles h;
    // Uses acquire rather than open_personal: the store "MY" is not opened, and the signer's
    // certificate is supplied through the callback given to pwc_verify_detached.
    if (acquire(names, values, nameCount, PWC_VERIFYCONTEXT, h, id) != 0) return -1;
    const size_t size = length > 0 ? static_cast<size_t>(length) : std::strlen(text);
    // Filled by position, so the order must follow the fields of DSVerifyContext. The NULL and the
    // 0 are chain and status, which are read back after the call.
    DSVerifyContext context{h.provider, signer, nullptr, 0, text, static_cast<int32_t>(size), signature,
                            signatureLength};
    const DSCryptFunctions &f = *g_csCrypt;
    // A signature that matches can still carry findings, so success copies the context's status
    // rather than setting 0.
    if (f.pwc_verify_detached(h.provider, signature, static_cast<size_t>(signatureLength), text, size,
                              _DSGetVerificationCertificate, &context) == 0) {
        *status = context.status;
    } else {
        // Three cases follow. A bad signature adds its bit to what the context holds, so 0x04
        // becomes 0x05. Any other error with bits already set is taken as explained by them and
        // returned as a finding. With no bits set, the check itself failed and is reported.
        const uint32_t code = f.pwc_last_error();
        // Bytes that are not a well-formed signature do not match the message either:
        // a damaged signature is a finding about the form, not a failure to check it.
        if (code == PWC_E_BAD_SIGNATURE || code == PWC_E_BAD_DATA) {
            *status = context.status | CS_STATUS_BAD_SIGNATURE;
        } else if (context.status != 0) {
            *status = context.status;
        } else {
            // This path hands no chain to the caller, so a text already stored in the context has
            // to be freed here.
            cp_free(context.chain);
            return PWS_REPORT(TE_OSERROR, code, id, TE_MSG_NO_MESSAGE);
        }
    }
    // Ownership of the chain text passes to a caller who asked for it; otherwise it is freed here.
    if (chain)
        *chain = context.chain;
    else
        cp_free(context.chain);
    return 0;
}

// With a NULL list it only counts. Otherwise the caller owns the array and each text in it.
int16_t CAPI_DigitalSignature_DSGetIdentityList(PWSObject *engine, PWSObject *node, const char *filter,
                                                char **names, int32_t nameCount, char **values, int32_t valueCount,
                                                char ***list, int32_t *count) {
    const uint32_t id = PWS_FN_CAPI_DigitalSignature_DSGetIdentityList;
    if (!engine || !node || !count || nameCount != valueCount) return PWS_BAD_ARGS(id);
    if (list) *list = nullptr;
    *count = 0;
    return identities(names, values, nameCount, filter, list, count, id);
}

// The answer is 0 when the signer exists and -1 when not; both come with a return value of 0.
int16_t CAPI_DigitalSignature_DSSignerExists(PWSObject *engine, PWSObject *node, const char *signer, char **names,
                                             int32_t nameCount, char **values, int32_t valueCount, int16_t *answer) {
    const uint32_t id = PWS_FN_CAPI_DigitalSignature_DSSignerExists;
    if (!engine || !answer) return PWS_BAD_ARGS(id);
    *answer = -1;
    if (!signer || nameCount != valueCount) return PWS_BAD_ARGS(id);
    (void)node;
    // The signer must be one of the identities exactly: a part of a signer text names
    // nobody.
    char **list = nullptr;
    int32_t count = 0;
    // Passing the signer as filter only narrows the list, since it matches substrings: for "abc"
    // it also lets "CryptoAPI: abcd" through. The comparison below, made behind the prefix, then
    // rejects "abcd".
    if (identities(names, values, nameCount, signer, &list, &count, id) != 0) return PWS_PASSED_UP(id, -1);
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(list[i] + kIdentityPrefixLength, signer) == 0) *answer = 0;
    free_list(list, count);
    return 0;
}

// Builds a display text from the provider description, the hash name and, if given, the
// certificate chain. The parameters are shown as passed in; no provider is opened and the hash
// name is not checked.
int16_t CAPI_DigitalSignature_DSGetSignatureDemographics(PWSObject *engine, PWSObject *node, const char *chain,
                                                         char **names, int32_t nameCount, char **values,
                                                         int32_t valueCount, char **text) {
    const uint32_t id = PWS_FN_CAPI_DigitalSignature_DSGetSignatureDemographics;
    if (!engine || !node || !text || nameCount != valueCount) return PWS_BAD_ARGS(id);
    *text = nullptr;
    char *description = nullptr;
    const char *hashalg = nullptr;
    // Asks for the readable mode, which always yields a text on success; the strlen below depends
    // on that.
    if (DSParseSignFormatParams(names, values, nameCount, &description, &hashalg, CS_SIGNER_TEXT, id) != 0) return -1;
    if (!hashalg) hashalg = "sha1";
    const char *heading = chain ? "Certificate Chain:\r\n\r\n" : "";
    // The 94 is a generous allowance for the fixed text: labels and line breaks take 33
    // characters, the chain heading 22 and the NUL 1, so 56 in all. Longer labels must stay within
    // it.
    const size_t size = (chain ? std::strlen(chain) : 0) + std::strlen(hashalg) + std::strlen(description) + 94;
    char *out = static_cast<char *>(cp_malloc(size));
    if (!out) {
        cp_free(description);
        return PWS_NO_MEMORY(id);
    }
    std::snprintf(out, size, "CSP:   %s\r\n\r\nHash Algorithm:   %s\r\n\r\n%s%s", description, hashalg, heading,
                  chain ? chain : "");
    cp_free(description);
    *text = out;
    return 0;
}

// Having no image is a success here, so a caller has to test the pointer or the length, not the
// status.
int16_t CAPI_DigitalSignature_DSGetSignatureImage(PWSObject *engine, PWSObject *node, const void *, int32_t, int16_t,
                                                  int16_t, char **, int32_t nameCount, char **, int32_t valueCount,
                                                  void **image, int32_t *imageLength) {
    const uint32_t id = PWS_FN_CAPI_DigitalSignature_DSGetSignatureImage;
    if (!engine || !node || !image || !imageLength || nameCount != valueCount) return PWS_BAD_ARGS(id);
    // This engine's signatures carry no picture.
    *image = nullptr;
    *imageLength = 0;
    return 0;
}

// Turns an identity text back into a signer text: "CryptoAPI: abc" gives "abc". A NULL identity,
// or one without the prefix, also returns 0 but leaves *signer NULL.
int16_t CAPI_DigitalSignature_DSUpdateSigner(PWSObject *engine, PWSObject *node, const char *identity, char **,
                                             int32_t nameCount, char **, int32_t valueCount, int16_t *flag,
                                             char **signer) {
    const uint32_t id = PWS_FN_CAPI_DigitalSignature_DSUpdateSigner;
    if (!engine || !node || !signer || nameCount != valueCount) return PWS_BAD_ARGS(id);
    *signer = nullptr;
    if (flag) *flag = 0;
    if (identity && std::strncmp(identity, kIdentityPrefix, kIdentityPrefixLength) == 0) {
        *signer = copy_text(identity + kIdentityPrefixLength);
        if (!*signer) return PWS_NO_MEMORY(id);
    }
    return 0;
}

int16_t CAPI_DigitalSignature_DSGetInfo(PWSObject *engine, char **name, char **description, int32_t *parameterCount,
                                        int32_t *extra) {
    const uint32_t id = PWS_FN_CAPI_DigitalSignature_DSGetInfo;
    if (!engine) return PWS_BAD_ARGS(id);
    // Each output is optional. The copies are made before any output is written, so running out of
    // memory leaves the caller's variables untouched.
    char *n = name ? copy_text(kEngineName) : nullptr;
    char *d = description ? copy_text("Uses the certificates and libraries associated with Internet Explorer") : nullptr;
    if ((name && !n) || (description && !d)) {
        cp_free(n);
        cp_free(d);
        return PWS_NO_MEMORY(id);
    }
    if (name) *name = n;
    if (description) *description = d;
    // Must equal the number of rows in kParams, since it tells callers which indexes they may ask
    // for.
    if (parameterCount) *parameterCount = 3;
    if (extra) *extra = 1;
    return 0;
}

int16_t CAPI_DigitalSignature_DSGetParamInfo(PWSObject *engine, int32_t index, char **name, char **description,
                                             int32_t *kind, char ***values, int32_t *valueCount, char **defaultValue,
                                             int32_t *extra) {
    const uint32_t id = PWS_FN_CAPI_DigitalSignature_DSGetParamInfo;
    // The upper bound is the last row of kParams and keeps the lookup below inside the table.
    if (!engine || index < 0 || index > 2) return PWS_BAD_ARGS(id);
    const ParamRow &row = kParams[index];
    char *n = name ? copy_text(row.name) : nullptr;
    char *d = description ? copy_text(row.description) : nullptr;
    char *v = defaultValue ? copy_text(row.defaultValue) : nullptr;
    char **list = nullptr;
    // A NULL copy is an error only if that text was asked for.
    bool ok = (!name || n) && (!description || d) && (!defaultValue || v);
    // The choices are copied only if the caller takes both the array and its count; without the
    // count *values is set to NULL.
    if (ok && values && valueCount && row.valueCount > 0) {
        list = static_cast<char **>(cp_malloc(sizeof(char *) * static_cast<size_t>(row.valueCount)));
        // Clearing the slots makes a partial failure easy to undo: if the third of five copies
        // fails, free_list walks all five and finds NULL in those never filled.
        if (list) std::memset(list, 0, sizeof(char *) * static_cast<size_t>(row.valueCount));
        ok = list != nullptr;
        for (int32_t i = 0; ok && i < row.valueCount; ++i) ok = (list[i] = copy_text(row.values[i])) != nullptr;
    }
    if (!ok) {
        cp_free(n);
        cp_free(d);
        cp_free(v);
        free_list(list, row.valueCount);
        return PWS_NO_MEMORY(id);
    }
    if (name) *name = n;
    if (description) *description = d;
    if (kind) *kind = row.kind;
    if (values) *values = list;
    if (valueCount) *valueCount = row.valueCount;
    if (defaultValue) *defaultValue = v;
    if (extra) *extra = row.extra;
    return 0;
}

// The signer argument is ignored; the answer is this engine's name for any signer.
int16_t CAPI_DigitalSignature_DSGetSigningEngine(PWSObject *engine, const char *, char **engineName) {
    const uint32_t id = PWS_FN_CAPI_DigitalSignature_DSGetSigningEngine;
    if (!engine || !engineName) return PWS_BAD_ARGS(id);
    *engineName = copy_text(kEngineName);
    return *engineName ? 0 : PWS_NO_MEMORY(id);
}
