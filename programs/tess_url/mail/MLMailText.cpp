/*
 * MLMailText.cpp - SMTP replies read, MIME messages written, and the small encodings
 * both need.  No sockets and no forms here: see ml_text.h.
 */
#include "mail/ml_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool ascii_only(const std::string &text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string base64(const std::string &bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A text's line ends as CR LF (a lone CR or LF counts as one).
std::string crlf_lines(const std::string &text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

bool has_long_line(const std::string &text, size_t limit) {
    size_t run = 0;
    for (char c : text) {
        run = c == '\n' || c == '\r' ? 0 : run + 1;
        if (run > limit) return true;
    }
    return false;
}

// A file name inside a quoted parameter: no quotes, backslashes or control characters.
std::string quoted_name(const std::string &name) {
    std::string clean;
    for (char c : ml_header_text(name))
        if (c != '"' && c != '\\') clean += c;
    // Encoded words stay on the parameter's one line.
    std::string words = ml_header_words(clean);
    for (size_t at; (at = words.find("\r\n ")) != std::string::npos;) words.replace(at, 3, " ");
    return words;
}

}  // namespace

void MLReplyReader::feed(const char *bytes, size_t size, std::vector<Reply> *replies) {
    for (size_t i = 0; i < size; ++i) {
        char c = bytes[i];
        if (c == '\n') {
            skipping_ = false;
            end_line(replies);
            continue;
        }
        if (skipping_) continue;
        if (c == '\r') {
            skipping_ = true;
            continue;
        }
        line_ += c;
        if (line_.size() >= kLineLimit) end_line(replies);
    }
}

void MLReplyReader::end_line(std::vector<Reply> *replies) {
    std::string line;
    line.swap(line_);
    bool coded = line.size() >= 3 && std::isdigit(uint8_t(line[0])) && std::isdigit(uint8_t(line[1])) &&
                 std::isdigit(uint8_t(line[2]));
    int32_t code = coded ? (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0') : 0;
    bool more = coded && line.size() > 3 && line[3] == '-';
    std::string text;
    for (size_t i = coded ? 4 : 0; i < line.size(); ++i) {
        unsigned char c = uint8_t(line[i]);
        if (c >= 0x20 && c != 0x7f) text += char(c);
    }
    if (inReply_ && code != pending_.code) more = false;  // a code that changes ends the reply
    if (!inReply_) {
        first_ = text;
        lines_ = 0;
    }
    ++lines_;
    if (!dropping_ && (lines_ > kReplyLineLimit || pending_.text.size() + text.size() + 1 > kReplyTextLimit)) {
        // Too long: the reply is answered at once with its first line, the rest dropped.
        dropping_ = true;
        Reply cut;
        cut.code = pending_.code ? pending_.code : code;
        cut.text = first_;
        cut.tooLong = true;
        replies->push_back(cut);
    }
    if (!dropping_) {
        if (!pending_.text.empty() && !text.empty()) pending_.text += ' ';
        pending_.text += text;
    }
    pending_.code = code;
    if (more) {
        inReply_ = true;
        return;
    }
    if (!dropping_) replies->push_back(pending_);
    pending_ = Reply();
    inReply_ = false;
    dropping_ = false;
}

std::string MLDotStuffer::put(const char *bytes, size_t size) {
    std::string out;
    out.reserve(size + 16);
    for (size_t i = 0; i < size; ++i) {
        char c = bytes[i];
        if (afterCR_) {
            afterCR_ = false;
            if (c == '\n') continue;  // the LF of a CR LF already written
        }
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            afterCR_ = c == '\r';
            lineStart_ = true;
            continue;
        }
        if (lineStart_ && c == '.') out += '.';
        lineStart_ = false;
        out += c;
    }
    return out;
}

std::string MLDotStuffer::finish() { return lineStart_ ? ".\r\n" : "\r\n.\r\n"; }

std::string ml_header_text(const std::string &value) {
    std::string out;
    for (unsigned char c : value) {
        if (c == '\t') {
            out += ' ';
        } else if (c >= 0x20 && c != 0x7f) {
            out += char(c);
        }
    }
    return out;
}

bool ml_plain_address(const std::string &address) {
    size_t at = address.find('@');
    if (address.size() > 254 || at == std::string::npos || at == 0 || at + 1 >= address.size() ||
        address.find('@', at + 1) != std::string::npos)
        return false;
    static const char kLocal[] = ".!#$'*+-=^_`{|}~";
    for (size_t i = 0; i < address.size(); ++i) {
        unsigned char c = uint8_t(address[i]);
        if (i == at) continue;
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum) continue;
        if (i < at ? std::strchr(kLocal, c) == nullptr : (c != '-' && c != '.')) return false;
    }
    return true;
}

