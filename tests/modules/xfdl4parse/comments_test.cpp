// Comments on the way between the two form languages: each comment comes back to the
// node it belongs to, in its kind (its own, or after it), through the XFDL writer and
// reader and through the UFDL writer and reader, whichever language it was read from.
#include "xfdl_fixture.h"

namespace {

using xfdltest::as_ufdl;
using xfdltest::read_ufdl;
using xfdltest::XfdlTest;

class XfdlComments : public XfdlTest {};

// A comment's words without the markers of either language.
std::string words(const std::string &comment) {
    std::string s = comment;
    if (s.rfind("<!--", 0) == 0 && s.size() >= 7) s = s.substr(4, s.size() - 7);
    else if (s.rfind("/*", 0) == 0 && s.size() >= 4) s = s.substr(2, s.size() - 4);
    else if (s.rfind("//", 0) == 0) s = s.substr(2);
    size_t from = s.find_first_not_of(' '), to = s.find_last_not_of(' ');
    return from == std::string::npos ? "" : s.substr(from, to + 1 - from);
}

// Where every comment of the tree stands: each node by its name, with the words of its
// comments of either kind, and its children; nodes without comments below them are
// left out.
std::string placed(PWSObject *node) {
    std::string own;
    for (int16_t kind : {FN_COMMENT_BEFORE, FN_COMMENT_AFTER})
        for (size_t i = 1; const char *c = FNGetComment(node, i, kind); ++i)
            own += std::string(kind == FN_COMMENT_BEFORE ? " own:" : " after:") + words(c);
    std::string below;
    for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) {
        std::string p = placed(k);
        if (!p.empty()) below += " " + p;
    }
    if (own.empty() && below.empty()) return "";
    const char *name = FNGetName(node);
    return "{" + std::string(name ? name : "-") + own + below + "}";
}

// How many comments the tree holds.
size_t comment_count(PWSObject *node) {
    size_t all = 0;
    for (int16_t kind : {FN_COMMENT_BEFORE, FN_COMMENT_AFTER})
        for (size_t i = 1; FNGetComment(node, i, kind); ++i) ++all;
    for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) all += comment_count(k);
    return all;
}

std::string data_file(const char *name) { return xfdltest::file_text(std::string(PWS_TEST_DATA) + "/" + name); }

// The XFDL form read, written as XFDL and read again, written as UFDL and read again,
// and written once more as XFDL: every comment stays where it was, and after the way
// through UFDL the XFDL text is the same as before.
TEST_F(XfdlComments, AnXfdlFormsCommentsComeBackThroughBothWriters) {
    PWSObject *form = read(data_file("xfdl/comments.xfdl"));
    ASSERT_NE(form, nullptr) << pwstest::last_record(TE_ERROR).text;
    const std::string where = placed(form);
    EXPECT_EQ(where,
              "{- own:the form's own {global {global {title own:the title's own after:after the title} "
              "{formid own:the array's own after:after the array {- after:after the first element} "
              "{- own:the second element's own} {- own:the nested array's own after:after the nested array}}}} "
              "{P1 own:the page's own after:after the page {global {label own:a page option's own "
              "after:after the page option}} {F1 own:the item's own after:after the item {value after:after the value "
              "after:and another}} {F3 {value own:the computed value's own after:after the computed value}}} "
              "{P2 after:after the last page {B1 own:the button's own, on its line}}}");
    EXPECT_EQ(comment_count(form), 21u);

    const std::string xfdl = write(form);
    PWSObject *again = read(xfdl);
    ASSERT_NE(again, nullptr) << xfdl;
    EXPECT_EQ(xfdltest::print(again), xfdltest::print(form)) << xfdl;

    const std::string ufdl = as_ufdl(form);
    PWSObject *fromUfdl = read_ufdl(ufdl);
    ASSERT_NE(fromUfdl, nullptr) << ufdl;
    EXPECT_EQ(placed(fromUfdl), where) << ufdl;
    EXPECT_EQ(as_ufdl(fromUfdl), ufdl) << "the UFDL text is stable";

    // Back in XFDL the comments have their XML form again: the same document from the
    // root's start to its end (the prolog and epilog are XFDL's alone).
    auto root = [](const std::string &text) {
        size_t from = text.find("<XFDL");
        return text.substr(from, text.rfind("</XFDL>") - from);
    };
    EXPECT_EQ(root(write(fromUfdl)), root(xfdl));
    FNDestroy(fromUfdl);
    FNDestroy(again);
    FNDestroy(form);
}

