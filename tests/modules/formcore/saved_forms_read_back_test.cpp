// Forms the form library saves, transmits and converts read back as the tree they
// were: options a compute made without a value, a signed form whose signed text cannot
// be written again, and every form of our own and every fuzz seed, read, written in
// either language with either write flags, and read again.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "parsed_forms_fixture.h"
#include "tess_dp.h"
#include "tess_err.h"

// The XFDL writer's numbers, apart from the form library's (both name their start-up).
namespace xfdlnames {
#include "xfdl4parse_names.h"
}

namespace {

namespace fs = std::filesystem;

constexpr const char *kUfdl = "application/zyr_form";
constexpr const char *kXfdl = "application/x-xfdl";
constexpr uint32_t kSaving = 4, kTransmitting = 2;

class SavedFormsReadBack : public fltest::ParsedFormsTest {
protected:
    // The form written into memory in the language of mimeType with flags; *status the
    // write's status.
    static std::string write(PWSObject *form, const char *mimeType, uint32_t flags, int16_t *status) {
        void *buffer = nullptr;
        PWSObject *pool = DPOpenMem(&buffer, 0, "wb");
        *status = UFLWriteDocumentPool(form, pool, nullptr, flags, mimeType, nullptr);
        std::string text(static_cast<char *>(buffer), buffer ? static_cast<size_t>(DPTell(pool)) : 0);
        DPClose(&pool);
        cp_free(buffer);
        return text;
    }
    // A node's subtree as both languages keep it: names, types, codes, values (an
    // absent value as the empty one: neither language writes the difference) and
    // computes; with the comments when asked (each language writes its own kind).
    static std::string shape(PWSObject *node, bool comments) {
        std::string s = "{";
        if (const char *n = FNGetName(node)) s += n;
        if (const char *t = FNGetType(node)) s += std::string(" ") + t;
        s += "#" + std::to_string(FNGetTypeCode(node));
        int32_t size = 0;
        const char *v = FNGetBinValue(node, FN_ENCODING_PLAIN, &size);
        if (!FNGetChildren(node)) s += "=" + (v ? std::string(v, static_cast<size_t>(size)) : std::string());
        if (FNGetComputeNode(node)) s += std::string(" compute[") + FNGetComputeString(node) + "]";
        if (comments)
            for (int16_t kind : {FN_COMMENT_BEFORE, FN_COMMENT_AFTER})
                for (size_t i = 1; const char *c = FNGetComment(node, i, kind); ++i)
                    s += " c" + std::to_string(kind) + ":" + c;
        // The options of an item in any order: the form library adds the options it
        // keeps state in after a read, where the first read had not made them yet.
        std::vector<std::string> children;
        for (PWSObject *k = FNGetChildren(node); k; k = FNGetNext(k)) children.push_back(shape(k, comments));
        if (FNGetDepth(node) == 2) std::sort(children.begin(), children.end());
        for (const std::string &child : children) s += " " + child;
        return s + "}";
    }
    static PWSObject *value_of(PWSObject *form, const char *reference) {
        return UFLDereference(form, reference, 0, UFL_SCOPE_OPTION);
    }
    // The texts of the error records made while it lives, one a line.
    class Records {
    public:
        Records() {
            text().clear();
            EXPECT_EQ(TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_FUNCTION, nullptr, keep, 0, 0, 0, 0, &id_), 0);
        }
        ~Records() { TEDeRegisterErrorHandler(theGlobalSystem, id_); }
        Records(const Records &) = delete;
        Records &operator=(const Records &) = delete;
        static std::string &text() {
            static std::string kept;
            return kept;
        }

    private:
        static void keep(TEHandle, int32_t, const char *line) { text() += std::string(line ? line : "") + "\n"; }
        int32_t id_ = 0;
    };
    static std::string history() { return Records::text(); }
    // Whether a record of the history says the form holds what the language cannot:
    // "... cannot hold, and is not written", a character or a name XML cannot hold.
    static bool refused_as_unwritable() {
        const std::string &text = Records::text();
        return text.find("cannot hold") != std::string::npos ||
               text.find("Message=" + std::to_string(xfdlnames::PWS_MSG_XFDL_UNWRITABLE_CHARACTER) + " ") != std::string::npos ||
               text.find("Message=" + std::to_string(xfdlnames::PWS_MSG_XFDL_BAD_XML_NAME) + " ") != std::string::npos;
    }

