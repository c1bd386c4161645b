// What goes into a mail message from a form the user filled in (addresses, subject,
// body, enclosure names and types): the message's header block holds exactly the
// headers the builder writes, each on its own line, in ASCII, and no value can start
// a header or a part of its own.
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
    return 0;
}
