#include "PrylFeatures/nuzlocke/NuzlockeCartridgeStandIn.hpp"

#include <functional>
#include <map>
#include <mutex>

namespace prylfeatures {

namespace {

struct StandIns {
    std::mutex mutex;
    std::map<std::string, NuzlockeSpeciesTables, std::less<>> tables;
};

StandIns& standIns()
{
    static StandIns registered;
    return registered;
}

} // namespace

void standInNuzlockeCartridge(std::string romSHA1, NuzlockeSpeciesTables tables)
{
    auto& registered = standIns();
    const std::lock_guard lock(registered.mutex);
    registered.tables.insert_or_assign(std::move(romSHA1), tables);
}

void withdrawNuzlockeCartridgeStandIn(std::string_view romSHA1)
{
    auto& registered = standIns();
    const std::lock_guard lock(registered.mutex);
    if (const auto found = registered.tables.find(romSHA1); found != registered.tables.end())
        registered.tables.erase(found);
}

std::optional<NuzlockeSpeciesTables> nuzlockeCartridgeStandIn(std::string_view romSHA1)
{
    auto& registered = standIns();
    const std::lock_guard lock(registered.mutex);
    const auto found = registered.tables.find(romSHA1);
    if (found == registered.tables.end())
        return std::nullopt;
    return found->second;
}

std::set<std::string, std::less<>> nuzlockeCartridgeStandIns()
{
    auto& registered = standIns();
    const std::lock_guard lock(registered.mutex);
    std::set<std::string, std::less<>> roms;
    for (const auto& [rom, tables] : registered.tables)
        roms.insert(rom);
    return roms;
}

} // namespace prylfeatures
