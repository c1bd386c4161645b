// Handlers: filters, kinds, configuration lines, removal, field access, the
// history's bounds and the default display.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "te_fixture.h"
#include "tess_err_text.h"

namespace {

using HandlersTest = ErrorSystemTest;

// Registers error handlers, makes reports, and checks who received them and what was kept. In the
// HandlerCalls tests a report that passes a handler's filters reaches remember, which appends to
// the record behind g_seen, and ids_called then drains that record. The other tests look at the
// recorded message boxes, at log files named by configuration lines, or at the error history. A
// report that no handler takes goes to the default display, so the box count also tells whether a
// handler ran. The fixture restarts the error system around each test, so handlers do not carry
// over.
Seen *g_seen = nullptr;

// Locked because a report runs its handlers on the reporting thread, which may not be the test's
// own. The text goes straight into a std::string, so it must not be null.
void remember(TEHandle, int32_t id, const char *text) {
    std::lock_guard<std::mutex> lock(g_seen->lock);
    g_seen->calls.emplace_back(id, text);
}

// Points g_seen at this test's record for as long as the error system can call remember. It is
// cleared after the base TearDown, because the shutdown and restart there come first and a handler
// called during them would still need the record.
class HandlerCalls : public HandlersTest {
protected:
    void SetUp() override {
        HandlersTest::SetUp();
        g_seen = &seen_;
    }
    void TearDown() override {
        HandlersTest::TearDown();
        g_seen = nullptr;
    }
    // Returns the ids in the order the handlers ran and empties the record, so the next check sees
    // only later reports. It takes no lock: call it when no other thread can be reporting.
    std::vector<int32_t> ids_called() {
        std::vector<int32_t> ids;
        for (auto &c : seen_.calls) ids.push_back(c.first);
        seen_.calls.clear();
        return ids;
    }
    Seen seen_;
};

// A file that cannot be opened reads as an empty string, so a missing log fails the comparison in
// the test instead of stopping it here.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A zero code, location or message leaves that field unfiltered, so add(0, 5) filters on code 5
// alone. The returned id is what remember receives when the handler runs.
int32_t add(int32_t type, int32_t code = 0, uint32_t location = 0, uint32_t message = 0) {
    int32_t id = 0;
    EXPECT_EQ(0, TERegisterErrorHandler(0, TE_HANDLER_FUNCTION, nullptr, remember, type, code, location, message, &id));
    return id;
}

TEST_F(HandlerCalls, TypeFiltersAreExactValues) {
    int32_t any = add(TE_FILTER_ANY);
    int32_t allButDebug = add(TE_FILTER_ALL_BUT_DEBUG);
    int32_t debugOnly = add(TE_DEBUG);
    int32_t twelve = add(12);
    int32_t errorOnly = add(TE_ERROR);
    // One, not two: the handler for any type also receives DEBUG reports, but only the one
    // registered with TE_DEBUG itself is counted.
    EXPECT_EQ(1, TEDebugFlag);
    // Each list is in registration order, which is also the order the handlers run in. Type 12
    // shows that a number without a name is matched like the named ones.
    struct Case {
        int32_t type;
        std::vector<int32_t> ran;
    } cases[] = {
        {TE_ERROR, {any, allButDebug, errorOnly}},
        {TE_DEBUG, {any, debugOnly}},
        {TE_STATUS, {any, allButDebug}},
        {12, {any, allButDebug, twelve}},
    };
    for (const Case &c : cases) {
        TERegisterStrError(0, 1, c.type, 0, 1017, 108, nullptr);
        EXPECT_EQ(c.ran, ids_called()) << "type " << c.type;
    }
    EXPECT_EQ(0u, shown_.count());  // handlers took every report
}

TEST_F(HandlerCalls, CodeLocationMessageThreadAndWildcardFilters) {
    int32_t code = add(0, 5);
    int32_t location = add(0, 0, 1030);
    int32_t message = add(0, 0, 0, 107);
    int32_t wild = 0;
    // The doubled backslash reaches the matcher as \?, a literal question mark rather than a
    // wildcard. The text "?x" therefore matches and plain "x" does not, as the last two reports of
    // this group show.
    ASSERT_EQ(0, TERegisterErrorHandlerBySystem(0, TE_HANDLER_FUNCTION, nullptr, remember, 0, 0, 0, 0,
                                                "*Invalid Parameters. \\?x*", &wild));
    TERegisterStrError(0, 1, TE_ERROR, 5, 1017, 108, nullptr);
    EXPECT_EQ((std::vector<int32_t>{code}), ids_called());
    TERegisterStrError(0, 1, TE_ERROR, 0, 1030, 108, nullptr);
    EXPECT_EQ((std::vector<int32_t>{location}), ids_called());
    // Two handlers match this report independently, one by the message number and one by the
    // finished text, so both run.
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 107, "?x");
    EXPECT_EQ((std::vector<int32_t>{message, wild}), ids_called());
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 107, "x");
    EXPECT_EQ((std::vector<int32_t>{message}), ids_called());

    // Thread rules: only the named thread, or no thread at all. The worker learns its
    // own id before the handlers are set, so "another thread" is one that is neither
    // this one nor the worker (thread ids come in sequence: this one + 1 is often the
    // worker's own). No ASSERT until the worker is joined.
    EXPECT_EQ(0, TEDeRegisterAllErrorHandlers(0));
    // Two signals fix the order: workerId gives the main thread the worker's id, and go holds the
    // worker's report back until the thread rules are set and the main thread's own report has
    // been checked.
    std::promise<uint32_t> workerId;
    std::promise<void> go;
    std::thread worker([&workerId, started = go.get_future()]() mutable {
        workerId.set_value(this_thread());
        started.wait();
        TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);
    });
    const uint32_t me = this_thread(), them = workerId.get_future().get();
    // With this thread at 7 and the worker at 8, the search starts at 8, skips it and settles on
    // 9.
    uint32_t elsewhere = me + 1;
    while (elsewhere == me || elsewhere == them) ++elsewhere;
    int32_t mine = add(0), other = add(0), none = add(0);
    EXPECT_EQ(0, TESetHandlerThreadInfo(0, mine, 0, me));
    EXPECT_EQ(0, TESetHandlerThreadInfo(0, other, 0, elsewhere));
    // Mode 3 blocks the handler on every thread, even though the id given with it is this
    // thread's.
    EXPECT_EQ(0, TESetHandlerThreadInfo(0, none, 3, me));
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);
    EXPECT_EQ((std::vector<int32_t>{mine}), ids_called());
    go.set_value();
    // Joining first makes sure the worker's report is finished and nothing else touches the record
    // while it is read.
    worker.join();
    EXPECT_EQ((std::vector<int32_t>{}), ids_called());
    EXPECT_EQ(1u, shown_.count());  // nothing ran for the other thread: the default display did
}

