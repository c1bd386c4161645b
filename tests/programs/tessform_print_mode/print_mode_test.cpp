// tessform as a user runs it on a machine without a display: --help and --version
// answered without the toolkit, one line when a display is needed, print mode on a
// private X server of the program's own (header and footer, printed sizes, the PDF's
// text), a missing X server program, and a form that cannot be opened ending with its
// message on standard error instead of a box nobody can answer.  The printed pages are
// read back with poppler's pdftotext and pdftoppm.
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "../../support/pws_temp_dir.h"
#include "../../support/pws_test_bmp.h"
#include "../../support/pws_test_run.h"
#include "cp_mem.h"
#include "imagelib.h"
#include "pw_base.h"

extern char **environ;

namespace {

using pwstest::read_file;

int count_lines(const std::string &text) { return int(std::count(text.begin(), text.end(), '\n')); }

// A program's run: exit code (128 + signal when killed, -1000 when it did not end
// before the deadline), standard output and error.
struct RunResult {
    int code = -1;
    std::string out, err;
};

class PrintModeWithoutDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        root_ = dir_.path();
        for (const char *sub : {"/run", "/config", "/data", "/d", "/tmp", "/empty"})
            ASSERT_EQ(mkdir((root_ + sub).c_str(), 0700), 0);
    }

    // The run's sanitizer options for a program started here, with more (":name=value").
    static std::string asan_options(const std::string &more) {
        const char *asan = std::getenv("ASAN_OPTIONS");
        return std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0" + more;
    }
    // Runs program with args: no display of any kind, the XDG folders inside the
    // test's folder; extra entries (NAME=VALUE) replace those of the environment.
    RunResult run(const std::string &program, const std::vector<std::string> &args,
            const std::vector<std::string> &extra = {}, int deadlineMs = 180000) {
        return finish(start(program, args, extra), deadlineMs);
    }
    // Starts program as run does; its process id, or -1.
    pid_t start(const std::string &program, const std::vector<std::string> &args,
                const std::vector<std::string> &extra = {}) {
        std::vector<std::string> env;
        auto replaced = [&](const char *entry) {
            for (const std::string &e : extra)
                if (std::strncmp(entry, e.c_str(), e.find('=') + 1) == 0) return true;
            return false;
        };
        for (char **e = environ; *e; ++e) {
            if (std::strncmp(*e, "DISPLAY=", 8) == 0 || std::strncmp(*e, "WAYLAND_DISPLAY=", 16) == 0 ||
                std::strncmp(*e, "XAUTHORITY=", 11) == 0 || std::strncmp(*e, "XDG_", 4) == 0 ||
                std::strncmp(*e, "TMPDIR=", 7) == 0 || std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0 || replaced(*e))
                continue;
            env.push_back(*e);
        }
        env.push_back("XDG_RUNTIME_DIR=" + root_ + "/run");
        env.push_back("XDG_CONFIG_HOME=" + root_ + "/config");
        env.push_back("XDG_DATA_HOME=" + root_ + "/data");
        env.push_back("TMPDIR=" + root_ + "/tmp");
        // The printing libraries' own caches are no leaks of the program's (the run's
        // other sanitizer options stay: a second entry of the name would be ignored, so
        // options given in extra take this one's place).
        if (std::none_of(extra.begin(), extra.end(),
                         [](const std::string &e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; }))
            env.push_back(asan_options(""));
        for (const std::string &e : extra) env.push_back(e);
        std::vector<char *> envp, argv{const_cast<char *>(program.c_str())};
        for (std::string &e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        std::vector<std::string> copies = args;
        for (std::string &a : copies) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        const std::string outPath = root_ + "/stdout", errPath = root_ + "/stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (passFd_ >= 0) posix_spawn_file_actions_adddup2(&actions, passFd_, kPassedFd);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << program;
        return spawned == 0 ? pid : -1;
    }
    // Waits for the program started as pid to end and reads what it wrote.
    RunResult finish(pid_t pid, int deadlineMs = 180000) {
        RunResult r;
        if (pid < 0) return r;
        const std::string outPath = root_ + "/stdout", errPath = root_ + "/stderr";
        // The program's end is the event waited for; the deadline only fails a hang.
        int status = 0;
        const uint64_t end = pw::tick_ms() + uint64_t(deadlineMs);
        bool ended = false;
        while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && pw::tick_ms() < end) usleep(20000);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.code = -1000;
        } else {
            r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        r.out = read_file(outPath);
        r.err = read_file(errPath);
        return r;
    }
    // Starts print mode on form with the delay trace on a pipe, reads the trace until it
    // ends with the program and sends the program signal (0: none) once its page is up
    // (the delays began: its server runs); the trace read goes to *trace when given.
    pid_t start_killed_once_up(const std::string &form, int signal, std::string *trace = nullptr) {
        int ends[2];
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        passFd_ = ends[1];
        // A signal sent to end it ends it as it would end a program without the sanitizers
        // (which would otherwise take a SIGSEGV for a fault of their own to report).
        const pid_t pid = start(TESSFORM_PROGRAM, {"-p", "--", form},
                                {"PAGEWISE_DELAY_TRACE_FD=" + std::to_string(kPassedFd), asan_options(":handle_segv=0")});
        passFd_ = -1;
        close(ends[1]);
        std::string text;
        char buffer[512];
        ssize_t n;
        bool signalled = false;
        while ((n = read(ends[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, size_t(n));
            if (signal && !signalled && text.find("armed") != std::string::npos) signalled = kill(pid, signal) == 0;
        }
        close(ends[0]);
        EXPECT_TRUE(signalled || !signal) << text;
        if (trace) *trace = text;
        return pid;
    }
    // A descriptor of the test's that the next programs get as kPassedFd (-1: none).
    static constexpr int kPassedFd = 3;
    int passFd_ = -1;
    RunResult tessform(const std::vector<std::string> &args, const std::vector<std::string> &extra = {}) {
        return run(TESSFORM_PROGRAM, args, extra);
    }
    // tessform run with its address space limited to megabytes (prlimit sets the limit
    // on itself, then runs the program in its place).
    RunResult tessform_limited(int megabytes, const std::vector<std::string> &args) {
        std::vector<std::string> all{"--as=" + std::to_string(uint64_t(megabytes) << 20), "--", TESSFORM_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        return run("/usr/bin/prlimit", all);
    }
    std::string write_form(const std::string &name, const std::string &text) {
        const std::string path = root_ + "/d/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Prints form in print mode without a display; the PDF's path ("" after a failure).
    std::string print(const std::string &form) {
        const RunResult r = tessform({"-p", "--", form});
        EXPECT_EQ(r.code, 0) << r.err;
        if (r.code != 0 || r.out.empty() || r.out.back() != '\n') return std::string();
        const std::string pdf = r.out.substr(0, r.out.size() - 1);
        EXPECT_EQ(pdf.find('\n'), std::string::npos) << r.out;
        return pdf;
    }
    std::string pdf_text(const std::string &pdf) {
        const RunResult r = run("/usr/bin/pdftotext", {"-layout", pdf, "-"});
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    }
    // The width in points of the first word equal to word on page 1 (pdftotext -bbox).
    double word_width(const std::string &pdf, const std::string &word) {
        const RunResult r = run("/usr/bin/pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
        const std::regex box("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">" + word +
                             "</word>");
        std::smatch m;
        if (!std::regex_search(r.out, m, box)) return -1;
        return std::stod(m[2]) - std::stod(m[1]);
    }
    // The size in points of the first text shown in pdf: its text matrix's scale times
    // the size its font is selected at (the page streams inflated).
    static double text_size(const std::string &pdf) {
        const std::string bytes = read_file(pdf);
        const std::regex stream("stream\r?\n");
        for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), stream); it != std::sregex_iterator();
             ++it) {
            const size_t start = size_t(it->position() + it->length());
            const size_t end = bytes.find("endstream", start);
            if (end == std::string::npos) break;
            std::string text;
            z_stream z = {};
            if (inflateInit(&z) != Z_OK) continue;
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data() + start));
            z.avail_in = uInt(end - start);
            char out[4096];
            int status = Z_OK;
            while (status == Z_OK) {
                z.next_out = reinterpret_cast<Bytef *>(out);
                z.avail_out = sizeof out;
                status = inflate(&z, Z_NO_FLUSH);
                text.append(out, sizeof out - z.avail_out);
            }
            inflateEnd(&z);
            std::smatch tm, tf;
            if (std::regex_search(text, tm, std::regex("(-?[0-9.]+) 0 0 (-?[0-9.]+) -?[0-9.]+ -?[0-9.]+ Tm")) &&
                std::regex_search(text, tf, std::regex("/[^ ]+ ([0-9.]+) Tf")))
                return std::fabs(std::stod(tm[1])) * std::stod(tf[1]);
        }
        return -1;
    }
    // Page 1 rendered at dpi into rows of RGB pixels.
    bool render(const std::string &pdf, int dpi, int *width, int *height, std::vector<uint8_t> *rgb) {
        const std::string base = root_ + "/page";
        const RunResult r = run("/usr/bin/pdftoppm", {"-r", std::to_string(dpi), "-f", "1", "-l", "1", "-singlefile",
                                                "-aa", "no", "-aaVector", "no", pdf, base});
        if (r.code != 0) return false;
        const std::string ppm = read_file(base + ".ppm");
        std::istringstream in(ppm);
        std::string magic;
        int maxValue = 0;
        in >> magic >> *width >> *height >> maxValue;
        in.get();
        if (magic != "P6" || maxValue != 255) return false;
        rgb->assign(ppm.begin() + std::streamoff(in.tellg()), ppm.end());
        return rgb->size() >= size_t(*width) * size_t(*height) * 3;
    }

    pwstest::TempDir dir_{"tessform_pmode_"};
    std::string root_;
};

