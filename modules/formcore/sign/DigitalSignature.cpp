/*
 * DigitalSignature.cpp - the abstract class com.zyr.security.DigitalSignature,
 * through which the form library signs, verifies and describes signatures.
 *
 * A signature engine derives from it and replaces the bodies it supports; every
 * body here is what an engine leaves behind for a method it does not offer: it
 * checks the outputs the method needs, clears the outputs it was given (so a
 * caller never reads what an earlier call left) and answers 144.
 */
#include "formcore_names.h"
#include "formcore_slots.h"
#include "formcore/fl_slots.h"
#include "pws_interfaces.h"
#include "pws_report.h"

namespace {

// RegisterClass passes this name to the registry together with the slot table, so the name,
// version and slots have to describe the same interface.
constexpr const char *kClass = PWS_IFACE_DigitalSignature;

// Callers spell out T because it can't be deduced for most of them: with a char ** output, out
// gives char * while a bare nullptr gives std::nullptr_t, and the two conflict.
template <class T>
void clear(T *out, T value) {
    // A null pointer means the caller doesn't want that output, so it is skipped and not treated
    // as an error. Outputs a method insists on are checked before and assigned directly.
    if (out) *out = value;
}

}  // namespace

// The message, signer and parameter arguments are unnamed because they are never read, so null or
// odd values there don't change the answer. An engine's replacement body has to check them itself.
int16_t PWS_DigitalSignature_DSSignMessage(PWSObject *engine, PWSObject *, const char *, int32_t, const char *,
                                           char **, int32_t, char **, int32_t, void **signature,
                                           int32_t *signatureLength) {
    // Both outputs are needed, since the signature is raw bytes whose end only the length tells.
    // The check comes before any write: with a null signatureLength, *signature keeps its old
    // value.
    if (!engine || !signature || !signatureLength) return PWS_BAD_ARGS(PWS_FN_DSSignMessage);
    *signature = nullptr;
    *signatureLength = 0;
    return PWS_UNIMPLEMENTED(PWS_FN_DSSignMessage);
}

int16_t PWS_DigitalSignature_DSGetSignerFullName(PWSObject *engine, PWSObject *, const char *, char **, int32_t,
                                                 char **, int32_t, char **fullName) {
    if (!engine || !fullName) return PWS_BAD_ARGS(PWS_FN_DSGetSignerFullName);
    *fullName = nullptr;
    return PWS_UNIMPLEMENTED(PWS_FN_DSGetSignerFullName);
}

// Only the mask is required; the signer description may be null. The zero mask left here is a
// cleared output and not a verdict, so the return status has to be looked at first.
int16_t PWS_DigitalSignature_DSVerifySignature(PWSObject *engine, PWSObject *, const char *, int32_t, const char *,
                                               const void *, int32_t, char **, int32_t, char **, int32_t,
                                               char **signerDescription, uint32_t *statusMask) {
    if (!engine || !statusMask) return PWS_BAD_ARGS(PWS_FN_DSVerifySignature);
    clear<char *>(signerDescription, nullptr);
    *statusMask = 0;
    return PWS_UNIMPLEMENTED(PWS_FN_DSVerifySignature);
}

int16_t PWS_DigitalSignature_DSSignerExists(PWSObject *engine, PWSObject *, const char *, char **, int32_t, char **,
                                            int32_t, int16_t *answer) {
    // Bad arguments are answered ahead of the unimplemented status, so a caller finding out
    // whether an engine offers the method must still pass a real answer pointer.
    if (!engine || !answer) return PWS_BAD_ARGS(PWS_FN_DSSignerExists);
    *answer = -1;
    return PWS_UNIMPLEMENTED(PWS_FN_DSSignerExists);
}

int16_t PWS_DigitalSignature_DSGetIdentityList(PWSObject *engine, PWSObject *, const char *, char **, int32_t,
                                               char **, int32_t, char ***identities, int32_t *count) {
    // Count is required even when the list is wanted, because the list can't be walked without it.
    // The null list and zero count left below agree, so a loop over them runs no times.
    if (!engine || !count) return PWS_BAD_ARGS(PWS_FN_DSGetIdentityList);
    if (identities) *identities = nullptr;  // the list is optional: a caller may only count
    *count = 0;
    return PWS_UNIMPLEMENTED(PWS_FN_DSGetIdentityList);
}

