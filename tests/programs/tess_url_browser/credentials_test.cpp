// The credentials kept for protected addresses: which addresses take them, when they
// are dropped (another browser process, a restart), and that no password is ever
// written readable.
#include <dirent.h>

#include <fstream>
#include <sstream>

#include "br_fixture.h"

namespace {

// The key the tests open in both hives: the restart time sits under it in the user hive, the kept
// credentials in the volatile one.
const char kCompany[] = "Software\\Zyrtek - The Pagewise Company";

// Gives a test its own run and config folders below one temporary root, so the hives start out
// absent and files() can walk whatever the store wrote.
class Credentials : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path();
        ASSERT_FALSE(root_.empty());
        ASSERT_EQ(mkdir((root_ + "/run").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((root_ + "/config").c_str(), 0700), 0);
        // Set before the first call into the store, since both hive paths follow these variables;
        // set later, a test would touch the real user's hives.
        setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_CONFIG_HOME");
        // Clears an error a test may have left pending, so that it does not carry over into the
        // next one.
        TEClearError(theGlobalSystem);
        dir_.remove();
    }
    // Looks an address up and expects 0 even when nothing matches; "no entry" shows as two empty
    // strings. The lookup is not passive: a changed pid or restart time makes it drop entries. A
    // test that expects a failure has to call TesselURLAdjustForAuth itself.
    std::pair<std::string, std::string> stored(const char *service, int32_t pid, const char *url) {
        std::string user, password;
        EXPECT_EQ(TesselURLAdjustForAuth(service, pid, url, &user, &password), 0);
        return {user, password};
    }
    // Every regular file below root, with its contents.
    void files(const std::string &folder, std::vector<std::pair<std::string, std::string>> *out) {
        DIR *d = opendir(folder.c_str());
        if (!d) return;
        while (struct dirent *e = readdir(d)) {
            std::string name = e->d_name;
            // Without this skip the recursion would re-enter the same folder without end.
            if (name == "." || name == "..") continue;
            std::string path = folder + "/" + name;
            struct stat info;
            // lstat does not follow links, so a link counts as neither folder nor file and the
            // walk stays below the folder it was given.
            if (lstat(path.c_str(), &info) != 0) continue;
            if (S_ISDIR(info.st_mode))
                files(path, out);
            else if (S_ISREG(info.st_mode))
                out->emplace_back(path, sutest::file_text(path));
        }
        closedir(d);
    }

    pwstest::TempDir dir_{"br_credentials"};
    std::string root_;
};

// The query takes no part in the match: an entry made with id=1 answers for id=2 and for no query,
// while /cgi/other finds nothing.
TEST_F(Credentials, AnotherQueryMatchesButAnotherPathDoesNot) {
    ASSERT_EQ(TesselURLAddAuthEntry("IEXPLORE", 41, "http://forms.example/cgi/post?id=1", "ann", "s3cret!"), 0);
    EXPECT_EQ(stored("IEXPLORE", 41, "http://forms.example/cgi/post?id=2"),
              std::make_pair(std::string("ann"), std::string("s3cret!")));
    EXPECT_EQ(stored("IEXPLORE", 41, "http://forms.example/cgi/post"),
              std::make_pair(std::string("ann"), std::string("s3cret!")));
    EXPECT_EQ(stored("IEXPLORE", 41, "http://forms.example/cgi/other?id=1").first, "");
    // Another browser keeps credentials of its own.
    EXPECT_EQ(stored("NETSCAPE", 41, "http://forms.example/cgi/post?id=1").first, "");
}

