#pragma once

#include <chrono>
#include <cstddef>

namespace testsupport {

enum class PipeRead { value, closed, timedOut };

// Reads exactly `size` bytes a child process writes to `fd`, or learns that it closed its end (finished
// or died), waiting no longer than `deadline`: a forked child of a threaded process can deadlock, and a
// test must then fail instead of hanging.
PipeRead readWithin(int fd, void* into, std::size_t size, std::chrono::steady_clock::time_point deadline);

} // namespace testsupport