TEST_F(HandlerCalls, DisabledHandlersAndRemovalKeepOrder) {
    int32_t a = add(0), b = add(0), c = add(0);
    EXPECT_EQ(0, TEDisableHandler(0, b));
    // The answer is a status, not a truth value: 0 means enabled and -1 means disabled.
    EXPECT_EQ(-1, TEIsHandlerEnabled(0, b));
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);
    EXPECT_EQ((std::vector<int32_t>{a, c}), ids_called());
    EXPECT_EQ(0, TEEnableHandler(0, b));
    EXPECT_EQ(0, TEIsHandlerEnabled(0, b));
    EXPECT_EQ(0, TEDeRegisterErrorHandler(0, a));
    EXPECT_EQ(-1, TEDeRegisterErrorHandler(0, a));
    // Id 0 is refused as a bad parameter with 107, the number of the "Invalid Parameters."
    // message, while an id that is merely gone gives -1.
    EXPECT_EQ(107, TEDeRegisterErrorHandler(0, 0));
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);
    EXPECT_EQ((std::vector<int32_t>{b, c}), ids_called());
    int32_t *ids = nullptr, count = 0;
    ASSERT_EQ(0, TEGetErrorHandlerList(0, &ids, &count));
    ASSERT_EQ(2, count);
    // The list keeps registration order after a removal, and disabling and enabling b did not move
    // it. The caller frees the array.
    EXPECT_EQ(b, ids[0]);
    EXPECT_EQ(c, ids[1]);
    cp_free(ids);
    // Ids are never given out twice.
    EXPECT_GT(add(0), c);
}

