// The mail program's road (MAPI_CHECK on) as the viewer reaches it, with a double of
// the user's mail program in place of xdg-email: recipients, subject and note from
// the address, a submitted form attached as enclform.frm, the malformed address
// refused; and the argument vector the real hand-over gives xdg-email.
#include "ml_fixture.h"
#include "pw_mail.h"
#include "../../support/pws_temp_dir.h"

namespace {

// The user's mail program: it keeps each message (with the attachments' bytes, read
// while they exist) and answers as scripted.
class MailProgram : public pw::mail::Client {
public:
    // What one call of send() was given. attached runs parallel to message.attachments: the bytes
    // at an index belong to the attachment at the same index.
    struct Sent {
        pw::mail::Message message;
        bool dialog = false;
        std::vector<std::string> attached;
    };
    // Held while sent is added to or counted.
    std::mutex lock;
    std::vector<Sent> sent;
    // The answer to each send() until a test replaces it; as constructed it stands for success.
    pw::Result result;
    // Files are read before the lock is taken, so it covers just the append and the copy of the
    // answer. A message is recorded even when the scripted answer is a failure, so count() tells
    // how often the module called, not how many mails succeeded.
    pw::Result send(const pw::mail::Message &message, bool dialog) override {
        Sent s{message, dialog, {}};
        for (const pw::mail::Attachment &a : message.attachments) s.attached.push_back(sutest::file_text(a.path));
        std::lock_guard<std::mutex> hold(lock);
        sent.push_back(s);
        return result;
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(lock);
        return sent.size();
    }
};

// Puts the double in the place of the mail program and turns MAPI_CHECK on for each test. Tests
// that need the system's own client take the double out again with set_client(nullptr).
class Mapi : public mltest::MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        pw::mail::set_client(&program_);
        write_prefs({{"MAPI_CHECK", "on"}});
    }
    // The client is registered by address and program_ dies with the fixture, so the registration
    // has to be cleared here; otherwise the next user of the client would follow a dangling
    // pointer.
    void TearDown() override {
        MailFixture::TearDown();
        pw::mail::set_client(nullptr);
    }
    MailProgram program_;
};

// Keeps the order of the message's recipients, so comparing the result with a list checks their
// order too.
std::vector<std::string> of_class(const pw::mail::Message &m, int recipientClass) {
    std::vector<std::string> out;
    for (const pw::mail::Recipient &r : m.recipients)
        if (r.recipientClass == recipientClass) out.push_back(r.address);
    return out;
}

TEST_F(Mapi, TwoAddressesAndAnEmptyPieceGiveTwoToRecipientsAndTheFormIsAttached) {
    std::string form = mltest::sample_form("attached");
    request(1, "mailto:a@x.test,,b@y.test", form);
    ASSERT_TRUE(serve_until(1));
    EXPECT_EQ(reply(1).u.reply.errorFlag, 0) << result_of(1);
    EXPECT_STREQ(reply(1).u.reply.resultType, "application/zyr_nothing");
    ASSERT_EQ(program_.count(), 1u);
    const MailProgram::Sent &s = program_.sent[0];
    EXPECT_EQ(of_class(s.message, pw::mail::kTo), (std::vector<std::string>{"a@x.test", "b@y.test"}));
    ASSERT_EQ(s.message.attachments.size(), 1u);
    EXPECT_EQ(s.message.attachments[0].name, "enclform.frm");
    // The copy on disk has to carry the name itself, since xdg-email is handed only a path.
    EXPECT_EQ(s.message.attachments[0].path.substr(s.message.attachments[0].path.rfind('/')), "/enclform.frm");
    // Compares the bytes read during send(); by now the file is gone.
    EXPECT_EQ(s.attached[0], form);
    EXPECT_TRUE(s.dialog);  // the address does not give everything
    EXPECT_FALSE(exists(s.message.attachments[0].path));  // the copy is gone afterwards
}

TEST_F(Mapi, AnAddressThatGivesEverythingGoesWithoutTheDialogAndBodiesJoinByALineFeed) {
    // Recipients come from both the path and the "to" field, the path's first. "BODY" counts as a
    // second body, so field names are matched without regard to case.
    request(2, "mailto:a@x.test?to=t@x.test&cc=c@x.test&bcc=b@x.test&subject=Hello%20there&body=one&BODY=two",
            "name=value", "application/x-www-form-urlencoded");
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(reply(2).u.reply.errorFlag, 0) << result_of(2);
    ASSERT_EQ(program_.count(), 1u);
    const MailProgram::Sent &s = program_.sent[0];
    EXPECT_FALSE(s.dialog);
    EXPECT_EQ(of_class(s.message, pw::mail::kTo), (std::vector<std::string>{"a@x.test", "t@x.test"}));
    EXPECT_EQ(of_class(s.message, pw::mail::kCc), (std::vector<std::string>{"c@x.test"}));
    EXPECT_EQ(of_class(s.message, pw::mail::kBcc), (std::vector<std::string>{"b@x.test"}));
    EXPECT_EQ(s.message.subject, "Hello there");
    EXPECT_EQ(s.message.note, "one\ntwo");
    // URL-encoded data is not attached.
    EXPECT_TRUE(s.message.attachments.empty());
}

