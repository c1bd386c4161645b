// Printing's tests: a started core with the form library and both parsers, forms read
// from UFDL text, and the services' scripted doubles.
#ifndef PRINT_FIXTURE_H
#define PRINT_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "../../modules/formcore/formcore_fixture.h"
#include "../../modules/xfdl4parse/xfdl_parsers_setup.h"
#include "pw_gui_doubles.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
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

// With the viewer's font list and colour list set up over the rule metrics, and a
// scripted message box.
class FontedPrintTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        fonts_ = std::make_unique<tessform::TFontList>(&metrics_);
        tessform::SetFontList(fonts_.get());
        global_ = std::make_unique<tessform::TGlobalBGColorList>();
        tessform::SetGlobalBGColorList(global_.get());
    }
    void TearDown() override {
        PrintTest::TearDown();
        tessform::SetGlobalBGColorList(nullptr);
        global_.reset();
        tessform::SetFontList(nullptr);
        fonts_.reset();
    }

    pwgui::RuleFontMetrics metrics_;
    pwgui::ScriptedMessageBox messages_;
    std::unique_ptr<tessform::TFontList> fonts_;
    std::unique_ptr<tessform::TGlobalBGColorList> global_;
};

}  // namespace printtest

#endif
