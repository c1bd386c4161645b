// The String cache of text results against the general conversion: the same text for
// every case of a table, a cached String answered again only for the same bytes.
#include <cstring>

#include "java/java_text_cache.h"
#include "java54_fixture.h"

namespace java54 {
namespace {

std::u16string units_of(jstring s) {
    std::u16string out(static_cast<size_t>(env()->GetStringLength(s)), u'\0');
    env()->GetStringRegion(s, 0, static_cast<jsize>(out.size()), reinterpret_cast<jchar *>(&out[0]));
    return out;
}

TEST_F(JavaBindings, CachedTextsAreTheTextsTheGeneralPathMakes) {
    std::string longest(255, 'x'), tooLong(256, 'y');
    const char *table[] = {"", "Ada", "Zürich", "€ and 𝄞", "\xff\xfe bad bytes", "a\nb\tc", longest.c_str(),
                           tooLong.c_str(), "Ada", "Zürich", nullptr};
    for (int round = 0; round < 2; ++round) {
        for (const char *text : table) {
            SCOPED_TRACE(text ? text : "<NULL>");
            jstring general = PWSJcharP2JString(env(), text);
            jstring cached = PWSJ_CachedText(env(), text);
            ASSERT_TRUE(general && cached);
            EXPECT_EQ(units_of(cached), units_of(general));
            env()->DeleteLocalRef(general);
            env()->DeleteLocalRef(cached);
        }
    }
    // The same bytes at another address answer the same String; changed bytes at the
    // same address do not.
    char buffer[16];
    std::strcpy(buffer, "value one");
    jstring first = PWSJ_CachedText(env(), buffer);
    std::string copy = "value one";
    jstring again = PWSJ_CachedText(env(), copy.c_str());
    EXPECT_TRUE(env()->IsSameObject(first, again));
    std::strcpy(buffer, "value two");
    jstring changed = PWSJ_CachedText(env(), buffer);
    EXPECT_FALSE(env()->IsSameObject(first, changed));
    EXPECT_EQ(units_of(changed), u"value two");
    // Texts too long for the cache are always new Strings.
    jstring a = PWSJ_CachedText(env(), tooLong.c_str()), b = PWSJ_CachedText(env(), tooLong.c_str());
    EXPECT_FALSE(env()->IsSameObject(a, b));
}

}  // namespace
}  // namespace java54
