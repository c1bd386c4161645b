// The texts of mail on their own: an SMTP server's replies read line by line (whole
// multi-line replies, the 1024-character cut, the CR rule), the message's
// dot-stuffing, and header values that can carry neither a line break nor raw 8-bit
// text; the Date whatever the locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>

#include "mail/ml_text.h"

namespace {

std::vector<MLReplyReader::Reply> read_replies(const std::vector<std::string> &pieces) {
    MLReplyReader reader;
    std::vector<MLReplyReader::Reply> replies;
    for (const std::string &p : pieces) reader.feed(p.data(), p.size(), &replies);
    return replies;
}

TEST(MailReplies, AMultiLineReplyIsOneReplyHoweverItArrives) {
    std::string text = "250-first\r\n250-second\r\n250 last\r\n354 go on\r\n";
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        auto replies = read_replies({text.substr(0, cut), text.substr(cut)});
        ASSERT_EQ(replies.size(), 2u) << cut;
        EXPECT_EQ(replies[0].code, 250);
        EXPECT_EQ(replies[0].text, "first second last");
        EXPECT_EQ(replies[1].code, 354);
        EXPECT_EQ(replies[1].text, "go on");
    }
}

TEST(MailReplies, LinesAndCodesAsTheServerSendsThem) {
    struct Case {
        std::string bytes;
        int32_t code;
        std::string text;
    } cases[] = {
        {"220 ready\n", 220, "ready"},                       // LF alone ends a line
        {"550 no\rjunk after CR\r\n", 550, "no"},           // a CR ends the text
        {"hello there\r\n", 0, "hello there"},              // no code: code 0
        {"25\r\n", 0, "25"},
        {"221\r\n", 221, ""},
        {"250 a\x01\x7f" "b\r\n", 250, "ab"},               // control characters dropped
        {"250-a\r\n451 b\r\n", 451, "a b"},                  // the last line's code is the reply's
    };
    for (const Case &c : cases) {
        auto replies = read_replies({c.bytes});
        ASSERT_FALSE(replies.empty()) << c.bytes;
        EXPECT_EQ(replies[0].code, c.code) << c.bytes;
        EXPECT_EQ(replies[0].text, c.text) << c.bytes;
    }
}

TEST(MailReplies, ALineEndsAfter1024Characters) {
    std::string longLine = "250 " + std::string(2000, 'x') + "\r\n";
    auto replies = read_replies({longLine});
    ASSERT_GE(replies.size(), 2u);
    EXPECT_EQ(replies[0].code, 250);
    EXPECT_EQ(replies[0].text.size(), 1020u);
    EXPECT_EQ(replies[1].code, 0);
}

TEST(MailDotStuffing, LinesThatBeginWithADotAreDoubledAndTheEndMarkComesOnce) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n.\r\n"},
        {".start", "..start\r\n.\r\n"},
        {"bare\nlf\n.\n", "bare\r\nlf\r\n..\r\n.\r\n"},
        {"cr\r.x", "cr\r\n..x\r\n.\r\n"},
        {"", ".\r\n"},
        {"x.\r\n..\r\n", "x.\r\n...\r\n.\r\n"},
    };
    for (const Case &c : cases) {
        // Byte by byte and whole: the same.
        MLDotStuffer whole, bytes;
        std::string a = whole.put(c.in.data(), c.in.size());
        a += whole.finish();
        std::string b;
        for (char ch : c.in) b += bytes.put(&ch, 1);
        b += bytes.finish();
        EXPECT_EQ(a, c.out) << c.in;
        EXPECT_EQ(b, c.out) << c.in;
    }
}

