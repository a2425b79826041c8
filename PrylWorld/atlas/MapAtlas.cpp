/*
 * Finds the map group table in a ROM image and works out from it where neighbouring maps lie.
 * learn must succeed first: it searches upwards from header bytes to map pointer to group pointer,
 * and the offset it finds is then kept for good. neighbourhood walks the same chain downwards,
 * turns a map's connections into tile shifts and caches the result, which translate uses to move a
 * presence onto the centre map. Positions are image offsets throughout; pointer and
 * alignedPointers convert from and to bus addresses.
 */
#include "PrylWorld/atlas/MapAtlas.hpp"

#include "PrylWorld/world/WorldROM.hpp"

#include <algorithm>
#include <array>
#include <functional>

namespace prylworld {

namespace {

constexpr std::int64_t romBase = 0x0800'0000;
constexpr std::int64_t headerBytes = 28;
constexpr std::size_t smallestImage = 4096;
constexpr double searchInterval = 10;
// A pattern found more often than this is too common to follow further.
constexpr std::size_t maximumMatches = 64;
// Caps how many entries are followed, whatever count the ROM states.
constexpr std::int64_t maximumConnections = 16;
constexpr std::int64_t connectionBytes = 12;
constexpr std::int64_t maximumMapSide = 1024;

enum Direction : std::uint8_t { south = 1, north = 2, west = 3, east = 4 };

// Every occurrence of the pattern, overlapping ones included, in ascending order; `keep` turns a position
// into a kept value or nothing. Stops once more than `maximumMatches` values are kept.
std::vector<std::int64_t> scan(std::span<const std::uint8_t> rom, std::span<const std::uint8_t> pattern,
    const std::function<std::optional<std::int64_t>(std::int64_t)>& keep)
{
    std::vector<std::int64_t> kept;
    if (pattern.empty())
        return kept;
    const std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
    // The limit counts kept values, so positions that `keep` rejects do not use it up.
    for (auto from = rom.begin(); kept.size() <= maximumMatches;) {
        const auto match = std::search(from, rom.end(), searcher);
        if (match == rom.end())
            break;
        if (const auto value = keep(match - rom.begin()))
            kept.push_back(*value);
        // Moving on by one byte instead of the pattern's length is what lets matches overlap: AA
        // AA is found at 0 and at 1 in AA AA AA.
        from = match + 1;
    }
    return kept;
}

} // namespace

std::optional<PrylPresence> MapAtlas::Neighbourhood::translate(const PrylPresence& presence) const
{
    const auto found = shifts.find(key(presence.mapGroup, presence.mapNum));
    if (found == shifts.end())
        return std::nullopt;
    PrylPresence translated = presence;
    // Signed overflow would be undefined, so a sum that does not fit yields nothing. With a shift
    // of (20, 0), x = 3 becomes 23.
    if (__builtin_add_overflow(presence.x, found->second.dx, &translated.x)
        || __builtin_add_overflow(presence.y, found->second.dy, &translated.y))
        return std::nullopt;
    translated.mapGroup = mapGroup;
    translated.mapNum = mapNum;
    return translated;
}

std::optional<MapAtlas> MapAtlas::make(const WorldROM& rom, const WorldConfiguration::AtlasRules& rules)
{
    const auto& range = rules.headerSearch;
    // learn casts these bounds to unsigned sizes to cut out its pattern, so a negative or reversed
    // range must not get past here.
    if (rules.layoutTablePool || range.upperBound <= range.lowerBound || range.lowerBound < 0
        || range.upperBound > headerBytes || rom.bytes().size() <= smallestImage)
        return std::nullopt;
    return MapAtlas(rom.image(), range);
}

// m_rom is built from *m_image, so m_image must stay declared before it. The span refers to the
// shared vector, so copies of the atlas remain valid through their own share of it.
MapAtlas::MapAtlas(std::shared_ptr<const std::vector<std::uint8_t>> image,
    WorldConfiguration::AtlasRules::Range headerSearch)
    : m_image(std::move(image))
    , m_rom(*m_image)
    , m_headerSearch(headerSearch)
{
}

std::int64_t MapAtlas::key(std::int64_t mapGroup, std::int64_t mapNum)
{
    // Group 3, number 5 gives 3 * 256 + 5 = 773.
    return static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(mapGroup) << 8) | static_cast<std::uint64_t>(mapNum));
}

