// The mail form as a user completes it in the viewer: with the recipient filled in from
// the address, the user types the subject and presses Enter in a one-line field, and
// the mail goes at once, as a click on Send Mail sends it: the viewer submits the form
// to the staged tess_url, which sends it to the test's SMTP server on 127.0.0.1.
#include "../tess_url_mail/ml_sink.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

// The empty mandatory field's ground: the viewer's mandatory colour.
constexpr uint32_t kMandatory = 0xFFFFD0;
// The mail form's one-line fields lie one under the other, this far apart.
constexpr int kFieldPitch = 28;

class MailFormOnScreen : public ScreenTest {
protected:
    // The mail form as tess_url gives it to the viewer for "mailto:boss@example.org",
    // with the preferences that send it to sink; shown, its Subject field found.
    Box ShowMailForm(const mltest::SmtpSink &sink) {
        for (const char *sub : {"/config/pagewise", "/config/pagewise/prefs"}) mkdir((root_ + sub).c_str(), 0700);
        std::ofstream(root_ + "/config/pagewise/prefs/prefs.frm")
            << "<XFDL version=\"4.1.0\"><page sid=\"PAGE1\"><global sid=\"global\"/>"
               "<field sid=\"MAIL_HOST_FIELD\"><value>"
            << sink.host()
            << "</value></field><field sid=\"RETURN_ADDRESS_FIELD\"><value>me@here.test</value></field>"
               "</page></XFDL>\n";
        std::string form = read_file(MAIL_FORM_SOURCE);
        const std::string to = "<field sid=\"TO_FIELD\">\n\t\t\t<value></value>";
        const size_t at = form.find(to);
        EXPECT_NE(at, std::string::npos);
        if (at == std::string::npos) return Box{};
        form.replace(at, to.size(), "<field sid=\"TO_FIELD\">\n\t\t\t<value>boss@example.org</value>");
        Start({WriteForm("mail.xfd", form)});
        // To is filled in: the Subject field alone shows the mandatory colour.
        return Find(kMandatory, "mail_subject");
    }
    // Waits for the message sent to boss@example.org with the subject typed.
    void ExpectSent(mltest::SmtpSink &sink, const char *where) {
        ASSERT_TRUE(sink.wait_transactions(1)) << "Enter in " << where << " sent nothing" << Said();
        const mltest::Transaction t = sink.transactions().front();
        EXPECT_NE(std::find(t.commands.begin(), t.commands.end(), "RCPT TO:<boss@example.org>"), t.commands.end())
            << testing::PrintToString(t.commands);
        EXPECT_NE(t.data.find("\r\nSubject: hello there\r\n"), std::string::npos) << t.data;
        EXPECT_EQ(sink.connections(), 1u);
    }
};

TEST_F(MailFormOnScreen, EnterInTheSubjectSendsTheMail) {
    mltest::SmtpSink sink;
    const Box subject = ShowMailForm(sink);
    ASSERT_FALSE(HasFatalFailure());
    ClickInto(subject, "mail_subject_click");
    Type("hello there");
    Key(XK_Return);
    ExpectSent(sink, "the subject");
}

TEST_F(MailFormOnScreen, EnterInTheCcFieldSendsTheMail) {
    mltest::SmtpSink sink;
    const Box subject = ShowMailForm(sink);
    ASSERT_FALSE(HasFatalFailure());
    ClickInto(subject, "mail_subject_click");
    Type("hello there");
    Box cc = subject;
    cc.y += kFieldPitch;
    ClickInto(cc, "mail_cc_click");
    Key(XK_Return);
    ExpectSent(sink, "the Cc field");
}

// Enter with the subject still empty is refused (the viewer says what is missing); once
// the user has answered and typed the subject, the next Enter sends.
TEST_F(MailFormOnScreen, EnterAfterARefusedEnterSendsTheMail) {
    mltest::SmtpSink sink;
    const Box subject = ShowMailForm(sink);
    ASSERT_FALSE(HasFatalFailure());
    ClickInto(subject, "mail_subject_click");
    Key(XK_Return);
    std::vector<TopWindow> dialogs;
    ASSERT_TRUE(WaitUntil([&] { return !(dialogs = Dialogs()).empty(); })) << Picture("mail_refused") << Said();
    ASSERT_TRUE(PointAt(dialogs.front()));
    Key(XK_Return);
    ASSERT_TRUE(WaitUntil([&] { return Dialogs().empty(); })) << Said();
    EXPECT_EQ(sink.connections(), 0u);
    ClickInto(subject, "mail_subject_again");
    Type("hello there");
    Key(XK_Return);
    ExpectSent(sink, "the subject after a refused Enter");
}

}  // namespace
}  // namespace screentest
