// The XFDL reader's arrays of plain elements kept packed by the form library: a form
// read so is, once every element is reached, the tree the reader makes with every
// element a node at once (the same nodes, lines and comments), checks, saves in both
// languages and signs alike; what may not be kept so (attributes, computes, mimedata,
// a signature's filters, comments inside) is made as nodes, and a want of memory
// while reading fails the read or gives the whole form.
#include <functional>
#include <string>
#include <vector>

#include "formcore_fixture.h"
#include "flt_lint.h"
#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/sign/fl_sign.h"
#include "realistic_form.h"
#include "tessutil/cp_mem_hook.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"
#include "../xfdl4parse/xfdl_print.h"

namespace {

// Every way an array may be written: packable ones (on one line, one a line, empty
// elements, escapes, CDATA, a processing instruction between elements, unknown options,
// page and form globals) and ones that are not (attributes on an element or the option,
// a compute, a named or nested element, mimedata, a signature's filters, comments before,
// inside and after elements, irregular lines, long elements, many elements).
const std::string kEveryKind = std::string(
    "<?xml version=\"1.0\"?>\n"
    "<XFDL version=\"4.0.0\">\n"
    "<bgcolor content=\"array\">\n<ae>230</ae>\n<ae>230</ae>\n<ae>250</ae>\n</bgcolor>\n"
    "<page sid=\"p1\">\n"
    "<fontcolor content=\"array\"><ae>1</ae><ae>2</ae><ae>3</ae></fontcolor>\n"
    "<field sid=\"f\">\n"
    "\t<value>12</value>\n"
    "\t<size content=\"array\">\n\t\t<ae>30</ae>\n\t\t<ae>1</ae>\n\t</size>\n"
    "\t<format content=\"array\"><ae>dollar</ae><ae>optional</ae></format>\n"
    "\t<fontinfo content=\"array\">\n\t\t<ae>Helvetica</ae>\n\t\t<ae>10</ae>\n\t\t<ae>plain</ae>\n\t</fontinfo>\n"
    "\t<font content=\"array\"><ae>Times</ae>\n<ae>12</ae>\n<ae>bold</ae></font>\n"
    "\t<labelfontinfo content=\"array\"><ae/><ae></ae><ae>a &amp; b &lt; c</ae></labelfontinfo>\n"
    "\t<bordercolor content=\"array\"><ae><![CDATA[x<y]]></ae><?pi inside?><ae>Größe 氏名</ae></bordercolor>\n"
    "\t<labelbgcolor content=\"array\"><ae>1</ae>\n\n<ae>2</ae>\n<ae>3</ae></labelbgcolor>\n"
    "\t<labelfontcolor content=\"array\"><ae>1</ae><ae>2</ae>\n<ae>3</ae>\n<ae>4</ae></labelfontcolor>\n"
    "</field>\n"
    "<field sid=\"g\">\n"
    "\t<value content=\"compute\"><cval>0</cval><compute>f.size[0] + f.value</compute></value>\n"
    "\t<size content=\"array\"><ae>1</ae><ae content=\"compute\"><cval>2</cval><compute>f.value</compute></ae></size>\n"
    "\t<bgcolor content=\"array\"><ae kind=\"x\">300</ae><ae>0</ae></bgcolor>\n"
    "\t<fontcolor content=\"array\" extra=\"y\"><ae>1</ae></fontcolor>\n"
    "\t<format content=\"array\">\n\t\t<ae>integer</ae>\n\t\t<range content=\"array\">\n\t\t\t<min>1</min>\n"
    "\t\t\t<max>99</max>\n\t\t</range>\n\t</format>\n"
    "\t<fontinfo content=\"array\"><!-- before --><ae>Courier</ae><ae>9</ae></fontinfo>\n"
    "\t<labelfontinfo content=\"array\"><ae><!-- inside -->Arial</ae><ae>8</ae></labelfontinfo>\n"
    "\t<bordercolor content=\"array\"><ae>1</ae><!-- after -->\n<ae>2</ae></bordercolor>\n"
    "\t<labelbgcolor content=\"array\"><ae>1</ae><ae>2</ae><!-- last --></labelbgcolor>\n"
    "\t<labelfontcolor content=\"array\"><ae>1</ae><width>2</width></labelfontcolor>\n"
    "\t<custom content=\"array\"><ae>") +
    std::string(300, 'y') + "</ae><ae>short</ae></custom>\n"
    "\t<unknown content=\"array\">" + [] {
        std::string many;
        for (int i = 0; i < 20; ++i) many += "<ae>" + std::to_string(i) + "</ae>";
        return many;
    }() + "</unknown>\n"
    "\t<empty content=\"array\"></empty>\n"
    "\t<items content=\"array\"><ae>f</ae><ae>g</ae></items>\n"
    "</field>\n"
    "<data sid=\"d\">\n\t<mimedata content=\"array\"><ae>aGk=</ae><ae>aGk=</ae></mimedata>\n</data>\n"
    "<button sid=\"signit\">\n\t<type>signature</type>\n\t<signature>sig</signature>\n"
    "\t<signitems content=\"array\"><ae>keep</ae><ae>field</ae></signitems>\n"
    "\t<signoptions content=\"array\"><ae>omit</ae><ae>font</ae></signoptions>\n"
    "</button>\n"
    "<label sid=\"t\"><value>Title</value><size content=\"array\"><ae>10</ae><ae>1</ae></size></label>\n"
    "</page>\n"
    "</XFDL>\n";

// The options of form that keep packed elements, by reference.
std::vector<std::string> packed_options(PWSObject *form) {
    std::vector<std::string> out;
    for (PWSObject *page = FNGetChildren(form); page; page = FNGetNext(page))
        for (PWSObject *item = FNGetChildren(page); item; item = FNGetNext(item))
            for (PWSObject *o = FNGetChildren(item); o; o = FNGetNext(o))
                if (fl_packed_of(fl_node(o)))
                    out.push_back(std::string(FNGetName(page)) + "." + FNGetName(item) + "." + FNGetName(o));
    return out;
}

// Every node as the exported functions find it: the printed tree (names, types, codes,
// values, computes, kept attributes, comments) and every node's start line.
std::string walk(PWSObject *form) {
    std::vector<int32_t> lines;
    xfdltest::start_lines(form, &lines);
    std::string out = xfdltest::print(form) + "\nlines";
    for (int32_t line : lines) out += " " + std::to_string(line);
    return out;
}

// The form saved as mimeType, or the save's error (a form UFDL cannot hold).
std::string saved(PWSObject *form, const char *mimeType) {
    void *buffer = nullptr;
    PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
    TEClearError(theGlobalSystem);
    const int16_t status = UFLWriteDocumentPool(form, pool, nullptr, 0, mimeType, nullptr);
    std::string text(static_cast<char *>(buffer), buffer ? static_cast<size_t>(DPTell(pool)) : 0);
    DPClose(&pool);
    cp_free(buffer);
    return status == 0 ? text : "error " + pwstest::last_record(TE_ERROR).text;
}

// A finding of the form check, noted in the text at userData.
int16_t note_finding(void *userData, const char *message, const char *reference, const char *excerpt, int32_t start,
                     int32_t length, int16_t severity) {
    auto text = [](const char *t) { return std::string(t ? t : "-"); };
    *static_cast<std::string *>(userData) += text(reference) + ": " + text(message) + " (" + text(excerpt) + " at " +
                                             std::to_string(start) + ", " + std::to_string(length) + ", severity " +
                                             std::to_string(severity) + ")\n";
    return 0;
}

// What a form opened answers: its check's findings, its tree, the form saved in both
// languages, and the text its signature button signs (its filters packable arrays).
std::string answers(PWSObject *form) {
    std::string found;
    EXPECT_GE(FLTCheckForm(form, &found, note_finding, 0), 0);
    std::string out = "findings:\n" + found + "tree:\n" + walk(form) + "\nUFDL:\n" +
                      saved(form, "application/zyr_form") + "\nXFDL:\n" + saved(form, "application/x-xfdl");
    if (PWSObject *button = PWS_formNodeP_UFLDereference(form, "p1.signit", 0, UFL_SCOPE_ITEM)) {
        char *text = nullptr;
        EXPECT_EQ(UFLWriteFormToString(form, &text, button, FL_FILTER_SIGN), 0);
        const std::string signedText = text ? text : "";
        cp_free(text);
        EXPECT_NE(signedText.find("signit"), std::string::npos) << signedText;
        EXPECT_EQ(signedText.find("Title"), std::string::npos) << signedText;
        out += "\nsigned:\n" + signedText;
    }
    return out;
}

// How a form is read: packed (the reader collects, the library keeps), the reader
// collecting what the library then refuses (every array made by the reader at the
// array's end), or every element a node at once (the general path).
enum class Way { kPacked, kRefused, kWhole };

class PackedArrays : public fltest::FormcoreTest {
protected:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        parser() = xfdlsetup::start_parsers(PWSGetGlobalPWX());
        ASSERT_NE(parser(), nullptr);
    }
    static PWSObject *&parser() {
        static PWSObject *object = nullptr;
        return object;
    }
    // The reader's answer for text, its form in *form; with failNth, the read's failNth-th
    // allocation fails (*failed: whether one did).
    static int16_t read(const std::string &text, PWSObject **form, uint32_t failNth = 0, bool *failed = nullptr) {
        void *buffer = cp_malloc(text.size());
        std::memcpy(buffer, text.data(), text.size());
        PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(text.size()), "rb");
        cp_mem_fail_nth(failNth);
        const int16_t status = _UFLReadXMLFormFromPool(parser(), pool, 0, form);
        if (failed) *failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        DPClose(&pool);
        cp_free(buffer);
        return status;
    }
    void TearDown() override {
        XFDLSetPackArrays(true);
        fl_set_pack_elements(true);
    }
    static void set_way(Way way) {
        XFDLSetPackArrays(way != Way::kWhole);
        fl_set_pack_elements(way == Way::kPacked);
    }
    // The form read by the reader alone, or NULL.
    static PWSObject *read_as(const std::string &text, Way way) {
        set_way(way);
        PWSObject *form = nullptr;
        EXPECT_EQ(read(text, &form), 0) << pwstest::last_record(TE_ERROR).text;
        set_way(Way::kPacked);
        return form;
    }
    // The form read as the viewer reads it (the form library's read: checked, built, its
    // formats loaded, its computes run), or NULL.
    static PWSObject *open_as(const std::string &text, Way way) {
        set_way(way);
        PWSObject *form = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), 2);
        set_way(Way::kPacked);
        EXPECT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).text;
        return form;
    }
    // What answer finds of text read by the reader alone, or opened as the viewer opens
    // it, is the same read each way; no option keeps packed elements after it.
    static void expect_alike(const std::string &text, bool opened, const std::function<std::string(PWSObject *)> &answer) {
        std::string got[3];
        for (Way way : {Way::kPacked, Way::kRefused, Way::kWhole}) {
            PWSObject *form = opened ? open_as(text, way) : read_as(text, way);
            ASSERT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).text;
            if (way != Way::kPacked) {
                EXPECT_TRUE(packed_options(form).empty());
            }
            got[static_cast<int>(way)] = answer(form);
            EXPECT_TRUE(packed_options(form).empty()) << "every element was reached";
            PWS_formNodeP_UFLDestroy(form);
        }
        EXPECT_EQ(got[0], got[2]);
        EXPECT_EQ(got[1], got[2]);
    }
};