TEST_F(HandlersTest, EmptyHandlerList) {
    // A non-null start value, never dereferenced, proves that an empty list sets the pointer to
    // null instead of leaving it alone.
    int32_t *ids = reinterpret_cast<int32_t *>(8);
    int32_t count = -1;
    EXPECT_EQ(0, TEGetErrorHandlerList(0, &ids, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, ids);
    // The count is a required output, unlike the id array, which may be left out. System 4 has not
    // been started by the fixture, so asking for its list fails.
    EXPECT_EQ(-1, TEGetErrorHandlerListBySystem(0, &ids, nullptr));
    EXPECT_EQ(-1, TEGetErrorHandlerListBySystem(4, &ids, &count));
}

TEST_F(HandlersTest, NoReportSilencesOnlyWhatItMatches) {
    // A NOREPORT handler does nothing, yet counts as having taken the report, and that keeps the
    // default display quiet. The WARNING below does not pass its type filter and so is shown.
    ASSERT_EQ(0, TERegisterErrorHandler(0, TE_HANDLER_NOREPORT, nullptr, nullptr, TE_ERROR, 0, 0, 0, nullptr));
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);
    EXPECT_EQ(0u, shown_.count());
    TERegisterStrError(0, 1, TE_WARNING, 0, 1017, 108, nullptr);
    EXPECT_EQ(1u, shown_.count());
}

TEST_F(HandlersTest, DefaultDisplayWrapsAtSixtyColumns) {
    TEDefaultPrintFunc(0, 0,
                       "The quick brown fox jumps over the lazy dog and keeps running far away from here, past the "
                       "river and the hills.\nSecond");
    ASSERT_EQ(1u, shown_.count());
    // The first line stops at 53 characters, since a space and "running" would make 61. The line
    // feed already in the text becomes CR LF in the output.
    EXPECT_EQ("The quick brown fox jumps over the lazy dog and keeps\r\n"
              "running far away from here, past the river and the hills.\r\nSecond",
              shown_.texts[0]);
    EXPECT_EQ("Error", shown_.captions[0]);
    // Without a space to break at, the text is cut hard at the limit: 130 characters give lines of
    // 60, 60 and 10.
    TEDefaultPrintFunc(0, 0, std::string(130, 'x').c_str());
    EXPECT_EQ(std::string(60, 'x') + "\r\n" + std::string(60, 'x') + "\r\n" + std::string(10, 'x'),
              shown_.texts[1]);
}

TEST_F(HandlersTest, ReportWithoutHandlerIsShownWrapped) {
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, std::string(150, 'z').c_str());
    ASSERT_EQ(1u, shown_.count());
    const std::string &text = shown_.texts[0];
    // The message alone: the record's time and program name are not the reader's.
    EXPECT_EQ(0u, text.find("Out of memory.")) << text;
    size_t longest = 0, start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
        longest = std::max(longest, at - start);
    // The last line has no CR LF after it, so the loop does not measure it.
    longest = std::max(longest, text.size() - start);
    EXPECT_LE(longest, 60u);
    EXPECT_NE(std::string::npos, text.find(std::string(60, 'z') + "\r\n"));
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
}

