/*
 * cs_private.h - what the parts of capisig.pwx share: the certificate layer's
 * functions bound at run time, the verification context, and the certificate
 * helpers under the signature engine com.zyr.security.DSCryptoAPI.
 *
 * Every routine answers the system's 16-bit status (0, or -1 after a report at its
 * own function id) unless said otherwise; texts are cp_malloc'd and the caller's.
 */
#ifndef CS_PRIVATE_H
#define CS_PRIVATE_H

#include <cstdint>

#include "pw_crypto.h"
#include "pwx_object.h"

/* The layer's functions the module binds by name, in binding order; one missing and
 * the engine is not offered. */
#define CS_LAYER_FUNCTIONS(X)                                                                          \
    X(pwc_open_store)                                                                                  \
    X(pwc_open_system_store)                                                                           \
    X(pwc_release_context)                                                                             \
    X(pwc_close_store)                                                                                 \
    X(pwc_free_certificate)                                                                            \
    X(pwc_sign_message)                                                                                \
    X(pwc_verify_detached)                                                                             \
    X(pwc_enum_certificates)                                                                           \
    X(pwc_name_to_str)                                                                                 \
    X(pwc_find_subject_attr)                                                                           \
    X(pwc_get_issuer_from_store)                                                                       \
    X(pwc_acquire_context)                                                                             \
    X(pwc_get_subject_from_store)                                                                      \
    X(pwc_verify_time_validity)                                                                        \
    X(pwc_compare_serial)                                                                              \
    X(pwc_verify_certificate)                                                                          \
    X(pwc_has_private_key)                                                                             \
    X(pwc_get_public_key_bits)                                                                         \
    X(pwc_same_certificate)                                                                            \
    X(pwc_free_buffer)                                                                                 \
    X(pwc_context_info)                                                                                \
    X(pwc_duplicate_certificate)                                                                       \
    X(pwc_last_error)

struct DSCryptFunctions {
#define CS_SLOT(name) decltype(&::name) name;
    CS_LAYER_FUNCTIONS(CS_SLOT)
#undef CS_SLOT
};

/* The process's table: NULL until DSPrepCryptEnv binds the layer (at the module's
 * start-up), then fixed. */
extern DSCryptFunctions *g_csCrypt;

/* The layer's file name, looked for in the system folder. */
#define CS_LAYER_FILE "libpwcrypto.so"

/* What verification hands to the signer-certificate callback. */
struct DSVerifyContext {
    PWCProvider *provider;
    const char *signer;   /* the signer text expected */
    char *chain;          /* out: the chain text (cp_malloc), or NULL */
    uint32_t status;      /* out: the status bits */
    const char *message;
    int32_t messageLength;
    const void *signature;
    int32_t signatureLength;
};

/* Status bits of a verification. */
#define CS_STATUS_BAD_SIGNATURE 0x01u
#define CS_STATUS_NO_CERTIFICATE 0x02u
#define CS_STATUS_WRONG_SIGNER 0x04u
#define CS_STATUS_NO_ISSUER 0x08u
#define CS_STATUS_UNTRUSTED 0x10u
#define CS_STATUS_REVOKED 0x20u
#define CS_STATUS_OUT_OF_TIME 0x40u

/* Mode of _DSGetSubjectFromCert and DSParseSignFormatParams. */
#define CS_FULL_NAME 0
#define CS_SIGNER_TEXT (-1)

/* Bind the layer once (no report when it or one of its functions is missing); safe
 * from any thread.  Every use of g_csCrypt comes after a call that answered 0. */
int16_t DSPrepCryptEnv(void);
/* Bind the layer at path into a new table (*table stays NULL on failure, nothing reported
 * but an allocation failure).  DSPrepCryptEnv's own step, apart for the tests. */
int16_t cs_bind_layer(const char *path, DSCryptFunctions **table);

