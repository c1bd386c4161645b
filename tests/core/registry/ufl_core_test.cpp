// The core's form functions over a small node class of the test's own that offers
// the node interface's children, siblings, values, properties and top node: index
// paths, user data, form data shared by a form's nodes, global values, literals in
// lists, and a function package registered at once.
#include <map>
#include <memory>

#include "registry_fixture.h"
#include "tess_glbl.h"
#include "ufl_core.h"

using namespace regtest;

namespace {

// This sizes both the procs vector and the table the class is registered with, so it must stay
// above the highest slot SetUp fills, which is 59.
constexpr int kNodeSlots = 78;

// The state behind one t.Node object. The pointers in children, next and self are borrowed from
// the fixture's list of objects, while the property values are owned here and deleted with the
// node. For a root, top points to the node itself.
struct Node {
    std::string literal;
    Node *top = nullptr;
    std::vector<PWSObject *> children;
    PWSObject *next = nullptr;
    PWSObject *self = nullptr;
    std::map<std::pair<uintptr_t, uintptr_t>, PWSObject *> properties;
    ~Node() {
        for (auto &p : properties) PWSObject_DeleteObject(p.second);
    }
};

// Works only on objects built by make, which stores the Node's address in instance[3].
Node *node_of(PWSObject *o) { return reinterpret_cast<Node *>(o->instance[3]); }

// Hands out a pointer into the node's own string, so the caller must not free it; read_mime below
// does the opposite and gives a fresh copy on each call.
PWSStatus get_literal(PWSObject *o, uintptr_t *out) {
    *out = reinterpret_cast<uintptr_t>(node_of(o)->literal.c_str());
    return 0;
}
// Takes ownership of value. The pair of owner and key names the property, and an object already
// stored under that pair is deleted before the new one takes its place.
PWSStatus set_property(PWSObject *o, uintptr_t owner, uintptr_t key, uintptr_t value) {
    auto &slot = node_of(o)->properties[{owner, key}];
    if (slot) PWSObject_DeleteObject(slot);
    slot = reinterpret_cast<PWSObject *>(value);
    return 0;
}
// A pair that was never set gives 150 and leaves *out alone. The user data and form data test
// expects the same 150 from UFLGetFormData.
int16_t get_property(PWSObject *o, uintptr_t owner, uintptr_t key, uintptr_t *out) {
    auto &props = node_of(o)->properties;
    auto it = props.find({owner, key});
    if (it == props.end()) return 150;
    *out = reinterpret_cast<uintptr_t>(it->second);
    return 0;
}
// Gives the first child only, or 0 for a leaf; the others are reached from it through next.
uintptr_t children(PWSObject *o) {
    Node *n = node_of(o);
    return n->children.empty() ? 0 : reinterpret_cast<uintptr_t>(n->children[0]);
}
uintptr_t next(PWSObject *o) { return reinterpret_cast<uintptr_t>(node_of(o)->next); }
PWSStatus read_mime(PWSObject *, uintptr_t *out) {
    *out = reinterpret_cast<uintptr_t>(cp_strdup("application/x-unknown"));
    return 0;
}
uintptr_t top(PWSObject *o) { return reinterpret_cast<uintptr_t>(node_of(o)->top->self); }

class FormFunctions : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        // Slots not assigned below stay null, so a core function tested here can use only the
        // seven procedures bound in this list.
        std::vector<PWSProc> procs(kNodeSlots, nullptr);
        procs[7] = PWSSlot(get_literal);
        procs[15] = PWSSlot(set_property);
        procs[16] = PWSSlot(get_property);
        procs[29] = PWSSlot(children);
        procs[31] = PWSSlot(next);
        procs[57] = PWSSlot(read_mime);
        procs[59] = PWSSlot(top);
        PWSTableSet set(3);
        ASSERT_TRUE(set.table(2, PWS_VERSION_1_0, {}));
        // The table made from the empty list only holds the place at level 2. A full-width one is
        // built by hand, copied slot by slot and swapped in, with cp_malloc matching the cp_free
        // of the table it replaces.
        EPV *t = static_cast<EPV *>(cp_malloc(PWS_EPV_SIZE(kNodeSlots)));
        t->staticProperties = nullptr;
        t->slotCount = kNodeSlots;
        t->version = PWS_VERSION_1_0;
        for (int i = 0; i < kNodeSlots; ++i) t->procs[i] = procs[i];
        cp_free(set.get()->tables[2]);
        const_cast<VEPV *>(set.get())->tables[2] = t;
        PWSStatus s = PWSObject_RegisterClass("t.Node", PWS_VERSION_1_0, PWS_VERSION_1_0, "com.zyr.GenericInterface",
                                              PWS_VERSION_1_0, 0, set.get());
        // SetUp runs for each test, so the class may still be registered from an earlier test in
        // the same process; that answer is as good as 0.
        ASSERT_TRUE(s == 0 || s == PWS_MSG_CLASS_REGISTERED);
        TEClearError(theGlobalSystem);
        form = make(nullptr, "form");
    }
    // The objects go first, while the Node that each one's instance[3] points to still exists.
    // Clearing nodes then deletes the property values, and both happen before the registry fixture
    // is torn down.
    void TearDown() override {
        for (PWSObject *o : all) PWSObject_DeleteObject(o);
        nodes.clear();
        RegistryTest::TearDown();
    }

    // A node under parent (NULL: the form itself) with a value.
    PWSObject *make(PWSObject *parent, const std::string &literal) {
        PWSObject *o = PWSObject_AllocateObject("t.Node", PWS_VERSION_1_0, PWS_VEPV_SHARED, sizeof(void *));
        nodes.push_back(std::make_unique<Node>());
        Node *n = nodes.back().get();
        n->literal = literal;
        n->self = o;
        o->instance[3] = reinterpret_cast<uintptr_t>(n);
        // The root is copied down from the parent, so a node at any depth reaches it in one step:
        // form, page and item all share the form's Node as top.
        n->top = parent ? node_of(parent)->top : n;
        if (parent) {
            auto &siblings = node_of(parent)->children;
            // The sibling chain is linked before the new child is appended, while back() is still
            // the previous last child: adding item1 sets item0's next to it.
            if (!siblings.empty()) node_of(siblings.back())->next = o;
            siblings.push_back(o);
        }
        all.push_back(o);
        return o;
    }

    PWSObject *form = nullptr;
    // Held by unique_ptr so that a Node keeps its address when the vector grows; instance[3] and
    // top both rely on that address.
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<PWSObject *> all;
};

