/*
 * tm_profile.h - reading a profile file of sections and keys ("[Section]" lines,
 * then "key=value" lines), as the file-based CGI environment's data file is
 * written: section and key names compare without regard to case, the first
 * occurrence of a key wins, blanks around names and values are dropped, a value
 * in double quotes loses them, and lines starting with ';' are comments.
 */
#ifndef TM_PROFILE_H
#define TM_PROFILE_H

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class TMProfile {
public:
    /* Reads path; false when it cannot be opened (errno set). */
    bool load(const std::string &path);
    /* The value of key in section; false when either is absent. */
    bool get(const std::string &section, const std::string &key, std::string *value) const;
    /* The keys of section with their values, in file order (first occurrences). */
    std::vector<std::pair<std::string, std::string>> keys(const std::string &section) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
        std::unordered_set<std::string> folded;  // the keys in lower case: a read costs what the file holds
    };
    std::vector<Section> sections_;
};

#endif
