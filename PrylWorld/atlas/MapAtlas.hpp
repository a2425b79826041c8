#pragma once

#include "PrylWorld/world/RemotePlayer.hpp"
#include "PrylWorld/world/WorldConfiguration.hpp"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace prylworld {

class WorldROM;

// Where the maps connected to a map lie, read from the cartridge's map tables. The tables' place differs
// between games and hacks, so the atlas finds them itself: it looks for the bytes of the current map's
// header in the ROM and follows the pointers back up to the table of map groups.
// Not thread-safe: its owner calls it from one serial context at a time.
class MapAtlas {
public:
    struct Shift {
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        bool operator==(const Shift&) const = default;
    };

    // The maps one connection away from a centre map, and the centre itself at (0, 0): where each map's
    // origin lies, in tiles, relative to the centre's origin. Keyed by `MapAtlas::key`.
    struct Neighbourhood {
        std::int64_t mapGroup = 0;
        std::int64_t mapNum = 0;
        std::map<std::int64_t, Shift> shifts;

        // The presence re-expressed on the centre map; nothing when its map is not a neighbour.
        std::optional<PrylPresence> translate(const PrylPresence& presence) const;
        bool operator==(const Neighbourhood&) const = default;
    };

    // Nothing for games whose layouts sit behind a literal pool, for a header range that is empty or not
    // within the 28 header bytes, and for an image of 4,096 bytes or fewer.
    static std::optional<MapAtlas> make(const WorldROM& rom, const WorldConfiguration::AtlasRules& rules);

    static std::int64_t key(std::int64_t mapGroup, std::int64_t mapNum);

    bool isReady() const { return m_groupsTable.has_value(); }
    // Looks for the table of map groups with the current map's header as the game holds it, at most once
    // every 10 seconds (`at`, in seconds) while the table is unknown.
    void learn(std::span<const std::uint8_t> header, std::int64_t mapGroup, std::int64_t mapNum, double at);
    // Built once per map and kept; nothing while the table is unknown or the map does not check out.
    std::optional<Neighbourhood> neighbourhood(std::int64_t mapGroup, std::int64_t mapNum);

private:
    struct MapSize {
        std::int64_t width = 0;
        std::int64_t height = 0;
    };

    MapAtlas(std::shared_ptr<const std::vector<std::uint8_t>> image,
        WorldConfiguration::AtlasRules::Range headerSearch);

    // Byte offsets of the image; a pointer is present only when it points inside the image.
    std::optional<std::int64_t> pointer(std::int64_t at) const;
    std::optional<std::int32_t> int32(std::int64_t at) const;
    std::optional<std::int64_t> header(std::int64_t group, std::int64_t num, std::int64_t table) const;
    std::optional<MapSize> size(std::int64_t headerAt) const;
    std::vector<std::int64_t> alignedMatches(
        std::span<const std::uint8_t> pattern, std::int64_t startingAt) const;
    std::vector<std::int64_t> alignedPointers(std::int64_t to) const;
    std::optional<std::int64_t> findGroupsTable(
        std::span<const std::uint8_t> pattern, std::int64_t mapGroup, std::int64_t mapNum) const;

    // Shared with the image's other readers; `m_rom` views it.
    std::shared_ptr<const std::vector<std::uint8_t>> m_image;
    std::span<const std::uint8_t> m_rom;
    std::optional<std::int64_t> m_groupsTable;
    std::map<std::int64_t, Neighbourhood> m_cache;
    double m_lastAttempt = -std::numeric_limits<double>::infinity();
    WorldConfiguration::AtlasRules::Range m_headerSearch;
};

} // namespace prylworld
