// Posting through the Internet library, the road of a browser that answers as
// "IEXPLORE": the request as the server sees it, a 401 with the password dialog, the
// answer without a type, the schemes it takes, the library's errors, and the post
// over the module's own network layer when the library lacks a function.
#include <arpa/inet.h>

#include <algorithm>
#include <set>
#include <thread>

#include "br_fixture.h"
#include "pw_inet.h"

namespace {

using brtest::BrowserDouble;

// Adds nothing to the shared fixture; it gives these tests their own suite name, and each of them
// runs on a fresh fixture object.
class Inet : public brtest::Module {};

// Returns the header lines of a raw request in sorted order, so that a comparison does not depend
// on the order they were sent in. The scan starts at the CRLF that ends the request line, which is
// thereby left out, and stops at the blank line. For "P\r\nA: 1\r\nB: 2\r\n\r\n" the blank line is
// found at 13; the scan goes from 1 to 7 to 13 and yields "A: 1" and "B: 2". Text without any CRLF
// gives an empty list.
std::vector<std::string> header_lines(const std::string &raw) {
    std::vector<std::string> lines;
    size_t end = raw.find("\r\n\r\n");
    size_t at = raw.find("\r\n");
    while (at != std::string::npos && at < end) {
        size_t next = raw.find("\r\n", at + 2);
        lines.push_back(raw.substr(at + 2, next - at - 2));
        at = next;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST_F(Inet, TheServerSeesAnHttp10PostWithTheLibrarysHeaders) {
    BrowserDouble browser("IEXPLORE");
    ASSERT_TRUE(browser.start());
    sutest::Loopback server;
    // The line end after the closing tag is part of the body and must come back too, since the
    // whole result is compared below.
    server.answer.body = "<XFDL>answer</XFDL>\r\n";
    std::string form = "<XFDL version=\"4.1.0\"><page sid=\"P\"/></XFDL>\n";
    request(1, server.url("/cgi/post?x=1"), form.c_str());
    ASSERT_TRUE(serve_until(1));
    EXPECT_EQ(reply(1).u.reply.errorFlag, 0) << result_of(1);
    EXPECT_STREQ(reply(1).u.reply.resultType, "application/x-xfdl");
    EXPECT_EQ(result_of(1), server.answer.body);
    ASSERT_EQ(server.count(), 1u);
    std::string raw = server.requests()[0];
    // With a start position of 0, rfind can match only at the very beginning, so 0 means "starts
    // with" and anything else is npos. The query has to stay in the request line.
    EXPECT_EQ(raw.rfind("POST /cgi/post?x=1 HTTP/1.0\r\n", 0), 0u) << raw;
    // The complete set is compared, so an additional header fails the test just as a missing one
    // does. Length and port are worked out at run time because the port differs from run to run.
    std::vector<std::string> expected{"Accept: */*",
                                      "Content-Length: " + std::to_string(form.size()),
                                      "Content-type: application/x-xfdl",
                                      "Host: 127.0.0.1:" + std::to_string(server.port()),
                                      "User-Agent: Zyr_Tessel/3.2"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(header_lines(raw), expected) << raw;
    EXPECT_EQ(brtest::body_of(raw), form);
}

TEST_F(Inet, TheStatusWindowIsTouchedOnTheMainThreadAlone) {
    BrowserDouble browser("IEXPLORE");
    ASSERT_TRUE(browser.start());
    sutest::Loopback server;
    // Large enough for the upload's progress to be reported from the worker.
    server.answer.body = "<XFDL>" + std::string(300000, 'a') + "</XFDL>";
    request(9, server.url("/progress"), std::string(300000, 'f'));
    ASSERT_TRUE(serve_until(9));
    EXPECT_EQ(reply(9).u.reply.errorFlag, 0) << result_of(9);
    // The view double notes the thread of each call. Comparing with a set of exactly this thread
    // also fails when the set is empty, so the test cannot pass by the window never being touched.
    auto threads = sutest::doubles().view.threads();
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(Inet, A401AsksForCredentialsSendsAgainAndKeepsThem) {
    BrowserDouble browser("IEXPLORE");
    ASSERT_TRUE(browser.start());
    sutest::Loopback server;
    // The word after Basic is the base64 form of "u:p", the name and password that the dialog
    // answers with below.
    server.let_in("Basic dTpw");
    server.answer.body = "<XFDL>in</XFDL>";
    auto &prompt = sutest::doubles().prompt;
    // One answer is queued for the whole test; the second post has to get by without a dialog.
    prompt.answers.push_back({true, "u", "p"});
    std::string url = server.url("/private?first");
    request(2, url, "secret form");
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(reply(2).u.reply.errorFlag, 0) << result_of(2);
    EXPECT_EQ(result_of(2), "<XFDL>in</XFDL>");
    auto raw = server.requests();
    ASSERT_EQ(raw.size(), 2u);
    // The first try carries no credentials; they are sent only after the server has answered 401.
    EXPECT_EQ(raw[0].find("Authorization"), std::string::npos);
    EXPECT_NE(raw[1].find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos) << raw[1];
    EXPECT_EQ(brtest::body_of(raw[1]), "secret form");
    // Plain http: the user agreed first; the dialog showed the server's realm.
    ASSERT_EQ(prompt.prompts.size(), 1u);
    EXPECT_EQ(prompt.prompts[0], "forms");
    EXPECT_EQ(prompt.consentHosts.size(), 1u);
    // Kept for this browser and address (the query aside), and used at once the next time.
    std::string user, password;
    // The lookup goes through the module's public function with the brand, the caller's process id
    // and an address whose query differs from the one posted to, so a hit shows that the query
    // does not count.
    ASSERT_EQ(TesselURLAdjustForAuth("IEXPLORE", getpid(), server.url("/private?second").c_str(), &user, &password), 0);
    EXPECT_EQ(user, "u");
    EXPECT_EQ(password, "p");
    request(3, server.url("/private?second"), "again");
    ASSERT_TRUE(serve_until(3));
    EXPECT_EQ(reply(3).u.reply.errorFlag, 0) << result_of(3);
    // Three requests and not four: two for the first post, and a single one for the second, which
    // had its credentials from the start and met no 401.
    ASSERT_EQ(server.count(), 3u);
    EXPECT_NE(server.requests()[2].find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos);
    EXPECT_EQ(prompt.prompts.size(), 1u);
}

// Cancelling is no failure on this road: the error flag stays 0, the caller gets the type that
// stands for nothing to show, and the page of the 401 goes to the browser as a file. The server
// sees no second try.
TEST_F(Inet, ACancelledDialogReturnsTheServers401PageToTheBrowser) {
    BrowserDouble browser("IEXPLORE");
    ASSERT_TRUE(browser.start());
    sutest::Loopback server;
    server.let_in("Basic dTpw");
    sutest::doubles().prompt.answers.push_back({false, "", ""});
    request(4, server.url("/private"), "form");
    ASSERT_TRUE(serve_until(4));
    EXPECT_EQ(reply(4).u.reply.errorFlag, 0) << result_of(4);
    EXPECT_STREQ(reply(4).u.reply.resultType, "application/zyr_nothing");
    EXPECT_EQ(server.count(), 1u);
    auto shown = browser.seen("WWW_ShowFile");
    ASSERT_EQ(shown.size(), 1u);
    // The item starts with the path in quotes. For "/tmp/a.htm" the closing quote is at index 11,
    // so ten characters are taken from index 1.
    std::string path = shown[0].item.substr(1, shown[0].item.find('"', 1) - 1);
    EXPECT_EQ(sutest::file_text(path), "<html>no</html>");
}

TEST_F(Inet, AnAnswerWithoutATypeIsPlainTextForTheBrowser) {
    BrowserDouble browser("IEXPLORE");
    ASSERT_TRUE(browser.start());
    sutest::Loopback server;
    server.answer.type = "";
    server.answer.body = "Thank you.";
    request(5, server.url("/untyped"), "form");
    ASSERT_TRUE(serve_until(5));
    EXPECT_EQ(reply(5).u.reply.errorFlag, 0) << result_of(5);
    ASSERT_EQ(server.requests()[0].find("Content-Type"), std::string::npos);
    auto shown = browser.seen("WWW_ShowFile");
    ASSERT_EQ(shown.size(), 1u);
    // Both the file's ending and the type named to the browser must come from the fallback, since
    // the server gave no type to derive them from.
    EXPECT_NE(shown[0].item.find(".txt\",\"text/plain\","), std::string::npos) << shown[0].item;
}

// The refusal arrives as an ordinary reply with its text in the result, so the test waits for it
// as it would for an answer. The text must name the address, so that the user can see what was
// refused.
TEST_F(Inet, OnlyHttpAndHttpsAreTaken) {
    BrowserDouble browser("IEXPLORE");
    ASSERT_TRUE(browser.start());
    std::string url = "ftp://127.0.0.1/upload";
    request(6, url, "form");
    ASSERT_TRUE(serve_until(6));
    EXPECT_EQ(reply(6).u.reply.errorFlag, -1);
    std::string text = result_of(6);
    EXPECT_NE(text.find("The URL requested was invalid. The URL was:"), std::string::npos) << text;
    EXPECT_NE(text.find(url), std::string::npos) << text;
}

// Finds a port where nobody listens: the socket is bound to get a port number, never listens, and
// is closed before the post goes out.
TEST_F(Inet, ARefusedConnectionIsTheLibrarysConnectError) {
    BrowserDouble browser("IEXPLORE");
    ASSERT_TRUE(browser.start());
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing leaves the port at 0, which lets the system choose a free one; getsockname then
    // reads back the choice.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr *>(&a), &len);
    close(probe);
    // The port in the socket address is in network byte order and must be turned round before it
    // is written as text.
    request(7, "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/nobody", "form");
    ASSERT_TRUE(serve_until(7));
    EXPECT_EQ(reply(7).u.reply.errorFlag, -1);
    EXPECT_NE(result_of(7).find("An attempt to connect to the server failed."), std::string::npos) << result_of(7);
}

// Stands in for the library's lookup and hides a single function; other names are passed on. The
// name is compared as text, so it must not be null.
void *without_query_option(const char *name) {
    return std::string(name) == "query_option" ? nullptr : pw::inet::lookup(name);
}

TEST_F(Inet, ALibraryWithoutOneFunctionLeavesThePostToTheModulesOwnLayer) {
    BrowserDouble browser("IEXPLORE");
    ASSERT_TRUE(browser.start());
    // The setter hands back the resolver that was in place, which is needed to restore it
    // afterwards.
    BRInternetResolver before = TesselURLSetInternetResolver(without_query_option);
    sutest::Loopback server;
    request(8, server.url("/own"), "form");
    // The outcome is kept and checked only after the resolver is restored. A failing ASSERT_TRUE
    // returns from the test at once, and the later tests would then run with the incomplete
    // library.
    bool answered = serve_until(8);
    TesselURLSetInternetResolver(before);
    ASSERT_TRUE(answered);
    EXPECT_EQ(reply(8).u.reply.errorFlag, 0) << result_of(8);
    ASSERT_EQ(server.count(), 1u);
    // The User-Agent tells which layer posted: the library's road sends Zyr_Tessel/3.2, the
    // module's own layer sends PWS_Viewer/4.1.
    EXPECT_NE(server.requests()[0].find("\r\nUser-Agent: PWS_Viewer/4.1"), std::string::npos) << server.requests()[0];
}

TEST(InetCodes, EveryLibraryErrorOfTheTableHasItsMessage) {
    int rows = 0;
    // Walks all 160 codes from 12000 to 12159 and counts those with a message; 0 means there is
    // none. A row added to or taken from the table changes the count and must be matched here.
    for (uint32_t code = 12000; code <= 12159; ++code)
        if (br_inet_message(code) != 0) ++rows;
    EXPECT_EQ(rows, 56);
    // Gaps inside the range, and the neighbours on either side of it, must give 0 rather than the
    // message of a nearby row.
    for (uint32_t none : {12000u, 12003u, 12035u, 12049u, 12149u, 11999u, 12160u}) EXPECT_EQ(br_inet_message(none), 0u);
    // The library's own numbers for libcurl's failures.
    EXPECT_EQ(pw::inet::error_for_curl(7), 12029u);   // could not connect
    EXPECT_EQ(pw::inet::error_for_curl(6), 12007u);   // could not resolve
    EXPECT_EQ(pw::inet::error_for_curl(28), 12002u);  // timed out
}

// Each call answers its failure in the library's numbers, and a handle it could not
// make is left NULL, so the caller never closes what was never opened.
TEST(InetResults, EachCallAnswersTheLibrarysNumberOfItsFailure) {
    // The first three handles are valid ones for the cases to misuse; the last is handed to the
    // calls that must fail to make one.
    pw::inet::Handle session = nullptr, connection = nullptr, request = nullptr, none = nullptr;
    ASSERT_TRUE(pw::inet::open("test", &session).ok());
    // No server is started in this test, so connecting and opening a request must succeed without
    // reaching one.
    ASSERT_TRUE(pw::inet::connect(session, "127.0.0.1", 9, nullptr, nullptr, 0, 0, &connection).ok());
    ASSERT_TRUE(pw::inet::open_request(connection, "POST", "/x", "HTTP/1.0", "*/*", 0, 0, &request).ok());
    std::string value;
    uint32_t bytes = 0;
    pw::inet::UrlParts parts;
    // The calls run while the array is being filled, from top to bottom; the loop below only
    // compares the results they left.
    struct Case {
        const char *what;
        pw::Result result;
        pw::Status status;
        int code;
    } cases[] = {
        {"a session where a connection belongs",
         pw::inet::open_request(session, "POST", "/x", "HTTP/1.0", "*/*", 0, 0, &none), pw::Status::kFailed,
         int(pw::inet::kErrorInvalidHandle)},
        {"a connection without a host", pw::inet::connect(session, "", 80, nullptr, nullptr, 0, 0, &none),
         pw::Status::kFailed, int(pw::inet::kErrorInvalidHandle)},
        {"a path with a blank", pw::inet::open_request(connection, "POST", "/a b", "HTTP/1.0", "*/*", 0, 0, &none),
         pw::Status::kFailed, 12005},
        {"an address that is none", pw::inet::crack_url("::", &parts), pw::Status::kFailed, 12005},
        {"an answer asked for before sending", pw::inet::query_info(request, pw::inet::kInfoContentType, &value),
         pw::Status::kFailed, 12019},
        {"the bytes of a connection", pw::inet::query_data_available(connection, &bytes), pw::Status::kFailed,
         int(pw::inet::kErrorInvalidHandle)},
        {"an option the library does not have", pw::inet::query_option(request, 1, &value), pw::Status::kFailed,
         12009},
        {"closing nothing", pw::inet::close_handle(nullptr), pw::Status::kFailed,
         int(pw::inet::kErrorInvalidHandle)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.result.status(), c.status) << c.what << ": " << c.result.text();
        EXPECT_EQ(c.result.code(), c.code) << c.what << ": " << c.result.text();
        EXPECT_FALSE(c.result.text().empty()) << c.what;
    }
    // Three of the cases were given this handle to fill, and it must still be null after them.
    EXPECT_EQ(none, nullptr);
    // Closed in the reverse order of opening, the request before its connection and the connection
    // before its session.
    for (pw::inet::Handle h : {request, connection, session}) EXPECT_TRUE(pw::inet::close_handle(h).ok());
}

}  // namespace
