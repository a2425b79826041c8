#pragma once

// How the test's own service clients wait for the service: one request at a time, its answer or a failure
// that says which step the service refused, and why, or left unanswered.

#include "QuorHost/tests/twoapps/TwoAppProcesses.hpp"

#include "tests/support/RunTask.hpp"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace quorhost::twoapps {

// The reply to the request that `start` sends, handing the client the completion it is given, once the
// service answered `step` (as "the sign-up"); throws std::runtime_error when it refused or did not answer in
// time.
template <typename Reply, typename Error, typename Start> Reply serviceAnswer(const char* step, Start start)
{
    // Held by the completion too, which a client may still call after a wait that ran out.
    auto outcome = std::make_shared<std::optional<std::variant<Reply, Error>>>();
    start([outcome](std::variant<Reply, Error> answer) { *outcome = std::move(answer); });
    if (!testsupport::waitUntil([&] { return outcome->has_value(); }, deadline))
        throw std::runtime_error(std::string("The service did not answer ") + step + " in time.");
    if (const auto* error = std::get_if<Error>(&**outcome)) {
        std::string said = std::string("The service refused ") + step + ": " + error->what();
        if constexpr (requires { error->reason(); }) {
            if (!error->reason().empty())
                said += " (" + error->reason() + ")";
        }
        throw std::runtime_error(said);
    }
    return std::get<Reply>(std::move(**outcome));
}

} // namespace quorhost::twoapps