TEST_F(FormFunctions, IndexPathsWalkChildrenAndSiblings) {
    PWSObject *page = make(form, "page");
    PWSObject *items[3];
    for (int i = 0; i < 3; ++i) items[i] = make(page, "item" + std::to_string(i));
    PWSObject *option = make(items[2], "value");
    // Each index picks a child, counted from 0, and -1 ends the path: 2 leads to item2, then 0 to
    // its only child. A path of just -1 stays at the start node, and an index past the last
    // sibling gives null.
    EXPECT_EQ(UFLGetByNumber(page, 2, 0, -1), option);
    EXPECT_EQ(UFLGetByNumber(page, 1, -1), items[1]);
    EXPECT_EQ(UFLGetByNumber(page, -1), page);
    EXPECT_EQ(UFLGetByNumber(page, 5, -1), nullptr);
    EXPECT_EQ(UFLGetByNumber(page, 0, 0, -1), nullptr);  // the first item has no children
    // 0x10002 keeps 2 in its low 16 bits, so the path is 0 to page, 2 to item2 and 0 to option.
    EXPECT_EQ(UFLGetByNumber(form, 0, 0x10002, 0, -1), option);  // only the low 16 bits count
    EXPECT_EQ(UFLGetByNumber(nullptr, -1), nullptr);
    EXPECT_EQ(last_record().message, 107u);
}

TEST_F(FormFunctions, UserDataFormDataAndGlobalValues) {
    PWSObject *page = make(form, "page");
    PWSObject *item = make(page, "item");
    // The error seed is compared around the call to show that asking for user data never set
    // returns null without registering an error.
    int32_t seed = TEGetErrorSeed();
    EXPECT_EQ(UFLGetUserData(item), nullptr);
    EXPECT_EQ(TEGetErrorSeed(), seed);
    int mark = 0;
    UFLSetUserData(item, &mark);
    EXPECT_EQ(UFLGetUserData(item), &mark);
    EXPECT_EQ(UFLGetUserData(page), nullptr);

    // Starts out non-null, at its own address, so the null seen after the failed call proves that
    // UFLGetFormData cleared it; get_property itself does not touch it.
    void *out = &out;
    EXPECT_EQ(UFLGetFormData(item, 5, &out), 150);
    EXPECT_EQ(out, nullptr);
    // Set through page and read through item: both have the form as top node, which is where the
    // shared data is kept. Key 0 is refused.
    ASSERT_EQ(UFLSetFormData(page, 5, &mark), 0);
    ASSERT_EQ(UFLGetFormData(item, 5, &out), 0);  // any node of the form
    EXPECT_EQ(out, &mark);
    EXPECT_EQ(UFLSetFormData(page, 0, &mark), -1);

    char *text = cp_strdup("4.1.0");
    ASSERT_EQ(UFLSetGlobalData(UFL_GLOBAL_APP_VERSION, reinterpret_cast<uintptr_t>(text)), 0);
    // The caller's text is freed before the value is read back, so the comparison holds only if
    // UFLSetGlobalData made a copy.
    cp_free(text);
    uintptr_t value = 0;
    ASSERT_EQ(UFLGetGlobalData(UFL_GLOBAL_APP_VERSION, &value), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(value), "4.1.0");
    cp_free(reinterpret_cast<void *>(value));
    TGDeRegisterGlobal(theGlobalSystem, UFL_GLOBAL_APP_VERSION);
    // A key other than the version one stores the number as it is, so the same address comes back;
    // a key never registered gives 111.
    ASSERT_EQ(UFLSetGlobalData(77001, reinterpret_cast<uintptr_t>(&mark)), 0);
    ASSERT_EQ(UFLGetGlobalData(77001, &value), 0);
    EXPECT_EQ(value, reinterpret_cast<uintptr_t>(&mark));
    TGDeRegisterGlobal(theGlobalSystem, 77001);
    EXPECT_EQ(UFLGetGlobalData(77002, &value), 111);
}

