// Posting through the network object of a browser that answers as "NETSCAPE": the
// object registered the way its browser registers it, a 401 with the password dialog
// and the retry a second later, a 204, and a browser without the object.
#include "br_fixture.h"

namespace {

using brtest::BrowserDouble;

// Registration is a separate step and not part of the set-up, because one test needs a browser
// whose object is missing.
class NetObject : public brtest::Module {
protected:
    // Creates the object's class key in the user's hive; the commit makes the change visible to
    // whoever opens the hive next. An ASSERT in here leaves only this helper, so a test goes on
    // after a failed registration, although it is marked as failed.
    void register_object() {
        pw::reg::Hive user;
        ASSERT_TRUE(user.open(pw::reg::user_hive_path()));
        user.create_key("Software\\Classes\\Netscape.Network.1");
        ASSERT_TRUE(user.commit());
    }
};

TEST_F(NetObject, AFormIsPostedAndItsAnswerComesBack) {
    BrowserDouble browser("NETSCAPE");
    ASSERT_TRUE(browser.start());
    register_object();
    sutest::Loopback server;
    // The length is given because the text holds a zero byte: 19 characters of markup plus the two
    // bytes after it make 21. Without it the string would end after 19, and the test would not
    // show that the answer is carried by length.
    server.answer.body = std::string("<XFDL>answer</XFDL>\0\x01", 21);
    std::string form(70000, 'f');  // more than one read of the object
    request(1, server.url("/post"), form.c_str());
    ASSERT_TRUE(serve_until(1));
    EXPECT_EQ(reply(1).u.reply.errorFlag, 0) << result_of(1);
    EXPECT_STREQ(reply(1).u.reply.resultType, "application/x-xfdl");
    EXPECT_EQ(result_of(1), server.answer.body);
    ASSERT_EQ(server.count(), 1u);
    std::string raw = server.requests()[0];
    // The minor version is left open here, unlike in the test of the library's road, which demands
    // HTTP/1.0.
    EXPECT_EQ(raw.rfind("POST /post HTTP/1.", 0), 0u) << raw;
    EXPECT_NE(raw.find("\r\nContent-Type: application/x-xfdl\r\n"), std::string::npos) << raw;
    EXPECT_EQ(brtest::body_of(raw), form);
}

TEST_F(NetObject, A401PostsAgainASecondLaterWithTheCredentialsAndKeepsThem) {
    BrowserDouble browser("NETSCAPE");
    ASSERT_TRUE(browser.start());
    register_object();
    sutest::Loopback server;
    server.let_in("Basic dTpw");
    server.answer.type = "application/zyr_nothing";
    auto &prompt = sutest::doubles().prompt;
    prompt.answers.push_back({true, "u", "p"});
    std::string url = server.url("/private");
    request(2, url, "secret form");
    // Serving for a while without moving the test's clock must not bring the second post, since
    // the retry waits for brtest::now() to advance. The request stays open meanwhile, with no
    // reply.
    serve_for(300);
    ASSERT_EQ(server.count(), 1u);
    EXPECT_FALSE(has(2));
    EXPECT_EQ(server.requests()[0].find("Authorization"), std::string::npos);
    std::string user, password;
    // The credentials can already be looked up before the second post has gone out, so they are
    // kept before the server has accepted them.
    ASSERT_EQ(TesselURLAdjustForAuth("NETSCAPE", getpid(), url.c_str(), &user, &password), 0);
    EXPECT_EQ(user, "u");
    EXPECT_EQ(password, "p");
    brtest::now() += 2;  // the second has passed
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(reply(2).u.reply.errorFlag, 0) << result_of(2);
    auto raw = server.requests();
    // Exactly two posts: the one that was refused and the one with the credentials. The form must
    // be sent in full both times.
    ASSERT_EQ(raw.size(), 2u);
    EXPECT_EQ(raw[1].rfind("POST /private HTTP/1.", 0), 0u) << raw[1];  // never user:pass@ in the address
    EXPECT_NE(raw[1].find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos) << raw[1];
    EXPECT_EQ(brtest::body_of(raw[1]), "secret form");
}

// Unlike on the road through the Internet library, where the 401 page is shown and the error flag
// is 0, cancelling here ends the request with an error and its text. The single request at the
// server shows that no retry was set up.
TEST_F(NetObject, ACancelledDialogEndsWithNoAuthorization) {
    BrowserDouble browser("NETSCAPE");
    ASSERT_TRUE(browser.start());
    register_object();
    sutest::Loopback server;
    server.let_in("Basic dTpw");
    sutest::doubles().prompt.answers.push_back({false, "", ""});
    request(3, server.url("/private"), "form");
    ASSERT_TRUE(serve_until(3));
    EXPECT_EQ(reply(3).u.reply.errorFlag, -1);
    EXPECT_NE(result_of(3).find("Unable to gain authorization to server"), std::string::npos) << result_of(3);
    EXPECT_EQ(server.count(), 1u);
}

// An answer with neither body nor type still ends well; the caller receives the type for nothing
// to show in place of the one the server left out.
TEST_F(NetObject, A204WithTheMessageFlagCountsAsSuccess) {
    BrowserDouble browser("NETSCAPE");
    ASSERT_TRUE(browser.start());
    register_object();
    sutest::Loopback server;
    server.answer.status = 204;
    server.answer.reason = "No Content";
    server.answer.type = "";
    server.answer.body = "";
    request(4, server.url("/noted"), "form");
    ASSERT_TRUE(serve_until(4));
    EXPECT_EQ(reply(4).u.reply.errorFlag, 0) << result_of(4);
    EXPECT_STREQ(reply(4).u.reply.resultType, "application/zyr_nothing");
}

// The exchange itself succeeds, but the status of 500 makes the reply an error, and the result
// then carries a message for the user.
TEST_F(NetObject, AServerErrorEndsWithTheServersError) {
    BrowserDouble browser("NETSCAPE");
    ASSERT_TRUE(browser.start());
    register_object();
    sutest::Loopback server;
    server.answer.status = 500;
    server.answer.reason = "Broken";
    server.answer.type = "text/html";
    server.answer.body = "<html>broken</html>";
    request(5, server.url("/broken"), "form");
    ASSERT_TRUE(serve_until(5));
    EXPECT_EQ(reply(5).u.reply.errorFlag, -1);
    EXPECT_NE(result_of(5).find("An error occurred at the server"), std::string::npos) << result_of(5);
}

// The object is deliberately left unregistered. The browser runs, so the failure comes from the
// missing object alone.
TEST_F(NetObject, WithoutTheObjectTheRequestFailsAndNothingIsPosted) {
    BrowserDouble browser("NETSCAPE");
    ASSERT_TRUE(browser.start());
    sutest::Loopback server;
    request(6, server.url("/post"), "form");
    ASSERT_TRUE(serve_until(6));
    EXPECT_EQ(reply(6).u.reply.errorFlag, -1);
    EXPECT_NE(result_of(6).find("network object"), std::string::npos) << result_of(6);
    // Serving on after the reply gives a late post the time to show itself before the count is
    // taken.
    serve_for(100);
    EXPECT_EQ(server.count(), 0u);
}

}  // namespace
