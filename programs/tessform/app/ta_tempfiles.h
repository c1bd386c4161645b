/*
 * ta_tempfiles.h - the reference-counted list of temporary files of one form viewer
 * (TTempFileList): a submission's data file is added with the number of requests
 * that use it and deleted when the last of them released it, or with the list.
 */
#ifndef TA_TEMPFILES_H
#define TA_TEMPFILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace tessform {

class TTempFileList {
public:
    TTempFileList() = default;
    ~TTempFileList();
    TTempFileList(const TTempFileList &) = delete;
    TTempFileList &operator=(const TTempFileList &) = delete;

    /* The index of an equal name, -1 when none. */
    int IndexOf(const std::string &name) const;
    /* An existing entry's count grows by n; a new non-empty name is added with n. */
    void AddRef(const std::string &name, int32_t n);
    /* One use less; at 0 the file is deleted and the entry goes. */
    void Release(const std::string &name);
    int Count() const { return int(names_.size()); }
    int32_t RefCount(int index) const { return counts_[size_t(index)]; }

private:
    std::vector<std::string> names_;
    std::vector<int32_t> counts_;
};

/* Deletes a temporary file the program made or a peer handed over: only a regular file
 * (not followed through a link) inside the program's own temporary folder.  true when
 * it was deleted; a refused name is reported. */
bool DeleteOwnTempFile(const std::string &path);
/* Renames likewise (both names inside the temporary folder). */
bool RenameOwnTempFile(const std::string &from, const std::string &to);
/* Whether path names a regular file inside the program's own temporary folder. */
bool IsOwnTempFile(const std::string &path);

}  // namespace tessform

#endif
