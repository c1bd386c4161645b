// Handing addresses and files to a browser under remote control: the item bytes, the
// limits, the queue of requests, the browser's reports through "tessForm", and the
// decoding of URL-encoded text.
#include <fstream>

#include "br_fixture.h"
#include "mail/ml_text.h"

namespace {

using brtest::BrowserDouble;

class Sdi : public brtest::Module {};

// Pads a fixed address with letters to an exact length. The prefix has 19 characters, so 207 gets
// 188 letters. The length must be at least 19, because the subtraction is unsigned and would wrap
// to a huge count.
std::string address_of_length(size_t length) {
    std::string url = "http://example.org/";
    url += std::string(length - url.size(), 'a');
    return url;
}

TEST_F(Sdi, A207CharacterAddressGivesTheExactItemAnd208AreRefused) {
    BrowserDouble browser("WEBVIEW");
    ASSERT_TRUE(browser.start());
    std::string url = address_of_length(207);
    link(1, url);
    ASSERT_TRUE(serve_until(1));
    EXPECT_EQ(reply(1).u.reply.errorFlag, 0) << result_of(1);
    EXPECT_STREQ(reply(1).u.reply.resultType, "application/zyr_nothing");
    auto opened = browser.seen("WWW_OpenURL");
    ASSERT_EQ(opened.size(), 1u);
    // The whole item is compared, since its quotes, empty fields and commas are what the browser
    // parses. The window field is 0XFFFFFFFF here; the page map test below shows it with a known
    // window.
    EXPECT_EQ(opened[0].item, "\"" + url + "\",\"\",0XFFFFFFFF,0x7,\"\",\"\",\"tessForm\",\"tessForm\"");
    // The version was asked for with its fixed item; the window shown is brought forward.
    ASSERT_FALSE(browser.seen("WWW_Version").empty());
    EXPECT_EQ(browser.seen("WWW_Version")[0].item, "0x00000001,0x00000000");
    auto activated = browser.seen("WWW_Activate");
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(activated[0].item, "0x5,0x0");

    std::string longer = address_of_length(208);
    link(2, longer);
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(reply(2).u.reply.errorFlag, -1);
    std::string text = result_of(2);
    EXPECT_NE(text.find("A URL from an object whose 'type' is link or replace cannot be longer than"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("207 characters."), std::string::npos) << text;
    // Still the one item from before: the longer address was refused without being handed to the
    // browser.
    EXPECT_EQ(browser.seen("WWW_OpenURL").size(), 1u);
}

TEST_F(Sdi, TheBrowsersReportsDriveTheStatusAndTheReplies) {
    BrowserDouble browser("WEBVIEW");
    ASSERT_TRUE(browser.start());
    link(3, "http://example.org/page");
    ASSERT_TRUE(serve_until(3));
    EXPECT_EQ(reply(3).u.reply.errorFlag, 0) << result_of(3);
    auto reports = browser.reported();
    ASSERT_EQ(reports.size(), 5u);
    // The begin answers the transaction; progress answers 0 (go on).
    auto replies = browser.replies();
    ASSERT_EQ(replies.size(), 5u);
    // The replies are raw bytes, four to a number with the lowest first. The 77 is the transaction
    // number that the begin asks for, and the browser's later reports refer to it.
    EXPECT_EQ(brtest::from_le32(replies[0]), 77);
    EXPECT_EQ(replies[2], brtest::le32(0));
}

TEST_F(Sdi, AResultOf0EndsWithTheDisplayErrorAndAnAlertWithItsText) {
    BrowserDouble browser("WEBVIEW");
    // A window of 0 in the result report means that the browser could not show the page, although
    // it had accepted the address.
    browser.resultWindow = 0;
    ASSERT_TRUE(browser.start());
    link(4, "http://example.org/broken");
    ASSERT_TRUE(serve_until(4));
    EXPECT_EQ(reply(4).u.reply.errorFlag, -1);
    EXPECT_NE(result_of(4).find("An error occurred while displaying the file in the browser window."),
              std::string::npos)
        << result_of(4);
    EXPECT_TRUE(browser.seen("WWW_Activate").empty());
    // The first browser is ended before the second starts, because both answer under the same
    // name.
    browser.finish();

    BrowserDouble alerting("WEBVIEW");
    // The commas inside the quotes are intended: a split at every comma would cut the message off
    // after "The page".
    alerting.alert = "\"The page, sadly, is gone\",0,0";
    ASSERT_TRUE(alerting.start());
    link(5, "http://example.org/gone");
    ASSERT_TRUE(serve_until(5));
    EXPECT_EQ(reply(5).u.reply.errorFlag, -1);
    EXPECT_NE(result_of(5).find("The page, sadly, is gone"), std::string::npos) << result_of(5);
    // A plain alert (type 0, buttons 0) is answered with 1.  The request may end here
    // before the browser has read that answer: its thread is done once it has.
    alerting.finish();
    auto replies = alerting.replies();
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.back(), brtest::le32(1));
}

// The ending is written in mixed letters to show that the comparison ignores their case. The
// address is still opened; only the step that brings the window to the front is left out.
TEST_F(Sdi, AFormAddressIsNotBroughtForwardInAnyCase) {
    BrowserDouble browser("WEBVIEW");
    ASSERT_TRUE(browser.start());
    link(6, "http://example.org/forms/order.Frm");
    ASSERT_TRUE(serve_until(6));
    EXPECT_EQ(reply(6).u.reply.errorFlag, 0) << result_of(6);
    EXPECT_EQ(browser.seen("WWW_OpenURL").size(), 1u);
    EXPECT_TRUE(browser.seen("WWW_Activate").empty());
}

TEST_F(Sdi, ASecondRequestWaitsAndIsSentWithinFiveSecondsOfTheFirst) {
    BrowserDouble browser("WEBVIEW");
    browser.reportProgress = false;  // the first holds the browser until the test lets it go
    ASSERT_TRUE(browser.start());
    link(7, "http://example.org/first");
    serve_for(200);
    link(8, "http://example.org/second");
    serve_for(200);
    ASSERT_EQ(browser.seen("WWW_OpenURL").size(), 1u);
    // The second shows that it waits.
    TesselURLModuleData *module = su_module();
    ASSERT_NE(module, nullptr);
    bool waiting = false;
    {
        // The status entries are shared, so the list is walked under its own lock, and the lock is
        // given up before the module is served again.
        std::lock_guard<std::recursive_mutex> hold(module->status.lock);
        for (SUStatusEntry *e : module->status.entries) waiting = waiting || e->text == "Waiting for access to browser...";
    }
    EXPECT_TRUE(waiting);
    // The browser finishes the first (its result), and the second goes out within 5 s.
    std::thread reporter([] {
        pw::sdi::Instance tell;
        pw::sdi::Conv conv = 0;
        std::string ignored;
        if (tell.connect("tessForm", "WWW_OpenURLResult", &conv) == pw::sdi::kOk)
            tell.request(conv, "77,0x9", 5000, &ignored);
    });
    uint64_t finished = 0;
    // Keeps the module running until the first request has its reply. The limit of 60 seconds
    // turns a hang into a failed check.
    for (uint64_t end = pw::tick_ms() + 60000; pw::tick_ms() < end && !has(7);) {
        TMIdle(init_);
        usleep(500);
    }
    // Joined before the next ASSERT, which may return from the test: destroying a thread that was
    // not joined would end the whole program.
    reporter.join();
    finished = pw::tick_ms();
    ASSERT_TRUE(has(7));
    for (uint64_t end = pw::tick_ms() + 60000; pw::tick_ms() < end && browser.seen("WWW_OpenURL").size() < 2;) {
        TMIdle(init_);
        usleep(500);
    }
    auto opened = browser.seen("WWW_OpenURL");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[1].item.find("http://example.org/second"), std::string::npos);
    // The 5000 ms of the rule plus 200 ms for the polling of this loop and the scheduling.
    EXPECT_LE(browser.open_times()[1] - finished, 5200u);
}