// What a reader is shown holds the message and its text, never where in the sources
// the report was made; a record that is all place (a failure passed up) shows nothing.
// The history keeps the places.
TEST_F(HandlersTest, TheDefaultDisplayShowsNoSourcePlaces) {
    // The rows cover a message with text, a message with a code, a text without a message, and two
    // TE_ERRORINFO records that open no box. The second of those has a text of its own, which is
    // not shown either.
    struct Case {
        int32_t type, code;
        uint32_t message;
        const char *text;
        const char *shown;  // nullptr: no box
    } cases[] = {
        {TE_ERROR, 0, 108, "x", "Out of memory. x"},
        {TE_ERROR, 2, 108, nullptr, "Out of memory."},
        {TE_STATUS, 0, TE_MSG_NO_MESSAGE, "a note", "a note"},
        {TE_ERRORINFO, 5, 118, nullptr, nullptr},
        {TE_ERRORINFO, 0, 118, "ignored", nullptr},
    };
    for (const Case &c : cases) {
        // Boxes pile up over the rows, so each row compares with the count taken just before its
        // report.
        const size_t before = shown_.count();
        TERegisterErrorEx(0, "core/x/place.cpp", "Dec 14 2026", 7, c.type, c.code, 1017, c.message,
                          c.text ? "%s" : nullptr, c.text);
        EXPECT_NE(std::string::npos, stack().find("\tat TEGetLibVersion(core/x/place.cpp:7 Dec 14 2026)"));
        if (!c.shown) {
            EXPECT_EQ(before, shown_.count()) << (shown_.count() ? shown_.texts.back() : std::string());
            continue;
        }
        ASSERT_EQ(before + 1, shown_.count()) << c.shown;
        const std::string &text = shown_.texts.back();
        EXPECT_EQ(c.shown, text);
        // The arrow is what precedes a code in the history, so the row with code 2 checks that the
        // code is left out along with the place.
        for (const char *place : {"\tat ", "place.cpp", "TEGetLibVersion", "Dec 14 2026", "->"})
            EXPECT_EQ(std::string::npos, text.find(place)) << place << " in " << text;
    }
}

// Texts made for a reader from a history or lines: each place goes with its line end.
TEST(DropSourcePlaces, CutsEveryPlaceAndKeepsTheMessages) {
    // Blanks before a place go with it: "Bad. " becomes "Bad.", but the line feed that ended the
    // message stays. A tab and "at" alone do not make a place, as the sentence about home shows.
    const struct {
        const char *given, *kept;
    } cases[] = {
        {"Out of memory. x\n\tat F(a.cpp:1 d) -> 2\r\n\tat G(b.cpp:2 d)\r\nBad. \n\tat H(c.cpp:3 d)\r\n",
         "Out of memory. x\nBad.\n"},
        {"Wed Dec 16 11:00:00 2026 0 p : \tat F(a.cpp:1 d) -> 5", "Wed Dec 16 11:00:00 2026 0 p :"},
        {"Wed Dec 16 11:00:00 2026 0 p : Bad. t\n\tat F(a.cpp:1 d)", "Wed Dec 16 11:00:00 2026 0 p : Bad. t\n"},
        {"A text that says\tat home is kept", "A text that says\tat home is kept"},
        {"", ""},
    };
    for (const auto &c : cases) {
        // The function takes a writable buffer, so it gets a copy instead of the literal. For the
        // empty row the address is that of the terminator.
        std::string text = c.given;
        EXPECT_EQ(c.kept, std::string(TEDropSourcePlaces(&text[0]))) << c.given;
    }
    EXPECT_EQ(nullptr, TEDropSourcePlaces(nullptr));
}

TEST_F(HandlersTest, NewHandlerShowsEverythingButDebug) {
    int32_t id = 0;
    ASSERT_EQ(0, TENewHandler(0, &id));
    TEErrorHandlerFunc fn = nullptr;
    ASSERT_EQ(0, TEGetHandlerFunction(0, id, &fn));
    EXPECT_EQ(&TEDefaultPrintFunc, fn);
    // No box appears at all: the new handler does not take DEBUG, and the default display does not
    // step in for a DEBUG report either.
    TERegisterStrError(0, 1, TE_DEBUG, 0, 1017, 108, nullptr);
    EXPECT_EQ(0u, shown_.count());
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);
    ASSERT_EQ(1u, shown_.count());
    EXPECT_NE(std::string::npos, shown_.texts[0].find("Out of memory."));
}

