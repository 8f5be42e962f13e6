// The code a run of a program executes: runs PROGRAM one instruction at a time under ptrace and writes
// to OUT every distinct place at which an instruction of the program's own code ran, as a hex offset
// from the start of the program's file in memory (the addresses its link map gives), one a line.
// Tracing stops when the program starts another program in its place; the tool then waits for it and
// ends with its exit status. The code-layout tool runs the menu through it. x86-64 Linux only.
//
// Usage: phonesel-trace-steps OUT PROGRAM [ARGUMENTS...]
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

// Where the traced program's own code lies in its memory, and where its file starts.
struct CodeRange {
    std::uintptr_t fileStart = 0;
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

// Reads the mappings of `pid` for the file `program`: its first mapping and its executable one.
CodeRange findCode(pid_t pid, const std::string &program) {
    CodeRange range;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string span, rights, offset, device, inode, path;
        fields >> span >> rights >> offset >> device >> inode >> path;
        if (path.empty() || path.find(program) == std::string::npos) continue;
        const std::uintptr_t from = std::stoull(span.substr(0, span.find('-')), nullptr, 16);
        const std::uintptr_t to = std::stoull(span.substr(span.find('-') + 1), nullptr, 16);
        if (range.fileStart == 0) range.fileStart = from;
        if (rights.size() > 2 && rights[2] == 'x') {
            range.begin = from;
            range.end = to;
        }
    }
    return range;
}

// The file name the kernel shows in the maps for `program` (the last part of its path).
std::string fileName(const std::string &program) {
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

int exitStatusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fputs("Usage: phonesel-trace-steps OUT PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    const pid_t child = fork();
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        std::perror("phonesel-trace-steps: start");
        return 1;
    }
    ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
    const CodeRange code = findCode(child, fileName(argv[2]));
    std::set<std::uintptr_t> ran;
    for (;;) {
        user_regs_struct registers{};
        if (ptrace(PTRACE_GETREGS, child, nullptr, &registers) == 0 && registers.rip >= code.begin &&
            registers.rip < code.end)
            ran.insert(registers.rip - code.fileStart);
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
            // Another program took the process's place: it runs on untraced.
            ptrace(PTRACE_DETACH, child, nullptr, nullptr);
            while (waitpid(child, &status, 0) == child && !WIFEXITED(status) && !WIFSIGNALED(status)) {
            }
            break;
        }
        // A signal the program received is passed on; the trap of each step is the tracer's own.
        const int signal = WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP ? WSTOPSIG(status) : 0;
        if (ptrace(PTRACE_SINGLESTEP, child, nullptr, signal) != 0) break;
        if (waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
    }
    std::ofstream out(argv[1]);
    for (const std::uintptr_t offset : ran)
        out << std::hex << offset << '\n';
    return exitStatusOf(status);
}
