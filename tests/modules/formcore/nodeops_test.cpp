// Node operations by reference and item behaviour on real forms read through the
// parsers: destroying (events, signature locks), computes set from text and what
// they refuse, enclosed files, the format check of values, duplicates, and the
// navigation and state options of new items by form version.
#include <algorithm>
#include <fstream>
#include <random>

#include "formcore_fixture.h"
#include "formcore_names.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "formcore/fl_slots.h"
#include "pwx_events.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"

namespace {

class NodeOps : public fltest::FormcoreTest {
protected:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }
    void SetUp() override {
        fltest::FormcoreTest::SetUp();
        fltest::heard().clear();
    }
    void TearDown() override {
        for (PWSObject *f : forms) PWS_formNodeP_UFLDestroy(f);
    }
    // A form read from XFDL 4.0.0 text holding body in its page p1.
    PWSObject *read(const std::string &body, const char *version = "4.0.0") {
        const std::string text = std::string("<?xml version=\"1.0\"?><XFDL version=\"") + version +
                                 "\"><page sid=\"p1\">" + body + "</page></XFDL>";
        PWSObject *f = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), 0);
        EXPECT_NE(f, nullptr) << text;
        if (f) forms.push_back(f);
        return f;
    }
    PWSObject *created(const char *version) {
        PWSObject *f = nullptr;
        EXPECT_EQ(UFLCreateFormByObject(fl_xfdl_object(), version, "p1", &f), 0);
        if (f) forms.push_back(f);
        return f;
    }
    static PWSObject *at(PWSObject *from, const char *reference) {
        return PWS_formNodeP_UFLDereference(from, reference, 0, 0x10000);
    }
    static PWSObject *item(PWSObject *form, const char *reference) {
        return PWS_formNodeP_UFLDereference(form, reference, 0, 0x20000);
    }
    static std::string value(PWSObject *form, const char *reference) {
        char *text = nullptr;
        EXPECT_EQ(PWS_formNodeP_UFLGetLiteralByRef(form, reference, 0, &text), 0);
        return text ? text : "<none>";
    }
    static std::vector<std::string> option_names(PWSObject *node) {
        std::vector<std::string> names;
        for (PWSObject *c = FNGetChildren(node); c; c = FNGetNext(c)) names.push_back(FNGetName(c) ? FNGetName(c) : "");
        return names;
    }
    static uint32_t last_message() { return pwstest::last_record(TE_ERROR).message; }

    std::vector<PWSObject *> forms;
};

TEST_F(NodeOps, DestroyRefusesSignedContentAndTellsListenersFirst) {
    PWSObject *f = read("<field sid=\"a\"><value>1</value><label>A</label></field>"
                        "<field sid=\"b\"><value>2</value></field>");
    ASSERT_NE(f, nullptr);
    PWSObject *a = item(f, "p1.a");
    PWSObject *signedValue = at(f, "p1.a.value");
    FNChangeSigLock(signedValue, 1);
    const auto before = option_names(a);
    EXPECT_EQ(PWS_formNodeP_UFLDestroy(a), -1);
    EXPECT_EQ(last_message(), PWS_MSG_FL_DESTROY_LOCKED);
    EXPECT_EQ(item(f, "p1.a"), a);
    EXPECT_EQ(option_names(a), before);
    EXPECT_EQ(value(f, "p1.a.value"), "1");

    // Signed content cannot be changed either, whoever asks.
    EXPECT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.a.value", 0, "9"), -1);
    EXPECT_EQ(last_message(), PWS_MSG_FL_CHANGE_LOCKED);
    EXPECT_EQ(PWS_formNodeP_UFLSetComputation(signedValue, "p1.b.value"), -1);
    EXPECT_EQ(value(f, "p1.a.value"), "1");

    PWSObject *b = item(f, "p1.b");
    PWSObject *bValue = at(f, "p1.b.value");
    fltest::listen(b, FL_EVENT_CHILD_DESTROYING);
    fltest::listen(bValue, FL_EVENT_NODE_DESTROYING);
    ASSERT_EQ(PWS_formNodeP_UFLDestroy(bValue), 0);
    EXPECT_EQ(fltest::heard(), (std::vector<std::string>{"24109:value", "24108:value"}));
    EXPECT_EQ(at(f, "p1.b.value"), nullptr);

    fltest::heard().clear();
    fltest::listen(f, FL_EVENT_NODE_DESTROYING);
    fltest::listen(f, FL_EVENT_FORM_DESTROYING);
    forms.clear();
    ASSERT_EQ(PWS_formNodeP_UFLDestroy(f), 0);  // a form goes whole, signed or not
    EXPECT_EQ(fltest::heard(), (std::vector<std::string>{"24108:-", "24102:-"}));
}

