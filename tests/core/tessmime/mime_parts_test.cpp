// MIME texts taken apart and built: parts, parameters, validity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cp_mem.h"
#include "tess_err.h"
#include "tessmime.h"

namespace {

struct Report {
    uint32_t message = 0, location = 0;
    int32_t type = 0;
};

// The error code and its text are not asked for. Tests call TEClearError first, so that the report
// read here belongs to the call under test.
Report last_report() {
    Report r;
    TERetrieveError(0, nullptr, &r.type, nullptr, &r.location, &r.message, nullptr);
    return r;
}

// A cp_malloc text that frees itself.
struct Mime {
    // The library calls take the address of this pointer and may put a new text there; the
    // destructor frees whatever it holds last. Keep a Mime as a local object, because a copy would
    // free the same text a second time.
    char *text;
    explicit Mime(const char *initial) : text(initial ? cp_strdup(initial) : nullptr) {}
    ~Mime() { cp_free(text); }
    std::string str() const { return text ? text : "<null>"; }
};

}  // namespace

// A text is taken apart completely or refused completely. The message tells which piece was wrong:
// 1620 for no slash, 1621 for the subtype, 1622 for a parameter without '=', 1623 for a bad
// attribute name, 1624 for a quoted value that never closes and 1625 for a missing or malformed
// plain value. In a="x"y the stray y is reported as 1622, like a parameter without '='.
TEST(MimeParts, BreakIntoPartsTable) {
    struct Case {
        const char *mime;
        uint32_t message;  // 0: taken apart
        const char *type, *subtype;
        std::vector<std::pair<std::string, std::string>> parameters;
    } cases[] = {
        {"text/plain; charset=us-ascii", 0, "text", "plain", {{"charset", "us-ascii"}}},
        {"  text/plain  ", 0, "text", "plain", {}},
        {"multipart/mixed; boundary=\"a \\\"b\\\" c\";x=y", 0, "multipart", "mixed",
         {{"boundary", "a \"b\" c"}, {"x", "y"}}},
        {"a b/c", 0, "a b", "c", {}},  // the type is not checked here
        {"text/plain;charset=", 1625, nullptr, nullptr, {}},
        {"text", 1620, nullptr, nullptr, {}},
        {"text/pl ain", 1621, nullptr, nullptr, {}},
        {"text/plain; charset", 1622, nullptr, nullptr, {}},
        {"text/plain; a b=c", 1623, nullptr, nullptr, {}},
        {"text/plain; a=\"open", 1624, nullptr, nullptr, {}},
        {"text/plain; a=\"x\\", 1624, nullptr, nullptr, {}},
        {"text/plain; a=\"x\"y", 1622, nullptr, nullptr, {}},
        {"text/plain; a=b c", 1625, nullptr, nullptr, {}},
    };
    for (const auto &c : cases) {
        char *type = nullptr, *subtype = nullptr, **attributes = nullptr, **values = nullptr;
        // Starting from -1 shows that a refused text really sets the count to 0.
        int16_t count = -1;
        TEClearError(0);
        int16_t status = TUMIMEBreakIntoParts(c.mime, &type, &subtype, &attributes, &values, &count);
        if (c.message) {
            EXPECT_EQ(status, -1) << c.mime;
            Report r = last_report();
            EXPECT_EQ(r.message, c.message) << c.mime;
            EXPECT_EQ(r.type, TE_WARNING) << c.mime;
            EXPECT_EQ(r.location, 1618u);
            EXPECT_EQ(type, nullptr);
            EXPECT_EQ(attributes, nullptr);
            EXPECT_EQ(count, 0);
            // A refused text leaves null outputs, so there is nothing to clean up.
            continue;
        }
        ASSERT_EQ(status, 0) << c.mime;
        EXPECT_STREQ(type, c.type);
        EXPECT_STREQ(subtype, c.subtype);
        // This must stop the test on a mismatch, since the loop below indexes the expected
        // parameters by the returned count.
        ASSERT_EQ(count, static_cast<int16_t>(c.parameters.size())) << c.mime;
        for (int16_t i = 0; i < count; ++i) {
            EXPECT_EQ(attributes[i], c.parameters[i].first);
            EXPECT_EQ(values[i], c.parameters[i].second);
        }
        // Cleaning up takes the addresses because it also resets the variables: the pointers
        // become null and the count 0.
        TUMIMECleanUpParts(&type, &subtype, &attributes, &values, &count);
        EXPECT_EQ(type, nullptr);
        EXPECT_EQ(attributes, nullptr);
        EXPECT_EQ(count, 0);
    }
}

