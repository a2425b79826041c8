#pragma once

#include "PrylWorld/compositor/NameTagPlacement.hpp"
#include "PrylWorld/compositor/PrylDraw.hpp"
#include "PrylWorld/compositor/WorldCanvas.hpp"
#include "PrylWorld/overlay/NameTagRasters.hpp"
#include "PrylWorld/overlay/WorldOverlay.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace prylworld {

// The last stage of the world overlay: paints sprite draws by priority, with their name tags, into one
// picture. Occlusion bytes are the bridge's map: their low three bits hold one more than the priority of
// the front-most background pixel (0: none), so a sprite of priority p shows where that value exceeds p.
// One compositor per renderer; it keeps its buffer between calls, but every picture starts cleared.
class PrylCompositor {
public:
    static constexpr std::int64_t screenWidth = 240;
    static constexpr std::int64_t screenHeight = 160;

    PrylCompositor();

    // Nothing for no draws, an absent or wrongly sized occlusion map, or when no sprite or tag text was
    // painted. With a canvas the picture is the canvas and its own occlusion is read instead of `occlusion`.
    // When `respectsNativeCoverage` is false, backgrounds hide nothing inside the game picture and the
    // occlusion only limits drawing in the canvas's side bands.
    std::optional<WorldOverlay> image(const std::vector<PrylDraw>& draws,
        const std::optional<std::vector<std::uint8_t>>& occlusion, bool respectsNativeCoverage,
        const std::optional<WorldCanvas>& canvas);

private:
    struct Sprite {
        const std::vector<std::uint8_t>& pixels;
        std::int64_t width;
        std::int64_t height;
        std::int64_t x;
        std::int64_t y;
        bool flipped;
    };
    // An exclusion cut to the sprite it hides, in picture pixels.
    struct Hidden {
        std::int64_t left;
        std::int64_t top;
        std::int64_t right;
        std::int64_t bottom;
        const PrylDraw::Exclusion* exclusion;
    };

    // Clears what the last picture painted, or the whole buffer when its shape changed.
    void clearPixels(std::int64_t width, std::int64_t height);
    // Notes buffer columns `left` to `right` of rows `top` to `bottom` as painted.
    void markPainted(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom);
    void takeOcclusion(const std::vector<std::uint8_t>& occlusion, bool respectsNativeCoverage);
    void takePalette(const PrylDraw& draw);
    bool paintSprite(const Sprite& sprite, const PrylDraw& draw, bool excluding);
    // The levels of one sprite row from `left` to `right`, with the hidden pixels of picture row `py`
    // made level 0.
    const std::uint8_t* hideRow(
        const std::uint8_t* level, std::int64_t left, std::int64_t right, std::int64_t py);
    // Where each draw's tag goes, by draw index (see NameTagPlacement).
    void placeTags(const std::vector<PrylDraw>& draws);
    const NameTagRaster& tagOf(const PrylDraw& draw);
    bool paintNameTag(const PrylDraw& draw, NameTagPlacement::Place place);

    // Colours in RGBA byte order, rows top first.
    std::vector<std::uint32_t> pixels_;
    // By buffer row, the columns painted since the buffer was last cleared (none where left >= right).
    struct Span {
        std::int64_t left;
        std::int64_t right;
    };
    std::vector<Span> painted_;
    std::int64_t bufferWidth_ = screenWidth;
    std::int64_t bufferHeight_ = screenHeight;
    std::int64_t originX_ = 0;
    std::int64_t originY_ = 0;
    WorldCanvas::PinInsets pinInsets_;
    // By buffer pixel, what a sprite's priority must stay under to show there.
    std::vector<std::uint8_t> levels_;
    // The draw being painted: its palette in RGBA byte order by index (0 where transparent) and the
    // exclusions that reach its sprite.
    std::array<std::uint32_t, 256> colours_ {};
    std::vector<Hidden> hidden_;
    std::vector<std::uint8_t> hiddenRow_;
    NameTagRasters tags_;
    // The picture being composed: the indices of the draws painted, in painting order, and where each
    // draw's tag goes, by draw index.
    std::vector<std::size_t> order_;
    std::vector<std::optional<NameTagPlacement::Place>> tagPlaces_;
};

} // namespace prylworld
