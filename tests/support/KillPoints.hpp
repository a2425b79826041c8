#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Which steps a crash-proof loop kills its child at. Killing at every step takes minutes under the
// sanitizers; `tools/test` kills at the first step of each kind, so every kind of moment is still proven
// there, and TELLURIM_ALL_KILL_POINTS=1 kills at every step.
namespace testsupport {

// Whether TELLURIM_ALL_KILL_POINTS asks for every step.
bool allKillPoints();

// The steps to kill at, numbered from 1, of `steps` (the names a run that was not killed reached, in
// order): every one when `allKillPoints()`, otherwise the first of each kind that `kindOf` names.
std::vector<std::size_t> killPoints(
    const std::vector<std::string>& steps, const std::function<std::string(const std::string&)>& kindOf);

} // namespace testsupport