int16_t PWS_DigitalSignature_DSGetSignatureDemographics(PWSObject *engine, PWSObject *, const char *, char **,
                                                        int32_t, char **, int32_t, char **text) {
    if (!engine || !text) return PWS_BAD_ARGS(PWS_FN_DSGetSignatureDemographics);
    *text = nullptr;
    return PWS_UNIMPLEMENTED(PWS_FN_DSGetSignatureDemographics);
}

// As with signing, the image is untyped bytes, so the pointer and its length are required together
// and cleared together.
int16_t PWS_DigitalSignature_DSGetSignatureImage(PWSObject *engine, PWSObject *, const void *, int32_t, int16_t,
                                                 int16_t, char **, int32_t, char **, int32_t, void **image,
                                                 int32_t *imageLength) {
    if (!engine || !image || !imageLength) return PWS_BAD_ARGS(PWS_FN_DSGetSignatureImage);
    *image = nullptr;
    *imageLength = 0;
    return PWS_UNIMPLEMENTED(PWS_FN_DSGetSignatureImage);
}

int16_t PWS_DigitalSignature_DSUpdateSigner(PWSObject *engine, PWSObject *, const char *, char **, int32_t, char **,
                                            int32_t, int16_t *status, char **replacement) {
    // A null replacement is refused even when status is given, and status then keeps what it held.
    if (!engine || !replacement) return PWS_BAD_ARGS(PWS_FN_DSUpdateSigner);
    clear<int16_t>(status, -1);
    *replacement = nullptr;
    return PWS_UNIMPLEMENTED(PWS_FN_DSUpdateSigner);
}

int16_t PWS_DigitalSignature_DSGetInfo(PWSObject *engine, char **name, char **description, int32_t *parameterCount,
                                       int32_t *extra) {
    // Every output is optional, so a caller may ask for a single one, such as the parameter count,
    // and pass null for the rest.
    if (!engine) return PWS_BAD_ARGS(PWS_FN_DSGetInfo);
    clear<char *>(name, nullptr);
    clear<char *>(description, nullptr);
    clear<int32_t>(parameterCount, 0);
    clear<int32_t>(extra, 0);
    return PWS_UNIMPLEMENTED(PWS_FN_DSGetInfo);
}

// The unnamed number is not range-checked, so negative or large values get the same answer as 0.
int16_t PWS_DigitalSignature_DSGetParamInfo(PWSObject *engine, int32_t, char **name, char **description,
                                            int32_t *kind, char ***allowed, int32_t *allowedCount,
                                            char **defaultValue, int32_t *extra) {
    if (!engine) return PWS_BAD_ARGS(PWS_FN_DSGetParamInfo);
    clear<char *>(name, nullptr);
    clear<char *>(description, nullptr);
    clear<int32_t>(kind, 0);
    // T is char ** here because allowed is a char ***; the list pointer becomes null and its count
    // 0, which keeps the pair consistent.
    clear<char **>(allowed, nullptr);
    clear<int32_t>(allowedCount, 0);
    clear<char *>(defaultValue, nullptr);
    clear<int32_t>(extra, 0);
    return PWS_UNIMPLEMENTED(PWS_FN_DSGetParamInfo);
}

// The unnamed text argument may be null, as only the engine and the output pointer are checked.
int16_t PWS_DigitalSignature_DSGetSigningEngine(PWSObject *engine, const char *, char **engineText) {
    if (!engine || !engineText) return PWS_BAD_ARGS(PWS_FN_DSGetSigningEngine);
    *engineText = nullptr;
    return PWS_UNIMPLEMENTED(PWS_FN_DSGetSigningEngine);
}

int16_t PWS_DigitalSignature_RegisterClass(void) {
    // Registered once per class registry: a core started again forgets its classes,
    // so the registry is asked rather than a flag of the module's own.
    return fl_register_class(kClass, PWS_VERSION_DigitalSignature, {PWS_SLOTS_DigitalSignature},
                             PWS_FN_C_ExtensionInit);
}
