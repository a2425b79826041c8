#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace prylworld {

// The world overlay renderer's own configuration. The renderer reads only these types, never a game
// profile, so it can be built and tested without one; a game profile keeps these parts in these types.
struct WorldConfiguration {
    WorldConfiguration() = delete;

    // How the player's avatar is drawn for other players.
    struct PlayerArt {
        // Where the object-event graphics table is found.
        struct Table {
            // The literal-pool word inside `GetObjectEventGraphicsInfo` that holds the table's address.
            struct LiteralPool {
                std::uint32_t address;
                bool operator==(const LiteralPool&) const = default;
            };
            // The table's own address.
            struct Direct {
                std::uint32_t address;
                bool operator==(const Direct&) const = default;
            };

            std::variant<LiteralPool, Direct> value;

            bool operator==(const Table&) const = default;
        };

        struct CharacterKey {
            std::int64_t gender = 0;
            std::optional<std::int64_t> region;

            auto operator<=>(const CharacterKey&) const = default;
        };

        // The frame order of the running animation.
        enum class Run { fireRed, emerald };
        enum class StateKind { machBike, acroBike, surfing, underwater };

        struct State {
            StateKind kind = StateKind::machBike;
            std::int64_t graphicsId = 0;
            std::int64_t frames = 0;
            std::uint32_t basePalette = 0;
            std::set<std::int64_t> wheelieAnims;

            bool operator==(const State&) const = default;
        };

        struct Character {
            std::int64_t graphicsId = 0;
            std::uint32_t basePalette = 0;
            Run run = Run::fireRed;
            std::int64_t frames = 0;
            std::vector<State> states;

            bool operator==(const Character&) const = default;
        };

        Table table;
        std::map<CharacterKey, Character> characters;
        bool drawsEachCharacter = false;
        std::optional<std::uint32_t> surfBlob;
        std::optional<std::uint32_t> droughtColors;

        // True when all characters use one palette (fewer than two distinct base palettes).
        bool charactersSharePalette() const;
        bool operator==(const PlayerArt&) const = default;
    };

    struct MotionProfile {
        std::vector<double> gaitsPixelsPerSecond;

        bool operator==(const MotionProfile&) const = default;
    };

    // How the map-connection atlas is found in ROM.
    struct AtlasRules {
        // Half-open: the map groups searched in the ROM's map header table.
        struct Range {
            std::int64_t lowerBound = 0;
            std::int64_t upperBound = 0;
            bool operator==(const Range&) const = default;
        };

        Range headerSearch;
        std::optional<std::uint32_t> layoutTablePool;

        bool operator==(const AtlasRules&) const = default;
    };

    // A map as the game numbers it.
    struct MapKey {
        std::int64_t group = 0;
        std::int64_t num = 0;

        auto operator<=>(const MapKey&) const = default;
    };
};

} // namespace prylworld
