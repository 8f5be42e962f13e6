// Start of the command interpreter with fork and exec. A close-on-exec pipe tells the parent whether the
// exec itself failed, and with which error, so a failure to start is never mistaken for the command's
// own exit status.
#include "handoff/Launcher.h"

#include "console/Console.h"
#include "errors/RuntimeError.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

constexpr const char *STANDARD_SHELL = "/bin/sh";

std::vector<std::string> interpreterArguments(const std::string &command) {
    const char *comspec = std::getenv("COMSPEC");
    if (comspec != nullptr && *comspec != '\0') return {comspec, "/C", command};
    return {STANDARD_SHELL, "-c", command};
}

int startErrorNumber(int err) {
    return (err == ENOMEM || err == EAGAIN) ? ErrorNumber::OUT_OF_MEMORY : ErrorNumber::ILLEGAL_FUNCTION_CALL;
}

// In the child: default signal handling, then the interpreter; on failure the errno goes up the pipe.
[[noreturn]] void execInterpreter(const std::vector<std::string> &args, int reportFd) {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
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

// While the interpreter runs, Ctrl-C and Ctrl-\ belong to it alone.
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
};
} // namespace

namespace Launcher {

void runCommand(const std::string &command) {
    const std::vector<std::string> args = interpreterArguments(command);
    Console::handOver();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        int err = errno;
        Console::takeBack();
        raiseError(startErrorNumber(err));
    }
    IgnoreInterrupts ignoring;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        execInterpreter(args, report[1]);
    }
    int forkError = errno;
    ::close(report[1]);
    int err = pid < 0 ? forkError : readStartError(report[0]);
    ::close(report[0]);
    if (pid > 0) waitForChild(pid);
    if (pid < 0 || err != 0) {
        Console::takeBack();
        raiseError(startErrorNumber(err));
    }
}
} // namespace Launcher
