/*
 * Fills a buffer from a descriptor by polling for the time left and then reading what has arrived,
 * until the requested size is reached.
 */
#include "tests/support/ChildPipe.hpp"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace testsupport {

PipeRead readWithin(int fd, void* into, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    auto* bytes = static_cast<char*>(into);
    std::size_t filled = 0;
    while (filled < size) {
        // Worked out anew on each pass, so neither interrupted calls nor data arriving in pieces
        // extend the deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return PipeRead::timedOut;
        pollfd readable { fd, POLLIN, 0 };
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready == 0 ? PipeRead::timedOut : PipeRead::closed;
        const ssize_t got = ::read(fd, bytes + filled, size - filled);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file; a value cut short counts as closed, though its first bytes are
        // already in the buffer.
        if (got <= 0)
            return PipeRead::closed;
        filled += static_cast<std::size_t>(got);
    }
    return PipeRead::value;
}

} // namespace testsupport
