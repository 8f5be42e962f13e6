// The operating system's process: fork and exec, with a close-on-exec pipe that tells the parent
// whether the exec itself failed, and with which error, so a failure to start is never mistaken for
// the program's own exit status.
#include "system/Process.h"

#include "system/WriteAll.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

// In the child: default signal handling, then the program; on failure the errno goes up the pipe.
[[noreturn]] void execProgram(const std::vector<std::string> &arguments, int reportFd) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    ::execve(argv[0], argv.data(), environ);
    int err = errno;
    [[maybe_unused]] ssize_t n = ::write(reportFd, &err, sizeof err);
    ::_exit(127);
}

// The errno the child reported, or 0 when the exec went through (the pipe closed on exec).
int readStartError(int reportFd) {
    int err = 0;
    ssize_t n;
    do
        n = ::read(reportFd, &err, sizeof err);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof err) ? err : 0;
}

void waitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// While the other program runs, Ctrl-C and Ctrl-\ belong to it alone.
struct IgnoreInterrupts {
    struct sigaction oldInt {
    }, oldQuit{};
    IgnoreInterrupts() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGINT, &ignore, &oldInt);
        ::sigaction(SIGQUIT, &ignore, &oldQuit);
    }
    ~IgnoreInterrupts() {
        ::sigaction(SIGINT, &oldInt, nullptr);
        ::sigaction(SIGQUIT, &oldQuit, nullptr);
    }
    IgnoreInterrupts(const IgnoreInterrupts &) = delete;
    IgnoreInterrupts &operator=(const IgnoreInterrupts &) = delete;
};

class OperatingSystemProcess final : public Process {
public:
    int runAndWait(const std::vector<std::string> &arguments) override {
        int report[2];
        if (::pipe2(report, O_CLOEXEC) != 0) return errno;
        IgnoreInterrupts ignoring;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(report[0]);
            execProgram(arguments, report[1]);
        }
        const int forkError = errno;
        ::close(report[1]);
        const int err = pid < 0 ? forkError : readStartError(report[0]);
        ::close(report[0]);
        if (pid > 0) waitForChild(pid);
        return err;
    }
    std::string environment(const char *name) override {
        const char *value = std::getenv(name);
        return value != nullptr ? value : "";
    }
    void writeStandardOutput(std::string_view bytes) override { writeAll(STDOUT_FILENO, bytes); }
    bool standardStreamsAreTerminals() override { return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO); }
};

Process *installed = nullptr;
} // namespace

namespace System {

Process &process() {
    static OperatingSystemProcess operatingSystem;
    return installed != nullptr ? *installed : operatingSystem;
}

UsingProcess::UsingProcess(Process &process) : before_(std::exchange(installed, &process)) {}

UsingProcess::~UsingProcess() {
    installed = before_;
}
} // namespace System
