// A stand-in for the certificate layer that offers every function but the last one
// the engine binds (pwc_last_error): the engine must then not be offered.
extern "C" {
// Each function has an empty body and no parameters because a lookup by name finds a symbol
// without regard to its type. What must hold is the exact name, kept unmangled by the C linkage
// around these definitions, and the default visibility, which keeps the symbol exported even when
// a build hides symbols. Calling one through its real signature would be undefined.
__attribute__((visibility("default"))) void pwc_open_store(void) {}
__attribute__((visibility("default"))) void pwc_open_system_store(void) {}
__attribute__((visibility("default"))) void pwc_release_context(void) {}
__attribute__((visibility("default"))) void pwc_close_store(void) {}
__attribute__((visibility("default"))) void pwc_free_certificate(void) {}
__attribute__((visibility("default"))) void pwc_sign_message(void) {}
__attribute__((visibility("default"))) void pwc_verify_detached(void) {}
__attribute__((visibility("default"))) void pwc_enum_certificates(void) {}
__attribute__((visibility("default"))) void pwc_name_to_str(void) {}
__attribute__((visibility("default"))) void pwc_find_subject_attr(void) {}
__attribute__((visibility("default"))) void pwc_get_issuer_from_store(void) {}
__attribute__((visibility("default"))) void pwc_acquire_context(void) {}
__attribute__((visibility("default"))) void pwc_get_subject_from_store(void) {}
__attribute__((visibility("default"))) void pwc_verify_time_validity(void) {}
__attribute__((visibility("default"))) void pwc_compare_serial(void) {}
__attribute__((visibility("default"))) void pwc_verify_certificate(void) {}
__attribute__((visibility("default"))) void pwc_has_private_key(void) {}
__attribute__((visibility("default"))) void pwc_get_public_key_bits(void) {}
__attribute__((visibility("default"))) void pwc_same_certificate(void) {}
__attribute__((visibility("default"))) void pwc_free_buffer(void) {}
__attribute__((visibility("default"))) void pwc_context_info(void) {}
// The list has to stay exactly one name short. Adding pwc_last_error would complete the set and
// leave nothing to refuse, while dropping another name would let the refusal come from a different
// gap.
__attribute__((visibility("default"))) void pwc_duplicate_certificate(void) {}
}