TEST_F(Sdi, AWaitingRequestThatEndsLeavesTheQueueAndAnEndedHolderFreesTheBrowser) {
    BrowserDouble browser("WEBVIEW");
    browser.reportProgress = false;
    ASSERT_TRUE(browser.start());
    link(30, "http://example.org/first");
    serve_for(100);
    link(31, "http://example.org/second");
    serve_for(100);
    ASSERT_EQ(init_->instances.size(), 2u);
    int32_t waiting = 0;
    // The size asked for under this number is the count of waiting requests. Of the two instances
    // one holds the browser, so 1 is expected.
    ASSERT_EQ(TULGetSize(nullptr, 18637, &waiting), 0);
    EXPECT_EQ(waiting, 1);
    // Both end (the caller went away): the queue is empty and the browser free.
    while (!init_->instances.empty()) {
        TMInstanceRecord *instance = init_->instances.back();
        TMShutdownInstance(instance, 0);
        TMFreeInstanceRecord(init_, &instance);
    }
    ASSERT_EQ(TULGetSize(nullptr, 18637, &waiting), 0);
    EXPECT_EQ(waiting, 0);
    // From here on the browser reports again, so the third request can run to its end.
    browser.reportProgress = true;
    link(32, "http://example.org/third");
    ASSERT_TRUE(serve_until(32));
    EXPECT_EQ(reply(32).u.reply.errorFlag, 0) << result_of(32);
    // Two items in all, for the first and the third address. The second left the queue before its
    // turn and was never sent.
    EXPECT_EQ(browser.seen("WWW_OpenURL").size(), 2u);
}

