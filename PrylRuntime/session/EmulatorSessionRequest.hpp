/*
 * Sends an operation through request and unwraps the awaited answer to Result; std::get throws
 * std::bad_variant_access when it holds another type.
 */
#pragma once

#include "PrylRuntime/session/EmulatorSession.hpp"

#include <utility>
#include <variant>

namespace prylruntime {

template <typename Result>
QCoro::Task<Result> EmulatorSession::requestResult(SessionOperation operation, std::stop_token cancellation)
{
    auto answer = request(std::move(operation), std::move(cancellation));
    auto result = co_await answer;
    co_return std::get<Result>(std::move(result));
}

} // namespace prylruntime
