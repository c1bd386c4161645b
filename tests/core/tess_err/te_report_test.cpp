// The report path: the exact line of a record, the records by type, the pending
// flag, the seed, routing by thread and the table switch.
#include <cctype>
#include <thread>

#include "te_fixture.h"

namespace {

using ReportTest = ErrorSystemTest;

// Whether TEXT has the shape of a ctime() stamp, "Mon Dec 14 09:05:01 2026": in
// the picture, A is an upper-case letter, a a lower-case one, 9 a digit and D the
// tens of the day (a space or 1-3).
bool looks_like_time(const std::string &text) {
    // Its length is that of the stamp, 24 characters; sizeof also counts the closing NUL, so 1
    // comes off before the sizes are compared.
    static const char picture[] = "Aaa Aaa D9 99:99:99 9999";
    if (text.size() != sizeof picture - 1) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The is...() tests take an int that must fit an unsigned char, so a negative plain char
        // has to be converted before it reaches them.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (picture[i]) {
        case 'A': if (!std::isupper(c)) return false; break;
        case 'a': if (!std::islower(c)) return false; break;
        case '9': if (!std::isdigit(c)) return false; break;
        // The stamp pads a one-digit day with a space, so " 4" passes here and "04" does not.
        case 'D': if (c != ' ' && (c < '1' || c > '3')) return false; break;
        default: if (c != static_cast<unsigned char>(picture[i])) return false;
        }
    }
    return true;
}

// The part after the time, which is the only part that changes from run to run.
std::string after_time(const std::string &line) {
    // The function returns a value, so the fatal ASSERT_ forms cannot be used here. A line under
    // 24 characters is recorded as a failure and then handed back whole, which lets the caller's
    // comparison print it too.
    EXPECT_GE(line.size(), 24u);
    EXPECT_TRUE(looks_like_time(line.substr(0, 24))) << line.substr(0, 24);
    return line.size() >= 24 ? line.substr(24) : line;
}

TEST_F(ReportTest, LineOfAnErrorIsExact) {
    // Message 108 gives "Out of memory." and location 1017 gives "TEGetLibVersion". With no text
    // of its own the report still keeps the space after the message, so the expected strings have
    // a blank before the line break.
    TERegisterErrorEx(0, "core/tess_err/TESystems.cpp", "Dec 14 2026", 123, TE_ERROR, 2, 1017, 108, nullptr);
    EXPECT_EQ(" 0 UNKNOWN : Out of memory. \n\tat TEGetLibVersion(core/tess_err/TESystems.cpp:123 Dec 14 2026) -> 2",
              after_time(last_line()));
    // The history starts at the message.
    EXPECT_EQ("Out of memory. \n\tat TEGetLibVersion(core/tess_err/TESystems.cpp:123 Dec 14 2026) -> 2\r\n", stack());
}

