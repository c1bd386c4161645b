// The built-in function package "system": real forms read through the library
// (the XFDL reader, computes compiled by the UFDL parser) whose fields compute one
// call each, checked against a table of expected values; then what a table of
// values cannot show: toggle across evaluations, the package's refusals of a wrong
// package, id or command, its help records, and bad input leaving no error record.
// Local time is UTC and the random generator's seed is fixed.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "../xfdl4parse/xfdl_parsers_setup.h"
#include "formcore_fixture.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/fl_slots.h"
#include "formcore/functions/fl_system.h"
#include "tu_misc.h"

namespace {

// A row is one field's compute and the exact text its value must have. The comparison is of
// strings, so a row also fixes how numbers are printed: atan("1") must give 0.785398, with six
// decimals, and cos("0") must give 1 with no decimals. An empty expected text means the function
// turned its input down or had nothing to give.
struct Case {
    const char *compute;  // the compute of one field's value
    const char *expected;
};

// The expected values that depend on nothing but the function.
const std::vector<Case> &cases() {
    // Built on the first call and then shared by reference. A row's index becomes its field's sid,
    // so row 0 is field f0; the last row names P.f0 and P.f1 and needs two rows to stand before
    // it. The end-of-month rows keep the time of day: 918832020 is 12 February 1999, 15:07, and 16
    // days of 86400 seconds later is 920214420, the 28th at 15:07. The number 16777984 in the
    // isAvailable rows is 0x01000300, the version the help test reads for log.
    static const std::vector<Case> table = {
        // strings
        {R"(strlen("Harbour"))", "7"},
        {R"(strlen(""))", "0"},
        {R"(substr("Harbour", "0", "4"))", "Harbo"},
        {R"(substr("abc", "2", "1"))", ""},
        {R"(substr("abc", "-5", "99"))", "abc"},
        {R"(substr("abc", "x", "1"))", ""},
        {R"(strstr("To be or not to be", "be"))", "3"},
        {R"(strrstr("To be or not to be", "be"))", "16"},
        {R"(strstr("abc", ""))", "-1"},
        {R"(strstr("abc", "d"))", "-1"},
        {R"(strrstr("aaa", "aa"))", "1"},
        {R"(strrstr("aaaa", "aa"))", "2"},
        {R"(strstr("café au lait", "au"))", "6"},
        {R"(strrstr("été", "é"))", "3"},
        {R"(strstr("abc", "abcd"))", "-1"},
        {R"(strpbrk("invoice-42", "0123456789"))", "8"},
        {R"(strpbrk("abc", ""))", "-1"},
        {R"(toupper("ab12"))", "AB12"},
        {R"(tolower("Ann@Example.ORG"))", "ann@example.org"},
        {R"(strmatch("*.pdf", "report.pdf"))", "1"},
        {R"(strmatch("*.pdf", "report.doc"))", "0"},
        {R"(replace("Go west, young man!", "3", "6", "east"))", "Go east, young man!"},
        {R"(replace("abc", "2", "1", "x"))", ""},
        {R"(replace("abc", "1", "99", "XY"))", "aXY"},
        {R"(trim("  42  "))", "42"},
        {R"(URLEncode("a b&c"))", "a+b%26c"},
        {R"(URLDecode("a+b%26c"))", "a b&c"},
        {R"(countWords("  Hello my  name "))", "3"},
        {R"(countWords("   "))", "0"},
        {R"(countWords(""))", "0"},
        {R"(pad("Hello", "10", "center"))", "  Hello   "},
        {R"(pad("Hello", "11", "CENTRE"))", "   Hello   "},
        {R"(pad("abcdefgh", "4", "center"))", "cdef"},
        {R"(pad("Hello", "2", "left"))", "He"},
        {R"(pad("Hello", "7"))", "Hello  "},
        {R"(pad("Hello", "8", "right"))", "   Hello"},
        {R"(pad("Hello", "3", "right"))", "llo"},
        {R"(pad("Hello", "8", "middle"))", ""},
        {R"(pad("Hello", "0"))", ""},
        {R"(pad("Hello", "1048577"))", ""},  // past the longest text pad makes
        {R"(pad("Hello", "2000000000", "right"))", ""},
        // texts outside ASCII: positions and lengths count bytes, and no result holds a
        // part of a character (a range leaves a cut one out, replace takes it whole,
        // pad puts blanks in its place and keeps its byte length)
        {R"(substr("Größe", "0", "2"))", "Gr"},
        {R"(substr("Größe", "2", "4"))", "ö"},
        {R"(substr("Größe", "3", "6"))", "ße"},
        {R"(substr("Größe", "3", "3"))", ""},
        {R"(substr("日本語", "0", "3"))", "日"},
        {R"(replace("héllo", "2", "2", "e"))", "hello"},
        {R"(replace("héllo", "1", "1", "e"))", "hello"},
        {R"(replace("日本語", "4", "4", "x"))", "日x語"},
        {R"(pad("été", "4"))", "ét "},
        {R"(pad("été", "4", "right"))", " té"},
        {R"(pad("éabc", "3", "center"))", " ab"},
        {R"(pad("été", "5", "center"))", "été"},
        {R"(strpbrk("ãb", "é"))", "-1"},
        {R"(strpbrk("aé©", "©"))", "3"},
        {R"(strpbrk("naïve", "ïe"))", "2"},
        {R"(toupper("straße"))", "STRAßE"},
        {R"(tolower("ÉCOLE"))", "École"},
        {R"(URLDecode("%E9t%E9"))", "été"},
        {R"(URLDecode("%C3%A9t%C3%A9"))", "été"},
        {R"(URLDecode("caf%C3"))", "cafÃ"},
        {R"(URLEncode("été"))", "%C3%A9t%C3%A9"},
        {R"(countLines("ééééé ééééé", "5"))", "2"},
        {R"(countLines("日本語日本語", "3"))", "2"},
        // mathematics
        {R"(sin("0"))", "0"},
        {R"(cos("0"))", "1"},
        {R"(abs("-2.5"))", "2.5"},
        {R"(sqrt("2"))", "1.414214"},
        {R"(sqrt("-1"))", ""},
        {R"(pi())", "3.141593"},
        {R"(asin("2"))", ""},
        {R"(acos("1"))", "0"},
        {R"(atan("1"))", "0.785398"},
        {R"(deg2rad("180"))", "3.141593"},
        {R"(rad2deg("3.14159265358979"))", "180"},
        {R"(round("3.14159", "0.01"))", "3.14"},
        {R"(round("1234", "100"))", "1200"},
        {R"(round("5", "0.5"))", ""},
        {R"(round("5", "0"))", ""},
        {R"(round("-2.5", "1"))", "-2"},
        {R"(log("100"))", "2"},
        {R"(log("8", "2"))", "3"},
        {R"(log("8", "1"))", ""},
        {R"(log("0"))", ""},
        {R"(ln("1"))", "0"},
        {R"(ln("0"))", ""},
        {R"(exp("0"))", "1"},
        {R"(exp("601"))", ""},
        {R"(fact("5"))", "120"},
        {R"(fact("0"))", "1"},
        {R"(fact("51"))", ""},
        {R"(fact("-1"))", ""},
        {R"(fact("abc"))", ""},
        {R"(compound("0.1", "2"))", "1.21"},
        {R"(compound("0.1", "0"))", ""},
        {R"(annuity("0.1", "2"))", "1.735537"},
        {R"(annuity("0", "2"))", ""},
        {R"(mod("7", "3"))", "1"},
        {R"(mod("-7", "3"))", "-1"},
        {R"(mod("7", "0"))", ""},
        {R"(power("2", "10"))", "1024"},
        {R"(power("0", "-1"))", ""},
        {R"(power("-8", "0.5"))", ""},
        {R"(ceiling("2.1"))", "3"},
        {R"(floor("2.9"))", "2"},
        {R"(floor("-2.5"))", "-3"},
        {R"(rand("5", "5"))", "5"},
        {R"(rand("6", "1"))", ""},
        // numbers of the form functions
        {R"(decimal("ff", "16"))", "255"},
        {R"(decimal("0x1F", "16"))", "31"},
        {R"(decimal("-101", "2"))", "-5"},
        {R"(decimal("12", "2"))", ""},
        {R"(decimal("101", "0"))", ""},
        {R"(decimal("", "10"))", "0"},
        {R"(sum("1", "2.5"))", "3.5"},
        {R"(sum("1", "2", "3"))", "6"},
        {R"(sum("1", "x"))", ""},
        // dates (local time is UTC)
        {R"(dateToSeconds("19990231"))", ""},
        {R"(dateToSeconds("20000229"))", "951782400"},
        {R"(dateToSeconds("19000229"))", ""},
        {R"(dateToSeconds("29010101"))", ""},
        {R"(dateToSeconds("19990212", "15:07"))", "918832020"},
        {R"(dateToSeconds("19990212", "24:00"))", ""},
        {R"(date("918777600"))", "19990212"},
        {R"(time("918832020"))", "03:07 PM"},
        {R"(time("-5"))", ""},
        {R"(time("soon"))", ""},
        {R"(day("918172800"))", "05"},
        {R"(month("918172800"))", "02"},
        {R"(year("918172800"))", "1999"},
        {R"(hour("918987630"))", "10"},
        {R"(minute("918987630"))", "20"},
        {R"(second("918987630"))", "30"},
        {R"(dayOfWeek("918987630"))", "1"},
        {R"(endOfMonth("918832020"))", "920214420"},
        {R"(endOfMonth("951782400"))", "951782400"},
        {R"(day("-1"))", ""},
        // moments from 2038 on, up to the end of the year 9999
        {R"(date("2147483648"))", "20380119"},
        {R"(time("2147483648"))", "03:14 AM"},
        {R"(day("2147483648"))", "19"},
        {R"(hour("2147483648"))", "03"},
        {R"(minute("2147483648"))", "14"},
        {R"(second("2147483648"))", "08"},
        {R"(year("4102444800"))", "2100"},
        {R"(month("4102444800"))", "01"},
        {R"(dayOfWeek("4102444800"))", "6"},
        {R"(endOfMonth("4102444800"))", "4105036800"},
        {R"(endOfMonth("4106370600"))", "4107493800"},
        {R"(dateToSeconds("21000101"))", "4102444800"},
        {R"(dateToSeconds("20400229"))", "2214086400"},
        {R"(dayOfWeek(dateToSeconds("20400229")))", "4"},
        {R"(dateToSeconds("29001231", "23:59"))", "29379542340"},
        {R"(year(dateToSeconds("29001231", "23:59")))", "2900"},
        {R"(year("253402300799"))", "9999"},
        {R"(date("253402300799"))", "99991231"},
        {R"(year("253402300800"))", ""},
        {R"(countLines("", "0"))", ""},
        // what is installed, versions, references
        {R"(isAvailable("function", "strlen"))", "16777984"},
        {R"(isAvailable("FUNCTION", "system.round"))", "16777984"},
        {R"(isAvailable("function", "nosuch"))", "0"},
        {R"(isAvailable("function", "strlen", "4.0.0"))", "0"},
        {R"(isAvailable("function", "strlen", "1.0.0", "4.0.0"))", "16777984"},
        {R"(isAvailable("function", "strlen", "", "1.0.0"))", "0"},
        {R"(isAvailable("gadget", "x"))", "0"},
        {R"(isAvailable("object", "com.zyr.xfdl.XFDL"))", "16777984"},
        {R"(isAvailable("object", "com.zyr.xfdl.XFDL", "0", "1.0.0"))", "0"},
        {R"(isAvailable("object", "com.zyr.nosuch"))", "0"},
        {R"(versionNumberToString("abc"))", ""},
        {R"(getReference("P", "page", "option"))", ""},
        {R"(getReference("P", "form", "page"))", ""},
        {R"(destroy("P", "form"))", ""},
        {R"(duplicate("P.f0", "item", "P.f1", "item", "middle"))", ""},
    };
    return table;
}

using fltest::xml_text;

// Shared ground of the tests below: the parsers and the time zone are set once for the suite, the
// random seed again before each test. A test writes its computes as fields, reads them as one form
// and compares the values as text, or calls the package object directly where a form can't produce
// the arguments.
class SystemPackage : public fltest::FormcoreTest, public fltest::PageForms {
public:
    // The base class's suite set-up runs first, since this function hides it and the framework
    // would not call it otherwise. The parsers come last and are asserted, because no form in
    // these tests can be read without them.
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        // The C library takes a changed TZ into account for certain only after tzset, so the two
        // calls belong together. Without them the date rows, such as 15:07 on 19990212 giving
        // 918832020, would hold only on machines whose local time is UTC.
        setenv("TZ", "UTC", 1);
        tzset();
        fltest::start_field_types();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }

protected:
    void SetUp() override {
        // The base set-up comes first, then the seed, so that a test's random draws do not depend
        // on which tests ran before it in the same process.
        FormcoreTest::SetUp();
        fl_system_seed(1234);
    }
    // The package object the registry serves "system" functions from.
    static PWSObject *package() {
        // The criteria are a package name and the name of one of its functions; strlen merely
        // serves as a function known to be there. The lookup is checked with EXPECT because ASSERT
        // can't be used in a function that returns a value, so a caller has to test the result for
        // null itself.
        char *criteria[] = {const_cast<char *>("system"), const_cast<char *>("strlen")};
        int16_t quality = PWX_MATCH_NONE;
        PWSObject *object = nullptr;
        EXPECT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), "com.zyr.xfdl.FunctionCall", 0x01010300u, 0, criteria, 2,
                                     &quality, &object),
                  0);
        return object;
    }
};

