// Reference resolution on a small form: names at every level, another page,
// another form through a form handler registered by the test, array elements by
// index and by name, create mode, "->" indirection, group, datagroup and type
// searches, and the messages for bad bases and bad syntax.
#include <functional>
#include <vector>

#include "formcore_fixture.h"
#include "formcore_names.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"

using fltest::dup;

namespace {

PWSObject *g_otherForm = nullptr;
std::vector<std::string> g_asked;  // the names each handler call was given

// The test's form handler: knows the form "other", fails for "broken".
int16_t locate(PWSObject *, PWSObject *, char **list, int32_t count, char **, int32_t, uint32_t, uint32_t,
               PWSObject **out, int16_t *answer) {
    std::string first = count ? list[0] : "";
    std::string all;
    for (int32_t i = 0; i < count; ++i) all += std::string(i ? "." : "") + list[i];
    g_asked.push_back(all);
    if (first == "broken") return -1;
    if (first == "other") {
        *out = g_otherForm;
        *answer = 1;
    } else {
        *answer = 2;
    }
    return 0;
}

void register_form_handler(const char *criterion) {
    fltest::register_implementation("test.FormHandler", "com.zyr.xfdl.FormHandler", 0x01000300u, 1,
                                    {{0, reinterpret_cast<PWSProc>(&locate)}}, {criterion});
}

class References : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        FormcoreTest::SetUpTestSuite();
        register_form_handler("other");
        register_form_handler("broken");
    }

protected:
    void SetUp() override {
        FormcoreTest::SetUp();
        g_asked.clear();
        form = node("form");
        p1 = child(form, "p1", 0, "page");
        total = child(p1, "total", 0x2007, "field");
        totalValue = option(total, "value", 0x4036, "10");
        option(total, "group", 0x400E, "g1");
        option(total, "ptr", 0, "price");
        choices = option(total, "choices", 0, nullptr);
        for (int i = 0; i < 20; ++i) option(choices, ("e" + std::to_string(i)).c_str(), 0, ("v" + std::to_string(i)).c_str());
        price = child(p1, "price", 0x2007, "field");
        priceValue = option(price, "value", 0x4036, "5");
        option(price, "group", 0x400E, "g1");
        PWSObject *groups = option(price, "datagroup", 0x4006, nullptr);
        option(groups, nullptr, 0, "a.docs");
        option(groups, nullptr, 0, "pics");
        p2 = child(form, "p2", 0, "page");
        p2Price = option(child(p2, "price", 0x2007, "field"), "value", 0x4036, "7");
        b1 = child(p2, "b1", 0x2002, "button");
        b1Value = option(b1, "value", 0x4036, "go");
        b2 = child(p2, "b2", 0x2002, "button");

        g_otherForm = node("other");
        otherPrice = option(child(child(g_otherForm, "p1"), "price"), "value", 0x4036, "99");
    }
    void TearDown() override {
        FNDestroy(form);
        FNDestroy(g_otherForm);
        g_otherForm = nullptr;
    }

    static PWSObject *deref(PWSObject *start, const char *text, uint32_t flags = 0x10000, uint16_t code = 0) {
        return PWS_formNodeP_UFLDereference(start, text, code, flags);
    }

    PWSObject *form, *p1, *total, *totalValue, *choices, *price, *priceValue, *p2, *p2Price, *b1, *b1Value, *b2;
    PWSObject *otherPrice;
};

