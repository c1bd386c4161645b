// Forms read by the parsers as the viewer reads them, with one of the library's switches
// (the tests' way to compare a saving with the form built whole) set one way for the read.
#ifndef SWITCHED_READ_FIXTURE_H
#define SWITCHED_READ_FIXTURE_H

#include <functional>
#include <string>
#include <vector>

#include "formcore_fixture.h"
#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_nodeops.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"

namespace fltest {

// A form's text, and a way to ask a form read from it, each under a name.
struct NamedForm {
    const char *name;
    std::string text;
};
struct NamedWay {
    const char *name;
    std::function<std::string(PWSObject *)> way;
};

template <void (*kSwitch)(bool)>
class SwitchedReadTest : public FormcoreTest {
protected:
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }
    void TearDown() override { kSwitch(true); }
    // The form read as a viewer reads it, the switch set to on for the read alone.
    static PWSObject *read_form(const std::string &text, bool on) {
        kSwitch(on);
        PWSObject *f = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), 2);
        kSwitch(true);
        EXPECT_NE(f, nullptr) << pwstest::last_record(TE_ERROR).text;
        return f;
    }
    // What answers tells of text read with the switch off and on (told which), alike.
    static void expect_alike_both_ways(const std::string &text,
                                       const std::function<std::string(PWSObject *, bool)> &answers) {
        std::string got[2];
        for (int on = 0; on < 2; ++on) {
            PWSObject *form = read_form(text, on == 1);
            ASSERT_NE(form, nullptr);
            got[on] = answers(form, on == 1);
            PWS_formNodeP_UFLDestroy(form);
        }
        EXPECT_EQ(got[1], got[0]);
    }
    // Each form read both ways answers each way alike; seen(form, on) looks at each read
    // form first.
    static void expect_alike_every_way(const std::vector<NamedForm> &forms, const std::vector<NamedWay> &ways,
                                       const std::function<void(PWSObject *, bool)> &seen) {
        for (const NamedForm &f : forms) {
            SCOPED_TRACE(f.name);
            ASSERT_FALSE(f.text.empty());
            for (const NamedWay &w : ways) {
                SCOPED_TRACE(w.name);
                expect_alike_both_ways(f.text, [&](PWSObject *form, bool on) {
                    seen(form, on);
                    return w.way(form);
                });
            }
        }
    }
};

}  // namespace fltest

#endif