TEST_F(SystemPackage, FunctionsGiveTheirValuesInARealForm) {
    // Every case is one field of one form, so the computes also run side by side.
    std::string items;
    // The index ties a field to its row: the loop that checks the values builds the same sid again
    // from the same index.
    for (size_t i = 0; i < cases().size(); ++i) items += field("f" + std::to_string(i), cases()[i].compute);
    PWSObject *form = read(items);
    ASSERT_NE(form, nullptr);
    // EXPECT lets the loop go on after a wrong value, so one run lists every row that fails, with
    // its compute printed to find it by.
    for (size_t i = 0; i < cases().size(); ++i)
        EXPECT_EQ(value(form, "f" + std::to_string(i)), cases()[i].expected) << cases()[i].compute;
}

// The searches against the plain search (each place tried in turn) on generated texts
// of a small alphabet with a character of two bytes, so that needles nearly match
// often: positions are bytes, overlapping occurrences count for the last.
TEST_F(SystemPackage, SearchesFindWhatThePlainSearchFinds) {
    // An entry is picked by its index, so the letter a, which stands at the head of three of the
    // five, comes up most. Long runs of it give the partial and overlapping matches the test is
    // after.
    static const char *const pieces[] = {"a", "b", "a", "\xC3\xA9", "ab"};
    // The standard fixes the numbers this generator gives for a seed, so each run builds the same
    // 300 searches and a failure can be repeated. Adding or moving a call to random changes all
    // the texts drawn after it.
    std::mt19937 random(1812);
    // The length n counts pieces, not bytes. As a piece has one or two bytes, n = 3 gives a text
    // of three to six bytes.
    auto text = [&](size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += pieces[random() % 5];
        return out;
    };
    struct Search {
        // The -1 defaults are the answer strstr and strrstr give for a needle that is absent, so a
        // search without a hit needs no further handling.
        std::string s, needle;
        long first = -1, last = -1;
    };
    std::vector<Search> searches;
    std::string items;
    for (int i = 0; i < 300; ++i) {
        // Braces make the two texts be drawn from left to right, which parentheses in a function
        // call would not promise. The text may be empty but the needle has at least one piece:
        // std::string::find places an empty needle at 0, while the package answers -1, so the two
        // could not be compared there.
        Search c{text(random() % 40), text(1 + random() % 4)};
        if (random() % 3 == 0 && !c.s.empty()) {  // a part of the text, whole characters
            // True for the second byte of a two-byte character, whose top bits are 10. A position
            // at or past the end counts as outside, which stops the walk of the end position
            // there.
            auto inside = [&c](size_t at) { return at < c.s.size() && (c.s[at] & 0xC0) == 0x80; };
            // Both ends are moved to character borders, the start backwards and the end forwards.
            // In "a\xC3\xA9b", start 2 and end 3 become 1 and 3, which cuts out the whole two-byte
            // character. The start can't run below 0, since a text begins with a whole piece.
            size_t from = random() % c.s.size(), to = from + 1 + random() % 6;
            while (inside(from)) --from;
            while (inside(to)) ++to;
            // An end past the text does no harm: substr stops at the last byte. The needle keeps
            // at least one byte, because the end begins beyond the start and the two are moved
            // only apart.
            c.needle = c.s.substr(from, to - from);
        }
        // The next try begins one byte after the last hit, not after its end, so overlapping hits
        // are found: "aa" in "aaaa" is met at 0, 1 and 2, giving first 0 and last 2.
        for (size_t at = c.s.find(c.needle); at != std::string::npos; at = c.s.find(c.needle, at + 1)) {
            if (c.first < 0) c.first = static_cast<long>(at);
            c.last = static_cast<long>(at);
        }
        // The texts go between quotes as they are. That works because the alphabet has no quote or
        // backslash; a new piece holding one would need escaping here.
        items += field("s" + std::to_string(i), "strstr(\"" + c.s + "\", \"" + c.needle + "\")");
        items += field("r" + std::to_string(i), "strrstr(\"" + c.s + "\", \"" + c.needle + "\")");
        searches.push_back(c);
    }
    PWSObject *form = read(items);
    ASSERT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).text;
    for (size_t i = 0; i < searches.size(); ++i) {
        const Search &c = searches[i];
        EXPECT_EQ(value(form, "s" + std::to_string(i)), std::to_string(c.first)) << c.s << " / " << c.needle;
        EXPECT_EQ(value(form, "r" + std::to_string(i)), std::to_string(c.last)) << c.s << " / " << c.needle;
    }
}

