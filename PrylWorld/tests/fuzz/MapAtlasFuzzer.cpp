#include "PrylWorld/atlas/MapAtlas.hpp"
#include "PrylWorld/world/WorldROM.hpp"

#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

// The first four bytes name the map the player is on: where its 28 header bytes lie in the image, its
// group and its number. Any image gives neighbourhoods that hold their centre at (0, 0) and at most one
// map per connection read, each placed within the reach of a connection.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const prylworld::WorldROM rom { { data, data + size } };
    auto atlas = prylworld::MapAtlas::make(rom, { { 4, 28 }, std::nullopt });
    if (!atlas)
        return 0;
    const std::size_t headerAt = data[0] | (data[1] << 8);
    const std::int64_t group = data[2];
    const std::int64_t num = data[3];
    if (headerAt + 28 <= size)
        atlas->learn({ data + headerAt, 28 }, group, num, 0);
    for (const auto& [mapGroup, mapNum] : { std::pair { group, num }, { 0, 0 }, { 0, 1 }, { 1, 0 } }) {
        const auto neighbourhood = atlas->neighbourhood(mapGroup, mapNum);
        if (!neighbourhood)
            continue;
        check(neighbourhood->mapGroup == mapGroup && neighbourhood->mapNum == mapNum);
        check(neighbourhood->shifts.at(prylworld::MapAtlas::key(mapGroup, mapNum))
            == prylworld::MapAtlas::Shift {});
        check(neighbourhood->shifts.size() <= 17);
        for (const auto& [key, shift] : neighbourhood->shifts) {
            const auto reach
                = [](std::int64_t value) { return value >= -2'147'483'648LL && value <= 2'147'483'647LL; };
            check(reach(shift.dx) && reach(shift.dy));
        }
        prylworld::PrylPresence presence;
        presence.mapGroup = mapGroup;
        presence.mapNum = mapNum;
        presence.x = 9;
        presence.y = -4;
        check(neighbourhood->translate(presence) == presence);
    }
    return 0;
}
