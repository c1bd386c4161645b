// The form library's interfaces as other modules call them: the module started
// with the registry, then every call through the core's stubs (the XFDL object
// found in the registry, node methods through the node class's table).
#include <string>
#include <vector>

#include "formcore_fixture.h"
#include "formcore_names.h"
#include "formcore/fl_slots.h"

namespace {

using fltest::FormcoreTest;

// Tests build small forms with form() and make(), call the library through its stubs, and read the
// outcome from the node tree, from output arguments or from the last error record. Output
// arguments are often preset to a value the call cannot give back, so that one left untouched
// fails the test. Forms belong to the test that made them and are released with FNDestroy, which
// takes their nodes along. Texts handed out by the library are released with cp_free.
class InterfaceTest : public FormcoreTest {
protected:
    // The base set-up comes first, then the module is started. A failed start is a fatal failure,
    // so the test body does not run without registered classes.
    void SetUp() override {
        FormcoreTest::SetUp();
        ASSERT_EQ(C_ExtensionInit(nullptr, PWSGetGlobalPWX()), 0);
    }
    // The form comes with a named page P1, and the caller must destroy it. The version matters to
    // several tests, since it decides the MIME type and whether the library adds navigation
    // options to the items.
    static PWSObject *form(const char *version = "4.1.0") {
        PWSObject *f = nullptr;
        // UFLCreateForm itself is a client-layer stub; the staged module test calls it.
        EXPECT_EQ(UFLCreateFormByObject(fl_xfdl_object(), version, "P1", &f), 0);
        return f;
    }
    // A null answer becomes "-", which keeps it apart from an empty string.
    static std::string mime(PWSObject *node) {
        char *text = nullptr;
        EXPECT_EQ(UFLGetReadMIMEType(node, &text), 0);
        std::string out = text ? text : "-";
        cp_free(text);
        return out;
    }
    // The "-" for null matters here, because the reference of a form itself is a real but empty
    // string.
    static std::string reference(PWSObject *node) {
        char *text = nullptr;
        EXPECT_EQ(UFLGetReference(node, &text), 0);
        std::string out = text ? text : "-";
        cp_free(text);
        return out;
    }
    // Name and value stand in the opposite order to UFLCreate, so that the value can be left out.
    // Positions used here: 1 appends a last child, 5 inserts a first child, 2 places the node
    // after the relative and 3 before it. Position 4 with no relative starts a new tree.
    static PWSObject *make(PWSObject *relative, int32_t position, const char *type, const char *name,
                           const char *value = nullptr) {
        return UFLCreate(relative, position, type, value, nullptr, name);
    }
};

// SetUp has already started the module once, so the first call here is the repeated start, and it
// must succeed just the same.
TEST_F(InterfaceTest, StartingTwiceRegistersNothingTwice) {
    ASSERT_EQ(C_ExtensionInit(nullptr, PWSGetGlobalPWX()), 0);
    // A null second argument is refused even though the module is already running.
    EXPECT_EQ(C_ExtensionInit(nullptr, nullptr), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, TE_MSG_INVALID_PARAMETERS);
    char *version = UFLGetLibVersion();
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version, "formcore library v10");
    cp_free(version);
}

// A parser module registers its own class beneath the parser interface; the
// interface's own bodies answer "unimplemented" and leave no form behind.
TEST_F(InterfaceTest, TheParserInterfaceIsAbstract) {
    uint32_t known = 0;
    ASSERT_EQ(PWSObject_LookupHighestClassVersion("com.zyr.xfdl.Parser", &known), 0);
    PWSObject *parser = PWSObject_AllocateObject("com.zyr.xfdl.Parser", 0x01000300u, PWS_VEPV_SHARED, 0);
    ASSERT_NE(parser, nullptr);
    // The parser's own address serves only as a non-null start value, so the null found later
    // proves that the body cleared the output.
    PWSObject *formOut = reinterpret_cast<PWSObject *>(parser);
    EXPECT_EQ(ParserReadData(parser, nullptr, 0, &formOut), -1);
    EXPECT_EQ(formOut, nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, TE_MSG_UNIMPLEMENTED);
    // Both outputs start at 7. Had either been left alone, the sum would be 7 or 14 instead of 0.
    uintptr_t out1 = 7, out2 = 7;
    EXPECT_EQ(ParserWriteOption(parser, nullptr, nullptr, 0, 0, 0, &out1, &out2), -1);
    EXPECT_EQ(out1 + out2, 0u);
    EXPECT_EQ(ParserWriteData(parser, nullptr, nullptr, 0, nullptr), -1);
    PWSObject_DeleteObject(parser);
}