// The browser runs but does not answer the version question, and that alone must stop the request
// before any address is sent. The name OLDVIEW is used because IEXPLORE is exempt from this check.
TEST_F(Sdi, ABrowserThatAnswersOnlyTheOldVersionQuestionIsRefusedUnlessItIsIexplore) {
    BrowserDouble browser("OLDVIEW");
    browser.answersVersion = false;
    ASSERT_TRUE(browser.start());
    link(9, "http://example.org/x");
    ASSERT_TRUE(serve_until(9));
    EXPECT_EQ(reply(9).u.reply.errorFlag, -1);
    EXPECT_NE(result_of(9).find("The currently running browser is not responding properly to the SpyGlass Control "
                                "API. Please choose a different browser before trying the request again."),
              std::string::npos)
        << result_of(9);
    EXPECT_TRUE(browser.seen("WWW_OpenURL").empty());
}

TEST_F(Sdi, AddressesThatCouldBreakTheItemOrReachOtherFilesAreRefused) {
    BrowserDouble browser("WEBVIEW");
    ASSERT_TRUE(browser.start());
    struct Case {
        const char *url;
        const char *text;
    } cases[] = {
        {"http://example.org/a\",\"\",0,0x7,\"evil", "The URL requested was invalid. The URL was:"},
        {"file:///etc/passwd", "The URL contained an invalid protocol. The URL was:"},
        {"javascript:alert(1)", "The URL contained an invalid protocol. The URL was:"},
    };
    // Each case takes a number of its own, so that a reply cannot be mistaken for that of the case
    // before.
    int32_t number = 20;
    for (const Case &c : cases) {
        link(number, c.url);
        ASSERT_TRUE(serve_until(number)) << c.url;
        EXPECT_EQ(reply(number).u.reply.errorFlag, -1) << c.url;
        EXPECT_NE(result_of(number).find(c.text), std::string::npos) << result_of(number);
        ++number;
    }
    // Checked once after the loop: none of the three addresses may have reached the browser.
    EXPECT_TRUE(browser.seen("WWW_OpenURL").empty());
}

TEST_F(Sdi, ANonFormAnswerIsShownByTheBrowserWithTheShowFileItem) {
    BrowserDouble browser("WEBVIEW");
    ASSERT_TRUE(browser.start());
    sutest::Loopback server;
    server.answer.type = "text/html";
    server.answer.body = "<html>thanks</html>";
    std::string url = server.url("/post");
    request(10, url, "form");
    ASSERT_TRUE(serve_until(10));
    EXPECT_EQ(reply(10).u.reply.errorFlag, 0) << result_of(10);
    auto shown = browser.seen("WWW_ShowFile");
    ASSERT_EQ(shown.size(), 1u);
    const std::string &item = shown[0].item;
    ASSERT_EQ(item.front(), '"');
    // Takes the path between the first two quotes; it is needed both to read the file and to find
    // where the remaining fields begin.
    std::string path = item.substr(1, item.find('"', 1) - 1);
    EXPECT_EQ(path.substr(path.size() - 4), ".htm");
    EXPECT_EQ(sutest::file_text(path), server.answer.body);
    // The path and its two quotes are skipped. With a path of ten characters the closing quote is
    // at 11, so the rest starts at 12, with the comma. The last field is the address that was
    // posted to.
    EXPECT_EQ(item.substr(path.size() + 2), ",\"text/html\",0XFFFFFFFF,\"" + url + "\"");
    EXPECT_TRUE(sutest::doubles().browser.shown.empty());
}

