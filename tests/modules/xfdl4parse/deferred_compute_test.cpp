// The computes of a read are compiled after the document, all in one run: what a read
// gives and reports must be what compiling each at its end tag gave.  A cval before
// or after its compute, literal computes among them; a bad compute with later faults
// of every kind (the compute's failure is the read's error, nothing after it is
// reported); later faults after good computes still reported; the same through a file
// pool read in chunks.
#include <fstream>

#include "../../support/pws_temp_dir.h"
#include "xfdl_fixture.h"

namespace {

using xfdltest::XfdlTest;

class XfdlDeferredCompute : public XfdlTest {
protected:
    // The last error's location and text after reading text, or the printed tree.
    static std::string outcome(const std::string &text) {
        TEClearError(theGlobalSystem);
        PWSObject *form = read(text);
        if (!form) {
            pwstest::Record r = pwstest::last_record(TE_ERROR);
            return "error " + std::to_string(r.location) + " " + std::to_string(r.message) + " " + r.text;
        }
        std::string t = xfdltest::print(form);
        FNDestroy(form);
        return t;
    }
    static std::string outcome_from_file(const std::string &text) {
        pwstest::TempDir dir("pws_xfdl_deferred_");
        std::string path = dir.path() + "/form.xfd";
        std::ofstream(path, std::ios::binary) << text;
        PWSObject *pool = DPOpenFile(path.c_str(), "rb");
        EXPECT_NE(pool, nullptr);
        TEClearError(theGlobalSystem);
        PWSObject *form = nullptr;
        int16_t status = _UFLReadXMLFormFromPool(parser(), pool, 0, &form);
        DPClose(&pool);
        EXPECT_EQ(status == 0, form != nullptr);
        if (!form) {
            pwstest::Record r = pwstest::last_record(TE_ERROR);
            std::string t = r.text;
            for (size_t at; (at = t.find(path)) != std::string::npos;) t.replace(at, path.size(), "MEMORY");
            return "error " + std::to_string(r.location) + " " + std::to_string(r.message) + " " + t;
        }
        std::string t = xfdltest::print(form);
        FNDestroy(form);
        return t;
    }
    static std::string form(const std::string &body) {
        return "<XFDL version=\"4.0.0\"><page sid=\"P\"><field sid=\"F\">" + body + "</field></page></XFDL>";
    }
};

TEST_F(XfdlDeferredCompute, CvalAndComputeInEitherOrder) {
    const struct {
        const char *body, *expected;
    } cases[] = {
        {"<v content=\"compute\"><cval>c1</cval><compute>\"lit\"</compute></v>", "{v#7FFF=lit}"},
        {"<v content=\"compute\"><compute>\"lit\"</compute><cval>c2</cval></v>", "{v#7FFF=c2}"},
        {"<v content=\"compute\"><compute>a + b</compute><cval>c3</cval></v>", "{v#7FFF=c3 compute[a + b]}"},
        {"<v content=\"compute\"><cval>c4</cval><compute>a</compute></v>", "{v#7FFF=c4 compute[a]}"},
        {"<v content=\"compute\"><compute>a</compute></v>", "{v#7FFF compute[a]}"},
        {"<v content=\"compute\"><compute>\"x\"</compute><cval></cval></v>", "{v#7FFF=}"},
    };
    std::string all, expected;
    for (const auto &c : cases) {
        EXPECT_EQ(item(c.body), c.expected) << c.body;
        all += c.body;
        expected += std::string(expected.empty() ? "" : " ") + c.expected;
    }
    // All in one item: each cval still lands after or before its own compute.
    EXPECT_EQ(item(all), expected);
}

TEST_F(XfdlDeferredCompute, ABadComputeIsTheReadsErrorWhateverComesAfter) {
    const std::string bad = "<b content=\"compute\"><compute>a +</compute></b>";
    const std::string good = "<g content=\"compute\"><compute>x.value</compute></g>";
    const std::string alone = outcome(form(good + bad));
    ASSERT_EQ(alone.rfind("error", 0), 0u) << alone;
    const std::string later[] = {
        "text between options",                                  // character data
        "<c content=\"nonsense\">1</c>",                         // bad content attribute
        "<d content=\"compute\"><other/></d>",                   // bad tag in a computed option
        "<e content=\"compute\"><compute>1</compute><compute>2</compute></e>",  // duplicate compute
        "<f>1</g>",                                              // XML: mismatched tag
        "<h content=\"compute\"><compute>c +</compute></h>",     // a second bad compute
    };
    for (const std::string &after : later) {
        EXPECT_EQ(outcome(form(good + bad + after)), alone) << after;
        EXPECT_EQ(outcome_from_file(form(good + bad + after)), alone) << after;
    }
    // The document cut short after the bad compute.
    std::string cut = form(good + bad);
    cut.resize(cut.size() - 8);
    EXPECT_EQ(outcome(cut), alone);
}

TEST_F(XfdlDeferredCompute, FaultsAfterGoodComputesAreStillReported) {
    const std::string good = "<g content=\"compute\"><compute>x.value + \"1\"</compute></g>";
    for (const std::string &after : {std::string("stray text"), std::string("<f>1</g>")}) {
        std::string without = outcome(form(after));
        ASSERT_EQ(without.rfind("error", 0), 0u) << without;
        // The same message; the place moves with the text before it.
        std::string with = outcome(form(good + after));
        EXPECT_EQ(with.substr(0, with.find(' ', 6)), without.substr(0, without.find(' ', 6))) << with;
        EXPECT_EQ(outcome_from_file(form(good + after)), with);
    }
}

TEST_F(XfdlDeferredCompute, ManyComputesAcrossChunksCompileInOrder) {
    // Enough computes that a file pool feeds the document in several chunks.
    std::string body, expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        const bool literal = i % 7 == 0;
        body += "<o" + n + " content=\"compute\"><compute>" + (literal ? "\"v" + n + "\"" : "p" + n + ".value") +
                "</compute><cval>" + (i % 3 ? "c" + n : "") + "</cval></o" + n + ">";
        expected += " {o" + n + "#7FFF=" + (i % 3 ? "c" + n : "") + (literal ? "" : " compute[p" + n + ".value]") + "}";
    }
    const std::string text = form(body);
    ASSERT_GT(text.size(), size_t{64} << 10);
    std::string fromMemory = outcome(text), fromFile = outcome_from_file(text);
    EXPECT_NE(fromMemory.find(expected.substr(1)), std::string::npos) << fromMemory.substr(0, 300);
    EXPECT_EQ(fromFile, fromMemory);
}

}  // namespace
