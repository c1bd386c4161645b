// The client layer, seen from programs that never link against the core: the
// locator's search through real library files (stand-in cores built by the tests
// and the real core), its messages and its once-only and retrying forms; client
// functions bound by number on first use, their answers and failure values; the
// binders and the client-only form stubs of the layer's own stub copies.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/pws_temp_dir.h"
#include "cp_mem.h"
#include "tu_b64.h"
#include "tu_list.h"
#include "tu_misc.h"
#include "tu_string.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

// The locator's message names the library file and the folders it looked in: the
// system folder, then the lib folder beside the program.
std::string not_found(const std::string &system, const std::string &program) {
    const std::string besides = program.substr(0, program.rfind('/')) + "/../lib";
    return "Pagewise Error: Unable to locate a compatible libpwsNN.so in " + (system.empty() ? "" : system + ", ") +
           besides + ". This file must be installed before this program can run.";
}

struct Output {
    int status = -1;
    std::string output;  // standard output and standard error, in the order written
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    size_t count(const std::string &line) const {
        size_t n = 0;
        for (const std::string &l : lines()) n += l == line;
        return n;
    }
    // The value printed as "key=value" (or "key: value"), the first such line.
    std::string value(const std::string &key) const {
        for (const std::string &l : lines())
            if (l.rfind(key + "=", 0) == 0 || l.rfind(key + ": ", 0) == 0)
                return l.substr(key.size() + (l[key.size()] == '=' ? 1 : 2));
        return "<missing>";
    }
};

// Output program with the steps, PAGEWISE_SYSTEM_DIR set to systemDir ("" unsets it) and
// extra environment entries.
Output run(const std::string &program, const std::vector<std::string> &steps, const std::string &systemDir,
        const std::vector<std::string> &extraEnv = {}) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "PAGEWISE_SYSTEM_DIR=", 20) != 0 && std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0)
            env.emplace_back(*e);
    if (!systemDir.empty()) env.push_back("PAGEWISE_SYSTEM_DIR=" + systemDir);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program};
    args.insert(args.end(), steps.begin(), steps.end());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    Output result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, n);
    close(pipeFds[0]);
    if (spawned != 0) return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// A private folder of core libraries: copies of stand-in cores under chosen names.
class CoreFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        root_ = dir_.path();
        fs::create_directories(root_ / "system");
    }
    void TearDown() override { dir_.remove(); }

    // Copy stand-in core fixture into the system folder as libpws<number>.so.
    void place(const std::string &fixture, int number, const fs::path &folder = {}) {
        const fs::path target = (folder.empty() ? root_ / "system" : folder) / ("libpws" + std::to_string(number) + ".so");
        fs::create_directories(target.parent_path());
        fs::copy_file(fs::path(CLIENT_FIXTURES) / (fixture + ".so"), target, fs::copy_options::overwrite_existing);
    }
    std::string system() const { return (root_ / "system").string(); }

    pwstest::TempDir dir_{"pws_client_"};
    fs::path root_;
};