// The tree walked here is form, page "global", item "global", option "version", with P1 as the
// second and last page. P1 has a "global" item of its own.
TEST_F(InterfaceTest, CreateFormGivesTheGlobalPageAndTheNamedPage) {
    PWSObject *f = form("4.1.0");
    ASSERT_NE(f, nullptr);
    PWSObject *global = UFLGetChildren(f);
    ASSERT_NE(global, nullptr);
    EXPECT_STREQ(FNGetName(global), "global");
    PWSObject *globalItem = UFLGetChildren(global);
    EXPECT_STREQ(FNGetName(globalItem), "global");
    EXPECT_EQ(UFLGetRefCode(globalItem), 0x2008);
    PWSObject *version = UFLGetChildren(globalItem);
    EXPECT_STREQ(FNGetName(version), "version");
    EXPECT_EQ(UFLGetRefCode(version), 0x4037);
    EXPECT_STREQ(FNGetValue(version, FN_ENCODING_PLAIN), "4.1.0");
    PWSObject *page = UFLGetNext(global);
    EXPECT_STREQ(FNGetName(page), "P1");
    EXPECT_STREQ(FNGetName(UFLGetChildren(page)), "global");
    EXPECT_EQ(UFLGetNext(page), nullptr);
    EXPECT_EQ(mime(f), "application/x-xfdl");
    // The two high bytes carry major and minor, 4 and 1. The question is put to a page, so the
    // version is found from a node below the form too.
    EXPECT_EQ(UFLGetFormVersion(page), 0x04010300u);
    // The form is 4.1.0. Asking for 4.0.0, older by the minor number, gives -2, and asking for
    // 3.9.9, older by the major number, gives -3. Only the equal version gives 0.
    EXPECT_EQ(UFLVersionCheck(f, "4.0.0"), -2);
    EXPECT_EQ(UFLVersionCheck(f, "4.1.0"), 0);
    EXPECT_EQ(UFLVersionCheck(f, "3.9.9"), -3);
    FNDestroy(f);

    // The MIME type depends on the version: a 4.0.0 form answers with the older type, a 4.1.0 form
    // with the XFDL one.
    PWSObject *older = form("4.0.0");
    EXPECT_EQ(mime(older), "application/zyr_form");
    FNDestroy(older);
}