TEST_F(HandlersTest, ConfigLineMakesOneLogHandlerPerType) {
    std::string log = dir_ + "/errors.log";
    std::string line = "ERROR,WARNING\tLOGFILE\t" + log;
    int32_t id = 0;
    ASSERT_EQ(0, TERegisterErrorHandlerByConfig(0, line.c_str(), &id));
    int32_t *ids = nullptr, count = 0;
    ASSERT_EQ(0, TEGetErrorHandlerList(0, &ids, &count));
    ASSERT_EQ(2, count);
    // One line made two handlers, in the order of its type list, and the id handed back is that of
    // the last one.
    EXPECT_EQ(ids[1], id);
    int32_t type = 0, kind = 0;
    char *data = nullptr;
    ASSERT_EQ(0, TEGetHandlerErrorType(0, ids[0], &type));
    EXPECT_EQ(TE_ERROR, type);
    ASSERT_EQ(0, TEGetHandlerErrorType(0, ids[1], &type));
    EXPECT_EQ(TE_WARNING, type);
    ASSERT_EQ(0, TEGetHandlerType(0, ids[1], &kind));
    EXPECT_EQ(TE_HANDLER_LOGFILE, kind);
    ASSERT_EQ(0, TEGetHandlerData(0, ids[1], &data));
    EXPECT_EQ(log, data);
    cp_free(ids);

    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, "first");
    TERegisterStrError(0, 1, TE_STATUS, 0, 1017, 108, "not logged");
    TERegisterStrError(0, 1, TE_WARNING, 0, 1017, 107, "second");
    std::string written = read_file(log);
    // A record holds one carriage return, at its very end; the break before the place line is a
    // bare line feed. Two returns therefore mean two records.
    EXPECT_EQ(2, std::count(written.begin(), written.end(), '\r'));
    // The place reads "(:1 )" because these reports give a line number but neither file nor date.
    // UNKNOWN is the program name the fixture registered.
    EXPECT_NE(std::string::npos, written.find(" 0 UNKNOWN : Out of memory. first\n\tat TEGetLibVersion(:1 )\r\n"));
    EXPECT_NE(std::string::npos, written.find("Invalid Parameters. second"));
    EXPECT_EQ(std::string::npos, written.find("not logged"));
    struct stat st;
    ASSERT_EQ(0, stat(log.c_str(), &st));
    // The log is readable and writable by its owner alone, since it holds report texts.
    EXPECT_EQ(0600u, st.st_mode & 0777u);
    EXPECT_EQ(1u, shown_.count());  // only the STATUS report reached the default display
}

// A FIFO planted at the log's path must not hold the report up (it runs under the
// error lock, so every later report would wait too), and a file another user made
// there must not receive the texts.
TEST_F(HandlersTest, LogFileRefusesAFifoAndAFileOfAnotherUser) {
    const std::string fifo = dir_ + "/fifo.log";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::string line = "ALL\tTELOGFILE\t" + fifo;
    ASSERT_EQ(0, TERegisterErrorHandlerByConfig(0, line.c_str(), nullptr));
    // The report runs on its own thread because opening a FIFO for writing normally blocks until a
    // reader comes. The test thread stays free to notice that after ten seconds.
    auto reported = std::async(std::launch::async, [] {
        TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, "to the fifo");
    });
    if (reported.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Free the blocked writer before failing, so the test can end.
        int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        // The read end stays open until the report has finished, because writing to a pipe that
        // has no reader raises SIGPIPE.
        reported.wait();
        if (reader >= 0) close(reader);
        FAIL() << "a report waited for a reader of the FIFO";
    }

    // The FIFO half has already been checked here; only the ownership half depends on being root.
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const std::string theirs = dir_ + "/theirs.log";
    { std::ofstream(theirs) << "theirs\n"; }
    ASSERT_EQ(0, chown(theirs.c_str(), 65534, 65534));
    // With the file writable for everyone, permission bits cannot be what keeps the text out, so
    // the check rests on the owner.
    ASSERT_EQ(0, chmod(theirs.c_str(), 0666));
    line = "ALL\tTELOGFILE\t" + theirs;
    ASSERT_EQ(0, TERegisterErrorHandlerByConfig(0, line.c_str(), nullptr));
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, "secret text");
    EXPECT_EQ("theirs\n", read_file(theirs));
}

