// Float and money fields holding numbers too small for a double: a form read through the
// read stub checks them against their ranges as the numbers they are (a positive one
// lies within 0 to 1, a negative one below it), when read and when set again, as a
// program does.
#include <string>

#include "parsed_forms_fixture.h"

namespace {

class TinyNumbers : public fltest::ParsedFormsTest {
protected:
    static std::string value(PWSObject *form, const std::string &reference) {
        char *text = nullptr;
        EXPECT_EQ(UFLGetLiteralByRef(form, reference.c_str(), 0, &text), 0) << reference;
        return text ? text : "<none>";  // the form's own text
    }
    // The check state of the field's value: 0 passed, -1 refused.
    static int16_t result(PWSObject *form, const std::string &reference) {
        PWSObject *node = UFLDereference(form, reference.c_str(), 0, 0x10000);
        EXPECT_NE(node, nullptr) << reference;
        return node ? UFLGetFormatResult(node) : int16_t{99};
    }
};

const std::string kTiny = "0." + std::string(400, '0') + "1";

struct TinyCase {
    const char *what;
    std::string value, format, shown;
    int16_t result;
};

const TinyCase kTinyCases[] = {
    {"tiny within 0 to 1", kTiny, "\"float\", range = [\"0\", \"1\"]", kTiny, 0},
    {"negative tiny within -1 to 0", "-" + kTiny, "\"float\", range = [\"-1\", \"0\"]", "-" + kTiny, 0},
    {"negative tiny below 0", "-" + kTiny, "\"float\", range = [\"0\", \"1\"]", "-" + kTiny, -1},
    {"tiny above 0", kTiny, "\"float\", range = [\"-1\", \"0\"]", kTiny, -1},
    {"tiny money within 0 to 1", kTiny, "\"dollar\", range = [\"0\", \"1\"]", "0.00", 0},
    {"ordinary within 0 to 1", "0.5", "\"float\", range = [\"0\", \"1\"]", "0.5", 0},
    {"ordinary above 1", "1.5", "\"float\", range = [\"0\", \"1\"]", "1.5", -1},
};

TEST_F(TinyNumbers, FieldsCheckTinyNumbersAgainstTheirRangesAtReadAndAfterAnEdit) {
    for (const TinyCase &c : kTinyCases) {
        SCOPED_TRACE(c.what);
        const std::string text = "version = \"4.1.0\";\n"
                                 "P1 = new page {\n"
                                 "  F = new field { value = \"" + c.value + "\"; format = [" + c.format + "]; }\n"
                                 "}\n";
        PWSObject *form = keep(UFLReadFormFromString(text.c_str(), 0));
        ASSERT_NE(form, nullptr) << text;
        EXPECT_EQ(value(form, "P1.F.value"), c.shown);
        EXPECT_EQ(result(form, "P1.F.value"), c.result);
        // Set again after a value every range holds.
        ASSERT_EQ(UFLSetLiteralByRef(form, "P1.F.value", 0, "0"), 0);
        EXPECT_EQ(result(form, "P1.F.value"), 0);
        ASSERT_EQ(UFLSetLiteralByRef(form, "P1.F.value", 0, c.value.c_str()), 0);
        EXPECT_EQ(value(form, "P1.F.value"), c.shown);
        EXPECT_EQ(result(form, "P1.F.value"), c.result);
    }
}

}  // namespace
