#include "PrylWorld/compositor/PrylCompositor.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace prylworld {
namespace {

// Bounds that keep every index computation far from overflow.
constexpr std::int64_t maximumCoordinate = 100'000;
constexpr std::int64_t maximumSpriteSide = 1024;
// Tags show over backgrounds of priority 0 and 1 only.
constexpr std::int64_t nameTagThreshold = 1;
constexpr std::uint32_t outlineColour = 0xFF000000;

bool coordinate(std::int64_t value)
{
    return value >= -maximumCoordinate && value <= maximumCoordinate;
}
bool side(std::int64_t value)
{
    return value >= 1 && value <= maximumSpriteSide;
}

bool drawable(const PrylDraw& draw)
{
    return draw.priority >= 0 && draw.priority <= 3 && coordinate(draw.x()) && coordinate(draw.y())
        && side(draw.width()) && side(draw.height());
}

// The bytes R, G, B, A of a 0xAARRGGBB colour, as one word to store.
std::uint32_t rgbaWord(std::uint32_t colour)
{
    return std::bit_cast<std::uint32_t>(
        std::array { static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 24) });
}

} // namespace

PrylCompositor::PrylCompositor()
    : pixels_(static_cast<std::size_t>(screenWidth * screenHeight), 0)
{
}

std::optional<WorldOverlay> PrylCompositor::image(const std::vector<PrylDraw>& draws,
    const std::optional<std::vector<std::uint8_t>>& occlusion, bool respectsNativeCoverage,
    const std::optional<WorldCanvas>& canvas)
{
    if (draws.empty() || !occlusion
        || occlusion->size() != static_cast<std::size_t>(screenWidth * screenHeight))
        return std::nullopt;
    bufferWidth_ = canvas ? canvas->width() : screenWidth;
    bufferHeight_ = canvas ? canvas->height() : screenHeight;
    originX_ = canvas ? canvas->left() : 0;
    originY_ = canvas ? canvas->top() : 0;
    pinInsets_ = canvas ? canvas->pinInsets() : WorldCanvas::PinInsets::zero;
    occlusion_ = canvas ? std::span<const std::uint8_t>(canvas->occlusion())
                        : std::span<const std::uint8_t>(*occlusion);
    respectsNativeCoverage_ = respectsNativeCoverage;
    pixels_.assign(static_cast<std::size_t>(bufferWidth_ * bufferHeight_), 0);

    bool painted = false;
    std::vector<PrylChatAnchor> anchors;
    // Back to front by priority; draws of one priority keep their order.
    for (std::int64_t priority = 3; priority >= 0; --priority)
        for (const PrylDraw& draw : draws) {
            if (draw.priority != priority || !drawable(draw))
                continue;
            takePalette(draw);
            if (const auto& underlay = draw.underlay; underlay && coordinate(underlay->dx)
                && coordinate(underlay->dy) && side(underlay->width) && side(underlay->height)
                && underlay->pixels.size() >= static_cast<std::size_t>(underlay->width * underlay->height))
                painted
                    |= paintSprite({ underlay->pixels, underlay->width, underlay->height,
                                       draw.x() + underlay->dx, draw.y() + underlay->dy, underlay->flipped },
                        draw, false);
            const bool spriteShown = paintSprite(
                { draw.pixels(), draw.width(), draw.height(), draw.x(), draw.y(), draw.flipped() }, draw,
                true);
            painted |= spriteShown;
            if (const auto& anchor = draw.chatAnchor; spriteShown && anchor && anchor->x >= -originX_
                && anchor->x < bufferWidth_ - originX_ && anchor->y >= -originY_
                && anchor->y < bufferHeight_ - originY_)
                anchors.push_back(*anchor);
            if (!draw.name.empty() || draw.nuzlocke)
                painted |= paintNameTag(draw);
        }
    if (!painted)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels_.data());
    return WorldOverlay { std::vector<std::uint8_t>(bytes, bytes + pixels_.size() * sizeof(std::uint32_t)),
        bufferWidth_, bufferHeight_, std::move(anchors) };
}

bool PrylCompositor::shows(
    std::uint8_t occlusion, std::int64_t px, std::int64_t py, std::int64_t threshold) const
{
    const std::int64_t v = occlusion & 0x7;
    if (respectsNativeCoverage_)
        return v > threshold;
    return (px >= 0 && px < screenWidth && py >= 0 && py < screenHeight) || v != 0;
}

void PrylCompositor::takePalette(const PrylDraw& draw)
{
    const auto& palette = draw.palette();
    for (std::size_t index = 0; index < colours_.size(); ++index) {
        const std::uint32_t colour = index > 0 && index < palette.size() ? palette[index] : 0;
        colours_[index] = (colour >> 24) == 0 ? 0 : rgbaWord(colour);
    }
}