// Small forms whose searches read texts of a mebibyte that nearly match at every place
// read in good time: each text is read once, not once a place (the suite's time limit
// bounds the run; no time is asserted).
TEST_F(SystemPackage, SearchesOfLongTextsEnd) {
    // T is 1048576 blanks and N is 524288 blanks with a b at the end, so at each place N fits
    // until its last byte. Comparing afresh at each of the 524288 places would take about 2.7e11
    // byte comparisons. The pattern S does the same to strmatch: a star, 32768 blanks and a b that
    // W does not contain.
    PWSObject *form = read(field("T", R"(pad("", "1048576"))") + field("N", R"(pad("", "524288") + "b")") +
                           field("H", R"(pad("", "524288"))") + field("first", "strstr(T.value, N.value)") +
                           field("last", "strrstr(T.value, N.value)") + field("firstHit", "strstr(T.value, H.value)") +
                           field("lastHit", "strrstr(T.value, H.value)") +
                           field("S", R"("*" + pad("", "32768") + "b")") + field("W", R"(pad("", "65536"))") +
                           field("match", "strmatch(S.value, W.value)") +
                           field("wideMatch", R"(strmatch("*" + H.value + "?", T.value))"));
    ASSERT_NE(form, nullptr);
    // The size is checked first because an empty T would also give -1 for both searches, and the
    // test would then pass without having searched a long text.
    EXPECT_EQ(value(form, "T").size(), 1048576u);
    EXPECT_EQ(value(form, "first"), "-1");
    EXPECT_EQ(value(form, "last"), "-1");
    EXPECT_EQ(value(form, "firstHit"), "0");
    // The last place where 524288 blanks fit into 1048576 is 1048576 - 524288 = 524288.
    EXPECT_EQ(value(form, "lastHit"), "524288");
    EXPECT_EQ(value(form, "match"), "0");
    EXPECT_EQ(value(form, "wideMatch"), "1");
}

