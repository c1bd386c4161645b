// The off-line queue as the viewer reaches it: submissions made off-line are kept as
// archive forms under the first free name with a Send Now address of their own, the
// viewer is asked once on-line, and "yes" sends every kept submission again to the
// loopback server of the test; a failed send keeps its file.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ml_fixture.h"
#include "ml_sink.h"
#include "su_loopback.h"

namespace {

using mltest::kValue;

using mltest::option_of;

// Gives the names in sorted order, since readdir promises none and the tests compare whole lists.
// Entries that begin with a dot are left out, "." and ".." among them. A folder that cannot be
// opened gives an empty list, so an empty result does not tell a missing folder from an empty one.
std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        for (dirent *e; (e = readdir(d));)
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Cuts at the first blank line, which ends the HTTP header; the 4 steps over CR LF CR LF, so "POST
// /x HTTP/1.0\r\n\r\nabc" gives "abc". A request without a blank line gives an empty string.
std::string body_of(const std::string &raw) {
    size_t end = raw.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 4);
}

class Queue : public mltest::MailFixture {
protected:
    // write_prefs writes the whole file anew, so any field set earlier is gone afterwards. A test
    // that needs other settings beside this one has to call write_prefs itself with all of them.
    void offline(bool on) { write_prefs({{"OFF_LINE_CHECK", on ? "on" : "off"}}); }
    // Takes names in the queue's own order; count may be at most 11, the length of the table. The
    // base name keeps eight characters, so archive9 is followed by archiv10, which gives up a
    // letter for the second digit. The content is no form: these files only occupy names. A folder
    // that already exists is no trouble, as the results of mkdir are not looked at.
    void put_files(int count) {
        mkdir((root_ + "/data/pagewise").c_str(), 0700);
        mkdir(archive().c_str(), 0700);
        static const char *const kNames[] = {"archive.frm",  "archive1.frm", "archive2.frm", "archive3.frm",
                                             "archive4.frm", "archive5.frm", "archive6.frm", "archive7.frm",
                                             "archive8.frm", "archive9.frm", "archiv10.frm"};
        for (int i = 0; i < count; ++i) std::ofstream(archive() + "/" + kNames[i]) << "kept";
    }
    // The name is given without its folder. The caller owns the form and must UFLDestroy it.
    PWSObject *stored(const std::string &name) {
        return UFLReadFormFromString(sutest::file_text(archive() + "/" + name).c_str(), 0);
    }
};

