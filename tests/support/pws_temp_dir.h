// A folder of the test's own under the temporary folder ($TMPDIR, else /tmp),
// made private by mkdtemp and removed with everything in it when the object goes,
// even where a test took its permissions away.  Links inside are removed, never
// followed.
#ifndef PWS_TEMP_DIR_H
#define PWS_TEMP_DIR_H

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>


namespace pwstest {

class TempDir {
public:
    // The folder's name starts with prefix; path() is empty when it could not be made.
    explicit TempDir(const std::string &prefix = "pws_test_") {
        // The shared folder itself, not the core's private one inside it: some tests
        // open their folder to a second user.
        const char *env = std::getenv("TMPDIR");
        std::string base = env && *env == '/' ? env : "/tmp";
        while (base.size() > 1 && base.back() == '/') base.pop_back();
        std::string pattern = base + "/" + prefix + "XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) path_ = buf.data();
    }
    ~TempDir() { remove(); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return path_; }
    const char *c_str() const { return path_.c_str(); }
    // The path of name inside the folder.
    std::string file(const std::string &name) const { return path_ + "/" + name; }

    // Remove the folder and everything in it now (a second call does nothing).
    void remove() {
        if (path_.empty()) return;
        // Give every folder back its owner's rights first, so its entries can go.
        nftw(path_.c_str(), allow, 16, FTW_PHYS);
        nftw(path_.c_str(), erase, 16, FTW_PHYS | FTW_DEPTH);
        path_.clear();
    }

private:
    static int allow(const char *path, const struct stat *st, int kind, struct FTW *) {
        if (kind == FTW_D || kind == FTW_DNR) chmod(path, (st->st_mode & 07777) | S_IRWXU);
        // A folder that could not be read is readable now: walk into it.
        if (kind == FTW_DNR) nftw(path, allow, 16, FTW_PHYS);
        return 0;
    }
    static int erase(const char *path, const struct stat *, int, struct FTW *) {
        std::remove(path);
        return 0;
    }

    std::string path_;
};

}  // namespace pwstest

#endif
