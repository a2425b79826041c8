/*
 * Turns sprite draws and an occlusion map into one RGBA picture, returned as a copy of a reused
 * buffer. A call of image clears the buffer and sets its origin, turns occlusion into a level per
 * buffer pixel, orders the draws, places the tags, then paints sprites and last the tags. Draws,
 * anchors and tag places use picture pixels while the buffer may be a larger canvas, so originX_
 * and originY_ convert between the two. A pixel is painted where its level exceeds a priority, and
 * replaces what was there without blending. The members are scratch shared by these steps, so
 * calls on one compositor must not overlap.
 */
#include "PrylWorld/compositor/PrylCompositor.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace prylworld {
namespace {

// Bounds that keep every index computation far from overflow.
constexpr std::int64_t maximumCoordinate = 100'000;
// Also keeps width times height within 1024 x 1024, so the products compared with pixel counts
// cannot overflow.
constexpr std::int64_t maximumSpriteSide = 1024;
// Tags show over backgrounds of priority 0 and 1 only.
constexpr std::int64_t nameTagThreshold = 1;
constexpr std::uint32_t outlineColour = 0xFF000000;
// A level above every priority.
constexpr std::uint8_t shown = 7;

bool coordinate(std::int64_t value)
{
    return value >= -maximumCoordinate && value <= maximumCoordinate;
}
bool side(std::int64_t value)
{
    return value >= 1 && value <= maximumSpriteSide;
}

// Decides whether a draw enters order_: one that fails gets no sprite, underlay, anchor or tag,
// and takes no room from other tags. The pixel count is left to paintSprite, so a draw with too
// few pixels can still show its tag.
bool drawable(const PrylDraw& draw)
{
    return draw.priority >= 0 && draw.priority <= 3 && coordinate(draw.x()) && coordinate(draw.y())
        && side(draw.width()) && side(draw.height());
}

// The bytes R, G, B, A of a 0xAARRGGBB colour, as one word to store.
std::uint32_t rgbaWord(std::uint32_t colour)
{
    // Built from bytes in memory order, the word holds R, G, B, A on either endianness: 0xFF102030
    // is stored as the bytes 10 20 30 FF.
    return std::bit_cast<std::uint32_t>(
        std::array { static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 24) });
}

