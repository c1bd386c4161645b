/*
 * pw_crypto.cpp - the certificate and signature layer over OpenSSL 3 (see pw_crypto.h).
 *
 * A store is read whole when it is opened: every file of its folder, in name order,
 * each certificate of a file in file order.  Certificates are shared, reference-counted
 * records; the store keeps one reference to each, every handle given out another.
 */
#include "pw_crypto.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

struct PWCProvider {
    std::string name;
    uint32_t type = 0;
    uint32_t flags = 0;
};

struct PWCCert {
    std::atomic<int> references{1};
    X509 *x509 = nullptr;
    EVP_PKEY *key = nullptr;  // the private key, in "MY" only
};

struct PWCStore {
    std::vector<PWCCert *> certs;
    std::vector<X509_CRL *> crls;
};

struct PWCSignerId {
    CMS_SignerInfo *info;
};

namespace {

// The one last error left in the platform layers: the signature engine binds this
// library by name over a C interface, which a pw::Result cannot cross, and the failure
// values of the calls it stands for (NULL, -1, 0) leave no room for a code.  Per
// thread, so two threads signing at once never read each other's.
thread_local uint32_t t_error = PWC_OK;

// The full name's rendering: values only, in the certificate's order, ", " between the
// relative names and " + " within one; text in UTF-8 with control characters escaped.
// A value holding a separator (",", "+", ";", "<", ">") or blanks at either end is
// written between double quotes, and a double quote or backslash in a value after a
// backslash, so that one value never reads as two (a common name "Ann Example,
// ann@example.org" is shown as the single value it is).  Signed forms keep this text,
// so it must not change otherwise: a name without such characters reads as before.
constexpr unsigned long kNameFlags = XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_NONE | ASN1_STRFLGS_UTF8_CONVERT |
                                     ASN1_STRFLGS_ESC_CTRL | ASN1_STRFLGS_ESC_2253 | ASN1_STRFLGS_ESC_QUOTE;
constexpr off_t kMaxFileBytes = 4 << 20;

int fail(uint32_t code) {
    t_error = code;
    ERR_clear_error();
    return -1;
}

template <class T>
T *fail_null(uint32_t code) {
    fail(code);
    return nullptr;
}

PWCCert *new_cert(X509 *x509, EVP_PKEY *key) {
    auto *cert = new (std::nothrow) PWCCert;
    if (!cert) return nullptr;
    X509_up_ref(x509);
    cert->x509 = x509;
    if (key) {
        EVP_PKEY_up_ref(key);
        cert->key = key;
    }
    return cert;
}

void release(PWCCert *cert) {
    if (!cert || --cert->references > 0) return;
    X509_free(cert->x509);
    EVP_PKEY_free(cert->key);
    delete cert;
}

void free_store(PWCStore *store) {
    if (!store) return;
    for (PWCCert *c : store->certs) release(c);
    for (X509_CRL *crl : store->crls) X509_CRL_free(crl);
    delete store;
}

bool valid_store_name(const char *name) {
    if (!name || !*name) return false;
    for (const char *p = name; *p; ++p)
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_'))
            return false;
    return true;
}

std::string user_certs_dir() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char *home = std::getenv("HOME");
        if (!home || home[0] != '/') return "";
        base = std::string(home) + "/.config";
    }
    return base + "/pagewise/certs";
}

std::string machine_certs_dir() {
    const char *system = std::getenv("PAGEWISE_SYSTEM_DIR");
    std::string base;
    if (system && system[0] == '/') {
        base = system;
    } else {
        Dl_info info{};
        if (!dladdr(reinterpret_cast<void *>(&pwc_last_error), &info) || !info.dli_fname ||
            info.dli_fname[0] != '/')
            return "";
        base = info.dli_fname;
        base.erase(base.rfind('/'));
    }
    return base + "/pws/certs";
}

std::string store_dir(const char *name, uint32_t location) {
    std::string root = location == PWC_STORE_LOCAL_MACHINE ? machine_certs_dir() : user_certs_dir();
    return root.empty() ? root : root + "/" + name;
}

