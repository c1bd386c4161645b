// The checker over every form the parsers' tests and fuzz seeds hold: each form that
// reads is checked at every level without a failure, and every report that names a
// line names one of the file whose text holds the option (or item) reported.  The
// forms are read by the readers' own entry points, as the form library will read them.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "flint_fixture.h"
#include "ufdl3parse/ufdl_parser.h"
#include "ufdl3parse/ufdl_read.h"
#include "xfdl4parse/xfdl4parse.h"

namespace {

using flinttest::Collector;

class CorpusTest : public flinttest::FlintTest {
public:
    static void SetUpTestSuite() {
        FlintTest::SetUpTestSuite();
        ASSERT_EQ(C_ExtensionInit(nullptr, PWSGetGlobalPWX()), 0);
        // The UFDL parser as its module registers it: the XFDL reader compiles computes
        // through its expression entry.
        PWSObject *ufdl = PWS_UFDLParser_CreateObject();
        ASSERT_NE(ufdl, nullptr);
        char *criteria[] = {const_cast<char *>("UFDL_VERSION"), const_cast<char *>("3.0.0")};
        ASSERT_EQ(PWXRegisterInterface(PWSGetGlobalPWX(), ufdl, PWS_IFACE_Parser, PWS_VERSION_UFDLParser,
                                       PWS_VERSION_UFDLParser, PWS_VERSION_UFDLParser, 0, criteria, 2, nullptr),
                  0);
    }

protected:
    // The form text reads into, with the MIME type it was read as; NULL when it does not read.
    static PWSObject *read(const std::string &text, bool xfdl) {
        void *buffer = cp_malloc(text.size() + 1);
        std::memcpy(buffer, text.data(), text.size());
        PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
        EXPECT_NE(pool, nullptr);
        PWSObject *form = nullptr;
        PWSObject *parser = xfdl ? PWS_XFDLParser_CreateObject() : pool;
        const int16_t s = xfdl ? _UFLReadXMLFormFromPool(parser, pool, 0, &form) : UFDLReadData(pool, pool, 0, &form);
        if (xfdl) PWSObject_DeleteObject(parser);
        DPClose(&pool);
        cp_free(buffer);
        if (s != 0 || !form) return nullptr;
        EXPECT_EQ(UFLSetReadMIMEType(form, xfdl ? "application/x-xfdl" : "application/zyr_form"), 0);
        return form;
    }
};

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The option's name in a reference (page.item.option[...]), else the item's.
std::string reported_name(const std::string &reference) {
    std::string path = reference.substr(0, reference.find(' '));
    path = path.substr(0, path.find('['));
    std::vector<std::string> parts;
    std::istringstream in(path);
    for (std::string part; std::getline(in, part, '.');) parts.push_back(part);
    return parts.size() >= 3 ? parts[2] : parts.size() == 2 ? parts[1] : "";
}

TEST_F(CorpusTest, EveryTestFormChecksAndNamesRealLines) {
    const std::vector<std::string> folders = {std::string(PWS_TEST_DATA) + "/xfdl", std::string(FLINT_FUZZ_CORPUS) + "/xfdl",
                                              std::string(FLINT_FUZZ_CORPUS) + "/ufdl"};
    int forms = 0, reports = 0, withLines = 0;
    for (const std::string &folder : folders) {
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            const std::string path = entry.path().string();
            SCOPED_TRACE(path);
            std::ifstream in(path, std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            const std::string text = s.str();
            // The folder's own name says the language; the path above it may hold anything.
            const bool xfdl = std::filesystem::path(folder).filename() != "ufdl";
            PWSObject *form = read(text, xfdl);
            if (!form) continue;  // the seeds hold broken forms on purpose
            ++forms;
            const std::vector<std::string> lines = lines_of(text);
            for (int16_t level = 0; level <= 2; ++level) {
                int16_t result = 0;
                Collector c = check(form, level, &result);
                EXPECT_NE(result, -1) << pwstest::last_record(TE_ERROR).message;
                reports += static_cast<int>(c.reports.size());
                for (const flinttest::Report &r : c.reports) {
                    EXPECT_NE(r.message, 0u) << r.text;
                    const size_t at = r.reference.find(" Line #");
                    if (at == std::string::npos) continue;
                    ++withLines;
                    const long line = std::stol(r.reference.substr(at + 7));
                    ASSERT_GE(line, 1) << r.reference;
                    ASSERT_LE(static_cast<size_t>(line), lines.size()) << r.reference;
                    const std::string name = reported_name(r.reference);
                    EXPECT_NE(lines[static_cast<size_t>(line) - 1].find(name), std::string::npos)
                        << r.reference << " " << r.text << ": " << lines[static_cast<size_t>(line) - 1];
                }
            }
            FNDestroy(form);
        }
    }
    EXPECT_GE(forms, 6);
    EXPECT_GT(reports, 0);
    EXPECT_GT(withLines, 0);
}

// The line a report names is the line where the option or item at fault begins in
// the text read: after comments and blank lines, across a value broken over lines, with
// CR LF line ends, and in both languages.
TEST_F(CorpusTest, FindingsNameTheLineTheirNodeBeginsOn) {
    const std::string ufdl =
        "version = \"4.0.0\";\r\n"
        "// the form's one page\r\n"
        "P1 = new page\r\n"
        "{\r\n"
        "     f1 = new field\r\n"
        "     {\r\n"
        "          /* a comment\r\n"
        "             over two lines */\r\n"
        "          label = \"Name \"\r\n"
        "                  \"joined\";\r\n"
        "\r\n"
        "          bgcolor = [\"10\", \"300\",\r\n"
        "                     \"20\"];\r\n"
        "     }\r\n"
        "     g1 = new gadget\r\n"
        "     {\r\n"
        "     }\r\n"
        "}\r\n";
    const std::string xfdl =
        "<?xml version=\"1.0\"?>\n"
        "<XFDL version=\"4.0.0\">\n"
        "<!-- the form's one page -->\n"
        "<page sid=\"P1\">\n"
        "<field sid=\"f1\">\n"
        "<label>Name\n"
        "joined</label>\n"
        "<bgcolor content=\"array\">\n"
        "<ae>10</ae>\n"
        "<ae>300</ae>\n"
        "<ae>20</ae>\n"
        "</bgcolor>\n"
        "</field>\n"
        "<gadget sid=\"g1\">\n"
        "</gadget>\n"
        "</page>\n"
        "</XFDL>\n";
    struct Case {
        const std::string *text;
        bool xfdl;
        const char *colour, *gadget;
    } cases[] = {{&ufdl, false, "P1.f1.bgcolor[1] Line #12", "P1.g1 Line #15"},
                 {&xfdl, true, "P1.f1.bgcolor[1] Line #8", "P1.g1 Line #14"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xfdl ? "XFDL" : "UFDL");
        PWSObject *form = read(*c.text, c.xfdl);
        ASSERT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).message;
        Collector all = check(form, 0);
        const flinttest::Report *colour = all.find(PWS_MSG_COLOR_ELEMENT_RANGE);
        const flinttest::Report *gadget = all.find(PWS_MSG_ITEM_WITHOUT_UNDERSCORE);
        ASSERT_NE(colour, nullptr);
        ASSERT_NE(gadget, nullptr);
        EXPECT_EQ(colour->reference, c.colour);
        EXPECT_EQ(gadget->reference, c.gadget);
        FNDestroy(form);
    }
}

}  // namespace
