// Running a tool from a test: its standard output (and whatever the command line
// sends there) and its exit status.
#ifndef PWS_TEST_RUN_H
#define PWS_TEST_RUN_H

#include <stdio.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

namespace pwstest {

// The whole content of the file at path ("" when it cannot be read).
inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The output of command run through popen; *status (optional) its exit status, -1 when
// it did not exit normally.
inline std::string run_command(const std::string &command, int *status = nullptr) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    char buffer[1024];
    while (p && fgets(buffer, sizeof buffer, p)) out += buffer;
    int raw = p ? pclose(p) : -1;
    if (status) *status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

}  // namespace pwstest

#endif
