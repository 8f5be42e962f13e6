// A process for tests: records the programs it is asked to run and what goes to standard output, and
// fails to start a program with a chosen errno value. Installed for the lifetime of the object.
#pragma once

#include "system/Process.h"

#include <map>

class FakeProcess : public Process {
public:
    FakeProcess() = default;
    FakeProcess(const FakeProcess &) = delete;
    FakeProcess &operator=(const FakeProcess &) = delete;

    std::vector<std::vector<std::string>> runs;
    int startError = 0; // the errno value a start fails with; 0: it runs
    std::map<std::string, std::string> variables;
    std::string standardOutput;
    bool terminals = false;

    int runAndWait(const std::vector<std::string> &arguments) override {
        runs.push_back(arguments);
        return startError;
    }
    std::string environment(const char *name) override {
        auto it = variables.find(name);
        return it == variables.end() ? "" : it->second;
    }
    void writeStandardOutput(std::string_view bytes) override { standardOutput += bytes; }
    bool standardStreamsAreTerminals() override { return terminals; }

private:
    const System::UsingProcess inUse_{*this}; // last, once the rest is made
};