TEST_F(FormFunctions, LiteralsInListsSkipLeadingChildrenAndLookBelow) {
    PWSObject *list = make(form, "list");
    make(list, "apple");
    PWSObject *group = make(list, "group");
    make(group, "pear");
    make(list, "plum");
    EXPECT_EQ(UFLLiteralInList(list, "apple", 0), 0);
    // The last argument is the number of leading children to skip. Skipping one passes over apple
    // and starts at group, below which pear is still found. Matching is case-sensitive, and
    // skipping 5 of the 3 children leaves nothing to search.
    EXPECT_EQ(UFLLiteralInList(list, "apple", 1), -1);
    EXPECT_EQ(UFLLiteralInList(list, "pear", 1), 0);
    EXPECT_EQ(UFLLiteralInList(list, "Plum", 0), -1);
    EXPECT_EQ(UFLLiteralInList(list, "group", 0), -1);  // a node with children is looked into
    EXPECT_EQ(UFLLiteralInList(list, "plum", 5), -1);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(UFLLiteralInList(nullptr, "plum", 0), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, TE_MSG_INVALID_PARAMETERS);
}

// The version text is the globals' own copy: replacing it frees the copy it replaces
// (AddressSanitizer reports the copy otherwise), and a value stored under the key by
// somebody else is never freed.
TEST_F(FormFunctions, AppVersionCopiesAreReplacedWithoutLeaking) {
    for (const char *text : {"4.1.0", "4.1.1", "4.2.0"})
        ASSERT_EQ(UFLSetGlobalData(UFL_GLOBAL_APP_VERSION, reinterpret_cast<uintptr_t>(text)), 0);
    uintptr_t value = 0;
    ASSERT_EQ(UFLGetGlobalData(UFL_GLOBAL_APP_VERSION, &value), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(value), "4.2.0");

    // Whoever takes the value out of the globals frees it, as the module does here.
    static const char theirs[] = "set by a module";
    // Registers a static array under the key directly, past UFLSetGlobalData. The 4.2.0 copy is
    // now reachable only through value, so it is freed here.
    ASSERT_EQ(TGRegisterGlobal(theGlobalSystem, UFL_GLOBAL_APP_VERSION, reinterpret_cast<uintptr_t>(theirs)), 0);
    cp_free(reinterpret_cast<void *>(value));
    // Replaces the static array, which must not be passed to cp_free. Setting 0 afterwards drops
    // the 4.3.0 copy, and the key then reads back as 0 with success.
    ASSERT_EQ(UFLSetGlobalData(UFL_GLOBAL_APP_VERSION, reinterpret_cast<uintptr_t>("4.3.0")), 0);
    ASSERT_EQ(UFLSetGlobalData(UFL_GLOBAL_APP_VERSION, 0), 0);
    ASSERT_EQ(UFLGetGlobalData(UFL_GLOBAL_APP_VERSION, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_STREQ(theirs, "set by a module");
    TGDeRegisterGlobal(theGlobalSystem, UFL_GLOBAL_APP_VERSION);
}

TEST_F(FormFunctions, BulkRegistrationRefusesAnEmptyPackage) {
    FCIFunctionDescriptor row{};
    EXPECT_EQ(FCMBulkRegisterFunctionCalls(form, form, "pkg", &row, 0), -1);
    EXPECT_EQ(last_record().message, 107u);
    // Without a function-call manager registered there is no listener to hand over.
    EXPECT_EQ(FCMBulkRegisterFunctionCalls(form, form, "pkg", &row, 1), -1);
    EXPECT_EQ(last_record(TE_ERRORINFO).location, 12580u);
}

TEST_F(FormFunctions, WritingAStatementNeedsAParserForTheFormsType) {
    PWSObject *item = make(form, "item");
    // Both start at 1 so that the zeros checked after the failed call show that it reset them.
    uintptr_t start = 1, end = 1;
    EXPECT_EQ(UFLWriteStatement(item, form, 0, 0, 0, 0, 0, nullptr, &start, &end, 0, 0), -1);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    Record r = last_record();
    EXPECT_EQ(r.message, 12502u);
    EXPECT_EQ(r.location, 12159u);
    // The record carries the text read_mime returns for the form, naming the type that no parser
    // was found for.
    EXPECT_EQ(r.text, "application/x-unknown");
    EXPECT_EQ(UFLWriteStatement(item, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(last_record().message, 107u);
}

}  // namespace