    Records records_;
};

// A compute that names an option its item lacks makes that option, without a value:
// the form is saved (flags 0 and 4) and transmitted (flag 2) with the option as an
// empty value, in either language, and reads back with it.
TEST_F(SavedFormsReadBack, AnOptionAComputeMadeWithoutAValueIsSavedAndReadBack) {
    const struct {
        const char *language, *text, *written;
    } cases[] = {
        {"UFDL",
         "version = \"4.1.0\";\nP = new page {\n     name = new field { label = \"Name\"; }\n"
         "     greet = new field { value = \"Hello \" +. name.value; }\n}\n",
         "value = \"\";"},
        {"XFDL",
         "<XFDL version=\"4.1.0\"><page sid=\"P\"><field sid=\"name\"><label>Name</label></field>"
         "<field sid=\"greet\"><value content=\"compute\"><compute>\"Hello \" +. name.value</compute></value>"
         "</field></page></XFDL>",
         "<value></value>"},
    };
    const fs::path file = root() / "empty_option.form";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        PWSObject *form = keep(UFLReadFormFromString(c.text, 0));
        ASSERT_NE(form, nullptr) << history();
        PWSObject *made = value_of(form, "P.name.value");
        ASSERT_NE(made, nullptr) << "the compute made the option it names";
        ASSERT_EQ(FNGetValue(made, FN_ENCODING_PLAIN), nullptr) << "made without a value";
        for (uint32_t flags : {0u, kSaving, kTransmitting}) {
            SCOPED_TRACE(flags);
            TEClearError(theGlobalSystem);
            ASSERT_EQ(UFLWriteForm(form, file.c_str(), nullptr, flags), 0) << history();
            const std::string text = fltest::form_file(file);
            EXPECT_NE(text.find(c.written), std::string::npos) << text;
            EXPECT_EQ(text.find("content=\"array\""), std::string::npos) << "no elements, no array\n" << text;
            PWSObject *back = keep(UFLReadForm(file.c_str(), 0));
            ASSERT_NE(back, nullptr) << history() << "\n" << text;
            const char *value = FNGetValue(value_of(back, "P.name.value"), FN_ENCODING_PLAIN);
            EXPECT_STREQ(value ? value : "<none>", "");
            EXPECT_STREQ(FNGetValue(value_of(back, "P.greet.value"), FN_ENCODING_PLAIN), "Hello ");
        }
    }
}

// Writes form in both languages, as saved and as written plainly, and reads each text
// back: the same tree.
void expect_read_back_in_both_languages(PWSObject *form, const std::function<std::string(PWSObject *)> &shape,
                                        const std::function<std::string(PWSObject *, const char *, uint32_t, int16_t *)>
                                            &write,
                                        const std::function<std::string()> &history) {
    for (const char *language : {kUfdl, kXfdl}) {
        for (uint32_t flags : {0u, kSaving}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(flags));
            TEClearError(theGlobalSystem);
            int16_t status = -1;
            const std::string text = write(form, language, flags, &status);
            ASSERT_EQ(status, 0) << history();
            PWSObject *back = UFLReadFormFromString(text.c_str(), 0);
            ASSERT_NE(back, nullptr) << "written, yet it does not read back\n" << history();
            EXPECT_EQ(shape(back), shape(form));
            FNDestroy(back);
        }
    }
}

// A field with a format whose value is longer than a check record takes (32000 bytes),
// held by the form or made by a compute: the field fails its check as any value its
// format refuses, and the form reads, saves in either language and reads back the same.
TEST_F(SavedFormsReadBack, AFormattedValueTooLongToCheckFailsItsCheckAndTheFormReadsBack) {
    const struct {
        const char *what;
        std::string text;
        size_t length;
    } cases[] = {
        {"held", "version = \"4.1.0\";\nP = new page {\n b = new field { value = \"" + std::string(40000, 'V') +
                     "\"; format = [\"dollar\"]; }\n}\n",
         40000},
        {"computed",
         "version = \"4.1.0\";\nP = new page {\n a = new field { value = pad(\"V\", \"65001\"); }\n"
         " b = new field { value = P.a.value; format = [\"dollar\"]; }\n}\n",
         65001},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PWSObject *form = keep(UFLReadFormFromString(c.text.c_str(), 0));
        ASSERT_NE(form, nullptr) << history();
        const char *value = FNGetValue(value_of(form, "P.b.value"), FN_ENCODING_PLAIN);
        EXPECT_EQ(value ? std::strlen(value) : 0, c.length);
        void *state = nullptr;
        ASSERT_EQ(FNGetProperty(UFLDereference(form, "P.b", 0, UFL_SCOPE_ITEM), 0, FN_PROP_CHECKSTATE, &state), 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(state) & 1u, 1u) << "the value fails its check";
        expect_read_back_in_both_languages(
            form, [](PWSObject *f) { return shape(f, false); }, write, history);
    }
}