// When the browser refuses WWW_ShowFile, the answer must still be shown, so the saved file is
// opened as a file address. Such an address is refused when a caller asks for it, as the test
// above shows, but the module may use one for its own file.
TEST_F(Sdi, ABrowserThatShowsNoFilesOpensTheFilesAddressInstead) {
    BrowserDouble browser("WEBVIEW");
    browser.showsFiles = false;
    ASSERT_TRUE(browser.start());
    sutest::Loopback server;
    server.answer.type = "text/plain";
    server.answer.body = "plain thanks";
    request(11, server.url("/post"), "form");
    ASSERT_TRUE(serve_until(11));
    EXPECT_EQ(reply(11).u.reply.errorFlag, 0) << result_of(11);
    auto opened = browser.seen("WWW_OpenURL");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].item.rfind("\"file:///", 0), 0u) << opened[0].item;
    EXPECT_NE(opened[0].item.find(".txt\""), std::string::npos) << opened[0].item;
}

TEST_F(Sdi, TheWindowOfTheCallingPageIsFoundThroughThePageMap) {
    BrowserDouble browser("WEBVIEW");
    browser.windows = {3, 4};
    // The page's address holds a backslash and a quote, so a search for the next quote alone would
    // cut it short. Window 4 is the one to find, and window 3 is there to show that the first is
    // not simply taken.
    browser.urls = {{3, "http://example.org/other"}, {4, "http://example.org/a\\\"b"}};  // quoted with an escape
    ASSERT_TRUE(browser.start());
    {
        pw::reg::Hive runtime;
        ASSERT_TRUE(runtime.open(pw::reg::volatile_hive_path()));
        pw::reg::Value page;
        page.type = pw::reg::kString;
        page.data = "http://example.org/a\\\"b";  // stored with its backslash escapes
        // The registry string is stored with its closing zero byte, which std::string does not
        // count by itself.
        page.data.push_back('\0');
        // Named by the caller's process id: the viewer of the test is this process.
        runtime.set("Software\\Zyrtek - The Pagewise Company\\Pagewise Viewer\\PluginMap",
                    std::to_string(int32_t(getpid())), page);
        ASSERT_TRUE(runtime.commit());
    }
    // The restart check must find the map current.
    {
        pw::reg::Hive user;
        ASSERT_TRUE(user.open(pw::reg::user_hive_path()));
        std::ifstream stat("/proc/stat");
        std::string word;
        unsigned long long boot = 0;
        // Reads word by word up to the btime label; the number after it is the time of the
        // system's start in seconds.
        while (stat >> word && word != "btime") {
        }
        ASSERT_TRUE(stat >> boot);
        // The integer division drops the seconds, so the stored value is a whole minute: 125
        // becomes 2 and then 120.
        user.set_dword("Software\\Zyrtek - The Pagewise Company", "Last Restart", uint32_t(boot / 60 * 60));
        ASSERT_TRUE(user.commit());
    }
    link(12, "http://example.org/next");
    ASSERT_TRUE(serve_until(12));
    auto opened = browser.seen("WWW_OpenURL");
    ASSERT_EQ(opened.size(), 1u);
    // Window 4 appears in hexadecimal with six digits, in the place where 0XFFFFFFFF stands when
    // no window is known.
    EXPECT_NE(opened[0].item.find(",0X000004,"), std::string::npos) << opened[0].item;
}

