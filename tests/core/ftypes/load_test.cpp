// Loading check records from the keyword text and from a format option node:
// type words, flags that clear each other, arguments, quoting and escapes, the
// field template, user preferences, and the refusals.
#include <map>
#include <memory>

#include "ft_fixture.h"

using namespace fttest;

namespace {

// Goes straight through the record's format pointer without a null test, as format_flags does, so
// r should be a record that has loaded.
uint32_t check_flags(PWSObject *r) { return ft_rec(r)->format->checkFlags; }
uint32_t format_flags(PWSObject *r) { return ft_rec(r)->format->formatFlags; }

TEST_F(FieldTest, TypeWordsAndFlagsLoad) {
    PWSObject *r = load("date\tnumeric");
    EXPECT_EQ(FTGetCheckType(r), FT_TYPE_DATE);
    EXPECT_EQ(format_flags(r), FT_FORMAT_NUMERIC);
    EXPECT_EQ(format_flags(load("date")), 0u);
    // The order is the rule under test: each word's index is the type number expected back, so
    // "integer" at 1 must load as type 1 and "date" at 10 as type 10. A word inserted in the
    // middle shifts all those after it, and the loop's bound is written out as 11.
    const char *words[] = {"void", "integer", "string", "dollar", "float", "month",
                           "day_of_week", "year", "time", "day_of_month", "date"};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(FTGetCheckType(load(words[i])), i) << words[i];
    // An escaped type word reads without its backslashes.
    EXPECT_EQ(FTGetCheckType(load("inte\\ger")), FT_TYPE_INTEGER);
}

// Two kinds of failure are told apart: a refused keyword gives -100, while a type word that is not
// recognised, or a length bound that is not a number, gives -1000. Type words are case-sensitive,
// so "String" fails where "string" loads.
TEST_F(FieldTest, KeywordResults) {
    struct Case {
        const char *format;
        int16_t result;
    } cases[] = {
        {"integer\tlength=1,5", 0},
        {"integer\tlength=5,1", -100},
        {"integer\tlength=a,5", -1000},
        {"integer\tlength=5", -100},
        {"integer\t\"range=a,b\"", -100},  // wholly quoted: the keyword is range=a,b
        {"string\tcomma_delimit=1", -100},
        {"string\tvoid=1", 0},
        {"string\ttemplate", -100},
        {"string\tmessage", -100},
        {"string\tpresentation", -100},
        {"string\tno_such_word", -100},
        {"String", -1000},
        {"", -1000},
        {"integer\trange=1,10\tlength=1,3\ttemplate=##,###", 0},
        {"integer\trange=1", -100},
    };
    for (const Case &c : cases) {
        TEClearError(theGlobalSystem);
        int16_t r = 0;
        // Handing over a result pointer keeps load from expecting 0 itself, so the rows that must
        // fail reach the comparison below.
        load(c.format, &r);
        EXPECT_EQ(r, c.result) << c.format;
    }
    // An unknown type word fails without an error record.
    TEClearError(theGlobalSystem);
    int16_t r = 0;
    load("calendar", &r);
    EXPECT_EQ(r, -1000);
    // Message 0 shows that nothing was recorded, which only means something because the error was
    // cleared just before this load.
    EXPECT_EQ(last_record().message, 0u);
}

TEST_F(FieldTest, ArgumentsAreStoredAndLaterFlagsWin) {
    PWSObject *r = load("integer\tlength=1,5");
    EXPECT_EQ(check_flags(r), FT_CHECK_LENGTH);
    EXPECT_EQ(ft_rec(r)->format->minLength, 1);
    EXPECT_EQ(ft_rec(r)->format->maxLength, 5);
    // The whole flag word is compared, not one bit, so this also proves that the later optional
    // took the mandatory bit away again.
    EXPECT_EQ(check_flags(load("string\tmandatory\toptional")), FT_CHECK_OPTIONAL);
    EXPECT_EQ(check_flags(load("string\tignore_checks\tfail_checks")), FT_CHECK_FAIL_CHECKS);
    EXPECT_EQ(format_flags(load("integer\tnumeric\tcomma_delimit")), FT_FORMAT_COMMA_DELIMIT);
    EXPECT_EQ(format_flags(load("integer\tcomma_delimit\tnumeric")), FT_FORMAT_NUMERIC);
    EXPECT_EQ(format_flags(load("string\tupper_case\ttitle_case")), FT_FORMAT_TITLE_CASE);
    // long replaces short because the two exclude each other, while strip_meridiem belongs to no
    // such pair here and is added, leaving two bits set.
    EXPECT_EQ(format_flags(load("time\tshort\tlong\tstrip_meridiem")), FT_FORMAT_LONG | FT_FORMAT_STRIP_MERIDIEM);

    // One load covers several argument rules: commas inside quotes do not split the message,
    // presentation keeps the first of its two arguments, and the blanks around the keyword range,
    // its equals sign and its arguments are dropped.
    r = load("string\tmessage=\"Type a name, then press Tab\"\tpresentation=first,second\t range = bb , dd ");
    EXPECT_STREQ(FTGetMessage(r), "Type a name, then press Tab");
    EXPECT_STREQ(ft_rec(r)->format->presentation, "first");
    EXPECT_STREQ(ft_rec(r)->format->rangeLowText, "bb");
    EXPECT_STREQ(ft_rec(r)->format->rangeHighText, "dd");
    // Escaped separators stay in the argument; a later template list replaces the first.
    r = load("string\ttemplate=a\\,b,c\\=d\ttemplate=x,y");
    ASSERT_NE(ft_rec(r)->format->templates, nullptr);
    EXPECT_STREQ(ft_rec(r)->format->templates[0], "x");
    EXPECT_STREQ(ft_rec(r)->format->templates[1], "y");
    // A null entry ends the list. Finding it at index 2 shows that the two entries of the earlier
    // template are gone and were not appended to.
    EXPECT_EQ(ft_rec(r)->format->templates[2], nullptr);
    // After C++ unescaping the loader sees a\,b,c\=d. Only the bare comma splits, giving the two
    // entries "a,b" and "c=d" with their backslashes removed.
    r = load("string\ttemplate=a\\,b,c\\=d");
    EXPECT_STREQ(ft_rec(r)->format->templates[0], "a,b");
    EXPECT_STREQ(ft_rec(r)->format->templates[1], "c=d");
    // A tab inside quotes does not end the field.
    r = load("string\tmessage=\"one\ttwo\"");
    EXPECT_STREQ(FTGetMessage(r), "one\ttwo");
}

// A field template exists only for a single template made of fixed positions: each # or @ becomes
// a question mark and the separators stay, so @@-### has two marks, a dash and three marks. The
// backslashes between question marks in the expected texts keep the compiler from reading
// trigraphs, such as two question marks and a slash.
TEST_F(FieldTest, FieldTemplates) {
    struct Case {
        const char *format;
        const char *field;  // nullptr: none
    } cases[] = {
        {"string\ttemplate=##/##/####", "?\?/?\?/?\?\?\?"},
        {"string\ttemplate=@@-###", "?\?-?\?\?"},
        {"string\ttemplate=##,###", nullptr},  // two templates
        {"string\ttemplate=#*", nullptr},
        {"string\ttemplate=%", nullptr},
        {"string\ttemplate=\\\\#?", "\\#?"},  // an escaped # stays as it is
        {"string", nullptr},
        {"void\ttemplate=##", nullptr},
    };
    for (const Case &c : cases) {
        // No result pointer is passed, so each row must also load cleanly; a null answer therefore
        // means that there is no field template, not that the load failed.
        const char *t = FTGetFieldTemplate(load(c.format));
        if (c.field)
            EXPECT_STREQ(t, c.field) << c.format;
        else
            EXPECT_EQ(t, nullptr) << c.format;
    }
}

TEST_F(FieldTest, RefusalsAndUserPrefs) {
    PWSObject *r = load("integer");
    int16_t s = ft_load_text(r, "integer");
    EXPECT_EQ(s, -1000);  // loaded once only
    EXPECT_EQ(last_record().message, 107u);
    // The exported stub answers a status: any failure becomes -1 with a record of its own.
    EXPECT_EQ(FTLoad(r, "integer"), -1);
    EXPECT_EQ(last_record(TE_ERRORINFO).location, 2325u);

    EXPECT_EQ(FTSetUserPrefs(r, 4), 0);
    EXPECT_EQ(ft_rec(r)->userPrefs, 4);
    TEClearError(theGlobalSystem);
    // 3 is 1 and 2 together, so it names two orders at once. The refusal must leave the earlier 4
    // in place, which the next line checks.
    EXPECT_EQ(FTSetUserPrefs(r, 3), -1);  // two order bits: -100 from the record, -1 from the stub
    EXPECT_EQ(ft_rec(r)->userPrefs, 4);

    // An unloaded record refuses everything but loading, preferences and the field template.
    PWSObject *unloaded = FTNewRec();
    // Handed to the fixture's list so that TearDown destroys it, as load does for the records it
    // makes.
    records.push_back(unloaded);
    EXPECT_EQ(ft_rec(unloaded)->state, -100);
    EXPECT_EQ(ft_rec(unloaded)->userPrefs, 1);
    char *text = cp_strdup("5");
    EXPECT_EQ(FTSetInputString(unloaded, text), -1);
    // A refused FTSetInputString does not take the text over, so the caller still has to free it.
    // After a success the record owns it, which is why the fixture's check never frees its copy.
    cp_free(text);
    EXPECT_EQ(ft_check_value(unloaded, 0), -1000);
    EXPECT_EQ(FTGetOutputString(unloaded), nullptr);
    EXPECT_EQ(FTSetUserPrefs(unloaded, 2), 0);
    // A record loaded but never given a text refuses a check.
    EXPECT_EQ(ft_check_value(r, 0), -1000);
    // A failing set-up leaves the record unloaded.
    int16_t result = 0;
    // The range is well formed but its low end, 10, lies above its high end, 1, so the failure
    // comes after both arguments were read. The state must then be back at -100, the value a new
    // record starts with.
    PWSObject *bad = load("integer\trange=10,1", &result);
    EXPECT_EQ(result, -1000);
    EXPECT_EQ(ft_rec(bad)->state, -100);
}

TEST_F(FieldTest, DestroyClearsTheCallersVariable) {
    // Deliberately kept out of the fixture's records list: FTDestroy frees it here, and TearDown
    // would otherwise destroy it a second time.
    PWSObject *r = FTNewRec();
    // The message, template list and range, followed by an input and a finished check, give the
    // record something of each kind to release.
    ASSERT_EQ(ft_load_text(r, "string\tmessage=m\ttemplate=a,b\trange=a,b"), 0);
    ASSERT_EQ(FTSetInputString(r, cp_strdup("a")), 0);
    ASSERT_EQ(FTCheckFinalValue(r), 0);
    EXPECT_EQ(FTDestroy(&r), 0);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(FTDestroy(&r), 0);  // nothing to do
}

// ---- loading from a format option node ----

constexpr int kNodeSlots = 78;

// The data behind one test node. hasLiteral separates a node without a literal from one whose
// literal is empty, a difference the loader acts on. The object pointers are borrowed: NodeTest
// deletes the nodes, and the fixture's list destroys the record.
struct Node {
    std::string literal;
    bool hasLiteral = true;
    std::string name;
    std::vector<PWSObject *> children;
    PWSObject *next = nullptr;
    PWSObject *record = nullptr;
};

// Index 3 is where make stores the Node pointer, so both places must change together.
Node *node_of(PWSObject *o) { return reinterpret_cast<Node *>(o->instance[3]); }

// A missing literal is reported as a null pointer with status 0, not as a failure. The text handed
// out still belongs to the Node, so it is good only while that string lives unchanged.
PWSStatus get_literal(PWSObject *o, uintptr_t *out) {
    *out = node_of(o)->hasLiteral ? reinterpret_cast<uintptr_t>(node_of(o)->literal.c_str()) : 0;
    return 0;
}
// Answers the identifier alone and leaves the other three outputs untouched. An empty name is
// given as null, which marks a plain element as opposed to a named keyword such as range.
PWSStatus get_info(PWSObject *o, uintptr_t *type, uintptr_t *value, uintptr_t *compute, uintptr_t *id) {
    (void)type, (void)value, (void)compute;
    if (id) *id = node_of(o)->name.empty() ? 0 : reinterpret_cast<uintptr_t>(node_of(o)->name.c_str());
    return 0;
}
// Gives the first child only; the rest are reached one by one through next, so both must describe
// the same order.
uintptr_t children(PWSObject *o) {
    Node *n = node_of(o);
    return n->children.empty() ? 0 : reinterpret_cast<uintptr_t>(n->children[0]);
}
uintptr_t next(PWSObject *o) { return reinterpret_cast<uintptr_t>(node_of(o)->next); }
// Fails without writing to out when the item has no record, which is what drives the bare item
// case further down.
PWSStatus get_check_rec(PWSObject *o, uintptr_t *out) {
    if (!node_of(o)->record) return -1;
    *out = reinterpret_cast<uintptr_t>(node_of(o)->record);
    return 0;
}

class NodeTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        // Slots not set below stay null. The indexes are the node class's slot numbers that the
        // field code calls through, so each procedure must sit at exactly its own place.
        std::vector<PWSProc> procs(kNodeSlots, nullptr);
        procs[5] = reinterpret_cast<PWSProc>(get_info);
        procs[7] = reinterpret_cast<PWSProc>(get_literal);
        procs[29] = reinterpret_cast<PWSProc>(children);
        procs[31] = reinterpret_cast<PWSProc>(next);
        procs[54] = reinterpret_cast<PWSProc>(get_check_rec);
        ASSERT_EQ(ft_register_class("t.FormatNode", PWS_VERSION_1_0, procs.data(), kNodeSlots, nullptr, 1), 0);
        TEClearError(theGlobalSystem);
    }
    void TearDown() override {
        // The node objects go first, while the registry that holds their class is still running;
        // the base TearDown then destroys the records and shuts it down.
        for (PWSObject *o : all) PWSObject_DeleteObject(o);
        FieldTest::TearDown();
    }
    // Makes a node and, given a parent, appends it as the last child. Adding "integer" and then
    // "comma_delimit" to format leaves children [integer, comma_delimit], with the first one's
    // next pointing at the second. Without a parent the node stands alone.
    PWSObject *make(PWSObject *parent, const std::string &literal, const std::string &name = "") {
        PWSObject *o = PWSObject_AllocateObject("t.FormatNode", PWS_VERSION_1_0, PWS_VEPV_SHARED, sizeof(void *));
        nodes.push_back(std::make_unique<Node>());
        Node *n = nodes.back().get();
        n->literal = literal;
        n->name = name;
        o->instance[3] = reinterpret_cast<uintptr_t>(n);
        if (parent) {
            auto &siblings = node_of(parent)->children;
            if (!siblings.empty()) node_of(siblings.back())->next = o;
            siblings.push_back(o);
        }
        all.push_back(o);
        return o;
    }
    // Held through unique_ptr so that each Node keeps its address when the vector grows; the
    // objects store raw pointers to them.
    std::vector<std::unique_ptr<Node>> nodes;
    std::vector<PWSObject *> all;
};

