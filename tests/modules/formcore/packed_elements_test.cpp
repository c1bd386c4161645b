// An array option's plain elements kept packed by the UFDL reader until first reached:
// every way a caller reaches them finds the nodes the reader would have made, and the
// form saves, computes and checks as the form built whole does.
#include <functional>
#include <string>

#include "switched_read_fixture.h"
#include "fl_vocabulary_codes.h"
#include "flt_lint.h"
#include "formcore/fl_slots.h"
#include "formcore/nodes/fl_node.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/sign/fl_sign.h"
#include "realistic_form.h"
#include "tessutil/cp_mem_hook.h"

namespace {

// Read with the elements packed (on) or made as nodes.
class PackedElements : public fltest::SwitchedReadTest<fl_set_pack_elements> {
protected:
    static PWSObject *option(PWSObject *form, const char *reference) {
        return PWS_formNodeP_UFLDereference(form, reference, 0, UFL_SCOPE_OPTION);
    }
};

// The options of form that keep packed elements (its pages' items' options, none made).
int packed_options(PWSObject *form) {
    int count = 0;
    for (PWSObject *page = FNGetChildren(form); page; page = FNGetNext(page))
        for (PWSObject *item = FNGetChildren(page); item; item = FNGetNext(item))
            for (PWSObject *o = FNGetChildren(item); o; o = FNGetNext(o)) count += fl_packed_of(fl_node(o)) != nullptr;
    return count;
}

// Every node as the exported walk finds it: what it is, where it was read, its value.
std::string walk_as_found(PWSObject *form) {
    std::string out;
    for (PWSObject *n = form; n; n = fl_next_within(n, form)) {
        const char *type = FNGetType(n), *name = FNGetName(n), *value = FNGetValue(n, FN_ENCODING_PLAIN);
        const char *compute = FNGetComputeString(n);
        out += std::string(static_cast<size_t>(FNGetDepth(n)) * 2, ' ') + (type ? type : "-") + " " +
               (name ? name : "-") + " #" + std::to_string(FNGetTypeCode(n)) + " @" +
               std::to_string(FNGetStartLine(n)) + "-" + std::to_string(FNGetEndLine(n)) + " e" +
               std::to_string(FNGetValueEncoding(n)) + " = " + (value ? "\"" + std::string(value) + "\"" : "-") +
               (compute ? " <" + std::string(compute) + ">" : "") +
               (FNGetParentForm(n) && FNGetChildren(FNGetParentForm(n)) == n ? " (first)" : "") +
               (FNGetPrevious(n) ? "" : " (no previous)") + "\n";
    }
    return out;
}

const std::string kPackedArrays =
    "version = \"4.0.0\";\n"
    "p1 = new page\n{\n"
    "     f = new field\n     {\n          value = \"12\";\n          size = [\"30\", \"1\"];\n"
    "          format = [\"dollar\", \"optional\"];\n          font = [\"Helvetica\", \"10\", \"plain\"];\n     }\n"
    "     g = new field { value<\"0\"> = f.size[0] + f.value; size = [\"\", \"x\"]; bgcolor = [\"300\", \"0\"]; }\n"
    "     d = new data { mimedata = [\"aGk=\", \"aGk=\"]; }\n"
    "}\n";

// The arrays of kPackedArrays as the exported walk finds them.
std::string arrays_of(PWSObject *form) {
    std::string out;
    for (const char *reference : {"p1.f.size", "p1.f.format", "p1.f.font", "p1.g.size", "p1.g.bgcolor", "p1.d.mimedata"}) {
        PWSObject *o = PWS_formNodeP_UFLDereference(form, reference, 0, UFL_SCOPE_OPTION);
        out += std::string(reference) + (o ? "" : " missing") + "\n";
        if (o) out += walk_as_found(o);
    }
    return out;
}

// A signature button whose filters are arrays kept packed.
const std::string kPackedFilters =
    "version = \"4.0.0\";\n"
    "p1 = new page\n{\n"
    "     f = new field { value = \"1\"; size = [\"30\", \"1\"]; font = [\"Times\", \"12\"]; }\n"
    "     t = new label { value = \"Title\"; }\n"
    "     signit = new button { type = \"signature\"; signature = \"sig\"; signitems = [\"keep\", \"field\"];\n"
    "          signoptions = [\"omit\", \"font\"]; }\n"
    "}\n";

// Findings on the elements of every kind of array the reader keeps packed and the form
// checker reads: numbers out of range or not numbers, colour names and shapes, font
// sizes and styles, a format that does not load on an item without a check record.
const std::string kElementFindings =
    "version = \"4.0.0\";\n"
    "p1 = new page\n{\n"
    "     a = new field\n     {\n          value = \"x\";\n          size = [\"300\", \"y\"];\n"
    "          fontinfo = [\"Arial\", \"99\", \"bold\", \"wavy\"];\n          labelfontinfo = [\"Arial\"];\n"
    "          bgcolor = [\"300\", \"0\"];\n          fontcolor = [\"nocolour\"];\n"
    "          bordercolor = [\"1\", \"2\"];\n          labelbgcolor = [\"\"];\n"
    "          labelfontcolor = [\"1\", \"x\", \"3\", \"4\"];\n          format = [\"nonsense\", \"optional\"];\n"
    "     }\n"
    "     b = new label { value = \"y\"; size = [\"1\", \"2\", \"3\"];\n"
    "          fontinfo = [\"Times\", \"2\", \"italic\", \"underline\", \"bold\", \"plain\"];\n"
    "          format = [\"weekday\"]; }\n"
    "     c = new field { value = \"1\"; size = [\"30\", \"1\"]; fontinfo = [\"Courier\", \"10\"];\n"
    "          bgcolor = [\"0\", \"128\", \"255\"]; format = [\"integer\", \"optional\"]; }\n"
    "}\n";

// The form checker reads the texts of arrays kept packed without having their nodes
// made: at every level it draws the findings it draws on the form built whole (an
// element's finding names the element, made then for good, as the callback may keep
// it), an array without a finding keeps its elements packed, and a check of a form
// whose arrays draw none asks the allocator for nothing more than on the form built
// whole.
TEST_F(PackedElements, TheFormCheckReadsPackedArraysAsTexts) {
    for (int16_t level = 0; level <= 2; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        expect_alike_both_ways(kElementFindings, [level](PWSObject *form, bool) {
            std::string found;
            EXPECT_GE(FLTCheckForm(form, &found, fltest::note_finding, level), 0);
            return found;
        });
    }
    PWSObject *form = read_form(kElementFindings, true);
    ASSERT_NE(form, nullptr);
    std::string found;
    EXPECT_GE(FLTCheckForm(form, &found, fltest::note_finding, 1), 0);
    EXPECT_NE(found.find("p1.a.size[0]"), std::string::npos) << found;
    EXPECT_NE(found.find("p1.b.fontinfo[1]"), std::string::npos) << found;
    for (const char *quiet : {"p1.c.size", "p1.c.fontinfo", "p1.c.bgcolor", "p1.c.format"})
        EXPECT_NE(fl_packed_of(fl_node(option(form, quiet))), nullptr) << quiet;
    for (const char *shown : {"p1.a.size", "p1.a.bgcolor", "p1.b.fontinfo"})
        EXPECT_EQ(fl_packed_of(fl_node(option(form, shown))), nullptr) << shown;
    PWS_formNodeP_UFLDestroy(form);

    // The allocations of one check, counted down by the failure hook set far ahead.
    auto allocations = [](PWSObject *f) {
        constexpr uint32_t kFar = 1u << 30;
        cp_mem_fail_nth(kFar);
        std::string ignored;
        EXPECT_EQ(FLTCheckForm(f, &ignored, fltest::note_finding, 2), 0) << ignored;
        const uint32_t made = kFar - *cp_mem_fail_countdown();
        cp_mem_fail_nth(0);
        return made;
    };
    const std::string realistic = realform::make(realform::Language::Ufdl, 30000);
    expect_alike_both_ways(realistic, [&](PWSObject *f, bool packed) {
        const int before = packed_options(f);
        const uint32_t made = allocations(f);
        if (packed) {
            EXPECT_GT(before, 0);
        }
        EXPECT_EQ(packed_options(f), before) << "no array lost its packed elements";
        return std::to_string(made) + " allocations";
    });
}

// The build loads a field's format kept packed from its texts, making no element: each
// field's stored value, check state and check record come out as on the form built
// whole, for formats that load, that do not, and that reformat the value.
TEST_F(PackedElements, TheBuildLoadsPackedFormatsFromTheirTexts) {
    const std::string form =
        "version = \"4.0.0\";\n"
        "p1 = new page\n{\n"
        "     d = new field { value = \"1234.5\"; format = [\"dollar\", \"add_ds\", \"comma_delimit\"]; }\n"
        "     i = new field { value = \"12a\"; format = [\"integer\", \"mandatory\"]; }\n"
        "     u = new field { value = \"abc\"; format = [\"string\", \"upper_case\"]; }\n"
        "     n = new field { value = \"abc\"; format = [\"nonsense\"]; }\n"
        "     b = new field { value = \"abc\"; format = [\"string\", \"bold\"]; }\n"
        "     e = new field { value = \"\"; format = [\"string\", \"\"]; }\n"
        "     t = new field { value = \"10:30 PM\"; format = [\"time\", \"strip_meridiem\"]; }\n"
        "     c = new combobox { value = \"x\"; format = [\"string\", \"lower_case\"]; }\n"
        "}\n";
    expect_alike_both_ways(form, [](PWSObject *f, bool packed) {
        std::string out;
        for (const char *name : {"d", "i", "u", "n", "b", "e", "t", "c"}) {
            PWSObject *item = PWS_formNodeP_UFLDereference(f, (std::string("p1.") + name).c_str(), 0, UFL_SCOPE_ITEM);
            PWSObject *format = fl_child_by_code(item, FL_OPTION_FORMAT);
            if (packed) {
                EXPECT_NE(fl_packed_of(fl_node(format)), nullptr) << name << ": the load made no element";
            }
            const char *value = FNGetValue(fl_child_by_code(item, FL_OPTION_VALUE), FN_ENCODING_PLAIN);
            // A record the build left owed is loaded again here, as the build loaded it:
            // from the texts, asking the allocator for no more than from the nodes.
            PWSObject *record = nullptr;
            constexpr uint32_t kFar = 1u << 30;
            cp_mem_fail_nth(kFar);
            const int16_t has = PWS_formNodeP_UFLGetCheckRec(item, &record);
            const uint32_t made = kFar - *cp_mem_fail_countdown();
            cp_mem_fail_nth(0);
            out += std::string(name) + " = " + (value ? value : "-") + " allocations " + std::to_string(made) + " result " +
                   std::to_string(PWS_formNodeP_UFLGetFormatResult(item)) + " record " + std::to_string(has) +
                   (record ? " type " + std::to_string(FTGetCheckType(record)) : std::string(" none")) + "\n";
        }
        return out;
    });
}

// Read with the elements packed and read with every element a node, the forms answer
// every exported walk alike, save the same bytes in both languages, compute the same
// values and draw the same findings.
TEST_F(PackedElements, AFormReadPackedAnswersAsTheFormBuiltWhole) {
    const std::string data = PWS_TEST_DATA;
    const std::vector<fltest::NamedForm> cases = {
        {"arrays of every kind", kPackedArrays},
        {"the sample order form", fltest::form_file(data + "/forms/order.frm")},
        {"an old claim form", fltest::form_file(data + "/forms/old_claim.frm")},
        {"the options the build gives", fltest::form_file(data + "/built_options/form.frm")},
        {"the realistic form", realform::make(realform::Language::Ufdl, 30000)},
        {"a signature's filters", kPackedFilters},
    };
    const std::vector<fltest::NamedWay> ways = {
        {"the findings of the form check",
         [](PWSObject *f) {
             std::string found;
             EXPECT_GE(FLTCheckForm(f, &found, fltest::note_finding, 0), 0);
             return found;
         }},
        {"the tree", walk_as_found},
        {"what a signature button's filters let through",
         [](PWSObject *f) {
             PWSObject *button = PWS_formNodeP_UFLDereference(f, "p1.signit", 0, UFL_SCOPE_ITEM);
             if (!button) return std::string();
             char *text = nullptr;
             EXPECT_EQ(UFLWriteFormToString(f, &text, button, FL_FILTER_SIGN), 0);
             std::string out = text ? text : "";
             cp_free(text);
             EXPECT_NE(out.find("signit"), std::string::npos) << out;
             EXPECT_EQ(out.find("Title"), std::string::npos) << out;
             return out;
         }},
        {"saved as UFDL", [](PWSObject *f) { return fltest::written(f, "application/zyr_form"); }},
        {"saved as XFDL", [](PWSObject *f) { return fltest::written(f, "application/x-xfdl"); }},
    };
    expect_alike_every_way(cases, ways, [](PWSObject *form, bool packed) {
        if (packed) {
            EXPECT_GT(packed_options(form), 0);
        } else {
            EXPECT_EQ(packed_options(form), 0);
        }
    });
}

// The reader keeps plain arrays packed (a mimedata's encoded elements are made at once),
// and each way in makes the nodes: a reference to an element, a compute that reads
// one, a child added, the option's extras, a signature's filter.
TEST_F(PackedElements, EachWayInMakesTheElementsTheReaderWouldHaveMade) {
    PWSObject *whole = read_form(kPackedArrays, false);
    ASSERT_NE(whole, nullptr);
    const std::string wholeWalk = walk_as_found(whole);
    PWS_formNodeP_UFLDestroy(whole);
    auto packed_at = [](PWSObject *f, const char *reference) {
        PWSObject *o = option(f, reference);
        return o && fl_packed_of(fl_node(o)) != nullptr;
    };
    using Way = std::function<void(PWSObject *)>;
    const struct {
        const char *name;
        const char *reached;  // the option whose elements the way made
        Way way;
    } ways[] = {
        {"a reference to an element", "p1.g.size",
         [](PWSObject *f) {
             PWSObject *e = PWS_formNodeP_UFLDereference(f, "p1.g.size[1]", 0, UFL_SCOPE_OPTION);
             ASSERT_NE(e, nullptr);
             EXPECT_STREQ(FNGetValue(e, FN_ENCODING_PLAIN), "x");
         }},
        {"the form checked", "",
         [](PWSObject *f) {
             std::string found;
             EXPECT_GE(FLTCheckForm(f, &found, fltest::note_finding, 0), 0);
             EXPECT_NE(found.find("p1.g.bgcolor"), std::string::npos) << found;
             // The elements of an option without findings were let go again; those of an
             // option with one stay, as the callback may have kept them.
             EXPECT_NE(fl_packed_of(fl_node(option(f, "p1.f.format"))), nullptr);
             for (const char *shown : {"p1.f.font", "p1.g.size", "p1.g.bgcolor"})
                 EXPECT_EQ(fl_packed_of(fl_node(option(f, shown))), nullptr) << shown;
         }},
        {"the children read", "p1.f.font", [](PWSObject *f) { EXPECT_NE(FNGetChildren(option(f, "p1.f.font")), nullptr); }},
        {"a child appended", "p1.f.format",
         [](PWSObject *f) {
             PWSObject *o = option(f, "p1.f.format");
             PWSObject *extra = FNNew();
             ASSERT_EQ(FNSetValueCopy(extra, "mandatory", FN_ENCODING_PLAIN), 0);
             FNAppendChild(o, extra);
             EXPECT_EQ(FNGetPrevious(extra), FNGetNext(FNGetChildren(o)));
             FNDestroy(extra);
         }},
        {"a property set", "p1.g.bgcolor",
         [](PWSObject *f) {
             PWSObject *o = option(f, "p1.g.bgcolor");
             EXPECT_EQ(FNSetProperty(o, 0, 777, nullptr), 0);
             FNDestroyProperty(o, 0, 777);
         }},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.name);
        PWSObject *form = read_form(kPackedArrays, true);
        ASSERT_NE(form, nullptr);
        for (const char *reference : {"p1.f.format", "p1.f.font", "p1.g.size", "p1.g.bgcolor"})
            EXPECT_TRUE(packed_at(form, reference)) << reference << ": the format's load and the form check let go";
        EXPECT_FALSE(packed_at(form, "p1.f.size")) << "the first compute run reached an element";
        EXPECT_FALSE(packed_at(form, "p1.d.mimedata")) << "encoded elements are made as nodes";
        w.way(form);
        if (*w.reached) {
            EXPECT_FALSE(packed_at(form, w.reached));
        }
        EXPECT_EQ(walk_as_found(form), wholeWalk);
        PWS_formNodeP_UFLDestroy(form);
    }
}

