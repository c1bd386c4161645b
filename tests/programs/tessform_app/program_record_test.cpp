// The program's one record of process-wide state: a fresh one is the program before
// start-up, the running program installs itself there and leaves it as it found it,
// and the request keys run through every 32-bit value but 0; and the start-up's look
// for a bus the toolkit's accessibility bridge could reach.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tessform/app/ta_display.h"
#include "tessform/app/ta_registry.h"
#include "ta_fixture.h"

using namespace tessform;
using tatest::AppTest;

namespace {

// The tests only compare the addresses of these three stubs, so their bodies do nothing.
TTesselViewer *record_test_factory(const ViewerOpenArgs &) { return nullptr; }
int16_t record_test_package(PWSObject *, PWSObject *) { return 0; }
void record_test_frame_set_up(wxWindow *, bool) {}

TEST(TessformProgramRecord, AFreshRecordIsTheProgramBeforeStartUpAndTheOldOneComesBack) {
    // The factory is process-wide and outlasts this test, so the one registered before is kept
    // here and put back in the last line.
    const ViewerFactory before = GetFormViewerFactory();
    RegisterFormViewerFactory(&record_test_factory);
    {
        // The fresh record stands in from here to the closing brace. The block is needed so that
        // its destructor has run before the checks below look at the old record.
        TFreshProgramRecord fresh;
        EXPECT_EQ(GetFormViewerFactory(), nullptr);
        EXPECT_EQ(GetViewerPackageInit(), nullptr);
        EXPECT_EQ(GetMainFrameSetUp(), nullptr);
        EXPECT_EQ(ViewerProgram(), nullptr);
        EXPECT_EQ(TheApp(), nullptr);
        EXPECT_EQ(ActionList(), nullptr);
        EXPECT_EQ(AppConfig(), nullptr);
        EXPECT_FALSE(HeadlessPrintMode());
        // The key counter is part of the record as well: it starts at 1 here, however many keys
        // were drawn outside.
        EXPECT_EQ(NewRequestKey(), 1);
        RegisterViewerPackageInit(&record_test_package);
        EXPECT_EQ(GetViewerPackageInit(), &record_test_package);
        RegisterMainFrameSetUp(&record_test_frame_set_up);
        EXPECT_EQ(GetMainFrameSetUp(), &record_test_frame_set_up);
    }
    EXPECT_EQ(GetFormViewerFactory(), &record_test_factory);
    // What these two held before the block was not noted, so the test can only check that the
    // registrations made inside did not leak out.
    EXPECT_NE(GetViewerPackageInit(), &record_test_package);
    EXPECT_NE(GetMainFrameSetUp(), &record_test_frame_set_up);
    RegisterFormViewerFactory(before);
}

TEST(TessformProgramRecord, RequestKeysTable) {
    struct Case {
        int32_t first;
        std::vector<int32_t> keys;
    } cases[] = {
        {1, {1, 2, 3}},
        {0, {1, 2}},  // 0 is never a key
        {-2, {-2, -1, 1}},
        {INT32_MAX, {INT32_MAX, INT32_MIN, INT32_MIN + 1}},
    };
    // One fresh record serves all rows. It also keeps the counter, which the last row leaves past
    // INT32_MIN + 1, away from other tests.
    TFreshProgramRecord fresh;
    for (const Case &c : cases) {
        // From -2 the keys are -2 and -1, then 0 is skipped and 1 follows. From INT32_MAX the next
        // key wraps round to INT32_MIN instead of stopping or starting again at 1.
        SetNextRequestKey(c.first);
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.keys.size(); ++i) got.push_back(NewRequestKey());
        EXPECT_EQ(got, c.keys) << "from " << c.first;
    }
}

