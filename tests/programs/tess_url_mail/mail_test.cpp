// The mail road as the viewer reaches it: a form submitted to a "mailto:" address
// comes back as the mail form to complete, or, completed, goes by SMTP to a scripted
// sink of the test (the To and Cc recipients in one message, the blind copies in a
// second), with the exact dialogue, the headers in order, the form enclosed byte for
// byte and the message dot-stuffed and ended once.
#include "ml_fixture.h"
#include "ml_sink.h"

namespace {

using mltest::kValue;
using mltest::kFileName;

using mltest::option_of;

class Mail : public mltest::MailFixture {
protected:
    // Completes the mail form of reply number (To, Cc, Bcc, Subject, Message) and
    // sends it as the viewer does when the user presses Send Mail.
    void send_completed(int32_t from, int32_t number, const std::map<std::string, std::string> &fields) {
        PWSObject *form = form_of(from);
        ASSERT_NE(form, nullptr) << result_of(from);
        for (const auto &f : fields)
            ASSERT_EQ(UFLSetLiteralByRef(form, ("page1." + f.first).c_str(), kValue, f.second.c_str()), 0);
        char *text = nullptr;
        ASSERT_EQ(UFLWriteFormToString(form, &text, nullptr, 0), 0);
        std::string written = text;
        cp_free(text);
        UFLDestroy(form);
        request(number, "send_mail_message", written, "application/x-xfdl");
    }
};

// The header block of a message (up to the first empty line).
std::vector<std::string> header_names(const std::string &data) {
    std::vector<std::string> names;
    size_t end = data.find("\r\n\r\n");
    std::string head = data.substr(0, end);
    size_t start = 0;
    while (start < head.size()) {
        size_t eol = head.find("\r\n", start);
        std::string line = head.substr(start, eol == std::string::npos ? std::string::npos : eol - start);
        start = eol == std::string::npos ? head.size() : eol + 2;
        if (!line.empty() && line[0] != ' ') names.push_back(line.substr(0, line.find(':')));
    }
    return names;
}

std::string header(const std::string &data, const std::string &name) {
    size_t at = data.find("\r\n" + name + ": ");
    if (data.rfind(name + ": ", 0) == 0) at = 0;
    else if (at != std::string::npos) at += 2;
    else return std::string();
    size_t start = at + name.size() + 2;
    return data.substr(start, data.find("\r\n", start) - start);
}

// The decoded bytes of the part whose file name is name.
std::string enclosure(const std::string &data, const std::string &name) {
    size_t at = data.find("filename=\"" + name + "\"");
    if (at == std::string::npos) return "<no part>";
    size_t body = data.find("\r\n\r\n", at) + 4;
    size_t end = data.find("\r\n--", body);
    return mltest::base64_decode(data.substr(body, end - body));
}

TEST_F(Mail, AnAddressWithSubjectAndBodyOnlyGivesTheFilledMailFormAndSendsNothing) {
    mltest::SmtpSink sink;
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    std::string form = mltest::sample_form("order 42");
    request(1, "mailto:boss@example.org?subject=Order%2042&body=Please+see+the+form", form);
    ASSERT_TRUE(serve_until(1));
    EXPECT_EQ(reply(1).u.reply.errorFlag, 0) << result_of(1);
    EXPECT_STREQ(reply(1).u.reply.resultType, "application/zyr_form");
    PWSObject *mail = form_of(1);
    ASSERT_NE(mail, nullptr) << result_of(1);
    EXPECT_EQ(option_of(mail, "page1.global.tesselurl_mailto", 0), "mailheader");
    EXPECT_EQ(option_of(mail, "page1.TO_FIELD", kValue), "boss@example.org");
    EXPECT_EQ(option_of(mail, "page1.SUBJECT_FIELD", kValue), "Order 42");
    EXPECT_EQ(option_of(mail, "page1.MESSAGE_FIELD", kValue), "Please see the form");
    EXPECT_EQ(option_of(mail, "page1.CC_FIELD", kValue), "");
    EXPECT_EQ(option_of(mail, "page1.ENCLOSURE_LABEL", kValue), "Your form has been enclosed");
    // The submitted form is enclosed as enclform.frm.
    PWSObject *page = UFLDereference(mail, "page1", 0, UFL_SCOPE_PAGE);
    ASSERT_NE(page, nullptr);
    std::string name;
    for (PWSObject *item = UFLGetChildren(page); item; item = UFLGetNext(item)) {
        char *type = nullptr;
        UFLGetInfo(item, &type, nullptr, nullptr, nullptr);
        if (type && std::string(type) == "data") {
            char *file = nullptr;
            UFLGetLiteralByRef(item, nullptr, kFileName, &file);
            if (file && std::string(file) == "enclform.frm") name = file;
        }
    }
    EXPECT_EQ(name, "enclform.frm");
    UFLDestroy(mail);
    serve_for(100);
    EXPECT_EQ(sink.connections(), 0u);
}

// The mail form as the module returns it: Enter (either one) that reaches the form
// presses Send Mail, by the form's own compute, and the press holds when the key is
// emptied again, until the viewer takes it (and sets it off); other keys press nothing,
// and Enter presses again after a press was taken.
TEST_F(Mail, EnterThatReachesTheMailFormPressesSendMail) {
    write_prefs({{"MAIL_HOST_FIELD", "127.0.0.1"}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    request(1, "mailto:boss@example.org", mltest::sample_form("order 43"));
    ASSERT_TRUE(serve_until(1));
    PWSObject *mail = form_of(1);
    ASSERT_NE(mail, nullptr) << result_of(1);
    EXPECT_EQ(option_of(mail, "page1.MAIL.activated", 0), "off");
    const struct {
        const char *option, *value, *pressed;
    } steps[] = {{"global.global.keypress", "ENTER", "on"}, {"global.global.keypress", "", "on"},
                 {"page1.MAIL.activated", "off", "off"},    {"global.global.keypress", "a", "off"},
                 {"global.global.keypress", "", "off"},     {"global.global.keypress", "ESC", "off"},
                 {"global.global.keypress", "NUMPAD_ENTER", "on"}, {"global.global.keypress", "", "on"},
                 {"page1.MAIL.activated", "off", "off"},    {"global.global.keypress", "ENTER", "on"},
                 {"global.global.keypress", "", "on"}};
    for (const auto &s : steps) {
        ASSERT_EQ(UFLSetLiteralByRef(mail, s.option, 0, s.value), 0) << s.option << " " << s.value;
        EXPECT_EQ(option_of(mail, "page1.MAIL.activated", 0), s.pressed) << s.option << " " << s.value;
    }
    UFLDestroy(mail);
}

TEST_F(Mail, ACompletedMailFormGoesToToAndCcThenSeparatelyToTheBlindCopies) {
    mltest::SmtpSink sink;
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    // A form with text beyond ASCII, CR LF line ends and a line that is a lone dot.
    std::string form = mltest::sample_form("order 42 \xc3\xa9t\xc3\xa9") + "<!-- end\r\n.\r\n-->\r\n";
    request(1, "mailto:to1@example.org", form);
    ASSERT_TRUE(serve_until(1));
    ASSERT_STREQ(reply(1).u.reply.resultType, "application/zyr_form") << result_of(1);
    send_completed(1, 2,
                   {{"TO_FIELD", "to1@example.org, to2@example.org"},
                    {"CC_FIELD", "cc@example.org"},
                    {"BCC_FIELD", "b1@example.org,b2@example.org"},
                    {"SUBJECT_FIELD", "Monthly report"},
                    {"MESSAGE_FIELD", "First line\n.\nlast line"}});
    ASSERT_TRUE(serve_until(2));
    EXPECT_EQ(reply(2).u.reply.errorFlag, 0) << result_of(2);
    EXPECT_STREQ(reply(2).u.reply.resultType, "application/zyr_nothing");

    auto sent = sink.transactions();
    ASSERT_EQ(sent.size(), 2u);
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::vector<std::string> first = {"HELO " + std::string(host),
                                      "MAIL FROM:<me@here.test>",
                                      "RCPT TO:<to1@example.org>",
                                      "RCPT TO:<to2@example.org>",
                                      "RCPT TO:<cc@example.org>",
                                      "DATA",
                                      "QUIT"};
    EXPECT_EQ(sent[0].commands, first);
    std::vector<std::string> second = {"HELO " + std::string(host), "MAIL FROM:<me@here.test>",
                                       "RCPT TO:<b1@example.org>", "RCPT TO:<b2@example.org>", "DATA", "QUIT"};
    EXPECT_EQ(sent[1].commands, second);

    const std::string &data = sent[0].data;
    std::vector<std::string> order = {"From", "Date", "To", "CC", "Subject", "MIME-Version", "Content-type"};
    EXPECT_EQ(header_names(data), order) << data;
    EXPECT_EQ(header(data, "From"), "me@here.test");
    EXPECT_EQ(header(data, "To"), "to1@example.org,to2@example.org");
    EXPECT_EQ(header(data, "CC"), "cc@example.org");
    EXPECT_EQ(header(data, "Subject"), "Monthly report");
    EXPECT_EQ(header(data, "Content-type").rfind("multipart/mixed; boundary=\"tesselURL-boundary-", 0), 0u);
    // The Date is RFC 5322: "Tue, 15 Dec 2026 07:01:02 +0000".
    std::string date = header(data, "Date");
    EXPECT_EQ(date.size(), 31u) << date;
    EXPECT_EQ(date[3], ',') << date;
    // The enclosed form decodes byte for byte.
    EXPECT_EQ(enclosure(data, "enclform.frm"), form);
    // A body line "." arrives stuffed, and the message ends once.
    EXPECT_NE(data.find("\r\nFirst line\r\n..\r\nlast line\r\n"), std::string::npos) << data;
    EXPECT_EQ(data.find("\r\n.\r\n"), data.size() - 5) << data;
    // The blind copies' message names none of them.
    for (const mltest::Transaction &t : sent) EXPECT_EQ(t.data.find("Bcc"), std::string::npos) << t.data;
    EXPECT_EQ(header_names(sent[1].data), order);
    EXPECT_EQ(enclosure(sent[1].data, "enclform.frm"), form);
}

TEST_F(Mail, AnAddressThatNamesEverythingIsSentAtOnce) {
    mltest::SmtpSink sink;
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    request(3, "mailto:a@example.org?cc=c@example.org&bcc=&subject=Hi&body=Text", "", "application/zyr_form");
    serve_for(50);
    // bcc is named but empty: no second message.
    ASSERT_TRUE(serve_until(3));
    EXPECT_EQ(reply(3).u.reply.errorFlag, 0) << result_of(3);
    auto sent = sink.transactions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].commands[2], "RCPT TO:<a@example.org>");
    EXPECT_EQ(sent[0].commands[3], "RCPT TO:<c@example.org>");
}

TEST_F(Mail, ARefusedRecipientEndsTheRequestWithTheServersTextAndCode) {
    mltest::SmtpSink sink;
    sink.rcptReplies["ok@example.org"] = "251 2.1.5 User not local; will forward";
    sink.rcptReplies["bad@example.org"] = "550 5.1.1 <bad@example.org>: Recipient address rejected";
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    request(4, "mailto:ok@example.org?cc=bad@example.org&bcc=&subject=S&body=B", "", "application/zyr_form");
    ASSERT_TRUE(serve_until(4));
    EXPECT_EQ(reply(4).u.reply.errorFlag, -1);
    std::string text = error_of(4);
    EXPECT_NE(text.find("5.1.1 <bad@example.org>: Recipient address rejected (550)"), std::string::npos) << text;
    ASSERT_TRUE(sink.wait_transactions(1));
    auto sent = sink.transactions();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].commands.back(), "RCPT TO:<bad@example.org>");  // no DATA after the refusal
}

