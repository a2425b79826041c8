#pragma once

#include <concepts>
#include <exception>
#include <optional>
#include <ostream>
#include <utility>

namespace prylcoretests {

// The error of type Error that the action throws, or nothing when it returns. Other exceptions pass
// through and fail the test.
template <typename Error, typename Action> std::optional<Error> thrown(Action&& action)
{
    try {
        std::forward<Action>(action)();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace prylcoretests

namespace prylcore {

// Lets failure messages show which error it was.
template <typename Error>
requires std::derived_from<Error, std::exception>
void PrintTo(const Error& error, std::ostream* stream)
{
    *stream << error.what();
}

} // namespace prylcore