// Paints `count` pixels of a sprite row read `step` apart, where they are opaque and their level lets
// `priority` show; whether one was painted.
template <int step>
bool paintRow(const std::array<std::uint32_t, 256>& colours, const std::uint8_t* source,
    std::uint32_t* target, const std::uint8_t* level, std::int64_t count, std::int64_t priority)
{
    bool written = false;
    const auto paint = [&](std::int64_t i) {
        // Colour 0 stands for transparent; a visible colour cannot be 0 because its alpha is not.
        // A level of 3 lets priority 2 through and stops priority 3.
        const std::uint32_t colour = colours[source[i * step]];
        if (colour != 0 && level[i] > priority) {
            target[i] = colour;
            written = true;
        }
    };
    // Sprites are mostly clear: eight clear pixels in a row are passed over at once.
    std::int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t eight = 0;
        // With step -1 the row is read backwards from `source`, so the block for i = 8 is
        // source[-15] to source[-8], hence -i - 7. The word is just compared with zero, so its
        // byte order does not matter.
        std::memcpy(&eight, source + (step > 0 ? i : -i - 7), sizeof eight);
        if (eight != 0)
            for (std::int64_t j = i; j < i + 8; ++j)
                paint(j);
    }
    for (; i < count; ++i)
        paint(i);
    return written;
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
    // The map passed in must fit the 240 x 160 picture even when a canvas supplies the one that is
    // read.
    if (draws.empty() || !occlusion
        || occlusion->size() != static_cast<std::size_t>(screenWidth * screenHeight))
        return std::nullopt;
    // Shape and origin come before the occlusion and the tag places, which are both worked out
    // from them.
    clearPixels(canvas ? canvas->width() : screenWidth, canvas ? canvas->height() : screenHeight);
    originX_ = canvas ? canvas->left() : 0;
    originY_ = canvas ? canvas->top() : 0;
    pinInsets_ = canvas ? canvas->pinInsets() : WorldCanvas::PinInsets::zero;
    takeOcclusion(canvas ? canvas->occlusion() : *occlusion, respectsNativeCoverage);

    // Back to front by priority; draws of one priority keep their order.
    order_.clear();
    for (std::int64_t priority = 3; priority >= 0; --priority)
        for (std::size_t index = 0; index < draws.size(); ++index)
            if (draws[index].priority == priority && drawable(draws[index]))
                order_.push_back(index);
    placeTags(draws);

    bool painted = false;
    std::vector<PrylChatAnchor> anchors;
    for (const std::size_t index : order_) {
        const PrylDraw& draw = draws[index];
        takePalette(draw);
        // An underlay that is out of range is dropped by itself and the sprite is still painted.
        // `excluding` is false here: exclusions cut the sprite but leave its underlay whole.
        if (const auto& underlay = draw.underlay; underlay && coordinate(underlay->dx)
            && coordinate(underlay->dy) && side(underlay->width) && side(underlay->height)
            && underlay->pixels->size() >= static_cast<std::size_t>(underlay->width * underlay->height))
            painted |= paintSprite({ *underlay->pixels, underlay->width, underlay->height,
                                       draw.x() + underlay->dx, draw.y() + underlay->dy, underlay->flipped },
                draw, false);
        const bool spriteShown = paintSprite(
            { draw.pixels(), draw.width(), draw.height(), draw.x(), draw.y(), draw.flipped() }, draw, true);
        painted |= spriteShown;
        // The anchor is kept if the sprite itself showed a pixel; an underlay or tag alone does
        // not count. The bounds are the buffer in picture pixels: with origin 40 and width 320, x
        // may be -40 to 279.
        if (const auto& anchor = draw.chatAnchor; spriteShown && anchor && anchor->x >= -originX_
            && anchor->x < bufferWidth_ - originX_ && anchor->y >= -originY_
            && anchor->y < bufferHeight_ - originY_)
            anchors.push_back(*anchor);
    }
    // Tags over every sprite, so that a tag beside its figure stays whole whatever is painted after it.
    for (const std::size_t index : order_)
        if (const auto& place = tagPlaces_[index])
            painted |= paintNameTag(draws[index], *place);
    if (!painted)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels_.data());
    return WorldOverlay { std::vector<std::uint8_t>(bytes, bytes + pixels_.size() * sizeof(std::uint32_t)),
        bufferWidth_, bufferHeight_, std::move(anchors) };
}

void PrylCompositor::clearPixels(std::int64_t width, std::int64_t height)
{
    if (width != bufferWidth_ || height != bufferHeight_) {
        bufferWidth_ = width;
        bufferHeight_ = height;
        pixels_.assign(static_cast<std::size_t>(width * height), 0);
    } else {
        // Before the first picture painted_ is empty and the buffer already zero, so at the
        // default shape nothing is cleared.
        for (std::int64_t row = 0; row < static_cast<std::int64_t>(painted_.size()); ++row)
            if (const Span span = painted_[static_cast<std::size_t>(row)]; span.left < span.right) {
                const auto start = pixels_.begin() + row * width;
                std::fill(start + span.left, start + span.right, 0);
            }
    }
    // Left at the width and right at 0 is an empty span, from which the min and max in markPainted
    // grow correctly.
    painted_.assign(static_cast<std::size_t>(height), { width, 0 });
}

void PrylCompositor::markPainted(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom)
{
    for (std::int64_t row = top; row < bottom; ++row) {
        Span& span = painted_[static_cast<std::size_t>(row)];
        // One span per row covers all that was painted there, gaps included: 10 to 20, then 50 to
        // 60, becomes 10 to 60. A pixel written outside its row's span would stay in the next
        // picture of the same shape.
        span = { std::min(span.left, left), std::max(span.right, right) };
    }
}

