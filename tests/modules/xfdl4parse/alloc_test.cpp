// The reader and the writer with each of their allocations failing in turn (the
// allocator's failure hook, N = 1, 2, ... until a run meets no failure): a failed
// run answers -1 with the failure reported (108) or passed up (118), leaves no form
// behind, and under AddressSanitizer leaks nothing; a run that meets no failure
// gives the whole result.
#include <fstream>

#include "../../support/pws_temp_dir.h"
#include "tessutil/cp_mem_hook.h"
#include "xfdl_fixture.h"

namespace {

using xfdltest::XfdlTest;

// The module's names header repeats names of the form library's (which the fixture
// includes), so its numbers are taken in a namespace of their own.
namespace xfdlnames {
#include "xfdl4parse_names.h"
}  // namespace xfdlnames

// The reader's "bad version" and the writer's "XFDL cannot hold".
constexpr uint32_t kBadVersionMessage = xfdlnames::PWS_MSG_XFDL_BAD_VERSION;
constexpr uint32_t kCannotHoldMessage = xfdlnames::PWS_MSG_XFDL_CANNOT_HOLD;
// The reader's own complaints about a document, "XML syntax error" first.
constexpr uint32_t kFirstReaderMessage = xfdlnames::PWS_MSG_XFDL_SYNTAX;
constexpr uint32_t kLastReaderMessage = xfdlnames::PWS_MSG_XFDL_NESTED_TOO_DEEP;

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

// A document of several pieces made of few nodes with long texts, so that every
// allocation can fail in turn: a prolog, a value, an attribute, a comment, base64 data,
// a compute and an epilog each longer than a piece, so each crosses a boundary (and
// expat's buffer grows while a long token keeps it waiting), read from memory and from
// a file.
std::string alloc_pieces_form() {
    const std::string big(kXFDLReadPiece + 4321, 'x');
    std::string mime;
    while (mime.size() < kXFDLReadPiece + 1000) mime += "QUJDREVG\r\n";
    const std::string compute = "F.value + \"" + std::string(kXFDLReadPiece + 500, 'y') + "\"";
    return "<?xml version=\"1.0\"?>\n<!-- " + big + " -->\n<XFDL version=\"4.0.0\"><page sid=\"P\">"
           "<field sid=\"F\" note=\"" + big + "\"><value>" + big + "\u00e9</value><!-- " + big + " -->"
           "<label>L</label></field><data sid=\"D\"><mimedata>" + mime + "</mimedata></data>"
           "<field sid=\"G\"><value content=\"compute\"><compute>" + compute + "</compute></value></field>"
           "</page></XFDL>\n<!-- " + big + " -->\n";
}

TEST_F(XfdlAllocation, ReadsInPiecesWholeOrFailsCleanly) {
    const std::string text = alloc_pieces_form();
    ASSERT_GT(text.size(), 7 * kXFDLReadPiece);
    PWSObject *whole = read(text);
    ASSERT_NE(whole, nullptr) << pwstest::last_record(TE_ERROR).text;
    const std::string expected = xfdltest::print(whole);
    FNDestroy(whole);
    pwstest::TempDir dir("pws_xfdl_alloc_");
    const std::string path = dir.path() + "/form.xfd";
    std::ofstream(path, std::ios::binary) << text;
    for (bool fromFile : {false, true}) {
        void *buffer = nullptr;
        PWSObject *pool = nullptr, *form = nullptr;
        each_failure(
            [&] {
                if (fromFile) {
                    pool = DPOpenFile(path.c_str(), "rb");
                    return;
                }
                buffer = cp_malloc(text.size());
                std::memcpy(buffer, text.data(), text.size());
                pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
            },
            [&] { return _UFLReadXMLFormFromPool(parser(), pool, 0, &form); },
            [&](int16_t status) {
                EXPECT_EQ(status == 0, form != nullptr);
                if (status != 0) {
                    // Out of memory, said so (the compute compiler's own report passed up):
                    // never a syntax error or another complaint about the document.
                    const uint32_t last = pwstest::last_record(TE_ERROR).message;
                    EXPECT_TRUE(last < kFirstReaderMessage || last > kLastReaderMessage)
                        << last << (fromFile ? " file" : " memory");
                }
                if (form) {
                    EXPECT_EQ(xfdltest::print(form), expected);
                }
                FNDestroy(form);
                DPClose(&pool);
                cp_free(buffer);
                buffer = nullptr;
            });
    }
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
