// A form read and computed for the first time, as opening one does: joined texts of
// long, empty and missing values, chains of computes joining onto each other's results,
// and the same first run with each of its allocations failing in turn.
#include "formcore_names.h"
#include "tessutil/cp_mem_hook.h"
#include "xfdl_fixture.h"

namespace {

using xfdltest::XfdlTest;

const std::string &ofe_long_text() {
    static const std::string text(3000, 'x');
    return text;
}

struct OfeComputed {
    const char *sid;
    const char *compute;
    std::string expected;
};

const std::vector<OfeComputed> &ofe_computed() {
    const std::string &x = ofe_long_text();
    static const std::vector<OfeComputed> rows = {
        {"A", "L.value + \"1\"", x + "1"},
        {"B", "A.value + \"2\"", x + "12"},  // onto a result of the same run
        {"C", "E.value + \"z\"", "z"},       // an empty left text
        {"D", "E.value +. E.value", ""},     // nothing joined to nothing
        {"G", "L.value +. L.value", x + x},
        {"H", "\"a\" +. L.value +. \"b\"", "a" + x + "b"},
        {"K", "nosuch.value + \"!\"", "!"},  // a missing item reads as empty
        {"N", "\"4\" + \"5\"", "9"},         // numbers still add
        {"T", "B.value + \"3\" +. C.value", x + "123z"},
    };
    return rows;
}

std::string ofe_form_text() {
    std::string t = "<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"L\"><value>" + ofe_long_text() +
                    "</value></field><field sid=\"E\"><value></value></field>";
    for (const OfeComputed &c : ofe_computed())
        t += std::string("<field sid=\"") + c.sid + "\"><value content=\"compute\"><cval>q</cval><compute>" +
             c.compute + "</compute></value></field>";
    return t + "</page></XFDL>";
}

// The value of item sid on page P (the form's second page).
std::string ofe_value_of(PWSObject *form, const char *sid) {
    for (PWSObject *item = FNGetChildren(FNGetNext(FNGetChildren(form))); item; item = FNGetNext(item)) {
        const char *name = FNGetName(item);
        if (!name || std::strcmp(name, sid) != 0) continue;
        const char *value = FNGetChildren(item) ? FNGetValue(FNGetChildren(item), FN_ENCODING_PLAIN) : nullptr;
        return value ? value : "";
    }
    return "<none>";
}

class OfeOpenCompute : public XfdlTest {};

TEST_F(OfeOpenCompute, FirstRunJoinsLongEmptyAndMissingValues) {
    PWSObject *form = read(ofe_form_text());
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(CNRunComputes(form, nullptr), 0);
    for (const OfeComputed &c : ofe_computed()) EXPECT_EQ(ofe_value_of(form, c.sid), c.expected) << c.sid;
    // The operands are left as they were.
    EXPECT_EQ(ofe_value_of(form, "L"), ofe_long_text());
    EXPECT_EQ(ofe_value_of(form, "E"), "");
    FNDestroy(form);
}

TEST_F(OfeOpenCompute, FirstRunWithEachAllocationFailingReportsOrCompletes) {
    uint32_t n = 1;
    bool sawFailure = false;
    for (; n < 20000; ++n) {
        PWSObject *form = read(ofe_form_text());
        ASSERT_NE(form, nullptr);
        TEClearError(theGlobalSystem);
        cp_mem_fail_nth(n);
        const int16_t status = CNRunComputes(form, nullptr);
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        if (failed && status != 0) {
            // A compute that ran out of memory is counted, and the run says so at its end.
            sawFailure = true;
            const uint32_t last = pwstest::last_record(TE_ERROR).message;
            EXPECT_TRUE(last == 108 || last == PWS_MSG_FL_COMPUTES_FAILED ||
                        pwstest::last_record(TE_ERRORINFO).message == 118)
                << "allocation " << n << " failed unreported";
        }
        // Whatever failed, the operands keep their texts.
        EXPECT_EQ(ofe_value_of(form, "L"), ofe_long_text()) << "allocation " << n;
        if (!failed) {
            EXPECT_EQ(status, 0);
            for (const OfeComputed &c : ofe_computed()) EXPECT_EQ(ofe_value_of(form, c.sid), c.expected) << c.sid;
        }
        FNDestroy(form);
        if (!failed) break;
    }
    EXPECT_TRUE(sawFailure);
    EXPECT_GT(n, 10u);
}

}  // namespace
