// The viewer's set-up: status codes, pwv_settings, the pane split and window size,
// print mode's automatic page, second viewers on a named page and item.
#include "viewer_fixture.h"

using namespace tessform;

namespace {

class ViewerSetup : public viewertest::ViewerTest {};

TEST_F(ViewerSetup, ComputedFieldFollowsTypedValue) {
    TFormViewer *v = open_page(R"(
     a = new field { value = "3"; }
     b = new field { value = a.value * "2"; })");
    ASSERT_EQ(v->status, 0) << pwstest::last_record(TE_ERROR).text << " / " << pwstest::last_record(TE_ERROR).message;
    program_->Pump();
    EXPECT_EQ(value(v, "p1.b.value"), "6");
    TPlainControl *a = control(v, "a");
    ASSERT_NE(a, nullptr);
    a->Type("12");
    a->CommitEdit(true);
    program_->Pump();
    EXPECT_EQ(value(v, "p1.b.value"), "24");
    EXPECT_EQ(control(v, "b")->text, "24");
}

}  // namespace