TEST_F(InterfaceTest, CreatePlacesNodesAndCodesThemByDepthAndName) {
    PWSObject *f = form();
    PWSObject *page = UFLGetNext(UFLGetChildren(f));
    // Position 2 beside the form: it has no parent.
    TEClearError(theGlobalSystem);
    EXPECT_EQ(make(f, 2, "page", "P0"), nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_CREATE_AT_FORM_LEVEL);
    // Still the global page and P1 only: the refused create left nothing in the tree.
    EXPECT_EQ(UFLCountChildren(f), 2);
    // A new tree takes no relative node.
    EXPECT_EQ(make(page, 0, nullptr, "x"), nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, TE_MSG_INVALID_PARAMETERS);

    PWSObject *field = make(page, 1, "field", "FIELD1");
    // An item's code is 0x2000 joined with the low twelve bits of the code its type name has in
    // the item vocabulary.
    EXPECT_EQ(UFLGetRefCode(field), static_cast<int16_t>(0x2000 | (UFLFindCodeByName("field", 0x20000) & 0xFFF)));
    PWSObject *value = make(field, 1, nullptr, "value", "12");
    EXPECT_EQ(UFLGetRefCode(value), 0x4036);
    // The field already holds value, so being its first child afterwards shows that position 5
    // inserts ahead of existing children.
    PWSObject *location = make(field, 5, nullptr, "itemlocation");
    EXPECT_EQ(UFLGetChildren(field), location);
    PWSObject *element = make(location, 1, nullptr, nullptr);
    EXPECT_EQ(UFLGetRefCode(element), 0x4011);
    PWSObject *second = make(element, 2, nullptr, nullptr);
    EXPECT_EQ(UFLGetPrevious(second), element);
    // An unnamed child of value gets code 0, whereas the unnamed children of itemlocation get one:
    // the code depends on the parent option as well as on the depth.
    EXPECT_EQ(UFLGetRefCode(make(value, 1, nullptr, nullptr)), 0);
    PWSObject *before = make(field, 3, "field", "FIELD0");
    EXPECT_EQ(UFLGetNext(before), field);

    // Unnamed elements are referred to by an index counted from 0, so the second one is [1].
    EXPECT_EQ(reference(second), "P1.FIELD1.itemlocation[1]");
    EXPECT_EQ(reference(value), "P1.FIELD1.value");
    EXPECT_EQ(reference(f), "");
    FNDestroy(f);
}

// A traverser that records the identifiers it is handed and answers its data's value.
struct Walk {
    std::vector<std::string> seen;
    int16_t answer = 0;
};

// The data word arrives by address, so *data is the address of the Walk. The form node has no name
// and is recorded as "<form>". The return value steers the walk: 0 goes on, anything else ends it.
int16_t record_node(PWSObject *, PWSObject *node, uintptr_t *data) {
    auto *walk = reinterpret_cast<Walk *>(*data);
    walk->seen.push_back(FNGetName(node) ? FNGetName(node) : "<form>");
    return walk->answer;
}

TEST_F(InterfaceTest, TraverseHandsOverWhatTheFiltersAndTheDepthAsk) {
    // A form older than 3.2.0: its items carry no navigation options of the library's.
    PWSObject *f = form("3.0.0");
    PWSObject *page = UFLGetNext(UFLGetChildren(f));
    // Each field gets a label beside its value, and the button below gets a value too, so that
    // both the item filter and the option filter have something to leave out.
    for (const char *name : {"F1", "F2"}) {
        PWSObject *field = make(page, 1, "field", name);
        make(field, 1, nullptr, "value", "v");
        make(field, 1, nullptr, "label", "l");
    }
    PWSObject *button = make(page, 1, "button", "B1");
    make(button, 1, nullptr, "value", "b");

    // The object needs method tables of its own because a slot is overwritten below. In shared
    // tables that write would reach other objects of the class.
    PWSObject *traverser =
        PWSObject_AllocateObject("com.zyr.xfdl.FormTraverser", 0x01000300u, PWS_VEPV_PRIVATE, 0);
    ASSERT_NE(traverser, nullptr);
    Walk walk;
    // The word holds the address of walk, so clearing seen or changing answer later takes effect
    // without building it anew.
    const uintptr_t data = reinterpret_cast<uintptr_t>(&walk);
    // The abstract body until the object has its own.
    EXPECT_EQ(UFLTraverse(f, "field", 0, "value", 0, 0, traverser, data), -1);
    // Tables are indexed by class level, and level 2 is the traverser's own. Its slot 0 is the
    // method UFLTraverse calls for a matching node.
    traverser->vepv->tables[2]->procs[0] = reinterpret_cast<PWSProc>(&record_node);

    // Two values are handed over, those of F1 and F2. The labels fail the option filter and the
    // button's value fails the item filter.
    ASSERT_EQ(UFLTraverse(f, "field", 0, "value", 0, 0, traverser, data), 0);
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"value", "value"}));
    walk.seen.clear();
    // With no filters, depth 2 stops at the items: the form is 0, pages are 1, items 2, and the
    // options at 3 are not visited. Parents come before their children.
    ASSERT_EQ(UFLTraverse(f, nullptr, 0, nullptr, 0, 2, traverser, data), 0);
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"<form>", "global", "global", "P1", "global", "F1", "F2", "B1"}));
    walk.seen.clear();
    ASSERT_EQ(UFLTraverse(f, nullptr, 0x2000 | (UFLFindCodeByName("button", 0x20000) & 0xFFF), nullptr, 0, 0,
                          traverser, data),
              0);
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"B1"}));
    // The start node's siblings are not part of its walk.
    walk.seen.clear();
    ASSERT_EQ(UFLTraverse(UFLGetChildren(page), nullptr, 0, nullptr, 0, 0, traverser, data), 0);
    EXPECT_EQ(walk.seen, (std::vector<std::string>{"global"}));
    walk.seen.clear();
    // A non-zero answer ends the walk at once and becomes the result of UFLTraverse, so only the
    // first of the two values is recorded.
    walk.answer = 5;
    EXPECT_EQ(UFLTraverse(f, "field", 0, "value", 0, 0, traverser, data), 5);
    EXPECT_EQ(walk.seen.size(), 1u);
    // Both a name and a code of one filter: refused.
    EXPECT_EQ(UFLTraverse(f, "field", 0x2001, nullptr, 0, 0, traverser, data), -1);
    PWSObject_DeleteObject(traverser);
    FNDestroy(f);
}