TEST_F(ReportTest, LineFormatsByRecord) {
    // An OS error prints its code in hexadecimal, so 26 ends in 1A and 99999 in 1869F, while ERROR
    // prints -7 as it is. A code of 0 or, as in the WARNING row, -1 leaves out the arrow. With
    // message 1001 the system's text stands alone; with 108 it follows the message. ERRORINFO
    // drops message and text. Numbers without a text show as Message=9998 and Location=9999. A
    // path is cut after the "zyr\lib" part in one row and kept whole in the other, which lacks
    // that part.
    struct Case {
        int32_t type, code;
        uint32_t location, message;
        const char *file, *text, *expected;
    } cases[] = {
        {TE_OSERROR, 26, 1017, 1001, "f.c", nullptr, " 0 UNKNOWN : Text file busy \n\tat TEGetLibVersion(f.c:7 d) -> 1A"},
        {TE_OSERROR, 2, 1017, 108, "f.c", "x",
         " 0 UNKNOWN : Out of memory. No such file or directory x\n\tat TEGetLibVersion(f.c:7 d) -> 2"},
        {TE_OSERROR, 99999, 1017, 1001, "f.c", nullptr,
         " 0 UNKNOWN : Unrecognized Operating System error \n\tat TEGetLibVersion(f.c:7 d) -> 1869F"},
        {TE_ERRORINFO, 5, 1031, 118, "f.c", "ignored", " 0 UNKNOWN : \tat TEDestroySystem(f.c:7 d) -> 5"},
        {TE_ERRORINFO, -1, 1031, 118, "f.c", nullptr, " 0 UNKNOWN : \tat TEDestroySystem(f.c:7 d)"},
        {TE_WARNING, -1, 9999, 9998, "f.c", "t", " 0 UNKNOWN : Message=9998 t\n\tat Location=9999(f.c:7 d)"},
        {TE_ERROR, -7, 1017, 107, "f.c", nullptr, " 0 UNKNOWN : Invalid Parameters. \n\tat TEGetLibVersion(f.c:7 d) -> -7"},
        {TE_ERROR, 0, 1017, 107, "d:\\zyr\\lib\\tessutil\\x.cpp", nullptr,
         " 0 UNKNOWN : Invalid Parameters. \n\tat TEGetLibVersion(tessutil\\x.cpp:7 d)"},
        {TE_ERROR, 0, 1017, 107, "d:\\other\\lib\\x.cpp", nullptr,
         " 0 UNKNOWN : Invalid Parameters. \n\tat TEGetLibVersion(d:\\other\\lib\\x.cpp:7 d)"},
    };
    for (const Case &c : cases) {
        TERegisterStrErrorEx(0, c.file, "d", 7, c.type, c.code, c.location, c.message, c.text);
        EXPECT_EQ(c.expected, after_time(last_line()));
    }
}

TEST_F(ReportTest, ReportWithoutFileOrProgramName) {
    // The name field before the colon comes from this registry key. Without it the field is empty,
    // which leaves two blanks after the 0; the short call gives no file or date, hence "(:9 )".
    TGDeRegisterGlobal(0, TG_KEY_PROGRAM_NAME);
    TERegisterError(0, 9, TE_ERROR, 0, 1017, 107, "n=%d", 5);
    EXPECT_EQ(" 0  : Invalid Parameters. n=5\n\tat TEGetLibVersion(:9 )", after_time(last_line()));
}

TEST_F(ReportTest, MacroGivesSourceFileLineAndDate) {
    // The macro call has to stay on the very next line, because the + 1 counts on it; a line put
    // between the two makes the expected number wrong.
    int line = __LINE__ + 1;
    TE_REPORTF(TE_ERROR, 0, 1017, 108, "%s", "x");
    std::string expected = std::string("Out of memory. x\n\tat TEGetLibVersion(") + __FILE__ + ":" +
                           std::to_string(line) + " " + __DATE__ + ")\r\n";
    EXPECT_EQ(expected, stack());
}