TEST_F(HandlersTest, LogFileIsNotWrittenThroughALink) {
    std::string target = dir_ + "/target";
    std::string link = dir_ + "/link.log";
    { std::ofstream(target) << "keep"; }
    // The link's target exists and is writable, so an open that followed the link would succeed
    // and change "keep".
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));
    std::string line = "ALL\tTELOGFILE\t" + link;
    ASSERT_EQ(0, TERegisterErrorHandlerByConfig(0, line.c_str(), nullptr));
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);
    EXPECT_EQ("keep", read_file(target));
    // The handler ran (and found no file to write), so the default display stayed quiet.
    EXPECT_EQ(0u, shown_.count());
}

TEST_F(HandlersTest, BareLogFileNameGoesToTheStateFolder) {
    const char *old = getenv("XDG_STATE_HOME");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    setenv("XDG_STATE_HOME", dir_.c_str(), 1);
    ASSERT_EQ(0, TERegisterErrorHandlerByConfig(0, "ERROR\tLOGFILE\tbare.log", nullptr));
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, "to the state folder");
    // An unset variable is removed again rather than set to an empty string, so later tests find
    // the environment as it was.
    if (old)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    // The test creates no pagewise folder itself, so finding the text there also shows that the
    // folder was made along the way.
    EXPECT_NE(std::string::npos, read_file(dir_ + "/pagewise/bare.log").find("to the state folder"));
}

TEST_F(HandlersTest, ConfigLineRules) {
    int32_t type = 0, code = 0;
    uint32_t message = 0, location = 0;
    char *text = nullptr;
    // A line needs at least a type and a kind. One field alone gives code 1; a fifth field or an
    // unknown kind gives 5. An unknown type is no error but makes no handler. Case does not
    // matter, a TE prefix is accepted, and the last row leaves the data field empty to reach the
    // wildcard in the fourth.
    struct Case {
        const char *line;
        int16_t result;
        int32_t code;  // of the 1004 report, when there is one
        int handlers;
    } cases[] = {
        {"ERROR", -1, 1, 0},
        {"ERROR\tNOREPORT\ta\tb\tc", -1, 5, 0},
        {"ERROR\tPRINTER", -1, 5, 0},
        {"BOGUS\tNOREPORT", 0, 0, 0},
        {"error,Warning\tnoReport", 0, 0, 2},
        {"TEERROR\tTENOREPORT\t\t*x*", 0, 0, 1},
    };
    for (const Case &c : cases) {
        // Both the last error and the handlers of the previous row must go, or the counts and the
        // no-error check would see them.
        TEClearError(0);
        ASSERT_EQ(0, TEDeRegisterAllErrorHandlers(0));
        EXPECT_EQ(c.result, TERegisterErrorHandlerByConfig(0, c.line, nullptr)) << c.line;
        int32_t count = -1;
        ASSERT_EQ(0, TEGetErrorHandlerList(0, nullptr, &count));
        EXPECT_EQ(c.handlers, count) << c.line;
        if (c.result != 0) {
            type = 0;
            // A refused line is itself reported, with the whole line as its text. The text comes
            // back as a copy that the caller frees.
            TERetrieveError(0, nullptr, &type, &code, &location, &message, &text);
            EXPECT_EQ(TE_ERROR, type);
            EXPECT_EQ(1010u, location);
            EXPECT_EQ(1004u, message);
            EXPECT_EQ(c.code, code) << c.line;
            EXPECT_STREQ(c.line, text);
            cp_free(text);
        } else {
            EXPECT_EQ(-1, TEIsError()) << c.line;
        }
    }
    char *wildcard = nullptr;
    int32_t *ids = nullptr, count = 0;
    // This is the handler of the table's last row, which is still registered.
    ASSERT_EQ(0, TEGetErrorHandlerList(0, &ids, &count));
    ASSERT_EQ(0, TEGetHandlerWildcardString(0, ids[0], &wildcard));
    EXPECT_STREQ("*x*", wildcard);
    cp_free(ids);
    // A null line is a bad parameter, so message 107 is reported instead of 1004, from the same
    // location.
    EXPECT_EQ(-1, TERegisterErrorHandlerByConfig(0, nullptr, nullptr));
    TERetrieveError(0, nullptr, nullptr, &code, &location, &message, nullptr);
    EXPECT_EQ(1010u, location);
    EXPECT_EQ(107u, message);
}