TEST_F(CoreFolder, HighestNumberThatAcceptsAndStartsWins) {
    place("accept", 41);
    place("accept", 45);
    place("refuse", 47);
    place("nostart", 46);   // retrying form: passed over
    place("noexport", 48);  // retrying form: passed over
    Output r = run(CLIENT_PROBE_RETRYING, {"locate"}, system());
    EXPECT_EQ(r.output, "registry: libpws45.so\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(CoreFolder, RetryingFormPassesOverCoresThatDoNotStart) {
    struct Case {
        const char *fixture;
        const char *why;
    } cases[] = {{"nostart", "start-up fails"}, {"noregistry", "no registry"}, {"noexport", "no registry entry"}};
    for (const Case &c : cases) {
        place(c.fixture, 45);
        place("accept", 41);
        EXPECT_EQ(run(CLIENT_PROBE_RETRYING, {"locate"}, system()).output, "registry: libpws41.so\n") << c.why;
    }
}

// A core that accepts the version but does not start has said why itself: the search
// does not end by claiming that no compatible library is installed.
TEST_F(CoreFolder, RetryingFormClaimsNoMissingLibraryWhenAnAcceptingCoreFailsToStart) {
    for (const char *fixture : {"nostart", "noregistry", "noexport"}) {
        place(fixture, 45);
        Output r = run(CLIENT_PROBE_RETRYING, {"locate"}, system());
        EXPECT_EQ(r.output, "registry: none\n") << fixture;
        fs::remove(fs::path(system()) / "libpws45.so");
    }
}

TEST_F(CoreFolder, OnceOnlyFormEndsSilentlyWhenAnAcceptingCoreFailsToStart) {
    for (const char *fixture : {"nostart", "noregistry", "noexport"}) {
        place(fixture, 45);
        place("accept", 41);
        // The search is closed: no message, and the second call answers at once.
        EXPECT_EQ(run(CLIENT_PROBE_ONCE, {"locate", "locate"}, system()).output, "registry: none\nregistry: none\n")
            << fixture;
    }
}

TEST_F(CoreFolder, NoLibraryGivesTheFirstSentenceOnly) {
    // The retrying form searches and shows its message again on every call, the
    // once-only form shows it once and then answers NULL at once.
    Output retrying = run(CLIENT_PROBE_RETRYING, {"locate", "locate"}, system());
    const std::string retryingNotFound = not_found(system(), CLIENT_PROBE_RETRYING);
    EXPECT_EQ(retrying.output, retryingNotFound + "\nregistry: none\n" + retryingNotFound + "\nregistry: none\n");
    Output once = run(CLIENT_PROBE_ONCE, {"locate", "locate"}, system());
    EXPECT_EQ(once.output, not_found(system(), CLIENT_PROBE_ONCE) + "\nregistry: none\nregistry: none\n");
}

TEST_F(CoreFolder, RefusingLibraryAddsItsReply) {
    place("refuse", 44);
    Output r = run(CLIENT_PROBE_ONCE, {"locate"}, system());
    EXPECT_EQ(r.output, not_found(system(), CLIENT_PROBE_ONCE) +
                            "The last libpwsNN.so queried responded with: fixture refuse refuses this version\n"
                            "registry: none\n");
    // A lower-numbered library that accepts is still reached.
    place("accept", 42);
    EXPECT_EQ(run(CLIENT_PROBE_ONCE, {"locate"}, system()).output, "registry: libpws42.so\n");
}

TEST_F(CoreFolder, RealCoreRefusesAVersionItDoesNotServe) {
    Output r = run(CLIENT_PROBE_REFUSED, {"locate"}, PWS_STAGE_DIR "/lib");
    EXPECT_EQ(r.output, not_found(PWS_STAGE_DIR "/lib", CLIENT_PROBE_REFUSED) +
                            "The last libpwsNN.so queried responded with: This DLL only supports the Pagewise API "
                            "version 4.1.x\nregistry: none\n");
}

TEST_F(CoreFolder, LoaderSearchPathIsNeverUsed) {
    const fs::path planted = root_ / "planted";
    place("accept", 41, planted);
    Output r = run(CLIENT_PROBE_ONCE, {"locate"}, system(), {"LD_LIBRARY_PATH=" + planted.string()});
    EXPECT_EQ(r.output, not_found(system(), CLIENT_PROBE_ONCE) + "\nregistry: none\n");
}

TEST_F(CoreFolder, LibFolderBesideTheProgramIsSearched) {
    const fs::path bin = root_ / "app" / "bin";
    fs::create_directories(bin);
    fs::copy_file(CLIENT_PROBE_ONCE, bin / "probe");
    place("accept", 43, root_ / "app" / "lib");
    EXPECT_EQ(run((bin / "probe").string(), {"locate"}, "").output, "registry: libpws43.so\n");
}

TEST_F(CoreFolder, HandedRegistryIsKeptWithoutSearching) {
    // With no core anywhere, a search would show the message.
    EXPECT_EQ(run(CLIENT_PROBE_ONCE, {"set"}, system()).output, "set: kept\n");
}

TEST_F(CoreFolder, UnboundFunctionsAnswerTheirFailureValues) {
    const std::string values =
        "cp_malloc=NULL\ncp_strlen=0\ncp_strcmp=-1\nTULGetSize=-1\nTGRegisterGlobal=-1\nTUStrcat=0\n"
        "TEClearError=returned\n";
    // No core: the locator's one message, and nothing from the functions themselves.
    Output none = run(CLIENT_PROBE_ONCE, {"failures"}, system());
    EXPECT_EQ(none.output, not_found(system(), CLIENT_PROBE_ONCE) + "\n" + values);

    // A registry without "com.zyr.PWS_API": each function shows the message under its
    // own caption, on every call.
    place("accept", 41);
    Output noApi = run(CLIENT_PROBE_ONCE, {"failures"}, system());
    EXPECT_EQ(noApi.output,
              "CP_MALLOC: Unable to find the PWS_API interface.\ncp_malloc=NULL\n"
              "CP_STRLEN: Unable to find the PWS_API interface.\ncp_strlen=0\n"
              "CP_STRCMP: Unable to find the PWS_API interface.\ncp_strcmp=-1\n"
              "TULGETSIZE: Unable to find the PWS_API interface.\nTULGetSize=-1\n"
              "TGREGISTERGLOBAL: Unable to find the PWS_API interface.\nTGRegisterGlobal=-1\n"
              "TUSTRCAT: Unable to find the PWS_API interface.\nTUStrcat=0\n"
              "TECLEARERROR: Unable to find the PWS_API interface.\nTEClearError=returned\n");
}

TEST_F(CoreFolder, FailingLookupDoesNotLoopThroughTheReportingFunctions) {
    // The lookup stub reports through TERegisterStrErrorEx, itself unbound, whose binding
    // fails the same way: it shows its message once and the report is dropped.
    place("badlookup", 41);
    Output r = run(CLIENT_PROBE_ONCE, {"failures"}, system());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.value("cp_malloc"), "NULL");
    EXPECT_EQ(r.value("TEClearError"), "returned");
    EXPECT_EQ(r.count("CP_MALLOC: Unable to query for the PWS_API interface."), 1u);
    EXPECT_EQ(r.count("TEREGISTERSTRERROREX: Unable to query for the PWS_API interface."), 7u);
}