TEST_F(InterfaceTest, UniqueNamesVersionsAndControlledOptions) {
    PWSObject *f = form();
    PWSObject *page = UFLGetNext(UFLGetChildren(f));
    make(page, 1, "field", "FIELD1");
    make(page, 1, "field", "FIELD2");
    // FIELD1 and FIELD2 are taken on this page, which makes 3 the next number. The name is
    // allocated for the caller.
    char *name = UFLGenerateUniqueName(page, "FIELD");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "FIELD3");
    cp_free(name);

    // No global page: the oldest version, not cached.
    PWSObject *bare = make(nullptr, 4, nullptr, nullptr);
    make(bare, 1, "page", "P1");
    EXPECT_EQ(UFLGetFormVersion(bare), 0x03000300u);
    FNDestroy(bare);

    PWSObject *item = make(page, 1, "field", "F");
    // The answer is 0 for a controlled option and -1 for anything else, so it must not be tested
    // as a plain truth value. An item, not being an option, also gives -1.
    EXPECT_EQ(UFLIsControlled(make(item, 1, nullptr, "itemnext", "x")), 0);
    EXPECT_EQ(UFLIsControlled(make(item, 1, nullptr, "keypress", "x")), 0);
    EXPECT_EQ(UFLIsControlled(make(item, 1, nullptr, "value", "x")), -1);
    EXPECT_EQ(UFLIsControlled(item), -1);
    FNDestroy(f);
}

