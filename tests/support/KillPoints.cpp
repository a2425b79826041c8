/*
 * Chooses the steps at which a test kills its child, either all of them or the first of each kind.
 */
#include "tests/support/KillPoints.hpp"

#include <cstdlib>
#include <set>

namespace testsupport {

bool allKillPoints()
{
    const char* all = std::getenv("TELLURIM_ALL_KILL_POINTS");
    return all && std::string(all) == "1";
}

std::vector<std::size_t> killPoints(
    const std::vector<std::string>& steps, const std::function<std::string(const std::string&)>& kindOf)
{
    const bool all = allKillPoints();
    std::set<std::string> kinds;
    std::vector<std::size_t> points;
    // Steps of kinds a, a, b give points 1 and 3, since inserting a kind succeeds only the first
    // time.
    for (std::size_t step = 0; step < steps.size(); ++step)
        if (all || kinds.insert(kindOf(steps[step])).second)
            points.push_back(step + 1);
    return points;
}

} // namespace testsupport