void MapAtlas::learn(
    std::span<const std::uint8_t> header, std::int64_t mapGroup, std::int64_t mapNum, double at)
{
    // Written as a negated comparison so that a NaN time is refused as well. The last attempt
    // starts at minus infinity, which lets the first finite time through.
    if (header.size() < static_cast<std::size_t>(m_headerSearch.upperBound) || mapGroup < 0 || mapGroup > 255
        || mapNum < 0 || mapNum > 1023 || m_groupsTable || !(at - m_lastAttempt > searchInterval))
        return;
    // Set before the search, so a failed one also waits out the interval; calls refused above
    // leave it untouched.
    m_lastAttempt = at;
    const auto pattern = header.subspan(static_cast<std::size_t>(m_headerSearch.lowerBound),
        static_cast<std::size_t>(m_headerSearch.upperBound - m_headerSearch.lowerBound));
    m_groupsTable = findGroupsTable(pattern, mapGroup, mapNum);
}

std::optional<MapAtlas::Neighbourhood> MapAtlas::neighbourhood(std::int64_t mapGroup, std::int64_t mapNum)
{
    if (mapGroup < 0 || mapGroup > 255 || mapNum < 0 || mapNum > 1023)
        return std::nullopt;
    const std::int64_t centreKey = key(mapGroup, mapNum);
    // Entries never go stale, because the image is const and the table offset does not change once
    // found. A map that fails its checks is not stored and is tried again on the next call.
    if (const auto cached = m_cache.find(centreKey); cached != m_cache.end())
        return cached->second;
    if (!m_groupsTable)
        return std::nullopt;
    const auto centre = header(mapGroup, mapNum, *m_groupsTable);
    const auto centreSize = centre ? size(*centre) : std::nullopt;
    if (!centreSize)
        return std::nullopt;

    Neighbourhood result { mapGroup, mapNum, { { centreKey, Shift {} } } };
    // Byte 12 of the header points to a count followed by a list pointer. If any of these is
    // absent, the result still holds the centre map alone.
    const auto connections = pointer(*centre + 12);
    const auto count = connections ? int32(*connections) : std::nullopt;
    const auto list = connections ? pointer(*connections + 4) : std::nullopt;
    if (count && list && *count > 0) {
        for (std::int64_t i = 0; i < std::min<std::int64_t>(*count, maximumConnections); ++i) {
            const std::int64_t entry = *list + connectionBytes * i;
            // Only bytes 0 to 9 of an entry are read, so the last one may lack its final 2 bytes.
            if (entry + 10 > static_cast<std::int64_t>(m_rom.size()))
                continue;
            const std::uint8_t direction = m_rom[entry];
            // The offset is signed; without the cast, -10 would count as 4,294,967,286.
            const auto offset = static_cast<std::int32_t>(u32(m_rom, entry + 4));
            const std::uint8_t group = m_rom[entry + 8];
            const std::uint8_t number = m_rom[entry + 9];
            const auto groupTable = pointer(*m_groupsTable + 4 * group);
            const auto connected = groupTable ? pointer(*groupTable + 4 * number) : std::nullopt;
            const auto connectedSize = connected ? size(*connected) : std::nullopt;
            if (!connectedSize)
                continue;
            Shift shift;
            // South and east neighbours begin where the centre ends, so the centre's size counts;
            // north and west ones end where it begins, so their own size counts. A north neighbour
            // 40 tiles high with offset 5 gets (5, -40).
            switch (direction) {
            case south:
                shift = { offset, centreSize->height };
                break;
            case north:
                shift = { offset, -connectedSize->height };
                break;
            case west:
                shift = { -connectedSize->width, offset };
                break;
            case east:
                shift = { centreSize->width, offset };
                break;
            default:
                continue;
            }
            // Does not overwrite: a map connected to itself keeps the centre's (0, 0), and of two
            // entries for one map the first wins.
            result.shifts.try_emplace(key(group, number), shift);
        }
    }
    m_cache.emplace(centreKey, result);
    return result;
}