TEST_F(HandlersTest, FieldAccess) {
    int32_t id = 0, system = -1;
    ASSERT_EQ(0, TERegisterErrorHandler(0, TE_HANDLER_NOREPORT, "data", nullptr, TE_DEBUG, 3, 4, 5, &id));
    EXPECT_EQ(1, TEDebugFlag);
    // Every field is set to something other than its registered value, so the reads below cannot
    // pass on what registration stored.
    ASSERT_EQ(0, TESetHandlerErrorCode(0, id, 9));
    ASSERT_EQ(0, TESetHandlerErrorLocation(0, id, 10));
    ASSERT_EQ(0, TESetHandlerErrorMessage(0, id, 11));
    ASSERT_EQ(0, TESetHandlerType(0, id, TE_HANDLER_SYSLOG));
    ASSERT_EQ(0, TESetHandlerData(0, id, cp_strdup("other")));
    ASSERT_EQ(0, TESetHandlerWildcardString(0, id, cp_strdup("a*")));
    int32_t code = 0, kind = 0;
    uint32_t location = 0, message = 0;
    char *data = nullptr;
    int16_t mode = 0;
    uint32_t thread = 9;
    EXPECT_EQ(0, TEGetHandlerErrorCode(0, id, &code));
    EXPECT_EQ(0, TEGetHandlerErrorLocation(0, id, &location));
    EXPECT_EQ(0, TEGetHandlerErrorMessage(0, id, &message));
    EXPECT_EQ(0, TEGetHandlerType(0, id, &kind));
    EXPECT_EQ(0, TEGetHandlerData(0, id, &data));
    EXPECT_EQ(0, TEGetHandlerThreadInfo(0, id, &mode, &thread));
    EXPECT_EQ(0, TEGetHandlerSystemID(id, &system));
    EXPECT_EQ(9, code);
    EXPECT_EQ(10u, location);
    EXPECT_EQ(11u, message);
    EXPECT_EQ(TE_HANDLER_SYSLOG, kind);
    EXPECT_STREQ("other", data);
    // A handler that was given no thread rule has mode -1 and thread 0. The variables start at 0
    // and 9, so both values must have been written by the call.
    EXPECT_EQ(-1, mode);
    EXPECT_EQ(0u, thread);
    EXPECT_EQ(0, system);

    // Changing the type filter later leaves the DEBUG count; removal lowers it.
    ASSERT_EQ(0, TESetHandlerErrorType(0, id, TE_ERROR));
    EXPECT_EQ(1, TEDebugFlag);
    // Setting the type does not touch the count in either direction. If this call raised it, the
    // count would be 2 and the removal would leave 1, not 0. Removal looks at the type held at
    // that moment, which is why it is set back first.
    ASSERT_EQ(0, TESetHandlerErrorType(0, id, TE_DEBUG));
    ASSERT_EQ(0, TEDeRegisterErrorHandler(0, id));
    EXPECT_EQ(0, TEDebugFlag);

    // Unknown handlers and missing outputs are reported against the access functions.
    EXPECT_EQ(-1, TEGetHandlerErrorCode(0, id, &code));
    int32_t type = 0;
    uint32_t where = 0, what = 0;
    TERetrieveError(0, nullptr, &type, nullptr, &where, &what, nullptr);
    EXPECT_EQ(1023u, where);
    EXPECT_EQ(107u, what);
    EXPECT_EQ(-1, TESetHandlerErrorCode(0, 0, 1));
    TERetrieveError(0, nullptr, nullptr, nullptr, &where, &what, nullptr);
    EXPECT_EQ(1022u, where);
    EXPECT_EQ(-1, TEDisableHandler(0, id));
    TERetrieveError(0, nullptr, nullptr, nullptr, &where, &what, nullptr);
    EXPECT_EQ(1018u, where);
    EXPECT_EQ(-1, TEGetHandlerSystemID(id, &system));
    TERetrieveError(0, nullptr, nullptr, nullptr, &where, &what, nullptr);
    EXPECT_EQ(1037u, where);
}

