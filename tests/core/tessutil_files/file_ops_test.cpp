// Whole-file operations: copy, backup, save, load, line ends, file date.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"
#include "tu_file.h"
#include "tu_stream.h"

TEST(FileOps, CopyByName) {
    TempDir dir;
    std::string data(100000, 'x');
    data[5] = '\0';
    write_file(dir.file("src"), data);
    EXPECT_EQ(TUCopyFileByName(dir.file("src").c_str(), dir.file("dst").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("dst")), data);
    clear_reports();
    EXPECT_EQ(TUCopyFileByName(dir.file("missing").c_str(), dir.file("dst2").c_str()), -1);
    EXPECT_EQ(last_report().message, 115u);
    EXPECT_FALSE(exists(dir.file("dst2")));
}

TEST(FileOps, CopyWithoutCloseFlushesAndKeepsStreamsOpen) {
    TempDir dir;
    write_file(dir.file("src"), "hello");
    FILE *in = std::fopen(dir.file("src").c_str(), "rb");
    FILE *out = std::fopen(dir.file("dst").c_str(), "wb");
    EXPECT_EQ(TUCopyFile(in, out, 0), 0);
    EXPECT_EQ(read_file(dir.file("dst")), "hello");  // flushed
    EXPECT_EQ(std::fputs(" more", out) >= 0, true);  // still open
    std::fclose(in);
    std::fclose(out);
    EXPECT_EQ(read_file(dir.file("dst")), "hello more");
}

TEST(FileOps, BackupLooksForTheSuffixInTheLastPartOnly) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("a.b").c_str(), 0700), 0);
    struct Case {
        std::string file, backup;
    } cases[] = {
        {"a.b/file", "a.b/file.bak"},
        {"a.b/doc.frm", "a.b/doc.bak"},
        {"x.tar.gz", "x.tar.bak"},
    };
    for (const auto &c : cases) {
        write_file(dir.file(c.file), "content of " + c.file);
        EXPECT_EQ(TUMakeBackupFile(dir.file(c.file).c_str()), 1) << c.file;
        EXPECT_EQ(read_file(dir.file(c.backup)), "content of " + c.file);
    }
    EXPECT_FALSE(exists(dir.file("a.bak")));
    // -1 is kept for a missing argument; a source that cannot be read writes no backup.
    clear_reports();
    EXPECT_EQ(TUMakeBackupFile(dir.file("missing.txt").c_str()), 0);
    EXPECT_EQ(last_report().message, 115u);
    EXPECT_FALSE(exists(dir.file("missing.bak")));
    EXPECT_EQ(TUMakeBackupFile(nullptr), -1);
    // A file that already ends in ".bak" is never emptied by backing it up onto itself.
    write_file(dir.file("old.bak"), "keep");
    EXPECT_EQ(TUMakeBackupFile(dir.file("old.bak").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("old.bak")), "keep");
}

