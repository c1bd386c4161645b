/*
 * pw_crypto.h - the certificate and signature layer (libpwcrypto.so) over OpenSSL 3.
 *
 * The signature engine binds these functions by name at run time, so that a system
 * without the library still runs and simply offers no engine.  Nothing here reports
 * through the core: a failing call answers its failure value and leaves a code for
 * pwc_last_error() (per thread).  Unlike the other platform layers it answers no
 * pw::Result: what a C caller binds by name has to keep to C types.
 *
 * Certificate stores are folders of PEM, DER or PKCS #12 files:
 *   the current user's:  $XDG_CONFIG_HOME/pagewise/certs/<store>  (~/.config when unset)
 *   the machine's:       <system dir>/pws/certs/<store>
 * where the system dir is PAGEWISE_SYSTEM_DIR, else the folder holding this library.
 * "MY" holds the user's own certificates with their private keys, "CA" intermediate
 * authorities (and revocation lists), "ROOT" the trusted roots (and revocation lists).
 * Files are opened without following links and must be regular files of the user (or
 * of root, in the machine's folders); a private key is taken only from a file nobody
 * else can read.  Files are read in the order of their names.
 *
 * Stands for the Windows CryptoAPI and its certificate stores; on Linux it is
 * OpenSSL 3's libcrypto.  It runs in the signature engine (capisig) when a form is
 * signed, a signature checked or the user's certificates listed.
 */
#ifndef PW_CRYPTO_H
#define PW_CRYPTO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PWC_API __attribute__((visibility("default")))

typedef struct PWCProvider PWCProvider;
typedef struct PWCStore PWCStore;
typedef struct PWCCert PWCCert;
typedef struct PWCSignerId PWCSignerId;

/* Codes of pwc_last_error(). */
#define PWC_OK 0u
#define PWC_E_FILE_NOT_FOUND 2u   /* no such store (folder missing) */
#define PWC_E_ACCESS 5u           /* a store folder that is not the user's or cannot be read */
#define PWC_E_NO_MEMORY 8u
#define PWC_E_INVALID_ARG 87u
#define PWC_E_NOT_FOUND 0x1001u   /* no certificate, issuer or signer matched */
#define PWC_E_BAD_SIGNATURE 0x1002u /* the signature does not match the message */
#define PWC_E_BAD_KEYSET 0x1003u  /* no key container, or the certificate's key cannot be used */
#define PWC_E_KEYSET_NOT_DEF 0x1004u /* no such provider or provider type */
#define PWC_E_BAD_DATA 0x1005u    /* a signature that is not well-formed */
#define PWC_E_BAD_ALGORITHM 0x1006u /* a hash or key algorithm that is not offered */
#define PWC_E_LIBRARY 0x1007u     /* OpenSSL failed otherwise */

/* Flags of pwc_acquire_context. */
#define PWC_NEWKEYSET 0x8u          /* create the key container when it is missing */
#define PWC_MACHINE_KEYSET 0x20u    /* the machine's key container, not the user's */
#define PWC_VERIFYCONTEXT 0xF0000000u /* no key container at all (verification only) */

/* Locations of pwc_open_store. */
#define PWC_STORE_CURRENT_USER 1u
#define PWC_STORE_LOCAL_MACHINE 2u

/* Which name pwc_name_to_str renders. */
#define PWC_NAME_SUBJECT 0
#define PWC_NAME_ISSUER 1

/* Findings of pwc_verify_certificate (several may be set). */
#define PWC_CHECK_SIGNATURE 0x1u  /* no trusted path: a signature on it, an authority or its use fails */
#define PWC_CHECK_TIME 0x2u       /* the certificate is outside its validity period */
#define PWC_CHECK_REVOKED 0x4u    /* a certificate on the path was revoked */
#define PWC_CHECK_NO_CRL 0x10000u /* revocation unknown: no usable list for some certificate */

/* The signer-certificate callback of pwc_verify_detached: the certificate (new
 * reference, freed by the layer) that signed, or NULL to stop the verification. */
typedef PWCCert *(*PWCGetSignerCert)(void *argument, PWCStore *messageStore, const PWCSignerId *signer);

/* The last failure's code on this thread. */
PWC_API uint32_t pwc_last_error(void);

/* A provider context: provider is a non-empty name, type a provider type (> 0).  Unless
 * PWC_VERIFYCONTEXT is given, the user's (or with PWC_MACHINE_KEYSET the machine's)
 * "MY" folder is the key container: missing, it fails with PWC_E_BAD_KEYSET, or is
 * made (mode 0700) with PWC_NEWKEYSET.  container must be NULL (the default one). */
PWC_API int pwc_acquire_context(PWCProvider **out, const char *container, const char *provider, uint32_t type,
                                uint32_t flags);