// Make each folder of path below an existing one, mode 0700, then require the last
// to be the user's own folder (not a link).
bool make_private_dirs(const std::string &path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

bool ends_with(const std::string &name, const char *suffix) {
    size_t n = std::strlen(suffix);
    if (name.size() < n) return false;
    return strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

// What one file holds: certificates, private keys (taken only when wanted and when the
// file is the user's alone), revocation lists.
struct FileObjects {
    std::vector<X509 *> certs;
    std::vector<EVP_PKEY *> keys;
    std::vector<X509_CRL *> crls;
    FileObjects() = default;
    FileObjects(FileObjects &&) = default;
    FileObjects &operator=(FileObjects &&other) noexcept {
        std::swap(certs, other.certs);
        std::swap(keys, other.keys);
        std::swap(crls, other.crls);
        return *this;
    }
    ~FileObjects() {
        for (X509 *x : certs) X509_free(x);
        for (EVP_PKEY *k : keys) EVP_PKEY_free(k);
        for (X509_CRL *c : crls) X509_CRL_free(c);
    }
};

bool same_time(const struct timespec &a, const struct timespec &b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// What one file of a store folder gave when it was last read, and what it was then.
struct CachedFile {
    struct stat identity {};
    bool wantKeys = false;
    FileObjects objects;
    bool same(const struct stat &st, bool keys) const {
        return keys == wantKeys && st.st_dev == identity.st_dev && st.st_ino == identity.st_ino &&
               st.st_size == identity.st_size && st.st_mode == identity.st_mode && st.st_uid == identity.st_uid &&
               same_time(st.st_mtim, identity.st_mtim) && same_time(st.st_ctim, identity.st_ctim);
    }
};

// Folder -> file name -> objects.  Never destroyed: at exit OpenSSL may have cleaned
// up before a static destructor of this library would run.
std::mutex g_cacheLock;
std::map<std::string, std::map<std::string, CachedFile>> &g_cache =
    *new std::map<std::string, std::map<std::string, CachedFile>>;

void parse_pkcs12(const std::string &bytes, bool wantKeys, FileObjects &out) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    PKCS12 *p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size()));
    if (!p12) return;
    EVP_PKEY *key = nullptr;
    X509 *cert = nullptr;
    STACK_OF(X509) *ca = nullptr;
    if (PKCS12_parse(p12, "", &key, &cert, &ca) || PKCS12_parse(p12, nullptr, &key, &cert, &ca)) {
        if (cert) out.certs.push_back(cert);
        if (key && wantKeys)
            out.keys.push_back(key);
        else
            EVP_PKEY_free(key);
        while (ca && sk_X509_num(ca) > 0) out.certs.push_back(sk_X509_shift(ca));
        sk_X509_pop_free(ca, X509_free);
    }
    PKCS12_free(p12);
}

// A key file is never a reason to ask anyone for a password (the default would read
// one from the terminal): an encrypted key is simply not taken.
int no_password(char *, int, int, void *) { return 0; }

void parse_pem_or_der(const std::string &bytes, bool wantKeys, FileObjects &out) {
    BIO *bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    if (!bio) return;
    STACK_OF(X509_INFO) *infos = PEM_X509_INFO_read_bio(bio, nullptr, no_password, nullptr);
    BIO_free(bio);
    int found = 0;
    for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
        X509_INFO *info = sk_X509_INFO_value(infos, i);
        if (info->x509) {
            out.certs.push_back(info->x509);
            info->x509 = nullptr;
            ++found;
        }
        if (info->crl) {
            out.crls.push_back(info->crl);
            info->crl = nullptr;
            ++found;
        }
        if (info->x_pkey && info->x_pkey->dec_pkey) {
            if (wantKeys) {
                out.keys.push_back(info->x_pkey->dec_pkey);
                info->x_pkey->dec_pkey = nullptr;
            }
            ++found;
        }
    }
    sk_X509_INFO_pop_free(infos, X509_INFO_free);
    if (found) return;
    // One DER object: a certificate or a revocation list.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.data());
    if (X509 *x = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()))) {
        out.certs.push_back(x);
        return;
    }
    p = reinterpret_cast<const unsigned char *>(bytes.data());
    if (X509_CRL *c = d2i_X509_CRL(nullptr, &p, static_cast<long>(bytes.size()))) out.crls.push_back(c);
}

