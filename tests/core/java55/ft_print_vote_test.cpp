// The field-type manager, the print adorner and voting, both ways: Java calling the
// core's objects through the natives, and C calling Java implementations through the
// stubs.
#include "side55.h"

#include "pws_class.h"

namespace javatest {
namespace {

class JavaManagersAndVoting : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_core(kCurrentConfig, JAVA_TEST_HOME, false); }
    void SetUp() override { TEClearError(theGlobalSystem); }
};

// ---- the field-type manager ----

TEST_F(JavaManagersAndVoting, ManagerAnswersWithoutAReportReachJavaAndFillTheirHolders) {
    PWSObject *manager = service(PWS_IFACE_FTManager, PWS_VERSION_FTManager);
    ASSERT_NE(manager, nullptr) << history();
    // A time the manager cannot read: its own answer, no report, no exception; the
    // holder still gets the value the manager left (0.0, not the 99.5 Java put there).
    // A holder that is null is passed over.
    std::string a = side55("managerAnswers", "(Lcom/zyr/editchecking/FTManager;Ljava/lang/String;)Ljava/lang/String;",
                           peer_of(manager), env()->NewStringUTF("not a time"));
    EXPECT_EQ(a, "-1000 0.0 0 12 -1000");
    // After a recorded error the native raises and answers 0.
    std::string f = side55("managerFails", "(Lcom/zyr/editchecking/FTManager;)Ljava/lang/String;", peer_of(manager));
    EXPECT_EQ(f.rfind("7 ZyrException: ", 0), 0u) << f;  // thrown: Java's variable keeps its 7
    EXPECT_NE(f.find("Invalid Parameters."), std::string::npos) << f;
    EXPECT_NE(f.find("Java_com_zyr_editchecking_FTManager_FTTimeToDouble"), std::string::npos) << f;
}

// The text a C caller types by node is handed over: a Java manager that takes it
// (answers 0) has it freed by its proxy; one that refuses it leaves it with the caller.
TEST_F(JavaManagersAndVoting, AJavaManagerTakesTheTypedTextOnlyWhenItAnswersZero) {
    jobject java = make55("pws55/JManager");
    PWSObject *proxy = PWSJGetCProxy(env(), java);
    ASSERT_NE(proxy, nullptr) << history();
    EXPECT_EQ(FTSetInputStringByNodeByObject(proxy, nullptr, cp_strdup("typed")), 0) << history();
    EXPECT_EQ(string_field(java, "lastInput"), "typed");
    char *refused = cp_strdup("refuse");
    EXPECT_EQ(FTSetInputStringByNodeByObject(proxy, nullptr, refused), -1000);
    EXPECT_STREQ(refused, "refuse");
    cp_free(refused);
}