TEST_F(References, NamesResolveFromTheLevelTheyNeed) {
    EXPECT_EQ(deref(totalValue, "value"), totalValue);
    EXPECT_EQ(deref(totalValue, "price.value"), priceValue);
    EXPECT_EQ(deref(totalValue, "p2.price.value"), p2Price);
    EXPECT_EQ(deref(totalValue, "form.p2.price.value"), nullptr);  // a form is named only through a handler
    EXPECT_EQ(deref(totalValue, "other.p1.price.value"), otherPrice);
    EXPECT_EQ(g_asked.back(), "other.p1.price.value");
    EXPECT_EQ(deref(totalValue, "nowhere.p1.price.value"), nullptr);
    EXPECT_EQ(deref(totalValue, "*.b1.value"), b1Value);  // p1 has no b1: the next page is tried
    EXPECT_EQ(deref(totalValue, "*.price.value"), priceValue);
    EXPECT_EQ(deref(totalValue, "missing.value"), nullptr);
    EXPECT_EQ(deref(total, nullptr, 0x10000, 0x4036), totalValue);
    EXPECT_EQ(deref(totalValue, "price", 0x10000, 0x4036), priceValue);
    EXPECT_EQ(deref(totalValue, "price", 0x20000), price);
    EXPECT_EQ(deref(totalValue, "p2", 0x60000), p2);
    EXPECT_EQ(deref(p2Price, "other", 0x70000), g_otherForm);
    EXPECT_EQ(deref(form, "p2.price.value", 0x80000), p2Price);
    EXPECT_EQ(deref(totalValue, nullptr), totalValue);
    EXPECT_EQ(deref(totalValue, ""), totalValue);
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(deref(totalValue, "nothing"), nullptr);
    EXPECT_EQ(TEGetErrorSeed(), seed);  // not finding is no error
    // Through the interface's own stub, as every other module calls it.
    EXPECT_EQ(UFLDereference(totalValue, "p2.price.value", 0, 0x10000), p2Price);
}

// A page of many items is searched by name again and again: the first item of a
// name answers, and every change of the page's items shows in the next answer.
TEST_F(References, ALongPageAnswersWithItsFirstItemOfTheNameThroughEveryChange) {
    PWSObject *page = child(form, "long", 0, "page");
    std::vector<PWSObject *> values;
    for (int i = 0; i < 40; ++i)
        values.push_back(option(child(page, ("i" + std::to_string(i)).c_str(), 0x2007, "field"), "value", 0x4036, "x"));
    PWSObject *twin = option(child(page, "i5", 0x2007, "field"), "value", 0x4036, "twin");  // a second "i5"
    PWSObject *from = values[39];
    auto ask = [&](const char *text) {
        for (int round = 0; round < 3; ++round) deref(from, "i0.value");  // the page is searched often
        return deref(from, text);
    };
    EXPECT_EQ(ask("i5.value"), values[5]);
    EXPECT_EQ(ask("i38.value"), values[38]);
    EXPECT_EQ(ask("i40.value"), nullptr);

    struct Change {
        const char *name;
        std::function<void()> make;
        const char *text;
        std::function<PWSObject *()> expected;
    };
    const std::vector<Change> changes = {
        {"the first of two is renamed", [&] { FNSetName(FNGetParentForm(values[5]), dup("five")); }, "i5.value",
         [&] { return twin; }},
        {"a renamed item answers to its new name", [] {}, "five.value", [&] { return values[5]; }},
        {"an item is added", [&] { option(child(page, "i40", 0x2007, "field"), "value", 0x4036, "new"); },
         "i40.value", [&] { return FNGetChildren(FNGetLast(FNGetChildren(page))); }},
        {"an item is moved to the front", [&] {
             PWSObject *item = FNGetParentForm(values[20]);
             FNExtract(item);
             FNSetName(item, dup("i5"));
             FNPrependChild(page, item);
         },
         "i5.value", [&] { return values[20]; }},
        {"an item is destroyed", [&] { FNDestroy(FNGetParentForm(values[38])); }, "i38.value",
         [] { return static_cast<PWSObject *>(nullptr); }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.name);
        c.make();
        EXPECT_EQ(ask(c.text), c.expected());
    }
}

