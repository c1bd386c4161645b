// The reader and the writer with each of their allocations failing in turn (the
// allocator's failure hook, N = 1, 2, ... until a run meets no failure): a failed
// run answers -1 with the failure reported (108) or passed up (118), leaves no form
// behind, and under AddressSanitizer leaks nothing; a run that meets no failure
// gives the whole result.
#include "tessutil/cp_mem_hook.h"
#include "xfdl_fixture.h"

namespace {

using xfdltest::XfdlTest;

// The reader's "bad version" and the writer's "XFDL cannot hold" (the module's names
// header clashes with the form library's, which the fixture includes).
constexpr uint32_t kBadVersionMessage = 12343, kCannotHoldMessage = 12349;

class XfdlAllocation : public XfdlTest {
protected:
    // For n = 1, 2, ...: setup with every allocation granted, call with its nth allocation
    // failing, then after with call's status (granted again) to check and free.
    template <class Setup, class Call, class After>
    static void each_failure(Setup setup, Call call, After after) {
        uint32_t n = 1;
        for (; n < 20000; ++n) {
            TEClearError(theGlobalSystem);
            setup();
            cp_mem_fail_nth(n);
            int16_t status = call();
            bool failed = cp_mem_failed();
            cp_mem_fail_nth(0);
            if (failed && status != 0) {
                EXPECT_TRUE(pwstest::last_record(TE_ERROR).message == 108 ||
                            pwstest::last_record(TE_ERRORINFO).message == 118)
                    << "allocation " << n << " failed unreported";
            }
            after(status);
            if (!failed) {
                EXPECT_EQ(status, 0) << "fails with every allocation granted";
                break;
            }
        }
        EXPECT_GT(n, 3u) << "the call allocates next to nothing: the case tests nothing";
    }
};

const char kForm[] =
    "<?xml version=\"1.0\"?>\n<!-- prolog -->\n<XFDL version=\"4.0.0\" a=\"1\"><title>T</title>"
    "<page sid=\"P\" b=\"2\"><label>L</label><field sid=\"F\"><!-- c --><value content=\"compute\"><cval>3</cval>"
    "<compute>A.value + B.value</compute></value><size content=\"array\"><ae>1</ae><ae>2</ae></size></field>"
    "<data sid=\"D\"><mimedata>\n  QUJD\n  REVG\n</mimedata></data></page></XFDL>\n<!-- epilog -->\n";

TEST_F(XfdlAllocation, ReadsWholeOrFailsCleanly) {
    PWSObject *whole = read(kForm);
    ASSERT_NE(whole, nullptr);
    const std::string expected = xfdltest::print(whole);
    FNDestroy(whole);
    void *buffer = nullptr;
    PWSObject *pool = nullptr, *form = nullptr;
    each_failure(
        [&] {
            buffer = cp_malloc(sizeof kForm);
            std::memcpy(buffer, kForm, sizeof kForm);
            pool = DPOpenMem(&buffer, static_cast<int32_t>(sizeof kForm - 1), "rb");
        },
        [&] { return _UFLReadXMLFormFromPool(parser(), pool, 0, &form); },
        [&](int16_t status) {
            EXPECT_EQ(status == 0, form != nullptr);
            // Memory that ran out is never taken for a form the reader refuses.
            if (status != 0) {
                EXPECT_NE(pwstest::last_record(TE_ERROR).message, kBadVersionMessage);
            }
            if (form) {
                EXPECT_EQ(xfdltest::print(form), expected);
            }
            FNDestroy(form);
            DPClose(&pool);
            cp_free(buffer);
        });
}

TEST_F(XfdlAllocation, WritesWholeOrFailsCleanly) {
    PWSObject *form = read(kForm);
    ASSERT_NE(form, nullptr);
    const std::string expected = write(form);
    void *buffer = nullptr;
    PWSObject *pool = nullptr;
    each_failure(
        [&] {
            buffer = nullptr;
            pool = DPOpenMem(&buffer, 0, "wb");
        },
        [&] { return _UFLWriteXMLFormOutput(parser(), form, pool, 0, nullptr); },
        [&](int16_t status) {
            if (status == 0) {
                EXPECT_EQ(std::string(static_cast<char *>(buffer), static_cast<size_t>(DPTell(pool))), expected);
            } else {
                // Memory that ran out is never taken for a form XFDL cannot hold.
                EXPECT_NE(pwstest::last_record(TE_ERROR).message, kCannotHoldMessage);
            }
            DPClose(&pool);
            cp_free(buffer);
        });
    FNDestroy(form);
}

}  // namespace
