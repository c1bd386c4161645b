// What the compute engine holds on to while nodes come and go (and what a node keeps
// for a program: its user data and form data): a node replaced by a
// merge or destroyed, renamed or moved while computes (and the arguments of their
// function calls) name it, and a form read whose first compute run reports.  Forms are
// read and changed through the stubs, as a program calls them; the sanitizer build
// finds any read of a freed node.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "formcore_fixture.h"
#include "formcore_names.h"
#include "formcore/fl_slots.h"
#include "formcore/readwrite/fl_readwrite.h"
#include "pwx_events.h"
#include "tess_dp.h"
#include "tess_glbl.h"
#include "ufl_core.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"

namespace {

// An XFDL 4.0.0 form with body as its page p1 (and p2 when given).
std::string xfdl(const std::string &p1, const std::string &p2 = "") {
    return "<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"p1\">" + p1 + "</page>" +
           (p2.empty() ? "" : "<page sid=\"p2\">" + p2 + "</page>") + "</XFDL>";
}

std::string field(const char *sid, const char *value) {
    return std::string("<field sid=\"") + sid + "\"><value>" + value + "</value></field>";
}

std::string computed(const char *sid, const char *compute) {
    return std::string("<field sid=\"") + sid + "\"><value content=\"compute\"><cval></cval><compute>" + compute +
           "</compute></value></field>";
}

class Lifetime : public fltest::FormcoreTest {
public:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }

protected:
    void SetUp() override {
        FormcoreTest::SetUp();
        fltest::heard().clear();
    }
    void TearDown() override {
        for (PWSObject *f : forms_) UFLDestroy(f);
    }
    PWSObject *read(const std::string &text) {
        PWSObject *form = UFLReadFormFromString(text.c_str(), 0);
        EXPECT_NE(form, nullptr) << text;
        if (form) forms_.push_back(form);
        return form;
    }
    static std::string value(PWSObject *form, const char *reference) {
        char *text = nullptr;
        EXPECT_EQ(UFLGetLiteralByRef(form, reference, 0, &text), 0) << reference;
        return text ? text : "<none>";
    }
    static PWSObject *item(PWSObject *form, const char *reference) { return UFLDereference(form, reference, 0, 0x20000); }

    std::vector<PWSObject *> forms_;
};

TEST_F(Lifetime, AMergeReplacesThroughTheDestroyPathAndItsComputesFollowTheInput) {
    PWSObject *form = read(xfdl(field("a", "5") + computed("b", "a.value + \"1\"")));
    PWSObject *other = read(xfdl(computed("b", "a.value + \"2\"") + field("c", "new")));
    ASSERT_EQ(value(form, "p1.b.value"), "6");
    PWSObject *page = UFLGetParent(item(form, "p1.b"));
    fltest::listen(page, 24109);
    // Bit 2: items of the same name are replaced, the rest merged in.
    ASSERT_EQ(UFLMerge(form, other, 1 << 2), 0) << pwstest::last_record(TE_ERROR).message;
    EXPECT_NE(std::find(fltest::heard().begin(), fltest::heard().end(), "24109:b"), fltest::heard().end()) << "the page hears of it";
    EXPECT_EQ(value(form, "p1.b.value"), "7") << "the pasted compute runs at once";
    EXPECT_EQ(value(form, "p1.c.value"), "new");
    // The next run must not meet the replaced node in the compute or change lists.
    ASSERT_EQ(UFLSetLiteralByRef(form, "p1.a.value", 0, "40"), 0);
    EXPECT_EQ(value(form, "p1.b.value"), "42");
    int16_t count = 0;
    cp_free(reinterpret_cast<void *>(UFLGetChangeList(form, &count)));
    ASSERT_EQ(UFLSetLiteralByRef(form, "p1.a.value", 0, "1"), 0);
    EXPECT_EQ(value(form, "p1.b.value"), "3");
    // Options merged over one another the same way.
    PWSObject *third = read(xfdl(computed("b", "a.value + \"3\"")));
    ASSERT_EQ(UFLMergeOptions(item(form, "p1.b"), item(third, "p1.b"), 0), 0);
    EXPECT_EQ(value(form, "p1.b.value"), "4");
    ASSERT_EQ(UFLSetLiteralByRef(form, "p1.a.value", 0, "10"), 0);
    EXPECT_EQ(value(form, "p1.b.value"), "13");
}