TEST_F(ReportTest, RecordsByTypeAndRetrieve) {
    TERegisterStrError(0, 1, TE_ERROR, 3, 1017, 108, "first");
    TERegisterStrError(0, 2, TE_WARNING, 4, 1030, 107, nullptr);
    // The type is both input and output: it selects the record to read and receives the type found
    // there. No FATAL was reported, so the call gives 0 and sets the type to 0 as well.
    int32_t line = 0, type = TE_FATAL, code = 0;
    uint32_t location = 0, message = 0;
    // A pointer that is neither null nor valid shows that the call itself stores null when there
    // is no text. It must not be read or freed.
    char *text = reinterpret_cast<char *>(1);
    EXPECT_EQ(0, TERetrieveError(0, &line, &type, &code, &location, &message, &text));
    EXPECT_EQ(0, type);
    EXPECT_EQ(nullptr, text);

    // The WARNING came later, yet the ERROR record still holds the first report, since each of
    // these types has a record of its own.
    type = TE_ERROR;
    EXPECT_EQ(TE_ERROR, TERetrieveError(0, &line, &type, &code, &location, &message, &text));
    EXPECT_EQ(1, line);
    EXPECT_EQ(3, code);
    EXPECT_EQ(1017u, location);
    EXPECT_EQ(108u, message);
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("first", text);
    // The text handed out belongs to the caller, who releases it with cp_free.
    cp_free(text);

    type = 0;  // not one of the eight: the last report
    int64_t when = 0;
    uint32_t thread = 0;
    EXPECT_EQ(TE_WARNING, TERetrieveErrorBySystem(0, &line, &type, &code, &location, &message, &text, &when, &thread));
    EXPECT_EQ(TE_WARNING, type);
    EXPECT_EQ(2, line);
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(this_thread(), thread);
    EXPECT_NEAR(static_cast<double>(time(nullptr)), static_cast<double>(when), 60.0);
    // System 7 does not exist, and that is answered with TE_FATAL, not with the 0 of an empty
    // record. The outputs may all be null.
    EXPECT_EQ(TE_FATAL, TERetrieveErrorBySystem(7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr));

    // A type outside the table lands in the ERROR record.
    TERegisterStrError(0, 5, 12, 0, 1017, 107, nullptr);
    // Type 12 has overwritten the "first" report in the ERROR record. The lookup goes by TE_ERROR,
    // but the result is the type the report was made with, so 12 comes back.
    type = TE_ERROR;
    EXPECT_EQ(12, TERetrieveError(0, &line, &type, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ReportTest, StatusDebugAndPendingFlag) {
    // The sense is the reverse of a truth value: -1 means nothing is pending and 0 means an error
    // is. The flag variable uses the same two values.
    EXPECT_EQ(-1, TEIsError());
    EXPECT_EQ(-1, TEIsErrorFlag);
    TERegisterStrError(0, 1, TE_STATUS, 0, 1017, 107, "status");
    EXPECT_EQ(-1, TEIsError());
    EXPECT_NE(std::string::npos, stack().find("status"));
    EXPECT_EQ(1u, shown_.count());  // no handler: the default display shows it

    TERegisterStrError(0, 1, TE_DEBUG, 0, 1017, 107, "debug");
    EXPECT_EQ(-1, TEIsError());
    EXPECT_EQ(std::string::npos, stack().find("debug"));
    EXPECT_EQ(1u, shown_.count());  // DEBUG is never shown by default
    // STATUS and DEBUG both move the seed although neither makes an error pending, and DEBUG is
    // not even in the history. The seed counts reports, not failures.
    EXPECT_EQ(2, TEGetErrorSeed());

    TERegisterStrError(0, 1, TE_WARNING, 0, 1017, 107, nullptr);
    EXPECT_EQ(0, TEIsError());
    EXPECT_EQ(0, TEIsErrorFlag);
    EXPECT_EQ(0, TEIsErrorBySystem(0));
    EXPECT_EQ(3, TEGetErrorSeed());

    TEClearError(0);
    EXPECT_EQ(-1, TEIsError());
    EXPECT_EQ(-1, TEIsErrorBySystem(0));
    EXPECT_EQ("", stack());
    EXPECT_EQ(3, TEGetErrorSeed());  // the seed counts on
    // Type 0 asks for the last report whatever its type, so a result of 0 shows that clearing
    // emptied that record too.
    int32_t type = 0;
    EXPECT_EQ(0, TERetrieveError(0, nullptr, &type, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ReportTest, ThreadsReportIntoTheLowestSystemTheyAreAttachedTo) {
    int32_t one, two;
    ASSERT_EQ(0, TECreateSystem(&one));
    ASSERT_EQ(0, TECreateSystem(&two));
    ASSERT_EQ(1, one);
    ASSERT_EQ(2, two);
    std::thread worker([&] {
        uint32_t me = 0;
        ASSERT_EQ(0, TUGetCurrentThreadID(&me));
        // The higher system is attached first, so the order of attaching would choose system 2.
        // That the first report lands in system 1 shows that the lowest number decides.
        ASSERT_EQ(0, TEAttachThreadToSystem(two, me));
        ASSERT_EQ(0, TEAttachThreadToSystem(one, me));
        TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, "to one");
        ASSERT_EQ(0, TEDetachThreadFromSystem(one, me));
        ASSERT_EQ(0, TEDetachThreadFromSystem(one, me));  // not listed: nothing happens
        TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, "to two");
    });
    worker.join();
    // This thread is attached to neither new system, so its report falls to system 0.
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, "to zero");

    auto history = [](int32_t s) {
        char *h = TEGetErrorStackBySystem(s);
        std::string out = h ? h : "";
        cp_free(h);
        return out;
    };
    EXPECT_NE(std::string::npos, history(1).find("to one"));
    EXPECT_NE(std::string::npos, history(2).find("to two"));
    EXPECT_NE(std::string::npos, history(0).find("to zero"));
    // One report in each of the three systems means that a report goes to a single system, not to
    // all those its thread is attached to.
    EXPECT_EQ(1, TEGetErrorSeedBySystem(1));
    EXPECT_EQ(1, TEGetErrorSeedBySystem(2));
    EXPECT_EQ(1, TEGetErrorSeed());
    EXPECT_EQ(0, TEIsErrorBySystem(1));
    EXPECT_EQ(-1, TEGetErrorSeedBySystem(3));
    EXPECT_EQ(nullptr, TEGetErrorStackBySystem(3));
}

TEST_F(ReportTest, DisabledTableDropsEveryReport) {
    EXPECT_EQ(0, TEDisableSystem(0));
    // While the table is disabled the report is not kept for later: after enabling, the seed goes
    // from 0 to 1 with the next report, not to 2.
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);
    EXPECT_EQ(0, TEGetErrorSeed());
    EXPECT_EQ(-1, TEIsError());
    EXPECT_EQ(0, TEEnableSystem(0));
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);
    EXPECT_EQ(1, TEGetErrorSeed());
}