TEST_F(NodeTest, FormatNodesLoadLikeTheirText) {
    // format = ["integer", "comma_delimit", range = ["1", "5000"], message = "Enter a count"]
    PWSObject *format = make(nullptr, "");
    make(format, "integer");
    make(format, "comma_delimit");
    PWSObject *range = make(format, "", "range");
    // Without a literal of its own, range takes its arguments from its two children.
    node_of(range)->hasLiteral = false;
    make(range, "1");
    make(range, "5000");
    make(format, "Enter a count", "message");
    PWSObject *r = FTNewRec();
    records.push_back(r);
    ASSERT_EQ(FTLoadNode(r, format), 0);
    EXPECT_EQ(FTGetCheckType(r), FT_TYPE_INTEGER);
    EXPECT_EQ(format_flags(r), FT_FORMAT_COMMA_DELIMIT);
    EXPECT_EQ(ft_rec(r)->format->rangeHighLong, 5000);
    EXPECT_STREQ(FTGetMessage(r), "Enter a count");
    // 1234 lies within 1 to 5000 and gains its comma; 12345 on the next line is above 5000 and is
    // refused.
    EXPECT_EQ(check(r, "1234").output, "1,234");
    EXPECT_EQ(check(r, "12345").result, -100);

    // The methods by node reach the item's record through the manager.
    PWSObject *item = make(nullptr, "");
    node_of(item)->record = r;
    ASSERT_EQ(FTSetInputStringByNode(item, cp_strdup("77")), 0);
    EXPECT_EQ(FTCheckFinalValueByNode(item), 0);
    EXPECT_STREQ(FTGetOutputStringByNode(item), "77");
    EXPECT_EQ(FTGetCheckTypeByNode(item), FT_TYPE_INTEGER);
    EXPECT_EQ(FTGetChangedFlagByNode(item), 0);
    // Here -100 is an answer and not an error: the input is "77", so it is not empty.
    EXPECT_EQ(FTGetInputEmptyFlagByNode(item), -100);
    EXPECT_STREQ(FTGetMessageByNode(item), "Enter a count");
    EXPECT_EQ(FTCheckValueByNode(item, FT_MODE_RUNNING), 0);
    EXPECT_EQ(FTCheckRunningValueByNode(item), 0);
    // Order matters: the same question was answered 0 after the final check, and only the running
    // checks since then turn it into -100.
    EXPECT_EQ(FTGetChangedFlagByNode(item), -100);
    EXPECT_EQ(FTGetFieldTemplateByNode(item), nullptr);
    EXPECT_EQ(FTSetUserPrefsByNode(item, 2), 0);
    // 0 names no order at all and is refused, just as two orders at once are.
    EXPECT_EQ(FTSetUserPrefsByNode(item, 0), -1);
    // A node whose item has no record, or no node at all.
    PWSObject *bare = make(nullptr, "");
    TEClearError(theGlobalSystem);
    EXPECT_EQ(FTCheckFinalValueByNode(bare), -1);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
    EXPECT_EQ(FTGetOutputStringByNode(nullptr), nullptr);
}