TEST_F(JavaManagersAndVoting, AJavaManagerServesTheStubsAndRefusesTheSlotsItLacks) {
    jobject java = make55("pws55/JManager");
    PWSObject *proxy = PWSJGetCProxy(env(), java);
    ASSERT_NE(proxy, nullptr) << history();
    EXPECT_STREQ(proxy->vepv->className, "com.zyr.editchecking.FTManagerSunJavaProxy");

    double d = 5;
    EXPECT_EQ(FTTimeToDoubleByObject(proxy, "12", &d), 0) << history();
    EXPECT_DOUBLE_EQ(d, 0.5);
    int32_t n = 0;
    EXPECT_EQ(FTIntToLongByObject(proxy, "31", &n), -100);  // a check's answer, not a failure
    EXPECT_EQ(n, 31);
    char *converted = nullptr;
    EXPECT_EQ(FTConvertDateByObject(proxy, "1 May", &converted, "dd/mm"), 0);
    EXPECT_STREQ(converted, "1 May@dd/mm");
    cp_free(converted);
    // Predicates: 0 is true, -1 false, anything else refused before Java is called.
    EXPECT_EQ(FTCheckValueByNodeByObject(proxy, nullptr, 0), 1);
    EXPECT_EQ(FTCheckValueByNodeByObject(proxy, nullptr, -1), 2);
    int calls = int_field(java, "calls");
    EXPECT_EQ(FTCheckValueByNodeByObject(proxy, nullptr, 1), -1);
    EXPECT_NE(history().find("PWX_Not_Valid_Flag"), std::string::npos) << history();
    EXPECT_EQ(int_field(java, "calls"), calls);
    // Texts: Java's null is NULL; a text stays the manager's (the caller frees nothing).
    EXPECT_EQ(FTGetMessageByNodeByObject(proxy, nullptr), nullptr);
    EXPECT_STREQ(FTGetFieldTemplateByNodeByObject(proxy, nullptr), "99/99");
    EXPECT_STREQ(FTGetFieldTemplateByNodeByObject(proxy, nullptr), "99/99");
    // A Java failure: -1 to the C caller, the trace in the history, nothing pending.
    TEClearError(theGlobalSystem);
    EXPECT_EQ(FTTimeToDoubleByObject(proxy, nullptr, &d), -1);
    EXPECT_NE(history().find("java.lang.IllegalArgumentException: no time text"), std::string::npos) << history();
    EXPECT_FALSE(env()->ExceptionCheck());

    // The date-part conversions (slots 17 to 20) have no Java form: a call that finds
    // the Java manager is refused as too old for them, never made past its table.
    PWSObject *registry = PWSGetGlobalPWX();
    ASSERT_EQ(PWXRegisterInterface(registry, proxy, PWS_IFACE_FTManager, 0x01FF0300, PWS_VERSION_FTManager,
                                   PWS_VERSION_FTManager, 0, nullptr, 0, nullptr),
              0)
        << history();
    TEClearError(theGlobalSystem);
    calls = int_field(java, "calls");
    EXPECT_EQ(FTTimeToDouble("6", &d), 0) << history();  // the Java manager is the one found
    EXPECT_DOUBLE_EQ(d, 0.25);
    for (auto convert : {&FTYearToLong, &FTDayOfMonthToLong}) {
        TEClearError(theGlobalSystem);
        n = 7;
        EXPECT_EQ(convert("2020", &n), -1);
        EXPECT_NE(history().find("too old"), std::string::npos) << history();
    }
    EXPECT_EQ(int_field(java, "calls"), calls + 1);
    ASSERT_EQ(PWXDeregisterInterface(registry, proxy), 0);
}

// ---- printing ----

struct AdornerCalls {
    int decorations = 0;
} g_adorner;

PWSStatus test_start(PWSObject *, PWSObject *, int32_t *run) {
    *run = 3;
    return 0;
}
PWSStatus test_metrics(PWSObject *, int32_t, PWSObject *, int32_t h, int32_t *a, int32_t *b) {
    if (a) *a = h;
    if (b) *b = h;
    return 0;
}
PWSStatus test_decorations(PWSObject *, int32_t run, PWSObject *, int32_t sheet, int32_t, char **t1, char **t2,
                           char **t3, char **t4, char **t5, char **t6) {
    ++g_adorner.decorations;
    char **texts[6] = {t1, t2, t3, t4, t5, t6};
    for (int i = 0; i < 6; ++i) {
        std::string text = "text " + std::to_string(i + 1) + " of run " + std::to_string(run) + " sheet " +
                           std::to_string(sheet);
        *texts[i] = i == 5 ? nullptr : cp_strdup(text.c_str());
    }
    return 0;
}
PWSStatus test_finish(PWSObject *, int32_t, PWSObject *) { return 0; }