TEST_F(SystemPackage, LongNumbersArePrintedWhole) {
    // e^580 has 252 digits before the point and 10^300 has 301: nothing is cut short.
    const std::string e580 = compute(R"(exp("580"))");
    // The length together with the digits-only check rules out a point, a sign or an exponent in
    // the printed number. Of the digits themselves only the leading ones are compared, here 6 of
    // 252 and further down 16 of 301 and 15 of 65.
    EXPECT_EQ(e580.size(), 252u) << e580;
    EXPECT_EQ(e580.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(e580.substr(0, 6), "777677");
    const std::string p300 = compute(R"(power("10", "300"))");
    EXPECT_EQ(p300.size(), 301u);
    EXPECT_EQ(p300.substr(0, 16), "1000000000000000");
    // pad makes texts up to a mebibyte long.
    const std::string padded = compute(R"(pad("Hello", "1048576", "right"))");
    // This is the greatest length pad accepts; the table has the next one, 1048577, which gives an
    // empty text. The last six bytes show that the word stands at the right edge with a blank
    // before it.
    EXPECT_EQ(padded.size(), 1048576u);
    EXPECT_EQ(padded.substr(padded.size() - 6), " Hello");
    const std::string fact50 = compute(R"(fact("50"))");
    EXPECT_EQ(fact50.size(), 65u);
    EXPECT_EQ(fact50.substr(0, 15), "304140932017133");
}

TEST_F(SystemPackage, RandomNumbersStayInTheirRangeAndFollowTheSeed) {
    std::string items;
    for (int i = 0; i < 40; ++i) items += field("r" + std::to_string(i), R"(rand("-3", "3"))");
    // This range holds 4294967295 numbers, more than a signed 32-bit integer can count, so a width
    // computed in one would overflow. The test asks merely that a number comes out.
    items += field("wide", R"(rand("-2147483647", "2147483647"))");
    PWSObject *first = read(items);
    // The first form was read on the seed from SetUp. Setting the same seed before the second read
    // starts the sequence over, so each field must draw the number its twin drew.
    fl_system_seed(1234);
    PWSObject *second = read(items);
    // One mark for each number from -3 to 3, kept at the number plus 3, so -3 goes to 0 and 3 to
    // 6. The range is asserted before the mark is set, as a number outside it would write past the
    // vector.
    std::vector<bool> seen(7, false);
    for (int i = 0; i < 40; ++i) {
        const std::string sid = "r" + std::to_string(i);
        const int drawn = std::stoi(value(first, sid));
        ASSERT_GE(drawn, -3);
        ASSERT_LE(drawn, 3);
        seen[static_cast<size_t>(drawn + 3)] = true;
        EXPECT_EQ(value(second, sid), value(first, sid));
    }
    // Forty draws must meet all seven numbers, which shows that both ends of the range can come
    // up. With an even generator about 1.5 seeds in 100 would miss one, so another seed in SetUp
    // may make this line fail with nothing wrong in rand.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 7);
    EXPECT_FALSE(value(first, "wide").empty());
}

TEST_F(SystemPackage, ToggleSeesAChangeInOneEvaluationOnly) {
    // Three forms of toggle watch the same field: a change from one given text to another, a
    // change of whatever kind, and a toggle with one text given. Reading the form evaluates them
    // once with "off", which is the value the first change is measured against.
    PWSObject *form = read("<field sid=\"c\"><value>off</value></field>" +
                           field("fromTo", R"(toggle(c.value, "off", "on"))") + field("any", "toggle(c.value)") +
                           field("two", R"(toggle(c.value, "off"))"));
    ASSERT_NE(form, nullptr);
    PWSObject *c = value_node(form, "c");
    auto change = [&](const char *text) {
        // Setting the value and running the computes that depend on it are two steps; the toggles
        // are evaluated in the second. An ASSERT in this lambda leaves the lambda alone, so the
        // test would go on to the comparisons after a failure.
        FNSetValue(c, fltest::dup(text), FN_ENCODING_PLAIN);
        ASSERT_EQ(CNRunComputes(form, c), 0);
    };
    // The three answers are joined in the order fromTo, any, two, so "110" means that the first
    // two saw the change and the third did not.
    EXPECT_EQ(value(form, "fromTo") + value(form, "any") + value(form, "two"), "000");
    change("on");
    EXPECT_EQ(value(form, "fromTo") + value(form, "any") + value(form, "two"), "110");
    // Setting the same text again still evaluates the toggles. They find no difference from the
    // saved "on" and go back to 0, so a 1 lasts until the next evaluation and no longer.
    change("on");
    EXPECT_EQ(value(form, "fromTo") + value(form, "any") + value(form, "two"), "000");
    // From "on" to "maybe" is a change, so any answers 1, but fromTo stays 0 because the value
    // before was not "off".
    change("maybe");
    EXPECT_EQ(value(form, "fromTo") + value(form, "any") + value(form, "two"), "010");
}

// A toggle's saved value belongs to its compute: a form read again, alone or after other
// forms whose toggles saw other values (and were destroyed), starts without one, and
// gives the values it gave the first time.
TEST_F(SystemPackage, AFormReadAfterOthersGetsTheToggleValuesItGetsAlone) {
    // The values make a leftover saved value visible. Without one, toggle gives 0, f7 is 0 + 10 =
    // 10 and g is 10 * 10 = 100. Had "off" been left over while c holds "on", toggle would give 1,
    // f7 would be 11, g 121 and fromTo 1.
    auto items = [](const char *c) {
        return "<field sid=\"c\"><value>" + std::string(c) + "</value></field>" +
               field("f7", R"(toggle(c.value) + "10")") + field("fromTo", R"(toggle(c.value, "off", "on"))") +
               field("g", "(P.f7.value) * P.f7.value");
    };
    auto values = [](PWSObject *form) {
        return value(form, "f7") + " " + value(form, "fromTo") + " " + value(form, "g");
    };
    auto alone = [&]() {
        // The form is read and destroyed within the call, so that its memory is free before the
        // next one is read. An allocator may then hand out the same addresses again, and a saved
        // value tied to an address instead of to its compute would turn up in the wrong form.
        PWSObject *form = UFLReadFormFromString(("<XFDL version=\"4.1.0\"><page sid=\"P\">" + items("on") +
                                                 "</page></XFDL>").c_str(), 0);
        EXPECT_NE(form, nullptr);
        const std::string seen = form ? values(form) : "<no form>";
        FNDestroy(form);
        return seen;
    };
    const std::string first = alone();
    EXPECT_EQ(first, "10 0 100");
    // Each round reads a form that saves "off", changes it to "maybe" so that its toggles save a
    // second value, destroys it and then repeats the first reading. Several rounds give leftovers
    // more chances to meet a new form.
    for (int round = 0; round < 8; ++round) {
        // Other forms whose toggles saved "off", then saw it change.
        PWSObject *other = UFLReadFormFromString(("<XFDL version=\"4.1.0\"><page sid=\"P\">" + items("off") +
                                                  "</page></XFDL>").c_str(), 0);
        ASSERT_NE(other, nullptr);
        FNSetValue(value_node(other, "c"), fltest::dup("maybe"), FN_ENCODING_PLAIN);
        ASSERT_EQ(CNRunComputes(other, value_node(other, "c")), 0);
        FNDestroy(other);
        EXPECT_EQ(alone(), first) << "after " << round + 1 << " other forms";
    }
}

TEST_F(SystemPackage, NowAndTheCurrentTimeComeFromTheClock) {
    // The clock is read on both sides of the compute, so its answer must lie between the two
    // readings, however long the form takes.
    const time_t before = time(nullptr);
    const std::string now = compute("now()");
    const time_t after = time(nullptr);
    ASSERT_FALSE(now.empty());
    EXPECT_GE(std::stoll(now), static_cast<long long>(before));
    EXPECT_LE(std::stoll(now), static_cast<long long>(after));
    struct tm today {};
    gmtime_r(&before, &today);
    char expected[16];
    strftime(expected, sizeof expected, "%Y%m%d", &today);
    EXPECT_EQ(compute("date()"), expected);
    // Both "0" and an empty text stand for the present moment, not for 1 January 1970, so the
    // expected values come from the clock here too.
    EXPECT_EQ(compute(R"(date("0"))"), expected);
    EXPECT_EQ(compute(R"(year(""))"), std::to_string(today.tm_year + 1900));
}

TEST_F(SystemPackage, VersionsAndReferences) {
    uint32_t number = 0;
    // The expected number comes from the library's own conversion instead of a constant, so the
    // compute and the C function are held to the same answer; the next lines do this the other way
    // round, from number to text.
    ASSERT_EQ(TUConvertVersionStringToNumber("4.1.0", &number), 0);
    EXPECT_EQ(compute(R"(versionStringToNumber("4.1.0"))"), std::to_string(number));
    char *text = nullptr;
    ASSERT_EQ(TUConvertVersionNumberToString(16777984u, &text), 0);
    EXPECT_EQ(compute(R"(versionNumberToString("16777984"))"), text);
    cp_free(text);

    // An empty reference stands for the place of the compute itself, so the first field gets the
    // reference of the page it is on. The second starts from an option and asks for the item that
    // holds it.
    PWSObject *form = read("<field sid=\"a\"><value>1</value></field>" +
                           field("page", R"(getReference("", "item", "page"))") +
                           field("item", R"(getReference("a.value", "option", "item"))") +
                           field("unique", R"(generateUniqueName("P", "page", "a"))"));
    ASSERT_NE(form, nullptr);
    char *pageReference = nullptr, *itemReference = nullptr;
    PWSObject *a = value_node(form, "a");
    // value_node gives the value option, so one step up is the item and two steps up the page. The
    // library allocates the reference texts, and the test frees them.
    ASSERT_EQ(PWS_formNodeP_UFLGetReference(UFLGetParent(UFLGetParent(a)), &pageReference), 0);
    ASSERT_EQ(PWS_formNodeP_UFLGetReference(UFLGetParent(a), &itemReference), 0);
    EXPECT_EQ(value(form, "page"), pageReference);
    EXPECT_EQ(value(form, "item"), itemReference);
    cp_free(pageReference);
    cp_free(itemReference);
    const std::string unique = value(form, "unique");
    EXPECT_FALSE(unique.empty());
    EXPECT_NE(unique, "a");
    // A unique name must also be unused: looking it up on page P must find nothing.
    EXPECT_EQ(PWS_formNodeP_UFLDereference(form, ("P." + unique).c_str(), 0, 0x20000), nullptr);
}

TEST_F(SystemPackage, NodeFunctionsReadAndChangeTheForm) {
    // A copy changes the form's structure, which runs its computes again: as in real
    // forms, a duplicate waits for a toggle, so each change copies once.
    const std::string once = R"(toggle(go.value, "off", "on") == "1" ? )";
    // The computes run while the form is read, so get, set and destroy have done their work before
    // the first check. The two copies wait, as go still holds "off" and their condition is false.
    PWSObject *form = read("<field sid=\"src\"><value>hello</value></field>" + field("got", R"(get("src.value"))") +
                           field("none", R"(get("nosuch.value"))") + field("set", R"(set("dst.value", "copied"))") +
                           field("setNothing", R"(set("", "x"))") + "<field sid=\"dst\"><value>before</value></field>" +
                           "<field sid=\"victim\"><value>v</value></field>" +
                           field("gone", R"(destroy("victim", "ITEM"))") + "<field sid=\"go\"><value>off</value></field>" +
                           field("copy", once + R"(duplicate("src", "item", "dst", "item", "after_sibling", "twin") : "")") +
                           field("first", once + R"(duplicate("src", "item", "P", "page", "prepend child") : "")"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(value(form, "got"), "hello");
    EXPECT_EQ(value(form, "none"), "");
    EXPECT_EQ(value(form, "set"), "1");
    // An empty reference leaves set nothing to change and it says so with 0, against the 1 of the
    // successful set above.
    EXPECT_EQ(value(form, "setNothing"), "0");
    EXPECT_EQ(value(form, "dst"), "copied");
    EXPECT_EQ(value(form, "gone"), "");
    EXPECT_EQ(PWS_formNodeP_UFLDereference(form, "P.victim", 0, 0x20000), nullptr);
    PWSObject *page = UFLGetParent(UFLGetParent(value_node(form, "src")));
    // Walks the page's children anew on each call, so the same lambda shows the order before and
    // after the copies. A blank follows each name, the last one too, so counting blanks counts
    // items.
    auto items = [&] {
        std::string names;
        for (PWSObject *i = UFLGetChildren(page); i; i = UFLGetNext(i)) names += std::string(FNGetName(i)) + " ";
        return names;
    };
    EXPECT_EQ(items(), "global src got none set setNothing dst gone go copy first ");

    PWSObject *go = value_node(form, "go");
    FNSetValue(go, fltest::dup("on"), FN_ENCODING_PLAIN);
    ASSERT_EQ(CNRunComputes(form, go), 0);
    // One named copy after dst, one first on the page (before even the global item).
    const std::string names = items();
    // The copy put first was given no name and keeps that of its source, so the page now has two
    // items called src. The one named twin must stand directly between dst and gone.
    EXPECT_EQ(names.substr(0, 11), "src global ") << names;
    EXPECT_NE(names.find(" dst twin gone "), std::string::npos) << names;
    PWSObject *first = UFLGetChildren(page);
    EXPECT_STREQ(FNGetValue(PWS_formNodeP_UFLDereference(first, nullptr, 0x4036, 0x10000), 0), "hello");
    // Eleven items before and two copies make 13. A larger number would mean that a copy, by
    // causing the computes to run again, had led to a further copy.
    EXPECT_EQ(std::count(names.begin(), names.end(), ' '), 13) << names;

    // The result of a copy is the reference of the new node.
    PWSObject *object = package();
    ASSERT_NE(object, nullptr);
    std::vector<PWSObject *> args;
    // The arguments come in the order of the compute: source and its kind, target and its kind,
    // where to put the copy, and its name. These nodes belong to no form, so the test destroys
    // them itself. The place is written with a blank here and with an underscore in the form
    // above; both are accepted.
    for (const char *text : {"src", "item", "dst", "item", "before sibling", "third"})
        args.push_back(fltest::add(nullptr, nullptr, nullptr, 0, text));
    PWSObject *result = FNNew();
    void *global = nullptr, *site = nullptr;
    ASSERT_EQ(FunctionCallEvaluate(object, "system", "duplicate", 515, result, 1, form, value_node(form, "got"),
                                   &global, &site, args.data(), 6, result),
              0);
    PWSObject *third = PWS_formNodeP_UFLDereference(form, "P.third", 0, 0x20000);
    ASSERT_NE(third, nullptr);
    char *reference = nullptr;
    ASSERT_EQ(PWS_formNodeP_UFLGetReference(third, &reference), 0);
    EXPECT_STREQ(FNGetValue(result, 0), reference);
    cp_free(reference);
    for (PWSObject *a : args) FNDestroy(a);
    FNDestroy(result);
}

TEST_F(SystemPackage, BadInputGivesAnEmptyValueAndNoErrorRecord) {
    // Cleared first, so that a record left by an earlier step can't be taken for one made by this
    // form. The last check then expects message 0, which means nothing was recorded.
    TEClearError(theGlobalSystem);
    PWSObject *form = read(field("a", R"(fact("abc"))") + field("b", R"(pad("x", "y"))") +
                           field("c", R"(dateToSeconds("someday"))"));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(value(form, "a") + value(form, "b") + value(form, "c"), "");
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 0u);
}

// A criteria handler whose answer the test sets; it fails when told to.
struct Judge {
    int16_t answer = PWX_MATCH_FULL;
    PWSStatus status = 0;
};

PWSStatus judge_proc(PWSObject *self, PWSObject *, uint32_t, int32_t, char **, int32_t, uint32_t *score,
                     int16_t *answer) {
    // The handler keeps a pointer to the test's Judge, not a copy, so a change the test makes to
    // it holds from the next question on. The Judge must therefore live as long as the handler is
    // registered.
    const Judge *judge = reinterpret_cast<const Judge *>(self->instance[3]);
    *score = 1;
    *answer = judge->answer;
    return judge->status;
}

// isAvailable asks an interface's criteria handler; a handler or registry that fails
// is a failure of the call (118), not an instance quietly left out.
TEST_F(SystemPackage, IsAvailableReportsARegistryThatFails) {
    PWSObject *registry = PWSGetGlobalPWX();
    Judge judge;
    // The extra room of one pointer holds the Judge's address. The tables are asked for as private
    // because an entry in them is replaced below, and that replacement is meant for this object
    // alone.
    PWSObject *handler = PWSObject_AllocateObject(PWS_IFACE_PWXCriteriaMatchingHandler, PWS_VERSION_1_0,
                                                  PWS_VEPV_PRIVATE, sizeof(void *));
    ASSERT_NE(handler, nullptr);
    handler->vepv->tables[2]->procs[0] = PWSSlot(judge_proc);
    handler->instance[3] = reinterpret_cast<uintptr_t>(&judge);
    PWSObject *served = PWSObject_AllocateObject("com.zyr.GenericInterface", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_NE(served, nullptr);
    ASSERT_EQ(PWXRegisterInterface(registry, served, "t.Judged", 0x02000000u, 0x01000000u, 1, 0, nullptr, 0, handler),
              0);
    // The third and fourth arguments are the lowest and highest version wanted; left empty, they
    // set no bound. The "x" at the end is a criterion for the handler to judge. A match gives the
    // registered version, 0x02000000, which is 33554432 in decimal.
    const char *expression = R"(isAvailable("object", "t.Judged", "", "", "", "", "x"))";
    EXPECT_EQ(compute(expression), "33554432");
    judge.answer = PWX_MATCH_NONE;
    EXPECT_EQ(compute(expression), "0");
    TEClearError(theGlobalSystem);
    // The answer is still "no match" from the step before, so the status is all that differs. This
    // separates an honest "0" from a question that could not be answered.
    judge.status = -1;
    const std::string failed = compute(expression);
    // The call fails, so the compute does (13163), instead of answering "0" quietly.
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 13163u) << failed;
    EXPECT_NE(failed, "0");
    // The interface goes out of the registry before its handler is deleted, so the registry does
    // not hold on to a handler that is gone.
    EXPECT_EQ(PWXDeregisterInterface(registry, served), 0);  // deletes the served object
    PWSObject_DeleteObject(handler);
}

// The package's start-up wants both its extension object and the registry.
TEST_F(SystemPackage, StartUpWithoutExtensionOrRegistryIsRefused) {
    PWSObject *extension = PWSObject_AllocateObject(PWS_IFACE_Extension, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
    ASSERT_NE(extension, nullptr);
    // Each turn leaves out exactly one of the two arguments: first the extension, then the
    // registry. The record is cleared every time, so the second 107 can't be the one left by the
    // first.
    for (bool withExtension : {false, true}) {
        TEClearError(theGlobalSystem);
        EXPECT_NE(FCISystemExtensionInit(withExtension ? extension : nullptr, withExtension ? nullptr : PWSGetGlobalPWX()),
                  0);
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 107u);
    }
    PWSObject_DeleteObject(extension);
}

TEST_F(SystemPackage, ThePackageRefusesAWrongPackageIdOrCommand) {
    PWSObject *object = package();
    ASSERT_NE(object, nullptr);
    PWSObject *result = FNNew();
    PWSObject *argument = fltest::add(nullptr, nullptr, nullptr, 0, "abc");
    void *global = nullptr, *site = nullptr;
    // Varies the package, function, id and command and keeps the rest fixed. The result node also
    // fills the places of the form and the calling node, which is enough for strlen, as it works
    // on its argument alone.
    auto call = [&](const char *pkg, const char *name, uint32_t id, int32_t command) {
        return FunctionCallEvaluate(object, pkg, name, id, result, command, result, result, &global, &site,
                                    &argument, 1, result);
    };
    // The valid call comes first: it proves that the arguments are good, so each later refusal is
    // due to the one thing changed. It also leaves "3" in the result for the last check.
    EXPECT_EQ(call("system", "strlen", 101, 1), 0);
    EXPECT_STREQ(FNGetValue(result, FN_ENCODING_PLAIN), "3");
    // The stub answers every failure as -1; the record names it.
    EXPECT_NE(call("System", "strlen", 101, 1), 0);
    // The package name is compared with its case, so "System" is refused, although isAvailable
    // takes "FUNCTION" in capitals as a kind.
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 13701u);
    EXPECT_NE(call("system", "unused", 303, 1), 0);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 13703u);
    EXPECT_NE(pwstest::last_record(TE_ERROR).text.find("unused"), std::string::npos);
    EXPECT_NE(call("system", "strlen", 101, 9), 0);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, 13704u);
    // Commands 3 and 4 do nothing: the result keeps its value.
    EXPECT_EQ(call("system", "strlen", 101, 3), 0);
    EXPECT_EQ(call("system", "strlen", 101, 4), 0);
    // No call after the first has written to the result: neither the three refused ones nor
    // commands 3 and 4.
    EXPECT_STREQ(FNGetValue(result, FN_ENCODING_PLAIN), "3");
    FNDestroy(argument);
    FNDestroy(result);
}