// Read one file of a store folder: never through a link, never blocking on what
// stands there, only a regular file of the user (or root, in the machine's folder).
bool read_store_file(int dirfd, const char *name, bool machine, std::string &bytes, bool &privateFile,
                     struct stat &st) {
    int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxFileBytes &&
              (st.st_uid == geteuid() || (machine && st.st_uid == 0));
    if (ok) {
        privateFile = (st.st_mode & 077) == 0 && st.st_uid == geteuid();
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = read(fd, &bytes[got], bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    close(fd);
    return ok;
}

// Load the folder of one store at one location into store.  false with the code set
// when the folder is missing or may not be read.
bool load_folder(const char *name, uint32_t location, PWCStore *store) {
    const std::string dir = store_dir(name, location);
    if (dir.empty()) return fail(PWC_E_FILE_NOT_FOUND), false;
    const bool machine = location == PWC_STORE_LOCAL_MACHINE;
    int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirfd < 0) return fail(errno == ENOENT || errno == ENOTDIR ? PWC_E_FILE_NOT_FOUND : PWC_E_ACCESS), false;
    struct stat st {};
    if (fstat(dirfd, &st) != 0 || !(st.st_uid == geteuid() || (machine && st.st_uid == 0))) {
        close(dirfd);
        return fail(PWC_E_ACCESS), false;
    }
    DIR *d = fdopendir(dirfd);
    if (!d) {
        close(dirfd);
        return fail(PWC_E_ACCESS), false;
    }
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    std::sort(names.begin(), names.end());
    const bool wantKeys = std::strcmp(name, "MY") == 0;
    std::vector<EVP_PKEY *> keys;
    std::vector<X509 *> certs;
    {
        // A file unchanged since it was last read (same file, size, times, mode and
        // owner) gives the objects read then: the same key object signs again without
        // being decoded and set up anew.
        std::lock_guard<std::mutex> hold(g_cacheLock);
        std::map<std::string, CachedFile> &cached = g_cache[dir];
        std::map<std::string, CachedFile> now;
        for (const std::string &file : names) {
            struct stat seen {};
            if (fstatat(dirfd, file.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) continue;
            auto hit = cached.find(file);
            CachedFile *entry = nullptr;
            if (hit != cached.end() && hit->second.same(seen, wantKeys)) {
                entry = &(now[file] = std::move(hit->second));
            } else {
                std::string bytes;
                bool privateFile = false;
                struct stat st {};
                if (!read_store_file(dirfd, file.c_str(), machine, bytes, privateFile, st)) continue;
                CachedFile fresh;
                fresh.identity = st;
                fresh.wantKeys = wantKeys;
                if (ends_with(file, ".p12") || ends_with(file, ".pfx"))
                    parse_pkcs12(bytes, wantKeys && privateFile, fresh.objects);
                else
                    parse_pem_or_der(bytes, wantKeys && privateFile, fresh.objects);
                if (!bytes.empty()) OPENSSL_cleanse(&bytes[0], bytes.size());
                entry = &(now[file] = std::move(fresh));
            }
            for (X509 *x : entry->objects.certs) {
                X509_up_ref(x);
                certs.push_back(x);
            }
            for (EVP_PKEY *k : entry->objects.keys) {
                EVP_PKEY_up_ref(k);
                keys.push_back(k);
            }
            for (X509_CRL *c : entry->objects.crls) {
                X509_CRL_up_ref(c);
                store->crls.push_back(c);
            }
        }
        cached = std::move(now);
    }
    closedir(d);
    for (X509 *x : certs) {
        EVP_PKEY *key = nullptr;
        for (EVP_PKEY *k : keys)
            if (EVP_PKEY_eq(X509_get0_pubkey(x), k) == 1) {
                key = k;
                break;
            }
        if (PWCCert *c = new_cert(x, key)) store->certs.push_back(c);
    }
    for (X509 *x : certs) X509_free(x);
    for (EVP_PKEY *k : keys) EVP_PKEY_free(k);
    ERR_clear_error();
    return true;
}

const EVP_MD *digest_of(const char *oid) {
    if (!oid) return nullptr;
    if (!std::strcmp(oid, "1.2.840.113549.1.1.5") || !std::strcmp(oid, "1.3.14.3.2.26")) return EVP_sha1();
    if (!std::strcmp(oid, "1.2.840.113549.1.1.11") || !std::strcmp(oid, "2.16.840.1.101.3.4.2.1")) return EVP_sha256();
    return nullptr;
}

// ---- A walk over the DER of a signed-data message, for what OpenSSL parses but
// does not hold to: the version numbers and the parameters of the algorithms, which
// the signature does not cover.

struct Der {
    const unsigned char *p;
    const unsigned char *end;
};

// The next element: its tag byte and its contents.  false when malformed.
bool der_next(Der &d, unsigned char &tag, Der &contents) {
    if (d.end - d.p < 2) return false;
    tag = *d.p++;
    if ((tag & 0x1f) == 0x1f) return false;  // no long tags in this structure
    size_t length = *d.p++;
    if (length & 0x80) {
        size_t n = length & 0x7f;
        if (n == 0 || n > 4 || static_cast<size_t>(d.end - d.p) < n) return false;
        length = 0;
        while (n--) length = (length << 8) | *d.p++;
    }
    if (static_cast<size_t>(d.end - d.p) < length) return false;
    contents = {d.p, d.p + length};
    d.p += length;
    return true;
}

bool der_small_int(const Der &d, long &value) {
    if (d.end - d.p < 1 || d.end - d.p > 2) return false;
    value = 0;
    for (const unsigned char *q = d.p; q < d.end; ++q) value = (value << 8) | *q;
    return !(d.p[0] & 0x80);
}

// An algorithm identifier whose parameters are absent or NULL (or, for RSASSA-PSS,
// left to OpenSSL).
bool der_plain_algorithm(const Der &algorithm) {
    static const unsigned char kPss[] = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x0a};
    Der d = algorithm, oid, params;
    unsigned char tag = 0;
    if (!der_next(d, tag, oid) || tag != 0x06) return false;
    if (d.p == d.end) return true;
    if (oid.end - oid.p == sizeof kPss && std::memcmp(oid.p, kPss, sizeof kPss) == 0) return true;
    return der_next(d, tag, params) && tag == 0x05 && params.p == params.end && d.p == d.end;
}

bool der_signed_data_sound(const unsigned char *bytes, size_t length) {
    Der d{bytes, bytes + length}, info, explicit0, sd, version, set, algorithm, rest;
    unsigned char tag = 0;
    if (!der_next(d, tag, info) || tag != 0x30 || d.p != d.end) return false;
    if (!der_next(info, tag, rest) || tag != 0x06) return false;
    if (!der_next(info, tag, explicit0) || tag != 0xa0 || info.p != info.end) return false;
    if (!der_next(explicit0, tag, sd) || tag != 0x30 || explicit0.p != explicit0.end) return false;
    long sdVersion = 0;
    if (!der_next(sd, tag, version) || tag != 0x02 || !der_small_int(version, sdVersion)) return false;
    if (!der_next(sd, tag, set) || tag != 0x31) return false;
    while (set.p < set.end)
        if (!der_next(set, tag, algorithm) || tag != 0x30 || !der_plain_algorithm(algorithm)) return false;
    if (!der_next(sd, tag, rest) || tag != 0x30) return false;  // the encapsulated content info
    // Certificates [0] and revocation lists [1] (checked by their own parsers), then the signer infos.
    do {
        if (!der_next(sd, tag, rest)) return false;
    } while (tag == 0xa0 || tag == 0xa1);
    if (tag != 0x31 || sd.p != sd.end) return false;
    bool anyV3 = false;
    Der infos = rest, si;
    while (infos.p < infos.end) {
        if (!der_next(infos, tag, si) || tag != 0x30) return false;
        long siVersion = 0;
        Der field;
        if (!der_next(si, tag, field) || tag != 0x02 || !der_small_int(field, siVersion)) return false;
        if (!der_next(si, tag, field)) return false;
        if (!((tag == 0x30 && siVersion == 1) || (tag == 0x80 && siVersion == 3))) return false;
        anyV3 = anyV3 || siVersion == 3;
        if (!der_next(si, tag, algorithm) || tag != 0x30 || !der_plain_algorithm(algorithm)) return false;
        if (!der_next(si, tag, field)) return false;
        if (tag == 0xa0 && !der_next(si, tag, field)) return false;  // signed attributes
        if (tag != 0x30 || !der_plain_algorithm(field)) return false;
    }
    return sdVersion == (anyV3 ? 3 : 1);
}

bool is_bad_signature_error() {
    unsigned long e;
    bool bad = false;
    while ((e = ERR_get_error()) != 0)
        if (ERR_GET_LIB(e) == ERR_LIB_CMS &&
            (ERR_GET_REASON(e) == CMS_R_CONTENT_VERIFY_ERROR || ERR_GET_REASON(e) == CMS_R_VERIFICATION_FAILURE))
            bad = true;
    return bad;
}

int verify_callback(int ok, X509_STORE_CTX *ctx) {
    if (ok) return 1;
    auto *findings = static_cast<uint32_t *>(X509_STORE_CTX_get_app_data(ctx));
    const int error = X509_STORE_CTX_get_error(ctx);
    switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        // The signer's own period is its own finding; an authority out of its period
        // leaves no trusted path.
        *findings |= X509_STORE_CTX_get_error_depth(ctx) == 0 ? PWC_CHECK_TIME : PWC_CHECK_SIGNATURE;
        break;
    case X509_V_ERR_CERT_REVOKED:
        *findings |= PWC_CHECK_REVOKED;
        break;
    case X509_V_ERR_UNABLE_TO_GET_CRL:
    case X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER:
    case X509_V_ERR_CRL_HAS_EXPIRED:
    case X509_V_ERR_CRL_NOT_YET_VALID:
    case X509_V_ERR_CRL_SIGNATURE_FAILURE:
    case X509_V_ERR_UNABLE_TO_DECRYPT_CRL_SIGNATURE:
    case X509_V_ERR_DIFFERENT_CRL_SCOPE:
    case X509_V_ERR_KEYUSAGE_NO_CRL_SIGN:
        *findings |= PWC_CHECK_NO_CRL;
        break;
    default:
        *findings |= PWC_CHECK_SIGNATURE;
        break;
    }
    return 1;  // go on, so every finding is collected
}