// A link planted at the name of a backup or copy is replaced by the new file, never
// written through: the file it points at keeps its contents.
TEST(FileOps, BackupAndCopyReplaceALinkPlantedAtTheTarget) {
    TempDir dir;
    write_file(dir.file("victim"), "not to be overwritten");
    write_file(dir.file("form.xfd"), "the form");
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("form.bak").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("copy").c_str()), 0);
    EXPECT_EQ(TUMakeBackupFile(dir.file("form.xfd").c_str()), 1);
    EXPECT_EQ(TUCopyFileByName(dir.file("form.xfd").c_str(), dir.file("copy").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("victim")), "not to be overwritten");
    for (const char *name : {"form.bak", "copy"}) {
        struct stat info;
        ASSERT_EQ(lstat(dir.file(name).c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(read_file(dir.file(name)), "the form") << name;
    }
    // A copy that cannot be put in place leaves what stood there and no temporary file.
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    write_file(dir.file("folder/inside"), "x");
    clear_reports();
    EXPECT_NE(TUCopyFileByName(dir.file("form.xfd").c_str(), dir.file("folder").c_str()), 0);
    EXPECT_EQ(read_file(dir.file("folder/inside")), "x");
    int entries = 0;
    TUDIR *d = TUOpendir(dir.path().c_str());
    ASSERT_NE(d, nullptr);
    while (TUReaddir(d)) ++entries;
    TUClosedir(d);
    EXPECT_EQ(entries, 7);  // ".", "..", victim, form.xfd, form.bak, copy, folder: nothing else
}

TEST(FileOps, SaveReplacesThroughATemporaryFile) {
    TempDir dir;
    const std::string path = dir.file("data");
    write_file(path, "old contents that are longer");
    chmod(path.c_str(), 0640);
    std::string data(150000, 'z');
    int32_t written = -1;
    EXPECT_EQ(TUSaveFile(path.c_str(), data.data(), static_cast<int32_t>(data.size()), &written), 0);
    EXPECT_EQ(written, 150000);
    EXPECT_EQ(read_file(path), data);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);  // the old file's permissions carry over
    // Nothing is left behind in the folder.
    TUDIR *d = TUOpendir(dir.path().c_str());
    int entries = 0;
    while (TUReaddir(d)) ++entries;
    TUClosedir(d);
    EXPECT_EQ(entries, 3);

    EXPECT_EQ(TUSaveFile(path.c_str(), "", 0, nullptr), 0);
    EXPECT_EQ(read_file(path), "");
}