TEST_F(InterfaceTest, CopyPasteAndMerge) {
    // A form older than 3.2.0: its items carry no navigation options of the library's.
    PWSObject *f = form("3.0.0");
    PWSObject *page = UFLGetNext(UFLGetChildren(f));
    PWSObject *field = make(page, 1, "field", "F1");
    make(field, 1, nullptr, "value", "one");
    make(field, 1, nullptr, "itemnext", "F2");

    PWSObject *copy = nullptr;
    // The copy is a detached tree owned by the test. Pasting leaves it intact, which is why it can
    // be tried a second time and must be destroyed separately.
    ASSERT_EQ(UFLCopyNode(field, &copy), 0);
    EXPECT_EQ(UFLGetParent(copy), nullptr);
    EXPECT_EQ(UFLCountChildren(copy), 1);  // itemnext is the library's: it stays behind
    EXPECT_STREQ(FNGetValue(UFLGetChildren(copy), FN_ENCODING_PLAIN), "one");
    PWSObject *pasted = UFLPasteNode(copy, field, 2, "F9");
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(UFLGetNext(field), pasted);
    EXPECT_STREQ(FNGetName(pasted), "F9");
    // Depth counts from the form at 0, so an option of a pasted item is at 3. The pasted children
    // must have taken their place in the new tree.
    EXPECT_EQ(UFLGetDepth(UFLGetChildren(pasted)), 3);
    EXPECT_EQ(UFLPasteNode(copy, f, 3, nullptr), nullptr);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_CREATE_AT_FORM_LEVEL);
    FNDestroy(copy);

    // Merge: a new item is added, an existing one merged option by option, a
    // controlled option of the source is left out.
    PWSObject *other = form("3.0.0");
    PWSObject *otherPage = UFLGetNext(UFLGetChildren(other));
    PWSObject *otherField = make(otherPage, 1, "field", "F1");
    make(otherField, 1, nullptr, "value", "two");
    make(otherField, 1, nullptr, "itemprevious", "X");
    make(otherPage, 1, "field", "F5");
    // With no flags an option both forms have keeps the target's value, "one", and only missing
    // nodes are added.
    ASSERT_EQ(UFLMerge(f, other, 0), 0);
    EXPECT_STREQ(FNGetValue(UFLGetChildren(field), FN_ENCODING_PLAIN), "one");  // merged, not replaced
    // Bit 3 lets the source's options win, so the same merge now turns "one" into "two".
    ASSERT_EQ(UFLMerge(f, other, 1 << 3), 0);                                      // options replaced
    EXPECT_STREQ(FNGetValue(UFLGetChildren(field), FN_ENCODING_PLAIN), "two");
    // The two are the field's own value and itemnext. A third would mean that the source's
    // itemprevious had been taken over.
    EXPECT_EQ(UFLCountChildren(field), 2);
    EXPECT_STREQ(FNGetName(FNGetLast(UFLGetChildren(page))), "F5");
    FNDestroy(other);
    FNDestroy(f);
}

TEST_F(InterfaceTest, CheckRecordsChangeListsAndFormFlags) {
    PWSObject *f = form();
    PWSObject *page = UFLGetNext(UFLGetChildren(f));
    PWSObject *record = nullptr;
    // Check records exist for items and their options only. A page and a form are refused with
    // different messages.
    EXPECT_EQ(UFLGetCheckRec(page, &record), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_NEEDS_ITEM_NOT_PAGE);
    EXPECT_EQ(UFLGetFormatResult(f), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_NEEDS_ITEM_NOT_FORM);
    PWSObject *field = make(page, 1, "field", "F1");
    PWSObject *value = make(field, 1, nullptr, "value", "x");
    EXPECT_EQ(UFLGetCheckRec(value, &record), 0);
    // An option without a check record is no error: the call succeeds and the record is null.
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(UFLGetFormatResult(value), 0);
    // The state is set on the item but asked of its value option below, whose format result turns
    // from 0 to -1.
    ASSERT_EQ(UFLSetProperty(field, 0, FN_PROP_CHECKSTATE, 1), 0);
    EXPECT_EQ(UFLGetFormatResult(value), -1);
    uintptr_t held = 9;
    // A property that was never set gives TE_MSG_NO_ENTRY as the result, not -1, and the output is
    // cleared from 9 to 0.
    EXPECT_EQ(UFLGetProperty(field, 0, 77, &held), TE_MSG_NO_ENTRY);
    EXPECT_EQ(held, 0u);

    FormLibData *data = FNGetGlobal(f);
    ASSERT_NE(data, nullptr);
    data->changed->count = 0;  // forget the values set while building the form
    ASSERT_EQ(FNAppendNodeToList(data->changed, value), 0);
    int16_t count = -1;
    // The list comes back as an integer holding the address of an array. The caller frees the
    // array, while the nodes in it still belong to the form.
    auto *list = reinterpret_cast<PWSObject **>(UFLGetChangeList(f, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0], value);
    cp_free(list);
    // Reading the list also empties it, so a second call has nothing to report and gives 0 instead
    // of an array.
    EXPECT_EQ(UFLGetChangeList(f, &count), 0u);
    EXPECT_EQ(count, 0);

    uint32_t flags = 1;
    // The flags are set through an option and read through the form: they are kept once per form,
    // whichever node is used.
    ASSERT_EQ(UFLSetFormFlags(value, 0x10000u), 0);
    ASSERT_EQ(UFLGetFormFlags(f, &flags), 0);
    EXPECT_EQ(flags, 0x10000u);
    // The form's shared data follows the flags: computesOff is -1 with 0x10000 set and becomes 0
    // once the flags are set to 2.
    EXPECT_EQ(data->computesOff, -1);
    ASSERT_EQ(UFLSetFormFlags(f, 2), 0);
    EXPECT_EQ(data->computesOff, 0);
    int16_t active = 1;
    ASSERT_EQ(UFLGetActiveForComputationalSystem(f, &active), 0);
    EXPECT_EQ(active, 0);
    FNDestroy(f);
}

