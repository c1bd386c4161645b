// Running a tool or a program from a test by its argument vector, never through a shell:
// what it printed and its exit status.
#ifndef PWS_TEST_RUN_H
#define PWS_TEST_RUN_H

#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pwstest {

// The whole content of the file at path ("" when it cannot be read).
inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The output (standard output and standard error together) of the program named by
// argv[0] (looked up in PATH when it has no slash), started with that argument vector
// and no shell; *status (optional) its exit status, -1 when it did not start or exit
// normally.  extraEnv entries ("NAME=value") are added to this process's environment
// and take the place of its entries of the same name.
inline std::string run_program(const std::vector<std::string> &argv, int *status = nullptr,
                               const std::vector<std::string> &extraEnv = {}) {
    if (status) *status = -1;
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char *> env;
    // The given entries first: a name given twice is read from its first entry.
    for (const std::string &e : extraEnv) env.push_back(const_cast<char *>(e.c_str()));
    for (char **e = environ; *e; ++e) env.push_back(*e);
    env.push_back(nullptr);
    int fds[2];
    if (argv.empty() || pipe(fds) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    if (spawned != 0) return out;
    int raw = 0;
    if (waitpid(pid, &raw, 0) == pid && status) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

}  // namespace pwstest

#endif