// A subject typed as "=?UTF-8?B?SGk=?=" is what arrives: sent as it is, a mail reader
// would take it for an encoded word and show "Hi".
TEST_F(Mail, ASubjectSpelledLikeAnEncodedWordArrivesAsTyped) {
    mltest::SmtpSink sink;
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    request(8, "mailto:a@example.org?cc=&bcc=&subject=See%20%3D%3FUTF-8%3FB%3FSGk%3D%3F%3D&body=x", "", "application/zyr_form");
    ASSERT_TRUE(serve_until(8));
    EXPECT_EQ(reply(8).u.reply.errorFlag, 0) << result_of(8) << error_of(8);
    ASSERT_TRUE(sink.wait_transactions(1));
    auto sent = sink.transactions();
    ASSERT_EQ(sent.size(), 1u);
    const std::string subject = header(sent[0].data, "Subject");
    // Every word of it encoded, and the words together the text typed.
    std::string decoded;
    for (size_t at = 0; at < subject.size();) {
        const std::string open = "=?UTF-8?B?";
        ASSERT_EQ(subject.compare(at, open.size(), open), 0) << subject;
        const size_t end = subject.find("?=", at + open.size());
        ASSERT_NE(end, std::string::npos) << subject;
        decoded += mltest::base64_decode(subject.substr(at + open.size(), end - at - open.size()));
        at = subject.find_first_not_of("\r\n ", end + 2);
        if (at == std::string::npos) break;
    }
    EXPECT_EQ(decoded, "See =?UTF-8?B?SGk=?=");
}