// Each case names a node inside a function call's argument; the node then goes away
// (or takes another name or place) and the form computes again.
TEST_F(Lifetime, ReferencesInsideCallArgumentsForgetNodesThatGoAway) {
    const std::string itemlocation =
        "<field sid=\"d\"><value>x</value><itemlocation content=\"array\"><ae content=\"array\"><ae>absolute</ae>"
        "<ae>1000</ae><ae>20</ae></ae></itemlocation></field>";
    const std::string text = xfdl(field("a", "abcd") + itemlocation + field("in", "0") +
                                      computed("b", "strlen(a.value)") +
                                      computed("n", "strlen(toupper(substr(a.value, \"0\", \"1\")))") +
                                      computed("e", "strlen(d.itemlocation[0][1])") +
                                      computed("t", "in.value + strlen(p2.m.value)"),
                                  field("m", "xyz"));
    struct Case {
        const char *what;
        void (*change)(PWSObject *form);
        const char *b, *n, *e, *t;
    } cases[] = {
        {"destroy", [](PWSObject *f) { ASSERT_EQ(UFLDestroy(UFLDereference(f, "p1.a", 0, 0x20000)), 0); }, "0", "0",
         "4", "3"},
        {"destroy an element's item",
         [](PWSObject *f) { ASSERT_EQ(UFLDestroy(UFLDereference(f, "p1.d", 0, 0x20000)), 0); }, "4", "2", "0", "3"},
        {"destroy another page's node",
         [](PWSObject *f) { ASSERT_EQ(UFLDestroy(UFLDereference(f, "p2.m", 0, 0x20000)), 0); }, "4", "2", "4", "0"},
        {"rename", [](PWSObject *f) { ASSERT_EQ(UFLSetIdentifier(UFLDereference(f, "p1.a", 0, 0x20000), "gone"), 0); },
         "0", "0", "4", "3"},
        {"move",
         [](PWSObject *f) {
             PWSObject *a = UFLDereference(f, "p1.a", 0, 0x20000);
             ASSERT_NE(UFLDuplicate(a, UFLDereference(f, "p2.m", 0, 0x20000), 2, nullptr), nullptr);
             ASSERT_EQ(UFLDestroy(a), 0);
         },
         "0", "0", "4", "3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PWSObject *form = read(text);
        ASSERT_NE(form, nullptr);
        ASSERT_EQ(value(form, "p1.b.value"), "4");
        ASSERT_EQ(value(form, "p1.n.value"), "2");
        ASSERT_EQ(value(form, "p1.e.value"), "4");
        ASSERT_EQ(value(form, "p1.t.value"), "3");
        c.change(form);
        // A change of the input makes every compute that may depend run again.
        ASSERT_EQ(UFLSetLiteralByRef(form, "p1.in.value", 0, "0.0"), 0);
        ASSERT_EQ(UFLSetLiteralByRef(form, "p1.in.value", 0, "0"), 0);
        EXPECT_EQ(value(form, "p1.b.value"), c.b);
        EXPECT_EQ(value(form, "p1.n.value"), c.n);
        EXPECT_EQ(value(form, "p1.e.value"), c.e);
        EXPECT_EQ(value(form, "p1.t.value"), c.t);
    }
}

// A compute that records an error in the run the read makes does not lose the form:
// every read entry of a program answers it, and the record stays in the history.
TEST_F(Lifetime, AFormWhoseFirstComputeRunReportsIsStillAnswered) {
    const std::string text = xfdl(field("a", "text") + computed("b", "\"1\" / a.value") + field("c", "kept"));
    const std::string path = (root() / "reports.xfd").string();
    {
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fputs(text.c_str(), out);
        std::fclose(out);
    }
    struct Entry {
        const char *name;
        PWSObject *(*read)(const std::string &text, const std::string &path);
    } entries[] = {
        {"UFLReadFormFromString", [](const std::string &t, const std::string &) { return UFLReadFormFromString(t.c_str(), 0); }},
        {"UFLReadForm", [](const std::string &, const std::string &p) { return UFLReadForm(p.c_str(), 0); }},
        {"UFLReadFormPool",
         [](const std::string &, const std::string &p) {
             PWSObject *pool = DPOpenFile(p.c_str(), "rb");
             PWSObject *form = pool ? UFLReadFormPool(pool, 0) : nullptr;
             DPClose(&pool);
             return form;
         }},
        {"UFLReadFormFromStringByObject",
         [](const std::string &t, const std::string &) {
             return UFLReadFormFromStringByObject(fl_xfdl_object(), t.c_str(), 0);
         }},
    };
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.name);
        TEClearError(theGlobalSystem);
        const int32_t seed = TEGetErrorSeed();
        PWSObject *form = e.read(text, path);
        ASSERT_NE(form, nullptr) << pwstest::last_record(TE_ERRORINFO).message;
        forms_.push_back(form);
        EXPECT_GT(TEGetErrorSeed(), seed) << "the compute's failure is on record";
        EXPECT_EQ(value(form, "p1.c.value"), "kept");
    }
}