TEST_F(Mapi, AMalformedAddressIsRefused) {
    // The first address has a field that is not accepted, the second a field with no "=" and
    // value.
    for (const char *url : {"mailto:a@x.test?reply-to=z@x.test", "mailto:a@x.test?subject"}) {
        // Being static, the number is set to 10 once and keeps counting through the loop, so the
        // two requests go out as 11 and 12 and each reply can be told apart.
        static int32_t number = 10;
        ++number;
        request(number, url, mltest::sample_form("x"));
        ASSERT_TRUE(serve_until(number)) << url;
        EXPECT_EQ(reply(number).u.reply.errorFlag, -1) << url;
        EXPECT_NE(error_of(number).find("The mailto: URL is incorrectly formed."), std::string::npos)
            << result_of(number);
    }
    // Refusal has to come before the mail program is called, not after.
    EXPECT_EQ(program_.count(), 0u);
}

TEST_F(Mapi, ACancelledMailEndsNormallyAndARefusedLogonIsReported) {
    // Giving the mail up is the user's choice, so it ends like a sent mail, with errorFlag 0 and
    // nothing to show; a denied logon, below, is an error.
    program_.result = pw::Result(pw::Status::kCancelled, "the user gave the mail up");
    request(20, "mailto:a@x.test", mltest::sample_form("x"));
    ASSERT_TRUE(serve_until(20));
    EXPECT_EQ(reply(20).u.reply.errorFlag, 0) << result_of(20);
    EXPECT_STREQ(reply(20).u.reply.resultType, "application/zyr_nothing");
    program_.result = pw::Result(pw::Status::kDenied, "no logon");
    request(21, "mailto:a@x.test", mltest::sample_form("x"));
    ASSERT_TRUE(serve_until(21));
    EXPECT_EQ(reply(21).u.reply.errorFlag, -1);
    EXPECT_NE(error_of(21).find("The mail program refused to log on"), std::string::npos) << result_of(21);
}

TEST_F(Mapi, WithoutAMailProgramTheMailFormComesBack) {
    // Both steps are needed: the double must go, and the program path must name a file that does
    // not exist, or a mailer installed on the test machine could be started.
    pw::mail::set_client(nullptr);
    pw::mail::set_program(root_ + "/no-such-mailer");
    request(30, "mailto:a@x.test", mltest::sample_form("x"));
    ASSERT_TRUE(serve_until(30));
    pw::mail::set_program("");
    EXPECT_STREQ(reply(30).u.reply.resultType, "application/zyr_form") << result_of(30);
    EXPECT_EQ(program_.count(), 0u);
}

TEST_F(Mapi, TheSystemsMailProgramIsRunWithAnArgumentVector) {
    // A stand-in for xdg-email that writes each argument on a line of its own.
    std::string program = root_ + "/xdg-email";
    // "$@" in quotes keeps each argument whole, and printf '%s\n' prints one that starts with a
    // dash as it stands. The temporary stream closes at the end of the statement, so the script is
    // complete before it is run.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << root_
                           << "/args.txt'\n";
    chmod(program.c_str(), 0700);
    pw::mail::set_client(nullptr);
    pw::mail::set_program(program);
    // The subject decodes to A $(touch x); and the body to b'" so that a shell anywhere on the way
    // would expand or split them. The argument list expected below has both unchanged.
    request(31, "mailto:a@x.test?subject=A%20%24(touch%20x)%3B&body=b%27%22", mltest::sample_form("x"));
    ASSERT_TRUE(serve_until(31));
    pw::mail::set_program("");
    EXPECT_EQ(reply(31).u.reply.errorFlag, 0) << result_of(31);
    std::string args = sutest::file_text(root_ + "/args.txt");
    EXPECT_EQ(args.rfind("--utf8\n--subject\nA $(touch x);\n--body\nb'\"\n--attach\n", 0), 0u) << args;
    // The address is the last argument, after the path of the attachment.
    EXPECT_NE(args.find("/enclform.frm\na@x.test\n"), std::string::npos) << args;
    EXPECT_FALSE(exists(root_ + "/x"));
}

