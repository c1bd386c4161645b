// Forms whose computes make them grow, opened and edited by a program of a user's
// through the client layer (a real process, reading a form file): ordinary ones read
// whole and keep what they made through later edits, a press copies once, a compute
// reads a field of many megabytes without holding a copy of it, a computed value too
// long for its format fails its check as a typed one does, and a form whose copies would
// take gigabytes stops growing with its message while its other edits keep working.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../support/pws_temp_dir.h"
#include "pws_sanitizers.h"
#include "../../support/pws_test_run.h"

namespace {

// What the probe printed: each "key=value" line by its key (the last line of a key wins).
using Answers = std::map<std::string, std::string>;

class GrowingForms : public ::testing::Test {
protected:
    // Writes text as a form file, opens it with the probe and runs commands; the answers.
    Answers open(const std::string &text, const std::vector<std::string> &commands) {
        const std::string path = dir_.path() + "/form.frm";
        std::ofstream(path, std::ios::binary) << text;
        std::vector<std::string> argv = {FORM_EDITS_PROBE, path};
        argv.insert(argv.end(), commands.begin(), commands.end());
        int status = -1;
        output_ = pwstest::run_program(
            argv, &status,
            {"PAGEWISE_SYSTEM_DIR=" + std::string(PWS_STAGE_DIR) + "/lib", "TMPDIR=" + dir_.path(),
             "XDG_RUNTIME_DIR=" + dir_.path(), "XDG_CONFIG_HOME=" + dir_.path(), "XDG_DATA_HOME=" + dir_.path()});
        Answers answers;
        std::istringstream lines(output_);
        for (std::string line; std::getline(lines, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) answers[line.substr(0, eq)] = line.substr(eq + 1);
        }
        EXPECT_EQ(status, 0) << output_;
        EXPECT_EQ(answers["done"], "1") << output_;
        return answers;
    }
    // Each step's answers in order, for commands asked more than once.
    std::vector<std::string> all(const std::string &key) const {
        std::vector<std::string> found;
        std::istringstream lines(output_);
        for (std::string line; std::getline(lines, line);)
            if (line.compare(0, key.size() + 1, key + "=") == 0) found.push_back(line.substr(key.size() + 1));
        return found;
    }
    std::string saved() const { return dir_.path() + "/saved.frm"; }
    const std::string &output() const { return output_; }

private:
    pwstest::TempDir dir_{"pws_growing_forms_"};
    std::string output_;
};

long number(const std::string &text) { return std::strtol(text.c_str(), nullptr, 10); }

const char *const kHead = "version = \"4.1.0\";\np = new page {\n u = new field { value = \"\"; }\n";

// Two hundred fields that each copy a row of three options when they are empty: every
// copy is made when the form is read, none fails, and a later edit makes none.
TEST_F(GrowingForms, TwoHundredFieldsCopyingARowReadWhole) {
    auto form = [](bool filled) {
        std::string text = std::string(kHead) +
                           " tmpl = new field { value = \"row\"; label = \"Row\"; help = \"h\"; }\n";
        for (int k = 0; k < 200; ++k) {
            const std::string b = "b" + std::to_string(k);
            text += " " + b + " = new field { value = " +
                    (filled ? std::string("\"made\"")
                            : "(" + b + ".value == \"\") ? duplicate(\"tmpl\", \"item\", \"tmpl\", \"item\", "
                                        "\"after_sibling\") : " + b + ".value") +
                    "; }\n";
        }
        return text + "}\n";
    };
    const long without = number(open(form(true), {"items"})["items"]);
    Answers a = open(form(false), {"items", "reports", "set", "p.u.value", "edited", "items", "reports"});
    const std::vector<std::string> items = all("items");
    ASSERT_EQ(items.size(), 2u) << output();
    EXPECT_EQ(number(items[0]), without + 200) << "every field copies its row at once";
    EXPECT_EQ(items[1], items[0]) << "a later edit copies nothing more";
    EXPECT_EQ(a["set p.u.value"], "0");
    for (const std::string &reports : all("reports")) EXPECT_EQ(reports, "0 0 0 0") << output();
}

// A press copies once: a button (or a field) whose compute copies its own item when a
// reads "12", and a field whose compute copies another item, each make one copy for the
// change, the set answers 0 and nothing is refused; an unrelated edit copies nothing, and
// the next press copies once for each item that copies (the copy now among them).
TEST_F(GrowingForms, APressCopiesOnce) {
    const struct {
        const char *what;
        std::string items;
        long secondPress;  // the copies the second press makes
    } cases[] = {
        {"a button copying itself",
         " c = new button { value = a.value == \"12\" ? duplicate(\"p.c\", \"item\", \"p.c\", \"item\", "
         "\"after sibling\", \"\") : \"no\"; }\n",
         2},
        {"a field copying itself",
         " c = new field { value = a.value == \"12\" ? duplicate(\"p.c\", \"item\", \"p.c\", \"item\", "
         "\"after sibling\", \"\") : \"no\"; }\n",
         2},
        {"a field copying another item",
         " x = new field { value = \"row\"; }\n"
         " c = new field { value = a.value == \"12\" ? duplicate(\"p.x\", \"item\", \"p.x\", \"item\", "
         "\"after sibling\") : \"no\"; }\n",
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Answers a = open(std::string(kHead) + " a = new field { value = \"\"; }\n" + c.items + "}\n",
                         {"items", "set", "p.a.value", "12", "items", "set", "p.u.value", "x", "items", "set", "p.a.value",
                          "1", "set", "p.a.value", "12", "items", "reports"});
        const std::vector<std::string> items = all("items"), sets = all("set p.a.value");
        ASSERT_EQ(items.size(), 4u) << output();
        EXPECT_EQ(number(items[1]), number(items[0]) + 1) << "the press makes one copy";
        EXPECT_EQ(items[2], items[1]) << "an unrelated edit makes none";
        EXPECT_EQ(number(items[3]), number(items[2]) + c.secondPress) << "the next press";
        EXPECT_EQ(sets, (std::vector<std::string>{"0", "0", "0"})) << output();
        EXPECT_EQ(a["set p.u.value"], "0");
        EXPECT_EQ(a["reports"], "0 0 0 0") << output();
    }
}

// What a compute only reads it does not hold: strlen of a field of 17,000,000 bytes gives
// its length, and three computes reading a field of 6 MB each give theirs, with every
// later edit, related or not, answering 0.
TEST_F(GrowingForms, ComputesReadingLongFieldsGiveTheirResults) {
    const std::string long17(17000000, 'x');
    Answers a = open(std::string(kHead) + " att = new field { value = \"" + long17 +
                         "\"; }\n c0 = new field { value = strlen(att.value); }\n}\n",
                     {"get", "p.c0.value", "set", "p.u.value", "x", "reports"});
    EXPECT_EQ(a["get p.c0.value"], "8 17000000");
    EXPECT_EQ(a["set p.u.value"], "0");
    EXPECT_EQ(a["reports"], "0 0 0 0");

    std::string text = std::string(kHead) + " att = new field { value = \"" + std::string(6000000, 'y') +
                       "\"; }\n x = new field { value = \"!\"; }\n";
    for (int k = 1; k <= 3; ++k)
        text += " c" + std::to_string(k) + " = new field { value = strlen(att.value) +. x.value; }\n";
    a = open(text + "}\n", {"get", "p.c3.value", "set", "p.u.value", "x", "set", "p.x.value", "?", "get", "p.c3.value",
                            "set", "p.att.value", "@7000000:z", "get", "p.c1.value", "reports"});
    const std::vector<std::string> c3 = all("get p.c3.value");
    ASSERT_EQ(c3.size(), 2u) << output();
    EXPECT_EQ(c3[0], "8 6000000!");
    EXPECT_EQ(c3[1], "8 6000000?");
    EXPECT_EQ(a["get p.c1.value"], "8 7000000?");
    EXPECT_EQ(a["set p.u.value"], "0");
    EXPECT_EQ(a["set p.x.value"], "0");
    EXPECT_EQ(a["set p.att.value"], "0");
    EXPECT_EQ(a["reports"], "0 0 0 0");
}

// What calls' arguments keep between calls stays small however many computes read a long
// field: forty computes reading a field of 3 MB each keep at most a few copies of it,
// and every one still gives its result, also after the field changes.
TEST_F(GrowingForms, ArgumentsKeptBetweenCallsStaySmall) {
    std::string text = std::string(kHead) + " att = new field { value = \"" + std::string(3000000, 'y') + "\"; }\n";
    for (int k = 0; k < 40; ++k) text += " c" + std::to_string(k) + " = new field { value = strlen(att.value); }\n";
    Answers a = open(text + "}\n", {"get", "p.c39.value", "set", "p.att.value", "@4000000:z", "get", "p.c0.value",
                                    "get", "p.c39.value", "reports", "peak"});
    const std::vector<std::string> c39 = all("get p.c39.value");
    ASSERT_EQ(c39.size(), 2u) << output();
    EXPECT_EQ(c39[0], "7 3000000");
    EXPECT_EQ(c39[1], "7 4000000");
    EXPECT_EQ(a["get p.c0.value"], "7 4000000");
    EXPECT_EQ(a["set p.att.value"], "0");
    EXPECT_EQ(a["reports"], "0 0 0 0");
    // Forty kept copies would be 160 MB.  The address sanitizer's quarantine holds the
    // copies each evaluation lets go, so its build's peak tells nothing of what is kept.
    if (!PWS_ADDRESS_SANITIZER) {
        EXPECT_LT(number(a["peak"]), 80l * 1024) << "kB held at the peak";
    }
}

// A value longer than a format's check takes (32,000 bytes) fails its check whether it
// was computed or written in the form; one byte less passes either way.
TEST_F(GrowingForms, AComputedValueTooLongForItsFormatFailsItsCheckAsAWrittenOneDoes) {
    for (const int length : {32000, 32001}) {
        SCOPED_TRACE(length);
        const std::string n = std::to_string(length);
        const std::string literal = "\"" + std::string(size_t(length), 'x') + "\"";
        Answers a = open(std::string(kHead) + " source = new field { value = " + literal +
                             "; }\n made = new field { value = source.value; format = [\"string\"]; }\n"
                             " written = new field { value = " + literal + "; format = [\"string\"]; }\n}\n",
                         {"get", "p.made.value", "check", "p.made.value", "check", "p.written.value"});
        const std::string expected = length > 32000 ? "-1" : "0";
        EXPECT_EQ(a["get p.made.value"].substr(0, n.size()), n);
        EXPECT_EQ(a["check p.written.value"], expected);
        EXPECT_EQ(a["check p.made.value"], expected) << "computed as written";
    }
}

// Forty fields whose computes copy a field of a mebibyte each time the field they read
// changes: the copies made count against what the form may hold, so a change that would
// pass it stops with its message, later changes copy nothing more, an unrelated edit
// answers 0 and the form saves in well under its bound; all in little memory.
TEST_F(GrowingForms, CopiesOfLongValuesStopAtTheFormsBound) {
    std::string text = std::string(kHead) + " t = new field { value = \"1\"; }\n"
                                            " X = new field { value = pad(\"x\", \"1048575\"); }\n";
    for (int k = 0; k < 40; ++k)
        text += " D" + std::to_string(k) +
                " = new field { value = t.value +. duplicate(\"p.X\", \"item\", \"p.X\", \"item\", \"after sibling\"); }\n";
    Answers a = open(text + "}\n", {"items", "reports", "set", "p.t.value", "2", "items", "reports", "set", "p.t.value",
                                    "3", "items", "reports", "set", "p.u.value", "x", "save", saved(), "peak"});
    const std::vector<std::string> items = all("items"), reports = all("reports");
    ASSERT_EQ(items.size(), 3u) << output();
    ASSERT_EQ(reports.size(), 3u) << output();
    EXPECT_EQ(reports[0], "0 0 0 0") << "forty copies fit";
    EXPECT_GE(number(items[1]), number(items[0]) + 20) << "the next change copies up to the bound";
    EXPECT_LT(number(items[1]), number(items[0]) + 40) << "but not past it";
    EXPECT_NE(reports[1].substr(0, 2), "0 ") << "the run says it failed: " << reports[1];
    EXPECT_NE(reports[1].find(' '), std::string::npos);
    EXPECT_GT(number(reports[1].substr(reports[1].find(' ') + 1)), 0) << "13247 is told";
    EXPECT_EQ(items[2], items[1]) << "a change past the bound copies nothing";
    EXPECT_EQ(a["set p.u.value"], "0") << "an unrelated edit works";
    const std::string save = a["save"];
    EXPECT_EQ(save.substr(0, 2), "0 ");
    EXPECT_LT(number(save.substr(2)), 100l << 20) << "bytes saved";
    EXPECT_LT(number(a["peak"]), 600l * 1024) << "kB held at the peak";
}

}  // namespace