TEST_F(Queue, AnOffLineSubmissionIsKeptUnderTheFirstFreeNameWithItsOwnSendAddress) {
    offline(true);
    put_files(4);  // archive.frm to archive3.frm
    std::string form = mltest::sample_form("kept for later");
    // The test starts no server for this address: off-line, the request has to succeed without
    // one.
    request(1, "http://127.0.0.1:9/cgi/post", form);
    ASSERT_TRUE(serve_until(1));
    EXPECT_EQ(reply(1).u.reply.errorFlag, 0) << result_of(1);
    EXPECT_STREQ(reply(1).u.reply.resultType, "application/zyr_form");
    PWSObject *thanks = form_of(1);
    ASSERT_NE(thanks, nullptr);
    EXPECT_EQ(option_of(thanks, "page1.CLOSE_BUTTON", kValue), "OK");
    UFLDestroy(thanks);

    ASSERT_TRUE(exists(archive() + "/archive4.frm"));
    PWSObject *kept = stored("archive4.frm");
    ASSERT_NE(kept, nullptr);
    // Here the reference itself names the option, down to the element url[0], so the option code
    // is 0; the lines below name only the item and pass the code of the option.
    EXPECT_EQ(option_of(kept, "page1.SEND.url[0]", 0), "application:tess_url/archive_send/archive4.frm");
    EXPECT_EQ(option_of(kept, "page1.URL_VALUE", kValue), "http://127.0.0.1:9/cgi/post");
    // The size is that of the form as it was submitted, not of the archive form that encloses it.
    EXPECT_EQ(option_of(kept, "page1.SIZE_VALUE", kValue), std::to_string(form.size()));
    EXPECT_EQ(option_of(kept, "page1.enclosure", 0x4020), "application/x-xfdl");
    EXPECT_FALSE(option_of(kept, "page1.DATE_VALUE", kValue).empty());
    UFLDestroy(kept);
    struct stat info;
    ASSERT_EQ(stat((archive() + "/archive4.frm").c_str(), &info), 0);
    // No permission bit for group or others may be set: a mode of 0600 leaves 0 under this mask,
    // while 0644 would leave 044.
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(Queue, TheTwelfthStoredFileIsArchiv11) {
    offline(true);
    // Fills archive.frm, archive1.frm to archive9.frm and archiv10.frm. The first file bears no
    // number, so the twelfth gets 11.
    put_files(11);
    request(2, "http://127.0.0.1:9/x", mltest::sample_form("twelfth"));
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(reply(2).u.reply.errorFlag, 0) << result_of(2);
    EXPECT_TRUE(exists(archive() + "/archiv11.frm"));
    PWSObject *kept = stored("archiv11.frm");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(option_of(kept, "page1.SEND.url[0]", 0), "application:tess_url/archive_send/archiv11.frm");
    UFLDestroy(kept);
}

TEST_F(Queue, YesSendsEveryKeptSubmissionAndTheFolderEndsEmpty) {
    sutest::Loopback server;
    server.answer.type = "application/zyr_nothing";
    offline(true);
    // The texts differ so that each post can be told by its body in what the server recorded.
    std::string a = mltest::sample_form("first kept"), b = mltest::sample_form("second kept");
    request(1, server.url("/one").c_str(), a);
    request(2, server.url("/two").c_str(), b);
    ASSERT_TRUE(serve_until(1));
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(names_in(archive()), (std::vector<std::string>{"archive.frm", "archive1.frm"}));
    EXPECT_EQ(server.count(), 0u);

    // On-line again: the next submission asks first and waits for the answer.
    offline(false);
    std::string c = mltest::sample_form("new one");
    request(3, server.url("/three").c_str(), c);
    // That no reply comes can only be seen by serving for a while and finding none.
    serve_for(200);
    EXPECT_FALSE(has(3));
    EXPECT_EQ(server.count(), 0u);
    std::string shown;
    // The question is copied to shown.frm by a separate program, so it may appear a little later;
    // the loop waits up to 200 times 10 ms, two seconds in all.
    for (int i = 0; i < 200 && shown.empty(); ++i) {
        shown = sutest::file_text(root_ + "/shown.frm");
        if (shown.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(shown.find("archive_question_answer_yes"), std::string::npos) << shown;

    request(4, "archive_question_answer_yes", "", "application/zyr_form");
    ASSERT_TRUE(serve_until(4));
    EXPECT_EQ(reply(4).u.reply.errorFlag, 0) << result_of(4);
    EXPECT_STREQ(reply(4).u.reply.resultType, "application/zyr_nothing");
    // Both kept posts went before the answer to "yes" came back.
    std::vector<std::string> bodies;
    // Looked at before request 3 is waited for. The checks search the list instead of indexing it,
    // so they set no order for the two posts.
    for (const std::string &raw : server.requests()) bodies.push_back(body_of(raw));
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), a), bodies.end());
    EXPECT_NE(std::find(bodies.begin(), bodies.end(), b), bodies.end());
    for (const std::string &raw : server.requests())
        if (body_of(raw) == a) {
            // Ties the body to its address: the form kept for /one must be posted there, not to
            // the address of another kept form.
            EXPECT_EQ(raw.rfind("POST /one HTTP/1.0\r\n", 0), 0u) << raw;
        }
    EXPECT_TRUE(names_in(archive()).empty());
    // The held submission went too.
    ASSERT_TRUE(serve_until(3));
    EXPECT_EQ(reply(3).u.reply.errorFlag, 0) << result_of(3);
    // The empty folder goes the next time the queue is looked at.
    request(5, server.url("/five").c_str(), c);
    ASSERT_TRUE(serve_until(5));
    EXPECT_FALSE(exists(archive()));
}

