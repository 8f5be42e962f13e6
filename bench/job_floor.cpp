// The job floor: the least that phonesel's start-up must do, as a small program built like phonesel
// (static and position-independent): take the terminal into raw mode, read the terminal's terminfo entry and
// the list file, and write phonesel's first frame in one write. The frame is the one phonesel wrote for the
// terminal kind, kept by the benchmark in the current folder as "<TERM>.frame". Then, like the do-nothing
// program, it answers each key with one byte and ends on a lone Esc, leaving the terminal as it found it.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <term.h>

namespace {

constexpr char ESC = 27;

// The whole of a small file into `buffer`; its length, or 0.
ssize_t readFile(const char *name, char *buffer, std::size_t size) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    ssize_t total = 0;
    for (ssize_t n; (n = read(fd, buffer + total, size - static_cast<std::size_t>(total))) > 0;)
        total += n;
    close(fd);
    return total;
}

void writeAll(const char *bytes, ssize_t length) {
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, static_cast<std::size_t>(length));
        if (n <= 0) return;
        bytes += n, length -= n;
    }
}

} // namespace

int main() {
    termios saved{};
    const bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios raw = saved;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    int status = 0;
    setupterm(nullptr, STDOUT_FILENO, &status);
    static char list[4096], frame[16384];
    readFile("tlfdata", list, sizeof list);
    const char *term = std::getenv("TERM");
    const std::string frameName = std::string(term != nullptr ? term : "xterm") + ".frame";
    writeAll(frame, readFile(frameName.c_str(), frame, sizeof frame));
    char keys[64];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
        if (n <= 0 || (n == 1 && keys[0] == ESC)) break;
        writeAll(".", 1);
    }
    if (restore) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
