#pragma once

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"

#include "tests/support/RunTask.hpp"

#include <optional>
#include <variant>

namespace prylsavecoordinator::controlledtests {

// Runs `task` and returns the case of the ControlledGameplayError it threw; none when it threw none.
template <typename T> std::optional<GameplayCase> gameplayFailure(QCoro::Task<T> task)
{
    try {
        testsupport::runTask(std::move(task));
    } catch (const ControlledGameplayError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

// A delivery's refusal: a rule of the game no retry could change, or a game or plan other than the trade's.
using DeliveryRefusal = std::variant<GameplayCase, UndeliverableTradeError::GameRule>;

// The refusal `call` threw; none when it threw neither.
template <typename Call> std::optional<DeliveryRefusal> deliveryRefusal(Call&& call)
{
    try {
        call();
    } catch (const UndeliverableTradeError& error) {
        return std::get<UndeliverableTradeError::GameRule>(error.rule());
    } catch (const ControlledGameplayError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

} // namespace prylsavecoordinator::controlledtests