TEST_F(NodeOps, ComputationsSetFromTextFollowTheirReferences) {
    PWSObject *f = read("<field sid=\"a\"><value>2</value></field><field sid=\"total\"><value></value></field>");
    ASSERT_NE(f, nullptr);
    PWSObject *total = at(f, "p1.total.value");
    ASSERT_EQ(PWS_formNodeP_UFLSetComputation(total, "p1.a.value + \"1\""), 0)
        << pwstest::last_record(TE_ERROR).location << " " << last_message() << " " << pwstest::last_record(TE_ERROR).text;
    EXPECT_EQ(value(f, "p1.total.value"), "3");
    EXPECT_EQ(FNHasComputation(total), 0);
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.a.value", 0, "5"), 0);
    EXPECT_EQ(value(f, "p1.total.value"), "6");

    // Anything but one expression is refused and leaves the form as it was.
    const int16_t pages = PWS_formNodeP_UFLCountChildren(f);
    for (const char *attack : {"1; page2 = new page {}", "\"x\"} page9 = new page { v = \"1\"",
                               "\"open", "1 /* rest", "1 # rest"}) {
        EXPECT_EQ(PWS_formNodeP_UFLSetComputation(total, attack), -1) << attack;
        EXPECT_EQ(last_message(), PWS_MSG_FL_NOT_ONE_EXPRESSION) << attack;
    }
    EXPECT_EQ(PWS_formNodeP_UFLCountChildren(f), pages);
    EXPECT_EQ(value(f, "p1.total.value"), "6");
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.a.value", 0, "7"), 0);
    EXPECT_EQ(value(f, "p1.total.value"), "8");  // the compute is still the old one

    // A plain literal sets the value and leaves no compute.
    ASSERT_EQ(PWS_formNodeP_UFLSetComputation(total, "\"fixed; {really}\""), 0);
    EXPECT_EQ(value(f, "p1.total.value"), "fixed; {really}");
    EXPECT_EQ(FNHasComputation(total), -1);
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.a.value", 0, "1"), 0);
    EXPECT_EQ(value(f, "p1.total.value"), "fixed; {really}");

    // "" removes a compute; a value set by hand also drops it.
    ASSERT_EQ(PWS_formNodeP_UFLSetComputation(total, "p1.a.value"), 0);
    EXPECT_EQ(value(f, "p1.total.value"), "1");
    ASSERT_EQ(PWS_formNodeP_UFLSetComputation(total, ""), 0);
    EXPECT_EQ(FNHasComputation(total), -1);
    ASSERT_EQ(PWS_formNodeP_UFLSetComputation(total, "p1.a.value"), 0);
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteral(total, "by hand"), 0);
    EXPECT_EQ(FNHasComputation(total), -1);
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.a.value", 0, "4"), 0);
    EXPECT_EQ(value(f, "p1.total.value"), "by hand");
}

