// The compute package "viewer" of the viewer program: MeasureHeight from a form's
// computes, measured by a viewer that shows the form, and the value left alone when
// no viewer measures or the unit is unknown.
#include <memory>

#include "print_fixture.h"
#include "pw_gui_doubles.h"
#include "tessform/print/tp_viewer_package.h"
#include "tessform/render/tr_colors.h"
#include "tessform/render/tr_fonts.h"
#include "tessform/render/tr_page.h"

namespace printtest {
namespace {

using namespace tessform;

TPageObjects *g_shown = nullptr;

std::vector<TRenderHost *> shown_viewers(PWSObject *) {
    return g_shown ? std::vector<TRenderHost *>{g_shown} : std::vector<TRenderHost *>{};
}

class ViewerPackageTest : public FontedPrintTest {
public:
    static void SetUpTestSuite() {
        PrintTest::SetUpTestSuite();
        PWSObject *extension = PWSObject_AllocateObject(PWS_IFACE_Extension, PWS_VERSION_1_0, PWS_VEPV_PRIVATE, 0);
        ASSERT_NE(extension, nullptr);
        ASSERT_EQ(RegisterViewerPackage(extension, PWSGetGlobalPWX()), 0);
        PWSObject_DeleteObject(extension);
        SetViewersOfForm(&shown_viewers);
    }
    static void TearDownTestSuite() {
        SetViewersOfForm(nullptr);
        PrintTest::TearDownTestSuite();
    }

protected:
    void TearDown() override {
        g_shown = nullptr;
        page_.reset();
        FontedPrintTest::TearDown();
    }
    // Shows the form's first page in a viewer of the test's.
    void show(PWSObject *form) {
        page_ = std::make_unique<TPageObjects>(&metrics_, &messages_);
        ASSERT_TRUE(page_->Build(form));
        g_shown = page_.get();
    }
    // The option's value after the computation was set (a call that fails leaves it).
    static std::string compute(PWSObject *form, const char *reference, const char *expression) {
        PWSObject *option = UFLDereference(form, reference, 0, UFL_SCOPE_OPTION);
        if (!option) return "<none>";
        UFLSetComputation(option, expression);
        char *text = nullptr;
        UFLGetLiteral(option, &text);
        return text ? text : "";
    }

    std::unique_ptr<TPageObjects> page_;
};

const char kForm[] =
    "P1 = new page {\n"
    "  f = new field { value = \"first line\\nsecond line\"; size = [\"30\", \"4\"]; }\n"
    "  h = new field { value = \"old\"; }\n"
    "}\n"
    "P2 = new page { g = new field { value = \"x\"; } }\n";

TEST_F(ViewerPackageTest, ATwoLineValueIsTwoRowsHigh) {
    PWSObject *form = read(kForm);
    show(form);
    EXPECT_EQ(compute(form, "P1.h.value", "viewer.MeasureHeight(\"chars\", \"f\")"), "2");
    // In pixels: more than the rows' text alone.
    const std::string pixels = compute(form, "P1.h.value", "viewer.MeasureHeight(\"pixels\", \"P1.f\")");
    ASSERT_TRUE(tessform::IsNumericText(pixels)) << pixels;
    EXPECT_GT(std::stoi(pixels), 0);
}

TEST_F(ViewerPackageTest, UnmeasuredValuesStayAsTheyWere) {
    PWSObject *form = read(kForm);
    // No viewer shows the form yet.
    EXPECT_EQ(compute(form, "P1.h.value", "viewer.MeasureHeight(\"chars\", \"f\")"), "old");
    show(form);
    // An item no viewer has an object for (another page), an unknown unit, no such item.
    EXPECT_EQ(compute(form, "P1.h.value", "viewer.MeasureHeight(\"chars\", \"P2.g\")"), "old");
    TEClearError(theGlobalSystem);
    EXPECT_EQ(compute(form, "P1.h.value", "viewer.MeasureHeight(\"inches\", \"f\")"), "old");
    EXPECT_EQ(compute(form, "P1.h.value", "viewer.MeasureHeight(\"chars\", \"nothing\")"), "old");
}

}  // namespace
}  // namespace printtest