// The UFDL form read, written as XFDL and read again, then written as UFDL and read
// again: every comment stays where it was; the UFDL text of the second round is the
// text of the first.
TEST_F(XfdlComments, AUfdlFormsCommentsComeBackThroughBothWriters) {
    PWSObject *form = read_ufdl(data_file("ufdl/comments.frm"));
    ASSERT_NE(form, nullptr);
    const std::string where = placed(form);
    EXPECT_EQ(where,
              "{- own:A form with comments in every place the reader keeps them, for the round trips. "
              "own:and a block comment before the version {global {global {title own:the title's own "
              "own:and the title's too after:after the title} {formid own:the array's own after:after the array "
              "{- own:the first element's own} {- own:the second element's own} {- after:after the third element "
              "{- own:the nested element's own}}}}} "
              "{P1 own:the page's own after:after the page {global {label own:a page option's own "
              "after:after the page option}} {F1 own:the item's own after:after the item {value after:after the value "
              "after:and another}} {F3 {value own:the computed value's own after:after the computed value}}} "
              "{P2 after:after the last page {B1 own:the button's own after:after the button}}}");

    const std::string xfdl = write(form);
    EXPECT_EQ(xml_check(xfdl), "well-formed");
    PWSObject *fromXfdl = read(xfdl);
    ASSERT_NE(fromXfdl, nullptr) << xfdl;
    EXPECT_EQ(placed(fromXfdl), where) << xfdl;

    const std::string ufdl = as_ufdl(fromXfdl);
    PWSObject *again = read_ufdl(ufdl);
    ASSERT_NE(again, nullptr) << ufdl;
    EXPECT_EQ(placed(again), where) << ufdl;
    EXPECT_EQ(as_ufdl(again), ufdl);
    EXPECT_EQ(write(again), xfdl) << "the XFDL text is stable";
    FNDestroy(again);
    FNDestroy(fromXfdl);
    FNDestroy(form);
}

// Nodes with no text of their own in a language keep their comments at the nearest
// place it has: the version (the XFDL root's attribute), the global page and items
// (no element and no braces), and the form's comments after it (which have no place
// before the end of the root) come back as the enclosing element's own.
TEST_F(XfdlComments, NodesWithoutATagOfTheirOwnGiveTheirCommentsToTheEnclosingElement) {
    struct Case {
        const char *node;  // a reference from the form: "" the form, g the global page, gi its item,
                           // v the version, pg P1's global item
        int16_t kind;
        const char *xfdl, *ufdl;  // where the comment comes back in each language
    } cases[] = {
        {"", FN_COMMENT_AFTER, "{- own:c}", "{- own:c}"},
        {"g", FN_COMMENT_BEFORE, "{- own:c}", "{- own:c}"},
        {"gi", FN_COMMENT_AFTER, "{- own:c}", "{- own:c}"},
        {"v", FN_COMMENT_BEFORE, "{- own:c}", "{- {global {global {version own:c}}}}"},
        {"pg", FN_COMMENT_AFTER, "{- {P1 own:c}}", "{- {P1 own:c}}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.node);
        PWSObject *form = read("<XFDL version=\"4.0.0\"><page sid=\"P1\"><label>L</label><field sid=\"F\"/></page>"
                               "</XFDL>");
        ASSERT_NE(form, nullptr);
        PWSObject *globalPage = FNGetChildren(form), *globalItem = FNGetChildren(globalPage);
        PWSObject *target = !*c.node                        ? form
                            : std::string(c.node) == "g"   ? globalPage
                            : std::string(c.node) == "gi"  ? globalItem
                            : std::string(c.node) == "v"   ? FNGetChildren(globalItem)
                                                           : FNGetChildren(FNGetNext(globalPage));
        FNAddComment(target, fltest::dup("<!-- c -->"), c.kind);
        PWSObject *back = read(write(form));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(placed(back), c.xfdl);
        PWSObject *fromUfdl = read_ufdl(as_ufdl(form));
        ASSERT_NE(fromUfdl, nullptr);
        EXPECT_EQ(placed(fromUfdl), c.ufdl) << as_ufdl(form);
        FNDestroy(fromUfdl);
        FNDestroy(back);
        FNDestroy(form);
    }
}

// Forms written before comments went inside simple values, with a value's own comment
// in front of its start tag, still read whole: the comment is kept (as the one after
// the element before it) and the value is untouched.
TEST_F(XfdlComments, FormsWrittenTheEarlierWayStillRead) {
    PWSObject *form = read("<?xml version=\"1.0\"?>\r\n<XFDL version=\"4.0.0\">\r\n\t<page sid=\"P1\">\r\n"
                           "\t\t<field sid=\"F1\">\r\n\t\t\t<label>L</label>\r\n\t\t\t<!-- the value's -->\r\n"
                           "\t\t\t<value>v</value>\r\n\t\t</field>\r\n\t</page>\r\n</XFDL>");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(placed(form), "{- {P1 {F1 {label after:the value's}}}}");
    EXPECT_NE(xfdltest::print(form).find("{value#4036=v}"), std::string::npos);
    FNDestroy(form);
}

}  // namespace
