// One very long XFDL attribute: a form whose only field carries a 100 MB attribute,
// read from its file by the form library (the XFDL reader feeds expat the file in
// pieces, and expat keeps an unfinished token until its end arrives), against expat
// alone parsing the same bytes handed over at once.  The reading must stay linear in
// the token's length (goal: at most 3 times expat's time).  Besides the time it prints
// the peak resident memory of each side, each measured in a child process of its own
// (goal: at most 3 times expat's peak, which holds the text and the attribute).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pws_bench.h"
#include "pws_startup.h"
#include "pws_stubs.h"
#include "tess_err.h"
#include "tess_glbl.h"
#include "ufl_node.h"
#include "xfdl_parsers_setup.h"

using pwsbench::Measure;

namespace {

constexpr size_t kAttribute = 100u << 20;

// The form's file, written once into the run's folder.
const std::string &form_path() {
    static const std::string path = [] {
        std::string p = pwsbench::scratch_dir() + "/long_attribute.xfd";
        FILE *out = std::fopen(p.c_str(), "wb");
        if (!out) return std::string();
        std::fputs("<?xml version=\"1.0\"?>\r\n<XFDL version=\"4.0.0\">\r\n<page sid=\"P\">\r\n<field sid=\"F\" custom=\"",
                   out);
        const std::string piece(1u << 20, 'a');
        for (size_t written = 0; written < kAttribute; written += piece.size()) std::fwrite(piece.data(), 1, piece.size(), out);
        std::fputs("\">\r\n<value>v</value>\r\n</field>\r\n</page>\r\n</XFDL>\r\n", out);
        if (std::fclose(out) != 0) return std::string();
        return p;
    }();
    return path;
}

// A core started as a program starts it (with the data-pool manager that opens form
// files), in folders of the run's own, with the form library and both parsers registered.
PWSObject *parser() {
    static PWSObject *object = []() -> PWSObject * {
        const std::string root = pwsbench::scratch_dir() + "/core";
        std::filesystem::create_directories(root + "/system");
        std::filesystem::create_directories(root + "/tmp");
        setenv("PAGEWISE_SYSTEM_DIR", (root + "/system").c_str(), 1);
        setenv("TMPDIR", (root + "/tmp").c_str(), 1);
        TEShutdown(theGlobalSystem);
        TGShutdown();
        if (PWSQuickInit() != 0) return nullptr;
        return xfdlsetup::start_parsers(PWSGetGlobalPWX());
    }();
    return object;
}

// Our side: the whole read, from the file; true when the form came back.
bool read_ours() {
    PWSObject *form = UFLReadForm(form_path().c_str(), 0);
    if (!form) return false;
    UFLDestroy(form);
    return true;
}

// The file's bytes, read whole.
bool file_bytes(std::vector<char> &bytes) {
    const int fd = open(form_path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok) bytes.resize(static_cast<size_t>(st.st_size));
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    close(fd);
    return ok;
}

// The peer: expat parses the bytes in one call, every attribute handed to a handler.
size_t g_attributeBytes = 0;
void on_start(void *, const XML_Char *, const XML_Char **attributes) {
    for (size_t i = 0; attributes[i]; i += 2) g_attributeBytes += std::strlen(attributes[i + 1]);
}

bool read_peer() {
    std::vector<char> bytes;
    if (!file_bytes(bytes)) return false;
    XML_Parser xml = XML_ParserCreate(nullptr);
    XML_SetStartElementHandler(xml, on_start);
    const XML_Status status = XML_Parse(xml, bytes.data(), static_cast<int>(bytes.size()), 1);
    XML_ParserFree(xml);
    return status == XML_STATUS_OK;
}

// The peak resident size of a child process that does the work once; 0 when it failed.
double child_peak(bool (*work)()) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return 0;
    if (pid == 0) _exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void print_memory() {
    const double ours = child_peak(read_ours), peer = child_peak(read_peer);
    if (ours == 0 || peer == 0) {
        std::printf("long-attribute memory: a read failed\n");
        return;
    }
    std::printf("long-attribute peak memory: %.0f MB vs %.0f MB = %.2f (goal <= 3.00)\n", ours / 1e6, peer / 1e6,
                ours / peer);
}

const bool registered = [] {
    auto ours = [](benchmark::State &state) {
        if (form_path().empty() || !parser()) {
            state.SkipWithError(parser() ? "the form's file could not be written" : "the parsers did not start");
            return;
        }
        for (auto _ : state)
            if (!read_ours()) {
                state.SkipWithError("the form did not read");
                return;
            }
        static const bool printed = std::atexit(print_memory) == 0;
        (void)printed;
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kAttribute));
    };
    auto peer = [](benchmark::State &state) {
        if (form_path().empty()) {
            state.SkipWithError("the form's file could not be written");
            return;
        }
        for (auto _ : state)
            if (!read_peer()) {
                state.SkipWithError("expat refused the form");
                return;
            }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kAttribute));
    };
    auto r = pwsbench::pair("XFDL 100 MB attribute read", Measure::Time, 3.0, ours, peer);
    r.ours->Iterations(1);
    r.peer->Iterations(1);
    return true;
}();

}  // namespace