bool PrylCompositor::paintSprite(const Sprite& sprite, const PrylDraw& draw, bool excluding)
{
    if (sprite.pixels.size() < static_cast<std::size_t>(sprite.width * sprite.height))
        return false;
    // The part of the sprite that lands in the buffer, in picture pixels.
    const std::int64_t left = std::max(sprite.x, -originX_);
    const std::int64_t right = std::min(sprite.x + sprite.width, bufferWidth_ - originX_);
    const std::int64_t top = std::max(sprite.y, -originY_);
    const std::int64_t bottom = std::min(sprite.y + sprite.height, bufferHeight_ - originY_);
    if (left >= right || top >= bottom)
        return false;

    hidden_.clear();
    if (excluding)
        for (const auto& e : draw.exclusions()) {
            if (e.width() < 1 || e.height() < 1 || !coordinate(e.x()) || !coordinate(e.y()))
                continue;
            // Any side longer than the coordinate range reaches past every buffer pixel.
            const Hidden cut { std::max(left, e.x()), std::max(top, e.y()),
                std::min(right, e.x() + std::min(e.width(), 4 * maximumCoordinate)),
                std::min(bottom, e.y() + std::min(e.height(), 4 * maximumCoordinate)), &e };
            if (cut.left < cut.right && cut.top < cut.bottom)
                hidden_.push_back(cut);
        }
    const auto hiddenAt = [this](std::int64_t px, std::int64_t py) {
        return std::any_of(hidden_.begin(), hidden_.end(), [px, py](const Hidden& cut) {
            const auto& e = *cut.exclusion;
            return px >= cut.left && px < cut.right && py >= cut.top && py < cut.bottom
                && (!e.coverage()
                    || (*e.coverage())[static_cast<std::size_t>((py - e.y()) * e.width() + (px - e.x()))]
                        != 0);
        });
    };

    bool written = false;
    for (std::int64_t py = top; py < bottom; ++py) {
        const std::uint8_t* source = sprite.pixels.data() + (py - sprite.y) * sprite.width;
        const std::int64_t rowStart = (py + originY_) * bufferWidth_ + originX_;
        std::uint32_t* target = pixels_.data() + rowStart;
        const std::uint8_t* occlusion = occlusion_.data() + rowStart;
        for (std::int64_t px = left; px < right; ++px) {
            const std::int64_t column = px - sprite.x;
            const std::uint32_t colour
                = colours_[source[sprite.flipped ? sprite.width - 1 - column : column]];
            if (colour == 0 || !shows(occlusion[px], px, py, draw.priority) || hiddenAt(px, py))
                continue;
            target[px] = colour;
            written = true;
        }
    }
    return written;
}

bool PrylCompositor::paintNameTag(const PrylDraw& draw)
{
    const NameTagRaster& tag = tags_.raster(draw.name, draw.nameCharacterLimit(), draw.nuzlocke, draw.money);
    const std::int64_t tagWidth = tag.tagWidth;
    const std::int64_t tagHeight = tag.tagHeight;
    if (tagWidth < 1)
        return false;

    std::int64_t tx = draw.x() + draw.width() / 2 - tagWidth / 2;
    std::int64_t ty = draw.y() - tagHeight - 2;
    const std::int64_t minX = pinInsets_.left + 1 - originX_;
    const std::int64_t minY = pinInsets_.top + 1 - originY_;
    const std::int64_t maxX = bufferWidth_ - pinInsets_.right - originX_ - tagWidth - 1;
    const std::int64_t maxY = bufferHeight_ - pinInsets_.bottom - originY_ - tagHeight - 1;
    if (ty < minY && draw.y() + draw.height() >= minY)
        ty = draw.y() + draw.height() + 2; // no room above: below the figure
    tx = std::max(std::min(tx, maxX), minX);
    ty = std::max(std::min(ty, maxY), minY);

    // The raster's first cell lies one pixel up and left of the tag.
    const std::int64_t cellsX = tx - 1;
    const std::int64_t cellsY = ty - 1;
    const std::int64_t left = std::max(cellsX, -originX_);
    const std::int64_t right = std::min(cellsX + tag.width, bufferWidth_ - originX_);
    const std::int64_t top = std::max(cellsY, -originY_);
    const std::int64_t bottom = std::min(cellsY + tag.height, bufferHeight_ - originY_);
    const std::uint32_t outline = rgbaWord(outlineColour);
    const std::uint32_t text = rgbaWord(draw.nameColour);
    bool written = false;
    for (std::int64_t py = top; py < bottom; ++py) {
        const std::int64_t rowCells = (py - cellsY) * tag.width - cellsX;
        const std::int64_t rowStart = (py + originY_) * bufferWidth_ + originX_;
        std::uint32_t* target = pixels_.data() + rowStart;
        const std::uint8_t* occlusion = occlusion_.data() + rowStart;
        for (std::int64_t px = left; px < right; ++px) {
            const NameTagRaster::Cell cell = tag.cells[static_cast<std::size_t>(rowCells + px)];
            if (cell == NameTagRaster::empty || !shows(occlusion[px], px, py, nameTagThreshold))
                continue;
            target[px] = cell == NameTagRaster::text ? text : outline;
            written |= cell == NameTagRaster::text;
        }
    }
    return written;
}

} // namespace prylworld