TEST_F(Credentials, ADamagedOrLinkedStoreIsSetAsideAndTheWorkGoesOn) {
    // Both passes share one root, so the linked pass begins with the hive that the damaged pass
    // left behind.
    for (bool link : {false, true}) {
        std::string path = pw::reg::user_hive_path();
        ASSERT_FALSE(path.empty());
        // This entry also brings the hive's folder into being, which the replacement file or link
        // below needs.
        ASSERT_EQ(TesselURLAddAuthEntry("IEXPLORE", 41, "http://forms.example/a", "ann", "s3cret!"), 0);
        // Removes what the previous pass set aside, so that finding the file below proves this
        // pass made it.
        std::remove((path + ".damaged").c_str());
        if (link) {
            std::ofstream(root_ + "/other") << "K x\n";
            // symlink fails when the name is taken, so the real hive goes first.
            std::remove(path.c_str());
            ASSERT_EQ(symlink((root_ + "/other").c_str(), path.c_str()), 0);
        } else {
            std::ofstream(path) << "not a store at all\n";
        }
        TEClearError(theGlobalSystem);
        ASSERT_EQ(TesselURLAddAuthEntry("IEXPLORE", 41, "http://forms.example/b", "bob", "pw"), 0) << link;
        EXPECT_EQ(stored("IEXPLORE", 41, "http://forms.example/b").first, "bob") << link;
        struct stat info;
        // lstat looks at the names themselves: in the link pass stat would follow the link and
        // report on the target instead.
        EXPECT_EQ(lstat((path + ".damaged").c_str(), &info), 0) << link;
        EXPECT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode)) << link;
        if (link) {
            // The store must replace the link and not write through it, so the target keeps its
            // text.
            EXPECT_EQ(sutest::file_text(root_ + "/other"), "K x\n");
        }
    }
}

TEST_F(Credentials, ANewProcessOfTheBrowserDropsItsEntries) {
    ASSERT_EQ(TesselURLAddAuthEntry("NETSCAPE", 100, "https://a.example/x", "u1", "p1"), 0);
    ASSERT_EQ(TesselURLAddAuthEntry("NETSCAPE", 100, "https://a.example/y", "u2", "p2"), 0);
    EXPECT_EQ(stored("NETSCAPE", 100, "https://a.example/y").first, "u2");
    // The lookup with pid 101 finds nothing and also deletes what pid 100 had stored; the next
    // check, back on pid 100, tells deleting from mere hiding.
    EXPECT_EQ(stored("NETSCAPE", 101, "https://a.example/x").first, "");
    // Dropped for good: the old process id does not bring them back.
    EXPECT_EQ(stored("NETSCAPE", 100, "https://a.example/x").first, "");
    // A new entry under the new process starts afresh.
    ASSERT_EQ(TesselURLAddAuthEntry("NETSCAPE", 102, "https://a.example/z", "u3", "p3"), 0);
    EXPECT_EQ(stored("NETSCAPE", 102, "https://a.example/z").second, "p3");
    EXPECT_EQ(stored("NETSCAPE", 102, "https://a.example/y").first, "");
}

TEST_F(Credentials, ARestartOfTheComputerClearsEverything) {
    ASSERT_EQ(TesselURLAddAuthEntry("IEXPLORE", 7, "http://b.example/post", "bob", "pw"), 0);
    ASSERT_EQ(stored("IEXPLORE", 7, "http://b.example/post").first, "bob");
    {
        // The inner block ends the hive object's life, with its change committed, before stored()
        // reads the store again.
        pw::reg::Hive user;
        ASSERT_TRUE(user.open(pw::reg::user_hive_path()));
        uint32_t recorded = 0;
        ASSERT_TRUE(user.get_dword(kCompany, "Last Restart", &recorded));
        // The time is kept in whole minutes. Taking off 3600, itself a multiple of 60, keeps that
        // form: 1700000040 becomes 1699996440.
        EXPECT_EQ(recorded % 60, 0u);
        user.set_dword(kCompany, "Last Restart", recorded - 3600);  // as if it started an hour before
        ASSERT_TRUE(user.commit());
    }
    // This lookup notices the differing restart time and clears the entries; the check after it
    // shows the whole Authorization key gone, not just this address.
    EXPECT_EQ(stored("IEXPLORE", 7, "http://b.example/post").first, "");
    pw::reg::Hive runtime;
    ASSERT_TRUE(runtime.open(pw::reg::volatile_hive_path()));
    EXPECT_FALSE(runtime.has_key(std::string(kCompany) + "\\Pagewise Viewer\\Authorization"));
}

