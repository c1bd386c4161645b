// A "mailto:" address as both mail roads read it: the mail program's (recipients,
// subject and note) and the mail form's (the fields it fills), with the one URL
// decoder they share.  Whatever the address, nothing but plain addresses reaches the
// mail program, and the readings hold their own invariants.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/fuzz_core.h"
#include "mail/ml_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string url(reinterpret_cast<const char *>(data), size);

    // The decoder never grows a text; a text without '%' and '+' stays as it is.
    std::string decoded = ml_url_decode(url);
    fuzzcore::check(decoded.size() <= url.size());
    if (url.find_first_of("%+") == std::string::npos) fuzzcore::check(decoded == url);

    MLMailtoMessage message;
    MLMailtoResult result = ml_mailto_message(url, &message);
    fuzzcore::check(result == ML_MAILTO_OK || result == ML_MAILTO_MALFORMED || result == ML_MAILTO_NOT_PLAIN);
    if (result == ML_MAILTO_OK) {
        for (const auto &r : message.recipients) {
            fuzzcore::check(r.first >= MLMailtoMessage::kTo && r.first <= MLMailtoMessage::kBcc);
            fuzzcore::check(ml_plain_address(r.second));
        }
    }
    if (url.find(':') == std::string::npos) fuzzcore::check(result == ML_MAILTO_MALFORMED);

    std::vector<std::pair<std::string, std::string>> sets;
    bool complete = false;
    ml_mail_form_fields(url, &sets, &complete);
    bool named[4] = {false, false, false, false};
    for (const auto &set : sets) {
        const std::string &item = set.first;
        fuzzcore::check(item == "CC_FIELD" || item == "BCC_FIELD" || item == "TO_FIELD" || item == "SUBJECT_FIELD" ||
                        item == "MESSAGE_FIELD");
        if (item == "CC_FIELD") named[0] = true;
        if (item == "BCC_FIELD") named[1] = true;
        if (item == "SUBJECT_FIELD") named[2] = true;
        if (item == "MESSAGE_FIELD") named[3] = true;
        fuzzcore::check(set.second.size() <= url.size() + 1);
    }
    if (complete) fuzzcore::check(named[0] && named[1] && named[2] && named[3]);

    // The address rule: what passes has one '@' and no character that bends a command.
    if (ml_plain_address(url)) {
        fuzzcore::check(url.find_first_of(" <>:?&%/\r\n,\"") == std::string::npos);
        fuzzcore::check(url.find('@') == url.rfind('@'));
    }
    return 0;
}
