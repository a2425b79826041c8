#include "PrylWorld/compositor/PrylCompositor.hpp"

#include "PrylWorld/overlay/PrylNameTag.hpp"

#include <algorithm>
#include <numeric>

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

bool excluded(const std::vector<PrylDraw::Exclusion>& exclusions, std::int64_t px, std::int64_t py)
{
    return std::any_of(exclusions.begin(), exclusions.end(), [px, py](const PrylDraw::Exclusion& e) {
        if (e.width() < 1 || e.height() < 1 || !coordinate(e.x()) || !coordinate(e.y())
            || px > maximumCoordinate || py > maximumCoordinate || px < e.x() || px >= e.x() + e.width()
            || py < e.y() || py >= e.y() + e.height())
            return false;
        return !e.coverage()
            || (*e.coverage())[static_cast<std::size_t>((py - e.y()) * e.width() + (px - e.x()))] != 0;
    });
}

std::vector<std::uint8_t> rgbaBytes(const std::vector<std::uint32_t>& colours)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(colours.size() * 4);
    for (const std::uint32_t colour : colours)
        for (const int shift : { 16, 8, 0, 24 })
            bytes.push_back(static_cast<std::uint8_t>(colour >> shift));
    return bytes;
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

    std::vector<std::size_t> order(draws.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
        [&draws](std::size_t a, std::size_t b) { return draws[a].priority > draws[b].priority; });

    bool painted = false;
    std::vector<PrylChatAnchor> anchors;
    for (const std::size_t index : order) {
        const PrylDraw& draw = draws[index];
        if (!drawable(draw))
            continue;
        if (const auto& underlay = draw.underlay; underlay && coordinate(underlay->dx)
            && coordinate(underlay->dy) && side(underlay->width) && side(underlay->height)
            && underlay->pixels.size() >= static_cast<std::size_t>(underlay->width * underlay->height))
            painted |= paintSprite({ underlay->pixels, underlay->width, underlay->height,
                                       draw.x() + underlay->dx, draw.y() + underlay->dy, underlay->flipped },
                draw, false);
        const bool spriteShown = paintSprite(
            { draw.pixels(), draw.width(), draw.height(), draw.x(), draw.y(), draw.flipped() }, draw, true);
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
    return WorldOverlay { rgbaBytes(pixels_), bufferWidth_, bufferHeight_, std::move(anchors) };
}

bool PrylCompositor::shows(std::int64_t px, std::int64_t py, std::int64_t threshold) const
{
    const std::int64_t bx = px + originX_;
    const std::int64_t by = py + originY_;
    const std::int64_t v = occlusion_[static_cast<std::size_t>(by * bufferWidth_ + bx)] & 0x7;
    if (respectsNativeCoverage_)
        return v > threshold;
    return (px >= 0 && px < screenWidth && py >= 0 && py < screenHeight) || v != 0;
}

bool PrylCompositor::paint(std::int64_t px, std::int64_t py, std::uint32_t colour, std::int64_t threshold)
{
    const std::int64_t bx = px + originX_;
    const std::int64_t by = py + originY_;
    if (bx < 0 || bx >= bufferWidth_ || by < 0 || by >= bufferHeight_ || !shows(px, py, threshold))
        return false;
    pixels_[static_cast<std::size_t>(by * bufferWidth_ + bx)] = colour;
    return true;
}

bool PrylCompositor::paintSprite(const Sprite& sprite, const PrylDraw& draw, bool excluding)
{
    if (sprite.pixels.size() < static_cast<std::size_t>(sprite.width * sprite.height)
        || sprite.x + sprite.width <= -originX_ || sprite.x >= bufferWidth_ - originX_
        || sprite.y + sprite.height <= -originY_ || sprite.y >= bufferHeight_ - originY_)
        return false;
    const auto& palette = draw.palette();
    bool written = false;
    for (std::int64_t row = 0; row < sprite.height; ++row)
        for (std::int64_t column = 0; column < sprite.width; ++column) {
            const std::int64_t source = sprite.flipped ? sprite.width - 1 - column : column;
            const std::uint8_t index = sprite.pixels[static_cast<std::size_t>(source + row * sprite.width)];
            if (index == 0 || index >= palette.size() || (palette[index] >> 24) == 0)
                continue;
            const std::int64_t px = sprite.x + column;
            const std::int64_t py = sprite.y + row;
            if (excluding && excluded(draw.exclusions(), px, py))
                continue;
            written |= paint(px, py, palette[index], draw.priority);
        }
    return written;
}

bool PrylCompositor::paintNameTag(const PrylDraw& draw)
{
    const std::int64_t nameWidth = PrylNameTag::width(draw.name, draw.nameCharacterLimit(), draw.nuzlocke);
    const std::int64_t nameHeight = PrylNameTag::height(draw.nuzlocke);
    const auto label = PrylNameTag::moneyLabel(draw.money);
    const std::int64_t labelWidth
        = label ? PrylNameTag::width(*label, PrylNameTag::maximumCharacters, false) : 0;
    const std::int64_t tagWidth = std::max(nameWidth, labelWidth);
    const std::int64_t tagHeight = label ? nameHeight + PrylNameTag::glyphHeight + 2 : nameHeight;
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

    std::vector<PrylNameTag::Point> points;
    for (const auto point : PrylNameTag::pixels(draw.name, draw.nameCharacterLimit(), draw.nuzlocke))
        points.push_back({ point.x + static_cast<int>((tagWidth - nameWidth) / 2), point.y });
    if (label)
        for (const auto point : PrylNameTag::pixels(*label, PrylNameTag::maximumCharacters, false))
            points.push_back({ point.x + static_cast<int>((tagWidth - labelWidth) / 2),
                point.y + static_cast<int>(nameHeight) + 2 });

    for (const auto& [dx, dy] :
        { std::pair { -1, 0 }, std::pair { 1, 0 }, std::pair { 0, -1 }, std::pair { 0, 1 } })
        for (const auto point : points)
            paint(tx + point.x + dx, ty + point.y + dy, outlineColour, nameTagThreshold);
    bool written = false;
    for (const auto point : points)
        written |= paint(tx + point.x, ty + point.y, draw.nameColour, nameTagThreshold);
    return written;
}

} // namespace prylworld
