// A native's text result as Java gets it: the UTF-16 of the UTF-8 text for every case
// of a table, short texts (converted in place) and long ones (converted through the
// allocator) alike, whether the VM's kept Strings answer it or a new String does; a
// long text that finds no room answers NULL with Java's OutOfMemoryError pending
// instead of a text cut short; and Java threads reading different fields of one form
// at once each get their own field's text.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "java54_fixture.h"
#include "tessutil/cp_mem_hook.h"

namespace java54 {
namespace {

std::u16string units_of(jstring s) {
    std::u16string out(static_cast<size_t>(env()->GetStringLength(s)), u'\0');
    env()->GetStringRegion(s, 0, static_cast<jsize>(out.size()), reinterpret_cast<jchar *>(&out[0]));
    return out;
}

std::u16string repeated(const std::u16string &unit, size_t times) {
    std::u16string out;
    for (size_t i = 0; i < times; ++i) out += unit;
    return out;
}

std::string repeated(const std::string &bytes, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += bytes;
    return out;
}

TEST_F(JavaBindings, TextResultsAreTheirUTF16ShortOrLong) {
    struct Case {
        const char *label;
        std::string text;
        std::u16string units;
    };
    const Case table[] = {
        {"empty", "", u""},
        {"ASCII", "Ada", u"Ada"},
        {"two-byte", "Z\xC3\xBCrich", u"Z\u00FCrich"},
        {"three- and four-byte", "\xE2\x82\xAC and \xF0\x9D\x84\x9E", u"\u20AC and \U0001D11E"},
        {"malformed bytes", "\xFF\xFE bad", u"\uFFFD\uFFFD bad"},
        {"a sequence cut short", "a\xE2\x82", u"a\uFFFD\uFFFD"},
        {"controls", "a\nb\tc", u"a\nb\tc"},
        {"the longest kept in place", std::string(256, 'x'), std::u16string(256, u'x')},
        {"one byte longer", std::string(257, 'y'), std::u16string(257, u'y')},
        {"long, three bytes a character", repeated("\xE2\x82\xAC", 300), repeated(u"\u20AC", 300)},
        {"long, four bytes a character", repeated("\xF0\x9D\x84\x9E", 300), repeated(u"\U0001D11E", 300)},
    };
    // Twice through the table: the second time the VM's kept Strings answer the short ones.
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : table) {
            SCOPED_TRACE(c.label);
            jstring made = PWSJcharP2JString(env(), c.text.c_str());
            jstring answered = PWSJ_VMTexts().answer(env(), c.text.c_str());
            ASSERT_TRUE(made && answered);
            EXPECT_EQ(units_of(made), c.units);
            EXPECT_EQ(units_of(answered), c.units);
            env()->DeleteLocalRef(made);
            env()->DeleteLocalRef(answered);
        }
    }
    jstring none = PWSJ_VMTexts().answer(env(), nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(units_of(none), u"");
}

TEST_F(JavaBindings, TheVMAnswersAKeptStringOnlyForTheSameBytes) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s", "value one");
    jstring first = PWSJ_VMTexts().answer(env(), buffer);
    const std::string copy = "value one";
    jstring again = PWSJ_VMTexts().answer(env(), copy.c_str());
    EXPECT_TRUE(env()->IsSameObject(first, again));
    std::snprintf(buffer, sizeof buffer, "%s", "value two");
    jstring changed = PWSJ_VMTexts().answer(env(), buffer);
    EXPECT_FALSE(env()->IsSameObject(first, changed));
    EXPECT_EQ(units_of(changed), u"value two");
    // Texts too long to keep are new Strings each time.
    const std::string tooLong(256, 'y');
    jstring a = PWSJ_VMTexts().answer(env(), tooLong.c_str()), b = PWSJ_VMTexts().answer(env(), tooLong.c_str());
    EXPECT_FALSE(env()->IsSameObject(a, b));
}

TEST_F(JavaBindings, JavaThreadsReadingOneFormEachGetTheirOwnFieldsText) {
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"f0", "Ada"},  {"f1", "Z\xC3\xBCrich"}, {"f2", "\xE2\x82\xAC 12"}, {"f3", "Ada "}, {"f4", "ada"},
        {"f5", ""},     {"f6", "\xE6\x97\xA5\xE6\x9C\xAC"}, {"f7", "Ad"}, {"f8", std::string(300, 'x')}};
    std::string body;
    for (const auto &f : fields) body += field(f.first.c_str(), f.second.c_str());
    PWSObject *form = UFLReadFormFromString(xfdl_form(body).c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    jclass stringClass = env()->FindClass("java/lang/String");
    jobjectArray references = env()->NewObjectArray(jsize(fields.size()), stringClass, nullptr);
    jobjectArray expected = env()->NewObjectArray(jsize(fields.size()), stringClass, nullptr);
    for (size_t i = 0; i < fields.size(); ++i) {
        env()->SetObjectArrayElement(references, jsize(i), jtext("p1." + fields[i].first + ".value"));
        env()->SetObjectArrayElement(expected, jsize(i), jtext(fields[i].second));
    }
    EXPECT_EQ(side("readFromThreads",
                   "(Lcom/zyr/xfdl/formNodeP;[Ljava/lang/String;[Ljava/lang/String;II)Ljava/lang/String;",
                   peer_of(form), references, expected, jint(4), jint(2000)),
              "");
    UFLDestroy(form);
}

TEST_F(JavaBindings, ALongTextWithoutRoomIsAnOutOfMemoryErrorNotAShortText) {
    const std::string longText(1000, 'z');
    JNIEnv *j = env();  // the VM started before the hook is set
    cp_mem_fail_nth(1);
    jstring s = PWSJcharP2JString(j, longText.c_str());
    const bool failed = cp_mem_failed();
    cp_mem_fail_nth(0);
    ASSERT_TRUE(failed);
    EXPECT_EQ(s, nullptr);
    jthrowable pending = j->ExceptionOccurred();
    ASSERT_NE(pending, nullptr);
    j->ExceptionClear();
    jclass oom = j->FindClass("java/lang/OutOfMemoryError");
    EXPECT_TRUE(j->IsInstanceOf(pending, oom));
    // A short text takes no allocation at all: the hook's failure is not met.
    cp_mem_fail_nth(1);
    s = PWSJcharP2JString(j, "short");
    EXPECT_FALSE(cp_mem_failed());
    cp_mem_fail_nth(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(units_of(s), u"short");
}

}  // namespace
}  // namespace java54
