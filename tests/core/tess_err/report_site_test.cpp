// A record names the failing check's own source line: two different refused calls
// that once went through one per-file helper report two different lines.
#include <string>
#include <utility>

#include "te_fixture.h"
#include "tu_b64.h"
#include "tu_list.h"

namespace {

using ReportSiteTest = ErrorSystemTest;

// "file:line" of the last record of system 0, taken from its history line
// ("... \n\tat Function(file:line date) -> code").
std::string site_of_last() {
    char *s = TEConvertErrorToString(0, 0);
    std::string line = s ? s : "";
    cp_free(s);
    const size_t open = line.rfind('(');
    const size_t space = line.find(' ', open);
    if (open == std::string::npos || space == std::string::npos) return "";
    return line.substr(open + 1, space - open - 1);
}

TEST_F(ReportSiteTest, TwoRefusedCallsReportTheirOwnLines) {
    struct Pair {
        const char *name;
        std::pair<PWSStatus, PWSStatus> (*calls)(std::string *first, std::string *second);
    };
    const Pair pairs[] = {
        {"keyed lists",
         [](std::string *first, std::string *second) {
             PWSStatus a = TULGetSize(nullptr, 0, nullptr);
             *first = site_of_last();
             PWSStatus b = TULLockList(nullptr, 0);
             *second = site_of_last();
             return std::make_pair(a, b);
         }},
        {"base64",
         [](std::string *first, std::string *second) {
             PWSStatus a = B64EncodeFromMemory(nullptr, 0, nullptr, nullptr);
             *first = site_of_last();
             PWSStatus b = B64DecodeFromMemory(nullptr, 0, nullptr, nullptr);
             *second = site_of_last();
             return std::make_pair(a, b);
         }},
    };
    for (const Pair &p : pairs) {
        std::string first, second;
        auto [a, b] = p.calls(&first, &second);
        EXPECT_EQ(-1, a) << p.name;
        EXPECT_EQ(-1, b) << p.name;
        EXPECT_NE(std::string::npos, first.find(".cpp:")) << p.name << ": " << first;
        EXPECT_NE(std::string::npos, second.find(".cpp:")) << p.name << ": " << second;
        EXPECT_NE(first, second) << p.name;
    }
}

}  // namespace