namespace {

// A line of a message holds at most 998 characters; a header that would pass that is
// folded into lines of about 78.
constexpr size_t kHeaderLineLimit = 998;
constexpr size_t kFoldWidth = 78;

std::string encoded_words(const std::string &value);

// The value of the header "name: value" as written: unchanged while its line fits;
// else an address list folded after its commas, and a text before its blanks (a text
// that still has a line too long goes as encoded words, which fold anywhere).  Taking
// out each CR LF gives the value back.
std::string folded(const std::string &name, const std::string &value, bool list) {
    if (name.size() + 2 + value.size() <= kHeaderLineLimit || value.find("\r\n") != std::string::npos) return value;
    const char cut = list ? ',' : ' ';
    std::string out;
    size_t column = name.size() + 2;
    for (size_t start = 0; start < value.size();) {
        // A piece runs to and with the next comma, or up to the next blank.
        size_t end = value.find(cut, start + 1);
        end = end == std::string::npos ? value.size() : list ? end + 1 : end;
        const bool words = list || (value[start] == ' ' && value.find_first_not_of(' ', start) < end);
        if (!out.empty() && column + (end - start) > kFoldWidth && words) {  // no line of blanks alone
            out += list ? "\r\n " : "\r\n";
            column = list ? 1 : 0;
        }
        out.append(value, start, end - start);
        column += end - start;
        start = end;
    }
    // A text that still has a line too long (a long word, a long run of blanks) goes as
    // encoded words.
    for (size_t start = 0, end = 0; !list && end != std::string::npos; start = end + 2) {
        end = out.find("\r\n", start);
        if ((end == std::string::npos ? out.size() : end) - start + (start ? 0 : name.size() + 2) > kHeaderLineLimit)
            return encoded_words(value);
    }
    return out;
}

}  // namespace

std::string ml_header_words(const std::string &value) {
    if (ascii_only(value)) return value;
    return encoded_words(value);
}

namespace {

std::string encoded_words(const std::string &value) {
    // Encoded words of at most 75 characters, each ending on a whole UTF-8 character.
    std::string out;
    size_t i = 0;
    while (i < value.size()) {
        size_t end = i;
        size_t take = 0;
        while (end < value.size()) {
            size_t len = 1;
            unsigned char c = uint8_t(value[end]);
            if (c >= 0xF0) len = 4;
            else if (c >= 0xE0) len = 3;
            else if (c >= 0xC0) len = 2;
            len = std::min(len, value.size() - end);
            if ((take + len + 2) / 3 * 4 > 60) break;
            take += len;
            end += len;
        }
        if (end == i) end = i + 1;
        if (!out.empty()) out += "\r\n ";
        out += "=?UTF-8?B?" + base64(value.substr(i, end - i)) + "?=";
        i = end;
    }
    return out;
}

}  // namespace

std::string ml_no_space(const std::string &value) {
    std::string out;
    for (char c : value)
        if (!std::isspace(uint8_t(c))) out += c;
    return out;
}

std::vector<std::string> ml_addresses(const std::string &list) {
    std::vector<std::string> out;
    std::string current;
    for (char c : ml_no_space(list) + ",") {
        if (c == ',') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return out;
}

std::string ml_rfc5322_date(time_t when) {
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    struct tm local;
    if (!localtime_r(&when, &local)) {
        when = 0;
        gmtime_r(&when, &local);
    }
    long offset = local.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday % 7],
                  local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, sign, offset / 60 % 100, offset % 60);
    return text;
}

std::string ml_quoted_printable(const std::string &text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    size_t column = 0;
    auto emit = [&](const std::string &piece) {
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    std::string lines = crlf_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        unsigned char c = uint8_t(lines[i]);
        if (c == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n') {
            out += "\r\n";
            column = 0;
            ++i;
            continue;
        }
        bool lineEnd = i + 1 == lines.size() || lines[i + 1] == '\r';
        bool plain = (c >= 33 && c <= 126 && c != '=') || (c == ' ' && !lineEnd);
        // A '.' opening a line is encoded too, so no line of the part is a lone dot.
        if (c == '.' && column == 0) plain = false;
        if (plain) {
            emit(std::string(1, char(c)));
        } else {
            emit(std::string{'=', kHex[c >> 4], kHex[c & 15]});
        }
    }
    return out;
}