// A reference to an option by a name its form's language cannot write ("0" in either)
// finds nothing and makes nothing: the form computes (a set() of such a name fails),
// saves in both languages and reads back.  A name the language writes is made.
TEST_F(SavedFormsReadBack, AReferenceByANameTheLanguageCannotWriteMakesNoOption) {
    const char *text = "version = \"4.1.0\";\nP = new page {\n"
                       " f = new field { value = formatString(\"\xc3\xa9t\xc3\xa9\", \"0\") +. "
                       "versionNumberToString(\"16777984\"); }\n"
                       " g = new field { value = isValidFormat(\"1\", \"9a\") +. set(\"ok_1\", \"x\"); }\n"
                       " h = new field { value = set(\"0\", \"x\") +. set(\"a-b\", \"x\"); }\n}\n";
    PWSObject *form = keep(UFLReadFormFromString(text, 0));
    ASSERT_NE(form, nullptr) << history();
    EXPECT_STREQ(FNGetValue(value_of(form, "P.g.value"), FN_ENCODING_PLAIN), "1");
    EXPECT_STREQ(FNGetValue(value_of(form, "P.g.ok_1"), FN_ENCODING_PLAIN), "x");
    for (const char *item : {"P.f", "P.g", "P.h"})
        for (PWSObject *option = FNGetChildren(UFLDereference(form, item, 0, UFL_SCOPE_ITEM)); option;
             option = FNGetNext(option))
            for (const char *unwritable : {"0", "9a", "a-b"})
                EXPECT_STRNE(FNGetName(option), unwritable) << item;
    expect_read_back_in_both_languages(
        form, [](PWSObject *f) { return shape(f, false); }, write, history);
    // An XML name is the XFDL form's to make.
    PWSObject *xfdl = keep(UFLReadFormFromString(
        "<XFDL version=\"4.1.0\"><page sid=\"P\"><field sid=\"h\"><value content=\"compute\"><compute>"
        "set(\"a-b\", \"x\") +. set(\"0\", \"y\")</compute></value></field></page></XFDL>",
        0));
    ASSERT_NE(xfdl, nullptr) << history();
    EXPECT_STREQ(FNGetValue(value_of(xfdl, "P.h.a-b"), FN_ENCODING_PLAIN), "x");
    int16_t status = -1;
    const std::string written = write(xfdl, kXfdl, kSaving, &status);
    ASSERT_EQ(status, 0) << history();
    PWSObject *back = keep(UFLReadFormFromString(written.c_str(), 0));
    ASSERT_NE(back, nullptr) << history();
    EXPECT_EQ(shape(back, false), shape(xfdl, false));
}

