// The form library from Java: reading, computing, marking and saving real forms; a
// parser written in Java chosen by C; and form nodes written in Java serving C.
#include "java54_fixture.h"

PWS_EXTERN_C JNIEXPORT void JNICALL Java_com_zyr_xfdl_formNodeP_UFLSetCoordinates(JNIEnv *env, jobject self, jint a0,
                                                                                jint a1, jint a2, jint a3, jint a4,
                                                                                jint a5);
PWS_EXTERN_C JNIEXPORT jshort JNICALL Java_com_zyr_xfdl_XFDL_UFLConvertToLong(JNIEnv *env, jobject self, jstring a0,
                                                                            jobject a1, jobject a2);

namespace java54 {
namespace {

const char *kXfdl = "Lcom/zyr/xfdl/XFDL;";

std::string invoice() {
    return xfdl_form(field("qty", "2") + field("price", "5") + computed("total", "qty.value * price.value"));
}

TEST_F(JavaBindings, JavaReadsAFormAndItsValues) {
    std::string path = write_file("invoice.xfdl", invoice());
    EXPECT_EQ(side("readValue", "(Lcom/zyr/xfdl/XFDL;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
                   peer_of(xfdl_object()), jtext(path), jtext("p1.total.value")),
              "10");
    (void)kXfdl;
}

// A Java object stands for the C object whose handle it was handed, and no other: a
// handle copied into another object (through reflection) is refused before any C call,
// whether it names an object of another interface or another node.
TEST_F(JavaBindings, AHandleCopiedIntoAnotherObjectIsRefused) {
    PWSObject *form = UFLReadFormFromString(xfdl_form(field("a", "one")).c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    PWSObject *item = UFLDereference(form, "p1.a", 0, 0x20000);
    ASSERT_NE(item, nullptr) << history();
    const char *sig = "(Ljava/lang/Object;)Ljava/lang/String;";
    for (jobject source : {peer_of(xfdl_object()), peer_of(item)}) {
        TEClearError(theGlobalSystem);
        std::string r = side("forgedNode", sig, source);
        EXPECT_EQ(r.rfind("ZyrException: ", 0), 0u) << r;
        EXPECT_NE(r.find("Internal function call failed."), std::string::npos) << r;
        EXPECT_NE(r.find("at PWSJGetCProxy("), std::string::npos) << r;
    }
    // The objects themselves are still served.
    EXPECT_EQ(side("literalOf", "(Lcom/zyr/xfdl/formNodeP;Ljava/lang/String;)Ljava/lang/String;", peer_of(form),
                   jtext("p1.a.value")),
              "one");
    EXPECT_EQ(side("literalOf", "(Lcom/zyr/xfdl/formNodeP;Ljava/lang/String;)Ljava/lang/String;", peer_of(item),
                   jtext("value")),
              "one");
    UFLDestroy(form);
}

// Java asks the form library's "prefs" handler for the preferences form: none while
// the user has no preferences file, then the form the file holds; names the handler
// does not know are refused with the handler's own report.
TEST_F(JavaBindings, JavaLocatesThePreferencesFormThroughTheFormHandler) {
    char name[] = "prefs";
    char *criteria[] = {name};
    int16_t quality = 0;
    PWSObject *handler = nullptr;
    ASSERT_EQ(PWXLookupInterface(PWSGetGlobalPWX(), PWS_IFACE_FormHandler, PWS_VERSION_FormHandler, 0, criteria, 1,
                                 &quality, &handler),
              0)
        << history();
    ASSERT_NE(handler, nullptr);
    const char *sig = "(Lcom/zyr/xfdl/FormHandler;Lcom/zyr/xfdl/formNodeP;[Ljava/lang/String;Ljava/lang/String;)"
                      "Ljava/lang/String;";
    JNIEnv *j = env();
    jobjectArray names = j->NewObjectArray(1, j->FindClass("java/lang/String"), jtext("prefs"));
    fs::path folder = layout().config / "pagewise" / "prefs";
    fs::remove_all(folder);
    EXPECT_EQ(side("locate", sig, peer_of(handler), nullptr, names, jtext("p1.lang.value")), "2 null");
    fs::create_directories(folder);
    std::ofstream(folder / "prefs.frm") << xfdl_form(field("lang", "fr"));
    EXPECT_EQ(side("locate", sig, peer_of(handler), nullptr, names, jtext("p1.lang.value")), "1 fr") << history();
    // Without names (both lists null: null arrays, count 0) the handler refuses.
    std::string r = side("locate", sig, peer_of(handler), nullptr, nullptr, jtext("p1.lang.value"));
    EXPECT_EQ(r.rfind("ZyrException: ", 0), 0u) << r;
    EXPECT_NE(r.find("Invalid Parameters."), std::string::npos) << r;
    EXPECT_NE(r.find("at Java_com_zyr_xfdl_FormHandler_UFLLocateForm("), std::string::npos) << r;
    fs::remove_all(folder);
}

TEST_F(JavaBindings, ACorruptFormRaisesWithTheParsersMessage) {
    std::string path = write_file("corrupt.xfdl", "<?xml version=\"1.0\"?>\n<XFDL version=\"4.0.0\"><page sid=\"p1\">"
                                                  "<field sid=\"a\"><value>1</field></page></XFDL>\n");
    PWSObject *fromC = UFLReadForm(path.c_str(), 0);
    EXPECT_EQ(fromC, nullptr);
    std::string cHistory = history();
    TEClearError(theGlobalSystem);
    std::string r = side("readCorrupt", "(Lcom/zyr/xfdl/XFDL;Ljava/lang/String;)Ljava/lang/String;",
                         peer_of(xfdl_object()), jtext(path));
    EXPECT_EQ(r.rfind("ZyrException: ", 0), 0u) << r;
    // The parser's own words, as C got them, then the native's own failure record.
    EXPECT_NE(cHistory.find("mismatched tag"), std::string::npos) << cHistory;
    EXPECT_NE(r.find("mismatched tag"), std::string::npos) << r;
    EXPECT_NE(r.find("at Java_com_zyr_xfdl_XFDL_UFLReadForm("), std::string::npos) << r;
    EXPECT_EQ(history(), "") << "the raise clears the history";
}

TEST_F(JavaBindings, AFailingHolderStoreReturnsTheFailureValueWithoutAnException) {
    jobject xfdl = peer_of(xfdl_object());
    jclass holderClass = env()->FindClass("com/zyr/StringHolder");  // not the IntHolder the row stores into
    jobject wrong = env()->NewObject(holderClass, env()->GetMethodID(holderClass, "<init>", "()V"));
    jshort r = Java_com_zyr_xfdl_XFDL_UFLConvertToLong(env(), xfdl, jtext("12"), nullptr, wrong);
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(env()->ExceptionCheck());
    EXPECT_NE(history().find("at PWSJStoreIntoJintHolder("), std::string::npos) << history();
}

TEST_F(JavaBindings, AJavaParserRegisteredForAMimeTypeIsChosenByC) {
    jobject parser = side_object("parser", "(Lcom/zyr/xfdl/XFDL;)Lpws54/Parser54;", peer_of(xfdl_object()));
    PWSObject *proxy = PWSJGetCProxy(env(), parser);
    ASSERT_NE(proxy, nullptr) << history();
    char *criteria[] = {const_cast<char *>("MIME"), const_cast<char *>("application"),
                        const_cast<char *>("x-pws-test")};
    ASSERT_EQ(PWXRegisterInterface(PWSGetGlobalPWX(), proxy, PWS_IFACE_Parser, PWS_VERSION_1_0, PWS_VERSION_1_0,
                                   PWS_VERSION_1_0, 0, criteria, 3, nullptr),
              0)
        << history();
    std::string path = write_file("typed.frm", "application/x-pws-test\n" + invoice());
    PWSObject *form = UFLReadForm(path.c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    EXPECT_EQ(value_of(form, "p1.qty.value"), "2");
    jclass cls = env()->GetObjectClass(parser);
    EXPECT_EQ(env()->GetIntField(parser, env()->GetFieldID(cls, "reads", "I")), 1);
    UFLDestroy(form);
    EXPECT_EQ(PWXDeregisterInterface(PWSGetGlobalPWX(), proxy), 0);
}

// The writer's words are whole words to C; the Java method takes them as shorts and sees
// their low 16 bits.  Its out-values fill the caller's whole cells.
TEST_F(JavaBindings, AJavaParserWritingAnOptionSeesTheWritersWordsAsShorts) {
    jobject parser = side_object("parser", "(Lcom/zyr/xfdl/XFDL;)Lpws54/Parser54;", peer_of(xfdl_object()));
    PWSObject *proxy = PWSJGetCProxy(env(), parser);
    ASSERT_NE(proxy, nullptr) << history();
    jfieldID lastWrite = env()->GetFieldID(env()->GetObjectClass(parser), "lastWrite", "Ljava/lang/String;");
    struct Case {
        uintptr_t first, second;
        const char *seen;
    } cases[] = {
        {0, 1, "0 1"},
        {0x7FFF, 0x8000, "32767 -32768"},
        {0xFFFF, 0x12345, "-1 9029"},
        {UINTPTR_MAX, 0x10000, "-1 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seen);
        uintptr_t out1 = 0, out2 = 0;
        ASSERT_EQ(ParserWriteOption(proxy, nullptr, nullptr, c.first, c.second, 0, &out1, &out2), 0) << history();
        auto seen = static_cast<jstring>(env()->GetObjectField(parser, lastWrite));
        const char *text = env()->GetStringUTFChars(seen, nullptr);
        EXPECT_STREQ(text, c.seen);
        env()->ReleaseStringUTFChars(seen, text);
        EXPECT_EQ(out1, 7u);
        EXPECT_EQ(out2, 0x12345678u);
    }
}

TEST_F(JavaBindings, AComputedNodeIsInTheChangeListOnce) {
    PWSObject *form = UFLReadFormFromString(invoice().c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    int16_t count = 0;
    cp_free(reinterpret_cast<void *>(UFLGetChangeList(form, &count)));  // what reading changed
    std::string r = side("changeLists", "(Lcom/zyr/xfdl/formNodeP;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
                         peer_of(form), jtext("p1.qty.value"), jtext("3"));
    EXPECT_EQ(r.rfind("qty.value total.value ", 0), 0u) << r;
    EXPECT_NE(r.find("| second 0"), std::string::npos) << r;
    EXPECT_EQ(value_of(form, "p1.total.value"), "15");
    UFLDestroy(form);
}

TEST_F(JavaBindings, MarkingWithANullReferenceRaisesAndMarksNothing) {
    PWSObject *form = UFLReadFormFromString(invoice().c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    PWSObject *qty = UFLDereference(form, "p1.qty", 0, 0x20000);
    ASSERT_NE(qty, nullptr);
    uint32_t before = UFLGetFlags(qty);
    std::string r = side("markWithNull", "(Lcom/zyr/xfdl/formNodeP;)Ljava/lang/String;", peer_of(form));
    EXPECT_EQ(r.rfind("ZyrException: ", 0), 0u) << r;
    EXPECT_NE(r.find("Invalid Parameters."), std::string::npos) << r;
    EXPECT_EQ(UFLGetFlags(qty), before);
    EXPECT_EQ(UFLOKToTransmit(qty), 0);
    UFLDestroy(form);
}

TEST_F(JavaBindings, AJavaProgramSavesAChangedFormThatCReadsBack) {
    // One of the sample forms, read from where it lies.
    std::string in = PWS_TEST_DATA "/forms/invoice.xfdl";
    std::string out = (fs::path(layout().root->path()) / "invoice_out.xfdl").string();
    EXPECT_EQ(side("saveChanged",
                   "(Lcom/zyr/xfdl/XFDL;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)"
                   "Ljava/lang/String;",
                   peer_of(xfdl_object()), jtext(in), jtext(out), jtext("p1.price.value"), jtext("7")),
              "saved");
    PWSObject *back = UFLReadForm(out.c_str(), 0);
    ASSERT_NE(back, nullptr) << history();
    EXPECT_EQ(value_of(back, "p1.price.value"), "7");
    EXPECT_EQ(value_of(back, "p1.total.value"), "14");
    EXPECT_EQ(value_of(back, "p1.summary.value"), "Ada Lovelace owes 14");
    EXPECT_EQ(value_of(back, "p1.customer.value"), "Ada Lovelace");
    UFLDestroy(back);
}

TEST_F(JavaBindings, NullHoldersDropTheirValuesAndAbsentNodesAreNull) {
    PWSObject *form = UFLReadFormFromString(invoice().c_str(), 0);
    ASSERT_NE(form, nullptr) << history();
    PWSObject *qty = UFLDereference(form, "p1.qty", 0, 0x20000);
    ASSERT_NE(qty, nullptr);
    // Only the holder given is filled; a node without children, the form's parent and a
    // missing value give null or "" and raise nothing.
    EXPECT_EQ(side("holdersAndNulls", "(Lcom/zyr/xfdl/formNodeP;)Ljava/lang/String;", peer_of(qty)),
              "2 | children of a value: null | parent of the form: null | literal of a page: []");
    UFLDestroy(form);
}

TEST_F(JavaBindings, ANodeWrittenInJavaServesC) {
    jobject node = side_object("node", "()Lpws54/Node54;");
    PWSObject *proxy = PWSJGetCProxy(env(), node);
    ASSERT_NE(proxy, nullptr) << history();
    // A null value from Java: status 0 and NULL.
    char *value = reinterpret_cast<char *>(1);
    EXPECT_EQ(UFLGetLiteral(proxy, &value), 0) << history();
    EXPECT_EQ(value, nullptr);
    // A flag other than 0 and -1 is refused before Java.
    TEClearError(theGlobalSystem);
    int16_t result = 0;
    EXPECT_EQ(UFLVerifyAllSignatures(proxy, 1, &result), -1);
    EXPECT_NE(history().find("PWX_Not_Valid_Flag"), std::string::npos) << history();
    // An empty Java change list: a real array of no nodes.
    TEClearError(theGlobalSystem);
    int16_t count = -1;
    uintptr_t list = UFLGetChangeList(proxy, &count);
    EXPECT_NE(list, 0u) << history();
    EXPECT_EQ(count, 0);
    cp_free(reinterpret_cast<void *>(list));
    // 70000 from Java reaches C as its low 16 bits.
    Java_com_zyr_xfdl_formNodeP_UFLSetCoordinates(env(), node, 70000, 1, -1, 65535, 0, 2);
    EXPECT_FALSE(env()->ExceptionCheck()) << history();
    EXPECT_EQ(side("calls", "(Lpws54/Node54;)Ljava/lang/String;", node),
              "UFLGetLiteral|UFLGetChangeList|UFLSetCoordinates 4464,1,-1,-1,0,2");
}

}  // namespace
}  // namespace java54
