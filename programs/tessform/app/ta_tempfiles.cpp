/*
 * ta_tempfiles.cpp - temporary files of the viewer: the reference-counted list of a
 * form viewer, and the one way files are deleted or renamed that a request or a peer
 * named.  Peers are trusted only as far as the channel allows (the same user), so a
 * name they hand over is acted on only when it resolves to a regular file inside the
 * program's own temporary folder; anything else is refused and reported.
 */
#include "tessform/app/ta_tempfiles.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "pw_base.h"
#include "pws_report.h"
#include "tess_err.h"
#include "ta_ids.h"

namespace tessform {

namespace {

// The canonical folder and the name's own last part: the folder part is resolved,
// the name itself is not (a link stays a link, and is refused below).
bool split_canonical(const std::string &path, std::string *folder, std::string *name) {
    if (path.empty()) return false;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name->empty() || *name == "." || *name == "..") return false;
    char resolved[PATH_MAX];
    if (!realpath(dir.c_str(), resolved)) return false;
    *folder = resolved;
    return true;
}

bool inside_temp(const std::string &folder) {
    const std::string temp = pw::temp_dir();
    if (temp.empty()) return false;
    char resolved[PATH_MAX];
    if (!realpath(temp.c_str(), resolved)) return false;
    const std::string root = resolved;
    return folder == root || folder.compare(0, root.size() + 1, root + "/") == 0;
}

}  // namespace

bool IsOwnTempFile(const std::string &path) {
    std::string folder, name;
    if (!split_canonical(path, &folder, &name) || !inside_temp(folder)) return false;
    struct stat st;
    const std::string whole = folder + "/" + name;
    return lstat(whole.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

bool DeleteOwnTempFile(const std::string &path) {
    if (path.empty()) return false;
    if (!IsOwnTempFile(path)) {
        struct stat st;
        // A name that is simply gone needs no report.
        if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return false;
        PWS_REPORTF(TE_WARNING, 0, PWS_FN_DeleteOwnTempFile, PWS_MSG_TA_PEER_FILE_REFUSED, "%s", path.c_str());
        return false;
    }
    std::string folder, name;
    split_canonical(path, &folder, &name);
    return unlink((folder + "/" + name).c_str()) == 0;
}

bool RenameOwnTempFile(const std::string &from, const std::string &to) {
    std::string folder, name, toFolder, toName;
    if (!IsOwnTempFile(from) || !split_canonical(to, &toFolder, &toName) || !inside_temp(toFolder)) {
        PWS_REPORTF(TE_WARNING, 0, PWS_FN_DeleteOwnTempFile, PWS_MSG_TA_PEER_FILE_REFUSED, "%s", from.c_str());
        return false;
    }
    split_canonical(from, &folder, &name);
    return rename((folder + "/" + name).c_str(), (toFolder + "/" + toName).c_str()) == 0;
}

TTempFileList::~TTempFileList() {
    for (const std::string &name : names_) DeleteOwnTempFile(name);
}

int TTempFileList::IndexOf(const std::string &name) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return int(i);
    return -1;
}

void TTempFileList::AddRef(const std::string &name, int32_t n) {
    const int index = IndexOf(name);
    if (index >= 0) {
        counts_[size_t(index)] += n;
        return;
    }
    if (name.empty()) return;
    try {
        names_.push_back(name);
        counts_.push_back(n);
    } catch (...) {
        if (names_.size() > counts_.size()) names_.pop_back();
        DeleteOwnTempFile(name);  // a file nobody will release goes at once
    }
}

void TTempFileList::Release(const std::string &name) {
    const int index = IndexOf(name);
    if (index < 0) return;
    int32_t &count = counts_[size_t(index)];
    if (count > 0) --count;
    if (count == 0) {
        DeleteOwnTempFile(names_[size_t(index)]);
        names_.erase(names_.begin() + index);
        counts_.erase(counts_.begin() + index);
    }
}

}  // namespace tessform