TEST_F(NodeTest, BadFormatNodes) {
    // A record can be loaded once only, so each case needs a new one. It also joins the fixture's
    // list, to be destroyed in TearDown.
    auto fresh = [this]() {
        PWSObject *r = FTNewRec();
        records.push_back(r);
        return r;
    };
    PWSObject *empty = make(nullptr, "");
    PWSObject *r = fresh();
    EXPECT_EQ(FTLoadNode(r, empty), -1000);  // no type child: a failure without a record

    PWSObject *unknown = make(nullptr, "");
    make(unknown, "weekday");
    EXPECT_EQ(FTLoadNode(fresh(), unknown), -1000);

    PWSObject *huge = make(nullptr, "");
    make(huge, "string");
    // An overlong argument fails the load outright with -1000, unlike an unknown keyword, which is
    // refused with -100.
    make(huge, std::string(32001, 'x'), "message");
    EXPECT_EQ(FTLoadNode(fresh(), huge), -1000);

    PWSObject *badWord = make(nullptr, "");
    make(badWord, "string");
    make(badWord, "bold");
    EXPECT_EQ(FTLoadNode(fresh(), badWord), -100);  // a value16 stub passes -100 through
}

// A format option whose elements are all plain values loads from their texts as from
// their nodes: the same result and the same record, checking alike; the texts need no
// nodes at all.
TEST_F(NodeTest, PlainElementTextsLoadAsTheirNodes) {
    // The lists mix formats that load with ones that fail, since the two ways of loading must also
    // agree on the failure code. The first element of each is the type word.
    const std::vector<std::vector<std::string>> formats = {
        {"dollar", "optional"},
        {"string", "optional"},
        {"integer", "comma_delimit", "mandatory"},
        {"date", "long"},
        {"string", "upper_case", "lower_case"},
        {"float", "bracket_negative", "add_ds"},
        {"string", "range=1,5"},  // a keyword with arguments is one word as a plain element
        {"string", "bold"},
        {"string", ""},
        {"string", std::string(32001, 'x')},
        {"weekday"},
        {""},
        {std::string(32001, 'y')},
        {"time", "void", "strip_meridiem"},
    };
    const char *inputs[] = {"", "1234.5", "abc", "-12", "3/4/2021", "10:30 PM", "  groß  "};
    for (const auto &elements : formats) {
        // Elements are cut to 20 characters because some of them are 32001 long and would swamp a
        // failure message.
        SCOPED_TRACE(elements[0].substr(0, 20) + (elements.size() > 1 ? " " + elements[1].substr(0, 20) : ""));
        PWSObject *format = make(nullptr, "");
        std::string texts;
        for (const std::string &e : elements) {
            make(format, e);
            texts += e;
            // Each text ends in its own NUL and the count says how many there are, so an empty
            // element still counts: "string" and "" become the word, its NUL and one more NUL,
            // with a count of 2.
            texts += '\0';
        }
        PWSObject *byNode = FTNewRec(), *byTexts = FTNewRec();
        records.push_back(byNode);
        records.push_back(byTexts);
        const int16_t loaded = FTLoadNode(byNode, format);
        EXPECT_EQ(FTLoadTexts(byTexts, texts.data(), static_cast<int32_t>(elements.size())), loaded);
        // Equal failure codes are all that can be compared here; a record that failed to load
        // refuses every check.
        if (loaded != 0) continue;
        EXPECT_EQ(FTGetCheckType(byTexts), FTGetCheckType(byNode));
        EXPECT_EQ(check_flags(byTexts), check_flags(byNode));
        EXPECT_EQ(format_flags(byTexts), format_flags(byNode));
        for (const char *input : inputs)
            for (int16_t mode : {FT_MODE_FINAL, FT_MODE_RUNNING}) {
                const Outcome a = check(byNode, input, mode), b = check(byTexts, input, mode);
                EXPECT_EQ(b.result, a.result) << input;
                EXPECT_EQ(b.output, a.output) << input;
            }
    }
    // No texts, a negative count or a record loaded already: refused as FTLoadNode refuses.
    PWSObject *r = FTNewRec();
    records.push_back(r);
    // This refusal and the ones after it must leave r unloaded, because the same record has to
    // load successfully a few lines below.
    EXPECT_EQ(FTLoadTexts(r, nullptr, 1), -1000);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
    EXPECT_EQ(FTLoadTexts(r, "string", -1), -1000);
    EXPECT_EQ(FTLoadTexts(r, "", 0), -1000);  // no type element
    // The literal's own terminator ends the second text, so both elements are complete.
    ASSERT_EQ(FTLoadTexts(r, "string\0optional", 2), 0);
    TEClearError(theGlobalSystem);
    EXPECT_EQ(FTLoadTexts(r, "string", 1), -1000);
    EXPECT_EQ(last_record(TE_ERROR).message, 107u);
    EXPECT_EQ(FTLoadTexts(nullptr, "string", 1), -1000);
}

}  // namespace

