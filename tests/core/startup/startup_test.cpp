// Start-up and shut-down of the core: the version check, the start-up sequence and
// what it leaves registered, a failing start-up that undoes itself, the program
// name, the stages, shut-down and a new start afterwards, and the debug log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../support/pws_quiet_display.h"
#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_run.h"
#include "cp_mem.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "pwx_registry.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "tu_platform.h"
#include "tu_stream.h"

namespace fs = std::filesystem;

namespace {

struct VersionCase {
    uint32_t version;
    int16_t status;
};

TEST(StartupVersion, AcceptsOnlyTheServedRange) {
    const VersionCase cases[] = {{0x04010000u, 0},  {0x0401F3FFu, 0},  {0x04015300u, 0},  {0x0401F400u, -1},
                                 {0x0400FFFFu, -1}, {0x00000000u, -1}, {0xFFFFFFFFu, -1}, {0x04020000u, -1}};
    for (const VersionCase &c : cases) {
        char reply[128];
        std::memset(reply, 'x', sizeof reply);
        EXPECT_EQ(PWSCheckVersion(c.version, reply, sizeof reply), c.status) << std::hex << c.version;
        EXPECT_STREQ(reply, c.status == 0 ? "" : "This DLL only supports the Pagewise API version 4.1.x")
            << std::hex << c.version;
        EXPECT_EQ(PWSCheckVersion(c.version, nullptr, 0), c.status);
    }
}

TEST(StartupVersion, ShortReplyBufferIsCutAndTerminated) {
    char reply[16];
    std::memset(reply, 'x', sizeof reply);
    EXPECT_EQ(PWSCheckVersion(0x0401F400u, reply, 10), -1);
    EXPECT_STREQ(reply, "This DLL ");
    EXPECT_EQ(reply[10], 'x');  // nothing written past the size given
    EXPECT_EQ(PWSCheckVersion(0x0401F400u, reply, 0), -1);
    EXPECT_EQ(PWSGetVEKVersion(), 0x04015300u);
}

std::string global_text(uint32_t key) {
    uintptr_t value = 0;
    if (TGLookUpGlobal(theGlobalSystem, key, &value) != 0 || !value) return "<none>";
    return reinterpret_cast<const char *>(value);
}

int16_t lookup_quality(const char *name) {
    int16_t quality = 0;
    PWSObject *object = nullptr;
    if (PWXLookupInterface(PWSGetGlobalPWX(), name, PWS_VERSION_1_0, 0, nullptr, 0, &quality, &object) != 0)
        return -1;
    return object ? quality : PWX_MATCH_NONE;
}

// Each test starts with the core down (the shared test main's globals and errors are
// stopped) and a system folder and temporary folder of its own; afterwards the core
// is down again and the test main's pieces are back.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        root_ = dir_.path();
        fs::create_directories(root_ / "system");
        fs::create_directories(root_ / "tmp");
        setenv("PAGEWISE_SYSTEM_DIR", (root_ / "system").c_str(), 1);
        setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        // The temporary folder is looked for under the runtime folder first.
        if (const char *run = std::getenv("XDG_RUNTIME_DIR")) savedRuntime_ = run;
        unsetenv("XDG_RUNTIME_DIR");
        TEShutdown(theGlobalSystem);
        TGShutdown();
        ASSERT_NE(_TGNotInitialized(), 0);
    }
    void TearDown() override {
        int16_t status = -5;
        EXPECT_EQ(tesselShutdown(theGlobalSystem, &status), 0);
        EXPECT_EQ(status, 0);
        unsetenv("PAGEWISE_SYSTEM_DIR");
        unsetenv("TMPDIR");
        if (!savedRuntime_.empty()) setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1);
        dir_.remove();
        ASSERT_EQ(TGInitialize(), 0);
        ASSERT_EQ(TEInitialize(theGlobalSystem), 0);
    }
    pwstest::TempDir dir_{"pws_startup_"};
    fs::path root_;
    std::string savedRuntime_;
};

