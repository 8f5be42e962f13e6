// The file driver (file_driver.cpp) started from the end-to-end tests: in a folder, as a user, with
// its output to a file, and timed.
#pragma once

#include "TestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace e2e {

// Starts the file driver in `folder`, as `user` when not root; its output goes to `output` when given.
inline pid_t startDriver(const std::filesystem::path &folder, std::vector<std::string> args, uid_t user = 0,
                         const std::filesystem::path &output = {}) {
    args.insert(args.begin(), user == 0 ? std::string(FILE_DRIVER) : runnableByAnyone(FILE_DRIVER));
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        if (!output.empty()) {
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
        }
        if (user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

inline int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// How long a driver run with these arguments takes, in microseconds: the middle of `runs` runs.
inline int runTime(const std::filesystem::path &folder, std::vector<std::string> args, int runs = 3) {
    std::vector<int> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(waitFor(startDriver(folder, args)), 0);
        const auto took = std::chrono::steady_clock::now() - start;
        times.push_back(
            static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace e2e