TEST(MimeParts, WithoutParameterOutputsTheRestIsIgnored) {
    char *type = nullptr, *subtype = nullptr;
    // With the parameter outputs, an empty charset value is refused with 1625, as in the table
    // above. Without them the text after the ';' does not matter.
    EXPECT_EQ(TUMIMEBreakIntoParts("text/html; charset=", &type, &subtype, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(subtype, "html");
    TUMIMECleanUpParts(&type, &subtype, nullptr, nullptr, nullptr);
    char **attributes = nullptr;
    TEClearError(0);
    // Asking for attributes without values and count is refused as a bad parameter, even though
    // "a/b" has no parameters to return.
    EXPECT_EQ(TUMIMEBreakIntoParts("a/b", &type, &subtype, &attributes, nullptr, nullptr), -1);
    EXPECT_EQ(last_report().message, 107u);
}

TEST(MimeParts, AddKeyValueQuotesAndEscapes) {
    Mime m("text/plain");
    ASSERT_EQ(TUMIMEAddKeyValue(&m.text, "name", "abc"), 0);
    EXPECT_EQ(m.str(), "text/plain; name=\"abc\"");
    // The value is put in quotes, with a backslash before each quote, backslash, carriage return
    // and line feed. Here 7 characters become 11 between the quotes, because four of them need
    // escaping.
    ASSERT_EQ(TUMIMEAddKeyValue(&m.text, "q", "a\"b\\c\r\n"), 0);
    EXPECT_EQ(m.str(), "text/plain; name=\"abc\"; q=\"a\\\"b\\\\c\\\r\\\n\"");
    // What was written reads back as it was given.
    char *value = TUMIMEGetParam(m.text, "q");
    EXPECT_STREQ(value, "a\"b\\c\r\n");
    cp_free(value);
    TEClearError(0);
    // An attribute name cannot be quoted, so a space in it is refused and the text stays
    // unchanged. The report is an error here, while taking a text apart gives a warning for the
    // same message.
    EXPECT_EQ(TUMIMEAddKeyValue(&m.text, "bad attr", "x"), -1);
    EXPECT_EQ(last_report().message, 1623u);
    EXPECT_EQ(last_report().type, TE_ERROR);
    EXPECT_EQ(m.str(), "text/plain; name=\"abc\"; q=\"a\\\"b\\\\c\\\r\\\n\"");
}

TEST(MimeParts, GetParamIsCaseSensitive) {
    // "Charset" is passed over because attribute names are compared exactly, so the answer is b
    // and not a.
    char *v = TUMIMEGetParam("text/plain; Charset=a; charset=b", "charset");
    EXPECT_STREQ(v, "b");
    cp_free(v);
    EXPECT_EQ(TUMIMEGetParam("text/plain", "charset"), nullptr);
    TEClearError(0);
    // Null is the answer both for an absent parameter and for a text that cannot be taken apart;
    // the error report identifies the second case.
    EXPECT_EQ(TUMIMEGetParam("nonsense", "x"), nullptr);
    EXPECT_EQ(last_report().message, 1620u);
    EXPECT_EQ(last_report().type, TE_WARNING);
}

TEST(MimeParts, DeleteAndUpdateRebuildTheText) {
    Mime m("text/plain;a=1;b=\"two\";a=3");
    // One call removes just the first match: a=1 goes and a=3 stays. The rest is written anew, so
    // values gain quotes and the separator becomes "; ".
    ASSERT_EQ(TUMIMEDeleteKeyValue(&m.text, "a"), 0);
    EXPECT_EQ(m.str(), "text/plain; b=\"two\"; a=\"3\"");
    ASSERT_EQ(TUMIMEDeleteKeyValue(&m.text, "none"), 0);
    EXPECT_EQ(m.str(), "text/plain; b=\"two\"; a=\"3\"");
    // An existing attribute keeps its place and gets the new value; an absent one is added at the
    // end, as c is on the next line.
    ASSERT_EQ(TUMIMEUpdateKeyValue(&m.text, "b", "2"), 0);
    ASSERT_EQ(TUMIMEUpdateKeyValue(&m.text, "c", "new"), 0);
    EXPECT_EQ(m.str(), "text/plain; b=\"2\"; a=\"3\"; c=\"new\"");

    // A text that cannot be taken apart, or rebuilt, is left as it was.
    Mime broken("text/plain; a=");
    TEClearError(0);
    EXPECT_EQ(TUMIMEDeleteKeyValue(&broken.text, "a"), -1);
    EXPECT_EQ(broken.str(), "text/plain; a=");
    EXPECT_EQ(TUMIMEUpdateKeyValue(&broken.text, "a", "1"), -1);
    EXPECT_EQ(last_report().message, 1620u);
    EXPECT_EQ(last_report().type, TE_ERROR);
    // Taking apart does not check the type, so this text fails later, when it is rebuilt. The
    // caller's text must therefore stay in place until the new one is complete.
    Mime badType("te xt/plain; a=1");
    EXPECT_EQ(TUMIMEDeleteKeyValue(&badType.text, "a"), -1);
    EXPECT_EQ(last_report().message, 118u);
    EXPECT_EQ(badType.str(), "te xt/plain; a=1");
}

TEST(MimeParts, CreateMime) {
    // A null attribute drops its pair: "lost" does not appear in the result, and the pairs around
    // it are kept in order.
    char *attributes[] = {const_cast<char *>("charset"), nullptr, const_cast<char *>("x")};
    char *values[] = {const_cast<char *>("utf-8"), const_cast<char *>("lost"), const_cast<char *>("1")};
    char *out = nullptr;
    ASSERT_EQ(TUMIMECreateMIME(&out, "text", "plain", attributes, values, 3), 0);
    EXPECT_STREQ(out, "text/plain; charset=\"utf-8\"; x=\"1\"");
    cp_free(out);
    // A text already in the output is kept as a prefix, and the MIME text is appended to it.
    out = cp_strdup("Content-Type: ");
    ASSERT_EQ(TUMIMECreateMIME(&out, "image", "png", nullptr, nullptr, 0), 0);
    EXPECT_STREQ(out, "Content-Type: image/png");
    TEClearError(0);
    EXPECT_EQ(TUMIMECreateMIME(&out, "im age", "png", nullptr, nullptr, 0), -1);
    // Unlike a failed delete or update, a failed creation does not leave the caller's text in
    // place: the pointer comes back null.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(last_report().message, 1628u);
    EXPECT_EQ(TUMIMECreateMIME(&out, "image", "p/ng", nullptr, nullptr, 0), -1);
    EXPECT_EQ(last_report().message, 1621u);
}

TEST(MimeParts, MutualAuthenticationIsEscaped) {
    Mime m("application/x-req");
    ASSERT_EQ(TUMIMEAddMA2MIME(&m.text, "svc", "inst", "REALM"), 0);
    // The service value is built as service.instance@realm.
    EXPECT_EQ(m.str(), "application/x-req; security=\"KERBEROSV4 MA\"; service=\"svc.inst@REALM\"");
    char *service = TUMIMEGetParam(m.text, "service");
    EXPECT_STREQ(service, "svc.inst@REALM");
    cp_free(service);

    // A quote in a name stays inside the value instead of ending it and adding a parameter.
    Mime evil("a/b");
    // A null instance leaves its place empty, which gives ".@R" at the end of the value. Reading
    // the text back must give two parameters, security and service, with the quote and the ';'
    // inside the second value.
    ASSERT_EQ(TUMIMEAddMA2MIME(&evil.text, "s\"; admin=\"yes", nullptr, "R"), 0);
    char *type = nullptr, *subtype = nullptr, **attributes = nullptr, **values = nullptr;
    int16_t count = 0;
    ASSERT_EQ(TUMIMEBreakIntoParts(evil.text, &type, &subtype, &attributes, &values, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(attributes[1], "service");
    EXPECT_STREQ(values[1], "s\"; admin=\"yes.@R");
    TUMIMECleanUpParts(&type, &subtype, &attributes, &values, &count);
    TEClearError(0);
    char *none = nullptr;
    EXPECT_EQ(TUMIMEAddMA2MIME(&none, "s", "i", "r"), -1);
    EXPECT_EQ(last_report().message, 107u);
}

TEST(MimeParts, ValidityAndTokens) {
    struct Case {
        const char *mime;
        int16_t answer;
    } cases[] = {
        {"X-foo/bar", 0},  {"x-f/bar", 0},         {"TEXT/html", 0},      {"foo/bar", -1},
        {"x-/bar", -1},    {"text/ht ml", -1},     {"text/html; a=", -1}, {"text/html; a=\"b\"", 0},
        {"x/bar", -1},     {"application/pdf", 0}, {"nothing", -1},
    };
    for (const auto &c : cases) {
        int16_t answer = 7;
        // The status says whether the question could be answered, and the verdict comes through
        // the pointer: 0 for valid, -1 for not. Starting from 7 shows that a verdict was written.
        // An unregistered type needs "x-" in either case with something after it, so "x-f/bar"
        // passes while "x-/bar" and "x/bar" fail.
        EXPECT_EQ(TUMIMEIsValidMIME(c.mime, &answer), 0);
        EXPECT_EQ(answer, c.answer) << c.mime;
    }
    int16_t answer = 0;
    EXPECT_EQ(TUMIMEIsValidMIME(nullptr, &answer), -1);
    EXPECT_EQ(TUMIMEIntIsValidToken("abc-1.2"), 0);
    // A token must have at least one character and no space, control character, quote or separator
    // such as ';', '/' or '='.
    for (const char *bad : {"", "a b", "a;b", "a\x01", "a/b", "a=b", "\"q\""})
        EXPECT_EQ(TUMIMEIntIsValidToken(bad), -1) << bad;
    EXPECT_EQ(TUMIMEIntIsValidToken(nullptr), -1);
}
