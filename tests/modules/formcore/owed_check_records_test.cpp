// Fields' check records made when first asked for: a form whose build left them owed
// answers every way a caller reaches a record as the form built with every record made,
// also after the changes that make an owed record first, and draws the same findings
// and saves the same bytes.
#include <functional>
#include <string>

#include "switched_read_fixture.h"
#include "fl_vocabulary_codes.h"
#include "flt_lint.h"
#include "formcore/nodes/fl_node.h"
#include "realistic_form.h"
#include "tessutil/cp_mem_hook.h"

namespace {

// Read with the fields' records owed (on) or made at once.
using OwedCheckRecords = fltest::SwitchedReadTest<fl_set_owe_check_records>;

std::string text_or_dash(const char *text) { return text ? "\"" + std::string(text) + "\"" : "-"; }

// What item's check record answers, as the viewer and the compute functions ask: its
// type, template, the last check's output, flags and message, then the same after a
// check of the last input again (a record keeps its last input).
std::string record_answers(PWSObject *item) {
    PWSObject *record = nullptr;
    const int16_t got = PWS_formNodeP_UFLGetCheckRec(item, &record);
    std::string out = "get " + std::to_string(got) + " state " + std::to_string(PWS_formNodeP_UFLGetFormatResult(item));
    if (!record) return out + " no record\n";
    auto last_check = [&] {
        return " output " + text_or_dash(FTGetOutputString(record)) + " changed " +
               std::to_string(FTGetChangedFlag(record)) + " empty " + std::to_string(FTGetInputEmptyFlag(record)) +
               " message " + text_or_dash(FTGetMessage(record));
    };
    out += " type " + std::to_string(FTGetCheckType(record)) + " template " +
           text_or_dash(FTGetFieldTemplate(record)) + last_check();
    out += " | again " + std::to_string(FTCheckFinalValue(record)) + last_check() + "\n";
    return out;
}

// The answers of every item of form, in order.
std::string every_record(PWSObject *form) {
    std::string out;
    for (PWSObject *page = FNGetChildren(form); page; page = FNGetNext(page))
        for (PWSObject *item = FNGetChildren(page); item; item = FNGetNext(item)) {
            const char *name = FNGetName(item);
            out += (name ? name : "-") + std::string(": ") + record_answers(item);
        }
    return out;
}

// Fields whose checks pass, reformat (their records made at once), fail, find nothing
// typed, or read the clock (a date: made at once), and whose value is computed (made at
// once), beside a combobox (whose record checks cells: made at once).
const std::string kFormats =
    "version = \"4.0.0\";\n"
    "p1 = new page\n{\n"
    "     amount = new field { value = \"1250\"; format = [\"dollar\", \"optional\"]; }\n"
    "     city = new field { value = \"Ottawa\"; format = [\"string\", \"mandatory\"]; }\n"
    "     name = new field { value = \"  Jürgen \"; format = [\"string\", \"optional\", \"upper_case\"]; }\n"
    "     count = new field { value = \"12x\"; format = [\"integer\", \"mandatory\"]; }\n"
    "     empty = new field { value = \"\"; format = [\"float\", \"mandatory\"]; }\n"
    "     code = new field { value = \"ab\"; format = [\"string\", \"template=\\\"##\\\"\"]; }\n"
    "     when = new field { value = \"12 03 1974\"; format = [\"date\"]; }\n"
    "     total = new field { value<\"0\"> = amount.value + \"1\"; format = [\"dollar\"]; }\n"
    "     pick = new combobox { group = \"g\"; value = \"a\"; format = [\"string\"]; }\n"
    "     c1 = new cell { group = \"g\"; value = \"a\"; }\n"
    "     bad = new field { value = \"1\"; format = [\"nosuchtype\"]; }\n"
    "}\n";

}  // namespace

// Read with the fields' records owed and read with every record made, the forms answer
// alike: each record's answers (also when checked again without a new input), the
// findings of the form check (which makes no owed record), and the saved bytes.
TEST_F(OwedCheckRecords, AFormWhoseRecordsAreOwedAnswersAsTheFormWithEveryRecordMade) {
    const std::string data = PWS_TEST_DATA;
    const std::vector<fltest::NamedForm> cases = {
        {"formats of every kind", kFormats},
        {"the options the build gives", fltest::form_file(data + "/built_options/form.frm")},
        {"the realistic form", realform::make(realform::Language::Ufdl, 30000)},
        {"the realistic form in XFDL", realform::make(realform::Language::Xfdl, 30000)},
    };
    const std::vector<fltest::NamedWay> ways = {
        {"the findings of the form check, then the records",
         [](PWSObject *f) {
             std::string found;
             const int64_t owed = fl_owed_check_count.load();
             EXPECT_GE(FLTCheckForm(f, &found, fltest::note_finding, 0), 0);
             EXPECT_EQ(fl_owed_check_count.load(), owed) << "the check made no owed record";
             return found + every_record(f);
         }},
        {"the records", every_record},
        {"saved as UFDL, then the records",
         [](PWSObject *f) { return fltest::written(f, "application/zyr_form") + every_record(f); }},
        {"saved as XFDL", [](PWSObject *f) { return fltest::written(f, "application/x-xfdl"); }},
    };
    const int64_t before = fl_owed_check_count.load();
    expect_alike_every_way(cases, ways, [&](PWSObject *, bool owed) {
        if (owed) {
            EXPECT_GT(fl_owed_check_count.load(), before);
        } else {
            EXPECT_EQ(fl_owed_check_count.load(), before);
        }
    });
    EXPECT_EQ(fl_owed_check_count.load(), before) << "the forms let go owe nothing";
}

