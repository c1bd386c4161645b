/*
 * ml_text.h - the texts of mail, apart from any socket or form: the reader of an
 * SMTP server's replies, the writer of a multipart MIME message, the dot-stuffing of
 * the message on its way into the DATA phase, and the pieces they are made of.
 *
 * Everything here is plain data in, plain data out, so the readers of outside bytes
 * can be fuzzed on their own.
 */
#ifndef ML_TEXT_H
#define ML_TEXT_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

/* Reads an SMTP server's replies from the bytes as they arrive.  A line ends at LF
 * (a CR ends its text, the rest up to the LF is dropped) or when 1024 characters
 * have collected; a reply is the lines up to the one whose code is followed by
 * something other than '-' (a multi-line reply is read whole, up to the limits). */
class MLReplyReader {
public:
    static constexpr size_t kLineLimit = 1024;
    /* A reply of more lines or more text than these is cut short: an endless reply
     * must not grow without bound. */
    static constexpr size_t kReplyLineLimit = 100;
    static constexpr size_t kReplyTextLimit = 64 * 1024;
    struct Reply {
        int32_t code = 0;    // 0: the line began with no three-digit code
        std::string text;    // the lines' texts after their codes, joined by a blank; no control characters
        bool tooLong = false;  // past a limit: text is the first line's alone, the rest was dropped
    };
    /* Takes bytes; complete replies are appended to *replies. */
    void feed(const char *bytes, size_t size, std::vector<Reply> *replies);
    /* A reply begun but not finished. */
    bool partial() const { return !line_.empty() || !pending_.text.empty() || inReply_; }

private:
    void end_line(std::vector<Reply> *replies);
    std::string line_;
    bool skipping_ = false;  // after a CR, until the LF
    bool inReply_ = false;
    bool dropping_ = false;  // past a limit: lines are dropped until the reply's last
    size_t lines_ = 0;
    std::string first_;      // the reply's first line's text
    Reply pending_;
};

/* What goes into one MIME message. */
struct MLEnclosure {
    std::string name;   // the file name the mail shows
    std::string type;   // its MIME type (empty: application/octet-stream)
    std::string bytes;  // the data, as is
};
struct MLMessage {
    std::string from;
    std::string to;       // comma-separated
    std::string cc;
    std::string subject;  // empty: "NO SUBJECT"
    std::string body;     // the text part
    std::vector<MLEnclosure> enclosures;
    time_t when = 0;
};

/* The whole message: headers (From, Date, To, CC, Subject, MIME-Version,
 * Content-type), the preamble, the text part, one base64 part per enclosure and the
 * closing boundary; lines end with CR LF.  No end-of-data mark (the sender writes
 * it).  Header values lose CR and LF; text beyond ASCII goes as RFC 2047 words in
 * headers and quoted-printable UTF-8 in the text part.  *boundary gets the boundary. */
std::string ml_mime_message(const MLMessage &message, std::string *boundary);

/* A header value: CR and LF (and other control characters) taken out; a tab is a blank. */
std::string ml_header_text(const std::string &value);
/* A header value in ASCII: unchanged when it is, else RFC 2047 encoded words (UTF-8, base64). */
std::string ml_header_words(const std::string &value);
/* A plain mail address, the one rule of every mail road: local@domain, the local part
 * of letters, digits and ".!#$'*+-=^_`{|}~", the domain of letters, digits, '-' and
 * '.', ASCII only, at most 254 characters.  Nothing that would bend a command or an
 * address handed to the mail program (no '<', '>', ':', '?', '&', '%', '/', blank). */
bool ml_plain_address(const std::string &address);
/* A text with all white space taken out (addresses). */
std::string ml_no_space(const std::string &value);
/* The addresses of a comma-separated list, each without white space, empty ones left out. */
std::vector<std::string> ml_addresses(const std::string &list);
/* A date as RFC 5322 writes it, whatever the locale ("Tue, 15 Dec 2026 07:01:02 +0000"). */
std::string ml_rfc5322_date(time_t when);
/* Text as quoted-printable lines (line ends become CR LF). */
std::string ml_quoted_printable(const std::string &text);
/* Bytes as base64 lines of 76 characters ending in CR LF. */
std::string ml_base64_lines(const std::string &bytes);
/* Decodes a URL encoding, the module's one decoder for every road: '+' is a blank,
 * '%' and two hexadecimal digits (either case) the byte they give, and a '%' not
 * followed by two such digits stays as typed. */
std::string ml_url_decode(const std::string &text);

/* What the mail program's road reads from a "mailto:" address: the addresses between
 * the ':' and the '?' (split at commas, empty ones left out) are To recipients; the
 * query's pairs, split at '&', each with '=' and its value decoded: "to", "cc" and
 * "bcc" (names in any case) add a recipient of that class when the value is not
 * empty, "subject" replaces the subject, "body" joins the note after a line feed. */
struct MLMailtoMessage {
    enum Class : int { kTo = 1, kCc = 2, kBcc = 3 };
    std::vector<std::pair<int, std::string>> recipients;  // class, address
    std::string subject, note;
    bool everything = false;  // to (or an address), cc, bcc, body and subject were all named
};
enum MLMailtoResult { ML_MAILTO_OK = 0, ML_MAILTO_MALFORMED, ML_MAILTO_NOT_PLAIN };
/* ML_MAILTO_MALFORMED: no ':', a pair without '=' or an unknown name;
 * ML_MAILTO_NOT_PLAIN: a recipient that is no plain address (ml_plain_address). */
MLMailtoResult ml_mailto_message(const std::string &url, MLMailtoMessage *message);

/* What the mail form's fields get from a "mailto:" address, in the order they are
 * set: the query's "cc", "bcc", "to", "subject" and "body" (decoded; pairs without
 * '=' and other names left out) as CC_FIELD, BCC_FIELD, TO_FIELD, SUBJECT_FIELD and
 * MESSAGE_FIELD, then TO_FIELD again with the decoded addresses before the '?' behind
 * the "to" value.  *complete when cc, bcc, subject and body were named and To holds
 * an address. */
void ml_mail_form_fields(const std::string &url, std::vector<std::pair<std::string, std::string>> *sets,
                         bool *complete);

/* Dot-stuffing of a message on its way into DATA: bare LF and CR become CR LF, a
 * line that begins with '.' gets a second one; finish() gives the end-of-data mark,
 * preceded by a line end when the message did not end with one. */
class MLDotStuffer {
public:
    std::string put(const char *bytes, size_t size);
    std::string finish();

private:
    bool lineStart_ = true;
    bool afterCR_ = false;
};

#endif