TEST_F(InterfaceTest, VocabularyAndConversions) {
    // These counts pin the size of the vocabulary, so adding or removing an item or option type
    // means changing them here.
    EXPECT_EQ(UFLGetItemTypeCount(), 21);
    EXPECT_EQ(UFLGetOptionTypeCount(), 99);
    // The second argument picks the vocabulary, 0x10000 for options and 0x20000 for items. An
    // unknown name in a valid vocabulary gives 0x7FFF, whereas an unknown vocabulary gives -1 and
    // an error record.
    EXPECT_EQ(UFLFindCodeByName("value", 0x10000), 0x4036);
    EXPECT_EQ(UFLFindCodeByName("nosuch", 0x10000), 0x7FFF);
    EXPECT_EQ(UFLFindCodeByName("value", 0x60000), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, TE_MSG_UNIMPLEMENTED);
    EXPECT_STREQ(UFLFindNameByCode(0x4036), "value");
    EXPECT_EQ(UFLFindNameByCode(0x1234), nullptr);
    // An unknown code in the item or option range is refused as once as any other.
    auto records_of = [](int16_t code) {
        const int32_t before = TEGetErrorSeed();
        EXPECT_EQ(UFLFindNameByCode(code), nullptr) << code;
        EXPECT_EQ(pwstest::last_record(TE_ERROR).message, TE_MSG_UNIMPLEMENTED) << code;
        return TEGetErrorSeed() - before;
    };
    EXPECT_EQ(records_of(0x2FFF), records_of(0x1234));
    EXPECT_EQ(records_of(0x4FFF), records_of(0x1234));
    // Without a version transmit is not valid on a button. The check by version accepts it for
    // 3.2.0.
    EXPECT_EQ(UFLValidOption("button", 0, "transmit", 0), -1);
    EXPECT_EQ(UFLValidOptionByVersion(0x03020000u, "button", 0, "transmit", 0), 0);
    double number = 0;
    int16_t converted = 1;
    ASSERT_EQ(UFLConvertToDouble("2.5", nullptr, &number, &converted), 0);
    // Whether the text was a number is told by converted, 0 for yes and -1 for no. The call itself
    // returns 0 in both cases, so its result alone is not enough.
    EXPECT_EQ(converted, 0);
    EXPECT_DOUBLE_EQ(number, 2.5);
    ASSERT_EQ(UFLConvertToDouble("abc", nullptr, &number, &converted), 0);
    EXPECT_EQ(converted, -1);
    char *text = nullptr;
    int32_t size = 0;
    ASSERT_EQ(UFLEncodeFromMemory("forms", 5, &text, &size), 0);
    void *bytes = nullptr;
    int32_t count = 0;
    ASSERT_EQ(UFLDecodeFromMemory(text, size, &bytes, &count), 0);
    // The string is built from the count, since decoded bytes need not end with a zero.
    EXPECT_EQ(std::string(static_cast<char *>(bytes), count), "forms");
    cp_free(text);
    cp_free(bytes);
}

