#include "PrylCore/RegionCartridgeStandIn.hpp"

#include <functional>
#include <map>
#include <mutex>

namespace prylcore {

namespace {

struct StandIns {
    std::mutex mutex;
    std::map<std::string, std::string, std::less<>> romSHA1s;
};

StandIns& standIns()
{
    static StandIns registered;
    return registered;
}

} // namespace

void standInRegionCartridge(std::string_view region, std::string romSHA1)
{
    auto& registered = standIns();
    const std::lock_guard lock(registered.mutex);
    registered.romSHA1s.insert_or_assign(std::string(region), std::move(romSHA1));
}

std::optional<std::string> regionCartridgeStandIn(std::string_view region)
{
    auto& registered = standIns();
    const std::lock_guard lock(registered.mutex);
    const auto found = registered.romSHA1s.find(region);
    if (found == registered.romSHA1s.end())
        return std::nullopt;
    return found->second;
}

} // namespace prylcore
