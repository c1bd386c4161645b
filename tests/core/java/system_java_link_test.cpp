// The search for Java when nothing names an installation judges a Java home in
// /usr/lib/jvm by where its libjvm.so really lies, and loads the library it judged: a
// home whose libjvm.so is a link into a folder anyone can write is passed over with a
// warning, and another user who points a link on the way elsewhere, after the search or
// again and again while it runs, never gets his library loaded.  Each test has a
// /usr/lib/jvm of its own (a mount namespace, as root); the stand-in libraries say in
// the environment when they are loaded.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "java_fixture.h"

namespace javatest {
namespace {

const fs::path kJvm = "/usr/lib/jvm";
// The administrator's stand-in, in a folder only root can change (the search passes
// over names that start with a dot).
const fs::path kDecoy = kJvm / ".decoy" / "libjvm.so";
constexpr char kDecoyLoaded[] = "PWS_TEST_LOADED_DECOY";
constexpr char kPlantedLoaded[] = "PWS_TEST_LOADED_PLANTED";
constexpr uid_t kOtherUser = 4242;
constexpr char kNothingNamed[] = "# no installation named\n";

bool loaded(const char *mark) { return std::getenv(mark) != nullptr; }

// A Java home of that version whose libjvm.so is a link to target.
void linked_home(const fs::path &home, const char *version, const fs::path &target) {
    fs::create_directories(home / "lib" / "server");
    std::ofstream(home / "release") << "JAVA_VERSION=\"" << version << "\"\n";
    fs::create_symlink(target, home / "lib" / "server" / "libjvm.so");
}

// The link at where made to lead to target in one step (the rename), as a user who
// wants no moment without it does.
bool point(const fs::path &where, const fs::path &target) {
    const std::string next = where.string() + ".next";
    ::unlink(next.c_str());
    return ::symlink(target.c_str(), next.c_str()) == 0 && ::rename(next.c_str(), where.c_str()) == 0;
}

// The administrator's stand-in in place, and a folder anyone can write (on a way only
// root can change otherwise, so that folder alone is what is wrong).
struct Places {
    fs::path open;
};

Places lay_out_places() {
    fs::create_directories(kDecoy.parent_path());
    fs::copy_file(JAVA_DECOY_VM, kDecoy);
    Places p;
    p.open = kJvm / ".shared" / "open";
    fs::create_directories(p.open);
    fs::permissions(p.open, fs::perms(0777));
    return p;
}

TEST(JavaSearchLinks, AHomeIsJudgedAndLoadedWhereItsLibraryReallyLies) {
    const std::string unable = private_system_java_folder();
    if (!unable.empty()) GTEST_SKIP() << unable;
    Places places = lay_out_places();
    // The system's default: the tests' own JDK.
    fs::create_directory_symlink(fs::canonical(JAVA_TEST_HOME), kJvm / "default-java");
    // Root's home whose libjvm.so is a link into the open folder (to a library root put
    // there), and one whose link leads through the open folder to the administrator's.
    fs::copy_file(JAVA_PLANTED_VM, places.open / "libjvm.so");
    linked_home(kJvm / "linked-90", "90", places.open / "libjvm.so");
    ASSERT_TRUE(point(places.open / "relink.so", kDecoy));
    linked_home(kJvm / "relinked-88", "88", places.open / "relink.so");
    start_core(kNothingNamed, nullptr, false);
    PWSObject *core = java_core();
    ASSERT_NE(core, nullptr);

    const std::vector<std::string> list = engine_names(core);
    const auto listed = [&](const std::string &name) { return std::count(list.begin(), list.end(), name); };
    EXPECT_EQ(listed("Sun VM 17 JDK"), 1) << testing::PrintToString(list);
    EXPECT_EQ(listed("Sun VM 88 JRE"), 1) << testing::PrintToString(list);
    EXPECT_EQ(listed("Sun VM 90 JRE"), 0) << testing::PrintToString(list);
    // The one passed over is named in a warning, with the open folder that is why.
    const std::string said = history();
    EXPECT_NE(said.find((kJvm / "linked-90").string() + ": "), std::string::npos) << said;
    EXPECT_NE(said.find(places.open.string() + ": others can write to it"), std::string::npos) << said;

    // Another user points the link in the open folder at that library once the search
    // is done: the library the search judged is the one loaded (a stand-in, so the start
    // fails), not the one the link now leads to.
    ASSERT_TRUE(point(places.open / "relink.so", places.open / "libjvm.so"));
    PWSObject *started = nullptr;
    EXPECT_NE(JCStartVM(core, "Sun VM 88*", &started), 0);
    EXPECT_TRUE(loaded(kDecoyLoaded));
    EXPECT_FALSE(loaded(kPlantedLoaded));
    EXPECT_NE(JCStartVM(core, "Sun VM 90*", &started), 0);
    EXPECT_FALSE(loaded(kPlantedLoaded));
    // The library's own folder opened to everyone after the search: it is no longer
    // loaded, and the user is told why.
    fs::permissions(kDecoy.parent_path(), fs::perms(0777));
    ::unsetenv(kDecoyLoaded);
    TEClearError(theGlobalSystem);
    EXPECT_NE(JCStartVM(core, "Sun VM 88*", &started), 0);
    EXPECT_FALSE(loaded(kDecoyLoaded));
    EXPECT_NE(history().find(kDecoy.string() + ": not loaded (" + kDecoy.parent_path().string() +
                             ": others can write to it)"),
              std::string::npos)
        << history();

    // The default starts the system's own VM, the only VM library loaded.
    TEClearError(theGlobalSystem);
    ASSERT_EQ(JCStartVM(core, nullptr, &started), 0) << history();
    ASSERT_NE(started, nullptr);
    const std::vector<std::string> libraries = loaded_vm_libraries();
    ASSERT_EQ(libraries.size(), 1u) << testing::PrintToString(libraries);
    EXPECT_EQ(libraries[0], (fs::canonical(JAVA_TEST_HOME) / "lib" / "server" / "libjvm.so").string());
}

TEST(JavaSearchLinks, AnotherUserSwappingTheLinkWhileTheSearchRunsNeverGetsHisLibraryLoaded) {
    const std::string unable = private_system_java_folder();
    if (!unable.empty()) GTEST_SKIP() << unable;
    Places places = lay_out_places();
    // Root's home whose libjvm.so is a link to a link in the open folder, which the other
    // user points at the administrator's library and at his own, back and forth.
    const fs::path planted = places.open / "planted.so";
    fs::copy_file(JAVA_PLANTED_VM, planted);
    ASSERT_EQ(::chown(planted.c_str(), kOtherUser, kOtherUser), 0);
    const fs::path link = places.open / "libjvm.so";
    ASSERT_TRUE(point(link, kDecoy));
    linked_home(kJvm / "swapped-89", "89", link);
    // The layout once, for every start below.
    make_layout(kNothingNamed, nullptr, false);

    void *shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto *stop = new (shared) std::atomic<int>(0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    constexpr long kMostSwaps = 200000000;
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(ready[0]);
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(1);
        for (long i = 0; i < kMostSwaps && !stop->load(); ++i) {
            if (!point(link, i % 2 ? kDecoy : planted)) ::_exit(2);
            // Both ways done once: the searches may begin.
            if (i == 1 && ::write(ready[1], "r", 1) != 1) ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char got = 0;
    ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the other user could not swap the link";
    ::close(ready[0]);

    // Each run is a process that starts the core (the search) and then the home's VM.
    constexpr int kRuns = 20;
    int plantedRuns = 0, decoyRuns = 0, failedRuns = 0;
    for (int run = 0; run < kRuns; ++run) {
        const pid_t search = ::fork();
        ASSERT_GE(search, 0);
        if (search == 0) {
            start_core(kNothingNamed, nullptr, false);
            PWSObject *core = java_core();
            if (!core) ::_exit(3);
            PWSObject *started = nullptr;
            JCStartVM(core, "Sun VM 89*", &started);
            ::_exit(loaded(kPlantedLoaded) ? 1 : loaded(kDecoyLoaded) ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(search, &status, 0), search);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        plantedRuns += code == 1;
        decoyRuns += code == 2;
        failedRuns += code != 0 && code != 1 && code != 2;
    }
    stop->store(1);
    int status = 0;
    ASSERT_EQ(::waitpid(swapper, &status, 0), swapper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(failedRuns, 0);
    EXPECT_EQ(plantedRuns, 0) << "the other user's library was loaded in " << plantedRuns << " of " << kRuns
                              << " runs (the administrator's in " << decoyRuns << ")";
    ::munmap(shared, sizeof(std::atomic<int>));
}

}  // namespace
}  // namespace javatest