TEST(MailHeaders, ValuesLoseLineBreaksAndTextBeyondAsciiIsEncoded) {
    EXPECT_EQ(ml_header_text("Hi\r\nBcc: x@evil.test"), "HiBcc: x@evil.test");
    EXPECT_EQ(ml_header_text("a\rb\nc\td"), "abc d");
    EXPECT_EQ(ml_header_words("plain"), "plain");
    EXPECT_EQ(ml_header_words("Caf\xc3\xa9"), "=?UTF-8?B?Q2Fmw6k=?=");
    // A long text becomes several words, each whole UTF-8 characters, folded.
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "\xc3\xa9";
    std::string words = ml_header_words(longText);
    EXPECT_NE(words.find("?=\r\n =?UTF-8?B?"), std::string::npos) << words;
    for (size_t start = 0; start < words.size();) {
        size_t end = words.find("\r\n ", start);
        std::string word = words.substr(start, end == std::string::npos ? std::string::npos : end - start);
        EXPECT_LE(word.size(), 75u);
        start = end == std::string::npos ? words.size() : end + 3;
    }
}

TEST(MailMessage, EightBitTextGoesWithACharsetAndAnEncodingThatCarryIt) {
    MLMessage m;
    m.from = "me@here.test";
    m.to = " a@x.test , b@x.test ";
    m.subject = "Gr\xc3\xbc\xc3\x9f" "e\r\nBcc: evil@x.test";
    m.body = "Gr\xc3\xbc\xc3\x9f" "e\n.\nEnde";
    m.enclosures.push_back({"na\"me\r\n.frm", "application/x-xfdl\r\nX: y", "\x00\x01\xff"});
    std::string boundary;
    std::string text = ml_mime_message(m, &boundary);
    EXPECT_EQ(text.find("\r\nBcc"), std::string::npos);
    EXPECT_NE(text.find("\r\nSubject: =?UTF-8?B?"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nTo: a@x.test,b@x.test\r\n"), std::string::npos);
    EXPECT_NE(text.find("Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: "
                        "quoted-printable\r\n\r\nGr=C3=BC=C3=9Fe\r\n=2E\r\nEnde"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Content-Type: application/octet-stream; name=\"name.frm\""), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - boundary.size() - 6), "--" + boundary + "--\r\n");
    // Every line of the message ends with CR LF and no header line holds 8-bit text.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_EQ(text[i - 1], '\r') << i;
        }
        EXPECT_LT(static_cast<unsigned char>(text[i]), 0x80) << i;
    }
}

// A mail line holds at most 998 characters: a long recipient list folds after its
// commas, a long subject before its blanks, and a subject with a word too long for a
// line goes as encoded words.  Short headers stay on one line.
std::string unfolded_header(const std::string &text, const std::string &name) {
    size_t at = text.find("\r\n" + name + ": ") + name.size() + 4, end = at;
    while ((end = text.find("\r\n", end)) != std::string::npos && text[end + 2] == ' ') end += 2;
    std::string value = text.substr(at, end - at);
    for (size_t cut; (cut = value.find("\r\n")) != std::string::npos;) value.erase(cut, 2);  // unfolded
    return value;
}

