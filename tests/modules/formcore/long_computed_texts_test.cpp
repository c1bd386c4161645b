// Texts a compute makes are bounded, each and all of a form's together, and so are the
// copies its computes make: a form of a few kilobytes whose computes double a
// text field after field (by concatenation, by a function's result, or by numbers that
// overflow into "inf" and then concatenate), pad many fields to the longest text, or
// copy the field that copies, opens, read through the read stub in either
// language and with or without the quick compile of computes, with each compute that
// would pass the bound failing with its own message, in little memory.  Each read runs
// in a child process of its own, which measures the memory the read took.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "formcore_fixture.h"
#include "formcore/compute/fl_compute.h"
#include "formcore/nodes/fl_nodeops.h"
#include "formcore/fl_slots.h"
#include "pws_sanitizers.h"
#include "../xfdl4parse/xfdl_parsers_setup.h"

namespace {

// What a child's read of a form found.
struct Outcome {
    int opened = 0;            // 1 when the read stub gave a form
    int tooLongReports = 0;    // reports of a compute result past the bound (or of the message asked)
    size_t firstLength = 0;    // the length of F0's value
    size_t items = 0;          // the items of page P1
    long grownKB = 0;          // the resident memory the read added at its peak
};

// Counts the reports of a compute result past the bound (or of another message) while
// it lives.
int g_tooLong = 0;
struct TooLongReports {
    int32_t handler = 0;
    explicit TooLongReports(uint32_t message = PWS_MSG_FL_COMPUTE_TOO_LONG) {
        g_tooLong = 0;
        EXPECT_EQ(TERegisterErrorHandler(theGlobalSystem, TE_HANDLER_FUNCTION, nullptr,
                                         [](TEHandle, int32_t, const char *) { ++g_tooLong; }, 0, 0, 0, message,
                                         &handler),
                  0);
    }
    ~TooLongReports() { TEDeRegisterErrorHandler(theGlobalSystem, handler); }
    TooLongReports(const TooLongReports &) = delete;
    TooLongReports &operator=(const TooLongReports &) = delete;
    int count() const { return g_tooLong; }
};

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long status_kb(const char *key) {
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0 && line[n] == ':') kb = std::strtol(line + n + 1, nullptr, 10);
    std::fclose(f);
    return kb;
}

class LongComputedTexts : public fltest::FormcoreTest {
protected:
    static void SetUpTestSuite() {
        fltest::FormcoreTest::SetUpTestSuite();
        ASSERT_NE(xfdlsetup::start_parsers(PWSGetGlobalPWX()), nullptr);
    }
    void TearDown() override { XFDLSetQuickComputes(true); }

    // Reads text through the read stub in a child process and tells what it found,
    // counting the reports of message, after running every compute again runs times.
    static Outcome read_in_child(const std::string &text, uint32_t message = PWS_MSG_FL_COMPUTE_TOO_LONG,
                                 int runs = 0) {
        int pipeFds[2];
        EXPECT_EQ(pipe(pipeFds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            Outcome o;
            // Without the bound a read asks for everything the machine has: a child that
            // would take more than a gigabyte is stopped by its allocator instead.
            if (!PWS_ADDRESS_SANITIZER && !PWS_THREAD_SANITIZER) {
                rlimit limit{};
                const long vm = status_kb("VmSize");
                limit.rlim_cur = limit.rlim_max = rlim_t(vm > 0 ? vm : 0) * 1024 + (rlim_t(1) << 30);
                setrlimit(RLIMIT_AS, &limit);
            }
            const TooLongReports reports(message);
            // The peak is counted from here (5: reset the high-water mark).
            // (A file of the kernel's, written once in place: never created, nothing followed.)
            const int refs = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
            if (refs >= 0) {
                [[maybe_unused]] const ssize_t written = write(refs, "5", 1);
                close(refs);
            }
            const long before = status_kb("VmRSS");
            PWSObject *form = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), 0);
            for (int run = 0; form && run < runs; ++run) CNRunComputes(form, nullptr);
            o.grownKB = status_kb("VmHWM") - before;
            o.opened = form != nullptr;
            o.tooLongReports = reports.count();
            if (form) {
                PWSObject *first = PWS_formNodeP_UFLDereference(form, "P1.F0.value", 0, UFL_SCOPE_OPTION);
                const char *value = first ? FNGetValue(first, FN_ENCODING_PLAIN) : nullptr;
                o.firstLength = value ? std::strlen(value) : 0;
                for (PWSObject *item = FNGetChildren(PWS_formNodeP_UFLDereference(form, "P1", 0, UFL_SCOPE_PAGE));
                     item; item = FNGetNext(item))
                    ++o.items;
            }
            (void)!write(pipeFds[1], &o, sizeof o);
            _exit(0);
        }
        close(pipeFds[1]);
        Outcome o;
        const ssize_t got = pid > 0 ? read(pipeFds[0], &o, sizeof o) : -1;
        close(pipeFds[0]);
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        EXPECT_EQ(got, ssize_t(sizeof o)) << "the reading child ended without an answer (status " << status << ")";
        return o;
    }
};