PWCStore *open_merged(const char *name) {
    auto *store = new (std::nothrow) PWCStore;
    if (!store) return fail_null<PWCStore>(PWC_E_NO_MEMORY);
    bool any = false;
    uint32_t firstError = PWC_E_FILE_NOT_FOUND;
    for (uint32_t where : {PWC_STORE_CURRENT_USER, PWC_STORE_LOCAL_MACHINE}) {
        if (load_folder(name, where, store))
            any = true;
        else if (t_error != PWC_E_FILE_NOT_FOUND)
            firstError = t_error;
    }
    if (!any) {
        free_store(store);
        return fail_null<PWCStore>(firstError);
    }
    return store;
}

}  // namespace

extern "C" {

uint32_t pwc_last_error(void) { return t_error; }

int pwc_acquire_context(PWCProvider **out, const char *container, const char *provider, uint32_t type,
                        uint32_t flags) {
    if (!out) return fail(PWC_E_INVALID_ARG);
    *out = nullptr;
    if (!provider || !*provider || type == 0) return fail(PWC_E_KEYSET_NOT_DEF);
    if (container) return fail(PWC_E_BAD_KEYSET);
    if ((flags & PWC_VERIFYCONTEXT) != PWC_VERIFYCONTEXT) {
        const std::string dir = store_dir("MY", (flags & PWC_MACHINE_KEYSET) ? PWC_STORE_LOCAL_MACHINE
                                                                           : PWC_STORE_CURRENT_USER);
        struct stat st {};
        if (dir.empty()) return fail(PWC_E_BAD_KEYSET);
        if (lstat(dir.c_str(), &st) != 0) {
            if (!(flags & PWC_NEWKEYSET) || !make_private_dirs(dir)) return fail(PWC_E_BAD_KEYSET);
        } else if (!S_ISDIR(st.st_mode)) {
            return fail(PWC_E_BAD_KEYSET);
        }
    }
    auto *p = new (std::nothrow) PWCProvider;
    if (!p) return fail(PWC_E_NO_MEMORY);
    try {
        p->name = provider;
    } catch (...) {
        delete p;
        return fail(PWC_E_NO_MEMORY);
    }
    p->type = type;
    p->flags = flags;
    *out = p;
    t_error = PWC_OK;
    return 0;
}

int pwc_release_context(PWCProvider *provider, uint32_t flags) {
    if (!provider || flags != 0) return fail(PWC_E_INVALID_ARG);
    delete provider;
    return 0;
}

int pwc_context_info(const PWCProvider *provider, const char **name, uint32_t *type, uint32_t *flags) {
    if (!provider) return fail(PWC_E_INVALID_ARG);
    if (name) *name = provider->name.c_str();
    if (type) *type = provider->type;
    if (flags) *flags = provider->flags;
    return 0;
}

PWCStore *pwc_open_system_store(PWCProvider *, const char *name) {
    if (!valid_store_name(name)) return fail_null<PWCStore>(PWC_E_INVALID_ARG);
    try {
        return open_merged(name);
    } catch (...) {
        return fail_null<PWCStore>(PWC_E_NO_MEMORY);
    }
}

PWCStore *pwc_open_store(PWCProvider *, const char *name, uint32_t location) {
    if (!valid_store_name(name) || (location != PWC_STORE_CURRENT_USER && location != PWC_STORE_LOCAL_MACHINE))
        return fail_null<PWCStore>(PWC_E_INVALID_ARG);
    auto *store = new (std::nothrow) PWCStore;
    if (!store) return fail_null<PWCStore>(PWC_E_NO_MEMORY);
    try {
        if (load_folder(name, location, store)) return store;
    } catch (...) {
        t_error = PWC_E_NO_MEMORY;
    }
    uint32_t code = t_error;
    free_store(store);
    return fail_null<PWCStore>(code);
}

int pwc_close_store(PWCStore *store) {
    if (!store) return fail(PWC_E_INVALID_ARG);
    free_store(store);
    return 0;
}

PWCCert *pwc_enum_certificates(PWCStore *store, PWCCert *previous) {
    if (!store) return fail_null<PWCCert>(PWC_E_INVALID_ARG);
    size_t next = 0;
    if (previous) {
        auto at = std::find(store->certs.begin(), store->certs.end(), previous);
        release(previous);
        if (at == store->certs.end()) return fail_null<PWCCert>(PWC_E_INVALID_ARG);
        next = static_cast<size_t>(at - store->certs.begin()) + 1;
    }
    if (next >= store->certs.size()) return fail_null<PWCCert>(PWC_E_NOT_FOUND);
    PWCCert *c = store->certs[next];
    ++c->references;
    return c;
}

PWCCert *pwc_duplicate_certificate(PWCCert *cert) {
    if (!cert) return fail_null<PWCCert>(PWC_E_INVALID_ARG);
    ++cert->references;
    return cert;
}

int pwc_free_certificate(PWCCert *cert) {
    if (!cert) return fail(PWC_E_INVALID_ARG);
    release(cert);
    return 0;
}

size_t pwc_name_to_str(PWCCert *cert, int which, char *out, size_t size) {
    if (!cert) return fail(PWC_E_INVALID_ARG), 0;
    X509_NAME *name = which == PWC_NAME_ISSUER ? X509_get_issuer_name(cert->x509) : X509_get_subject_name(cert->x509);
    BIO *bio = BIO_new(BIO_s_mem());
    if (!bio) return fail(PWC_E_NO_MEMORY), 0;
    if (X509_NAME_print_ex(bio, name, 0, kNameFlags) < 0) {
        BIO_free(bio);
        return fail(PWC_E_LIBRARY), 0;
    }
    char *data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    size_t needed = static_cast<size_t>(n) + 1;
    if (out && size >= needed) {
        if (n > 0) std::memcpy(out, data, static_cast<size_t>(n));
        out[n] = '\0';
    }
    BIO_free(bio);
    return needed;
}

int pwc_find_subject_attr(PWCCert *cert, const char *oid, char *out, size_t size, size_t *needed) {
    if (!cert || !oid || !needed) return fail(PWC_E_INVALID_ARG);
    *needed = 0;
    ASN1_OBJECT *object = OBJ_txt2obj(oid, 1);
    if (!object) return fail(PWC_E_INVALID_ARG);
    X509_NAME *name = X509_get_subject_name(cert->x509);
    int at = X509_NAME_get_index_by_OBJ(name, object, -1);
    ASN1_OBJECT_free(object);
    if (at < 0) return 0;
    unsigned char *utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
    if (n < 0) return fail(PWC_E_LIBRARY);
    *needed = static_cast<size_t>(n) + 1;
    if (out && size >= *needed) {
        std::memcpy(out, utf8, static_cast<size_t>(n));
        out[n] = '\0';
    }
    OPENSSL_free(utf8);
    return 1;
}

PWCCert *pwc_get_issuer_from_store(PWCStore *store, PWCCert *subject) {
    if (!store || !subject) return fail_null<PWCCert>(PWC_E_INVALID_ARG);
    for (PWCCert *c : store->certs)
        if (X509_check_issued(c->x509, subject->x509) == X509_V_OK) {
            ++c->references;
            ERR_clear_error();
            return c;
        }
    return fail_null<PWCCert>(PWC_E_NOT_FOUND);
}

int pwc_verify_time_validity(PWCCert *cert, int64_t when) {
    if (!cert) return fail(PWC_E_INVALID_ARG);
    time_t t = when ? static_cast<time_t>(when) : time(nullptr);
    int before = X509_cmp_time(X509_get0_notBefore(cert->x509), &t);
    int after = X509_cmp_time(X509_get0_notAfter(cert->x509), &t);
    if (before == 0 || after == 0) return 1;  // an unreadable time is never current
    if (before > 0) return -1;
    return after < 0 ? 1 : 0;
}

int pwc_compare_serial(PWCCert *a, PWCCert *b) {
    if (!a || !b) return 0;
    return ASN1_INTEGER_cmp(X509_get0_serialNumber(a->x509), X509_get0_serialNumber(b->x509)) == 0;
}

int pwc_same_certificate(PWCCert *a, PWCCert *b) {
    if (!a || !b) return 0;
    return a == b || X509_cmp(a->x509, b->x509) == 0;
}

int pwc_has_private_key(PWCCert *cert) { return cert && cert->key ? 1 : 0; }

int pwc_get_public_key_bits(PWCCert *cert, int *securityBits) {
    if (securityBits) *securityBits = 0;
    if (!cert) return fail(PWC_E_INVALID_ARG);
    EVP_PKEY *key = X509_get0_pubkey(cert->x509);
    if (!key) return fail(PWC_E_BAD_ALGORITHM);
    if (securityBits) *securityBits = EVP_PKEY_get_security_bits(key);
    return EVP_PKEY_get_bits(key);
}

int pwc_sign_message(PWCProvider *provider, PWCCert *signer, const char *hashOid, const void *message,
                     size_t length, unsigned char **signature, size_t *signatureLength) {
    if (signature) *signature = nullptr;
    if (signatureLength) *signatureLength = 0;
    if (!provider || !signer || !message || !signature || !signatureLength || length > INT32_MAX)
        return fail(PWC_E_INVALID_ARG);
    if (!signer->key) return fail(PWC_E_BAD_KEYSET);
    const EVP_MD *md = digest_of(hashOid);
    if (!md) return fail(PWC_E_BAD_ALGORITHM);
    BIO *in = BIO_new_mem_buf(message, static_cast<int>(length));
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
    CMS_ContentInfo *cms = in ? CMS_sign(nullptr, nullptr, nullptr, nullptr, flags) : nullptr;
    int ok = cms && CMS_add1_signer(cms, signer->x509, signer->key, md, CMS_NOATTR) &&
             CMS_final(cms, in, nullptr, CMS_DETACHED | CMS_BINARY);
    unsigned char *der = nullptr;
    int n = ok ? i2d_CMS_ContentInfo(cms, &der) : -1;
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    if (n <= 0) {
        // A key that does not fit its certificate, or one OpenSSL cannot use.
        unsigned long e = ERR_peek_last_error();
        return fail(ERR_GET_LIB(e) == ERR_LIB_CMS ? PWC_E_BAD_KEYSET : PWC_E_LIBRARY);
    }
    *signature = der;
    *signatureLength = static_cast<size_t>(n);
    ERR_clear_error();
    t_error = PWC_OK;
    return 0;
}

void pwc_free_buffer(void *buffer) { OPENSSL_free(buffer); }

int pwc_verify_detached(PWCProvider *provider, const void *signature, size_t signatureLength, const void *message,
                        size_t length, PWCGetSignerCert callback, void *argument) {
    if (!provider || !signature || !message || !callback || signatureLength == 0 || signatureLength > INT32_MAX ||
        length > INT32_MAX)
        return fail(PWC_E_INVALID_ARG);
    const auto *bytes = static_cast<const unsigned char *>(signature);
    // Only a DER signed-data message over data, whole and re-encoding to the same bytes,
    // with the versions and algorithm parameters the standard gives: every byte of it
    // is then either covered by a signature or checked.
    if (!der_signed_data_sound(bytes, signatureLength)) return fail(PWC_E_BAD_DATA);
    const unsigned char *p = bytes;
    CMS_ContentInfo *cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(signatureLength));
    if (!cms) return fail(PWC_E_BAD_DATA);
    int result = -1;
    uint32_t code = PWC_E_BAD_DATA;
    PWCStore *messageStore = nullptr;
    PWCCert *signerCert = nullptr;
    BIO *content = nullptr;
    do {
        if (p != bytes + signatureLength) break;
        unsigned char *again = nullptr;
        int n = i2d_CMS_ContentInfo(cms, &again);
        bool same = n == static_cast<int>(signatureLength) && std::memcmp(again, bytes, signatureLength) == 0;
        OPENSSL_free(again);
        if (!same) break;
        if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed ||
            OBJ_obj2nid(CMS_get0_eContentType(cms)) != NID_pkcs7_data)
            break;
        ASN1_OCTET_STRING **inner = CMS_get0_content(cms);
        if (!inner || *inner) break;  // a detached signature carries no content
        STACK_OF(CMS_SignerInfo) *infos = CMS_get0_SignerInfos(cms);
        if (sk_CMS_SignerInfo_num(infos) < 1) break;
        // OpenSSL takes the digest of a signer without signed attributes from the
        // message's digest list, not from the signer's own identifier, so that one
        // must name a known digest and its signature a known algorithm.
        bool known = true;
        for (int i = 0; known && i < sk_CMS_SignerInfo_num(infos); ++i) {
            X509_ALGOR *digest = nullptr, *signatureAlgorithm = nullptr;
            CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(infos, i), nullptr, nullptr, &digest,
                                     &signatureAlgorithm);
            known = digest && signatureAlgorithm && EVP_get_digestbyobj(digest->algorithm) != nullptr &&
                    OBJ_obj2nid(signatureAlgorithm->algorithm) != NID_undef;
        }
        if (!known) break;
        messageStore = new (std::nothrow) PWCStore;
        if (!messageStore) {
            code = PWC_E_NO_MEMORY;
            break;
        }
        STACK_OF(X509) *certs = CMS_get1_certs(cms);
        bool stored = true;
        for (int i = 0; certs && i < sk_X509_num(certs); ++i) {
            PWCCert *c = new_cert(sk_X509_value(certs, i), nullptr);
            if (!c) {
                stored = false;
                break;
            }
            try {
                messageStore->certs.push_back(c);
            } catch (...) {
                release(c);
                stored = false;
                break;
            }
        }
        sk_X509_pop_free(certs, X509_free);
        if (!stored) {
            code = PWC_E_NO_MEMORY;
            break;
        }
        PWCSignerId id{sk_CMS_SignerInfo_value(infos, 0)};
        ERR_clear_error();
        signerCert = callback(argument, messageStore, &id);
        if (!signerCert) {
            code = PWC_E_NOT_FOUND;
            break;
        }
        CMS_SignerInfo_set1_signer_cert(id.info, signerCert->x509);
        // The content is handed over behind a pass-through filter: given a memory BIO,
        // OpenSSL 3.0 verifies from a copy of it that it does not free when the message
        // names a digest it cannot make, so every such message would leak it.
        BIO *bytesIn = BIO_new_mem_buf(message, static_cast<int>(length));
        content = bytesIn ? BIO_new(BIO_f_null()) : nullptr;
        if (!content) {
            BIO_free(bytesIn);
            code = PWC_E_NO_MEMORY;
            break;
        }
        BIO_push(content, bytesIn);
        ERR_clear_error();
        if (CMS_verify(cms, nullptr, nullptr, content, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) == 1) {
            result = 0;
            code = PWC_OK;
        } else {
            code = is_bad_signature_error() ? PWC_E_BAD_SIGNATURE : PWC_E_BAD_DATA;
        }
    } while (false);
    BIO_free_all(content);
    release(signerCert);
    free_store(messageStore);
    CMS_ContentInfo_free(cms);
    ERR_clear_error();
    t_error = code;
    return result;
}