// Against the real core.
class RealCore : public ::testing::Test {};

TEST_F(RealCore, ClientFunctionsGiveTheCoresAnswersAndBindOnce) {
    Output r = run(CLIENT_PROBE_ONCE, {"lookups", "calls", "lookups", "calls", "lookups"}, PWS_STAGE_DIR "/lib");
    ASSERT_EQ(r.status, 0) << r.output;

    // What this program's own (statically linked) core answers to the same calls.
    char *version = nullptr;
    ASSERT_EQ(TUConvertVersionNumberToString(0x04015300u, &version), 0);
    char *encoded = nullptr;
    int32_t encodedLength = 0;
    ASSERT_EQ(B64EncodeFromMemory("forms", 5, &encoded, &encodedLength), 0);
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", TULStringKeyHash("abc", 0));

    const std::map<std::string, std::string> expected = {
        {"cp_strdup", "pagewise"},
        {"cp_strlen", "8"},
        {"TUStrNumeric", "1"},
        {"TUCIMatchWildcards", std::to_string(TUCIMatchWildcards("*.FRM", "order.frm"))},
        {"TUConvertVersionNumberToString", std::string("0 ") + version},
        {"PWSGetVEKVersion", "04015300"},
        {"PWSGetRunningState", "200"},
        {"InitPWS", "0"},
        {"TGRegisterGlobal", "0"},
        {"TGLookUpGlobal", "0 77"},
        {"TULStringKeyHash", hash},
        {"TULGetByKey", "0 order.frm 1"},
        {"TULDestroyList", "0"},
        {"B64EncodeFromMemory", "0 " + std::string(encoded, encodedLength)},
        {"TURGBInit", "0"},
        {"TURGBFind", "0 0 0 128"},
        {"record", "8 5 2000 107 from the probe"},
    };
    cp_free(version);
    cp_free(encoded);
    for (const auto &[key, value] : expected) EXPECT_EQ(r.value(key), value) << key;

    // Each function bound by one lookup on its first call, none on later calls.
    std::vector<unsigned> lookups;
    for (const std::string &l : r.lines())
        if (l.rfind("lookups: ", 0) == 0) lookups.push_back(std::stoul(l.substr(9)));
    ASSERT_EQ(lookups.size(), 3u);
    EXPECT_EQ(lookups[0], 0u);
    EXPECT_GE(lookups[1], 20u);
    EXPECT_EQ(lookups[2], lookups[1]);
    EXPECT_EQ(r.output.find("Unable to"), std::string::npos) << r.output;
}