// Each change within a field makes the record it owes first, from the format and input
// as they were: the records then answer as those of the form built with every record
// made, changed the same way.
TEST_F(OwedCheckRecords, AChangeWithinAFieldMakesItsOwedRecordFirst) {
    auto option = [](PWSObject *f, const char *reference) {
        return PWS_formNodeP_UFLDereference(f, reference, 0, UFL_SCOPE_OPTION);
    };
    using Change = std::function<void(PWSObject *)>;
    const struct {
        const char *name;
        Change change;
    } changes[] = {
        {"the format's element set", [&](PWSObject *f) {
             PWSObject *format = option(f, "p1.city.format");
             ASSERT_NE(format, nullptr);
             ASSERT_EQ(FNSetValueCopy(FNGetChildren(format), "integer", FN_ENCODING_PLAIN), 0);
         }},
        {"the value set through the node", [&](PWSObject *f) {
             ASSERT_EQ(FNSetValueCopy(option(f, "p1.city.value"), "7", FN_ENCODING_PLAIN), 0);
         }},
        {"the value set as the user types it", [&](PWSObject *f) {
             ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.city.value", 0, "8"), 0);
         }},
        {"the format taken out", [&](PWSObject *f) { FNDestroy(option(f, "p1.city.format")); }},
        {"the format renamed", [&](PWSObject *f) {
             ASSERT_EQ(FNSetNameCopy(option(f, "p1.city.format"), "formerly"), 0);
         }},
        {"an element added to the format", [&](PWSObject *f) {
             PWSObject *element = FNNew();
             ASSERT_EQ(FNSetValueCopy(element, "mandatory", FN_ENCODING_PLAIN), 0);
             FNAppendChild(option(f, "p1.city.format"), element);
         }},
        {"a format put first", [&](PWSObject *f) {
             PWSObject *format = FNNew();
             ASSERT_EQ(FNSetNameCopy(format, "format"), 0);
             FNSetTypeCode(format, FL_OPTION_FORMAT);
             PWSObject *element = FNNew();
             ASSERT_EQ(FNSetValueCopy(element, "integer", FN_ENCODING_PLAIN), 0);
             FNAppendChild(format, element);
             FNPrependChild(PWS_formNodeP_UFLDereference(f, "p1.city", 0, UFL_SCOPE_ITEM), format);
         }},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(c.name);
        expect_alike_both_ways(kFormats, [&](PWSObject *form, bool) {
            c.change(form);
            return every_record(form) + fltest::written(form, "application/zyr_form");
        });
    }
}

// Without the memory to make an owed record, the ask fails with a report and the record
// stays owed; the next ask makes it, answering as the record made at once.
TEST_F(OwedCheckRecords, AWantOfMemoryWhileMakingAnOwedRecordLeavesItOwed) {
    PWSObject *whole = read_form(kFormats, false);
    ASSERT_NE(whole, nullptr);
    const std::string wholeAnswers = every_record(whole);
    PWS_formNodeP_UFLDestroy(whole);
    const uint32_t n = fltest::until_no_failure("the make", [&](uint32_t nth) {
        PWSObject *form = read_form(kFormats, true);
        PWSObject *item = PWS_formNodeP_UFLDereference(form, "p1.city", 0, UFL_SCOPE_ITEM);
        const int64_t owed = fl_owed_check_count.load();
        TEClearError(theGlobalSystem);
        PWSObject *record = nullptr;
        cp_mem_fail_nth(nth);
        const int16_t got = PWS_formNodeP_UFLGetCheckRec(item, &record);
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        if (failed) {
            EXPECT_NE(got, 0);
            EXPECT_EQ(record, nullptr);
            EXPECT_NE(pwstest::last_record(TE_ERROR).message, 0u);
            EXPECT_EQ(fl_owed_check_count.load(), owed) << "still owed";
        } else {
            EXPECT_EQ(got, 0);
            EXPECT_NE(record, nullptr);
            EXPECT_EQ(fl_owed_check_count.load(), owed - 1);
        }
        EXPECT_EQ(every_record(form), wholeAnswers);
        PWS_formNodeP_UFLDestroy(form);
        return failed;
    });
    EXPECT_GT(n, 2u) << "the record, its format and its input";
}