// n fields of page P1, F<i> computing expression with each '@' standing for
// F<i+1>.value, the last holding last: in UFDL, or in XFDL.
std::string chain(bool xfdl, int n, const std::string &last, const std::string &expression) {
    std::string text = xfdl ? "<?xml version=\"1.0\"?><XFDL version=\"4.1.0\"><page sid=\"P1\">"
                            : "version = \"4.1.0\";\nP1 = new page {\n";
    auto field = [xfdl](int i, const std::string &option) {
        const std::string name = "F" + std::to_string(i);
        return xfdl ? "<field sid=\"" + name + "\">" + option + "</field>"
                    : " " + name + " = new field { value = " + option + "; }\n";
    };
    for (int i = 0; i < n; ++i) {
        std::string e = expression;
        const std::string reference = "F" + std::to_string(i + 1) + ".value";
        for (size_t at; (at = e.find('@')) != std::string::npos;) e.replace(at, 1, reference);
        text += field(i, xfdl ? "<value content=\"compute\"><compute>" + e + "</compute></value>" : e);
    }
    text += field(n, xfdl ? "<value>" + last + "</value>" : "\"" + last + "\"");
    return text + (xfdl ? "</page></XFDL>" : "}\n");
}

TEST_F(LongComputedTexts, DoublingFormsOpenWithTheirLongComputesFailing) {
    const struct {
        const char *what;
        std::string text;
        bool quick;
    } cases[] = {
        {"UFDL, texts added", chain(false, 40, "ab", "@ + @"), true},
        {"UFDL, texts concatenated", chain(false, 40, "ab", "@ +. @"), true},
        {"UFDL, a function's result", chain(false, 40, "abc", "replace(@, \"0\", \"0\", @)"), true},
        {"UFDL, numbers past inf", chain(false, 1100, "1", "@ + @"), true},
        {"XFDL, quick computes", chain(true, 40, "ab", "@ + @"), true},
        {"XFDL, every compute parsed", chain(true, 40, "ab", "@ + @"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        XFDLSetQuickComputes(c.quick);
        const Outcome o = read_in_child(c.text);
        EXPECT_EQ(o.opened, 1) << "the form does not open";
        EXPECT_GE(o.tooLongReports, 1) << "no compute was refused for its length";
        EXPECT_LE(o.firstLength, kLongestComputedText);
        EXPECT_LT(o.grownKB, 100 * 1024) << "kB taken by the read";
    }
}

// The computes of a form hold a bounded amount of text in all: a hundred fields each
// padded to a mebibyte, in a form of five kilobytes, open with the computes past the
// form's bound failing with its message, in little memory.
TEST_F(LongComputedTexts, ManyComputesOfTheLongestTextsOpenWithinTheFormsBound) {
    std::string text = "version = \"4.1.0\";\nP1 = new page {\n";
    for (int i = 0; i < 100; ++i) text += " F" + std::to_string(i) + " = new field { value = pad(\"i\", \"1048575\"); }\n";
    text += "}\n";
    const Outcome o = read_in_child(text, PWS_MSG_FL_FORM_COMPUTED_TOO_LONG);
    EXPECT_EQ(o.opened, 1) << "the form does not open";
    EXPECT_GE(o.tooLongReports, 1) << "no compute was refused for the form's bound";
    EXPECT_EQ(o.firstLength, 1048575u) << "the first computes stay within the bound";
    // Well under the gigabyte the form took unbounded; the margin is the sanitizer build's,
    // which keeps up to 256 MiB of freed blocks (the refused mebibytes) in its quarantine.
    EXPECT_LT(o.grownKB, 512 * 1024) << "kB taken by the read";
}

// A field whose compute copies the field (each copy would carry the compute, and copy
// again) opens with the copy refused.  Fields whose computes copy each other copy once
// each as the form opens, and once for each copy in every run that evaluates every
// compute again: the form doubles, no more.  Fields copying an item of 5,000 nodes
// stop at the nodes the form may hold.  Each refusal is told.
TEST_F(LongComputedTexts, FieldsThatCopyThemselvesOpenWithTheirCopiesRefused) {
    auto copying = [](const std::string &name, const char *copied) {
        return " " + name + " = new field { value = duplicate(\"P1." + copied + "\", \"item\", \"P1." + copied +
               "\", \"item\", \"after sibling\"); }\n";
    };
    std::string wide = " T = new field { value = \"t\"; x_list = [\"a\"";
    for (int k = 1; k < 5000; ++k) wide += ", \"a\"";
    wide += "]; }\n";
    for (int k = 0; k < 250; ++k) wide += copying("C" + std::to_string(k), "T");
    const struct {
        const char *what;
        std::string items;
        uint32_t message;
        int runs;           // the runs of every compute after the read
        bool told;          // whether message is told
        size_t mostItems;
    } cases[] = {
        {"itself", copying("F0", "F0"), PWS_MSG_FL_COPY_OF_ITSELF_REFUSED, 4, true, 2},
        // The global item, and F0 and G with a copy each at the read, doubled by each run.
        {"each other", copying("F0", "G") + copying("G", "F0"), PWS_MSG_FL_COMPUTE_MADE_TOO_MANY, 4, false,
         1 + 4 * 16},
        {"a wide item", wide, PWS_MSG_FL_COMPUTE_MADE_TOO_MANY, 0, true,
         2 + 250 + kLeastNodeBound / 5000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = read_in_child("version = \"4.1.0\";\nP1 = new page {\n" + c.items + "}\n", c.message, c.runs);
        EXPECT_EQ(o.opened, 1) << "the form does not open";
        if (c.told)
            EXPECT_GE(o.tooLongReports, 1) << "no copy was refused (" << o.items << " items)";
        else
            EXPECT_EQ(o.tooLongReports, 0) << o.items << " items";
        EXPECT_LE(o.items, c.mostItems);
        // A million nodes, each with the address sanitizer's redzones in its build.
        EXPECT_LT(o.grownKB, (PWS_ADDRESS_SANITIZER ? 512 : 256) * 1024) << "kB taken by the read";
    }
}

// A button that copies its own item when it is pressed (its compute waits for a toggle)
// copies once a press: only where every compute is evaluated afresh is a copy of the
// compute's own item refused, and there the press is not seen again.
TEST_F(LongComputedTexts, AnItemThatCopiesItselfWhenPressedCopiesOnceAPress) {
    const std::string text =
        "version = \"4.1.0\";\nP1 = new page {\n go = new field { value = \"off\"; }\n"
        " B = new field { value = toggle(go.value, \"off\", \"on\") == \"1\" ? "
        "duplicate(\"P1.B\", \"item\", \"P1.B\", \"item\", \"after sibling\") : \"\"; }\n}\n";
    const TooLongReports refused(PWS_MSG_FL_COPY_OF_ITSELF_REFUSED);
    PWSObject *form = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), 0);
    ASSERT_NE(form, nullptr);
    PWSObject *go = PWS_formNodeP_UFLDereference(form, "P1.go.value", 0, UFL_SCOPE_OPTION);
    ASSERT_NE(go, nullptr);
    PWSObject *page = UFLGetParent(UFLGetParent(go));
    auto items = [page] {
        size_t count = 0;
        for (PWSObject *i = UFLGetChildren(page); i; i = UFLGetNext(i)) ++count;
        return count;
    };
    auto press = [&](const char *state) {
        FNSetValue(go, cp_strdup(state), FN_ENCODING_PLAIN);
        return CNRunComputes(form, go);
    };
    const size_t atOpen = items();  // the global item, go and B
    EXPECT_EQ(press("on"), 0);
    EXPECT_EQ(items(), atOpen + 1) << "the first press makes one copy";
    EXPECT_EQ(press("off"), 0);
    EXPECT_EQ(items(), atOpen + 1) << "letting go copies nothing";
    EXPECT_EQ(press("on"), 0);
    // B and its copy, a button as B is, each copy themselves.
    EXPECT_EQ(items(), atOpen + 3) << "the second press copies again";
    EXPECT_EQ(refused.count(), 0);
    PWS_formNodeP_UFLDestroy(form);
}

// The bound takes nothing from what stays within it: a text of exactly the longest
// length is made, one byte more is refused, and the field keeps its value.
TEST_F(LongComputedTexts, ATextOfTheLongestLengthIsMadeAndOneByteMoreIsNot) {
    const std::string half(kLongestComputedText / 2, 'x');
    const struct {
        std::string extra;
        bool made;
    } cases[] = {{"", true}, {"y", false}};
    for (const auto &c : cases) {
        const std::string text = "version = \"4.1.0\";\nP1 = new page {\n H = new field { value = \"" + half +
                                 "\"; }\n E = new field { value = \"" + c.extra +
                                 "\"; }\n F0 = new field { value = \"kept\"; }\n}\n";
        PWSObject *form = PWS_XFDL_UFLReadFormFromString(fl_xfdl_object(), text.c_str(), 0);
        ASSERT_NE(form, nullptr);
        PWSObject *f0 = PWS_formNodeP_UFLDereference(form, "P1.F0.value", 0, UFL_SCOPE_OPTION);
        ASSERT_NE(f0, nullptr);
        const TooLongReports reports;
        // The setter answers as its compute did.
        EXPECT_EQ(PWS_formNodeP_UFLSetComputation(f0, "H.value +. H.value +. E.value"), c.made ? 0 : -1);
        const char *value = FNGetValue(f0, FN_ENCODING_PLAIN);
        const size_t length = value ? std::strlen(value) : 0;
        if (c.made) {
            EXPECT_EQ(length, kLongestComputedText);
            EXPECT_EQ(reports.count(), 0);
        } else {
            EXPECT_TRUE(value && std::strcmp(value, "kept") == 0) << length << " bytes";
            EXPECT_EQ(reports.count(), 1);
        }
        PWS_formNodeP_UFLDestroy(form);
    }
}

}  // namespace