TEST_F(Sdi, ABrowserSilentFor120SecondsEndsTheRequest) {
    BrowserDouble browser("WEBVIEW");
    browser.reportProgress = false;
    ASSERT_TRUE(browser.start());
    link(13, "http://example.org/slow");
    // The request has to reach the browser before the clock is moved, so that the silence being
    // measured is the browser's.
    serve_for(200);
    // Tests both sides of the limit: with 120 seconds added the request must still be open, and
    // two more must end it.
    brtest::now() += 120;
    serve_for(50);
    EXPECT_FALSE(has(13));
    brtest::now() += 2;
    ASSERT_TRUE(serve_until(13));
    EXPECT_EQ(reply(13).u.reply.errorFlag, -1);
    EXPECT_NE(result_of(13).find("This request has been aborted because the WWW Browser has stopped sending status "
                                 "messages."),
              std::string::npos)
        << result_of(13);
    // The browser is free again for the next request.
    browser.reportProgress = true;
    link(14, "http://example.org/next");
    ASSERT_TRUE(serve_until(14));
    EXPECT_EQ(reply(14).u.reply.errorFlag, 0) << result_of(14);
}

TEST_F(Sdi, EachBrandEndsTheRequestAsItsConversationSays) {
    // NETSCAPE: the item names the progress service once, its window comes with the
    // begin, and the end of progress finishes the request.
    BrowserDouble netscape("NETSCAPE");
    ASSERT_TRUE(netscape.start());
    link(15, "http://example.org/n");
    ASSERT_TRUE(serve_until(15));
    EXPECT_EQ(reply(15).u.reply.errorFlag, 0) << result_of(15);
    auto opened = netscape.seen("WWW_OpenURL");
    ASSERT_EQ(opened.size(), 1u);
    // Here the progress service is named once and without quotes, while the WEBVIEW item names it
    // twice in quotes.
    EXPECT_EQ(opened[0].item, "\"http://example.org/n\",\"\",0XFFFFFFFF,0x7,\"\",\"\",tessForm");
    ASSERT_EQ(netscape.seen("WWW_Activate").size(), 1u);
    EXPECT_EQ(netscape.seen("WWW_Activate")[0].item, "0x5,0x0");
    // Each browser is ended before the next one starts, so that a request meets only the brand it
    // is meant for.
    netscape.finish();
    // IEXPLORE: an answer of 0 or less is done at once, without progress.
    BrowserDouble explorer("IEXPLORE");
    // No report will follow, so this request can end only if the answer of 0 to the open call is
    // itself taken as the end.
    explorer.openAnswer = 0;
    explorer.reportProgress = false;
    ASSERT_TRUE(explorer.start());
    link(16, "http://example.org/i");
    ASSERT_TRUE(serve_until(16));
    EXPECT_EQ(reply(16).u.reply.errorFlag, 0) << result_of(16);
    explorer.finish();
    // MOSAIC: -3 and -4 are its own refusals.
    BrowserDouble mosaic("MOSAIC");
    // The address is a plain http one that the module accepts, so the error text expected below
    // can come only from this answer.
    mosaic.openAnswer = -4;
    mosaic.reportProgress = false;
    ASSERT_TRUE(mosaic.start());
    link(17, "http://example.org/m");
    ASSERT_TRUE(serve_until(17));
    EXPECT_EQ(reply(17).u.reply.errorFlag, -1);
    EXPECT_NE(result_of(17).find("The URL contained an invalid protocol. The URL was:"), std::string::npos)
        << result_of(17);
}

// A percent sign counts as an escape only when two hexadecimal digits follow; otherwise it is kept
// and decoding goes on with the next character. In "%%41" the first sign is followed by "%4" and
// stays, then "%41" becomes "A", giving "%A". A plus becomes a blank, but one that was written as
// %2b stays a plus.
TEST(UrlDecoding, EscapesInEitherCaseAndBrokenSequencesKeptAsTyped) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"%41", "A"},         {"a+b", "a b"},       {"%2b", "+"},        {"x%2By", "x+y"},
        {"%G1z", "%G1z"},     {"%4", "%4"},         {"end%", "end%"},    {"%%41", "%A"},
        {"100%25", "100%"},   {"", ""},             {"%4G!", "%4G!"},    {"a%20b+c", "a b c"},
        {"%e9t%C3%a9", "\xe9t\xc3\xa9"}, {"50%", "50%"},    {"%zz%3d", "%zz="},
    };
    for (const Case &c : cases) {
        // The decoded text belongs to the caller and is given back with cp_free, once for each
        // case.
        char *out = TesselURLConvertFromURLEncoding(c.in);
        ASSERT_NE(out, nullptr) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
        cp_free(out);
        // The mail road decodes with the same decoder.
        EXPECT_EQ(ml_url_decode(c.in), c.out) << c.in;
    }
}

}  // namespace