// The accessibility bridge is kept off only where it has no bus to reach: the
// variables that name a bus, or the user's session bus socket, each count.
TEST(TessformStartUp, AccessibilityBusReachableFromTheVariablesOrTheSessionSocket) {
    // mkdtemp writes the real name over the X characters, so this must be a writable array and not
    // a pointer to a literal.
    char folder[] = "/tmp/pws-bus-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string socketFolder = std::string(folder) + "/withsocket", fileFolder = std::string(folder) + "/withfile";
    ASSERT_EQ(mkdir(socketFolder.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(fileFolder.c_str(), 0700), 0);
    // Binding is enough to create the socket file. Nobody calls listen on it, so the row that
    // expects true cannot depend on a connection being accepted.
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = socketFolder + "/bus";
    // sun_path is a small fixed array; snprintf cuts a longer path and always ends it with a zero
    // byte.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // An empty ordinary file with the same name as the socket: the name alone must not count as a
    // bus.
    std::FILE *file = std::fopen((fileFolder + "/bus").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    const char *names[] = {"AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};
    // The flag tells a variable that was unset from one that was set but empty, so that each can
    // be put back exactly. The value is copied because a later setenv may invalidate the pointer
    // from getenv.
    std::vector<std::pair<bool, std::string>> saved;
    for (const char *n : names) {
        const char *v = std::getenv(n);
        saved.emplace_back(v != nullptr, v ? v : "");
    }
    struct Case {
        const char *what;
        const char *atSpi, *session;
        std::string runtime;
        bool reachable;
    } cases[] = {
        {"nothing", nullptr, nullptr, "", false},
        {"an accessibility bus", "unix:path=/x/at", nullptr, "", true},
        {"a session bus", nullptr, "unix:path=/x/bus", "", true},
        {"empty variables", "", "", "", false},
        {"the session socket", nullptr, nullptr, socketFolder, true},
        {"a file named bus", nullptr, nullptr, fileFolder, false},
        {"a runtime folder without it", nullptr, nullptr, folder, false},
        {"a relative runtime folder", nullptr, nullptr, "withsocket", false},
    };
    for (const Case &c : cases) {
        // A null value removes the variable, while "" sets it to an empty text; the first two
        // variables are tried both ways. For the runtime folder an empty string in the table means
        // unset.
        auto set = [](const char *name, const char *value) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        };
        set("AT_SPI_BUS_ADDRESS", c.atSpi);
        set("DBUS_SESSION_BUS_ADDRESS", c.session);
        set("XDG_RUNTIME_DIR", c.runtime.empty() ? nullptr : c.runtime.c_str());
        // EXPECT and not ASSERT: a failing row must not leave the test before the environment is
        // restored below.
        EXPECT_EQ(AccessibilityBusReachable(), c.reachable) << c.what;
    }
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i].first) setenv(names[i], saved[i].second.c_str(), 1);
        else unsetenv(names[i]);
    }
    close(listener);
    // Closing a socket does not remove its file, and rmdir takes only empty folders, so the files
    // go first, then the two subfolders, then their parent.
    unlink(socketPath.c_str());
    unlink((fileFolder + "/bus").c_str());
    rmdir(socketFolder.c_str());
    rmdir(fileFolder.c_str());
    rmdir(folder);
}

TEST_F(AppTest, TheRunningProgramInstallsItselfInTheRecordAndLeavesItAsItFoundIt) {
    // This must come before start(), so that the program installs itself in the fresh record and
    // not in the one other tests share.
    TFreshProgramRecord fresh;
    TTesselFormApp &app = start();
    EXPECT_EQ(TheApp(), &app);
    EXPECT_EQ(ViewerProgram(), &app);
    EXPECT_EQ(ActionList(), &app.Actions());
    EXPECT_EQ(AppConfig(), &app.Config());
    // The program is destroyed while the fresh record is still in place, so the nulls read below
    // are what its destructor left behind.
    app_.reset();
    container_.reset();
    EXPECT_EQ(TheApp(), nullptr);
    EXPECT_EQ(ViewerProgram(), nullptr);
    EXPECT_EQ(ActionList(), nullptr);
    EXPECT_EQ(AppConfig(), nullptr);
}

}  // namespace