// A C adorner of the tests' own class (its Java partner is pws55.TestAdorner_NativeProxy).
PWSObject *c_adorner() {
    static bool registered;
    if (!registered) {
        static const PWSProc procs[] = {PWSSlot(&test_start), PWSSlot(&test_metrics), PWSSlot(&test_decorations),
                                        PWSSlot(&test_finish)};
        PWSTableSet set(4);
        EXPECT_TRUE(set.table(2, PWS_VERSION_1_0, procs, 4));
        EXPECT_TRUE(set.table(3, PWS_VERSION_1_0, nullptr, 0));
        EXPECT_EQ(PWSObject_RegisterClass("pws55.TestAdorner", PWS_VERSION_1_0, PWS_VERSION_1_0, PWS_IFACE_PrintAdorner,
                                          PWS_VERSION_1_0, 0, set.get()),
                  0)
            << history();
        registered = true;
    }
    return PWSObject_AllocateObject("pws55.TestAdorner", PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
}

TEST_F(JavaManagersAndVoting, DecorationsFillOnlyTheHoldersGiven) {
    PWSObject *adorner = c_adorner();
    ASSERT_NE(adorner, nullptr) << history();
    std::string d = side55("decorations", "(Lcom/zyr/viewer/printing/PrintAdorner;)Ljava/lang/String;", peer_of(adorner));
    // Holder 3 gets its text; holder 6 the empty text for the adorner's NULL.
    EXPECT_EQ(d, "text 3 of run 3 sheet 1|");
    EXPECT_EQ(g_adorner.decorations, 1);
    PWSObject_DeleteObject(adorner);
}

TEST_F(JavaManagersAndVoting, AJavaAdornerDecoratesThroughTheStubs) {
    jobject java = make55("pws55/JAdorner");
    PWSObject *adorner = PWSJGetCProxy(env(), java);
    ASSERT_NE(adorner, nullptr) << history();
    int32_t run = 0;
    ASSERT_EQ(PDStartPrintRun(adorner, nullptr, &run), 0) << history();
    EXPECT_EQ(run, 41);
    int32_t header = 0, footer = 0;
    ASSERT_EQ(PDGetMetrics(adorner, run, nullptr, 12, &header, &footer), 0) << history();
    EXPECT_EQ(header, 24);
    EXPECT_EQ(footer, 12);
    char *t[6] = {};
    ASSERT_EQ(PDGetDecorations(adorner, run, nullptr, 2, 5, &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]), 0) << history();
    EXPECT_STREQ(t[0], "Run 41");
    EXPECT_EQ(t[1], nullptr);
    EXPECT_STREQ(t[2], "Confidential");
    EXPECT_STREQ(t[4], "Sheet 2 of 5");
    for (char *text : t) cp_free(text);
    // An out-address missing: refused before Java is called.
    EXPECT_EQ(PDGetMetrics(adorner, run, nullptr, 12, nullptr, &footer), -1);
    EXPECT_NE(history().find("Invalid Parameters."), std::string::npos) << history();
    ASSERT_EQ(PDFinishPrintRun(adorner, run, nullptr), 0);
    EXPECT_EQ(int_field(java, "finished"), 41);
}

// ---- voting ----

TEST_F(JavaManagersAndVoting, AJavaMemberWinsACVoteAndANullElementStopsAJavaVote) {
    PWSObject *manager = service(PWS_IFACE_VotingManager, PWS_VERSION_1_0);
    ASSERT_NE(manager, nullptr) << history();
    jobject strong = make55("pws55/JMember", 5), weak = make55("pws55/JMember", 2);
    PWSObject *cStrong = PWSJGetCProxy(env(), strong), *cWeak = PWSJGetCProxy(env(), weak);
    ASSERT_NE(cStrong, nullptr) << history();
    ASSERT_NE(cWeak, nullptr) << history();
    EXPECT_STREQ(cStrong->vepv->className, "com.zyr.util.VotingMemberSunJavaProxy");
    PWSObject *prize = PWSObject_AllocateObject(PWS_IFACE_GenericInterface, PWS_VERSION_1_0, PWS_VEPV_SHARED, 0);
    ASSERT_EQ(VMSetElectableObject(cStrong, prize), 0) << history();
    ASSERT_EQ(VMRegisterVotingMember(manager, cWeak, "colour"), 0) << history();
    ASSERT_EQ(VMRegisterVotingMember(manager, cStrong, "colour"), 0) << history();

    PWSObject *candidates[2] = {prize, manager};
    PWSObject *elected = nullptr;
    ASSERT_EQ(VMVote(manager, "colour", candidates, 2, &elected), 0) << history();
    EXPECT_EQ(elected, prize);
    EXPECT_EQ(int_field(strong, "seen"), 2);  // the Java member saw both candidates
    EXPECT_EQ(int_field(weak, "lost"), 1);

    // From Java: a null element raises, and no member is asked.
    env()->SetIntField(strong, env()->GetFieldID(env()->GetObjectClass(strong), "seen", "I"), -1);
    std::string v = side55("voteWithNull", "(Lcom/zyr/util/VotingManager;Lcom/zyr/PWSObject;)Ljava/lang/String;",
                           peer_of(manager), peer_of(prize));
    EXPECT_EQ(v.rfind("kept ZyrException: ", 0), 0u) << v;
    EXPECT_NE(v.find("at Java_com_zyr_util_VotingManager_VMVote("), std::string::npos) << v;
    EXPECT_EQ(int_field(strong, "seen"), -1);

    ASSERT_EQ(VMDeregisterVotingMember(manager, cStrong, "colour"), 0);
    ASSERT_EQ(VMDeregisterVotingMember(manager, cWeak, "colour"), 0);
    PWSObject_DeleteObject(prize);
}

}  // namespace
}  // namespace javatest
