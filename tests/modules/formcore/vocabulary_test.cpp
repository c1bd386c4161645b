// The item and option vocabulary: the lookups in both directions and the validity
// table, checked row by row against the vocabulary file the tables are made from,
// and the cases whose answers are easy to get wrong.
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "formcore_fixture.h"
#include "formcore/nodes/fl_node.h"
#include "tu_misc.h"

namespace {

// The conversion's status goes through EXPECT, so a text that fails to convert marks the test
// failed but lets it run on with whatever the number then holds, 0 at the start.
uint32_t version(const char *text) {
    uint32_t number = 0;
    EXPECT_EQ(TUConvertVersionStringToNumber(text, &number), 0) << text;
    return number;
}

// An item type with no entry in valid is one the option never applies to, which the test below
// checks as a refusal.
struct OptionRow {
    std::string name;
    uint16_t code;
    // item type -> (from, until) as "major.minor" texts; until empty when open.
    std::map<std::string, std::pair<std::string, std::string>> valid;
};

// A string of nothing but blanks has no first position to cut from, so it is answered before
// substr could be given npos and throw.
std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// The rows of the vocabulary file, read independently of the generator.
void read_vocabulary(std::map<std::string, uint16_t> &items, std::vector<OptionRow> &options) {
    std::ifstream in(FORMCORE_VOCABULARY);
    ASSERT_TRUE(in) << FORMCORE_VOCABULARY;
    for (std::string line; std::getline(in, line);) {
        // Without a '#', find gives npos and substr keeps the whole line. A line left blank by the
        // cut yields no first word and is skipped.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind)) continue;
        if (kind == "item") {
            std::string code, name;
            words >> code >> name;
            items[name] = static_cast<uint16_t>(std::stoul(code, nullptr, 16));
            continue;
        }
        // Any first word other than "item" makes the line an option row.
        OptionRow row;
        std::string code, rest;
        words >> row.name >> code;
        row.code = static_cast<uint16_t>(std::stoul(code, nullptr, 16));
        std::getline(words, rest);
        std::istringstream groups(rest);
        for (std::string group; std::getline(groups, group, ';');) {
            // A group reads as a range, a colon, then item types split by commas. From "1.0 x 4.0:
            // button, cell" come from = "1.0" and until = "4.0" for both types, and the middle
            // word is dropped. With "4.0: field" the later reads fail and until stays empty,
            // meaning open. The colon is required: without it, colon + 1 wraps to 0 and the whole
            // group is read as types.
            size_t colon = group.find(':');
            std::istringstream range(group.substr(0, colon));
            std::string from, word, until;
            range >> from >> word >> until;
            std::istringstream types(group.substr(colon + 1));
            // A type named again in a later group of the same row replaces its earlier range.
            for (std::string type; std::getline(types, type, ',');) row.valid[trim(type)] = {from, until};
        }
        options.push_back(row);
    }
}

class Vocabulary : public fltest::FormcoreTest {};

TEST_F(Vocabulary, EveryRowOfTheFileReadsBackByName) {
    std::map<std::string, uint16_t> items;
    std::vector<OptionRow> options;
    read_vocabulary(items, options);
    // The ASSERT inside read_vocabulary returns only from that helper, so these counts are what
    // stop the test when the file could not be opened.
    ASSERT_EQ(items.size(), 21u);
    ASSERT_EQ(options.size(), 99u);
    EXPECT_EQ(CDGetItemTypeCount(), 21);
    EXPECT_EQ(CDGetOptionTypeCount(), 99);
    for (const auto &[name, code] : items) {
        EXPECT_EQ(CDFindItemTypeCode(name.c_str()), code) << name;
        EXPECT_STREQ(CDFindItemTypeName(code), name.c_str());
    }
    for (const OptionRow &row : options) {
        EXPECT_EQ(CDFindOptionTypeCode(row.name.c_str()), row.code) << row.name;
        EXPECT_STREQ(CDFindOptionTypeName(row.code), row.name.c_str());
        for (const auto &[item, code] : items) {
            auto found = row.valid.find(item);
            if (found == row.valid.end()) {
                // An option not listed for an item must be refused at a late version and at an
                // early one alike.
                EXPECT_EQ(CDOptionOKByTypeCode(version("4.2.0"), code, row.code), -1) << row.name << " on " << item;
                EXPECT_EQ(CDOptionOKByTypeCode(version("1.0.0"), code, row.code), -1) << row.name << " on " << item;
                continue;
            }
            const auto &[from, until] = found->second;
            // The start of a range is inclusive: a from of "4.0" is tried as "4.0.0" and must
            // pass.
            EXPECT_EQ(CDOptionOKByTypeCode(version((from + ".0").c_str()), code, row.code), 0)
                << row.name << " on " << item << " from " << from;
            // Ranges starting at 1.0 have no earlier version to try. For the others, taking off
            // 0x10000 gives a smaller version number that must fall before the range.
            if (from != "1.0") {
                EXPECT_EQ(CDOptionOKByTypeCode(version((from + ".0").c_str()) - 0x10000, code, row.code), -1)
                    << row.name << " on " << item << " before " << from;
            }
            // The end is exclusive, so the until version itself is already refused.
            if (!until.empty()) {
                EXPECT_EQ(CDOptionOKByTypeCode(version((until + ".0").c_str()), code, row.code), -1)
                    << row.name << " on " << item << " until " << until;
            }
        }
    }
}

TEST_F(Vocabulary, NamesAreFoundByFirstLetterWithoutCaseAndTheRestExactly) {
    EXPECT_EQ(CDFindItemTypeCode("button"), 0x2002);
    EXPECT_EQ(CDFindItemTypeCode("Button"), 0x2002);
    EXPECT_EQ(CDFindItemTypeCode("BUTTON"), 0x3FFF);
    EXPECT_EQ(CDFindItemTypeCode(""), 0x3FFF);
    EXPECT_EQ(CDFindItemTypeCode("9box"), 0x3FFF);
    EXPECT_EQ(CDFindItemTypeCode("zebra"), 0x3FFF);
    EXPECT_EQ(CDFindItemTypeCode("signature"), 0x2014);  // sorts between report and spacer
    EXPECT_EQ(CDFindOptionTypeCode("Value"), 0x4036);
    // A known name with extra characters does not match; 0x7FFF is the option lookup's answer for
    // not found, as 0x3FFF is for items.
    EXPECT_EQ(CDFindOptionTypeCode("value2"), 0x7FFF);
    EXPECT_STREQ(CDFindOptionTypeName(0x4050), "transmitoptionrefs");
    EXPECT_STREQ(CDFindOptionTypeName(0x4055), "printlabelbgcolor");
    // A null name gives the same code as an unknown one but also records an error, read here
    // before another call can add its own.
    EXPECT_EQ(CDFindItemTypeCode(nullptr), 0x3FFF);
    pwstest::Record r = pwstest::last_record(TE_ERROR);
    EXPECT_EQ(r.message, TE_MSG_INVALID_PARAMETERS);
    // 0x4063 is 0x4000 plus 99 and 0x2015 is 0x2000 plus 21, the two table counts; both must give
    // null, not an empty name.
    EXPECT_EQ(CDFindOptionTypeName(0x4063), nullptr);
    EXPECT_EQ(CDFindItemTypeName(0x2015), nullptr);
}

TEST_F(Vocabulary, ValidityFollowsTheFormVersion) {
    const uint16_t button = 0x2002, field = 0x2007, combobox = 0x2005;
    EXPECT_EQ(CDOptionOKByTypeCode(version("3.0.0"), button, CDFindOptionTypeCode("transmit")), 0);
    EXPECT_EQ(CDOptionOKByTypeCode(version("4.0.0"), button, CDFindOptionTypeCode("transmit")), -1);
    EXPECT_EQ(CDOptionOKByTypeCode(version("4.0.0"), button, 0x4050), 0);
    EXPECT_EQ(CDOptionOKByTypeCode(version("3.2.0"), button, 0x4050), -1);
    // The same option at the same version passes for one item and fails for another, so both codes
    // decide the answer.
    EXPECT_EQ(CDOptionOKByTypeCode(version("4.0.0"), field, 0x4055), 0);
    EXPECT_EQ(CDOptionOKByTypeCode(version("4.0.0"), button, 0x4055), -1);
    // 4.0.1 is still too early for an option that 4.1.0 accepts.
    EXPECT_EQ(CDOptionOKByTypeCode(version("4.0.1"), combobox, CDFindOptionTypeCode("scrollhoriz")), -1);
    EXPECT_EQ(CDOptionOKByTypeCode(version("4.1.0"), combobox, CDFindOptionTypeCode("scrollhoriz")), 0);
    // One unknown code is enough for a refusal, even beside a known one and at the largest version
    // number.
    for (uint32_t v : {version("1.0.0"), version("4.1.0"), 0xFFFFFFFFu}) {
        EXPECT_EQ(CDOptionOKByTypeCode(v, button, 0x4063), -1);
        EXPECT_EQ(CDOptionOKByTypeCode(v, 0x2015, 0x4036), -1);
    }
}

}  // namespace