// A compute that reads an element finds it (the first compute run reaches it through
// the reference), and again after the value it adds to changes.
TEST_F(PackedElements, AComputeReadsAnElementKeptPacked) {
    PWSObject *form = read_form(kPackedArrays, true);
    ASSERT_NE(form, nullptr);
    EXPECT_STREQ(FNGetValue(option(form, "p1.g.value"), FN_ENCODING_PLAIN), "42.000000");
    ASSERT_EQ(PWS_formNodeP_UFLSetLiteralByRef(form, "p1.f.value", 0, "8"), 0);
    EXPECT_STREQ(FNGetValue(option(form, "p1.g.value"), FN_ENCODING_PLAIN), "38.000000");
    PWS_formNodeP_UFLDestroy(form);
}

// Without the memory for the element nodes, the way in reports the want and finds none
// yet; the form is whole, and the next way in finds every element.
TEST_F(PackedElements, AWantOfMemoryWhileMakingTheElementsLeavesTheFormWhole) {
    PWSObject *whole = read_form(kPackedArrays, false);
    ASSERT_NE(whole, nullptr);
    const std::string wholeWalk = walk_as_found(whole);
    PWS_formNodeP_UFLDestroy(whole);
    const uint32_t n = fltest::until_no_failure("the unpack", [&](uint32_t nth) {
        PWSObject *form = read_form(kPackedArrays, true);
        PWSObject *font = option(form, "p1.f.font");
        TEClearError(theGlobalSystem);
        cp_mem_fail_nth(nth);
        PWSObject *first = FNGetChildren(font);
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        if (failed) {
            EXPECT_EQ(first, nullptr);
            EXPECT_EQ(pwstest::last_record(TE_ERROR).message, uint32_t{PWS_MSG_OUT_OF_MEMORY});
            EXPECT_NE(fl_packed_of(fl_node(font)), nullptr) << "the elements are still kept";
        } else {
            EXPECT_NE(first, nullptr);
        }
        EXPECT_EQ(walk_as_found(form), wholeWalk);
        PWS_formNodeP_UFLDestroy(form);
        return failed;
    });
    EXPECT_GT(n, 3u) << "three elements, each a node";
}