TEST_F(NodeTest, ANamedKeywordsOwnEmptyLiteralIsItsArgument) {
    // format = ["string", message = ""]: the empty message is the keyword's argument,
    // so the load succeeds with an empty message; without any literal it is refused.
    PWSObject *format = make(nullptr, "");
    make(format, "string");
    make(format, "", "message");
    PWSObject *r = FTNewRec();
    records.push_back(r);
    EXPECT_EQ(FTLoadNode(r, format), 0);
    // An empty message must come back as an empty string; a null pointer would fail this
    // comparison.
    EXPECT_STREQ(FTGetMessage(r), "");

    PWSObject *bare = make(nullptr, "");
    make(bare, "string");
    PWSObject *message = make(bare, "", "message");
    // The only difference from the node above: the keyword now has neither a literal nor children
    // to supply its argument.
    node_of(message)->hasLiteral = false;
    PWSObject *refused = FTNewRec();
    records.push_back(refused);
    EXPECT_EQ(FTLoadNode(refused, bare), -100);
}

// Only ASCII characters decide: digits pass, anything else in ASCII fails, and bytes outside it
// are skipped, so an accented letter followed by x fails because of the x. Empty text counts as
// numeric. Some literals are split in two so that a following digit is not read as part of the hex
// escape.
TEST(FieldText, NumericTestPassesOverCharactersOutsideAscii) {
    struct Case {
        const char *text;
        bool numeric;
    } cases[] = {{"", true}, {"0123", true}, {"12\xc3\xa9" "3", true}, {"\xe2\x82\xac" "5", true},
                 {"12a", false}, {"1 2", false}, {"\xc3\xa9x", false}};
    for (const Case &c : cases) EXPECT_EQ(ft_numeric(c.text), c.numeric) << c.text;
}