TEST_F(PrintModeWithoutDisplay, HelpAndVersionAnswerWithoutTheToolkit) {
    for (const char *option : {"-h", "--help"}) {
        const RunResult r = tessform({option});
        EXPECT_EQ(r.code, 0) << option << r.err;
        EXPECT_EQ(r.err, "") << option;
        for (const char *word : {"Usage: tessform", "-p ", "-t ", "-R- ", "-Embedding ", "-- ", "--help", "--version"})
            EXPECT_NE(r.out.find(word), std::string::npos) << option << " lacks " << word << ":\n" << r.out;
    }
    for (const char *option : {"-v", "--version"}) {
        const RunResult r = tessform({option});
        EXPECT_EQ(r.code, 0) << option << r.err;
        EXPECT_EQ(r.err, "") << option;
        EXPECT_TRUE(std::regex_match(r.out, std::regex("tessform [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << r.out;
    }
}

// The launcher runs before every start of the viewer and only hands over to the viewer
// program: its file names no program interpreter, so it starts without the dynamic
// loader mapping and binding libraries for it.  A sanitizer build links it dynamically.
TEST_F(PrintModeWithoutDisplay, TheLauncherStartsWithoutTheDynamicLoader) {
    if (!PWS_LAUNCHER_STATIC) GTEST_SKIP() << "a sanitizer build links the launcher dynamically";
    const std::string file = read_file(TESSFORM_PROGRAM);
    Elf64_Ehdr header;
    ASSERT_GE(file.size(), sizeof header);
    std::memcpy(&header, file.data(), sizeof header);
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    ASSERT_EQ(header.e_phentsize, sizeof(Elf64_Phdr));
    ASSERT_LE(header.e_phoff + uint64_t(header.e_phnum) * sizeof(Elf64_Phdr), file.size());
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, file.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        EXPECT_NE(segment.p_type, uint32_t(PT_INTERP)) << "the launcher names a program interpreter";
    }
}

TEST_F(PrintModeWithoutDisplay, ShowingAFormSaysInOneLineThatADisplayIsNeededAndHowToPrint) {
    const std::string form = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    const RunResult r = tessform({"--", form});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tessform -p FORM"), std::string::npos) << r.err;
}

TEST_F(PrintModeWithoutDisplay, PrintModeStartsAPrivateXServerAndPrintsThePdf) {
    const std::string form = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    const std::string pdf = print(form);
    ASSERT_EQ(pdf, root_ + "/data/pagewise/printed/a.pdf");
    EXPECT_EQ(read_file(pdf).compare(0, 5, "%PDF-"), 0);
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("Order"), std::string::npos) << text;
    EXPECT_NE(text.find("I agree"), std::string::npos) << text;
    // The server's folder and authority file are gone with the program.
    DIR *run = opendir((root_ + "/run").c_str());
    ASSERT_NE(run, nullptr);
    std::vector<std::string> left;
    while (dirent *e = readdir(run))
        if (std::strncmp(e->d_name, "tessform-x-", 11) == 0) left.push_back(e->d_name);
    closedir(run);
    EXPECT_TRUE(left.empty()) << left.front();
}

// The user's guide installs with cmake --install under a prefix of one's own: the
// installed launcher prints a form from there, the desktop's entry names that launcher,
// and the kit for programs of one's own is laid out beside it.
TEST_F(PrintModeWithoutDisplay, AnInstallUnderAPrefixPrintsAFormFromThere) {
    const std::string prefix = root_ + "/installed";
    const RunResult installed = run(PWS_CMAKE_COMMAND, {"--install", PWS_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(installed.code, 0) << installed.out << installed.err;
    const std::string form = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    // Nothing points the installed programs back at the build.
    const RunResult r = run(prefix + "/bin/tessform", {"-p", "--", form}, {"PAGEWISE_SYSTEM_DIR="});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, root_ + "/data/pagewise/printed/a.pdf\n");
    EXPECT_NE(pdf_text(root_ + "/data/pagewise/printed/a.pdf").find("I agree"), std::string::npos);

    const std::string entry = read_file(prefix + "/share/applications/pagewise-tessform.desktop");
    EXPECT_NE(entry.find("\nExec=\"" + prefix + "/bin/tessform\" -- %f\n"), std::string::npos) << entry;
    for (const char *kept : {"/bin/tess_url", "/lib/pws/system/41/capisig.pwx",
                             "/share/mime/packages/pagewise-forms.xml", "/lib/libpws_client.a",
                             "/include/pws_client.h", "/include/pws_stubs.h"})
        EXPECT_EQ(access((prefix + kept).c_str(), R_OK), 0) << kept;
    // The benchmarks' helper programs the stage holds are no part of the system.
    EXPECT_NE(access((prefix + "/bin/bare_frame").c_str(), F_OK), 0);
}

// Forms whose computes would take gigabytes (a hundred fields padded to a mebibyte each,
// in five kilobytes) or never end (a field whose compute copies the field) print, with
// the computes past their bounds failing and the user told so.
TEST_F(PrintModeWithoutDisplay, FormsWhoseComputesPassTheirBoundsPrintWithTheMessage) {
    std::string padded = "version = \"4.1.0\";\nP = new page {\n";
    for (int i = 0; i < 100; ++i)
        padded += " f" + std::to_string(i) + " = new field { value = pad(\"i\", \"1048575\"); }\n";
    const struct {
        const char *name;
        std::string text;
    } cases[] = {
        {"padded.frm", padded + "}\n"},
        {"copying.frm", "version = \"4.1.0\";\nP = new page {\n F = new field { value = "
                        "duplicate(\"P.F\", \"item\", \"P.F\", \"item\", \"after sibling\"); }\n}\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = tessform({"-p", "--", write_form(c.name, c.text)});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("One or more compute evaluations have failed"), std::string::npos) << r.err;
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(read_file(r.out.substr(0, r.out.size() - 1)).compare(0, 5, "%PDF-"), 0) << r.out;
    }
}

// Forms that grow through their computes as they open print whole, with nothing failed:
// two hundred fields each copying a row, a field of 17,000,000 bytes beside the compute
// that gives its length, a field copying another item once (not once for each time a
// pass evaluates it), and forty fields each copying a field of a mebibyte.
TEST_F(PrintModeWithoutDisplay, FormsThatGrowThroughTheirComputesPrintWhole) {
    const std::string head = "version = \"4.1.0\";\nP = new page {\n";
    std::string rows = head + " tmpl = new field { value = \"Tmpl\"; label = \"Row\"; help = \"h\"; }\n";
    for (int k = 0; k < 200; ++k) {
        const std::string b = "b" + std::to_string(k);
        rows += " " + b + " = new field { value = (" + b + ".value == \"\") ? duplicate(\"tmpl\", \"item\", "
                "\"tmpl\", \"item\", \"after_sibling\") : " + b + ".value; }\n";
    }
    std::string padded = head + " t = new field { value = \"1\"; }\n X = new field { value = pad(\"x\", \"1048575\"); }\n";
    for (int k = 0; k < 40; ++k)
        padded += " D" + std::to_string(k) +
                  " = new field { value = t.value +. duplicate(\"P.X\", \"item\", \"P.X\", \"item\", \"after sibling\"); }\n";
    const struct {
        const char *name;
        std::string text;
        const char *word;  // a word the PDF shows
        int times;         // how many times
    } cases[] = {
        {"rows.frm", rows + "}\n", "Tmpl", 201},
        {"long.frm", head + " att = new field { value = \"" + std::string(17000000, 'x') +
                         "\"; }\n c0 = new field { value = \"Length \" +. strlen(att.value); }\n}\n",
         "17000000", 1},
        {"other.frm", head + " a = new field { value = \"12\"; }\n x = new field { value = \"Copied\"; }\n"
                      " d = new field { value = a.value == \"12\" ? duplicate(\"P.x\", \"item\", \"P.x\", \"item\", "
                      "\"after sibling\") : \"no\"; }\n}\n",
         "Copied", 2},
        {"padded.frm", padded + "}\n", nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = tessform({"-p", "--", write_form(c.name, c.text)});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("One or more compute evaluations have failed"), std::string::npos) << r.err;
        ASSERT_FALSE(r.out.empty());
        if (!c.word) continue;
        const std::string text = pdf_text(r.out.substr(0, r.out.size() - 1));
        int times = 0;
        for (size_t at = text.find(c.word); at != std::string::npos; at = text.find(c.word, at + 1)) ++times;
        EXPECT_EQ(times, c.times) << text.substr(0, 2000);
    }
}

// A timing run is told on a pipe when the automatic page's delays began, when each of
// its actions fell due (a whole second of the clock: the print one second after the
// delays began, the close two) and when each had run, in that order.
TEST_F(PrintModeWithoutDisplay, TheDelayTraceTellsWhenThePagesActionsFellDueAndRan) {
    const std::string form = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    int trace[2];
    ASSERT_EQ(pipe2(trace, O_CLOEXEC), 0);
    passFd_ = trace[1];
    const RunResult r = tessform({"-p", "--", form}, {"PAGEWISE_DELAY_TRACE_FD=" + std::to_string(kPassedFd)});
    passFd_ = -1;
    close(trace[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(trace[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
    close(trace[0]);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, root_ + "/data/pagewise/printed/a.pdf\n");

    std::istringstream lines(text);
    std::vector<std::string> marks, names;
    std::vector<long long> times;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string mark, name;
        long long ms = -1;
        fields >> mark >> ms >> name;
        marks.push_back(mark);
        times.push_back(ms);
        names.push_back(name);
    }
    const std::vector<std::string> expectedMarks = {"armed", "due", "done", "due", "done"};
    const std::vector<std::string> expectedNames = {"", "a1", "a1", "a2", "a2"};
    ASSERT_EQ(marks, expectedMarks) << text;
    EXPECT_EQ(names, expectedNames) << text;
    const long long armed = times[0], printDue = times[1], printed = times[2], closeDue = times[3];
    EXPECT_EQ(printDue % 1000, 0) << text;
    EXPECT_EQ(printDue, (armed / 1000 + 1) * 1000) << text;
    EXPECT_EQ(closeDue, printDue + 1000) << text;
    EXPECT_GE(printed, printDue) << text;
    EXPECT_GE(times[4], closeDue) << text;
}

// Only a pipe is written into: a number naming another descriptor (here a file the
// program was given) or no descriptor at all leaves the run as it would be.
TEST_F(PrintModeWithoutDisplay, ADelayTraceThatIsNoPipeIsNotWritten) {
    const std::string form = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    const std::string file = root_ + "/trace.txt";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<std::pair<std::string, int>> cases = {
        {"a file", fd}, {"nothing open", -1}, {"not a number", -1}};
    for (const auto &[what, given] : cases) {
        passFd_ = given;
        const std::string value = what == "not a number" ? "three" : std::to_string(kPassedFd);
        const RunResult r = tessform({"-p", "--", form}, {"PAGEWISE_DELAY_TRACE_FD=" + value});
        passFd_ = -1;
        EXPECT_EQ(r.code, 0) << what << ": " << r.err;
        EXPECT_EQ(r.out, root_ + "/data/pagewise/printed/a.pdf\n") << what;
        // The next print takes the same name only once this one is gone.
        unlink((root_ + "/data/pagewise/printed/a.pdf").c_str());
    }
    close(fd);
    EXPECT_EQ(read_file(file), "");
}

// The private X server goes with the program, whether the program ends in order (it
// tells the server to end and does not wait for it) or is killed once its page is up
// (the system tells the server).  The test takes in what the program leaves behind, so
// a server that outlived it would stay the test's child: once the program is gone, every
// process of the run ends.
TEST_F(PrintModeWithoutDisplay, NoXServerOutlivesTheProgram) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string form = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed once its page is up" : "ended in order");
        std::string text;
        const pid_t pid = start_killed_once_up(form, killed ? SIGKILL : 0, &text);
        const RunResult r = finish(pid);
        EXPECT_EQ(r.code, killed ? 128 + SIGKILL : 0) << r.err;
        EXPECT_NE(text.find("armed"), std::string::npos) << text;
        bool left = true;
        const uint64_t end = pw::tick_ms() + 60000;
        while (pw::tick_ms() < end) {
            const pid_t ended = waitpid(-1, nullptr, WNOHANG);
            if (ended < 0 && errno == ECHILD) {
                left = false;
                break;
            }
            if (ended == 0) usleep(20000);
        }
        EXPECT_FALSE(left) << "a process of the run outlived the program by a minute";
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The launcher hands its server over in PAGEWISE_PRIVATE_X ("FD PID LOCKFD FOLDER").  The
// program takes only a pipe, a child of its own and a folder of a launch: whatever else
// the variable names is left alone (the process runs on, the folder and its file stay),
// and the program starts its own server and prints.
TEST_F(PrintModeWithoutDisplay, AHandedOverServerThatIsNotTheLaunchersIsLeftAlone) {
    const std::string form = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    // Someone else's process: it runs until the test closes its input.
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string cat = "/bin/cat";
    char *catArgs[] = {&cat[0], nullptr};
    pid_t other = 0;
    ASSERT_EQ(posix_spawn(&other, cat.c_str(), &actions, nullptr, catArgs, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // A folder named as a launch's, and one elsewhere, each with its authority file.
    const std::string launchLike = root_ + "/run/tessform-x-given", elsewhere = root_ + "/d/tessform-x-given";
    for (const std::string &folder : {launchLike, elsewhere}) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::ofstream(folder + "/authority") << "cookie";
    }
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const int file = open((root_ + "/d/a.frm").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const std::string fd = std::to_string(kPassedFd), pid = std::to_string(other);
    struct Case {
        const char *what;
        int passed;
        std::string value;
    };
    const std::vector<Case> cases = {
        {"a process that is not its child", pipeEnds[0], fd + " " + pid + " " + fd + " " + launchLike},
        {"a descriptor that is no pipe", file, fd + " " + pid + " " + fd + " " + launchLike},
        {"a folder elsewhere and a process not its child", pipeEnds[0], fd + " " + pid + " " + fd + " " + elsewhere},
        {"no numbers", pipeEnds[0], "three " + pid + " " + fd + " " + launchLike},
        {"no lock", pipeEnds[0], fd + " " + pid + " " + launchLike},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        passFd_ = c.passed;
        const RunResult r = run(TESSFORM_VIEWER_PROGRAM, {"-p", "--", form}, {"PAGEWISE_PRIVATE_X=" + c.value});
        passFd_ = -1;
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, root_ + "/data/pagewise/printed/a.pdf\n");
        unlink((root_ + "/data/pagewise/printed/a.pdf").c_str());
        EXPECT_EQ(waitpid(other, nullptr, WNOHANG), 0) << "the other process ended";
        for (const std::string &folder : {launchLike, elsewhere})
            EXPECT_EQ(read_file(folder + "/authority"), "cookie") << folder;
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    close(file);
    close(input[1]);
    EXPECT_EQ(waitpid(other, nullptr, 0), other);
}

TEST_F(PrintModeWithoutDisplay, WithoutTheXServerProgramPrintModeSaysSoInOneLine) {
    const std::string form = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    // A PATH without the server program (and a relative folder, never searched).
    const RunResult r = tessform({"-p", "--", form}, {"PATH=" + root_ + "/empty:."});
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("Xvfb"), std::string::npos) << r.err;
}

TEST_F(PrintModeWithoutDisplay, AFormThatCannotBeOpenedEndsWithItsMessageOnStandardError) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing file", root_ + "/d/no_such_form.frm"},
        {"not a form", write_form("broken.frm", "version = \"4.1.0\";\nP1 = new page { a = new label { value = ")},
    };
    for (const auto &[what, path] : cases) {
        const RunResult r = tessform({"-p", "--", path});
        EXPECT_EQ(r.code, 1) << what << ": printed nothing, yet said so only in words";
        EXPECT_NE(r.err.find_first_not_of(" \n"), std::string::npos) << what << ": no message";
        EXPECT_EQ(r.out, "") << what;
    }
}

// A form the reader stops in: the user is told where and why, in the reader's words,
// beside the viewer's own message.
TEST_F(PrintModeWithoutDisplay, AFormThatCannotBeReadIsToldInTheReadersWords) {
    const struct {
        const char *name, *text;
        std::vector<std::string> told;
    } cases[] = {
        {"ends_early.frm", "version = \"4.1.0\";\nP1 = new page { a = new label { value = ",
         {"ends_early.frm, line 2: Unexpected end of file", "Couldn't Launch Viewer"}},
        {"extra_brace.frm", "version = \"4.1.0\";\nP1 = new page { a = new label { value = \"x\"; } }\n}\n",
         {"extra_brace.frm, line 3: Unexpected token starting with '}'", "Couldn't Launch Viewer"}},
    };
    for (const auto &c : cases) {
        const RunResult r = tessform({"-p", "--", write_form(c.name, c.text)});
        ASSERT_EQ(r.code, 1) << c.name << ": print mode did not end as a failure";
        for (const std::string &words : c.told) EXPECT_NE(r.err.find(words), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST_F(PrintModeWithoutDisplay, TheFormDebuggersFindingGoesToStandardErrorAndPrintModeEnds) {
    // An option a label cannot take keeps the form from being shown.
    const std::string form = write_form("fatal.xfd",
                                        "<XFDL version=\"4.1.0\"><page sid=\"P\"><global sid=\"global\"/>"
                                        "<label sid=\"L1\"><value>One</value><format>integer</format></label>"
                                        "</page></XFDL>");
    const RunResult r = tessform({"-p", "--", form});
    ASSERT_NE(r.code, -1000) << "print mode did not end";
    EXPECT_NE(r.err.find("FATAL ERROR"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("L1"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(PrintModeWithoutDisplay, HeaderAndFooterOfTheFormPrintInPrintMode) {
    const std::string form = write_form(
        "decorated.xfdl",
        "version = \"4.1.0\";\n"
        "x_printsettings = [header = [center = \"HeadOfSheet\"], footer = [right = \"Sheet \" +. "
        "viewer.x_printsheet()]];\n"
        "P1 = new page { a = new label { value = \"BodyText\"; } }\n");
    const std::string pdf = print(form);
    ASSERT_FALSE(pdf.empty());
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("HeadOfSheet"), std::string::npos) << text;
    EXPECT_NE(text.find("Sheet 1"), std::string::npos) << text;
    EXPECT_NE(text.find("BodyText"), std::string::npos) << text;
}

// Labels whose values a form's computes make from texts outside ASCII and from moments
// after 2038 print what the functions give: no character cut in two (which would make
// the whole text unprintable), decoded bytes that are not UTF-8 as Latin-1, and the
// year 2100 of its moment in seconds.
TEST_F(PrintModeWithoutDisplay, ComputedTextsPrintWholeCharactersAndDatesAfter2038) {
    const std::string form = write_form(
        "computed.frm",
        "version = \"4.1.0\";\n"
        "P1 = new page {\n"
        "  a = new label { value = \"[\" +. substr(\"Gr\xC3\xB6\xC3\x9F" "e\", \"0\", \"2\") +. \"]\"; }\n"
        "  b = new label { value = \"<\" +. URLDecode(\"%E9t%E9\") +. \">\"; }\n"
        "  c = new label { value = \"Year\" +. year(\"4102444800\"); }\n"
        "  d = new label { value = \"{\" +. replace(\"h\xC3\xA9llo\", \"2\", \"2\", \"e\") +. \"}\"; }\n"
        "}\n");
    const std::string pdf = print(form);
    ASSERT_FALSE(pdf.empty());
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("[Gr]"), std::string::npos) << text;
    EXPECT_NE(text.find("<\xC3\xA9t\xC3\xA9>"), std::string::npos) << text;
    EXPECT_NE(text.find("Year2100"), std::string::npos) << text;
    EXPECT_NE(text.find("{hello}"), std::string::npos) << text;
}

// Long numbers copied by computes into whole-number fields print with every digit the
// source field holds, formatted as the field's format asks.
TEST_F(PrintModeWithoutDisplay, LongNumbersCopiedIntoIntegerFieldsPrintEveryDigit) {
    const std::string pdf = print(write_form(
        "numbers.frm",
        "version = \"4.1.0\";\nP1 = new page {\n"
        "  s = new field { value = \"9007199254740993\"; size = [\"30\", \"1\"]; }\n"
        "  t = new field { value = \"12345678901234567.4\"; size = [\"30\", \"1\"]; }\n"
        "  a = new field { value = \"<\" +. s.value +. \">\"; size = [\"30\", \"1\"]; }\n"
        "  i = new field { value = s.value; format = [\"integer\"]; size = [\"30\", \"1\"]; }\n"
        "  j = new field { value = t.value; format = [\"integer\", \"comma_delimit\"]; size = [\"30\", \"1\"]; }\n"
        "}\n"));
    ASSERT_FALSE(pdf.empty());
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("<9007199254740993>"), std::string::npos) << text;
    size_t copies = 0;
    for (size_t at = text.find("9007199254740993"); at != std::string::npos; at = text.find("9007199254740993", at + 1))
        ++copies;
    EXPECT_EQ(copies, 3u) << text;  // the source, the concatenation and the integer field
    EXPECT_NE(text.find("12,345,678,901,234,567"), std::string::npos) << text;
    EXPECT_EQ(text.find("9007199254740992"), std::string::npos) << text;
}

// A 12-point label prints 12 points high on paper, and the printed page is the pane's
// extent (items plus gaps 4 and 5) plus the gaps again, in both languages: the newer
// at 120 form units per inch, the older at 72.
TEST_F(PrintModeWithoutDisplay, PrintedSizesAreNominalOnPaper) {
    struct Case {
        const char *version;
        int unitsPerInch;
    };
    for (const Case &c : {Case{"4.1.0", 120}, Case{"3.1.0", 72}}) {
        SCOPED_TRACE(c.version);
        // A red box at the origin is the page's extent; the label lies inside it.
        const std::string form = write_form(
            std::string("sizes_") + c.version + ".frm",
            std::string("version = \"") + c.version +
                "\";\n"
                "P1 = new page {\n"
                "  bgcolor = [\"0\", \"0\", \"255\"];\n"
                "  b = new box { bgcolor = [\"255\", \"0\", \"0\"]; borderwidth = \"0\"; size = [\"40\", \"4\"]; "
                "itemlocation = [[\"absolute\", \"0\", \"0\"]]; }\n"
                "  t = new label { value = \"HHHHHHHHHH\"; fontinfo = [\"Helvetica\", \"12\", \"plain\"]; "
                "bgcolor = [\"255\", \"0\", \"0\"]; itemlocation = [[\"absolute\", \"2\", \"2\"]]; }\n"
                "}\n");
        const std::string pdf = print(form);
        ASSERT_FALSE(pdf.empty());
        // The font is 12 points on paper (the text matrix), and so are its glyphs' widths
        // as pdftotext measures them (ten capital H of 0.7222 em, hinting aside).
        EXPECT_NEAR(text_size(pdf), 12, 0.1);
        const double width = word_width(pdf, "HHHHHHHHHH");
        EXPECT_NEAR(width / 7.2217, 12, 0.8) << "the label measures " << width / 7.2217 << " points";
        // One pixel per form unit.
        int w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(render(pdf, c.unitsPerInch, &w, &h, &rgb));
        auto is = [&](int x, int y, int r, int g, int b) {
            const uint8_t *p = &rgb[(size_t(y) * w + x) * 3];
            return std::abs(p[0] - r) < 60 && std::abs(p[1] - g) < 60 && std::abs(p[2] - b) < 60;
        };
        int redLeft = -1, redTop = -1;
        for (int y = 0; y < h && redTop < 0; ++y)
            for (int x = 0; x < w; ++x)
                if (is(x, y, 255, 0, 0)) {
                    redLeft = x, redTop = y;
                    break;
                }
        ASSERT_GE(redTop, 0) << "no red box printed";
        int redRight = redLeft, redBottom = redTop;
        while (redRight + 1 < w && is(redRight + 1, redTop, 255, 0, 0)) ++redRight;
        while (redBottom + 1 < h && is(redLeft, redBottom + 1, 255, 0, 0)) ++redBottom;
        // The page's border line is drawn around the printed page: the box (placed at the
        // pane's gaps, 4 and 5) plus the gaps after it twice.
        auto dark = [&](int x, int y) { return is(x, y, 0, 0, 0); };
        int borderRight = redRight + 1, borderBottom = redBottom + 1;
        while (borderRight < w && !dark(borderRight, redTop)) ++borderRight;
        while (borderBottom < h && !dark(redLeft, borderBottom)) ++borderBottom;
        EXPECT_NEAR(borderRight - redRight, 1 + 4 + 4, 1);
        EXPECT_NEAR(borderBottom - redBottom, 1 + 5 + 5, 1);
    }
}

// With "Scale by whole dot ratios" on, a page wider than the sheet has dots (no whole
// ratio fits) is scaled onto the sheet like any other: its far side prints too.
TEST_F(PrintModeWithoutDisplay, AWidePageWithWholeDotRatiosOnPrintsWhole) {
    const std::string form = write_form(
        "wide.frm",
        "version = \"4.1.0\";\n"
        "P1 = new page { l = new label { value = \"NearLeft\"; itemlocation = [[\"absolute\", \"10\", \"10\"]]; }\n"
        "  r = new label { value = \"FarRight\"; itemlocation = [[\"absolute\", \"5800\", \"10\"]]; } }\n");
    // The first print writes the preferences form; the option is turned on in it as the
    // preferences form's check box would.
    ASSERT_FALSE(print(form).empty());
    const std::string prefs = root_ + "/config/pagewise/prefs/prefs.frm";
    std::string text = read_file(prefs);
    const std::regex off("(INTEGRALDOTRATIO_CHECK\\s*=\\s*new\\s+check\\s*\\{[^}]*value\\s*=\\s*)\"off\"");
    ASSERT_TRUE(std::regex_search(text, off)) << text;
    text = std::regex_replace(text, off, "$1\"on\"");
    std::ofstream(prefs, std::ios::binary | std::ios::trunc) << text;
    const std::string pdf = print(form);
    ASSERT_FALSE(pdf.empty());
    const std::string printed = pdf_text(pdf);
    EXPECT_NE(printed.find("NearLeft"), std::string::npos) << printed;
    EXPECT_NE(printed.find("FarRight"), std::string::npos) << printed;
}

}  // namespace

namespace {

// Positions and sizes no page can show (beyond 32 bits, summed, negative): print mode
// ends, with the limits the program keeps for the page it cannot print.
TEST_F(PrintModeWithoutDisplay, APageBeyondWhatPaperCanShowIsRefusedAndPrintModeEnds) {
    const std::string form = write_form(
        "huge.frm",
        "version = \"4.1.0\";\n"
        "P1 = new page { a = new label { value = \"FarAway\"; itemlocation = [[\"absolute\", \"99999999999\", "
        "\"2147483647\"], [\"extent\", \"2147483647\", \"2147483647\"]]; }\n"
        "  b = new label { value = \"NearBy\"; itemlocation = [[\"after\", \"a\"], "
        "[\"offset\", \"-2147483648\", \"-2147483648\"]]; } }\n");
    const RunResult r = tessform({"-p", "--", form});
    ASSERT_NE(r.code, -1000) << "print mode did not end";
    EXPECT_NE(r.err.find("The page is too large to print."), std::string::npos) << r.err;
}

// The viewer program is linked to look its libraries' symbols up in an order of its own
// (the libraries that answer the most lookups first), which must change nothing but the
// loader's work: a program of the same objects linked without it prints the sample
// form too, both with every binding made as its library loads (LD_BIND_NOW) and logged
// by the loader, and every symbol that both bind goes to the same library.
#ifdef TESSFORM_GENERAL_ORDER_PROGRAM
TEST_F(PrintModeWithoutDisplay, TheLookupOrderBindsEverySymbolWhereTheLinkLinesOwnOrderDoes) {
    const std::string form = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    struct Linked {
        const char *program, *name;
        std::string firstLibrary;
        std::map<std::pair<std::string, std::string>, std::string> bindings;
    } linked[] = {{TESSFORM_VIEWER_PROGRAM, "ordered", {}, {}}, {TESSFORM_GENERAL_ORDER_PROGRAM, "general", {}, {}}};
    auto base = [](const std::string &path) { return path.substr(path.rfind('/') + 1); };
    const std::regex binding("binding file (\\S+) \\[\\d+\\] to (\\S+) \\[\\d+\\]: \\S+ symbol `([^']+)'");
    for (Linked &l : linked) {
        const std::string log = root_ + "/ld." + l.name;
        const pid_t pid = start(l.program, {"-p", "--", form},
                                {"LD_BIND_NOW=1", "LD_DEBUG=scopes,bindings", "LD_DEBUG_OUTPUT=" + log,
                                 std::string("PAGEWISE_SYSTEM_DIR=") + PWS_STAGE_DIR + "/lib"});
        const RunResult r = finish(pid);
        ASSERT_EQ(r.code, 0) << l.name << ": " << r.err;
        std::istringstream lines(read_file(log + "." + std::to_string(pid)));
        const std::string program = base(l.program);
        for (std::string line; std::getline(lines, line);) {
            const size_t scope = line.find("scope 0:");
            if (l.firstLibrary.empty() && scope != std::string::npos) {
                std::istringstream names(line.substr(scope + 8));
                std::string self, first;
                names >> self >> first;
                l.firstLibrary = base(first);
            }
            std::smatch m;
            if (!std::regex_search(line, m, binding)) continue;
            std::string from = base(m[1]), to = base(m[2]);
            if (from == program) from = "the program";
            if (to == program) to = "the program";
            l.bindings[{from, m[3]}] = to;
        }
    }
    EXPECT_EQ(linked[0].firstLibrary, "libwx_gtk3u_core-3.2.so.0") << "the order is in effect";
    EXPECT_NE(linked[1].firstLibrary, linked[0].firstLibrary);
    size_t common = 0;
    for (const auto &[symbol, library] : linked[0].bindings) {
        const auto other = linked[1].bindings.find(symbol);
        if (other == linked[1].bindings.end()) continue;
        ++common;
        EXPECT_EQ(library, other->second) << symbol.second << " of " << symbol.first;
    }
    // Both loaded the same libraries, so nearly every binding is in both logs.
    EXPECT_GT(common, 30000u);
    EXPECT_GT(common * 100, linked[1].bindings.size() * 99) << common << " of " << linked[1].bindings.size();
}
#endif

}  // namespace

namespace {

// A form whose later pages the viewer does not reach before its check at open: what the
// check finds on them still stops print mode, said for the item it is found on, and the
// same form without the fault prints.
TEST_F(PrintModeWithoutDisplay, AFaultOnAPageNotYetReachedIsFoundByTheCheckAtOpen) {
    auto form_text = [](const char *colour) {
        std::string t = "version = \"4.0.0\";\n";
        for (int p = 1; p <= 3; ++p) {
            t += "P" + std::to_string(p) + " = new page\n{\n";
            for (int i = 1; i <= 3; ++i)
                t += "     F" + std::to_string(i) + " = new field { label = \"Page" + std::to_string(p) + "Field" +
                     std::to_string(i) + "\"; value = \"" + std::to_string(i) + "\"; format = [\"integer\"]; " +
                     (p == 3 && i == 2 ? std::string("bgcolor = ") + colour + "; " : "") + "}\n";
            t += "}\n";
        }
        return t;
    };
    const RunResult faulty = tessform({"-p", "--", write_form("faulty.frm", form_text("[\"1\", \"2\"]"))});
    ASSERT_NE(faulty.code, -1000) << "print mode did not end";
    EXPECT_NE(faulty.err.find("The color array should have either a single name element or a numeric triplet."),
              std::string::npos)
        << faulty.err;
    EXPECT_NE(faulty.err.find("P3.F2.bgcolor"), std::string::npos) << faulty.err;
    const std::string pdf = print(write_form("sound.frm", form_text("[\"1\", \"2\", \"3\"]")));
    ASSERT_FALSE(pdf.empty());
    EXPECT_NE(pdf_text(pdf).find("Page1Field1"), std::string::npos);
}

// A UFDL form's include files come from $XDG_DATA_HOME/pagewise/include, the folder the
// viewer keeps them in; an include that is refused ends print mode with its cause.
TEST_F(PrintModeWithoutDisplay, IncludeFilesComeFromTheUsersIncludeFolder) {
    const std::string folder = root_ + "/data/pagewise/include";
    ASSERT_EQ(mkdir((root_ + "/data/pagewise").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::ofstream(folder + "/heading.inc", std::ios::binary)
        << "     heading = new label { value = \"FromTheIncludeFolder\"; }\n";
    std::ofstream(folder + "/self.inc", std::ios::binary) << "#include \"self.inc\"\n";
    auto form = [&](const std::string &name, const std::string &included) {
        return write_form(name, "version = \"4.1.0\";\nP1 = new page {\n#include \"" + included +
                                    "\"\n     a = new label { value = \"BodyText\"; }\n}\n");
    };
    const std::string pdf = print(form("included.frm", "heading.inc"));
    ASSERT_FALSE(pdf.empty());
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("FromTheIncludeFolder"), std::string::npos) << text;
    EXPECT_NE(text.find("BodyText"), std::string::npos) << text;
    const struct {
        const char *included, *cause;
    } refused[] = {
        {"self.inc", "Include of a file being read: \"self.inc\""},
        {"../outside.inc", "Include name not allowed: \"../outside.inc\""},
        {"missing.inc", "missing.inc"},
    };
    for (const auto &c : refused) {
        const RunResult r = tessform({"-p", "--", form("refused.frm", c.included)});
        ASSERT_EQ(r.code, 1) << c.included << ": print mode did not end as a failure";
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << c.included << "\n" << r.err;
        EXPECT_EQ(r.err.find("internal error"), std::string::npos) << c.included << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.included;
    }
}

}  // namespace

namespace {

std::vector<std::string> entries_of(const std::string &folder, const std::string &prefix) {
    std::vector<std::string> out;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A print never replaces a file: the same form printed again, a form of the same name
// from another folder, and a name someone planted a link at each get a new numbered
// name, and every PDF keeps what was printed into it.
TEST_F(PrintModeWithoutDisplay, EveryPrintGetsAFileOfItsOwn) {
    const std::string printed = root_ + "/data/pagewise/printed/";
    const std::string first = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    ASSERT_EQ(mkdir((root_ + "/d/other").c_str(), 0700), 0);
    const std::string second = write_form("other/a.frm", "version = \"4.0.1\";\nP = new page { l = new label { "
                                                         "value = \"FromTheOtherFolder\"; } }\n");
    // Someone's link at the fourth name, to a file of theirs.
    const std::string theirs = root_ + "/theirs.txt";
    std::ofstream(theirs) << "theirs";
    ASSERT_EQ(print(first), printed + "a.pdf");
    ASSERT_EQ(symlink(theirs.c_str(), (printed + "a-4.pdf").c_str()), 0);
    struct Step {
        std::string form, expected, text;
    };
    const std::vector<Step> steps = {
        {first, printed + "a-2.pdf", "Order"},
        {second, printed + "a-3.pdf", "FromTheOtherFolder"},
        {second, printed + "a-5.pdf", "FromTheOtherFolder"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.expected);
        EXPECT_EQ(print(step.form), step.expected);
        EXPECT_NE(pdf_text(step.expected).find(step.text), std::string::npos);
    }
    EXPECT_NE(pdf_text(printed + "a.pdf").find("Order"), std::string::npos);
    EXPECT_EQ(read_file(theirs), "theirs");
    const std::vector<std::string> expected = {"a-2.pdf", "a-3.pdf", "a-4.pdf", "a-5.pdf", "a.pdf"};
    EXPECT_EQ(entries_of(printed, "a"), expected);
}

// A page that cannot be printed prints nothing: the program says which limits it keeps
// and ends with status 1, and no file is left where the PDF would have gone.
TEST_F(PrintModeWithoutDisplay, APageTooLargeToPrintEndsWithStatusOneAndNamesTheLimits) {
    const std::string form = write_form(
        "far.frm", "version = \"4.1.0\";\nP1 = new page { near = new label { value = \"Near\"; }\n"
                   "  far = new label { value = \"Far\"; itemlocation = [[\"absolute\", \"2000000000\", \"10\"]]; } }\n");
    const RunResult r = tessform({"-p", "--", form});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    for (const char *said : {"The page is too large to print.", "32767", "1000000", "10000 sheets"})
        EXPECT_NE(r.err.find(said), std::string::npos) << said << " in " << r.err;
    EXPECT_EQ(r.err.find("0 to 1000"), std::string::npos) << r.err;
    EXPECT_EQ(entries_of(root_ + "/data/pagewise/printed", "far"), std::vector<std::string>{});
}

// The delay trace is written without waiting: a pipe that is full and read by nobody,
// or one whose reader is gone, loses the trace's lines and nothing else.
TEST_F(PrintModeWithoutDisplay, ADelayTraceNobodyReadsDoesNotStopThePrint) {
    const std::string form = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    for (const bool readerGone : {false, true}) {
        SCOPED_TRACE(readerGone ? "the reader is gone" : "full, read by nobody");
        int trace[2];
        ASSERT_EQ(pipe2(trace, O_CLOEXEC), 0);
        if (readerGone) {
            close(trace[0]);
            trace[0] = -1;
        } else {
            // Filled to the brim, then handed over as it was made (waiting on a full pipe).
            fcntl(trace[1], F_SETPIPE_SZ, 4096);
            ASSERT_EQ(fcntl(trace[1], F_SETFL, O_NONBLOCK), 0);
            const std::string block(512, 'x');
            while (write(trace[1], block.data(), block.size()) > 0) {
            }
            ASSERT_EQ(errno, EAGAIN);
            ASSERT_EQ(fcntl(trace[1], F_SETFL, 0), 0);
        }
        passFd_ = trace[1];
        const RunResult r =
            run(TESSFORM_PROGRAM, {"-p", "--", form}, {"PAGEWISE_DELAY_TRACE_FD=" + std::to_string(kPassedFd)}, 90000);
        passFd_ = -1;
        close(trace[1]);
        if (trace[0] >= 0) close(trace[0]);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, root_ + "/data/pagewise/printed/a.pdf\n");
        unlink((root_ + "/data/pagewise/printed/a.pdf").c_str());
    }
}

// Whether process pid holds path open.
bool holds_open(pid_t pid, const std::string &path) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR *fds = opendir(folder.c_str());
    if (!fds) return false;
    bool held = false;
    for (dirent *e; !held && (e = readdir(fds));) {
        char target[4096];
        const ssize_t n = readlink((folder + "/" + e->d_name).c_str(), target, sizeof target);
        held = n > 0 && std::string(target, size_t(n)) == path;
    }
    closedir(fds);
    return held;
}

// A quit signal that comes while a form's computes run ends the program between two
// evaluations, as a quit does before anything is printed (status 1, no PDF), instead of
// when the computes end: these would take many minutes (each of a long chain looks for
// a pattern that nearly matches everywhere in a text of a mebibyte).
TEST_F(PrintModeWithoutDisplay, AQuitSignalEndsLongComputesBetweenEvaluations) {
    std::string text = "<XFDL version=\"4.1.0\"><page sid=\"P\">"
                       "<field sid=\"T\"><value content=\"compute\"><compute>pad(\"\", \"1000000\")</compute></value></field>"
                       "<field sid=\"W\"><value content=\"compute\"><compute>\"*\" + pad(\"\", \"100\") + \"?b*\"</compute>"
                       "</value></field>";
    constexpr int kChain = 2000;
    for (int i = 0; i < kChain; ++i)
        text += "<field sid=\"c" + std::to_string(i) + "\"><value content=\"compute\"><compute>strmatch(W.value, T.value) + c" +
                std::to_string(i + 1) + ".value</compute></value></field>";
    text += "<field sid=\"c" + std::to_string(kChain) + "\"><value>1</value></field></page></XFDL>";
    const std::string form = write_form("slow.xfd", text);
    const pid_t pid = start(TESSFORM_PROGRAM, {"-p", "--", form}, {asan_options(":handle_segv=0")});
    ASSERT_GT(pid, 0);
    // The form's read has begun once the program holds it open; its computes follow.
    const uint64_t end = pw::tick_ms() + 120000;
    while (!holds_open(pid, form) && waitpid(pid, nullptr, WNOHANG) == 0 && pw::tick_ms() < end) usleep(20000);
    ASSERT_TRUE(holds_open(pid, form));
    kill(pid, SIGTERM);
    const RunResult r = finish(pid, 120000);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "");
}

// A launch that ends by a signal cannot remove its server's folder; the next print mode
// removes every such folder of the user's, and only those: a folder whose lock a live
// process holds, one without a lock, one that holds more than a launch's files and a
// link to a folder elsewhere stay as they are.
TEST_F(PrintModeWithoutDisplay, FoldersOfLaunchesEndedBySignalsGoAtTheNextStart) {
    const std::string run = root_ + "/run/";
    const std::string form = write_form("a.frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    for (const int signal : {SIGKILL, SIGSEGV, SIGABRT}) {
        SCOPED_TRACE(signal);
        // Once the page is up (the server runs, its folder is made) the program is ended:
        // the launch, traced, is the same as the one above that is killed.
        const pid_t pid = start_killed_once_up(form, signal);
        const RunResult r = finish(pid);
        EXPECT_EQ(r.code, 128 + signal) << r.err;
        unlink((root_ + "/data/pagewise/printed/a.pdf").c_str());
    }
    const std::vector<std::string> ended = entries_of(run, "tessform-x-");
    EXPECT_FALSE(ended.empty()) << "no launch left its folder";
    // What is not a folder of an ended launch.
    auto folder_with = [&](const std::string &path, const std::vector<std::string> &files) {
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
        for (const std::string &f : files) std::ofstream(path + "/" + f) << f;
    };
    folder_with(run + "tessform-x-held", {"authority", "lock"});
    const int held = open((run + "tessform-x-held/lock").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    folder_with(run + "tessform-x-nolock", {"authority"});
    folder_with(run + "tessform-x-more", {"authority", "lock", "notes"});
    folder_with(root_ + "/d/elsewhere", {"authority", "lock"});
    ASSERT_EQ(symlink((root_ + "/d/elsewhere").c_str(), (run + "tessform-x-link").c_str()), 0);

    EXPECT_FALSE(print(form).empty());
    const std::vector<std::string> kept = {"tessform-x-held", "tessform-x-link", "tessform-x-more",
                                           "tessform-x-nolock"};
    EXPECT_EQ(entries_of(run, "tessform-x-"), kept) << "before: " << ended.size() << " folders";
    for (const char *f : {"tessform-x-held/lock", "tessform-x-nolock/authority", "tessform-x-more/lock",
                          "tessform-x-more/notes", "tessform-x-link/lock"})
        EXPECT_EQ(access((run + f).c_str(), F_OK), 0) << f;
    close(held);
}

// Computes that double a text field after field (2^40 bytes asked for by a form of two
// kilobytes) fail at the longest text a compute makes, and the form prints, in either
// language, with the failure said on standard error.
TEST_F(PrintModeWithoutDisplay, AFormWhoseComputesDoubleATextPrintsWithThemFailing) {
    const struct {
        const char *name;
        std::string field, head, tail;
    } languages[] = {
        {"doubling.frm", " F@ = new field { value = F#.value + F#.value; size = [\"8\", \"1\"]; }\n",
         "version = \"4.1.0\";\nP1 = new page {\n L = new label { value = \"Doubled\"; }\n", "}\n"},
        {"doubling.xfdl",
         "<field sid=\"F@\"><value content=\"compute\"><compute>F#.value + F#.value</compute></value></field>",
         "<?xml version=\"1.0\"?><XFDL version=\"4.1.0\"><page sid=\"P1\"><label sid=\"L\"><value>Doubled</value>"
         "</label>",
         "</page></XFDL>"},
    };
    for (const auto &l : languages) {
        SCOPED_TRACE(l.name);
        std::string text = l.head;
        for (int i = 0; i < 40; ++i) {
            std::string f = l.field;
            f.replace(f.find('@'), 1, std::to_string(i));
            for (size_t at; (at = f.find('#')) != std::string::npos;) f.replace(at, 1, std::to_string(i + 1));
            text += f;
        }
        const bool xfdl = l.name[std::strlen(l.name) - 1] == 'l';
        text += xfdl ? "<field sid=\"F40\"><value>ab</value></field>" : " F40 = new field { value = \"ab\"; }\n";
        text += l.tail;
        const RunResult r = tessform({"-p", "--", write_form(l.name, text)});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("One or more compute evaluations have failed"), std::string::npos) << r.err;
        ASSERT_FALSE(r.out.empty());
        EXPECT_NE(pdf_text(r.out.substr(0, r.out.size() - 1)).find("Doubled"), std::string::npos);
    }
}

// A JPEG with one stray byte between its first segment and the next marker, which the
// decoder passes over, declares 5100 x 5100 pixels (more than the 25 million the viewer
// decodes): it is counted as it declares and not decoded, while a small image beside it
// prints.  (Its file is padded with a comment, so the decoder's own check that a file
// can hold its picture would let it through.)
TEST_F(PrintModeWithoutDisplay, AJpegWithAStrayByteBeforeItsFrameIsNotDecodedBeyondTheLimit) {
    IMGImage *small = IMGNewImage();
    ASSERT_NE(small, nullptr);
    IMGSetWidth(small, 16);
    IMGSetHeight(small, 16);
    IMGSetDepth(small, 8);
    ASSERT_EQ(IMGAllocImageBuffer(small, 256), 0);
    std::memset(IMGGetImageBuffer(small), 0x80, 256);
    uint8_t *bytes = nullptr;
    int32_t length = 0;
    ASSERT_EQ(IMGWriteToMem(small, "image/jpeg", &bytes, &length), 0);
    IMGFreeImage(&small);
    std::vector<uint8_t> jpeg(bytes, bytes + length);
    cp_free(bytes);
    ASSERT_TRUE(jpeg.size() > 20 && jpeg[2] == 0xFF && jpeg[3] == 0xE0);
    for (size_t at = 2; at + 9 < jpeg.size();) {  // the frame's lines and samples
        const size_t segment = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xC0) {
            for (size_t k : {at + 5, at + 7}) {
                jpeg[k] = 5100 >> 8;
                jpeg[k + 1] = 5100 & 0xFF;
            }
            break;
        }
        at += 2 + segment;
    }
    const size_t afterApp0 = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
    std::vector<uint8_t> comment = {0xFF, 0xFE, 0x20, 0x00};  // 8192 bytes
    comment.resize(2 + 0x2000, 'c');
    jpeg.insert(jpeg.begin() + std::ptrdiff_t(afterApp0), comment.begin(), comment.end());
    jpeg.insert(jpeg.begin() + std::ptrdiff_t(afterApp0), 0x00);
    const std::string stray = pwstest::base64_text(jpeg);
    const std::string green = pwstest::base64_text(pwstest::make_bmp24(16, 12, [](int, int) { return 0x00FF00u; }));
    const std::string pdf = print(write_form(
        "stray.frm", "version = \"4.1.0\";\nP1 = new page {\n"
                     "  big = new data { mimetype = \"image/jpeg\"; mimedata = \"" + stray + "\"; }\n"
                     "  dot = new data { mimetype = \"image/bmp\"; mimedata = \"" + green + "\"; }\n"
                     "  a = new label { image = \"big\"; size = [\"10\", \"3\"]; imagemode = \"resize\"; }\n"
                     "  b = new label { image = \"dot\"; size = [\"10\", \"3\"]; imagemode = \"resize\"; }\n"
                     "}\n"));
    ASSERT_FALSE(pdf.empty());
    // pdfimages lists a heading of two lines, then one line per image drawn.
    const RunResult images = run("/usr/bin/pdfimages", {"-list", pdf});
    ASSERT_EQ(images.code, 0) << images.err;
    EXPECT_EQ(count_lines(images.out), 3) << images.out;
}

}  // namespace

namespace {

// What a one-line field's box and a multi-line field's box show is what prints: values
// that fit print as they are, and of a megabyte pasted into a one-line field only what
// its box shows of its lines (one after another, as on the screen) goes into the PDF
// (the file stays small).
TEST_F(PrintModeWithoutDisplay, AFieldPrintsWhatItsBoxShows) {
    std::string pasted = "FirstLineShown\\n";
    for (int i = 0; i < 16384; ++i) pasted += "LaterLine" + std::string(53, 'x') + "\\n";
    std::string wide = "StartOfAWideValue";
    wide.append(size_t(1) << 20, 'w');
    const std::string pdf = print(write_form(
        "fields.frm",
        "version = \"4.1.0\";\nP1 = new page {\n"
        "  a = new field { value = \"Fits in the box\"; size = [\"30\", \"1\"]; }\n"
        "  b = new field { value = \"Right justified\"; justify = \"right\"; size = [\"30\", \"1\"]; }\n"
        "  c = new field { value = \"Centred here\"; justify = \"center\"; size = [\"30\", \"1\"]; }\n"
        "  d = new field { value = \"One of three\\nTwo of three\\nThree of three\"; size = [\"30\", \"4\"]; }\n"
        "  e = new field { value = \"" + pasted + "\"; size = [\"30\", \"1\"]; }\n"
        "  f = new field { value = \"" + pasted + "\"; size = [\"30\", \"3\"]; }\n"
        "  g = new field { value = \"" + wide + "\"; size = [\"30\", \"1\"]; }\n"
        "}\n"));
    ASSERT_FALSE(pdf.empty());
    const std::string text = pdf_text(pdf);
    for (const char *shown : {"Fits in the box", "Right justified", "Centred here", "One of three", "Two of three",
                              "Three of three", "FirstLineShown", "StartOfAWideValue"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
    // The one-line field shows no later line; the three-line one a few.
    size_t later = 0;
    for (size_t at = text.find("LaterLine"); at != std::string::npos; at = text.find("LaterLine", at + 1)) ++later;
    EXPECT_LT(later, 10u) << text.substr(0, 2000);
    EXPECT_LT(read_file(pdf).size(), size_t(200000));
}

// A one-line field whose value holds line breaks prints its lines one after another, each
// break a space, as the screen shows it: as the same words with spaces print.
TEST_F(PrintModeWithoutDisplay, AOneLineFieldPrintsItsLinesOneAfterAnother) {
    const std::string pdf = print(write_form(
        "breaks.frm", "version = \"4.0.1\";\nP1 = new page {\n"
                      "  broken = new field { value = \"first\\nsecond\\nthird\"; size = [\"30\", \"1\"]; }\n"
                      "  spaced = new field { value = \"first second third\"; size = [\"30\", \"1\"]; }\n}\n"));
    ASSERT_FALSE(pdf.empty());
    const std::string text = pdf_text(pdf);
    const std::string line = "first second third";
    size_t lines = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++lines;
    EXPECT_EQ(lines, 2u) << text;
}

// A form whose name is as long as a file name may be prints to a PDF of that name
// (short of its end where the numbered name would not fit); a print into a folder that
// cannot be made or written says why on standard error and ends with a non-zero status.
TEST_F(PrintModeWithoutDisplay, LongFormNamesPrintAndAnUnwritableFolderIsToldWhy) {
    const std::string name = std::string(246, 'n') + "Long";  // 250 characters before the extension
    const std::string form = write_form(name + ".frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    const std::string printed = root_ + "/data/pagewise/printed/";
    ASSERT_EQ(print(form), printed + name + ".pdf");
    EXPECT_NE(pdf_text(printed + name + ".pdf").find("Order"), std::string::npos);
    // Again: the numbered name would pass a file name's length and loses its base's end.
    const std::string second = print(form);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.substr(second.size() - 6), "-2.pdf");
    EXPECT_LE(second.size() - printed.size(), size_t(NAME_MAX));
    EXPECT_NE(pdf_text(second).find("Order"), std::string::npos);
    // Nothing half-written is left beside them.
    for (const std::string &entry : entries_of(printed, "")) EXPECT_EQ(entry.find(".print-"), std::string::npos);

    // The folder of prints is a file now (a folder one cannot write to, even as root).
    for (const std::string &entry : entries_of(printed, "n")) ASSERT_EQ(unlink((printed + entry).c_str()), 0);
    ASSERT_EQ(rmdir(printed.c_str()), 0);
    std::ofstream(root_ + "/data/pagewise/printed") << "not a folder";
    const RunResult r = tessform({"-p", "--", form});
    EXPECT_NE(r.code, 0) << r.err;
    EXPECT_LT(r.code, 128) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::strerror(ENOTDIR)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(printed), std::string::npos) << r.err;
}

// A long name of characters of two bytes loses no more of its end than the numbered
// name needs: the cut falls between two characters and keeps every one that fits.
TEST_F(PrintModeWithoutDisplay, ALongNameOfWideCharactersKeepsAllThatFit) {
    std::string name = "a";
    for (int i = 0; i < 125; ++i) name += "\xC3\xA9";  // 251 bytes before the extension
    const std::string form = write_form(name + ".frm", read_file(PWS_TEST_DATA "/forms/order.frm"));
    const std::string printed = root_ + "/data/pagewise/printed/";
    ASSERT_EQ(print(form), printed + name + ".pdf");
    EXPECT_EQ(print(form), printed + name.substr(0, NAME_MAX - 6) + "-2.pdf");
}

}  // namespace

namespace {

// Memory running out in print mode ends the program with the reason on standard error
// and status 1, not with a signal: a page of a million fields printed with an address
// space that holds the form but not the page's objects.
TEST_F(PrintModeWithoutDisplay, MemoryRunningOutEndsThePrintWithItsReason) {
    if (!PWS_LAUNCHER_STATIC) GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any limit";
    const std::string path = root_ + "/d/million.frm";
    {
        std::ofstream out(path);
        out << "version = \"4.1.0\";\nP1 = new page {\n";
        for (int i = 0; i < 1000000; ++i) out << "  f" << i << " = new field { value = \"v" << i << "\"; }\n";
        out << "}\n";
    }
    // The program inherits the limit from this process at its start; this process has
    // its own back at once.
    struct rlimit before = {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    struct rlimit limited = before;
    limited.rlim_cur = rlim_t(1500) << 20;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    const pid_t pid = start(TESSFORM_PROGRAM, {"-p", "--", path});
    ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    const RunResult r = finish(pid);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Out of memory"), std::string::npos) << r.err;
}

}  // namespace

namespace {

// A page of 100,000 fields, one over the other: the form is small, the page's drawing
// needs some 700 MB of address space.
std::string stacked_fields_form(int count) {
    std::string text = "version = \"4.1.0\";\nP1 = new page {\n";
    for (int i = 0; i < count; ++i)
        text += "  f" + std::to_string(i) + " = new field { itemlocation = [[\"absolute\", \"10\", \"10\"]]; value = \"v" +
                std::to_string(i) + "\"; }\n";
    return text + "}\n";
}

// Memory running out anywhere in print mode ends it with the reason and status 1, never
// with a signal: while the program starts (its font configuration's read, the thread
// that reads it), and while a page far larger than the limit is drawn, at limits on
// either side of what each step needs.  The limit is set by prlimit, which then runs
// the program (this process keeps its own).
TEST_F(PrintModeWithoutDisplay, MemoryRunningOutAtAnyStepEndsWithItsReason) {
    if (!PWS_LAUNCHER_STATIC) GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any limit";
    const std::string order = PWS_TEST_DATA "/forms/order.frm";
    const std::string stacked = write_form("stacked.frm", stacked_fields_form(100000));
    struct Case {
        const char *what;
        int megabytes;
        std::string form;
    };
    const Case cases[] = {
        {"the start, no room for the font thread", 60, order},
        {"the start, the font configuration's read", 90, order},
        {"the start, the text engine's threads", 130, order},
        {"the stacked page", 400, stacked},
        {"the stacked page", 500, stacked},
        {"the stacked page", 600, stacked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + " under " + std::to_string(c.megabytes) + " MB");
        const RunResult r = tessform_limited(c.megabytes, {"-p", "--", c.form});
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Out of memory"), std::string::npos) << r.err;
    }
}

// The page print mode adds is part of the form while it prints: a form of a version
// whose actions take no print settings (3.0, 3.1) is printed without it, and nothing
// complains about an option of a page the user never wrote.  Every version prints
// every page of its own.
TEST_F(PrintModeWithoutDisplay, FormsOfEveryVersionPrintWithoutComplaint) {
    for (const char *version : {"3.0.0", "3.1.0", "3.2.0", "4.0.0", "4.1.0"}) {
        SCOPED_TRACE(version);
        const std::string form = write_form(
            std::string("v") + version + ".frm",
            std::string("version = \"") + version +
                "\";\nfirst = new page\n{\n     head = new label { value = \"Claim\"; }\n     who = new field { }\n}\n"
                "second = new page\n{\n     only = new button { value = \"Onward\"; }\n}\n");
        const RunResult r = tessform({"-p", "--", form});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        ASSERT_FALSE(r.out.empty());
        const std::string text = pdf_text(r.out.substr(0, r.out.size() - 1));
        EXPECT_NE(text.find("Claim"), std::string::npos) << text;
        EXPECT_NE(text.find("Onward"), std::string::npos) << text;
    }
}

// An extensions folder that is a plain file: print mode says which folder and why, and
// ends with status 1 (what a script can tell from a form not printed).
TEST_F(PrintModeWithoutDisplay, AnExtensionsFolderThatIsAFileIsNamedAndEndsWithStatusOne) {
    const std::string system = root_ + "/system";
    ASSERT_EQ(mkdir(system.c_str(), 0700), 0);
    ASSERT_EQ(mkdir((system + "/pws").c_str(), 0700), 0);
    ASSERT_EQ(symlink(PWS_STAGE_DIR "/lib/pws/system", (system + "/pws/system").c_str()), 0);
    const std::string extensions = system + "/pws/extensions";
    std::ofstream(extensions) << "not a folder";
    const RunResult r =
        tessform({"-p", "--", PWS_TEST_DATA "/forms/order.frm"}, {"PAGEWISE_SYSTEM_DIR=" + system});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(extensions + ": " + std::strerror(ENOTDIR)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Internal function call failed"), std::string::npos) << r.err;
}

}  // namespace