int16_t _DSGetSubjectFromCert(PWCCert *cert, char **text, int mode);
int16_t _DSFindRDNAttr(const char *oid, PWCCert *cert, char **text);
int16_t _DSFindCertificate(PWCStore *store, const char *signer, PWCCert **cert);
int16_t _DSGetIssuerCert(PWCCert *cert, DSVerifyContext *context, PWCStore **store, PWCCert **issuer);
/* 0 when a private key belongs to cert, else -1; reports nothing. */
int16_t _DSHasPrivateKey(PWCCert *cert);
int16_t _DSGetCertChain(PWCCert *cert, DSVerifyContext *context);
/* Acquire a provider context from a provider request text (NULL: the default). */
int16_t DSCryptAcquireContext(PWCProvider **provider, const char *container, const char *request, uint32_t flags);
/* The signer-certificate callback of verification (context: a DSVerifyContext). */
PWCCert *_DSGetVerificationCertificate(void *context, PWCStore *messageStore, const PWCSignerId *signer);

/* The provider request text (mode 0) or description (mode -1) and the hash algorithm
 * (the value itself) of a signature format's parameters; each output optional.
 * 0, or -1 after a report (108) at id. */
int16_t DSParseSignFormatParams(char **names, char **values, int32_t count, char **text, const char **hash,
                                int mode, uint32_t id);

/* The engine's class and start-up. */
int16_t ExtensionInit(PWSObject *registry);
int16_t PWS_DSCryptoAPI_RegisterClass(void);
PWSObject *PWS_DSCryptoAPI_CreateObject(void);

/* The methods of com.zyr.security.DigitalSignature, in slot order. */
int16_t CAPI_DigitalSignature_DSSignMessage(PWSObject *engine, PWSObject *node, const char *text, int32_t length,
                                            const char *signer, char **names, int32_t nameCount, char **values,
                                            int32_t valueCount, void **signature, int32_t *signatureLength);
int16_t CAPI_DigitalSignature_DSGetSignerFullname(PWSObject *engine, PWSObject *node, const char *signer,
                                                  char **names, int32_t nameCount, char **values, int32_t valueCount,
                                                  char **fullName);
int16_t CAPI_DigitalSignature_DSVerifySignature(PWSObject *engine, PWSObject *node, const char *text, int32_t length,
                                                const char *signer, const void *signature, int32_t signatureLength,
                                                char **names, int32_t nameCount, char **values, int32_t valueCount,
                                                char **chain, uint32_t *status);
int16_t CAPI_DigitalSignature_DSSignerExists(PWSObject *engine, PWSObject *node, const char *signer, char **names,
                                             int32_t nameCount, char **values, int32_t valueCount, int16_t *answer);
int16_t CAPI_DigitalSignature_DSGetIdentityList(PWSObject *engine, PWSObject *node, const char *filter,
                                                char **names, int32_t nameCount, char **values, int32_t valueCount,
                                                char ***identities, int32_t *count);
int16_t CAPI_DigitalSignature_DSGetSignatureDemographics(PWSObject *engine, PWSObject *node, const char *chain,
                                                         char **names, int32_t nameCount, char **values,
                                                         int32_t valueCount, char **text);
int16_t CAPI_DigitalSignature_DSGetSignatureImage(PWSObject *engine, PWSObject *node, const void *signature,
                                                  int32_t signatureLength, int16_t width, int16_t height,
                                                  char **names, int32_t nameCount, char **values,
                                                  int32_t valueCount, void **image, int32_t *imageLength);
int16_t CAPI_DigitalSignature_DSUpdateSigner(PWSObject *engine, PWSObject *node, const char *identity, char **names,
                                             int32_t nameCount, char **values, int32_t valueCount, int16_t *flag,
                                             char **signer);
int16_t CAPI_DigitalSignature_DSGetInfo(PWSObject *engine, char **name, char **description, int32_t *parameterCount,
                                        int32_t *extra);
int16_t CAPI_DigitalSignature_DSGetParamInfo(PWSObject *engine, int32_t index, char **name, char **description,
                                             int32_t *kind, char ***values, int32_t *valueCount, char **defaultValue,
                                             int32_t *extra);
int16_t CAPI_DigitalSignature_DSGetSigningEngine(PWSObject *engine, const char *signer, char **engineName);

#endif