TEST_F(NodeOps, EnclosedFilesComeBackByteForByte) {
    PWSObject *f = read("<field sid=\"a\"><value>1</value></field>");
    ASSERT_NE(f, nullptr);
    PWSObject *page = item(f, "p1.a") ? FNGetParentForm(item(f, "p1.a")) : nullptr;
    pwstest::TempDir dir;
    const std::string source = dir.path() + "/photo.bin", target = dir.path() + "/out.bin";
    std::string bytes(1 << 20, '\0');
    std::mt19937 random(7);
    for (char &c : bytes) c = static_cast<char>(random() & 0xFF);
    std::ofstream(source, std::ios::binary) << bytes;

    PWSObject *data = PWS_formNodeP_UFLEncloseFile(page, source.c_str(), "image/png", nullptr, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(FNGetName(data), "data1");
    EXPECT_STREQ(FNGetType(data), "data");
    EXPECT_EQ(value(data, "mimetype"), "image/png");
    EXPECT_EQ(value(data, "filename"), "photo.bin");
    // The enclosure is the library's copy: the source may go.
    std::remove(source.c_str());
    ASSERT_EQ(PWS_formNodeP_UFLExtractFile(data, target.c_str()), 0);
    std::ifstream in(target, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(back == bytes) << back.size();
    EXPECT_EQ(PWS_formNodeP_UFLExtractFile(data, nullptr), -1);

    // Two datagroups: removing by the second name removes only that element.
    std::ofstream(source) << "small";
    PWSObject *second = PWS_formNodeP_UFLEncloseFile(page, source.c_str(), nullptr, "g1", nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(FNGetName(second), "data2");
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(second, "datagroup[1]", 0, "g2"), 0);
    ASSERT_EQ(PWS_formNodeP_UFLRemoveEnclosure(second, "g2"), 0);
    EXPECT_EQ(item(f, "p1.data2"), second);
    EXPECT_EQ(value(second, "datagroup[0]"), "g1");
    EXPECT_EQ(at(second, "datagroup[1]"), nullptr);
    ASSERT_EQ(PWS_formNodeP_UFLRemoveEnclosure(second, "g1"), 0);  // its last datagroup: the item goes
    EXPECT_EQ(item(f, "p1.data2"), nullptr);
}

TEST_F(NodeOps, ValuesAreCheckedAgainstTheirFormat) {
    PWSObject *f = read("<field sid=\"price\"><format content=\"array\"><ae>dollar</ae></format><value>5</value>"
                        "</field><field sid=\"plain\"><value>x</value></field>"
                        "<field sid=\"copy\"><value content=\"compute\"><cval></cval>"
                        "<compute>p1.price.value</compute></value></field>");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(value(f, "p1.price.value"), "5.00");  // reading re-formats at once
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.price.value", 0, "12.5"), 0);
    EXPECT_EQ(value(f, "p1.price.value"), "12.50");
    EXPECT_EQ(value(f, "p1.copy.value"), "12.50");

    int16_t count = 0;
    cp_free(reinterpret_cast<void *>(PWS_formNodeP_UFLGetFormatChangeList(f, &count)));
    cp_free(reinterpret_cast<void *>(PWS_formNodeP_UFLGetChangeList(f, &count)));
    PWSObject *price = item(f, "p1.price");
    for (const char *bad : {"abc", "abcd"}) {
        ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.price.value", 0, bad), 0);
        EXPECT_EQ(value(f, "p1.price.value"), bad);  // stored as typed
        EXPECT_EQ(PWS_formNodeP_UFLGetFormatResult(at(f, "p1.price.value")), -1);
    }
    auto *changed = reinterpret_cast<PWSObject **>(PWS_formNodeP_UFLGetFormatChangeList(f, &count));
    ASSERT_EQ(count, 1);  // the state changed once
    EXPECT_EQ(changed[0], price);
    cp_free(changed);

    // An equal value changes nothing and runs no computes.
    cp_free(reinterpret_cast<void *>(PWS_formNodeP_UFLGetChangeList(f, &count)));
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.price.value", 0, "abcd"), 0);
    EXPECT_EQ(PWS_formNodeP_UFLGetChangeList(f, &count), 0u);
    EXPECT_EQ(count, 0);

    const std::string huge(32001, '7');
    EXPECT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.price.value", 0, huge.c_str()), -1);
    EXPECT_EQ(last_message(), PWS_MSG_FL_STRING_TOO_LONG);
    EXPECT_EQ(value(f, "p1.price.value"), "abcd");
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.plain.value", 0, huge.c_str()), 0);
    EXPECT_EQ(value(f, "p1.plain.value"), huge);

    // A new format re-checks the value at once.
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.plain.value", 0, "3"), 0);
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.plain.format[0]", 0, "dollar"), 0);
    EXPECT_EQ(value(f, "p1.plain.value"), "3.00");
}

TEST_F(NodeOps, APopupChecksTheValueOfTheCellItNames) {
    PWSObject *f = read("<cell sid=\"c1\"><group>g</group><value>5</value></cell>"
                        "<cell sid=\"c2\"><group>g</group><value>abc</value></cell>"
                        "<popup sid=\"p\"><group>g</group><format content=\"array\"><ae>integer</ae></format>"
                        "<value></value></popup>");
    ASSERT_NE(f, nullptr);
    PWSObject *popupValue = at(f, "p1.p.value");
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.p.value", 0, "c1"), 0);
    EXPECT_EQ(value(f, "p1.p.value"), "c1");  // the name is stored, not the cell's value
    EXPECT_EQ(PWS_formNodeP_UFLGetFormatResult(popupValue), 0);
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.p.value", 0, "c2"), 0);
    EXPECT_EQ(value(f, "p1.p.value"), "c2");
    EXPECT_EQ(PWS_formNodeP_UFLGetFormatResult(popupValue), -1);
}

// A popup's format rewrites the values of every cell of its group, wherever on the
// page the cell stands: before the popup as well as after it.
TEST_F(NodeOps, APopupFormatsTheCellsOfItsGroupOnTheWholePage) {
    PWSObject *f = read("<cell sid=\"before\"><group>g</group><value>5</value></cell>"
                        "<popup sid=\"p\"><group>g</group><format content=\"array\"><ae>dollar</ae></format>"
                        "<value></value></popup>"
                        "<cell sid=\"after\"><group>g</group><value>7</value></cell>"
                        "<cell sid=\"other\"><group>h</group><value>9</value></cell>");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(value(f, "p1.before.value"), "5.00");
    EXPECT_EQ(value(f, "p1.after.value"), "7.00");
    EXPECT_EQ(value(f, "p1.other.value"), "9");  // another group is left alone
}

TEST_F(NodeOps, ANewEnclosureRedrawsExactlyTheImagesThatShowIt) {
    PWSObject *f = read("<data sid=\"d1\"><mimedata>aGVsbG8=</mimedata></data><data sid=\"d2\"/>"
                        "<button sid=\"b1\"><image>d1</image></button><button sid=\"b2\"><image>d2</image></button>"
                        "<button sid=\"b3\"><image content=\"compute\"><cval>d1</cval><compute>b1.image</compute>"
                        "</image></button>");
    ASSERT_NE(f, nullptr);
    int16_t count = 0;
    cp_free(reinterpret_cast<void *>(PWS_formNodeP_UFLGetChangeList(f, &count)));
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.d1.mimedata", 0, "aGk="), 0);
    auto *changed = reinterpret_cast<PWSObject **>(PWS_formNodeP_UFLGetChangeList(f, &count));
    std::vector<PWSObject *> list(changed, changed + count);
    cp_free(changed);
    auto has = [&](const char *reference) {
        return std::find(list.begin(), list.end(), at(f, reference)) != list.end();
    };
    EXPECT_TRUE(has("p1.d1.mimedata"));
    EXPECT_TRUE(has("p1.b1.image"));
    EXPECT_FALSE(has("p1.b2.image"));
    EXPECT_FALSE(has("p1.b3.image"));  // a computed image follows its compute
}

TEST_F(NodeOps, NewItemsGetStateAndNavigationOptionsByVersion) {
    struct Case {
        const char *version;
        std::vector<std::string> options;
    } cases[] = {
        {"4.0.0", {"itemprevious", "itemnext", "focused", "activated", "mouseover"}},
        {"3.2.0", {"itemprevious", "itemnext"}},
        {"3.0.0", {}},
    };
    for (const Case &c : cases) {
        PWSObject *f = created(c.version);
        ASSERT_NE(f, nullptr);
        PWSObject *page = FNGetNext(FNGetChildren(f));
        PWSObject *button = PWS_XFDL_UFLCreate(fl_xfdl_object(), page, 1, "button", nullptr, nullptr, "B1");
        ASSERT_NE(button, nullptr) << c.version;
        EXPECT_EQ(option_names(button), c.options) << c.version;
        if (c.options.size() > 2) {
            EXPECT_EQ(value(button, "mouseover"), "off");
        }
    }
    // Added at the end of a page, an item becomes its itemlast and points back to the first.
    PWSObject *f = forms.front();
    PWSObject *page = FNGetNext(FNGetChildren(f));
    PWSObject *second = PWS_XFDL_UFLCreate(fl_xfdl_object(), page, 1, "field", nullptr, nullptr, "F2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(value(f, "p1.global.itemlast"), "p1.F2");
    EXPECT_EQ(value(f, "p1.F2.itemnext"), "p1.B1");
    EXPECT_EQ(value(f, "p1.B1.itemnext"), "p1.F2");
}

// Taking an item or a page away closes the ring of navigation options the way building
// the form without it would have: the last one's next is the first again.
TEST_F(NodeOps, DestroyingTheLastOrFirstKeepsTheNavigationRing) {
    PWSObject *f = read("<field sid=\"a\"/><field sid=\"b\"/><field sid=\"c\"/>");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(PWS_formNodeP_UFLDestroy(item(f, "p1.c")), 0);
    EXPECT_EQ(value(f, "p1.b.itemnext"), "p1.a");
    EXPECT_EQ(value(f, "p1.a.itemprevious"), "p1.b");
    EXPECT_EQ(value(f, "p1.global.itemlast"), "p1.b");
    ASSERT_EQ(PWS_formNodeP_UFLDestroy(item(f, "p1.a")), 0);
    EXPECT_EQ(value(f, "p1.global.itemfirst"), "p1.b");
    EXPECT_EQ(value(f, "p1.b.itemnext"), "p1.b");
    EXPECT_EQ(value(f, "p1.b.itemprevious"), "p1.b");

    PWSObject *pages = UFLReadFormFromString("<XFDL version=\"4.1.0\"><page sid=\"p1\"/><page sid=\"p2\"/>"
                                             "<page sid=\"p3\"/></XFDL>",
                                             0);
    ASSERT_NE(pages, nullptr);
    forms.push_back(pages);
    ASSERT_EQ(PWS_formNodeP_UFLDestroy(PWS_formNodeP_UFLDereference(pages, "p3", 0, UFL_SCOPE_PAGE)), 0);
    EXPECT_EQ(value(pages, "p2.global.pagenext"), "p1.global");
    EXPECT_EQ(value(pages, "p1.global.pageprevious"), "p2.global");
    EXPECT_EQ(value(pages, "global.global.pagelast"), "p2.global");
}

TEST_F(NodeOps, DuplicatesLandBesideTheOriginalWithoutLibraryOptions) {
    PWSObject *f = read("<field sid=\"a\"><value>2</value><label>A</label></field>"
                        "<field sid=\"b\"><value content=\"compute\"><cval></cval><compute>a.value + \"1\"</compute>"
                        "</value></field>");
    ASSERT_NE(f, nullptr);
    PWSObject *a = item(f, "p1.a");
    PWSObject *copy = PWS_formNodeP_UFLDuplicate(a, nullptr, 2, "a2");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(FNGetNext(a), copy);
    EXPECT_STREQ(FNGetName(copy), "a2");
    EXPECT_EQ(value(copy, "label"), "A");
    EXPECT_EQ(value(f, "p1.a2.itemprevious"), "p1.a");
    EXPECT_EQ(value(f, "p1.a.itemnext"), "p1.a2");
    // Comments come along with the node and each of its options, each of its kind.
    FNAddComment(a, fltest::dup("before the field"), FN_COMMENT_BEFORE);
    FNAddComment(item(f, "p1.a"), fltest::dup("after the field"), FN_COMMENT_AFTER);
    FNAddComment(at(f, "p1.a.label"), fltest::dup("on the label"), FN_COMMENT_BEFORE);
    PWSObject *commented = UFLDuplicate(a, nullptr, 2, "a3");
    ASSERT_NE(commented, nullptr);
    EXPECT_STREQ(FNGetComment(commented, 1, FN_COMMENT_BEFORE), "before the field");
    EXPECT_STREQ(FNGetComment(commented, 1, FN_COMMENT_AFTER), "after the field");
    EXPECT_EQ(FNGetComment(commented, 2, FN_COMMENT_BEFORE), nullptr);
    EXPECT_STREQ(FNGetComment(at(f, "p1.a3.label"), 1, FN_COMMENT_BEFORE), "on the label");
    // A copied compute computes in its new place.
    PWSObject *b2 = PWS_formNodeP_UFLDuplicate(item(f, "p1.b"), nullptr, 2, "b2");
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(value(f, "p1.b2.value"), "3");
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.a.value", 0, "10"), 0);
    EXPECT_EQ(value(f, "p1.b2.value"), "11");
    EXPECT_EQ(PWS_formNodeP_UFLDuplicate(f, nullptr, 2, nullptr), nullptr);
    EXPECT_EQ(last_message(), PWS_MSG_FL_CREATE_AT_FORM_LEVEL);

    // A copy placed inside its own original is not copied again.
    int16_t children = 0;
    for (PWSObject *c = FNGetChildren(a); c; c = FNGetNext(c)) children += PWS_formNodeP_UFLIsControlled(c) != 0;
    PWSObject *inner = PWS_formNodeP_UFLDuplicate(a, a, 1, "inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(FNGetLast(FNGetChildren(a)), inner);
    EXPECT_EQ(PWS_formNodeP_UFLCountChildren(inner), children);
}

// A copy leaves behind what the library keeps for the node where it stood and keeps the
// rest (comments, lock counts); pasted, it is linked among its new neighbours and its
// computes run there.
TEST_F(NodeOps, CopyAndPasteLinkTheCopyAndRunItsComputes) {
    PWSObject *f = read("<field sid=\"a\"><value>2</value></field>"
                        "<field sid=\"b\"><value content=\"compute\"><cval></cval><compute>a.value + \"1\"</compute>"
                        "</value></field><field sid=\"c\"><value>x</value></field>");
    ASSERT_NE(f, nullptr);
    PWSObject *b = item(f, "p1.b");
    FNAddComment(b, fltest::dup("about b"), FN_COMMENT_BEFORE);
    FNChangeSigLock(b, 2);
    PWSObject *copy = nullptr;
    ASSERT_EQ(PWS_formNodeP_UFLCopyNode(b, &copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(FNGetParentForm(copy), nullptr);
    for (PWSObject *o = FNGetChildren(copy); o; o = FNGetNext(o))
        EXPECT_NE(PWS_formNodeP_UFLIsControlled(o), 0) << FNGetName(o) << " is the library's";
    EXPECT_STREQ(FNGetComment(copy, 1, FN_COMMENT_BEFORE), "about b");
    EXPECT_EQ(FNGetSigLockCount(copy), 2);
    FNChangeSigLock(b, -2);
    FNChangeSigLock(copy, -2);

    PWSObject *pasted = PWS_formNodeP_UFLPasteNode(copy, item(f, "p1.c"), 2, "d");
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(value(f, "p1.d.itemprevious"), "p1.c");
    EXPECT_EQ(value(f, "p1.c.itemnext"), "p1.d");
    EXPECT_EQ(value(f, "p1.d.value"), "3");
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(f, "p1.a.value", 0, "10"), 0);
    EXPECT_EQ(value(f, "p1.d.value"), "11");
    FNDestroy(copy);
}

}  // namespace

namespace {

// A page of n fields, each but the first computed from the first, so a change to the
// first changes every one of them.
std::string fields_on_one(int n) {
    std::string body = "<field sid=\"f0\"><value>1</value></field>";
    for (int i = 1; i < n; ++i)
        body += "<field sid=\"f" + std::to_string(i) + "\"><value content=\"compute\"><compute>f0.value + \"" +
                std::to_string(i) + "\"</compute></value></field>";
    return body;
}

}  // namespace

TEST_F(NodeOps, ChangeListsLongerThanASixteenBitCountComeInPieces) {
    // One edit changes 40,000 values: the count the caller reads is 16-bit, so the list
    // comes as 32767 and then the rest, never as a wrapped count.
    PWSObject *f = read(fields_on_one(40000));
    ASSERT_NE(f, nullptr);
    int16_t ignored = 0;
    cp_free(reinterpret_cast<void *>(UFLGetChangeList(f, &ignored)));
    while (ignored == 32767) cp_free(reinterpret_cast<void *>(UFLGetChangeList(f, &ignored)));
    ASSERT_EQ(UFLSetLiteralByRef(f, "p1.f0.value", 0, "2"), 0);
    std::vector<int> pieces;
    size_t total = 0;
    for (int round = 0; round < 4; ++round) {
        int16_t count = -1;
        auto *list = reinterpret_cast<PWSObject **>(UFLGetChangeList(f, &count));
        pieces.push_back(count);
        if (!list) break;
        ASSERT_GT(count, 0);
        total += static_cast<size_t>(count);
        cp_free(list);
    }
    ASSERT_GE(pieces.size(), 3u) << ::testing::PrintToString(pieces);
    EXPECT_EQ(pieces[0], 32767);
    EXPECT_GT(pieces[1], 0);
    EXPECT_EQ(pieces.back(), 0);
    EXPECT_GE(total, 40000u);
    EXPECT_EQ(value(f, "p1.f39999.value"), "40001");
}

// A form just read lists every item with a format as format-changed, and its values
// as changed: once a caller has taken a list to its end, in pieces or at once, the
// list keeps no room for what it held, and it lists the next changes as before.
TEST_F(NodeOps, AListTakenToItsEndKeepsNoRoom) {
    std::string body;
    for (int i = 0; i < 40000; ++i)
        body += "<field sid=\"f" + std::to_string(i) + "\"><value>" + std::to_string(i) +
                "</value><format content=\"array\"><ae>integer</ae></format></field>";
    PWSObject *f = read(body);
    ASSERT_NE(f, nullptr);
    FormLibData *data = FNGetGlobal(f);
    ASSERT_NE(data, nullptr);
    using Take = uintptr_t (*)(PWSObject *, int16_t *);
    const struct {
        const char *what;
        Take take;
        FNNodeList *list;
    } lists[] = {{"format changes", UFLGetFormatChangeList, data->formatChanged},
                 {"changes", UFLGetChangeList, data->changed}};
    for (const auto &l : lists) {
        SCOPED_TRACE(l.what);
        const size_t listed = l.list->count;
        if (l.list == data->formatChanged) {
            EXPECT_EQ(listed, 40000u);
        }
        size_t total = 0;
        for (;;) {
            int16_t count = -1;
            auto *taken = reinterpret_cast<PWSObject **>(l.take(f, &count));
            if (!taken) break;
            total += static_cast<size_t>(count);
            cp_free(taken);
            EXPECT_EQ(l.list->capacity == 0, total == listed) << total;
        }
        EXPECT_EQ(total, listed);
        EXPECT_EQ(l.list->items, nullptr);
        EXPECT_EQ(l.list->capacity, 0u);
    }
    // A value that fails its check changes the item's state: listed again, taken again.
    ASSERT_EQ(UFLSetLiteralByRef(f, "p1.f7.value", 0, "seven"), 0);
    int16_t count = -1;
    auto *again = reinterpret_cast<PWSObject **>(UFLGetFormatChangeList(f, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(again[0], item(f, "p1.f7"));
    cp_free(again);
    EXPECT_EQ(data->formatChanged->capacity, 0u);
}

TEST_F(NodeOps, AClickPositionIsAValueComputesSee) {
    PWSObject *f = read("<button sid=\"b\"><value>go</value></button>"
                        "<field sid=\"where\"><value content=\"compute\"><compute>b.coordinates[0] + \" \" + "
                        "b.coordinates[1]</compute></value></field>");
    ASSERT_NE(f, nullptr);
    PWSObject *button = item(f, "p1.b");
    // Without an area the option is still made, and nothing is written into it.
    ASSERT_EQ(UFLSetCoordinates(button, 5, 5, 0, 0, 0, 10), 0);
    EXPECT_NE(at(f, "p1.b.coordinates"), nullptr);
    ASSERT_EQ(UFLSetCoordinates(button, 60, 70, 10, 20, 100, 200), 0);
    EXPECT_EQ(value(f, "p1.b.coordinates[0]"), "500");
    EXPECT_EQ(value(f, "p1.where.value"), "500 250");
}
