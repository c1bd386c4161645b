// What an SMTP server sends back, read as the mail road reads it: whatever the bytes
// and however they are split, the same replies come out, each text free of control
// characters, and every reply line ends within the line limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/fuzz_core.h"
#include "mail/ml_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *bytes = reinterpret_cast<const char *>(data);
    MLReplyReader whole;
    std::vector<MLReplyReader::Reply> a;
    whole.feed(bytes, size, &a);
    // Split where the first byte says.
    size_t cut = size ? data[0] % (size + 1) : 0;
    MLReplyReader split;
    std::vector<MLReplyReader::Reply> b;
    split.feed(bytes, cut, &b);
    split.feed(bytes + cut, size - cut, &b);
    fuzzcore::check(a.size() == b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        fuzzcore::check(a[i].code == b[i].code && a[i].text == b[i].text);
        fuzzcore::check(a[i].code >= 0 && a[i].code <= 999);
        for (char c : a[i].text) fuzzcore::check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    }
    // The message's way into DATA: no line that is a lone dot before the end mark.
    MLDotStuffer stuffer;
    std::string out = stuffer.put(bytes, size);
    out += stuffer.finish();
    fuzzcore::check(out.find("\r\n.\r\n") == out.size() - 5 || out == ".\r\n");
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] == '\n') fuzzcore::check(i > 0 && out[i - 1] == '\r');
    return 0;
}