void PrylCompositor::takeOcclusion(const std::vector<std::uint8_t>& occlusion, bool respectsNativeCoverage)
{
    // Without native coverage only the side bands limit drawing: any background there shows every sprite,
    // none hides them all.
    levels_.resize(occlusion.size());
    std::transform(
        occlusion.begin(), occlusion.end(), levels_.begin(), [respectsNativeCoverage](std::uint8_t byte) {
            // With native coverage a byte of 0x0B gives level 3, which shows priorities 0 to 2.
            // Without it, that byte gives 7, and a byte whose low bits are 0 still gives 0.
            const auto priority = static_cast<std::uint8_t>(byte & 0x7);
            return respectsNativeCoverage || priority == 0 ? priority : shown;
        });
    if (!respectsNativeCoverage)
        for (std::int64_t row = 0; row < screenHeight; ++row) {
            // The game picture is opened whole, even where the map holds 0. Without a canvas that
            // is the entire buffer.
            const auto start = levels_.begin() + (row + originY_) * bufferWidth_ + originX_;
            std::fill(start, start + screenWidth, shown);
        }
}

void PrylCompositor::takePalette(const PrylDraw& draw)
{
    const auto& palette = draw.palette();
    // Reset first, so that indices past the end of a short palette are transparent instead of
    // keeping the last draw's colours. Index 0 must stay clear whatever the palette holds, because
    // paintRow passes over runs of zero bytes.
    colours_.fill(0);
    for (std::size_t index = 1; index < std::min(palette.size(), colours_.size()); ++index)
        colours_[index] = (palette[index] >> 24) == 0 ? 0 : rgbaWord(palette[index]);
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

    // Emptied even when exclusions are not applied, or the cuts of the draw before would reach
    // this underlay.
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

    markPainted(left + originX_, top + originY_, right + originX_, bottom + originY_);
    // The source column that lands at `left`. A sprite 32 wide at x = -10, with origin 0, starts
    // at picture column 0: unflipped that is source column 10, read forwards to 31; flipped it is
    // 21, read backwards to 0.
    const std::int64_t firstColumn = sprite.flipped ? sprite.x + sprite.width - 1 - left : left - sprite.x;
    bool written = false;
    for (std::int64_t py = top; py < bottom; ++py) {
        const std::uint8_t* source = sprite.pixels.data() + (py - sprite.y) * sprite.width + firstColumn;
        const std::int64_t start = (py + originY_) * bufferWidth_ + originX_ + left;
        const std::uint8_t* level = hideRow(levels_.data() + start, left, right, py);
        written |= sprite.flipped
            ? paintRow<-1>(colours_, source, pixels_.data() + start, level, right - left, draw.priority)
            : paintRow<1>(colours_, source, pixels_.data() + start, level, right - left, draw.priority);
    }
    return written;
}

// Returns `level` itself when no cut touches the row, else a copy in hiddenRow_ that lasts until
// the next call. Copying keeps levels_ intact for the sprites and tags painted later.
const std::uint8_t* PrylCompositor::hideRow(
    const std::uint8_t* level, std::int64_t left, std::int64_t right, std::int64_t py)
{
    bool copied = false;
    for (const Hidden& cut : hidden_) {
        if (py < cut.top || py >= cut.bottom)
            continue;
        if (!copied)
            hiddenRow_.assign(level, level + (right - left));
        copied = true;
        const auto& e = *cut.exclusion;
        // The cut lies inside the exclusion, so the mask index stays in range: px 12, py 5 in an
        // exclusion 8 wide at (10, 4) reads byte 1 * 8 + 2 = 10. Level 0 exceeds no priority,
        // which hides the pixel.
        for (std::int64_t px = cut.left; px < cut.right; ++px)
            if (!e.coverage()
                || (*e.coverage())[static_cast<std::size_t>((py - e.y()) * e.width() + (px - e.x()))] != 0)
                hiddenRow_[static_cast<std::size_t>(px - left)] = 0;
    }
    return copied ? hiddenRow_.data() : level;
}