TEST_F(Queue, ASendThatFailsKeepsItsFile) {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is still 0, so the system picks a free one; getsockname then reads back
    // which it was.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(probe, reinterpret_cast<sockaddr *>(&addr), &len);
    close(probe);  // nobody listens there now
    offline(true);
    request(1, ("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/gone").c_str(),
            mltest::sample_form("stays"));
    ASSERT_TRUE(serve_until(1));
    offline(false);
    request(2, "archive_send/archive.frm", "", "application/zyr_form");
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(reply(2).u.reply.errorFlag, -1);
    EXPECT_NE(error_of(2).find("archive.frm"), std::string::npos) << result_of(2);
    // The file must bear its own name again, not the .sending name of a claimed file, or it could
    // not be sent later under the same selector.
    EXPECT_TRUE(exists(archive() + "/archive.frm"));
}

TEST_F(Queue, TwoRequestsToSendOneStoredSubmissionSendItOnce) {
    sutest::Loopback server;
    server.answer.type = "application/zyr_nothing";
    offline(true);
    request(1, server.url("/once").c_str(), mltest::sample_form("once"));
    ASSERT_TRUE(serve_until(1));
    ASSERT_TRUE(exists(archive() + "/archive.frm"));
    offline(false);
    // Both arrive before either is served: the first claims the file, the second finds it taken.
    request(2, "archive_send/archive.frm", "", "application/zyr_form");
    request(3, "archive_send/archive.frm", "", "application/zyr_form");
    ASSERT_TRUE(serve_until(2));
    ASSERT_TRUE(serve_until(3));
    EXPECT_EQ(reply(2).u.reply.errorFlag, 0) << result_of(2);
    EXPECT_EQ(reply(3).u.reply.errorFlag, 0) << result_of(3);
    // The request that found the file taken is answered without error too, so only the server's
    // count shows that a single post was made.
    EXPECT_EQ(server.count(), 1u);
    EXPECT_FALSE(exists(archive() + "/archive.frm"));
    EXPECT_FALSE(exists(archive() + "/archive.frm.sending"));
}

// A claimed file left behind that is no form (a crash mid-write, a stray file) is put
// back under its own name when the queue is looked at; the good send beside it is
// judged on its own: answered without error, its file gone, and sent once only.
TEST_F(Queue, AStrayClaimedFileDoesNotSpoilTheSendBesideIt) {
    sutest::Loopback server;
    server.answer.type = "application/zyr_nothing";
    offline(true);
    request(1, server.url("/good").c_str(), mltest::sample_form("good"));
    ASSERT_TRUE(serve_until(1));
    ASSERT_TRUE(exists(archive() + "/archive.frm"));
    // Stands in for a claimed file by its .sending suffix; the text breaks off inside a tag, so it
    // cannot be read as a form.
    std::ofstream(archive() + "/archive1.frm.sending") << "<XFDL version=\"4.1.0\"><page sid=\"cut";
    offline(false);
    request(2, "archive_send/archive.frm", "", "application/zyr_form");
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(server.count(), 1u);
    EXPECT_EQ(reply(2).u.reply.errorFlag, 0) << error_of(2);
    EXPECT_EQ(names_in(archive()), (std::vector<std::string>{"archive1.frm"}));

    // The stray file is told of when it is sent, and stays; nothing goes twice.
    request(3, "archive_send/archive1.frm", "", "application/zyr_form");
    ASSERT_TRUE(serve_until(3));
    EXPECT_EQ(reply(3).u.reply.errorFlag, -1);
    EXPECT_NE(error_of(3).find("archive1.frm: the stored form cannot be read"), std::string::npos) << error_of(3);
    EXPECT_EQ(server.count(), 1u);
    EXPECT_EQ(names_in(archive()), (std::vector<std::string>{"archive1.frm"}));
}

