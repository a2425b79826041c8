#pragma once

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"

#include "tests/support/RunTask.hpp"

#include <optional>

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

} // namespace prylsavecoordinator::controlledtests