TEST_F(RealCore, UnknownProcedureNumberShowsTheMessageAndTheStubsRecord) {
    Output r = run(CLIENT_PROBE_ONCE, {"unknown"}, PWS_STAGE_DIR "/lib");
    EXPECT_EQ(r.count("PROBEMISSINGFUNCTION: Unable to load required function from the PWS_API object."), 1u)
        << r.output;
    EXPECT_EQ(r.value("bound"), "no");
    EXPECT_EQ(r.value("record"), "32 -1 695 118 -");
}

TEST_F(RealCore, BindersAndClientFormStubs) {
    // The core alone, without the staged form library, which would register the
    // form interface this test registers itself.
    char pattern[] = "/tmp/pws_client_core_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path folder = pattern;
    fs::copy_file(fs::path(PWS_STAGE_DIR) / "lib" / "libpws41.so", folder / "libpws41.so");
    Output r = run(CLIENT_PROBE_ONCE, {"binders"}, folder.string());
    fs::remove_all(folder);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::pair<std::string, std::string>> expected = {
        // The client-only global stub checks its output before any lookup ...
        {"UFLCreateForm(NULL)", "-1"},
        {"record", "8 0 12662 107 -"},
        // ... and with no form interface registered clears it and names the interface.
        {"UFLCreateForm(unregistered)", "-1 0"},
        {"stub source", "../stubs/xfdl_stub"},
        {"register class", "0"},
        {"XFDL 12662", "0 slot23=bound"},
        {"XFDL 12001", "0 slot1=bound"},
        // The "ByObject" id names no slot: accepted, nothing stored.
        {"XFDL 12538", "0 slot1=bound"},
        // An ancestor's id reaches the generic interface's binder: level 1, slot 1.
        {"XFDL 640", "0 level1slot1=bound"},
        {"XFDL NULL", "-1"},
        {"shared table slot23", "empty"},
        {"register", "0"},
        {"UFLCreateForm", "0 f0f0"},
        {"PWS_API 695", "0"},
        {"PWSCoreGetProcedure", "0 4321"},
    };
    for (const auto &[key, value] : expected) EXPECT_EQ(r.value(key), value) << key << "\n" << r.output;
    // The second record line: the lookup's 550 naming the interface.
    std::vector<std::string> records;
    for (const std::string &l : r.lines())
        if (l.rfind("record: ", 0) == 0) records.push_back(l.substr(8));
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], "8 0 12662 550 com.zyr.xfdl.XFDL");
    EXPECT_EQ(records[2], "8 0 12577 107 -");
}

}  // namespace