// A want of memory in the form check while it has the elements it reads made is a
// failure, never a finding the form does not draw; a read that meets one fails with a
// report or gives every array whole; a save that meets one fails or writes them all.
TEST_F(PackedElements, AWantOfMemoryInTheCheckReadOrSaveIsNeverAFindingOrALostElement) {
    PWSObject *whole = read_form(kPackedArrays, false);
    ASSERT_NE(whole, nullptr);
    const std::string wholeWalk = walk_as_found(whole), wholeArrays = arrays_of(whole);
    std::string wholeFound;
    EXPECT_GE(FLTCheckForm(whole, &wholeFound, fltest::note_finding, 0), 0);
    char *wholeText = nullptr;
    ASSERT_EQ(UFLWriteFormToString(whole, &wholeText, nullptr, 0), 0);
    const std::string wholeSaved = wholeText;
    cp_free(wholeText);
    PWS_formNodeP_UFLDestroy(whole);
    fltest::until_no_failure("the check", [&](uint32_t nth) {
        PWSObject *form = read_form(kPackedArrays, true);
        std::string found;
        cp_mem_fail_nth(nth);
        const int16_t status = FLTCheckForm(form, &found, fltest::note_finding, 0);
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        // Each finding's message and reference is one of the form's (a want of memory
        // may cut a finding's excerpt short, as it may without packed elements).
        size_t from = 0;
        for (size_t end; (end = found.find('\n', from)) != std::string::npos; from = end + 1) {
            const std::string line = found.substr(from, end - from);
            const std::string said = line.substr(0, line.find(" | ", line.find(" | ") + 3));
            EXPECT_NE(wholeFound.find(said), std::string::npos) << "status " << status << ": " << line;
        }
        if (!failed) {
            EXPECT_EQ(found, wholeFound);
        }
        EXPECT_EQ(walk_as_found(form), wholeWalk);
        PWS_formNodeP_UFLDestroy(form);
        return failed;
    });
    fltest::until_no_failure("the read", [&](uint32_t nth) {
        TEClearError(theGlobalSystem);
        cp_mem_fail_nth(nth);
        PWSObject *form = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), kPackedArrays.c_str(), 2);
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        if (!form) {
            EXPECT_TRUE(failed);
            EXPECT_NE(pwstest::last_record(TE_ERROR).message, 0u);
            return failed;
        }
        // (A read that met the want in the options its build gives may lack some, as
        // it may without packed elements: the arrays are what is compared.)
        EXPECT_EQ(arrays_of(form), wholeArrays);
        PWS_formNodeP_UFLDestroy(form);
        return failed;
    });
    fltest::until_no_failure("the save", [&](uint32_t nth) {
        PWSObject *form = read_form(kPackedArrays, true);
        char *text = nullptr;
        cp_mem_fail_nth(nth);
        const int16_t status = UFLWriteFormToString(form, &text, nullptr, 0);
        const bool failed = cp_mem_failed();
        cp_mem_fail_nth(0);
        if (status == 0) {
            EXPECT_EQ(std::string(text ? text : ""), wholeSaved);
        } else {
            EXPECT_TRUE(failed);
        }
        cp_free(text);
        PWS_formNodeP_UFLDestroy(form);
        return failed;
    });
}

}  // namespace