struct FormCase {
    const char *name;
    std::string text;
};

std::vector<FormCase> real_forms() {
    const std::string data = PWS_TEST_DATA;
    return {
        {"arrays of every kind", kEveryKind},
        {"the invoice", xfdltest::file_text(data + "/forms/invoice.xfdl")},
        {"the order form", xfdltest::file_text(data + "/xfdl/order_form.xfdl")},
        {"comments", xfdltest::file_text(data + "/xfdl/comments.xfdl")},
        {"computes", xfdltest::file_text(data + "/xfdl/computes.xfdl")},
        {"the smallest form", xfdltest::file_text(data + "/xfdl/minimal.xfdl")},
        {"the options the build gives, saved", xfdltest::file_text(data + "/built_options/form.saved.xfdl")},
        {"the realistic form", realform::make(realform::Language::Xfdl, 60000)},
    };
}

// The reader's tree is the same read any of the three ways, once every element is
// reached.
TEST_F(PackedArrays, TheTreeReadPackedIsTheTreeReadWhole) {
    for (const FormCase &c : real_forms()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.empty());
        expect_alike(c.text, false, walk);
    }
}

// Which arrays are kept: the plain ones of the options the library keeps so, each
// array's lines one a line or all on one; none that holds anything else.
TEST_F(PackedArrays, OnlyPlainArraysOfEveryLayoutAreKept) {
    PWSObject *form = read_as(kEveryKind, Way::kPacked);
    ASSERT_NE(form, nullptr);
    const std::vector<std::string> expected = {
        "global.global.bgcolor", "p1.global.fontcolor", "p1.f.size",         "p1.f.format",
        "p1.f.fontinfo",         "p1.f.font",           "p1.f.labelfontinfo", "p1.f.bordercolor",
        "p1.g.items",            "p1.t.size",
    };
    EXPECT_EQ(packed_options(form), expected);
    FNDestroy(form);
    // The realistic form: every field's size, format and font.
    const std::string realistic = realform::make(realform::Language::Xfdl, 60000);
    form = read_as(realistic, Way::kPacked);
    ASSERT_NE(form, nullptr);
    size_t fields = 0;
    for (size_t at = 0; (at = realistic.find("<field ", at)) != std::string::npos; ++at) ++fields;
    EXPECT_EQ(packed_options(form).size(), 3 * fields);
    FNDestroy(form);
}

