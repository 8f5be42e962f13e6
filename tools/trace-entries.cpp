// Which functions a run of a program enters: runs PROGRAM under ptrace with a one-time breakpoint at
// each place ENTRIES lists (hex offsets from the start of the program's file in memory, the addresses
// its link map and symbol table give, one a line) and writes to OUT each place that was reached. Each
// breakpoint is taken out when it is hit, so the program runs at its own speed otherwise. The processes
// it forks are traced until they start another program; the tool ends with the program's exit status. The
// code-layout tool runs the menu through it. x86-64 Linux only.
//
// Usage: phonesel-trace-entries OUT ENTRIES PROGRAM [ARGUMENTS...]
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr std::uint8_t BREAKPOINT = 0xcc; // int3, one byte

// Where the traced program's file starts in its memory, from its mappings.
std::uintptr_t fileStart(pid_t pid, const std::string &program) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::string name = program.substr(program.rfind('/') + 1);
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string span, rights, offset, device, inode, path;
        fields >> span >> rights >> offset >> device >> inode >> path;
        if (!path.empty() && path.substr(path.rfind('/') + 1) == name &&
            std::stoull(offset, nullptr, 16) == 0)
            return std::stoull(span.substr(0, span.find('-')), nullptr, 16);
    }
    return 0;
}

// The original bytes under the breakpoints set, by address.
using Originals = std::map<std::uintptr_t, std::uint8_t>;

// Puts `byte` at `address` in the program's memory, leaving the bytes after it as they are.
bool writeByte(pid_t pid, std::uintptr_t address, std::uint8_t byte) {
    errno = 0;
    const long word = ptrace(PTRACE_PEEKTEXT, pid, address, nullptr);
    return errno == 0 && ptrace(PTRACE_POKETEXT, pid, address, (word & ~0xffL) | byte) == 0;
}

// Puts a breakpoint at each listed place; false when the program's memory cannot be written.
bool setBreakpoints(pid_t pid, std::uintptr_t base, const std::string &entries, Originals &originals) {
    std::ifstream in(entries);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        const std::uintptr_t address = base + std::stoull(line, nullptr, 16);
        errno = 0;
        const long word = ptrace(PTRACE_PEEKTEXT, pid, address, nullptr);
        if (errno != 0) return false;
        originals.emplace(address, static_cast<std::uint8_t>(word & 0xff));
    }
    // The bytes are read before any is changed, so breakpoints a byte apart keep the original bytes.
    for (const auto &[address, original] : originals)
        if (!writeByte(pid, address, BREAKPOINT)) return false;
    return true;
}

// Takes out the breakpoint at `address`, putting back its original byte, and steps the program back
// onto the instruction there.
bool takeOut(pid_t pid, std::uintptr_t address, std::uint8_t original, user_regs_struct &registers) {
    if (!writeByte(pid, address, original)) return false;
    registers.rip = address;
    return ptrace(PTRACE_SETREGS, pid, nullptr, &registers) == 0;
}

int exitStatusOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fputs("Usage: phonesel-trace-entries OUT ENTRIES PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    const pid_t program = fork();
    if (program == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        execv(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    if (program < 0 || waitpid(program, &status, 0) != program || !WIFSTOPPED(status)) {
        std::perror("phonesel-trace-entries: start");
        return 1;
    }
    // The processes the program forks are traced too: they carry its breakpoints until they exec.
    ptrace(PTRACE_SETOPTIONS, program, nullptr,
           PTRACE_O_TRACEEXEC | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK | PTRACE_O_TRACECLONE |
               PTRACE_O_EXITKILL);
    const std::uintptr_t base = fileStart(program, argv[3]);
    Originals originals;
    if (base == 0 || !setBreakpoints(program, base, argv[2], originals)) {
        std::fputs("phonesel-trace-entries: cannot set the breakpoints\n", stderr);
        kill(program, SIGKILL);
        return 1;
    }
    std::set<std::uintptr_t> reached;
    std::set<pid_t> traced{program};
    int programStatus = 0;
    ptrace(PTRACE_CONT, program, nullptr, 0);
    while (!traced.empty()) {
        const pid_t pid = waitpid(-1, &status, __WALL);
        if (pid < 0) break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            traced.erase(pid);
            if (pid == program) programStatus = status;
            continue;
        }
        const int event = status >> 16;
        if (event == PTRACE_EVENT_EXEC) {
            // Another program took the process's place: it runs on untraced.
            ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
            traced.erase(pid);
            continue;
        }
        int signal = WSTOPSIG(status);
        if (event != 0 || !traced.contains(pid)) {
            // A fork, or the first stop of a process forked: nothing to pass on.
            traced.insert(pid);
            signal = 0;
        } else if (signal == SIGTRAP) {
            user_regs_struct registers{};
            if (ptrace(PTRACE_GETREGS, pid, nullptr, &registers) == 0) {
                const auto hit = originals.find(registers.rip - 1);
                if (hit != originals.end()) {
                    if (!takeOut(pid, hit->first, hit->second, registers)) break;
                    reached.insert(hit->first - base);
                    signal = 0;
                }
            }
        }
        ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
    std::ofstream out(argv[1]);
    for (const std::uintptr_t offset : reached)
        out << std::hex << offset << '\n';
    return exitStatusOf(programStatus);
}