TEST_F(References, BracketsPickElementsByIndexOrName) {
    auto element = [&](int i) {
        PWSObject *n = FNGetChildren(choices);
        while (i-- > 0) n = FNGetNext(n);
        return n;
    };
    EXPECT_EQ(deref(totalValue, "choices[0]"), element(0));
    EXPECT_EQ(deref(totalValue, "choices[1]"), element(1));
    EXPECT_EQ(deref(totalValue, "choices[0x10]"), element(16));  // the seventeenth
    EXPECT_EQ(deref(totalValue, "choices[010]"), element(8));
    EXPECT_EQ(deref(totalValue, "choices[\"3\"]"), element(3));
    EXPECT_EQ(deref(totalValue, "choices[-2]"), nullptr);  // not a digit: a name
    EXPECT_EQ(deref(totalValue, "choices[e7]"), element(7));
    EXPECT_EQ(deref(totalValue, "choices[\"e7\"]"), element(7));
    EXPECT_EQ(deref(totalValue, "choices[20]"), nullptr);
    EXPECT_EQ(deref(element(2), "[0]"), element(0));  // from an element, brackets start at its option
    EXPECT_EQ(FNGetDepth(element(2)), 4);
    EXPECT_EQ(deref(element(2), "choices[5]"), element(5));
}

// A form's reference text cannot make the library build an enormous array.
TEST_F(References, CreateModeRefusesAnIndexThatWouldMakeAnEnormousArray) {
    EXPECT_EQ(deref(totalValue, "huge[99999999]", 0x10001), nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_BAD_REFERENCE);
    PWSObject *huge = deref(totalValue, "huge");
    size_t count = 0;
    for (PWSObject *n = huge ? FNGetChildren(huge) : nullptr; n; n = FNGetNext(n)) ++count;
    EXPECT_LE(count, 1000u);
    EXPECT_NE(deref(totalValue, "huge[99]", 0x10001), nullptr);  // a reasonable index is still made
}

TEST_F(References, CreateModeMakesTheMissingLastOptionAndElements) {
    PWSObject *list = option(total, "list", 0, nullptr);
    option(list, nullptr, 0, "a");
    option(list, nullptr, 0, "b");
    EXPECT_EQ(deref(totalValue, "list[3]"), nullptr);
    PWSObject *made = deref(totalValue, "list[3]", 0x10001);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(FNGetPrevious(FNGetPrevious(made)), FNGetNext(FNGetChildren(list)));  // two made, the second given
    EXPECT_EQ(FNGetNext(made), nullptr);
    EXPECT_EQ(FNGetDepth(made), 4);

    PWSObject *named = deref(totalValue, "fresh[\"key\"]", 0x10001);
    ASSERT_NE(named, nullptr);
    EXPECT_STREQ(FNGetName(named), "key");
    EXPECT_STREQ(FNGetName(FNGetParentForm(named)), "fresh");
    EXPECT_EQ(FNGetParentForm(FNGetParentForm(named)), total);

    PWSObject *help = deref(total, nullptr, 0x10001, 0x400F);
    ASSERT_NE(help, nullptr);
    EXPECT_STREQ(FNGetName(help), "help");
    EXPECT_EQ(FNGetTypeCode(help), 0x400F);
    EXPECT_EQ(deref(total, nullptr, 0x10001, 0x4036), totalValue);  // found, not made again
    // A wildcard page makes the missing option on the first page whose item is there.
    PWSObject *b2Value = deref(totalValue, "*.b2.value", 0x10001);
    ASSERT_NE(b2Value, nullptr);
    EXPECT_EQ(FNGetParentForm(b2Value), b2);
    PWSObject *label = deref(totalValue, "*.price.label", 0x10001);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(FNGetParentForm(label), price);
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(totalValue, "*.b2.help", 0, "set through a wildcard"), 0);
    EXPECT_STREQ(FNGetValue(deref(b2, "help"), FN_ENCODING_PLAIN), "set through a wildcard");
    // Items and pages are never made, nor anything through an indirection.
    EXPECT_EQ(deref(totalValue, "nosuch.value", 0x10001), nullptr);
    EXPECT_EQ(deref(totalValue, "ptr->made", 0x10001), nullptr);
    // Nor by brackets that reach the form or a page in the form scope: such a page or item
    // would have no name to write the form with.  From an item they make its options.
    auto children = [](PWSObject *n) {
        size_t count = 0;
        for (PWSObject *c = FNGetChildren(n); c; c = FNGetNext(c)) ++count;
        return count;
    };
    const size_t pages = children(form), items = children(p2);
    for (const char *text : {"[\"\"]", "[x]", "[5]", "p2[\"\"]", "p2[9]"})
        EXPECT_EQ(deref(form, text, 0x80001), nullptr) << text;
    EXPECT_EQ(children(form), pages);
    EXPECT_EQ(children(p2), items);
    PWSObject *byBracket = deref(form, "p2.b1[made]", 0x80001);
    ASSERT_NE(byBracket, nullptr);
    EXPECT_EQ(FNGetParentForm(byBracket), b1);
    EXPECT_EQ(FNGetChildren(FNGetParentForm(priceValue)), priceValue);
    EXPECT_EQ(deref(priceValue, "made"), nullptr);
}

