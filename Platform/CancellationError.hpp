#pragma once

#include <exception>

namespace platform {

// Thrown by an asynchronous operation whose caller had already asked it to stop (through its
// std::stop_token) when the work would have been sent: nothing was done on the caller's behalf.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override
    {
        return "The operation was cancelled before it started; start it again if it is still wanted.";
    }
    bool operator==(const CancellationError&) const { return true; }
};

} // namespace platform
