// The limits of a request against hostile servers on 127.0.0.1, reached as the viewer
// reaches the module: an answer larger than the preferences allow, a request that
// would never end, an SMTP reply that never ends, a server that drops the mail, and
// the header text of a mail.
#include <dirent.h>

#include <algorithm>

#include "ml_fixture.h"
#include "ml_sink.h"
#include "su_loopback.h"

namespace {

// Adds to the mail fixture a look at what a request leaves in the temporary folder. The tests
// share one course: write the preferences, submit a request under a number, serve until the reply
// with that number comes, then read its errorFlag, -1 for a failure and 0 for success.
class Limits : public mltest::MailFixture {
protected:
    // The files left in the temporary folder that hold what the server sent.
    std::vector<std::string> answers_left() {
        // An answer is known by its first four bytes, "xxxx", so a test that relies on this list
        // must serve bodies that begin that way; other files in the folder are passed over. If the
        // folder cannot be opened the list is empty, as it is when no answer was left.
        std::vector<std::string> names;
        DIR *dir = opendir((root_ + "/tmp").c_str());
        if (!dir) return names;
        for (dirent *e; (e = readdir(dir));)
            if (e->d_name[0] != '.' && sutest::file_text(root_ + "/tmp/" + e->d_name).rfind("xxxx", 0) == 0)
                names.push_back(e->d_name);
        closedir(dir);
        return names;
    }
};

TEST_F(Limits, AnAnswerPastTheSizeLimitFailsTheRequestAndLeavesNoFile) {
    write_prefs({{"ANSWER_SIZE_LIMIT", "4096"}});
    sutest::Loopback server;
    server.answer.type = "text/html";
    // One byte more than the 4096 allowed; together with the 4096-byte answer further down this
    // pins the limit as inclusive.
    server.answer.body = std::string(4097, 'x');
    std::string url = server.url("/endless");
    request(1, url, mltest::sample_form("x"));
    ASSERT_TRUE(serve_until(1));
    EXPECT_EQ(reply(1).u.reply.errorFlag, -1);
    EXPECT_NE(error_of(1).find("The answer was larger than the preference ANSWER_SIZE_LIMIT allows and was not kept. "
                               "The URL was: " + url),
              std::string::npos)
        << result_of(1);
    // A refused answer must not reach the browser either. The count of one after the second
    // request relies on this list still being empty here.
    EXPECT_TRUE(sutest::doubles().browser.shown.empty());
    EXPECT_EQ(answers_left(), std::vector<std::string>());

    // At the limit itself the answer is whole.
    server.answer.body = std::string(4096, 'x');
    request(2, url, mltest::sample_form("x"));
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(reply(2).u.reply.errorFlag, 0) << result_of(2);
    ASSERT_EQ(sutest::doubles().browser.shown.size(), 1u);
}

// The folder of received answers has a bound of its own: an answer that would take it
// past the preference is refused with the folder named, and what the folder held stays.
TEST_F(Limits, AnAnswerThatWouldOverfillTheReceivedFolderIsRefusedAndTheFolderKept) {
    write_prefs({{"RECEIVED_FILES_LIMIT", "100"}});
    sutest::Loopback server;
    server.answer.type = "application/x-sh";
    const std::string folder = root_ + "/data/pagewise/received";
    // With a limit of 100: 60 is kept, 41 would make 101 and is refused, 40 makes exactly 100 and
    // is kept, 5 would make 105 and is refused. The 40 also shows that the refused 41 was not
    // counted.
    const struct {
        size_t bytes;
        bool kept;
    } answers[] = {{60, true}, {41, false}, {40, true}, {5, false}};
    std::vector<std::string> held;
    int32_t number = 10;
    for (const auto &a : answers) {
        // The prefix lets answers_left() recognise the body, and taking 4 off keeps the whole at
        // a.bytes, so no size in the table may be below 4. The filler changes with the number (10
        // gives 'k', 11 gives 'l'), which makes each body distinct when the folder is compared.
        server.answer.body = "xxxx" + std::string(a.bytes - 4, char('a' + number % 26));
        request(number, server.url("/answer"), mltest::sample_form("x"));
        ASSERT_TRUE(serve_until(number));
        EXPECT_EQ(reply(number).u.reply.errorFlag, a.kept ? 0 : -1) << a.bytes << ": " << result_of(number);
        if (a.kept) {
            held.push_back(server.answer.body);
        } else {
            EXPECT_NE(error_of(number).find("The answer was not kept: the folder of received files would hold more "
                                            "than the preference RECEIVED_FILES_LIMIT allows. Remove the answers you no "
                                            "longer need from the folder: " + folder),
                      std::string::npos)
                << result_of(number);
        }
        std::vector<std::string> found;
        if (DIR *dir = opendir(folder.c_str())) {
            for (dirent *e; (e = readdir(dir));)
                if (e->d_name[0] != '.') found.push_back(sutest::file_text(folder + "/" + e->d_name));
            closedir(dir);
        }
        // readdir() promises no order, so both lists are sorted and the comparison is by content,
        // not by file name.
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected = held;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected) << a.bytes;
        // Checked for kept answers as well: once an answer is in the received folder, no copy may
        // stay in the temporary one.
        EXPECT_EQ(answers_left(), std::vector<std::string>()) << a.bytes;
        ++number;
    }
}