TEST(FileOps, SaveThroughALinkWritesTheLinkedFile) {
    TempDir dir;
    write_file(dir.file("real"), "old");
    ASSERT_EQ(symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
    EXPECT_EQ(TUSaveFile(dir.file("link").c_str(), "new", 3, nullptr), 0);
    EXPECT_EQ(read_file(dir.file("real")), "new");
    struct stat info;
    ASSERT_EQ(lstat(dir.file("link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST(FileOps, SaveIntoAMissingFolderFailsAndLeavesNothing) {
    TempDir dir;
    clear_reports();
    EXPECT_EQ(TUSaveFile(dir.file("no/such/file").c_str(), "x", 1, nullptr), -1);
    EXPECT_EQ(last_report().message, 127u);
    EXPECT_EQ(last_report().text, dir.file("no/such"));
    EXPECT_EQ(TUSaveFile(nullptr, "x", 1, nullptr), -1);
    // A folder is never replaced by a file.
    clear_reports();
    EXPECT_EQ(TUSaveFile(dir.path().c_str(), "x", 1, nullptr), -1);
    EXPECT_EQ(last_report().message, 115u);
    EXPECT_EQ(TUIsDir(dir.path().c_str()), 0);
}

// A read-only file in a folder the user may write: the rename would succeed, but a
// write in place would be refused, and so is the save.  Run as a user without
// root's override (nobody, when the test runs as root) in a child process.
TEST(FileOps, SaveOverAReadOnlyFileIsRefusedAndLeavesItAsItWas) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const std::string path = dir.file("ro");
    write_file(path, "kept");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        clear_reports();
        int16_t result = TUSaveFile(path.c_str(), "changed", 7, nullptr);
        _exit(result == -1 && last_report().message == 115u ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(path), "kept");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    TUDIR *d = TUOpendir(dir.path().c_str());
    int entries = 0;
    while (TUReaddir(d)) ++entries;
    TUClosedir(d);
    EXPECT_EQ(entries, 3);  // no new file beside it either
}

// Saves killed while they wrote left their new files beside the target: the next
// save of that target removes those of processes that no longer run, and leaves a
// running process's file, other targets' files and files merely named alike.
TEST(FileOps, SaveRemovesStaleFilesOfKilledSaves) {
    TempDir dir;
    const std::string path = dir.file("form.xfd");
    write_file(path, "old");
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(getppid());
    const std::vector<std::string> removed = {"form.xfd.sav" + dead + "-1-123", "form.xfd.sav" + dead + "-17-0"};
    const std::vector<std::string> kept = {"form.xfd.sav" + alive + "-1-5", "other.xfd.sav" + dead + "-1-1",
                                           "form.xfd.sav" + dead + "-1", "form.xfd.sav" + dead + "-1-2x",
                                           "form.xfd.savx-1-2", "form.xfd.bak"};
    for (const std::string &name : removed) write_file(dir.file(name), std::string(1000, 't'));
    for (const std::string &name : kept) write_file(dir.file(name), "t");
    EXPECT_EQ(TUSaveFile(path.c_str(), "new", 3, nullptr), 0);
    EXPECT_EQ(read_file(path), "new");
    for (const std::string &name : removed) EXPECT_FALSE(exists(dir.file(name))) << name;
    for (const std::string &name : kept) EXPECT_TRUE(exists(dir.file(name))) << name;
}

TEST(FileOps, SaveFailureKeepsTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir.file("f");
    write_file(path, "precious");
    // A file size limit makes the write fail part-way, whoever runs the test.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 70000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string data(200000, 'q');
    int32_t written = 0;
    clear_reports();
    int16_t result = TUSaveFile(path.c_str(), data.data(), static_cast<int32_t>(data.size()), &written);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(result, -2);
    EXPECT_EQ(last_report().message, 121u);
    EXPECT_LT(written, 200000);
    EXPECT_EQ(read_file(path), "precious");
    TUDIR *d = TUOpendir(dir.path().c_str());
    int entries = 0;
    while (TUReaddir(d)) ++entries;
    TUClosedir(d);
    EXPECT_EQ(entries, 3);  // the part-written file is gone
}

TEST(FileOps, LoadIsTerminatedAndHonoursTheStartOffset) {
    TempDir dir;
    write_file(dir.file("f"), "0123456789");
    char *data = nullptr;
    int32_t length = 0;
    ASSERT_EQ(TULoadFile(dir.file("f").c_str(), &data, &length, 0), 0);
    EXPECT_EQ(length, 10);
    EXPECT_STREQ(data, "0123456789");
    cp_free(data);
    ASSERT_EQ(TULoadFile(dir.file("f").c_str(), &data, &length, 4), 0);
    EXPECT_EQ(length, 6);
    EXPECT_STREQ(data, "456789");
    cp_free(data);

    write_file(dir.file("empty"), "");
    ASSERT_EQ(TULoadFile(dir.file("empty").c_str(), &data, &length, 0), 0);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(data, "");
    cp_free(data);

    clear_reports();
    EXPECT_EQ(TULoadFile(dir.file("f").c_str(), &data, &length, 10), -1);
    EXPECT_EQ(last_report().message, 123u);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(TULoadFile(dir.file("missing").c_str(), &data, &length, 0), -1);
    EXPECT_EQ(last_report().message, 127u);
}

TEST(FileOps, UnixToDosInsertsCarriageReturns) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\na\nb\r\nc\n", "\r\na\r\nb\r\nc\r\n"},
        {"no line ends", "no line ends"},
        {"\r\n\r\n", "\r\n\r\n"},
        {"\n\n", "\r\n\r\n"},
    };
    for (const auto &c : cases) {
        int32_t length = static_cast<int32_t>(c.in.size());
        char *block = static_cast<char *>(cp_malloc(c.in.size()));
        std::memcpy(block, c.in.data(), c.in.size());
        block = TUUnixToDos(block, &length);
        EXPECT_EQ(std::string(block, static_cast<size_t>(length)), c.out);
        cp_free(block);
    }
    int32_t zero = 0;
    clear_reports();
    EXPECT_EQ(TUUnixToDos(nullptr, &zero), nullptr);
    EXPECT_EQ(last_report().message, 107u);
}

TEST(FileOps, SetFileDate) {
    TempDir dir;
    write_file(dir.file("f"), "x");
    EXPECT_EQ(TUSetFileDate(dir.file("f").c_str(), 1000000000), 0);
    struct stat info;
    ASSERT_EQ(stat(dir.file("f").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1000000000);
    clear_reports();
    EXPECT_EQ(TUSetFileDate(dir.file("missing").c_str(), 0), -1);
    EXPECT_EQ(last_report().message, 118u);
    EXPECT_EQ(last_report().text, dir.file("missing"));
}