TEST_F(SystemPackage, HelpComesFromTheRecordsAndTheRegistration) {
    uint32_t flags = 0, version = 0;
    char *text = nullptr, *description = nullptr, *example = nullptr, *resultText = nullptr;
    char **names = nullptr, **texts = nullptr;
    int32_t nameCount = 0, textCount = 0, flagCount = 0;
    int16_t *parameterFlags = nullptr, resultFlags = 0;
    ASSERT_EQ(FCMGetFunctionCallHelp(nullptr, "log", &flags, &version, &text, &description, &example, &names,
                                     &nameCount, &texts, &textCount, &parameterFlags, &flagCount, &resultText,
                                     &resultFlags),
              0);
    // In decimal this is 16777984, the number isAvailable gives for strlen in the table.
    EXPECT_EQ(version, 0x01000300u);
    EXPECT_EQ(flags, 0x20u);
    // The short description is the registration's; the rest are the record's.
    EXPECT_STREQ(text, "Return the log of a number to a specified base");
    EXPECT_NE(std::string(description).find("logarithm"), std::string::npos);
    EXPECT_NE(std::string(example).find("log(\"8\", \"2\")"), std::string::npos);
    ASSERT_EQ(nameCount, 2);
    EXPECT_STREQ(names[0], "number");
    EXPECT_STREQ(names[1], "base");
    ASSERT_EQ(flagCount, 2);
    EXPECT_EQ(parameterFlags[0], 0x01);  // string
    EXPECT_EQ(parameterFlags[1], 0x05);  // optional string
    EXPECT_EQ(resultFlags, 0x10);
    // The caller owns what the help call hands out. The names and texts are freed one by one
    // before the arrays that hold them, as their pointers could not be reached afterwards.
    for (char *t : {text, description, example, resultText}) cp_free(t);
    for (int32_t i = 0; i < nameCount; ++i) cp_free(names[i]);
    for (int32_t i = 0; i < textCount; ++i) cp_free(texts[i]);
    cp_free(names);
    cp_free(texts);
    cp_free(parameterFlags);

    // The node functions have no record: only the registration speaks for them.
    ASSERT_EQ(FCMGetFunctionCallHelp(nullptr, "destroy", &flags, &version, &text, &description, nullptr, &names,
                                     &nameCount, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(flags, 0xA0u);
    EXPECT_STREQ(text, "Destroys the specified node");
    // The variable still held the address freed above, so null here proves that the call sets it
    // when there is no description. In the same way nameCount has gone from 2 to 0, which leaves
    // the short text as the one thing to free.
    EXPECT_EQ(description, nullptr);
    EXPECT_EQ(nameCount, 0);
    cp_free(text);
}

}  // namespace