TEST_F(Startup, QuickInitBringsTheCoreUpOnce) {
    ASSERT_EQ(PWSQuickInit(), 0);
    EXPECT_EQ(PWSGetRunningState(), PWS_STAGE_STARTING);
    PWSObject *registry = PWSGetGlobalPWX();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(_TGNotInitialized(), 0);
    EXPECT_EQ(lookup_quality("com.zyr.PWS_API"), PWX_MATCH_FULL);
    EXPECT_EQ(lookup_quality("com.zyr.util.IdentifierFactory"), PWX_MATCH_FULL);
    EXPECT_EQ(lookup_quality("com.zyr.util.VotingManager"), PWX_MATCH_FULL);
    // The built-in field-type extension registered the field type manager.
    EXPECT_EQ(lookup_quality("com.zyr.editchecking.FTManager"), PWX_MATCH_FULL);
    EXPECT_EQ(global_text(TG_KEY_PROGRAM_NAME), "UNKNOWN");
    // The user's own folder inside $TMPDIR, which no other user can enter.
    const fs::path temp = root_ / "tmp" / ("pagewise-" + std::to_string(geteuid()));
    EXPECT_EQ(global_text(TG_KEY_TEMP_FOLDER), temp.string());
    EXPECT_EQ(fs::status(temp).permissions(), fs::perms::owner_all);
    // The core's own texts come through the string-resource table: a function's name.
    char *text = nullptr;
    ASSERT_EQ(TGLookUpString(theGlobalSystem, 1977, &text), 0);
    EXPECT_STREQ(text, "PWSQuickInit");
    cp_free(text);
    // The procedure interface hands out the core's functions by number.
    void *proc = nullptr;
    PWSObject *api = nullptr;
    int16_t quality = 0;
    ASSERT_EQ(PWXLookupInterface(registry, "com.zyr.PWS_API", PWS_VERSION_1_0, 0, nullptr, 0, &quality, &api), 0);
    ASSERT_EQ(PWS_PWS_API_PWSCoreGetProcedure(api, 2024, &proc), 0);
    EXPECT_EQ(proc, reinterpret_cast<void *>(&PWSGetRunningState));

    // A second call changes nothing, the stage included.
    ASSERT_EQ(PWSSetRunningState(250), 0);
    EXPECT_EQ(PWSQuickInit(), 0);
    EXPECT_EQ(PWSGetRunningState(), 250);
    EXPECT_EQ(PWSGetGlobalPWX(), registry);
    EXPECT_EQ(global_text(TG_KEY_PROGRAM_NAME), "UNKNOWN");
}

TEST_F(Startup, MissingTemporaryFolderIsNotRegistered) {
    setenv("TMPDIR", (root_ / "no-such-folder").c_str(), 1);
    ASSERT_EQ(PWSQuickInit(), 0);
    EXPECT_EQ(TGIsValidGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER), -1);
    // A plain file is no folder either.
    std::ofstream(root_ / "plain").put('x');
    ASSERT_EQ(tesselShutdown(theGlobalSystem, nullptr), 0);
    setenv("TMPDIR", (root_ / "plain").c_str(), 1);
    ASSERT_EQ(PWSQuickInit(), 0);
    EXPECT_EQ(TGIsValidGlobal(theGlobalSystem, TG_KEY_TEMP_FOLDER), -1);
}