TEST_F(Queue, OnlyNamesOfTheQueueCanBeSentFromIt) {
    put_files(1);
    // This file really exists where the first two selectors lead from the archive folder, so their
    // refusal cannot come from a missing file. The others are near misses of queue names: a
    // leading zero, archive10 where the queue writes archiv10, and no base name at all.
    std::ofstream(root_ + "/data/pagewise/x") << "not queued";
    for (const char *selector : {"archive_send/../x", "archive_send/archive.frm/../../x", "archive_send/archive01.frm",
                                 "archive_send/archive10.frm", "archive_send/.frm"}) {
        // Static, so it keeps counting through the loop: the five selectors use the numbers 11 to
        // 15, and no reply can be taken for that of an earlier request.
        static int32_t number = 10;
        ++number;
        request(number, selector, "", "application/zyr_form");
        ASSERT_TRUE(serve_until(number)) << selector;
        EXPECT_EQ(reply(number).u.reply.errorFlag, -1) << selector;
        EXPECT_NE(error_of(number).find("Only a form of the transmission queue can be sent from it."),
                  std::string::npos)
            << result_of(number);
    }
    EXPECT_TRUE(exists(root_ + "/data/pagewise/x"));
    EXPECT_TRUE(exists(archive() + "/archive.frm"));
}

TEST_F(Queue, AYesWithNoQuestionOpenSendsNothing) {
    sutest::Loopback server;
    offline(true);
    request(1, server.url("/kept").c_str(), mltest::sample_form("kept"));
    ASSERT_TRUE(serve_until(1));
    // No submission is made between going on-line and the "yes", so nothing has caused the
    // question to be asked.
    offline(false);
    request(2, "archive_question_answer_yes", "", "application/zyr_form");
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(reply(2).u.reply.errorFlag, 0) << result_of(2);
    EXPECT_STREQ(reply(2).u.reply.resultType, "application/zyr_nothing");
    // Serves on for a while so that a post made after the reply would still be counted.
    serve_for(100);
    EXPECT_EQ(server.count(), 0u);
    EXPECT_TRUE(exists(archive() + "/archive.frm"));
}

TEST_F(Queue, AMailSubmissionOnLineNeverAsksAndACompletedMailFormOffLineIsQueuedUnderItsAddresses) {
    mltest::SmtpSink sink;
    // Something is waiting in the queue, so an on-line submission would have a reason to ask.
    put_files(1);
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    request(1, "mailto:a@example.org?subject=S", mltest::sample_form("mail"));
    ASSERT_TRUE(serve_until(1));
    EXPECT_STREQ(reply(1).u.reply.resultType, "application/zyr_form") << result_of(1);
    EXPECT_FALSE(exists(root_ + "/shown.frm"));

    PWSObject *mail = form_of(1);
    ASSERT_NE(mail, nullptr);
    // An untidy list on purpose: split at the commas it gives two addresses with blanks around
    // them and two empty entries. The kept address below has the blanks trimmed and the empty
    // entries dropped.
    ASSERT_EQ(UFLSetLiteralByRef(mail, "page1.TO_FIELD", kValue, " a@example.org ,, b@example.org,"), 0);
    char *text = nullptr;
    ASSERT_EQ(UFLWriteFormToString(mail, &text, nullptr, 0), 0);
    std::string completed = text;
    cp_free(text);
    UFLDestroy(mail);
    // The mail fields are repeated because the file is replaced as a whole.
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}, {"OFF_LINE_CHECK", "on"}});
    request(2, "send_mail_message", completed, "application/x-xfdl");
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(reply(2).u.reply.errorFlag, 0) << result_of(2);
    EXPECT_STREQ(reply(2).u.reply.resultType, "application/zyr_form");
    // archive.frm is taken by put_files(1), so the mail gets the next name.
    ASSERT_TRUE(exists(archive() + "/archive1.frm"));
    PWSObject *kept = stored("archive1.frm");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(option_of(kept, "page1.URL_VALUE", kValue), "mailto:a@example.org,b@example.org");
    UFLDestroy(kept);
    // Counts accepted connections, not finished dialogues, so even a connection dropped at once
    // would show.
    EXPECT_EQ(sink.connections(), 0u);
}

}  // namespace