std::string ml_base64_lines(const std::string &bytes) {
    std::string text = base64(bytes);
    std::string out;
    out.reserve(text.size() + text.size() / 76 * 2 + 2);
    for (size_t i = 0; i < text.size(); i += 76) out += text.substr(i, 76) + "\r\n";
    return out;
}

std::string ml_url_decode(const std::string &text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string ml_mime_message(const MLMessage &m, std::string *boundaryOut) {
    char stamp[32] = "";
    struct tm local;
    time_t when = m.when;
    if (localtime_r(&when, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    // The header values and enclosure names as they are written: the boundary is
    // looked for in these, not in the texts they were made from (taking the quotes
    // out of a name can join the pieces of a boundary).
    const std::string from = ml_header_words(ml_header_text(m.from));
    const std::string to = folded("To", ml_header_words(ml_header_text(ml_no_space(m.to))), true);
    const std::string cc = folded("CC", ml_header_words(ml_header_text(ml_no_space(m.cc))), true);
    const std::string subjectText = ml_header_text(m.subject);
    // A subject holding "=?" could read to a mail reader as an encoded word and show as
    // other text: it goes as encoded words itself.
    const std::string subjectWords =
        subjectText.find("=?") != std::string::npos ? encoded_words(subjectText) : ml_header_words(subjectText);
    const std::string subject =
        subjectText.empty() ? std::string("NO SUBJECT") : folded("Subject", subjectWords, false);
    std::vector<std::pair<std::string, std::string>> enclosureHeads;  // type, name
    for (const MLEnclosure &e : m.enclosures) {
        std::string type = ml_header_text(e.type);
        // A type is a token/token pair: anything else is named as plain bytes.
        bool typeOk = !type.empty() && type.find('/') != std::string::npos;
        for (char c : type)
            if (std::isspace(uint8_t(c)) || c == '"' || c == ';' || uint8_t(c) >= 0x80) typeOk = false;
        if (!typeOk) type = "application/octet-stream";
        enclosureHeads.emplace_back(type, quoted_name(e.name));
    }
    // A boundary must appear nowhere in the message's texts (the text part, and the
    // header values and enclosure names, so no reader can take one of them for it).
    std::string texts = from + '\t' + to + '\t' + cc + '\t' + subject;
    for (const auto &head : enclosureHeads) texts += '\t' + head.first + '\t' + head.second;
    texts += '\t' + m.body;
    std::string boundary = std::string("tesselURL-boundary-") + stamp;
    for (int n = 1; texts.find(boundary) != std::string::npos; ++n)
        boundary = std::string("tesselURL-boundary-") + stamp + "-" + std::to_string(n);
    if (boundaryOut) *boundaryOut = boundary;

    std::string out;
    // Addresses beyond ASCII cannot be sent (the client refuses them); in the header
    // they are still written as encoded words, so that no header carries raw 8-bit text.
    out += "From: " + from + "\r\n";
    out += "Date: " + ml_rfc5322_date(m.when) + "\r\n";
    out += "To: " + to + "\r\n";
    if (!cc.empty()) out += "CC: " + cc + "\r\n";
    out += "Subject: " + subject + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    out += "\r\n\r\n";
    out += "This is a MIME-compliant multipart message generated by the forms viewer.\r\n";
    out += "If you can read this text, your mail reader does not understand MIME messages:\r\n";
    out += "the message text and any enclosed form follow as separate parts.\r\n";

    out += "\r\n--" + boundary + "\r\n";
    if (ascii_only(m.body) && !has_long_line(m.body, 900)) {
        out += "Content-Type: text/plain; charset=\"us-ascii\"\r\n\r\n";
        out += crlf_lines(m.body);
    } else {
        out += "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";
        out += ml_quoted_printable(m.body);
    }
    for (size_t i = 0; i < m.enclosures.size(); ++i) {
        const MLEnclosure &e = m.enclosures[i];
        const std::string &type = enclosureHeads[i].first;
        const std::string &name = enclosureHeads[i].second;
        out += "\r\n--" + boundary + "\r\n";
        out += "Content-Type: " + type + "; name=\"" + name + "\"\r\n";
        out += "Content-Description: Zyrtek Pagewise\r\n";
        out += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
        out += "Content-Transfer-Encoding: base64\r\n\r\n";
        out += ml_base64_lines(e.bytes);
    }
    out += "\r\n--" + boundary + "--\r\n";
    return out;
}

namespace {

bool same_name(const std::string &a, const char *b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return true;
}

// The pieces of text between separators, the empty ones too.
std::vector<std::string> pieces(const std::string &text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        start = at == std::string::npos ? text.size() + 1 : at + 1;
    }
    return out;
}

}  // namespace

MLMailtoResult ml_mailto_message(const std::string &url, MLMailtoMessage *m) {
    *m = MLMailtoMessage();
    size_t colon = url.find(':');
    if (colon == std::string::npos) return ML_MAILTO_MALFORMED;
    size_t mark = url.find('?', colon);
    std::string addresses = url.substr(colon + 1, mark == std::string::npos ? std::string::npos : mark - colon - 1);
    bool named[5] = {false, false, false, false, false};  // to, cc, bcc, body, subject
    bool plain = true;
    auto add = [&](int recipientClass, const std::string &address) {
        if (!ml_plain_address(address)) plain = false;
        m->recipients.emplace_back(recipientClass, address);
    };
    for (const std::string &one : pieces(addresses, ',')) {
        if (one.empty()) continue;
        add(MLMailtoMessage::kTo, one);
        named[0] = true;
    }
    if (mark != std::string::npos) {
        for (const std::string &pair : pieces(url.substr(mark + 1), '&')) {
            size_t eq = pair.find('=');
            if (eq == std::string::npos) return ML_MAILTO_MALFORMED;
            std::string name = pair.substr(0, eq);
            std::string value = ml_url_decode(pair.substr(eq + 1));
            int kind = same_name(name, "to")        ? 0
                       : same_name(name, "cc")      ? 1
                       : same_name(name, "bcc")     ? 2
                       : same_name(name, "body")    ? 3
                       : same_name(name, "subject") ? 4
                                                    : -1;
            if (kind < 0) return ML_MAILTO_MALFORMED;
            named[kind] = true;
            if (kind <= 2) {
                static const int kClasses[] = {MLMailtoMessage::kTo, MLMailtoMessage::kCc, MLMailtoMessage::kBcc};
                if (!value.empty()) add(kClasses[kind], value);
            } else if (kind == 3) {
                m->note += (m->note.empty() ? "" : "\n") + value;
            } else {
                m->subject = value;
            }
        }
    }
    m->everything = named[0] && named[1] && named[2] && named[3] && named[4];
    return plain ? ML_MAILTO_OK : ML_MAILTO_NOT_PLAIN;
}

void ml_mail_form_fields(const std::string &url, std::vector<std::pair<std::string, std::string>> *sets,
                         bool *complete) {
    sets->clear();
    *complete = false;
    std::string address(url);
    std::string query;
    size_t mark = address.find('?');
    if (address.size() > 7 && mark != std::string::npos) {
        query = address.substr(mark + 1);
        address.resize(mark);
    }
    bool named[4] = {false, false, false, false};  // cc, bcc, subject, body
    std::string to;
    bool hasTo = false;
    if (!query.empty()) {
        for (const std::string &pair : pieces(query, '&')) {
            size_t eq = pair.find('=');
            if (eq == std::string::npos) continue;
            std::string name = pair.substr(0, eq);
            std::string value = ml_url_decode(pair.substr(eq + 1));
            const char *item = nullptr;
            if (same_name(name, "cc")) {
                item = "CC_FIELD";
                named[0] = true;
            } else if (same_name(name, "bcc")) {
                item = "BCC_FIELD";
                named[1] = true;
            } else if (same_name(name, "to")) {
                item = "TO_FIELD";
                to = value;
                hasTo = true;
            } else if (same_name(name, "subject")) {
                item = "SUBJECT_FIELD";
                named[2] = true;
            } else if (same_name(name, "body")) {
                item = "MESSAGE_FIELD";
                named[3] = true;
            }
            if (item) sets->emplace_back(item, value);
        }
    }
    if (address.size() >= 7 && same_name(address.substr(0, 7), "mailto:")) {
        std::string before = ml_url_decode(address.substr(7));
        if (!before.empty()) to = hasTo && !to.empty() ? to + "," + before : before;
        if (!before.empty() || hasTo) sets->emplace_back("TO_FIELD", to);
    }
    *complete = named[0] && named[1] && named[2] && named[3] && !ml_addresses(to).empty();
}
