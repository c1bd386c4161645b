/*
 * tessform_launch.cpp - bin/tessform: the small program a user runs, which runs the
 * viewer program beside it (tessform-program) in its own place, with the same
 * arguments and environment.
 *
 * It exists for print mode without a display: the viewer program loads the toolkit
 * and its libraries before its first line runs, and its private X server only then
 * began to start.  This program loads almost nothing: it starts the server first and
 * hands it to the viewer program (ta_xserver_launch.h), so the two start side by side.
 * Everything else (--help, a display, a message when the server cannot be had) is the
 * viewer program's, unchanged.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tessform/app/xserver/ta_xserver_launch.h"

namespace {

// The viewer program, beside this one.
constexpr char kProgramName[] = TESSFORM_PROGRAM_NAME;

bool is_set(const char *name) {
    const char *value = std::getenv(name);
    return value && *value;
}

// Whether the viewer program will want a private X server: print mode, no display, and
// no option that is answered before the toolkit starts (read as the program reads them).
bool wants_private_server(int argc, char **argv) {
    bool printMode = false;
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0) break;
        if (!std::strcmp(arg, "-h") || !std::strcmp(arg, "--help") || !std::strcmp(arg, "-v") ||
            !std::strcmp(arg, "--version"))
            return false;
        if (std::strcmp(arg, "-p") == 0) printMode = true;
    }
    return printMode && !is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char **argv) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        std::fprintf(stderr, "tessform: cannot find where it is installed: %s\n", std::strerror(errno));
        return 127;
    }
    self[n] = '\0';
    std::string program = self;
    program.erase(program.rfind('/') + 1);
    program += kProgramName;

    tessform::TXServerLaunch server;
    // A server that cannot be started here is left to the program, which says why.
    if (wants_private_server(argc, argv) && tessform::LaunchXServer(&server) == 0) {
        const std::string handoff = tessform::XServerHandoffText(server);
        if (::fcntl(server.readyFd, F_SETFD, 0) != 0 || ::fcntl(server.lockFd, F_SETFD, 0) != 0 ||
            ::setenv(tessform::kXServerHandoffVariable, handoff.c_str(), 1) != 0)
            tessform::AbandonXServer(&server);
    }
    argv[0] = &program[0];
    ::execv(program.c_str(), argv);
    const int error = errno;
    tessform::AbandonXServer(&server);
    std::fprintf(stderr, "tessform: cannot run %s: %s\n", program.c_str(), std::strerror(error));
    return 127;
}