TEST_F(Limits, ARequestEndsByItsTimeLimitWhateverItsServerDoes) {
    write_prefs({{"REQUEST_TIME_LIMIT", "100"}});
    sutest::Loopback server;
    server.mode = sutest::Loopback::kStall;
    std::string url = server.url("/slow");
    request(3, url, mltest::sample_form("x"));
    // Connected and written: each byte would restart the 240-second time-out; the
    // request's own limit comes first.
    serve_for(300);
    EXPECT_FALSE(has(3));
    // The test clock moves, not the real one: 101 is just past the limit of 100 and well short of
    // 240, so the connection's own time-out cannot be what ends the request.
    sutest::test_now() += 101;
    ASSERT_TRUE(serve_until(3));
    EXPECT_EQ(reply(3).u.reply.errorFlag, -1);
    EXPECT_NE(error_of(3).find("The request took longer than the preference REQUEST_TIME_LIMIT allows and was "
                               "stopped. The URL was: " + url),
              std::string::npos)
        << result_of(3);
}

TEST_F(Limits, AnEndlessSmtpReplyFailsTheSendWithTheServersFirstLine) {
    mltest::SmtpSink sink;
    sink.endlessReply = true;
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    // Naming cc, bcc, subject and body, even with empty values, makes the module send at once
    // instead of returning the mail form to complete.
    request(4, "mailto:a@example.org?cc=&bcc=&subject=S&body=B", "", "application/zyr_form");
    ASSERT_TRUE(serve_until(4, 60000));
    EXPECT_EQ(reply(4).u.reply.errorFlag, -1);
    EXPECT_NE(error_of(4).find("sink.test greets you at length"), std::string::npos) << result_of(4);
    // Only the first line of the reply may be quoted; otherwise the error text would grow with
    // whatever the server goes on sending.
    EXPECT_EQ(error_of(4).find("and more"), std::string::npos) << result_of(4);
}

TEST_F(Limits, AServerThatDropsTheMailIsNotReportedWithItsLastReply) {
    mltest::SmtpSink sink;
    sink.dropAfterData = true;
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    request(5, "mailto:a@example.org?cc=&bcc=&subject=S&body=B", "", "application/zyr_form");
    ASSERT_TRUE(serve_until(5));
    EXPECT_EQ(reply(5).u.reply.errorFlag, -1);
    std::string text = error_of(5);
    EXPECT_NE(text.find("The mail server closed the connection before the mail was sent."), std::string::npos)
        << text;
    // In SMTP 250 and 354 are replies of success, so quoting the last one received would give a
    // misleading reason for the failure.
    EXPECT_EQ(text.find("(250)"), std::string::npos) << text;
    EXPECT_EQ(text.find("(354)"), std::string::npos) << text;
}

TEST_F(Limits, LineBreaksInAHeaderValueAreTakenOut) {
    mltest::SmtpSink sink;
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    request(6, "mailto:a@example.org?cc=&bcc=&subject=Hi%0D%0ABcc:%20evil@example.org&body=B", "",
            "application/zyr_form");
    ASSERT_TRUE(serve_until(6));
    EXPECT_EQ(reply(6).u.reply.errorFlag, 0) << result_of(6);
    auto sent = sink.transactions();
    // Blind copies go out as a second message, so a single transaction shows that the text after
    // the line break did not become a recipient.
    ASSERT_EQ(sent.size(), 1u);
    const std::string &data = sent[0].data;
    size_t at = data.find("\r\nSubject: ");
    ASSERT_NE(at, std::string::npos) << data;
    // The 11 is the length of "\r\nSubject: ", and the search for the end starts at at + 2 to step
    // over the CR LF that was matched. The two characters are dropped with nothing put in their
    // place, hence "HiBcc:".
    EXPECT_EQ(data.substr(at + 11, data.find("\r\n", at + 2) - at - 11), "HiBcc: evil@example.org") << data;
}

}  // namespace
