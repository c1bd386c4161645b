// Java classes that C calls: a traverser walking a form, an extension started by C, and
// field check records both ways.
#include <cstring>
#include <set>

#include "java54_fixture.h"

PWS_EXTERN_C JNIEXPORT jshort JNICALL Java_com_zyr_editchecking_FTCheckRec_FTCheckValue(JNIEnv *env, jobject self,
                                                                                      jboolean a0);

namespace java54 {
namespace {

PWSObject *user_data() {
    return PWSObject_AllocateObject(PWS_IFACE_PWSUserData, PWS_VERSION_PWSUserData, PWS_VEPV_SHARED, 0);
}

TEST_F(JavaBindings, AJavaTraverserVisitsEachNodeOnceAndCanChangeTheUserData) {
    PWSObject *form = UFLReadFormFromString(
        xfdl_form(field("a", "1") + field("b", "2") + field("c", "3")).c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    PWSObject *first = user_data(), *second = user_data();
    ASSERT_TRUE(first && second);
    jobject jfirst = peer_of(first), jsecond = peer_of(second);
    jobject traverser = side_object("traverser", "(Lcom/zyr/PWSUserData;)Lpws54/Traverser54;", jsecond);
    PWSObject *proxy = PWSJGetCProxy(env(), traverser);
    ASSERT_NE(proxy, nullptr) << history();
    // Three value options: each visited once; the first visit hands the walk the second
    // user data, which the later visits see.
    ASSERT_EQ(UFLTraverse(form, "field", 0, "value", 0, 0, proxy, reinterpret_cast<uintptr_t>(first)), 0) << history();
    EXPECT_EQ(side("walked", "(Lpws54/Traverser54;Lcom/zyr/PWSUserData;Lcom/zyr/PWSUserData;)Ljava/lang/String;",
                   traverser, jfirst, jsecond),
              "3 first second second");
    // The same walk asked from Java through the native.
    jobject again = side_object("traverser", "(Lcom/zyr/PWSUserData;)Lpws54/Traverser54;", nullptr);
    EXPECT_EQ(side("traverseFromJava", "(Lcom/zyr/xfdl/formNodeP;Lpws54/Traverser54;Lcom/zyr/PWSUserData;)Ljava/lang/String;",
                   peer_of(form), again, jfirst),
              "3");
    EXPECT_EQ(side("walked", "(Lpws54/Traverser54;Lcom/zyr/PWSUserData;Lcom/zyr/PWSUserData;)Ljava/lang/String;",
                   again, jfirst, jsecond),
              "3 first first first");
    UFLDestroy(form);
    PWSObject_DeleteObject(first);
    PWSObject_DeleteObject(second);
}

TEST_F(JavaBindings, AJavaExtensionHandedToCIsStarted) {
    jobject extension = side_object("extension", "()Lpws54/Extension54;");
    PWSObject *proxy = PWSJGetCProxy(env(), extension);
    ASSERT_NE(proxy, nullptr) << history();
    ASSERT_EQ(ExtensionInit(proxy, PWSGetGlobalPWX()), 0) << history();
    jclass cls = env()->GetObjectClass(extension);
    EXPECT_EQ(env()->GetIntField(extension, env()->GetFieldID(cls, "inits", "I")), 1);
    jobject started = env()->GetObjectField(extension, env()->GetFieldID(cls, "started", "Lcom/zyr/pwx/PWX;"));
    EXPECT_EQ(PWSJGetCProxy(env(), started), PWSGetGlobalPWX());
}

TEST_F(JavaBindings, CheckValuePassesTrueAsZeroAndFalseAsMinusOne) {
    // Java to C (the native) and C to Java (the proxy method): the Java record hears
    // the boolean it was given, having travelled as 0 or -1.
    jobject record = side_object("checkRec", "()Lpws54/CheckRec54;");
    ASSERT_NE(PWSJGetCProxy(env(), record), nullptr) << history();
    EXPECT_EQ(Java_com_zyr_editchecking_FTCheckRec_FTCheckValue(env(), record, JNI_TRUE), 7);
    EXPECT_EQ(Java_com_zyr_editchecking_FTCheckRec_FTCheckValue(env(), record, JNI_FALSE), 7);
    EXPECT_EQ(side("calls", "(Lpws54/CheckRec54;)Ljava/lang/String;", record), "FTCheckValue true|FTCheckValue false");
    // A C caller's predicate other than 0 and -1 never reaches Java.
    PWSObject *proxy = PWSJGetCProxy(env(), record);
    TEClearError(theGlobalSystem);
    FTCheckValue(proxy, 1);
    EXPECT_NE(history().find("PWX_Not_Valid_Flag"), std::string::npos) << history();
    EXPECT_EQ(side("calls", "(Lpws54/CheckRec54;)Ljava/lang/String;", record), "FTCheckValue true|FTCheckValue false");
    // A null message from Java is a NULL text without a failure.
    TEClearError(theGlobalSystem);
    int64_t seed = TEGetErrorSeed();
    EXPECT_EQ(FTGetMessage(proxy), nullptr);
    EXPECT_EQ(TEGetErrorSeed(), seed) << history();
}

TEST_F(JavaBindings, ADateCheckedFromJavaMatchesTheSameCheckFromC) {
    std::set<std::string> answers;
    for (const char *input : {"15 Dec 2026", "2026-12-15", "31/02/2026", "not a date", ""}) {
        PWSObject *c = FTNewRec();
        ASSERT_NE(c, nullptr) << history();
        ASSERT_EQ(FTLoad(c, "date"), 0) << history();
        // The record takes the text over.
        auto *text = static_cast<char *>(cp_malloc(std::strlen(input) + 1));
        std::strcpy(text, input);
        ASSERT_EQ(FTSetInputString(c, text), 0) << history();
        int16_t result = FTCheckValue(c, -1);
        const char *output = FTGetOutputString(c);
        const char *message = FTGetMessage(c);
        std::string fromC = std::to_string(result) + "|" + (output ? output : "") + "|" + (message ? message : "");
        FTDestroy(&c);
        answers.insert(fromC);

        PWSObject *j = FTNewRec();
        ASSERT_NE(j, nullptr);
        EXPECT_EQ(side("checkDate", "(Lcom/zyr/editchecking/FTCheckRec;Ljava/lang/String;)Ljava/lang/String;",
                       peer_of(j), jtext(input)),
                  fromC)
            << input;
        FTDestroy(&j);
    }
    // The inputs are told apart: good dates and bad ones do not all answer alike.
    EXPECT_GE(answers.size(), 2u);
}

}  // namespace
}  // namespace java54
