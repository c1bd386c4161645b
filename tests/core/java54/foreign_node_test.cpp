// A Java object that stands for none of the system's objects (its class has no
// ImplBase ancestor: here a java.lang.reflect.Proxy made to look like a form node)
// handed to a native: the call raises with the message that says so.
#include "java54_fixture.h"

namespace java54 {
namespace {

TEST_F(JavaBindings, AForeignJavaObjectIsRefusedWithTheNoDefaultProxyMessage) {
    PWSObject *form = UFLReadFormFromString(xfdl_form(field("name", "Ann")).c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    TEClearError(theGlobalSystem);
    jclass cls = env()->FindClass("pws54/SignNotes");
    ASSERT_NE(cls, nullptr);
    jmethodID fail = env()->GetStaticMethodID(cls, "failWithForeignNode", "(Lcom/zyr/xfdl/formNodeP;)Ljava/lang/String;");
    ASSERT_NE(fail, nullptr);
    const std::string raised = text_of(static_cast<jstring>(env()->CallStaticObjectMethod(cls, fail, peer_of(form))));
    ASSERT_FALSE(env()->ExceptionCheck());
    EXPECT_EQ(raised.rfind("Unable to find the default proxy field with the class using the JavaSoft API", 0), 0u)
        << raised;
    // Nothing was done to the form, and the raise took the history with it.
    EXPECT_EQ(value_of(form, "p1.name.value"), "Ann");
    EXPECT_EQ(history(), "");
    env()->DeleteLocalRef(cls);
    UFLDestroy(form);
}

}  // namespace
}  // namespace java54