// Reporting from inside a handler would call the same handler again, so without the drop tested
// below this would recurse.
void report_from_handler(TEHandle, int32_t, const char *) {
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 107, "inner");
}

TEST_F(ReportTest, ReportMadeByAHandlerDuringItsReportIsDropped) {
    ASSERT_EQ(0, TERegisterErrorHandler(0, TE_HANDLER_FUNCTION, nullptr, report_from_handler, 0, 0, 0, 0, nullptr));
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, "outer");
    // A seed of 1 shows that the inner report was not even counted, and the last record still
    // holds "outer".
    EXPECT_EQ(1, TEGetErrorSeed());
    EXPECT_EQ(std::string::npos, stack().find("inner"));
    char *text = nullptr;
    TERetrieveError(0, nullptr, nullptr, nullptr, nullptr, nullptr, &text);
    EXPECT_STREQ("outer", text);
    cp_free(text);
    // The next report of the same thread is heard again.
    TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, "again");
    EXPECT_EQ(2, TEGetErrorSeed());
}

}  // namespace

// Before the globals registry exists a report cannot be kept: the first three are
// shown with a fixed text, later ones are lost.
TEST(UnstartedReport, ShownThreeTimesThenLost) {
    Shown shown;
    // This test has no fixture, so it sets the display hook itself. The hook holds a pointer to
    // the local variable and is taken off again before that goes out of scope.
    PWSSetDisplayHook(record_display, &shown);
    // The error systems go down before the globals registry, and the restart at the end runs in
    // the opposite order.
    TEShutdown(0);
    TGShutdown();
    ASSERT_EQ(-1, _TGNotInitialized());
    for (int i = 0; i < 5; ++i) TERegisterStrError(0, 1, TE_ERROR, 0, 1017, 108, nullptr);
    PWSSetDisplayHook(nullptr, nullptr);
    ASSERT_EQ(3u, shown.texts.size());
    for (const auto &t : shown.texts)
        EXPECT_EQ("Unable to display an error because the Tessel API has not\r\nbeen properly initialized.", t);
    EXPECT_EQ(-1, TEGetErrorSeed());
    EXPECT_EQ(-1, TEIsError());
    // Both layers are started again so that tests run later in the same process find them up.
    ASSERT_EQ(0, TGInitialize());
    ASSERT_EQ(0, TEInitialize(0));
}