TEST(MailMessage, LongHeadersFoldIntoLinesAMailServerTakes) {
    std::string list, subject;
    for (int i = 0; i < 80; ++i) {
        const std::string address = "person" + std::to_string(i) + "@example.org";
        list += (i ? "," : "") + address;
    }
    for (int i = 0; i < 300; ++i) subject += (i ? " " : "") + std::string("word") + std::to_string(i);
    const std::string word = "One " + std::string(1200, 'x');
    const struct {
        std::string to, subject;
        bool folded;
    } rows[] = {{"a@x.test,b@x.test", "Short", false}, {list, subject, true}, {"a@x.test", word, true}};
    for (const auto &row : rows) {
        MLMessage m;
        m.from = "me@here.test";
        m.to = row.to;
        m.subject = row.subject;
        const std::string text = ml_mime_message(m, nullptr);
        const std::string head = text.substr(0, text.find("\r\n\r\n") + 2);
        size_t lines = 0;
        for (size_t start = 0, end; (end = head.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines)
            EXPECT_LE(end - start, 998u) << row.subject.substr(0, 10);
        EXPECT_EQ(lines > 7, row.folded) << head;
        // Unfolded, the headers say what was given: a folded list has a blank after
        // a comma, and a subject with an overlong word is one of encoded words.
        std::string to = unfolded_header(text, "To");
        to.erase(std::remove(to.begin(), to.end(), ' '), to.end());
        EXPECT_EQ(to, row.to);
        if (row.subject != word) EXPECT_EQ(unfolded_header(text, "Subject"), row.subject);
        else EXPECT_EQ(unfolded_header(text, "Subject").compare(0, 10, "=?UTF-8?B?"), 0);
    }
}

TEST(MailMessage, TheBoundaryIsNotInAnEnclosureNameOnceItsQuotesAreTakenOut) {
    MLMessage m;
    m.when = 1700000000;
    m.enclosures.push_back({"form.frm", "application/x-xfdl", "x"});
    std::string first;
    ml_mime_message(m, &first);
    // The name holds the boundary with quotes and a control byte inside, which the
    // header's cleaning takes out: as written it reads as the boundary's last line.
    std::string split = first;
    split.insert(10, "\"\x17\"");
    m.enclosures[0].name = "--" + split + "--\\";
    std::string boundary;
    std::string text = ml_mime_message(m, &boundary);
    EXPECT_NE(boundary, first);
    EXPECT_NE(text.find("filename=\"--" + first + "--\""), std::string::npos) << text;
    EXPECT_EQ(text.find("--" + boundary + "--"), text.size() - boundary.size() - 6) << text;
}

TEST(MailMessage, TheDateIsWrittenTheSameInAnyLocale) {
    const char *saved = std::setlocale(LC_ALL, nullptr);
    std::string before = saved ? saved : "C";
    std::string c = ml_rfc5322_date(86400 * 3);
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // when the machine has it
    EXPECT_EQ(ml_rfc5322_date(86400 * 3), c);
    std::setlocale(LC_ALL, before.c_str());
    // "Sun, 04 Jan 1970 00:00:00 +0000" in UTC: day name, comma, two-digit day, zone.
    EXPECT_EQ(c.size(), 31u) << c;
    EXPECT_EQ(c.substr(3, 2), ", ");
    EXPECT_TRUE(c[26] == '+' || c[26] == '-') << c;
}

}  // namespace

namespace {

TEST(MailReplies, AnEndlessMultiLineReplyIsCutAndAnsweredWithItsFirstLine) {
    MLReplyReader reader;
    std::vector<MLReplyReader::Reply> replies;
    std::string first = "250-first words\r\n";
    reader.feed(first.data(), first.size(), &replies);
    std::string more = "250-more\r\n";
    for (int i = 0; i < 100000 && replies.empty(); ++i) reader.feed(more.data(), more.size(), &replies);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].tooLong);
    EXPECT_EQ(replies[0].code, 250);
    EXPECT_EQ(replies[0].text, "first words");
    // The rest of that reply is dropped, and the next one is read as usual.
    for (int i = 0; i < 1000; ++i) reader.feed(more.data(), more.size(), &replies);
    std::string end = "250 last\r\n221 bye\r\n";
    reader.feed(end.data(), end.size(), &replies);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_FALSE(replies[1].tooLong);
    EXPECT_EQ(replies[1].code, 221);
    EXPECT_EQ(replies[1].text, "bye");
}

TEST(MailAddresses, OnlyPlainAddressesPass) {
    for (const char *good : {"a@x.test", "first.last+tag@mail.example.org", "o'neil@x.test", "x_y-z=1@a-b.test"})
        EXPECT_TRUE(ml_plain_address(good)) << good;
    for (const char *bad : {"", "a", "@x.test", "a@", "a@@x.test", "a@b@x.test", "mailto:a@x.test",
                            "a@x.test?attach=/etc/passwd", "a@x.test&cc=b@x.test", "a b@x.test", "<a@x.test>",
                            "a%40x@x.test", "a/b@x.test", "a@x_y.test", "\xc3\xa9@x.test", "a@x.test\r\nRCPT"})
        EXPECT_FALSE(ml_plain_address(bad)) << bad;
    EXPECT_FALSE(ml_plain_address(std::string(250, 'a') + "@x.test"));
}

}  // namespace
