#pragma once

#include "PrylWorld/overlay/PrylNameTag.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace prylworld {

// One name tag drawn once: its placement size and its pixels.
struct NameTagRaster {
    // The size the tag is placed by; 0 wide when there is nothing to draw.
    std::int64_t tagWidth = 0;
    std::int64_t tagHeight = 0;
    // Relative to the tag's top-left, row by row, each pixel once: the text, and its one-pixel outline
    // around it, never under it. The text may run past the placement size where a letter becomes several
    // capitals.
    std::vector<PrylNameTag::Point> text;
    std::vector<PrylNameTag::Point> outline;
    // Every pixel lies in the box from (-1, -1) up to, not including, (right, bottom).
    std::int64_t right = 0;
    std::int64_t bottom = 0;
};

// The rasters of the tags drawn lately, so that a tag seen every frame is decoded and laid out once.
// Holds at most `capacity` tags and forgets the least recently used first.
class NameTagRasters {
public:
    static constexpr std::size_t capacity = 64;

    // Valid until the next call.
    const NameTagRaster& raster(
        std::string_view name, std::int64_t limit, bool nuzlocke, std::optional<std::int64_t> money);
    std::size_t size() const { return rasters_.size(); }

private:
    struct Key {
        std::string name;
        std::int64_t limit;
        bool nuzlocke;
        std::optional<std::int64_t> money;
    };
    struct KeyView {
        std::string_view name;
        std::int64_t limit;
        bool nuzlocke;
        std::optional<std::int64_t> money;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const auto& key) const
        {
            std::size_t hash = std::hash<std::string_view> {}(key.name);
            for (const std::int64_t part :
                { key.limit, std::int64_t { key.nuzlocke }, key.money.value_or(-1) })
                hash = hash * 31 + std::hash<std::int64_t> {}(part);
            return hash;
        }
    };
    struct Same {
        using is_transparent = void;
        bool operator()(const auto& a, const auto& b) const
        {
            return std::string_view(a.name) == std::string_view(b.name) && a.limit == b.limit
                && a.nuzlocke == b.nuzlocke && a.money == b.money;
        }
    };
    struct Entry {
        NameTagRaster raster;
        std::uint64_t lastUse = 0;
    };

    std::unordered_map<Key, Entry, Hash, Same> rasters_;
    std::uint64_t uses_ = 0;
};

} // namespace prylworld
