// The network layer on its own: the header readers on a table of what servers
// send, and an engine stepped as the program steps it against the tests' loopback
// server (phases in order, errors of failed answers, addresses it refuses).
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../programs/tess_url_submit/su_loopback.h"
#include "../../support/pws_temp_dir.h"
#include "pw_net.h"

namespace {

TEST(NetHeaders, StatusLinesMediaTypesAndChallenges) {
    struct Status {
        const char *line;
        int32_t code;
        const char *reason;
    } statuses[] = {
        {"HTTP/1.0 200 OK\r\n", 200, "OK"},
        {"HTTP/1.1 401 Unauthorized\r\n", 401, "Unauthorized"},
        {"HTTP/1.0 404\r\n", 404, ""},
        {"HTTP/1.0 20x OK\r\n", -1, ""},
        {"Content-Type: text/html\r\n", -1, ""},
        {"HTTP/1.0 5000 Big\r\n", -1, ""},
        {"HTTP/1.0 500 Bad\x01\x7f thing\r\n", 500, "Bad thing"},
    };
    for (const Status &s : statuses) {
        std::string reason;
        EXPECT_EQ(pw::net::status_line(s.line, &reason), s.code) << s.line;
        if (s.code >= 0) {
            EXPECT_EQ(reason, s.reason) << s.line;
        }
    }
    struct Type {
        const char *value, *type;
    } types[] = {
        {"text/HTML; charset=utf-8", "text/html"}, {" application/x-xfdl ", "application/x-xfdl"},
        {"", ""}, {"text/html\r\nX: 1", ""}, {"a b/c", ""}, {"application/zyr_form;x=1", "application/zyr_form"},
    };
    for (const Type &t : types) EXPECT_EQ(pw::net::media_type(t.value), t.type) << t.value;
    struct Challenge {
        const char *value;
        bool basic;
        const char *realm;
    } challenges[] = {
        {"Basic realm=\"forms\"", true, "forms"},
        {"basic realm=plain, charset=\"UTF-8\"", true, "plain"},
        {"Digest realm=\"d\", Basic realm=\"b\"", true, "b"},
        {"Digest realm=\"Basic\"", false, ""},
        {"Basic realm=\"a\\\"b\"", true, "a\"b"},
        {"Basic realm=\"line\r\nbreak\"", true, "linebreak"},
        {"Bearer", false, ""},
    };
    for (const Challenge &c : challenges) {
        std::string realm;
        EXPECT_EQ(pw::net::basic_challenge(c.value, &realm), c.basic) << c.value;
        if (c.basic) {
            EXPECT_EQ(realm, c.realm) << c.value;
        }
    }
    EXPECT_TRUE(pw::net::header_value_ok("application/x-xfdl", 256));
    EXPECT_FALSE(pw::net::header_value_ok("a\nb", 256));
    EXPECT_FALSE(pw::net::header_value_ok(std::string(300, 'a'), 256));
    EXPECT_FALSE(pw::net::header_value_ok("", 256));
}

class Recorder : public pw::net::Observer {
public:
    std::vector<int32_t> phases;
    std::string answer;
    bool done = false;
    void progress(pw::net::Request &, int32_t phase) override {
        if (phases.empty() || phases.back() != phase) phases.push_back(phase);
    }
    bool credentials(pw::net::Request &, const std::string &, bool, std::string *, std::string *) override {
        return false;
    }
    std::string answer_file(pw::net::Request &, const std::string &name) override {
        named = name;
        return answer;
    }
    void finished(pw::net::Request &) override { done = true; }
    std::string named;
};

class Net : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.start("PWS_Viewer", "4.1"));
        engine_.bind_suffix("htm", "text/html");
        body_ = dir_.path() + "/body";
        std::ofstream(body_) << "a=b";
        recorder_.answer = dir_.path() + "/answer";
    }
    // A POST started, or NULL with the reason in *refused.
    pw::net::Request *post(const pw::net::PostOrder &order, pw::Result *refused = nullptr) {
        pw::net::Request *made = nullptr;
        pw::Result result = engine_.post(order, &recorder_, &made);
        if (refused) *refused = result;
        return made;
    }
    bool run(pw::net::Request *request, int ms = 10000) {
        for (int i = 0; i < ms && request && !recorder_.done; ++i) {
            struct pollfd fds[8];
            int timeout = -1;
            int n = engine_.wait_sources(fds, 8, &timeout);
            if (!engine_.step()) ::poll(fds, nfds_t(n), 1);
        }
        return recorder_.done;
    }
    pwstest::TempDir dir_{"pwnet"};
    std::string body_;
    pw::net::Engine engine_;
    Recorder recorder_;
};