PWCCert *pwc_get_subject_from_store(PWCStore *store, const PWCSignerId *signer) {
    if (!store || !signer || !signer->info) return fail_null<PWCCert>(PWC_E_INVALID_ARG);
    for (PWCCert *c : store->certs)
        if (CMS_SignerInfo_cert_cmp(signer->info, c->x509) == 0) {
            ++c->references;
            return c;
        }
    return fail_null<PWCCert>(PWC_E_NOT_FOUND);
}

int pwc_verify_certificate(PWCProvider *provider, PWCCert *cert, PWCStore *extra, uint32_t *findings) {
    if (!provider || !cert || !findings) return fail(PWC_E_INVALID_ARG);
    *findings = 0;
    PWCStore *roots = nullptr, *authorities = nullptr;
    X509_STORE *trusted = X509_STORE_new();
    STACK_OF(X509) *untrusted = sk_X509_new_null();
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    int result = -1;
    uint32_t code = PWC_E_NO_MEMORY;
    do {
        if (!trusted || !untrusted || !ctx) break;
        // Missing folders leave nothing to trust or nothing in between, which the
        // check then finds; only a folder that may not be read is a failure.
        roots = pwc_open_system_store(provider, "ROOT");
        if (!roots && t_error != PWC_E_FILE_NOT_FOUND) {
            code = t_error;
            break;
        }
        authorities = pwc_open_system_store(provider, "CA");
        if (!authorities && t_error != PWC_E_FILE_NOT_FOUND) {
            code = t_error;
            break;
        }
        bool ok = true;
        for (PWCStore *s : {roots, authorities}) {
            if (!s) continue;
            for (X509_CRL *crl : s->crls) ok = ok && X509_STORE_add_crl(trusted, crl);
        }
        if (roots)
            for (PWCCert *c : roots->certs) ok = ok && X509_STORE_add_cert(trusted, c->x509);
        for (PWCStore *s : {authorities, extra}) {
            if (!s) continue;
            for (PWCCert *c : s->certs) ok = ok && sk_X509_push(untrusted, c->x509) > 0;
        }
        if (!ok) {
            code = PWC_E_LIBRARY;
            break;
        }
        X509_STORE_set_verify_cb(trusted, verify_callback);
        X509_STORE_set_flags(trusted, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
        if (!X509_STORE_CTX_init(ctx, trusted, cert->x509, untrusted) ||
            !X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SMIME_SIGN)) {
            code = PWC_E_LIBRARY;
            break;
        }
        X509_STORE_CTX_set_app_data(ctx, findings);
        // With the callback every finding is collected and the check goes on; a result
        // other than 1 with nothing found is a failure of the check itself.
        if (X509_verify_cert(ctx) != 1 && *findings == 0) *findings |= PWC_CHECK_SIGNATURE;
        result = 0;
        code = PWC_OK;
    } while (false);
    X509_STORE_CTX_free(ctx);
    sk_X509_free(untrusted);
    X509_STORE_free(trusted);
    free_store(roots);
    free_store(authorities);
    ERR_clear_error();
    t_error = code;
    return result;
}

}  // extern "C"
