// Printing's tests: a started core with the form library and both parsers, forms read
// from UFDL text, and the services' scripted doubles.
#ifndef PRINT_FIXTURE_H
#define PRINT_FIXTURE_H

#include <string>
#include <vector>

#include "../../modules/formcore/formcore_fixture.h"
#include "../../modules/xfdl4parse/xfdl_parsers_setup.h"
#include "tu_rgb.h"

namespace printtest {

class PrintTest : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        fltest::start_field_types();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
        ASSERT_EQ(TURGBInit(nullptr), 0);
    }

protected:
    void TearDown() override {
        for (PWSObject *f : forms_) UFLDestroy(f);
        forms_.clear();
    }
    // A form read from UFDL text: version, then the form's own lines and pages.
    PWSObject *read(const std::string &body, const char *version = "4.1.0") {
        const std::string text = std::string("version = \"") + version + "\";\n" + body;
        PWSObject *f = UFLReadFormFromString(text.c_str(), 0);
        EXPECT_NE(f, nullptr) << text;
        if (f) forms_.push_back(f);
        return f;
    }
    static PWSObject *page(PWSObject *form, const char *name) { return UFLDereference(form, name, 0, UFL_SCOPE_PAGE); }

    std::vector<PWSObject *> forms_;
};

}  // namespace printtest

#endif