PWC_API int pwc_release_context(PWCProvider *provider, uint32_t flags);
/* What a context was acquired with (each output optional). */
PWC_API int pwc_context_info(const PWCProvider *provider, const char **name, uint32_t *type, uint32_t *flags);

/* The store of that name for the user and the machine together; NULL when neither
 * folder exists (PWC_E_FILE_NOT_FOUND) or one cannot be read (PWC_E_ACCESS). */
PWC_API PWCStore *pwc_open_system_store(PWCProvider *provider, const char *name);
/* The store of that name at one location. */
PWC_API PWCStore *pwc_open_store(PWCProvider *provider, const char *name, uint32_t location);
PWC_API int pwc_close_store(PWCStore *store);

/* The certificate after previous (NULL: the first), a new reference; previous is
 * freed.  NULL at the end (PWC_E_NOT_FOUND). */
PWC_API PWCCert *pwc_enum_certificates(PWCStore *store, PWCCert *previous);
PWC_API PWCCert *pwc_duplicate_certificate(PWCCert *cert);
PWC_API int pwc_free_certificate(PWCCert *cert);

/* The subject or issuer name as values only, in the certificate's order, separated by
 * ", " (" + " within one set), a value holding a separator in double quotes: the length
 * with the NUL; out may be NULL to ask for it. */
PWC_API size_t pwc_name_to_str(PWCCert *cert, int which, char *out, size_t size);
/* The first value of the attribute oid (dotted text) of the subject, in UTF-8: 1 with
 * *needed (with the NUL; copied when it fits size), 0 when there is none, -1 on failure. */
PWC_API int pwc_find_subject_attr(PWCCert *cert, const char *oid, char *out, size_t size, size_t *needed);
/* A certificate of store that issued subject (name, key identifier and signature), a
 * new reference, or NULL (PWC_E_NOT_FOUND). */
PWC_API PWCCert *pwc_get_issuer_from_store(PWCStore *store, PWCCert *subject);
/* -1 before, 0 within, 1 after the validity period, at when (0: now). */
PWC_API int pwc_verify_time_validity(PWCCert *cert, int64_t when);
/* 1 when the serial numbers are equal, else 0. */
PWC_API int pwc_compare_serial(PWCCert *a, PWCCert *b);
/* 1 when a and b are the same certificate (same encoding), else 0. */
PWC_API int pwc_same_certificate(PWCCert *a, PWCCert *b);
/* 1 when a private key belongs to the certificate, else 0. */
PWC_API int pwc_has_private_key(PWCCert *cert);
/* The public key's size in bits, and its strength in bits of security (optional). */
PWC_API int pwc_get_public_key_bits(PWCCert *cert, int *securityBits);

/* Sign message with the signer's private key: a detached DER CMS signed-data message
 * without signed attributes, carrying the signer's certificate, the digest named by
 * hashOid ("1.2.840.113549.1.1.5" or "1.3.14.3.2.26": SHA-1; "2.16.840.1.101.3.4.2.1":
 * SHA-256).  0 with new bytes (pwc_free_buffer), or -1 (PWC_E_BAD_KEYSET when the
 * certificate has no usable key, PWC_E_BAD_ALGORITHM for another digest). */
PWC_API int pwc_sign_message(PWCProvider *provider, PWCCert *signer, const char *hashOid, const void *message,
                             size_t length, unsigned char **signature, size_t *signatureLength);
PWC_API void pwc_free_buffer(void *buffer);

/* Verify a detached signature over message: the callback names the signer's
 * certificate from the message's own store; 0 when the signature matches, -1 with
 * PWC_E_BAD_SIGNATURE when it does not, another code when the bytes are not a
 * well-formed signature of one signer over data or the callback gave no certificate. */
PWC_API int pwc_verify_detached(PWCProvider *provider, const void *signature, size_t signatureLength,
                                const void *message, size_t length, PWCGetSignerCert callback, void *argument);
/* The certificate of store that the signer identifier names, or NULL (PWC_E_NOT_FOUND). */
PWC_API PWCCert *pwc_get_subject_from_store(PWCStore *store, const PWCSignerId *signer);

/* Check cert as of now along a path to a trusted root: anchors from "ROOT" only,
 * intermediates from "CA" and from extra (the signature's own certificates), the
 * authority flag and key usage of each issuer, revocation lists of "CA" and "ROOT"
 * where present.  0 with *findings (PWC_CHECK_*), or -1 on failure. */
PWC_API int pwc_verify_certificate(PWCProvider *provider, PWCCert *cert, PWCStore *extra, uint32_t *findings);

#ifdef __cplusplus
}
#endif

#endif