TEST_F(Net, PhasesComeInOrderAndTheAnswerFileIsNamedByItsType) {
    sutest::Loopback server;
    server.answer.type = "text/html";
    server.answer.body = "<p>ok</p>";
    pw::net::Request *r = post({server.url("/p"), body_, "application/x-www-form-urlencoded"});
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r->status(), pw::net::kSucceeded);
    EXPECT_EQ(recorder_.phases, (std::vector<int32_t>{1, 2, 16, 8}));
    EXPECT_EQ(recorder_.named, "answer.htm");
    EXPECT_EQ(r->content_type(), "text/html");
    EXPECT_EQ(r->content_length(), 9);
    EXPECT_EQ(r->bytes_written(), 3);
    EXPECT_TRUE(engine_.idle());
    delete r;
}

TEST_F(Net, AFailedAnswerBecomesAnErrorWithItsStatusAndNoAnswerFile) {
    sutest::Loopback server;
    server.answer.status = 404;
    server.answer.reason = "Not Found";
    server.answer.body = "gone";
    pw::net::Request *r = post({server.url("/missing"), body_, "text/plain"});
    ASSERT_TRUE(run(r));
    EXPECT_EQ(r->status(), pw::net::kFailed);
    ASSERT_EQ(r->errors().size(), 1u);
    EXPECT_EQ(r->errors()[0].index, 404);
    EXPECT_EQ(r->errors()[0].location, "Not Found");
    EXPECT_EQ(r->errors()[0].parameter, server.url("/missing"));
    EXPECT_TRUE(r->answer_path().empty());
    delete r;
}

TEST_F(Net, AddressesAndTypesItWillNotSendAreRefused) {
    pw::Result refused;
    for (const char *url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "http://127.0.0.1/a b", "gopher://x",
                            "http://u:p@127.0.0.1/x", "https://user@example.org/",
                            // A password holding '/', '?' or '#' ends the host part early.
                            "http://user:pa/ss@127.0.0.1/x", "http://user:pa?ss@127.0.0.1/", "http://u:p#s@127.0.0.1/"}) {
        EXPECT_EQ(post({url, body_, "text/plain"}, &refused), nullptr) << url;
        EXPECT_EQ(refused.status(), pw::Status::kDenied) << url << ": " << refused.text();
    }
    EXPECT_EQ(post({"http://127.0.0.1/x", body_, "text/plain\r\nX-Evil: 1"}, &refused), nullptr);
    EXPECT_EQ(refused.status(), pw::Status::kDenied) << refused.text();
    EXPECT_EQ(post({"http://127.0.0.1/x", dir_.path(), "text/plain"}, &refused), nullptr);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.text().find("the file to send cannot be read"), std::string::npos) << refused.text();
    EXPECT_TRUE(engine_.idle());
}

// The form an address is shown in holds no user name or password, however the
// password is spelled; an address without them shows as it is.
TEST(NetAddresses, AShownAddressHoldsNoPassword) {
    const std::pair<const char *, const char *> cases[] = {
        {"http://u:p@127.0.0.1/x", "http://127.0.0.1/x"},
        {"https://user@example.org/", "https://example.org/"},
        {"http://user:pa/ss@host/x", "http://host/x"},
        {"http://user:pa?ss@host/", "http://host/"},
        {"http://user:p#ss@host", "http://host"},
        {"http://user:p@ss@host/x", "http://host/x"},
        // An '@' past a host and its port is the address's own.
        {"http://127.0.0.1:8080/a@b", "http://127.0.0.1:8080/a@b"},
        {"http://[::1]:80/x?to=a@b", "http://[::1]:80/x?to=a@b"},
        {"http://[::1]/users/@me", "http://[::1]/users/@me"},
        {"http://host/users/@me", "http://host/users/@me"},
        {"http://host:/x@y", "http://host:/x@y"},
        {"mailto:forms@example.org", "mailto:forms@example.org"},
    };
    for (const auto &c : cases) EXPECT_EQ(pw::net::without_user_info(c.first), c.second) << c.first;
}

TEST_F(Net, AKilledRequestStopsWithoutTellingItsObserver) {
    sutest::Loopback server;
    server.mode = sutest::Loopback::kStall;
    pw::net::Request *r = post({server.url("/s"), body_, "text/plain"});
    ASSERT_NE(r, nullptr);
    run(r, 200);
    EXPECT_TRUE(engine_.kill(r));
    EXPECT_FALSE(engine_.kill(r));
    EXPECT_EQ(r->status(), pw::net::kInterrupted);
    EXPECT_FALSE(recorder_.done);
    EXPECT_TRUE(engine_.idle());
    delete r;
}

}  // namespace