TEST_F(Startup, InitPWSNamesTheProgramAndReachesStage300) {
    ASSERT_EQ(InitPWS("first", 0x1234), 0);
    EXPECT_EQ(PWSGetRunningState(), PWS_STAGE_INITIALISED);
    EXPECT_EQ(global_text(TG_KEY_PROGRAM_NAME), "first");
    EXPECT_EQ(TUGetHInstance(0), 0x1234u);
    // No instance keeps the stored one; the name is still replaced (the old one freed).
    ASSERT_EQ(PWSSetRunningState(PWS_STAGE_STARTING), 0);
    ASSERT_EQ(initTessel("second", 0), 0);
    EXPECT_EQ(TUGetHInstance(0), 0x1234u);
    EXPECT_EQ(global_text(TG_KEY_PROGRAM_NAME), "second");
    EXPECT_EQ(PWSGetRunningState(), PWS_STAGE_INITIALISED);
    int16_t status = -5;
    EXPECT_EQ(tesselInitialize(theGlobalSystem, "third", &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(global_text(TG_KEY_PROGRAM_NAME), "third");
    // A missing name is refused and reported; the name in place stays.
    TEClearError(theGlobalSystem);
    EXPECT_EQ(InitPWS(nullptr, 0), TE_MSG_INVALID_PARAMETERS);
    int32_t type = 0, code = 0;
    uint32_t location = 0, message = 0;
    TERetrieveError(theGlobalSystem, nullptr, &type, &code, &location, &message, nullptr);
    EXPECT_EQ(location, 1958u);
    EXPECT_EQ(message, static_cast<uint32_t>(TE_MSG_INVALID_PARAMETERS));
    EXPECT_EQ(global_text(TG_KEY_PROGRAM_NAME), "third");
    TUSetHInstance(0);
}

TEST_F(Startup, LogEntryStartsTheCoreWhenItIsDown) {
    const fs::path log = root_ / "entries.log";
    ASSERT_EQ(TUSetLogFile(log.c_str()), 0);
    TULogEntry("before", "start", "up");
    TUSetLogFile(nullptr);
    EXPECT_EQ(PWSGetRunningState(), PWS_STAGE_INITIALISED);
    EXPECT_NE(PWSGetGlobalPWX(), nullptr);
    EXPECT_EQ(global_text(TG_KEY_PROGRAM_NAME), "");
    std::ifstream in(log);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_NE(written.str().find("before : start up"), std::string::npos) << written.str();
}

int32_t g_stageAtDelete = 0;
int16_t note_stage(PWSObject *) {
    g_stageAtDelete = PWSGetRunningState();
    return 0;
}

TEST_F(Startup, ShutDownEndsAtStage500AndTheCoreStartsAgain) {
    ASSERT_EQ(InitPWS("again", 0), 0);
    // The registry deletes what is registered while the core is shutting down.
    PWSObject *factory = nullptr;
    int16_t quality = 0;
    ASSERT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), "com.zyr.util.IdentifierFactory", PWS_VERSION_1_0, 0, nullptr,
                                 0, &quality, &factory),
              0);
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(PWSObject_RegisterDeleteListener(factory, note_stage, 0, 0), 0);
    int16_t status = -5;
    ASSERT_EQ(tesselShutdown(theGlobalSystem, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(g_stageAtDelete, PWS_STAGE_SHUTTING_DOWN);
    EXPECT_EQ(PWSGetRunningState(), PWS_STAGE_DOWN);
    EXPECT_EQ(PWSGetGlobalPWX(), nullptr);
    EXPECT_NE(_TGNotInitialized(), 0);
    // A second shut-down (as at process exit) finds nothing to do.
    status = -5;
    EXPECT_EQ(tesselShutdown(theGlobalSystem, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PWSGetRunningState(), PWS_STAGE_DOWN);

    ASSERT_EQ(PWSQuickInit(), 0);
    EXPECT_EQ(PWSGetRunningState(), PWS_STAGE_STARTING);
    EXPECT_EQ(lookup_quality("com.zyr.PWS_API"), PWX_MATCH_FULL);
    EXPECT_EQ(global_text(TG_KEY_PROGRAM_NAME), "UNKNOWN");
}

TEST_F(Startup, ShutDownBeforeStartUpChangesNothing) {
    ASSERT_EQ(PWSSetRunningState(123), 0);
    int16_t status = -5;
    EXPECT_EQ(tesselShutdown(theGlobalSystem, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PWSGetRunningState(), 123);
    EXPECT_NE(_TGNotInitialized(), 0);
}

TEST_F(Startup, FailingStepUndoesWhatStartUpDid) {
    const fs::path modules = root_ / "system" / "pws" / "system" / "41";
    fs::create_directories(modules);
    fs::copy_file(STARTUP_FAILING_MODULE, modules / "failing.pwx");
    EXPECT_EQ(PWSQuickInit(), 7);
    EXPECT_EQ(PWSGetRunningState(), PWS_STAGE_STARTING);
    EXPECT_EQ(PWSGetGlobalPWX(), nullptr);
    EXPECT_NE(_TGNotInitialized(), 0);
    EXPECT_EQ(InitPWS("never", 0), 7);
    EXPECT_NE(_TGNotInitialized(), 0);

    // With the module gone the next call starts from the beginning and succeeds.
    fs::remove(modules / "failing.pwx");
    ASSERT_EQ(PWSQuickInit(), 0);
    EXPECT_EQ(lookup_quality("com.zyr.PWS_API"), PWX_MATCH_FULL);
    EXPECT_EQ(lookup_quality("com.zyr.util.VotingManager"), PWX_MATCH_FULL);
    EXPECT_EQ(global_text(TG_KEY_PROGRAM_NAME), "UNKNOWN");
}

std::string read_all(const fs::path &path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// A program of one's own whose extensions folder is a file: the start fails, and what
// the core says on standard error is the message alone and names the folder whole,
// however long its path.
TEST(StartupHost, AnExtensionsFolderThatIsAFileIsNamedWhole) {
    pwstest::TempDir dir("pws_host_");
    ASSERT_FALSE(dir.path().empty());
    const fs::path system =
        fs::path(dir.path()) / "lib" / "a-library-folder-whose-name-alone-takes-more-than-sixty-columns";
    fs::create_directories(system / "pws");
    const fs::path extensions = system / "pws" / "extensions";
    std::ofstream(extensions.string()) << "not a folder";
    int status = -1;
    const std::string out =
        pwstest::run_program({STARTUP_HOST}, &status, {"PAGEWISE_SYSTEM_DIR=" + system.string()});
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(out.find("InitPWS: -1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Error: " + extensions.string() + ": Not a directory\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Internal function call failed. " + extensions.string()), std::string::npos) << out;
}

TEST(StartupDebugLog, OffUnlessAskedForAndNeverFollowsALink) {
    pwstest::TempDir dir("pws_debuglog_");
    ASSERT_FALSE(dir.path().empty());
    const fs::path root = dir.path();
    setenv("XDG_STATE_HOME", root.c_str(), 1);
    const fs::path folder = root / "pagewise";
    char *self = nullptr;
    ASSERT_EQ(TUGetPathOfSelf(&self), 0);
    const fs::path log = folder / (fs::path(self).filename().string() + ".log");
    cp_free(self);

    unsetenv("PAGEWISE_DEBUG_LOG");
    DebugStringf("quiet %d", 1);
    EXPECT_FALSE(fs::exists(log));

    setenv("PAGEWISE_DEBUG_LOG", "1", 1);
    fs::create_directories(folder);
    const fs::path target = root / "target";
    std::ofstream(target) << "kept\n";
    fs::create_symlink(target, log);
    DebugStringf("through a link %d", 2);
    EXPECT_EQ(read_all(target), "kept\n");

    // Nor wait on a FIFO planted there.
    fs::remove(log);
    ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DebugStringf("into a fifo %d", 3);
        _exit(0);
    }
    int waited = 0, status = 0;
    while (waitpid(child, &status, WNOHANG) == 0 && waited < 1000) {
        usleep(10000);
        ++waited;
    }
    if (waited == 1000) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ADD_FAILURE() << "the debug log waited for a reader of the FIFO";
    }

    fs::remove(log);
    DebugStringf("value %d of %s", 42, "forty-two");
    ActualDebugStringf("second %s", "line");
    const std::string text = read_all(log);
    EXPECT_NE(text.find(" value 42 of forty-two\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" second line\n"), std::string::npos) << text;
    struct stat info;
    ASSERT_EQ(stat(log.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    unsetenv("PAGEWISE_DEBUG_LOG");
    unsetenv("XDG_STATE_HOME");
}

}  // namespace