// The preferences form through the computes of other forms: read, never changed, and
// read afresh once the file changed, while the computes that read it before go on.
time_t g_prefsNow = 5000;
time_t prefs_clock() { return g_prefsNow; }

class PrefsReads : public Lifetime {
public:
    static void SetUpTestSuite() {
        Lifetime::SetUpTestSuite();
        fl_prefs_set_clock(prefs_clock);
    }
    static void TearDownTestSuite() {
        fl_prefs_set_clock(nullptr);
        Lifetime::TearDownTestSuite();
    }

protected:
    void SetUp() override {
        Lifetime::SetUp();
        prefsFolder_ = (root() / "prefs").string();
        std::filesystem::create_directories(prefsFolder_);
        ASSERT_EQ(TGRegisterGlobal(theGlobalSystem, 304, reinterpret_cast<uintptr_t>(prefsFolder_.c_str())), 0);
        g_prefsNow += 100;
    }
    void TearDown() override {
        Lifetime::TearDown();
        TGDeRegisterGlobal(theGlobalSystem, 304);
    }
    void write_prefs(const char *colour, time_t mtime) {
        const std::string path = prefsFolder_ + "/prefs.frm";
        FILE *out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        const std::string text = "<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"P1\">" +
                                 field("F", colour) + "</page></XFDL>";
        std::fputs(text.c_str(), out);
        std::fclose(out);
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    std::string prefsFolder_;
};

TEST_F(PrefsReads, AnotherFormsComputeReadsThePreferencesButCannotChangeThem) {
    write_prefs("blue", 7000);
    TEClearError(theGlobalSystem);
    PWSObject *form = read(xfdl(field("in", "!") + computed("x", "prefs.P1.F.value +. in.value") +
                                computed("z", "prefs.P1.F.missing +. in.value")));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(value(form, "p1.x.value"), "blue!");
    EXPECT_EQ(value(form, "p1.z.value"), "!") << "a preference that is not there reads as nothing";
    EXPECT_EQ(UFLDereference(item(form, "p1.x"), "prefs.P1.F.missing", 0, 0x10000), nullptr) << "and is not made";
    EXPECT_NE(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_PREFS_READ_ONLY) << "reading is no change";

    // Setting the preference from this form is refused, and nothing is made there either.
    EXPECT_EQ(UFLSetLiteralByRef(item(form, "p1.x"), "prefs.P1.F.value", 0, "red"), -1);
    EXPECT_EQ(pwstest::last_record(TE_ERROR).message, PWS_MSG_FL_PREFS_READ_ONLY);
    EXPECT_EQ(UFLSetLiteralByRef(item(form, "p1.x"), "prefs.P1.F.added", 0, "red"), -1);
    EXPECT_EQ(UFLDereference(item(form, "p1.x"), "prefs.P1.F.added", 0, 0x10000), nullptr);
    ASSERT_EQ(UFLSetLiteralByRef(form, "p1.in.value", 0, "?"), 0);
    EXPECT_EQ(value(form, "p1.x.value"), "blue?");

    // The file changes; another form's look after the interval reads it again and the
    // old preferences form goes.  The first form's compute reads the new one.
    write_prefs("green", 7100);
    g_prefsNow += 10;
    PWSObject *second = read(xfdl(computed("y", "prefs.P1.F.value")));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(value(second, "p1.y.value"), "green");
    ASSERT_EQ(UFLSetLiteralByRef(form, "p1.in.value", 0, "."), 0);
    EXPECT_EQ(value(form, "p1.x.value"), "green.");
}

// User data and form data: the typed-value objects that carry a program's pointers are
// the node's once filed, so replacing a value or destroying the node (with its form)
// deletes the object it replaced; a property any other owner files stays that owner's.
// Each object's deletion is watched through a delete listener.
std::vector<PWSObject *> &deleted_data() {
    static std::vector<PWSObject *> objects;
    return objects;
}

int16_t note_deleted_data(PWSObject *object) {
    deleted_data().push_back(object);
    return 0;
}

// The typed-value object filed on node under (owner, key), watched from now on.
PWSObject *watched_data(PWSObject *node, uint32_t owner, uint32_t key) {
    uintptr_t value = 0;
    EXPECT_EQ(UFLGetProperty(node, owner, key, &value), 0);
    auto *object = reinterpret_cast<PWSObject *>(value);
    EXPECT_NE(object, nullptr);
    if (object) {
        EXPECT_EQ(PWSObject_RegisterDeleteListener(object, note_deleted_data, 0, 0), 0);
    }
    return object;
}

bool data_deleted(PWSObject *object) {
    return std::find(deleted_data().begin(), deleted_data().end(), object) != deleted_data().end();
}

TEST_F(Lifetime, UserAndFormDataObjectsGoWhenReplacedAndWithTheirForm) {
    deleted_data().clear();
    PWSObject *form = UFLReadFormFromString(xfdl(field("a", "1") + field("b", "2")).c_str(), 0);
    ASSERT_NE(form, nullptr);
    PWSObject *a = item(form, "p1.a");
    ASSERT_NE(a, nullptr);
    int first = 1, second = 2, third = 3;

    UFLSetUserData(a, &first);
    PWSObject *userFirst = watched_data(a, PWS_FN_UFLGetUserData, PWS_FN_UFLGetUserData);
    UFLSetUserData(a, &second);
    EXPECT_EQ(UFLGetUserData(a), &second);
    EXPECT_TRUE(data_deleted(userFirst)) << "the replaced user data's object";
    PWSObject *userSecond = watched_data(a, PWS_FN_UFLGetUserData, PWS_FN_UFLGetUserData);

    ASSERT_EQ(UFLSetFormData(a, 12050, &first), 0);
    PWSObject *formFirst = watched_data(form, PWS_FN_UFLSetFormData, 12050);
    ASSERT_EQ(UFLSetFormData(form, 12050, &third), 0);
    ASSERT_EQ(UFLSetFormData(a, 7, &second), 0);
    void *out = nullptr;
    ASSERT_EQ(UFLGetFormData(a, 12050, &out), 0);
    EXPECT_EQ(out, &third);
    EXPECT_TRUE(data_deleted(formFirst)) << "the replaced form data's object";
    PWSObject *formThird = watched_data(form, PWS_FN_UFLSetFormData, 12050);
    PWSObject *formOther = watched_data(form, PWS_FN_UFLSetFormData, 7);

    // Another owner's property (a viewer's record of its own) is never the node's to free:
    // the address of a local would crash the library if it tried.
    ASSERT_EQ(UFLSetProperty(a, 7000, 1, reinterpret_cast<uintptr_t>(&third)), 0);
    ASSERT_EQ(UFLSetProperty(a, 7000, 1, reinterpret_cast<uintptr_t>(&first)), 0);

    EXPECT_FALSE(data_deleted(userSecond));
    EXPECT_FALSE(data_deleted(formThird));
    ASSERT_EQ(UFLDestroy(form), 0);
    EXPECT_TRUE(data_deleted(userSecond)) << "user data of a node inside the form";
    EXPECT_TRUE(data_deleted(formThird)) << "form data on the top node";
    EXPECT_TRUE(data_deleted(formOther));
}

TEST_F(Lifetime, UserDataGoesWithADestroyedNodeAndStaysWithItsNeighbours) {
    deleted_data().clear();
    PWSObject *form = UFLReadFormFromString(xfdl(field("a", "1") + field("b", "2")).c_str(), 0);
    ASSERT_NE(form, nullptr);
    PWSObject *a = item(form, "p1.a"), *b = item(form, "p1.b");
    ASSERT_TRUE(a && b);
    int mark = 0;
    UFLSetUserData(a, &mark);
    UFLSetUserData(b, &mark);
    PWSObject *onA = watched_data(a, PWS_FN_UFLGetUserData, PWS_FN_UFLGetUserData);
    PWSObject *onB = watched_data(b, PWS_FN_UFLGetUserData, PWS_FN_UFLGetUserData);
    ASSERT_EQ(UFLDestroy(a), 0);
    EXPECT_TRUE(data_deleted(onA));
    EXPECT_FALSE(data_deleted(onB));
    EXPECT_EQ(UFLGetUserData(b), &mark);
    // A copy of the item does not share the object its original keeps.
    PWSObject *copy = UFLDuplicate(b, nullptr, UFL_CREATE_DETACHED, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(UFLGetUserData(copy), nullptr);
    ASSERT_EQ(UFLDestroy(copy), 0);
    EXPECT_FALSE(data_deleted(onB));
    ASSERT_EQ(UFLDestroy(form), 0);
    EXPECT_TRUE(data_deleted(onB));
}

}  // namespace
