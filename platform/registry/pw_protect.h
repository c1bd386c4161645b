/*
 * pw_protect.h - data protection for the current user: a secret is sealed with
 * AES-256-GCM under a key of the user's own, made at first use from the system's
 * random source.  The key lives only in the user's private memory folder
 * ($XDG_RUNTIME_DIR/pagewise/user.key, mode 0600), so sealed data can be opened only
 * by this user's processes and only until the computer restarts.
 *
 * A sealed blob is the 12-byte nonce, the cipher text and the 16-byte tag; the label
 * (what the secret belongs to) is bound in as associated data, so a blob moved to
 * another entry does not open.
 *
 * Stands for the Windows data protection of the current user; on Linux it is
 * OpenSSL's AES-GCM with a key in the user's private memory folder.  It runs in
 * tess_url whenever the browser bridge stores or reads a remembered password.
 */
#ifndef PW_PROTECT_H
#define PW_PROTECT_H

#include <string>

#include "pw_result.h"

namespace pw {
namespace protect {

/* *sealed := secret sealed for label.  Fails when there is no private memory folder
 * (kUnavailable) or no key of the user's own can be had. */
Result seal(const std::string &secret, const std::string &label, std::string *sealed);
/* *secret := what sealed holds.  Fails (kDamaged) when the blob was not sealed by this
 * user's key for label. */
Result unseal(const std::string &sealed, const std::string &label, std::string *secret);

}  // namespace protect
}  // namespace pw

#endif