// The form opened as the viewer opens it answers every exported walk alike, draws the
// same findings, saves the same bytes in both languages and signs the same text, read
// packed or whole.
TEST_F(PackedArrays, AFormOpenedPackedChecksSavesAndSignsAsTheFormReadWhole) {
    for (const FormCase &c : real_forms()) {
        SCOPED_TRACE(c.name);
        expect_alike(c.text, true, answers);
    }
}

// An element's value: the value the node made at once holds, also where a long one
// or a comment inside has it made while its text comes.
TEST_F(PackedArrays, EachElementHoldsItsTextAndLine) {
    PWSObject *form = read_as(kEveryKind, Way::kPacked);
    ASSERT_NE(form, nullptr);
    const struct {
        const char *reference;
        const char *value;
        int32_t line;
    } elements[] = {
        {"global.global.bgcolor[2]", "250", 6},
        {"p1.f.size[1]", "1", 14},
        {"p1.f.font[2]", "bold", 24},
        {"p1.f.labelfontinfo[0]", "", 25},
        {"p1.f.labelfontinfo[2]", "a & b < c", 25},
        {"p1.f.bordercolor[0]", "x<y", 26},
        {"p1.f.bordercolor[1]", "Größe 氏名", 26},
        {"p1.f.labelbgcolor[1]", "2", 29},
        {"p1.f.labelfontcolor[3]", "4", 33},
        {"p1.g.labelfontinfo[0]", "Arial", 0},
        {"p1.g.custom[0]", nullptr, 0},
    };
    for (const auto &e : elements) {
        SCOPED_TRACE(e.reference);
        PWSObject *node = PWS_formNodeP_UFLDereference(form, e.reference, 0, UFL_SCOPE_OPTION);
        ASSERT_NE(node, nullptr);
        const char *value = FNGetValue(node, FN_ENCODING_PLAIN);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(std::string(value), e.value ? e.value : std::string(300, 'y'));
        if (e.line) {
            EXPECT_EQ(FNGetStartLine(node), e.line);
        }
    }
    FNDestroy(form);
}

// A want of memory anywhere in a read fails it with a report, or gives the whole tree.
TEST_F(PackedArrays, AWantOfMemoryWhileReadingFailsTheReadOrGivesTheWholeTree) {
    PWSObject *whole = read_as(kEveryKind, Way::kWhole);
    ASSERT_NE(whole, nullptr);
    const std::string wholeWalk = walk(whole);
    FNDestroy(whole);
    const uint32_t n = fltest::until_no_failure("the read", [&](uint32_t nth) {
        TEClearError(theGlobalSystem);
        PWSObject *form = nullptr;
        bool failed = false;
        const int16_t status = read(kEveryKind, &form, nth, &failed);
        if (status != 0) {
            EXPECT_TRUE(failed);
            EXPECT_EQ(form, nullptr);
            EXPECT_NE(pwstest::last_record(TE_ERROR).message, 0u);
            return failed;
        }
        EXPECT_EQ(walk(form), wholeWalk);
        FNDestroy(form);
        return failed;
    });
    EXPECT_GT(n, 20u);
}

}  // namespace
