/*
 * pw_protect.cpp - sealing secrets for the current user with OpenSSL's AES-GCM.
 */
#include "pw_protect.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pw_base.h"

namespace pw {
namespace protect {

namespace {

// Seals and opens secrets under one key per user that is kept in a file. seal() and unseal() first
// get the key from user_key(), which makes the file when it is missing, then take one cipher
// context through key and nonce, label, data and tag. Both work in a local buffer and swap it into
// the caller's string only on success. No key stays in memory between calls.
constexpr size_t kKeySize = 32;
// EVP's GCM expects 12 bytes by default, so no call sets the length; another size here would need
// one.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

// Reads the user's key, making it when there is none yet.
Result user_key(unsigned char key[kKeySize]) {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return Result(Status::kUnavailable, "there is no private memory folder ($XDG_RUNTIME_DIR)");
    std::string folder = std::string(runtime) + "/pagewise";
    Result made = pw::private_dir(folder);
    if (!made) return made;
    std::string path = folder + "/user.key";
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st;
            // The checks look at the open descriptor, so they hold for the very file that is read
            // next. Mode 0600 passes, as 0600 & 077 is 0; mode 0640 leaves 040 and is refused.
            bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      (st.st_mode & 077) == 0 && st.st_size == off_t(kKeySize);
            ok = ok && ::read(fd, key, kKeySize) == ssize_t(kKeySize);
            ::close(fd);
            if (!ok) return Result(Status::kDenied, path + ": not a key of this user's own");
            return Result();
        }
        // Only a missing file leads to making a key; any other failure, such as a link refused by
        // O_NOFOLLOW, ends here.
        if (errno != ENOENT) return Result::from_errno(errno, path);
        unsigned char fresh[kKeySize];
        if (RAND_bytes(fresh, int(kKeySize)) != 1) return Result(Status::kFailed, "no random bytes for a key");
        // The key is written whole under a name of this process before link() gives it the real
        // one, so no reader meets half a key. The second pass reads back whichever key got the
        // name.
        std::string part = path + "." + std::to_string(::getpid());
        fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return Result::from_errno(errno, part);
        bool written = ::write(fd, fresh, kKeySize) == ssize_t(kKeySize);
        written = ::close(fd) == 0 && written;
        OPENSSL_cleanse(fresh, sizeof fresh);
        // link() never replaces: when another process made the key first, its key wins.
        if (!written || (::link(part.c_str(), path.c_str()) != 0 && errno != EEXIST)) {
            ::unlink(part.c_str());
            return Result::from_errno(errno, path);
        }
        ::unlink(part.c_str());
    }
    return Result(Status::kFailed, path + ": the key could not be made");
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};

}  // namespace

Result seal(const std::string &secret, const std::string &label, std::string *sealed) {
    unsigned char key[kKeySize];
    Result keyed = user_key(key);
    if (!keyed) return keyed;
    // A 5-byte secret gives 12 + 5 + 16 = 33 bytes.
    std::string out(kNonceSize + secret.size() + kTagSize, '\0');
    unsigned char *p = reinterpret_cast<unsigned char *>(&out[0]);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    int n = 0, tail = 0;
    // The nonce is drawn into the blob's first 12 bytes, fresh for each call, since GCM must not
    // meet one twice under a key. The update without an output buffer takes in the label; the next
    // sets n to the cipher text's length.
    bool ok = ctx && RAND_bytes(p, int(kNonceSize)) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, p) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char *>(label.data()),
                                int(label.size())) == 1 &&
              EVP_EncryptUpdate(ctx.get(), p + kNonceSize, &n, reinterpret_cast<const unsigned char *>(secret.data()),
                                int(secret.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), p + kNonceSize + n, &tail) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize), p + kNonceSize + secret.size()) == 1;
    OPENSSL_cleanse(key, sizeof key);
    if (!ok) return Result(Status::kFailed, "the secret could not be sealed");
    sealed->swap(out);
    return Result();
}

Result unseal(const std::string &sealed, const std::string &label, std::string *secret) {
    // 28 bytes is the blob of an empty secret; with fewer the subtraction for length would wrap
    // round.
    if (sealed.size() < kNonceSize + kTagSize) return Result(Status::kDamaged, "not a sealed secret");
    unsigned char key[kKeySize];
    Result keyed = user_key(key);
    if (!keyed) return keyed;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(sealed.data());
    size_t length = sealed.size() - kNonceSize - kTagSize;
    std::string out(length, '\0');
    unsigned char *o = reinterpret_cast<unsigned char *>(&out[0]);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    int n = 0, tail = 0;
    // Decryption runs before the tag is judged: only the final step tells whether blob, label and
    // key belong together.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, p) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char *>(label.data()),
                                int(label.size())) == 1 &&
              EVP_DecryptUpdate(ctx.get(), o, &n, p + kNonceSize, int(length)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize),
                                  const_cast<unsigned char *>(p + kNonceSize + length)) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), o + n, &tail) == 1;
    OPENSSL_cleanse(key, sizeof key);
    if (!ok) {
        OPENSSL_cleanse(&out[0], out.size());
        return Result(Status::kDamaged, "the sealed secret does not open with this user's key");
    }
    secret->swap(out);
    // After the swap out holds the caller's former string, which is wiped too.
    OPENSSL_cleanse(&out[0], out.size());
    return Result();
}

}  // namespace protect
}  // namespace pw