TEST_F(Mail, HeaderTextFromTheAddressCannotAddAHeaderAndGoesEncoded) {
    mltest::SmtpSink sink;
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    request(7, "mailto:a@example.org?cc=&bcc=&subject=Caf%C3%A9%0D%0ABcc:%20evil@example.org&body=Gr%C3%BC%C3%9Fe", "",
            "application/zyr_form");
    ASSERT_TRUE(serve_until(7));
    EXPECT_EQ(reply(7).u.reply.errorFlag, 0) << result_of(7);
    auto sent = sink.transactions();
    ASSERT_EQ(sent.size(), 1u);
    const std::string &data = sent[0].data;
    EXPECT_EQ(data.find("\r\nBcc:"), std::string::npos) << data;
    EXPECT_EQ(header(data, "Subject").rfind("=?UTF-8?B?", 0), 0u) << data;
    EXPECT_NE(data.find("charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\nGr=C3=BC=C3=9Fe"),
              std::string::npos)
        << data;
}

TEST_F(Mail, AServerThatSaysNothingTimesOutWithTheAddress) {
    mltest::SmtpSink sink;
    sink.silent = true;
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    request(8, "mailto:a@example.org?cc=&bcc=&subject=S&body=B", "", "application/zyr_form");
    serve_for(200);
    EXPECT_FALSE(has(8));
    sutest::test_now() += 300;
    ASSERT_TRUE(serve_until(8));
    EXPECT_EQ(reply(8).u.reply.errorFlag, -1);
    std::string text = error_of(8);
    EXPECT_NE(text.find("The connection to the remote computer timed out."), std::string::npos) << text;
    EXPECT_NE(text.find("mailto:a@example.org"), std::string::npos) << text;
}

TEST_F(Mail, WithoutPreferencesForMailTheUserIsAskedToFillThemIn) {
    request(5, "mailto:a@example.org?cc=&bcc=&subject=S&body=B", "", "application/zyr_form");
    ASSERT_TRUE(serve_until(5));
    EXPECT_EQ(reply(5).u.reply.errorFlag, -1);
    EXPECT_NE(error_of(5).find("Please fill out the preferences form before sending mail."), std::string::npos)
        << result_of(5);
}

TEST_F(Mail, AnAddressThatWouldBendACommandIsRefusedBeforeConnecting) {
    mltest::SmtpSink sink;
    write_prefs({{"MAIL_HOST_FIELD", sink.host()}, {"RETURN_ADDRESS_FIELD", "me@here.test"}});
    request(6, "mailto:a@example.org%3E%0D%0ARCPT%20TO:%3Cx@evil.test?cc=&bcc=&subject=S&body=B", "",
            "application/zyr_form");
    ASSERT_TRUE(serve_until(6));
    EXPECT_EQ(reply(6).u.reply.errorFlag, -1) << result_of(6);
    serve_for(50);
    EXPECT_EQ(sink.connections(), 0u);
}

}  // namespace
