// The process's outside world apart from files: starting another program and waiting for it, the
// environment, and the standard output with whether the standard streams are a terminal (for the
// fatal report). The product uses the operating system's; tests install one that fails on demand.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class Process {
public:
    virtual ~Process() = default;

    // Runs the program at `arguments[0]` with these arguments, this process's environment and its
    // terminal, and waits until it has ended. Returns 0 once it has run, whatever its outcome, or the
    // errno value of why it could not be started.
    virtual int runAndWait(const std::vector<std::string> &arguments) = 0;
    // The value of an environment variable; empty when it is not set.
    virtual std::string environment(const char *name) = 0;
    // Writes to standard output as far as it will take the bytes.
    virtual void writeStandardOutput(std::string_view bytes) = 0;
    // Whether standard input and standard output are both a terminal.
    virtual bool standardStreamsAreTerminals() = 0;
};

namespace System {
// The process in use: the operating system's unless a test has installed another.
Process &process();
// For as long as it lives, `process` is the process in use (tests); then the one before is again.
class UsingProcess {
public:
    explicit UsingProcess(Process &process);
    ~UsingProcess();
    UsingProcess(const UsingProcess &) = delete;
    UsingProcess &operator=(const UsingProcess &) = delete;

private:
    Process *before_;
};
} // namespace System
