// Form rendering's tests: a started core with the form library and both parsers, a
// font cache and a background colour list installed, font measures by rule
// (pw_gui_doubles.h) so sizes can be worked out by hand, and forms read from UFDL
// text of any version.
#ifndef RENDER_FIXTURE_H
#define RENDER_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "../../modules/formcore/formcore_fixture.h"
#include "../../modules/xfdl4parse/xfdl_parsers_setup.h"
#include "pw_gui_doubles.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_form_object.h"
#include "tessform/render/tr_page.h"
#include "tr_ids.h"
#include "tu_rgb.h"

namespace rendertest {

class RenderTest : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        fltest::start_field_types();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
        ASSERT_EQ(TURGBInit(nullptr), 0);  // the colour names, as the viewer's start-up loads them
    }

protected:
    void SetUp() override {
        FormcoreTest::SetUp();
        fonts_ = std::make_unique<tessform::TFontList>(&metrics_);
        tessform::SetFontList(fonts_.get());
        global_ = std::make_unique<tessform::TGlobalBGColorList>();
        tessform::SetGlobalBGColorList(global_.get());
    }
    void TearDown() override {
        pages_.clear();
        for (PWSObject *f : forms_) UFLDestroy(f);
        forms_.clear();
        tessform::SetGlobalBGColorList(nullptr);
        global_.reset();
        tessform::SetFontList(nullptr);
        fonts_.reset();
    }

    // A form read from UFDL text: version, then the form's own lines, then pages.
    PWSObject *read(const std::string &body, const char *version = "4.0.0") {
        const std::string text = std::string("version = \"") + version + "\";\n" + body;
        PWSObject *f = UFLReadFormFromString(text.c_str(), 0);
        EXPECT_NE(f, nullptr) << text;
        if (f) forms_.push_back(f);
        return f;
    }
    // A form of one page p1 holding items.
    PWSObject *page_form(const std::string &items, const char *version = "4.0.0", const std::string &globals = "") {
        return read(globals + "p1 = new page\n{\n" + items + "\n}\n", version);
    }
    // The objects of the form's first page.
    tessform::TPageObjects &build(PWSObject *form, tessform::TRenderPrefs prefs = {}) {
        pages_.push_back(std::make_unique<tessform::TPageObjects>(&metrics_, &messages_, prefs));
        EXPECT_TRUE(pages_.back()->Build(form));
        return *pages_.back();
    }
    static tessform::TFormObject *item(tessform::TPageObjects &page, const char *name) {
        return page.FindItemObject(name);
    }
    // Rule widths (pw_gui_doubles.h) of a font of pixel height h.
    static int avg(int h, bool bold = false) {
        return (pwgui::RuleFontMetrics::CharWidth(h, bold, 'W') + pwgui::RuleFontMetrics::CharWidth(h, bold, 'i')) >>
               1;
    }
    static int width(const std::string &text, int h, bool bold = false) {
        int w = 0;
        for (char c : text) w += pwgui::RuleFontMetrics::CharWidth(h, bold, c);
        return w;
    }

    pwgui::RuleFontMetrics metrics_;
    pwgui::ScriptedMessageBox messages_;
    std::unique_ptr<tessform::TFontList> fonts_;
    std::unique_ptr<tessform::TGlobalBGColorList> global_;
    std::vector<std::unique_ptr<tessform::TPageObjects>> pages_;
    std::vector<PWSObject *> forms_;
};

}  // namespace rendertest

#endif
