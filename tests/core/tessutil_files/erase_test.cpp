// Erasing the files of a folder by wildcard pattern.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"
#include "tu_file.h"

// Runs TUEraseFiles on real folders and checks what is left in them. The first test builds a new
// folder for each case, so one erase cannot affect the next, then compares the sorted listing with
// the names expected to stay. The second covers a folder that does not exist and one written with
// extra slashes.
TEST(EraseFiles, MatchesAndSkipsReadOnlyFilesAndFolders) {
    struct Case {
        const char *pattern;
        int16_t caseSensitive;
        std::vector<std::string> kept;  // of the fixture names below
    } cases[] = {
        {"*.tmp", 0, {"Y.tmp", "keep.txt", "dir.tmp"}},
        {"*.tmp", 1, {"X.TMP", "Y.tmp", "b.Tmp", "keep.txt", "dir.tmp"}},
        {"?.*", 0, {"Y.tmp", "keep.txt", "dir.tmp"}},
        {"*", 0, {"Y.tmp", "dir.tmp"}},
        {"none", 0, {"X.TMP", "Y.tmp", "a.tmp", "b.Tmp", "keep.txt", "dir.tmp"}},
    };
    for (const auto &c : cases) {
        TempDir dir;
        for (const char *name : {"X.TMP", "Y.tmp", "a.tmp", "b.Tmp", "keep.txt"}) write_file(dir.file(name), name);
        chmod(dir.file("Y.tmp").c_str(), 0444);  // read-only: passed over even when root could delete it
        mkdir(dir.file("dir.tmp").c_str(), 0700);
        // The result is 0 even when matching entries are passed over or nothing matches. With
        // "?.*", X.TMP, a.tmp and b.Tmp go, while keep.txt stays because four characters stand
        // before its dot.
        EXPECT_EQ(TUEraseFiles(dir.path().c_str(), c.pattern, c.caseSensitive), 0);
        std::vector<std::string> left;
        TUDIR *d = TUOpendir(dir.path().c_str());
        while (char *name = TUReaddir(d))
            if (std::string(name) != "." && std::string(name) != "..") left.push_back(name);
        TUClosedir(d);
        // A folder is listed in no fixed order, so both lists are sorted before comparing.
        std::sort(left.begin(), left.end());
        std::vector<std::string> kept = c.kept;
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(left, kept) << c.pattern << " case-sensitive " << c.caseSensitive;
    }
}

TEST(EraseFiles, FolderThatCannotBeRead) {
    TempDir dir;
    // Cleared first, so the report read below comes from this erase.
    clear_reports();
    EXPECT_EQ(TUEraseFiles(dir.file("missing").c_str(), "*", 0), -1);
    EXPECT_EQ(last_report().message, 124u);
    EXPECT_EQ(last_report().text, dir.file("missing"));
    // A doubled '/' in the folder still finds its files.
    write_file(dir.file("f.tmp"), "x");
    EXPECT_EQ(TUEraseFiles((dir.path() + "//").c_str(), "*.tmp", 0), 0);
    EXPECT_FALSE(exists(dir.file("f.tmp")));
}