// Placing and painting both ask here with the same arguments, so a tag is placed by the size of
// the raster that is painted.
const NameTagRaster& PrylCompositor::tagOf(const PrylDraw& draw)
{
    return tags_.raster(draw.name, draw.nameCharacterLimit(), draw.nuzlocke, draw.money);
}

void PrylCompositor::placeTags(const std::vector<PrylDraw>& draws)
{
    std::vector<NameTagPlacement::Figure> figures;
    figures.reserve(order_.size());
    for (const std::size_t index : order_) {
        const PrylDraw& draw = draws[index];
        NameTagPlacement::Figure figure { { draw.x(), draw.y(), draw.x() + draw.width(),
                                              draw.y() + draw.height() },
            0, 0, 0, 0, draw.localPlayer };
        // Without a name or the nuzlocke flag the tag width stays 0: no tag, even with money set,
        // but the figure still counts when other tags are placed.
        if (!draw.name.empty() || draw.nuzlocke) {
            const NameTagRaster& tag = tagOf(draw);
            figure.tagWidth = tag.tagWidth;
            figure.tagHeight = tag.tagHeight;
            figure.right = tag.right;
            figure.bottom = tag.bottom;
        }
        figures.push_back(figure);
    }
    // Insets are measured from the buffer's edges, the area in picture pixels: a canvas 320 wide
    // with origin 40 and side insets of 10 gives columns -30 to 270.
    const auto places = NameTagPlacement::place(figures,
        { pinInsets_.left - originX_, pinInsets_.top - originY_, bufferWidth_ - pinInsets_.right - originX_,
            bufferHeight_ - pinInsets_.bottom - originY_ });
    // Places come back in the order of order_ and are stored by draw index; draws left out of
    // order_ have none.
    tagPlaces_.assign(draws.size(), std::nullopt);
    for (std::size_t at = 0; at < order_.size(); ++at)
        tagPlaces_[order_[at]] = places[at];
}

bool PrylCompositor::paintNameTag(const PrylDraw& draw, NameTagPlacement::Place place)
{
    const NameTagRaster& tag = tagOf(draw);
    // The tag's top-left in the buffer.
    const std::int64_t left = place.x + originX_;
    const std::int64_t top = place.y + originY_;
    // The outline reaches one pixel left of and above the placement, hence the - 1 here and the
    // least value of 1 in the test below.
    markPainted(std::max<std::int64_t>(left - 1, 0), std::max<std::int64_t>(top - 1, 0),
        std::min(left + tag.right, bufferWidth_), std::min(top + tag.bottom, bufferHeight_));
    // A tag wholly inside the buffer, as nearly every one is, needs no test for each of its pixels.
    const bool inside
        = left >= 1 && top >= 1 && left + tag.right <= bufferWidth_ && top + tag.bottom <= bufferHeight_;
    const auto paintPoints = [&](const std::vector<PrylNameTag::Point>& points, std::uint32_t colour) {
        const std::int64_t width = bufferWidth_;
        const std::int64_t height = bufferHeight_;
        const std::uint8_t* levels = levels_.data();
        std::uint32_t* pixels = pixels_.data();
        bool written = false;
        for (const auto point : points) {
            const std::int64_t bx = left + point.x;
            const std::int64_t by = top + point.y;
            if (!inside && (bx < 0 || bx >= width || by < 0 || by >= height))
                continue;
            const std::int64_t index = by * width + bx;
            // Tags use this fixed threshold instead of the draw's priority: levels 0 and 1 hide a
            // tag pixel, 2 and up show it.
            if (levels[index] > nameTagThreshold) {
                pixels[index] = colour;
                written = true;
            }
        }
        return written;
    };
    // The outline goes first so that the text covers it where they meet. Its result is dropped: a
    // tag whose text is wholly hidden does not count as painted.
    paintPoints(tag.outline, rgbaWord(outlineColour));
    return paintPoints(tag.text, rgbaWord(draw.nameColour));
}

} // namespace prylworld
