// Java function packages in form computes, and the manager from Java.
#include "side55.h"

#include "ufl_node.h"

namespace javatest {
namespace {

class JavaFunctionCalls : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_core(kCurrentConfig, JAVA_TEST_HOME, true); }
    void SetUp() override { TEClearError(theGlobalSystem); }
    static PWSObject *manager() { return service(PWS_IFACE_FunctionCallManager, PWS_VERSION_FunctionCallManager); }
    static std::string value(PWSObject *form, const char *ref) {
        char *v = nullptr;
        if (UFLGetLiteralByRef(form, ref, 0, &v) != 0) return "<failed>";
        return v ? v : "<null>";
    }
};

const char *kForm =
    "<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"p1\">"
    "<field sid=\"x\"><value>2</value></field>"
    "<field sid=\"sum\"><value content=\"compute\"><cval></cval><compute>jpkg.add(x.value, \"3\")</compute></value></field>"
    "<field sid=\"none\"><value content=\"compute\"><cval>kept</cval><compute>nopkg.none(x.value)</compute></value></field>"
    "</page></XFDL>";

TEST_F(JavaFunctionCalls, AJavaPackageComputesAFieldAndSeesItsCallSiteData) {
    ASSERT_NE(manager(), nullptr) << history();
    jobject pkg = make55("pws55/JPackage");
    // The call site's data: an object Java sets on the first evaluation.
    PWSObject *siteData = PWSObject_AllocateObject(PWS_IFACE_PWSUserData, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    set_object_field(pkg, "siteData", "Lcom/zyr/PWSUserData;", peer_of(siteData));
    ASSERT_EQ(side55("register",
                     "(Lcom/zyr/pwx/PWX;Lcom/zyr/xfdl/FunctionCallManager;Lpws55/JPackage;)Ljava/lang/String;",
                     peer_of(PWSGetGlobalPWX()), peer_of(manager()), pkg),
              "none");
    PWSObject *form = UFLReadFormFromString(kForm, 0);
    ASSERT_NE(form, nullptr) << history();
    EXPECT_EQ(value(form, "p1.sum.value"), "5") << history();
    EXPECT_EQ(int_field(pkg, "evaluations"), 1);
    EXPECT_EQ(string_field(pkg, "lastSiteCount"), "none");
    // The next evaluation at the same call site sees what Java left there.
    ASSERT_EQ(UFLSetLiteralByRef(form, "p1.x.value", 0, "4"), 0) << history();
    EXPECT_EQ(value(form, "p1.sum.value"), "7") << history();
    EXPECT_EQ(int_field(pkg, "evaluations"), 2);
    EXPECT_EQ(string_field(pkg, "lastSiteCount"), "1");
    // A package nobody serves leaves its field alone.
    EXPECT_EQ(value(form, "p1.none.value"), "kept");

    // Help and lists from Java, through the manager.
    EXPECT_EQ(side55("help", "(Lcom/zyr/xfdl/FunctionCallManager;)Ljava/lang/String;", peer_of(manager())),
              "0 Adds two numbers a,b 2 7 1000300");
    EXPECT_EQ(side55("packages", "(Lcom/zyr/xfdl/FunctionCallManager;)Ljava/lang/String;", peer_of(manager())), "add");
    UFLDestroy(form);
}

TEST_F(JavaFunctionCalls, AnUnknownPackageAnswers13700WithoutAnException) {
    ASSERT_NE(manager(), nullptr) << history();
    PWSObject *form = UFLReadFormFromString(kForm, 0);
    ASSERT_NE(form, nullptr) << history();
    PWSObject *node = UFLDereference(form, "p1.x", 0, 0x20000);
    PWSObject *result = UFLDereference(form, "p1.none", 0, 0x20000);
    ASSERT_NE(node, nullptr);
    std::string r = side55("evaluateUnknown",
                           "(Lcom/zyr/xfdl/FunctionCallManager;Lcom/zyr/xfdl/formNodeP;Lcom/zyr/xfdl/formNodeP;"
                           "Lcom/zyr/xfdl/formNodeP;)Ljava/lang/String;",
                           peer_of(manager()), peer_of(form), peer_of(node), peer_of(result));
    EXPECT_EQ(r, "13700 none 13700 none");
    UFLDestroy(form);
}

// A Java side method (FTManager, formNodeP) -> String run on the field of a form whose
// format checks integers; its answer, and the error history right after it.
std::string manager_on_integer_field(const char *method, std::string *after) {
    PWSObject *form = UFLReadFormFromString(
        "<?xml version=\"1.0\"?><XFDL version=\"4.0.0\"><page sid=\"p1\">"
        "<field sid=\"n\"><format content=\"array\"><ae>integer</ae></format><value>12</value></field>"
        "</page></XFDL>",
        0);
    EXPECT_NE(form, nullptr) << history();
    if (!form) return "<no form>";
    PWSObject *manager = service(PWS_IFACE_FTManager, PWS_VERSION_FTManager);
    PWSObject *node = UFLDereference(form, "p1.n", 0, 0x20000);
    EXPECT_NE(node, nullptr);
    TEClearError(theGlobalSystem);
    std::string r = node ? side55(method, "(Lcom/zyr/editchecking/FTManager;Lcom/zyr/xfdl/formNodeP;)Ljava/lang/String;",
                                  peer_of(manager), peer_of(node))
                         : "<no node>";
    *after = history();
    UFLDestroy(form);
    return r;
}

TEST_F(JavaFunctionCalls, CheckAnswersOfAFieldReachJavaAsResults) {
    std::string after;
    std::string r = manager_on_integer_field("nodeAnswers", &after);
    // Changed (0), not empty (-100, reported nowhere: an answer, no exception), valid,
    // and a message the record does not have arrives as "".
    EXPECT_EQ(r, "0 -100 0 \"\"") << after;
}

// The text typed through the manager's by-node call becomes the field's record's own:
// typed again and again, checked and read back, it is freed once, by the record.
TEST_F(JavaFunctionCalls, TextTypedByNodeFromJavaIsTheRecordsToKeep) {
    std::string after;
    EXPECT_EQ(manager_on_integer_field("typeByNode", &after), "0 0 0 0 41 0 0 5") << after;
    EXPECT_EQ(after, "");
}

}  // namespace
}  // namespace javatest
