#pragma once

#include "PrylWorld/compositor/SharedVector.hpp"
#include "PrylWorld/overlay/PrylNameTag.hpp"
#include "PrylWorld/overlay/WorldOverlay.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prylworld {

// One sprite to paint over the game picture. Positions are picture pixels ((0, 0) is the picture's
// top-left; positions outside it are legal). The compositor skips what is out of range, so a draw is
// never refused here.
class PrylDraw {
public:
    // A second sprite painted under this one, with its palette and priority.
    struct Underlay {
        SharedVector<std::uint8_t> pixels;
        std::int64_t width = 0;
        std::int64_t height = 0;
        // The underlay's top-left corner relative to the draw's.
        std::int64_t dx = 0;
        std::int64_t dy = 0;
        bool flipped = false;
    };

    // An area where the sprite is not painted: the game's own sprite in front of it.
    class Exclusion {
    public:
        static constexpr std::int64_t maximumMaskSide = 128;

        // A coverage mask is kept only when it is width x height bytes of 0 and 1 with sides 1 to 128;
        // without one the whole rectangle excludes.
        Exclusion(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
            std::optional<std::vector<std::uint8_t>> coverage = std::nullopt);

        std::int64_t x() const { return x_; }
        std::int64_t y() const { return y_; }
        std::int64_t width() const { return width_; }
        std::int64_t height() const { return height_; }
        // 1 marks a pixel that hides the sprite.
        const std::optional<std::vector<std::uint8_t>>& coverage() const { return coverage_; }

    private:
        std::int64_t x_;
        std::int64_t y_;
        std::int64_t width_;
        std::int64_t height_;
        std::optional<std::vector<std::uint8_t>> coverage_;
    };

    // `nameCharacterLimit` is clamped to 0-32.
    PrylDraw(std::int64_t x, std::int64_t y, SharedVector<std::uint8_t> pixels, std::int64_t width,
        std::int64_t height, bool flipped = false, std::int64_t priority = 2,
        SharedVector<std::uint32_t> palette = {}, std::string name = {},
        std::uint32_t nameColour = 0xFFFFFFFF, std::optional<Underlay> underlay = std::nullopt,
        std::vector<Exclusion> exclusions = {},
        std::int64_t nameCharacterLimit = PrylNameTag::maximumCharacters, bool nuzlocke = false,
        std::optional<std::int64_t> money = std::nullopt);

    std::int64_t x() const { return x_; }
    std::int64_t y() const { return y_; }
    // Colour indices row by row; 0 is transparent.
    const std::vector<std::uint8_t>& pixels() const { return *pixels_; }
    std::int64_t width() const { return width_; }
    std::int64_t height() const { return height_; }
    // Mirrored left to right.
    bool flipped() const { return flipped_; }
    // 0xAARRGGBB by index; alpha 0 is transparent.
    const std::vector<std::uint32_t>& palette() const { return *palette_; }
    const std::vector<Exclusion>& exclusions() const { return exclusions_; }
    std::int64_t nameCharacterLimit() const { return nameCharacterLimit_; }

    // The game's sprite priority 0-3, 0 in front.
    std::int64_t priority;
    std::optional<PrylChatAnchor> chatAnchor;
    std::string name;
    bool nuzlocke;
    std::optional<std::int64_t> money;
    std::uint32_t nameColour;
    std::optional<Underlay> underlay;
    // Stands for the local player's own figure, which the game draws: only its tag is painted, placed before
    // every other tag, and the other tags keep off the figure.
    bool localPlayer = false;

private:
    std::int64_t x_;
    std::int64_t y_;
    SharedVector<std::uint8_t> pixels_;
    std::int64_t width_;
    std::int64_t height_;
    bool flipped_;
    SharedVector<std::uint32_t> palette_;
    std::vector<Exclusion> exclusions_;
    std::int64_t nameCharacterLimit_;
};

// Orders draws by `key`, draws of equal keys in the order they came; each draw is moved once.
void sortDraws(std::vector<PrylDraw>& draws, std::int64_t (*key)(const PrylDraw&));

} // namespace prylworld
