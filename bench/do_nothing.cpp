// The do-nothing program: the benchmark's floor for start-up, memory, calls and latency. Linked as phonesel
// is (static and position-independent), so start-up is one exec and the loader's own work, nothing more. It
// puts the terminal into raw mode, draws one byte, answers each key with one byte, and ends on a lone Esc,
// leaving the terminal as it found it and writing nothing more.
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char ESC = 27;

void writeByte(char byte) {
    [[maybe_unused]] auto written = write(STDOUT_FILENO, &byte, 1);
}

} // namespace

int main() {
    termios saved{};
    bool restore = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (restore) {
        termios raw = saved;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    writeByte('.');
    char keys[64];
    for (;;) {
        ssize_t n = read(STDIN_FILENO, keys, sizeof keys);
        if (n <= 0 || (n == 1 && keys[0] == ESC)) break;
        writeByte('.');
    }
    if (restore) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return 0;
}