std::optional<std::int64_t> MapAtlas::pointer(std::int64_t at) const
{
    if (at < 0 || at + 4 > static_cast<std::int64_t>(m_rom.size()))
        return std::nullopt;
    // Held in 64 bits so that the range test cannot wrap. 0x08001000 becomes offset 0x1000 if the
    // image is that long, and a null pointer lies below romBase and gives nothing.
    const std::int64_t value = u32(m_rom, at);
    if (value < romBase || value - romBase >= static_cast<std::int64_t>(m_rom.size()))
        return std::nullopt;
    return value - romBase;
}

std::optional<std::int32_t> MapAtlas::int32(std::int64_t at) const
{
    if (at < 0 || at + 4 > static_cast<std::int64_t>(m_rom.size()))
        return std::nullopt;
    return static_cast<std::int32_t>(u32(m_rom, at));
}

std::optional<std::int64_t> MapAtlas::header(std::int64_t group, std::int64_t num, std::int64_t table) const
{
    if (group < 0 || group >= 256 || num < 0 || num >= 1024)
        return std::nullopt;
    const auto groupTable = pointer(table + 4 * group);
    return groupTable ? pointer(*groupTable + 4 * num) : std::nullopt;
}

std::optional<MapAtlas::MapSize> MapAtlas::size(std::int64_t headerAt) const
{
    const auto layout = pointer(headerAt);
    if (!layout || *layout + 8 > static_cast<std::int64_t>(m_rom.size()))
        return std::nullopt;
    const MapSize mapSize { u32(m_rom, *layout), u32(m_rom, *layout + 4) };
    const auto plausible = [](std::int64_t side) { return side >= 1 && side <= maximumMapSide; };
    if (!plausible(mapSize.width) || !plausible(mapSize.height))
        return std::nullopt;
    return mapSize;
}

std::vector<std::int64_t> MapAtlas::alignedMatches(
    std::span<const std::uint8_t> pattern, std::int64_t startingAt) const
{
    // The pattern starts `startingAt` bytes into a header, so a match is moved back to the
    // header's start, which must be a multiple of 4. With 4, a match at 0x104 gives 0x100 and one
    // at 0x106 is dropped.
    return scan(m_rom, pattern, [startingAt](std::int64_t at) -> std::optional<std::int64_t> {
        if (at < startingAt || (at - startingAt) % 4 != 0)
            return std::nullopt;
        return at - startingAt;
    });
}

std::vector<std::int64_t> MapAtlas::alignedPointers(std::int64_t to) const
{
    const std::int64_t value = to + romBase;
    if (to < 0 || value > std::numeric_limits<std::uint32_t>::max())
        return {};
    // Pointers are stored low byte first: offset 0x1234 is searched for as 34 12 00 08.
    const std::array<std::uint8_t, 4> pattern { static_cast<std::uint8_t>(value),
        static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value >> 16),
        static_cast<std::uint8_t>(value >> 24) };
    return scan(m_rom, pattern, [](std::int64_t at) -> std::optional<std::int64_t> {
        if (at % 4 != 0)
            return std::nullopt;
        return at;
    });
}

std::optional<std::int64_t> MapAtlas::findGroupsTable(
    std::span<const std::uint8_t> pattern, std::int64_t mapGroup, std::int64_t mapNum) const
{
    for (const std::int64_t candidate : alignedMatches(pattern, m_headerSearch.lowerBound)) {
        for (const std::int64_t slot : alignedPointers(candidate)) {
            // The slot is entry mapNum of its table, so the table starts 4 bytes per map earlier:
            // slot 0x500 with mapNum 3 gives 0x4F4. The group slot below is treated the same way.
            const std::int64_t groupTable = slot - 4 * mapNum;
            if (groupTable < 0)
                continue;
            for (const std::int64_t groupSlot : alignedPointers(groupTable)) {
                const std::int64_t groups = groupSlot - 4 * mapGroup;
                if (groups < 0)
                    continue;
                // Walks the found chain downwards through the checks of pointer, as header does
                // later, and accepts the first chain that leads back to the candidate.
                const auto table = pointer(groups + 4 * mapGroup);
                if (table && pointer(*table + 4 * mapNum) == candidate)
                    return groups;
            }
        }
    }
    return std::nullopt;
}

} // namespace prylworld