TEST_F(Credentials, OnlyPlainWebAddressesTakeCredentials) {
    const char *refused[] = {"ftp://c.example/upload", "http://u:p@c.example/post", "HTTP://c.example/post",
                             "mailto:forms@c.example"};
    for (const char *url : refused) {
        // A refusal is silent: adding still returns 0, and only the empty lookup shows that
        // nothing was kept.
        ASSERT_EQ(TesselURLAddAuthEntry("IEXPLORE", 9, url, "eve", "pw"), 0) << url;
        EXPECT_EQ(stored("IEXPLORE", 9, url), std::make_pair(std::string(), std::string())) << url;
    }
    // The prefix has 18 characters, so the address has 318 and is refused for its length alone.
    std::string tooLong = "https://c.example/" + std::string(300, 'x');
    ASSERT_EQ(TesselURLAddAuthEntry("IEXPLORE", 9, tooLong.c_str(), "eve", "pw"), 0);
    EXPECT_EQ(stored("IEXPLORE", 9, tooLong.c_str()).first, "");
}

TEST_F(Credentials, NoFileTheStoreWroteHoldsAPassword) {
    const std::string secret = "Tr0ub4dor&3-unique";
    ASSERT_EQ(TesselURLAddAuthEntry("IEXPLORE", 5, "https://d.example/post", "dora", secret.c_str()), 0);
    ASSERT_EQ(TesselURLAddAuthEntry("NETSCAPE", 6, "http://d.example/other", "dora", secret.c_str()), 0);
    // Shows the password can be got back, so its absence from the files is not because it was
    // never stored.
    EXPECT_EQ(stored("IEXPLORE", 5, "https://d.example/post").second, secret);
    std::vector<std::pair<std::string, std::string>> all;
    files(root_, &all);
    // With an empty list the loop below would check nothing and still pass.
    ASSERT_FALSE(all.empty());
    bool hive = false, key = false;
    for (const auto &f : all) {
        EXPECT_EQ(f.second.find(secret), std::string::npos) << f.first;
        // Not even the password's letters in any escaped form.
        EXPECT_EQ(f.second.find("Tr0ub4dor"), std::string::npos) << f.first;
        struct stat info;
        ASSERT_EQ(stat(f.first.c_str(), &info), 0);
        // Group and others may have no rights: 0600 & 077 gives 0, while 0640 & 077 gives 040 and
        // fails.
        EXPECT_EQ(info.st_mode & 077, 0u) << f.first;
        // Once true the flag stays true; both flags together prove the walk reached the volatile
        // hive and the key file.
        hive = hive || f.first == root_ + "/run/pagewise/registry";
        key = key || f.first == root_ + "/run/pagewise/user.key";
        // Nothing of the credentials went to the lasting hive.
        if (f.first.find("/config/") != std::string::npos) {
            EXPECT_EQ(f.second.find("dora"), std::string::npos);
        }
    }
    EXPECT_TRUE(hive);
    EXPECT_TRUE(key);
}