// A signature engine that offers signing and verifying only.
int16_t engine_sign(PWSObject *, PWSObject *, const char *, int32_t, const char *, char **, int32_t, char **, int32_t,
                    void **signature, int32_t *length) {
    *signature = cp_strdup("sig");
    *length = 3;
    return 0;
}
// Only the top bit of the mask is set, so a caller that cut it to 16 bits would see 0.
int16_t engine_verify(PWSObject *, PWSObject *, const char *, int32_t, const char *, const void *, int32_t, char **,
                      int32_t, char **, int32_t, char **, uint32_t *mask) {
    *mask = 0x80000000u;
    return 0;
}

TEST_F(InterfaceTest, AnEngineKeepsTheDefaultBodiesItDoesNotReplace) {
    // Both structures end in arrays of varying length, so they are laid over byte buffers of
    // computed size. The zero fill leaves unset slots null, and a null slot is what keeps the
    // default body.
    std::vector<unsigned char> setBytes(PWS_VEPV_SIZE(4), 0), tableBytes(PWS_EPV_SIZE(11), 0);
    auto *set = reinterpret_cast<VEPV *>(setBytes.data());
    auto *table = reinterpret_cast<EPV *>(tableBytes.data());
    // Three levels are declared but only level 2, the signature class's own, gets a table. Of its
    // 11 slots only 0 and 2 are filled.
    set->levelCount = 3;
    set->tables[2] = table;
    table->slotCount = 11;
    table->version = 0x01000300u;
    table->procs[0] = reinterpret_cast<PWSProc>(&engine_sign);
    table->procs[2] = reinterpret_cast<PWSProc>(&engine_verify);
    uint32_t known = 0;
    // Classes outlive a single test, so a repeated run in the same process must not register the
    // name again.
    if (PWSObject_LookupHighestClassVersion("test.SignOnly", &known) != 0) {
        ASSERT_EQ(PWSObject_RegisterClass("test.SignOnly", 0x01000300u, 0x01000300u,
                                          "com.zyr.security.DigitalSignature", 0x01000300u, 0, set),
                  0);
    }
    PWSObject *engine = PWSObject_AllocateObject("test.SignOnly", 0x01000300u, PWS_VEPV_SHARED, 0);
    ASSERT_NE(engine, nullptr);

    void *signature = nullptr;
    int32_t length = 0;
    ASSERT_EQ(DSSignMessage(engine, nullptr, "text", -1, "me", nullptr, 0, nullptr, 0, &signature, &length), 0);
    EXPECT_EQ(length, 3);
    // engine_sign made the signature with cp_strdup, so the caller releases it with cp_free.
    cp_free(signature);
    uint32_t mask = 0;
    ASSERT_EQ(DSVerifySignature(engine, nullptr, "text", -1, "me", "sig", 3, nullptr, 0, nullptr, 0, nullptr, &mask),
              0);
    EXPECT_EQ(mask, 0x80000000u);  // the whole 32-bit mask comes back

    TEClearError(theGlobalSystem);
    int16_t status = 0;
    char *replacement = cp_strdup("stale");
    // The default body sets the output to null without freeing what it pointed to. The second
    // pointer keeps the old text reachable so it can be released.
    char *stale = replacement;
    EXPECT_EQ(DSUpdateSigner(engine, nullptr, "me", nullptr, 0, nullptr, 0, &status, &replacement), -1);
    EXPECT_EQ(replacement, nullptr);
    EXPECT_EQ(status, -1);
    cp_free(stale);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, TE_MSG_UNIMPLEMENTED);
    // The error names the method that was called, which tells the unimplemented slots apart.
    EXPECT_EQ(pwstest::last_record(TE_ERROR).location, PWS_FN_DSUpdateSigner);
    int16_t answer = 0;
    EXPECT_EQ(DSSignerExists(engine, nullptr, "me", nullptr, 0, nullptr, 0, &answer), -1);
    EXPECT_EQ(answer, -1);
    char *name = cp_strdup("x");
    char *old = name;
    EXPECT_EQ(DSGetInfo(engine, &name, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(name, nullptr);
    cp_free(old);
    PWSObject_DeleteObject(engine);

    // Registering the abstract class again changes nothing.
    EXPECT_EQ(PWS_DigitalSignature_RegisterClass(), 0);
    EXPECT_EQ(PWS_DigitalSignature_RegisterClass(), 0);
}

}  // namespace

