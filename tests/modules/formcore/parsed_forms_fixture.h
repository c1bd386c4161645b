// A suite of forms read through the real parsers, started as the module scan starts
// them; every form a test keeps is destroyed after it.
#ifndef PARSED_FORMS_FIXTURE_H
#define PARSED_FORMS_FIXTURE_H

#include <vector>

#include "formcore_fixture.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"

namespace fltest {

class ParsedFormsTest : public FormcoreTest {
public:
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }

protected:
    void TearDown() override {
        for (PWSObject *f : forms_) FNDestroy(f);
        forms_.clear();
    }
    // form (NULL passes through), destroyed after the test.
    PWSObject *keep(PWSObject *form) {
        if (form) forms_.push_back(form);
        return form;
    }

private:
    std::vector<PWSObject *> forms_;
};

}  // namespace fltest

#endif
