// Writing a whole byte string to a file descriptor, retrying after interruptions and short writes, and
// waiting while a non-blocking descriptor (the terminal) takes no more. Async-signal-safe, so the
// terminal's restore path can use it too.
#pragma once

#include <cerrno>
#include <cstddef>
#include <ctime>
#include <poll.h>
#include <string_view>
#include <unistd.h>

// Milliseconds on the monotonic clock.
inline long long monotonicMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes all of `bytes`; returns 0, or the errno value of the failure (ENOSPC when a write took
// nothing). With a `limitMs` of 0 or more, a descriptor that takes nothing for that long ends it with
// ETIMEDOUT, the rest unwritten.
inline int writeAll(int fd, std::string_view bytes, int limitMs = -1) {
    const char *data = bytes.data();
    std::size_t length = bytes.size();
    const long long deadline = limitMs < 0 ? 0 : monotonicMs() + limitMs;
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int wait = limitMs < 0 ? -1 : static_cast<int>(deadline - monotonicMs());
            if (limitMs >= 0 && wait <= 0) return ETIMEDOUT;
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, wait) >= 0 || errno == EINTR) continue;
        }
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}