TEST_F(Credentials, ASealedPasswordMovedToAnotherEntryDoesNotOpen) {
    ASSERT_EQ(TesselURLAddAuthEntry("IEXPLORE", 5, "https://e.example/one", "a", "first"), 0);
    ASSERT_EQ(TesselURLAddAuthEntry("IEXPLORE", 5, "https://e.example/two", "b", "second"), 0);
    {
        pw::reg::Hive runtime;
        ASSERT_TRUE(runtime.open(pw::reg::volatile_hive_path()));
        // Keys are split by backslashes, so the full address with its slashes forms a single last
        // part.
        std::string base = std::string(kCompany) + "\\Pagewise Viewer\\Authorization\\Browsers\\IEXPLORE\\";
        pw::reg::Value one;
        ASSERT_TRUE(runtime.get(base + "https://e.example/one", "Password", &one));
        // Copies the value as stored, still sealed, over the second entry's password; user "b"
        // stays in place.
        runtime.set(base + "https://e.example/two", "Password", one);
        ASSERT_TRUE(runtime.commit());
    }
    std::string user, password;
    // The entry is found but its password will not open there, so the answer is -1 and not the 0
    // of a missing entry.
    EXPECT_EQ(TesselURLAdjustForAuth("IEXPLORE", 5, "https://e.example/two", &user, &password), -1);
    EXPECT_EQ(password, "");
}

}  // namespace

namespace {

class Prompt : public brtest::Module {};

TEST_F(Prompt, TheDialogStartsFilledOnlyForTheSameHostAndRealm) {
    auto &prompt = sutest::doubles().prompt;
    // One queued answer per question: question i is answered with "u" and "p" followed by i.
    for (int i = 0; i < 4; ++i) prompt.answers.push_back({true, "u" + std::to_string(i), "p" + std::to_string(i)});
    // Row 1 changes only the host and row 2 only the realm, so each is tested by itself. Row 3
    // repeats row 2 and is offered what was typed there, u2 and p2.
    struct Ask {
        const char *realm, *host;
        const char *startUser, *startPassword;
    } asks[] = {
        {"forms", "a.example", "", ""},
        {"forms", "b.example", "", ""},      // another host: nothing offered
        {"other", "b.example", "", ""},      // another realm: nothing offered
        {"other", "b.example", "u2", "p2"},  // the same host and realm: the last entries
    };
    for (size_t i = 0; i < 4; ++i) {
        char *user = nullptr, *password = nullptr;
        // Starts at -1 so that a 0 afterwards must have been written by the call.
        int16_t status = -1;
        ASSERT_EQ(TesselURLGetUserAndPassword(asks[i].realm, asks[i].host, &user, &password, &status), 0);
        ASSERT_EQ(status, 0);
        // The caller's own copies.
        EXPECT_EQ(std::string(user), "u" + std::to_string(i));
        EXPECT_EQ(std::string(password), "p" + std::to_string(i));
        cp_free(user);
        cp_free(password);
        // Exactly one prompt per question; it is an ASSERT because the next lines index entry i.
        ASSERT_EQ(prompt.startUsers.size(), i + 1);
        EXPECT_EQ(prompt.startUsers[i], asks[i].startUser) << i;
        EXPECT_EQ(prompt.startPasswords[i], asks[i].startPassword) << i;
    }
}

// A user who has never had a configuration folder: nothing is stored yet, and the
// first credentials kept make the folders, private, instead of failing the request.
TEST_F(Credentials, AUserWithoutAConfigurationFolderKeepsCredentialsAllTheSame) {
    // Two levels are missing here, so the store has to create the parents as well as its own
    // folder.
    const std::string config = root_ + "/new/config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(stored("IEXPLORE", 41, "http://forms.example/cgi/post").first, "");
    ASSERT_EQ(TesselURLAddAuthEntry("IEXPLORE", 41, "http://forms.example/cgi/post", "ann", "s3cret!"), 0);
    EXPECT_EQ(stored("IEXPLORE", 41, "http://forms.example/cgi/post"),
              std::make_pair(std::string("ann"), std::string("s3cret!")));
    for (const std::string &folder : {root_ + "/new", config, config + "/pagewise"}) {
        struct stat info;
        ASSERT_EQ(lstat(folder.c_str(), &info), 0) << folder;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << folder;
        // The 07777 mask takes in the setuid, setgid and sticky bits too, so the mode must be
        // exactly 0700.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
}

}  // namespace