// A signature check writes the text the signature covers; when that text cannot be
// written (an element named ae, which XFDL cannot tell from an unnamed one), the
// signature fails and the form still opens, through every read entry.
TEST_F(SavedFormsReadBack, ASignedFormWhoseSignedTextCannotBeWrittenOpensWithTheSignatureFailed) {
    const std::string text =
        "version = \"4.1.0\";\nP = new page {\n     A = new field { value = \"1\"; x_list = [ae = \"1\", \"2\"]; }\n"
        "     S = new signature { signer = \"x\"; signformat = \"application/x-xfdl\"; mimedata = \"AAAA\"; }\n}\n";
    const fs::path file = root() / "signed.frm";
    std::ofstream(file, std::ios::binary) << text;
    const struct {
        const char *entry;
        PWSObject *(*read)(const std::string &text, const fs::path &file);
    } entries[] = {
        {"UFLReadFormFromString", [](const std::string &t, const fs::path &) { return UFLReadFormFromString(t.c_str(), 0); }},
        {"UFLReadForm", [](const std::string &, const fs::path &f) { return UFLReadForm(f.c_str(), 0); }},
        {"UFLReadFormPool",
         [](const std::string &t, const fs::path &) {
             void *buffer = cp_malloc(t.size() + 1);
             std::memcpy(buffer, t.c_str(), t.size() + 1);
             PWSObject *pool = DPOpenMem(&buffer, static_cast<int32_t>(t.size()), "rb");
             PWSObject *form = UFLReadFormPool(pool, 0);
             DPClose(&pool);
             cp_free(buffer);
             return form;
         }},
    };
    for (const auto &e : entries) {
        SCOPED_TRACE(e.entry);
        Records::text().clear();
        PWSObject *form = keep(e.read(text, file));
        ASSERT_NE(form, nullptr) << history();
        EXPECT_NE(history().find("an array element named ae"), std::string::npos) << "the cause is kept\n"
                                                                                  << history();
        int16_t status = 0;
        ASSERT_EQ(UFLGetSignatureVerificationStatus(form, &status), 0);
        EXPECT_NE(status, 0) << "never valid";
        PWSObject *element = FNGetChildren(value_of(form, "P.A.x_list"));
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(FNGetName(element), "ae");
        EXPECT_STREQ(FNGetValue(element, FN_ENCODING_PLAIN), "1");
        EXPECT_EQ(FNGetSigLockCount(value_of(form, "P.A.value")), 0) << "a failed signature locks nothing";
    }
}

// Read, write, read again gives the same tree: every form under the tests' data and
// every fuzz seed that reads, written in its own language and in the other one, as
// saved (4) and as written plainly (0).  A form the other language cannot hold is
// refused with a word saying so, never written wrong.
TEST_F(SavedFormsReadBack, EveryFormAndSeedReadsBackAsItWasInBothLanguages) {
    struct Source {
        fs::path path;
        size_t skip;  // leading bytes that are no form's (the UFDL fuzz target's flags)
    };
    std::vector<Source> sources;
    for (const auto &entry : fs::recursive_directory_iterator(PWS_TEST_DATA)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".frm" || ext == ".xfdl" || ext == ".xfd"))
            sources.push_back({entry.path(), 0});
    }
    for (const char *language : {"ufdl", "xfdl"})
        for (const auto &entry : fs::directory_iterator(fs::path(PWS_FUZZ_CORPUS) / language))
            sources.push_back({entry.path(), std::string(language) == "ufdl" ? 2u : 0u});
    std::sort(sources.begin(), sources.end(), [](const Source &a, const Source &b) { return a.path < b.path; });
    bool someUfdl = false, someXfdl = false;
    for (const Source &source : sources) {
        SCOPED_TRACE(source.path.string());
        const std::string bytes = fltest::form_file(source.path);
        if (bytes.size() < source.skip) continue;
        TEClearError(theGlobalSystem);
        PWSObject *form = keep(UFLReadFormFromString(bytes.substr(source.skip).c_str(), 0));
        // Some seeds are broken on purpose, or hold computes the form library refuses;
        // those with names like keywords read.
        const std::string name = source.path.filename().string();
        EXPECT_TRUE(form || (name != "keyword_before_slash" && name != "quick_computes.xfdl")) << history();
        if (!form) continue;
        // Computes in a circle go round again at every read, so its values move on by
        // the rule for circles: what was written is not what a second read settles on.
        if (name.rfind("circle", 0) == 0) continue;
        const bool xml = bytes.find('<') != std::string::npos && bytes.find('<') == bytes.find_first_not_of(" \t\r\n");
        (xml ? someXfdl : someUfdl) = true;
        for (const char *mime : {kUfdl, kXfdl}) {
            const bool same = std::string(mime) == (xml ? kXfdl : kUfdl);
            for (uint32_t flags : {0u, kSaving}) {
                SCOPED_TRACE(std::string(mime) + " flags " + std::to_string(flags));
                Records::text().clear();
                int16_t status = -1;
                const std::string written = write(form, mime, flags, &status);
                if (status != 0) {
                    EXPECT_TRUE(!same && refused_as_unwritable()) << history();
                    continue;
                }
                PWSObject *back = keep(UFLReadFormFromString(written.c_str(), 0));
                ASSERT_NE(back, nullptr) << history() << "\n" << written;
                EXPECT_EQ(shape(back, same), shape(form, same)) << written;
            }
        }
    }
    EXPECT_TRUE(someUfdl && someXfdl);
}

}  // namespace