TEST_F(References, IndirectionResolvesTheValueOfWhatItFinds) {
    EXPECT_EQ(deref(totalValue, "ptr->value"), priceValue);
    EXPECT_EQ(deref(totalValue, "ptr->value", 0x20000), nullptr);  // "price.value" as an item is page.item: no page price
    FNSetValue(deref(totalValue, "ptr"), dup("p2.price"), 0);
    EXPECT_EQ(deref(totalValue, "ptr->value"), p2Price);
    FNSetValue(deref(totalValue, "ptr"), dup("p1.price.value"), 0);
    EXPECT_EQ(deref(totalValue, "ptr->"), priceValue);
    EXPECT_EQ(deref(form, "p1.total.ptr->", 0x80000), priceValue);
    EXPECT_EQ(deref(form, "total.ptr->", 0x80000), nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_BAD_REFERENCE);
    // A value that leads back to itself is refused after a bounded number of steps.
    option(total, "loop", 0, "total.loop->x");
    TEClearError(theGlobalSystem);
    EXPECT_EQ(deref(totalValue, "loop->x"), nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_BAD_REFERENCE);
    FNSetValue(deref(totalValue, "ptr"), dup("total.ptr->"), 0);
    EXPECT_EQ(deref(totalValue, "ptr->"), nullptr);
    // The caller's type code names the end of the target reference.
    FNSetValue(deref(totalValue, "ptr"), dup("price"), 0);
    EXPECT_EQ(deref(totalValue, "ptr->", 0x10000, 0x4036), priceValue);
    EXPECT_EQ(deref(form, "p1.total.ptr->", 0x80000, 0x4036), priceValue);
    // A pointer that holds nothing is a bad reference, reported.
    for (const char *text : {"ptr->value", "ptr->"}) {
        SCOPED_TRACE(text);
        FNSetValue(deref(totalValue, "ptr"), dup(""), 0);
        TEClearError(theGlobalSystem);
        EXPECT_EQ(deref(totalValue, text), nullptr);
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_BAD_REFERENCE);
    }
}

TEST_F(References, GroupsDatagroupsAndTypesSearchThePage) {
    EXPECT_EQ(deref(p1, "g1", 0x30000), total);
    EXPECT_EQ(deref(total, "g1", 0x30000), price);  // after the start item
    EXPECT_EQ(deref(price, "g1", 0x30000), nullptr);
    EXPECT_EQ(deref(price, "g1", 0x30001), total);  // mode 1 searches from the page's first item
    EXPECT_EQ(deref(form, "p1.g1", 0x30000), total);
    EXPECT_EQ(deref(p1, "docs", 0x40000), price);
    EXPECT_EQ(deref(p1, "a.docs", 0x40000), nullptr);  // "a" is read as a page
    EXPECT_EQ(deref(p1, "pics", 0x40000), price);
    EXPECT_EQ(deref(p1, "ocs", 0x40000), nullptr);
    EXPECT_EQ(deref(p2, nullptr, 0x50000, 0x2002), b1);
    EXPECT_EQ(deref(b1, nullptr, 0x50000, 0x2002), b2);  // walking every button
    EXPECT_EQ(deref(b2, nullptr, 0x50000, 0x2002), nullptr);
    EXPECT_EQ(deref(p2, "button", 0x50000), b1);
    EXPECT_EQ(deref(p2, "button", 0x50000, 0x2002), nullptr);  // a name or a code, not both
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_BAD_REFERENCE);
}

