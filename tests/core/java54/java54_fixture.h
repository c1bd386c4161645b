// The bindings' tests: a real OpenJDK VM with the form library, the bridge's fixture
// (one VM per process, as ctest runs them) and the tests' own Java side, pws54.Side54.
#ifndef JAVA54_FIXTURE_H
#define JAVA54_FIXTURE_H

#include <cstdarg>

#include "../java/java_fixture.h"

namespace java54 {

using namespace javatest;

// The class is looked up once and kept for the life of the process. A failed lookup is not kept,
// so the next call tries again; ExceptionDescribe prints the pending Java exception and also
// clears it.
inline jclass side_class() {
    static jclass kept;
    if (!kept) {
        jclass local = env()->FindClass("pws54/Side54");
        EXPECT_NE(local, nullptr);
        if (!local) {
            env()->ExceptionDescribe();
            return nullptr;
        }
        // A local reference dies when its native frame ends, so the static needs a global one.
        kept = static_cast<jclass>(env()->NewGlobalRef(local));
        env()->DeleteLocalRef(local);
    }
    return kept;
}

// The signature must be the exact JNI descriptor. A mismatch gives null with an exception pending,
// which is printed and cleared here so that callers can simply return.
inline jmethodID side_method(const char *method, const char *signature) {
    jmethodID m = env()->GetStaticMethodID(side_class(), method, signature);
    EXPECT_NE(m, nullptr) << method << signature;
    if (!m) env()->ExceptionDescribe();
    return m;
}

inline bool java_threw(const char *method) {
    if (!env()->ExceptionCheck()) return false;
    env()->ExceptionDescribe();
    ADD_FAILURE() << "Java threw from " << method;
    return true;
}

// Uses up its argument: the local reference is deleted, so the caller must not touch s again. A
// null String reads as "<null>", which keeps it apart from an empty one.
inline std::string text_of(jstring s) {
    if (!s) return "<null>";
    const char *utf = env()->GetStringUTFChars(s, nullptr);
    std::string out = utf ? utf : "";
    env()->ReleaseStringUTFChars(s, utf);
    env()->DeleteLocalRef(s);
    return out;
}

// A static method of pws54.Side54 answering a String.
inline std::string side(const char *method, const char *signature, ...) {
    // The variadic arguments go to JNI unchecked, so their number and types must match the
    // signature.
    jmethodID m = side_method(method, signature);
    if (!m) return "";
    va_list args;
    va_start(args, signature);
    auto result = static_cast<jstring>(env()->CallStaticObjectMethodV(side_class(), m, args));
    va_end(args);
    if (java_threw(method)) return "";
    return text_of(result);
}

// A static method of pws54.Side54 answering an object (a local reference).
inline jobject side_object(const char *method, const char *signature, ...) {
    jmethodID m = side_method(method, signature);
    if (!m) return nullptr;
    va_list args;
    va_start(args, signature);
    jobject result = env()->CallStaticObjectMethodV(side_class(), m, args);
    va_end(args);
    if (java_threw(method)) return nullptr;
    return result;
}

inline jstring jtext(const std::string &text) { return env()->NewStringUTF(text.c_str()); }

// Binary mode keeps the bytes as given. The stream closes on return, so the file is complete when
// the caller gets its path.
inline std::string write_file(const std::string &name, const std::string &bytes) {
    fs::path path = fs::path(layout().root->path()) / name;
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path.string();
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An XFDL form with body as its page p1.
inline std::string xfdl_form(const std::string &body) {
    return "<?xml version=\"1.0\"?>\n<XFDL version=\"4.0.0\"><page sid=\"p1\">" + body + "</page></XFDL>\n";
}

// Nothing is escaped: a value holding < or & would change the markup.
inline std::string field(const char *sid, const char *value) {
    return std::string("<field sid=\"") + sid + "\"><value>" + value + "</value></field>";
}

// The cval starts empty, so a value read later has to come from the formula, as 2 * 5 gives "10".
inline std::string computed(const char *sid, const char *compute) {
    return std::string("<field sid=\"") + sid + "\"><value content=\"compute\"><cval></cval><compute>" + compute +
           "</compute></value></field>";
}

// A failure comes back as text with the history in it, so a failed comparison prints the reason.
inline std::string value_of(PWSObject *form, const char *reference) {
    char *text = nullptr;
    if (UFLGetLiteralByRef(form, reference, 0, &text) != 0) return "<failed: " + history() + ">";
    return text ? text : "<none>";
}

inline PWSObject *xfdl_object() { return service(PWS_IFACE_XFDL, PWS_VERSION_XFDL); }

class JavaBindings : public ::testing::Test {
protected:
    static void SetUpTestSuite() { start_core(kCurrentConfig, JAVA_TEST_HOME, true); }
    void SetUp() override {
        TEClearError(theGlobalSystem);
        ASSERT_NE(env(), nullptr);
    }
    void TearDown() override {
        // A test that leaves an exception pending fails here, and the exception is cleared before
        // the next test.
        EXPECT_FALSE(env()->ExceptionCheck());
        env()->ExceptionClear();
    }
};

}  // namespace java54

#endif
