// What a web browser sends the submission program in its conversation, read as the
// browser bridge reads it: an item's comma-separated fields, quoted texts, decimal
// and 0x-hexadecimal numbers, the progress they give, and the 32-bit values of an
// answer.  The input's first byte picks the range of a progress reading.
#include <cstdint>
#include <string>
#include <vector>

#include "browser/br_items.h"
#include "driver/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string item(reinterpret_cast<const char *>(data), size);

    // Fields split at every comma join back into the item.
    std::vector<std::string> fields = bri::split(item);
    fuzzcore::check(!fields.empty());
    fuzzcore::check(bri::join(fields, 0, fields.size()) == item);
    fuzzcore::check(bri::join(fields, fields.size(), fields.size() + 3).empty());
    for (const std::string &f : fields) {
        fuzzcore::check(f.find(',') == std::string::npos);
        std::string text = bri::unquote(f);
        fuzzcore::check(text.size() <= f.size());
        bri::decimal(f);
        bri::window_number(f);
    }

    // A progress reading stays within the bar whatever the numbers say.
    if (fields.size() >= 2) {
        int32_t range = size ? int32_t(data[0]) - 8 : 0;
        int64_t amount = bri::decimal(fields.back());
        if (range > 0) {
            int32_t progress = bri::br_progress(amount, range, 10000);
            fuzzcore::check(progress >= 0 && progress <= 10000);
        }
    }

    // The quoted URL of a window's answer never grows the text.
    fuzzcore::check(bri::quoted_url(item).size() <= item.size());

    // Window lists: 32-bit values up to the first 0, each as written.
    std::vector<int32_t> ids = bri::window_list(item);
    fuzzcore::check(ids.size() <= size / 4);
    for (size_t i = 0; i < ids.size(); ++i) {
        int32_t value = 0;
        fuzzcore::check(bri::read32(item, i * 4, &value) && value == ids[i] && value != 0);
        fuzzcore::check(bri::le32(value) == item.substr(i * 4, 4));
    }
    return 0;
}
