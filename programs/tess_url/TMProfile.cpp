/*
 * TMProfile.cpp - the profile file reader of the file-based CGI environment.
 */
#include <strings.h>

#include <fstream>
#include <unordered_map>

#include "tess_url/tm_profile.h"

namespace {

std::string trim(const std::string &text) {
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

bool same(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// A name as same() compares it: up to a zero byte, ASCII letters in lower case.
std::string folded(const std::string &name) {
    // Building from c_str() cuts the name at its first zero byte, where strcasecmp() stops too, so
    // two names that same() finds equal fold to one map key.
    std::string out = name.c_str();
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

}  // namespace

// A file that cannot be opened returns false before anything is cleared, so the sections of an
// earlier load stay. Binary mode may leave a carriage return at the line end, which trim() takes
// off.
bool TMProfile::load(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    sections_.clear();
    // Indexes rather than pointers are kept here, because push_back may move the sections.
    std::unordered_map<std::string, size_t> sectionAt;  // by folded name
    Section *current = nullptr;
    for (std::string line; std::getline(in, line);) {
        std::string text = trim(line);
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            size_t close = text.find(']');
            // "[ Web ]" has its bracket at 6, so five characters from 1 on are taken and trimmed
            // to "Web". Without a closing bracket the rest of the line is the name.
            std::string name = trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            auto found = sectionAt.emplace(folded(name), sections_.size());
            if (found.second) sections_.push_back(Section{name, {}, {}});
            // A repeated section name leads back to the first one and adds to it. The pointer is
            // set anew after the push_back that could have moved its target.
            current = &sections_[found.first->second];
            continue;
        }
        size_t equals = text.find('=');
        if (!current || equals == std::string::npos) continue;
        std::string key = trim(text.substr(0, equals));
        std::string value = trim(text.substr(equals + 1));
        // Quotes go after the trim, so blanks inside them survive. The size test keeps a lone
        // quote character as a value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // The first value of a key wins; later ones in the same section are dropped.
        if (current->folded.insert(folded(key)).second) current->entries.emplace_back(key, value);
    }
    return true;
}

// When nothing matches, *value is left as it was.
bool TMProfile::get(const std::string &section, const std::string &key, std::string *value) const {
    for (const Section &s : sections_) {
        if (!same(s.name, section)) continue;
        for (const auto &entry : s.entries) {
            if (same(entry.first, key)) {
                *value = entry.second;
                return true;
            }
        }
    }
    return false;
}

std::vector<std::pair<std::string, std::string>> TMProfile::keys(const std::string &section) const {
    for (const Section &s : sections_)
        if (same(s.name, section)) return s.entries;
    return {};
}