// A history line of exactly n characters (at least the fixed part): message 1001
// (none), the text, and the "\n\tat Location=...(:0 )" tail measured from a first report.
size_t g_tail = 0;

void report_history_line(size_t n) {
    if (g_tail == 0) {
        TEClearError(0);
        TERegisterStrError(0, 0, TE_ERROR, 0, 9999, 1001, "x");
        char *h = TEGetErrorStack(0);
        // Taken off are the CR LF that ends the record and the one-character text "x", which
        // leaves the fixed part. It is measured once and kept, so later calls must report with the
        // same line, code and location.
        g_tail = std::string(h).size() - 2 - 1;
        cp_free(h);
        TEClearError(0);
    }
    // Without this the unsigned subtraction below would wrap round to a huge length.
    ASSERT_GT(n, g_tail);
    TERegisterStrError(0, 0, TE_ERROR, 0, 9999, 1001, std::string(n - g_tail, 'y').c_str());
}

TEST_F(HandlersTest, HistoryBounds) {
    // Takes every report, so that none of these very long texts goes to the default display.
    ASSERT_EQ(0, TERegisterErrorHandler(0, TE_HANDLER_NOREPORT, nullptr, nullptr, 0, 0, 0, 0, nullptr));
    // One character too many: a line this long is left out of the history altogether instead of
    // being cut. The next one, a character shorter, is stored with its CR LF as 31981.
    report_history_line(31980);
    EXPECT_EQ("", stack());
    EXPECT_EQ(0, TEIsError());  // the report itself was kept
    report_history_line(31979);
    EXPECT_EQ(31981u, stack().size());

    // A small line pushes the big one out whole.
    size_t small = g_tail + 5;
    report_history_line(small);
    EXPECT_EQ(small + 2, stack().size());
    // A big line pushes small ones out until fewer than 16 characters would be left.
    report_history_line(small);
    EXPECT_EQ(2 * (small + 2), stack().size());
    report_history_line(31979);
    EXPECT_EQ(31981u, stack().size());
    // Just under the bound, a small line still fits beside a large one.
    TEClearError(0);
    // Chosen so that both records together come to 31990. If small were 50, this line would be
    // 31936 long and take 31938 with its CR LF, and the small one would add 52.
    report_history_line(31994 - (small + 2) - 5 - 1);
    report_history_line(small);
    EXPECT_EQ(31994u - 5 - 1 + 2, stack().size());
}

TEST_F(HandlersTest, HistoryDropsWholeRecordsOnly) {
    ASSERT_EQ(0, TERegisterErrorHandler(0, TE_HANDLER_NOREPORT, nullptr, nullptr, 0, 0, 0, 0, nullptr));
    // Each record takes at least 46 bytes, so 2000 of them need over 90000 and the oldest must be
    // dropped many times over. The number serves as the line too.
    for (int i = 0; i < 2000; ++i) TERegisterError(0, i, TE_ERROR, 0, 1017, 108, "report %d", i);
    std::string h = stack();
    EXPECT_LE(h.size(), 31996u);
    // The history starts at the beginning of a record, so the oldest one left was not cut.
    EXPECT_EQ(0u, h.find("Out of memory. report "));
    // Every record is whole: message line, then the "at" line, then "\r\n".
    size_t records = 0;
    for (size_t at = 0; at < h.size();) {
        // Only CR LF ends a record; the bare line feed between the message and its place does not
        // stop the search.
        size_t end = h.find("\r\n", at);
        ASSERT_NE(std::string::npos, end);
        std::string rec = h.substr(at, end - at);
        EXPECT_EQ(0u, rec.find("Out of memory. report ")) << rec;
        EXPECT_NE(std::string::npos, rec.find("\n\tat TEGetLibVersion(:")) << rec;
        at = end + 2;
        ++records;
    }
    // The newest report must still be there, and the line feed after the number makes sure it is
    // matched whole.
    EXPECT_NE(std::string::npos, h.find("report 1999\n"));
    // Old records make room only as far as needed. A history that was emptied each time it filled
    // up could end with just a few.
    EXPECT_GT(records, 100u);
}

}  // namespace
