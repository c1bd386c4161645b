// What goes into a mail message from a form the user filled in (addresses, subject,
// body, enclosure names and types): the message's header block holds exactly the
// headers the builder writes, each on its own line, in ASCII, and no value can start
// a header or a part of its own; the text part and the enclosure decode to what was
// given, and no line is longer than a mail line may be.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/fuzz_core.h"
#include "mail/ml_text.h"

namespace {

// The input's pieces, separated by NUL bytes.
std::vector<std::string> pieces(const uint8_t *data, size_t size) {
    std::vector<std::string> out(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && out.size() < 8)
            out.emplace_back();
        else
            out.back() += char(data[i]);
    }
    out.resize(8);
    return out;
}

// A quoted-printable text decoded: soft line breaks go, "=XY" is its byte.
std::string unquote_printable(const std::string &text) {
    auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out += text[i];
        } else if (text.compare(i + 1, 2, "\r\n") == 0) {
            i += 2;
        } else {
            fuzzcore::check(i + 2 < text.size());
            out += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        }
    }
    return out;
}

// Base64 lines decoded.
std::string unbase64(const std::string &text) {
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '=') continue;
        const size_t v = kAlphabet.find(c);
        fuzzcore::check(v != std::string::npos);
        bits = bits << 6 | uint32_t(v);
        if ((count += 6) >= 8) out += char(bits >> (count -= 8));
    }
    return out;
}

// Every line end (CR LF, CR or LF) as CR LF.
std::string crlf(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The content of the part that follows the boundary line at or after from.
std::string part_content(const std::string &text, const std::string &boundary, size_t from, std::string *head) {
    const size_t start = text.find("--" + boundary + "\r\n", from);
    fuzzcore::check(start != std::string::npos);
    const size_t body = text.find("\r\n\r\n", start);
    fuzzcore::check(body != std::string::npos);
    *head = text.substr(start, body - start);
    const size_t end = text.find("\r\n--" + boundary, body + 4);
    fuzzcore::check(end != std::string::npos);
    return text.substr(body + 4, end - body - 4);
}

// A header's value unfolded, and with its encoded words decoded when decode is set.
std::string header_value(const std::string &text, const std::string &name, bool decode) {
    size_t at = text.find("\r\n" + name + ": ");
    fuzzcore::check(at != std::string::npos);
    at += name.size() + 4;
    std::string value;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        value += text.substr(at, end - at);
        if (text.compare(end + 2, 1, " ") != 0) break;
    }
    if (!decode) return value;
    std::string decoded;
    for (size_t start = 0; start < value.size();) {
        fuzzcore::check(value.compare(start, 10, "=?UTF-8?B?") == 0);
        const size_t end = value.find("?=", start + 10);
        fuzzcore::check(end != std::string::npos);
        decoded += unbase64(value.substr(start + 10, end - start - 10));
        start = end + 2;
        if (start < value.size() && value[start] == ' ') ++start;  // the blank that folded
    }
    return decoded;
}

// Whether every address of a list is of a length a mail address can have.
bool short_addresses(const std::string &list) {
    for (size_t start = 0, end; start <= list.size(); start = end + 1) {
        end = std::min(list.find(',', start), list.size());
        if (end - start > 254) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> p = pieces(data, size);
    MLMessage m;
    m.from = p[0];
    m.to = p[1];
    m.cc = p[2];
    m.subject = p[3];
    m.body = p[4];
    m.enclosures.push_back({p[5], p[6], p[7]});
    m.when = 1700000000;
    std::string boundary;
    std::string text = ml_mime_message(m, &boundary);
    size_t end = text.find("\r\n\r\n");
    fuzzcore::check(end != std::string::npos);
    std::string head = text.substr(0, end + 2);
    std::vector<std::string> names;
    for (size_t start = 0; start < head.size();) {
        size_t eol = head.find("\r\n", start);
        fuzzcore::check(eol != std::string::npos);
        std::string line = head.substr(start, eol - start);
        start = eol + 2;
        for (char c : line) fuzzcore::check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x80);
        if (!line.empty() && line[0] == ' ') continue;  // a folded encoded word
        names.push_back(line.substr(0, line.find(':')));
    }
    std::vector<std::string> expected = {"From", "Date", "To"};
    if (names.size() == 7 && names[3] == "CC") expected.push_back("CC");
    for (const char *n : {"Subject", "MIME-Version", "Content-type"}) expected.push_back(n);
    fuzzcore::check(names == expected);
    // The boundary closes the message once, at its end; every line ends in CR LF.
    fuzzcore::check(text.size() >= boundary.size() + 6 &&
                    text.compare(text.size() - boundary.size() - 6, std::string::npos, "--" + boundary + "--\r\n") == 0);
    fuzzcore::check(text.find("--" + boundary + "--") == text.size() - boundary.size() - 6);
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') fuzzcore::check(i > 0 && text[i - 1] == '\r');
    // The enclosure's part headers: no line break from its name or type.  Its part is
    // the last one (the boundary never occurs in the texts), and the search stays within
    // its header block: a sender or a body may well hold the same words.
    const size_t last = text.rfind("--" + boundary + "\r\n");
    fuzzcore::check(last != std::string::npos);
    size_t part = text.find("\r\nContent-Disposition: attachment; filename=\"", last);
    fuzzcore::check(part != std::string::npos && part < text.find("\r\n\r\n", last));
    part += 2;  // the header's own line, not a name that reads the same
    const std::string encoding = "Content-Transfer-Encoding: base64\r\n";
    fuzzcore::check(text.compare(text.find("\r\n", part) + 2, encoding.size(), encoding) == 0);
    // What the user wrote arrives: the text part decodes to the body, its line ends as
    // CR LF, and the enclosure's part to its bytes.
    std::string partHead;
    std::string content = part_content(text, boundary, 0, &partHead);
    if (partHead.find("quoted-printable") != std::string::npos) content = unquote_printable(content);
    fuzzcore::check(content == crlf(m.body));
    fuzzcore::check(unbase64(part_content(text, boundary, last, &partHead)) == m.enclosures[0].bytes);
    // The subject arrives as written, however long, and no line passes the 998
    // characters a mail line may hold while the addresses and names are of a length
    // they can have.
    const std::string subject = ml_header_text(m.subject);
    const std::string given = subject.empty() ? "NO SUBJECT" : subject;
    fuzzcore::check(header_value(text, "Subject", false) == given || header_value(text, "Subject", true) == given);
    if (m.from.size() <= 254 && short_addresses(m.to) && short_addresses(m.cc) && p[5].size() <= 254 &&
        p[6].size() <= 254)
        for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            fuzzcore::check(end - start <= 998);
    return 0;
}