TEST_F(References, BadBasesAndBadSyntaxAreReportedWithTheReference) {
    struct Case {
        PWSObject *start;
        const char *text;
        uint32_t flags;
        uint16_t code;
        uint32_t message;
    } cases[] = {
        {p1, "value", 0x10000, 0, PWS_MSG_FL_REF_OPTION_ON_PAGE},
        {form, "value", 0x10000, 0, PWS_MSG_FL_REF_OPTION_ON_FORM},
        {form, "price.value", 0x10000, 0, PWS_MSG_FL_REF_ITEM_OPTION_ON_FORM},
        {form, "[0]", 0x10000, 0, PWS_MSG_FL_REF_ELEMENT_ON_FORM},
        {p1, "[0]", 0x10000, 0, PWS_MSG_FL_REF_ELEMENT_ON_PAGE},
        {total, "[0]", 0x10000, 0, PWS_MSG_FL_REF_ELEMENT_ON_ITEM},
        {form, "price", 0x20000, 0, PWS_MSG_FL_REF_ITEM_ON_FORM},
        {form, "g1", 0x30000, 0, PWS_MSG_FL_REF_GROUP_ON_FORM},
        {form, "docs", 0x40000, 0, PWS_MSG_FL_REF_DATAGROUP_ON_FORM},
        {form, nullptr, 0x50000, 0x2002, PWS_MSG_FL_REF_TYPE_ON_FORM},
        {totalValue, "a.b[1]c", 0x10000, 0, PWS_MSG_FL_BAD_REFERENCE},
        {totalValue, "a[1].b", 0x10000, 0, PWS_MSG_FL_BAD_REFERENCE},
        {totalValue, "a]b", 0x10000, 0, PWS_MSG_FL_BAD_REFERENCE},
        {totalValue, "a[1", 0x10000, 0, PWS_MSG_FL_BAD_REFERENCE},
        {totalValue, "a.", 0x10000, 0, PWS_MSG_FL_BAD_REFERENCE},
        {totalValue, "p2->x", 0x60000, 0, PWS_MSG_FL_BAD_REFERENCE},
        {totalValue, "a.b.c.d.e", 0x10000, 0, PWS_MSG_FL_BAD_REFERENCE},
        {total, "g1", 0x30002, 0, PWS_MSG_FL_BAD_REFERENCE},
        {totalValue, "broken.p1.price.value", 0x10000, 0, PWS_MSG_FL_BAD_FORM_STRUCTURE},
        {nullptr, "value", 0x10000, 0, TE_MSG_INVALID_PARAMETERS},
        {totalValue, "value", 0x90000, 0, TE_MSG_INVALID_PARAMETERS},
    };
    for (const Case &c : cases) {
        TEClearError(theGlobalSystem);
        EXPECT_EQ(deref(c.start, c.text, c.flags, c.code), nullptr) << (c.text ? c.text : "(none)");
        pwstest::Record r = pwstest::last_record(TE_ERROR);
        EXPECT_EQ(r.message, c.message) << (c.text ? c.text : "(none)");
        EXPECT_EQ(r.location, PWS_FN_UFLDereference);
        if (c.text) {
            EXPECT_NE(r.text.find(c.text), std::string::npos) << r.text;
        }
    }
    EXPECT_EQ(message_text(PWS_MSG_FL_REF_OPTION_ON_PAGE),
              "A relative reference of the form 'option' was passed a page as the base, not an item. This is invalid.");
}

}  // namespace
