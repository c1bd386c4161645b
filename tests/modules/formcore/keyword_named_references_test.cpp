// Items named like the language's keywords (new, page, version) referred to in
// computes: a keyword stands only where a word follows it, so the same letters before
// an operator are a name whatever the operator and whatever white space stands
// between.  The computes are read in either language, written, and read back the same.
#include <cstdio>
#include <string>
#include <vector>

#include "parsed_forms_fixture.h"
#include "tess_dp.h"
#include "tess_err.h"

namespace {

class KeywordNamedReferences : public fltest::ParsedFormsTest {
protected:
    PWSObject *read(const std::string &text) { return keep(UFLReadFormFromString(text.c_str(), 0)); }
    static std::string compute_of(PWSObject *form, const char *reference) {
        PWSObject *option = UFLDereference(form, reference, 0, UFL_SCOPE_OPTION);
        const char *text = option && FNGetComputeNode(option) ? FNGetComputeString(option) : nullptr;
        return text ? text : "<no compute>";
    }
    // The form written in the language of mimeType (empty after a failure).
    static std::string written(PWSObject *form, const char *mimeType) {
        void *buffer = nullptr;
        PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
        const int16_t s = UFLWriteDocumentPool(form, pool, nullptr, 4, mimeType, nullptr);
        std::string text(static_cast<char *>(buffer), buffer && s == 0 ? static_cast<size_t>(DPTell(pool)) : 0);
        DPClose(&pool);
        cp_free(buffer);
        return text;
    }
    static std::string last_text() { return pwstest::last_record(TE_ERROR).text; }
};

// Every operator after the name new, with and without blanks: the same reference
// (comparisons and the logical operators stand in conditions).
const struct {
    const char *expression, *printed;
} kOperators[] = {
    {"new/value", "new / value"},
    {"new / value", "new / value"},
    {"new /value", "new / value"},
    {"new\t/\tvalue", "new / value"},
    {"new\r\n/ value", "new / value"},
    {"new+value", "new + value"},
    {"new + value", "new + value"},
    {"new-value", "new - value"},
    {"new - value", "new - value"},
    {"new*value", "new * value"},
    {"new * value", "new * value"},
    {"new+.value", "new +. value"},
    {"new ^ value", "new ^ value"},
    {"new==value ? \"y\" : \"n\"", "new == value ? \"y\" : \"n\""},
    {"new == value ? \"y\" : \"n\"", "new == value ? \"y\" : \"n\""},
    {"new!=value ? \"y\" : \"n\"", "new != value ? \"y\" : \"n\""},
    {"new != value ? \"y\" : \"n\"", "new != value ? \"y\" : \"n\""},
    {"new>=value ? \"y\" : \"n\"", "new >= value ? \"y\" : \"n\""},
    {"new<=value ? \"y\" : \"n\"", "new <= value ? \"y\" : \"n\""},
    {"new<value ? \"y\" : \"n\"", "new < value ? \"y\" : \"n\""},
    {"new < value ? \"y\" : \"n\"", "new < value ? \"y\" : \"n\""},
    {"new>value ? \"y\" : \"n\"", "new > value ? \"y\" : \"n\""},
};

TEST_F(KeywordNamedReferences, ANameLikeAKeywordBeforeAnyOperatorIsAReferenceInBothLanguages) {
    for (const auto &c : kOperators) {
        SCOPED_TRACE(c.expression);
        std::string xml;
        for (const char *p = c.expression; *p; ++p) xml += *p == '<' ? "&lt;" : *p == '&' ? "&amp;" : std::string(1, *p);
        const std::string forms[] = {
            "version = \"4.1.0\";\nP = new page {\n     new = new field { value = \"6\"; }\n"
            "     value = new field { value = \"3\"; }\n     f = new field { value = " +
                std::string(c.expression) + "; }\n}\n",
            "<XFDL version=\"4.1.0\"><page sid=\"P\"><field sid=\"new\"><value>6</value></field>"
            "<field sid=\"value\"><value>3</value></field><field sid=\"f\"><value content=\"compute\"><compute>" +
                xml + "</compute></value></field></page></XFDL>",
        };
        for (const std::string &text : forms) {
            PWSObject *form = read(text);
            ASSERT_NE(form, nullptr) << last_text() << "\n" << text;
            EXPECT_EQ(compute_of(form, "P.f.value"), c.printed);
            for (const char *mime : {"application/zyr_form", "application/x-xfdl"}) {
                const std::string again = written(form, mime);
                ASSERT_FALSE(again.empty()) << last_text();
                PWSObject *back = read(again);
                ASSERT_NE(back, nullptr) << last_text() << "\n" << again;
                EXPECT_EQ(compute_of(back, "P.f.value"), c.printed) << again;
            }
        }
    }
}

// At a form's and a page's level, where a page or an item may be made with new, the
// same: new before '/' names something unless the '/' opens a comment, and a comment
// or a line end between new and the type still makes a page or an item.
TEST_F(KeywordNamedReferences, NewBeforeASlashMakesAnItemOnlyWhenTheSlashOpensAComment) {
    const struct {
        const char *after, *compute;  // what follows "x = new"; the compute of x ("": x is made)
    } cases[] = {
        {"/\"a\";", "new / \"a\""},
        {" / \"a\";", "new / \"a\""},
        {" /\"a\";", "new / \"a\""},
        {"\r\n/\"a\";", "new / \"a\""},
        {" /* a comment */ %s { }", ""},
        {"/* a comment */%s { }", ""},
        {" // a comment\r\n %s { }", ""},
        {"\r\n %s { }", ""},
    };
    auto child = [](PWSObject *parent, const char *name) {
        for (PWSObject *c = FNGetChildren(parent); c; c = FNGetNext(c))
            if (FNGetName(c) && std::string(FNGetName(c)) == name) return c;
        return static_cast<PWSObject *>(nullptr);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.after);
        for (bool formLevel : {true, false}) {
            char statement[96];
            std::snprintf(statement, sizeof statement, (std::string("x = new") + c.after).c_str(),
                          formLevel ? "page" : "field");
            const std::string text = "version = \"4.1.0\";\n" + std::string(formLevel && *c.compute ? statement : "") +
                                     "\nP = new page {\n     " + (formLevel ? "" : statement) +
                                     "\n     new = new field { value = \"6\"; }\n}\n" +
                                     (formLevel && !*c.compute ? statement : "") + "\n";
            PWSObject *form = read(text);
            ASSERT_NE(form, nullptr) << last_text() << "\n" << text;
            const std::string where = formLevel ? "global.global.x" : "P.global.x";
            if (!*c.compute) {
                PWSObject *made = formLevel ? child(form, "x") : child(child(form, "P"), "x");
                ASSERT_NE(made, nullptr) << text;
                EXPECT_STREQ(FNGetType(made), formLevel ? "page" : "field");
                continue;
            }
            EXPECT_EQ(compute_of(form, where.c_str()), c.compute) << text;
            const std::string again = written(form, "application/zyr_form");
            PWSObject *back = read(again);
            ASSERT_NE(back, nullptr) << last_text() << "\n" << again;
            EXPECT_EQ(compute_of(back, where.c_str()), c.compute) << again;
        }
    }
}

// Where a statement may make a page or an item with new, new before any operator is
// the name of something all the same.
TEST_F(KeywordNamedReferences, AtAFormsAndAPagesLevelNewBeforeAnyOperatorIsAReference) {
    for (const auto &c : kOperators) {
        SCOPED_TRACE(c.expression);
        for (bool formLevel : {true, false}) {
            const std::string statement = std::string("x = ") + c.expression + ";";
            const std::string text = "version = \"4.1.0\";\n" + (formLevel ? statement : "") + "\nP = new page {\n     " +
                                     (formLevel ? "" : statement) + "\n     new = new field { value = \"6\"; }\n}\n";
            PWSObject *form = read(text);
            ASSERT_NE(form, nullptr) << last_text() << "\n" << text;
            EXPECT_EQ(compute_of(form, formLevel ? "global.global.x" : "P.global.x"), c.printed) << text;
        }
    }
}

}  // namespace