namespace {

TEST_F(InterfaceTest, CoordinatesEnclosuresAndBytesByReference) {
    PWSObject *f = form();
    PWSObject *page = UFLGetNext(UFLGetChildren(f));
    PWSObject *button = make(page, 1, "button", "B1");
    // The arguments are a point, then the item's left, top, width and height, and the result is in
    // thousandths of the item's size. For y that is (80 - 20) * 1000 / 200 = 300. For x, 5 - 10 is
    // negative and is held at 0.
    ASSERT_EQ(UFLSetCoordinates(button, 5, 80, 10, 20, 100, 200), 0);
    PWSObject *coordinates = FNGetLast(UFLGetChildren(button));
    ASSERT_NE(coordinates, nullptr);
    EXPECT_STREQ(FNGetName(coordinates), "coordinates");
    ASSERT_EQ(UFLCountChildren(coordinates), 2);
    EXPECT_STREQ(FNGetValue(UFLGetChildren(coordinates), FN_ENCODING_PLAIN), "0");  // x left of the item
    EXPECT_STREQ(FNGetValue(FNGetLast(UFLGetChildren(coordinates)), FN_ENCODING_PLAIN), "300");
    // The height is valid here and would give 5 * 1000 / 10 = 500 for y, so finding 300 shows that
    // neither coordinate was written.
    EXPECT_EQ(UFLSetCoordinates(button, 5, 5, 0, 0, 0, 10), 0);  // no width: nothing changes
    EXPECT_STREQ(FNGetValue(FNGetLast(UFLGetChildren(coordinates)), FN_ENCODING_PLAIN), "300");

    void *bytes = nullptr;
    int32_t size = -1;
    // A reference to something that does not exist is no failure: the call returns 0 with null
    // bytes and a size of 0.
    ASSERT_EQ(UFLGetBinMemLiteralByRef(page, "B1.nosuch", 0, &bytes, &size), 0);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0);
    // References are resolved from the node given, so from the button the item name is left out.
    ASSERT_EQ(UFLGetBinMemLiteralByRef(button, "coordinates[1]", 0, &bytes, &size), 0);
    EXPECT_EQ(std::string(static_cast<char *>(bytes), size), "300");

    for (const char *name : {"D1", "D2"}) {
        PWSObject *data = make(page, 1, "data", name);
        PWSObject *groups = make(data, 1, nullptr, "datagroup");
        make(groups, 1, nullptr, nullptr, "files");
        // The second letter of the name picks the file: D1 holds a.txt and D2 holds b.txt, both in
        // the group files.
        make(data, 1, nullptr, "filename", name[1] == '1' ? "a.txt" : "b.txt");
    }
    // A full path is passed although D2 stores only b.txt, so just the last part of the path is
    // matched. D1 comes first and is in the same group, but its file name differs.
    PWSObject *found = UFLFindByEnclosure(page, "files", "C:\\\\forms\\\\b.txt");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(FNGetName(found), "D2");
    EXPECT_EQ(UFLFindByEnclosure(found, "files", "a.txt"), nullptr);  // only items after the start
    EXPECT_EQ(UFLFindByEnclosure(page, "files", "c.txt"), nullptr);
    FNDestroy(f);
}

}  // namespace
