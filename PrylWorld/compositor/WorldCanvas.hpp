#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace prylworld {

// The extended drawing area: the game picture placed inside wider side bands.
class WorldCanvas {
public:
    static constexpr std::int64_t maximumSide = 1024;

    // Bands along the canvas edges that name tags keep clear of; sprites are still drawn there.
    struct PinInsets {
        std::int64_t left = 0;
        std::int64_t right = 0;
        std::int64_t top = 0;
        std::int64_t bottom = 0;

        static const PinInsets zero;
        bool operator==(const PinInsets&) const = default;
    };

    // Nothing unless the picture fits inside a canvas of at most 1024 x 1024 and the occlusion covers
    // the canvas exactly; insets wider than their band are clamped to it.
    static std::optional<WorldCanvas> make(std::int64_t left, std::int64_t top, std::int64_t width,
        std::int64_t height, std::vector<std::uint8_t> occlusion, PinInsets pinInsets = PinInsets::zero);

    // Where the game picture's top-left lies in the canvas.
    std::int64_t left() const { return left_; }
    std::int64_t top() const { return top_; }
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    // The occlusion map of the whole canvas, row by row.
    const std::vector<std::uint8_t>& occlusion() const { return occlusion_; }
    const PinInsets& pinInsets() const { return pinInsets_; }

    bool operator==(const WorldCanvas&) const = default;

private:
    WorldCanvas(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height,
        std::vector<std::uint8_t> occlusion, PinInsets pinInsets);

    std::int64_t left_;
    std::int64_t top_;
    std::int64_t width_;
    std::int64_t height_;
    std::vector<std::uint8_t> occlusion_;
    PinInsets pinInsets_;
};

} // namespace prylworld
