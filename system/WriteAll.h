// Writing a whole byte string to a file descriptor, retrying after interruptions and short writes, and
// waiting while a non-blocking descriptor (the terminal) takes no more. Async-signal-safe, so the
// terminal's restore path can use it too.
#pragma once

#include <cerrno>
#include <cstddef>
#include <poll.h>
#include <string_view>
#include <unistd.h>

// Writes all of `bytes`; returns 0, or the errno value of the failure (ENOSPC when a write took
// nothing).
inline int writeAll(int fd, std::string_view bytes) {
    const char *data = bytes.data();
    std::size_t length = bytes.size();
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return 0;
}