TEST_F(Mapi, OnlyPlainAddressesReachTheMailProgram) {
    // A recipient that is itself an address with a query would have the mail program
    // attach a file the user never chose; one that reads as an option likewise.
    const char *const selectors[] = {
        "mailto:ok@x.test?to=mailto%3Aevil%40x.test%3Fattach%3D%2Fetc%2Fpasswd",
        "mailto:mailto:evil@x.test?attach=/etc/passwd",
        "mailto:ok@x.test?cc=evil@x.test%3Fattach%3D%2Fetc%2Fpasswd",
        "mailto:ok@x.test?bcc=--attach%3D%2Fetc%2Fpasswd",
        "mailto:evil@x.test&attach=/etc/passwd",
    };
    int32_t number = 40;
    for (const char *selector : selectors) {
        request(number, selector, mltest::sample_form("x"));
        ASSERT_TRUE(serve_until(number)) << selector;
        EXPECT_EQ(reply(number).u.reply.errorFlag, -1) << selector;
        EXPECT_NE(error_of(number).find("The mailto: URL is incorrectly formed."), std::string::npos)
            << selector << ": " << result_of(number);
        ++number;
    }
    EXPECT_EQ(program_.count(), 0u);
}

TEST(MailProgramArguments, XdgEmailGetsOptionsThenAddressesAndNoAddressThatReadsAsAnOption) {
    pw::mail::Message m;
    // A subject or note may begin with a dash, because each follows its option as that option's
    // value. The To address stands alone at the end, where a dash would make it an option.
    m.subject = "-s is a subject";
    m.note = "--body too";
    m.recipients = {{pw::mail::kTo, "a@x.test"}, {pw::mail::kCc, "c@x.test"}, {pw::mail::kBcc, "b@x.test"}};
    m.attachments = {{"/tmp/f/enclform.frm", "enclform.frm"}};
    std::vector<std::string> args;
    std::string bad;
    ASSERT_TRUE(pw::mail::xdg_email_arguments(m, &args, &bad));
    EXPECT_EQ(args, (std::vector<std::string>{"--utf8", "--cc", "c@x.test", "--bcc", "b@x.test", "--subject",
                                              "-s is a subject", "--body", "--body too", "--attach",
                                              "/tmp/f/enclform.frm", "a@x.test"}));
    // One such address refuses the whole message, though the other recipients are good, and bad
    // receives the address at fault.
    m.recipients.push_back({pw::mail::kTo, "--help"});
    EXPECT_FALSE(pw::mail::xdg_email_arguments(m, &args, &bad));
    EXPECT_EQ(bad, "--help");
}

// The system's client answers why a mail did not go: the helper's exit status, or the
// address it refused before starting anything.
TEST(MailProgramHandOver, TheSystemsClientSaysWhyAMailDidNotGo) {
    pwstest::TempDir root("pws_mailer_");
    ASSERT_FALSE(root.path().empty());
    // code holds the helper's exit status or an errno value. The last case's helper would exit
    // with 0, so its EINVAL can come only from the check of the address.
    struct Case {
        const char *what;
        int exitStatus;
        std::string address;
        pw::Status status;
        int code;
    } cases[] = {
        {"handed over", 0, "a@x.test", pw::Status::kOk, 0},
        {"the helper failed", 3, "a@x.test", pw::Status::kFailed, 3},
        {"an address read as an option", 0, "--attach=/etc/passwd", pw::Status::kFailed, EINVAL},
    };
    // With no client set, client() gives the system's own, built on the path from set_program().
    pw::mail::set_client(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The first and third cases share the name xdg-email-0, which does no harm as the script
        // written is the same.
        const std::string program = root.path() + "/xdg-email-" + std::to_string(c.exitStatus);
        std::ofstream(program) << "#!/bin/sh\nexit " << c.exitStatus << "\n";
        ASSERT_EQ(chmod(program.c_str(), 0700), 0);
        pw::mail::set_program(program);
        pw::mail::Client *client = pw::mail::client();
        ASSERT_NE(client, nullptr);
        pw::mail::Message m;
        m.recipients = {{pw::mail::kTo, c.address}};
        const pw::Result sent = client->send(m, true);
        EXPECT_EQ(sent.status(), c.status) << sent.text();
        EXPECT_EQ(sent.code(), c.code) << sent.text();
        // The text is empty exactly when the send succeeded, so a caller can count on a reason for
        // each failure.
        EXPECT_EQ(sent.ok(), sent.text().empty()) << sent.text();
    }
    pw::mail::set_program(root.path() + "/no-such-mailer");
    // A null client is how a missing mail program shows itself, so callers must check for it
    // before sending.
    EXPECT_EQ(pw::mail::client(), nullptr);
    pw::mail::set_program("");
}

}  // namespace
